// The ridge-end nodes of the skeleton against two plain searches: a scan of every node
// for the first within snap in the order of the fixed cells of side 4 snap (rows, then
// columns, then age), and the walk of the end's fixed cell and its eight neighbours,
// row by row, each cell's nodes by age. Ends sit in clusters where that order decides:
// on the cell lattice, half a cell off, snap apart on one axis or split over both, far
// from the origin, beyond the extent given.
#include "toolpath/contours/RidgeNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Point = smart::RidgeNodes::Point;

struct Row {
    const char* label;
    std::uint32_t seed;
    double ox, oy;  // low corner of the ends
    double w, h;    // their extent, in snaps
    double snap;
    int n;
    double given;  // share of the extent passed to the nodes (below 1: ends beyond it)
};

// Ends in clusters around lattice points of the fixed cells (or half a cell off, or
// anywhere), each end a few offsets of up to a little over snap from its centre.
std::vector<Point> Ends(const Row& r)
{
    std::mt19937 rng(r.seed);
    const auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto pick = [&](int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); };
    const double s = r.snap, side = 4 * s;
    const double offs[] = {0, s / 2, -s / 2, s, -s, s / 3, -0.75 * s, 1.25 * s, -1.25 * s};
    const auto centre = [&](double o, double len) {
        const double anywhere = o + u(0, len * s);
        const double lattice = std::floor(anywhere / side) * side;
        switch (pick(3)) {
        case 0:
            return lattice;
        case 1:
            return lattice + side / 2;
        default:
            return anywhere;
        }
    };
    std::vector<Point> ends;
    while (static_cast<int>(ends.size()) < r.n) {
        const double cx = centre(r.ox, r.w), cy = r.h > 0 ? centre(r.oy, r.h) : r.oy;
        for (int k = pick(6) + 1; k > 0 && static_cast<int>(ends.size()) < r.n; --k) {
            const double dx = offs[pick(9)], dy = r.h > 0 ? offs[pick(9)] : 0;
            // Now and then the rest of snap on the other axis: a sum of exactly snap.
            const double ey = r.h > 0 && pick(4) == 0 ? std::copysign(s - std::min(std::fabs(dx), s), dy) : dy;
            ends.push_back({cx + dx, cy + ey, u(0, 1)});
        }
    }
    std::shuffle(ends.begin(), ends.end(), rng);
    return ends;
}

// The nodes made plainly, in two ways that must agree with the grid's.
class PlainNodes {
public:
    explicit PlainNodes(double snap) : m_snap(snap), m_side(4 * snap) {}

    // Every node within snap scanned; the first by fixed cell row, column, then id.
    // candidates: how many were within snap.
    int Scan(const Point& p, int& candidates) const
    {
        int best = -1;
        candidates = 0;
        for (int id = 0; id < static_cast<int>(m_nodes.size()); ++id) {
            const Point& q = m_nodes[static_cast<std::size_t>(id)];
            if (!(std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) <= m_snap))
                continue;
            ++candidates;
            if (best < 0 || Before(q, id, m_nodes[static_cast<std::size_t>(best)], best))
                best = id;
        }
        return best;
    }
    // The walk of p's fixed cell and its eight neighbours, rows upwards, each row's
    // cells left to right, each cell's nodes by age: the first within snap.
    int Walk(const Point& p) const
    {
        const auto [ci, cj] = Cell(p);
        for (std::int64_t dj = -1; dj <= 1; ++dj)
            for (std::int64_t di = -1; di <= 1; ++di) {
                const auto at = m_cells.find({cj + dj, ci + di});
                if (at == m_cells.end())
                    continue;
                for (int id : at->second) {
                    const Point& q = m_nodes[static_cast<std::size_t>(id)];
                    if (std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) <= m_snap)
                        return id;
                }
            }
        return -1;
    }
    int Add(const Point& p)
    {
        const int id = static_cast<int>(m_nodes.size());
        m_nodes.push_back(p);
        const auto [ci, cj] = Cell(p);
        m_cells[{cj, ci}].push_back(id);
        return id;
    }
    const std::vector<Point>& Nodes() const { return m_nodes; }

private:
    std::pair<std::int64_t, std::int64_t> Cell(const Point& p) const
    {
        return {static_cast<std::int64_t>(std::floor(p[0] / m_side)), static_cast<std::int64_t>(std::floor(p[1] / m_side))};
    }
    bool Before(const Point& a, int ia, const Point& b, int ib) const
    {
        const auto [ax, ay] = Cell(a);
        const auto [bx, by] = Cell(b);
        return ay != by ? ay < by : ax != bx ? ax < bx : ia < ib;
    }

    double m_snap, m_side;
    std::vector<Point> m_nodes;
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<int>> m_cells;  // (row, column) -> ids
};

class RidgeNodesTest : public ::testing::TestWithParam<Row> {};

// Every end gets the node both plain searches give (a new node where they find none),
// and the nodes are the same points in the same order.
TEST_P(RidgeNodesTest, EveryEndJoinsThePlainSearchesNode)
{
    const Row& r = GetParam();
    const std::vector<Point> ends = Ends(r);
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const Point& p : ends)
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[static_cast<std::size_t>(k)]);
            hi[k] = std::max(hi[k], p[static_cast<std::size_t>(k)]);
        }
    // The extent given, shrunk about its centre where the row says so.
    for (int k = 0; k < 2; ++k) {
        const double c = (lo[k] + hi[k]) / 2, half = (hi[k] - lo[k]) / 2 * r.given;
        lo[k] = c - half, hi[k] = c + half;
    }
    smart::RidgeNodes grid(lo, hi, r.snap, ends.size());
    PlainNodes plain(r.snap);
    int contested = 0, notOldest = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::string at = std::string(r.label) + " seed " + std::to_string(r.seed) + " end " + std::to_string(i);
        int candidates = 0;
        const int scanned = plain.Scan(ends[i], candidates);
        const int walked = plain.Walk(ends[i]);
        ASSERT_EQ(scanned, walked) << at << ": the plain searches differ";
        const int expected = scanned >= 0 ? scanned : plain.Add(ends[i]);
        ASSERT_EQ(grid.NodeOf(ends[i]), expected) << at;
        if (candidates > 1) {
            ++contested;
            // Whether the order, not age alone, decided: an older candidate was passed over.
            for (int id = 0; id < scanned; ++id) {
                const Point& q = plain.Nodes()[static_cast<std::size_t>(id)];
                if (std::fabs(q[0] - ends[i][0]) + std::fabs(q[1] - ends[i][1]) <= r.snap) {
                    ++notOldest;
                    break;
                }
            }
        }
    }
    ASSERT_EQ(grid.Nodes().size(), plain.Nodes().size()) << r.label;
    for (std::size_t k = 0; k < plain.Nodes().size(); ++k)
        ASSERT_EQ(grid.Nodes()[k], plain.Nodes()[k]) << r.label << " node " << k;
    EXPECT_GT(contested, 0) << r.label << ": no end had two nodes within snap";
    EXPECT_GT(notOldest, 0) << r.label << ": the cell order never passed over an older node";
}

const Row kRows[] = {
    // label, seed, ox, oy, w and h in snaps, snap, ends, share of the extent given
    {"unit", 1, 0, 0, 2e4, 2e4, 1e-6, 3000, 1},
    {"negative", 2, -50, -30, 3e3, 2e3, 1e-4, 3000, 1},
    {"far", 3, 1e5, -2e5, 1e4, 1e4, 1e-3, 3000, 1},
    {"one row", 4, -3, 7, 5e4, 0, 1e-5, 2000, 1},
    {"cells of 4 snap", 5, 0.3e-4, -0.7e-4, 40, 40, 1e-4, 400, 1},
    {"beyond the extent", 6, 10, 10, 2e3, 2e3, 1e-3, 2000, 0.5},
};

INSTANTIATE_TEST_SUITE_P(Rows, RidgeNodesTest, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string s = info.param.label;
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
});

}  // namespace
