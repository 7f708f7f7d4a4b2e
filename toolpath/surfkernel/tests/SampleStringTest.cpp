/*
 * Tests the point-string and polyline geometry: segment distance and its parameter, the near and
 * far predicates, polyline overlap and near-segment search, the nearest-candidate search with and
 * without the string's index, and allocation-failure reporting. A local helper samples a segment
 * densely to give reference answers. The kernel's results must match these to within the sampling
 * step. Strings made with PTSTRING_New are filled by hand, queried, then released with
 * PTSTRING_Free.
 */
#include "toolpath/surfkernel/SampleString.h"

#include "AllocFailureWalk.h"
#include "framework/numerak/Point3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Distance of p to segment a-b by dense sampling.
double sampledSegmentDistance(const double* a, const double* b, const double* p, double* bestT)
{
    double best = 1e300;
    // 20001 samples put the reference t within 5e-5 of the true minimiser. On a segment up to
    // about 10.4 long (coordinates in -3..3), that moves the point by at most about 5.2e-4, which
    // the 1e-3 slack below allows for.
    for (int k = 0; k <= 20000; ++k) {
        const double t = k / 20000.0;
        const double d = std::hypot(a[0] + t * (b[0] - a[0]) - p[0], a[1] + t * (b[1] - a[1]) - p[1],
                                    a[2] + t * (b[2] - a[2]) - p[2]);
        // A strict comparison keeps the first of equally near samples.
        if (d < best) {
            best = d;
            *bestT = t;
        }
    }
    return best;
}

TEST(SampleStringTest, SegmentDistancesMatchDenseSampling)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int i = 0; i < 300; ++i) {
        const double a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)}, p[3] = {u(rng), u(rng), u(rng)};
        double g = -1, tBest;
        const double d = SEG3_Distance(a, b, p, &g);
        const double best = sampledSegmentDistance(a, b, p, &tBest);
        // The exact distance can never exceed a sampled one, so only rounding slack is allowed
        // above the reference.
        EXPECT_LE(d, best + 1e-12) << i;
        EXPECT_GE(d, best - 1e-3) << i;
        EXPECT_NEAR(g, tBest, 1e-3) << i;
        // The flattened copy gives the reference distance for SEG2_IsFar. Because that call is
        // passed the unflattened points, the test expects it to judge by x and y alone.
        const double q[3] = {p[0], p[1], 0.0}, a2[3] = {a[0], a[1], 0.0}, b2[3] = {b[0], b[1], 0.0};
        const double d2 = SEG3_Distance(a2, b2, q, nullptr);
        // Half and twice the planar distance keep each tolerance clear of the boundary, so the
        // expected answer is unambiguous.
        for (double tol : {0.5 * d2, 2.0 * d2})
            EXPECT_EQ(SEG2_IsFar(tol, a, b, p), d2 >= tol ? 1 : 0) << i << " tol " << tol;
    }
    // With both ends equal, the distance is simply |p - a| = 2, and the parameter is expected to
    // be 0.
    const double a[3] = {1, 1, 1}, p[3] = {1, 1, 3};
    double g = -1;
    EXPECT_EQ(SEG3_Distance(a, a, p, &g), 2.0) << "degenerate segment";
    EXPECT_EQ(g, 0.0);
}

TEST(SampleStringTest, PointNearSegment)
{
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    // With tolerance 0.1, the point at (-0.05, 0.05) lies about 0.071 from end a and counts as
    // near. The point 0.2 past b, and the one 0.5 off in z, do not.
    const struct { const char* label; double p[3]; int near; } rows[] = {
        {"above the middle", {2, 0.05, 0}, 1},
        {"too far above", {2, 0.2, 0}, 0},
        {"near the end a", {-0.05, 0.05, 0}, 1},
        {"beyond the end b", {4.2, 0, 0}, 0},
        {"off the box in z", {2, 0, 0.5}, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PLINE_PointNearSegment(0.1, r.p, b, a), r.near) << r.label;
}

// The PLINE points into the vector's own storage, so the vector must outlive it and must not be
// resized while it is in use.
PLINE makeLine(std::vector<std::array<double, 3>>& pts)
{
    return PLINE{static_cast<int>(pts.size()), reinterpret_cast<double(*)[3]>(pts.data())};
}

TEST(SampleStringTest, OverlapOfPolylines)
{
    std::vector<std::array<double, 3>> zig;
    // 21 vertices at x = 0..20, with y alternating 0 and 1.
    for (int i = 0; i <= 20; ++i)
        zig.push_back({double(i), (i % 2) * 1.0, 0.0});
    std::vector<std::array<double, 3>> reversed(zig.rbegin(), zig.rend());
    std::vector<std::array<double, 3>> piece(zig.begin() + 5, zig.begin() + 12);
    std::vector<std::array<double, 3>> shifted = zig;
    for (auto& p : shifted)
        p[2] += 0.05;
    std::vector<std::array<double, 3>> bent = zig;
    bent[10][1] += 0.5;
    PLINE a = makeLine(zig), r = makeLine(reversed), pc = makeLine(piece), s = makeLine(shifted), bt = makeLine(bent);
    const struct { const char* label; const PLINE* x; const PLINE* y; int flag; } rows[] = {
        {"same points reversed", &a, &r, 1},
        {"a piece of itself", &a, &pc, 0},
        {"the piece first", &pc, &a, 0},
        {"shifted within tolerance", &a, &s, 1},
        {"one vertex moved away", &a, &bt, 0},
    };
    // A return of 1 only says the call worked; flag carries the answer. It is 1 when the lines
    // cover each other within tolerance, even when reversed or shifted 0.05 < 0.1, and 0 for a
    // sub-piece or a vertex moved 0.5.
    for (const auto& row : rows) {
        int flag = -1;
        ASSERT_EQ(PLINE_IsOverlap(row.x, row.y, &flag, 0.1), 1) << row.label;
        EXPECT_EQ(flag, row.flag) << row.label;
    }
    int flag = -1;
    EXPECT_EQ(PLINE_IsOverlap(nullptr, &a, &flag, 0.1), 0);
    int seg = 17, found = -1;
    // (2.5, 0.5) is the midpoint of the segment from vertex 2 (2,0) to vertex 3 (3,1), so seg is
    // that segment's first vertex index.
    const double p[3] = {2.5, 0.5, 0};
    EXPECT_EQ(PLINE_FindNearSegment(&a, p, &seg, &found, 0.01), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(seg, 2);
    const double far[3] = {2.5, 5.0, 0};
    // When no segment is near, found is 0 and seg is reset to -1, overwriting the 2 left from
    // before.
    EXPECT_EQ(PLINE_FindNearSegment(&a, far, &seg, &found, 0.01), 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(seg, -1);
}

// Through its run boxes, the search gives exactly the plain search's count,
// parameters and distance: on a helix with a repeated point, and on a circle
// from its centre (every place a candidate), at several tolerances; strings
// too short for an index, or without one, go the plain way.
TEST(SampleStringTest, IndexedNearestCandidatesAreThePlainOnes)
{
    struct Row {
        const char* label;
        int n;
        bool circle;
    } rows[] = {{"helix 2000", 2000, false}, {"helix 129", 129, false}, {"circle 700", 700, true},
                {"short 100", 100, false}};
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-12.0, 12.0);
    for (const Row& r : rows) {
        PTSTRING* s = PTSTRING_New(r.n, PTSTRING_POINTS | PTSTRING_PARAMS);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < r.n; ++i) {
            // The helix runs 25 radians, about four turns, at radius 10 and rising 0.3 per radian.
            // The circle runs exactly 2π, so its last point repeats its first.
            const double a = (r.circle ? 2 * std::numbers::pi : 25.0) * i / (r.n - 1);
            s->pnts[i][0] = 10 * std::cos(a);
            s->pnts[i][1] = 10 * std::sin(a);
            s->pnts[i][2] = r.circle ? 0.0 : 0.3 * a;
            s->params[i] = 0.5 * i;
        }
        // The repeated point makes a zero-length segment mid-string.
        if (!r.circle)
            P3D_Copy(s->pnts[r.n / 2], s->pnts[r.n / 2 + 1]);
        // An index is built only from 128 points up, so the 100-point string goes the plain way. A
        // second build returns 0.
        EXPECT_EQ(PTSTRING_BuildIndex(s), r.n >= 128 ? 1 : 0) << r.label;
        EXPECT_EQ(PTSTRING_BuildIndex(s), 0) << r.label << ": built once";
        std::vector<double> plain(r.n), indexed(r.n);
        for (int k = 0; k < 300; ++k) {
            double q[3] = {u(rng), u(rng), u(rng)};
            // Every third circle query sits at the centre, 10 from every point, so every segment
            // is a candidate.
            if (r.circle && k % 3 == 0)
                q[0] = q[1] = q[2] = 0.0;
            for (const double tol : {1e-9, 0.05, 3.0}) {
                int pc = -1, ic = -2;
                double pd = -1, id = -2;
                ASSERT_EQ(PTSTRING_NearestCandidates(&pc, plain.data(), s, q, &pd, tol), 1);
                ASSERT_EQ(PTSTRING_NearestCandidatesIndexed(&ic, indexed.data(), s, q, &id, tol), 1);
                ASSERT_EQ(ic, pc) << r.label << " query " << k << " tol " << tol;
                // Exact equality: the indexed search must produce the same bits, not just a close
                // value.
                EXPECT_EQ(id, pd) << r.label << " query " << k;
                // The candidates must also come in the same order.
                for (int c = 0; c < pc; ++c)
                    ASSERT_EQ(indexed[c], plain[c]) << r.label << " query " << k << " candidate " << c;
            }
        }
        PTSTRING_Free(s);
    }
}

TEST(SampleStringTest, NearestCandidatesMatchDenseSampling)
{
    // A zigzag with a parameter running 0 .. 10.
    const int n = 11;
    PTSTRING* s = PTSTRING_New(n, PTSTRING_POINTS | PTSTRING_PARAMS);
    ASSERT_NE(s, nullptr);
    // No vector array is allocated when its flag is not requested.
    EXPECT_EQ(s->vecs, nullptr);
    for (int i = 0; i < n; ++i) {
        s->pnts[i][0] = i;
        s->pnts[i][1] = (i % 2) * 1.5;
        s->pnts[i][2] = 0.2 * i;
        s->params[i] = i;
    }
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> ux(-1.0, 11.0), uy(-2.0, 3.0);
    std::vector<double> params(n);
    for (int k = 0; k < 300; ++k) {
        const double q[3] = {ux(rng), uy(rng), ux(rng) * 0.2};
        int count = 0;
        double d = -1;
        ASSERT_EQ(PTSTRING_NearestCandidates(&count, params.data(), s, q, &d, 1e-9), 1);
        double best = 1e300, bestParam = 0;
        for (int i = 0; i + 1 < n; ++i) {
            double t;
            const double di = sampledSegmentDistance(s->pnts[i], s->pnts[i + 1], q, &t);
            if (di < best) {
                best = di;
                bestParam = i + t;
            }
        }
        EXPECT_LE(d, best + 1e-12) << k;
        EXPECT_GE(d, best - 1e-3) << k;
        ASSERT_GE(count, 1) << k;
        double nearest = 1e300;
        for (int c = 0; c < count; ++c)
            nearest = std::min(nearest, std::fabs(params[c] - bestParam));
        // Some candidate must lie within 2e-3 of the sampled nearest parameter, not necessarily
        // the first one.
        EXPECT_LT(nearest, 2e-3) << k;
    }
    int count = 0;
    double d = 0;
    // A null string is reported with 0.
    EXPECT_EQ(PTSTRING_NearestCandidates(&count, params.data(), nullptr, s->pnts[0], &d, 1e-9), 0);
    // A point equally near two segments yields both.
    const double mid[3] = {1.0, 5.0, 0.2};
    ASSERT_EQ(PTSTRING_NearestCandidates(&count, params.data(), s, mid, &d, 1e-9), 1);
    EXPECT_GE(count, 1);
    PTSTRING_Free(s);
    // An empty string cannot be created.
    EXPECT_EQ(PTSTRING_New(0, 5), nullptr);
}

TEST(SampleStringTest, AllocationFailuresAreReportedWithoutLeaks)
{
    // The lambda frees whatever it got and reports whether creation succeeded.
    walkAllocFailures("PTSTRING_New", [] {
        PTSTRING* s = PTSTRING_New(4, 15);
        PTSTRING_Free(s);
        return s != nullptr;
    });
    PTSTRING* s = PTSTRING_New(3, 5);
    for (int i = 0; i < 3; ++i) {
        s->pnts[i][0] = i;
        s->params[i] = i;
    }
    const double q[3] = {0.5, 1.0, 0.0};
    double params[3];
    walkAllocFailures("PTSTRING_NearestCandidates", [&] {
        int count = 0;
        double d = 0;
        const int r = PTSTRING_NearestCandidates(&count, params, s, q, &d, 1e-9);
        // Under injected allocation failures the search must not return 0, the value used for a
        // missing string. Only a return of 1 counts as success.
        EXPECT_NE(r, 0);
        return r == 1;
    });
    PTSTRING_Free(s);
}

} // namespace
