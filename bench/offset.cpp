// Open-curve offset of a long polyline (a smooth random walk of 1e4 edges)
// against GEOS's offset curve with round joins on the same vertices, in the
// same run; counters as PeerTiming.h says (wall times, medians, ratio Korvel / GEOS);
// curve_hash over the result's members (ResultHash.h). The open-curve offset of
// real outlines alone: a page of DejaVu Sans glyphs (arcs and lines) and the
// Iceland coast (GSHHG), each loop offset as a curve.
#include "framework/looker/QVGlobal.h"
#include "geometry/algorithms/GeTool2D.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"
#include "testing/GeosOffsetCurve.h"
#include "testing/GlyphLoops.h"
#include "testing/ShorelineLoops.h"

#include "bench/PeerTiming.h"
#include "bench/ResultHash.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {


// A walk of unit steps whose heading turns by at most 0.3 radians a step, so
// that it curls and crosses itself now and then, as traced outlines do.
geospeer::Polyline RandomWalk(int edges)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> turn(-0.3, 0.3);
    geospeer::Polyline pts{{0.0, 0.0}};
    double heading = 0.0;
    for (int i = 0; i < edges; ++i) {
        heading += turn(rng);
        pts.push_back({pts.back()[0] + std::cos(heading), pts.back()[1] + std::sin(heading)});
    }
    return pts;
}

void BM_OpenCurveOffset(benchmark::State& state)
{
    gNewQVGlobal();
    const geospeer::Polyline walk = RandomWalk(static_cast<int>(state.range(0)));
    const double dist = 0.5;
    auto loop = std::make_unique<CGeLoop>();
    auto* pl = new CGePolyline();
    pl->Create(static_cast<int>(walk.size()), reinterpret_cast<const double(*)[2]>(walk.data()));
    loop->AddTail(pl, 1);
    CGeTool2D::LoopList in;
    in.AddTail(loop.get());
    geospeer::OffsetCurve geos;
    peer::Timings timings;
    std::size_t members = 0, parts = 0;
    double hash = 0;
    for (auto _ : state) {
        CGeTool2D::LoopList out;
        timings.TimeKorvel([&] {
            CGeTool2D tool;
            tool.OpenCurveOffset(&in, dist, 1, &out);
        });
        state.PauseTiming();
        members = out.IsEmpty() ? 0 : static_cast<std::size_t>(out.GetHead()->GetCurveList().GetCount());
        hash = benchhash::LoopCurveHash(out);
        for (CGeLoop* l : out) delete l;
        state.ResumeTiming();
        timings.TimePeer([&] { parts = geos.Offset(walk, dist, 8).size(); });
    }
    timings.Report(state, static_cast<double>(state.range(0)));
    state.counters["members"] = static_cast<double>(members);
    state.counters["geos_parts"] = static_cast<double>(parts);
    state.counters["curve_hash"] = hash;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_OpenCurveOffset)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The glyph page (0) or the Iceland coast as one polyline per loop (1), appended to
// loops; none when the data cannot be read.
void RealOutlines(int which, CGeTool2D::LoopList& loops)
{
    if (which == 0) {
        glyphs::GlyphReader font;
        glyphs::GlyphPageLoops(font, loops);
    } else {
        shorelines::ShorelineLoops("iceland_fjords", loops);
    }
}

void BM_OpenCurveOffsetReal(benchmark::State& state)
{
    gNewQVGlobal();
    CGeTool2D::LoopList in;
    RealOutlines(static_cast<int>(state.range(0)), in);
    if (in.IsEmpty()) {
        state.SkipWithError("input data not found");
        return;
    }
    std::size_t members = 0;
    double hash = 0;
    for (auto _ : state) {
        CGeTool2D::LoopList out;
        CGeTool2D tool;
        tool.OpenCurveOffset(&in, 0.5, 1, &out);
        state.PauseTiming();
        members = 0;
        for (CGeLoop* l : out)
            members += static_cast<std::size_t>(l->GetCurveList().GetCount());
        hash = benchhash::LoopCurveHash(out);
        for (CGeLoop* l : out) delete l;
        state.ResumeTiming();
    }
    state.counters["loops"] = static_cast<double>(in.GetCount());
    for (CGeLoop* l : in) delete l;
    state.counters["members"] = static_cast<double>(members);
    state.counters["curve_hash"] = hash;
}

BENCHMARK(BM_OpenCurveOffsetReal)->Arg(0)->Arg(1)->ArgNames({"input"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
