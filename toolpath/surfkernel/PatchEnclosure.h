#pragma once
// Sound 3D bounds of a surface record over a UV rectangle. The subdivision
// uses them to refine only the parts of a surface that can come near the
// other surface: a rectangle whose bound misses the other one holds no patch
// whose box could meet it.

#include "toolpath/surfkernel/SurfaceEntity.h"

// box (min x, y, z, max x, y, z) holds every point the surface evaluates to
// over uv (umin, vmin, umax, vmax); grow is at least twice the distance
// between the point at the centre of any axis-parallel rectangle inside uv
// and the mean of the points at its four corners (the widening a subdivision
// patch box gets), so that box grown by grow on every side holds the box of
// every patch the subdivision can make inside uv. 1 done; 0 when the record
// has no such bound (its kind, or weights that are not all positive): the
// caller then subdivides that surface in full. NURBS records (uv inside their
// knot range), offset records of them and sphere records have one.
// The bounds of whole knot-span patches are kept with the NURBS record
// (ESSI_NewPieces) and those of the last cut ones in a memo of each thread
// (about 200 KB, kept while the thread lives), so that a descent's children
// reuse what their parent made; neither changes a result, and several threads
// may bound one record at once.
int ESSI_PatchEnclosure(const SURFACE* s, const double* uv, double* box, double* grow);

// The bounds of every whole knot-span patch of s that the enclosure reads,
// each made on its first use and then kept (several threads may fill the
// table at once). Null for a null or oversized surface or without memory.
ESSI_PIECES* ESSI_NewPieces(const _nurbs_surface* s);
// Frees the table and its bounds; null is ignored.
void ESSI_FreePieces(ESSI_PIECES* t);
