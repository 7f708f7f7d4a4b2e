#include "framework/numerak/BoxCellCover.h"
#include "framework/numerak/BoxCellIndex.h"

#include "testing/GridCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using numerak::BoxCellCover;
using numerak::BoxCellIndex;
using numerak::BoxCellLists;
using numerak::VisitStamp;
using testing_grid::GridCase;
using testing_grid::GridGen;

using Box = std::array<double, 4>;

// The grid's own rounding allowance: a billionth of a cell side, plus the rounding of
// coordinates of the rectangle's size and place.
double Slack(const GridCase& c, const BoxCellCover& g)
{
    return 1e-9 * g.Size() +
           8 * std::numeric_limits<double>::epsilon() * (std::fabs(c.ox) + std::fabs(c.oy) + c.w + c.h + g.Size());
}

BoxCellCover GridOf(const GridCase& c)
{
    const double mn[2] = {c.ox, c.oy}, mx[2] = {c.ox + c.w, c.oy + c.h};
    return BoxCellCover(mn, mx, c.cells);
}

// Cell (ix, iy) as a rectangle; the edge cells reach on to infinity (values beyond the
// grid fall in them).
Box CellRect(const GridCase& c, const BoxCellCover& g, int ix, int iy)
{
    const double h = g.Size(), inf = HUGE_VAL;
    return {ix == 0 ? -inf : c.ox + ix * h, iy == 0 ? -inf : c.oy + iy * h, ix == g.Nx() - 1 ? inf : c.ox + (ix + 1) * h,
            iy == g.Ny() - 1 ? inf : c.oy + (iy + 1) * h};
}

bool Meets(const Box& a, const Box& b, double tol = 0)
{
    return !(a[0] > b[2] + tol || a[2] < b[0] - tol || a[1] > b[3] + tol || a[3] < b[1] - tol);
}

// Distance from segment p-q to a closed rectangle (0 where they meet).
double SegmentRectDistance(const double* p, const double* q, const Box& r)
{
    // Where the segment passes the rectangle: slabs.
    double t0 = 0, t1 = 1;
    bool meets = true;
    for (int k = 0; k < 2 && meets; ++k) {
        const double d = q[k] - p[k];
        if (d == 0) {
            meets = p[k] >= r[size_t(k)] && p[k] <= r[size_t(k) + 2];
            continue;
        }
        double u = (r[size_t(k)] - p[k]) / d, w = (r[size_t(k) + 2] - p[k]) / d;
        if (u > w)
            std::swap(u, w);
        t0 = std::max(t0, u), t1 = std::min(t1, w);
        meets = t0 <= t1;
    }
    if (meets)
        return 0;
    const auto pointRect = [&](const double* a) {
        const double dx = std::max({r[0] - a[0], 0.0, a[0] - r[2]}), dy = std::max({r[1] - a[1], 0.0, a[1] - r[3]});
        return std::hypot(dx, dy);
    };
    const auto pointSeg = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return HUGE_VAL;
        const double dx = q[0] - p[0], dy = q[1] - p[1], l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((x - p[0]) * dx + (y - p[1]) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(x - (p[0] + t * dx), y - (p[1] + t * dy));
    };
    return std::min({pointRect(p), pointRect(q), pointSeg(r[0], r[1]), pointSeg(r[2], r[1]), pointSeg(r[0], r[3]),
                     pointSeg(r[2], r[3])});
}

class BoxCellCoverTest : public ::testing::TestWithParam<GridCase> {};

// The cell walk along a segment meets each cell once, holds the cell of every point of
// the segment (its ends, where it crosses the cell borders, and points densely between)
// and no cell farther from the segment than the hair.
TEST_P(BoxCellCoverTest, SegmentWalkHoldsEveryPointsCell)
{
    const GridCase& c = GetParam();
    const BoxCellCover g = GridOf(c);
    GridGen gen(c, g.Size());
    const double slack = Slack(c, g);
    for (int s = 0; s < c.n; ++s) {
        const Box seg = gen.Segment();
        const double p[2] = {seg[0], seg[1]}, q[2] = {seg[2], seg[3]};
        const std::string row = c.label + " seed " + std::to_string(c.seed) + " segment " + std::to_string(s);
        std::set<std::pair<int, int>> met;
        int visits = 0;
        g.ForSegment(p, q, [&](int ix, int iy) {
            ++visits;
            met.insert({ix, iy});
            ASSERT_TRUE(ix >= 0 && iy >= 0 && ix < g.Nx() && iy < g.Ny()) << row;
            EXPECT_LE(SegmentRectDistance(p, q, CellRect(c, g, ix, iy)), slack) << row << " cell " << ix << "," << iy;
        });
        ASSERT_EQ(visits, int(met.size())) << row << ": a cell met twice";
        std::vector<double> ts = {0, 1};
        for (int k = 1; k < 64; ++k)
            ts.push_back(k / 64.0);
        for (int k = 0; k < 2; ++k) {
            const double d = q[k] - p[k], o = k == 0 ? c.ox : c.oy;
            if (d == 0)
                continue;
            for (int i = 0, n = k == 0 ? g.Nx() : g.Ny(); i <= n; ++i) {
                const double t = (o + i * g.Size() - p[k]) / d;
                if (t >= 0 && t <= 1)
                    ts.push_back(t);
            }
        }
        for (double t : ts) {
            const double x = t == 1 ? q[0] : p[0] + t * (q[0] - p[0]), y = t == 1 ? q[1] : p[1] + t * (q[1] - p[1]);
            EXPECT_TRUE(met.count({g.CellX(x), g.CellY(y)})) << row << " t " << t << " point " << x << "," << y;
        }
    }
}

// Rings around a cell cover the grid once, each cell in the ring of its larger index
// difference, row by row; a nearest-point search that stops once its best lies within
// k cell sides after ring k finds the plain scan's nearest distance.
TEST_P(BoxCellCoverTest, RingSearchFindsNearest)
{
    const GridCase& c = GetParam();
    BoxCellCover g = GridOf(c);
    GridGen gen(c, g.Size());
    std::vector<std::array<double, 2>> pts;
    for (int i = 0; i < c.n; ++i) {
        pts.push_back(gen.Point());
        g.InsertPoint(i, pts.back()[0], pts.back()[1]);
    }
    for (int qn = 0; qn < c.n / 4 + 1; ++qn) {
        const auto p = gen.Point();
        const std::string row = c.label + " seed " + std::to_string(c.seed) + " query " + std::to_string(qn);
        const int cx = g.CellX(p[0]), cy = g.CellY(p[1]);
        // Cover: every cell once, in its ring, row by row within the ring.
        std::vector<int> seen(g.CellCount(), 0);
        for (int k = 0; k <= std::max(g.Nx(), g.Ny()); ++k) {
            std::pair<int, int> last{-1, -1};
            const bool any = g.ForRing(cx, cy, k, [&](int ix, int iy) {
                ++seen[g.CellIndex(ix, iy)];
                EXPECT_EQ(std::max(std::abs(ix - cx), std::abs(iy - cy)), k) << row;
                EXPECT_LT(last, std::make_pair(iy, ix)) << row << " ring " << k;
                last = {iy, ix};
            });
            EXPECT_EQ(any, last.first >= 0) << row << " ring " << k;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), long(seen.size())) << row;
        // Nearest by rings against the plain scan.
        double best = HUGE_VAL;
        for (int k = 0;; ++k) {
            const bool any = g.ForRing(cx, cy, k, [&](int ix, int iy) {
                for (int i : g.Cell(ix, iy))
                    best = std::min(best, std::hypot(pts[size_t(i)][0] - p[0], pts[size_t(i)][1] - p[1]));
            });
            if (!any || best <= k * g.Size())
                break;
        }
        double scan = HUGE_VAL;
        for (const auto& a : pts)
            scan = std::min(scan, std::hypot(a[0] - p[0], a[1] - p[1]));
        EXPECT_LE(best, scan + Slack(c, g)) << row << " point " << p[0] << "," << p[1];
    }
}

// Boxes entered one by one between queries: the ids in the cells a query box covers,
// filtered by the exact test, are the plain scan's boxes met so far; a point's one cell
// holds every box that holds it.
TEST_P(BoxCellCoverTest, IncrementalInsertMeetsPlainScan)
{
    const GridCase& c = GetParam();
    BoxCellCover g = GridOf(c);
    GridGen gen(c, g.Size());
    std::vector<Box> boxes;
    VisitStamp stamp;
    for (int i = 0; i < c.n; ++i) {
        boxes.push_back(gen.Box());
        const Box& b = boxes.back();
        g.InsertBox(i, b[0], b[1], b[2], b[3]);
        if (i % 4 != 3)
            continue;
        const std::string row = c.label + " seed " + std::to_string(c.seed) + " after " + std::to_string(i + 1);
        const Box q = gen.Box();
        std::vector<int> found, scan;
        stamp.Begin();
        g.ForBox(q[0], q[1], q[2], q[3], [&](int ix, int iy) {
            for (int id : g.Cell(ix, iy))
                if (stamp.First(id) && Meets(boxes[size_t(id)], q))
                    found.push_back(id);
        });
        for (int j = 0; j <= i; ++j)
            if (Meets(boxes[size_t(j)], q))
                scan.push_back(j);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, scan) << row;
        const std::vector<int>& cell = g.Cell(g.CellX(q[0]), g.CellY(q[1]));
        for (int j = 0; j <= i; ++j) {
            if (Meets(boxes[size_t(j)], {q[0], q[1], q[0], q[1]})) {
                EXPECT_NE(std::find(cell.begin(), cell.end(), j), cell.end()) << row << " box " << j;
            }
        }
    }
}

// Boxes entered and taken out again in turn, on a grid of a given side: after every
// step each cell holds exactly the boxes still in that cover it, in the order they came
// (the plain scan over the boxes still in), so a removal leaves no stale entry and takes
// no other box's.
TEST_P(BoxCellCoverTest, RemovalMeetsPlainScan)
{
    const GridCase& c = GetParam();
    const BoxCellCover shape = GridOf(c);
    BoxCellCover g = BoxCellCover::Layout(c.ox, c.oy, shape.Size(), shape.Nx(), shape.Ny(), true);
    ASSERT_EQ(g.CellCount(), shape.CellCount()) << c.label;
    GridGen gen(c, g.Size());
    std::vector<Box> boxes;
    std::vector<int> in;  // ids still in, in the order they came
    int removed = 0;
    for (int i = 0; i < c.n; ++i) {
        boxes.push_back(gen.Box());
        const Box& b = boxes.back();
        g.InsertBox(i, b[0], b[1], b[2], b[3]);
        in.push_back(i);
        // Now and then take out one of those in (the newest, the oldest or any).
        if (in.size() > 1 && gen.Coin(0.4)) {
            const int pick = gen.Int(0, 2);
            const size_t at = pick == 0 ? in.size() - 1 : pick == 1 ? 0 : size_t(gen.Int(0, int(in.size()) - 1));
            const Box& r = boxes[size_t(in[at])];
            g.RemoveBox(in[at], r[0], r[1], r[2], r[3]);
            in.erase(in.begin() + long(at));
            ++removed;
        }
        if (i % 8 != 7 && i + 1 != c.n)
            continue;
        const std::string row = c.label + " seed " + std::to_string(c.seed) + " after " + std::to_string(i + 1);
        for (int iy = 0; iy < g.Ny(); ++iy)
            for (int ix = 0; ix < g.Nx(); ++ix) {
                std::vector<int> scan;
                for (int id : in) {
                    const auto s = g.Span(boxes[size_t(id)][0], boxes[size_t(id)][1], boxes[size_t(id)][2], boxes[size_t(id)][3]);
                    if (s[0] <= ix && ix <= s[1] && s[2] <= iy && iy <= s[3])
                        scan.push_back(id);
                }
                ASSERT_EQ(g.Cell(ix, iy), scan) << row << " cell " << ix << "," << iy;
            }
    }
    EXPECT_GT(removed, 0) << c.label << ": nothing removed";
}

// Segments filed into the cells of their walks: each cell lists, ascending, exactly the
// segments whose walk visits it (the plain scan over the segments).
TEST_P(BoxCellCoverTest, SegmentListsHoldTheirWalksCells)
{
    const GridCase& c = GetParam();
    const double mn[2] = {c.ox, c.oy}, mx[2] = {c.ox + c.w, c.oy + c.h};
    const BoxCellCover g(mn, mx, c.cells, false);
    GridGen gen(c, g.Size());
    std::vector<Box> segs;
    for (int i = 0; i < c.n; ++i)
        segs.push_back(gen.Segment());
    const auto walk = [&](std::size_t i, auto&& f) {
        const double p[2] = {segs[i][0], segs[i][1]}, q[2] = {segs[i][2], segs[i][3]};
        g.ForSegment(p, q, f);
    };
    numerak::BoxCellListsOf<unsigned> lists;
    lists.FillCells(g, segs.size(), walk);
    std::vector<std::vector<int>> scan(g.CellCount());
    for (std::size_t i = 0; i < segs.size(); ++i)
        walk(i, [&](int ix, int iy) { scan[g.CellIndex(ix, iy)].push_back(int(i)); });
    for (std::size_t cell = 0; cell < g.CellCount(); ++cell) {
        std::vector<int> listed;
        lists.ForCell(cell, [&](int id) { listed.push_back(id); });
        ASSERT_EQ(listed, scan[cell]) << c.label << " seed " << c.seed << " cell " << cell;
    }
}

// A grid of a given least side over the rectangle: its side is that side doubled as
// often as the cell limit needs and no more, it covers the rectangle, and the cells a
// box of half a cell's side around a point covers are at most 4 x 4 and hold every point
// of the box (the plain scan's points).
TEST_P(BoxCellCoverTest, SidedGridFindsPointsWithinSide)
{
    const GridCase& c = GetParam();
    const double mn[2] = {c.ox, c.oy}, mx[2] = {c.ox + c.w, c.oy + c.h};
    const double longest = std::max(c.w, c.h);
    for (const double share : {1e-4, 0.02, 0.3}) {
        const double side = share * longest;
        const std::string label = c.label + " seed " + std::to_string(c.seed) + " side " + std::to_string(side);
        BoxCellCover g = BoxCellCover::WithSide(mn, mx, side, c.cells);
        const auto cellsOf = [&](double h) { return (std::floor(c.w / h) + 1) * (std::floor(c.h / h) + 1); };
        EXPECT_LE(double(g.CellCount()), std::max(c.cells, 1.0)) << label;
        const double doublings = std::log2(g.Size() / side);
        EXPECT_NEAR(doublings, std::round(doublings), 1e-9) << label;
        if (g.Size() > side) {
            EXPECT_GT(cellsOf(g.Size() / 2), c.cells) << label << ": doubled more than needed";
        }
        EXPECT_GE(g.Nx() * g.Size(), c.w) << label;
        EXPECT_GE(g.Ny() * g.Size(), c.h) << label;
        GridGen gen(c, g.Size());
        std::vector<std::array<double, 2>> pts;
        for (int i = 0; i < c.n; ++i) {
            pts.push_back(gen.Point());
            g.InsertPoint(i, pts.back()[0], pts.back()[1]);
        }
        for (int qn = 0; qn < c.n / 4 + 1; ++qn) {
            const auto p = qn % 2 ? pts[size_t(gen.Int(0, c.n - 1))] : gen.Point();
            const Box q = {p[0] - g.Size(), p[1] - g.Size(), p[0] + g.Size(), p[1] + g.Size()};
            const auto within = [&](int id) { return Meets(q, {pts[size_t(id)][0], pts[size_t(id)][1], pts[size_t(id)][0], pts[size_t(id)][1]}); };
            std::vector<int> found, scan;
            int visited = 0;
            g.ForBox(q[0], q[1], q[2], q[3], [&](int ix, int iy) {
                ++visited;
                for (int id : g.Cell(ix, iy))
                    if (within(id))
                        found.push_back(id);
            });
            for (int i = 0; i < c.n; ++i)
                if (within(i))
                    scan.push_back(i);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, scan) << label << " query " << qn;
            EXPECT_LE(visited, 16) << label << " query " << qn;
        }
    }
}

// Points matched within a reach: on a grid made WithSide(2 * reach), the cells ForNear
// visits are at most 3 x 3 and hold every point whose differences from the query, as a
// caller computes them, are within the reach on both axes (the plain scan's points),
// for queries anywhere, at the points themselves and exactly a reach away from them.
TEST_P(BoxCellCoverTest, NearCellsHoldPointsWithinReach)
{
    const GridCase& c = GetParam();
    const double mn[2] = {c.ox, c.oy}, mx[2] = {c.ox + c.w, c.oy + c.h};
    const double longest = std::max(c.w, c.h);
    for (const double share : {1e-6, 1e-3, 0.05}) {
        const double reach = share * longest;
        const std::string label = c.label + " seed " + std::to_string(c.seed) + " reach " + std::to_string(reach);
        BoxCellCover g = BoxCellCover::WithSide(mn, mx, 2 * reach, c.cells);
        GridGen gen(c, g.Size());
        std::vector<std::array<double, 2>> pts;
        for (int i = 0; i < c.n; ++i) {
            pts.push_back(gen.Point());
            g.InsertPoint(i, pts.back()[0], pts.back()[1]);
        }
        const auto within = [&](const std::array<double, 2>& q, int id) {
            return std::fabs(pts[size_t(id)][0] - q[0]) <= reach && std::fabs(pts[size_t(id)][1] - q[1]) <= reach;
        };
        for (int qn = 0; qn < c.n; ++qn) {
            std::array<double, 2> q = gen.Point();
            if (qn % 3 > 0) {
                // A point, or a point a reach away from it along one axis or both.
                q = pts[size_t(gen.Int(0, c.n - 1))];
                const double sx = gen.Coin(0.5) ? reach : -reach, sy = gen.Coin(0.5) ? reach : -reach;
                if (qn % 3 == 2)
                    q[0] += sx, q[1] += gen.Coin(0.5) ? sy : 0.0;
            }
            std::vector<int> found, scan;
            int visited = 0;
            g.ForNear(q[0], q[1], reach, [&](int ix, int iy) {
                ++visited;
                for (int id : g.Cell(ix, iy))
                    if (within(q, id))
                        found.push_back(id);
            });
            for (int i = 0; i < c.n; ++i)
                if (within(q, i))
                    scan.push_back(i);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, scan) << label << " query " << qn << " at (" << q[0] << ", " << q[1] << ")";
            EXPECT_LE(visited, 9) << label << " query " << qn;
        }
    }
}

// The index over a fixed list, of boxes (Build) or of points (BuildPoints): a query
// visits each item at most once and every item whose box meets the query (the plain
// scan's items).
TEST_P(BoxCellCoverTest, IndexVisitsEveryMeetingItemOnce)
{
    const GridCase& c = GetParam();
    GridGen gen(c, c.w / std::sqrt(c.cells));
    std::vector<Box> boxes;
    for (int i = 0; i < c.n; ++i)
        boxes.push_back(gen.Box());
    for (const bool points : {false, true}) {
        const std::string label = c.label + " seed " + std::to_string(c.seed) + (points ? " points" : " boxes");
        const auto item = [&](int i) {
            const Box& b = boxes[size_t(i)];
            return points ? Box{b[0], b[1], b[0], b[1]} : b;
        };
        BoxCellIndex index;
        if (points)
            index.BuildPoints(c.n, [&](int i, double* p) { p[0] = boxes[size_t(i)][0], p[1] = boxes[size_t(i)][1]; });
        else
            index.Build(c.n, [&](int i, double* b) {
                const Box x = item(i);
                std::copy(x.begin(), x.end(), b);
            });
        for (int qn = 0; qn < c.n / 4 + 1; ++qn) {
            const Box q = gen.Box();
            std::vector<int> visited, scan;
            index.Visit(q[0], q[1], q[2], q[3], [&](int id) { visited.push_back(id); });
            std::sort(visited.begin(), visited.end());
            ASSERT_EQ(std::adjacent_find(visited.begin(), visited.end()), visited.end()) << label << " query " << qn << ": an item twice";
            for (int i = 0; i < c.n; ++i)
                if (Meets(item(i), q))
                    scan.push_back(i);
            EXPECT_TRUE(std::includes(visited.begin(), visited.end(), scan.begin(), scan.end())) << label << " query " << qn;
        }
    }
}

// Points near a point through the index over points (BuildPoints), the way searches for
// ends that meet within a tolerance ask: the query of the square of a reach around a
// point visits, once each, every point within that reach on both axes (the plain scan's
// points), whether the reach is a hair or several cells. Half the points are near-copies
// of another, at the reach or half of it on one axis or both.
TEST_P(BoxCellCoverTest, PointIndexVisitsEveryPointWithinReach)
{
    const GridCase& c = GetParam();
    GridGen gen(c, c.w / std::sqrt(c.cells));
    for (const double share : {1e-9, 1e-5, 1e-2}) {
        const double reach = share * std::max(c.w, c.h);
        const std::string label = c.label + " seed " + std::to_string(c.seed) + " reach " + std::to_string(reach);
        std::vector<std::array<double, 2>> pts;
        const double offsets[] = {0, reach, -reach, reach / 2};
        while (int(pts.size()) < 2 * c.n) {
            const auto p = gen.Point();
            pts.push_back(p);
            pts.push_back({p[0] + offsets[gen.Int(0, 3)], p[1] + offsets[gen.Int(0, 3)]});
        }
        BoxCellIndex index;
        index.BuildPoints(int(pts.size()), [&](int i, double* p) { p[0] = pts[size_t(i)][0], p[1] = pts[size_t(i)][1]; });
        std::size_t near = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& p = pts[i];
            std::vector<int> visited, scan;
            index.Visit(p[0] - reach, p[1] - reach, p[0] + reach, p[1] + reach, [&](int id) { visited.push_back(id); });
            std::sort(visited.begin(), visited.end());
            ASSERT_EQ(std::adjacent_find(visited.begin(), visited.end()), visited.end()) << label << " point " << i << ": a point twice";
            for (std::size_t j = 0; j < pts.size(); ++j)
                if (std::fabs(pts[j][0] - p[0]) <= reach && std::fabs(pts[j][1] - p[1]) <= reach)
                    scan.push_back(int(j));
            EXPECT_TRUE(std::includes(visited.begin(), visited.end(), scan.begin(), scan.end())) << label << " point " << i;
            near += scan.size() - 1;
        }
        EXPECT_GT(near, pts.size() / 8) << label << ": too few points near another";
    }
}

// Pairs of boxes within a tolerance, each reported only by the cell that owns it: every
// overlapping pair of the plain scan once, and nothing else.
TEST_P(BoxCellCoverTest, OwningCellReportsEachPairOnce)
{
    const GridCase& c = GetParam();
    const double mn[2] = {c.ox, c.oy}, mx[2] = {c.ox + c.w, c.oy + c.h};
    const BoxCellCover g(mn, mx, c.cells, false);
    GridGen gen(c, g.Size());
    const double tol = 1e-3 * c.w;
    std::vector<Box> boxes;
    std::vector<std::array<int, 4>> spans;
    for (int i = 0; i < c.n; ++i) {
        boxes.push_back(gen.Box());
        const Box& b = boxes.back();
        spans.push_back(g.Span(b[0] - tol, b[1] - tol, b[2] + tol, b[3] + tol));
    }
    BoxCellLists lists;
    lists.Fill(g, boxes.size(), [&](std::size_t i) { return spans[i]; });
    std::vector<std::pair<int, int>> found, scan;
    for (int iy = 0; iy < g.Ny(); ++iy)
        for (int ix = 0; ix < g.Nx(); ++ix) {
            const std::size_t cell = g.CellIndex(ix, iy);
            for (std::size_t u = lists.start[cell]; u < lists.start[cell + 1]; ++u)
                for (std::size_t v = u + 1; v < lists.start[cell + 1]; ++v) {
                    const int i = lists.ids[u], j = lists.ids[v];
                    ASSERT_LT(i, j) << c.label << ": a cell's ids not ascending";
                    if (Meets(boxes[size_t(i)], boxes[size_t(j)], tol) &&
                        BoxCellCover::OwnsPair(spans[size_t(i)], spans[size_t(j)], ix, iy))
                        found.push_back({i, j});
                }
        }
    for (int i = 0; i < c.n; ++i)
        for (int j = i + 1; j < c.n; ++j)
            if (Meets(boxes[size_t(i)], boxes[size_t(j)], tol))
                scan.push_back({i, j});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << c.label << " seed " << c.seed << ": a pair twice";
    EXPECT_EQ(found, scan) << c.label << " seed " << c.seed;
    EXPECT_FALSE(scan.empty()) << c.label << ": no pair to check";
}

// A rectangle that is a point, inverted or not finite still makes a grid (its finite
// extent, or one cell) that every walk and insert stays in, whatever the values.
TEST(BoxCellCoverEdgeTest, DegenerateRectangleKeepsWalksInside)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Row {
        const char* label;
        double mn[2], mx[2];
        int cells;
    };
    // The infinite row keeps its finite height: cells along y only.
    const Row rows[] = {{"point", {3, 4}, {3, 4}, 1},
                        {"inverted", {5, 5}, {1, 1}, 1},
                        {"nan", {nan, 0}, {1, nan}, 1},
                        {"infinite", {-inf, 0}, {inf, 1}, 101}};
    for (const Row& r : rows) {
        BoxCellCover g(r.mn, r.mx, 100);
        EXPECT_EQ(g.Nx() * g.Ny(), r.cells) << r.label;
        const double ends[][2] = {{-1e300, nan}, {1e300, 7}, {nan, nan}, {inf, -inf}, {0, 0}};
        for (const auto& p : ends)
            for (const auto& q : ends) {
                int visits = 0;
                g.ForSegment(p, q, [&](int ix, int iy) {
                    ++visits;
                    EXPECT_TRUE(ix >= 0 && iy >= 0 && ix < g.Nx() && iy < g.Ny()) << r.label;
                });
                EXPECT_GE(visits, 1) << r.label;
            }
        g.InsertBox(0, nan, nan, inf, inf);
        g.InsertPoint(1, nan, -inf);
        EXPECT_EQ(g.Cell(0, 0), (std::vector<int>{0, 1})) << r.label;
    }
}

const GridCase kCases[] = {
    // label, seed, ox, oy, w, h, cells, n, onLattice, snapCells, extent
    {"plain", 11, 0, 0, 100, 60, 500, 300, 0.2, 1, 0.05},
    {"far", 12, 1.0e6, -2.0e6, 100, 100, 800, 300, 0.3, 1, 0.05},
    {"points", 13, -5, -5, 10, 10, 200, 300, 0.5, 1, 0},
    {"borders", 14, 0, 0, 64, 64, 256, 300, 0.9, 1, 0.08},
    {"half cells", 15, -3, 7, 40, 20, 300, 300, 0.9, 0.5, 0.03},
    {"flat", 16, 0, 0, 1000, 0, 100, 200, 0.3, 1, 0.01},
    {"coarse", 17, 0, 0, 50, 50, 4, 150, 0.5, 1, 0.3},
    {"far small", 18, -7.5e5, 3.0e5, 0.5, 0.25, 1000, 300, 0.5, 1, 0.02},
};

INSTANTIATE_TEST_SUITE_P(Cases, BoxCellCoverTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string s = info.param.label;
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
});

}  // namespace
