// The one-arc test of patch pairs: pieces of a plane and of a cylinder lying
// across it (the lines x = ±r sin 0.15), and the partials' bounds it rests on.
#include "toolpath/surfkernel/PairArc.h"

#include "IntersectFixtures.h"
#include "KernelEntityFixtures.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace {

using intersectfix::CentredCylinder;
using intersectfix::CentredPlane;
using intersectfix::Motion;
using intersectfix::Placed;
using intersectfix::Turn;
using kernelfix::EntityPtr;

constexpr double kCrossing = 0.15;

// The cylinder of radius 1 about y, sunk so that its lowest line lies
// 1 - cos 0.15 under the plane z = 0.
SURFACE* SunkCylinder()
{
    const double x[3] = {1, 0, 0};
    return Placed(CentredCylinder(1, 1.5), Turn(x, std::numbers::pi / 2, 0, 0, std::cos(kCrossing)));
}

// The angle about the cylinder's axis (from straight down, towards +x) of
// the point at u, v = the middle.
double AngleAt(const SURFACE* s, double u, const double* box)
{
    double P[3];
    EXPECT_EQ(ESRF_EvalPoint(P, s, u, 0.5 * (box[1] + box[3])), 1);
    return std::atan2(P[0], std::cos(kCrossing) - P[2]);
}

// The parameter u where the angle is a, by bisection over the half of the
// box whose angles run from -pi/2 to pi/2 (the angle grows with u there, or
// falls; both are handled).
double ParameterOf(const SURFACE* s, const double* box, double a)
{
    // The lowest point first: the u of the smallest |angle| on a fine row.
    double best = box[0], least = HUGE_VAL;
    for (int i = 0; i <= 400; ++i) {
        const double u = box[0] + (box[2] - box[0]) * i / 400;
        const double x = std::fabs(AngleAt(s, u, box));
        if (x < least) {
            least = x;
            best = u;
        }
    }
    const double step = (box[2] - box[0]) / 400;
    double lo = best - 60 * step, hi = best + 60 * step;
    const bool rising = AngleAt(s, hi, box) > AngleAt(s, lo, box);
    for (int k = 0; k < 100; ++k) {
        const double mid = 0.5 * (lo + hi);
        ((AngleAt(s, mid, box) < a) == rising ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// A piece of the plane around the lines and pieces of the cylinder
// between two angles: one arc where the piece holds one line, refused
// where it holds both.
TEST(PairArcTest, OneArcWhereThePiecesHoldOneLine)
{
    EntityPtr plane(Placed(CentredPlane(2, 2), Motion())), cylinder(SunkCylinder());
    ASSERT_TRUE(plane && cylinder);
    double planeBox[4], box[4];
    ESRF_GetUVBox(plane.get(), planeBox);
    ESRF_GetUVBox(cylinder.get(), box);
    // The plane's middle: x in [-0.5, 0.5] (the lines at ±0.149).
    const double rectA[4] = {0.375, 0.25, 0.625, 0.75};
    struct Case {
        double from, to; // angles about the axis
        bool oneArc;
    };
    const Case cases[] = {
        {0.05, 0.3, true},   // one line, crossed at 0.15
        {-0.3, -0.05, true}, // the other
        {-0.3, 0.3, false},  // both lines
        {-0.05, 0.2, false}, // both lines, unevenly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("angles " + std::to_string(c.from) + " to " + std::to_string(c.to));
        double u0 = ParameterOf(cylinder.get(), box, c.from), u1 = ParameterOf(cylinder.get(), box, c.to);
        if (u0 > u1)
            std::swap(u0, u1);
        const double rectB[4] = {u0, box[1] + 0.25 * (box[3] - box[1]), u1, box[1] + 0.75 * (box[3] - box[1])};
        EXPECT_EQ(ssi::OneArc(plane.get(), rectA, cylinder.get(), rectB), c.oneArc);
    }
}

// The partials' bounds hold the partials evaluated on a grid of the
// rectangle, as positive multiples: the quick bounds (the partials
// themselves) and the tight ones (their directions, checked by the cross
// product with the evaluated partial staying inside the box's reach).
TEST(PairArcTest, PartialBoundsHoldThePartials)
{
    EntityPtr cylinder(SunkCylinder());
    ASSERT_TRUE(cylinder);
    double box[4];
    ESRF_GetUVBox(cylinder.get(), box);
    const double rect[4] = {box[0] + 0.6 * (box[2] - box[0]), box[1] + 0.2 * (box[3] - box[1]),
                            box[0] + 0.65 * (box[2] - box[0]), box[1] + 0.4 * (box[3] - box[1])};
    double Su[6], Sv[6], error = 0.0;
    ASSERT_EQ(ESSI_PatchPartials(cylinder.get(), rect, Su, Sv, 0, &error), 2);
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            const double u = rect[0] + (rect[2] - rect[0]) * i / 10, v = rect[1] + (rect[3] - rect[1]) * j / 10;
            double P[3], U[3], V[3];
            ASSERT_EQ(ESRF_EvalDeriv1(cylinder.get(), u, v, P, U, V), 1);
            for (int e = 0; e < 3; ++e) {
                EXPECT_GE(U[e], Su[e]);
                EXPECT_LE(U[e], Su[e + 3]);
                EXPECT_GE(V[e], Sv[e]);
                EXPECT_LE(V[e], Sv[e + 3]);
            }
        }
    // The tight boxes hold positive multiples: some multiple of each
    // evaluated partial lies in them, so no component's sign leaves them.
    ASSERT_NE(ESSI_PatchPartials(cylinder.get(), rect, Su, Sv, 1), 0);
    for (int i = 0; i <= 10; ++i) {
        const double u = rect[0] + (rect[2] - rect[0]) * i / 10, v = 0.5 * (rect[1] + rect[3]);
        double P[3], U[3], V[3];
        ASSERT_EQ(ESRF_EvalDeriv1(cylinder.get(), u, v, P, U, V), 1);
        for (int e = 0; e < 3; ++e) {
            EXPECT_TRUE(U[e] <= 0.0 || Su[e + 3] > 0.0);
            EXPECT_TRUE(U[e] >= 0.0 || Su[e] < 0.0);
            EXPECT_TRUE(V[e] <= 0.0 || Sv[e + 3] > 0.0);
            EXPECT_TRUE(V[e] >= 0.0 || Sv[e] < 0.0);
        }
    }
}


// The strict parameters by plain scalar interval arithmetic, one end at a
// time: the four products of two intervals' ends, their least and largest
// (std::min and std::max, as the test does), summed in the order of the
// coordinates from 0, clear of 0 by 16 ulps of the magnitudes' sum.
int PlainStrictParameters(const double* SuA, const double* SvA, const double* SuB, const double* SvB)
{
    struct Iv {
        double lo, hi;
    };
    auto mul = [](Iv a, Iv b) {
        const double p0 = a.lo * b.lo, p1 = a.lo * b.hi, p2 = a.hi * b.lo, p3 = a.hi * b.hi;
        return Iv{std::min(std::min(p0, p1), std::min(p2, p3)), std::max(std::max(p0, p1), std::max(p2, p3))};
    };
    auto mag = [](Iv a) { return std::max(std::fabs(a.lo), std::fabs(a.hi)); };
    auto at = [](const double* box, int e) { return Iv{box[e], box[e + 3]}; };
    auto keepsSign = [&](const double* x, const double* y, const double* z) {
        Iv sum{0.0, 0.0};
        double size = 0.0;
        for (int e = 0; e < 3; ++e) {
            const int i = (e + 1) % 3, j = (e + 2) % 3;
            const Iv p = mul(at(y, i), at(z, j)), q = mul(at(y, j), at(z, i));
            const Iv c{p.lo - q.hi, p.hi - q.lo};
            const Iv t = mul(at(x, e), c);
            sum = {sum.lo + t.lo, sum.hi + t.hi};
            size += mag(at(x, e)) * (mag(p) + mag(q));
        }
        const double slack = 16.0 * std::numeric_limits<double>::epsilon() * size;
        return sum.lo > slack || sum.hi < -slack;
    };
    return (keepsSign(SvA, SuB, SvB) ? 1 : 0) | (keepsSign(SuA, SuB, SvB) ? 2 : 0) |
           (keepsSign(SuA, SvA, SvB) ? 4 : 0) | (keepsSign(SuA, SvA, SuB) ? 8 : 0);
}

// StrictParameters gives the plain interval arithmetic's answer, bit for
// bit in every sign test: random boxes around random partials, of every
// width from a point to boxes across zero, and boxes with ends of either
// signed zero, infinite or NaN.
TEST(PairArcTest, StrictParametersAsPlainIntervals)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = {0.0, -0.0, inf, -inf, nan, 1e-300, -1e300};
    const double widths[] = {0.0, 1e-12, 1e-3, 0.3, 2.0};
    int counts[16] = {};
    for (int trial = 0; trial < 20000; ++trial) {
        double boxes[4][6];
        const double width = widths[trial % 5];
        for (auto& box : boxes)
            for (int e = 0; e < 3; ++e) {
                const double c = unit(rng), w = width * (0.5 + 0.5 * unit(rng));
                box[e] = c - w;
                box[e + 3] = c + w;
            }
        // Every seventh trial puts a special value at a random end.
        if (trial % 7 == 0)
            boxes[rng() % 4][rng() % 6] = specials[rng() % std::size(specials)];
        const int got = ssi::StrictParameters(boxes[0], boxes[1], boxes[2], boxes[3]);
        ASSERT_EQ(got, PlainStrictParameters(boxes[0], boxes[1], boxes[2], boxes[3])) << "trial " << trial;
        ++counts[got];
    }
    // Both answers occur for every parameter.
    for (int p = 0; p < 4; ++p) {
        int strict = 0;
        for (int k = 0; k < 16; ++k)
            strict += (k >> p & 1) ? counts[k] : 0;
        EXPECT_GT(strict, 0);
        EXPECT_LT(strict, 20000);
    }
}

} // namespace
