#include "toolpath/surfkernel/TouchingCurve.h"

#include "framework/numerak/Point3D.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"
#include "toolpath/surfkernel/TouchingSeeds.h"

#include <cmath>
#include <cstring>

namespace ssi {

namespace {

// The gap across the curve at p (tangent T): three gaps h apart along the
// line across it in A's tangent plane give g0 + g1·s + g2·s²/2.
struct Across {
    double C[3], N[3];
    double g0, g1, g2;
    double tol; // the rounding of a gap
};

bool GapsAcross(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB, const SSI_POINT& p,
                double h, Across* out)
{
    double P[3], Su[3], Sv[3];
    if (ESSI_EvalUnitNormal(A, p.uvA, P, Su, Sv, out->N) != 1)
        return false;
    V3D_Cross(out->N, p.tan, out->C);
    if (V3D_Unit(out->C, 1e-12) != 1)
        return false;
    out->tol = ESSI_ReachableTol(1e-15, p.p);
    const BranchPoint from{{p.uvA[0], p.uvA[1]}, {p.uvB[0], p.uvB[1]}, {p.p[0], p.p[1], p.p[2]}};
    double g[3];
    for (int k = 0; k < 3; ++k)
        if (!GapAcrossAt(A, boxA, B, boxB, from, out->C, out->N, out->tol, (k - 1) * h, &g[k], nullptr))
            return false;
    out->g0 = g[1];
    out->g1 = (g[2] - g[0]) / (2.0 * h);
    out->g2 = (g[2] + g[0] - 2.0 * g[1]) / (h * h);
    return true;
}

} // namespace

bool SettleTouchingWalk(SSI_WALK* w)
{
    if (!w || !w->points)
        return true;
    // A walk traced tangentially somewhere follows a touch; its points
    // where the surfaces cross at less than kSsiTouching lie in the band.
    bool touching = false;
    for (const SSI_POINT* q = w->points; q && !touching; q = q->next)
        touching = std::fabs(q->sign) < kTouchingPoint;
    if (!touching)
        return true;
    const double h = w->r[0];
    for (SSI_POINT* q = w->points; q; q = q->next) {
        if (!(std::fabs(q->sign) < kSsiTouching))
            continue;
        Across across;
        if (!GapsAcross(w->a, w->boxA, w->b, w->boxB, *q, h, &across))
            continue;
        // Where the gap turns over too little across the curve to tell, the
        // ridge is not known.
        if (!(std::fabs(across.g2) * h * h > 64.0 * across.tol))
            continue;
        const double s = -across.g1 / across.g2;
        const double ridge = across.g0 + 0.5 * across.g1 * s;
        // Two branches where the gap at the ridge has the sign opposite to
        // its curvature, 2·sqrt(-2·ridge / g2) apart.
        if (ridge * across.g2 < 0.0 && std::fabs(ridge) > 4.0 * across.tol &&
            2.0 * std::sqrt(-2.0 * ridge / across.g2) > w->pointTol)
            return false;
        // The point onto the ridge, within the step's reach of where it was.
        if (!(std::fabs(s) < h))
            continue;
        const BranchPoint from{{q->uvA[0], q->uvA[1]}, {q->uvB[0], q->uvB[1]}, {q->p[0], q->p[1], q->p[2]}};
        BranchPoint at;
        double g = 0.0;
        if (!GapAcrossAt(w->a, w->boxA, w->b, w->boxB, from, across.C, across.N, across.tol, s, &g, &at) ||
            !(std::fabs(g) < w->pointTol))
            continue;
        std::memcpy(q->uvA, at.uvA, sizeof q->uvA);
        std::memcpy(q->uvB, at.uvB, sizeof q->uvB);
        P3D_Copy(at.point, q->p);
    }
    return true;
}

} // namespace ssi
