// One Z section of the tool-centre model against CGAL's Polygon_mesh_slicer cutting the
// model's offset mesh at the same height, in the same run. Both indexes are built once
// outside the timing (ours on the first section, CGAL's AABB tree on the slicer's first cut).
// Counters as PeerTiming.h says (wall times, medians, ratio Korvel / CGAL); BM_Level's
// Korvel side is the section and the level's contours; "fill_s" is the protection net's
// fill time (step 0.5). Inputs: a terrain and a torus of about 1e5 and 1e6 triangles, a
// ball of 2 mm. BM_Level times a whole level: the section, the net's level loops and the
// closed contours built from both, with CGAL's slice of the same height in the same run.
// "section_hash" is over the section's segments, "contour_hash" over the contours' points.
#include "bench/MillInput.h"
#include "bench/OneThread.h"
#include "bench/PeerTiming.h"
#include "bench/ResultHash.h"
#include "bench/ThreadClock.h"
#include "framework/looker/Tool.h"
#include "geometry/shapes3d/GeMesh.h"
#include "testing/MillMesh.h"
#include "toolpath/milling/GridLoop.h"
#include "toolpath/milling/IntCurveSet.h"
#include "toolpath/milling/IntLineSet.h"
#include "toolpath/milling/LevelLoop.h"
#include "toolpath/milling/MillCenter.h"
#include "toolpath/milling/ProtectNet.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_slicer.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SMesh = CGAL::Surface_mesh<K::Point_3>;
using Slicer = CGAL::Polygon_mesh_slicer<SMesh, K>;

struct Input : MillInput {
    CProtectNet net;
    double fill = 0;
    SMesh offset;
    std::unique_ptr<Slicer> slicer;
};

// 0/1 terrain of 1e5/1e6 triangles, 2/3 torus of 1e5/1e6.
Input& Get(int which)
{
    static std::unique_ptr<Input> inputs[4];
    auto& in = inputs[which];
    if (in)
        return *in;
    in = std::make_unique<Input>();
    millkit::TriMesh t;
    if (which < 2) {
        const int n = which == 0 ? 224 : 707;
        t = millkit::TerrainMesh([](double x, double y) { return 8 * std::sin(x * 0.05) * std::cos(y * 0.07); }, 0, 0, 300,
                                 n);
    } else {
        const int n = which == 2 ? 316 : 1000;
        t = millkit::TorusMesh({0, 0, 0}, 60, 20, n, n / 2);
    }
    MakeBallModel(t, 2, *in);
    ProtectNetCreate(0.5, 0, 0, in->model->box, in->net);
    const double t0 = ThreadCpuSeconds();
    ProtectNetFill(in->net, in->model.get());
    in->fill = ThreadCpuSeconds() - t0;
    for (const SOffsetSurf* s = in->model->offsets; s; s = s->next) {
        std::vector<SMesh::Vertex_index> vi;
        for (const Pnt3& p : s->pts)
            vi.push_back(in->offset.add_vertex(K::Point_3(p[0], p[1], p[2])));
        for (const SCentreTri& f : s->tris)
            in->offset.add_face(vi[size_t(f.v[0])], vi[size_t(f.v[1])], vi[size_t(f.v[2])]);
    }
    in->slicer = std::make_unique<Slicer>(in->offset);
    // The slicer builds its tree on the first cut: one cut here keeps that out of the timing.
    std::vector<std::vector<K::Point_3>> warm;
    (*in->slicer)(K::Plane_3(0, 0, 1, -(in->model->box[2] + in->model->box[5]) / 2), std::back_inserter(warm));
    return *in;
}

double SectionHash(const CIntLineSet& set)
{
    benchhash::ResultHash hash;
    for (const SIntSegment* s = set.head; s; s = s->next)
        for (double v : {s->a[0], s->a[1], s->b[0], s->b[1]})
            hash.Mix(v);
    return hash.Value();
}

double ContourHash(const CIntCurveSet& set)
{
    benchhash::ResultHash hash;
    for (const SIntCurve* c = set.first; c; c = c->next) {
        hash.MixBits(~std::uint64_t{0});
        hash.Mix(c->height);
        for (const SCurvePoint* p = c->first; p; p = p->next)
            hash.Mix(p->u), hash.Mix(p->v);
    }
    return hash.Value();
}

void BM_ZSection(benchmark::State& state)
{
    const peer::OneThread one;  // the peer runs on one thread
    Input& in = Get(int(state.range(0)));
    const double z = (in.model->box[2] + in.model->box[5]) / 2 + 0.123;
    // First section outside the timing: builds our height order.
    {
        CIntLineSet warm;
        warm.plane = z;
        in.model->GenSameZLineSet(in.net, warm);
    }
    peer::Timings timings;
    int segments = 0;
    size_t polylines = 0;
    double hash = 0;
    for (auto _ : state) {
        in.model->SetIntMinZ();
        CIntLineSet set;
        set.plane = z;
        timings.TimeKorvel([&] { in.model->GenSameZLineSet(in.net, set); });
        segments = set.count;
        hash = SectionHash(set);

        std::vector<std::vector<K::Point_3>> out;
        timings.TimePeer([&] { (*in.slicer)(K::Plane_3(0, 0, 1, -z), std::back_inserter(out)); });
        polylines = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    timings.Report(state, double(in.mesh->faces3.size()));
    state.counters["segments"] = segments;
    state.counters["cgal_polylines"] = double(polylines);
    state.counters["fill_s"] = in.fill;
    state.counters["section_hash"] = hash;
}
BENCHMARK(BM_ZSection)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Level(benchmark::State& state)
{
    const peer::OneThread one;  // the peer runs on one thread
    Input& in = Get(int(state.range(0)));
    const double z = (in.model->box[2] + in.model->box[5]) / 2 + 0.123;
    {
        CIntLineSet warm;
        warm.plane = z;
        in.model->GenSameZLineSet(in.net, warm);
    }
    std::vector<double> sections, netLoops, levels;
    peer::Timings timings;
    int contours = 0, gridLoops = 0;
    double sectionHash = 0, contourHash = 0;
    for (auto _ : state) {
        in.model->SetIntMinZ();
        CIntLineSet set;
        set.plane = z;
        const peer::Times section = peer::Measure([&] { in.model->GenSameZLineSet(in.net, set); });
        sections.push_back(section.wall);
        sectionHash = SectionHash(set);

        std::vector<SGridLoop> grid;
        std::vector<SGridSaddle> saddles;
        netLoops.push_back(peer::WallSeconds([&] { NetLevelLoops(in.net, z, grid, saddles); }));
        gridLoops = int(grid.size());

        // The level's contours: the level loops again, then the records of every loop.
        CIntCurveSet out;
        const peer::Times level = peer::Measure([&] { LevelLoopCurves(in.net, z, 0.01, set, out); });
        levels.push_back(level.wall);
        contours = out.count;
        contourHash = ContourHash(out);
        timings.Korvel(section + level);

        std::vector<std::vector<K::Point_3>> slice;
        timings.TimePeer([&] { (*in.slicer)(K::Plane_3(0, 0, 1, -z), std::back_inserter(slice)); });
        benchmark::DoNotOptimize(slice.data());
    }
    timings.Report(state, double(in.mesh->faces3.size()));
    state.counters["grid_loops"] = gridLoops;
    state.counters["contours"] = contours;
    state.counters["section_ms"] = 1e3 * peer::Median(sections);
    state.counters["net_loops_ms"] = 1e3 * peer::Median(netLoops);
    state.counters["loops_contours_ms"] = 1e3 * peer::Median(levels);
    state.counters["section_hash"] = sectionHash;
    state.counters["contour_hash"] = contourHash;
}
BENCHMARK(BM_Level)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
