// Every pocketing pattern on real and minimal pockets, checked by the pocket checker for a
// tool of radius 1 at stepovers of 50 % and 80 % of its diameter: the tool disc along the
// whole path stays inside the pocket (islands included) to 0.001, and contour-parallel and
// zigzag passes leave no material the tool could reach farther than 0.001 beyond its disc;
// radial passes leave none beyond what their rays, cut exactly, leave.
// The tool-centre region is the pocket offset inward by the radius (round corners).
#include "FollowFixtures.h"
#include "PocketPatterns.h"

#include "testing/PocketCheck.h"
#include "testing/Shorelines.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kR = 1;        // tool radius
constexpr double kTol = 0.001;  // gouge and coverage tolerance

using pockettest::Name;
using pockettest::Pattern;
using pockettest::Round;

struct Pocket {
    std::string name;
    std::unique_ptr<CSmartLoop> loop;  // the material's boundary: outer loop and islands
    // The tool-centre region when it is known in closed form (else the loop's offset).
    std::unique_ptr<CSmartLoop> centres;
};

using pockettest::CircleIsland;

// A w x h rectangle less 2 g with holes of radius 3 + g at the centres given, each made of
// `pieces` arcs: for g = 0 the pocket, for g = 1 its tool-centre region.
CSmartLoop* HoledRect(double w, double h, const std::vector<std::array<double, 2>>& centres, double g, int pieces)
{
    CSmartLoop* L = followtest::RegionLoop({{g, g}, {w - g, g}, {w - g, h - g}, {g, h - g}}, {});
    for (const auto& c : centres)
        L->AddIsland(CircleIsland(c[0], c[1], 3 + g, pieces));
    return L;
}

// Squares of side 10 k less 2 g with holes of radius 3 + g at 5 + 10 i: for g = 0 the
// pocket, for g = 1 its tool-centre region, where each grown hole next to the boundary
// touches it (on the scan lines through the hole's centre).
CSmartLoop* Perforated(int k, double g, int pieces)
{
    std::vector<std::array<double, 2>> centres;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            centres.push_back({5.0 + 10 * i, 5.0 + 10 * j});
    return HoledRect(10 * k, 10 * k, centres, g, pieces);
}

// A gear of 24 trapezoid teeth (root radius 30, tip 36) with a bore of radius 8.
CSmartLoop* Gear()
{
    followtest::Polygon p;
    const int teeth = 24;
    for (int k = 0; k < teeth; ++k) {
        const double a = 2 * std::numbers::pi * k / teeth, w = 2 * std::numbers::pi / teeth;
        for (const auto& [f, r] : {std::pair{0.0, 30.0}, {0.2, 36.0}, {0.45, 36.0}, {0.65, 30.0}})
            p.push_back({r * std::cos(a + f * w), r * std::sin(a + f * w)});
    }
    CSmartLoop* L = followtest::RegionLoop(p, {});
    L->AddIsland(CircleIsland(0, 0, 8, 1));
    return L;
}

std::vector<Pocket> Squares()
{
    std::vector<Pocket> out;
    // Rectangles with holes of radius 3 whose grown boundary touches the tool-centre
    // boundary on every side, on three, on two opposite ones, on one or nowhere; two
    // holes side by side whose grown tops lie level (a scan line or a containment probe
    // through one touches the other), touching on every side or on one; each hole of
    // one, two and four arcs (joints at the holes' sides or tops).
    struct Row {
        const char* label;
        double w, h;
        std::vector<std::array<double, 2>> centres;
    };
    const Row rows[] = {
        {"10 x 10 with a hole touching on every side", 10, 10, {{5, 5}}},
        {"10 x 14 with a hole touching on three sides", 10, 14, {{5, 5}}},
        {"10 x 14 with a hole touching on both sides", 10, 14, {{5, 7}}},
        {"12 x 14 with a hole touching on one side", 12, 14, {{5, 7}}},
        {"12 x 14 with a hole touching nowhere", 12, 14, {{6, 7}}},
        {"20 x 10 with two holes touching on every side", 20, 10, {{5, 5}, {15, 5}}},
        {"20 x 14 with two holes touching on three sides", 20, 14, {{5, 5}, {15, 5}}},
        {"22 x 14 with two holes, one touching on one side", 22, 14, {{5, 7}, {15, 7}}},
    };
    for (const Row& r : rows)
        for (int pieces : {1, 2, 4})
            out.push_back({std::string(r.label) + ", holes of " + std::to_string(pieces) + " arcs",
                           std::unique_ptr<CSmartLoop>(HoledRect(r.w, r.h, r.centres, 0, pieces)),
                           std::unique_ptr<CSmartLoop>(HoledRect(r.w, r.h, r.centres, kR, pieces))});
    // A strip whose tool-centre region (2.6 wide) is narrower than two steps of 1.6: the
    // ring around it leaves a band along its middle.
    out.push_back({"strip 4.6 wide", std::unique_ptr<CSmartLoop>(followtest::RegionLoop({{0, 0}, {20, 0}, {20, 4.6}, {0, 4.6}}, {})),
                   std::unique_ptr<CSmartLoop>(followtest::RegionLoop({{1, 1}, {19, 1}, {19, 3.6}, {1, 3.6}}, {}))});
    return out;
}

std::vector<Pocket> Plate()
{
    std::vector<Pocket> out;
    out.push_back({"plate with 100 holes", std::unique_ptr<CSmartLoop>(Perforated(10, 0, 2)), std::unique_ptr<CSmartLoop>(Perforated(10, kR, 2))});
    return out;
}

std::vector<Pocket> GearPocket()
{
    std::vector<Pocket> out;
    out.push_back({"gear", std::unique_ptr<CSmartLoop>(Gear()), nullptr});
    return out;
}

std::vector<Pocket> Glyphs()
{
    std::vector<Pocket> out;
    glyphs::GlyphReader font;
    EXPECT_TRUE(font.Ok());
    GeLoopList loops;
    glyphs::GlyphLineLoops(font, "B8@g", 40, 0, loops);
    int g = 0;
    for (auto& L : followtest::RegionLoops(loops))
        out.push_back({"glyph region " + std::to_string(g++), std::move(L), nullptr});
    EXPECT_GE(out.size(), 4u);
    return out;
}

// Glyphs whose contour-parallel clean-up passes run half a step inside loops deep in the
// hierarchy, whose islands the hierarchy has handed down to the offsets holding them.
std::vector<Pocket> CleanupGlyphs()
{
    std::vector<Pocket> out;
    glyphs::GlyphReader font;
    EXPECT_TRUE(font.Ok());
    GeLoopList loops;
    glyphs::GlyphLineLoops(font, "e$#", 40, 0, loops);
    int g = 0;
    for (auto& L : followtest::RegionLoops(loops))
        out.push_back({"glyph region " + std::to_string(g++) + " of e$#", std::move(L), nullptr});
    EXPECT_GE(out.size(), 3u);
    return out;
}

// The Aegean archipelago, each island a pocket (the islands' own lakes and bays as the
// coast draws them).
std::vector<Pocket> Archipelago()
{
    std::vector<Pocket> out;
    int i = 0;
    for (const shorelines::Loop& l : shorelines::Read("aegean_islands")) {
        followtest::Polygon p;
        for (const auto& q : l)
            p.push_back({q[0], q[1]});
        out.push_back({"aegean island " + std::to_string(i++), std::unique_ptr<CSmartLoop>(followtest::RegionLoop(p, {})), nullptr});
    }
    EXPECT_GT(out.size(), 100u);
    return out;
}

std::vector<Pocket> Shoreline()
{
    std::vector<Pocket> out;
    CSmartLoop* bay = followtest::ShorelineBay();
    EXPECT_TRUE(bay);
    if (bay)
        out.push_back({"shoreline bay", std::unique_ptr<CSmartLoop>(bay), nullptr});
    return out;
}

// The pattern's path over the pocket for the tool, step apart.
std::unique_ptr<CPathCombine> Cut(Pocket& pocket, Pattern pattern, double step)
{
    CSmartLoop* offset = pocket.centres ? nullptr : pockettest::ToolCentres(*pocket.loop, kR);
    std::vector<int> results;
    auto out = pockettest::CutChain(pocket.centres ? pocket.centres.get() : offset, pattern, step, &results);
    for (int r : results)
        EXPECT_EQ(r, 1) << pocket.name << ", " << Name(pattern);
    pockettest::DeleteChain(offset);
    return out;
}

using pockettest::kEveryPattern;

// The patterns at both stepovers: no gouge; contour-parallel and zigzag leave nothing
// reachable uncut unless the row says which of them is known to.
void Check(std::vector<Pocket> pockets, std::vector<Pattern> leaving = {}, std::vector<double> stepovers = {0.5, 0.8},
           const std::vector<Pattern>& patterns = kEveryPattern)
{
    for (Pocket& k : pockets) {
        const auto material = pocketcheck::LoopPolygons(*k.loop);
        const auto reach = pocketcheck::Reachable(material, kR, kTol);
        for (double stepover : stepovers)
            for (Pattern p : patterns) {
                const std::string label = k.name + ", " + Name(p) + " at " + std::to_string(int(stepover * 100)) + " %";
                const auto out = Cut(k, p, stepover * 2 * kR);
                const auto path = pocketcheck::PathPolylines(*out);
                const auto g = pocketcheck::MaxGouge(material, path, kR);
                EXPECT_LE(g.depth, kTol) << label << ": gouge at " << g.at[0] << ", " << g.at[1];
                if ((p == Pattern::Zigzag || p == Pattern::Follow) && std::find(leaving.begin(), leaving.end(), p) == leaving.end()) {
                    const auto cov = pocketcheck::Uncut(material, path, kR, kTol, &reach);
                    EXPECT_LE(cov.area, 1e-6) << label << ": " << cov.area << " mm2 uncut, near " << cov.at[0] << ", " << cov.at[1];
                }
            }
    }
}

// The rays of the radial pattern cut exactly (the lines from the centre a step apart at
// the region's reach, clipped by Clipper to the tool-centre region).
std::vector<clipperpaths::Polygon> ExactRays(CSmartLoop* centres, double step)
{
    std::vector<clipperpaths::Polygon> rays;
    for (CSmartLoop* L = centres; L; L = L->next) {
        const double c[2] = {(L->box[0][0] + L->box[1][0]) / 2, (L->box[0][1] + L->box[1][1]) / 2};
        const double reach = std::hypot(L->box[1][0] - L->box[0][0], L->box[1][1] - L->box[0][1]) / 2;
        const int n = int(std::ceil(2 * std::numbers::pi / (step / reach)));
        ClipperLib::Clipper clip;
        clip.AddPaths(clipperpaths::Normalised(clipperpaths::ToPaths(pocketcheck::LoopPolygons(*L)), ClipperLib::pftEvenOdd),
                      ClipperLib::ptClip, true);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n, far = 2 * reach + 2;
            clip.AddPath(clipperpaths::ToPath({{c[0], c[1]}, {c[0] + far * std::cos(a), c[1] + far * std::sin(a)}}), ClipperLib::ptSubject,
                         false);
        }
        ClipperLib::PolyTree tree;
        clip.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        ClipperLib::Paths open;
        ClipperLib::OpenPathsFromPolyTree(tree, open);
        for (const auto& p : open)
            rays.push_back(followtest::FromPath(p));
    }
    return rays;
}

// Radial pocketing leaves material between its rays where they spread wider than the
// tool, but no more than its rays cut exactly leave: no piece of what it leaves beyond
// theirs is thicker than the checker's tolerance (no ray skipped or cut short).
void CheckRadialAgainstExactRays(std::vector<Pocket> pockets, std::vector<double> stepovers = {0.5, 0.8})
{
    for (Pocket& k : pockets) {
        const auto material = pocketcheck::LoopPolygons(*k.loop);
        const auto reach = pocketcheck::Reachable(material, kR, kTol);
        DVN_CornerType corner = Round();
        std::unique_ptr<CSmartLoop> offset(k.centres ? nullptr : k.loop->OffsetContour(0, kR, kR, corner));
        CSmartLoop* centres = k.centres ? k.centres.get() : offset.get();
        for (double stepover : stepovers) {
            const std::string label = k.name + " at " + std::to_string(int(stepover * 100)) + " %";
            const auto ours =
                pocketcheck::Uncut(material, pocketcheck::PathPolylines(*Cut(k, Pattern::Radial, stepover * 2 * kR)), kR, kTol, &reach);
            const auto exact = pocketcheck::Uncut(material, ExactRays(centres, stepover * 2 * kR), kR, kTol, &reach);
            ClipperLib::Clipper d;
            d.AddPaths(ours.uncut, ClipperLib::ptSubject, true);
            d.AddPaths(exact.uncut, ClipperLib::ptClip, true);
            ClipperLib::Paths beyond;
            d.Execute(ClipperLib::ctDifference, beyond, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            const double thick = clipperpaths::ModelArea(pocketcheck::Offset(beyond, -kTol / 2));
            EXPECT_LE(thick, 1e-9) << label << ": " << clipperpaths::ModelArea(beyond) << " mm2 left beyond the exact rays' "
                                   << exact.area << " mm2";
        }
        if (offset) {
            CSmartLoop* rest = offset->next;
            offset->next = nullptr;
            CSmartLoop::DeleteLoopChain(rest);
        }
    }
}

// Rectangles with holes touching the tool-centre boundary, and the strip.
TEST(PocketCoverage, MinimalCases) { Check(Squares()); }

TEST(PocketCoverage, Gear) { Check(GearPocket()); }

// The radial rows: the glyphs, and two holes whose row puts the centre on a hole's
// contour; the shoreline bay on its own, at 80 % (at 50 % it runs past 20 s).
TEST(PocketCoverage, RadialLeavesNoMoreThanItsRaysApart)
{
    std::vector<Pocket> pockets = Glyphs();
    const std::vector<std::array<double, 2>> holes{{5, 7}, {15, 7}};
    pockets.push_back({"22 x 14 with two holes, the centre on one", std::unique_ptr<CSmartLoop>(HoledRect(22, 14, holes, 0, 2)),
                       std::unique_ptr<CSmartLoop>(HoledRect(22, 14, holes, kR, 2))});
    CheckRadialAgainstExactRays(std::move(pockets));
}

TEST(PocketCoverage, RadialOnTheShorelineLeavesNoMoreThanItsRaysApart) { CheckRadialAgainstExactRays(Shoreline(), {0.8}); }

// The gear, and the plate with 100 holes (whose rays graze the grown holes that touch the
// tool-centre boundary and each other) in two runs, one per stepover; at 50 % (twice the
// rays, about 15 s) with the long checks.
TEST(PocketCoverage, RadialOnTheGearLeavesNoMoreThanItsRaysApart) { CheckRadialAgainstExactRays(GearPocket()); }

TEST(PocketCoverageLong, RadialOnThePlateAtHalfTheDiameterLeavesNoMoreThanItsRaysApart) { CheckRadialAgainstExactRays(Plate(), {0.5}); }

TEST(PocketCoverage, RadialOnThePlateAt80PercentLeavesNoMoreThanItsRaysApart) { CheckRadialAgainstExactRays(Plate(), {0.8}); }

TEST(PocketCoverage, Glyphs) { Check(Glyphs()); }

TEST(PocketCoverage, GlyphsContourParallel) { Check(CleanupGlyphs(), {}, {0.5, 0.8}, {Pattern::Follow}); }

// The shoreline in two runs, one per stepover.
TEST(PocketCoverage, ShorelineAtHalfTheDiameter) { Check(Shoreline(), {}, {0.5}); }

TEST(PocketCoverage, ShorelineAt80PercentOfTheDiameter) { Check(Shoreline(), {}, {0.8}); }

// The archipelago in two runs, one per stepover.
TEST(PocketCoverage, ArchipelagoAtHalfTheDiameter) { Check(Archipelago(), {}, {0.5}); }

TEST(PocketCoverage, ArchipelagoAt80PercentOfTheDiameter) { Check(Archipelago(), {}, {0.8}); }

// The plate in two runs, one per stepover.
TEST(PocketCoverage, PlateWith100HolesAtHalfTheDiameter) { Check(Plate(), {}, {0.5}); }

TEST(PocketCoverage, PlateWith100HolesAt80PercentOfTheDiameter) { Check(Plate(), {}, {0.8}); }

}  // namespace
