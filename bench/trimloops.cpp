// Rebuilding the loops of a trimmed surface cut by random segments against CGAL's
// Arrangement_2 building the faces of the same segments in the same run.
//
// n segments of length sqrt(10 pi / n) (about five crossings per segment) inside
// the unit parameter square of a 1000 mm plane. The reported time is ours for the
// steps that turn crossings into loops: BreakAllBound, FormLoop and BuildTrimLoop.
// Counters as PeerTiming.h says (wall times, medians): Korvel's side is the same job
// as the peer's, our crossing search (AutoIntersect) and the three steps; the peer's
// CGAL's aggregated insertion of the segments and the square's four sides (its sweep
// finds the crossings too). Also cross_ms and steps_ms, the medians of our crossing
// search and of the three steps, steps_cpu_ms the steps' thread CPU time; break_ms,
// form_ms and build_ms, the medians of each step alone; steps_ratio, steps_ms /
// peer_ms; faces and cgal_faces, our counter-clockwise loops and CGAL's bounded
// faces (dangling pieces end inside a face in both); cgal_tiny, CGAL's faces below
// 1e-10, the area under which a formed loop is dropped; area, the sum of our loops'
// areas with their islands (1); curve_hash, a hash of our loops' points (equal before
// and after a change that must keep the loops). Each side runs its rounds in a block
// after one untimed round of its own.
#include "bench/PeerTiming.h"
#include "bench/ResultHash.h"
#include "framework/numerak/Bsrf.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/EdTrimBound.h"
#include "toolpath/surfkernel/EdTrimLoop.h"
#include "toolpath/surfkernel/EdTrimSurf.h"

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using Segment = std::array<double, 4>;

std::vector<Segment> RandomSegments(int n)
{
    std::mt19937 rng(48);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double half = 0.5 * std::sqrt(10 * std::numbers::pi / n);
    std::vector<Segment> out;
    while (static_cast<int>(out.size()) < n) {
        const double cx = unit(rng), cy = unit(rng), a = 2 * std::numbers::pi * unit(rng);
        const Segment s{cx - half * std::cos(a), cy - half * std::sin(a), cx + half * std::cos(a), cy + half * std::sin(a)};
        if (std::fmin(std::fmin(s[0], s[2]), std::fmin(s[1], s[3])) > 0 && std::fmax(std::fmax(s[0], s[2]), std::fmax(s[1], s[3])) < 1)
            out.push_back(s);
    }
    return out;
}

CEdTrimBound* SegmentBound(const Segment& s)
{
    auto* b = new CEdTrimBound;
    b->pts = new double[6]{s[0], s[1], 0, s[2], s[3], 1};
    b->nLast = 1;
    b->kind = BND_CURVE;
    b->CalcBox();
    return b;
}

// Our side once: the crossings and the three steps timed, the loops counted, and
// everything deleted after the timing.
struct KorvelRun {
    peer::Times cross, brk, form, build;
    int faces = 0;
    double area = 0.0, hash = 0.0;
};

KorvelRun RunKorvel(CGeTrimSurf& surf, const std::vector<Segment>& segments)
{
    KorvelRun run;
    CEdTrimSurf edit;
    edit.InitSurfBound(&surf);
    for (const Segment& s : segments) edit.AddCurve(SegmentBound(s));
    run.cross = peer::Measure([&] { edit.AutoIntersect(true); });
    CEdTrimBound* chain = nullptr;
    CEdTrimLoop* loops = nullptr;
    CEdTrimLoop* formed = nullptr;
    run.brk = peer::Measure([&] { chain = edit.BreakAllBound(); });
    run.form = peer::Measure([&] { formed = edit.FormLoop(chain, 1e-8); });
    run.build = peer::Measure([&] { loops = edit.BuildTrimLoop(formed); });
    for (CEdTrimLoop* l = loops; l; l = l->next) {
        ++run.faces;
        run.area += l->area;
        for (CEdTrimLoop* h = l->islandHead; h; h = h->next) run.area += h->area;
    }
    benchhash::ResultHash hash;
    benchhash::MixTrimLoops(loops, hash);
    run.hash = hash.Value();
    DeleteChain(loops);
    DeleteChain(chain);
    return run;
}

void BM_TrimLoopsVsArrangement(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<Segment> segments = RandomSegments(n);
    CGeTrimSurf surf(surffix::Plane(1000, 1000).release(), BOX2<double>(0, 0, 1, 1));
    surf.AddLoop(surf.GenRectTrimLoop(0, 1, 0, 1));
    surf.CalcUVBox();
    std::vector<Traits::X_monotone_curve_2> curves;
    for (const Segment& s : segments) curves.emplace_back(Kernel::Point_2(s[0], s[1]), Kernel::Point_2(s[2], s[3]));
    const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int k = 0; k < 4; ++k)
        curves.emplace_back(Kernel::Point_2(corners[k][0], corners[k][1]), Kernel::Point_2(corners[k + 1][0], corners[k + 1][1]));
    // Each side runs its rounds in a block after one untimed round of its own: both
    // are timed on a heap left by their own work (the first round of either pays the
    // fresh pages, and a round run on the heap the other side left pays for its
    // layout).
    RunKorvel(surf, segments);
    double area = 0.0, hash = 0.0;
    int faces = 0;
    std::vector<double> crossTimes, stepTimes, stepCpu, breakTimes, formTimes, buildTimes;
    peer::Timings timings;
    for (auto _ : state) {
        const KorvelRun run = RunKorvel(surf, segments);
        crossTimes.push_back(run.cross.wall);
        breakTimes.push_back(run.brk.wall), formTimes.push_back(run.form.wall), buildTimes.push_back(run.build.wall);
        stepTimes.push_back(run.brk.wall + run.form.wall + run.build.wall);
        stepCpu.push_back(run.brk.cpu + run.form.cpu + run.build.cpu);
        timings.Korvel(run.cross + run.brk + run.form + run.build);
        state.SetIterationTime(stepTimes.back());
        faces = run.faces, area = run.area, hash = run.hash;
    }
    const auto rounds = static_cast<int>(state.iterations());
    std::size_t peerFaces = 0;
    int tiny = 0;
    for (int r = -1; r < rounds; ++r) {
        Arrangement arr;
        const peer::Times t = peer::Measure([&] { CGAL::insert(arr, curves.begin(), curves.end()); });
        if (r < 0) continue;  // the untimed round
        timings.Peer(t);
        peerFaces = arr.number_of_faces() - arr.number_of_unbounded_faces();
        if (r + 1 == rounds)
            for (auto f = arr.faces_begin(); f != arr.faces_end(); ++f) {
                if (f->is_unbounded()) continue;
                double a = 0.0;
                auto e = f->outer_ccb(), first = e;
                do {
                    const double x0 = CGAL::to_double(e->source()->point().x()), y0 = CGAL::to_double(e->source()->point().y());
                    const double x1 = CGAL::to_double(e->target()->point().x()), y1 = CGAL::to_double(e->target()->point().y());
                    a += x0 * y1 - x1 * y0;
                } while (++e != first);
                if (0.5 * a < 1e-10) ++tiny;
            }
    }
    state.counters["cgal_tiny"] = tiny;
    timings.Report(state, n);
    state.counters["cross_ms"] = 1e3 * peer::Median(crossTimes);
    state.counters["steps_ms"] = 1e3 * peer::Median(stepTimes);
    state.counters["steps_cpu_ms"] = 1e3 * peer::Median(stepCpu);
    state.counters["steps_ratio"] = peer::Median(stepTimes) / (1e-3 * state.counters["peer_ms"]);
    state.counters["break_ms"] = 1e3 * peer::Median(breakTimes);
    state.counters["form_ms"] = 1e3 * peer::Median(formTimes);
    state.counters["build_ms"] = 1e3 * peer::Median(buildTimes);
    state.counters["faces"] = faces;
    state.counters["cgal_faces"] = static_cast<double>(peerFaces);
    state.counters["area"] = area;
    state.counters["curve_hash"] = hash;
}

BENCHMARK(BM_TrimLoopsVsArrangement)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
