#pragma once
// The meeting patch pairs of two subdivisions, found by descending their
// patch indexes or split trees together (a split tree grows as the descent
// opens its nodes), in the order the subdivisions accepted the patches.

#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/PatchPairMemo.h"

namespace ssi {

// A patch's UV box: umin, vmin, umax, vmax. Inline: the seed search takes
// one for every meeting pair.
inline void PatchUVBox(const SSI_PATCH* p, double* box)
{
    box[0] = p->c[0]->u;
    box[1] = p->c[0]->v;
    box[2] = p->c[3]->u;
    box[3] = p->c[3]->v;
}
// The meeting patch pairs of the two slots in acceptance order. A slot whose
// split tree failed to grow is freed and emptied. false on failure.
bool CollectMeetingPairs(const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B, SSI_SUBDIV** slotB, double tol,
                         QvArray<MeetingPair>& pairs);

} // namespace ssi
