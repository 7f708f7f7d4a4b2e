// The intersection curve record (code 16) and the making of curves from
// traced walks: the curve parameters of a trace, its curve and curve node,
// and the curvature of the intersection at a point.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "toolpath/surfkernel/SampleString.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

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
