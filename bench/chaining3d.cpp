// Chaining shuffled loose 3D segments into loops (CGeTool3D::ReCreateLoop3d, copy
// mode, closed loops only, as the toolpath library calls it) against GEOS's line
// merger on the same segments in the same run. Counters as PeerTiming.h says (wall
// times, medians, ratio Korvel / GEOS).
//
// Input: closed 10-gons on a square lattice at a few heights, each cut into its 10
// edges, shuffled and a third of them reversed. Korvel's pieces have gaps of 0.001
// at the joints (chained within 0.002); GEOSLineMerge joins exact end points only,
// so GEOS gets the same pieces with exact joints, and both sides must make every
// 10-gon. Both sides copy the pieces inside the timed span (copy mode; GEOS copies
// its lines into the merged collection).
#include "framework/looker/QVGlobal.h"
#include "geometry/shapes2d/CurveList.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GeLoop3d.h"
#include "geometry/shapes3d/GeTool3D.h"

#include "bench/GeosLines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kEdges = 10;
constexpr double kGap = 0.001;
constexpr double kTol = 0.002;

// The pieces of the 10-gons, the start of each pushed `gap` along x away from
// the previous edge's end.
void MakePieces(int count, double gap, CGeCurve3dList& out)
{
    const int polygons = std::max(1, count / kEdges);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(polygons))));
    const double pi = std::acos(-1.0);
    std::vector<CGeCurve3d*> v;
    v.reserve(static_cast<std::size_t>(polygons) * kEdges);
    for (int k = 0; k < polygons; ++k) {
        const double cx = 10.0 * (k % side), cy = 10.0 * (k / side), z = (k % 3) * 2.0;
        for (int e = 0; e < kEdges; ++e) {
            const double a0 = 2 * pi * e / kEdges, a1 = 2 * pi * (e + 1) / kEdges;
            double p[3] = {cx + 4 * std::cos(a0) + gap, cy + 4 * std::sin(a0), z};
            double q[3] = {cx + 4 * std::cos(a1), cy + 4 * std::sin(a1), z};
            v.push_back(new CGeLine3d(p, q));
        }
    }
    std::mt19937 rng(42);
    std::shuffle(v.begin(), v.end(), rng);
    for (CGeCurve3d* c : v) {
        if (rng() % 3 == 0) c->Reverse();
        out.AddTail(c);
    }
}

void BM_ReCreateLoop3d(benchmark::State& state)
{
    gNewQVGlobal();
    CGeCurve3dList curves, exact;
    MakePieces(static_cast<int>(state.range(0)), kGap, curves);
    MakePieces(static_cast<int>(state.range(0)), 0.0, exact);
    peer::GeosLines geos;
    for (CGeCurve3d* c : exact) {
        double se[6];
        c->GetStartPoint(se);
        c->GetEndPoint(se + 3);
        geos.Add(se, 2, 3);
    }
    std::size_t loops = 0, merged = 0;
    peer::Timings timings;
    for (auto _ : state) {
        CGeLoop3dList out;
        timings.TimeKorvel([&] {
            CGeTool3D tool;
            tool.ReCreateLoop3d(&curves, &out, kTol, true, true);
        });
        loops = static_cast<std::size_t>(out.GetCount());
        state.PauseTiming();
        geDelLoop3dList(&out);
        timings.Peer(geos.TimeLineMerge(merged));
        state.ResumeTiming();
    }
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["geos_lines"] = static_cast<double>(merged);
    timings.Report(state, static_cast<double>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    geDelCurve3dList(&curves);
    geDelCurve3dList(&exact);
}

}  // namespace

BENCHMARK(BM_ReCreateLoop3d)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
