#pragma once
// Seeds where two surfaces touch rather than cross: the contact point a
// failed or nearly tangent seed refinement lies next to.

#include "toolpath/surfkernel/SeedRefine.h"

namespace ssi {

// |NA × NB| where a failed seed refinement stopped below which a touching
// contact is looked for.
constexpr double kTouchingStart = 0.01;

// The surfaces' parameter boxes opened by ESSI_PeriodicBox, made once for a
// whole seed search.
struct ContactDomains {
    bool made = false;  // the boxes were asked for
    bool known = false; // and made: without them no contact is looked for
    double A[4], B[4];
    // Makes the boxes of a and b on the first call; whether they are known.
    bool Of(const SURFACE* a, const SURFACE* b)
    {
        if (!made)
            Make(a, b);
        return known;
    }
    void Make(const SURFACE* a, const SURFACE* b);
};

// Where the two patches touch rather than cross, the seed refinement crawls
// (the gap closes with the square of the distance to the contact) and stops
// short: from where it stopped, with the normals there already close to
// parallel, the contact refinement finds the touching point, which must lie
// in both patches. stopCross is |NA × NB| where the refinement stopped when
// it is known (else negative), kept the evaluation there when known;
// domains those of the search.
bool TouchingSeed(const SURFACE* A, const double* clampA, const SURFACE* B, const double* clampB, double* uvA,
                  double* uvB, double* point, double stopCross, const SeedEval& kept, ContactDomains& domains);

// A seed whose normals are nearly parallel lies in the thin band where two
// touching surfaces are closer than the tolerance; where a contact point
// lies next to it, the seed moves there (it then starts as a tangential seed).
void NearContact(const SURFACE* A, const SURFACE* B, double* uvA, double* uvB, double* point, const SeedEval& kept);

// A common point of both surfaces: (u, v) on each and the point.
struct BranchPoint {
    double uvA[2], uvB[2], point[3];
};

// What the look across a grazing crossing found.
enum class Beside {
    kNone,   // no other branch within reach
    kFound,  // another branch, its point written
    kMissed, // another branch due within reach, not found
};

// The branch beside a seed where the surfaces cross at a small angle (less
// than kTouchingStart, or than their normals turn over the seed's patches).
// In the plane across the curve the gap between the surfaces grows as
// t·s + k·s²/2 (t the crossing angle, k the difference of their curvatures
// across it): where it turns back within reach of the seed, a second branch
// crosses the plane about 2t/k away, as a cylinder sunk into a plane cuts it
// in two lines close together. The gap along the line is bracketed at the
// predicted root and the root found on it; where the gap bends less than
// its curvature at the seed said and no bracket is found so, it is scanned
// densely over the stretch tried: a sign change there is bracketed, and a
// gap that keeps clear of zero by more than it can dip between the samples
// has no branch there. at is the evaluation at the seed.
Beside BranchBeside(const SURFACE* A, const SURFACE* B, const BranchPoint& seed, const SeedEval& at, double reach,
                    BranchPoint* out);

// The gap between the surfaces along the line through from.point + s·C with
// the unit direction N (normal to A there): the distance along it to B less
// that to A, each foot found from from's (u, v) to within tol inside the
// surface's box. at, when given, gets both feet's (u, v) and their midpoint.
// false where a foot is not found (the line leaves a box, runs nearly along a
// surface, or the steps do not settle).
bool GapAcrossAt(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB, const BranchPoint& from,
                 const double* C, const double* N, double tol, double s, double* gap, BranchPoint* at);

// Whether two surfaces overlap at a seed: with the normals parallel there
// (|NA × NB| below kSsiTouching), the corners and the centre of the patch P
// of `from` lie within the point tolerance of `onto`, whose foot points are
// found from (u, v) on `onto` (the seed's) inside its box. Surfaces that
// share a piece of area give a band of common points, not curves: tracing
// them would follow noise across it.
bool SheetsOverlap(const SURFACE* from, const SSI_PATCH* P, const SURFACE* onto, const double* box,
                   const double* uv, const SeedEval& at);

} // namespace ssi
