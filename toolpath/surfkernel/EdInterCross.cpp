// CEdInterCurve's crossings: with trim bounds, with other curves on a shared
// surface and with itself.
#include "toolpath/surfkernel/EdInterCurve.h"

#include "framework/numerak/Intersect2D.h"
#include "framework/numerak/Line3D.h"
#include "framework/numerak/Point2D.h"
#include "toolpath/surfkernel/EdInterPairs.h"
#include "toolpath/surfkernel/EdInterShared.h"
#include "toolpath/surfkernel/EdTrimBound.h"
#include "toolpath/surfkernel/EdTrimLoop.h"
#include "toolpath/surfkernel/EdTrimSurf.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace edinter;

namespace {

// Segment parameters just outside [0, 1] still count, so a crossing at a shared segment end is not
// lost to rounding; r = -5e-9 is accepted.
constexpr double kParamLo = -1e-8;       // segment parameters accepted for a crossing
constexpr double kParamHi = 1.00000001;
constexpr double kBoundIsectTol = 1e-8;
constexpr double kCurveIsectTol = 1e-10;
constexpr double kSnapGap = 0.02;        // a crossing's point on the other surface is snapped beyond this
constexpr double kSelfPointTol = 0.001;  // segment ends this close count as the self crossing
constexpr double kSelfAngleTol = 1e-7;

bool InParamRange(double r) { return r >= kParamLo && r <= kParamHi; }

// Segment i of curve C in the (u, v) of coordinates k, k + 1, moved by whole periods
// in its periodic coordinates towards the grown box of another segment: false when the
// grown box misses the curve's range in a coordinate that is not periodic, or the moved
// segment's box misses it.
bool ShiftedSegmentMeets(const CEdInterCurve& C, const BOX2<double>& grown, int i, int k, const int* per,
                         const double* period, double* p, double* q)
{
    // A coordinate that is not periodic is tested against the curve's whole range here. A periodic
    // one is skipped, because the segment is shifted into place below.
    if (!per[0] && (grown.xmax < C.minBox[k] || grown.xmin > C.maxBox[k])) return false;
    if (!per[1] && (grown.ymax < C.minBox[k + 1] || grown.ymin > C.maxBox[k + 1])) return false;
    const double* a = C.pts[i];
    const double* b = C.pts[i + 1];
    p[0] = a[k], p[1] = a[k + 1], q[0] = b[k], q[1] = b[k + 1];
    for (int c = 0; c < 2; ++c)
        if (per[c]) {
            // The shift is taken from the segment's lower end, so both ends move by the same whole
            // periods. For example, with period 1, a grown x range of [0.2, 0.5] and min(p, q) =
            // -0.7, PeriodicShift gives 1, which puts that end at 0.3.
            const double h = PeriodicShift(std::min(p[c], q[c]), period[c], c == 0 ? grown.xmin : grown.ymin,
                                           c == 0 ? grown.xmax : grown.ymax);
            p[c] += h, q[c] += h;
        }
    return Overlap(SegmentBox(p, q), grown);
}

// Moves the crossing's (u, v) on the curve's other surface F (uvF) onto the foot of
// E's point at X when the two lie apart. The curve's coordinates run on across
// periodic seams, so F is evaluated where such a value lies on the surface, and a
// snapped value is moved by whole periods back beside the old one: a value taken
// into the range would break the curve's run there, and its pieces would no longer
// join.
void SnapOntoOther(CEdTrimSurf* E, const double* X, CEdTrimSurf* F, double* uvF)
{
    const int per[2] = {F->uPeriodic, F->vPeriodic};
    double range[2][2];
    BoxRange(F, 0, range[0][0], range[0][1]);
    BoxRange(F, 1, range[1][0], range[1][1]);
    double G[3], H[3] = {0.0, 0.0, 0.0};
    // If E cannot be evaluated at X, uvF keeps its value.
    if (E->surf->GetPoint(X[0], X[1], G) != 1) return;
    EvalWrapped(F->surf, uvF[0], uvF[1], per, range, H);
    // The negated test also returns on a NaN distance.
    if (!(P3D_Dist(G, H) > kSnapGap)) return;
    double foot[3], uv[2] = {uvF[0], uvF[1]};
    // SnapPoint starts from the current (u, v). When it fails, uvF is left unchanged.
    if (F->SnapPoint(G, foot, uv[0], uv[1]) != 1) return;
    for (int c = 0; c < 2; ++c) {
        const double period = range[c][1] - range[c][0];
        // For example, with period 1, uvF = 2.3 and a snapped 0.32, round(1.98) = 2, so the stored
        // value is 2.32, beside 2.3. Coordinates that are not periodic are copied as snapped.
        if (per[c] && period > 0.0) uv[c] += period * std::round((uvF[c] - uv[c]) / period);
        uvF[c] = uv[c];
    }
}

}  // namespace

// Finds where the curve crosses one trim bound, working in the (u, v) of the loop owner E. It
// pairs grown bound-segment boxes with the curve's segment boxes, shifts each curve segment by
// whole periods next to its partner, and intersects the two in 2D. Each hit gives the curve a
// point flagged IP_BOUND_A or IP_BOUND_B and gives the bound a (u, v, parameter) entry.
int CEdInterCurve::InterWithBound(CEdTrimLoop* loop, CEdTrimBound* bound)
{
    if (loop == nullptr || bound == nullptr || loop->owner == nullptr || pts == nullptr || bound->pts == nullptr)
        return 0;
    CEdTrimSurf* E = loop->owner;
    // The bound's loop must belong to one of the curve's two surfaces.
    if (E != surfA && E != surfB) return 0;
    const int k = E == surfA ? kCoordA : kCoordB;
    const int flag = E == surfA ? IP_BOUND_A : IP_BOUND_B;
    CEdTrimSurf* F = E == surfA ? surfB : surfA;
    // per points at periodic[0..1] for surface A and at periodic[2..3] for surface B.
    const int* per = periodic + (k - 3);
    const double bmin[2] = {bound->uvBox.xmin, bound->uvBox.ymin}, bmax[2] = {bound->uvBox.xmax, bound->uvBox.ymax};
    // Quick reject, only in coordinates that are not periodic, with a kBoxGrow margin on both
    // sides.
    for (int c = 0; c < 2; ++c)
        if (!per[c] && (maxBox[k + c] + kBoxGrow < bmin[c] || minBox[k + c] - kBoxGrow > bmax[c])) return 0;

    // A period stays 0 for a coordinate that is not periodic. This is the value
    // PeriodicSegmentPairs and ShiftedSegmentMeets receive.
    double period[2] = {0.0, 0.0};
    for (int c = 0; c < 2; ++c)
        if (per[c]) {
            double lo, hi;
            BoxRange(E, c, lo, hi);
            period[c] = hi - lo;
        }
    std::vector<BOX2<double>> boundBoxes, local;
    boundBoxes.reserve(bound->nLast > 0 ? bound->nLast : 0);
    for (int s = 0; s < bound->nLast; ++s) boundBoxes.push_back(Grown(SegmentBox(bound->Point(s), bound->Point(s + 1)), kBoxGrow));
    // The boxes come from the segment cache while one is held. Otherwise local gives them storage.
    const std::vector<BOX2<double>>& curveBoxes = SegmentCache::BoxesUV(*this, k, local);

    int found = 0;
    for (const auto& [s, i] : PeriodicSegmentPairs(boundBoxes, curveBoxes, period, kOutside)) {
        double p[2], q[2];
        // p and q are the curve segment's ends after the periodic shift. They are intersected in
        // the bound's frame.
        if (!ShiftedSegmentMeets(*this, boundBoxes[s], i, k, per, period, p, q)) continue;
        double X[2];
        const double* b0 = bound->Point(s);
        const double* b1 = bound->Point(s + 1);
        if (Isect_LineLineEx(b0, b1, p, q, kBoundIsectTol, kBoundIsectTol, X) != 1) continue;
        // Both parameters must pass the tolerant range, on the bound segment and on the curve
        // segment.
        const double sb = SegmentParam(b0, b1, X), r = SegmentParam(p, q, X);
        if (!InParamRange(sb) || !InParamRange(r)) continue;
        auto* P = new CEdInterPoint;
        double c7[7];
        // The point is interpolated between the unshifted curve points, so its (u, v) stays in the
        // curve's own run. With i = 4 and r = 0.25, t = 4.25.
        Lerp(pts[i], pts[i + 1], r, 7, c7);
        P->Set(c7), P->t = i + r, P->flags = flag, P->surf = E;
        // The other surface's (u, v) from the interpolation is pulled onto that surface only when
        // it has a surface.
        if (HasSurface(F)) SnapOntoOther(E, X, F, F == surfA ? &P->uA : &P->uB);
        // The bound records X in its own frame, with parameter s + sb along its segments.
        double uvt[3] = {X[0], X[1], s + sb};
        bound->AddIntPoint(uvt);
        // AddNewPoint may merge P into an existing point and delete it. The crossing still counts
        // as found.
        AddNewPoint(P);
        found = 1;
    }
    return found;
}

int CEdInterCurve::InterWithIntCurve(CEdInterCurve* other)
{
    if (other == nullptr || other == this) return 0;
    // These cases are tested in order, and the first match decides. Both surfaces shared in the
    // same order, then in swapped order, give IP_CURVE_BOTH in surface A's coordinates. Otherwise
    // a single shared surface gives IP_CURVE_ONE.
    if (surfA != nullptr && surfB != nullptr && surfA == other->surfA && surfB == other->surfB)
        return InterWithIntCurve(other, kCoordA, kCoordA, surfA, IP_CURVE_BOTH);
    if (surfA != nullptr && surfB != nullptr && surfA == other->surfB && surfB == other->surfA)
        return InterWithIntCurve(other, kCoordA, kCoordB, surfA, IP_CURVE_BOTH);
    if (surfA != nullptr && surfA == other->surfA) return InterWithIntCurve(other, kCoordA, kCoordA, surfA, IP_CURVE_ONE);
    if (surfA != nullptr && surfA == other->surfB) return InterWithIntCurve(other, kCoordA, kCoordB, surfA, IP_CURVE_ONE);
    if (surfB != nullptr && surfB == other->surfA) return InterWithIntCurve(other, kCoordB, kCoordA, surfB, IP_CURVE_ONE);
    if (surfB != nullptr && surfB == other->surfB) return InterWithIntCurve(other, kCoordB, kCoordB, surfB, IP_CURVE_ONE);
    return 0;
}

int CEdInterCurve::InterWithIntCurve(CEdInterCurve* other, int k, int m, CEdTrimSurf* E, int flag)
{
    if (other == nullptr || other == this || E == nullptr || (k != kCoordA && k != kCoordB) ||
        (m != kCoordA && m != kCoordB) || pts == nullptr || other->pts == nullptr)
        return 0;
    int per[2];
    double period[2] = {0.0, 0.0};
    for (int c = 0; c < 2; ++c) {
        // A coordinate counts as periodic when either curve treats it so. The period then comes
        // from E's range.
        per[c] = periodic[k - 3 + c] || other->periodic[m - 3 + c];
        if (per[c]) {
            double lo, hi;
            BoxRange(E, c, lo, hi);
            period[c] = hi - lo;
        } else if (maxBox[k + c] < other->minBox[m + c] || other->maxBox[m + c] < minBox[k + c]) {
            return 0;
        }
    }
    std::vector<BOX2<double>> otherLocal, ownLocal;
    // Copied rather than referenced, because the boxes are grown in place and cached boxes must
    // stay ungrown.
    std::vector<BOX2<double>> otherBoxes = SegmentCache::BoxesUV(*other, m, otherLocal);
    for (BOX2<double>& b : otherBoxes) b = Grown(b, kBoxGrow);
    const std::vector<BOX2<double>>& ownBoxes = SegmentCache::BoxesUV(*this, k, ownLocal);

    int found = 0;
    for (const auto& [j, i] : PeriodicSegmentPairs(otherBoxes, ownBoxes, period, kOutside)) {
        double p[2], q[2];
        if (!ShiftedSegmentMeets(*this, otherBoxes[j], i, k, per, period, p, q)) continue;
        // The offset m points at the other curve's (u, v) on E inside each seven-double point.
        const double* o0 = other->pts[j] + m;
        const double* o1 = other->pts[j + 1] + m;
        double X[2];
        if (Isect_LineLineEx(o0, o1, p, q, kCurveIsectTol, kCurveIsectTol, X) != 1) continue;
        const double s = SegmentParam(o0, o1, X), r = SegmentParam(p, q, X);
        if (!InParamRange(s) || !InParamRange(r)) continue;
        // Each curve gets a point at its own parameter, with all seven coordinates interpolated
        // there.
        other->AddNewPoint(other->NewPointAt(j + s, flag, E));
        AddNewPoint(NewPointAt(i + r, flag, E));
        found = 1;
    }
    return found;
}

int CEdInterCurve::InterWithSelf()
{
    // At least two segments are needed, because neighbouring segments are not tested against each
    // other.
    if (pts == nullptr || nLast < 2) return 0;
    std::vector<double> cumLocal;
    std::vector<BOX3<double>> boxLocal;
    return CrossSelf(SelfCrossPairs(SegmentCache::Lengths(*this, cumLocal), SegmentCache::Boxes3(*this, boxLocal)));
}

int CEdInterCurve::CrossSelf(const std::vector<std::pair<int, int>>& cand)
{
    for (const auto& [i, j] : cand) {
        // Segment i runs from a0 to a1, and segment j from b0 to b1.
        const double *a0 = pts[i], *a1 = pts[i + 1], *b0 = pts[j], *b1 = pts[j + 1];
        double s = 0.0, r = 0.0;
        // Segment ends within kSelfPointTol are taken as the crossing, tested in the order shown.
        // If only a1 and b0 lie 0.0005 apart, s = 1 and r = 0, so the points go at t = i + 1 and t
        // = j.
        if (P3D_Dist(a0, b0) <= kSelfPointTol) {
            s = 0, r = 0;
        } else if (P3D_Dist(a0, b1) <= kSelfPointTol) {
            s = 0, r = 1;
        } else if (P3D_Dist(a1, b0) <= kSelfPointTol) {
            s = 1, r = 0;
        } else if (P3D_Dist(a1, b1) <= kSelfPointTol) {
            s = 1, r = 1;
        } else {
            double onA[3], onB[3];
            // Otherwise the 3D line intersection must succeed with both parameters strictly within
            // [0, 1].
            if (Isect3_LineLineEx2(a0, a1, b0, b1, kSelfLineTol, kSelfAngleTol, onA, onB, &s, &r) != 1 || s < 0.0 ||
                s > 1.0 || r < 0.0 || r > 1.0)
                continue;
        }
        AddNewPoint(NewPointAt(i + s, IP_SELF, nullptr));
        AddNewPoint(NewPointAt(j + r, IP_SELF, nullptr));
        selfCrossed = 1;
        // The search stops at the first crossing, and later candidates are not examined.
        return 1;
    }
    return 0;
}

int CEdInterCurve::InterWithLoop(CEdTrimLoop* loop, int nearToo)
{
    if (loop == nullptr || loop->owner == nullptr) return 0;
    // This walks the given loop and every loop chained after it. The result is 1 whether or not
    // any crossing was found.
    for (CEdTrimLoop* l = loop; l; l = l->next)
        for (CEdTrimBound* b = l->boundHead; b; b = b->next)
            if (nearToo)
                InterOrNearBound(l, b);
            else
                InterWithBound(l, b);
    return 1;
}
