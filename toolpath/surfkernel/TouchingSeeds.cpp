// Touching contacts of the seed search.
#include "toolpath/surfkernel/TouchingSeeds.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Point3D.h"
#include "toolpath/surfkernel/SeedRefine.h"
#include "toolpath/surfkernel/SurfaceContact.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Newton steps of a foot point: at most this many.
constexpr int kFootSteps = 32;

// Whether X lies within tol of s: its foot point from (u, v), moved towards
// X with (u, v) held inside the box, comes within tol of it.
bool NearSurface(const SURFACE* s, const double* box, const double* X, double* uv, double tol)
{
    for (int it = 0; it < kFootSteps; ++it) {
        double P[3], Su[3], Sv[3];
        if (ESRF_EvalDeriv1(s, uv[0], uv[1], P, Su, Sv) != 1)
            return false;
        if (std::sqrt(P3D_Dist2(P, X)) < tol)
            return true;
        const double was[2] = {uv[0], uv[1]};
        ssi::MoveTowards(X, P, Su, Sv, box, uv);
        // Held where it was: the foot is not nearer than this.
        if (uv[0] == was[0] && uv[1] == was[1])
            return false;
    }
    return false;
}

// box becomes the part of itself within patch grown by patch's own width
// and height on each side.
void GrowWithin(const double* patch, double* box)
{
    for (int k = 0; k < 2; ++k) {
        const double w = patch[k + 2] - patch[k];
        box[k] = std::max(box[k], patch[k] - w);
        box[k + 2] = std::min(box[k + 2], patch[k + 2] + w);
    }
}

} // namespace

namespace ssi {

bool SheetsOverlap(const SURFACE* from, const SSI_PATCH* P, const SURFACE* onto, const double* box,
                   const double* uv, const SeedEval& at)
{
    double cr[3];
    V3D_Cross(at.NA, at.NB, cr);
    if (!(V3D_Len(cr) < kSsiTouching))
        return false;
    const double eps = ESSI_GetPointTol();
    double centre[3];
    if (ESRF_EvalPoint(centre, from, 0.5 * (P->c[0]->u + P->c[3]->u), 0.5 * (P->c[0]->v + P->c[3]->v)) != 1)
        return false;
    const double* points[5] = {centre, P->c[0]->p, P->c[1]->p, P->c[2]->p, P->c[3]->p};
    double foot[2] = {uv[0], uv[1]};
    for (const double* X : points)
        if (!NearSurface(onto, box, X, foot, eps))
            return false;
    return true;
}

bool TouchingSeed(const SURFACE* A, const double* clampA, const SURFACE* B, const double* clampB, double* uvA,
                  double* uvB, double* point, double stopCross, const SeedEval& kept)
{
    if (stopCross > ssi::kTouchingStart)
        return false;
    double a[2] = {uvA[0], uvA[1]}, b[2] = {uvB[0], uvB[1]};
    SeedEval at;
    if (!EvalSeed(A, a, B, b, kept, at))
        return false;
    double* PA = at.PA;
    double* PB = at.PB;
    double cr[3];
    V3D_Cross(at.NA, at.NB, cr);
    if (V3D_Len(cr) > ssi::kTouchingStart)
        return false;
    const double eps = ESSI_GetPointTol();
    // Surfaces touching along a line give the contact refinement no single
    // point; where the seed refinement already brought both points within
    // the point tolerance, that common point is the seed.
    const bool common = std::sqrt(P3D_Dist2(PA, PB)) < eps;
    double mid[3];
    P3D_Lerp(PA, PB, 0.5, mid);
    // The contact must lie in both patches: a refinement that leaves a
    // surface's domain (open in a periodic direction) on the way gives none,
    // nor one that leaves the patch grown by its own size on every side
    // (Newton that far out of a flat patch hardly comes back into it, and
    // following it costs evaluations for nothing).
    double domainA[4], domainB[4];
    if (ESRF_GetUVBox(A, domainA) != 1 || ESSI_PeriodicBox(A, domainA, domainA) != 1 ||
        ESRF_GetUVBox(B, domainB) != 1 || ESSI_PeriodicBox(B, domainB, domainB) != 1)
        return false;
    GrowWithin(clampA, domainA);
    GrowWithin(clampB, domainB);
    if (ESSI_RefineContactWithin(b, PB, A, B, a, PA, eps, eps, domainA, domainB) != 1) {
        if (!common)
            return false;
        P3D_Copy(mid, point);
        return true;
    }
    auto inside = [](const double* box, const double* uv) {
        return uv[0] >= box[0] && uv[0] <= box[2] && uv[1] >= box[1] && uv[1] <= box[3];
    };
    if (!inside(clampA, a) || !inside(clampB, b))
        return false;
    std::memcpy(uvA, a, sizeof a);
    std::memcpy(uvB, b, sizeof b);
    P3D_Lerp(PA, PB, 0.5, point);
    return true;
}

void NearContact(const SURFACE* A, const SURFACE* B, double* uvA, double* uvB, double* point, const SeedEval& kept)
{
    SeedEval at;
    if (!EvalSeed(A, uvA, B, uvB, kept, at))
        return;
    double* PA = at.PA;
    double* PB = at.PB;
    double cr[3];
    V3D_Cross(at.NA, at.NB, cr);
    if (V3D_Len(cr) > kSsiTouching)
        return;
    const double eps = ESSI_GetPointTol();
    double a[2] = {uvA[0], uvA[1]}, b[2] = {uvB[0], uvB[1]};
    if (ESSI_RefineContact(b, PB, A, B, a, PA, eps, eps) != 1)
        return;
    double P[3];
    P3D_Lerp(PA, PB, 0.5, P);
    double r[3];
    ESSI_GetTraceTolerance(r);
    if (std::sqrt(P3D_Dist2(P, point)) > r[0])
        return;
    std::memcpy(uvA, a, sizeof a);
    std::memcpy(uvB, b, sizeof b);
    P3D_Copy(P, point);
}

} // namespace ssi
