// Surface/surface intersection on pairs with known answers: every trace point
// lies on both surfaces (measured by projection), no chord is longer than r2,
// the traces and the analytic curves lie within r0 of each other both ways,
// and the numbers of curves and contact points are right. The same pairs run
// at 1, 1000 and 0.1 units with the tolerances scaled with them.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "AllocFailureWalk.h"
#include "IntersectFixtures.h"
#include "KernelEntityFixtures.h"
#include "framework/looker/QVGlobal.h"
#include "framework/numerak/Point3D.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/SampleString.h"
#include "toolpath/surfkernel/SeedRefine.h"
#include "toolpath/surfkernel/CurveEntity.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kernelfix::Dist;
using kernelfix::EntityPtr;
using surffix::SurfPtr;
using namespace intersectfix;
constexpr double kPi = std::numbers::pi;

// Cone about z with apex at the origin, half angle atan(k), from z = z0 to z1.
SurfPtr Cone(double k, double z0, double z1)
{
    surffix::CurvePtr profile(BCRV_New());
    const double a[3] = {k * z0, z0, 0.0}, b[3] = {k * z1, z1, 0.0};
    profile->GenLine(a, b);
    return surffix::Revolve(*surffix::UnitCircle(), *profile);
}

// z = x² − y² over [-1, 1]², a biquadratic Bézier patch.
SurfPtr Saddle()
{
    SurfPtr s(BSRF_Create(3, 3, 3, 3));
    const double c[3] = {-1, 0, 1}, sq[3] = {1, -1, 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            s->P[i][j][0] = c[i];
            s->P[i][j][1] = c[j];
            s->P[i][j][2] = sq[i] - sq[j];
            s->P[i][j][3] = 1.0;
        }
    return s;
}

// z = y² over [-1, 1] × [0, 1], linear in x: it touches the plane z = 0
// along its edge y = 0.
SurfPtr TouchingStrip()
{
    SurfPtr s(BSRF_Create(2, 2, 3, 3));
    const double y[3] = {0, 0.5, 1}, z[3] = {0, 0, 1};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            s->P[i][j][0] = i == 0 ? -1 : 1;
            s->P[i][j][1] = y[j];
            s->P[i][j][2] = z[j];
            s->P[i][j][3] = 1.0;
        }
    return s;
}

// A cubic B-spline graph through the points (g(y_i), y_i) written into the
// coordinates (a, b) of the curve, the third one zero.
CURVE* Graph(const std::function<double(double)>& g, int a, int b, double y0, double y1)
{
    const int n = 8;
    BCRV* c = BCRV_New(4, n);
    for (int i = 0; i < n; ++i) {
        double p[3] = {0, 0, 0};
        const double y = y0 + (y1 - y0) * i / (n - 1);
        p[a] = g(y);
        p[b] = y;
        c->SetCtrlPt(i, p);
    }
    return ECRV_NewNurbs(c);
}

using Polyline = std::vector<std::array<double, 3>>;

double SegmentDistance(const double* p, const double* a, const double* b)
{
    double ab[3], ap[3];
    V3D_Sub(b, a, ab);
    V3D_Sub(p, a, ap);
    const double l2 = V3D_Dot(ab, ab);
    const double t = l2 > 0 ? std::clamp(V3D_Dot(ap, ab) / l2, 0.0, 1.0) : 0.0;
    double f[3];
    for (int e = 0; e < 3; ++e)
        f[e] = a[e] + t * ab[e];
    return Dist(p, f);
}

double DistanceToSet(const double* p, const std::vector<Polyline>& set)
{
    double best = 1e300;
    for (const Polyline& pl : set) {
        if (pl.size() == 1)
            best = std::min(best, Dist(p, pl[0].data()));
        for (std::size_t i = 0; i + 1 < pl.size(); ++i)
            best = std::min(best, SegmentDistance(p, pl[i].data(), pl[i + 1].data()));
    }
    return best;
}

struct Result {
    int rc = 0;
    std::vector<Polyline> curves;
    std::vector<std::array<double, 3>> contacts;
    std::vector<ECRV_INTCUR*> records;
};

struct Case {
    std::string name;
    std::function<SURFACE*(double)> a, b; // the records at scale k
    std::array<double, 4> boxA, boxB;    // UV boxes (NaN: the whole surface)
    int curves, contacts;
    // Analytic curves at scale 1 as point functions on [0, 1].
    std::vector<std::function<void(double, double*)>> analytic;
    std::vector<std::array<double, 3>> analyticPoints;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::array<double, 4> kWhole = {kNaN, kNaN, kNaN, kNaN};

// Bases of the offset records: an offset does not own its base, so the
// bases live until the end of the test.
std::vector<EntityPtr>& OffsetBases()
{
    static std::vector<EntityPtr> bases;
    return bases;
}

// Offset record of base at distance d along its unit normal.
SURFACE* Offset(SURFACE* base, double d)
{
    OffsetBases().emplace_back(base);
    return ESRF_NewOffset(base, d);
}

struct SurfaceIntersectTest : ::testing::Test {
    void SetUp() override { ESSI_ResetKernelState(); }
    void TearDown() override
    {
        ESSI_ResetKernelState();
        OffsetBases().clear();
    }
};

// Distance to the surface by projection; the projection's own accuracy is
// about 1e-8 of the model size. The kernel does not project onto an offset
// surface: the point is projected onto its base, and its distance is the
// offset from the base's normal line there and along it from d.
double OnSurface(SURFACE* s, const double* p)
{
    const bool offset = s->type == ENT_OFFSET;
    SURFACE* onto = offset ? reinterpret_cast<ESRF_OFFSET*>(s)->base : s;
    double u = 0, v = 0, foot[3];
    if (ESRF_ProjectPoint(&u, &v, foot, onto, p) != 1)
        return 1e300;
    if (!offset)
        return Dist(foot, p);
    double N[3], q[3], r[3];
    if (ESRF_EvalNormal(N, q, onto, u, v) != 1)
        return 1e300;
    V3D_Sub(p, foot, r);
    const double along = V3D_Dot(r, N);
    for (int e = 0; e < 3; ++e)
        r[e] -= along * N[e];
    return std::hypot(along - reinterpret_cast<ESRF_OFFSET*>(s)->d, V3D_Len(r));
}

// Frees the sample cache of an extrusion's NURBS profile (of an offset's base
// too), which the record made on first use.
void DropProfileCache(ENTITY* s)
{
    if (s && s->type == ENT_OFFSET)
        s = reinterpret_cast<ESRF_OFFSET*>(s)->base;
    if (!s || s->type != ENT_EXTRUSION)
        return;
    ENTITY* profile = reinterpret_cast<ESRF_EXTRUSION*>(s)->profile;
    if (profile && profile->type == ENT_NURBS_CURVE) {
        auto* n = reinterpret_cast<ECRV_NURBS*>(profile);
        PTSTRING_Free(n->cache);
        n->cache = nullptr;
    }
}

// Runs the case at scale k with the tolerance triples scaled by t and checks
// everything order-free.
void RunCase(const Case& c, double k, double t)
{
    SCOPED_TRACE(c.name + " at scale " + std::to_string(k) + ", tolerances x" + std::to_string(t));
    ESSI_ResetKernelState();
    const double s0[3] = {0.001, 0.2, 0.01}, r0[3] = {0.0005, 0.1, 0.005};
    ESSI_SetSubdivTolerance(s0[0] * t, s0[1], s0[2] * t);
    ESSI_SetTraceTolerance(r0[0] * t, r0[1], r0[2] * t);
    double r[3];
    ESSI_GetTraceTolerance(r);
    EntityPtr A(c.a(k)), B(c.b(k));
    ASSERT_TRUE(A && B);
    double boxA[4], boxB[4];
    for (int i = 0; i < 4; ++i) {
        boxA[i] = c.boxA[i];
        boxB[i] = c.boxB[i];
    }
    if (std::isnan(boxA[0]))
        ESRF_GetUVBox(A.get(), boxA);
    if (std::isnan(boxB[0]))
        ESRF_GetUVBox(B.get(), boxB);
    SSI_SUBDIV *slotA = nullptr, *slotB = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    ESSI_ReleaseRecordCache();
    const long live = QV_MemLiveCount();
    ASSERT_EQ(ESSI_Intersect(A.get(), B.get(), boxA, &slotA, boxB, &slotB, &contacts, &curves), 1);
    Result res;
    for (SSI_POINT* p = contacts; p; p = p->next)
        res.contacts.push_back({p->p[0], p->p[1], p->p[2]});
    std::mt19937 rng(5);
    for (SSI_CURVENODE* n = curves; n; n = n->next) {
        Polyline pl;
        const SSI_TRACE* tr = n->curve->trace;
        ASSERT_TRUE(tr);
        EXPECT_EQ(n->curve->a, A->type >= B->type ? A.get() : B.get());
        EXPECT_EQ(n->range[0], tr->s[0].t);
        EXPECT_EQ(n->range[1], tr->s[tr->n - 1].t);
        for (int i = 0; i < tr->n; ++i) {
            const double* p = tr->s[i].p;
            pl.push_back({p[0], p[1], p[2]});
            EXPECT_LT(OnSurface(A.get(), p), 2e-8 * std::max(1.0, k)) << "sample " << i;
            EXPECT_LT(OnSurface(B.get(), p), 2e-8 * std::max(1.0, k)) << "sample " << i;
            double SA[3], SB[3];
            // The curve's surfaces are in pair order (the larger code first).
            ASSERT_EQ(ESRF_EvalPoint(SA, n->curve->a, tr->s[i].uvA[0], tr->s[i].uvA[1]), 1);
            ASSERT_EQ(ESRF_EvalPoint(SB, n->curve->b, tr->s[i].uvB[0], tr->s[i].uvB[1]), 1);
            EXPECT_LT(Dist(SA, p), 1e-8 * std::max(1.0, k)) << "sample " << i;
            EXPECT_LT(Dist(SB, p), 1e-8 * std::max(1.0, k)) << "sample " << i;
            if (i > 0) {
                EXPECT_LE(Dist(p, tr->s[i - 1].p), r[2] * (1 + 1e-9)) << "chord " << i;
                EXPECT_GT(tr->s[i].t, tr->s[i - 1].t);
            }
        }
        // Points between the samples.
        std::uniform_real_distribution<double> at(n->range[0], n->range[1]);
        for (int j = 0; j < 20; ++j) {
            double P[3];
            ASSERT_EQ(ECRV_IntersectionPoint(n->curve, at(rng), P), 1);
            EXPECT_LT(OnSurface(A.get(), P), 2e-8 * std::max(1.0, k));
            EXPECT_LT(OnSurface(B.get(), P), 2e-8 * std::max(1.0, k));
        }
        res.curves.push_back(pl);
    }
    EXPECT_EQ(static_cast<int>(res.curves.size()), c.curves);
    EXPECT_EQ(static_cast<int>(res.contacts.size()), c.contacts);
    // Hausdorff distance to the analytic curves, both ways.
    std::vector<Polyline> exact;
    for (const auto& f : c.analytic) {
        Polyline pl;
        for (int i = 0; i <= 5000; ++i) {
            double p[3];
            f(i / 5000.0, p);
            pl.push_back({k * p[0], k * p[1], k * p[2]});
        }
        exact.push_back(pl);
    }
    for (const auto& q : c.analyticPoints)
        exact.push_back({{k * q[0], k * q[1], k * q[2]}});
    double worst = 0.0, worstBack = 0.0;
    for (const Polyline& pl : res.curves)
        for (const auto& p : pl)
            worst = std::max(worst, DistanceToSet(p.data(), exact));
    for (const auto& p : res.contacts)
        worst = std::max(worst, DistanceToSet(p.data(), exact));
    std::vector<Polyline> found = res.curves;
    for (const auto& p : res.contacts)
        found.push_back({p});
    for (const Polyline& pl : exact)
        for (std::size_t i = 0; i < pl.size(); i += 5)
            worstBack = std::max(worstBack, DistanceToSet(pl[i].data(), found));
    EXPECT_LT(worst, r[0]);
    EXPECT_LT(worstBack, r[0]);
    // No two curves share a piece: the middle of every chord is away from the
    // other curves, except next to their ends.
    for (std::size_t i = 0; i < res.curves.size(); ++i)
        for (std::size_t j = 0; j < res.curves.size(); ++j) {
            if (i == j)
                continue;
            int shared = 0;
            const Polyline& a = res.curves[i];
            const Polyline& b = res.curves[j];
            for (std::size_t m = 0; m + 1 < a.size(); ++m) {
                double mid[3];
                P3D_Lerp(a[m].data(), a[m + 1].data(), 0.5, mid);
                // Curves may meet at their ends (two meridians at a pole).
                if (Dist(mid, b.front().data()) < r[0] || Dist(mid, b.back().data()) < r[0])
                    continue;
                shared += DistanceToSet(mid, {b}) < 0.1 * r[0];
            }
            EXPECT_LE(shared, 2) << "curves " << i << " and " << j << " overlap";
        }
    ESSI_FreePointList(contacts);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(slotA);
    ESSI_FreeSubdivision(slotB);
    ESSI_ReleaseRecordCache();
    // A projection onto an extrusion leaves its profile's sample cache on the
    // record, which owns it; it goes with the record.
    DropProfileCache(A.get());
    DropProfileCache(B.get());
    EXPECT_EQ(QV_MemLiveCount(), live);
}

const double kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    auto circle = [](double cx, double cy, double cz, const double* x, const double* y, double rad) {
        const std::array<double, 3> X = {x[0], x[1], x[2]}, Y = {y[0], y[1], y[2]};
        return [=](double s, double* p) {
            const double a = 2 * kPi * s;
            for (int e = 0; e < 3; ++e)
                p[e] = (e == 0 ? cx : e == 1 ? cy : cz) + rad * (std::cos(a) * X[e] + std::sin(a) * Y[e]);
        };
    };
    // The plane through (0, 0, 0.3) with normal (0, -sin 0.3, cos 0.3) cuts
    // the sphere of radius rs about the origin in this circle.
    auto tiltedCut = [](double rs) {
        return [=](double s, double* p) {
            const double n[3] = {0, -std::sin(0.3), std::cos(0.3)}, X[3] = {1, 0, 0};
            double Y[3];
            V3D_Cross(n, X, Y);
            const double d = 0.3 * n[2], rad = std::sqrt(rs * rs - d * d);
            const double a = 2 * kPi * s;
            for (int e = 0; e < 3; ++e)
                p[e] = d * n[e] + rad * (std::cos(a) * X[e] + std::sin(a) * Y[e]);
        };
    };
    auto segment = [](std::array<double, 3> a, std::array<double, 3> b) {
        return [=](double s, double* p) {
            for (int e = 0; e < 3; ++e)
                p[e] = a[e] + s * (b[e] - a[e]);
        };
    };
    cases.push_back({"planes", [](double k) { return Placed(CentredPlane(1, 1), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1), Turn(kY, kPi / 2, 0.3, 0, 0), k); }, kWhole,
                     kWhole, 1, 0, {segment({0.3, -1, 0}, {0.3, 1, 0})}, {}});
    cases.push_back({"parallel planes", [](double k) { return Placed(CentredPlane(1, 1), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1, 1), Shift(0, 0, 0.5), k); }, kWhole, kWhole, 0, 0,
                     {}, {}});
    const double rc = std::sqrt(1 - 0.09);
    cases.push_back({"sphere and plane", [](double k) { return Placed(NurbsSphere(1), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1.5), Shift(0, 0, 0.3), k); }, kWhole, kWhole, 1,
                     0, {circle(0, 0, 0.3, kX, kY, rc)}, {}});
    cases.push_back({"sphere record and plane", [](double k) { return ESRF_NewSphere(nullptr, k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1.5), Turn(kX, 0.3, 0, 0, 0.3), k); }, kWhole,
                     kWhole, 1, 0, {tiltedCut(1.0)}, {}});
    cases.push_back({"sphere and tangent plane", [](double k) { return Placed(NurbsSphere(1), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1.5), Turn(kX, kPi / 2, 0, 1, 0), k); }, kWhole,
                     kWhole, 0, 1, {}, {{0, 1, 0}}});
    {
        // Spheres of radii 1 and 0.8 with centres 1.2 apart along (2, 1, 0.5).
        double axis[3] = {2, 1, 0.5};
        V3D_Unit(axis, 1e-20);
        const double d = 1.2, d1 = (d * d + 1 - 0.64) / (2 * d), rad = std::sqrt(1 - d1 * d1);
        double X[3], Y[3];
        const double up[3] = {0, 0, 1};
        V3D_Cross(axis, up, X);
        V3D_Unit(X, 1e-20);
        V3D_Cross(axis, X, Y);
        cases.push_back({"two spheres", [](double k) { return Placed(NurbsSphere(1), Motion(), k); },
                         [=](double k) { return Placed(NurbsSphere(0.8), Shift(d * axis[0], d * axis[1], d * axis[2]), k); },
                         kWhole, kWhole, 1, 0, {circle(d1 * axis[0], d1 * axis[1], d1 * axis[2], X, Y, rad)}, {}});
    }
    {
        const double R2 = 1.5;
        auto branch = [=](double sign) {
            return [=](double s, double* p) {
                const double a = 2 * kPi * s;
                p[0] = std::cos(a);
                p[1] = std::sin(a);
                p[2] = sign * std::sqrt(R2 * R2 - p[1] * p[1]);
            };
        };
        cases.push_back({"perpendicular cylinders", [](double k) { return Placed(CentredCylinder(1, 3), Motion(), k); },
                         [=](double k) { return Placed(CentredCylinder(R2, 3), Turn(kY, kPi / 2), k); }, kWhole, kWhole,
                         2, 0, {branch(1), branch(-1)}, {}});
        auto ellipse = [](double sign) {
            return [=](double s, double* p) {
                const double a = 2 * kPi * s;
                p[0] = std::cos(a);
                p[1] = std::sin(a);
                p[2] = sign * p[0];
            };
        };
        cases.push_back({"equal cylinders", [](double k) { return Placed(CentredCylinder(1, 3), Motion(), k); },
                         [=](double k) { return Placed(CentredCylinder(1, 3), Turn(kY, kPi / 2), k); }, kWhole, kWhole, 2,
                         0, {ellipse(1), ellipse(-1)}, {}});
    }
    {
        const double y = std::sqrt(1 - 0.75 * 0.75);
        cases.push_back({"parallel cylinders", [](double k) { return Placed(CentredCylinder(1, 2), Motion(), k); },
                         [](double k) { return Placed(CentredCylinder(1, 2), Shift(1.5, 0, 0), k); }, kWhole, kWhole, 2,
                         0, {segment({0.75, y, -2}, {0.75, y, 2}), segment({0.75, -y, -2}, {0.75, -y, 2})}, {}});
        cases.push_back({"cylinder and tangent plane",
                         [](double k) { return Placed(CentredCylinder(1, 2), Motion(), k); },
                         [](double k) { return Placed(CentredPlane(3, 1.5), Turn(kY, kPi / 2, 1, 0, 0), k); }, kWhole,
                         kWhole, 1, 0, {segment({1, 0, -2}, {1, 0, 2})}, {}});
        // Plane z = 0.5 x: the ellipse (cos a, sin a, 0.5 cos a).
        cases.push_back({"cylinder and oblique plane",
                         [](double k) { return Placed(CentredCylinder(1, 2), Motion(), k); },
                         [](double k) { return Placed(CentredPlane(2, 2), Turn(kY, -std::atan(0.5)), k); }, kWhole,
                         kWhole, 1, 0,
                         {[](double s, double* p) {
                             p[0] = std::cos(2 * kPi * s);
                             p[1] = std::sin(2 * kPi * s);
                             p[2] = 0.5 * p[0];
                         }},
                         {}});
    }
    {
        // Cone x² + y² = z² (k = 1) from z = 0.5 to 2; the plane z = 1 (a
        // circle), z = 1 + 0.3 x (an ellipse) and a plane parallel to a
        // generator, z = x + 1.2 (a parabola).
        cases.push_back({"cone and circle plane", [](double k) { return Placed(Cone(1, 0.5, 2), Motion(), k); },
                         [](double k) { return Placed(CentredPlane(2.5, 2.5), Shift(0, 0, 1), k); }, kWhole, kWhole, 1, 0,
                         {circle(0, 0, 1, kX, kY, 1)}, {}});
        cases.push_back({"cone and ellipse plane", [](double k) { return Placed(Cone(1, 0.5, 2), Motion(), k); },
                         [](double k) { return Placed(CentredPlane(2.5, 2.5), Turn(kY, -std::atan(0.3), 0, 0, 1), k); },
                         kWhole, kWhole, 1, 0,
                         {[](double s, double* p) {
                             // r = z, z = 1 + 0.3 r cos a.
                             const double a = 2 * kPi * s, rr = 1 / (1 - 0.3 * std::cos(a));
                             p[0] = rr * std::cos(a);
                             p[1] = rr * std::sin(a);
                             p[2] = rr;
                         }},
                         {}});
        cases.push_back({"cone and parabola plane", [](double k) { return Placed(Cone(1, 0.5, 2), Motion(), k); },
                         [](double k) { return Placed(CentredPlane(4, 3), Turn(kY, -kPi / 4, 0, 0, 1.2), k); }, kWhole,
                         kWhole, 1, 0,
                         {[](double s, double* p) {
                             // z = x + 1.2 and x² + y² = z²: y² = 2.4 x + 1.44; up to z = 2.
                             const double ymax = std::sqrt(2.4 * 0.8 + 1.44);
                             p[1] = -ymax + 2 * ymax * s;
                             p[0] = (p[1] * p[1] - 1.44) / 2.4;
                             p[2] = p[0] + 1.2;
                         }},
                         {}});
    }
    {
        // Torus R = 2, r = 1 and the bitangent plane through its centre
        // turned about x by asin(r/R): two Villarceau circles of radius 2
        // centred at (±r, 0, 0).
        const double alpha = std::asin(0.5);
        const double Xv[3] = {1, 0, 0}, Yv[3] = {0, std::cos(alpha), std::sin(alpha)};
        cases.push_back({"torus and bitangent plane",
                         [](double k) { return Placed(surffix::Torus(2, 1), Motion(), k); },
                         [=](double k) { return Placed(CentredPlane(3.5, 3.5), Turn(kX, alpha), k); }, kWhole, kWhole,
                         2, 0, {circle(1, 0, 0, Xv, Yv, 2), circle(-1, 0, 0, Xv, Yv, 2)}, {}});
    }
    cases.push_back({"saddle and plane", [](double k) { return Placed(Saddle(), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1.5), Motion(), k); }, kWhole, kWhole, 2, 0,
                     {segment({-1, -1, 0}, {1, 1, 0}), segment({-1, 1, 0}, {1, -1, 0})}, {}});
    cases.push_back({"sphere and meridian plane", [](double k) { return Placed(NurbsSphere(1), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1.5), Turn(kX, kPi / 2), k); }, kWhole, kWhole, 2,
                     0, {circle(0, 0, 0, kX, kZ, 1)}, {}});
    {
        // x = f(y) along z and z = g(y) along x meet in (f(y), y, g(y)); the
        // graphs are B-splines, so the answer pairs their points of equal y.
        auto f = [](double y) { return 0.3 * std::sin(2 * y); };
        auto g = [](double y) { return 0.2 * y * y - 0.1; };
        auto profile = [](const std::function<double(double)>& h, int a, double k) {
            return Graph([&](double y) { return k * h(y / k); }, a, 1, -k, k);
        };
        std::shared_ptr<ENTITY> pf(profile(f, 0, 1.0), kernelfix::EntityFreer());
        std::shared_ptr<ENTITY> pg(profile(g, 2, 1.0), kernelfix::EntityFreer());
        cases.push_back({"extruded graphs",
                         [=](double k) {
                             const double d[3] = {0, 0, k};
                             return ESRF_NewExtrusion(profile(f, 0, k), d);
                         },
                         [=](double k) {
                             const double d[3] = {k, 0, 0};
                             return ESRF_NewExtrusion(profile(g, 2, k), d);
                         },
                         {0, -1, 1, 1}, {0, -1, 1, 1}, 1, 0,
                         {[=](double s, double* p) {
                             double P[3], Q[3];
                             ECRV_EvalPoint(P, pf.get(), s);
                             double lo = 0, hi = 1;
                             for (int i = 0; i < 80; ++i) {
                                 const double m = 0.5 * (lo + hi);
                                 ECRV_EvalPoint(Q, pg.get(), m);
                                 (Q[1] < P[1] ? lo : hi) = m;
                             }
                             ECRV_EvalPoint(Q, pg.get(), 0.5 * (lo + hi));
                             p[0] = P[0];
                             p[1] = P[1];
                             p[2] = Q[2];
                         }},
                         {}});
    }
    // Faces meeting along an edge: the plane x = 1 standing on the edge
    // x = 1 of the plane z = 0 over [-1, 1]², the strip touching the plane
    // z = 0 along its edge y = 0 (the plane ending there, then going on
    // beyond it), and the cylinder over 0 <= z <= 2 standing on the plane
    // z = 0 (its edge circle lies on the plane). Each gives the edge whole,
    // as one curve.
    cases.push_back({"plane standing on an edge", [](double k) { return Placed(CentredPlane(1, 1), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1, 1), Turn(kY, kPi / 2, 1, 0, 0), k); }, kWhole, kWhole,
                     1, 0, {segment({1, -1, 0}, {1, 1, 0})}, {}});
    cases.push_back({"faces touching along their shared edge", [](double k) { return Placed(TouchingStrip(), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1, 0.5), Shift(0, -0.5, 0), k); }, kWhole, kWhole, 1, 0,
                     {segment({-1, 0, 0}, {1, 0, 0})}, {}});
    cases.push_back({"strip touching a plane along its edge", [](double k) { return Placed(TouchingStrip(), Motion(), k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1.5), Shift(0, 0.7, 0), k); }, kWhole, kWhole, 1, 0,
                     {segment({-1, 0, 0}, {1, 0, 0})}, {}});
    cases.push_back({"cylinder standing on a plane", [](double k) { return Placed(CentredCylinder(1, 1), Shift(0, 0, 1), k); },
                     [](double k) { return Placed(CentredPlane(1.5, 1.5), Motion(), k); }, kWhole, kWhole, 1, 0,
                     {circle(0, 0, 0, kX, kY, 1)}, {}});
    {
        // Offset records: a plane offset along its normal +z is a plane, a
        // sphere's offset along its outward normal a larger sphere and a
        // cylinder's a wider cylinder.
        const double rc3 = std::sqrt(1 - 0.09);
        cases.push_back({"offset plane and sphere",
                         [](double k) { return Offset(Placed(CentredPlane(1.5, 1.5), Motion(), k), 0.3 * k); },
                         [](double k) { return ESRF_NewSphere(nullptr, k); }, kWhole, kWhole, 1, 0,
                         {circle(0, 0, 0.3, kX, kY, rc3)}, {}});
        const double rc4 = std::sqrt(1.25 * 1.25 - 0.25);
        cases.push_back({"offset sphere record and plane",
                         [](double k) { return Offset(ESRF_NewSphere(nullptr, k), 0.25 * k); },
                         [](double k) { return Placed(CentredPlane(2, 2), Shift(0, 0, -0.5), k); }, kWhole, kWhole, 1, 0,
                         {circle(0, 0, -0.5, kX, kY, rc4)}, {}});
        // The NURBS sphere (poles at v = 0 and 1, outward normal) moved in
        // by 0.25 is the sphere of radius 0.75; the plane through
        // (0, 0, 0.3) with normal (0, -sin 0.3, cos 0.3) cuts it in a circle.
        cases.push_back({"offset nurbs sphere inwards and plane",
                         [](double k) { return Offset(Placed(NurbsSphere(1), Motion(), k), -0.25 * k); },
                         [](double k) { return Placed(CentredPlane(1.5, 1.5), Turn(kX, 0.3, 0, 0, 0.3), k); }, kWhole,
                         kWhole, 1, 0, {tiltedCut(0.75)}, {}});
        // The unit cylinder widened to 1.5 and cut by the plane z = 0.5 x.
        cases.push_back({"offset cylinder and oblique plane",
                         [](double k) { return Offset(Placed(CentredCylinder(1, 2), Motion(), k), 0.5 * k); },
                         [](double k) { return Placed(CentredPlane(2.5, 2.5), Turn(kY, -std::atan(0.5)), k); }, kWhole,
                         kWhole, 1, 0,
                         {[](double s, double* p) {
                             p[0] = 1.5 * std::cos(2 * kPi * s);
                             p[1] = 1.5 * std::sin(2 * kPi * s);
                             p[2] = 0.5 * p[0];
                         }},
                         {}});
    }
    return cases;
}

// The tolerance triples scale with the model as a host would scale them.
TEST_F(SurfaceIntersectTest, AnalyticPairsAtUnitScale)
{
    for (const Case& c : Cases())
        RunCase(c, 1.0, 1.0);
}

TEST_F(SurfaceIntersectTest, AnalyticPairsAtThousandScale)
{
    for (const Case& c : Cases())
        RunCase(c, 1000.0, 1000.0);
}

TEST_F(SurfaceIntersectTest, AnalyticPairsAtTenthScale)
{
    for (const Case& c : Cases())
        RunCase(c, 0.1, 0.1);
}

// m2 after m1.
Motion Then(const Motion& m1, const Motion& m2)
{
    Motion m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m.R[i][j] = m2.R[i][0] * m1.R[0][j] + m2.R[i][1] * m1.R[1][j] + m2.R[i][2] * m1.R[2][j];
        m.t[i] = m2.R[i][0] * m1.t[0] + m2.R[i][1] * m1.t[1] + m2.R[i][2] * m1.t[2] + m2.t[i];
    }
    return m;
}

// An answer as raw bytes: the code, each contact point and every sample of
// every curve in list order.
std::vector<double> AnswerBytes(int rc, const SSI_POINT* contacts, const SSI_CURVENODE* curves)
{
    std::vector<double> out{static_cast<double>(rc)};
    for (const SSI_POINT* p = contacts; p; p = p->next)
        out.insert(out.end(), {p->p[0], p->p[1], p->p[2], -1.0});
    for (const SSI_CURVENODE* n = curves; n; n = n->next) {
        out.insert(out.end(), {n->range[0], n->range[1], static_cast<double>(n->curve->trace->n)});
        for (int i = 0; i < n->curve->trace->n; ++i) {
            const SSI_SAMPLE& q = n->curve->trace->s[i];
            out.insert(out.end(), {q.p[0], q.p[1], q.p[2], q.tan[0], q.tan[1], q.tan[2], q.t, q.uvA[0], q.uvA[1],
                                   q.uvB[0], q.uvB[1]});
        }
    }
    return out;
}

// A plane and a cylinder of radius r lying across it: turned about its axis
// by `spin`, laid along y and sunk so that it cuts the plane z = 0 in the
// lines x = ±r sin 0.15 (where |NA × NB| = sin 0.15), turned about z by
// `turn`; the plane shifted along x by `shift`.
struct SunkCylinder {
    double r, spin, turn, shift;
};

void SinkCylinder(const SunkCylinder& p, EntityPtr& A, EntityPtr& B)
{
    const double t = 0.15;
    const Motion lie = Then(Then(Turn(kZ, p.spin), Turn(kX, kPi / 2, 0, 0, p.r * std::cos(t))), Turn(kZ, p.turn));
    A.reset(Placed(CentredPlane(2, 2), Shift(p.shift, 0, 0)));
    B.reset(Placed(CentredCylinder(p.r, 1.5), lie));
}

// The curves of a sunk cylinder by ESSI_Intersect or by ESSI_March at the
// kernel's tolerances: their count (-1 when the intersection fails), the
// answer's bytes into answer.
int MarchSunkCylinder(const SunkCylinder& p, bool march, std::vector<double>* answer)
{
    EntityPtr A, B;
    SinkCylinder(p, A, B);
    if (!A || !B)
        return -1;
    double boxA[4], boxB[4];
    ESRF_GetUVBox(A.get(), boxA);
    ESRF_GetUVBox(B.get(), boxB);
    SSI_SUBDIV *slotA = nullptr, *slotB = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    const int rc = march ? ESSI_March(A.get(), boxA, &slotA, B.get(), boxB, &slotB, &contacts, &curves)
                         : ESSI_Intersect(A.get(), B.get(), boxA, &slotA, boxB, &slotB, &contacts, &curves);
    int count = 0;
    for (const SSI_CURVENODE* n = curves; n; n = n->next)
        ++count;
    *answer = AnswerBytes(rc, contacts, curves);
    ESSI_FreePointList(contacts);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(slotA);
    ESSI_FreeSubdivision(slotB);
    return rc == 1 ? count : -1;
}

// Both lines of a sunk cylinder, which run side by side within a few patches
// of each other, crossed clearly, are found, the same by ESSI_Intersect and
// ESSI_March, at the test and default triples.
TEST_F(SurfaceIntersectTest, MarchFindsCloseParallelBranches)
{
    const SunkCylinder pairs[] = {{0.25, 0.05, 0.0, 0.0}, {0.25, 0.3, 0.5, 0.13}, {0.1, 0.0, 0.0, 0.13},
                                  {0.1, 0.1, 0.5, 0.13}, {0.05, 0.05, 0.5, 0.13}, {0.5, 0.1, 0.9, 0.25}};
    const double tests[2][3] = {{0.001, 0.2, 0.01}, {0.0005, 0.1, 0.005}};
    const double* triples[2][2] = {{tests[0], tests[1]}, {kDefaultSurfSubdivTol, kDefaultSurfTraceTol}};
    for (const SunkCylinder& p : pairs)
        for (const auto& triple : triples) {
            SCOPED_TRACE("r " + std::to_string(p.r) + " spin " + std::to_string(p.spin) + " turn " +
                         std::to_string(p.turn) + (triple[0] == tests[0] ? " at the test triples" : " at the defaults"));
            ESSI_ResetKernelState();
            ESSI_SetSubdivTolerance(triple[0][0], triple[0][1], triple[0][2]);
            ESSI_SetTraceTolerance(triple[1][0], triple[1][1], triple[1][2]);
            std::vector<double> answers[2];
            for (int way = 0; way < 2; ++way)
                EXPECT_EQ(MarchSunkCylinder(p, way == 1, &answers[way]), 2);
            ASSERT_EQ(answers[1].size(), answers[0].size());
            EXPECT_EQ(std::memcmp(answers[1].data(), answers[0].data(), answers[0].size() * sizeof(double)), 0);
        }
}

// Sunk cylinders whose patch pairs hold both lines are searched in parts:
// with the part budgets as they are the answer is whole (1); where a pair's
// parts, or all pairs' parts together, exceed their budget the answer is not
// shown whole, and both ESSI_Intersect and ESSI_March say so
// (kSsiIncomplete) rather than give the curves found so far as the whole
// answer. Part pairs a seed found in the pair already answers for are not
// charged: the cylinder of radius 0.1, whose every pair needs but one part
// pair refined, stays whole at a budget of one.
TEST_F(SurfaceIntersectTest, PartSearchPastItsBudgetIsIncomplete)
{
    struct Row {
        const char* label;
        SunkCylinder cylinder;
        long perPair, base; // 0: the default
        int rc;
    };
    const SunkCylinder both{0.25, 0.2, 0.0, 0.0}, narrow{0.1, 0.0, 0.0, 0.13};
    const Row rows[] = {
        {"default budgets", both, 0, 0, 1},
        {"one part pair per patch pair", both, 1, 0, kSsiIncomplete},
        {"one part pair for the search besides one for every two pairs", both, 0, 1, kSsiIncomplete},
        {"radius 0.1, default budgets", narrow, 0, 0, 1},
        {"radius 0.1, one part pair per patch pair", narrow, 1, 0, 1},
        {"radius 0.1, one part pair for the search besides one for every two pairs", narrow, 0, 1, 1},
    };
    ESSI_SetSubdivTolerance(kDefaultSurfSubdivTol[0], kDefaultSurfSubdivTol[1], kDefaultSurfSubdivTol[2]);
    ESSI_SetTraceTolerance(kDefaultSurfTraceTol[0], kDefaultSurfTraceTol[1], kDefaultSurfTraceTol[2]);
    for (const Row& row : rows)
        for (bool march : {false, true}) {
            SCOPED_TRACE(std::string(row.label) + (march ? " by ESSI_March" : " by ESSI_Intersect"));
            ESSI_SetPartBudgetForTests(row.perPair, row.base);
            std::vector<double> answer;
            MarchSunkCylinder(row.cylinder, march, &answer);
            ESSI_SetPartBudgetForTests(0, 0);
            ASSERT_FALSE(answer.empty());
            EXPECT_EQ(static_cast<int>(answer[0]), row.rc) << row.label;
        }
}

// Both lines of a sunk cylinder run through the same patch pairs all along
// at the default triples, and every pair's refinement reaches the same one
// of them: a pair that may hold two curves needs more than one seed.
TEST_F(SurfaceIntersectTest, BothLinesWhereEveryPairHoldsBoth)
{
    ESSI_SetSubdivTolerance(kDefaultSurfSubdivTol[0], kDefaultSurfSubdivTol[1], kDefaultSurfSubdivTol[2]);
    ESSI_SetTraceTolerance(kDefaultSurfTraceTol[0], kDefaultSurfTraceTol[1], kDefaultSurfTraceTol[2]);
    for (bool march : {false, true}) {
        std::vector<double> answer;
        EXPECT_EQ(MarchSunkCylinder({0.25, 0.2, 0.0, 0.0}, march, &answer), 2);
    }
}

} // namespace

namespace {

// Sum of the patches' parameter areas.
double CoveredArea(const SSI_SUBDIV* sub, int* count)
{
    double area = 0.0;
    *count = 0;
    for (const SSI_PATCH* p = sub->patches; p; p = p->next, ++*count)
        area += (p->c[3]->u - p->c[0]->u) * (p->c[3]->v - p->c[0]->v);
    return area;
}

TEST_F(SurfaceIntersectTest, SubdivisionCoversTheBox)
{
    // Flat squares at the default triple: edges of 0.05 pass, 0.06 split.
    struct Row {
        double side;
        int patches;
    } rows[] = {{0.1, 4}, {0.12, 16}};
    for (const Row& row : rows) {
        EntityPtr plane(ESRF_NewNurbs(surffix::Plane(row.side, row.side).release()));
        const double box[4] = {0, 0, 1, 1};
        SSI_SUBDIV* sub = nullptr;
        ASSERT_EQ(ESSI_Subdivide(plane.get(), box, 0.005, 1.0, 0.05, &sub), 1);
        int count = 0;
        EXPECT_DOUBLE_EQ(CoveredArea(sub, &count), 1.0);
        EXPECT_EQ(count, row.patches) << row.side;
        ESSI_FreeSubdivision(sub);
    }
    // A sphere of radius 30 at the default triple passes the examination
    // cap; the rest of the box is still covered, by patches that pass the
    // flatness and normal tests.
    EntityPtr sphere(Placed(NurbsSphere(30), Motion()));
    double box[4];
    ESRF_GetUVBox(sphere.get(), box);
    SSI_SUBDIV* sub = nullptr;
    ASSERT_EQ(ESSI_Subdivide(sphere.get(), box, 0.005, 1.0, 0.05, &sub), 1);
    int count = 0;
    EXPECT_NEAR(CoveredArea(sub, &count), (box[2] - box[0]) * (box[3] - box[1]), 1e-12);
    EXPECT_GT(count, kSubdivEdgeCap / 2);
    for (const SSI_PATCH* p = sub->patches; p; p = p->next)
        for (int i = 0; i < 4; ++i) {
            double d[3];
            V3D_Sub(p->c[i]->p, p->c[0]->p, d);
            ASSERT_LT(std::fabs(V3D_Dot(d, p->n)) , 2 * 0.005 + 1e-12);
        }
    ESSI_FreeSubdivision(sub);
    // Every allocation failing in turn empties the slot.
    EntityPtr small(ESRF_NewNurbs(surffix::Plane(0.12, 0.12).release()));
    const double unit[4] = {0, 0, 1, 1};
    walkAllocFailures("subdivision", [&] {
        SSI_SUBDIV* s = nullptr;
        const int rc = ESSI_Subdivide(small.get(), unit, 0.005, 1.0, 0.05, &s);
        const bool ok = rc == 1 && s != nullptr;
        EXPECT_TRUE(ok || s == nullptr);
        ESSI_FreeSubdivision(s);
        return ok;
    });
}

// The box tree gives the same patch pairs as testing every pair.
TEST_F(SurfaceIntersectTest, PatchPairsAsThePlainSearch)
{
    EntityPtr a(ESRF_NewNurbs(surffix::Wavy(12, true, 3).release()));
    EntityPtr b(Placed(surffix::Wavy(10, false, 9), Turn(kX, 0.4, 0.5, -0.3, 0.2)));
    const double box[4] = {0, 0, 1, 1};
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    ASSERT_EQ(ESSI_Subdivide(a.get(), box, 0.05, 0.5, 0.5, &sa), 1);
    ASSERT_EQ(ESSI_Subdivide(b.get(), box, 0.05, 0.5, 0.5, &sb), 1);
    for (double tol : {0.0, 0.05, 0.3}) {
        std::vector<std::pair<const SSI_PATCH*, const SSI_PATCH*>> tree, plain;
        auto collect = [](void* ctx, const SSI_PATCH* P, const SSI_PATCH* Q) {
            static_cast<decltype(tree)*>(ctx)->push_back({P, Q});
            return 1;
        };
        ASSERT_EQ(ESSI_ForEachPatchPair(sa, sb, tol, collect, &tree), 1);
        for (const SSI_PATCH* P = sa->patches; P; P = P->next)
            for (const SSI_PATCH* Q = sb->patches; Q; Q = Q->next) {
                bool meet = true;
                for (int i = 0; i < 3; ++i)
                    meet = meet && P->box[i] - tol <= Q->box[i + 3] && Q->box[i] - tol <= P->box[i + 3];
                if (meet)
                    plain.push_back({P, Q});
            }
        std::sort(tree.begin(), tree.end());
        std::sort(plain.begin(), plain.end());
        EXPECT_GT(plain.size(), 10u);
        EXPECT_EQ(tree, plain) << tol;
    }
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
}

// Patch pairs that the seed search skips as lying apart: no two points of
// their pieces (dense samples of both) come within the point tolerance, and
// the plain refinement from their centres finds no common point. Where the
// surfaces have enclosures, a good share of the meeting pairs is skipped.
TEST_F(SurfaceIntersectTest, PiecesApartHaveNoCommonPoint)
{
    const double eps = ESSI_GetPointTol(), tol = 0.01 * eps;
    double s[3];
    ESSI_GetSubdivTolerance(s);
    for (NamedPair& c : PairsWithApartPieces()) {
        SURFACE *a = c.a.get(), *b = c.b.get();
        double boxA[4], boxB[4];
        ASSERT_EQ(ESRF_GetUVBox(a, boxA), 1);
        ASSERT_EQ(ESRF_GetUVBox(b, boxB), 1);
        SSI_SUBDIV *sa = nullptr, *sb = nullptr;
        SSI_POINT* seeds = nullptr;
        ASSERT_EQ(ESSI_FindSeeds(boxA, boxB, a, &sa, b, &sb, &seeds), 1) << c.name;
        ESSI_FreePointList(seeds);
        PatchPairs pairs;
        ASSERT_EQ(MeetingPatchPairs(sa, sb, 5 * s[0], &pairs), 1);
        auto samples = [](const SURFACE* f, const double* box) {
            std::vector<std::array<double, 3>> out;
            for (int i = 0; i <= 8; ++i)
                for (int j = 0; j <= 8; ++j) {
                    std::array<double, 3> P{};
                    EXPECT_EQ(ESRF_EvalPoint(P.data(), f, box[0] + (box[2] - box[0]) * i / 8,
                                             box[1] + (box[3] - box[1]) * j / 8),
                              1);
                    out.push_back(P);
                }
            return out;
        };
        int apart = 0;
        for (const auto& [P, Q] : pairs) {
            const double clampA[4] = {P->c[0]->u, P->c[0]->v, P->c[3]->u, P->c[3]->v};
            const double clampB[4] = {Q->c[0]->u, Q->c[0]->v, Q->c[3]->u, Q->c[3]->v};
            if (ESSI_PiecesApart(a, clampA, b, clampB, tol) != 1)
                continue;
            ++apart;
            double nearest = std::numeric_limits<double>::infinity();
            const auto onA = samples(a, clampA), onB = samples(b, clampB);
            for (const auto& x : onA)
                for (const auto& y : onB)
                    nearest = std::min(nearest, Dist(x.data(), y.data()));
            EXPECT_GT(nearest, eps) << c.name;
            double uvA[2] = {0.5 * (clampA[0] + clampA[2]), 0.5 * (clampA[1] + clampA[3])};
            double uvB[2] = {0.5 * (clampB[0] + clampB[2]), 0.5 * (clampB[1] + clampB[3])};
            double point[3];
            EXPECT_NE(ESSI_RefineSeed(a, clampB, uvB, tol, ESSI_GetAngleTol(), b, clampA, uvA, point), 1) << c.name;
        }
        double enc[6], grow;
        if (ESSI_PatchEnclosure(a, boxA, enc, &grow) == 1 && ESSI_PatchEnclosure(b, boxB, enc, &grow) == 1) {
            EXPECT_GT(apart, static_cast<int>(pairs.size() / 10)) << c.name;
        }
        ESSI_FreeSubdivision(sa);
        ESSI_FreeSubdivision(sb);
    }
}

// The on-demand subdivision against the full one.
int NoEnclosure(const SURFACE*, const double*, double*, double*) { return 0; }

// A patch pair as its two UV rectangles and boxes.
using PatchPair = std::array<double, 20>;

void PatchRecord(const SSI_PATCH* p, double* out)
{
    const double r[4] = {p->c[0]->u, p->c[0]->v, p->c[3]->u, p->c[3]->v};
    std::copy(r, r + 4, out);
    std::copy(p->box, p->box + 6, out + 4);
}

int CollectPair(void* context, const SSI_PATCH* P, const SSI_PATCH* Q)
{
    PatchPair x;
    PatchRecord(P, x.data());
    PatchRecord(Q, x.data() + 10);
    static_cast<std::vector<PatchPair>*>(context)->push_back(x);
    return 1;
}

// Every field a seed carries after preparation.
using SeedRecord = std::array<double, 17>;

std::vector<SeedRecord> SeedRecords(const SSI_POINT* seeds)
{
    std::vector<SeedRecord> out;
    for (const SSI_POINT* p = seeds; p; p = p->next)
        out.push_back({p->p[0], p->p[1], p->p[2], p->tan[0], p->tan[1], p->tan[2], double(p->flag), p->uvA[0],
                       p->uvA[1], p->uvB[0], p->uvB[1], p->duvA[0], p->duvA[1], p->duvB[0], p->duvB[1], p->step,
                       p->sign});
    return out;
}

// One pair of surfaces, the seed search's tolerance triple and boxes.
struct SeedSearch {
    SURFACE *A, *B;
    double boxA[4], boxB[4];
    SSI_SUBDIV *slotA = nullptr, *slotB = nullptr;

    // Boxes starting with NaN stand for the whole domain.
    SeedSearch(SURFACE* a, SURFACE* b, const double* ba = kWhole.data(), const double* bb = kWhole.data()) : A(a), B(b)
    {
        std::copy(ba, ba + 4, boxA);
        std::copy(bb, bb + 4, boxB);
        if (std::isnan(boxA[0]))
            ESRF_GetUVBox(A, boxA);
        if (std::isnan(boxB[0]))
            ESRF_GetUVBox(B, boxB);
    }
    ~SeedSearch() { Clear(); }
    void Clear()
    {
        ESSI_FreeSubdivision(slotA);
        ESSI_FreeSubdivision(slotB);
        slotA = slotB = nullptr;
    }
    double PairTol() const
    {
        double s[3];
        ESSI_GetSubdivTolerance(s);
        return 5 * s[0];
    }
    // Empty slots filled as the seed search fills them.
    std::vector<PatchPair> Pairs()
    {
        double s[3];
        ESSI_GetSubdivTolerance(s);
        for (auto [sub, surface, box] : {std::tuple{&slotA, A, boxA}, std::tuple{&slotB, B, boxB}}) {
            if (!*sub && ESSI_SubdivideOnDemand(surface, box, 5 * s[0], 5 * s[1], 5 * s[2], sub) != 1) {
                EXPECT_EQ(ESSI_Subdivide(surface, box, 5 * s[0], 5 * s[1], 5 * s[2], sub), 1);
            }
        }
        std::vector<PatchPair> out;
        EXPECT_EQ(ESSI_MeetingPatchPairs(A, &slotA, B, &slotB, PairTol(), CollectPair, &out), 1);
        return out;
    }
    std::vector<SeedRecord> Seeds()
    {
        SSI_POINT* seeds = nullptr;
        EXPECT_EQ(ESSI_FindSeeds(boxA, boxB, A, &slotA, B, &slotB, &seeds), 1);
        std::vector<SeedRecord> out = SeedRecords(seeds);
        ESSI_FreePointList(seeds);
        return out;
    }
};

// Examinations of a full subdivision: each split adds one patch to the four
// quadrants.
long FullExaminations(const SSI_SUBDIV* sub)
{
    int count = 0;
    CoveredArea(sub, &count);
    return 2L * count - 4;
}

// Checks that every node below x (x included) that holds a bound holds the
// box of every patch accepted below it, and gives the union of those boxes
// (empty when there is none); counts the split nodes checked.
std::array<double, 6> HoldsPatchesBelow(const SSI_SPLITNODE* x, long* boundedSplits)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::array<double, 6> box = {inf, inf, inf, -inf, -inf, -inf};
    if (x->state == 1) {
        std::copy(x->patch->box, x->patch->box + 6, box.begin());
    } else if (x->state == 2) {
        for (int h = 0; h < 2; ++h) {
            const std::array<double, 6> below = HoldsPatchesBelow(&x->halves[h], boundedSplits);
            for (int i = 0; i < 3; ++i) {
                box[i] = std::min(box[i], below[i]);
                box[i + 3] = std::max(box[i + 3], below[i + 3]);
            }
        }
        *boundedSplits += x->bounded != 0;
    }
    if (x->bounded)
        for (int i = 0; i < 3; ++i)
            if (box[i] <= box[i + 3]) {
                EXPECT_LE(x->bound[i], box[i]) << "depth " << x->depth;
                EXPECT_GE(x->bound[i + 3], box[i + 3]) << "depth " << x->depth;
            }
    return box;
}

void HoldsPatchesBelow(const SSI_SPLITTREE* tree, long* boundedSplits)
{
    for (const SSI_SPLITNODE* q : tree->quadrant)
        HoldsPatchesBelow(q, boundedSplits);
}

// The on-demand subdivision opens only what the pair search needs, and its
// patches are those of the full subdivision: the meeting pairs (as a set and
// in acceptance order) and the seeds are identical. The full side's pairs
// are checked against every pair of patches, and their order against the
// order of the patch list (the last accepted patch first).
TEST_F(SurfaceIntersectTest, OnDemandSubdivisionMatchesTheFullOne)
{
    struct Input {
        std::string name;
        EntityPtr a, b;
        double k; // tolerance scale
        std::array<double, 4> boxA = kWhole, boxB = kWhole;
    };
    std::vector<Input> inputs;
    for (const Case& c : Cases())
        inputs.push_back({c.name, EntityPtr(c.a(1.0)), EntityPtr(c.b(1.0)), 1.0, c.boxA, c.boxB});
    // Pairs like those of the intersection bench, at its tolerances.
    {
        SurfPtr b = surffix::LeanedWavy(20, 11);
        inputs.push_back({"bicubics", EntityPtr(ESRF_NewNurbs(surffix::Wavy(20, true).release())),
                          EntityPtr(ESRF_NewNurbs(b.release())), 1.5});
        inputs.push_back({"sphere and plane", EntityPtr(Placed(NurbsSphere(1), Motion())),
                          EntityPtr(Placed(CentredPlane(1.5, 1.5), Shift(0, 0, 0.3))), 0.3});
        inputs.push_back({"cylinders", EntityPtr(Placed(CentredCylinder(1, 3), Motion())),
                          EntityPtr(Placed(CentredCylinder(1.5, 3), Turn(kY, kPi / 2))), 0.8});
    }
    long fullExamined = 0, lazyExamined = 0;
    for (Input& in : inputs) {
        SCOPED_TRACE(in.name);
        ESSI_ResetKernelState();
        ESSI_SetSubdivTolerance(0.001 * in.k, 0.2, 0.01 * in.k);
        ESSI_SetTraceTolerance(0.0005 * in.k, 0.1, 0.005 * in.k);
        // Pair order: the larger type code first.
        const bool keep = in.a->type >= in.b->type;
        SURFACE* A = keep ? in.a.get() : in.b.get();
        SURFACE* B = keep ? in.b.get() : in.a.get();
        const double* boxA = keep ? in.boxA.data() : in.boxB.data();
        const double* boxB = keep ? in.boxB.data() : in.boxA.data();
        SeedSearch full(A, B, boxA, boxB);
        ESSI_SetEnclosureForTests(NoEnclosure);
        const std::vector<SeedRecord> fullSeeds = full.Seeds();
        ASSERT_TRUE(full.slotA && full.slotB);
        ASSERT_TRUE(!full.slotA->tree && !full.slotB->tree);
        const std::vector<PatchPair> fullPairs = full.Pairs();
        std::vector<const SSI_PATCH*> pa, pb;
        for (const SSI_PATCH* p = full.slotA->patches; p; p = p->next)
            pa.push_back(p);
        for (const SSI_PATCH* p = full.slotB->patches; p; p = p->next)
            pb.push_back(p);
        // On the smaller inputs: every pair of patches, in the order the patch
        // lists give back reversed; boxes compared as the search compares them.
        if (pa.size() * pb.size() < 20000000) {
            std::vector<PatchPair> plain;
            const double tol = full.PairTol();
            for (auto P = pa.rbegin(); P != pa.rend(); ++P)
                for (auto Q = pb.rbegin(); Q != pb.rend(); ++Q) {
                    bool meet = true;
                    for (int i = 0; i < 3; ++i)
                        meet = meet && !((*P)->box[i] - tol > (*Q)->box[i + 3]) &&
                               !((*Q)->box[i] - tol > (*P)->box[i + 3]);
                    if (meet)
                        CollectPair(&plain, *P, *Q);
                }
            EXPECT_EQ(fullPairs, plain);
        }
        ESSI_SetEnclosureForTests(ControlNetEnclosure);
        SeedSearch lazy(A, B, boxA, boxB);
        const std::vector<PatchPair> lazyPairs = lazy.Pairs();
        for (SSI_SUBDIV* sub : {lazy.slotA, lazy.slotB}) {
            ASSERT_TRUE(sub);
            // Extrusions and offsets have no bound here: subdivided in full.
            const SURFACE* s = sub == lazy.slotA ? A : B;
            EXPECT_EQ(sub->tree != nullptr, s->type == ENT_NURBS_SURFACE);
        }
        EXPECT_EQ(lazyPairs, fullPairs);
        std::vector<PatchPair> sortedLazy = lazyPairs, sortedFull = fullPairs;
        std::sort(sortedLazy.begin(), sortedLazy.end());
        std::sort(sortedFull.begin(), sortedFull.end());
        EXPECT_EQ(sortedLazy, sortedFull);
        // Seeds from the grown slots and from fresh ones. Without a bound the
        // full search refined every pair: none of those the bound finds
        // apart gave a seed.
        EXPECT_EQ(lazy.Seeds(), fullSeeds);
        for (SSI_SUBDIV* sub : {lazy.slotA, lazy.slotB})
            if (sub->tree) {
                lazyExamined += sub->tree->examined;
                fullExamined += FullExaminations(sub == lazy.slotA ? full.slotA : full.slotB);
                // Every node of the split tree that holds a bound (its own,
                // its parent's, or one made from its halves) holds the box of
                // every patch accepted below it.
                long boundedSplits = 0;
                HoldsPatchesBelow(sub->tree, &boundedSplits);
                EXPECT_GT(boundedSplits, 0);
                // The slot's box still holds every patch box.
                for (const SSI_PATCH* p = sub->patches; p; p = p->next)
                    for (int i = 0; i < 3; ++i)
                        ASSERT_TRUE(p->box[i] >= sub->box[i] && p->box[i + 3] <= sub->box[i + 3]);
            }
        lazy.Clear();
        EXPECT_EQ(lazy.Seeds(), fullSeeds);
        ESSI_SetEnclosureForTests(nullptr);
        // With the real bound, where nodes are also bounded by their
        // corners' stray: the same pairs and seeds, and every node's bound
        // holds the patches below it.
        SeedSearch real(A, B, boxA, boxB);
        EXPECT_EQ(real.Pairs(), fullPairs);
        for (SSI_SUBDIV* sub : {real.slotA, real.slotB})
            if (sub && sub->tree) {
                long boundedSplits = 0; // none where the stray bounds keep the quadrants apart
                HoldsPatchesBelow(sub->tree, &boundedSplits);
            }
        real.Clear();
        EXPECT_EQ(real.Seeds(), fullSeeds);
        // Every meeting pair tested for lying apart, not only those the
        // search judges worth it: the same seeds.
        ssi::SetApartTestsForTests(true);
        real.Clear();
        EXPECT_EQ(real.Seeds(), fullSeeds);
        ssi::SetApartTestsForTests(false);
    }
    // The loose test bound still leaves out part of the work.
    EXPECT_LT(lazyExamined, fullExamined);
}

// Refinements of the meeting patch pairs of two crossing cylinders (equal
// radii: the curves cross where the surfaces touch), at the program's
// default triple, with both clamp boxes or with one surface free: every
// refinement that converges gives a point that both surfaces, evaluated at
// the parameters it returns, reach within the refinement tolerance, those
// held on an edge of a clamp box among them.
TEST_F(SurfaceIntersectTest, RefinementsHeldOnAClampEdgeReachBothSurfaces)
{
    ESSI_SetSubdivTolerance(0.001, 0.2, 0.1);
    ESSI_SetTraceTolerance(0.0005, 0.1, 0.05);
    const double tol = 0.01 * ESSI_GetPointTol();
    EntityPtr a(ESRF_NewNurbs(CentredCylinder(1, 3).release()));
    EntityPtr b(Placed(CentredCylinder(1, 3), Turn(kY, kPi / 2)));
    SeedSearch search(a.get(), b.get());
    const std::vector<PatchPair> pairs = search.Pairs();
    ASSERT_FALSE(pairs.empty());
    auto onEdge = [](const double* clamp, const double* uv) {
        return clamp && (uv[0] == clamp[0] || uv[0] == clamp[2] || uv[1] == clamp[1] || uv[1] == clamp[3]);
    };
    const struct {
        const char* name;
        bool clampA, clampB;
    } modes[] = {{"both clamped", true, true}, {"second free", true, false}, {"first free", false, true}};
    for (const auto& mode : modes) {
        int converged = 0, held = 0;
        for (const PatchPair& pair : pairs) {
            const double* boxA = pair.data(); // the UV rectangles of the pair
            const double* boxB = pair.data() + 10;
            const double* clampA = mode.clampA ? boxA : nullptr;
            const double* clampB = mode.clampB ? boxB : nullptr;
            double uvA[2] = {0.5 * (boxA[0] + boxA[2]), 0.5 * (boxA[1] + boxA[3])};
            double uvB[2] = {0.5 * (boxB[0] + boxB[2]), 0.5 * (boxB[1] + boxB[3])};
            double point[3];
            if (ESSI_RefineSeed(a.get(), clampB, uvB, tol, ESSI_GetAngleTol(), b.get(), clampA, uvA, point) != 1)
                continue;
            ++converged;
            const bool isHeld = onEdge(clampA, uvA) || onEdge(clampB, uvB);
            held += isHeld;
            double PA[3], PB[3];
            ASSERT_EQ(ESRF_EvalPoint(PA, a.get(), uvA[0], uvA[1]), 1) << mode.name;
            ASSERT_EQ(ESRF_EvalPoint(PB, b.get(), uvB[0], uvB[1]), 1) << mode.name;
            EXPECT_LE(Dist(PA, point), tol) << mode.name << ", held " << isHeld << " at " << point[0] << " "
                                            << point[1] << " " << point[2];
            EXPECT_LE(Dist(PB, point), tol) << mode.name << ", held " << isHeld << " at " << point[0] << " "
                                            << point[1] << " " << point[2];
        }
        EXPECT_GT(converged, 0) << mode.name;
        EXPECT_GT(held, 0) << mode.name;
    }
}

// The seed search starts its seeds from what it evaluated while refining
// them: every seed it gives is the seed that ESSI_StartSeed makes afresh from
// the seed's (u, v) and point (a second branch is the start's copy), and it
// leaves nothing in the fields kept for the tracer. Touching pairs move their
// seeds after the refinement and give tangential seeds.
TEST_F(SurfaceIntersectTest, SeedsStartAsFromTheirParameters)
{
    std::vector<std::pair<EntityPtr, EntityPtr>> inputs;
    for (const Case& c : Cases())
        if (std::isnan(c.boxA[0]) && std::isnan(c.boxB[0]))
            inputs.emplace_back(c.a(1.0), c.b(1.0));
    auto [wavyA, wavyB] = std::pair{surffix::Wavy(20, true), surffix::Wavy(20, false, 11)};
    for (int i = 0; i < wavyB->nu; ++i)
        for (int j = 0; j < wavyB->nv; ++j)
            wavyB->P[i][j][2] = 0.4 * wavyB->P[i][j][2] + 0.3 * wavyB->P[i][j][0] - 1.5 * wavyB->P[i][j][3];
    inputs.emplace_back(ESRF_NewNurbs(wavyA.release()), ESRF_NewNurbs(wavyB.release()));
    double r[3];
    ESSI_GetTraceTolerance(r);
    int tangential = 0;
    for (auto& [a, b] : inputs) {
        SeedSearch search(a.get(), b.get());
        SSI_POINT* seeds = nullptr;
        ASSERT_EQ(ESSI_FindSeeds(search.boxA, search.boxB, search.A, &search.slotA, search.B, &search.slotB, &seeds), 1);
        const std::vector<SeedRecord> found = SeedRecords(seeds);
        std::size_t at = 0;
        for (const SSI_POINT* p = seeds; p; p = p->next, ++at) {
            EXPECT_TRUE(p->i0 == 0 && p->i1 == 0 && !p->rec);
            tangential += p->flag == 1;
            SSI_POINT* fresh = ESSI_NewPoint(p->uvA[0], p->uvA[1], p->uvB[0], p->uvB[1], p->p, nullptr);
            SSI_POINT* list = fresh;
            ASSERT_EQ(ESSI_StartSeed(&list, r, search.A, search.B, fresh), 1);
            const std::vector<SeedRecord> starts = SeedRecords(list);
            EXPECT_NE(std::find(starts.begin(), starts.end(), found[at]), starts.end())
                << "seed at (" << p->uvA[0] << ", " << p->uvA[1] << ")";
            ESSI_FreePointList(list);
        }
        ESSI_FreePointList(seeds);
    }
    EXPECT_GT(tangential, 0);
}

// A slot grown with one partner goes on growing with the next: the results
// with the second partner are those of a fresh slot.
void GrowSlotWithTwoPartners(SSI_ENCLOSURE bound)
{
    SCOPED_TRACE(bound ? "test bound" : "real bound");
    ESSI_SetEnclosureForTests(bound);
    EntityPtr a(ESRF_NewNurbs(surffix::Wavy(12, false, 3).release()));
    EntityPtr b1(Placed(CentredPlane(1.5, 1.5), Shift(0.5, 0.5, 0.1)));
    EntityPtr b2(Placed(surffix::Wavy(10, false, 9), Turn(kX, 0.4, 0.5, -0.3, 0.2)));
    SeedSearch first(a.get(), b1.get());
    ASSERT_FALSE(first.Seeds().empty());
    ASSERT_TRUE(first.slotA && first.slotA->tree);
    const long examined = first.slotA->tree->examined;
    SeedSearch fresh(a.get(), b2.get());
    const std::vector<SeedRecord> expected = fresh.Seeds();
    const std::vector<PatchPair> expectedPairs = fresh.Pairs();
    ASSERT_FALSE(expected.empty());
    // The first slot of a, with b2's fresh slot.
    SeedSearch reused(a.get(), b2.get());
    std::swap(reused.slotA, first.slotA);
    EXPECT_EQ(reused.Seeds(), expected);
    EXPECT_EQ(reused.Pairs(), expectedPairs);
    EXPECT_GT(reused.slotA->tree->examined, examined) << "the tree grew";
    // Back with the first partner: nothing more to open.
    const long grown = reused.slotA->tree->examined;
    std::swap(reused.slotA, first.slotA);
    first.Seeds();
    EXPECT_EQ(first.slotA->tree->examined, grown);
    ESSI_SetEnclosureForTests(nullptr);
}

TEST_F(SurfaceIntersectTest, GrownSlotServesTheNextPartner)
{
    ESSI_SetSubdivTolerance(0.01, 0.2, 0.1);
    // The test bound, and the real one (whose nodes also keep the stray
    // bounds an enclosure noted, which a later search must not misread).
    for (SSI_ENCLOSURE bound : {ControlNetEnclosure, SSI_ENCLOSURE(nullptr)})
        GrowSlotWithTwoPartners(bound);
}

// A search repeated on unchanged slots finds the pairs of a fresh one each
// time, and a partner slot made anew is not taken for the one it replaced,
// even where neither tree was opened (the same counts of examinations).
TEST_F(SurfaceIntersectTest, RepeatedSearchFollowsItsSlots)
{
    ESSI_SetSubdivTolerance(0.01, 0.2, 0.1);
    EntityPtr a(ESRF_NewNurbs(surffix::Wavy(12, false, 3).release()));
    EntityPtr near(Placed(surffix::Wavy(10, false, 9), Turn(kX, 0.4, 0.5, -0.3, 0.2)));
    EntityPtr far(Placed(CentredPlane(1.5, 1.5), Shift(0.5, 0.5, 50.0)));
    SeedSearch fresh(a.get(), near.get());
    const std::vector<PatchPair> expected = fresh.Pairs();
    ASSERT_FALSE(expected.empty());
    SeedSearch search(a.get(), near.get());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(search.Pairs(), expected) << "search " << k;
    SeedSearch apart(a.get(), far.get());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(apart.Pairs().empty()) << "search " << k;
    ASSERT_TRUE(apart.slotA->tree && apart.slotB->tree);
    ASSERT_EQ(apart.slotA->tree->examined, 0);
    ASSERT_EQ(apart.slotB->tree->examined, 0);
    ESSI_FreeSubdivision(apart.slotB);
    apart.slotB = nullptr;
    apart.B = near.get();
    EXPECT_EQ(apart.Pairs(), expected);
}

struct Traced {
    SSI_SUBDIV *slotA = nullptr, *slotB = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    int rc = 0;
    Traced(SURFACE* a, SURFACE* b) { rc = ESSI_Intersect(a, b, nullptr, &slotA, nullptr, &slotB, &contacts, &curves); }
    ~Traced()
    {
        ESSI_FreePointList(contacts);
        ESSI_FreeCurveList(curves);
        ESSI_FreeSubdivision(slotA);
        ESSI_FreeSubdivision(slotB);
        // No pool blocks kept for the next run: each run allocates all of its
        // own, so a walk over its allocations reaches the pool blocks too.
        ESSI_ReleaseRecordCache();
    }
    int Count() const
    {
        int n = 0;
        for (const SSI_CURVENODE* c = curves; c; c = c->next)
            ++n;
        return n;
    }
};

// How the traces end: closed curves back at their start, meridians at the
// poles, a line parametrised by the distance from its first point.
TEST_F(SurfaceIntersectTest, TraceEnds)
{
    {
        EntityPtr a(Placed(CentredCylinder(1, 3), Motion())), b(Placed(CentredCylinder(1.5, 3), Turn(kY, kPi / 2)));
        Traced t(a.get(), b.get());
        ASSERT_EQ(t.rc, 1);
        ASSERT_EQ(t.Count(), 2);
        for (const SSI_CURVENODE* c = t.curves; c; c = c->next) {
            const SSI_TRACE* tr = c->curve->trace;
            EXPECT_LT(Dist(tr->s[0].p, tr->s[tr->n - 1].p), 1e-8);
            EXPECT_NE(ESSI_TraceClosure(tr, 1e-8, 1e-3), 2);
        }
    }
    {
        EntityPtr a(Placed(NurbsSphere(1), Motion())), b(Placed(CentredPlane(1.5, 1.5), Turn(kX, kPi / 2)));
        Traced t(a.get(), b.get());
        ASSERT_EQ(t.rc, 1);
        ASSERT_EQ(t.Count(), 2);
        for (const SSI_CURVENODE* c = t.curves; c; c = c->next) {
            const SSI_TRACE* tr = c->curve->trace;
            const double south[3] = {0, 0, -1}, north[3] = {0, 0, 1};
            const double* first = tr->s[0].p;
            const double* last = tr->s[tr->n - 1].p;
            EXPECT_LT(std::min(Dist(first, south) + Dist(last, north), Dist(first, north) + Dist(last, south)), 1e-12);
        }
    }
    {
        EntityPtr a(Placed(CentredPlane(1, 1), Motion())), b(Placed(CentredPlane(1, 1), Turn(kX, 0.7)));
        Traced t(a.get(), b.get());
        ASSERT_EQ(t.rc, 1);
        ASSERT_EQ(t.Count(), 1);
        const SSI_TRACE* tr = t.curves->curve->trace;
        EXPECT_NEAR(tr->s[tr->n - 1].t, 2.0, 1e-12);
        for (int i = 0; i < tr->n; ++i)
            EXPECT_NEAR(tr->s[i].t, Dist(tr->s[i].p, tr->s[0].p), 1e-12);
        for (int i = 1; i < tr->n; ++i)
            EXPECT_LE(Dist(tr->s[i].p, tr->s[i - 1].p), 0.005 + 1e-12);
    }
}

// Curves through corners of a parameter box, where a trace stops at the box
// edge up to the corrector's tolerance along the curve short of the corner
// (the curve meets the edge there at a slant, or along it) and a seed sits
// on the corner itself: each arc is traced once, whole, with no contact point
// beside it. The plane z = 0 over [0, s]² and the cylinder about the
// vertical line through (cx·s, cy·s) of radius R·s: its arc inside the square
// runs from corner to corner, or from a corner to an edge.
TEST_F(SurfaceIntersectTest, CurvesThroughBoxCornersAreTracedOnce)
{
    struct Row {
        const char* label;
        double s, cx, cy, R;
        double ends[2][2]; // the arc's ends over s
    };
    const Row rows[] = {
        {"quarter circle from corner to corner", 1, 0, 0, 1, {{1, 0}, {0, 1}}},
        {"the same ten times larger", 10, 0, 0, 1, {{1, 0}, {0, 1}}},
        {"half circle from corner to corner", 1, 0.5, 0, 0.5, {{0, 0}, {1, 0}}},
        {"half circle from a corner to an edge", 1, 0.3, 0, 0.3, {{0, 0}, {0.6, 0}}},
    };
    double r[3];
    ESSI_GetTraceTolerance(r);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EntityPtr plane(Placed(surffix::Plane(row.s, row.s), Motion()));
        EntityPtr cylinder(Placed(CentredCylinder(row.R * row.s, row.s), Shift(row.cx * row.s, row.cy * row.s, 0)));
        Traced t(plane.get(), cylinder.get());
        ASSERT_EQ(t.rc, 1);
        std::vector<Polyline> curves;
        for (const SSI_CURVENODE* c = t.curves; c; c = c->next) {
            const SSI_TRACE* tr = c->curve->trace;
            Polyline pl;
            for (int i = 0; i < tr->n; ++i) {
                const double* p = tr->s[i].p;
                EXPECT_LT(std::fabs(p[2]), 1e-8 * row.s) << row.label << " sample " << i;
                EXPECT_LT(std::fabs(std::hypot(p[0] - row.cx * row.s, p[1] - row.cy * row.s) - row.R * row.s),
                          1e-8 * row.s)
                    << row.label << " sample " << i;
                pl.push_back({p[0], p[1], p[2]});
            }
            curves.push_back(pl);
        }
        // No piece traced twice: no chord of one curve runs along another.
        for (std::size_t i = 0; i < curves.size(); ++i)
            for (std::size_t j = 0; j < curves.size(); ++j) {
                int along = 0;
                for (std::size_t k = 0; i != j && k + 1 < curves[i].size(); ++k) {
                    double mid[3];
                    for (int e = 0; e < 3; ++e)
                        mid[e] = 0.5 * (curves[i][k][e] + curves[i][k + 1][e]);
                    along += DistanceToSet(mid, {curves[j]}) < 0.1 * r[0];
                }
                EXPECT_EQ(along, 0) << row.label << ": chords of curve " << i << " along curve " << j;
            }
        EXPECT_EQ(curves.size(), 1u) << row.label;
        EXPECT_EQ(t.contacts, nullptr) << row.label << ": a contact point beside the arc";
        // The whole arc: both of its ends are ends of the curve.
        if (curves.size() == 1) {
            const Polyline& pl = curves[0];
            for (const auto& end : row.ends) {
                const double e[3] = {end[0] * row.s, end[1] * row.s, 0};
                EXPECT_LT(std::min(Dist(e, pl.front().data()), Dist(e, pl.back().data())), r[0])
                    << row.label << ": arc end (" << e[0] << ", " << e[1] << ")";
            }
        }
    }
}

// Surfaces that share a piece of area have a band of common points, not
// curves: the intersection says so (-4, both lists empty) after bounded
// work, rather than tracing noise across the band. Sheets meeting at a
// small angle, or touching along a line, still give their curve; at an
// angle within the tangential limit the curve is whole or reported as not.
TEST_F(SurfaceIntersectTest, OverlappingSurfacesAreReported)
{
    struct Row {
        const char* name;
        std::function<SURFACE*()> a, b;
        int rc, curves;
        // The answer may instead be reported as not whole (-4), in bounded
        // time.
        bool mayReport = false;
    };
    const surffix::SurfPtr wavy8 = surffix::Wavy(8, false, 3), wavy4 = surffix::Wavy(4, true, 5);
    EntityPtr shared(ESRF_NewNurbs(BSRF_Clone(wavy8.get())));
    const std::vector<Row> rows = {
        {"bicubic 8 x 8 and its clone", [&] { return ESRF_NewNurbs(BSRF_Clone(wavy8.get())); },
         [&] { return ESRF_NewNurbs(BSRF_Clone(wavy8.get())); }, -4, 0},
        {"the same record twice", [&] { return shared.get(); }, [&] { return shared.get(); }, -4, 0},
        {"rational Bezier patch and its clone", [&] { return ESRF_NewNurbs(BSRF_Clone(wavy4.get())); },
         [&] { return ESRF_NewNurbs(BSRF_Clone(wavy4.get())); }, -4, 0},
        {"coplanar planes overlapping in part", [] { return Placed(CentredPlane(3, 3), Motion()); },
         [] { return Placed(CentredPlane(3, 3), Shift(1, 1, 0)); }, -4, 0},
        {"cylinder and a shorter one on it", [] { return Placed(CentredCylinder(1, 2), Motion()); },
         [] { return Placed(CentredCylinder(1, 1), Shift(0, 0, 0.5)); }, -4, 0},
        {"planes at 5e-4 rad", [] { return Placed(CentredPlane(3, 3), Motion()); },
         [] { return Placed(CentredPlane(3, 3), Turn(kX, 5e-4)); }, 1, 1},
        // Normals within the tangential limit of each other along the line.
        {"planes at 1e-6 rad", [] { return Placed(CentredPlane(3, 3), Motion()); },
         [] { return Placed(CentredPlane(3, 3), Turn(kX, 1e-6)); }, 1, 1, true},
        {"cylinder on a plane", [] { return Placed(CentredCylinder(1, 2), Motion()); },
         [] { return Placed(CentredPlane(3, 1.5), Turn(kY, kPi / 2, 1, 0, 0)); }, 1, 1},
    };
    for (const Row& row : rows) {
        SURFACE* a = row.a();
        SURFACE* b = row.b();
        {
            Traced t(a, b);
            if (!(row.mayReport && t.rc == kSsiIncomplete)) {
                EXPECT_EQ(t.rc, row.rc) << row.name;
                EXPECT_EQ(t.Count(), row.curves) << row.name;
            }
            if (row.rc != 1) {
                EXPECT_EQ(t.contacts, nullptr) << row.name;
            }
        }
        if (a != shared.get())
            ENT_Free(a);
        if (b != shared.get())
            ENT_Free(b);
    }
}

// Boxes that are inverted, without area or not finite are refused (0) with
// both lists cleared, on either side.
TEST_F(SurfaceIntersectTest, BoxesWithoutAreaAreRefused)
{
    EntityPtr a(Placed(CentredPlane(3, 3), Motion())), b(Placed(CentredCylinder(1.7, 2), Motion()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::array<double, 4> box;
    };
    const Row rows[] = {{"inverted in u", {1, 0, 0, 1}},
                        {"inverted in v", {0, 1, 1, 0}},
                        {"no width in u", {0.5, 0, 0.5, 1}},
                        {"a single point", {0.5, 0.5, 0.5, 0.5}},
                        {"not finite", {0, 0, nan, 1}}};
    for (const Row& row : rows)
        for (int side = 0; side < 2; ++side) {
            SSI_SUBDIV *sa = nullptr, *sb = nullptr;
            SSI_POINT* contacts = ESSI_NewPoint(0, 0, 0, 0, nullptr, nullptr);
            SSI_CURVENODE* curves = nullptr;
            const double* boxA = side == 0 ? row.box.data() : nullptr;
            const double* boxB = side == 1 ? row.box.data() : nullptr;
            EXPECT_EQ(ESSI_Intersect(a.get(), b.get(), boxA, &sa, boxB, &sb, &contacts, &curves), 0)
                << row.name << " on side " << side;
            EXPECT_EQ(contacts, nullptr) << row.name;
            EXPECT_EQ(curves, nullptr) << row.name;
            ESSI_FreeSubdivision(sa);
            ESSI_FreeSubdivision(sb);
        }
}

// A trace that stops short of an event (here the round limit) keeps its
// points, ends at the last of them mid-face, and says so.
TEST_F(SurfaceIntersectTest, StalledTraceIsReported)
{
    EntityPtr a(Placed(CentredCylinder(1.7, 2), Motion())), b(Placed(CentredPlane(3, 3), Motion()));
    double boxA[4], boxB[4];
    ASSERT_EQ(ESRF_GetUVBox(a.get(), boxA), 1);
    ASSERT_EQ(ESRF_GetUVBox(b.get(), boxB), 1);
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* seeds = nullptr;
    ASSERT_EQ(ESSI_FindSeeds(boxA, boxB, a.get(), &sa, b.get(), &sb, &seeds), 1);
    ASSERT_NE(seeds, nullptr);
    SSI_POINT* start = seeds;
    seeds = ESSI_UnlinkPoint(seeds, start);
    SSI_WALK* w = ESSI_NewWalk(boxA, a.get(), b.get(), boxB, seeds, start);
    ASSERT_TRUE(w);
    EXPECT_EQ(ESSI_TraceFromSeed(w, 5), kTraceStalled);
    EXPECT_EQ(w->count, 6);
    ASSERT_TRUE(w->points);
    EXPECT_EQ(Dist(w->end.p, w->points->p), 0.0);
    // Mid-face: on the circle of radius 1.7 in z = 0, inside both boxes.
    EXPECT_NEAR(std::hypot(w->end.p[0], w->end.p[1]), 1.7, 1e-8);
    EXPECT_NEAR(w->end.p[2], 0.0, 1e-8);
    ESSI_FreePointList(w->seeds);
    ESSI_FreeWalk(w);
    ESSI_FreePoint(start);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
}

// A second intersection of the same surfaces reuses the slots unchanged and
// gives the same curves; an unsupported pair is refused.
TEST_F(SurfaceIntersectTest, SlotsReusedAndPairsRefused)
{
    EntityPtr a(Placed(NurbsSphere(1), Motion())), b(Placed(CentredPlane(1.5, 1.5), Shift(0, 0, 0.3)));
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    ASSERT_EQ(ESSI_Intersect(a.get(), b.get(), nullptr, &sa, nullptr, &sb, &contacts, &curves), 1);
    const SSI_SUBDIV *keepA = sa, *keepB = sb;
    const SSI_PATCH* firstPatch = sa->patches;
    const int n = curves->curve->trace->n;
    ASSERT_EQ(ESSI_Intersect(a.get(), b.get(), nullptr, &sa, nullptr, &sb, &contacts, &curves), 1);
    EXPECT_EQ(sa, keepA);
    EXPECT_EQ(sb, keepB);
    EXPECT_EQ(sa->patches, firstPatch);
    ASSERT_TRUE(curves);
    EXPECT_EQ(curves->curve->trace->n, n);
    // Curves of the same pair are in the pair order: the larger code first.
    EXPECT_EQ(curves->curve->a, a.get());
    EntityPtr line(ECRV_NewLine(nullptr, nullptr));
    EXPECT_EQ(ESSI_Intersect(line.get(), line.get(), nullptr, &sa, nullptr, &sb, &contacts, &curves), 0);
    EXPECT_EQ(curves, nullptr);
    EXPECT_EQ(contacts, nullptr);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
    // The curve record frees through ENT_Free and copies whole.
    SSI_SUBDIV *ta = nullptr, *tb = nullptr;
    ASSERT_EQ(ESSI_Intersect(a.get(), b.get(), nullptr, &ta, nullptr, &tb, &contacts, &curves), 1);
    ECRV_INTCUR* copy = ECRV_CopyIntersection(curves->curve);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->trace->n, curves->curve->trace->n);
    EXPECT_NE(copy->trace, curves->curve->trace);
    EXPECT_EQ(ENT_Free(&copy->h), 1);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(ta);
    ESSI_FreeSubdivision(tb);
}

// An extrusion has no bounds along its direction: without a box of the
// caller's its subdivision is refused at once instead of running to the work
// cap; nothing is made and nothing is left behind.
TEST_F(SurfaceIntersectTest, ExtrusionWithoutABoxFailsAtOnce)
{
    const double up[3] = {0, 0, 1};
    EntityPtr ext(ESRF_NewExtrusion(ECRV_NewNurbs(surffix::UnitCircle().release()), up));
    EntityPtr plane(ESRF_NewNurbs(CentredPlane(1.5, 1.5).release()));
    ASSERT_TRUE(ext && plane);
    double box[4];
    ASSERT_EQ(ESRF_GetUVBox(ext.get(), box), 1);
    const double* boxes[] = {nullptr, box};
    for (const double* b : boxes) {
        ESSI_ReleaseRecordCache();
        const long live = QV_MemLiveCount();
        SSI_SUBDIV *sa = nullptr, *sb = nullptr;
        SSI_POINT* contacts = nullptr;
        SSI_CURVENODE* curves = nullptr;
        EXPECT_EQ(ESSI_Intersect(ext.get(), plane.get(), b, &sa, nullptr, &sb, &contacts, &curves), 0)
            << (b ? "its own box" : "no box");
        EXPECT_EQ(sa, nullptr);
        EXPECT_EQ(curves, nullptr);
        EXPECT_EQ(contacts, nullptr);
        ESSI_FreeSubdivision(sb);
        ESSI_ReleaseRecordCache();
        EXPECT_EQ(QV_MemLiveCount(), live);
    }
    // With a box of its own the same extrusion meets the plane in its circle.
    const double bounded[4] = {box[0], -1.0, box[2], 1.0};
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    ASSERT_EQ(ESSI_Intersect(ext.get(), plane.get(), bounded, &sa, nullptr, &sb, &contacts, &curves), 1);
    EXPECT_NE(curves, nullptr);
    ESSI_FreePointList(contacts);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
}

// Every allocation failing in turn: the intersection fails (or, where the
// failure only took a fallback, succeeds with the same curves) and leaves
// nothing behind.
TEST_F(SurfaceIntersectTest, AllocationFailures)
{
    EntityPtr a(Placed(NurbsSphere(1), Motion(), 0.05)), b(Placed(CentredPlane(1.5, 1.5), Shift(0, 0, 0.3), 0.05));
    int expected = 0;
    {
        Traced t(a.get(), b.get());
        ASSERT_EQ(t.rc, 1);
        expected = t.Count();
        ASSERT_EQ(expected, 1);
    }
    const long live = QV_MemLiveCount();
    QV_MemResetCount();
    { Traced t(a.get(), b.get()); }
    const long count = QV_MemAllocCount();
    ASSERT_GT(count, 10);
    int failed = 0;
    for (long n = 0; n < count; ++n) {
        QV_MemFailAfter(static_cast<int>(n));
        {
            Traced t(a.get(), b.get());
            QV_MemFailAfter(-1);
            EXPECT_TRUE(t.rc == 0 || t.Count() == expected) << "allocation " << n;
            failed += t.rc == 0;
        }
        EXPECT_EQ(QV_MemLiveCount(), live) << "allocation " << n;
    }
    EXPECT_GT(failed, count / 2);
}

// The default triple on a model of 30 units: the subdivision passes its
// examination cap and the intersections are still complete.
TEST_F(SurfaceIntersectTest, DefaultTripleOnLargerModels)
{
    for (const Case& c : Cases())
        if (c.name == "sphere and plane" || c.name == "two spheres" || c.name == "planes")
            RunCase(c, 30.0, 1.0);
}

} // namespace
