// Skeletons of a glyph page against Boost.Polygon's segment Voronoi diagram of the same
// chords with its interior primary edges taken out, in the same run (counters as
// PeerTiming.h says: wall times, medians, ratio Korvel / Boost; curve_hash over the
// skeletons' polylines, ResultHash.h); and a glyph line stamped with a round profile into a
// 2000 x 2000 grid on one thread and on all (counter "speedup" on the all-thread run).
#include "bench/PeerTiming.h"
#include "bench/ResultHash.h"
#include "examples/loopops/LoopText.h"
#include "geometry/relief/RlfRoundShape.h"
#include "testing/GlyphOutlines.h"
#include "toolpath/contours/RlfGrid.h"
#include "toolpath/contours/Skeleton.h"
#include "toolpath/contours/tests/LoopOracle.h"
#include "toolpath/contours/tests/MedialAxisOracle.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Glyphs with one outer contour, a page of them.
std::vector<std::unique_ptr<CSmartLoop>> GlyphPage()
{
    glyphs::GlyphReader font;
    std::vector<std::unique_ptr<CSmartLoop>> out;
    const std::string text = "abdegopqsBDOPQRabdegopqsBDOPQRabdegopqs";
    for (char ch : text) {
        std::vector<glyphs::Contour> contours;
        if (font.Char(static_cast<unsigned char>(ch), 20.0 / 2048.0, contours))
            out.emplace_back(looptest::GlyphLoop(contours));
    }
    return out;
}

std::size_t BoostMedialEdges(const std::vector<skeltest::Ring>& rings)
{
    std::vector<boost::polygon::segment_data<int>> segs;
    for (const auto& r : rings)
        for (std::size_t i = 0; i < r.size(); ++i) {
            const auto& a = r[i];
            const auto& b = r[(i + 1) % r.size()];
            const boost::polygon::point_data<int> ia(static_cast<int>(a[0] * 1e5), static_cast<int>(a[1] * 1e5));
            const boost::polygon::point_data<int> ib(static_cast<int>(b[0] * 1e5), static_cast<int>(b[1] * 1e5));
            if (!(ia == ib))
                segs.emplace_back(ia, ib);
        }
    boost::polygon::voronoi_diagram<double> vd;
    boost::polygon::construct_voronoi(segs.begin(), segs.end(), &vd);
    std::size_t n = 0;
    for (const auto& e : vd.edges())
        if (e.is_primary() && e.is_finite() && &e < e.twin())
            ++n;
    return n;
}

// Over every polyline of a skeleton list: a mark, its class, cap and top, then its points.
void MixSkeleton(benchhash::ResultHash& hash, const CCLineCurve* list)
{
    for (const CCLineCurve* c = list; c; c = c->next) {
        hash.MixBits(~std::uint64_t{0});
        hash.MixBits(static_cast<std::uint64_t>(c->main));
        hash.Mix(c->cap);
        for (double v : c->top)
            hash.Mix(v);
        for (const CCLineCurve::Node* n = c->head; n; n = n->next)
            for (double v : {n->x, n->y, n->z})
                hash.Mix(v);
    }
}

void BM_SkeletonGlyphPage(benchmark::State& state)
{
    auto page = GlyphPage();
    std::vector<std::vector<skeltest::Ring>> rings;
    for (auto& L : page) {
        DeleteSkeleton(BuildLoopSkeleton(L.get(), 0, nullptr));  // refines the contours once
        rings.push_back(skeltest::Rings(L.get()));
    }
    peer::Timings timings;
    std::vector<CCLineCurve*> skeletons(page.size(), nullptr);
    double hash = 0;
    for (auto _ : state) {
        timings.TimeKorvel([&] {
            for (std::size_t i = 0; i < page.size(); ++i)
                skeletons[i] = BuildLoopSkeleton(page[i].get(), 0, nullptr);
        });
        benchhash::ResultHash h;
        for (CCLineCurve*& s : skeletons) {
            MixSkeleton(h, s);
            DeleteSkeleton(s);
            s = nullptr;
        }
        hash = h.Value();
        std::size_t edges = 0;
        timings.TimePeer([&] {
            for (const auto& r : rings)
                edges += BoostMedialEdges(r);
        });
        benchmark::DoNotOptimize(edges);
    }
    timings.Report(state, static_cast<double>(page.size()));
    state.counters["curve_hash"] = hash;
}

double StampLine(int threads, int nodes = 2000)
{
    glyphs::GlyphReader font;
    std::vector<loopops::Polygon> polys;
    double x = 0;
    for (char ch : std::string("Korvel")) {
        std::vector<glyphs::Contour> contours;
        if (!font.Char(static_cast<unsigned char>(ch), 20.0 / 2048.0, contours))
            continue;
        double hi = x;
        for (const auto& c : contours) {
            loopops::Polygon poly;
            for (const auto& p : glyphs::Sample(c, 16)) {
                poly.push_back({p[0] + x, p[1]});
                hi = std::max(hi, p[0] + x);
            }
            polys.push_back(poly);
        }
        x = hi + 1.5;
    }
    GeRegionList regions;
    loopops::ToRegions(polys, regions);
    CRlfRoundShape shape;
    shape.SetParam(0, 2, 3, 0, 0, 1);
    CRlfGrid grid;
    grid.dx = grid.dy = static_cast<float>((x + 2) / nodes);
    grid.InitBitmap(-1, static_cast<float>(x + 1), -4, static_cast<float>(x + 1) - 4);
    omp_set_num_threads(threads);
    const auto t = std::chrono::steady_clock::now();
    gcCreateRlfGrid(&grid, &regions, &shape);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    omp_set_num_threads(omp_get_num_procs());
    loopops::Free(regions);
    return s;
}

void BM_RlfGrid2000(benchmark::State& state)
{
    double one = 0, four = 0, all = 0, serial = 0;
    for (auto _ : state) {
        serial += StampLine(1, 2);
        one += StampLine(1);
        four += StampLine(4);
        all += StampLine(omp_get_num_procs());
    }
    const double n = static_cast<double>(state.iterations());
    // The skeletons and axes (one thread whatever the count): the same line into a 2 x 2 grid.
    state.counters["skeletons_s"] = serial / n;
    state.counters["one_thread_s"] = one / n;
    state.counters["four_threads_s"] = four / n;
    state.counters["all_threads_s"] = all / n;
    state.counters["speedup_four"] = four > 0 ? one / four : 0;
    state.counters["speedup_all"] = all > 0 ? one / all : 0;
}

}  // namespace

BENCHMARK(BM_SkeletonGlyphPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RlfGrid2000)->Unit(benchmark::kMillisecond)->Iterations(2);
