/*
 * These tests check the 2D and 3D vector helpers against closed forms over sweeps of angles and
 * tables of bad input. They cover angles to the x axis and between vectors (with rounding at ±1
 * and tiny vectors), unit vectors with NaN, infinite and below-tolerance rows, and the 3D unit
 * vector compared bit for bit with a plain division. They also cover the perpendicular, rotation
 * and triple product, and n-component normalising, distance and swapping.
 */
#include "framework/numerak/Vector2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(Vector2D, AngleToXOverQuadrants)
{
    for (int k = 0; k < 16; ++k) {
        // The 0.01 offset keeps the sweep off the axes. All sixteen angles stay inside [0, 2π).
        const double angle = k * kPi / 8 + 0.01;
        const double v[2] = {3 * std::cos(angle), 3 * std::sin(angle)};
        EXPECT_NEAR(V2D_AngletoX(v), angle, 1e-12) << "k=" << k;
    }
    // The third column holds the expected angle.
    const double axes[][3] = {{1, 0, 0}, {0, 1, kPi / 2}, {-1, 0, kPi}, {0, -1, 1.5 * kPi}};
    for (const auto& r : axes)
        EXPECT_NEAR(V2D_AngletoX(r), r[2], 1e-15) << r[0] << "," << r[1];
    // A vector just below the x axis stays inside [0, 2 pi).
    const double below[2] = {1, -1e-300};
    EXPECT_LT(V2D_AngletoX(below), 2 * kPi);
    EXPECT_GE(V2D_AngletoX(below), 0.0);
    const double zero[2] = {0, 0}, nan[2] = {std::nan(""), 1};
    EXPECT_EQ(V2D_AngletoX(zero), 0.0);
    EXPECT_EQ(V2D_AngletoX(nan), 0.0);
}

TEST(Vector2D, UnsignedAngleBetweenVectors)
{
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            const double ai = i * kPi / 6 + 0.1, aj = j * kPi / 6 + 0.1;
            const double u[2] = {2 * std::cos(ai), 2 * std::sin(ai)};
            const double v[2] = {0.5 * std::cos(aj), 0.5 * std::sin(aj)};
            // remainder folds the difference into [-π, π], and fabs gives [0, π]. For example, i =
            // 0 and j = 11 give -11π/6 → π/6.
            double expected = std::fabs(std::remainder(ai - aj, 2 * kPi));
            // The lengths 2 and 0.5 show that magnitude does not matter. The unit-only variant is
            // held to a looser 1e-7.
            EXPECT_NEAR(V2D_GetAngle(u, v, 1e-6), expected, 1e-12) << i << "," << j;
            const double uu[2] = {std::cos(ai), std::sin(ai)}, vu[2] = {std::cos(aj), std::sin(aj)};
            EXPECT_NEAR(V2D_GetAngleUnit(uu, vu), expected, 1e-7) << i << "," << j;
        }
    }
    // Nearly opposite unit vectors whose dot product rounds below -1 still give pi.
    const double a[2] = {1, 0}, b[2] = {-1.0000000000000002, 0};
    EXPECT_DOUBLE_EQ(V2D_GetAngleUnit(a, b), kPi);
    const double tiny[2] = {1e-8, 0};
    // A length of 1e-8 is below the tolerance of 1e-6, so the angle is reported as 0.
    EXPECT_EQ(V2D_GetAngle(a, tiny, 1e-6), 0.0);

    const double x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, d[3] = {-1, 0, 1};
    EXPECT_NEAR(V3D_GetAngle(x, y, 1e-6), kPi / 2, 1e-15);
    // d is at 135° to x: cos = -1/√2 gives 3π/4.
    EXPECT_NEAR(V3D_GetAngle(x, d, 1e-6), 3 * kPi / 4, 1e-15);
}

TEST(Vector2D, UnitVectorsAndBadInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* label;
        double x, y, tol;
        int ok;
    } rows[] = {
        {"regular", 3, 4, 1e-6, 1},      {"zero", 0, 0, 1e-6, 0},     {"zero with tol 0", 0, 0, 0, 0},
        {"below tol", 1e-7, 0, 1e-6, 0}, {"NaN", nan, 1, 1e-6, 0},    {"infinite", inf, 1, 1e-6, 0},
        {"tiny above tol", 0, 1e-5, 1e-6, 1},
    };
    for (const Row& r : rows) {
        double v[2] = {r.x, r.y};
        EXPECT_EQ(V2D_Unit(v, r.tol), r.ok) << r.label;
        if (r.ok) {
            EXPECT_NEAR(std::hypot(v[0], v[1]), 1.0, 1e-15) << r.label;
        } else if (!std::isnan(r.x)) {
            EXPECT_EQ(v[0], r.x) << r.label;  // left as it was
        }
        // The same vector, with y moved to z, must give the same verdict in 3D.
        double v3[3] = {r.x, 0, r.y};
        EXPECT_EQ(V3D_Unit(v3, r.tol), r.ok) << r.label;
    }
    const double a[2] = {1, 1}, b[2] = {4, 5};
    double u[2] = {9, 9};
    // b - a = (3,4), length 5, gives (0.6, 0.8). Equal points fail and leave w unchanged.
    ASSERT_EQ(V2D_GenUnit(a, b, 1e-6, u), 1);
    EXPECT_NEAR(u[0], 0.6, 1e-15);
    EXPECT_NEAR(u[1], 0.8, 1e-15);
    double w[2] = {9, 9};
    EXPECT_EQ(V2D_GenUnit(a, a, 1e-6, w), 0);
    EXPECT_EQ(w[0], 9);
}

// The 3D unit vector divides two components in one instruction: each must
// still be the plain quotient by the length, bit for bit, at any magnitude
// (subnormal components included).
TEST(Vector2D, UnitVector3DIsThePlainQuotient)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    // Exponents from -1060 to 1000 reach subnormals and values whose squares overflow or
    // underflow.
    std::uniform_int_distribution<int> exponent(-1060, 1000);
    for (int trial = 0; trial < 20000; ++trial) {
        const int scale = exponent(rng);
        const double in[3] = {std::ldexp(mantissa(rng), scale), std::ldexp(mantissa(rng), scale - trial % 7),
                              trial % 5 == 0 ? -0.0 : std::ldexp(mantissa(rng), scale + trial % 3)};
        const double len = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
        double v[3] = {in[0], in[1], in[2]};
        const int ok = V3D_Unit(v, 0.0);
        // When the plain length overflows to infinity or underflows to 0, the call must fail and
        // leave the input unchanged.
        ASSERT_EQ(ok, std::isfinite(len) && len > 0.0 ? 1 : 0) << trial;
        for (int e = 0; e < 3; ++e) {
            const double want = ok ? in[e] / len : in[e];
            // memcmp compares bits, so signed zeros and last-bit rounding must both match exactly.
            ASSERT_EQ(std::memcmp(&v[e], &want, sizeof want), 0) << trial << " " << e << ": " << v[e] << " " << want;
        }
    }
}

TEST(Vector2D, PerpRotationAndTripleProduct)
{
    const double v[2] = {2, 1};
    double p[2], r[2];
    // The perpendicular of (2,1) is (-1,2), a quarter turn counter-clockwise.
    V2D_Perp(v, p);
    EXPECT_EQ(p[0], -1);
    EXPECT_EQ(p[1], 2);
    V2D_Rot(1.5707963267948966, v, r);
    EXPECT_NEAR(r[0], p[0], 1e-15);
    EXPECT_NEAR(r[1], p[1], 1e-15);
    double in[2] = {1, 0};
    // Input and output are the same array here.
    V2D_Rot(kPi, in, in);  // in place
    EXPECT_NEAR(in[0], -1, 1e-15);

    // On a counter-clockwise and a clockwise circle, (d x dd) x d points to the centre.
    for (double dir : {1.0, -1.0}) {
        const double th = 0.8;
        // At the circle point (cos θ, sin θ), d is the velocity times dir and dd = -(cos θ, sin θ)
        // in both directions. For dir = -1, both cross products flip sign, and the flips cancel.
        const double d[2] = {-dir * std::sin(th), dir * std::cos(th)};
        const double dd[2] = {-std::cos(th), -std::sin(th)};
        double c[2];
        V2D_XProduct(d, dd, d, c);
        ASSERT_EQ(V2D_Unit(c, 1e-6), 1);
        EXPECT_NEAR(c[0], -std::cos(th), 1e-12) << dir;
        EXPECT_NEAR(c[1], -std::sin(th), 1e-12) << dir;
    }
}

}  // namespace

TEST(VectorN, NormalizeAbsDistAndSwap)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the first n components count.
    double v[3] = {3, 4, 100};
    // Only the first 2 components are normalised, and v[2] stays 100.
    ASSERT_EQ(VEC_Normalize(v, 2), 1);
    EXPECT_NEAR(v[0], 0.6, 1e-15);
    EXPECT_NEAR(v[1], 0.8, 1e-15);
    EXPECT_EQ(v[2], 100);
    double zero[2] = {0, 0}, bad[2] = {nan, 1};
    EXPECT_EQ(VEC_Normalize(zero, 2), 0);
    EXPECT_EQ(VEC_Normalize(bad, 2), 0);
    EXPECT_EQ(bad[1], 1) << "left as it was";

    const double a[3] = {1, 2, 3}, b[3] = {1.5, -1, 10};
    // The result is the largest component difference, not their sum. Here max(0.5, 3) = 3, and
    // with z added, max(0.5, 3, 7) = 7.
    EXPECT_EQ(VEC_AbsDist(a, b, 2), 3.0) << "x and y only";
    EXPECT_EQ(VEC_AbsDist(a, b, 3), 7.0);
    const double c[3] = {nan, 0, 0};
    // NaN is checked in each argument position, since a max built on comparisons could otherwise
    // drop it.
    EXPECT_TRUE(std::isnan(VEC_AbsDist(c, b, 3)));
    EXPECT_TRUE(std::isnan(VEC_AbsDist(b, c, 3)));

    double p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
    V3D_Swap(p, q);
    EXPECT_EQ(p[2], 6);
    EXPECT_EQ(q[0], 1);
}
