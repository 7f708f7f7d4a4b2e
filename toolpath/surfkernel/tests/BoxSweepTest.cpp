// Box pairs by the sweep against the plain pairwise scan.
#include "toolpath/surfkernel/BoxSweep.h"

#include "framework/numerak/Box3D.h"
#include "toolpath/surfkernel/EdInterCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

TEST(BoxSweep, BoxPairsIn3DAsThePlainScan)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> pos(0.0, 10.0), size(0.0, 0.8);
    auto boxes = [&](int n) {
        std::vector<BOX3<double>> out;
        for (int i = 0; i < n; ++i) {
            const double p[3] = {pos(rng), pos(rng), pos(rng)};
            const double q[3] = {p[0] + size(rng), p[1] + size(rng), p[2] + size(rng)};
            BOX3<double> b;
            b.Init(p, q);
            out.push_back(b);
        }
        return out;
    };
    for (double tol : {0.0, 0.1}) {
        const auto a = boxes(400), b = boxes(400);
        std::set<std::pair<int, int>> sweep, plain, selfSweep, selfPlain;
        boxsweep::Pairs(a, b, tol, [&](int i, int j) { sweep.insert({i, j}); });
        boxsweep::SelfPairs(a, tol, [&](int i, int j) { selfSweep.insert({i, j}); });
        for (int i = 0; i < 400; ++i)
            for (int j = 0; j < 400; ++j) {
                if (BOX3D_IsInt(&a[i], &b[j], tol)) plain.insert({i, j});
                if (i < j && BOX3D_IsInt(&a[i], &a[j], tol)) selfPlain.insert({i, j});
            }
        EXPECT_GT(plain.size(), 20u);
        EXPECT_EQ(sweep, plain) << tol;
        EXPECT_EQ(selfSweep, selfPlain) << tol;
    }
}

// The sweep over periodic coordinates finds every box pair that the rule's shift
// (PeriodicShift of the moved box's lower end into the fixed box) makes overlap, and
// without periods exactly the plain pairs.
TEST(BoxSweep, PeriodicBoxPairsCoverThePlainScan)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> pos(-0.3, 2.3), size(0.0, 0.2);
    auto boxes = [&](int n) {
        std::vector<BOX2<double>> out;
        for (int i = 0; i < n; ++i) {
            const double u = pos(rng), v = pos(rng);
            out.push_back(BOX2<double>(u, v, u + size(rng), v + size(rng)));
        }
        return out;
    };
    for (const auto& period : {std::array<double, 2>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const auto a = boxes(300), b = boxes(300);
        const auto got = boxsweep::PeriodicPairs(a, b, period.data(), 1e-9);
        const std::set<std::pair<int, int>> found(got.begin(), got.end());
        size_t plain = 0;
        for (int i = 0; i < 300; ++i)
            for (int j = 0; j < 300; ++j) {
                BOX2<double> m = b[j];
                const double h[2] = {PeriodicShift(m.xmin, period[0], a[i].xmin, a[i].xmax),
                                     PeriodicShift(m.ymin, period[1], a[i].ymin, a[i].ymax)};
                m.xmin += h[0], m.xmax += h[0], m.ymin += h[1], m.ymax += h[1];
                if (m.xmin <= a[i].xmax && a[i].xmin <= m.xmax && m.ymin <= a[i].ymax && a[i].ymin <= m.ymax) {
                    ++plain;
                    EXPECT_TRUE(found.count({i, j})) << "pair " << i << ", " << j << " periods " << period[0] << ", "
                                                     << period[1];
                }
            }
        EXPECT_GT(plain, 50u);
        if (period[0] == 0 && period[1] == 0) {
            EXPECT_EQ(found.size(), plain);
        }
    }
}


// The sweep order is the stable order by lower u, ties in index order, whether the
// boxes come sorted (a curve running along u, with equal lower ends), reversed with or
// without equal lower ends, or shuffled; and the pairs are the plain scan's.
TEST(BoxSweep, OrderByLowerUIsStable)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> step(0.0, 0.3), size(0.0, 0.5);
    std::vector<double> lower;
    double u = 0.0;
    for (int i = 0; i < 300; ++i) {
        if (i % 7 != 0) u += step(rng);  // every seventh box starts where the last did
        lower.push_back(u);
    }
    std::vector<double> reversed(lower.rbegin(), lower.rend()), shuffled = lower, falling;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (int i = 0; i < 300; ++i) falling.push_back(100.0 - 0.1 * i - step(rng) * 0.01);
    for (const auto* lows : {&lower, &reversed, &falling, &shuffled}) {
        std::vector<BOX3<double>> boxes;
        for (double lo : *lows) {
            const double p[3] = {lo, size(rng), 0.0}, q[3] = {lo + size(rng), 1.0, 1.0};
            BOX3<double> b;
            b.Init(p, q);
            boxes.push_back(b);
        }
        std::vector<int> want(boxes.size());
        for (size_t k = 0; k < want.size(); ++k) want[k] = static_cast<int>(k);
        std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return boxes[a].xmin < boxes[b].xmin; });
        EXPECT_EQ(boxsweep::ByLowerU(boxes), want);
        std::set<std::pair<int, int>> sweep, plain;
        boxsweep::SelfPairs(boxes, 0.01, [&](int i, int j) { sweep.insert({i, j}); });
        for (int i = 0; i < 300; ++i)
            for (int j = i + 1; j < 300; ++j)
                if (BOX3D_IsInt(&boxes[i], &boxes[j], 0.01)) plain.insert({i, j});
        EXPECT_GT(plain.size(), 300u);
        EXPECT_EQ(sweep, plain);
    }
}

// Pairs apart along a curve: the segment boxes of a curve that runs along u (either
// way) and comes back near itself, and of one that does not run along u, give the
// plain sweep's pairs that the apart rule keeps (a rule by index gap and one by
// length along the curve), in 2D and 3D.
TEST(BoxSweep, PairsApartAlongACurveAsTheFilteredSweep)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.02, 0.02);
    // A curve creeping along u (0.0001 a point) with a wave in v of 0.3 over 126
    // points: its passes over the same v lie close in u, as the parts of a zig-zag do.
    auto curve = [&](int n, int dir, bool alongU) {
        std::vector<std::array<double, 3>> p;
        for (int i = 0; i < n; ++i) {
            const double along = dir * 1e-4 * i, wave = 0.3 * std::sin(0.05 * i) + 0.002 * jitter(rng);
            p.push_back(alongU ? std::array<double, 3>{along, wave, 0.01 * std::cos(0.03 * i)}
                               : std::array<double, 3>{wave, along, 0.01 * std::cos(0.03 * i)});
        }
        return p;
    };
    size_t total = 0;
    for (int dir : {1, -1})
        for (bool alongU : {true, false})
            for (double tol : {0.0, 0.006, 0.05}) {
                const auto p = curve(600, dir, alongU);
                std::vector<BOX3<double>> b3;
                std::vector<BOX2<double>> b2;
                std::vector<double> cum{0.0};
                for (size_t i = 0; i + 1 < p.size(); ++i) {
                    BOX3<double> b;
                    b.Init(p[i].data(), p[i + 1].data());
                    b3.push_back(b);
                    b2.push_back(BOX2<double>(b.xmin, b.ymin, b.xmax, b.ymax));
                    cum.push_back(cum.back() + std::hypot(p[i + 1][0] - p[i][0], p[i + 1][1] - p[i][1]));
                }
                auto byGap = [](int i, int j) { return j - i >= 4; };
                auto byLength = [&](int i, int j) { return cum[j + 1] - cum[i + 1] > 0.37; };
                for (int rule = 0; rule < 2; ++rule) {
                    auto apart = [&](int i, int j) { return rule == 0 ? byGap(i, j) : byLength(i, j); };
                    std::set<std::pair<int, int>> got3, want3, got2, want2;
                    boxsweep::SelfPairsApart(b3, tol, apart, [&](int i, int j) {
                        if (apart(i, j)) got3.insert({i, j});
                    });
                    boxsweep::SelfPairs(b3, tol, [&](int i, int j) {
                        if (apart(i, j)) want3.insert({i, j});
                    });
                    boxsweep::SelfPairsApart(b2, tol, apart, [&](int i, int j) {
                        if (apart(i, j)) got2.insert({i, j});
                    });
                    boxsweep::SelfPairs(b2, tol, [&](int i, int j) {
                        if (apart(i, j)) want2.insert({i, j});
                    });
                    total += want2.size() + want3.size();
                    EXPECT_EQ(got3, want3) << dir << alongU << tol << rule;
                    EXPECT_EQ(got2, want2) << dir << alongU << tol << rule;
                }
            }
    EXPECT_GT(total, 5000u);
}

// One box against one: PairMeets answers as the sweep does, on touching, apart,
// empty and non-finite boxes as well as random ones.
TEST(BoxSweep, OnePairAsTheSweep)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> pos(0.0, 2.0), size(0.0, 0.5);
    const double nan = std::nan("");
    std::vector<BOX2<double>> boxes;
    for (int i = 0; i < 300; ++i) {
        const double p[2] = {pos(rng), pos(rng)}, q[2] = {p[0] + size(rng), p[1] + size(rng)};
        BOX2<double> b;
        b.Init(p, q);
        boxes.push_back(b);
    }
    boxes.push_back(BOX2<double>(0.5, 0.5, 1.0, 1.0));
    boxes.push_back(BOX2<double>(1.0, 1.0, 1.5, 1.5));     // touches the one before at a corner
    boxes.push_back(BOX2<double>(1.0 + 1e-9, 0.0, 2.0, 0.4));
    BOX2<double> empty;
    empty.InitEmpty();
    boxes.push_back(empty);
    boxes.push_back(BOX2<double>(nan, 0.0, 1.0, 1.0));
    boxes.push_back(BOX2<double>(0.0, 0.0, nan, 1.0));
    boxes.push_back(BOX2<double>(0.0, nan, 1.0, 1.0));
    int meets = 0;
    for (double tol : {0.0, 1e-8, 0.05})
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = 0; j < boxes.size(); ++j) {
                bool swept = false;
                boxsweep::Pairs(std::vector<BOX2<double>>{boxes[i]}, std::vector<BOX2<double>>{boxes[j]}, tol,
                                [&](int, int) { swept = true; });
                const bool one = boxsweep::PairMeets(boxes[i], boxes[j], tol);
                EXPECT_EQ(one, swept) << "boxes " << i << " and " << j << " at " << tol;
                meets += one;
            }
    EXPECT_GT(meets, 1000);
}

// The grid gives the sweep's pairs, each once, on spread, clustered, collinear,
// large and touching boxes, and falls back to the sweep on boxes not finite.
TEST(BoxSweep, GridSelfPairsAsTheSweep)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto box = [](double x, double y, double w, double h) { return BOX2<double>(x, y, x + w, y + h); };
    struct Row {
        const char* label;
        std::vector<BOX2<double>> boxes;
    };
    std::vector<Row> rows;
    {
        Row r{"segments over a square", {}};
        for (int i = 0; i < 3000; ++i) {
            const double a = 2 * 3.14159 * unit(rng), cx = unit(rng), cy = unit(rng), h = 0.015;
            const double p[2] = {cx - h * std::cos(a), cy - h * std::sin(a)}, q[2] = {cx + h * std::cos(a), cy + h * std::sin(a)};
            BOX2<double> b;
            b.Init(p, q);
            r.boxes.push_back(b);
        }
        rows.push_back(r);
    }
    {
        Row r{"a dense cluster in a wide spread", {}};
        for (int i = 0; i < 1500; ++i) r.boxes.push_back(box(0.5 + 1e-4 * unit(rng), 0.5 + 1e-4 * unit(rng), 1e-6, 1e-6));
        for (int i = 0; i < 500; ++i) r.boxes.push_back(box(100 * unit(rng), 100 * unit(rng), unit(rng), unit(rng)));
        rows.push_back(r);
    }
    {
        Row r{"points and segments along one vertical line", {}};
        for (int i = 0; i < 800; ++i) r.boxes.push_back(box(0.25, unit(rng), 0.0, i % 2 ? 0.0 : 0.01));
        rows.push_back(r);
    }
    {
        Row r{"a grid of touching cells and a few large boxes", {}};
        for (int i = 0; i < 30; ++i)
            for (int j = 0; j < 30; ++j) r.boxes.push_back(box(0.1 * i, 0.1 * j, 0.1, 0.1));
        for (int k = 0; k < 5; ++k) r.boxes.push_back(box(unit(rng), unit(rng), 2.0, 1.5));
        rows.push_back(r);
    }
    {
        // Touching along u, a tolerance's width apart along v: the pairs across v come
        // and go with the rounding of the cell borders and of the tolerance.
        Row r{"a lattice of boxes touching along u and 0.02 apart along v", {}};
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) r.boxes.push_back(box(0.1 * i, 0.1 * j, 0.1, 0.08));
        rows.push_back(r);
    }
    {
        Row r{"one box not finite", {}};
        for (int i = 0; i < 300; ++i) r.boxes.push_back(box(unit(rng), unit(rng), 0.05, 0.05));
        r.boxes[17].xmax = INFINITY;
        rows.push_back(r);
    }
    for (const Row& row : rows)
        for (double tol : {0.0, 1e-8, 0.02}) {
            std::vector<std::pair<int, int>> swept, grid;
            boxsweep::SelfPairs(row.boxes, tol, [&](int i, int j) { swept.emplace_back(i, j); });
            boxsweep::GridSelfPairs(row.boxes, tol, [&](int i, int j) { grid.emplace_back(i, j); });
            std::sort(swept.begin(), swept.end());
            std::sort(grid.begin(), grid.end());
            EXPECT_GT(swept.size(), 50u) << row.label << " at " << tol;
            EXPECT_EQ(grid, swept) << row.label << " at " << tol;  // each once: no repeats either
        }
}
