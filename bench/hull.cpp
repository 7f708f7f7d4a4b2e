// Convex hull of random float points in a square against CGAL's convex_hull_2
// (Akl-Toussaint, exact predicates) on the same points in the same run.
//
// The reported time is ours (the sort of the points and the monotone chain;
// each round starts from the unsorted points). Counters as PeerTiming.h says
// (wall times, medians, ratio ours / CGAL); hull_diff, the difference of the
// vertex counts.
#include "geometry/algorithms/HullLine.h"

#include "bench/PeerTiming.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/convex_hull_2.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

void BM_ConvexHull(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    CHullLine base;
    std::vector<K::Point_2> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = u(rng), y = u(rng);
        base.AddPoint(x, y);
        pts.emplace_back(x, y);
    }
    std::size_t ours = 0;
    std::vector<K::Point_2> out;
    peer::Timings timings;
    for (auto _ : state) {
        CHullLine h = base;
        const double t = peer::WallSeconds([&] { h.CalculateConvexHull(); });
        state.SetIterationTime(t);
        timings.Korvel(t);
        ours = h.GetHull().size() - 1;
        benchmark::DoNotOptimize(ours);
        out.clear();
        timings.TimePeer([&] { CGAL::convex_hull_2(pts.begin(), pts.end(), std::back_inserter(out)); });
        benchmark::DoNotOptimize(out.data());
    }
    timings.Report(state, static_cast<double>(n));
    state.counters["hull_diff"] = static_cast<double>(ours) - static_cast<double>(out.size());
}

BENCHMARK(BM_ConvexHull)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
