// The point grid against a plain scan: range queries return a superset of the
// points inside, nearest searches the plain scan's answer (smaller id on a
// tie), for spreads from 1e-17 to 1e300 wide and flat to square, queries
// inside and far outside, every entry live, some live and none live.
#include "geometry/algorithms/PointGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Entry = CPointGrid::Entry;

// The nearest live entry below limit by a plain scan; the smaller id on a tie.
bool PlainNearest(const std::vector<Entry>& entries, double x, double y, double limit,
                  const std::vector<bool>& live, std::uint32_t& best)
{
    double bestDist = limit;
    bool found = false;
    for (const Entry& e : entries) {
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || !live[e.id]) continue;
        const double d = std::hypot(e.x - x, e.y - y);
        if (d < bestDist || (d == bestDist && found && e.id < best)) {
            bestDist = d;
            best = e.id;
            found = true;
        }
    }
    return found;
}

std::vector<Entry> Spread(double width, double height, int count, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<Entry> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries[static_cast<std::size_t>(i)] = {u(rng) * width, u(rng) * height, static_cast<std::uint32_t>(i)};
    return entries;
}

TEST(PointGridTest, NearestAndRangeMatchThePlainScanForAnyExtentAndAspect)
{
    const double extents[] = {1e-17, 1e-9, 1.0, 1e3, 1e9, 1e77, 1e118, 1e150, 1e200, 1e300};
    // Height over width; 0 puts every point on one line.
    const double aspects[] = {1.0, 1e-6, 1e6, 0.0, 1e-300};
    const double minCells[] = {0.0, 1e-300};
    std::mt19937_64 rng(20261212);
    int nearestFound = 0, nearestNone = 0;
    for (const double extent : extents) {
        for (const double aspect : aspects) {
            for (const double minCell : minCells) {
                const double height = extent * aspect;
                const std::string label = "extent " + std::to_string(extent) + " aspect " + std::to_string(aspect) +
                                          " minCell " + std::to_string(minCell);
                std::vector<Entry> entries = Spread(extent, height, 300, rng);
                // A duplicate point, so that ties occur.
                entries.push_back({entries[7].x, entries[7].y, 300});
                CPointGrid grid;
                grid.Build(entries, minCell);

                std::uniform_real_distribution<double> u(-0.5, 0.5);
                std::vector<bool> liveAll(entries.size(), true), liveSome(entries.size()), liveNone(entries.size());
                for (std::size_t i = 0; i < entries.size(); ++i) liveSome[i] = i % 7 == 3;
                for (int q = 0; q < 24; ++q) {
                    // Inside the box, or up to 1e6 box sizes outside it.
                    const double far = q % 4 == 0 ? 1e6 : 1.0;
                    const double x = u(rng) * extent * far, y = u(rng) * (height > 0 ? height : extent) * far;
                    const double limits[] = {std::numeric_limits<double>::infinity(), extent * 1e-3};
                    for (const std::vector<bool>* live : {&liveAll, &liveSome, &liveNone}) {
                        for (const double limit : limits) {
                            std::uint32_t want = 0, got = 0;
                            const bool expected = PlainNearest(entries, x, y, limit, *live, want);
                            const bool found = grid.Nearest(
                                x, y, limit, [&](std::uint32_t id) { return (*live)[id]; },
                                [&](std::uint32_t id) {
                                    return std::hypot(entries[id].x - x, entries[id].y - y);
                                },
                                got);
                            ASSERT_EQ(found, expected) << label << " query " << q;
                            if (expected) {
                                ASSERT_EQ(got, want) << label << " query " << q;
                                ++nearestFound;
                            } else {
                                ++nearestNone;
                            }
                        }
                    }
                    // Range: every entry inside a box about the query is visited.
                    const double hx = extent * 0.05, hy = (height > 0 ? height : extent) * 0.05;
                    std::set<std::uint32_t> visited;
                    grid.ForEachIn(x - hx, y - hy, x + hx, y + hy, [&](std::uint32_t id) { visited.insert(id); });
                    for (const Entry& e : entries) {
                        if (e.x >= x - hx && e.x <= x + hx && e.y >= y - hy && e.y <= y + hy) {
                            ASSERT_TRUE(visited.count(e.id)) << label << " query " << q << " entry " << e.id;
                        }
                    }
                }
            }
        }
    }
    // Neither kind of answer passes vacuously.
    EXPECT_GT(nearestFound, 1000);
    EXPECT_GT(nearestNone, 1000);
}

// Non-finite entries: returned by every range query, never by a nearest search.
TEST(PointGridTest, NonFiniteEntriesAreInEveryRangeAndNeverNearest)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Entry> entries = {{0.0, 0.0, 0}, {nan, 1.0, 1}, {inf, -inf, 2}, {5.0, 5.0, 3}};
    CPointGrid grid;
    grid.Build(entries, 0.0);
    std::set<std::uint32_t> visited;
    grid.ForEachIn(100.0, 100.0, 101.0, 101.0, [&](std::uint32_t id) { visited.insert(id); });
    EXPECT_TRUE(visited.count(1) && visited.count(2)) << "non-finite entries are in every range";
    std::uint32_t best = 99;
    ASSERT_TRUE(grid.Nearest(
        1e9, 1e9, inf, [](std::uint32_t) { return true; },
        [&](std::uint32_t id) { return std::hypot(entries[id].x - 1e9, entries[id].y - 1e9); }, best));
    EXPECT_EQ(best, 3u);
}

}  // namespace
