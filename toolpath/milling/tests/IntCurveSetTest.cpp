// Curve sets: the section profile against the brute-force upper envelope, thinning,
// splitting at x, covered curves, scan-line arrays, ramp entries and zigzag steps.
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/SmartCurve.h"
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/milling/IntCurveSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

using P2 = std::array<double, 2>;

// Builds a curve by feeding each (u, v) pair to CurveAppendPoint in order. The height defaults to
// 0.
std::unique_ptr<SIntCurve> MakeCurve(const std::vector<P2>& pts, double height = 0)
{
    auto c = std::make_unique<SIntCurve>();
    c->height = height;
    for (const P2& p : pts)
        CurveAppendPoint(p.data(), *c);
    return c;
}

// Walks the first → next chain and collects each point's (u, v). An empty curve gives an empty
// vector.
std::vector<P2> PointsOf(const SIntCurve& c)
{
    std::vector<P2> out;
    for (const SCurvePoint* p = c.first; p; p = p->next)
        out.push_back({p->u, p->v});
    return out;
}

// Distance from p to the nearest segment of the polyline. With fewer than two points there is no
// segment, and the 1e300 start value is returned.
double DistToPolyline(const P2& p, const std::vector<P2>& pl)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < pl.size(); ++i)
        best = std::min(best, PointSegmentDistance(p.data(), pl[i].data(), pl[i + 1].data()));
    return best;
}

// Height of the profile at x (the upper of left and right at a node); no height
// outside it or in a gap.
double ProfileAt(const SProfile& prof, double x)
{
    // Between nodes, interpolates from the left node's zr to the right node's zl. For example, zr
    // 1 at x = 0 and zl 3 at x = 10 give 2 at x = 5. A height at or below −1e11 on either side
    // marks a gap, which returns −1e12, the same as outside the profile.
    for (const SProfileNode* n = prof.head; n; n = n->next) {
        if (n->x == x)
            return std::max(n->zl, n->zr);
        if (n->next && n->x < x && x < n->next->x) {
            if (n->zr <= -1e11 || n->next->zl <= -1e11)
                return -1e12;
            return n->zr + (x - n->x) / (n->next->x - n->x) * (n->next->zl - n->zr);
        }
    }
    return -1e12;
}

// Brute force: the highest segment over x.
double EnvelopeAt(const std::vector<std::array<double, 4>>& segs, double x)
{
    // −1e12 where no segment covers x. t is measured from s[0], so the direction of a segment does
    // not matter. A vertical segment (u0 == u1) counts with its higher end; for example, (5,
    // 1)–(5, 0) gives 1 at x = 5.
    double best = -1e12;
    for (const auto& s : segs) {
        const double u0 = std::min(s[0], s[2]), u1 = std::max(s[0], s[2]);
        if (x < u0 || x > u1)
            continue;
        const double t = u1 > u0 ? (x - s[0]) / (s[2] - s[0]) : 0;
        best = std::max(best, u1 > u0 ? s[1] + t * (s[3] - s[1]) : std::max(s[1], s[3]));
    }
    return best;
}

TEST(IntCurveSet, ProfileRows)
{
    {
        // One segment at height 1 gives two nodes. Building a second, lower set into the same
        // profile keeps both nodes at height 1, so the lower segment under it adds nothing.
        SCOPED_TRACE("one horizontal segment, then a lower one inside it");
        CIntLineSet set;
        const double a[2] = {0, 1}, b[2] = {10, 1}, c[2] = {2, 0.5}, d[2] = {6, 0.2};
        LineSetAddSegment(set, a, b, nullptr);
        SProfile prof;
        ProfileBuild(set, prof);
        ASSERT_EQ(prof.count, 2);
        EXPECT_EQ(prof.head->zr, 1);
        EXPECT_EQ(prof.tail->zl, 1);
        CIntLineSet lower;
        LineSetAddSegment(lower, c, d, nullptr);
        ProfileBuild(lower, prof);
        ASSERT_EQ(prof.count, 2);
        EXPECT_EQ(prof.head->zr, 1);
        EXPECT_EQ(prof.tail->zl, 1);
    }
    // A slot between two plateaus at height 1 down to 0, width w.
    const auto slot = [](double w, CIntCurveSet& out) {
        CIntLineSet set;
        const std::vector<std::array<double, 4>> segs = {
            {0, 1, 5, 1}, {5, 0, 5 + w, 0}, {5 + w, 1, 10, 1}, {5, 1, 5, 0}, {5 + w, 0, 5 + w, 1}};
        for (const auto& s : segs) {
            const double a[2] = {s[0], s[1]}, b[2] = {s[2], s[3]};
            LineSetAddSegment(set, a, b, nullptr);
        }
        SProfile prof;
        ProfileBuild(set, prof);
        ProfileToCurves(out, 0.5, prof);
    };
    {
        SCOPED_TRACE("slot of 0.05 is bridged");
        CIntCurveSet out;
        slot(0.05, out);
        ASSERT_EQ(out.count, 1);
        // A bridged slot leaves every point of the single curve at the plateau height of 1.
        for (const P2& p : PointsOf(*out.first))
            EXPECT_NEAR(p[1], 1, 1e-9);
    }
    {
        SCOPED_TRACE("slot of 0.5 below the bottom splits the curve");
        CIntCurveSet out;
        slot(0.5, out);
        EXPECT_EQ(out.count, 2);
    }
    {
        SCOPED_TRACE("a curve shorter than 0.1 in x is dropped");
        CIntLineSet set;
        const double a[2] = {0, 1}, b[2] = {0.08, 1};
        LineSetAddSegment(set, a, b, nullptr);
        SProfile prof;
        ProfileBuild(set, prof);
        CIntCurveSet out;
        ProfileToCurves(out, 0, prof);
        EXPECT_EQ(out.count, 0);
    }
}

TEST(IntCurveSet, ProfileMatchesUpperEnvelope)
{
    // Fixed seed, so every run sees the same 30 random layouts.
    std::mt19937 rng(3);
    int checked = 0;
    for (int round = 0; round < 30; ++round) {
        // A connected chain over [0, 10] and loose segments above and below it; ends on
        // a 0.05 grid, slopes at most 0.5.
        std::uniform_int_distribution<int> cell(0, 200);
        std::uniform_real_distribution<double> slope(-0.5, 0.5), h(-1, 1);
        std::vector<std::array<double, 4>> segs;
        double x = 0, z = 0;
        while (x < 10) {
            // Steps of 0.05 × (1 to 20), that is 0.05 to 1.0, clamped at 10. The chain is
            // therefore connected over [0, 10] with every end on the 0.05 grid.
            const double nx = std::min(10.0, x + 0.05 * (1 + rng() % 20));
            const double nz = z + slope(rng) * (nx - x);
            segs.push_back({x, z, nx, nz});
            x = nx, z = nz;
        }
        for (int i = 0; i < 25; ++i) {
            // Starts run from 0 to 10 on the grid and lengths from 0.1 to 2.05, clamped at 10. A
            // segment starting at 10 has zero length and is skipped.
            const double u0 = 0.05 * cell(rng), u1 = std::min(10.0, u0 + 0.05 * (2 + rng() % 40));
            if (u1 <= u0)
                continue;
            const double v0 = h(rng);
            const double s[4] = {u0, v0, u1, v0 + slope(rng) * (u1 - u0)};
            // Half the loose segments are stored right to left, so the profile must not depend on
            // segment direction.
            if (rng() % 2)
                segs.push_back({s[0], s[1], s[2], s[3]});
            else
                segs.push_back({s[2], s[3], s[0], s[1]});
        }
        // Shuffled so that insertion order differs from the left-to-right order.
        std::shuffle(segs.begin(), segs.end(), rng);
        CIntLineSet set;
        for (const auto& s : segs) {
            const double a[2] = {s[0], s[1]}, b[2] = {s[2], s[3]};
            LineSetAddSegment(set, a, b, nullptr);
        }
        SProfile prof;
        ProfileBuild(set, prof);
        std::vector<double> ends;
        for (const auto& s : segs)
            ends.push_back(s[0]), ends.push_back(s[2]);
        // Samples within 0.02 of any segment end are skipped, since steps and kinks there would
        // make a point comparison meaningless.
        const auto nearEnd = [&](double x) {
            for (double e : ends)
                if (std::fabs(x - e) < 0.02)
                    return true;
            return false;
        };
        // 10001 samples at spacing 0.001 over [0, 10]; the profile must match the brute-force
        // envelope within 0.01.
        for (int i = 0; i <= 10000; ++i) {
            const double x = i * 0.001;
            if (nearEnd(x))
                continue;
            ASSERT_NEAR(ProfileAt(prof, x), EnvelopeAt(segs, x), 0.01) << "round " << round << " x " << x;
            ++checked;
        }
        // The curves never pass below the envelope by more than 0.01, nor above it by more
        // than a step or slot they smooth over (0.1); every curve point lies on the envelope near it.
        CIntCurveSet curves;
        // −100 lies below every height these segments can reach. The chain drifts at most 5 and
        // the loose segments stay within about ±2.1, so nothing is cut away.
        ProfileToCurves(curves, -100, prof);
        std::vector<std::vector<P2>> polys;
        for (const SIntCurve* c = curves.first; c; c = c->next)
            polys.push_back(PointsOf(*c));
        for (int i = 0; i <= 1000; ++i) {
            const double x = i * 0.01;
            if (nearEnd(x))
                continue;
            // hmax is the highest curve over x, interpolated only on segments with increasing u.
            // It stays −1e300 if no curve covers x.
            double hmax = -1e300;
            for (const auto& pl : polys)
                for (size_t k = 0; k + 1 < pl.size(); ++k)
                    if (pl[k][0] <= x && x <= pl[k + 1][0] && pl[k + 1][0] > pl[k][0])
                        hmax = std::max(hmax, pl[k][1] + (x - pl[k][0]) / (pl[k + 1][0] - pl[k][0]) * (pl[k + 1][1] - pl[k][1]));
            const double e = EnvelopeAt(segs, x);
            ASSERT_GE(hmax, e - 0.012) << "round " << round << " x " << x;
            // Slots narrower than 0.1 are bridged at the height beside them.
            double near = e;
            // near is the highest envelope value within ±0.1 of x, sampled every 0.005. This lets
            // bridged slots and steps sit above the envelope at x.
            for (double dx = -0.1; dx <= 0.1; dx += 0.005)
                near = std::max(near, EnvelopeAt(segs, std::clamp(x + dx, 0.0, 10.0)));
            ASSERT_LE(hmax, near + 0.112) << "round " << round << " x " << x;
        }
        // Each curve point must lie between the lowest and highest envelope value within ±0.02 of
        // its u, with 0.01 of slack.
        for (const auto& pl : polys)
            for (const P2& p : pl) {
                double lo = 1e300, hi = -1e300;
                for (double dx = -0.02; dx <= 0.02; dx += 0.001) {
                    const double e = EnvelopeAt(segs, std::clamp(p[0] + dx, 0.0, 10.0));
                    lo = std::min(lo, e), hi = std::max(hi, e);
                }
                EXPECT_GE(p[1], lo - 0.01) << "round " << round << " x " << p[0];
                EXPECT_LE(p[1], hi + 0.01) << "round " << round << " x " << p[0];
            }
    }
    // Guards against the end skipping removing almost all samples: at least 100000 of the 30 ×
    // 10001 samples must have been checked.
    EXPECT_GT(checked, 100000);
}

TEST(IntCurveSet, ThinKeepsRemovedPointsWithinTol)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 0.02);
    for (int closed = 0; closed < 2; ++closed)
        for (double tol : {0.01, 0.05, 0.2}) {
            std::vector<P2> pts;
            for (int i = 0; i < 400; ++i) {
                const double t = 2 * M_PI * i / 400;
                // A noisy figure-eight of 400 points; the noise standard deviation of 0.02 sits
                // between the smallest tolerance and the larger ones.
                pts.push_back({5 * std::cos(t) + noise(rng), 3 * std::sin(2 * t) + noise(rng)});
            }
            if (closed)
                pts.push_back(pts.front());
            // A spike that runs back along its own line: on the chord's line but not near it.
            pts.insert(pts.begin() + 100, {pts[99][0] + 1, pts[99][1]});
            // After the first insert, pts[99] is unchanged, so the spike goes from pts[99] out by
            // 1 in u and returns to a copy of pts[99].
            pts.insert(pts.begin() + 101, pts[99]);
            auto c = MakeCurve(pts);
            CurveThin(*c, closed, tol);
            const std::vector<P2> kept = PointsOf(*c);
            // Above the noise level, thinning must remove more than half the points. At 0.01 only
            // the distance bound is checked.
            if (tol > 0.02) {
                EXPECT_LT(kept.size(), pts.size() / 2) << tol;
            }
            // Every original point, including the spike tip, must stay within tol of the kept
            // polyline.
            for (const P2& p : pts)
                ASSERT_LE(DistToPolyline(p, kept), tol + 1e-12) << "closed " << closed << " tol " << tol;
            // A closed curve must stay closed; an open curve must keep both its end points
            // exactly.
            if (closed) {
                EXPECT_EQ(kept.front(), kept.back());
            } else {
                EXPECT_EQ(kept.front(), pts.front());
                EXPECT_EQ(kept.back(), pts.back());
            }
        }
}

TEST(IntCurveSet, SplitAtX)
{
    const std::vector<P2> pts = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    // Both x values lie outside [0, 3]: no split, nullptr, and the curve is left as it was.
    for (double x : {-0.5, 3.2}) {
        auto c = MakeCurve(pts);
        EXPECT_EQ(CurveSplitAtX(0, x, *c), nullptr) << x;
        EXPECT_EQ(PointsOf(*c), pts) << x;
    }
    auto c = MakeCurve(pts);
    // Both 1.49 here and 1.51 below cut at u = 1.5, where v is 1 − 0.5 = 0.5. The returned front
    // runs from the cut back to the first point, and the curve keeps the cut onward.
    auto front = CurveSplitAtX(0, 1.49, *c);
    ASSERT_NE(front, nullptr);
    // Cut at 1.5: v interpolated on (1, 1)-(2, 0).
    EXPECT_EQ(PointsOf(*front), (std::vector<P2>{{1.5, 0.5}, {1, 1}, {0, 0}}));
    EXPECT_EQ(PointsOf(*c), (std::vector<P2>{{1.5, 0.5}, {2, 0}, {3, 1}}));
    auto d = MakeCurve(pts);
    front = CurveSplitAtX(1, 1.51, *d);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(PointsOf(*front).front(), (P2{1.5, 0.5}));
}

TEST(IntCurveSet, DropCoveredCancelsCoincidentPairs)
{
    const std::vector<P2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    std::vector<P2> shifted;
    for (P2 p : square)
        shifted.push_back({p[0] + 0.03, p[1] - 0.02});
    std::vector<P2> far;
    for (P2 p : square)
        far.push_back({p[0] + 10, p[1]});
    CIntCurveSet set;
    CurveSetAppend(set, MakeCurve(square, 5));
    CurveSetAppend(set, MakeCurve(far, 5));
    CurveSetAppend(set, MakeCurve(shifted, 5.005));
    CurveSetAppend(set, MakeCurve(square, 7));  // same shape, other height: stays
    CurveSetDropCovered(set);
    // What remains is the far square, whose second point has u = 10 + 4 = 14, followed by the
    // square at height 7.
    ASSERT_EQ(set.count, 2);
    EXPECT_EQ(PointsOf(*set.first)[1][0], 14);
    EXPECT_EQ(set.last->height, 7);
}

TEST(IntCurveSet, LineArrayByStep)
{
    // Each row gives the return value, the line count and the spacing d between heights starting
    // at y0. For example, step 2 over [0, 5] gives 3 lines with d = 5 / 3, at 0, 1.667 and 3.333.
    // The row with 5.00005 gives d = 5.00005 / 5 = 1.00001.
    const struct Row {
        const char* label;
        double step, y0, y1;
        int ok, count;
        double d;
    } rows[] = {
        {"even", 1, 0, 5, 1, 5, 1},
        {"rounded up", 2, 0, 5, 1, 3, 5.0 / 3},
        {"just over by rounding", 1, 0, 5.00005, 1, 5, 1.00001},
        {"empty range", 1, 2, 2, 1, 1, 0},
        {"reversed range", 1, 5, 0, 0, 0, 0},
        {"zero step", 0, 0, 5, 0, 0, 0},
        {"negative step", -1, 0, 5, 0, 0, 0},
        {"count beyond int", 1e-12, 0, 1e6, 0, 0, 0},
        {"NaN step", NAN, 0, 5, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SLineArray arr;
        const double range[2] = {r.y0, r.y1};
        ASSERT_EQ(LineArrayByStep(arr, r.step, range), r.ok) << r.label;
        ASSERT_EQ(arr.count, r.count) << r.label;
        for (int i = 0; i < arr.count; ++i)
            EXPECT_NEAR(arr.sets[i]->height, r.y0 + i * r.d, 1e-9) << r.label;
    }
}

TEST(IntCurveSet, RampEntryLengthAndHeights)
{
    // Closed 10 x 10 square at height 2, ramp 15 long rising 1.
    auto c = MakeCurve({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 2);
    // A ramp of length 15 from (0, 0) runs through (10, 0) and ends 5 up the right side. It drops
    // from height 3 to 2, linear in length; for example, the corner is at 2 + 1 − 10/15 ≈ 2.333.
    auto ramp = CurveRampEntry(*c, 15, 1);
    ASSERT_NE(ramp, nullptr);
    ASSERT_EQ(ramp->PointCount(), 3);
    double len = 0;
    for (int i = 0; i < ramp->PointCount(); ++i) {
        if (i)
            len += std::hypot(ramp->points[i][0] - ramp->points[i - 1][0], ramp->points[i][1] - ramp->points[i - 1][1]);
        EXPECT_NEAR(ramp->points[i][2], 2 + (1 - len / 15), 1e-12) << i;
    }
    EXPECT_NEAR(len, 15, 1e-12);
    // The curve now starts where the ramp ends and is still the closed square.
    const std::vector<P2> rest = PointsOf(*c);
    EXPECT_EQ(rest.front(), (P2{10, 5}));
    EXPECT_EQ(rest.back(), rest.front());
    // The rest is (10, 5), (10, 10), (0, 10), (0, 0), (10, 0), (10, 5): the start point is
    // repeated to close the curve.
    EXPECT_EQ(rest.size(), 6u);
    EXPECT_EQ(CurveRampEntry(*c, 0, 1), nullptr);
}

TEST(IntCurveSet, NextZigZagLimits)
{
    // Three curves along u on the next scan line.
    const auto build = [](CIntCurveSet& set) {
        CurveSetAppend(set, MakeCurve({{0, 0}, {3, 0}}));
        CurveSetAppend(set, MakeCurve({{3.5, 0.2}, {8, 0.2}}));
        CurveSetAppend(set, MakeCurve({{4, 0}, {12, 0}}));
    };
    const struct Row {
        const char* label;
        double last[2];
        double dx, dv;
        int reverse;
        double box[4];
        double wantFirstU;  // NaN: none
    } rows[] = {
        {"nearest start fits", {3.45, 0.2}, 1, 1, 0, {-1e12, 0, 1e12, 0}, 3.5},
        {"too far in u", {20, 0}, 0.5, 1, 0, {-1e12, 0, 1e12, 0}, NAN},
        {"too far in v, neighbours too", {3.5, 1.5}, 1, 0.1, 0, {-1e12, 0, 1e12, 0}, NAN},
        {"nearest too far in v: next neighbour", {3.6, 0}, 1, 0.1, 0, {-1e12, 0, 1e12, 0}, 4},
        {"neighbour right of the box", {3.6, 0}, 1, 0.1, 0, {-1e12, 0, 11, 0}, NAN},
        {"reverse takes the end, turns it", {8.1, 0.1}, 1, 1, 1, {-1e12, 0, 1e12, 0}, 8},
    };
    for (const Row& r : rows) {
        // The set is rebuilt for each row, since a call may turn a curve round.
        CIntCurveSet set;
        build(set);
        const double limits[2] = {r.dx, r.dv};
        double last[2] = {r.last[0], r.last[1]}, box[4] = {r.box[0], r.box[1], r.box[2], r.box[3]};
        SIntCurve* c = CurveSetNextZigZag(set, limits, last, box, r.reverse);
        if (std::isnan(r.wantFirstU)) {
            EXPECT_EQ(c, nullptr) << r.label;
            continue;
        }
        ASSERT_NE(c, nullptr) << r.label;
        EXPECT_EQ(c->first->u, r.wantFirstU) << r.label;
        // last is updated to the end of the returned curve.
        EXPECT_EQ(last[0], c->last->u) << r.label;
    }
}

TEST(IntCurveSet, RestartNearestAndSortByHeight)
{
    auto c = MakeCurve({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    const double p[2] = {4, -1};
    // The foot of (4, −1) on the bottom edge is (4, 0), at distance 1. The closed curve restarts
    // there and repeats it at the end, going from 5 to 6 points.
    EXPECT_DOUBLE_EQ(CurveRestartNearest(p, *c), 1);
    EXPECT_EQ(PointsOf(*c), (std::vector<P2>{{4, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {4, 0}}));
    const double q[2] = {10.2, 10.1};  // at a corner: the later segment's start
    CurveRestartNearest(q, *c);
    EXPECT_EQ(PointsOf(*c).front(), (P2{10, 10}));

    CIntCurveSet set;
    for (double h : {1.0, 3.0, 2.0, 3.0})
        CurveSetAppend(set, MakeCurve({{h, 0}, {h, 1}}, h));
    SIntCurve* second3 = set.last;
    // Sorted from high to low. The second curve of height 3, appended last, comes before the
    // first, so among equal heights the later curve goes first.
    CurveSetSortByHeight(set);
    std::vector<double> hs;
    for (SIntCurve* k = set.first; k; k = k->next)
        hs.push_back(k->height);
    EXPECT_EQ(hs, (std::vector<double>{3, 3, 2, 1}));
    EXPECT_EQ(set.first, second3);
}

}  // namespace

namespace {

TEST(IntCurveSet, LoopsRoundTrip)
{
    // A square and a circle of 200 points become loops (the circle fitted with arcs) and
    // come back as points within the fitting tolerance of the originals, and the other way.
    std::vector<P2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    std::vector<P2> circle;
    for (int i = 0; i <= 200; ++i)
        circle.push_back({30 + 5 * std::cos(2 * M_PI * i / 200), 5 + 5 * std::sin(2 * M_PI * i / 200)});
    circle.back() = circle.front();
    CIntCurveSet set;
    set.height = 4;
    CurveSetAppend(set, MakeCurve(square, 4));
    CurveSetAppend(set, MakeCurve(circle, 4));
    // Fitting tolerances: 0.01 in distance and the cosine of 10 degrees.
    const double tol[2] = {0.01, std::cos(10 * M_PI / 180)};
    CSmartLoop* loops = CurveSetToLoops(set, tol);
    // Conversion empties the set and returns the loops as a chain, which is deleted once the
    // curves have been read back from it.
    EXPECT_EQ(set.count, 0);
    ASSERT_NE(loops, nullptr);
    CIntCurveSet back;
    back.height = 4;
    CurveSetFromLoops(back, loops);
    CSmartLoop::DeleteLoopChain(loops);
    ASSERT_EQ(back.count, 2);
    std::vector<std::vector<P2>> out;
    for (const SIntCurve* c = back.first; c; c = c->next) {
        out.push_back(PointsOf(*c));
        EXPECT_EQ(out.back().front(), out.back().back());
    }
    for (const auto& src : {square, circle}) {
        double worst = 0;
        for (const P2& p : src) {
            double d = 1e300;
            for (const auto& pl : out)
                d = std::min(d, DistToPolyline(p, pl));
            worst = std::max(worst, d);
        }
        EXPECT_LE(worst, 0.02) << src.size();
        for (const auto& pl : out) {
            // Only the source whose first point lies within 6 in u of the curve is compared: the
            // square starts at u 0, the circle at 30 + 5 = 35.
            if (std::fabs(pl.front()[0] - src.front()[0]) > 6)
                continue;
            for (const P2& p : pl)
                EXPECT_LE(DistToPolyline(p, src), 0.02) << src.size();
        }
    }
    // Line sections: one per pair of consecutive points.
    auto lines = CurveToSmartLines(*MakeCurve(square));
    ASSERT_NE(lines, nullptr);
    int n = 0;
    for (CSmartSect* s = lines->head; s; s = s->next)
        ++n;
    // Five points give four line sections, one per pair of consecutive points.
    EXPECT_EQ(n, 4);
}

}  // namespace

namespace {

TEST(IntCurveSet, KinksAndSpikes)
{
    const struct Row {
        const char* label;
        void (*op)(SIntCurve&);
        std::vector<P2> in, out;
    } rows[] = {
        {"kink within 0.02 of the chord: both points go", CurveSmoothKinks,
         {{0, 0}, {1, 0.01}, {1.05, -0.01}, {2, 0}}, {{0, 0}, {2, 0}}},
        {"kink within 0.05: one midpoint", CurveSmoothKinks,
         {{0, 0}, {1, 0.04}, {1.05, -0.04}, {2, 0}}, {{0, 0}, {1.025, 0}, {2, 0}}},
        {"kink too far from the chord stays", CurveSmoothKinks,
         {{0, 0}, {1, 0.1}, {1.05, -0.1}, {2, 0}}, {{0, 0}, {1, 0.1}, {1.05, -0.1}, {2, 0}}},
        {"long middle step stays", CurveSmoothKinks,
         {{0, 0}, {0.5, 0.01}, {1.5, -0.01}, {2, 0}}, {{0, 0}, {0.5, 0.01}, {1.5, -0.01}, {2, 0}}},
        {"spike back along the path", CurveDropSpikes,
         {{0, 0}, {1, 0}, {1.5, 0.05}, {1.1, 0.01}, {3, 0}}, {{0, 0}, {1, 0}, {1.1, 0.01}, {3, 0}}},
        {"spike back against the path, its return overshooting its start", CurveDropSpikes,
         {{0, 0}, {1, 0}, {0.6, 0.02}, {1.002, 0.012}, {2, 0.012}}, {{0, 0}, {1, 0}, {1.002, 0.012}, {2, 0.012}}},
        {"wall turning back past its start across the path is no spike", CurveDropSpikes,
         {{0, 0}, {1, 0}, {1, 1}, {1, -0.1}, {2, -0.1}}, {{0, 0}, {1, 0}, {1, 1}, {1, -0.1}, {2, -0.1}}},
        {"gentle bend is no spike", CurveDropSpikes,
         {{0, 0}, {1, 0}, {2, 0.2}, {3, 0.5}}, {{0, 0}, {1, 0}, {2, 0.2}, {3, 0.5}}},
        {"sharp spike", CurveDropSharpSpikes,
         {{0, 0}, {1, 0}, {3, 0.3}, {1.2, 0.1}, {4, 0}}, {{0, 0}, {1, 0}, {1.2, 0.1}, {4, 0}}},
        {"right angle is not sharp", CurveDropSharpSpikes,
         {{0, 0}, {1, 0}, {1, 1}, {2, 1}}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
    };
    // Each row applies its operation to a fresh curve and compares the result with the expected
    // points within 1e-12.
    for (const Row& r : rows) {
        auto c = MakeCurve(r.in);
        r.op(*c);
        const std::vector<P2> got = PointsOf(*c);
        ASSERT_EQ(got.size(), r.out.size()) << r.label;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i][0], r.out[i][0], 1e-12) << r.label;
            EXPECT_NEAR(got[i][1], r.out[i][1], 1e-12) << r.label;
        }
    }
}

// The nearest of many closed curves, with and without their boxes, is the one a plain
// search over every curve's points finds (the first of equally near ones): squares of
// several sizes on a grid, some overlapping, some touching, from points inside, outside,
// on a side and on a corner.
TEST(IntCurveSet, NearestCurveIsThePlainSearchesWithOrWithoutBoxes)
{
    const auto build = [](CIntCurveSet& set) {
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j) {
                // Squares on a 6 × 4 grid: u = 7i plus 1 on odd rows, v = 6j, side 2 + (i + j) mod
                // 4. For example, i = 1, j = 2 gives a side-5 square at (7, 12).
                const double x = 7 * i + (j % 2), y = 6 * j, a = 2 + (i + j) % 4;
                CurveSetAppend(set, MakeCurve({{x, y}, {x + a, y}, {x + a, y + a}, {x, y + a}, {x, y}}));
            }
        // A copy of the first square: equally near from everywhere, never the nearest.
        CurveSetAppend(set, MakeCurve({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));
    };
    const std::vector<P2> queries = {{-3, -4}, {1, 1}, {2, 1}, {2, 2}, {10.5, 7}, {20, 30}, {45, -2}, {15, 9.2}, {3.5, 19}};
    for (const P2& q : queries) {
        CIntCurveSet plain;
        build(plain);
        // The reference search uses strict <, so the first of equally near curves wins, and the
        // appended copy is never chosen.
        size_t want = 0, k = 0;
        double best = 1e300;
        for (const SIntCurve* c = plain.first; c; c = c->next, ++k) {
            const double d = DistToPolyline(q, PointsOf(*c));
            if (d < best)
                best = d, want = k;
        }
        for (const bool withBoxes : {false, true}) {
            // A fresh set for each call, as CurveSetNearest may restart the curve it picks.
            CIntCurveSet set;
            build(set);
            CurveBoxes boxes;
            CurveSetBoxes(set, boxes);
            double p[2] = {q[0], q[1]}, dir[2] = {0, 0};
            const SIntCurve* got = CurveSetNearest(dir, 0, set, p, withBoxes ? &boxes : nullptr);
            size_t at = 0;
            // The position of the returned curve in the list; a null result counts the whole list.
            for (const SIntCurve* c = set.first; c && c != got; c = c->next)
                ++at;
            EXPECT_EQ(at, want) << q[0] << ", " << q[1] << (withBoxes ? " with boxes" : "");
        }
    }
}

TEST(IntCurveSet, NearestClosedCurveStartsWhereTheMoveDoesNotTurnBack)
{
    // Two squares; from p below the first the nearer square is taken, restarted at the
    // foot of p (the other at its corner nearest p), and its start walks on along the
    // bottom edge until the move from p turns less than 108 degrees from the arrival.
    const auto build = [](CIntCurveSet& set) {
        CurveSetAppend(set, MakeCurve({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
        CurveSetAppend(set, MakeCurve({{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}}));
    };
    {
        CIntCurveSet set;
        build(set);
        double p[2] = {4, -1}, dir[2] = {0, 1};
        SIntCurve* c = CurveSetNearest(dir, 0, set, p);
        ASSERT_EQ(c, set.first);
        EXPECT_EQ(PointsOf(*c).front(), (P2{4, 0}));
        EXPECT_EQ(PointsOf(*c).back(), (P2{4, 0}));
        EXPECT_EQ(p[0], 4);
        // p has moved onto the new start, and dir has become the bottom edge's direction (1, 0).
        EXPECT_EQ(dir[0], 1);  // along the bottom edge
        // The other curve stays as it is.
        EXPECT_EQ(PointsOf(*set.last), (std::vector<P2>{{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}}));
    }
    {
        // Arriving heading right and down: going up to (4, 0) would turn back by 135
        // degrees; 0.05 steps along the edge reach 108 at the third.
        CIntCurveSet set;
        build(set);
        double p[2] = {4, -0.2}, dir[2] = {M_SQRT1_2, -M_SQRT1_2};
        SIntCurve* c = CurveSetNearest(dir, 0, set, p);
        ASSERT_EQ(c, set.first);
        const std::vector<P2> pts = PointsOf(*c);
        // The move from p to (4.15, 0) is (0.15, 0.2), at 98 degrees from the arrival direction.
        // At 4.10 it would be (0.1, 0.2), at about 108.4 degrees, so the walk goes on to 4.15.
        EXPECT_NEAR(pts.front()[0], 4.15, 1e-12);
        EXPECT_EQ(pts.front(), pts.back());
        // The 7 points are (4.15, 0), the four corners from (10, 0) round to (0, 0), then (4, 0),
        // and (4.15, 0) again.
        ASSERT_EQ(pts.size(), 7u);
        EXPECT_EQ(pts[5], (P2{4, 0}));  // the old start stays a point of the edge
        EXPECT_EQ(p[0], pts.front()[0]);
    }
    CIntCurveSet set;
    build(set);
    double p[2] = {4, -5}, dir[2] = {0, 1};
    // p lies 5 from the nearest square, more than the 2 passed here, so nothing is returned.
    EXPECT_EQ(CurveSetNearest(dir, 2, set, p), nullptr);  // beyond max
}

TEST(IntCurveSet, AppendInsertAndConvert)
{
    auto a = MakeCurve({{2, 0}, {3, 0}});
    auto b = MakeCurve({{0, 0}, {1.995, 0}});
    // a's points are moved onto the end of b, leaving a empty. a's first point (2, 0), which lies
    // 0.005 past b's end, is not kept.
    CurveAppendCurve(*a, *b);
    EXPECT_EQ(a->first, nullptr);
    EXPECT_EQ(PointsOf(*b), (std::vector<P2>{{0, 0}, {1.995, 0}, {3, 0}}));
    // 2.5 lies inside b's length of 3, so the point is inserted and 1 returned. 9 lies beyond the
    // length, so 0 is returned.
    ASSERT_EQ(CurveInsertAtLength(2.5, *b), 1);
    EXPECT_EQ(PointsOf(*b)[2], (P2{2.5, 0}));
    EXPECT_EQ(CurveInsertAtLength(9, *b), 0);
    // In the result, u becomes x, the passed 7 becomes y and v becomes z. An empty curve gives
    // nullptr.
    auto pl = CurveToPolyline3D(*b, 7);
    ASSERT_NE(pl, nullptr);
    ASSERT_EQ(pl->PointCount(), 4);
    EXPECT_EQ(pl->points[3][0], 3);
    EXPECT_EQ(pl->points[3][1], 7);
    EXPECT_EQ(pl->points[3][2], 0);
    EXPECT_EQ(CurveToPolyline3D(*a, 0), nullptr);
}

}  // namespace
