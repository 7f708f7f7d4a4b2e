// Microbenchmarks of the planar intersectors: line/line, circle/circle, cubic/cubic.
// Line/line (infinite lines) and circle/circle run against lib2geom's Line and
// Circle intersections (floating point) on the same 256 random pairs in the same
// run, on the common counters of PeerTiming.h (time per pair, medians of the
// iterations, ratio ours / lib2geom's).
#include "framework/numerak/Bezier2D.h"
#include "framework/numerak/Intersect2D.h"

#include "bench/PeerTiming.h"

#include <2geom/circle.h>
#include <2geom/line.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// n uniform values in [lo, hi). The fixed seed makes every run see the same sequence.
std::vector<double> randomValues(int n, double lo, double hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

// Each timed span covers all pairs and is divided by kPairs, so the reported times are per pair.
constexpr int kPairs = 256;

void BM_LineLine(benchmark::State& state)
{
    const std::vector<double> v = randomValues(kPairs * 8, -100, 100, 1);
    std::vector<Geom::Line> peerLines;
    for (int i = 0; i < 2 * kPairs; ++i)
        peerLines.emplace_back(Geom::Point(v[4 * i], v[4 * i + 1]), Geom::Point(v[4 * i + 2], v[4 * i + 3]));
    peer::Timings timings;
    int ours = 0, theirs = 0;
    for (auto _ : state) {
        // The counts are reset each iteration, so the counters report one pass over the pairs.
        ours = theirs = 0;
        timings.Korvel(peer::WallSeconds([&] {
            double out[2];
            for (int i = 0; i < kPairs; ++i) {
                const double* p = v.data() + 8 * i;
                // Only a return of 1 adds to the count.
                ours += Isect_LineLineEx(p, p + 2, p + 4, p + 6, 1e-6, 1e-3, out) == 1 ? 1 : 0;
                benchmark::DoNotOptimize(out);
            }
        }) / kPairs);
        timings.Peer(peer::WallSeconds([&] {
            for (int i = 0; i < kPairs; ++i) {
                // lib2geom's result size is summed so that points and lib2geom_points can be set
                // side by side.
                const std::vector<Geom::ShapeIntersection> x = peerLines[2 * i].intersect(peerLines[2 * i + 1]);
                theirs += int(x.size());
                benchmark::DoNotOptimize(x.data());
            }
        }) / kPairs);
    }
    timings.Report(state, kPairs);
    state.counters["points"] = ours;
    state.counters["lib2geom_points"] = theirs;
}
BENCHMARK(BM_LineLine);

void BM_CircleCircle(benchmark::State& state)
{
    // Circle i takes centre c[2i], c[2i+1] and radius r[i], so pair i uses centres c[4i..4i+3] and
    // radii r[2i], r[2i+1], exactly as Isect_CirCir reads them below. Centres in [-10, 10) and
    // radii in [1, 12) allow crossing, disjoint and nested pairs.
    const std::vector<double> c = randomValues(kPairs * 4, -10, 10, 2);
    const std::vector<double> r = randomValues(kPairs * 2, 1, 12, 3);
    std::vector<Geom::Circle> peerCircles;
    for (int i = 0; i < 2 * kPairs; ++i) peerCircles.emplace_back(c[2 * i], c[2 * i + 1], r[i]);
    peer::Timings timings;
    int ours = 0, theirs = 0;
    for (auto _ : state) {
        ours = theirs = 0;
        timings.Korvel(peer::WallSeconds([&] {
            double pts[4];
            for (int i = 0; i < kPairs; ++i) {
                // The return value is added directly as the number of points; pts has room for two
                // points.
                ours += Isect_CirCir(c.data() + 4 * i, r[2 * i], c.data() + 4 * i + 2, r[2 * i + 1], 1e-6, pts);
                benchmark::DoNotOptimize(pts);
            }
        }) / kPairs);
        timings.Peer(peer::WallSeconds([&] {
            for (int i = 0; i < kPairs; ++i) {
                const std::vector<Geom::ShapeIntersection> x = peerCircles[2 * i].intersect(peerCircles[2 * i + 1]);
                theirs += int(x.size());
                benchmark::DoNotOptimize(x.data());
            }
        }) / kPairs);
    }
    timings.Report(state, kPairs);
    state.counters["points"] = ours;
    state.counters["lib2geom_points"] = theirs;
}
BENCHMARK(BM_CircleCircle);

// y = 3 (x^3 - x) and the same turned by 90 degrees: nine crossings.
const double kNineA[8] = {-1.2, -1.584, -0.4, 6.384, 0.4, -6.384, 1.2, 1.584};
// Each point (x, y) of kNineA becomes (-y, x) here. For example, (-1.2, -1.584) becomes (1.584,
// -1.2).
const double kNineB[8] = {1.584, -1.2, -6.384, -0.4, 6.384, 0.4, -1.584, 1.2};
// Control points as x, y pairs: an arch from (0, 0) to (4, 0) whose midpoint at t = 0.5 is (2,
// 1.5).
const double kArch[8] = {0, 0, 1, 2, 3, 2, 4, 0};
const double kWave[8] = {0, 0, 1, 3, 2, -3, 3, 0};
// kArch mirrored and opening upward; at t = 0.5 it is also at (2, 1.5), so the two curves touch
// there.
const double kArchDown[8] = {0, 3, 1, 1, 3, 1, 4, 3};
// kArch with every y raised by 2, so the curves stay 2 apart while the boxes share the line y = 2.
const double kArchHigh[8] = {0, 2, 1, 4, 3, 4, 4, 2}; // boxes meet, curves do not

// out is reserved for 16 points so that growing it does not allocate inside the measured loop, and
// it is cleared each iteration so only one call's points remain.
void cubicPair(benchmark::State& state, const double* a, const double* b)
{
    std::vector<IntPnt> out;
    out.reserve(16);
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(Isect_BezBez(a, b, 1e-6, out));
        benchmark::DoNotOptimize(out.data());
    }
    // The count of the last iteration.
    state.counters["points"] = double(out.size());
}

void BM_CubicCubic_TwoCrossings(benchmark::State& state) { cubicPair(state, kArch, kWave); }
void BM_CubicCubic_NineCrossings(benchmark::State& state) { cubicPair(state, kNineA, kNineB); }
void BM_CubicCubic_Tangent(benchmark::State& state) { cubicPair(state, kArch, kArchDown); }
void BM_CubicCubic_NearMiss(benchmark::State& state) { cubicPair(state, kArch, kArchHigh); }
BENCHMARK(BM_CubicCubic_TwoCrossings);
BENCHMARK(BM_CubicCubic_NineCrossings);
BENCHMARK(BM_CubicCubic_Tangent);
BENCHMARK(BM_CubicCubic_NearMiss);

void BM_LineCubic(benchmark::State& state)
{
    // A nearly flat segment from (0, 0.15) to (3, -0.15) across kWave.
    const double p1[2] = {0, 0.15}, p2[2] = {3, -0.15};
    std::vector<IntPnt> out;
    out.reserve(8);
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(Isect_LineBez(p1, p2, kWave, 1e-6, out));
    }
}
BENCHMARK(BM_LineCubic);

void BM_CubicNearestPoint(benchmark::State& state)
{
    const double q[2] = {1.7, 3.1};
    double proj[2], t = 0, d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BEZ_PrjPnt(kWave, q, proj, t, d));
        benchmark::DoNotOptimize(proj);
    }
}
BENCHMARK(BM_CubicNearestPoint);

} // namespace
