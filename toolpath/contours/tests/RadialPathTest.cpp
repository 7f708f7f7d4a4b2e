/*
 * Tests the radial pattern that CSmartLoop::CreateEmitPath makes over a region from a centre,
 * given start, sweep and step angles and flags. Emit builds the loop from a Region, fills a
 * DVN_CutEmitDef, requires the result 1 and checks that the region's sections hold no points
 * afterwards. Segments flattens lines and polylines into segments, and Curves and OnRay judge
 * them. The tests check that rays lie on their angles, that flag 2 runs each ray away from the
 * centre and 0 towards it, that flag 1 joins rays through the centre and along the boundary, and
 * that too-fine steps are refused.
 */
#include "LoopOracle.h"

#include "testing/CutOracle.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using cuttest::P;
using cuttest::Poly;
using cuttest::Region;

Poly Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

std::unique_ptr<CSmartLoop> LoopOf(const Region& r)
{
    std::unique_ptr<CSmartLoop> L(looptest::PolygonLoop(r.outer));
    // Each island is taken by value and its vertex order reversed, so it runs opposite to the
    // order given in the Region while r stays unchanged.
    for (Poly i : r.islands) {
        std::reverse(i.begin(), i.end());
        L->AddIsland(looptest::PolygonLoop(i));
    }
    return L;
}

std::unique_ptr<CPathCombine> Emit(const Region& r, std::uint8_t flags, P centre, double start, double sweep, double step)
{
    auto L = LoopOf(r);
    DVN_CutEmitDef def;
    def.flags = flags;
    def.centre[0] = centre[0];
    def.centre[1] = centre[1];
    def.startAngle = start;
    def.sweepAngle = sweep;
    def.stepAngle = step;
    auto out = std::make_unique<CPathCombine>(1);
    // 1 is the accepted result; the refusal rows below expect 0.
    EXPECT_EQ(L->CreateEmitPath(*out, def), 1);
    // The region's sections hold no points afterwards.
    for (CSmartSect* s = L->contour->head; s; s = s->next)
        EXPECT_TRUE(!s->points || s->points->count == 0);
    return out;
}

struct Seg {
    P a, b;
};

std::vector<Seg> Segments(const CPathCombine& c)
{
    std::vector<Seg> v;
    for (const CPathEntity* e = c.head; e; e = e->next) {
        if (e->type == pathc::kTypeLine) {
            const auto* l = static_cast<const CPathLine3D*>(e);
            v.push_back({{l->start[0], l->start[1]}, {l->end[0], l->end[1]}});
        } else if (e->type == pathc::kTypePLine) {
            const auto* pl = static_cast<const CPathPLine3D*>(e);
            // Reads points 0 through count, so count here is the number of segments, not of
            // points.
            for (int i = 0; i < pl->count; ++i)
                v.push_back({{pl->points[i][0], pl->points[i][1]}, {pl->points[i + 1][0], pl->points[i + 1][1]}});
        }
    }
    return v;
}

// Counts the connected runs of segments: a segment starting more than 1e-6 from the last one's end
// begins a new curve. For example, three joined segments give 1, and two apart give 2. The far-off
// start point makes the first segment always count.
int Curves(const CPathCombine& c)
{
    int n = 0;
    P last{1e300, 1e300};
    for (const Seg& s : Segments(c)) {
        if (std::hypot(s.a[0] - last[0], s.a[1] - last[1]) > 1e-6)
            ++n;
        last = s.b;
    }
    return n;
}

// 1 when the segment lies on a ray from c at one of the ray angles.
bool OnRay(const Seg& s, P c, double start, double inc, int n)
{
    for (const P& q : {s.a, s.b}) {
        // An end at the centre has no angle, so it passes.
        if (std::hypot(q[0] - c[0], q[1] - c[1]) < 1e-9)
            continue;
        const double a = std::atan2(q[1] - c[1], q[0] - c[0]) * 180 / M_PI;
        bool hit = false;
        for (int i = 0; i < n && !hit; ++i)
            hit = std::fabs(std::remainder(a - (start + i * inc), 360.0)) < 1e-7;
        if (!hit)
            return false;
    }
    return true;
}

// A 100 x 60 plate with a 20 x 20 island right of the centre the tests use.
const Region kPlate{Rect(0, 0, 100, 60), {Rect(41, 22, 61, 42)}};

TEST(RadialPath, SeparateRaysLieOnTheirRaysInsideTheRegionInEitherDirection)
{
    const P c{20.3, 30.1};
    for (std::uint8_t flags : {0, 2}) {
        const auto out = Emit(kPlate, flags, c, 1, 360, 7.5);
        const auto segs = Segments(*out);
        // 48 rays of 7.5 degrees make a full turn, and rays that cross the island come in two
        // pieces, so there are more segments than rays.
        ASSERT_GT(segs.size(), 48u);
        for (const Seg& s : segs) {
            EXPECT_TRUE(OnRay(s, c, 1, 7.5, 48)) << int(flags) << " at " << s.a[0] << ", " << s.a[1];
            const double da = std::hypot(s.a[0] - c[0], s.a[1] - c[1]), db = std::hypot(s.b[0] - c[0], s.b[1] - c[1]);
            EXPECT_EQ(db > da, flags == 2) << int(flags);
        }
        EXPECT_TRUE(cuttest::Gouges(kPlate, cuttest::SamplePath(*out, 0.1), 1e-6).empty()) << int(flags);
        EXPECT_EQ(Curves(*out), int(segs.size())) << "every ray segment apart";
    }
}

TEST(RadialPath, ConnectedRaysRunThroughTheCentreAndAlongTheBoundary)
{
    const P c{20.3, 30.1};
    const auto out = Emit(kPlate, 1, c, 1, 360, 7.5);
    const auto pts = cuttest::SamplePath(*out, 0.05);
    const auto gouges = cuttest::Gouges(kPlate, pts, 1e-6);
    EXPECT_TRUE(gouges.empty()) << gouges.front()[0] << ", " << gouges.front()[1];
    int throughCentre = 0;
    for (const Seg& s : Segments(*out)) {
        const bool ray = OnRay(s, c, 1, 7.5, 48);
        // A segment touching the centre is a ray joined through it.
        if (std::hypot(s.a[0] - c[0], s.a[1] - c[1]) < 1e-9 || std::hypot(s.b[0] - c[0], s.b[1] - c[1]) < 1e-9)
            ++throughCentre;
        // A segment off every ray is a run along the boundary, so both of its ends must lie on the
        // region's boundary.
        if (!ray) {  // a boundary run
            EXPECT_NEAR(cuttest::RegionDist(kPlate, s.a) + cuttest::RegionDist(kPlate, s.b), 0, 1e-6);
        }
    }
    EXPECT_GE(throughCentre, 40);
    EXPECT_LT(Curves(*out), 10);
}

TEST(RadialPath, BoundaryRunsOverTwentyEndTheCurve)
{
    // Centre outside a long bar: neighbouring rays meet the far end 10 or 40 apart.
    const Region bar{Rect(100, -100, 110, 100), {}};
    const P c{0, 0};
    EXPECT_EQ(Curves(*Emit(bar, 1, c, -40, 80, 4)), 1);
    // With 4 degrees every boundary run is short and the path stays one curve; at 20 degrees the
    // runs exceed 20 and split it.
    const auto wide = Emit(bar, 1, c, -40, 80, 20);
    EXPECT_EQ(Curves(*wide), 4);
}

// Rays through vertices of the region, met on both sections there: through a corner of a
// square, and into the tip of a notch, where the ray leaves the region. Every ray is cut,
// from the centre to where it leaves the region.
TEST(RadialPath, RaysThroughVerticesAreCut)
{
    const double d = 10 * std::sqrt(2.0);
    const struct {
        const char* name;
        Region region;
        P centre;
        double stepAngle;
        std::vector<double> lengths;  // of the ray segments, ray by ray
    } rows[] = {
        {"square, rays through its corners", {Rect(-10, -10, 10, 10), {}}, {0, 0}, 45, {10, d, 10, d, 10, d, 10, d}},
        {"into the tip of a notch", {{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, 2}, {5, 0}, {-10, -2}}, {}}, {8, 0}, 90,
         {2, 10, 3, 10}},
    };
    for (const auto& r : rows) {
        // With flag 0 each entity is read as one line, so the lengths come out ray by ray. In the
        // notch row, with the centre at (8, 0), the east ray ends 2 away at x = 10 and the west
        // ray 3 away at the tip (5, 0).
        const auto out = Emit(r.region, 0, r.centre, 0, 360, r.stepAngle);
        std::vector<double> got;
        for (const CPathEntity* e = out->head; e; e = e->next) {
            const auto* l = static_cast<const CPathLine3D*>(e);
            got.push_back(std::hypot(l->end[0] - l->start[0], l->end[1] - l->start[1]));
        }
        ASSERT_EQ(got.size(), r.lengths.size()) << r.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.lengths[i], 1e-6) << r.name << " ray " << i;
    }
}

TEST(RadialPath, ZeroOrNaNStepAngleMakesNoRays)
{
    for (double step : {0.0, std::nan("")})
        EXPECT_EQ(Emit(kPlate, 1, {20, 30}, 0, 360, step)->head, nullptr) << step;
}

// Rays closer than 0.001 at their far end, or more of them than a path may hold points,
// are refused: 0 and nothing emitted.
TEST(RadialPath, StepAnglesBelowTheSmallestStepAreRefused)
{
    auto plate = LoopOf(kPlate);
    CSmartLoop* L = plate.get();
    // far is the box's half diagonal plus the distance from the box centre to the centre (20, 30),
    // plus 2: it bounds how far any ray end can lie from the centre. For the plate it is about
    // 58.3 + 30 + 2 = 90.3. An arc spacing s at that distance becomes s / far radians, converted
    // to degrees.
    const double far = std::hypot(L->box[1][0] - L->box[0][0], L->box[1][1] - L->box[0][1]) / 2 +
                       std::hypot((L->box[0][0] + L->box[1][0]) / 2 - 20, (L->box[0][1] + L->box[1][1]) / 2 - 30) + 2;
    // A field 2 km wide: rays 0.6 mm apart at its edge, but 2e7 of them round the centre.
    auto field = LoopOf(Region{Rect(-1e6, -1e6, 1e6, 1e6), {}});
    const struct {
        const char* name;
        CSmartLoop* loop;
        double sweep, stepAngle;
        int result;
    } rows[] = {{"1e-300 degrees", L, 1, 1e-300, 0},
                {"0.0005 apart at the far end", L, 1, 0.0005 / far * 180 / M_PI, 0},
                {"0.0011 apart at the far end", L, 1, 0.0011 / far * 180 / M_PI, 1},
                {"2e7 rays round a field", field.get(), 360, 1.8e-5, 0}};
    for (const auto& r : rows) {
        // L is repointed to each row's loop, so the last row runs on the field.
        L = r.loop;
        DVN_CutEmitDef def;
        def.flags = 0;
        def.centre[0] = 20;
        def.centre[1] = 30;
        def.sweepAngle = r.sweep;
        def.stepAngle = r.stepAngle;
        CPathCombine out(1);
        EXPECT_EQ(L->CreateEmitPath(out, def), r.result) << r.name;
        EXPECT_EQ(out.head != nullptr, r.result == 1) << r.name;
    }
}

}  // namespace
