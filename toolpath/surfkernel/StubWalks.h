#pragma once
// Stubs among the walks of a surface/surface intersection: where the
// surfaces meet at a small angle, traces from seeds across the band in which
// they lie within the point tolerance of each other stop after a few steps
// beside the curve another trace followed. Such a walk, shorter than the
// chord length r2 and within the deviation r0 of a longer curve, repeats that
// curve and is no curve of its own.

#include "toolpath/surfkernel/SurfaceContact.h"

namespace ssi {

// Empties (frees the points of, count 0) every walk of the list with at least
// two points whose length is below r2 and each of whose points lies within
// r0 of the chords of a walk longer than it (of equal length: earlier in the
// list). false without memory (the walks then stay).
bool DropStubWalks(SSI_WALK* walks, double r0, double r2);

} // namespace ssi
