// Nearest-distance ordering of small parts scattered on a sheet against a
// nearest-neighbour tour on the same points in the same run: from the same
// start, the nearest part not yet visited comes next, found in nanoflann's
// dynamic k-d tree (each visited point removed from it).
//
// Parts (second argument): 0, n circles of radius 2 on a square sheet whose side
// grows with the square root of n; 1, n segments of length 2 starting at one of
// three points (many equal starts, the tour's worst case of ties). A part is
// entered and left at its start point. The reported time is ours (SortInNearDistance
// of the whole list). Counters as PeerTiming.h says (wall times, medians, ratio
// ours / nanoflann's tour), and travel_ratio, our travel length / the tour's. The
// jobs are not the same: ours is a greedy insertion (the smallest gap between any
// placed and any remaining part), split at its largest gap and the parts sorted
// again, so its travel differs from the nearest-neighbour tour's by a few per cent.
#include "geometry/algorithms/GeSort2D.h"
#include "geometry/shapes2d/CurveList.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeLine.h"

#include "bench/PeerTiming.h"

#include <benchmark/benchmark.h>
// nanoflann's dynamic index copies a tree whose box it fills only when built.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <nanoflann.hpp>
#pragma GCC diagnostic pop

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Point = std::array<double, 2>;

// The start points as nanoflann's dataset.
struct Starts {
    const std::vector<Point>* pts;
    size_t kdtree_get_point_count() const { return pts->size(); }
    double kdtree_get_pt(size_t i, size_t d) const { return (*pts)[i][d]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};
using Tree =
    nanoflann::KDTreeSingleIndexDynamicAdaptor<nanoflann::L2_Simple_Adaptor<double, Starts>, Starts, 2, size_t>;

// The greedy tour from `from`: indices of the points in visiting order.
std::vector<size_t> NearestNeighbourTour(const std::vector<Point>& pts, Point from)
{
    const Starts data{&pts};
    Tree tree(2, data, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::vector<size_t> tour;
    tour.reserve(pts.size());
    for (size_t k = 0; k < pts.size(); ++k) {
        size_t next = 0;
        double d2 = 0.0;
        nanoflann::KNNResultSet<double, size_t> result(1);
        result.init(&next, &d2);
        tree.findNeighbors(result, from.data(), nanoflann::SearchParams());
        tour.push_back(next);
        tree.removePoint(next);
        from = pts[next];
    }
    return tour;
}

double Dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

void BM_SortInNearDistance(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool hubs = state.range(1) == 1;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 40.0 * std::sqrt(static_cast<double>(n)));
    CTypedPtrList<CObList, CGeCurve*> owned;
    std::vector<CGeCurve*> parts;
    std::vector<Point> starts;
    for (int i = 0; i < n; ++i) {
        CGeCurve* part = nullptr;
        if (hubs) {
            const double h = 10.0 * (i % 3), a = 6.283185307179586 * i / n;
            const double p[2] = {h, h}, q[2] = {h + 2.0 * std::cos(a), h + 2.0 * std::sin(a)};
            part = new CGeLine(p, q);
        } else {
            const double c[2] = {u(rng), u(rng)};
            part = new CGeCircle(c, 2.0, 1);
        }
        owned.AddTail(part);
        parts.push_back(part);
        double s[2];
        part->GetStartPoint(s);
        starts.push_back({s[0], s[1]});
    }

    double ourTravel = 0.0;
    std::vector<size_t> tour;
    peer::Timings timings;
    for (auto _ : state) {
        CTypedPtrList<CObList, CGeCurve*> list;
        for (CGeCurve* c : parts) list.AddTail(c);
        double p[2] = {0.0, 0.0};
        CGeSort2D sort;
        sort.m_bLinkAtStart = true;
        const double t = peer::WallSeconds([&] { sort.SortInNearDistance(p, &list); });
        state.SetIterationTime(t);
        timings.Korvel(t);
        ourTravel = 0.0;
        double prev[2] = {0.0, 0.0};
        bool first = true;
        for (CGeCurve* c : list) {
            double s[2];
            c->GetStartPoint(s);
            if (!first) ourTravel += Dist(prev, s);
            prev[0] = s[0], prev[1] = s[1];
            first = false;
        }
        timings.TimePeer([&] { tour = NearestNeighbourTour(starts, {0.0, 0.0}); });
        benchmark::DoNotOptimize(tour.data());
    }
    double peerTravel = 0.0;
    for (std::size_t i = 1; i < tour.size(); ++i) peerTravel += Dist(starts[tour[i - 1]].data(), starts[tour[i]].data());

    timings.Report(state, n);
    state.counters["travel_ratio"] = ourTravel / peerTravel;
    geDelCurveList(&owned);
}

BENCHMARK(BM_SortInNearDistance)
    ->ArgsProduct({{50, 500, 2000, 20000, 200000}, {0}})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
