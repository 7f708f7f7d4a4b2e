#include "toolpath/surfkernel/SubdivNodes.h"

#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Parameters made by halving are short dyadic fractions whose low mantissa
// bits are all zero, so the bits are mixed through fully (a 64-bit finaliser).
unsigned SlotIndex(double u, double v, int bits)
{
    std::uint64_t h = std::bit_cast<std::uint64_t>(u) * 0x9E3779B97F4A7C15ull + std::bit_cast<std::uint64_t>(v);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<unsigned>(h >> (64 - bits));
}

} // namespace

SubdivNodes::~SubdivNodes() { QV_ScratchFree(slots_); }

bool SubdivNodes::Init(int bits)
{
    bits_ = bits;
    const std::size_t count = std::size_t{1} << bits;
    slots_ = static_cast<Slot*>(QV_ScratchAlloc(sizeof(Slot) * count + count));
    if (!slots_)
        return false;
    filled_ = reinterpret_cast<unsigned char*>(slots_ + count);
    std::memset(filled_, 0, count);
    return true;
}

inline unsigned SubdivNodes::SlotOf(double u, double v) const { return SlotIndex(u, v, bits_); }

inline void SubdivNodes::File(unsigned i, const Slot& s)
{
    slots_[i] = s;
    filled_[i] = 1;
}

void SubdivNodes::AddCorner(SSI_NODE* node) { File(SlotOf(node->u, node->v), Slot{node->u, node->v, {}, {}, node}); }

SSI_PATCH* SubdivNodes::Split(const SURFACE* s, SSI_SUBDIV* sub, SSI_PATCH* patch, int dir, const SSI_NODE* centre)
{
    if (centre)
        File(SlotOf(centre->u, centre->v), Slot{centre->u, centre->v, {centre->p[0], centre->p[1], centre->p[2]},
                                                {centre->n[0], centre->n[1], centre->n[2]}, nullptr});
    double uv[2][2];
    for (int k = 0; k < 2; ++k)
        ssi::SplitNodeUV(patch, dir, k, uv[k]);
    // Both slots are fetched at once: the memo is larger than the nearer
    // caches, and a's evaluation would otherwise wait for b's slot after it.
    const unsigned slotOf[2] = {SlotOf(uv[0][0], uv[0][1]), SlotOf(uv[1][0], uv[1][1])};
    for (const unsigned i : slotOf) { // a slot spans two cache lines
        __builtin_prefetch(&slots_[i].u, 1);
        __builtin_prefetch(&slots_[i].corner, 1);
    }
    SSI_NODE* node[2];
    for (int k = 0; k < 2; ++k) {
        const double u = uv[k][0], v = uv[k][1];
        // Looked up only now: filing a may have taken b's slot.
        Slot& slot = slots_[slotOf[k]];
        const bool known = filled_[slotOf[k]] && slot.u == u && slot.v == v;
        if (known && slot.corner) {
            node[k] = slot.corner;
            continue;
        }
        SSI_NODE* x = ssi::NewPoolNode(u, v, sub->pool);
        if (!x)
            return nullptr;
        x->next = sub->nodes;
        sub->nodes = x;
        if (known) {
            P3D_Copy(slot.p, x->p);
            P3D_Copy(slot.n, x->n);
        } else if (ESRF_EvalNormal(x->n, x->p, s, u, v) != 1) {
            return nullptr;
        }
        File(slotOf[k], Slot{u, v, {}, {}, x});
        node[k] = x;
    }
    return ssi::SplitPatchAt(node[0], patch, dir, node[1], sub->pool);
}
