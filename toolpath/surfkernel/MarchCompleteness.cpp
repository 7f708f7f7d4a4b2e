#include "toolpath/surfkernel/MarchCompleteness.h"

#include "framework/numerak/Point3D.h"
#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <cmath>
#include <numbers>

namespace ssi {

bool ContactShownIsolated(const SURFACE* A, const double* uvA, const SURFACE* B, const double* uvB, double r2)
{
    double PA[3], NA[3], d1A[3], d2A[3], PB[3], NB[3], d1B[3], d2B[3];
    double k1A, k2A, k1B, k2B;
    if (!A || !B || !uvA || !uvB || !(r2 > 0.0) ||
        ESRF_Curvature(A, uvA[0], uvA[1], PA, NA, &k1A, d1A, &k2A, d2A) != 1 ||
        ESRF_Curvature(B, uvB[0], uvB[1], PB, NB, &k1B, d1B, &k2B, d2B) != 1)
        return false;
    if (V3D_GetAngleUnit(NA, NB) > 0.5 * std::numbers::pi) {
        k1B = -k1B;
        k2B = -k2B;
    }
    // With θ measured from d1A and φ the angle of d1B from it, the normal
    // curvatures differ by (c − a·cos 2θ − b·sin 2θ) / 2 (the terms of
    // ESSI_BranchDirections): at least (|c| − hypot(a, b)) / 2 in every
    // direction, and the gap at distance s by half that times s².
    const double phi = std::atan2(V3D_Dot(d1B, d2A), V3D_Dot(d1B, d1A));
    const double a = std::cos(2.0 * phi) * (k1B - k2B) - (k1A - k2A);
    const double b = std::sin(2.0 * phi) * (k1B - k2B);
    const double c = (k1A + k2A) - (k1B + k2B);
    const double least = 0.5 * (std::fabs(c) - std::hypot(a, b));
    return 0.5 * least * r2 * r2 > ESSI_GetPointTol();
}

bool MarchLedger::Unanswered(const SSI_POINT& seed, const SSI_WALK* own1, const SSI_WALK* own2)
{
    Open* o = open_.Add();
    if (!o)
        return false;
    o->seed = seed;
    o->seed.prev = o->seed.next = nullptr;
    o->own[0] = own1;
    o->own[1] = own2;
    return true;
}

bool MarchLedger::Missing(const SSI_WALK* walks) const
{
    for (long i = 0; i < open_.n; ++i) {
        const Open& o = open_.at[i];
        bool passed = false;
        for (const SSI_WALK* w = walks; w && !passed; w = w->next)
            passed = w != o.own[0] && w != o.own[1] && ESSI_WalkPasses(w, &o.seed) == 1;
        if (!passed)
            return true;
    }
    return false;
}

} // namespace ssi
