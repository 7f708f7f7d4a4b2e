// Linear zigzag pocketing against Clipper 6 on the same input, in the same run: every
// region shrunk by 0.1 and scanned along x at the step; the peer shrinks the same
// flattened region with ClipperOffset (round joins, arc tolerance 0.001) and intersects
// the same scan lines with it as open paths. Inputs: a page of DejaVu Sans glyphs
// (cubics as arcs, step 0.2) and the Aegean archipelago (GSHHG, step 1).
// Contour-parallel pocketing (CreateFollowPath: the offset hierarchy with round corners,
// its connections and the linked path) against Clipper's round offsets of the same
// flattened regions by step, 2 step, 3 step, ... (each from the region itself, so no
// ring inherits the vertices of the one before) until nothing is left: the glyph page
// (step 0.2) and the sea of a window over Iceland's Westfjords with its islets (step 2);
// and the same for a regular 10000-gon of radius 50 and the archipelago, both at step 1;
// and contour-parallel pocketing alone of regular n-gons up to n = 100000.
// Counters as PeerTiming.h says (wall times, medians, ratio pocketing / Clipper), with
// the path's entity count and hash and the parts the final guard cut out of it.
// With POCKETING_KORVEL_ONLY set in the environment the Clipper side is left out, so that
// Korvel's calls alone can be counted under callgrind (the peer's rings of the 10000-gon
// take over a minute natively): valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='CSmartLoop::CreateLinearPath*' --toggle-collect='CSmartLoop::CreateFollowPath*'.
#include "bench/PeerTiming.h"

#include "geometry/algorithms/GeTool2D.h"
#include "geometry/shapes2d/GePolyline.h"
#include "testing/GeLoopPaths.h"
#include "testing/GlyphLoops.h"
#include "testing/ShorelineLoops.h"
#include "toolpath/contours/tests/FollowFixtures.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/LoopApi.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/PathGuard.h"
#include "toolpath/contours/SmartLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double kAllowance = 0.1;

// The path's entity count and a hash of its entities (kind and end points, bit for bit),
// so that runs before and after a change can be shown to cut the same path. The hash is
// kept to 52 bits: a counter is a double.
struct PathSum {
    std::size_t entities = 0;
    std::uint64_t hash = 1469598103934665603ull;

    explicit PathSum(CPathCombine& out)
    {
        for (CPathEntity* e = out.head; e; e = e->next) {
            ++entities;
            double ends[6];
            e->GetEndPoint(0, ends);
            e->GetEndPoint(1, ends + 3);
            Mix(std::uint64_t(e->type));
            for (double v : ends)
                Mix(std::bit_cast<std::uint64_t>(v));
        }
    }
    void Mix(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i, v >>= 8)
            hash = (hash ^ (v & 0xff)) * 1099511628211ull;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["entities"] = double(entities);
        state.counters["path_hash"] = double(hash & ((1ull << 52) - 1));
    }
};

// The parts of moves the final guard cuts out of the paths (every pattern), per iteration:
// a path hash that changes where this was 0 changed a path the guard left whole.
class GuardSum {
public:
    GuardSum() : m_before(Total()) {}
    void Report(benchmark::State& state) const
    {
        state.counters["guard_cuts"] = double(Total() - m_before) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    }

private:
    static unsigned long Total()
    {
        unsigned long n = 0;
        for (int p = 0; p < pathguard::kPatterns; ++p)
            n += pathguard::GuardCuts(pathguard::Pattern(p));
        return n;
    }
    unsigned long m_before;
};

struct Input {
    std::vector<std::unique_ptr<CSmartLoop>> regions;
    std::vector<ClipperLib::Paths> paths;  // each region flattened, oriented
    double step = 1;
};

void Build(GeLoopList& loops, Input& in)
{
    GeRegionList regions;
    CGeTool2D tool;
    tool.CreateRegion(&loops, &regions);
    for (POSITION pos = regions.GetHeadPosition(); pos;) {
        CGeRegion* r = regions.GetNext(pos);
        if (CSmartLoop* L = ConvertRegionToSmartLoop(r)) {
            in.regions.emplace_back(L);
            GeLoopList one;
            ConverSmartLoopToGeLoopList(L, &one);
            in.paths.push_back(clipperpaths::Normalised(geloops::ListPaths(one), ClipperLib::pftEvenOdd));
            while (!one.IsEmpty())
                delete one.RemoveHead();
        }
        delete r;
    }
    while (!loops.IsEmpty())
        delete loops.RemoveHead();
}

std::unique_ptr<Input> GlyphPage()
{
    auto in = std::make_unique<Input>();
    GeLoopList loops;
    glyphs::GlyphReader font;
    glyphs::GlyphPageLoops(font, loops);
    Build(loops, *in);
    in->step = 0.2;
    return in;
}

std::unique_ptr<Input> Archipelago()
{
    auto in = std::make_unique<Input>();
    GeLoopList loops;
    shorelines::ShorelineLoops("aegean_islands", loops);
    Build(loops, *in);
    in->step = 1;
    return in;
}

// Clipper: the region shrunk, then the scan lines over its box clipped as open paths.
std::size_t ClipperScan(const ClipperLib::Paths& region, double step)
{
    ClipperLib::ClipperOffset off(2.0, 0.001 * clipperpaths::kScale);
    off.AddPaths(region, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths shrunk;
    off.Execute(shrunk, -kAllowance * clipperpaths::kScale);
    if (shrunk.empty())
        return 0;
    ClipperLib::cInt lo[2] = {shrunk[0][0].X, shrunk[0][0].Y}, hi[2] = {lo[0], lo[1]};
    for (const auto& p : shrunk)
        for (const auto& q : p) {
            lo[0] = std::min(lo[0], q.X), lo[1] = std::min(lo[1], q.Y);
            hi[0] = std::max(hi[0], q.X), hi[1] = std::max(hi[1], q.Y);
        }
    ClipperLib::Paths lines;
    const double s = step * clipperpaths::kScale;
    for (double y = double(lo[1]) + s; y < double(hi[1]); y += s)
        lines.push_back({{lo[0] - 10, ClipperLib::cInt(y)}, {hi[0] + 10, ClipperLib::cInt(y)}});
    ClipperLib::Clipper c;
    c.AddPaths(lines, ClipperLib::ptSubject, false);
    c.AddPaths(shrunk, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::Paths open;
    ClipperLib::OpenPathsFromPolyTree(tree, open);
    return open.size();
}

// Times the strategy over every region against the peer over every flattened region, in
// the same run; peerCount names the peer's count of pieces. The peer is timed in the
// first peerRuns iterations (all when negative), the strategy in every one.
template <class Ours, class Peer>
void TimeAgainstClipper(benchmark::State& state, Input& in, Ours ours, Peer peer, const char* peerCount, int peerRuns = -1)
{
    if (in.regions.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    peer::Timings timings;
    std::size_t pieces = 0;
    if (std::getenv("POCKETING_KORVEL_ONLY"))
        peerRuns = 0;
    std::unique_ptr<PathSum> sum;
    const GuardSum guard;
    for (auto _ : state) {
        CPathCombine out(1);
        timings.TimeKorvel([&] {
            for (auto& L : in.regions)
                ours(*L, out);
        });
        if (peerRuns != 0) {
            timings.TimePeer([&] {
                pieces = 0;
                for (const ClipperLib::Paths& p : in.paths)
                    pieces += peer(p, in.step);
            });
            peerRuns -= peerRuns > 0 ? 1 : 0;
        }
        sum = std::make_unique<PathSum>(out);
        benchmark::DoNotOptimize(sum->entities);
    }
    timings.Report(state, double(in.regions.size()));
    if (sum)
        sum->Report(state);
    guard.Report(state);
    state.counters[peerCount] = double(pieces);
}

void BM_ZigzagPocketing(benchmark::State& state)
{
    std::unique_ptr<Input> in = state.range(0) == 0 ? GlyphPage() : Archipelago();
    const double step = in->step;
    TimeAgainstClipper(
        state, *in,
        [step](CSmartLoop& L, CPathCombine& out) {
            DVN_CutLinearDef def;
            def.flags = cutdef::kZigzag;
            def.step = step;
            def.allowance = kAllowance;
            def.maxLink = 3 * step;
            DVN_CornerType corner;
            corner.type = 4;
            DVN_OrderType order;
            L.CreateLinearPath(out, def, corner, order);
        },
        ClipperScan, "clipper_pieces");
}
// input 0: the glyph page, 1: the archipelago.
BENCHMARK(BM_ZigzagPocketing)->Arg(0)->Arg(1)->ArgNames({"input"})->Unit(benchmark::kMillisecond);

std::unique_ptr<Input> ShorelineBay()
{
    auto in = std::make_unique<Input>();
    if (CSmartLoop* L = followtest::ShorelineBay()) {
        in->paths.push_back(clipperpaths::Normalised(clipperpaths::ToPaths(offsettest::ChainPolygons(L)), ClipperLib::pftEvenOdd));
        in->regions.emplace_back(L);
    }
    in->step = 2;
    return in;
}

// Clipper: offsets of the region itself by step, 2 step, ... until nothing is left;
// the number of rings. As ours, no offset is asked for once no ring can hold a disc of
// radius step (an area below that disc's): the next offset is empty. Asking anyway
// costs Clipper minutes on a many-sided polygon whose last offset shrinks to a point.
std::size_t ClipperRings(const ClipperLib::Paths& region, double step)
{
    ClipperLib::ClipperOffset off(2.0, 0.001 * clipperpaths::kScale);
    off.AddPaths(region, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    const double disc = M_PI * step * step * clipperpaths::kScale * clipperpaths::kScale;
    std::size_t rings = 0;
    for (int k = 1;; ++k) {
        ClipperLib::Paths p;
        off.Execute(p, -k * step * clipperpaths::kScale);
        if (p.empty()) return rings;
        rings += p.size();
        if (std::none_of(p.begin(), p.end(), [disc](const ClipperLib::Path& q) { return ClipperLib::Area(q) >= disc; }))
            return rings;
    }
}

void BM_FollowPocketing(benchmark::State& state)
{
    std::unique_ptr<Input> in = state.range(0) == 0 ? GlyphPage() : ShorelineBay();
    const double step = in->step;
    TimeAgainstClipper(
        state, *in,
        [step](CSmartLoop& L, CPathCombine& out) {
            DVN_CutFollowDef def;
            def.step = step;
            DVN_CornerType corner;
            corner.type = 4;
            DVN_OrderType order;
            L.CreateFollowPath(out, def, corner, order);
        },
        ClipperRings, "clipper_rings");
}
// input 0: the glyph page, 1: the shoreline bay.
BENCHMARK(BM_FollowPocketing)->Arg(0)->Arg(1)->ArgNames({"input"})->Unit(benchmark::kMillisecond);

// A regular n-gon of radius 50 (step 1).
std::unique_ptr<Input> Polygon(int n)
{
    auto in = std::make_unique<Input>();
    clipperpaths::Polygon poly;
    for (int i = 0; i < n; ++i)
        poly.push_back({50 * std::cos(2 * M_PI * i / n), 50 * std::sin(2 * M_PI * i / n)});
    in->regions.emplace_back(followtest::RegionLoop(poly, {}));
    in->paths.push_back(clipperpaths::Normalised({clipperpaths::ToPath(poly)}, ClipperLib::pftEvenOdd));
    in->step = 1;
    return in;
}

void BM_FollowPocketingRegionRings(benchmark::State& state)
{
    std::unique_ptr<Input> in = state.range(0) == 0 ? Polygon(10000) : Archipelago();
    const double step = in->step;
    TimeAgainstClipper(
        state, *in,
        [step](CSmartLoop& L, CPathCombine& out) {
            DVN_CutFollowDef def;
            def.step = step;
            DVN_CornerType corner;
            corner.type = 4;
            DVN_OrderType order;
            L.CreateFollowPath(out, def, corner, order);
        },
        ClipperRings, "clipper_rings", 1);
}
// input 0: a regular 10000-gon of radius 50, 1: the archipelago (each island a pocket);
// step 1; the peer's rings offset from the region by k steps, each ring from the region
// itself as ours are not. Clipper is timed once, in the first of three iterations: each
// of its inward offsets of the 10000-gon draws a spike of the offset distance back to
// every vertex (its join at a reflex turn) and unites them, crossing each spike with the
// edges it spans, seconds per ring and about a minute for the 50 rings; its time is
// reported as measured.
BENCHMARK(BM_FollowPocketingRegionRings)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"input"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Contour-parallel pocketing alone of a regular n-gon of radius 50 at step 1 (tool
// centres 50 rings deep), so that its growth with the vertex count shows: about n log n.
// No peer: Clipper's rings of the 10000-gon already take it about a minute (row above).
void BM_FollowPocketingPolygon(benchmark::State& state)
{
    std::unique_ptr<Input> in = Polygon(int(state.range(0)));
    std::unique_ptr<PathSum> sum;
    const GuardSum guard;
    for (auto _ : state) {
        CPathCombine out(1);
        DVN_CutFollowDef def;
        def.step = in->step;
        DVN_CornerType corner;
        corner.type = 4;
        DVN_OrderType order;
        in->regions.front()->CreateFollowPath(out, def, corner, order);
        sum = std::make_unique<PathSum>(out);
        benchmark::DoNotOptimize(sum->entities);
    }
    state.counters["size"] = double(state.range(0));
    if (sum)
        sum->Report(state);
    guard.Report(state);
}
// input: the vertex count.
BENCHMARK(BM_FollowPocketingPolygon)->Arg(1000)->Arg(10000)->Arg(100000)->ArgNames({"n"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
