// The largest inscribed circle against GEOS's maximum inscribed circle on the same
// rings at the same tolerance, in the same run. Counters as PeerTiming.h says (wall
// times, medians, ratio Korvel / GEOS); GEOS is timed on its call alone, its
// polygon built beforehand. Inputs: a glyph with holes, star polygons of 1e4 and 1e5
// vertices, and a square with 100 holes.
#include "framework/tessix/InscribedCircle.h"
#include "testing/GeosInscribedCircle.h"
#include "testing/GlyphOutlines.h"

#include "bench/PeerTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using tessix::Ring;


// Returns no rings when the glyph reader is not ready or has no outline for ch, so the caller gets
// an empty list rather than an error.
std::vector<Ring> Glyph(unsigned long ch)
{
    glyphs::GlyphReader reader;
    std::vector<glyphs::Contour> contours;
    std::vector<Ring> rings;
    if (!reader.Ok() || !reader.Char(ch, 0.01, contours)) return rings;
    for (const glyphs::Contour& c : contours) {
        Ring r;
        // Each contour becomes one ring made of the points glyphs::Sample gives for it with 24.
        for (const glyphs::Pt& p : glyphs::Sample(c, 24)) r.push_back({p[0], p[1]});
        rings.push_back(std::move(r));
    }
    return rings;
}

// The n vertices sit at equal angle steps, each at a random distance in [30, 100). For n = 4 the
// angles are 0, pi/2, pi and 3pi/2. The fixed seed gives the same star in every run.
std::vector<Ring> Star(int n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> spike(0.3, 1.0);
    Ring r;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n, len = 100 * spike(rng);
        r.push_back({len * std::cos(a), len * std::sin(a)});
    }
    // A single ring, so the star has no holes.
    return {r};
}

// A 200 x 200 square with a 10 x 10 grid of heptagon holes. Centres lie at 10 + 20i, moved by up
// to 3, and radii in [2.5, 5.5]. Neighbouring centres stay at least 14 apart, more than the 11 of
// two largest radii, and every hole keeps at least 1.5 from the border.
std::vector<Ring> SquareWithHoles()
{
    std::vector<Ring> rings{{{0, 0}, {200, 0}, {200, 200}, {0, 200}}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-3, 3);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            Ring hole;
            const double cx = 10 + 20 * i + jitter(rng), cy = 10 + 20 * j + jitter(rng), r = 4 + jitter(rng) / 2;
            for (int k = 0; k < 7; ++k) {
                // The negative angle steps the hole clockwise, against the counter-clockwise outer
                // square; adding i + j turns each hole's first vertex differently.
                const double a = -2 * std::numbers::pi * k / 7 + i + j;
                hole.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            rings.push_back(hole);
        }
    return rings;
}

// The bounding box of all rings gives the tolerance, and GEOS gets the same value so both work to
// the same precision.
void Run(benchmark::State& state, const std::vector<Ring>& rings)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Ring& r : rings)
        for (const auto& p : r) {
            x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]), x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
        }
    const double tol = tessix::PrecisionFor(x1 - x0, y1 - y0);
    // The conversion and the GEOS polygon are built here, outside the timed loop.
    std::vector<geospeer::Ring> peerRings(rings.begin(), rings.end());
    geospeer::InscribedCircle geos;
    if (!geos.SetRings(peerRings)) {
        state.SkipWithError("GEOS rejected the rings");
        return;
    }
    double rK = 0, rG = 0;
    peer::Timings timings;
    for (auto _ : state) {
        tessix::Circle c;
        // Only the call itself is timed; the GEOS call below has its own span.
        timings.TimeKorvel([&] { c = tessix::MaxInscribedCircle(rings); });
        benchmark::DoNotOptimize(c);
        geospeer::Circle g;
        timings.TimePeer([&] { g = geos.Run(tol); });
        // The radii of the last iteration feed the counters after the loop.
        rK = c.radius;
        rG = g.radius;
    }
    timings.Report(state, static_cast<double>(rings.size()));
    // A positive difference means our radius is the larger.
    state.counters["radius_diff"] = rK - rG;
    state.counters["radius"] = rK;
    state.counters["geos_radius"] = rG;
}

void BM_Glyph(benchmark::State& state) { Run(state, Glyph(static_cast<unsigned long>(state.range(0)))); }
void BM_Star(benchmark::State& state) { Run(state, Star(static_cast<int>(state.range(0)))); }
void BM_Holes(benchmark::State& state) { Run(state, SquareWithHoles()); }

// The character code goes in as range(0) and is cast back in BM_Glyph.
BENCHMARK(BM_Glyph)->Arg('&')->Arg('8')->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Star)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Holes)->Unit(benchmark::kMillisecond);

}  // namespace
