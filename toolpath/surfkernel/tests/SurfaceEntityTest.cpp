// Surface records of the surface kernel: points against closed forms,
// derivatives and normal derivatives against differences, poles, principal
// curvatures against their formulas, parameter records, projections against
// dense sampling and conversions to NURBS.
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "KernelEntityFixtures.h"
#include "framework/numerak/Matrix33.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvnMath.h"
#include "testing/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using kernelfix::Dist;
using kernelfix::EntityPtr;
using kernelfix::Tilted;
constexpr double kPi = std::numbers::pi;

// Each test starts from a fresh kernel state. ParameterRecordsOfEveryKind shows that the reset
// restarts the probes' random sequence and restores the maths library's default tolerances, so
// earlier tests cannot shift the later results.
struct KernelSurfaceTest : ::testing::Test {
    void SetUp() override { ESSI_ResetKernelState(); }
};

// Meridian of the sphere of radius r about the origin from the south pole to
// the north pole in the x-z plane.
BCRV* Meridian(double r)
{
    // The half-turn sweep kPi with radius r runs from z = -r to z = +r. The pole tests below rely
    // on that: the revolved surface has its south pole at v = 0 and its north pole at v = 1.
    _arc arc{{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 0}, 1.0}, r, kPi};
    BCRV* c = nullptr;
    // The curve comes back through the out pointer and belongs to the caller, as NurbsSphere shows
    // by freeing it.
    BCRV_GenArc(&arc, &c);
    return c;
}

_nurbs_surface* NurbsSphere(double r)
{
    BCRV* m = Meridian(r);
    const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    _nurbs_surface* s = nullptr;
    // Revolving the meridian a full turn about the z axis through the origin gives a sphere of
    // radius r. The tests use u as the periodic angle and v as the position along the meridian.
    BSRF_GenRevolve(o, z, m, 2 * kPi, &s);
    // The surface is used after the meridian is freed here, so it holds its own control net.
    BCRV_Free(m);
    return s;
}

// The segment at x = r from z = 0 to h is swept half a turn. Unlike the full cylinder, its u
// direction is open: ParameterRecordsOfEveryKind expects closure 0 and sees no wrap at u = 1.25.
_nurbs_surface* NurbsHalfCylinder(double r, double h)
{
    BCRV* line = BCRV_New();
    const double a[3] = {r, 0, 0}, b[3] = {r, 0, h}, o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    line->GenLine(a, b);
    _nurbs_surface* s = nullptr;
    BSRF_GenRevolve(o, z, line, kPi, &s);
    BCRV_Free(line);
    return s;
}

BCRV* Square()
{
    // There are five control points, and the first and last coincide, so the square closes on
    // itself. ParameterRecordsOfEveryKind expects closure 1 for its extrusion.
    BCRV* c = BCRV_New(2, 5);
    const double p[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        // For i = 1, 2, 3 the loop sets U[2], U[3] and U[4] to 0.25, 0.5 and 0.75, spacing the
        // interior knots evenly.
        c->SetCtrlPt(i, p[i]);
        if (i > 0 && i < 4)
            c->U[i + 1] = i / 4.0;
    }
    return c;
}

// ESRF_NewNurbs returns null for a net it rejects and leaves that net with the caller
// (NurbsRecordRefusesBadWeightsAndPoints). On success the record owns the net, which is why
// callers pass fixtures through release().
SURFACE* Nurbs(_nurbs_surface* s) { return ESRF_NewNurbs(s); }

// A surface row: its record, the box the samples cover, and (optional) the
// signed distance of a point from the analytic surface and its outward normal.
struct Row {
    // The label is prefixed to every failure message so that a failing row can be identified.
    std::string label;
    EntityPtr s;
    // Laid out as {u0, v0, u1, v1}, as read by the spans du = box[2] - box[0] and dv = box[3] -
    // box[1].
    double box[4];
    // Zero on the analytic surface. A null function skips the closed-form point check.
    std::function<double(const double*)> deviation;
    // Writes the expected unit outward normal at a point. A null function skips the comparison
    // with ESRF_EvalNormal.
    std::function<void(const double*, double*)> normal;
    std::vector<EntityPtr> keep; // bases the row refers to
};

double Norm(const double* p) { return std::hypot(p[0], p[1], p[2]); }

// Builds the table of surface rows shared by the derivative test and the
// second-partials-with-normal test, one or more rows per surface code, with offsets over several
// bases.
std::vector<Row> Rows()
{
    std::vector<Row> rows;
    const _rect_fm3d f = Tilted();
    // The centre is copied into the closure by value because the returned lambdas outlive f and
    // origin, which are locals of Rows.
    auto sphereAt = [](const double* o, double r) {
        return [o0 = o[0], o1 = o[1], o2 = o[2], r](const double* p) {
            return std::hypot(p[0] - o0, p[1] - o1, p[2] - o2) - r;
        };
    };
    auto sphereNormal = [](const double* o) {
        return [o0 = o[0], o1 = o[1], o2 = o[2]](const double* p, double* n) {
            const double d = std::hypot(p[0] - o0, p[1] - o1, p[2] - o2);
            n[0] = (p[0] - o0) / d;
            n[1] = (p[1] - o1) / d;
            n[2] = (p[2] - o2) / d;
        };
    };
    // Distance from the z axis minus r, so a cylinder about z of any height deviates by zero.
    auto cylinder = [](double r) { return [r](const double* p) { return std::hypot(p[0], p[1]) - r; }; };
    auto cylinderNormal = [](const double* p, double* n) {
        const double d = std::hypot(p[0], p[1]);
        n[0] = p[0] / d;
        n[1] = p[1] / d;
        n[2] = 0.0;
    };
    const double origin[3] = {0, 0, 0};
    // The sphere record's box stays inside u in (0, 2π) and keeps v within ±1.4, clear of the
    // poles at ±π/2 used in later tests.
    rows.push_back({"sphere record", EntityPtr(ESRF_NewSphere(&f, 2.0)), {0.1, -1.4, 6.1, 1.4}, sphereAt(f.O, 2.0),
                    sphereNormal(f.O), {}});
    // The NURBS sphere's v range 0.02 to 0.98 keeps the samples away from the poles at v = 0 and v
    // = 1.
    rows.push_back({"nurbs sphere", EntityPtr(Nurbs(NurbsSphere(1.5))), {0, 0.02, 1, 0.98}, sphereAt(origin, 1.5),
                    sphereNormal(origin), {}});
    rows.push_back({"nurbs cylinder", EntityPtr(Nurbs(surffix::Cylinder(1.5, 4.0).release())), {0, 0, 1, 1},
                    cylinder(1.5), cylinderNormal, {}});
    rows.push_back({"nurbs torus", EntityPtr(Nurbs(surffix::Torus(3.0, 1.0).release())), {0, 0, 1, 1},
                    [](const double* p) { return std::hypot(std::hypot(p[0], p[1]) - 3.0, p[2]) - 1.0; },
                    [](const double* p, double* n) {
                        const double rho = std::hypot(p[0], p[1]);
                        // c is the nearest point on the centre circle. p - c points straight out
                        // of the tube and is scaled to unit length below.
                        const double c[3] = {3.0 * p[0] / rho, 3.0 * p[1] / rho, 0.0};
                        for (int e = 0; e < 3; ++e) n[e] = p[e] - c[e];
                        V3D_Unit(n, 0.0);
                    },
                    {}});
    // The wavy surface has no closed form, so only the self-consistency checks run on it.
    rows.push_back({"nurbs wavy", EntityPtr(Nurbs(surffix::Wavy(8, true).release())), {0, 0, 1, 1}, nullptr, nullptr,
                    {}});
    const double up[3] = {0, 0, 1};
    // The circle of radius 2 is extruded along +z. cylinder(2.0) holds it to the cylinder of
    // radius 2 about z, over a full turn in u and heights -1 to 3.
    rows.push_back({"extruded circle record", EntityPtr(ESRF_NewExtrusion(ECRV_NewCircle(nullptr, 2.0), up)),
                    {0, -1, 2 * kPi, 3}, cylinder(2.0), cylinderNormal, {}});
    const double slant[3] = {0.3, 0.0, 1.0};
    // The slanted direction has no closed form here. The u range 0.05 to 0.2 keeps the samples
    // within the first quarter of the square's parameter range, between the knots.
    rows.push_back({"extruded nurbs square, slanted", EntityPtr(ESRF_NewExtrusion(ECRV_NewNurbs(Square()), slant)),
                    {0.05, -1, 0.2, 2}, nullptr, nullptr, {}});
    // Offsets: a cylinder of radius R offset by d is a cylinder of radius R + d.
    {
        EntityPtr base(Nurbs(surffix::Cylinder(1.5, 4.0).release()));
        // A positive distance on this cylinder must move outwards: radius 1.5 + 0.5 is checked
        // against cylinder(2.0), with the same outward normals.
        Row r{"offset of nurbs cylinder", EntityPtr(ESRF_NewOffset(base.get(), 0.5)), {0, 0, 1, 1}, cylinder(2.0),
              cylinderNormal, {}};
        // The base is moved into keep only after ESRF_NewOffset has taken its pointer. This keeps
        // the base alive as long as the row.
        r.keep.push_back(std::move(base));
        rows.push_back(std::move(r));
    }
    {
        EntityPtr base(ESRF_NewSphere(&f, 2.0));
        // An inward offset of 0.75 on the radius-2 sphere is checked against radius 1.25 about the
        // same centre.
        Row r{"offset of sphere record, inwards", EntityPtr(ESRF_NewOffset(base.get(), -0.75)),
              {0.1, -1.4, 6.1, 1.4}, sphereAt(f.O, 1.25), sphereNormal(f.O), {}};
        r.keep.push_back(std::move(base));
        rows.push_back(std::move(r));
    }
    {
        EntityPtr base(Nurbs(surffix::Plane(4.0, 3.0).release()));
        // The plane fixture lies in z = 0 with normal +z, so its offset by 0.25 is the plane z =
        // 0.25.
        Row r{"offset of nurbs plane", EntityPtr(ESRF_NewOffset(base.get(), 0.25)), {0, 0, 1, 1},
              [](const double* p) { return p[2] - 0.25; },
              [](const double*, double* n) {
                  n[0] = n[1] = 0.0;
                  n[2] = 1.0;
              },
              {}};
        r.keep.push_back(std::move(base));
        rows.push_back(std::move(r));
    }
    {
        EntityPtr base(Nurbs(surffix::Wavy(8, true).release()));
        // The box is shrunk to 0.1 to 0.9 for the offset of the wavy surface.
        Row r{"offset of nurbs wavy", EntityPtr(ESRF_NewOffset(base.get(), 0.2)), {0.1, 0.1, 0.9, 0.9}, nullptr,
              nullptr, {}};
        r.keep.push_back(std::move(base));
        rows.push_back(std::move(r));
    }
    return rows;
}

TEST_F(KernelSurfaceTest, PointsDerivativesAndNormalsOfEveryCode)
{
    for (const Row& r : Rows()) {
        ASSERT_TRUE(r.s) << r.label;
        const SURFACE* s = r.s.get();
        // Each row's samples cover its box on a 7 by 7 grid.
        const double du = r.box[2] - r.box[0], dv = r.box[3] - r.box[1];
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) {
                // Off the knots, where derivatives of a NURBS surface may jump.
                const double u = r.box[0] + du * (i + 0.37) / 7, v = r.box[1] + dv * (j + 0.41) / 7;
                const std::string at = r.label + " at (" + std::to_string(u) + ", " + std::to_string(v) + ")";
                double P[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3], Q[3], R[3], a[3], b[3], N[3], NP[3];
                // ESRF_EvalDeriv2 is the reference. The point from EvalPoint and the point and Su
                // from EvalDeriv1 must agree with it almost to rounding.
                ASSERT_EQ(ESRF_EvalDeriv2(s, u, v, P, Su, Sv, Suu, Suv, Svv), 1) << at;
                ASSERT_EQ(ESRF_EvalPoint(Q, s, u, v), 1) << at;
                ASSERT_EQ(ESRF_EvalDeriv1(s, u, v, R, a, b), 1) << at;
                EXPECT_LT(Dist(P, Q), 1e-13) << at;
                EXPECT_LT(Dist(P, R), 1e-13) << at;
                // This tolerance is relative to |Su| plus one, because partials can be large on
                // big models.
                EXPECT_LT(Dist(Su, a), 1e-12 * (1 + Norm(Su))) << at;
                if (r.deviation) {
                    EXPECT_LT(std::fabs(r.deviation(P)), 1e-12) << at;
                }
                // First derivatives against differences of the point, second
                // against differences of the first.
                const double hu = 1e-6 * du, hv = 1e-6 * dv;
                double eu[3], ev[3], euu[3], evv[3], euv[3], evu[3];
                // These helpers adapt each evaluation to a function of one parameter with the
                // other held fixed, as kernelfix::Difference is called.
                auto point = [&](double uu, double vv, double* out) { ESRF_EvalPoint(out, s, uu, vv); };
                auto first = [&](double uu, double vv, double* outU, double* outV) {
                    double p[3];
                    ESRF_EvalDeriv1(s, uu, vv, p, outU, outV);
                };
                kernelfix::Difference([&](double x, double* o) { point(x, v, o); }, u, hu, eu);
                kernelfix::Difference([&](double x, double* o) { point(u, x, o); }, v, hv, ev);
                kernelfix::Difference([&](double x, double* o) { double t[3]; first(x, v, o, t); }, u, hu, euu);
                kernelfix::Difference([&](double x, double* o) { double t[3]; first(u, x, t, o); }, v, hv, evv);
                // Suv is estimated twice, as the v difference of Su and as the u difference of Sv.
                // Checking both tests the symmetry of the mixed partial.
                kernelfix::Difference([&](double x, double* o) { double t[3]; first(u, x, o, t); }, v, hv, euv);
                kernelfix::Difference([&](double x, double* o) { double t[3]; first(x, v, t, o); }, u, hu, evu);
                // The tolerances scale with the sizes of the derivatives. The added 1 gives an
                // absolute floor where a derivative is zero, such as a plane's Suu.
                const double s1 = 1 + Norm(Su) + Norm(Sv), s2 = s1 + Norm(Suu) + Norm(Suv) + Norm(Svv);
                EXPECT_LT(Dist(Su, eu), 1e-6 * s1) << at;
                EXPECT_LT(Dist(Sv, ev), 1e-6 * s1) << at;
                EXPECT_LT(Dist(Suu, euu), 1e-5 * s2) << at;
                EXPECT_LT(Dist(Svv, evv), 1e-5 * s2) << at;
                EXPECT_LT(Dist(Suv, euv), 1e-5 * s2) << at;
                EXPECT_LT(Dist(Suv, evu), 1e-5 * s2) << at;
                // Unit normal: perpendicular to both partials, on the side of Su × Sv.
                ASSERT_EQ(ESRF_EvalNormal(N, NP, s, u, v), 1) << at;
                EXPECT_NEAR(Norm(N), 1.0, 1e-14) << at;
                EXPECT_LT(std::fabs(V3D_Dot(N, Su)), 1e-12 * Norm(Su)) << at;
                EXPECT_LT(std::fabs(V3D_Dot(N, Sv)), 1e-12 * Norm(Sv)) << at;
                double cr[3];
                V3D_Cross(Su, Sv, cr);
                // Orientation: N must lie on the side of Su × Sv. Together with the analytic
                // normals below, this means each shown row's Su × Sv points outwards.
                EXPECT_GT(V3D_Dot(N, cr), 0.0) << at;
                if (r.normal) {
                    double n[3];
                    r.normal(P, n);
                    EXPECT_LT(Dist(N, n), 1e-12) << at;
                }
                // Normal derivatives against differences of the unit normal.
                double P2[3], N2[3], Nu[3], Nv[3], enu[3], env[3];
                // ESRF_NormalDerivs returns the point, the unit normal and its two partials. Its
                // normal must match EvalNormal's almost exactly.
                ASSERT_EQ(ESRF_NormalDerivs(s, u, v, P2, N2, Nu, Nv), 1) << at;
                EXPECT_LT(Dist(N2, N), 1e-14) << at;
                auto unitNormal = [&](double uu, double vv, double* out) {
                    double p[3];
                    ESRF_EvalNormal(out, p, s, uu, vv);
                };
                kernelfix::Difference([&](double x, double* o) { unitNormal(x, v, o); }, u, hu, enu);
                kernelfix::Difference([&](double x, double* o) { unitNormal(u, x, o); }, v, hv, env);
                // Normal partials are compared relative to their own sizes plus one. They vanish
                // on planes and are about 1/R on spheres.
                const double sn = 1 + Norm(Nu) + Norm(Nv);
                EXPECT_LT(Dist(Nu, enu), 1e-5 * sn) << at;
                EXPECT_LT(Dist(Nv, env), 1e-5 * sn) << at;
            }
    }
}

// Offset partials and normals are evaluated with paired divisions; away from
// base poles they must be, bit for bit, the plain formula on the base's
// second derivatives: S = B + d·n with n = (Bu × Bv) / |Bu × Bv|, its partials
// B_u + d·(N_u - (n·N_u) n) and likewise in v, N_u the u derivative of
// Bu × Bv over |Bu × Bv|; the normal the offset partials' cross product over
// its length. The NURBS bases' own normals likewise.
TEST_F(KernelSurfaceTest, NormalsAndOffsetPartialsAreThePlainFormulaBitForBit)
{
    // Each base carries the signed offset distance d used with it. Positive and negative distances
    // both appear.
    struct Base {
        const char* label;
        EntityPtr surface;
        double d;
    };
    Base bases[] = {{"rational wavy", EntityPtr(Nurbs(surffix::Wavy(8, true).release())), 0.2},
                    {"polynomial wavy", EntityPtr(Nurbs(surffix::Wavy(6, false, 5).release())), -0.3},
                    {"nurbs sphere", EntityPtr(Nurbs(NurbsSphere(1.5))), 0.4},
                    {"nurbs cylinder, inwards", EntityPtr(Nurbs(surffix::Cylinder(1.5, 4.0).release())), -0.5},
                    {"bilinear plane", EntityPtr(Nurbs(surffix::Plane(4.0, 3.0).release())), 0.25}};
    // memcmp compares bit patterns, so two values that differ only in the last rounding bit, or
    // 0.0 and -0.0, count as different.
    auto same = [](const double* a, const double* b) { return std::memcmp(a, b, 3 * sizeof(double)) == 0; };
    // A fixed seed makes the 400 draws the same on every run.
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> at(0.02, 0.98);
    for (Base& b : bases) {
        EntityPtr offset(ESRF_NewOffset(b.surface.get(), b.d));
        int compared = 0;
        for (int i = 0; i < 400; ++i) {
            const double u = at(rng), v = at(rng);
            double B[3], Bu[3], Bv[3], Buu[3], Buv[3], Bvv[3];
            ASSERT_EQ(ESRF_EvalDeriv2(b.surface.get(), u, v, B, Bu, Bv, Buu, Buv, Bvv), 1) << b.label;
            // Samples where either base partial is shorter than 1e-3 are skipped, which are the
            // NURBS sphere's poles. More than 300 of the 400 must still be compared, so the skip
            // cannot hide a base.
            if (V3D_Len(Bu) < 1e-3 || V3D_Len(Bv) < 1e-3)
                continue; // near a pole the offset takes other paths
            double N[3], Nu[3], Nv[3], t1[3], t2[3], n[3], want[3][3];
            // N is the unnormalised normal Bu × Bv, and A is its length. The expected values below
            // are built in exactly this order of operations, because the comparison is bitwise.
            V3D_Cross(Bu, Bv, N);
            const double A = V3D_Len(N);
            double baseNormal[3], basePoint[3], wantBase[3];
            ASSERT_EQ(ESRF_EvalNormal(baseNormal, basePoint, b.surface.get(), u, v), 1) << b.label;
            for (int e = 0; e < 3; ++e)
                wantBase[e] = N[e] / A;
            EXPECT_TRUE(same(basePoint, B) && same(baseNormal, wantBase)) << b.label << " u " << u << " v " << v;
            // Product rule: the u derivative of Bu × Bv is Buu × Bv + Bu × Buv, and the v
            // derivative is Buv × Bv + Bu × Bvv.
            V3D_Cross(Buu, Bv, t1);
            V3D_Cross(Bu, Buv, t2);
            V3D_Add(t1, t2, Nu);
            V3D_Cross(Buv, Bv, t1);
            V3D_Cross(Bu, Bvv, t2);
            V3D_Add(t1, t2, Nv);
            for (int e = 0; e < 3; ++e) {
                n[e] = N[e] / A;
                Nu[e] /= A;
                Nv[e] /= A;
            }
            // After the division by A, Nu - (n·Nu) n is the u derivative of the unit normal n.
            // Subtracting the part of Nu along n removes the change in length.
            const double nNu = V3D_Dot(n, Nu), nNv = V3D_Dot(n, Nv);
            for (int e = 0; e < 3; ++e) {
                want[0][e] = B[e] + b.d * n[e];
                want[1][e] = Bu[e] + b.d * (Nu[e] - nNu * n[e]);
                want[2][e] = Bv[e] + b.d * (Nv[e] - nNv * n[e]);
            }
            double got[3][3], normal[3], point[3], wantNormal[3];
            ASSERT_EQ(ESRF_EvalDeriv1(offset.get(), u, v, got[0], got[1], got[2]), 1) << b.label;
            for (int q = 0; q < 3; ++q)
                ASSERT_TRUE(same(got[q], want[q])) << b.label << " output " << q << " u " << u << " v " << v;
            ASSERT_EQ(ESRF_EvalNormal(normal, point, offset.get(), u, v), 1) << b.label;
            // The expected offset normal is the normalised cross product of the expected offset
            // partials, not the base's normal.
            V3D_Cross(want[1], want[2], wantNormal);
            const double len = V3D_Len(wantNormal);
            for (int e = 0; e < 3; ++e)
                wantNormal[e] /= len;
            EXPECT_TRUE(same(point, want[0]) && same(normal, wantNormal)) << b.label << " u " << u << " v " << v;
            ++compared;
        }
        EXPECT_GT(compared, 300) << b.label;
    }
}

// A NURBS record's point and first partials come out the same, bit for bit,
// whether asked alone, with the second partials or with the unit normal of the
// intersection (ESSI_EvalUnitNormal, whose normal is ESRF_EvalNormal's away
// from poles): at random parameters, on the knots and beside them, at the
// domain's ends and outside it (clamped, or wrapped where the surface is
// periodic).
TEST_F(KernelSurfaceTest, FirstPartialsOfNurbsAreTheSecondOrderOnesBitForBit)
{
    const std::pair<const char*, EntityPtr> records[] = {
        {"rational wavy", EntityPtr(Nurbs(surffix::Wavy(8, true).release()))},
        {"polynomial wavy", EntityPtr(Nurbs(surffix::Wavy(6, false, 5).release()))},
        {"nurbs sphere", EntityPtr(Nurbs(NurbsSphere(1.5)))},
        {"nurbs cylinder", EntityPtr(Nurbs(surffix::Cylinder(1.5, 4.0).release()))},
        {"bilinear plane", EntityPtr(Nurbs(surffix::Plane(4.0, 3.0).release()))}};
    std::mt19937 rng(47);
    for (const auto& [label, record] : records) {
        const SURFACE* s = record.get();
        // The cast reaches the record's control net so that the samples can be placed on its own
        // knots.
        const _nurbs_surface* net = reinterpret_cast<const ESRF_NURBS*>(s)->surface;
        // For ku = 3 and nu = 4, the range runs from U[2] to U[4]. The loop adds U[2], U[3] and
        // U[4], each with its neighbouring doubles, plus one point 0.3 outside each end and ten
        // uniform draws inside.
        auto samples = [&](const double* U, int k, int n) {
            const double lo = U[k - 1], hi = U[n];
            std::vector<double> t = {lo - 0.3, hi + 0.3};
            for (int i = k - 1; i <= n; ++i)
                for (double x : {U[i], std::nextafter(U[i], -1e9), std::nextafter(U[i], 1e9)})
                    t.push_back(x);
            std::uniform_real_distribution<double> in(lo, hi);
            for (int i = 0; i < 10; ++i)
                t.push_back(in(rng));
            return t;
        };
        // Every u sample is paired with every v sample. The shared generator gives the two
        // directions different random draws.
        for (double u : samples(net->U, net->ku, net->nu))
            for (double v : samples(net->V, net->kv, net->nv)) {
                double d2[6][3], d1[3][3], p[3];
                ASSERT_EQ(ESRF_EvalDeriv2(s, u, v, d2[0], d2[1], d2[2], d2[3], d2[4], d2[5]), 1) << label;
                ASSERT_EQ(ESRF_EvalDeriv1(s, u, v, d1[0], d1[1], d1[2]), 1) << label;
                ASSERT_EQ(ESRF_EvalPoint(p, s, u, v), 1) << label;
                // d1 holds P, Su and Sv, so it is compared with the first three rows of d2.
                EXPECT_EQ(std::memcmp(d1, d2, sizeof d1), 0) << label << " u " << u << " v " << v;
                EXPECT_EQ(std::memcmp(p, d2[0], sizeof p), 0) << label << " u " << u << " v " << v;
                const double uv[2] = {u, v};
                double withNormal[3][3], N[3], normal[3], point[3];
                ASSERT_EQ(ESSI_EvalUnitNormal(s, uv, withNormal[0], withNormal[1], withNormal[2], N), 1) << label;
                // ESSI_EvalUnitNormal writes the point and the two first partials into withNormal.
                // These must equal EvalDeriv2's bitwise.
                EXPECT_EQ(std::memcmp(withNormal, d2, sizeof withNormal), 0) << label << " u " << u << " v " << v;
                ASSERT_EQ(ESRF_EvalNormal(normal, point, s, u, v), 1) << label;
                EXPECT_EQ(std::memcmp(point, d2[0], sizeof point), 0) << label << " u " << u << " v " << v;
                double cross[3];
                V3D_Cross(d2[1], d2[2], cross);
                // The normals are compared only where |Su × Sv| is at least 1e-6, leaving out the
                // poles, where the two calls may choose their normals differently.
                if (V3D_Len(cross) >= 1e-6) {
                    EXPECT_EQ(std::memcmp(normal, N, sizeof N), 0) << label << " u " << u << " v " << v;
                }
            }
    }
}

// Parameters that are not finite are refused (0) by the point, first
// partial and normal evaluations of NURBS records, the outputs untouched:
// also in a periodic direction, whose wrap would take them to the period's
// start.
TEST_F(KernelSurfaceTest, NurbsEvaluationsRefuseParametersNotFinite)
{
    EntityPtr cylinder(Nurbs(surffix::Cylinder(1.5, 4.0).release()));
    EntityPtr plane(Nurbs(surffix::Plane(4.0, 3.0).release()));
    EntityPtr sphere(Nurbs(NurbsSphere(1.5)));
    const std::pair<const char*, const SURFACE*> records[] = {
        {"nurbs cylinder", cylinder.get()}, {"bilinear plane", plane.get()}, {"nurbs sphere", sphere.get()}};
    int periodic = 0;
    for (const auto& [label, s] : records) {
        _param U, V;
        ASSERT_EQ(ESRF_GetDomain(s, &U, &V), 1) << label;
        // Closure 2 is counted here as a periodic direction. The last check needs at least one, so
        // the wrap path is exercised.
        periodic += (U.closure == 2) + (V.closure == 2);
        // HUGE_VAL is +infinity for IEEE doubles. Both infinite signs and NaN in either slot are
        // tried.
        const double nan = std::nan(""), inf = HUGE_VAL;
        const double bad[][2] = {{nan, 0.5}, {0.5, nan}, {inf, 0.5}, {0.5, -inf}, {-inf, inf}};
        for (const auto& uv : bad) {
            const std::string at = std::string(label) + " at " + std::to_string(uv[0]) + ", " + std::to_string(uv[1]);
            // The sentinel fills every output before each call, so any write at all makes
            // untouched() fail.
            constexpr double kUntouched = 12345.0;
            double out[4][3];
            auto untouched = [&] {
                for (const auto& row : out)
                    for (double x : row)
                        if (x != kUntouched)
                            return false;
                return true;
            };
            auto reset = [&] {
                for (auto& row : out)
                    for (double& x : row)
                        x = kUntouched;
            };
            reset();
            EXPECT_EQ(ESRF_EvalPoint(out[0], s, uv[0], uv[1]), 0) << at;
            EXPECT_TRUE(untouched()) << at << " point";
            EXPECT_EQ(ESRF_EvalDeriv1(s, uv[0], uv[1], out[0], out[1], out[2]), 0) << at;
            EXPECT_TRUE(untouched()) << at << " first partials";
            EXPECT_EQ(ESRF_EvalNormal(out[0], out[1], s, uv[0], uv[1]), 0) << at;
            EXPECT_TRUE(untouched()) << at << " normal";
            EXPECT_EQ(ESSI_EvalUnitNormal(s, uv, out[0], out[1], out[2], out[3]), 0) << at;
            EXPECT_TRUE(untouched()) << at << " unit normal";
            // For ESRF_EvalDeriv2, only the refusal is checked, not whether its outputs were left
            // alone.
            double d2[6][3];
            EXPECT_EQ(ESRF_EvalDeriv2(s, uv[0], uv[1], d2[0], d2[1], d2[2], d2[3], d2[4], d2[5]), 0) << at;
        }
    }
    EXPECT_GT(periodic, 0) << "no periodic direction among the records";
}

// The one-evaluation form gives, bit for bit, what ESRF_EvalDeriv2 with
// ESRF_EvalNormal or with ESRF_NormalDerivs gives: on every code over its box
// (edges and corners too) and on the poles of NURBS and sphere records, where
// the normal is the limit normal and its partials come from differences.
TEST_F(KernelSurfaceTest, SecondPartialsWithNormalAreTheSeparateCallsBitForBit)
{
    std::vector<Row> rows = Rows();
    // These two extra rows reach the poles: v = 0 and v = 1 on the NURBS sphere, and v = ±π/2 on
    // the sphere record.
    rows.push_back({"nurbs sphere with poles", EntityPtr(Nurbs(NurbsSphere(1.5))), {0, 0, 1, 1}, nullptr, nullptr, {}});
    rows.push_back({"sphere record with poles", EntityPtr(ESRF_NewSphere(nullptr, 2.0)), {0, -kPi / 2, 2 * kPi, kPi / 2},
                    nullptr, nullptr, {}});
    auto same = [](const double* a, const double* b) { return std::memcmp(a, b, 3 * sizeof(double)) == 0; };
    for (const Row& r : rows) {
        ASSERT_TRUE(r.s) << r.label;
        const SURFACE* s = r.s.get();
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) {
                // i / 6 includes both ends, so edges and corners are sampled as well as the
                // interior.
                const double u = r.box[0] + (r.box[2] - r.box[0]) * i / 6, v = r.box[1] + (r.box[3] - r.box[1]) * j / 6;
                const std::string at = r.label + " at (" + std::to_string(u) + ", " + std::to_string(v) + ")";
                double want[6][3], N[3], P[3], ND[3], Nu[3], Nv[3];
                ASSERT_EQ(ESRF_EvalDeriv2(s, u, v, want[0], want[1], want[2], want[3], want[4], want[5]), 1) << at;
                ASSERT_EQ(ESRF_EvalNormal(N, P, s, u, v), 1) << at;
                ASSERT_EQ(ESRF_NormalDerivs(s, u, v, P, ND, Nu, Nv), 1) << at;
                double got[6][3], gotN[3], gotND[3], gotNu[3], gotNv[3];
                // With null Nu and Nv, the normal slot receives the unit normal that
                // ESRF_EvalNormal gives.
                ASSERT_EQ(ESRF_EvalDeriv2Normal(s, u, v, got[0], got[1], got[2], got[3], got[4], got[5], gotN, nullptr,
                                                nullptr),
                          1)
                    << at;
                for (int k = 0; k < 6; ++k)
                    EXPECT_TRUE(same(got[k], want[k])) << at << " partial " << k;
                EXPECT_TRUE(same(gotN, N)) << at;
                // With all three slots filled, the same call must reproduce ESRF_NormalDerivs'
                // normal and partials bitwise.
                ASSERT_EQ(ESRF_EvalDeriv2Normal(s, u, v, got[0], got[1], got[2], got[3], got[4], got[5], gotND, gotNu,
                                                gotNv),
                          1)
                    << at;
                EXPECT_TRUE(same(gotND, ND) && same(gotNu, Nu) && same(gotNv, Nv)) << at;
            }
    }
    // One of Nu and Nv without the other, or a missing output, is refused.
    EntityPtr plane(Nurbs(surffix::Plane(1.0, 1.0).release()));
    double d[6][3], N[3], Nu[3];
    // A plane is used for these refusals: Nu given without Nv, no normal output at all, and a null
    // surface.
    EXPECT_EQ(ESRF_EvalDeriv2Normal(plane.get(), 0.5, 0.5, d[0], d[1], d[2], d[3], d[4], d[5], N, Nu, nullptr), 0);
    EXPECT_EQ(ESRF_EvalDeriv2Normal(plane.get(), 0.5, 0.5, d[0], d[1], d[2], d[3], d[4], d[5], nullptr, nullptr,
                                    nullptr),
              0);
    EXPECT_EQ(ESRF_EvalDeriv2Normal(nullptr, 0.5, 0.5, d[0], d[1], d[2], d[3], d[4], d[5], N, nullptr, nullptr), 0);
}

TEST_F(KernelSurfaceTest, NormalsAtPolesAreTheLimitNormals)
{
    EntityPtr nurbsSphere(Nurbs(NurbsSphere(1.5)));
    EntityPtr hemi(Nurbs(surffix::Hemisphere(2.0).release()));
    EntityPtr sphere(ESRF_NewSphere(nullptr, 2.0));
    struct Row {
        const char* label;
        const SURFACE* s;
        double v;
        double z; // expected normal's z (the normal is (0, 0, z))
    } rows[] = {{"nurbs sphere south", nurbsSphere.get(), 0.0, -1.0},
                {"nurbs sphere north", nurbsSphere.get(), 1.0, 1.0},
                {"hemisphere north", hemi.get(), 1.0, 1.0},
                {"sphere record south", sphere.get(), -kPi / 2, -1.0},
                {"sphere record north", sphere.get(), kPi / 2, 1.0}};
    for (const Row& r : rows)
        for (double f : {0.0, 0.3, 0.77, 1.0}) {
            double box[4], N[3], P[3];
            ESRF_GetUVBox(r.s, box);
            const double u = box[0] + f * (box[2] - box[0]);
            ASSERT_EQ(ESRF_EvalNormal(N, P, r.s, u, r.v), 1) << r.label << " u " << u;
            EXPECT_NEAR(N[2], r.z, 1e-12) << r.label << " u " << u;
            EXPECT_NEAR(std::hypot(N[0], N[1]), 0.0, 1e-12) << r.label << " u " << u;
        }
    int count = 0;
    double edges[2][4], centres[2][3], normals[2][3];
    // Each degenerate edge is four numbers laid out like a box. Each has a centre point and a
    // normal.
    ASSERT_EQ(ESRF_DegenerateEdges(nurbsSphere.get(), &count, edges, centres, normals), 1);
    ASSERT_EQ(count, 2);
    // The first edge is the south pole at z = -1.5 with normal -z. The second lies on v = 1 from
    // start to end, at the north pole.
    EXPECT_NEAR(centres[0][2], -1.5, 1e-12);
    EXPECT_NEAR(normals[0][2], -1.0, 1e-12);
    EXPECT_NEAR(centres[1][2], 1.5, 1e-12);
    EXPECT_EQ(edges[1][1], 1.0);
    EXPECT_EQ(edges[1][3], 1.0);
    ASSERT_EQ(ESRF_DegenerateEdges(sphere.get(), &count, edges, centres, normals), 1);
    EXPECT_EQ(count, 2);
    // One partial vanishing away from every pole: a plane whose edge u = 0 is
    // collapsed but not marked as a pole still gets its normal.
    _nurbs_surface* fan = BSRF_Create(2, 2, 2, 2);
    // Both points at i = 0 sit at the origin, so S(u, v) = (u, u·v, 0). Then Su = (1, v, 0) and Sv
    // = (0, u, 0), and Sv vanishes on u = 0.
    const double pts[2][2][3] = {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            for (int e = 0; e < 3; ++e) fan->P[i][j][e] = pts[i][j][e];
            fan->P[i][j][3] = 1.0;
        }
    EntityPtr fanRec(Nurbs(fan));
    auto* rec = reinterpret_cast<ESRF_NURBS*>(fanRec.get());
    // The record marks the collapsed edge with kind 3 on construction. Setting it to 1 forces
    // ESRF_EvalNormal to find the normal without the pole path.
    EXPECT_EQ(rec->U.startKind, 3);
    rec->U.startKind = 1; // hide the pole
    // N is seeded with 7s so that an unwritten output fails. Su × Sv = (0, 0, u) gives +z beside
    // the edge, and that is expected on it.
    double N[3] = {7, 7, 7}, P[3];
    ASSERT_EQ(ESRF_EvalNormal(N, P, fanRec.get(), 0.0, 0.5), 1);
    EXPECT_NEAR(N[2], 1.0, 1e-12);
}

// An offset of a NURBS sphere keeps the base's poles at every model size: on
// a pole the base's Bu vanishes and the offset's difference partial there is
// rounding noise, yet the normal is the pole's and the probes see the poles.
TEST_F(KernelSurfaceTest, OffsetOfASphereHasItsPolesAtAnyScale)
{
    for (double k : {0.1, 1.0, 1000.0}) {
        SCOPED_TRACE("scale " + std::to_string(k));
        EntityPtr base(Nurbs(NurbsSphere(k)));
        // The base has radius k, so the inward offset of 0.25 k has radius 0.75 k. Its poles are
        // at z = ±0.75 k, with tolerances scaled by k.
        EntityPtr inwards(ESRF_NewOffset(base.get(), -0.25 * k));
        for (double v : {0.0, 1.0})
            for (double u : {0.0, 0.3, 0.77, 1.0}) {
                double N[3], P[3], Su[3], Sv[3];
                ASSERT_EQ(ESRF_EvalNormal(N, P, inwards.get(), u, v), 1) << "u " << u << " v " << v;
                // v = 0 is the south pole, with normal -z, and v = 1 is the north pole, with
                // normal +z.
                const double z = v == 0.0 ? -1.0 : 1.0;
                EXPECT_NEAR(N[2], z, 1e-12) << "u " << u << " v " << v;
                EXPECT_NEAR(std::hypot(N[0], N[1]), 0.0, 1e-12) << "u " << u << " v " << v;
                EXPECT_NEAR(P[2], 0.75 * k * z, 1e-12 * k) << "u " << u << " v " << v;
                // Callers that normalise Su × Sv first must fall back to that
                // normal rather than to one of rounding noise.
                ASSERT_EQ(ESRF_EvalDeriv1(inwards.get(), u, v, P, Su, Sv), 1);
                double c[3];
                V3D_Cross(Su, Sv, c);
                // The check applies only where V3D_Unit reports success (1) with tolerance 1e-12.
                // There the normalised cross product must be within 1e-6 of the pole normal.
                if (V3D_Unit(c, 1e-12) == 1) {
                    EXPECT_NEAR(c[2], z, 1e-6) << "u " << u << " v " << v;
                }
            }
        // ESRF_GetDomain and ESRF_ProbeDomain must agree: v has kind 3 at both ends and closure 0,
        // and u has kind 1 at both ends and closure 2.
        _param U, V, PU, PV;
        ASSERT_EQ(ESRF_GetDomain(inwards.get(), &U, &V), 1);
        ASSERT_EQ(ESRF_ProbeDomain(inwards.get(), &PU, &PV), 1);
        for (const _param* p : {&V, &PV}) {
            EXPECT_EQ(p->startKind, 3);
            EXPECT_EQ(p->endKind, 3);
            EXPECT_EQ(p->closure, 0);
        }
        for (const _param* p : {&U, &PU}) {
            EXPECT_EQ(p->startKind, 1);
            EXPECT_EQ(p->endKind, 1);
            EXPECT_EQ(p->closure, 2);
        }
        int count = 0;
        double edges[2][4], centres[2][3], normals[2][3];
        ASSERT_EQ(ESRF_DegenerateEdges(inwards.get(), &count, edges, centres, normals), 1);
        ASSERT_EQ(count, 2);
        for (int i = 0; i < 2; ++i) {
            // Each edge's v is constant (edges[i][1] == edges[i][3]). v = 0 picks the south pole.
            const double z = edges[i][1] == 0.0 ? -1.0 : 1.0;
            EXPECT_EQ(edges[i][1], edges[i][3]);
            EXPECT_NEAR(centres[i][2], 0.75 * k * z, 1e-12 * k);
            EXPECT_NEAR(std::hypot(centres[i][0], centres[i][1]), 0.0, 1e-12 * k);
            EXPECT_NEAR(normals[i][2], z, 1e-12);
        }
    }
}

TEST_F(KernelSurfaceTest, PrincipalCurvaturesMatchTheirFormulas)
{
    // These are the torus radii R and r and the offset d. With d = 0.5, the radius-1.5 cylinder's
    // offset has curvature -1/2.
    const double R = 3.0, r = 1.0, d = 0.5;
    EntityPtr torus(Nurbs(surffix::Torus(R, r).release()));
    EntityPtr cyl(Nurbs(surffix::Cylinder(1.5, 4.0).release()));
    EntityPtr sphere(Nurbs(NurbsSphere(1.5)));
    EntityPtr sphereRec(ESRF_NewSphere(nullptr, 2.0));
    EntityPtr offsetCyl(ESRF_NewOffset(cyl.get(), d));
    const double up[3] = {0, 0, 1};
    EntityPtr extruded(ESRF_NewExtrusion(ECRV_NewCircle(nullptr, 2.0), up));
    const double around[3] = {0, 1, 0}, axis[3] = {0, 0, 1};
    struct Row {
        const char* label;
        const SURFACE* s;
        double u, v;
        // Convex directions are negative here. On the cylinder, -1/1.5 is around the axis and 0 is
        // along it.
        double k1, k2;                    // expected, either order
        const double *dir1, *dir2;        // directions of k1 and k2 (null: any)
        bool umbilic;
        double tol = 1e-10; // the offset's second derivatives are differences
    } rows[] = {
        // At u = 0 the torus tube's outer equator (v = 0) lies at (R + r, 0, 0).
        {"torus outer equator", torus.get(), 0.0, 0.0, -1.0 / r, -1.0 / (R + r), axis, around, false},
        {"torus inner equator", torus.get(), 0.0, 0.5, -1.0 / r, 1.0 / (R - r), axis, around, false},
        {"cylinder", cyl.get(), 0.0, 0.3, -1.0 / 1.5, 0.0, around, axis, false},
        {"offset cylinder", offsetCyl.get(), 0.0, 0.3, -1.0 / 2.0, 0.0, around, axis, false, 1e-8},
        {"extruded circle", extruded.get(), 0.0, 1.0, -0.5, 0.0, around, axis, false},
        {"nurbs sphere", sphere.get(), 0.3, 0.4, -1.0 / 1.5, -1.0 / 1.5, nullptr, nullptr, true},
        {"sphere record", sphereRec.get(), 0.3, 0.4, -0.5, -0.5, nullptr, nullptr, true},
    };
    for (const Row& row : rows) {
        double P[3], N[3], k1, k2, d1[3], d2[3];
        ASSERT_EQ(ESRF_Curvature(row.s, row.u, row.v, P, N, &k1, d1, &k2, d2), 1) << row.label;
        // This picks the pairing. If the call gives (0, -0.667) for the cylinder, k2 is closer to
        // the expected -0.667, so the values and their directions are compared swapped.
        const bool swapped = std::fabs(k1 - row.k1) > std::fabs(k2 - row.k1);
        EXPECT_NEAR(swapped ? k2 : k1, row.k1, row.tol) << row.label;
        EXPECT_NEAR(swapped ? k1 : k2, row.k2, row.tol) << row.label;
        EXPECT_NEAR(Norm(d1), 1.0, 1e-12) << row.label;
        EXPECT_NEAR(Norm(d2), 1.0, 1e-12) << row.label;
        EXPECT_NEAR(V3D_Dot(d1, N), 0.0, 1e-12) << row.label;
        EXPECT_NEAR(V3D_Dot(d2, N), 0.0, 1e-12) << row.label;
        // Orthogonality of the two directions gets a looser tolerance than their unit length and
        // tangency.
        EXPECT_NEAR(V3D_Dot(d1, d2), 0.0, 1e-9) << row.label;
        if (row.dir1) {
            EXPECT_NEAR(std::fabs(V3D_Dot(swapped ? d2 : d1, row.dir1)), 1.0, 1e-9) << row.label;
            EXPECT_NEAR(std::fabs(V3D_Dot(swapped ? d1 : d2, row.dir2)), 1.0, 1e-9) << row.label;
        }
        // The direction rule at umbilics is checked only for NURBS records. The sphere record's
        // directions are only held to be unit, tangent and orthogonal.
        if (row.umbilic && row.s->type == ENT_NURBS_SURFACE) {
            // At an umbilic the first direction is Su, the second N × first.
            double Q[3], Su[3], Sv[3], c[3];
            ESRF_EvalDeriv1(row.s, row.u, row.v, Q, Su, Sv);
            V3D_Unit(Su, 0.0);
            EXPECT_LT(Dist(d1, Su), 1e-12) << row.label;
            V3D_Cross(N, d1, c);
            EXPECT_LT(Dist(d2, c), 1e-12) << row.label;
        }
    }
}

// A NURBS surface that BSRF_IsValid rejects (a weight not positive, a point
// not finite) makes no record and stays the caller's; a valid one makes it.
TEST_F(KernelSurfaceTest, NurbsRecordRefusesBadWeightsAndPoints)
{
    struct Row {
        const char* label;
        // coord 3 is the weight slot in the header's layout. coord 1 alters a point coordinate.
        int i, j, coord; // control point and homogeneous coordinate changed
        double value;
        bool taken;
    } rows[] = {{"zero weight", 1, 2, 3, 0.0, false},     {"negative weight", 3, 0, 3, -1.0, false},
                {"corner weight zero", 0, 0, 3, 0.0, false}, {"point not finite", 2, 2, 1, std::nan(""), false},
                {"valid", 1, 1, 3, 1.5, true}};
    for (const Row& r : rows) {
        surffix::SurfPtr net = surffix::Wavy(4, true);
        ASSERT_TRUE(net);
        net->P[r.i][r.j][r.coord] = r.value;
        // The snapshot of live allocations proves that a refused net leaves no allocation behind
        // while the SurfPtr still owns it.
        const long live = QV_MemLiveCount();
        SURFACE* rec = ESRF_NewNurbs(net.get());
        EXPECT_EQ(rec != nullptr, r.taken) << r.label;
        if (rec) {
            // Once the record exists, it owns the net, so the smart pointer gives it up before the
            // record is freed.
            net.release();
            EXPECT_EQ(ENT_Free(rec), 1);
        } else {
            EXPECT_EQ(QV_MemLiveCount(), live) << r.label;
        }
    }
}

TEST_F(KernelSurfaceTest, ParameterRecordsOfEveryKind)
{
    const double up[3] = {0, 0, 1};
    EntityPtr full(Nurbs(surffix::Cylinder(1.0, 2.0).release()));
    EntityPtr half(Nurbs(NurbsHalfCylinder(1.0, 2.0)));
    EntityPtr square(ESRF_NewExtrusion(ECRV_NewNurbs(Square()), up));
    EntityPtr circle(ESRF_NewExtrusion(ECRV_NewCircle(nullptr, 1.0), up));
    EntityPtr nurbsCircle(ESRF_NewExtrusion(ECRV_NewNurbs(surffix::UnitCircle().release()), up));
    EntityPtr sphere(ESRF_NewSphere(nullptr, 1.0));
    EntityPtr nurbsSphere(Nurbs(NurbsSphere(1.0)));
    EntityPtr offset(ESRF_NewOffset(full.get(), 0.5));
    EntityPtr offsetSphere(ESRF_NewOffset(nurbsSphere.get(), 0.5));
    struct Row {
        const char* label;
        const SURFACE* s;
        int us, ue, uc, vs, ve, vc;
    } rows[] = {
        {"full cylinder", full.get(), 1, 1, 2, 1, 1, 0},
        {"half cylinder", half.get(), 1, 1, 0, 1, 1, 0},
        {"extruded closed square", square.get(), 1, 1, 1, 1, 1, 0},
        {"extruded circle record", circle.get(), 1, 1, 2, 1, 1, 0},
        {"extruded nurbs circle", nurbsCircle.get(), 1, 1, 2, 1, 1, 0},
        {"sphere record", sphere.get(), 1, 1, 2, 3, 3, 0},
        {"nurbs sphere", nurbsSphere.get(), 1, 1, 2, 3, 3, 0},
        {"offset cylinder", offset.get(), 1, 1, 2, 1, 1, 0},
        {"offset nurbs sphere", offsetSphere.get(), 1, 1, 2, 3, 3, 0},
    };
    for (const Row& r : rows) {
        _param U, V;
        ASSERT_EQ(ESRF_GetDomain(r.s, &U, &V), 1) << r.label;
        EXPECT_EQ(U.startKind, r.us) << r.label;
        EXPECT_EQ(U.endKind, r.ue) << r.label;
        EXPECT_EQ(U.closure, r.uc) << r.label;
        EXPECT_EQ(V.startKind, r.vs) << r.label;
        EXPECT_EQ(V.endKind, r.ve) << r.label;
        EXPECT_EQ(V.closure, r.vc) << r.label;
    }
    // The reset restarts the probes' random sequence.
    ESSI_ResetKernelState();
    const double first = QVN_Math::Rand01();
    _param U1, V1;
    // ESRF_GetDomain on the extruded square runs between the two resets, so the check shows that
    // the reset undoes whatever the probes consumed from the generator.
    ESRF_GetDomain(square.get(), &U1, &V1);
    ESSI_ResetKernelState();
    EXPECT_EQ(QVN_Math::Rand01(), first);
    // ... and gives the maths library its default tolerances back.
    QVN_Math::SetTol(0.5);
    QVN_Math::SetAng(0.25);
    ESSI_ResetKernelState();
    EXPECT_EQ(QVN_Math::GetTol(), QVN_Math::kDefaultTol);
    EXPECT_EQ(QVN_Math::GetAng(), QVN_Math::kDefaultAng);
    double box[4];
    // The extrusion's v has no bound, so the box reports -1e20 at the start. u ends at 2π.
    ASSERT_EQ(ESRF_GetUVBox(circle.get(), box), 1);
    EXPECT_EQ(box[1], -1e20);
    EXPECT_EQ(box[2], 2 * kPi);
    // A periodic direction wraps; an open one does not.
    double a[3], b[3];
    // u = 1.25 on the periodic full cylinder lands on the same point as u = 0.25.
    ESRF_EvalPoint(a, full.get(), 1.25, 0.5);
    ESRF_EvalPoint(b, full.get(), 0.25, 0.5);
    EXPECT_LT(Dist(a, b), 1e-15);
    // The half cylinder is open in u, so 1.25 and 0.25 give points more than 0.1 apart.
    ESRF_EvalPoint(a, half.get(), 1.25, 0.5);
    ESRF_EvalPoint(b, half.get(), 0.25, 0.5);
    EXPECT_GT(Dist(a, b), 0.1);
    // Unsupported codes.
    ENTITY* revolution = ESRF_NewRevolution(ECRV_NewCircle(nullptr, 1.0), up, nullptr);
    // A revolution record is refused by both point evaluation and the box query.
    EXPECT_EQ(ESRF_EvalPoint(a, revolution, 0, 0), 0);
    EXPECT_EQ(ESRF_GetUVBox(revolution, box), 0);
    ENT_Free(reinterpret_cast<ESRF_REVOLUTION*>(revolution)->profile);
    QV_MemFree(revolution);
}

TEST_F(KernelSurfaceTest, ProjectionsAgreeWithDenseSampling)
{
    const _rect_fm3d f = Tilted();
    const double up[3] = {0, 0, 1};
    EntityPtr rows[] = {EntityPtr(ESRF_NewSphere(&f, 2.0)), EntityPtr(Nurbs(surffix::Wavy(10, true).release())),
                        EntityPtr(Nurbs(surffix::Torus(3.0, 1.0).release())),
                        EntityPtr(ESRF_NewExtrusion(ECRV_NewCircle(nullptr, 2.0), up))};
    const char* labels[] = {"sphere record", "nurbs wavy", "nurbs torus", "extruded circle"};
    // The boxes cover each surface whole: the full sphere, the unit squares, and a full turn of
    // the extrusion from height -3 to 6.
    const double boxes[4][4] = {{0, -kPi / 2, 2 * kPi, kPi / 2}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, -3, 2 * kPi, 6}};
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> coord(-1.0, 6.0);
    for (int k = 0; k < 4; ++k) {
        std::vector<std::array<double, 3>> dense;
        // 401 by 401 = 160801 points per surface give the brute-force nearest distance.
        for (int i = 0; i <= 400; ++i)
            for (int j = 0; j <= 400; ++j) {
                std::array<double, 3> q;
                ESRF_EvalPoint(q.data(), rows[k].get(), boxes[k][0] + (boxes[k][2] - boxes[k][0]) * i / 400,
                               boxes[k][1] + (boxes[k][3] - boxes[k][1]) * j / 400);
                dense.push_back(q);
            }
        for (int i = 0; i < 25; ++i) {
            // The random points fill [-1, 6] in x and y and [-0.5, 3] in z.
            const double p[3] = {coord(rng), coord(rng), 0.5 * coord(rng)};
            double u = 0.0, v = 0.0, foot[3];
            ASSERT_EQ(ESRF_ProjectPoint(&u, &v, foot, rows[k].get(), p), 1) << labels[k];
            double best = 1e300;
            for (const auto& q : dense) best = std::min(best, Dist(p, q.data()));
            // The foot may not be farther than the best grid point (up to 1e-9). It may be up to
            // 0.05 closer, which allows for the gaps between grid points.
            EXPECT_LE(Dist(p, foot), best + 1e-9) << labels[k] << " point " << i;
            EXPECT_GE(Dist(p, foot), best - 0.05) << labels[k] << " point " << i;
            double q[3];
            ESRF_EvalPoint(q, rows[k].get(), u, v);
            // The returned (u, v) must evaluate back to the foot.
            EXPECT_LT(Dist(q, foot), 1e-9) << labels[k] << " point " << i;
        }
    }
    // Above the profile plane of an extrusion: v is the height along d.
    const double p[3] = {5, 1, 2.75};
    double u = 0.0, v = 0.0, foot[3];
    ASSERT_EQ(ESRF_ProjectPoint(&u, &v, foot, rows[3].get(), p), 1);
    EXPECT_NEAR(v, 2.75, 1e-12);
    EXPECT_NEAR(u, std::atan2(1.0, 5.0), 1e-9);
}

TEST_F(KernelSurfaceTest, ConversionsLieOnTheAnalyticSurfaces)
{
    const _rect_fm3d f = Tilted();
    const double d[3] = {0.0, 0.0, 2.0};
    // The circle of radius 1.5 lies in the tilted frame f and is extruded along world (0, 0, 2),
    // not along the frame's own z.
    EntityPtr ext(ESRF_NewExtrusion(ECRV_NewCircle(&f, 1.5), d));
    EntityPtr sphere(ESRF_NewSphere(&f, 2.0));
    struct Row {
        const char* label;
        const SURFACE* s;
        double box[4];
    } rows[] = {{"extrusion", ext.get(), {0.5, -1.0, 2.5, 2.0}},
                {"extrusion full turn", ext.get(), {0.0, 0.0, 2 * kPi, 1.0}},
                {"sphere", sphere.get(), {0.0, -kPi / 2, 2 * kPi, kPi / 2}},
                {"sphere patch", sphere.get(), {0.3, -0.2, 1.9, 1.1}}};
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Row& r : rows) {
        _nurbs_surface* out = nullptr;
        int exact = 0;
        // ESRF_ToNurbs takes a tolerance, an exactness flag, the box and the output net. It
        // returns 1 and sets exact to 1 for these analytic codes.
        ASSERT_EQ(ESRF_ToNurbs(1e-6, &exact, r.box, &out, r.s), 1) << r.label;
        surffix::SurfPtr owned(out);
        EXPECT_EQ(exact, 1) << r.label;
        for (int i = 0; i < 300; ++i) {
            double q[3];
            // The copy's parameters run over the unit square: the corner check maps the box
            // corners to 0 and 1.
            BSRF_EvPos(out, unit(rng), unit(rng), q);
            if (r.s == sphere.get()) {
                EXPECT_NEAR(Dist(q, f.O), 2.0, 1e-12) << r.label;
            } else {
                // Slide q along d back into the circle's plane: it lies on the circle.
                double local[3], ld[3];
                RF_TransWorldP3D(&f, q, local);
                RF_TransWorldV3D(&f, d, ld);
                // s = local z / ld z is the multiple of d that brings q back to the plane of f.
                // The remaining radius must be 1.5, and s must stay within the box's v range, so v
                // counts multiples of d.
                const double s = local[2] / ld[2];
                EXPECT_NEAR(std::hypot(local[0] - s * ld[0], local[1] - s * ld[1]), 1.5, 1e-12) << r.label;
                EXPECT_GE(s, r.box[1] - 1e-12) << r.label;
                EXPECT_LE(s, r.box[3] + 1e-12) << r.label;
            }
        }
        // The corners of the box are the corners of the copy.
        for (int c = 0; c < 4; ++c) {
            // Bit 0 of c picks the u end and bit 1 the v end. For example, c = 3 pairs (box[2],
            // box[3]) with (1, 1).
            const double u = r.box[(c & 1) ? 2 : 0], v = r.box[(c & 2) ? 3 : 1];
            double a[3], b[3];
            ESRF_EvalPoint(a, r.s, u, v);
            BSRF_EvPos(out, (c & 1) ? 1.0 : 0.0, (c & 2) ? 1.0 : 0.0, b);
            EXPECT_LT(Dist(a, b), 1e-12) << r.label << " corner " << c;
        }
    }
    _nurbs_surface* out = nullptr;
    int exact = 0;
    // A tolerance of 9e-7 gives 0 for the same extrusion that succeeded above at 1e-6.
    EXPECT_EQ(ESRF_ToNurbs(0.0000009, &exact, rows[0].box, &out, ext.get()), 0);
    EntityPtr point(ESRF_NewSphere(nullptr, 0.0));
    // A sphere of radius 0 is refused with -4, and out stays null.
    EXPECT_EQ(ESRF_ToNurbs(1e-6, &exact, rows[2].box, &out, point.get()), -4);
    EXPECT_EQ(out, nullptr);
    EntityPtr wavy(Nurbs(surffix::Wavy(5, true).release()));
    // For a NURBS record the conversion leaves the flag alone, so the sentinel 7 survives.
    exact = 7;
    ASSERT_EQ(ESRF_ToNurbs(1e-6, &exact, rows[0].box, &out, wavy.get()), 1);
    EXPECT_EQ(exact, 7);
    BSRF_Free(out);
}

TEST_F(KernelSurfaceTest, KnotsOverAnyRangeBehaveAsTheUnitCopy)
{
    const surffix::SurfPtr unit = surffix::Wavy(9, true);
    EntityPtr a(Nurbs(BSRF_Clone(unit.get())));
    // The copy's knots run over u in [0, 2] and v in [-1, 1], so U = 2u and V = 2v - 1 address the
    // same point.
    EntityPtr b(Nurbs(surffix::Reknotted(*unit, 0.0, 2.0, -1.0, 1.0).release()));
    double box[4];
    ASSERT_EQ(ESRF_GetUVBox(b.get(), box), 1);
    EXPECT_EQ(box[0], 0.0);
    EXPECT_EQ(box[1], -1.0);
    EXPECT_EQ(box[2], 2.0);
    EXPECT_EQ(box[3], 1.0);
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            const double u = i / 6.0, v = j / 6.0, U = 2 * u, V = 2 * v - 1;
            double Pa[3], Sua[3], Sva[3], Suua[3], Suva[3], Svva[3], Pb[3], Sub[3], Svb[3], Suub[3], Suvb[3], Svvb[3];
            ASSERT_EQ(ESRF_EvalDeriv2(a.get(), u, v, Pa, Sua, Sva, Suua, Suva, Svva), 1);
            ASSERT_EQ(ESRF_EvalDeriv2(b.get(), U, V, Pb, Sub, Svb, Suub, Suvb, Svvb), 1);
            EXPECT_LT(Dist(Pa, Pb), 1e-12);
            for (int e = 0; e < 3; ++e) {
                // Chain rule: u doubles, so Su halves and Sub·2 = Sua. The mixed partial shrinks
                // by 2·2, so Suvb·4 = Suva.
                EXPECT_NEAR(Sub[e] * 2, Sua[e], 1e-9 * (1 + Norm(Sua)));
                EXPECT_NEAR(Suvb[e] * 4, Suva[e], 1e-8 * (1 + Norm(Suva)));
            }
            double Na[3], Nb[3], p[3];
            ESRF_EvalNormal(Na, p, a.get(), u, v);
            ESRF_EvalNormal(Nb, p, b.get(), U, V);
            // The rescaling is positive in both directions, so the normals agree.
            EXPECT_LT(Dist(Na, Nb), 1e-12);
        }
    const double p[3] = {4.2, 6.1, 3.0};
    double ua, va, ub, vb, fa[3], fb[3];
    ASSERT_EQ(ESRF_ProjectPoint(&ua, &va, fa, a.get(), p), 1);
    ASSERT_EQ(ESRF_ProjectPoint(&ub, &vb, fb, b.get(), p), 1);
    EXPECT_LT(Dist(fa, fb), 1e-9);
    // The projection's parameters map the same way as the evaluation's: ub = 2ua and vb = 2va - 1.
    EXPECT_NEAR(ub, 2 * ua, 1e-8);
    EXPECT_NEAR(vb, 2 * va - 1, 1e-8);
    _param U, V;
    ESRF_GetDomain(b.get(), &U, &V);
    EXPECT_EQ(U.end, 2.0);
    EXPECT_EQ(V.start, -1.0);
}

TEST_F(KernelSurfaceTest, RevolutionParameterOfAPoint)
{
    // Profile: the segment x = 2, z from 0 to 3 in the x-z plane, about the z axis.
    const double a[3] = {2, 0, 0}, b[3] = {2, 0, 3}, axis[3] = {0, 0, 1};
    BCRV* line = nullptr;
    BCRV_GenLine(a, b, &line);
    EntityPtr profile(ECRV_NewNurbs(line));
    EntityPtr rev(ESRF_NewRevolution(profile.get(), axis, nullptr));
    ASSERT_TRUE(rev);
    struct Row {
        double p[3];
        double guess;
        // Each row holds the point, a starting profile parameter, and the expected profile
        // parameter, angle and foot.
        double t, angle, foot[3];
    } rows[] = {
        {{-1.0, 1.0, 1.5}, 0.5, 0.5, 0.75 * kPi, {-std::sqrt(2.0), std::sqrt(2.0), 1.5}},
        {{0.0, -3.0, 2.4}, -1.0, 0.8, 1.5 * kPi, {0.0, -2.0, 2.4}},
        {{3.0, 0.0, 0.3}, 0.2, 0.1, 0.0, {2.0, 0.0, 0.3}},
    };
    for (const Row& r : rows) {
        // angle is seeded with -1 so that an unwritten angle fails the check.
        double t = r.guess, angle = -1, foot[3];
        ASSERT_EQ(ESRF_RevolutionParam(rev.get(), &angle, foot, r.p, &t), 1);
        EXPECT_NEAR(t, r.t, 1e-9);
        EXPECT_NEAR(angle, r.angle, 1e-12);
        EXPECT_LT(Dist(foot, r.foot), 1e-9);
    }
    // On the axis: angle 0.
    const double onAxis[3] = {0, 0, 1.2};
    double t = 0.5, angle = -1, foot[3];
    ASSERT_EQ(ESRF_RevolutionParam(rev.get(), &angle, foot, onAxis, &t), 1);
    // On the axis the angle is exactly 0, and the foot lies at x = 2, the profile's position at
    // angle 0.
    EXPECT_EQ(angle, 0.0);
    EXPECT_NEAR(foot[0], 2.0, 1e-9);
    // The revolution record is freed with QV_MemFree after it is released from the smart pointer.
    QV_MemFree(rev.release());
}

}  // namespace
