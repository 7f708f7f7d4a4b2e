// The branch beside a grazing seed: a plane parallel to a cylinder's axis
// cuts it in two lines 2 r sin t apart, crossing it at the angle t; from a
// seed on one line the other is found (on both surfaces, on the exact line),
// or, closer than r0 to the seed's line, reported as missed; planes crossing
// at a small angle have no second branch, nor has a cylinder whose second
// line lies out of reach.
#include "toolpath/surfkernel/TouchingSeeds.h"

#include "KernelEntityFixtures.h"
#include "framework/numerak/Point3D.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kernelfix::Dist;
using kernelfix::EntityPtr;
using ssi::Beside;

// The bilinear plane through (x, y, z) = corner + a·s + b·t, s, t in [0, 1].
surffix::SurfPtr Parallelogram(const double* corner, const double* a, const double* b)
{
    surffix::SurfPtr s(BSRF_Create(2, 2, 2, 2));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            for (int e = 0; e < 3; ++e)
                s->P[i][j][e] = corner[e] + i * a[e] + j * b[e];
            s->P[i][j][3] = 1.0;
        }
    return s;
}

// The plane y = c over x in [-1, 1], z in [0, 2], turned about the line
// x = 0, y = c by angle.
surffix::SurfPtr Wall(double c, double angle = 0.0)
{
    const double corner[3] = {-std::cos(angle), c - std::sin(angle), 0.0};
    const double a[3] = {2.0 * std::cos(angle), 2.0 * std::sin(angle), 0.0}, b[3] = {0.0, 0.0, 2.0};
    return Parallelogram(corner, a, b);
}

struct BesideRow {
    std::string label;
    surffix::SurfPtr a, b;
    double seed[3];
    double reach;
    Beside expected;
    double other[3];  // a point of the other line (found rows)
    double crossing;  // the angle at which the surfaces cross
};

// The cylinder of radius r about the z axis from z = 0 to 2 and the wall
// that cuts it in the lines x = ±r sin t, y = r cos t; the seed on the line
// x = r sin t at height z.
BesideRow Sunk(double r, double t, double reach, Beside expected, double z = 1.0)
{
    const double x = r * std::sin(t), y = r * std::cos(t);
    return {"cylinder of radius " + std::to_string(r) + " cut at " + std::to_string(t) + " rad, seed at z " +
                std::to_string(z),
            Wall(y),
            surffix::Cylinder(r, 2.0),
            {x, y, z},
            reach,
            expected,
            {-x, y, z},
            t};
}

TEST(TouchingSeeds, BranchBesideAGrazingSeed)
{
    BesideRow rows[] = {
        Sunk(0.25, 0.004, 0.05, Beside::kFound),
        Sunk(1.0, 0.002, 0.05, Beside::kFound),
        Sunk(4.0, 0.001, 0.05, Beside::kFound),
        // On the edges of both surfaces.
        Sunk(1.0, 0.002, 0.05, Beside::kFound, 0.0),
        Sunk(1.0, 0.002, 0.05, Beside::kFound, 2.0),
        // 0.0002 apart, closer than r0.
        Sunk(0.05, 0.002, 0.05, Beside::kMissed),
        // 0.8 apart, beyond the reach.
        Sunk(100.0, 0.004, 0.05, Beside::kNone),
        {"walls crossing at 0.004 rad", Wall(0.5), Wall(0.5, 0.004), {0.0, 0.5, 1.0}, 0.05, Beside::kNone, {}, 0.004},
    };
    for (BesideRow& row : rows) {
        SCOPED_TRACE(row.label);
        ESSI_ResetKernelState();
        const double eps = ESSI_GetPointTol();
        EntityPtr A(ESRF_NewNurbs(BSRF_Clone(row.a.get())));
        EntityPtr B(ESRF_NewNurbs(BSRF_Clone(row.b.get())));
        SURFACE* a = static_cast<SURFACE*>(A.get());
        SURFACE* b = static_cast<SURFACE*>(B.get());
        ssi::BranchPoint seed;
        P3D_Copy(row.seed, seed.point);
        double foot[3];
        seed.uvA[0] = seed.uvA[1] = seed.uvB[0] = seed.uvB[1] = 0.5;
        ASSERT_EQ(ESRF_ProjectPoint(&seed.uvA[0], &seed.uvA[1], foot, a, row.seed), 1);
        ASSERT_LT(Dist(foot, row.seed), eps);
        ASSERT_EQ(ESRF_ProjectPoint(&seed.uvB[0], &seed.uvB[1], foot, b, row.seed), 1);
        ASSERT_LT(Dist(foot, row.seed), eps);
        ssi::SeedEval at;
        ASSERT_TRUE(ssi::EvalSeed(a, seed.uvA, b, seed.uvB, ssi::SeedEval{}, at));
        ssi::BranchPoint beside;
        const Beside got = ssi::BranchBeside(a, b, seed, at, row.reach, &beside);
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(row.expected));
        if (got != Beside::kFound || row.expected != Beside::kFound)
            continue;
        double PA[3], PB[3];
        ASSERT_EQ(ESRF_EvalPoint(PA, a, beside.uvA[0], beside.uvA[1]), 1);
        ASSERT_EQ(ESRF_EvalPoint(PB, b, beside.uvB[0], beside.uvB[1]), 1);
        EXPECT_LT(Dist(PA, beside.point), eps);
        EXPECT_LT(Dist(PB, beside.point), eps);
        // Points within eps of both surfaces lie within eps / sin t of their
        // line, across it; the other line runs along z.
        const double across = std::hypot(beside.point[0] - row.other[0], beside.point[1] - row.other[1]);
        EXPECT_LT(across, eps / std::sin(row.crossing));
    }
}

} // namespace
