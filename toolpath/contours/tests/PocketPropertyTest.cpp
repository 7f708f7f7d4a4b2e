// Every pocketing pattern on generated pockets (testing/PocketRegions.h) and on the
// smallest pockets that once made contour-parallel clean-up passes cut an island: no tool
// position along any move comes nearer to an island or the wall than the tool radius less
// the guard's tolerance (exact segment distances to the pocket's boundary), and
// contour-parallel pocketing at 80 % of the tool's diameter leaves at most 1 mm2 of the
// material the tool can reach (Clipper). Steps too small for any use are refused promptly.
#include "FollowFixtures.h"
#include "PocketPatterns.h"

#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"
#include "testing/CutOracle.h"
#include "testing/GlyphLoops.h"
#include "testing/GuardReport.h"
#include "testing/PocketCheck.h"
#include "testing/PocketRegions.h"
#include "toolpath/contours/FollowPath.h"
#include "toolpath/contours/PathGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using pockettest::Pattern;
using pocketregions::Kind;

// The guard's tolerance and the roundings of the distances measured.
constexpr double kGougeTol = pathguard::kGuardTol + 1e-9;
constexpr double kUncutArea = 1.0;  // mm2 per region at 80 %
constexpr double kCoverageTol = 0.001;

struct Tally {
    int regions = 0, cut = 0;  // regions tried, and those where some pattern cut something
    std::vector<std::string> offsetFaults;  // rows whose tool-centre region is not the pocket's
    bool guardChecked = true;  // the patterns that keep to the region leave the guard nothing
};

// Whether the tool-centre region (the chain's loops with their islands) differs from the
// pocket eroded by R (Clipper, round) anywhere by more than the guard's tolerance either
// side: what is left of their difference opened at that tolerance.
bool OffsetFault(const std::vector<clipperpaths::Polygon>& material, CSmartLoop* centres, double R)
{
    const ClipperLib::Paths reference =
        pocketcheck::Offset(clipperpaths::Normalised(clipperpaths::ToPaths(material), ClipperLib::pftEvenOdd), -R);
    std::vector<clipperpaths::Polygon> ours;
    for (CSmartLoop* L = centres; L; L = L->next)
        for (const auto& p : pocketcheck::LoopPolygons(*L))
            ours.push_back(p);
    const ClipperLib::Paths region = clipperpaths::Normalised(clipperpaths::ToPaths(ours), ClipperLib::pftEvenOdd);
    return clipperpaths::XorThickerThan(region, ClipperLib::pftNonZero, reference, ClipperLib::pftNonZero, 2 * pathguard::kGuardTol) > 0;
}

// The parts of moves the final guard cuts out of one pattern's path. The patterns whose
// own moves keep to the tool-centre region (within the guard's tolerance) leave it
// nothing to cut: a part it cuts is a move the pattern made inside the tool radius of
// the pocket's boundary, and the gap the guard leaves there may leave material uncut.
class GuardCount {
public:
    GuardCount(Pattern p, bool checked)
        : m_pattern(GuardPattern(p)), m_before(pathguard::GuardCuts(m_pattern)), m_checked(checked && KeepsRegion(p))
    {
    }

    void ExpectNothingCut(const std::string& row) const
    {
        const unsigned long cut = pathguard::GuardCuts(m_pattern) - m_before;
        if (m_checked) {
            EXPECT_EQ(cut, 0u) << row << ": the guard cut " << cut << " parts of moves the pattern made inside the tool radius";
        }
    }

private:
    static pathguard::Pattern GuardPattern(Pattern p)
    {
        switch (p) {
        case Pattern::OneWay:
        case Pattern::Zigzag: return pathguard::Pattern::Linear;
        case Pattern::Follow: return pathguard::Pattern::Follow;
        case Pattern::Spiral: return pathguard::Pattern::Spiral;
        case Pattern::Radial: return pathguard::Pattern::Radial;
        }
        return pathguard::Pattern::Linear;
    }
    static bool KeepsRegion(Pattern p) { return p == Pattern::Follow; }

    pathguard::Pattern m_pattern;
    unsigned long m_before;
    bool m_checked;
};

// The patterns over the pocket (material boundary: outer and holes) for a tool of radius
// R at the step; contour-parallel also at 80 % for coverage. Where the pocket's offset by
// R (the tool-centre region the strategies get) already reaches into the wall, the row
// is set aside as an offset fault: the strategies can only keep to the region they get.
void CheckPocket(CSmartLoop& pocket, double R, double step, const std::string& label, Tally& tally, bool coverage = true)
{
    const auto material = pocketcheck::LoopPolygons(pocket);
    CSmartLoop* centres = pockettest::ToolCentres(pocket, R);
    ++tally.regions;
    if (!centres)
        return;
    if (OffsetFault(material, centres, R)) {
        tally.offsetFaults.push_back(label);
        pockettest::DeleteChain(centres);
        return;
    }
    bool cut = false;
    for (Pattern p : pockettest::kEveryPattern) {
        const std::string row = label + ", " + pockettest::Name(p);
        std::vector<int> results;
        const GuardCount guard(p, tally.guardChecked);
        const auto out = pockettest::CutChain(centres, p, step, &results);
        guard.ExpectNothingCut(row);
        cut = cut || out->head;
        for (int r : results)
            EXPECT_TRUE(r == 1 || !out->head) << row << ": failure reported with a path";
        const auto g = pocketcheck::MaxGouge(material, pocketcheck::PathPolylines(*out), R);
        EXPECT_LE(g.depth, kGougeTol) << row << ": the tool reaches " << g.depth << " into the pocket's wall at " << g.at[0] << ", "
                                      << g.at[1];
    }
    if (coverage) {
        const GuardCount guard(Pattern::Follow, tally.guardChecked);
        const auto out = pockettest::CutChain(centres, Pattern::Follow, 0.8 * 2 * R);
        guard.ExpectNothingCut(label + ", contour-parallel at 80 %");
        const auto cov = pocketcheck::Uncut(material, pocketcheck::PathPolylines(*out), R, kCoverageTol);
        const std::string row = label + ", contour-parallel at 80 %: " + std::to_string(cov.area) + " mm2 uncut near " +
                                std::to_string(cov.at[0]) + ", " + std::to_string(cov.at[1]);
        EXPECT_LE(cov.area, kUncutArea) << row;
    }
    tally.cut += cut ? 1 : 0;
    pockettest::DeleteChain(centres);
}

// The rows KORVEL_POCKET_ROWS names (numbers apart by commas, e.g. "3,39,102"), to run a
// failing row alone; every row without it.
std::vector<int> RowsToRun(int rows)
{
    std::vector<int> out;
    const char* only = std::getenv("KORVEL_POCKET_ROWS");
    if (!only || !*only) {
        for (int i = 0; i < rows; ++i)
            out.push_back(i);
        return out;
    }
    std::istringstream in(only);
    for (std::string item; std::getline(in, item, ',');) {
        const int i = std::atoi(item.c_str());
        if (i >= 0 && i < rows)
            out.push_back(i);
    }
    return out;
}

// Generated row `index` of the kind: tool radius 1 or 3 (0.5 and 1 on glyphs), step-overs
// 20 % to 100 % of the diameter in turn.
void CheckRow(Kind kind, std::uint32_t seed, int index, Tally& tally)
{
    const bool small = kind == Kind::Glyph;
    const double R = small ? (index % 2 ? 0.5 : 1.0) : (index % 2 ? 3.0 : 1.0);
    const double stepover = 0.2 + 0.1 * (index % 9);
    pocketregions::Region region;
    if (!pocketregions::Make(kind, seed, index, R, stepover * 2 * R, region))
        return;
    std::unique_ptr<CSmartLoop> pocket(followtest::RegionLoop(region.outer, region.holes));
    CheckPocket(*pocket, R, stepover * 2 * R, region.label, tally);
}

// The first `rows` generated rows of one kind (or those of them KORVEL_POCKET_ROWS names),
// and their tally; with guardChecked the final guard must cut nothing out of the patterns
// that keep to the region by themselves.
Tally CheckGenerated(Kind kind, std::uint32_t seed, int rows, bool guardChecked)
{
    Tally tally;
    tally.guardChecked = guardChecked;
    const std::vector<int> run = RowsToRun(rows);
    rows = int(run.size());
    for (int i : run)
        CheckRow(kind, seed, i, tally);
    // Not vacuous: most regions hold a tool-centre region and a path.
    EXPECT_GE(tally.cut + int(tally.offsetFaults.size()), rows * 3 / 4) << pocketregions::KindName(kind) << ", seed " << seed;
    EXPECT_GE(tally.cut, rows / 2) << pocketregions::KindName(kind) << ", seed " << seed;
    return tally;
}

std::string KindLabel(const ::testing::TestParamInfo<Kind>& info)
{
    const char* names[] = {"OnGrid", "HalfStepOff", "Random", "Touching", "Glyph", "Shoreline"};
    return names[int(info.param)];
}

// The tool-centre regions of the generated pockets (their offsets by R, round corners)
// are the pockets eroded by R, also where the islands' grown outlines lie on the step
// grid or touch each other or the wall.
void ExpectNoOffsetFaults(const std::vector<std::string>& rows)
{
    for (const std::string& r : rows)
        ADD_FAILURE() << r << ": the tool-centre region is not the pocket eroded by the tool radius";
}

class PocketProperty : public ::testing::TestWithParam<Kind> {};

TEST_P(PocketProperty, NoGougeAndContourParallelCoverage)
{
    ExpectNoOffsetFaults(CheckGenerated(GetParam(), 1213, 50, true).offsetFaults);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PocketProperty, ::testing::ValuesIn(pocketregions::kKinds), KindLabel);

// Single generated rows of other seeds where contour-parallel rings once left more than
// 1 mm2 of reachable material uncut at 80 %.
struct GeneratedRow {
    Kind kind;
    std::uint32_t seed;
    int index;
};

const GeneratedRow kCoverageRows[] = {
    {Kind::OnGrid, 4711, 232},      {Kind::OnGrid, 4711, 303},      {Kind::OnGrid, 4711, 366},      {Kind::OnGrid, 4711, 376},
    {Kind::HalfStepOff, 4711, 53},  {Kind::HalfStepOff, 4711, 193}, {Kind::HalfStepOff, 4711, 283}, {Kind::HalfStepOff, 4711, 323},
};

class PocketPropertyRows : public ::testing::TestWithParam<GeneratedRow> {};

TEST_P(PocketPropertyRows, NoGougeAndContourParallelCoverage)
{
    const GeneratedRow& row = GetParam();
    Tally tally;
    CheckRow(row.kind, row.seed, row.index, tally);
    EXPECT_EQ(tally.regions, 1) << pocketregions::KindName(row.kind) << ", seed " << row.seed << " row " << row.index << ": no region made";
    ExpectNoOffsetFaults(tally.offsetFaults);
}

std::string RowLabel(const ::testing::TestParamInfo<GeneratedRow>& info)
{
    return KindLabel({info.param.kind, info.index}) + "_" + std::to_string(info.param.seed) + "_" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(Rows, PocketPropertyRows, ::testing::ValuesIn(kCoverageRows), RowLabel);

// A pocket whose fifth ring (tool radius 1, step 1.6: its edges 7.4 from the walls) meets
// the grown island exactly where a corner arc joins an edge, on the island's first
// section (the island runs clockwise from that corner): the ring once kept its chord
// through the island, the island left whole inside it, and no rings followed inside it.
// Contour-parallel at 80 % leaves at most 1 mm2 uncut, and no pattern gouges.
TEST(PocketCoverageRows, RingThroughTheJointsOfAGrownIslandsCorner)
{
    const followtest::Polygon island = {{25.4, 12.8}, {18.2, 12.8}, {18.2, 18.2}, {12.8, 18.2}, {12.8, 20},
                                        {14.6, 20},   {14.6, 25.4}, {18.2, 25.4}, {18.2, 20},   {25.4, 20}};
    std::unique_ptr<CSmartLoop> pocket(followtest::RegionLoop(pocketregions::Rect(0, 0, 32.8, 36.4), {island}));
    Tally tally;
    CheckPocket(*pocket, 1, 1.6, "island's right edge on a ring", tally);
    ExpectNoOffsetFaults(tally.offsetFaults);
}

// The same over 400 rows of another seed (label long).
class PocketPropertyLong : public ::testing::TestWithParam<Kind> {};

TEST_P(PocketPropertyLong, NoGougeAndContourParallelCoverage) { ExpectNoOffsetFaults(CheckGenerated(GetParam(), 4711, 400, true).offsetFaults); }

INSTANTIATE_TEST_SUITE_P(Kinds, PocketPropertyLong, ::testing::ValuesIn(pocketregions::kKinds), KindLabel);

// A pocket (material boundary: outer and holes) with the tool radius and step to cut it.
struct PocketRow {
    std::string label;
    followtest::Polygon outer;
    std::vector<followtest::Polygon> holes;
    double R, step;
};

// The smallest generated pockets whose tool-centre region once lost its islands in the
// union of the grown islands: two grown outlines sharing an edge a rounding apart (a
// crossing a rounding from the shared line's end left a sliver there, and the piece was
// judged by it), islands meeting at a corner beside a third whose grown outline touches
// theirs, and islands sharing a vertex and a line of edges (their corner arcs, on one
// circle, meet end to end where one outline leaves the other). The region is the pocket
// eroded by R, and no pattern gouges.
TEST(PocketOffsetRows, ToolCentreRegionKeepsEveryIsland)
{
    const PocketRow rows[] = {
        {"grown outlines sharing an edge",
         {{14.340413, 17.258353}, {2.001412, 18.486794}, {0.951294, 7.938938}, {13.290294, 6.710498}},
         {{{6.414163, 13.194822}, {6.589634, 14.957331}, {7.505367, 14.866163}, {7.329896, 13.103654}},
          {{6.040557, 9.442151}, {6.216028, 11.20466}, {7.13176, 11.113492}, {6.956289, 9.350983}}},
         1, 0.6},
        {"islands meeting at a corner, a third touching",
         {{19.601033, 8.150495}, {10.649419, 34.681017}, {-4.51088, 29.565809}, {4.440734, 3.035287}},
         {{{1.819425, 28.007847}, {2.766943, 28.327547}, {3.726045, 25.484991}, {2.778526, 25.165291}},
          {{6.2489, 27.391612}, {8.143938, 28.031013}, {8.463638, 27.083494}, {6.568601, 26.444093}},
          {{3.726045, 25.484991}, {4.673564, 25.804692}, {6.272066, 21.067099}, {5.324547, 20.747398}}},
         1, 1},
        {"islands sharing a vertex and a line of edges",
         {{79.560029, -4.657061}, {24.48574, 46.252886}, {-4.02383, 15.411285}, {51.050458, -35.498663}},
         {{{17.256304, 14.124468}, {25.401895, 22.936354}, {34.213781, 14.790763}, {26.06819, 5.978877}},
          {{26.06819, 5.978877}, {36.250179, 16.993734}, {42.859094, 10.884541}, {32.677104, -0.130317}}},
         3, 3},
    };
    for (const auto& row : rows) {
        std::unique_ptr<CSmartLoop> pocket(followtest::RegionLoop(row.outer, row.holes));
        Tally tally;
        CheckPocket(*pocket, row.R, row.step, row.label, tally, false);
        EXPECT_EQ(tally.cut + int(tally.offsetFaults.size()), 1) << row.label << ": no tool-centre region or no path";
        ExpectNoOffsetFaults(tally.offsetFaults);
    }
}

// The pockets of the contour-parallel clean-up fault: an island edge a whole number of
// steps from the wall. The clean-up passes themselves stay out of the island, and no
// pattern gouges.
struct FaultRow {
    std::string label;
    followtest::Polygon outer;
    std::vector<followtest::Polygon> holes;
    double R;
    std::vector<double> steps;
};

followtest::Polygon Turned(followtest::Polygon p, double degrees)
{
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    for (auto& q : p)
        q = {c * q[0] - s * q[1], s * q[0] + c * q[1]};
    return p;
}

followtest::Polygon Reversed(followtest::Polygon p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// A region as given (the island's sense kept) through the geometry toolkit's nesting.
std::unique_ptr<CSmartLoop> GivenRegion(const followtest::Polygon& outer, const std::vector<followtest::Polygon>& holes)
{
    GeLoopList loops;
    auto add = [&](const followtest::Polygon& poly) {
        std::vector<double> xy;
        for (const auto& q : poly)
            xy.insert(xy.end(), {q[0], q[1]});
        xy.insert(xy.end(), {poly[0][0], poly[0][1]});
        auto* pl = new CGePolyline;
        pl->Create(int(poly.size()) + 1, reinterpret_cast<const double(*)[2]>(xy.data()));
        auto* loop = new CGeLoop;
        loop->AddTail(pl, 1);
        loops.AddTail(loop);
    };
    add(outer);
    for (const auto& h : holes)
        add(h);
    auto regions = followtest::RegionLoops(loops);
    return regions.empty() ? nullptr : std::move(regions.front());
}

std::vector<FaultRow> FaultRows()
{
    const followtest::Polygon plate = {{0, 0}, {100, 0}, {100, 60}, {0, 60}};
    const followtest::Polygon island = {{30, 20}, {30, 30}, {40, 30}, {40, 20}};  // clockwise
    const followtest::Polygon moved = {{30.25, 20}, {30.25, 30}, {40.25, 30}, {40.25, 20}};
    const std::vector<double> plateSteps = {1, 1.6, 2, 3};
    std::vector<FaultRow> rows = {
        {"plate, clockwise island", plate, {island}, 1, plateSteps},
        {"plate, counter-clockwise island", plate, {Reversed(island)}, 1, plateSteps},
        {"plate turned 30 degrees", Turned(plate, 30), {Turned(island, 30)}, 1, plateSteps},
        {"plate, island moved 0.25", plate, {moved}, 1, plateSteps},
        {"glyph B piece", {{9.814453, 72.900391}, {9.814453, 0}, {52.282412, 3.562839}, {48.203324, 38.790458}, {46.191406, 39.306641},
                           {46.555667, 39.368561}},
         {{{41.605379, 34.202693}, {41.935548, 34.123833}, {42.259654, 34.040194}}}, 3, {1.0, 1.1, 1.2, 1.3, 1.5, 2, 3}},
    };
    return rows;
}

// The farthest a path's samples (every 0.005) lie outside the region of the loop and its
// islands (exact distances to its lines and arcs), and where.
std::pair<double, cuttest::P> Outside(CSmartLoop& region, const CPathCombine& out)
{
    const cuttest::Boundary b = cuttest::LoopBoundary(region);
    std::pair<double, cuttest::P> worst{0.0, {0, 0}};
    for (const cuttest::P& p : cuttest::SamplePath(out, 0.005)) {
        const double d = cuttest::RegionDist(b, p);
        if (d > worst.first)
            worst = {d, p};
    }
    return worst;
}

// The clean-up passes of contour-parallel pocketing over a tool-centre region (a chain)
// stay in it, islands included.
void CheckCleanupInside(CSmartLoop* centres, double step, const std::string& label)
{
    for (CSmartLoop* L = centres; L; L = L->next) {
        DVN_CornerType corner = pockettest::Round();
        CSmartLoop* C = L->CopyContour();
        C->FollowContour(0, step, corner, -1, 100);
        CPathCombine out(1);
        for (CSmartCurve* c : follow::CleanupCurves(*C, step, corner))
            AddCurveToPathCombine(c, &out, 1, 0);
        CSmartLoop::DeleteLoopChain(C);
        const auto [d, at] = Outside(*L, out);
        EXPECT_LE(d, kGougeTol) << label << ": a clean-up pass leaves the tool-centre region by " << d << " at " << at[0] << ", " << at[1];
    }
}

TEST(PocketGuardRows, SquareWithAnIslandOnTheStepGridIsNotCutThrough)
{
    // The pocket is its own tool-centre region here (as loopops pockets it): a tool of
    // radius 0 must keep out of the island.
    std::unique_ptr<CSmartLoop> L = GivenRegion({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{{6, 8}, {6, 9}, {7, 9}, {7, 8}}});
    ASSERT_TRUE(L);
    const unsigned long before = pathguard::GuardCuts(pathguard::Pattern::Follow);
    const auto out = pockettest::CutChain(L.get(), Pattern::Follow, 1);
    ASSERT_TRUE(out->head);
    const auto [d, at] = Outside(*L, *out);
    EXPECT_LE(d, kGougeTol) << "into the island at " << at[0] << ", " << at[1];
    EXPECT_EQ(pathguard::GuardCuts(pathguard::Pattern::Follow), before) << "the clean-up made a pass into the island";
    CheckCleanupInside(L.get(), 1, "20 x 20 square");
}

TEST(PocketGuardRows, IslandEdgesOnTheStepGrid)
{
    for (const FaultRow& row : FaultRows()) {
        std::unique_ptr<CSmartLoop> L = GivenRegion(row.outer, row.holes);
        ASSERT_TRUE(L) << row.label;
        for (double step : row.steps) {
            const std::string label = row.label + ", step " + std::to_string(step);
            Tally tally;
            CheckPocket(*L, row.R, step, label, tally, false);
            CSmartLoop* centres = pockettest::ToolCentres(*L, row.R);
            CheckCleanupInside(centres, step, label);
            pockettest::DeleteChain(centres);
        }
    }
}

// The contour-parallel rings over the pockets above keep out of the grown islands by
// themselves (a ring along a grown island's edge on the step grid once let deeper rings
// cross the island): the final guard, which stays, cuts nothing out of their path.
TEST(PocketGuardRows, GuardCutsNothingFromTheRings)
{
    for (const FaultRow& row : FaultRows()) {
        std::unique_ptr<CSmartLoop> L = GivenRegion(row.outer, row.holes);
        ASSERT_TRUE(L) << row.label;
        CSmartLoop* centres = pockettest::ToolCentres(*L, row.R);
        ASSERT_TRUE(centres) << row.label;
        for (double step : row.steps) {
            const unsigned long before = pathguard::GuardCuts(pathguard::Pattern::Follow);
            pockettest::CutChain(centres, Pattern::Follow, step);
            EXPECT_EQ(pathguard::GuardCuts(pathguard::Pattern::Follow), before) << row.label << ", step " << step << ": parts cut by the guard";
        }
        pockettest::DeleteChain(centres);
    }
}

// Steps of 0.001 and 0.01 on glyph B (height 40, tool radius 1): the contour-parallel,
// spiral and radial patterns refuse them (they would make millions of passes' worth of
// work) instead of running for minutes.
TEST(PocketGuardRows, TinyStepsOnGlyphBAreRefused)
{
    glyphs::GlyphReader font;
    ASSERT_TRUE(font.Ok());
    GeLoopList loops;
    glyphs::GlyphLineLoops(font, "B", 40, 0, loops);
    auto regions = followtest::RegionLoops(loops);
    ASSERT_EQ(regions.size(), 1u);
    CSmartLoop* centres = pockettest::ToolCentres(*regions.front(), 1);
    ASSERT_TRUE(centres);
    for (double step : {0.001, 0.01})
        for (Pattern p : {Pattern::Follow, Pattern::Spiral, Pattern::Radial}) {
            std::vector<int> results;
            const auto out = pockettest::CutChain(centres, p, step, &results);
            EXPECT_EQ(out->head, nullptr) << pockettest::Name(p) << " at step " << step;
            ASSERT_FALSE(results.empty());
            for (int r : results)
                EXPECT_EQ(r, 0) << pockettest::Name(p) << " at step " << step << ": not refused";
        }
    pockettest::DeleteChain(centres);
}

// The smallest generated pocket (islands half a step off the grid, seed 1213 row 13) whose
// second ring, 4.8 inside the tool-centre wall, runs through the joints of the grown
// island's end, a hair off them after the turn: the ring once kept its chord through the
// island, and the rings inside it followed. The rings keep out of the island (the guard
// cuts nothing, and exact distances of samples along the path), and no pattern gouges.
TEST(PocketGuardRows, RingThroughTheJointsOfAGrownIslandsEnd)
{
    std::unique_ptr<CSmartLoop> pocket(followtest::RegionLoop(
        {{52.352783, 30.660217}, {14.991727, 47.055078}, {-4.296345, 3.100894}, {33.064711, -13.293967}},
        {{{17.316818, 6.065885}, {18.763424, 9.362449}, {31.949679, 3.576027}, {30.503074, 0.279463}}}));
    CSmartLoop* centres = pockettest::ToolCentres(*pocket, 3);
    ASSERT_TRUE(centres);
    const unsigned long before = pathguard::GuardCuts(pathguard::Pattern::Follow);
    const auto out = pockettest::CutChain(centres, Pattern::Follow, 4.8);
    EXPECT_EQ(pathguard::GuardCuts(pathguard::Pattern::Follow), before) << "parts of the rings cut by the guard";
    ASSERT_TRUE(out->head);
    const auto [d, at] = Outside(*centres, *out);
    EXPECT_LE(d, kGougeTol) << "a ring enters the grown island by " << d << " at " << at[0] << ", " << at[1];
    pockettest::DeleteChain(centres);
    Tally tally;
    CheckPocket(*pocket, 3, 4.8, "island's end on a ring", tally, false);
    ExpectNoOffsetFaults(tally.offsetFaults);
}

// Generated pockets (islands half a step off the grid, turned) whose ring ran through
// the two joints where a grown island's end arcs meet its sides, one of them the joint
// where the island's contour closes: the crossing there was found on its last section's
// end, and its first section was not marked as starting at it, so the ring kept its chord
// through the island. The guard cuts nothing of the contour-parallel path, and no pattern
// gouges. The smallest is the island alone of a row that has two.
TEST(PocketGuardRows, RingThroughTheJointWhereAGrownIslandCloses)
{
    const PocketRow rows[] = {
        {"seed 4711 row 346's upper island alone",
         {{23.688621, 0.625771}, {23.253033, 14.218793}, {0.064936, 13.475732}, {0.500523, -0.117291}},
         {{{8.743798, 11.152511}, {13.541335, 11.306248}, {13.579769, 10.106864}, {8.782232, 9.953127}}},
         1, 1.6},
        {"seed 4711 row 161",
         {{26.908587, 12.033410}, {-8.867615, 67.495679}, {-124.834179, -7.309107}, {-89.057977, -62.771377}},
         {{{-63.761967, 14.235843}, {-48.635893, 23.992989}, {-42.131129, 13.908940}, {-57.257203, 4.151794}}},
         3, 6},
    };
    for (const auto& row : rows) {
        std::unique_ptr<CSmartLoop> pocket(followtest::RegionLoop(row.outer, row.holes));
        Tally tally;
        CheckPocket(*pocket, row.R, row.step, row.label, tally, false);
        EXPECT_EQ(tally.cut, 1) << row.label << ": no path";
        ExpectNoOffsetFaults(tally.offsetFaults);
    }
}

// The generated glyph row ('P', tool radius 0.5, at 80 %) whose link from a ring to the
// thin loop beside a grown island's side once passed 0.01 inside the island's rounded
// corner: the guard cuts nothing of the contour-parallel path, and no pattern gouges.
TEST(PocketGuardRows, LinkAcrossAGrownIslandsCorner)
{
    Tally tally;
    CheckRow(Kind::Glyph, 1213, 41, tally);
    EXPECT_EQ(tally.regions, 1) << "glyph, seed 1213 row 41: no region made";
}

}  // namespace
