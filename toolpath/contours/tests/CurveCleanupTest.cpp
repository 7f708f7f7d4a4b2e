// Curve clean-up: tiny sections, collinear lines, chords of arcs, point-string fitting and
// the travel order of curves.
#include "CurveFixtures.h"

#include "testing/Shorelines.h"
#include "toolpath/contours/SmartConst.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace curvetest;

// Used for the twelve 30-degree steps of the tiny closed curve and for the 90-degree turn of the
// fitting test.
constexpr double kPi = 3.141592653589793;

// Distance of p from the section (its nearest point).
double DistTo(CSmartSect* s, const double* p)
{
    // MinDistPoint fills f with the nearest point; only the distance it returns is kept.
    double f[2];
    return s->MinDistPoint(p, f);
}

// Smallest distance over all sections, walking the next links from head; a curve with no sections
// gives 1e300, so every within-tolerance check against it fails.
double DistTo(CSmartCurve& c, const double* p)
{
    double d = 1e300;
    for (CSmartSect* s = c.head; s; s = s->next)
        d = std::min(d, DistTo(s, p));
    return d;
}

TEST(CurveCleanup, RefineCurveRows)
{
    // A closed curve made only of tiny sections: no crash, no use of a deleted section.
    std::vector<P> tiny;
    // Twelve points at 30-degree steps on a circle of radius 0.001: each chord is 2 · 0.001 · sin
    // 15° ≈ 0.00052 long, so every section is tiny.
    for (int i = 0; i < 12; ++i)
        tiny.push_back({0.001 * std::cos(i * kPi / 6), 0.001 * std::sin(i * kPi / 6)});
    std::unique_ptr<CSmartCurve> c(Polyline(tiny, true));
    c->DefineBox();
    c->RefineCurve();
    // Only bounds are checked: how many tiny sections merge is left open, as long as at least one
    // survives and none are added.
    EXPECT_GE(c->count, 1);
    EXPECT_LE(c->count, 12);

    // Open curve: a tiny first and last section stay; a tiny inner one between lines goes,
    // its neighbours meeting at its middle.
    std::unique_ptr<CSmartCurve> o(Polyline({{0, 0}, {0.001, 0}, {5, 0}, {5.002, 0.001}, {5.002, 5}, {5.003, 5}}, false));
    // Boxes are computed before each RefineCurve call, and the check on the first section's box
    // below reads them.
    o->DefineBox();
    o->RefineCurve();
    // Five sections go in; only the third, from (5, 0) to (5.002, 0.001), is both tiny and inner,
    // so four remain.
    ASSERT_EQ(o->count, 4);
    EXPECT_LT(o->head->box[2] - o->head->box[0], 0.005) << "tiny first section kept";
    auto* second = static_cast<CSmartLine*>(o->head->next);
    auto* third = static_cast<CSmartLine*>(second->next);
    // The removed section's middle is (5.001, 0.0005): the second line now ends at x 5.001 and the
    // third starts at y 0.0005.
    EXPECT_NEAR(second->end[0], 5.001, 1e-12);
    EXPECT_NEAR(third->start[1], 0.0005, 1e-12);

    // Closed curve: the tiny head is absorbed across the closing joint.
    std::unique_ptr<CSmartCurve> k(Polyline({{0, 0}, {0.002, 0}, {5, 0}, {5, 5}, {0, 5}}, true));
    k->DefineBox();
    k->RefineCurve();
    // Five points closed give five sections; the 0.002-long head folds into its neighbour across
    // the closing joint, leaving four.
    EXPECT_EQ(k->count, 4);
    EXPECT_TRUE(k->IsClosed());
}

TEST(CurveCleanup, LinearCurveMergesOncePerPass)
{
    std::unique_ptr<CSmartCurve> c(Polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false));
    // Three unit lines along the x axis; one pass merges only the first pair.
    c->LinearCurve(0.01);
    ASSERT_EQ(c->count, 2) << "three collinear lines: the first two merge, the third stays";
    // The merged line spans the first two: it ends at x 2.
    EXPECT_EQ(static_cast<CSmartLine*>(c->head)->end[0], 2);
    c->LinearCurve(0.01);
    EXPECT_EQ(c->count, 1) << "the next pass merges the rest";

    // The joint (1, 0) lies 0.5 / √4.25 ≈ 0.24 from the chord (0, 0) to (2, 0.5), far beyond tol
    // 0.01, so both lines stay.
    std::unique_ptr<CSmartCurve> bent(Polyline({{0, 0}, {1, 0}, {2, 0.5}}, false));
    bent->LinearCurve(0.01);
    EXPECT_EQ(bent->count, 2) << "joint farther than tol from the chord";
    std::unique_ptr<CSmartCurve> kept(Polyline({{0, 0}, {1, 0}, {2, 0}}, false));
    // The same straight pair as a merge case, except that the first section carries mark 0x20.
    kept->head->mark = 0x20;
    kept->LinearCurve(0.01);
    EXPECT_EQ(kept->count, 2) << "mark 0x20";
}

TEST(CurveCleanup, DiscreteCurveWithinTolerance)
{
    std::mt19937 rng(5);
    for (int run = 0; run < 20; ++run) {
        std::unique_ptr<CSmartCurve> c(RandomChain(rng, 8, 50, run % 2 == 0));
        // DiscreteCurve rewrites c in place; the copy keeps the original sections to measure chord
        // error against.
        std::unique_ptr<CSmartCurve> original(c->CopyMyself());
        const bool closed = c->IsClosed() != 0;
        // Tolerance 0.01; the 0.0101 bound below leaves 1e-4 for rounding.
        c->DiscreteCurve(0.01);
        for (CSmartSect* s = c->head; s; s = s->next) {
            ASSERT_TRUE(s->IsSectLine()) << "run " << run;
            if (s->prev) {
                double a[2], b[2];
                s->prev->GetPoint(1, a);
                s->GetPoint(0, b);
                // Consecutive sections must share their joint to 1e-9, so discretising leaves no
                // gaps.
                EXPECT_LT(P2D_Dist(a, b), 1e-9) << "run " << run << ": chained";
            }
            // Chord error: the chord's middle lies within tol of the original.
            double m[2];
            // For a chord of an arc the middle is where it sags farthest, so one sample per chord
            // bounds its error.
            s->GetPoint(0.5, m);
            EXPECT_LT(DistTo(*original, m), 0.0101) << "run " << run;
        }
        EXPECT_EQ(c->IsClosed() != 0, closed) << "run " << run;
    }
}

// Arcs of known circles and straight runs, sampled with noise below tol: the arcs' centres
// and radii within tol, every point and chord midpoint within tol[0] of the result.
TEST(CurveCleanup, AddPointArrayFitsLinesAndArcs)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-0.001, 0.001);
    // tol[0] bounds distances from the fitted sections; tol[1] is the least cosine allowed between
    // an arc's end tangent and a long chord (0.9 ≈ 25.8 degrees), as the plain rule below applies
    // it.
    const double tol[2] = {0.01, 0.9};
    {
        double pts[5][2];
        for (int i = 0; i < 5; ++i) {
            // Five points at 0.3 rad steps on radius 2; the count passed is the last index (4
            // chords), and a return of 1 means success.
            pts[i][0] = 2 * std::cos(i * 0.3);
            pts[i][1] = 2 * std::sin(i * 0.3);
        }
        CSmartCurve c;
        EXPECT_EQ(c.AddPointArray(pts, 4, tol, nullptr), 1);
        ASSERT_EQ(c.count, 1) << "five points on a circle of radius 2: one arc";
        ASSERT_TRUE(c.head->IsSectArc());
        EXPECT_NEAR(static_cast<CSmartArc*>(c.head)->radius, 2, 1e-9);
    }
    {
        double pts[7][2];
        for (int i = 0; i < 7; ++i) {
            // Seven points on the line y = 0.5 x.
            pts[i][0] = i * 0.7;
            pts[i][1] = 0.5 * i * 0.7;
        }
        CSmartCurve c;
        c.AddPointArray(pts, 6, tol, nullptr);
        ASSERT_EQ(c.count, 1) << "a straight string: one line";
        EXPECT_TRUE(c.head->IsSectLine());
    }
    {
        // Two chords only: a run needs more than two chords to become an arc at the end of the
        // string, so each chord comes back as a line.
        double pts[3][2] = {{0, 0}, {1, 0.3}, {2, 0}};
        CSmartCurve c;
        c.AddPointArray(pts, 2, tol, nullptr);
        EXPECT_EQ(c.count, 2) << "a two-chord tail: two lines";
    }
    for (int run = 0; run < 30; ++run) {
        // An arc, a right-angle corner, a straight run.
        std::vector<P> v;
        // Radius 3 to 7 and a starting angle that changes with the run; each run's circle sits 10
        // units farther along x.
        const double r = 3 + run % 5, a0 = 0.2 * run;
        const P ctr{10.0 * run, -4.0};
        // Chords fine enough that their midpoints (sag below 0.003) pass tol[0] too.
        for (int i = 0; i <= 30; ++i)
            v.push_back({ctr[0] + r * std::cos(a0 + i * 0.05) + noise(rng), ctr[1] + r * std::sin(a0 + i * 0.05) + noise(rng)});
        // The arc's last sample is the corner where the straight run begins.
        const P corner = v.back();
        // a0 + 1.5 + π/2 is the circle's tangent at the corner; adding another π/2 gives the
        // direction from the corner towards ctr, at right angles to that tangent.
        const double dir = a0 + 30 * 0.05 + kPi / 2 + kPi / 2;  // turn right by 90 degrees from the tangent
        for (int i = 1; i <= 6; ++i)
            v.push_back({corner[0] + 0.8 * i * std::cos(dir) + noise(rng), corner[1] + 0.8 * i * std::sin(dir) + noise(rng)});
        // The points as given, for the distance check after fitting.
        const std::vector<P> input = v;
        // Midpoints of consecutive samples: passing them makes the fitter hold every chord, not
        // just every point, within tol[0].
        std::vector<std::array<double, 2>> mids;
        for (std::size_t i = 0; i + 1 < v.size(); ++i)
            mids.push_back({(v[i][0] + v[i + 1][0]) / 2, (v[i][1] + v[i + 1][1]) / 2});
        CSmartCurve c;
        // 31 arc points plus 6 straight ones give 37 points, so the last index is 36.
        const int n = static_cast<int>(v.size()) - 1;
        ASSERT_EQ(c.AddPointArray(reinterpret_cast<double(*)[2]>(v.data()), n, tol,
                                  reinterpret_cast<double(*)[2]>(mids.data())),
                  1);
        for (const P& p : input)
            EXPECT_LT(DistTo(c, p.data()), tol[0] + 1e-9) << "run " << run << ": point within tol[0]";
        bool sawArc = false;
        for (CSmartSect* s = c.head; s; s = s->next) {
            if (!s->IsSectArc())
                continue;
            auto* a = static_cast<CSmartArc*>(s);
            // The noisy straight run may come back as an arc of huge radius (within tol of
            // the line): only the arcs of the circle are compared with it.
            if (a->radius > 10 * r)
                continue;
            sawArc = true;
            // Radius and centre each within 1% of r plus tol[0]; the noise of ±0.001 per
            // coordinate stays well inside.
            EXPECT_NEAR(a->radius, r, 0.01 * r + tol[0]) << "run " << run;
            EXPECT_LT(std::hypot(a->centre[0] - ctr[0], a->centre[1] - ctr[1]), 0.01 * r + tol[0]) << "run " << run;
        }
        EXPECT_TRUE(sawArc) << "run " << run;
        // The corner breaks the run: some section ends at the corner point.
        bool broken = false;
        // Some section must end within 1e-9 of the corner point, or a single section spans the
        // corner.
        for (CSmartSect* s = c.head; s; s = s->next) {
            double e[2];
            s->GetPoint(1, e);
            broken = broken || std::hypot(e[0] - corner[0], e[1] - corner[1]) < 1e-9;
        }
        EXPECT_TRUE(broken) << "run " << run << ": the run breaks at the corner";
    }
    CSmartCurve none;
    // Null points or zero chords give 0; a single chord gives 1 and one section.
    EXPECT_EQ(none.AddPointArray(nullptr, 3, tol, nullptr), 0);
    double one[2][2] = {{0, 0}, {1, 1}};
    EXPECT_EQ(none.AddPointArray(one, 0, tol, nullptr), 0);
    EXPECT_EQ(none.AddPointArray(one, 1, tol, nullptr), 1);
    EXPECT_EQ(none.count, 1);
}

// The fitting rule tested point by point with hypot against full arcs at every trial: the
// fitter must reach the same sections, bit for bit.
void PlainAddPointArray(CSmartCurve& out, std::vector<P> pts, std::vector<P> mids, const double* tol)
{
    // Takes pts and mids by value because merging erases points from them; the caller's vectors
    // stay intact for the fitter under test.
    const bool hasMids = !mids.empty();
    int n = static_cast<int>(pts.size()) - 1;
    // line emits one chord as a line; arcOrLines emits the arc through three points, or one line
    // per chord when SetSmartArcThreePoints returns false.
    const auto line = [&](int a, int b) { out.AddSect(new CSmartLine(pts[a].data(), pts[b].data())); };
    const auto arcOrLines = [&](int a, int m, int b) {
        auto* arc = new CSmartArc;
        if (SetSmartArcThreePoints(pts[a].data(), pts[m].data(), arc, pts[b].data())) {
            out.AddSect(arc);
            return;
        }
        delete arc;
        for (int k = a; k < b; ++k)
            line(k, k + 1);
    };
    // One chord: a single line, with no arc trial.
    if (n == 1) {
        line(0, 1);
        return;
    }
    // A point holds when its radial distance from the arc's circle differs from the radius by at
    // most tol[0].
    const auto within = [&](CSmartArc& arc, const P& p) {
        return std::fabs(std::hypot(p[0] - arc.centre[0], p[1] - arc.centre[1]) - arc.radius) <= tol[0];
    };
    // s is the first point of the current run; e is the point the run tries to reach next.
    int s = 0;
    bool broken = false;
    for (int e = 2; e <= n;) {
        // cosb is the cosine of the angle at b between a and c: a straight continuation gives −1
        // and a right angle 0, so larger values mean a sharper turn. The run also breaks on a
        // chord longer than kFitLongChord.
        const P a = pts[e - 2], b = pts[e - 1], c = pts[e];
        const double L1 = std::hypot(b[0] - a[0], b[1] - a[1]), L2 = std::hypot(b[0] - c[0], b[1] - c[1]);
        const double prod = L1 * L2;
        // Below kFitTinyProduct the division is skipped and cosb takes prod itself, a value near
        // zero.
        const double cosb = prod > smart::kFitTinyProduct ? ((b[0] - a[0]) * (b[0] - c[0]) + (b[1] - a[1]) * (b[1] - c[1])) / prod : prod;
        broken = cosb > smart::kFitTurnCos || L1 > smart::kFitLongChord || L2 > smart::kFitLongChord;
        if (!broken) {
            CSmartArc arc;
            // Trial arc from the run's first point through its middle index to e.
            if (!SetSmartArcThreePoints(pts[s].data(), pts[(s + e) / 2].data(), &arc, pts[e].data())) {
                // With only two chords and no arc, the middle point is erased and the merged chord
                // gets a new midpoint; n shrinks and e is not advanced, so the same index, now
                // holding the next point, is tried again.
                if (e - s == 2) {
                    pts.erase(pts.begin() + (e - 1));
                    if (hasMids) {
                        mids.erase(mids.begin() + (e - 1));
                        mids[e - 2] = {(pts[e - 2][0] + pts[e - 1][0]) / 2, (pts[e - 2][1] + pts[e - 1][1]) / 2};
                    }
                    --n;
                    continue;
                }
                // A longer run that yields no arc ends here.
                broken = true;
            } else {
                double t[2];
                bool held = true;
                // A long last chord must leave along the arc's end tangent: their dot product must
                // reach tol[1]. The first chord's start tangent is checked only while the run has
                // two chords.
                if (L2 > L1 && L2 > smart::kFitTangentChord) {
                    arc.GetTangent(1, t);
                    held = t[0] * ((c[0] - b[0]) / L2) + t[1] * ((c[1] - b[1]) / L2) >= tol[1];
                } else if (e - s == 2 && L1 > L2 && L1 > smart::kFitTangentChord) {
                    arc.GetTangent(0, t);
                    held = t[0] * ((b[0] - a[0]) / L1) + t[1] * ((b[1] - a[1]) / L1) >= tol[1];
                }
                // Every interior point must hold, except the arc's own middle point, which lies on
                // it by construction; then each chord's midpoint from s to e−1.
                for (int k = s + 1; held && k < e; ++k)
                    held = k == (s + e) / 2 || within(arc, pts[k]);
                for (int k = s; held && hasMids && k < e; ++k)
                    held = within(arc, mids[k]);
                broken = !held;
            }
        }
        // A break ends the run at e−1: two chords give a line for the first one; longer runs give
        // an arc. For example s 0 and e 7 give the arc through 0, 3 and 6, and the next run starts
        // at 6.
        if (broken) {
            if (e - s == 2)
                line(s, s + 1);
            else
                arcOrLines(s, (s + e - 1) / 2, e - 1);
            s = e - 1;
        }
        // After a break this makes e = s + 2, so the new run starts with two chords.
        ++e;
    }
    // At the end of the string an unbroken run of more than two chords becomes an arc; otherwise
    // each remaining chord becomes a line.
    if (!broken && n - s > 2)
        arcOrLines(s, (s + n) / 2, n);
    else
        for (int k = s; k < n; ++k)
            line(k, k + 1);
}

// Every field of every section, as bits.
std::vector<std::uint64_t> SectionBits(CSmartCurve& c)
{
    // Fields are compared as raw bits, so −0 and 0 differ and a NaN equals only the same NaN,
    // which the row with a NaN point needs.
    std::vector<std::uint64_t> bits;
    const auto put = [&](double v) { bits.push_back(std::bit_cast<std::uint64_t>(v)); };
    for (CSmartSect* s = c.head; s; s = s->next) {
        bits.push_back(s->type);
        if (s->IsSectArc()) {
            auto* a = static_cast<CSmartArc*>(s);
            for (double v : {a->centre[0], a->centre[1], a->radius, a->startAngle, a->endAngle})
                put(v);
        } else {
            auto* l = static_cast<CSmartLine*>(s);
            for (double v : {l->start[0], l->start[1], l->end[0], l->end[1]})
                put(v);
        }
        for (double v : s->box)
            put(v);
    }
    return bits;
}

// Long noisy arcs (runs of hundreds of points), points near the tolerance, collinear
// points the fitter drops, a NaN: the same sections as the plain rule.
TEST(CurveCleanup, AddPointArrayAsThePlainRule)
{
    // One shape per row, fitted with eight seeds and compared with the plain rule.
    struct Row {
        const char* label;
        double radius;     // 0: a straight string
        int points;
        double step;       // angle (or length) between points
        double noise;      // radial (or sideways) noise, a fraction of tol[0]
        bool mids;
        bool nanPoint;
    };
    const Row rows[] = {
        {"torus-like ring with midpoints", 60, 800, 0.0085, 0.45, true, false},
        {"ring without midpoints", 60, 800, 0.0085, 0.45, false, false},
        {"small ring, noise near tol", 4, 400, 0.02, 0.999, true, false},
        {"points on the tolerance", 8, 300, 0.03, 1.0, false, false},
        {"straight string with repeats", 0, 300, 0.05, 0.0, true, false},
        {"ring with a NaN point", 20, 200, 0.02, 0.3, true, true},
    };
    const double tol[2] = {0.008, 0.9};
    for (const Row& row : rows)
        for (int seed = 0; seed < 8; ++seed) {
            std::mt19937 rng(static_cast<unsigned>(seed));
            std::uniform_real_distribution<double> unit(-1, 1);
            std::vector<P> v;
            for (int i = 0; i < row.points; ++i) {
                const double t = i * row.step;
                if (row.radius == 0) {
                    // Every third point repeated, every point on the line.
                    const double x = (i - i % 3 / 2) * row.step;
                    v.push_back({x, 0.25 * x});
                    continue;
                }
                // "On the tolerance": every other point exactly tol[0] off the circle.
                const double off = row.noise >= 1.0 ? (i % 2 ? tol[0] : -tol[0]) * (1 + (seed - 4) * 1e-16)
                                                    : row.noise * tol[0] * unit(rng);
                const double r = row.radius + off;
                v.push_back({r * std::cos(t), r * std::sin(t)});
            }
            if (row.nanPoint)
                v[v.size() / 2][0] = std::nan("");
            std::vector<P> mids;
            if (row.mids)
                for (std::size_t i = 0; i + 1 < v.size(); ++i)
                    mids.push_back({(v[i][0] + v[i + 1][0]) / 2, (v[i][1] + v[i + 1][1]) / 2});
            CSmartCurve plain;
            PlainAddPointArray(plain, v, mids, tol);
            CSmartCurve fast;
            // The fitter takes the last index, one less than the point count.
            ASSERT_EQ(fast.AddPointArray(reinterpret_cast<double(*)[2]>(v.data()), static_cast<int>(v.size()) - 1, tol,
                                         row.mids ? reinterpret_cast<double(*)[2]>(mids.data()) : nullptr),
                      1);
            EXPECT_EQ(SectionBits(fast), SectionBits(plain)) << row.label << ", seed " << seed;
            EXPECT_GT(plain.count, 0) << row.label;
        }
    // Midpoints a few units of rounding either side of tol[0] off the circle the last trial
    // puts through points 0, 1 and 3: that trial holds or breaks as hypot tells them.
    int arcs = 0, broken = 0;
    // Three radii, two sides and 13 steps give 78 trials at the bound.
    for (const double radius : {0.5, 5.0, 60.0})
        for (const double side : {1.0, -1.0})
            for (int ulps = -6; ulps <= 6; ++ulps) {
                std::vector<P> v;
                for (int i = 0; i < 4; ++i)
                    v.push_back({radius * std::cos(0.1 * i), radius * std::sin(0.1 * i)});
                // With four points the fitter first tries the arc through points 0, 1 and 2, then
                // the one through 0, (0 + 3) / 2 = 1 and 3; this is that last circle.
                const std::optional<ThreePointCircle> c = CircleThreePoints(v[0].data(), v[1].data(), v[3].data());
                ASSERT_TRUE(c.has_value());
                // Radius moved by tol[0] outward or inward, then nudged |ulps| steps with
                // nextafter, away from zero for positive ulps and towards it for negative.
                double rho = c->radius + side * tol[0];
                for (int k = 0; k < std::abs(ulps); ++k)
                    rho = std::nextafter(rho, ulps > 0 ? 1e9 : 0.0);
                std::vector<P> mids;
                // Midpoints at angles 0.05, 0.15 and 0.25, halfway between the samples, on the
                // circle of radius rho about the fitted centre.
                for (int i = 0; i < 3; ++i) {
                    const double a = 0.1 * i + 0.05;
                    mids.push_back({c->centre[0] + rho * std::cos(a), c->centre[1] + rho * std::sin(a)});
                }
                CSmartCurve plain;
                PlainAddPointArray(plain, v, mids, tol);
                CSmartCurve fast;
                fast.AddPointArray(reinterpret_cast<double(*)[2]>(v.data()), 3, tol, reinterpret_cast<double(*)[2]>(mids.data()));
                EXPECT_EQ(SectionBits(fast), SectionBits(plain)) << "radius " << radius << ", side " << side << ", " << ulps << " ulps";
                (plain.count == 1 ? arcs : broken) += 1;
            }
    EXPECT_GT(arcs, 0) << "some midpoints at the bound hold";
    EXPECT_GT(broken, 0) << "some midpoints at the bound break the run";
}

TEST(CurveCleanup, AddPointArrayOnShorelines)
{
    const double tol[2] = {0.05, 0.8};
    int arcs = 0;
    for (const auto& loop : shorelines::Read("aegean_islands")) {
        std::vector<P> v = loop;
        // The first point is repeated at the end, so the fit covers the closing chord too.
        v.push_back(loop.front());
        CSmartCurve c;
        c.AddPointArray(reinterpret_cast<double(*)[2]>(v.data()), static_cast<int>(v.size()) - 1, tol, nullptr);
        for (const P& p : loop)
            ASSERT_LT(DistTo(c, p.data()), tol[0] + 1e-9) << "shoreline vertex (" << p[0] << ", " << p[1] << ")";
        for (CSmartSect* s = c.head; s; s = s->next)
            arcs += s->IsSectArc() ? 1 : 0;
    }
    // Across all loops of the file, at least 11 arcs must come out.
    EXPECT_GT(arcs, 10);
}

// The Part's rule as it reads: all pairs of groups, four end pairs, strictly smaller wins.
std::vector<int> PlainResort(const std::vector<std::array<P, 2>>& ends, bool& tie)
{
    // A group is a chain of curve indices with the free start and end points of that chain.
    struct Group {
        std::vector<int> items;
        P s, e;
    };
    std::vector<Group> g;
    for (std::size_t i = 0; i < ends.size(); ++i)
        g.push_back({{static_cast<int>(i)}, ends[i][0], ends[i][1]});
    tie = false;
    // Joins the closest pair of groups until one chain remains.
    while (g.size() > 1) {
        double best = 1e12;
        std::size_t bi = 0, bj = 0;
        int be = 0;
        for (std::size_t i = 0; i < g.size(); ++i)
            for (std::size_t j = i + 1; j < g.size(); ++j) {
                // The four pairings are start–start, start–end, end–start and end–end, for k 0 to
                // 3.
                const P* a[4] = {&g[i].s, &g[i].s, &g[i].e, &g[i].e};
                const P* b[4] = {&g[j].s, &g[j].e, &g[j].s, &g[j].e};
                for (int k = 0; k < 4; ++k) {
                    const double d = std::hypot((*a[k])[0] - (*b[k])[0], (*a[k])[1] - (*b[k])[1]);
                    // An equal distance marks a tie; with strict < the first minimum found wins,
                    // so the test compares only when no tie occurred.
                    if (d == best)
                        tie = true;
                    if (d < best) {
                        best = d;
                        bi = i;
                        bj = j;
                        be = k;
                    }
                }
            }
        // k below 2 means the join is at group i's start, so it is reversed to end there. Odd k
        // means group j's end is at the join, so it is reversed to start there. For k 1 both are
        // reversed.
        if (be < 2) {
            std::reverse(g[bi].items.begin(), g[bi].items.end());
            std::swap(g[bi].s, g[bi].e);
        }
        if (be % 2 == 1) {
            std::reverse(g[bj].items.begin(), g[bj].items.end());
            std::swap(g[bj].s, g[bj].e);
        }
        g[bi].items.insert(g[bi].items.end(), g[bj].items.begin(), g[bj].items.end());
        g[bi].e = g[bj].e;
        // The last group moves into the freed slot, which reorders the groups for the next pass.
        g[bj] = g.back();
        g.pop_back();
    }
    return g.front().items;
}

TEST(CurveCleanup, ResortCurvesMatchesThePlainRule)
{
    std::mt19937 rng(3);
    int compared = 0;
    for (int run = 0; run < 60; ++run) {
        // 3 to 202 curves every fifth run, otherwise 3 to 27.
        const int n = 3 + static_cast<int>(rng() % (run % 5 == 0 ? 200 : 25));
        std::uniform_real_distribution<double> u(0, 100);
        std::vector<CSmartCurve*> curves;
        std::vector<std::array<P, 2>> ends;
        for (int i = 0; i < n; ++i) {
            // Each curve is one line whose end lies up to 10 units from its start in each
            // coordinate.
            const P a{u(rng), u(rng)}, b{a[0] + u(rng) / 10, a[1] + u(rng) / 10};
            curves.push_back(Polyline({a, b}, false));
            ends.push_back({a, b});
        }
        // The curves are chained through next before resorting.
        for (int i = 0; i + 1 < n; ++i)
            curves[static_cast<std::size_t>(i)]->next = curves[static_cast<std::size_t>(i) + 1];
        CSmartCurve* head = CSmartCurve::ResortCurves(curves.front());
        std::vector<CSmartCurve*> got;
        for (CSmartCurve* c = head; c; c = c->next)
            got.push_back(c);
        ASSERT_EQ(static_cast<int>(got.size()), n) << "run " << run;
        bool tie = false;
        const std::vector<int> want = PlainResort(ends, tie);
        // Runs with a tie are skipped, since the order then rests on scan order.
        if (!tie) {
            ++compared;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(got[static_cast<std::size_t>(i)], curves[static_cast<std::size_t>(want[static_cast<std::size_t>(i)])])
                    << "run " << run << ", position " << i;
        }
        // The vector keeps every curve, so each is deleted here whatever order ResortCurves
        // returned; each must still start with a line section.
        for (CSmartCurve* c : curves) {
            EXPECT_TRUE(c->head->IsSectLine());
            delete c;
        }
    }
    // More than 40 of the 60 runs must be free of ties and compared.
    EXPECT_GT(compared, 40);
    std::unique_ptr<CSmartCurve> a(Polyline({{5, 5}, {6, 6}}, false)), b(Polyline({{0, 0}, {1, 1}}, false));
    a->next = b.get();
    // Two curves stay in their order, and a null list comes back null.
    EXPECT_EQ(CSmartCurve::ResortCurves(a.get()), a.get()) << "two curves: unchanged";
    EXPECT_EQ(a->next, b.get());
    EXPECT_EQ(CSmartCurve::ResortCurves(nullptr), nullptr);
}

}  // namespace
