// Memory of the sections of one pocket. A contour-parallel pocket makes and drops
// millions of small sections (every ring, its pieces, their copies in the cutting
// curves); from the heap each is a separate block, scattered over the address space. An
// arena active on a thread serves the sections made there from large blocks, in the
// order they are made, and takes freed ones back for reuse, so that the sections of a
// ring lie together and allocation costs a few instructions.
//
// Contract: an arena is active on the thread that made it while it lives (arenas nest;
// the inner one serves). A section made while an arena serves must be deleted on that
// thread. A section may outlive its arena: the arena's blocks are then kept until the
// last of its sections is deleted. Sections made with no arena active come from the heap.
#pragma once

#include <cstddef>

namespace smart {

class SectArena {
public:
    SectArena();
    ~SectArena();
    SectArena(const SectArena&) = delete;
    SectArena& operator=(const SectArena&) = delete;

    // Memory for a section of n bytes: from the thread's active arena, or the heap.
    static void* Allocate(std::size_t n);
    // Gives back what Allocate(n) returned, with the same n (a null p is ignored).
    static void Release(void* p, std::size_t n) noexcept;

    // The number of sections made in the thread's active arena and not yet deleted
    // (0 when none is active).
    static std::size_t LiveInActive();

    struct Pool;  // the blocks of one arena (SectArena.cpp)

private:
    Pool* m_pool;
    Pool* m_outer;
};

}  // namespace smart
