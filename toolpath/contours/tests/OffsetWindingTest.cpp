// Winding numbers about the raw chain of an offset: circles both ways at the heights where
// arcs split and joints lie, and, for round joins, the source's own winding at every
// point farther than d from the source (the offsets at distances up to d sweep only
// nearer points), by angle sums over the flattened source.
#include "CurveFixtures.h"
#include "LoopOracle.h"
#include "OffsetOracle.h"

#include "toolpath/contours/OffsetChain.h"
#include "toolpath/contours/OffsetWinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace {

using curvetest::P;
constexpr double kPi = std::numbers::pi;

// The winding number of a closed polygon about p by the sum of the angles its edges subtend.
int AngleSumWinding(const std::vector<P>& poly, const P& p)
{
    double sum = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % poly.size()];
        sum += std::atan2((a[0] - p[0]) * (b[1] - p[1]) - (a[1] - p[1]) * (b[0] - p[0]),
                          (a[0] - p[0]) * (b[0] - p[0]) + (a[1] - p[1]) * (b[1] - p[1]));
    }
    return static_cast<int>(std::lround(sum / (2 * kPi)));
}

TEST(OffsetWinding, CirclesBothWaysAtSplitAndJointHeights)
{
    // A circle of radius 5 about (1, 2) as one full arc, and as two half arcs, either way;
    // offset inward by 1 with round joins: the chain is the circle of radius 4 (ccw) or 6 (cw).
    for (bool ccw : {true, false})
        for (int parts : {1, 2}) {
            const std::string label = std::string(ccw ? "ccw" : "cw") + " in " + std::to_string(parts);
            const double c[2] = {1, 2};
            CSmartCurve src;
            for (int k = 0; k < parts; ++k) {
                const double a0 = 2 * kPi * k / parts, a1 = 2 * kPi * (k + 1) / parts;
                src.AddSect(ccw ? new CSmartArc(c, 5, a0, a1) : new CSmartArc(c, 5, 2 * kPi - a0, 2 * kPi - a1));
            }
            DVN_CornerType corner{4, 165, 15};
            CSmartCurve pieces;
            smart::AppendOffsetChain(src, 1, corner, true, pieces);
            const smart::OffsetWinding w(src, pieces);
            const double r = ccw ? 4 : 6;
            const int inside = ccw ? 1 : -1;
            // Heights of the top, bottom and middle of the circle, just inside and outside.
            for (double y : {2 + r, 2 - r, 2.0, 2 + r - 1e-9, 2 - r + 1e-9})
                for (double x : {1 - r - 1e-3, 1.0, 1 + r + 1e-3, -100.0, 100.0}) {
                    const P p{x, y};
                    const double dist = std::hypot(x - 1, y - 2);
                    const int expected = dist < r - 1e-6 ? inside : 0;
                    if (std::fabs(dist - r) < 1e-6)
                        continue;  // on the chain: either count is right
                    EXPECT_EQ(w.Winding(p.data()), expected) << label << " at (" << x << ", " << y << ")";
                }
        }
}

TEST(OffsetWinding, RoundOffsetsWindAsTheSourceBeyondD)
{
    std::mt19937 rng(64);
    int far = 0;
    for (int trial = 0; trial < 20; ++trial)
        for (bool reversed : {false, true}) {
            std::vector<P> poly = offsettest::Star(rng, {0, 0}, 10, 30, 40);
            if (reversed)
                std::reverse(poly.begin(), poly.end());
            CSmartCurve* src = curvetest::Polyline(poly, true);
            const double d = trial % 2 ? 1.5 : 6;
            DVN_CornerType corner{4, 165, 15};
            CSmartCurve pieces;
            smart::AppendOffsetChain(*src, d, corner, true, pieces);
            const smart::OffsetWinding w(*src, pieces);
            std::uniform_real_distribution<double> u(-45, 45);
            for (int i = 0; i < 400; ++i) {
                const P p{u(rng), u(rng)};
                if (offsettest::PolyDist(p, poly) < d + 1e-6)
                    continue;
                ++far;
                EXPECT_EQ(w.Winding(p.data()), AngleSumWinding(poly, p))
                    << "trial " << trial << (reversed ? " cw" : " ccw") << " d " << d << " at (" << p[0] << ", " << p[1] << ")";
            }
            delete src;
        }
    EXPECT_GT(far, 4000);  // not vacuous
}

}  // namespace
