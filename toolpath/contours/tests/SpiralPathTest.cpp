#include "LoopOracle.h"

#include "testing/CutOracle.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/PathGuard.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLPoint.h"
#include "toolpath/contours/SmartLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using cuttest::P;
using cuttest::Poly;
using cuttest::Region;

Poly Ngon(double cx, double cy, double r, int n)
{
    Poly p;
    for (int i = 0; i < n; ++i)
        p.push_back({cx + r * std::cos(0.1 + 2 * M_PI * i / n), cy + r * std::sin(0.1 + 2 * M_PI * i / n)});
    return p;
}

Poly Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A spiral of half circles: radius r about the origin above, r - step/2 about
// (-step/2, 0) below, so that each pass ends where the next begins.
struct Spiral {
    double r, step;
    P c0() const { return {0, 0}; }
    P c1() const { return {-step / 2, 0}; }
};

struct Result {
    std::unique_ptr<CPathCombine> out = std::make_unique<CPathCombine>(1);
    int curves = 0;
};

std::unique_ptr<CSmartLoop> RegionLoop(const Region& region)
{
    std::unique_ptr<CSmartLoop> L(looptest::PolygonLoop(region.outer));
    for (Poly i : region.islands) {
        std::reverse(i.begin(), i.end());
        L->AddIsland(looptest::PolygonLoop(i));
    }
    return L;
}

// The spiral's two arcs at its first pass.
struct Arcs {
    CSmartArc arcs[2];
};
Arcs FirstPass(const Spiral& s)
{
    const P c0 = s.c0(), c1 = s.c1();
    return {{CSmartArc(c0.data(), s.r, 0, M_PI), CSmartArc(c1.data(), s.r - s.step / 2, M_PI, 2 * M_PI)}};
}

Result Cut(const Region& region, const Spiral& s, bool pooled = false, std::uint8_t flags = 0)
{
    std::unique_ptr<CSmartLoop> L = RegionLoop(region);
    Arcs pass = FirstPass(s);
    CSmartArc* arcs = pass.arcs;
    Result res;
    CSmartCurveLib pool;
    CSmartLPoint* pts = pooled ? GenerateSpiralPoint(L.get(), arcs, s.step, pool) : GenerateSpiralPoint(L.get(), arcs, s.step);
    EXPECT_LE(arcs[0].radius, 0);
    DVN_CutSpiralDef def;
    def.flags = flags;
    def.distance = s.step;
    DVN_OrderType order;
    EXPECT_EQ(pooled ? ExtractSpiralPath(*res.out, def, order, pts, pool) : ExtractSpiralPath(*res.out, def, order, pts, arcs), 1);
    EXPECT_EQ(pool.count, 0);
    EXPECT_EQ(pts, nullptr);
    L->InitBuffer();
    double last[3] = {1e300, 0, 0};
    for (CPathEntity* e = res.out->head; e; e = e->next) {
        double a[3], b[3];
        e->GetEndPoint(0, a);
        e->GetEndPoint(1, b);
        if (std::hypot(a[0] - last[0], a[1] - last[1]) > 1e-6)
            ++res.curves;
        std::copy(b, b + 3, last);
    }
    return res;
}

// Every arc entity lies on a pass circle: about one of the two centres, with a radius
// the passes reach.
void ExpectPassArcs(const Result& r, const Spiral& s, const std::string& label)
{
    int arcs = 0;
    for (const CPathEntity* e = r.out->head; e; e = e->next) {
        if (e->type != pathc::kTypeArc)
            continue;
        ++arcs;
        const auto* a = static_cast<const CPathArc3D*>(e);
        const bool upper = std::hypot(a->centre[0], a->centre[1]) < 1e-9;
        const bool lower = std::hypot(a->centre[0] + s.step / 2, a->centre[1]) < 1e-9;
        EXPECT_TRUE(upper || lower) << label;
        const double k = (s.r - (upper ? 0 : s.step / 2) - a->radius) / s.step;
        EXPECT_NEAR(k, std::round(k), 1e-6) << label << " radius " << a->radius;
    }
    EXPECT_GT(arcs, 0) << label;
}

TEST(SpiralPath, PassesInsideTheRegionJoinAtTheirEndsIntoOneCurve)
{
    const Region disc{Ngon(0, 0, 40, 64), {}};
    const Spiral s{36, 3};
    const Result r = Cut(disc, s);
    EXPECT_EQ(r.curves, 1);
    ExpectPassArcs(r, s, "disc");
    EXPECT_TRUE(cuttest::Gouges(disc, cuttest::SamplePath(*r.out, 0.05), 1e-6).empty());
    // Passes step apart cover the disc within the spiral (its lower half is smaller by
    // half a step) up to the step.
    const Region inner{Ngon(0, 0, 33, 64), {}};
    const auto uncut = cuttest::Uncut(inner, cuttest::SamplePath(*r.out, 0.05), 1.6, 0.5, 0.03);
    EXPECT_TRUE(uncut.empty()) << uncut.size() << " first at " << uncut.front()[0] << ", " << uncut.front()[1];
}

TEST(SpiralPath, ClippedPassesLinkAlongTheBoundaryWithoutGouging)
{
    const struct {
        const char* name;
        Region region;
    } cases[] = {
        {"rectangle inside the spiral", {Rect(-30, -20, 30, 20), {}}},
        {"centre outside the region", {Rect(10, -25, 60, 25), {}}},
        {"island", {Rect(-30, -20, 30, 20), {Ngon(12, 3, 6, 24)}}},
        // The passes' half circles meet on the island's top edge: the crossings at
        // their shared ends must still cut the passes there.
        {"pass ends on an island edge", {Rect(-30, -20, 30, 20), {Rect(-20, -10, -10, 0), Ngon(10, 0, 6, 72)}}},
    };
    const Spiral s{37.5, 1.5};
    const struct {
        bool pooled;
        std::uint8_t flags;
    } forms[] = {{false, 0}, {true, 0}, {true, 1}, {true, 16}};
    for (const auto& f : forms)
        for (const auto& c : cases) {
            const std::string label = std::string(c.name) + (f.pooled ? " pool flags " + std::to_string(f.flags) : " points");
            const Result r = Cut(c.region, s, f.pooled, f.flags);
            ASSERT_NE(r.out->head, nullptr) << label;
            ExpectPassArcs(r, s, label);
            const auto pts = cuttest::SamplePath(*r.out, 0.05);
            const auto gouges = cuttest::Gouges(c.region, pts, 1e-6);
            EXPECT_TRUE(gouges.empty()) << label << " at " << gouges.front()[0] << ", " << gouges.front()[1];
        }
}

// A point list of the point form over its own copy of a region, made and not yet
// extracted.
struct PointList {
    std::unique_ptr<CSmartLoop> loop;
    Arcs pass;
    CSmartLPoint* points = nullptr;

    PointList(const Region& region, const Spiral& s) : loop(RegionLoop(region)), pass(FirstPass(s))
    {
        points = GenerateSpiralPoint(loop.get(), pass.arcs, s.step);
    }
    // The path of the list, and how many parts of its moves the guard cut out.
    std::unique_ptr<CPathCombine> Extract(unsigned long& guardCuts)
    {
        auto out = std::make_unique<CPathCombine>(1);
        DVN_CutSpiralDef def;
        DVN_OrderType order;
        const unsigned long before = pathguard::GuardCuts(pathguard::Pattern::Spiral);
        EXPECT_EQ(ExtractSpiralPath(*out, def, order, points, pass.arcs), 1);
        guardCuts = pathguard::GuardCuts(pathguard::Pattern::Spiral) - before;
        return out;
    }
};

// Every entity of a path: its kind, both ends and, for arcs, centre and radius.
std::vector<std::array<double, 11>> Entities(const CPathCombine& out)
{
    std::vector<std::array<double, 11>> v;
    for (CPathEntity* e = out.head; e; e = e->next) {
        std::array<double, 11> row{double(e->type)};
        e->GetEndPoint(0, &row[1]);
        e->GetEndPoint(1, &row[4]);
        if (e->type == pathc::kTypeArc) {
            const auto* a = static_cast<const CPathArc3D*>(e);
            std::copy(a->centre, a->centre + 3, &row[7]);
            row[10] = a->radius;
        }
        v.push_back(row);
    }
    return v;
}

// Point lists made over different regions and extracted later, in either order: each
// path is the one its list gives when extracted right after it was made, and keeps to
// its own region along its whole length (exact distances, the guard's tolerance). In the
// first region the pass of radius 10.5 touches one island at its corner, which the
// passes count as a single crossing: the pass's crossings pair up wrongly and its arc
// runs through the second island, so the guard has a part to cut and the list must
// bring its own region to the guard.
TEST(SpiralPath, EachPointListIsGuardedByItsOwnRegion)
{
    const Spiral s{37.5, 1.5};
    const double x = 10.5 * std::cos(1.4), y = 10.5 * std::sin(1.4);
    const struct {
        const char* name;
        Region region;
        bool guardActs;
    } regions[] = {
        {"pass touching an island's corner", {Rect(-40, -40, 40, 40), {Rect(x - 3, y, x, y + 2), Rect(-x - 1, y - 1, -x + 1, y + 1)}}, true},
        {"round island", {Rect(-30, -20, 30, 20), {Ngon(12, 3, 6, 24)}}, false},
    };
    const struct {
        int first, second;  // rows of regions, in the order their lists are made
        bool firstOut;      // the first list is extracted first
    } orders[] = {{0, 1, true}, {0, 1, false}, {1, 0, true}, {1, 0, false}};
    constexpr double kTol = pathguard::kGuardTol + 1e-9;
    for (const auto& o : orders) {
        PointList lists[2] = {{regions[o.first].region, s}, {regions[o.second].region, s}};
        for (int k : {o.firstOut ? 0 : 1, o.firstOut ? 1 : 0}) {
            const auto& row = regions[k == 0 ? o.first : o.second];
            const std::string label = std::string(row.name) + (k == 0 ? ", made first" : ", made second") +
                                      (k == (o.firstOut ? 0 : 1) ? ", extracted first" : ", extracted second");
            unsigned long cuts = 0, aloneCuts = 0;
            const std::unique_ptr<CPathCombine> out = lists[k].Extract(cuts);
            PointList alone(row.region, s);
            const std::unique_ptr<CPathCombine> aloneOut = alone.Extract(aloneCuts);
            EXPECT_EQ(Entities(*out), Entities(*aloneOut)) << label;
            EXPECT_EQ(cuts, aloneCuts) << label;
            if (row.guardActs) {
                EXPECT_GT(cuts, 0u) << label;
            }
            const auto gouges = cuttest::Gouges(row.region, cuttest::SamplePath(*out, 0.01), kTol);
            EXPECT_TRUE(gouges.empty()) << label << " at " << gouges.front()[0] << ", " << gouges.front()[1];
            alone.loop->InitBuffer();
        }
        for (PointList& l : lists)
            l.loop->InitBuffer();
    }
}

TEST(SpiralPath, NonPositiveOrNaNStepMakesNoPasses)
{
    std::unique_ptr<CSmartLoop> L(looptest::PolygonLoop(Rect(-10, -10, 10, 10)));
    const double c[2] = {0, 0};
    for (double step : {0.0, -1.0, std::nan("")}) {
        CSmartArc arcs[2] = {CSmartArc(c, 5, 0, M_PI), CSmartArc(c, 5, M_PI, 2 * M_PI)};
        EXPECT_EQ(GenerateSpiralPoint(L.get(), arcs, step), nullptr) << step;
    }
}

// Steps below 0.001, and steps that would make more than 2e7 passes of arcs, are refused
// by both forms (null, the pool left empty); 0.001 itself is cut.
TEST(SpiralPath, StepsBelowTheSmallestOrWithTooManyPassesAreRefused)
{
    std::unique_ptr<CSmartLoop> L(looptest::PolygonLoop(Rect(-10, -10, 10, 10)));
    const double c[2] = {0, 0};
    const struct {
        double radius, step;
        bool cut;
    } rows[] = {{5, 1e-4, false}, {5, 0.0009, false}, {1e5, 0.005, false}, {0.05, 0.001, true}};
    for (const auto& r : rows)
        for (bool pooled : {false, true}) {
            CSmartArc arcs[2] = {CSmartArc(c, r.radius, 0, M_PI), CSmartArc(c, r.radius, M_PI, 2 * M_PI)};
            CSmartCurveLib pool;
            CSmartLPoint* pts = pooled ? GenerateSpiralPoint(L.get(), arcs, r.step, pool) : GenerateSpiralPoint(L.get(), arcs, r.step);
            const std::string label = "radius " + std::to_string(r.radius) + " step " + std::to_string(r.step) + (pooled ? " pooled" : "");
            // Passes wholly inside the region give the pool form pieces but no crossings.
            EXPECT_EQ(pts != nullptr || pool.count > 0, r.cut) << label;
            CPathCombine out(1);
            DVN_CutSpiralDef def;
            DVN_OrderType order;
            if (pooled)
                ExtractSpiralPath(out, def, order, pts, pool);
            else
                ExtractSpiralPath(out, def, order, pts, arcs);
            L->InitBuffer();
        }
}

}  // namespace
