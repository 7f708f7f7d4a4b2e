/*
 * Picks the relief kernels' vector width: the processor's widest (eight lanes with AVX2, else
 * four), narrowed by a process-wide cap that LimitVectorLanes sets.
 */
#include "geometry/relief/VectorLanes.h"

#include <atomic>

namespace relief {

namespace {

Lanes Widest()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Lanes::Eight;
#endif
    return Lanes::Four;
}

std::atomic<Lanes> g_limit{Lanes::Eight};

}  // namespace

Lanes VectorLanes()
{
    // Detected once, on the first call; later calls reuse it.
    static const Lanes widest = Widest();
    const Lanes limit = g_limit.load(std::memory_order_relaxed);
    // The smaller of cap and processor width: a cap of Eight on a processor without AVX2 still
    // gives Four.
    return static_cast<int>(limit) < static_cast<int>(widest) ? limit : widest;
}

void LimitVectorLanes(Lanes most) { g_limit.store(most, std::memory_order_relaxed); }

}  // namespace relief
