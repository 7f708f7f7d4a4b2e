// The final guard of the pocketing strategies against a brute-force oracle: random lines,
// arcs and polylines over random regions with polygonal and round islands (and the
// boundary itself run along), sampled densely along every move; every sample kept lies
// within the tolerance outside the region, and every sample clearly within it is kept.
#include "FollowFixtures.h"
#include "PocketPatterns.h"

#include "testing/CutOracle.h"
#include "testing/PathOracle.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/PathGuard.h"
#include "toolpath/contours/SmartLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pathguard::kGuardTol;

using pockettest::CircleIsland;

double Length(const CPathCombine& c)
{
    double s = 0;
    for (CPathEntity* e = c.head; e; e = e->next)
        s += e->GetLength();
    return s;
}

// The moves sampled every `spacing` or less: the lengths between consecutive samples both
// nearer than the tolerance less `margin` (kept whole: the distance changes no faster than
// the point moves) and both farther than it plus `margin` (cut whole).
struct Split {
    double good = 0, bad = 0;
};

Split SampledSplit(const cuttest::Boundary& b, const CPathCombine& c, double spacing, double margin)
{
    Split out;
    for (CPathEntity* e = c.head; e; e = e->next) {
        const double len = e->GetLength();
        const int n = std::max(1, int(std::ceil(len / spacing)));
        double prev = 0;
        for (int i = 0; i <= n; ++i) {
            const auto q = pathtest::Sample(*e, double(i) / n);
            const double d = cuttest::RegionDist(b, {q[0], q[1]});
            if (i > 0 && d <= kGuardTol - margin && prev <= kGuardTol - margin)
                out.good += len / n;
            if (i > 0 && d > kGuardTol + margin && prev > kGuardTol + margin)
                out.bad += len / n;
            prev = d;
        }
    }
    return out;
}

// What the guard keeps lies within the tolerance outside the region all along (dense
// samples), holds every part of the moves plainly within it and none plainly beyond it.
void CheckAgainstSamples(CSmartLoop& region, CPathCombine& out, const std::string& label)
{
    const cuttest::Boundary b = cuttest::LoopBoundary(region);
    const double spacing = 0.002, margin = 0.002, total = Length(out);
    const Split split = SampledSplit(b, out, spacing, margin);
    const pathguard::Result r = pathguard::GuardPath(out, nullptr, &region, false, pathguard::Pattern::Linear);
    std::size_t entities = 0;
    for (CPathEntity* e = out.head; e; e = e->next)
        ++entities;
    EXPECT_EQ(r.kept, entities) << label;
    for (CPathEntity* e = out.head; e; e = e->next) {
        const double len = e->GetLength();
        const int n = std::max(1, int(std::ceil(len / 0.0005)));
        for (int i = 0; i <= n; ++i) {
            const auto q = pathtest::Sample(*e, double(i) / n);
            const double d = cuttest::RegionDist(b, {q[0], q[1]});
            ASSERT_LE(d, kGuardTol + 1e-9) << label << ": kept " << q[0] << ", " << q[1] << " on a move of type " << e->type
                                           << " at " << double(i) / n;
        }
    }
    const double kept = Length(out);
    EXPECT_GE(kept, split.good - 1e-9) << label << ": parts within the tolerance cut";
    EXPECT_LE(kept, total - split.bad + 1e-9) << label << ": parts beyond the tolerance kept";
}

// A plate [0, 20] x [0, 12] (moved by x, y) with a square island and a round island of
// four arcs.
CSmartLoop* Plate(double x = 0, double y = 0)
{
    CSmartLoop* L = followtest::RegionLoop({{x, y}, {x + 20, y}, {x + 20, y + 12}, {x, y + 12}},
                                           {{{x + 4, y + 4}, {x + 8, y + 4}, {x + 8, y + 8}, {x + 4, y + 8}}});
    L->AddIsland(CircleIsland(x + 14, y + 6, 3, 4));
    return L;
}

TEST(PathGuard, LineThroughAnIslandIsCutAtTheToleranceAndCounted)
{
    std::unique_ptr<CSmartLoop> L(Plate());
    CPathCombine out(1);
    const double a[3] = {1, 6, 0}, b[3] = {11, 6, 0};
    PathCombineAppend(new CPathLine3D(a, b), &out);
    const unsigned long cutsBefore = pathguard::GuardCuts(pathguard::Pattern::Linear);
    const pathguard::Result r = pathguard::GuardPath(out, nullptr, L.get(), false, pathguard::Pattern::Linear);
    EXPECT_EQ(r.cut, 1u);
    EXPECT_EQ(r.kept, 2u);
    EXPECT_EQ(pathguard::GuardCuts(pathguard::Pattern::Linear), cutsBefore + 1);
    ASSERT_TRUE(out.head && out.head->next);
    const auto* first = static_cast<CPathLine3D*>(out.head);
    const auto* second = static_cast<CPathLine3D*>(out.head->next);
    EXPECT_NEAR(first->end[0], 4 + kGuardTol, 1e-12);
    EXPECT_NEAR(second->start[0], 8 - kGuardTol, 1e-12);
    EXPECT_DOUBLE_EQ(second->end[0], 11);
}

TEST(PathGuard, MovesInsideAndAlongTheBoundaryAreKeptUntouched)
{
    std::unique_ptr<CSmartLoop> L(Plate());
    CPathCombine out(1);
    const double a[3] = {0, 0, 0}, b[3] = {20, 0, 0}, c[3] = {4, 4, 0}, d[3] = {4, 8, 0}, e[3] = {1, 11, 0}, f[3] = {19, 11, 0};
    PathCombineAppend(new CPathLine3D(a, b), &out);
    PathCombineAppend(new CPathLine3D(c, d), &out);
    PathCombineAppend(new CPathLine3D(e, f), &out);
    CPathEntity* first = out.head;
    const pathguard::Result r = pathguard::GuardPath(out, nullptr, L.get(), false, pathguard::Pattern::Linear);
    EXPECT_EQ(r.cut, 0u);
    EXPECT_EQ(r.kept, 3u);
    EXPECT_EQ(out.head, first);
}

TEST(PathGuard, AMoveWhollyOutsideLeavesNothing)
{
    std::unique_ptr<CSmartLoop> L(Plate());
    CPathCombine out(1);
    const double a[3] = {5, 5, 0}, b[3] = {7, 7, 0};
    PathCombineAppend(new CPathLine3D(a, b), &out);
    const pathguard::Result r = pathguard::GuardPath(out, nullptr, L.get(), false, pathguard::Pattern::Follow);
    EXPECT_EQ(r.cut, 1u);
    EXPECT_EQ(r.kept, 0u);
    EXPECT_EQ(out.head, nullptr);
    EXPECT_EQ(out.tail, nullptr);
}

// Moves that keep one distance d from the boundary outside the region (beyond a wall,
// inside an island): d just within the tolerance and just beyond it, by a small step and
// by a billionth of the coordinates' size, near the origin and far from it. The move is
// kept whole or cut whole, as dense samples of the brute-force distance say.
TEST(PathGuard, MovesJustWithinAndJustBeyondTheTolerance)
{
    enum Shape { AboveTopWall, BeyondRightWall, InSquareIsland, InRoundIsland };
    const char* names[] = {"above the top wall", "beyond the right wall", "in the square island", "in the round island"};
    for (const double shift : {0.0, 1e3, -1e5})
        for (const bool relative : {false, true})
            for (const double sign : {-1.0, 1.0})
                for (const Shape shape : {AboveTopWall, BeyondRightWall, InSquareIsland, InRoundIsland}) {
                    const double x = shift, y = -2 * shift;
                    const double step = relative ? 1e-9 * (1 + std::fabs(x) + std::fabs(y)) : 1e-6;
                    const double d = kGuardTol + sign * step;
                    std::ostringstream row;
                    row << names[shape] << ", shift " << shift << ", distance " << std::setprecision(12) << d;
                    const std::string label = row.str();
                    std::unique_ptr<CSmartLoop> L(Plate(x, y));
                    CPathCombine out(1);
                    auto line = [&](double x0, double y0, double x1, double y1) {
                        const double a[3] = {x + x0, y + y0, 0}, b[3] = {x + x1, y + y1, 0};
                        PathCombineAppend(new CPathLine3D(a, b), &out);
                    };
                    if (shape == AboveTopWall)
                        line(2, 12 + d, 18, 12 + d);
                    else if (shape == BeyondRightWall)
                        line(20 + d, 1, 20 + d, 11);
                    else if (shape == InSquareIsland)
                        line(5, 4 + d, 7, 4 + d);
                    else
                        PathCombineAppend(pathtest::NewArc(kArcPlaneXY, {x + 14, y + 6, 0}, 3 - d, 0.3, 1.2, 0), &out);
                    const cuttest::Boundary b = cuttest::LoopBoundary(*L);
                    const double total = Length(out);
                    bool allWithin = true, allBeyond = true;
                    for (int i = 0; i <= 2000; ++i) {
                        const auto q = pathtest::Sample(*out.head, i / 2000.0);
                        const double dist = cuttest::RegionDist(b, {q[0], q[1]});
                        allWithin = allWithin && dist <= kGuardTol;
                        allBeyond = allBeyond && dist > kGuardTol;
                    }
                    ASSERT_TRUE(allWithin != allBeyond) << label << ": the row's move is not at one side of the tolerance";
                    pathguard::GuardPath(out, nullptr, L.get(), false, pathguard::Pattern::Linear);
                    if (allWithin)
                        EXPECT_NEAR(Length(out), total, 1e-9 * total) << label << ": a move within the tolerance was cut";
                    else
                        EXPECT_EQ(out.head, nullptr) << label << ": a move beyond the tolerance was kept";
                }
}

// The plate on even rows, else a random star region with a triangle and a round island.
std::unique_ptr<CSmartLoop> RowRegion(int row, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    if (row % 2 == 0)
        return std::unique_ptr<CSmartLoop>(Plate());
    followtest::Polygon outer;
    for (int i = 0; i < 9; ++i) {
        const double a = 2 * std::numbers::pi * i / 9, r = 6 + 4 * u(rng);
        outer.push_back({10 + r * std::cos(a), 6 + r * std::sin(a)});
    }
    std::unique_ptr<CSmartLoop> L(followtest::RegionLoop(outer, {{{8, 5}, {9.5, 4}, {10, 6.5}}}));
    L->AddIsland(CircleIsland(12.5, 7, 1 + u(rng), 1 + row % 3));
    return L;
}

// Random moves over the plate and over random star regions with star and round islands.
TEST(PathGuard, RandomMovesAgainstDenseSamples)
{
    const std::uint32_t seed = 20261213;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    int cutAny = 0;
    for (int row = 0; row < 60; ++row) {
        std::unique_ptr<CSmartLoop> L = RowRegion(row, rng);
        CPathCombine out(1);
        for (int k = 0; k < 6; ++k) {
            const double a[3] = {20 * u(rng), 12 * u(rng), 0}, b[3] = {20 * u(rng), 12 * u(rng), 0};
            if (k % 3 == 0) {
                PathCombineAppend(new CPathLine3D(a, b), &out);
            } else if (k % 3 == 1) {
                auto* arc = pathtest::NewArc(kArcPlaneXY, {a[0], a[1], 0}, 1 + 5 * u(rng), 6 * u(rng), 6 * u(rng) - 3, 0);
                PathCombineAppend(arc, &out);
            } else {
                auto* pl = new CPathPLine3D;
                std::vector<double> pts;
                for (int i = 0; i < 5; ++i)
                    pts.insert(pts.end(), {20 * u(rng), 12 * u(rng), 0});
                SetPathPLinePoints(pl, 4, pts.data());
                PathCombineAppend(pl, &out);
            }
        }
        // A run along the boundary: the outer contour's sections as moves.
        for (CSmartSect* s = L->contour->head; s; s = s->next) {
            double p[2], q[2];
            s->GetPoint(0, p);
            s->GetPoint(1, q);
            const double a[3] = {p[0], p[1], 0}, b[3] = {q[0], q[1], 0};
            if (s->IsSectLine())
                PathCombineAppend(new CPathLine3D(a, b), &out);
        }
        const double before = Length(out);
        CheckAgainstSamples(*L, out, "seed " + std::to_string(seed) + " row " + std::to_string(row));
        cutAny += Length(out) < before ? 1 : 0;
    }
    // The rows are not vacuous: most cross the islands or leave the region.
    EXPECT_GE(cutAny, 40);
}

// A region built once answers for single lines as the guard would (a strategy checks its
// links with it before it makes them): random lines over the plate and over random star
// regions, one region per row for all its lines. A line with a sample beyond the
// tolerance outside the region is refused, and one whose samples (every 0.001 or less)
// all lie within the tolerance less the spacing is accepted: between samples the distance
// changes no faster than the point moves.
TEST(PathGuard, RegionKeepsLineAgainstDenseSamples)
{
    const std::uint32_t seed = 20261214;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const double spacing = 0.001;
    int kept = 0, refused = 0;
    for (int row = 0; row < 40; ++row) {
        std::unique_ptr<CSmartLoop> L = RowRegion(row, rng);
        const cuttest::Boundary b = cuttest::LoopBoundary(*L);
        pathguard::Region region(L.get(), false);
        for (int k = 0; k < 20; ++k) {
            // Short lines (as links are) and long ones.
            const double a[2] = {20 * u(rng), 12 * u(rng)}, len = k % 2 ? 0.5 * u(rng) : 8 * u(rng), t = 2 * std::numbers::pi * u(rng);
            const double e[2] = {a[0] + len * std::cos(t), a[1] + len * std::sin(t)};
            const int n = std::max(1, int(std::ceil(len / spacing)));
            double worst = -1;
            for (int i = 0; i <= n; ++i) {
                const double f = double(i) / n;
                worst = std::max(worst, cuttest::RegionDist(b, {a[0] + f * (e[0] - a[0]), a[1] + f * (e[1] - a[1])}));
            }
            const std::string label = "seed " + std::to_string(seed) + " row " + std::to_string(row) + " line " + std::to_string(k);
            const bool keeps = region.KeepsLine(a, e);
            if (worst > kGuardTol + 1e-9) {
                EXPECT_FALSE(keeps) << label << ": a line " << worst << " outside the region accepted";
                ++refused;
            } else if (worst <= kGuardTol - spacing) {
                EXPECT_TRUE(keeps) << label << ": a line inside the region refused";
                ++kept;
            }
        }
    }
    // Not vacuous: both answers are given often.
    EXPECT_GE(kept, 100);
    EXPECT_GE(refused, 100);
}

}  // namespace
