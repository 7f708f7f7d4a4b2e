// Chaining shuffled loose curves into loops (list form and grid form) and
// building regions from loops, each against GEOS on the same input in the
// same run: chaining against GEOSLineMerge, regions against GEOSPolygonize.
// Counters as PeerTiming.h says (wall times, medians, ratio Korvel / GEOS).
//
// Input: closed 10-gons on a square lattice, each cut into its 10 edges,
// shuffled and a third of them reversed. Korvel's pieces have gaps of 0.002
// at their joints (chained within 0.01); GEOSLineMerge joins exact end points
// only, so GEOS gets the same pieces with exact joints and both sides must
// make every 10-gon. Chaining runs in copy mode, and GEOS's side copies its
// input lines into the merged collection: both sides copy the pieces inside
// the timed span. Regions: lattice cells each holding a square with a square
// hole (half the loops are holes); GEOS is timed on GEOSPolygonize alone.
#include "framework/looker/QVGlobal.h"
#include "geometry/algorithms/GeTool2D.h"
#include "geometry/shapes2d/CurveList.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GeRegion.h"

#include "bench/GeosLines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using CurveList = CGeTool2D::CurveList;
using LoopList = CGeTool2D::LoopList;
using RegionList = CGeTool2D::RegionList;

constexpr int kEdges = 10;
constexpr double kGap = 0.002;
constexpr double kTol = 0.01;

// One line string through the points of a curve's display polyline (a line:
// its two ends).
void AddCurve(peer::GeosLines& geos, CGeCurve* c)
{
    c->Discrete(kTol);
    geos.Add(&c->GetSWPoint()[0][0], c->GetSWPointCount(), 2);
}

CGeLine* NewLine(double x1, double y1, double x2, double y2)
{
    const double p[2] = {x1, y1}, q[2] = {x2, y2};
    return new CGeLine(p, q);
}

// The pieces of the 10-gons, the start of each pushed `gap` along its edge's
// start direction away from the previous edge's end.
void MakePieces(int count, double gap, CurveList& out)
{
    const int polygons = std::max(1, count / kEdges);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(polygons))));
    const double pi = std::acos(-1.0);
    std::vector<CGeCurve*> v;
    v.reserve(static_cast<std::size_t>(polygons) * kEdges);
    for (int k = 0; k < polygons; ++k) {
        const double cx = 10.0 * (k % side), cy = 10.0 * (k / side);
        for (int e = 0; e < kEdges; ++e) {
            const double a0 = 2 * pi * e / kEdges, a1 = 2 * pi * (e + 1) / kEdges;
            const double ux = std::cos(a0), uy = std::sin(a0);
            v.push_back(NewLine(cx + 4 * ux + gap * ux, cy + 4 * uy, cx + 4 * std::cos(a1), cy + 4 * std::sin(a1)));
        }
    }
    std::mt19937 rng(42);
    std::shuffle(v.begin(), v.end(), rng);
    for (CGeCurve* c : v) {
        if (rng() % 3 == 0) c->Reverse();
        out.AddTail(c);
    }
}

template <bool kGrid>
void BM_Chain(benchmark::State& state)
{
    gNewQVGlobal();
    CurveList curves, exact;
    MakePieces(static_cast<int>(state.range(0)), kGap, curves);
    MakePieces(static_cast<int>(state.range(0)), 0.0, exact);
    peer::GeosLines geos;
    for (CGeCurve* c : exact) AddCurve(geos, c);
    std::size_t loops = 0, merged = 0;
    peer::Timings timings;
    for (auto _ : state) {
        LoopList out;
        timings.TimeKorvel([&] {
            CGeTool2D tool;
            if (kGrid)
                tool.ReCreateLoopEx(&curves, &out, kTol, true, true);
            else
                tool.ReCreateLoop(&curves, &out, kTol, true, true);
        });
        loops = static_cast<std::size_t>(out.GetCount());
        state.PauseTiming();
        geDelGeLoopList(&out, false);
        timings.Peer(geos.TimeLineMerge(merged));
        state.ResumeTiming();
    }
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["geos_lines"] = static_cast<double>(merged);
    timings.Report(state, static_cast<double>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    geDelCurveList(&curves);
    geDelCurveList(&exact);
}

CGeLoop* SquareLoop(double x0, double y0, double s)
{
    auto* loop = new CGeLoop;
    loop->AddTail(NewLine(x0, y0, x0 + s, y0), 0);
    loop->AddTail(NewLine(x0 + s, y0, x0 + s, y0 + s), 0);
    loop->AddTail(NewLine(x0 + s, y0 + s, x0, y0 + s), 0);
    loop->AddTail(NewLine(x0, y0 + s, x0, y0), 1);
    return loop;
}

void MakeLoops(int count, LoopList& out)
{
    const int cells = std::max(1, count / 2);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
    std::vector<CGeLoop*> v;
    for (int k = 0; k < cells; ++k) {
        const double x = 10.0 * (k % side), y = 10.0 * (k / side);
        v.push_back(SquareLoop(x, y, 8));
        v.push_back(SquareLoop(x + 2, y + 2, 4));
    }
    std::mt19937 rng(7);
    std::shuffle(v.begin(), v.end(), rng);
    for (CGeLoop* l : v) out.AddTail(l);
}

void BM_Regions(benchmark::State& state)
{
    gNewQVGlobal();
    std::size_t regions = 0, polygons = 0;
    peer::Timings timings;
    for (auto _ : state) {
        state.PauseTiming();
        LoopList loops;
        MakeLoops(static_cast<int>(state.range(0)), loops);
        RegionList out;
        state.ResumeTiming();
        timings.TimeKorvel([&] {
            CGeTool2D tool;
            tool.CreateRegion(&loops, &out);
        });
        state.PauseTiming();
        regions = static_cast<std::size_t>(out.GetCount());
        // The same loops (the regions hold them now) as closed line strings.
        peer::GeosLines geos;
        for (CGeRegion* r : out)
            for (CGeLoop* l : r->GetLoopList()) AddCurve(geos, l);
        timings.Peer(geos.TimePolygonize(polygons));
        geDelRegionList(&out, false);
        geDelGeLoopList(&loops, false);
        state.ResumeTiming();
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["geos_polygons"] = static_cast<double>(polygons);
    timings.Report(state, static_cast<double>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainList(benchmark::State& state) { BM_Chain<false>(state); }
void BM_ChainGrid(benchmark::State& state) { BM_Chain<true>(state); }

BENCHMARK(BM_ChainList)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainGrid)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Regions)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
