// Pocket loops against Clipper on the same input, in the same run:
//  - IsPointIn of the largest shoreline loop (Iceland, GSHHG) for a 100 x 100 grid of
//    points over its box, against Clipper's PointInPolygon on the same polygon;
//  - AutoInters + AutoDepart + FormLoop of a closed self-crossing random walk of 10^5
//    unit steps, against Clipper's SimplifyPolygon of the same polygon.
// Clipper works on integers: coordinates are scaled by 1e6 (well within its range).
// Counters as PeerTiming.h says (wall times, medians, ratio loops / Clipper).
#include "bench/PeerTiming.h"

#include "testing/Shorelines.h"
#include "toolpath/contours/SmartLoop.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <time.h>
#include <vector>

namespace {

using Pt = std::array<double, 2>;
// Rounding to the nearest integer after this scale keeps six decimal places, so 1.2345678 becomes
// 1234568.
constexpr double kScale = 1e6;

CSmartCurve* ClosedPolyline(const std::vector<Pt>& pts)
{
    auto* c = new CSmartCurve;
    for (std::size_t i = 0; i < pts.size(); ++i)
        c->AddSect(new CSmartLine(pts[i].data(), pts[(i + 1) % pts.size()].data()));
    return c;
}

ClipperLib::IntPoint Scaled(const Pt& p)
{
    // llround rounds to nearest, so -0.4e-6 and 0.4e-6 both become 0 rather than being truncated
    // towards zero.
    return {static_cast<ClipperLib::cInt>(std::llround(p[0] * kScale)), static_cast<ClipperLib::cInt>(std::llround(p[1] * kScale))};
}

ClipperLib::Path ScaledPath(const std::vector<Pt>& pts)
{
    ClipperLib::Path path;
    path.reserve(pts.size());
    for (const Pt& p : pts)
        path.push_back(Scaled(p));
    return path;
}

void BM_PointInShorelineLoop(benchmark::State& state)
{
    const auto loops = shorelines::Read("iceland_fjords");
    if (loops.empty()) {
        state.SkipWithError("shoreline fixture missing");
        return;
    }
    // Only the first loop that was read is measured.
    const std::vector<Pt>& poly = loops.front();
    CSmartLoop loop;
    delete loop.UpdateSect(ClosedPolyline(poly));
    const ClipperLib::Path path = ScaledPath(poly);

    // Points sit at cell centres, (i + 0.5) / kSide of the box, so with kSide 100 they run from
    // 0.5% to 99.5% of each side and never lie on the box edge.
    std::vector<Pt> grid;
    constexpr int kSide = 100;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            grid.push_back({loop.box[0][0] + (loop.box[1][0] - loop.box[0][0]) * (i + 0.5) / kSide,
                            loop.box[0][1] + (loop.box[1][1] - loop.box[0][1]) * (j + 0.5) / kSide});
    // The grid is scaled once before the loop, so Clipper's time holds no conversion.
    std::vector<ClipperLib::IntPoint> scaledGrid;
    for (const Pt& p : grid)
        scaledGrid.push_back(Scaled(p));

    peer::Timings timings;
    // The counts are kept outside the lambdas and reported, so each side's work has a visible
    // result to compare.
    long inK = 0, inC = 0;
    for (auto _ : state) {
        timings.TimeKorvel([&] {
            inK = 0;
            for (const Pt& p : grid)
                inK += loop.IsPointIn(p.data()) != 0;
        });
        timings.TimePeer([&] {
            inC = 0;
            for (const ClipperLib::IntPoint& p : scaledGrid)
                inC += ClipperLib::PointInPolygon(p, path) != 0;
        });
    }
    timings.Report(state, static_cast<double>(grid.size()));
    state.counters["vertices"] = static_cast<double>(poly.size());
    state.counters["inside"] = static_cast<double>(inK);
    state.counters["clipper_inside"] = static_cast<double>(inC);
}
BENCHMARK(BM_PointInShorelineLoop)->Unit(benchmark::kMillisecond);

void BM_SelfCrossingPolygonLoops(benchmark::State& state)
{
    // A fixed seed gives every run the same walk, so the loop and polygon counts compare across
    // runs.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> ang(0, 6.283185307179586);
    std::vector<Pt> walk{{0, 0}};
    // The walk has 100,000 points counting the origin; the closing line back to the origin is
    // usually much longer than one step.
    for (int i = 1; i < 100000; ++i) {
        const double a = ang(rng);
        walk.push_back({walk.back()[0] + std::cos(a), walk.back()[1] + std::sin(a)});
    }
    const ClipperLib::Path path = ScaledPath(walk);

    peer::Timings timings;
    long loops = 0, polygons = 0;
    for (auto _ : state) {
        // A fresh curve each iteration, built before the timed part, since the steps below change
        // it.
        std::unique_ptr<CSmartCurve> c(ClosedPolyline(walk));
        CSmartLoop* head = nullptr;
        timings.TimeKorvel([&] {
            c->DefineBox();
            c->AutoInters(0);
            c->AutoDepart(0);
            c->DefineBox();
            head = c->FormLoop();
        });
        loops = 0;
        // next is read before the delete, and each loop's links are cleared before it is deleted;
        // this freeing is not timed.
        for (CSmartLoop* L = head; L;) {
            CSmartLoop* n = L->next;
            ++loops;
            L->next = L->prev = nullptr;
            delete L;
            L = n;
        }
        ClipperLib::Paths out;
        // Even-odd filling counts a region as inside when it is crossed an odd number of times.
        timings.TimePeer([&] { ClipperLib::SimplifyPolygon(path, out, ClipperLib::pftEvenOdd); });
        polygons = static_cast<long>(out.size());
    }
    timings.Report(state, static_cast<double>(walk.size()));
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["clipper_polygons"] = static_cast<double>(polygons);
}
BENCHMARK(BM_SelfCrossingPolygonLoops)->Unit(benchmark::kMillisecond);

}  // namespace
