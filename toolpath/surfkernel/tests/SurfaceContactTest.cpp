// Refinements on surface pairs and tangential contacts: the branch
// directions are checked against normal curvatures computed here from each
// surface's own fundamental forms.
#include "toolpath/surfkernel/SurfaceContact.h"

#include "KernelEntityFixtures.h"
#include "framework/numerak/Point3D.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <cstring>
#include <numbers>
#include <string>

namespace {

using kernelfix::Dist;
using kernelfix::EntityPtr;
constexpr double kPi = std::numbers::pi;

// Resets the kernel before each test so that every test starts from the same kernel state.
struct KernelContactTest : ::testing::Test {
    void SetUp() override { ESSI_ResetKernelState(); }
};

SURFACE* Sphere(const double* centre, double r)
{
    // An axis-aligned frame with its origin at centre.
    _rect_fm3d f{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {centre[0], centre[1], centre[2]}, 1.0};
    return ESRF_NewSphere(&f, r);
}

// Cylinder of radius r about the axis through p along dir, |height| <= 3.
SURFACE* Cylinder(double r, const double* p, const double* dir)
{
    // Built with height 6, then moved down by 3 so that it spans [-3, 3] along its axis before it
    // is turned and placed.
    surffix::SurfPtr s = surffix::Cylinder(r, 6.0);
    const double down[3] = {0, 0, -3}, origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    BSRF_Move(s.get(), down);
    double axis[3];
    // axis = z × dir and angle = atan2(|z × dir|, z · dir) turn z onto dir; for dir = x that is a
    // turn of π/2 about (0, 1, 0).
    V3D_Cross(z, dir, axis);
    const double angle = std::atan2(V3D_Len(axis), V3D_Dot(z, dir));
    // When dir is parallel to z the cross product vanishes and no turn is made; a cylinder centred
    // on its own middle is unchanged by flipping it.
    if (V3D_Len(axis) > 1e-15)
        BSRF_Roate(s.get(), origin, axis, angle);
    BSRF_Move(s.get(), p);
    return ESRF_NewNurbs(s.release());
}

// The plane x = 1 over y, z in [-3, 3].
SURFACE* PlaneX1()
{
    _nurbs_surface* s = BSRF_Create(2, 2, 2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Every control point has x = 1 and weight 1; i spans y and j spans z over [-3, 3].
            s->P[i][j][0] = 1.0;
            s->P[i][j][1] = -3.0 + 6.0 * i;
            s->P[i][j][2] = -3.0 + 6.0 * j;
            s->P[i][j][3] = 1.0;
        }
    return ESRF_NewNurbs(s);
}

void UV(SURFACE* s, const double* p, double* uv)
{
    double foot[3];
    // The projection must succeed and its foot must lie within 1e-9 of p, so every point a test
    // passes here has to lie on the surface.
    ASSERT_EQ(ESRF_ProjectPoint(&uv[0], &uv[1], foot, s, p), 1);
    ASSERT_LT(Dist(foot, p), 1e-9);
}

// Normal curvature of s at uv in the tangent direction t, signed against the
// unit normal ref: II(t) / I(t) with t = λ Su + μ Sv.
double NormalCurvature(const SURFACE* s, const double* uv, const double* t, const double* ref)
{
    double P[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3], N[3];
    EXPECT_EQ(ESRF_EvalDeriv2(s, uv[0], uv[1], P, Su, Sv, Suu, Suv, Svv), 1);
    // N is flipped to agree with ref so that both surfaces' curvatures are signed against one
    // normal and can be compared directly.
    V3D_Cross(Su, Sv, N);
    V3D_Unit(N, 0.0);
    if (V3D_Dot(N, ref) < 0.0)
        for (double& e : N) e = -e;
    const double E = V3D_Dot(Su, Su), F = V3D_Dot(Su, Sv), G = V3D_Dot(Sv, Sv);
    const double a = V3D_Dot(t, Su), b = V3D_Dot(t, Sv), det = E * G - F * F;
    // Solves the Gram system [E F; F G][λ μ] = [t·Su t·Sv] by Cramer's rule; det is zero only
    // where Su and Sv are parallel.
    const double lambda = (G * a - F * b) / det, mu = (E * b - F * a) / det;
    const double L = V3D_Dot(N, Suu), M = V3D_Dot(N, Suv), Nn = V3D_Dot(N, Svv);
    // On the unit cylinder about z at (1, 0, 0.5), the direction z gives 0 and the direction y
    // gives magnitude 1, while a plane gives 0 in every direction.
    return (L * lambda * lambda + 2 * M * lambda * mu + Nn * mu * mu) /
           (E * lambda * lambda + 2 * F * lambda * mu + G * mu * mu);
}

TEST_F(KernelContactTest, BranchDirectionsOfTheEdgeCases)
{
    // Sphere b has radius 2 about (3, 0, 0), so it touches the unit sphere from outside at (1, 0,
    // 0), the point in the first row.
    const double o[3] = {0, 0, 0}, far[3] = {3, 0, 0};
    const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const double left[3] = {-1, 0, 0};
    // A unit vector in the y-z plane at 0.9 rad from y; it has no x part, so the axis through (-1,
    // 0, 0) along it lies at distance 2 from (1, 0, 0), and that point is on both cylinders of the
    // last row.
    const double skew[3] = {0, std::cos(0.9), std::sin(0.9)};
    struct Row {
        const char* label;
        EntityPtr a, b;
        double p[3];
        int count;
    } rows[] = {
        {"spheres touching from outside", EntityPtr(Sphere(o, 1.0)), EntityPtr(Sphere(far, 2.0)), {1, 0, 0}, 0},
        {"sphere in a cup of the same radius", EntityPtr(Sphere(o, 1.0)),
         EntityPtr(ESRF_NewNurbs(surffix::Hemisphere(1.0).release())), {0.6, 0, 0.8}, 100},
        {"cylinder on a plane", EntityPtr(Cylinder(1.0, o, z)), EntityPtr(PlaneX1()), {1, 0, 0.5}, 1},
        {"equal cylinders, axes at right angles", EntityPtr(Cylinder(1.0, o, z)), EntityPtr(Cylinder(1.0, o, x)),
         {0, 1, 0}, 2},
        {"cylinder inside a skew wider cylinder", EntityPtr(Cylinder(1.0, o, z)),
         EntityPtr(Cylinder(2.0, left, skew)), {1, 0, 0}, 2},
    };
    (void)y;
    for (Row& r : rows) {
        ASSERT_TRUE(r.a && r.b) << r.label;
        double uvA[2], uvB[2];
        UV(r.a.get(), r.p, uvA);
        UV(r.b.get(), r.p, uvB);
        int count = -1;
        double first[3] = {0, 0, 0}, second[3] = {0, 0, 0};
        ASSERT_EQ(ESSI_BranchDirections(&count, uvA, second, first, r.a.get(), r.b.get(), uvB), 1) << r.label;
        EXPECT_EQ(count, r.count) << r.label;
        double NA[3], PA[3];
        ESRF_EvalNormal(NA, PA, r.a.get(), uvA[0], uvA[1]);
        const double* dirs[2] = {first, second};
        // A count of 100 is expected where the surfaces agree to second order, as in the sphere in
        // a cup of equal radius; only the two returned vectors are checked then.
        const int n = count == 100 ? 2 : count;
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(V3D_Len(dirs[i]), 1.0, 1e-12) << r.label;
            // Each branch must be a unit vector in A's tangent plane.
            EXPECT_NEAR(V3D_Dot(dirs[i], NA), 0.0, 1e-12) << r.label;
            const double ka = NormalCurvature(r.a.get(), uvA, dirs[i], NA);
            const double kb = NormalCurvature(r.b.get(), uvB, dirs[i], NA);
            // A branch is a direction where both normal curvatures agree. For the crossing
            // cylinders with NA = (0, 1, 0), these are -cos²θ and -sin²θ, equal at θ = ±45°.
            EXPECT_NEAR(ka, kb, 1e-9) << r.label << " branch " << i;
        }
        if (count == 2) {
            // The two branches must be neither parallel nor opposite.
            EXPECT_GT(1.0 - std::fabs(V3D_Dot(first, second)), 1e-3) << r.label << ": two distinct branches";
        }
        double dir[3];
        const int tangent = ESSI_BranchTangent(r.a.get(), uvA, r.b.get(), uvB, x, dir);
        // A single tangent is expected only where one or two branches exist; with none, or with
        // every direction a branch, the call gives 0.
        EXPECT_EQ(tangent, (count == 1 || count == 2) ? 1 : 0) << r.label;
    }
    // The ruling of the cylinder on the plane.
    double uvA[2], uvB[2], dir[3];
    const double p[3] = {1, 0, 0.5}, ref[3] = {0.1, 0.2, -1};
    UV(rows[2].a.get(), p, uvA);
    UV(rows[2].b.get(), p, uvB);
    ASSERT_EQ(ESSI_BranchTangent(rows[2].a.get(), uvA, rows[2].b.get(), uvB, ref, dir), 1);
    // The ruling is ±z, and the result takes the sign that agrees with ref, whose z part is -1.
    EXPECT_NEAR(dir[2], -1.0, 1e-9);
    // Crossing cylinders: the branch nearer the reference, turned to agree with it.
    const double q[3] = {0, 1, 0};
    UV(rows[3].a.get(), q, uvA);
    UV(rows[3].b.get(), q, uvB);
    const double s = 1 / std::sqrt(2.0);
    struct Ref {
        double r[3], expect[3];
    } refs[] = {{{1, 0, 0.8}, {s, 0, s}}, {{-1, 0, -0.8}, {-s, 0, -s}}, {{0.8, 0, -1}, {s, 0, -s}}};
    for (const Ref& rf : refs) {
        ASSERT_EQ(ESSI_BranchTangent(rows[3].a.get(), uvA, rows[3].b.get(), uvB, rf.r, dir), 1);
        EXPECT_LT(Dist(dir, rf.expect), 1e-9);
    }
    // Points apart: 0.
    int count = 0;
    double first[3], second[3];
    // This point is on the cylinder 2 above the contact, while uvB still holds the plane's
    // parameters at (1, 0, 0.5), so the points differ and no directions are given.
    const double off[3] = {1, 0, 2.5};
    UV(rows[2].a.get(), off, uvA);
    EXPECT_EQ(ESSI_BranchDirections(&count, uvA, second, first, rows[2].a.get(), rows[2].b.get(), uvB), 0);
}

TEST_F(KernelContactTest, RefinementsConvergeFromPerturbedStarts)
{
    // Contact of two spheres touching from outside at (1, 0, 0).
    const double o[3] = {0, 0, 0}, far[3] = {3, 0, 0};
    EntityPtr a(Sphere(o, 1.0)), b(Sphere(far, 2.0));
    // A's starts lie near (0, 0) and B's near (π, 0), which the test expects to converge to the
    // contact (1, 0, 0).
    const double starts[][4] = {{0.1, 0.1, kPi - 0.1, -0.05}, {-0.2, 0.15, kPi + 0.1, 0.1}, {0.05, -0.2, kPi, 0.2}};
    for (const auto& st : starts) {
        double uvA[2] = {st[0], st[1]}, uvB[2] = {st[2], st[3]}, pA[3], pB[3];
        ASSERT_EQ(ESSI_RefineContact(uvB, pB, a.get(), b.get(), uvA, pA, 1e-10, 1e-10), 1);
        const double contact[3] = {1, 0, 0};
        EXPECT_LT(Dist(pA, contact), 1e-9);
        EXPECT_LT(Dist(pB, contact), 1e-9);
    }
    // Contact of a cylinder and the plane x = 1 (a whole ruling touches).
    EntityPtr cyl(Cylinder(1.0, o, o[0] == 0 ? std::array<double, 3>{0, 0, 1}.data() : nullptr));
    EntityPtr plane(PlaneX1());
    {
        double uvA[2] = {0.03, 0.4}, uvB[2] = {0.55, 0.6}, pA[3], pB[3];
        ASSERT_EQ(ESSI_RefineContact(uvB, pB, cyl.get(), plane.get(), uvA, pA, 1e-10, 1e-10), 1);
        // Any point of the ruling x = 1, y = 0 is a contact, so only x and the agreement of the
        // two points are checked.
        EXPECT_NEAR(pA[0], 1.0, 1e-9);
        EXPECT_LT(Dist(pA, pB), 1e-10);
    }
    // A point of the circle where the sphere of radius 2 meets the plane z = 1,
    // on the plane y = 0.5.
    EntityPtr sphere(Sphere(o, 2.0));
    surffix::SurfPtr flat = surffix::Plane(6.0, 6.0);
    // Moves the plane to z = 1; the sphere of radius 2 meets it in the circle x² + y² = 3.
    const double shift[3] = {-3, -3, 1};
    BSRF_Move(flat.get(), shift);
    EntityPtr zplane(ESRF_NewNurbs(flat.release()));
    const double H[3] = {0, 0.5, 0}, D[3] = {0, 1, 0};
    double uvA[2] = {0.3, 0.6}, uvB[2] = {0.8, 0.55}, NA[3], NB[3], point[3];
    ASSERT_EQ(ESSI_RefineOnPlane(sphere.get(), uvA, uvB, NA, NB, 1e-10, zplane.get(), H, D, point), 1);
    EXPECT_NEAR(point[1], 0.5, 1e-9);
    EXPECT_NEAR(point[2], 1.0, 1e-9);
    EXPECT_NEAR(std::hypot(point[0], point[1], point[2]), 2.0, 1e-9);
    // With y = 0.5 the circle gives x = √(3 - 0.25) = √2.75, the positive root.
    EXPECT_NEAR(point[0], std::sqrt(3.0 - 0.25), 1e-9);
    // The plane's normal must be ±z.
    EXPECT_NEAR(NB[2] * NB[2], 1.0, 1e-12);
    // Parallel surfaces never meet: no convergence.
    EntityPtr inner(Sphere(o, 1.0));
    double u1[2] = {0.3, 0.2}, u2[2] = {0.3, 0.2};
    // Concentric spheres of radii 2 and 1 never meet, so the refinement reports failure.
    EXPECT_EQ(ESSI_RefineOnPlane(sphere.get(), u1, u2, NA, NB, 1e-10, inner.get(), H, D, point), 0);
}

// The contact refinement gives up where no contact can be: concentric
// spheres have parallel normals with the gap along them everywhere, and a
// refinement kept in boxes stops once it leaves them. The parameters stay
// untouched then; kept in boxes that hold its path it converges as without.
TEST_F(KernelContactTest, ContactRefinementStopsWhereNoContactCanBe)
{
    const double o[3] = {0, 0, 0}, far[3] = {3, 0, 0};
    EntityPtr inner(Sphere(o, 1.0)), outer(Sphere(o, 2.0)), a(Sphere(o, 1.0)), b(Sphere(far, 2.0));
    struct Row {
        const char* name;
        SURFACE *A, *B;
        double start[4];
        // Only element 0 is tested for NaN; {nan} leaves the other three zero.
        std::array<double, 4> boxA, boxB; // NaN: no box
        int rc;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"concentric spheres", inner.get(), outer.get(), {0.3, 0.2, 0.3, 0.2}, {nan}, {nan}, 0},
        {"touching spheres in boxes holding the path", a.get(), b.get(), {0.1, 0.1, kPi - 0.1, -0.05},
         {-0.5, -0.5, 0.5, 0.5}, {kPi - 0.5, -0.5, kPi + 0.5, 0.5}, 1},
        {"touching spheres, A's box away from the contact", a.get(), b.get(), {0.1, 0.1, kPi - 0.1, -0.05},
         {0.09, 0.09, 0.11, 0.11}, {kPi - 0.5, -0.5, kPi + 0.5, 0.5}, 0},
    };
    for (const Row& row : rows) {
        double uvA[2] = {row.start[0], row.start[1]}, uvB[2] = {row.start[2], row.start[3]}, pA[3], pB[3];
        const double* boxA = std::isnan(row.boxA[0]) ? nullptr : row.boxA.data();
        const double* boxB = std::isnan(row.boxB[0]) ? nullptr : row.boxB.data();
        const int rc = ESSI_RefineContactWithin(uvB, pB, row.A, row.B, uvA, pA, 1e-10, 1e-10, boxA, boxB);
        EXPECT_EQ(rc, row.rc) << row.name;
        if (rc == 1) {
            const double contact[3] = {1, 0, 0};
            EXPECT_LT(Dist(pA, contact), 1e-9) << row.name;
            EXPECT_LT(Dist(pB, contact), 1e-9) << row.name;
        } else {
            // On failure the parameters must stay bitwise equal to the start.
            EXPECT_EQ(uvA[0], row.start[0]) << row.name;
            EXPECT_EQ(uvA[1], row.start[1]) << row.name;
            EXPECT_EQ(uvB[0], row.start[2]) << row.name;
            EXPECT_EQ(uvB[1], row.start[3]) << row.name;
        }
        // Without boxes the plain refinement must give the same result; after a failure it starts
        // again from the untouched start.
        if (!boxA && !boxB) {
            EXPECT_EQ(ESSI_RefineContact(uvB, pB, row.A, row.B, uvA, pA, 1e-10, 1e-10), row.rc) << row.name;
        }
    }
}

TEST_F(KernelContactTest, ContactBetweenTracePointsAndOnAStep)
{
    const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    EntityPtr a(Cylinder(1.0, o, z)), b(Cylinder(1.0, o, x));
    // Trace points on the branch through (0, 1, 0) along (1, 0, 1), either side of it.
    const double s = 1 / std::sqrt(2.0);
    auto pointAt = [&](double t, SSI_POINT& n) {
        std::memset(&n, 0, sizeof n);
        // (sin t, cos t, sin t) satisfies x² + y² = 1 and y² + z² = 1, so it lies on both
        // cylinders and passes (0, 1, 0) at t = 0.
        const double p[3] = {std::sin(t), std::cos(t), std::sin(t)};
        P3D_Copy(p, n.p);
        // The branch direction at t = 0 is kept for both points; -0.0 is just zero.
        const double tan[3] = {s, -0.0, s};
        P3D_Copy(tan, n.tan);
        UV(a.get(), p, n.uvA);
        UV(b.get(), p, n.uvB);
    };
    SSI_POINT n0, n1, out;
    // t = -0.05 and t = 0.04 lie on either side of the contact at t = 0.
    pointAt(-0.05, n0);
    pointAt(0.04, n1);
    std::memset(&out, 0, sizeof out);
    // Preset to a nonzero value so the test sees the call write 0 to sign.
    out.sign = 5.0;
    ASSERT_EQ(ESSI_FindContact(a.get(), b.get(), &n0, &n1, &out, 1e-10, 1e-10), 1);
    const double contact[3] = {0, 1, 0}, branch[3] = {s, 0, s};
    EXPECT_LT(Dist(out.p, contact), 1e-9);
    EXPECT_LT(Dist(out.tan, branch), 1e-9);
    EXPECT_EQ(out.sign, 0.0);

    // The same place seen from a walk: X on the step, A's u one period off.
    SSI_WALK walk{};
    walk.a = a.get();
    walk.b = b.get();
    walk.r[0] = 0.01;
    walk.r[1] = 0.1;
    walk.r[2] = 0.01;
    pointAt(-0.004, walk.n0);
    pointAt(0.003, walk.n1);
    for (double& e : walk.n0.tan) e = -e; // tracing the other way
    for (double& e : walk.n1.tan) e = -e;
    double uvA[2], uvB[2], dir[3];
    UV(a.get(), contact, uvA);
    UV(b.get(), contact, uvB);
    const double trueU = uvA[0];
    // Puts A's u one period off; the call must bring it back to the true value within 1e-12.
    uvA[0] += 1.0;
    ASSERT_EQ(ESSI_TangentialOnStep(&walk, contact, uvB, uvA, dir), 1);
    const double back[3] = {-s, 0, -s};
    // The walk's tangents were negated, so the direction must follow them to (-s, 0, -s).
    EXPECT_LT(Dist(dir, back), 1e-9);
    EXPECT_NEAR(uvA[0], trueU, 1e-12);
    // Off the step: 0.
    const double away[3] = {0, 1, 0.5};
    // This point does not lie on the step, so the call gives 0.
    EXPECT_EQ(ESSI_TangentialOnStep(&walk, away, uvB, uvA, dir), 0);
}

}  // namespace
