#include "geometry/shapes3d/GeTrimBnd.h"
#include "geometry/shapes3d/GeTrimBndDetail.h"

#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Bsrf.h"
#include "framework/numerak/Line2D.h"
#include "framework/numerak/NurbsEditor.h"
#include "geometry/shapes2d/GeCurve.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "geometry/shapes3d/GeTool3D.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "geometry/shapes3d/Shapes3dConst.h"

#include <cmath>
#include <vector>

IMPLEMENT_SERIAL(CGeTrimBnd, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kUVLineType = 2;
constexpr int kUVPolylineType = 0x40;
// A parameter line is an iso line when one coordinate changes by less than this.
constexpr double kIsoLineTol = 0.0001;
// The iso curve is cut with this trim tolerance (parameter units).
constexpr double kIsoTrimTol = 0.1;
// Densifying step of the general path in the parameter plane, and its cap per pair.
constexpr double kDensifyStep = 0.1;
constexpr int kDensifyMax = 100;
// Chord refinement stops at parameter gaps below this, and at deviations below
// kRefineNoise times the size of the coordinates, which are rounding noise: a
// tolerance finer than either could never be met.
constexpr double kRefineMinGap = 1e-9;
constexpr double kRefineNoise = 1e-12;
// The bend bound pays for itself from one polyline point per this many control points.
constexpr double kBoundPoints = 16.0;
// DiscreteBound: step tolerance of the parameter curve, shortest interval and tries.
constexpr double kBoundStepTol = 0.01;
constexpr double kBoundMinDt = 0.00001;
constexpr int kBoundMaxTries = 200;
// Polyline interpolation of GetNurbEucCrv: degree, tolerance and the 140-degree corner angle.
constexpr int kInterpDegree = 2;
constexpr double kInterpTol = 0.1;
constexpr double kInterpAngle = 2.4434609527916;

struct Sample {
    double u, v;
    double p[3];
};

bool EvalSample(_nurbs_surface* s, double u, double v, Sample& out)
{
    out.u = u;
    out.v = v;
    return BSRF_EvPos(s, u, v, out.p) != 0;
}

// True when every knot strictly inside the domain of a knot vector (count
// knots, order k) has multiplicity below the degree, so the basis is C1 there.
bool SmoothKnots(const double* K, int count, int k)
{
    const int p = k - 1;
    const double lo = K[p], hi = K[count];
    for (int i = p + 1; i < count;) {
        int j = i;
        while (j + 1 < count && K[j + 1] == K[i]) ++j;
        if (K[i] > lo && K[i] < hi && j - i + 1 > p - 1) return false;
        i = j + 1;
    }
    return true;
}

double Norm3(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

}  // namespace

namespace trimbnd {

ChordBound::ChordBound(const _nurbs_surface* s)
{
    if (!s || !s->P || !s->U || !s->V || s->ku < 2 || s->kv < 2 || s->nu < s->ku || s->nv < s->kv) return;
    const double w = s->P[0][0][3];
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            if (s->P[i][j][3] != w) return;
    if (!(w > 0.0) || !SmoothKnots(s->U, s->nu, s->ku) || !SmoothKnots(s->V, s->nv, s->kv)) return;
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            for (int e = 0; e < 3; ++e) mx = std::fmax(mx, std::fabs(s->P[i][j][e] / w));
    const int p = s->ku - 1, q = s->kv - 1;
    const double* U = s->U;
    const double* V = s->V;
    auto X = [&](int i, int j, int e) { return s->P[i][j][e] / w; };
    // First differences along u and v, scaled to the derivative's control points
    // (zero where the basis function has no width).
    auto du = [&](int i, int j, double* out) {
        const double h = U[i + p + 1] - U[i + 1];
        for (int e = 0; e < 3; ++e) out[e] = h > 0.0 ? p * (X(i + 1, j, e) - X(i, j, e)) / h : 0.0;
    };
    auto dv = [&](int i, int j, double* out) {
        const double h = V[j + q + 1] - V[j + 1];
        for (int e = 0; e < 3; ++e) out[e] = h > 0.0 ? q * (X(i, j + 1, e) - X(i, j, e)) / h : 0.0;
    };
    double a[3], b[3], d[3];
    for (int i = 0; i + 1 < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j) {
            du(i, j, a);
            m1u = std::fmax(m1u, Norm3(a));
            if (i + 2 < s->nu && p >= 2) {
                const double h = U[i + p + 1] - U[i + 2];
                du(i + 1, j, b);
                for (int e = 0; e < 3; ++e) d[e] = h > 0.0 ? (p - 1) * (b[e] - a[e]) / h : 0.0;
                m2uu = std::fmax(m2uu, Norm3(d));
            }
            if (j + 1 < s->nv) {
                const double h = V[j + q + 1] - V[j + 1];
                du(i, j + 1, b);
                for (int e = 0; e < 3; ++e) d[e] = h > 0.0 ? q * (b[e] - a[e]) / h : 0.0;
                m2uv = std::fmax(m2uv, Norm3(d));
            }
        }
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j + 1 < s->nv; ++j) {
            dv(i, j, a);
            m1v = std::fmax(m1v, Norm3(a));
            if (j + 2 < s->nv && q >= 2) {
                const double h = V[j + q + 1] - V[j + 2];
                dv(i, j + 1, b);
                for (int e = 0; e < 3; ++e) d[e] = h > 0.0 ? (q - 1) * (b[e] - a[e]) / h : 0.0;
                m2vv = std::fmax(m2vv, Norm3(d));
            }
        }
    lo[0] = U[p];
    hi[0] = U[s->nu];
    lo[1] = V[q];
    hi[1] = V[s->nv];
    valid = std::isfinite(m1u + m1v + m2uu + m2uv + m2vv + mx) && lo[0] < hi[0] && lo[1] < hi[1];
}

bool ChordBound::Within(double au, double av, double bu, double bv, double limit) const
{
    if (!valid || !(au >= lo[0] && au <= hi[0] && bu >= lo[0] && bu <= hi[0] && av >= lo[1] && av <= hi[1] &&
                    bv >= lo[1] && bv <= hi[1]))
        return false;
    // The image c(t) of the segment departs from the straight line between its
    // end images by at most t(1 - t)/2 max|c''|, at most max|c''|/8, where
    // c'' = Suu du² + 2 Suv du dv + Svv dv². Parameters rounded by an ulp each
    // move a point by at most the speed times that; evaluating and measuring
    // round by a few ulps of the largest coordinate.
    const double dU = std::fabs(bu - au), dV = std::fabs(bv - av);
    const double bend = 0.125 * (m2uu * dU * dU + 2.0 * m2uv * dU * dV + m2vv * dV * dV);
    const double slack =
        1e-15 * (m1u * (std::fabs(au) + std::fabs(bu)) + m1v * (std::fabs(av) + std::fabs(bv))) + 1e-13 * mx;
    return (bend + slack) * (1.0 + 1e-9) <= 0.5 * limit;
}

std::vector<double> ChordPolyline(_nurbs_surface* surface, const double (*uv)[2], int n, double tol, bool useBound,
                                  const std::function<bool(int, const double*, double*)>& known)
{
    // Chord refinement of the densified samples, taken one by one: the parameter
    // midpoint of each pair goes in while it or a quarter point lies farther
    // than tol from the pair's chord. Where the surface's bend bound already
    // keeps the whole piece within half of that, no test point can be far, and
    // none is evaluated. The bound reads the whole net, so a short polyline on a
    // large net goes without it.
    const bool worth = useBound && surface && kBoundPoints * static_cast<double>(n) >=
                                                  static_cast<double>(surface->nu) * surface->nv;
    const ChordBound bound(worth ? surface : nullptr);
    std::vector<double> pts;
    pts.reserve(3 * static_cast<size_t>(n) + 48);
    std::vector<Sample> stack;  // pending right ends, nearest last
    Sample a;                   // the last point out
    int count = 0;              // densified samples
    auto take = [&](const Sample& next) {
        if (count++ == 0) {
            a = next;
            pts.insert(pts.end(), a.p, a.p + 3);
            return;
        }
        stack.push_back(next);
        while (!stack.empty()) {
            const Sample b = stack.back();
            Sample m;
            // The gap is at least its larger coordinate difference: hypot only
            // decides when both are below kRefineMinGap.
            const double du = b.u - a.u, dv = b.v - a.v;
            const bool wide = std::fabs(du) >= kRefineMinGap || std::fabs(dv) >= kRefineMinGap ||
                              std::hypot(du, dv) >= kRefineMinGap;
            const double size = std::fabs(a.p[0]) + std::fabs(a.p[1]) + std::fabs(a.p[2]) + std::fabs(b.p[0]) +
                                std::fabs(b.p[1]) + std::fabs(b.p[2]);
            const double limit = std::fmax(tol, kRefineNoise * size);
            if (wide && !bound.Within(a.u, a.v, b.u, b.v, limit) &&
                EvalSample(surface, 0.5 * (a.u + b.u), 0.5 * (a.v + b.v), m)) {
                // The quarter points too: a curve bending both ways can pass the
                // midpoint test with its bulges beyond tol.
                bool far = L3D_DistToPntEx(m.p, a.p, b.p) > limit;
                for (double f : {0.25, 0.75}) {
                    Sample q;
                    if (!far && EvalSample(surface, a.u + f * (b.u - a.u), a.v + f * (b.v - a.v), q))
                        far = L3D_DistToPntEx(q.p, a.p, b.p) > limit;
                }
                if (far) {
                    stack.push_back(m);
                    continue;
                }
            }
            a = b;
            pts.insert(pts.end(), a.p, a.p + 3);
            stack.pop_back();
        }
    };

    // Samples of the display polyline, densified in the parameter plane.
    Sample s;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            const double du = uv[i][0] - uv[i - 1][0];
            const double dv = uv[i][1] - uv[i - 1][1];
            int k = static_cast<int>(std::ceil(std::sqrt(du * du + dv * dv) / kDensifyStep));
            if (k > kDensifyMax) k = kDensifyMax;
            for (int j = 1; j < k; ++j) {
                const double f = static_cast<double>(j) / k;
                if (EvalSample(surface, uv[i - 1][0] + f * du, uv[i - 1][1] + f * dv, s)) take(s);
            }
        }
        if (known && known(i, uv[i], s.p)) {
            s.u = uv[i][0];
            s.v = uv[i][1];
            take(s);
        } else if (EvalSample(surface, uv[i][0], uv[i][1], s)) {
            take(s);
        }
    }
    if (count < 2) pts.clear();
    return pts;
}

}  // namespace trimbnd

CGeTrimBnd::CGeTrimBnd() = default;

CGeTrimBnd::CGeTrimBnd(CGeCurve* uvCurve, CGeCurve3d* eucCurve, CGeTrimLoop* loop)
    : m_pUVCrv(uvCurve), m_pEucCrv(eucCurve), m_pLoop(loop)
{
}

CGeTrimBnd::~CGeTrimBnd()
{
    delete m_pUVCrv;
    delete m_pEucCrv;
}

void CGeTrimBnd::Serialize(CArchive&) {}

int CGeTrimBnd::GetType() const { return ge3con::kTypeTrimBnd; }

CGeShape3d* CGeTrimBnd::Copy()
{
    auto* b = new CGeTrimBnd;
    if (m_pUVCrv) b->m_pUVCrv = m_pUVCrv->Copy();
    if (m_pEucCrv) b->m_pEucCrv = dynamic_cast<CGeCurve3d*>(m_pEucCrv->Copy());
    b->m_pLoop = m_pLoop;
    return b;
}

void CGeTrimBnd::CalcBox()
{
    if (!m_pEucCrv) return;
    m_pEucCrv->CalcBox();
    m_pEucCrv->GetBox(&m_box);
}

template <class Op>
CGeShape3d* CGeTrimBnd::TransformCurve(Op op)
{
    if (m_pEucCrv) {
        CGeShape3d* result = op(m_pEucCrv);
        if (result && result != m_pEucCrv) {
            if (auto* replacement = dynamic_cast<CGeCurve3d*>(result)) {
                delete m_pEucCrv;
                m_pEucCrv = replacement;
            } else {
                delete result;
            }
        }
    }
    CalcBox();
    return this;
}

void CGeTrimBnd::Translate(double* v)
{
    TransformCurve([&](CGeCurve3d* c) { c->Translate(v); return nullptr; });
}
void CGeTrimBnd::Translate3D(double* v)
{
    TransformCurve([&](CGeCurve3d* c) { c->Translate3D(v); return nullptr; });
}
void CGeTrimBnd::Rotate(double* centre, double angle)
{
    TransformCurve([&](CGeCurve3d* c) { c->Rotate(centre, angle); return nullptr; });
}
void CGeTrimBnd::Rotate3D(double* point, double* axis, double angle)
{
    TransformCurve([&](CGeCurve3d* c) { c->Rotate3D(point, axis, angle); return nullptr; });
}
CGeShape3d* CGeTrimBnd::Twist(double* point, double* axis, double angle)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Twist(point, axis, angle); });
}
CGeShape3d* CGeTrimBnd::Taper(double* point, double* axis, double angle)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Taper(point, axis, angle); });
}
void CGeTrimBnd::Mirror(double* p, double* q)
{
    TransformCurve([&](CGeCurve3d* c) { c->Mirror(p, q); return nullptr; });
}
CGeShape3d* CGeTrimBnd::Shear(double* base, double* factors)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Shear(base, factors); });
}
CGeShape3d* CGeTrimBnd::Scale(double* centre, double* factors)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Scale(centre, factors); });
}
CGeShape3d* CGeTrimBnd::Scale3D(double* centre, double* factors)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Scale3D(centre, factors); });
}
CGeShape3d* CGeTrimBnd::Shear3D(double* point, double* dir, double* normal)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Shear3D(point, dir, normal); });
}
void CGeTrimBnd::Mirror3D(double* point, double* normal)
{
    TransformCurve([&](CGeCurve3d* c) { c->Mirror3D(point, normal); return nullptr; });
}
void CGeTrimBnd::Transform(_rect_fm3d* frame)
{
    TransformCurve([&](CGeCurve3d* c) { c->Transform(frame); return nullptr; });
}
CGeShape3d* CGeTrimBnd::Transform(double m[4][4], unsigned int flags)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Transform(m, flags); });
}
CGeShape3d* CGeTrimBnd::Transform(double m[3][3], unsigned int flags)
{
    return TransformCurve([&](CGeCurve3d* c) { return c->Transform(m, flags); });
}
void CGeTrimBnd::TransformLocal(_rect_fm3d* frame)
{
    TransformCurve([&](CGeCurve3d* c) { c->TransformLocal(frame); return nullptr; });
}

void CGeTrimBnd::Discrete(double tol)
{
    if (m_pEucCrv) m_pEucCrv->DiscreteMe(tol);
}

int CGeTrimBnd::GetStartPoint(double* xyz, double* uv)
{
    uv[0] = uv[1] = -1.0;
    if (m_pEucCrv) m_pEucCrv->GetStartPoint(xyz);
    if (m_pUVCrv) m_pUVCrv->GetStartPoint(uv);
    return (m_pEucCrv || m_pUVCrv) ? 1 : 0;
}

int CGeTrimBnd::GetEndPoint(double* xyz, double* uv)
{
    if (m_pEucCrv) m_pEucCrv->GetEndPoint(xyz);
    if (m_pUVCrv) m_pUVCrv->GetEndPoint(uv);
    return (m_pEucCrv || m_pUVCrv) ? 1 : 0;
}

int CGeTrimBnd::GetPoint(double t, CGeTrimSurf* surf, double* out)
{
    if (!m_pUVCrv || !surf) return 0;
    double uv[2];
    if (m_pUVCrv->GetType() == kUVPolylineType) {
        m_pUVCrv->PrepareDisplay();
        const double(*v)[2] = m_pUVCrv->GetSWPoint();
        const int n = m_pUVCrv->GetSWPointCount();
        if (n < 1) return 0;
        const double s = t * (n - 1);
        const int i = static_cast<int>(s);
        if (i >= 0 && i < n - 1) {
            uv[0] = v[i][0] + (s - i) * (v[i + 1][0] - v[i][0]);
            uv[1] = v[i][1] + (s - i) * (v[i + 1][1] - v[i][1]);
        } else {
            const int last = i < 0 ? 0 : n - 1;
            uv[0] = v[last][0];
            uv[1] = v[last][1];
        }
    } else {
        m_pUVCrv->GetPointAt(t, uv, 1);
    }
    surf->GetPoint(uv[0], uv[1], out);
    out[3] = uv[0];
    out[4] = uv[1];
    return 1;
}

void CGeTrimBnd::Draw(CDC* dc)
{
    if (m_pEucCrv) m_pEucCrv->Draw(dc, 0);
}

void CGeTrimBnd::Draw(Direct2DHandler* handler)
{
    if (m_pEucCrv) m_pEucCrv->Draw(handler, 0);
}

void CGeTrimBnd::DrawGL(COpenGLDC* dc, int mode)
{
    if (m_pEucCrv) m_pEucCrv->DrawGL(dc, mode);
}

int CGeTrimBnd::Pick(CPickRay& ray, int check)
{
    return (m_pEucCrv && m_pEucCrv->Pick(ray, check)) ? 1 : 0;
}

void CGeTrimBnd::Reverse()
{
    if (m_pUVCrv) m_pUVCrv->Reverse();
    if (m_pEucCrv) m_pEucCrv->Reverse();
}

CGeCurve3d* CGeTrimBnd::MakeIsoEucCrv(CGeCurve* uvCurve, _nurbs_surface* surface, double trimTol)
{
    if (!uvCurve || !surface || uvCurve->GetType() != kUVLineType) return nullptr;
    double a[2], b[2];
    uvCurve->GetStartPoint(a);
    uvCurve->GetEndPoint(b);
    int dir;
    double value, t0, t1;
    if (std::fabs(a[0] - b[0]) < kIsoLineTol) {
        dir = kIsoConstU;
        value = a[0];
        t0 = a[1];
        t1 = b[1];
    } else if (std::fabs(a[1] - b[1]) < kIsoLineTol) {
        dir = kIsoConstV;
        value = a[1];
        t0 = a[0];
        t1 = b[0];
    } else {
        return nullptr;
    }
    BCRV* iso = CNurbsEditor::MakeIsoCurve(surface, dir, value);
    if (!iso) return nullptr;
    BCRV* piece = nullptr;
    BCRV_Trim(iso, std::fmin(t0, t1), std::fmax(t0, t1), trimTol, &piece);
    BCRV_Free(iso);
    if (!piece) return nullptr;
    if (t1 < t0) piece->Reverse();
    auto* curve = new CGeNrbCrv3d;
    curve->SetCurve(piece);
    return curve;
}

void CGeTrimBnd::UpdateEucCrv(_nurbs_surface* surface, double tol) { UpdateEucCrv(surface, tol, KnownPoint()); }

void CGeTrimBnd::UpdateEucCrv(_nurbs_surface* surface, double tol, const KnownPoint& known)
{
    delete m_pEucCrv;
    m_pEucCrv = nullptr;
    if (!m_pUVCrv || !surface || !(tol > 0.0)) return;
    m_pUVCrv->PrepareDisplay();
    const int n = m_pUVCrv->GetSWPointCount();
    if (n < 2) return;
    if ((m_pEucCrv = MakeIsoEucCrv(m_pUVCrv, surface, kIsoTrimTol))) return;

    std::vector<double> pts = trimbnd::ChordPolyline(surface, m_pUVCrv->GetSWPoint(), n, tol, true, known);
    if (pts.empty()) return;
    auto* poly = new CGePolyline3d;
    poly->Create(static_cast<int>(pts.size() / 3), reinterpret_cast<double(*)[3]>(pts.data()));
    poly->CalcBox();
    m_pEucCrv = poly;
}

CGeCurve3d* CGeTrimBnd::GetNurbEucCrv()
{
    if (!m_pEucCrv) return nullptr;
    if (m_pEucCrv->GetType() != ge3con::kTypePolyline3d) return m_pEucCrv;
    auto* poly = static_cast<CGePolyline3d*>(m_pEucCrv);
    CGeTool3D tool;
    BCRV* record = tool.GlobalInterp(poly->GetCtrlPt(), poly->GetCount(), kInterpDegree, kInterpTol, kInterpAngle);
    if (!record) return m_pEucCrv;
    auto* curve = new CGeNrbCrv3d;
    curve->SetCurve(record);
    // The polyline's points stay the display string: they already follow the surface.
    poly->m_strDisp.CopyTo(curve->m_strDisp);
    curve->CalcBox();
    delete m_pEucCrv;
    m_pEucCrv = curve;
    return m_pEucCrv;
}

int CGeTrimBnd::DiscreteBound(CGeTrimSurf* surf, double tol, double (*pts)[5], int& count, int maxCount)
{
    if (!m_pUVCrv || !surf || !pts || maxCount < 2) return 0;
    double step = 1.0;
    m_pUVCrv->GetDiscStep(kBoundStepTol, step);
    int n = step > 0.0 ? static_cast<int>(std::ceil(1.0 / step)) : 1;
    if (n < 1) n = 1;
    const double dt = 1.0 / n;
    struct P {
        double t;
        double x[5];
    };
    auto at = [&](double t) {
        P p{t, {0, 0, 0, 0, 0}};
        GetPoint(t, surf, p.x);
        return p;
    };
    auto put = [&](const P& p) {
        for (int e = 0; e < 5; ++e) pts[count][e] = p.x[e];
        ++count;
    };
    // Every sample but the last needs room for the last one after it.
    auto full = [&] { return count >= maxCount - 1; };
    count = 0;
    put(at(0.0));
    for (int i = 1; i <= n && !full(); ++i) {
        const double t0 = (i - 1) * dt;
        const double t1 = t0 + dt;
        P a = at(t0);
        P b = at(t1);
        int tries = 0;
        for (;;) {
            ++tries;
            if (std::fabs(b.t - a.t) < kBoundMinDt) break;
            bool found = false;
            for (int q = 1; q <= 3 && !found; ++q) {
                P m = at(a.t + q * 0.25 * (b.t - a.t));
                if (L3D_DistToPntEx(m.x, a.x, b.x) > tol) {
                    b = m;
                    found = true;
                }
            }
            if (found && tries != kBoundMaxTries) continue;
            tries = 0;
            if (t1 - b.t < 1e-6) break;
            put(b);
            if (full()) break;
            a = b;
            b = at(t1);
        }
        if (i == n || full()) break;
        put(at(t1));
    }
    put(at(1.0));
    return count;
}
