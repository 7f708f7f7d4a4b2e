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

// Share of a box's sides by which parameters may lie past it and still
// count as inside.
constexpr double kEdgeSlack = 1e-9;

// How a line met a surface.
enum class Met {
    kYes,
    kOutside, // the parameters left the box: the line meets no surface there
    kFailed,  // an evaluation failed, the line ran nearly along the surface or the steps did not settle
};

// Where the line through Q along the unit N meets s, from (u, v) (written
// back): Newton on (u, v) and the distance lambda along N, until a step
// moves less than tol.
Met LineMeets(const SURFACE* s, const double* box, const double* Q, const double* N, double tol, double* uv,
              double* lambda)
{
    for (int it = 0; it < kFootSteps; ++it) {
        double P[3], Su[3], Sv[3];
        if (ESRF_EvalDeriv1(s, uv[0], uv[1], P, Su, Sv) != 1)
            return Met::kFailed;
        double r[3], minusN[3], n[3];
        for (int e = 0; e < 3; ++e) {
            r[e] = Q[e] + *lambda * N[e] - P[e];
            minusN[e] = -N[e];
        }
        // Su du + Sv dv - N dlambda = r, by Cramer's rule.
        V3D_Cross(Su, Sv, n);
        const double det = -V3D_Dot(n, N);
        if (!(std::fabs(det) > 0.1 * V3D_Len(n)))
            return Met::kFailed;
        double bc[3], rc[3], br[3];
        V3D_Cross(Sv, minusN, bc);
        V3D_Cross(r, minusN, rc);
        V3D_Cross(Sv, r, br);
        const double du = V3D_Dot(r, bc) / det, dv = V3D_Dot(Su, rc) / det, dl = V3D_Dot(Su, br) / det;
        uv[0] += du;
        uv[1] += dv;
        *lambda += dl;
        if (!std::isfinite(uv[0] + uv[1] + *lambda))
            return Met::kFailed;
        // A point on an edge of the box may round to just past it.
        const double su = kEdgeSlack * (box[2] - box[0]), sv = kEdgeSlack * (box[3] - box[1]);
        if (uv[0] < box[0] - su || uv[0] > box[2] + su || uv[1] < box[1] - sv || uv[1] > box[3] + sv)
            return Met::kOutside;
        double move[3];
        for (int e = 0; e < 3; ++e)
            move[e] = du * Su[e] + dv * Sv[e];
        if (V3D_Len(move) < tol && std::fabs(dl) < tol)
            return Met::kYes;
    }
    return Met::kFailed;
}

// The gap between the two surfaces along the lines normal to A at the seed,
// through the points s along the line across the curve in A's tangent
// plane: lambda on B less lambda on A.
class GapAcross {
public:
    GapAcross(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB, const ssi::BranchPoint& seed,
              const double* C, const double* N, double tol)
        : A_(A), B_(B), boxA_(boxA), boxB_(boxB), seed_(seed), C_(C), N_(N), tol_(tol)
    {
    }
    // The gap at s, with the two feet in at.
    Met At(double s, double* gap, ssi::BranchPoint* at = nullptr) const
    {
        double Q[3], a[2] = {seed_.uvA[0], seed_.uvA[1]}, b[2] = {seed_.uvB[0], seed_.uvB[1]};
        double la = 0.0, lb = 0.0;
        for (int e = 0; e < 3; ++e)
            Q[e] = seed_.point[e] + s * C_[e];
        Met met = LineMeets(A_, boxA_, Q, N_, tol_, a, &la);
        if (met == Met::kYes)
            met = LineMeets(B_, boxB_, Q, N_, tol_, b, &lb);
        if (met != Met::kYes)
            return met;
        *gap = lb - la;
        if (at) {
            std::memcpy(at->uvA, a, sizeof a);
            std::memcpy(at->uvB, b, sizeof b);
            for (int e = 0; e < 3; ++e)
                at->point[e] = Q[e] + 0.5 * (la + lb) * N_[e];
        }
        return Met::kYes;
    }

private:
    const SURFACE* A_;
    const SURFACE* B_;
    const double* boxA_;
    const double* boxB_;
    const ssi::BranchPoint& seed_;
    const double* C_;
    const double* N_;
    double tol_;
};

// Steps of the root search on a bracket of the gap: at most this many.
constexpr int kRootSteps = 64;

// Spacings of the curvature estimate, each a quarter of the one before, tried
// while a side leaves a surface or its line misses it.
constexpr int kInsideTries = 3;

// The answer where the gap could not be had: where a line leaves a surface
// there is no branch to find; else one may have been missed.
ssi::Beside Missed(Met met) { return met == Met::kOutside ? ssi::Beside::kNone : ssi::Beside::kMissed; }

// Regula falsi with the Illinois halving on the bracket [lo, hi] of the gap
// (gLo on the inner side, gHi not): the root, written to out, is found
// (kFound) unless it lies within r0 of the seed, or the gap cannot be had
// (kMissed).
ssi::Beside RootOnBracket(const GapAcross& gap, double lo, double gLo, double hi, double gHi, double inner, double eps,
                          double r0, ssi::BranchPoint* out)
{
    int side = 0;
    for (int it = 0; it < kRootSteps; ++it) {
        const double s = (lo * gHi - hi * gLo) / (gHi - gLo);
        double g;
        if (!std::isfinite(s) || gap.At(s, &g, out) != Met::kYes)
            return ssi::Beside::kMissed;
        if (std::fabs(g) < 0.1 * eps)
            return std::fabs(s) < r0 ? ssi::Beside::kMissed : ssi::Beside::kFound;
        if (g * inner > 0.0) {
            lo = s;
            gLo = g;
            if (side == -1)
                gHi *= 0.5;
            side = -1;
        } else {
            hi = s;
            gHi = g;
            if (side == 1)
                gLo *= 0.5;
            side = 1;
        }
    }
    return ssi::Beside::kMissed;
}

// Samples of the gap scanned between two points across the curve.
constexpr int kScanSamples = 32;

// What a scan of the gap found: kNone (it keeps the inner side), kFound
// with a bracket [lo, hi] of a sign change, or kMissed (it comes too near
// zero, or cannot be had).
struct Scan {
    ssi::Beside result;
    double lo, gLo, hi, gHi;
};

// The gap at kScanSamples + 1 even steps from `from` (where it is gFrom, on
// the inner side) to `to`. The first sample off the inner side brackets a
// sign change. Where none is, the gap is shown to keep its side when every
// sample lies farther from zero than the gap can dip between two of them:
// a parabola through three samples dips below the chord between two of
// them by an eighth of their second difference; twice the largest second
// difference over eight is asked for.
Scan ScanGap(const GapAcross& gap, double from, double gFrom, double to, double inner)
{
    Scan scan{ssi::Beside::kMissed, from, gFrom, to, 0.0};
    double prev[2] = {gFrom, gFrom}; // the two samples before
    double least = std::fabs(gFrom), bend = 0.0;
    for (int k = 1; k <= kScanSamples; ++k) {
        const double s = from + (to - from) * k / kScanSamples;
        double g;
        if (gap.At(s, &g) != Met::kYes)
            return scan;
        if (!(g * inner > 0.0)) {
            scan.result = ssi::Beside::kFound;
            scan.hi = s;
            scan.gHi = g;
            return scan;
        }
        if (k >= 2)
            bend = std::max(bend, std::fabs(g - 2.0 * prev[1] + prev[0]));
        least = std::min(least, std::fabs(g));
        scan.lo = s;
        scan.gLo = g;
        prev[0] = prev[1];
        prev[1] = g;
    }
    scan.result = least > 0.25 * bend ? ssi::Beside::kNone : ssi::Beside::kMissed;
    return scan;
}

} // namespace

namespace ssi {

bool GapAcrossAt(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB, const BranchPoint& from,
                 const double* C, const double* N, double tol, double s, double* gap, BranchPoint* at)
{
    const GapAcross across(A, boxA, B, boxB, from, C, N, tol);
    return across.At(s, gap, at) == Met::kYes;
}

Beside BranchBeside(const SURFACE* A, const SURFACE* B, const BranchPoint& seed, const SeedEval& at, double reach,
                    BranchPoint* out)
{
    double T[3], C[3];
    V3D_Cross(at.NA, at.NB, T);
    const double t = V3D_Len(T);
    if (!(t > 0.0) || !(reach > 0.0))
        return Beside::kNone;
    V3D_Cross(at.NA, T, C);
    const double c = V3D_Len(C);
    for (int e = 0; e < 3; ++e)
        C[e] /= c;
    double boxA[4], boxB[4];
    if (ESRF_GetUVBox(A, boxA) != 1 || ESSI_PeriodicBox(A, boxA, boxA) != 1 || ESRF_GetUVBox(B, boxB) != 1 ||
        ESSI_PeriodicBox(B, boxB, boxB) != 1)
        return Beside::kNone;
    const double eps = ESSI_GetPointTol();
    const double tol = ESSI_ReachableTol(1e-3 * eps, seed.point);
    const GapAcross gap(A, boxA, B, boxB, seed, C, at.NA, tol);
    // The slope of the gap at the seed: B's tangent plane along the line
    // normal to A through s C.
    const double nn = V3D_Dot(at.NB, at.NA);
    if (!(std::fabs(nn) > 0.5))
        return Beside::kNone;
    const double g1 = -V3D_Dot(at.NB, C) / nn;
    // Its curvature from the gap on either side (the odd terms cancel),
    // nearer the seed where a side leaves a surface or its line misses it
    // (past the outline of a small cylinder crossed steeply).
    double h = reach / 16.0, gPlus = 0.0, gMinus = 0.0, g0 = 0.0;
    Met met = gap.At(0.0, &g0);
    for (int k = 0; met == Met::kYes; ++k, h *= 0.25) {
        met = gap.At(h, &gPlus);
        if (met == Met::kYes)
            met = gap.At(-h, &gMinus);
        if (met == Met::kYes || k + 1 == kInsideTries)
            break;
        met = Met::kYes;
    }
    if (met != Met::kYes)
        return Missed(met);
    const double g2 = (gPlus + gMinus - 2.0 * g0) / (h * h);
    // Where the curvature is lost in the rounding of the gaps, the gap does
    // not turn back within reach.
    if (!(std::fabs(g2) * h * h > 64.0 * tol))
        return Beside::kNone;
    const double s2 = -2.0 * g1 / g2;
    if (!(std::fabs(s2) <= reach))
        return Beside::kNone;
    // A branch within r0 of the seed's is not traced apart from it (its
    // seeds count as the same): one found there is missed. One predicted
    // there whose gap turns back within the rounding of the gaps is a touch
    // the point tolerance does not tell from a crossing.
    double r[3];
    ESSI_GetTraceTolerance(r);
    const Beside unconfirmed = std::fabs(s2) < r[0] ? Beside::kNone : Beside::kMissed;
    // The gap keeps the sign it has between the two roots at half way, and
    // takes the other past the second root: the bracket.
    const double inner = g1 * s2 > 0.0 ? 1.0 : -1.0;
    double lo = 0.5 * s2, gLo = 0.0;
    if (const Met m = gap.At(lo, &gLo); m != Met::kYes)
        return Missed(m);
    if (!(gLo * inner > 0.0))
        return unconfirmed;
    const double gHalf = gLo;
    double hi = lo, gHi = gLo;
    for (double f : {1.5, 2.0, 3.0, 4.0}) {
        if (!(std::fabs(f * s2) <= 2.0 * reach))
            break;
        if (const Met m = gap.At(f * s2, &gHi); m != Met::kYes)
            return Missed(m);
        hi = f * s2;
        if (gHi * inner <= 0.0)
            break;
        lo = hi;
        gLo = gHi;
    }
    if (gHi * inner > 0.0 && unconfirmed == Beside::kMissed) {
        // The gap did not turn back where the parabola said: it bends less
        // than its curvature at the seed. Scanned densely over the stretch
        // tried, it either changes sign (the bracket) or is shown to stay
        // on the inner side.
        const Scan scan = ScanGap(gap, 0.5 * s2, gHalf, hi, inner);
        if (scan.result != Beside::kFound)
            return scan.result;
        lo = scan.lo, gLo = scan.gLo, hi = scan.hi, gHi = scan.gHi;
    }
    if (gHi * inner > 0.0)
        return unconfirmed;
    return RootOnBracket(gap, lo, gLo, hi, gHi, inner, eps, r[0], out);
}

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

void ContactDomains::Make(const SURFACE* a, const SURFACE* b)
{
    known = ESRF_GetUVBox(a, A) == 1 && ESSI_PeriodicBox(a, A, A) == 1 && ESRF_GetUVBox(b, B) == 1 &&
            ESSI_PeriodicBox(b, B, B) == 1;
    made = true;
}

bool TouchingSeed(const SURFACE* A, const double* clampA, const SURFACE* B, const double* clampB, double* uvA,
                  double* uvB, double* point, double stopCross, const SeedEval& kept, ContactDomains& domains)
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
    if (!domains.Of(A, B))
        return false;
    double domainA[4], domainB[4];
    std::memcpy(domainA, domains.A, sizeof domainA);
    std::memcpy(domainB, domains.B, sizeof domainB);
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
