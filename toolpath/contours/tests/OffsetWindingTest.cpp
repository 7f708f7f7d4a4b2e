// Winding numbers about the raw chain of an offset: circles both ways at the heights where
// arcs split and joints lie, and, for round joins, the source's own winding at every
// point farther than d from the source (the offsets at distances up to d sweep only
// nearer points), by angle sums over the flattened source; and, for chains without
// crossings that close at every joint (which the loop offset judges by their area's sign
// alone), the face left of the loop formed winds once when it runs counter-clockwise and
// zero times when clockwise.
#include "CurveFixtures.h"
#include "LoopOracle.h"
#include "OffsetOracle.h"

#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/LoopChain.h"
#include "toolpath/contours/OffsetChain.h"
#include "toolpath/contours/OffsetWinding.h"
#include "toolpath/contours/SmartConst.h"
#include "toolpath/contours/SmartLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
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

std::vector<P> RegularPolygon(int n, double r)
{
    std::vector<P> poly;
    for (int i = 0; i < n; ++i)
        poly.push_back({r * std::cos(2 * kPi * i / n), r * std::sin(2 * kPi * i / n)});
    return poly;
}

// Whether every piece of the closed chain ends within kJoint of where the next starts.
bool JointsClose(CSmartCurve& c)
{
    for (CSmartSect* x = c.head; x; x = x->next) {
        double e[2], b[2];
        x->GetPoint(1, e);
        (x->next ? x->next : c.head)->GetPoint(0, b);
        if (!(std::hypot(e[0] - b[0], e[1] - b[1]) < smart::kJoint))
            return false;
    }
    return true;
}

TEST(OffsetWinding, SimpleChainsWindOnTheirLeftAsTheirAreaSays)
{
    struct Case {
        std::string label;
        std::vector<P> poly;
        double d;
    };
    std::mt19937 rng(640);
    std::vector<Case> cases = {
        {"square by 1", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
        {"regular 1000-gon by 1", RegularPolygon(1000, 50), 1},
        {"regular 1000-gon by 49", RegularPolygon(1000, 50), 49},
        {"regular 7-gon by 0.3", RegularPolygon(7, 2), 0.3},
        {"thin triangle by 0.01", {{0, 0}, {10, 0}, {0, 0.5}}, 0.01},
    };
    for (int k = 0; k < 6; ++k)
        cases.push_back({"star " + std::to_string(k), offsettest::Star(rng, {0, 0}, 10, 30, 40), 0.2});
    int simple = 0;
    for (const Case& c : cases)
        for (bool reversed : {false, true}) {
            const std::string label = c.label + (reversed ? " cw" : " ccw");
            std::vector<P> poly = c.poly;
            if (reversed)
                std::reverse(poly.begin(), poly.end());
            std::unique_ptr<CSmartCurve> src(curvetest::Polyline(poly, true));
            for (CSmartSect* s = src->head; s; s = s->next)
                s->DefineBox();
            DVN_CornerType corner{4, 165, 15};
            CSmartCurve pieces;
            smart::AppendOffsetChain(*src, c.d, corner, true, pieces);
            const smart::OffsetWinding w(*src, pieces);
            pieces.DefineBox(pieces.box, pieces.box + 2);
            if (pieces.AutoInters(0) != 0 || !JointsClose(pieces) || smart::WholeClosedRun(pieces) == 0)
                continue;
            ++simple;
            std::vector<CSmartLoop*> loops = smart::TakeChain(smart::FormLoopOfBoxed(pieces));
            ASSERT_EQ(loops.size(), 1u) << label;
            CSmartLoop* L = loops.front();
            const double hair = std::min(smart::kWindingHair, c.d * smart::kWindingHairOfD);
            const int left = L->area > 0 ? 1 : 0;
            EXPECT_TRUE(w.LeftFaceWinds(*L->contour, left, hair)) << label << " area " << L->area;
            EXPECT_FALSE(w.LeftFaceWinds(*L->contour, 1 - left, hair)) << label << " area " << L->area;
            // The source's own winding a little left of the middle of the loop's first
            // section (the offset stays within d of it), by the angle sum.
            double m[2], n[2];
            L->contour->head->GetPoint(0.5, m);
            L->contour->head->GetNormal(0.5, n);
            const double eps = std::min(1e-3, c.d / 10);
            const P q{m[0] + eps * n[0], m[1] + eps * n[1]};
            const int sourceSide = reversed ? 0 : 1;  // inward of ccw winds once; outward of cw zero times
            EXPECT_EQ(AngleSumWinding(poly, q), sourceSide) << label;
            EXPECT_EQ(left, sourceSide) << label;
            delete L;
        }
    EXPECT_GE(simple, 16);  // not vacuous: most rows give simple chains
}

}  // namespace
