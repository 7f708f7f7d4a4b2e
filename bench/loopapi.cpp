// The exported loop functions against Clipper 6 and GEOS on the same input, in one run:
//  - acGeLoopListOffset with round corners, inward (mode 0) and outward (mode 2) by 0.5;
//  - acGeLoopBool (difference, intersection, union) with a copy shifted by (0.7, 0.45);
// on a page of DejaVu Sans glyphs (cubics as arcs), the Iceland coast (GSHHG), plates of
// 10 x 10 and 100 x 100 round holes and a gear of 100 teeth with arc tips and roots.
// The peers get the same loops with arcs flattened at chord error 0.001 (Clipper's arc
// tolerance 0.001 as well; GEOS's buffer with as many segments per quarter circle as
// that error needs); the loop functions keep arcs exact. Counters as PeerTiming.h says
// (wall times, medians, ratio loop functions / Clipper), GEOS as the second peer
// (vs_geos_ms, vs_geos_ratio); the offsets' curve_hash over the result's members.
#include "bench/PeerTiming.h"
#include "bench/ResultHash.h"

#include "framework/looker/QVGlobal.h"
#include "geometry/algorithms/GeTool2D.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeLine.h"
#include "testing/GeLoopPaths.h"
#include "testing/GeosRegions.h"
#include "testing/GlyphLoops.h"
#include "testing/ShorelineLoops.h"
#include "toolpath/contours/LoopApi.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <time.h>
#include <vector>

namespace {

using clipperpaths::Polygon;
// The offset distance, also the radius in the segments-per-quarter formula below.
constexpr double kPi = std::numbers::pi;
constexpr double kD = 0.5;

struct Input {
    GeLoopList loops;          // the source loops
    GeRegionList regions;      // nested by the geometry toolkit
    GeRegionList shifted;      // the same, moved
    ClipperLib::Paths paths;   // flattened, oriented region
    ClipperLib::Paths shiftedPaths;
    // The lists hold raw pointers, so every loop and region is deleted here.
    ~Input()
    {
        while (!loops.IsEmpty())
            delete loops.RemoveHead();
        for (GeRegionList* l : {&regions, &shifted})
            while (!l->IsEmpty())
                delete l->RemoveHead();
    }
};

ClipperLib::Paths Region(GeLoopList& loops)
{
    // Even-odd normalisation makes nesting, not loop direction, decide what is inside.
    return clipperpaths::Normalised(geloops::ListPaths(loops), ClipperLib::pftEvenOdd);
}

void Finish(Input& in)
{
    in.paths = Region(in.loops);
    GeLoopList a, b;
    for (POSITION pos = in.loops.GetHeadPosition(); pos;) {
        CGeLoop* l = in.loops.GetNext(pos);
        // Copy returns the base type, hence the cast.
        a.AddTail(static_cast<CGeLoop*>(l->Copy()));
        auto* m = static_cast<CGeLoop*>(l->Copy());
        double off[2] = {0.7, 0.45};
        m->Translate(off);
        b.AddTail(m);
    }
    in.shiftedPaths = Region(b);
    CGeTool2D tool;
    tool.CreateRegion(&a, &in.regions);
    tool.CreateRegion(&b, &in.shifted);
    for (GeLoopList* l : {&a, &b})
        while (!l->IsEmpty())
            delete l->RemoveHead();
}

// The four lines go round in order, and (i + 1) % 4 closes the last edge back to the first corner.
CGeLoop* RectLoop(double x0, double y0, double x1, double y1)
{
    const double p[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    auto* l = new CGeLoop;
    for (int i = 0; i < 4; ++i)
        l->AddTail(new CGeLine(p[i], p[(i + 1) % 4]), 1);
    return l;
}

std::unique_ptr<Input> GlyphPage()
{
    auto in = std::make_unique<Input>();
    glyphs::GlyphReader font;
    glyphs::GlyphPageLoops(font, in->loops);
    Finish(*in);
    return in;
}

std::unique_ptr<Input> Coast()
{
    auto in = std::make_unique<Input>();
    shorelines::ShorelineLoops("iceland_fjords", in->loops);
    Finish(*in);
    return in;
}

// A square of side 5n holding n x n circles of radius 1.5 at the cell centres. For n = 10 it is 50
// x 50 with centres at 2.5, 7.5 … 47.5. That leaves a gap of 2 between neighbouring holes and 1
// between the outer holes and the edge.
std::unique_ptr<Input> Plate(int n)
{
    auto in = std::make_unique<Input>();
    const double pitch = 5;
    in->loops.AddTail(RectLoop(0, 0, pitch * n, pitch * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double c[2] = {pitch * (i + 0.5), pitch * (j + 0.5)};
            auto* l = new CGeLoop;
            l->AddTail(new CGeCircle(c, 1.5, 0), 1);
            in->loops.AddTail(l);
        }
    Finish(*in);
    return in;
}

// Each tooth spans step = 2pi / teeth. The root arc runs over its first 30%, a flank rises to the
// tip at 40%, the tip arc runs to 70%, and a flank falls to the root at 80%. The root arc then
// runs to the next tooth. With 100 teeth a step is 3.6 degrees.
std::unique_ptr<Input> Gear(int teeth)
{
    auto in = std::make_unique<Input>();
    const double rRoot = 48, rTip = 52, step = 2 * kPi / teeth;
    auto* l = new CGeLoop;
    const double o[2] = {0, 0};
    for (int k = 0; k < teeth; ++k) {
        const double a0 = k * step, a1 = a0 + step * 0.3, a2 = a0 + step * 0.4, a3 = a0 + step * 0.7, a4 = a0 + step * 0.8;
        auto arc = [&](double r, double s, double e) {
            auto* a = new CGeArc;
            a->CreateCSEAngle(o, r, s, e);
            l->AddTail(a, 1);
        };
        arc(rRoot, a0, a1);
        // p1 is where the root arc ends and p2 where the tip arc begins, so the loop stays
        // connected; p3 and p4 do the same below.
        const double p1[2] = {rRoot * std::cos(a1), rRoot * std::sin(a1)}, p2[2] = {rTip * std::cos(a2), rTip * std::sin(a2)};
        l->AddTail(new CGeLine(p1, p2), 1);
        arc(rTip, a2, a3);
        const double p3[2] = {rTip * std::cos(a3), rTip * std::sin(a3)}, p4[2] = {rRoot * std::cos(a4), rRoot * std::sin(a4)};
        l->AddTail(new CGeLine(p3, p4), 1);
        arc(rRoot, a4, a0 + step);
    }
    in->loops.AddTail(l);
    auto* hub = new CGeLoop;
    // A circle of radius 10 at the centre, a second loop inside the gear.
    hub->AddTail(new CGeCircle(o, 10, 0), 1);
    in->loops.AddTail(hub);
    Finish(*in);
    return in;
}

// Each input is built once, on first use, and shared by every benchmark. Index 0 to 4 matches
// kNames.
Input& Get(int which)
{
    static std::unique_ptr<Input> inputs[5];
    if (!inputs[which])
        inputs[which] = which == 0 ? GlyphPage() : which == 1 ? Coast() : which == 2 ? Plate(10) : which == 3 ? Plate(100) : Gear(100);
    return *inputs[which];
}

const char* kNames[] = {"glyph page", "coast", "plate 10x10", "plate 100x100", "gear 100"};

void Report(benchmark::State& state, const peer::Timings& clipper, const peer::Timings& geos, double size, long loops,
            long peerLoops)
{
    // The Clipper timings carry ours against Clipper; GEOS is reported as the second peer, against
    // the same own times.
    clipper.Report(state, size);
    geos.ReportSecond(state, "geos", &clipper);
    state.counters["result_loops"] = static_cast<double>(loops);
    state.counters["clipper_loops"] = static_cast<double>(peerLoops);
}

void Free(GeLoopList& l)
{
    while (!l.IsEmpty())
        delete l.RemoveHead();
}

// state.range(0): input; state.range(1): 0 inward, 2 outward.
void BM_Offset(benchmark::State& state)
{
    Input& in = Get(static_cast<int>(state.range(0)));
    const int mode = static_cast<int>(state.range(1));
    state.SetLabel(std::string(kNames[state.range(0)]) + (mode == 0 ? ", inward" : ", outward"));
    geospeer::Regions geos;
    // Built once from the flattened region and destroyed after the loop.
    GEOSGeometry* g = geos.Region(in.paths);
    // Segments per quarter circle for chord error 0.001 at radius 0.5.
    const int quad = static_cast<int>(std::ceil(kPi / 2 / (2 * std::acos(1 - 0.001 / kD))));
    peer::Timings clipper, buffer;
    long loops = 0, peer = 0;
    double hash = 0;
    for (auto _ : state) {
        GeLoopList out;
        clipper.TimeKorvel([&] { acGeLoopListOffset(&in.loops, kD, 4, mode, &out); });
        loops = static_cast<long>(out.GetCount());
        // The hash is taken before Free deletes the result's members.
        hash = benchhash::LoopCurveHash(out);
        Free(out);
        ClipperLib::Paths p;
        // Clipper and GEOS take a signed distance, negative for inward, where our function takes
        // kD and the mode.
        clipper.TimePeer([&] { p = clipperpaths::Offset(in.paths, mode == 0 ? -kD : kD, ClipperLib::jtRound); });
        peer = static_cast<long>(p.size());
        GEOSGeometry* b = nullptr;
        buffer.TimePeer([&] { b = GEOSBuffer_r(geos.Handle(), g, mode == 0 ? -kD : kD, quad); });
        // Each result is destroyed outside the timed span.
        GEOSGeom_destroy_r(geos.Handle(), b);
    }
    GEOSGeom_destroy_r(geos.Handle(), g);
    Report(state, clipper, buffer, static_cast<double>(in.loops.GetCount()), loops, peer);
    state.counters["curve_hash"] = hash;
}

// state.range(0): input; state.range(1): op 0, 1 or 3.
void BM_Bool(benchmark::State& state)
{
    Input& in = Get(static_cast<int>(state.range(0)));
    const int op = static_cast<int>(state.range(1));
    // The labels assume op is 0, 1 or 3. op goes straight to acGeLoopBool, while for the peers any
    // value other than 0 or 1 selects union.
    state.SetLabel(std::string(kNames[state.range(0)]) + (op == 0 ? ", a - b" : op == 1 ? ", a and b" : ", a or b"));
    geospeer::Regions geos;
    GEOSGeometry* ga = geos.Region(in.paths);
    GEOSGeometry* gb = geos.Region(in.shiftedPaths);
    const ClipperLib::ClipType ct = op == 0 ? ClipperLib::ctDifference : op == 1 ? ClipperLib::ctIntersection : ClipperLib::ctUnion;
    peer::Timings clipper, overlay;
    long loops = 0, peer = 0;
    for (auto _ : state) {
        GeLoopList out;
        // The regions were nested once in Finish, so only the Boolean call is timed.
        clipper.TimeKorvel([&] { acGeLoopBool(&in.regions, &in.shifted, op, &out); });
        loops = static_cast<long>(out.GetCount());
        Free(out);
        ClipperLib::Paths p;
        clipper.TimePeer([&] {
            ClipperLib::Clipper c;
            c.AddPaths(in.paths, ClipperLib::ptSubject, true);
            c.AddPaths(in.shiftedPaths, ClipperLib::ptClip, true);
            // Both operands use non-zero fill on the paths that Region normalised.
            c.Execute(ct, p, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        });
        peer = static_cast<long>(p.size());
        GEOSGeometry* r = nullptr;
        overlay.TimePeer([&] {
            r = op == 0 ? GEOSDifference_r(geos.Handle(), ga, gb)
                : op == 1 ? GEOSIntersection_r(geos.Handle(), ga, gb)
                          : GEOSUnion_r(geos.Handle(), ga, gb);
        });
        GEOSGeom_destroy_r(geos.Handle(), r);
    }
    GEOSGeom_destroy_r(geos.Handle(), ga);
    GEOSGeom_destroy_r(geos.Handle(), gb);
    Report(state, clipper, overlay, static_cast<double>(in.loops.GetCount()), loops, peer);
}

void Inputs(benchmark::internal::Benchmark* b, std::initializer_list<int> second)
{
    // Registers every input 0 to 4 with each of the given second arguments.
    for (int i = 0; i < 5; ++i)
        for (int s : second)
            b->Args({i, s});
}

BENCHMARK(BM_Offset)->Apply([](auto* b) { Inputs(b, {0, 2}); })->Unit(benchmark::kMillisecond);

// Offset of plates of n x n holes, n = state.range(0), for the growth with the loop count.
void BM_OffsetPlate(benchmark::State& state)
{
    // Indexed by n, so n must stay below 256; the registered sizes run up to 200.
    static std::unique_ptr<Input> plates[256];
    const int n = static_cast<int>(state.range(0)), mode = static_cast<int>(state.range(1));
    if (!plates[n])
        plates[n] = Plate(n);
    Input& in = *plates[n];
    state.SetLabel("plate " + std::to_string(n) + "x" + std::to_string(n) + (mode == 0 ? ", inward" : ", outward"));
    geospeer::Regions geos;
    GEOSGeometry* g = geos.Region(in.paths);
    const int quad = static_cast<int>(std::ceil(kPi / 2 / (2 * std::acos(1 - 0.001 / kD))));
    peer::Timings geosTimes;  // the peer here is GEOS's buffer
    long loops = 0;
    double hash = 0;
    for (auto _ : state) {
        GeLoopList out;
        geosTimes.TimeKorvel([&] { acGeLoopListOffset(&in.loops, kD, 4, mode, &out); });
        loops = static_cast<long>(out.GetCount());
        hash = benchhash::LoopCurveHash(out);
        Free(out);
        GEOSGeometry* b = nullptr;
        geosTimes.TimePeer([&] { b = GEOSBuffer_r(geos.Handle(), g, mode == 0 ? -kD : kD, quad); });
        GEOSGeom_destroy_r(geos.Handle(), b);
    }
    GEOSGeom_destroy_r(geos.Handle(), g);
    // Here the first peer is GEOS's buffer, so the ratio is ours against GEOS.
    geosTimes.Report(state, static_cast<double>(in.loops.GetCount()));
    state.counters["result_loops"] = static_cast<double>(loops);
    state.counters["curve_hash"] = hash;
}

BENCHMARK(BM_OffsetPlate)->ArgsProduct({{25, 50, 100, 200}, {0, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bool)->Apply([](auto* b) { Inputs(b, {0, 1, 3}); })->Unit(benchmark::kMillisecond);

}  // namespace
