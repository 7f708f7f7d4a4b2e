#pragma once
// The flat-patch subdivision's examination of one patch, shared by the full
// subdivision and the split tree that grows on demand, and the bound the
// on-demand subdivision prunes with.

#include "toolpath/surfkernel/KernelRecords.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/SubdivNodes.h"

namespace ssi {

// The bound the on-demand subdivision prunes with: ESSI_PatchEnclosure, or
// the one a test set (ESSI_SetEnclosureForTests).
int Enclosure(const SURFACE* s, const double* uv, double* box, double* grow);
// Whether that bound is ESSI_PatchEnclosure (no test has set another).
bool EnclosureIsPlain();

// ESSI_PatchStray, with the box and grow of the enclosure; false where a
// test has set the enclosure, so that the pruning is that enclosure's alone.
bool Stray(const SURFACE* s, const double* uv, PatchStray* k, double* box, double* grow);

// One examination of p, as the subdivision makes it at its count of
// examinations so far (counted here): 1 accepted (box and normal set), 0
// split (p keeps the old half, *half is the new one, whose next is p, and the
// new nodes are placed), -1 failure (an evaluation, memory, or the hard cap).
int ExaminePatch(const SURFACE* s, SSI_SUBDIV* sub, SubdivNodes& known, SSI_PATCH* p, long& examined,
                 SSI_PATCH** half);

} // namespace ssi
