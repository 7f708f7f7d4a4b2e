// CEdInterCurve's valid pieces: the parts between listed points that lie inside
// both trimmed surfaces, as curve bounds, lines or intersection curve records.
#include "toolpath/surfkernel/EdInterCurve.h"

#include "framework/numerak/Point2D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvnMath.h"
#include "toolpath/surfkernel/EdInterShared.h"
#include "toolpath/surfkernel/EdTrimBound.h"
#include "toolpath/surfkernel/EdTrimSurf.h"
#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/KernelRecords.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace edinter;

namespace {

constexpr double kOnEnd = 1e-8;          // a piece end this close to a point index is that point
// Distance within which a periodic coordinate's box minimum is snapped onto the surface box's low
// or high edge, before the piece is shifted by a period.
constexpr double kSeamSnap = 0.001;
// Position of the second probe of a piece, as a fraction from P toward Q; used only when the
// midpoint lands on a surface boundary.
constexpr double kSecondProbe = 0.3;
// Largest gap in curve parameter between the end of the last line and the next stretch's start for
// the two to be merged into one line.
constexpr double kLineJoin = 1e-6;
// How far above a whole number a line's end parameter may be and still count as lying on that
// curve point.
constexpr double kWholeFraction = 0.0001;
constexpr double kPieceTraceTol = 0.001;

// Point flags that let a point end a piece on either surface; kOneSurfaceFlags count only when the
// point's surf is the surface being bounded.
constexpr int kPieceEndFlags = IP_END | IP_BOUND_A | IP_BOUND_B | IP_CURVE_BOTH | IP_SELF | IP_NEAR_BOTH;
constexpr int kOneSurfaceFlags = IP_CURVE_ONE | IP_NEAR_ONE;

// 0 when the probe at t lies inside the surface (coordinates at k), or on its boundary
// together with the second probe at t2; 1 otherwise.
int PieceSide(const CEdInterCurve& c, CEdTrimSurf* s, int k, double t, double t2)
{
    // Seven coordinates from GetPoint; the surface's (u, v) start at offset k.
    double m[7];
    c.GetPoint(t, m);
    const int a = s->IsPointIn(m + k);
    if (a != 2) return a;
    c.GetPoint(t2, m);
    return s->IsPointIn(m + k) == 2 ? 0 : 1;
}

}  // namespace

// Returns 1 when the stretch of curve between P and Q lies inside both trimmed surfaces, judged by
// PieceSide at the midpoint and, on a boundary, at a second probe. E must be one of the two
// surfaces but does not otherwise change the answer.
int CEdInterCurve::IsValid(CEdInterPoint* P, CEdInterPoint* Q, CEdTrimSurf* E)
{
    if (P == nullptr || Q == nullptr || E == nullptr || (E != surfA && E != surfB) || pts == nullptr) return 0;
    // For P->t = 2 and Q->t = 4, mid is 3 and second is 2.6.
    const double mid = 0.5 * (P->t + Q->t), second = P->t + kSecondProbe * (Q->t - P->t);
    // A missing surface counts as inside, so a curve on one surface is judged by that surface
    // alone.
    const int a = surfA != nullptr ? PieceSide(*this, surfA, kCoordA, mid, second) : 0;
    const int b = surfB != nullptr ? PieceSide(*this, surfB, kCoordB, mid, second) : 0;
    return a == 0 && b == 0 ? 1 : 0;
}

// Chains the valid pieces, in curve order, as bounds in E's parameter plane; null when none is
// valid or the curve has no points.
CEdTrimBound* CEdInterCurve::GetValidBound(CEdTrimSurf* E, int refine)
{
    if ((surfA == nullptr && surfB == nullptr) || E == nullptr || (E != surfA && E != surfB) || nLast <= 0 ||
        pointHead == nullptr)
        return nullptr;
    const int k = E == surfA ? kCoordA : kCoordB;
    auto qualifies = [E](const CEdInterPoint* p) {
        return (p->flags & kPieceEndFlags) != 0 || ((p->flags & kOneSurfaceFlags) != 0 && p->surf == E);
    };
    CEdTrimBound *head = nullptr, *tail = nullptr;
    CEdInterPoint* P = pointHead;
    // P is the latest point that can end a piece. Points that do not qualify are passed over, so a
    // piece can span them; e.g. qualifying points 0, 3 and 5 give candidate pieces 0-3 and 3-5.
    for (CEdInterPoint* Q = P->next; Q; Q = Q->next) {
        if (!qualifies(P)) {
            P = Q;
            continue;
        }
        if (!qualifies(Q)) continue;
        if (IsValid(P, Q, E) == 1)
            if (CEdTrimBound* b = GetSubBound(P, Q, k, E, refine)) {
                // The bound takes the side recorded for E's surface.
                b->side = E == surfA ? sideA : sideB;
                AppendChain(head, tail, b);
            }
        P = Q;
    }
    return head;
}

// Builds the bound from P's (u, v), the curve points after P up to the whole index at or below
// Q->t, and Q's (u, v), each read from the coordinates at k.
CEdTrimBound* CEdInterCurve::GetSubBound(CEdInterPoint* P, CEdInterPoint* Q, int k, CEdTrimSurf* E, int refine)
{
    if (P == nullptr || Q == nullptr || E == nullptr || P == Q || (surfA == nullptr && surfB == nullptr) ||
        pts == nullptr || (k != kCoordA && k != kCoordB) || !HasSurface(E))
        return nullptr;
    // Truncation gives the curve point at or below each end.
    const int a = static_cast<int>(Q->t), b = static_cast<int>(P->t);
    if (a - b + 1 <= 0 || b < 0 || a > nLast) return nullptr;
    std::vector<double> uv;
    std::vector<int> source;  // the curve point each (u, v) was copied from, -1 for an end
    uv.reserve(2 * (a - b + 3));
    source.reserve(a - b + 3);
    const double pq[2][2] = {{k == kCoordA ? P->uA : P->uB, k == kCoordA ? P->vA : P->vB},
                             {k == kCoordA ? Q->uA : Q->uB, k == kCoordA ? Q->vA : Q->vB}};
    uv.insert(uv.end(), pq[0], pq[0] + 2);
    source.push_back(-1);
    int from = b + 1;
    // P lies on curve point b, so the curve point itself starts the bound and its world point can
    // be copied rather than evaluated. E.g. P->t = 2.0 and Q->t = 4.5 give sources 2, 3, 4, -1.
    if (std::fabs(P->t - b) <= kOnEnd) {
        uv.clear();
        source.clear();
        from = b;
    }
    for (int i = from; i <= a; ++i) {
        uv.insert(uv.end(), pts[i] + k, pts[i] + k + 2);
        source.push_back(i);
    }
    // Q lies on curve point a, so that copied point is replaced by Q's (u, v) and evaluated. E.g.
    // P->t = 2.3 and Q->t = 4.0 give sources -1, 3, -1.
    if (std::fabs(Q->t - a) <= kOnEnd) {
        std::copy(pq[1], pq[1] + 2, uv.end() - 2);
        source.back() = -1;
    } else {
        uv.insert(uv.end(), pq[1], pq[1] + 2);
        source.push_back(-1);
    }
    const int count = static_cast<int>(uv.size() / 2);
    // P and Q at the same whole index collapse to one point and give no bound.
    if (count < 2) return nullptr;

    auto* bound = new CEdTrimBound;
    bound->nLast = count - 1;
    // Three doubles per point, the third being the point's index.
    bound->pts = new double[3 * count];
    for (int i = 0; i < count; ++i) {
        bound->pts[3 * i] = uv[2 * i];
        bound->pts[3 * i + 1] = uv[2 * i + 1];
        bound->pts[3 * i + 2] = i;
    }
    bound->kind = BND_CURVE;
    // World points as CalWorldPoint makes them, but a value beyond a periodic seam is
    // evaluated where it lies on the surface rather than at the clamped end.
    const int per[2] = {E->uPeriodic, E->vPeriodic};
    double range[2][2];
    BoxRange(E, 0, range[0][0], range[0][1]);
    BoxRange(E, 1, range[1][0], range[1][1]);
    bound->worldPts = new double[3 * count];
    // The curve's stored x, y, z belong to E only when its points were made on E.
    const bool own = pointsOn == E;
    for (int i = 0; i < count; ++i) {
        double* w = bound->worldPts + 3 * i;
        // Zeroed first because EvalWrapped leaves the output unchanged when evaluation fails.
        w[0] = w[1] = w[2] = 0.0;
        if (own && source[i] >= 0)
            std::copy(pts[source[i]], pts[source[i]] + 3, w);
        else
            EvalWrapped(E->surf, bound->pts[3 * i], bound->pts[3 * i + 1], per, range, w);
    }
    // On a surface without periods the copied points' x, y, z are the surface's at
    // their (u, v) as it evaluates them: the trimmed pieces' 3D curves take them.
    if (own && !E->uPeriodic && !E->vPeriodic)
        for (int i = 0; i < count; ++i)
            if (source[i] >= 0) {
                bound->srcPts = pts;
                bound->srcK = k;
                // Bound point i maps to curve point srcBase + i. With sources -1, 3, -1 the first
                // copied point is i = 1, so srcBase is 2.
                bound->srcBase = source[i] - i;
                bound->srcStep = 1;
                bound->srcLast = nLast;
                break;
            }
    bound->CalcBox();
    // For each periodic coordinate, a bound that lies mostly past the box is moved by a period
    // back over it.
    for (int c = 0; c < 2; ++c) {
        if (!(c == 0 ? E->uPeriodic : E->vPeriodic)) continue;
        double lo, hi;
        BoxRange(E, c, lo, hi);
        double& mn = c == 0 ? bound->uvBox.xmin : bound->uvBox.ymin;
        double& mx = c == 0 ? bound->uvBox.xmax : bound->uvBox.ymax;
        if (std::fabs(mn - hi) <= kSeamSnap) mn = hi;
        if (std::fabs(mn - lo) <= kSeamSnap) mn = lo;
        const double h = PeriodicShift(mn + kOutside, hi - lo, lo, hi);
        // A shift no larger than kOutside, or a NaN, leaves the coordinate as it is.
        if (!(std::fabs(h) > kOutside)) continue;
        int outside = 0;
        for (int i = 0; i <= bound->nLast; ++i) outside += QVN_Math::ChkValInt(lo, hi, kOutside, bound->pts[3 * i + c]);
        // Integer division: with nLast = 3 (four points), at least two must lie outside for the
        // shift.
        if (outside > bound->nLast / 2) {
            for (int i = 0; i <= bound->nLast; ++i) bound->pts[3 * i + c] += h;
            mn += h;
            mx += h;
        }
    }
    // When Refine drops points it goes through SetPoints, which clears the world points and the
    // source link set above.
    if (refine) bound->Refine(1e-6);
    return bound;
}

// Writes one end of a line from a curve point: atEnd picks the t1 end, otherwise the t0 end is
// written.
void SetInterLineEnd(bool atEnd, double t, CEdInterLine* line, const double* uvA, const double* xyz,
                     const double* uvB)
{
    if (line == nullptr) return;
    if (atEnd) {
        line->t1 = t;
        line->x1 = xyz[0], line->y1 = xyz[1], line->z1 = xyz[2];
        line->uA1 = uvA[0], line->vA1 = uvA[1], line->uB1 = uvB[0], line->vB1 = uvB[1];
    } else {
        line->t0 = t;
        line->x0 = xyz[0], line->y0 = xyz[1], line->z0 = xyz[2];
        line->uA0 = uvA[0], line->vA0 = uvA[1], line->uB0 = uvB[0], line->vB0 = uvB[1];
    }
}

// Chains lines over the stretches between consecutive points whose midpoint is not outside
// (IsPointIn 1) either surface. The caller owns and frees the chain.
CEdInterLine* CEdInterCurve::GetValidSegment(int)
{
    // Pieces are judged on both surfaces: a curve on one surface has no valid segments.
    if (pointHead == nullptr || pointHead->next == nullptr || !HasSurface(surfA) || !HasSurface(surfB)) return nullptr;
    CEdInterLine *head = nullptr, *tail = nullptr;
    for (CEdInterPoint* P = pointHead; P->next; P = P->next) {
        CEdInterPoint* Q = P->next;
        double m[7];
        GetPoint(0.5 * (P->t + Q->t), m);
        if (surfA->IsPointIn(m + kCoordA) == 1 || surfB->IsPointIn(m + kCoordB) == 1) continue;
        const double q[7] = {Q->x, Q->y, Q->z, Q->uA, Q->vA, Q->uB, Q->vB};
        // A valid stretch that starts where the last line ended lengthens that line, so a run of
        // valid stretches becomes one line.
        if (tail != nullptr && std::fabs(tail->t1 - P->t) <= kLineJoin) {
            SetInterLineEnd(true, Q->t, tail, q + 3, q, q + 5);
            continue;
        }
        auto* line = new CEdInterLine;
        line->curve = this;
        const double p[7] = {P->x, P->y, P->z, P->uA, P->vA, P->uB, P->vB};
        SetInterLineEnd(false, P->t, line, p + 3, p, p + 5);
        SetInterLineEnd(true, Q->t, line, q + 3, q, q + 5);
        line->prev = tail;
        AppendChain(head, tail, line);
    }
    return head;
}

void CEdInterCurve::GetValidIntCur(CTypedPtrList<CPtrList, ECRV_INTCUR*>* list)
{
    if (list == nullptr) return;
    // The lines only feed the conversion and are freed afterwards.
    CEdInterLine* lines = GetValidSegment(0);
    for (CEdInterLine* l = lines; l; l = l->next)
        if (ECRV_INTCUR* c = InterLineToIntcur(l)) list->AddTail(c);
    DeleteChain(lines);
}

namespace {

// Copies E's NURBS into a new kernel surface. The copy is freed if wrapping it fails, and a
// missing surface gives null.
SURFACE* KernelClone(const CEdTrimSurf* e)
{
    if (!HasSurface(e) || e->surf->m_pSurface == nullptr) return nullptr;
    _nurbs_surface* copy = BSRF_Clone(e->surf->m_pSurface);
    if (copy == nullptr) return nullptr;
    SURFACE* s = ESRF_NewNurbs(copy);
    if (s == nullptr) BSRF_Free(copy);
    return s;
}

bool WholeNumber(double t) { return t - std::floor(t) <= kWholeFraction; }

// Unit tangent at sample k from its neighbours (one-sided at the ends); a zero
// difference leaves the tangent zero.
void NeighbourTangent(SSI_TRACE* trace, int k)
{
    // Clamped so the first and last samples use one-sided differences.
    const int a = std::max(k - 1, 0), b = std::min(k + 1, trace->n - 1);
    double d[3];
    V3D_Sub(trace->s[b].p, trace->s[a].p, d);
    if (V3D_Unit(d, 1e-12) == 1) P3D_Copy(d, trace->s[k].tan);
}

}  // namespace

// Builds a trace from the line's start, the curve points strictly between its ends, and its end,
// with tangents from neighbouring samples. On success the surface clones and the trace belong to
// the new curve.
ECRV_INTCUR* InterLineToIntcur(CEdInterLine* line)
{
    if (line == nullptr || line->curve == nullptr) return nullptr;
    const CEdInterCurve& c = *line->curve;
    SURFACE* A = KernelClone(c.surfA);
    SURFACE* B = KernelClone(c.surfB);
    if (A == nullptr && B == nullptr) return nullptr;
    // Points at or below t0 are left out, because the start sample stands for them.
    const int first = static_cast<int>(std::floor(line->t0)) + 1;
    int last = static_cast<int>(std::floor(line->t1));
    // An end at or just past a whole index leaves that point out too. E.g. t0 = 2.0, t1 = 5.0 give
    // points 3 and 4; t0 = 2.3, t1 = 5.7 give 3, 4 and 5.
    if (WholeNumber(line->t1)) --last;
    last = std::min(last, c.nLast);
    const int interior = std::max(0, last - first + 1);
    const int n = interior + 2;
    const double tol[3] = {kPieceTraceTol, kPieceTraceTol, kPieceTraceTol};
    SSI_TRACE* trace = c.pts != nullptr ? ESSI_NewTraceArray(n, tol) : nullptr;
    ECRV_INTCUR* out = nullptr;
    if (trace != nullptr) {
        auto set = [&](SSI_SAMPLE& s, const double* p) {
            P3D_Copy(p, s.p);
            s.uvA[0] = p[3], s.uvA[1] = p[4], s.uvB[0] = p[5], s.uvB[1] = p[6];
        };
        const double start[7] = {line->x0, line->y0, line->z0, line->uA0, line->vA0, line->uB0, line->vB0};
        const double end[7] = {line->x1, line->y1, line->z1, line->uA1, line->vA1, line->uB1, line->vB1};
        set(trace->s[0], start);
        for (int i = 0; i < interior; ++i) set(trace->s[i + 1], c.pts[first + i]);
        set(trace->s[n - 1], end);
        for (int k = 0; k < n; ++k) NeighbourTangent(trace, k);
        ESSI_TraceParams(trace);
        out = ECRV_NewIntersection(A, B, trace);
        // The trace is freed only when no curve takes it.
        if (out == nullptr) ESSI_FreeTraceArray(trace);
    }
    // Without a curve, the surface clones are freed as well.
    if (out == nullptr) {
        ENT_Free(A);
        ENT_Free(B);
    }
    return out;
}
