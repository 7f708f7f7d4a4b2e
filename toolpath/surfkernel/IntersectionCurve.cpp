// The intersection curve record (code 16) and the making of curves from
// traced walks: the curve parameters of a trace, its curve and curve node,
// the curvature of the intersection at a point and the curve's point between
// its samples.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "toolpath/surfkernel/SampleString.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SurfaceContact.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/TouchingSeeds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// sqrt(P3D_Dist2(a, b)) with the same operations, inline.
inline double Dist(const double* a, const double* b)
{
    double d[3];
    V3D_Sub(a, b, d);
    return V3D_Len(d);
}

// Samples nearer than this to the one before them add nothing: the curve
// point between two samples needs their parameters 1e-12 apart, and a
// parameter step is at least two thirds of the chord.
constexpr double kSameSample = 1.5e-12;

// An end of a curve that lies within the point tolerance of a side of a
// parameter box, measured on the surface, ends on that side: its parameter
// goes onto the side, and the point moves by half as much as that surface's
// point does (so that it stays within the tolerance of both; at a pole,
// where the side is one point, it stays). The tracer ends a curve there
// without putting it exactly on the side (a seed refined onto the side
// stops a rounding short of it), and a curve that is to split a trimmed
// surface must reach the bound it ends on. Periodic directions, opened to
// ±1e20, have no sides.
void OntoBoxSide(const SSI_WALK* w, SSI_POINT* p)
{
    const SURFACE* surfaces[2] = {w->a, w->b};
    const double* boxes[2] = {w->boxA, w->boxB};
    double* uvs[2] = {p->uvA, p->uvB};
    for (int s = 0; s < 2; ++s) {
        double P[3], Su[3], Sv[3];
        if (ESRF_EvalDeriv1(surfaces[s], uvs[s][0], uvs[s][1], P, Su, Sv) != 1)
            continue;
        const double speed[2] = {V3D_Len(Su), V3D_Len(Sv)};
        const double was[2] = {uvs[s][0], uvs[s][1]};
        for (int k = 0; k < 2; ++k)
            for (double side : {boxes[s][k], boxes[s][k + 2]}) {
                const double gap = std::fabs(uvs[s][k] - side);
                if (gap > 0.0 && gap * speed[k] < w->pointTol && std::fabs(side) < 1e19)
                    uvs[s][k] = side;
            }
        double Q[3];
        if (uvs[s][0] == was[0] && uvs[s][1] == was[1])
            continue;
        if (ESRF_EvalPoint(Q, surfaces[s], uvs[s][0], uvs[s][1]) != 1) {
            uvs[s][0] = was[0], uvs[s][1] = was[1];
            continue;
        }
        for (int e = 0; e < 3; ++e)
            p->p[e] += 0.5 * (Q[e] - P[e]);
    }
}

} // namespace

SSI_CURVENODE* ESSI_FreeCurveList(SSI_CURVENODE* head)
{
    while (head) {
        SSI_CURVENODE* next = head->next;
        ECRV_FreeIntersection(head->curve);
        QV_MemFree(head);
        head = next;
    }
    return nullptr;
}

int ESSI_EmitWalk(SSI_WALK* w, SSI_POINT** contacts, SSI_CURVENODE** curves)
{
    if (!w || !contacts || !curves)
        return 0;
    if (!w->points)
        return 1;
    double range[2];
    ECRV_INTCUR* curve = nullptr;
    if (w->points->next) {
        SSI_POINT* first = w->points;
        while (first->next)
            first = first->next;
        OntoBoxSide(w, first);
        OntoBoxSide(w, w->points);
    }
    if (w->points->next && ESSI_TraceToCurve(&w->points, range, w->a, w->b, &curve) != 1)
        return 0;
    if (!curve) {
        // One point, or points that all stand in one place: a contact point.
        SSI_POINT* c = ESSI_CopyPoint(w->points);
        if (!c)
            return 0;
        ESSI_LinkBefore(c, *contacts);
        *contacts = c;
        return 1;
    }
    SSI_CURVENODE* node = ESSI_NewCurveNode(range, curve);
    if (!node) {
        ECRV_FreeIntersection(curve);
        return 0;
    }
    node->next = *curves;
    if (*curves)
        (*curves)->prev = node;
    *curves = node;
    return 1;
}

void ESSI_TraceParams(SSI_TRACE* trace)
{
    if (!trace || trace->n <= 0)
        return;
    trace->s[0].t = 0.0;
    for (int k = 0; k + 1 < trace->n; ++k) {
        const SSI_SAMPLE& a = trace->s[k];
        const SSI_SAMPLE& b = trace->s[k + 1];
        const double c = Dist(a.p, b.p);
        double m[3];
        for (int e = 0; e < 3; ++e)
            m[e] = 1.5 * (b.p[e] - a.p[e]) - 0.25 * c * (a.tan[e] + b.tan[e]);
        trace->s[k + 1].t = a.t + (2.0 * c + V3D_Len(m)) / 3.0;
    }
}

int ESSI_TraceToCurve(SSI_POINT** points, double* range, SURFACE* A, SURFACE* B, ECRV_INTCUR** out)
{
    if (!points || !range || !out)
        return 0;
    *out = nullptr;
    // A point that stands where the one before it stands (a trace that did
    // not move) adds no sample: the curve's parameter grows between samples.
    auto same = [](const SSI_POINT* p, const SSI_POINT* kept) { return kept && !(Dist(p->p, kept->p) >= kSameSample); };
    int n = 0;
    for (const SSI_POINT *p = *points, *kept = nullptr; p; p = p->next)
        if (!same(p, kept)) {
            ++n;
            kept = p;
        }
    if (n < 2)
        return 1;
    double r[3];
    ESSI_GetTraceTolerance(r);
    SSI_TRACE* trace = ESSI_NewTraceArrayUnset(n, r);
    if (!trace)
        return -1;
    // The list runs last traced first: fill the array from its end; the
    // parameters t follow.
    int i = n;
    for (const SSI_POINT *p = *points, *kept = nullptr; p; p = p->next) {
        if (same(p, kept))
            continue;
        kept = p;
        SSI_SAMPLE& s = trace->s[--i];
        P3D_Copy(p->p, s.p);
        P3D_Copy(p->tan, s.tan);
        std::memcpy(s.uvA, p->uvA, sizeof s.uvA);
        std::memcpy(s.uvB, p->uvB, sizeof s.uvB);
    }
    ESSI_TraceParams(trace);
    ECRV_INTCUR* curve = ECRV_NewIntersection(A, B, trace);
    if (!curve) {
        ESSI_FreeTraceArray(trace);
        return -1;
    }
    range[0] = trace->s[0].t;
    range[1] = trace->s[n - 1].t;
    *out = curve;
    return 1;
}

int ESSI_CurveCurvature(const double* uvA, const SURFACE* B, const double* tan, double* k, const SURFACE* A,
                        const double* uvB)
{
    if (!uvA || !B || !tan || !k || !A || !uvB)
        return 0;
    double PA[3], SuA[3], SvA[3], SuuA[3], SuvA[3], SvvA[3], PB[3], SuB[3], SvB[3], SuuB[3], SuvB[3], SvvB[3];
    if (ESRF_EvalDeriv2(A, uvA[0], uvA[1], PA, SuA, SvA, SuuA, SuvA, SvvA) != 1 ||
        ESRF_EvalDeriv2(B, uvB[0], uvB[1], PB, SuB, SvB, SuuB, SuvB, SvvB) != 1)
        return 0;
    double NA[3], NB[3];
    V3D_Cross(SuA, SvA, NA);
    V3D_Cross(SuB, SvB, NB);
    if (V3D_Unit(NA, 1e-12) != 1 || V3D_Unit(NB, 1e-12) != 1)
        return -4;
    const double angle = V3D_GetAngleUnit(NA, NB);
    if (angle < 0.001 || angle > std::acos(-1.0) - 0.001)
        return -4;
    double al, be, ga, de, aA[3], aB[3];
    EQ_Decompose2(SvA, SuA, tan, &al, &be);
    for (int e = 0; e < 3; ++e)
        aA[e] = al * al * SuuA[e] + 2 * al * be * SuvA[e] + be * be * SvvA[e];
    EQ_Decompose2(SvB, SuB, tan, &ga, &de);
    for (int e = 0; e < 3; ++e)
        aB[e] = ga * ga * SuuB[e] + 2 * ga * de * SuvB[e] + de * de * SvvB[e];
    // c = aA + g SuA + d SvA with c·T = 0 and c·NB = aB·NB.
    const double m11 = V3D_Dot(SuA, tan), m12 = V3D_Dot(SvA, tan);
    const double m21 = V3D_Dot(SuA, NB), m22 = V3D_Dot(SvA, NB);
    const double r1 = -V3D_Dot(aA, tan), r2 = V3D_Dot(aB, NB) - V3D_Dot(aA, NB);
    const double det = m11 * m22 - m12 * m21;
    if (std::fabs(det) < 1e-50)
        return -4;
    const double g = (r1 * m22 - m12 * r2) / det, d = (m11 * r2 - r1 * m21) / det;
    double c[3];
    for (int e = 0; e < 3; ++e)
        c[e] = aA[e] + g * SuA[e] + d * SvA[e];
    *k = V3D_Len(c);
    return 1;
}

SSI_CURVENODE* ESSI_NewCurveNode(const double* range, ECRV_INTCUR* curve)
{
    auto* n = static_cast<SSI_CURVENODE*>(QV_MemAlloc(sizeof(SSI_CURVENODE)));
    if (!n)
        return nullptr;
    std::memset(static_cast<void*>(n), 0, sizeof(SSI_CURVENODE));
    n->curve = curve;
    if (range) {
        n->range[0] = range[0];
        n->range[1] = range[1];
    }
    return n;
}

ECRV_INTCUR* ECRV_NewIntersection(SURFACE* A, SURFACE* B, SSI_TRACE* trace)
{
    auto* c = reinterpret_cast<ECRV_INTCUR*>(ENT_Alloc(ENT_INTERSECTION, sizeof(ECRV_INTCUR)));
    if (!c)
        return nullptr;
    c->a = A;
    c->b = B;
    c->trace = trace;
    return c;
}

ECRV_INTCUR* ECRV_CopyIntersection(const ECRV_INTCUR* c)
{
    if (!c)
        return nullptr;
    SSI_TRACE* trace = nullptr;
    if (c->trace && !(trace = ESSI_CopyTraceArray(c->trace)))
        return nullptr;
    ECRV_INTCUR* copy = ECRV_NewIntersection(c->a, c->b, trace);
    if (!copy)
        ESSI_FreeTraceArray(trace);
    return copy;
}

int ECRV_FreeIntersection(ECRV_INTCUR* c)
{
    if (!c)
        return 1;
    ESSI_FreeTraceArray(c->trace);
    PTSTRING_Free(c->cache);
    QV_MemFree(c);
    return 1;
}

namespace {

// The midpoint of the feet of H on both surfaces of the curve along the unit
// normal N, from the given (u, v): where the surfaces touch, the curve's
// point at the cubic's point H. false where a foot is not found or the feet
// lie the point tolerance apart.
bool FeetAt(const ECRV_INTCUR* c, const double* uvA, const double* uvB, const double* H, const double* N,
            double* point)
{
    double boxA[4], boxB[4];
    if (ESRF_GetUVBox(c->a, boxA) != 1 || ESSI_PeriodicBox(c->a, boxA, boxA) != 1 ||
        ESRF_GetUVBox(c->b, boxB) != 1 || ESSI_PeriodicBox(c->b, boxB, boxB) != 1)
        return false;
    const ssi::BranchPoint from{{uvA[0], uvA[1]}, {uvB[0], uvB[1]}, {H[0], H[1], H[2]}};
    ssi::BranchPoint at;
    double gap = 0.0;
    if (!ssi::GapAcrossAt(c->a, boxA, c->b, boxB, from, N, N, ESSI_ReachableTol(1e-15, H), 0.0, &gap, &at) ||
        !(std::fabs(gap) < ESSI_GetPointTol()))
        return false;
    P3D_Copy(at.point, point);
    return true;
}

// The curve's point on the plane through H normal to D where the surfaces
// cross at a small angle (sine: |NA × NB| near it), from the given (u, v)
// (written back). There a point within the point tolerance of both surfaces
// may lie far from the crossing (the gap over the sine), so the refinement
// works to a hundredth of that tolerance, or to twice the spread of the
// crossing along the plane (the evaluations' rounding over the sine) where
// that is more. false where the spread exceeds a tenth of the tolerance: the
// surfaces touch there.
bool CrossingAt(const ECRV_INTCUR* c, double* uvA, double* uvB, const double* H, const double* D, double sine,
                double* point)
{
    const double eps = ESSI_GetPointTol();
    const double spread = ESSI_ReachableTol(0.0, H) / sine;
    if (!(spread <= 0.1 * eps))
        return false;
    double NA[3], NB[3], cr[3], p[3];
    if (ESSI_RefineOnPlane(c->a, uvA, uvB, NA, NB, std::max(0.01 * eps, 2.0 * spread), c->b, H, D, p) != 1)
        return false;
    V3D_Cross(NA, NB, cr);
    if (!(ESSI_ReachableTol(0.0, p) <= 0.1 * eps * V3D_Len(cr)))
        return false;
    P3D_Copy(p, point);
    return true;
}

} // namespace

int ECRV_IntersectionPoint(const ECRV_INTCUR* c, double t, double* point)
{
    if (!c || !c->trace || !point)
        return 0;
    const SSI_TRACE* tr = c->trace;
    const int i = ESSI_TraceSegment(t, tr);
    if (i < 0)
        return 0;
    const SSI_SAMPLE& a = tr->s[i];
    const SSI_SAMPLE& b = tr->s[i + 1];
    if (!(b.t - a.t >= 1e-12))
        return 0;
    const double eps = ESSI_GetPointTol();
    // ESSI_TraceSegment wraps t by the period; the fraction follows it.
    const double period = tr->s[tr->n - 1].t - tr->s[0].t;
    if (t < tr->s[0].t - 1e-12 || t > tr->s[tr->n - 1].t + 1e-12)
        t -= std::floor((t - tr->s[0].t) / period) * period;
    if (std::fabs(t - a.t) < eps) {
        P3D_Copy(a.p, point);
        return 1;
    }
    if (std::fabs(t - b.t) < eps) {
        P3D_Copy(b.p, point);
        return 1;
    }
    const double f = std::clamp((t - a.t) / (b.t - a.t), 0.0, 1.0);
    double uvA[2], uvB[2], H[3], D[3], NA[3], NB[3];
    for (int k = 0; k < 2; ++k) {
        uvA[k] = (1 - f) * a.uvA[k] + f * b.uvA[k];
        uvB[k] = (1 - f) * a.uvB[k] + f * b.uvB[k];
    }
    CUB_HermitePointDeriv(a.tan, D, f, b.tan, H, a.p, b.p);
    if (V3D_Unit(D, 1e-12) != 1)
        return 0;
    double a0[2] = {uvA[0], uvA[1]}, b0[2] = {uvB[0], uvB[1]}, refined[3];
    if (ESSI_RefineOnPlane(c->a, uvA, uvB, NA, NB, eps, c->b, H, D, refined) == 1) {
        // Where the surfaces meet at a small angle, the plane's Newton may
        // settle anywhere across the band in which they lie within eps of
        // each other: a crossing is refined further, and where they touch,
        // moving each surface to the midpoint keeps the point at the cubic's.
        double cr[3];
        V3D_Cross(NA, NB, cr);
        const double sine = V3D_Len(cr);
        if (!(sine < kSsiTouching) ||
            (!CrossingAt(c, uvA, uvB, H, D, sine, point) && !FeetAt(c, a0, b0, H, NA, point)))
            P3D_Copy(refined, point);
        return 1;
    }
    return ESSI_TouchingOnPlane(c->a, a0, c->b, b0, H, D, eps, point);
}
