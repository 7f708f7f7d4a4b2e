#pragma once
// Sound 3D bounds of a surface record over a UV rectangle. The subdivision
// uses them to refine only the parts of a surface that can come near the
// other surface: a rectangle whose bound misses the other one holds no patch
// whose box could meet it.

#include "toolpath/surfkernel/SurfaceEntity.h"

#include <algorithm>
#include <limits>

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

// Boxes (min x, y, z, max x, y, z) holding, at every point of s over uv, a
// positive multiple of Su (in Su) and of Sv (in Sv): quick ones from the
// partials at the centre and the second partials' bounds over the knot span
// where uv lies in one span, unless tight (the restricted nets' differences,
// tighter and slower). 2 when the boxes hold Su and Sv themselves (the quick
// ones; *error, when given, then bounds the evaluator's rounding of points
// over uv), 1 when they hold positive multiples; 0 when the record has none
// (NURBS records only, uv inside their knot range).
int ESSI_PatchPartials(const SURFACE* s, const double* uv, double* Su, double* Sv, int tight = 0,
                       double* error = nullptr);

// The range [*lo, *hi] of N · S(u, v) over s on uv (umin, vmin, umax, vmax):
// the hull of the restricted nets' points projected on N, widened by the
// evaluator's rounding. 1 when made; 0 where the record has none (plain
// NURBS records only, uv inside their knot range).
int ESSI_PatchExtentAlong(const SURFACE* s, const double* uv, const double* N, double* lo, double* hi);

// The bounds of every whole knot-span patch of s that the enclosure reads,
// each made on its first use and then kept (several threads may fill the
// table at once). Null for a null or oversized surface or without memory.
ESSI_PIECES* ESSI_NewPieces(const _nurbs_surface* s);
// Frees the table and its bounds; null is ignored.
void ESSI_FreePieces(ESSI_PIECES* t);

// How far a plain NURBS record's evaluated points can stray from its corners
// over a rectangle inside the one it was made for: the bounds of the partials
// and of the rounding that ESSI_PatchEnclosure takes the widening from, and
// whether the surface is C¹ inside that rectangle in u and in v.
struct PatchStray {
    const _nurbs_surface* surface;
    double du, dv, duu, dvv, error;
    bool smoothU, smoothV;
};
// Makes k for s over uv, and when asked the box and grow ESSI_PatchEnclosure
// gives there; false for other records or where the enclosure has no bound.
bool ESSI_PatchStray(const SURFACE* s, const double* uv, PatchStray* k, double* box = nullptr,
                     double* grow = nullptr);
// ESSI_StrayOver where k is not C¹ throughout: the knots inside uv decide.
double ESSI_StrayOverCut(const PatchStray& k, const double* uv);

// The bound for a rectangle where k's smooth flags hold.
inline double ESSI_StrayOverSmooth(const PatchStray& k, const double* uv)
{
    const double W = uv[2] - uv[0], H = uv[3] - uv[1];
    double termU = 0.5 * W * k.du, termV = 0.5 * H * k.dv;
    if (k.smoothU)
        termU = std::min(termU, 0.125 * W * W * k.duu);
    if (k.smoothV)
        termV = std::min(termV, 0.125 * H * H * k.dvv);
    // A cut rectangle's evaluations round by at most twice the whole one's
    // bound: its net is a positive mix of the whole net, and its ends are at
    // most twice as far from 0.
    return (termU + termV + 4.0 * k.error) * (1.0 + 16.0 * std::numeric_limits<double>::epsilon());
}

// For a rectangle r inside k's: every evaluated point over r lies within the
// returned distance of the box of the evaluated points at r's corners (the
// bilinear interpolation of the exact corners strays from the surface by at
// most a²·|Suu|/8 + b²·|Svv|/8 where it is C¹ inside, else a·|Su|/2 +
// b·|Sv|/2, and each evaluation is off by at most twice the rounding bound),
// and the widening of any patch inside r is at most twice it. HUGE_VAL when r
// is not inside the surface's range.
inline double ESSI_StrayOver(const PatchStray& k, const double* uv)
{
    return k.smoothU && k.smoothV ? ESSI_StrayOverSmooth(k, uv) : ESSI_StrayOverCut(k, uv);
}
