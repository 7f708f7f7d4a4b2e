// Waterline finishing at 50 levels against CGAL's Polygon_mesh_slicer cutting the same
// mesh at the same 50 heights, in the same run. Ours is the whole strategy from a built
// tool-centre model (net, sections, contours, chains and connecting moves); CGAL's is the
// bare slicing, its AABB tree built inside the timing. Counters as PeerTiming.h says
// (wall times and thread CPU times, medians, ratio Korvel / CGAL). Parallel finishing
// (step-over 0.5) of the same model is timed per pass ("pass_ms"), and waterline finishing
// inside a machining boundary against the same run without it. Inputs: a terrain and a torus of about 1e5 triangles, a ball of 2 mm,
// and for waterline and parallel finishing a scanned figure (Wuson.stl) with its creases and cliffs.
#include "bench/MillInput.h"
#include "bench/OneThread.h"
#include "bench/PeerTiming.h"
#include "bench/ThreadClock.h"
#include "framework/looker/Tool.h"
#include "framework/pathwerk/ParamSrfFinish.h"
#include "geometry/shapes2d/GeRegion.h"
#include "geometry/shapes3d/GeMesh.h"
#include "testing/MillMesh.h"
#include "testing/StlReader.h"
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/milling/CreSrfContourPath.h"
#include "toolpath/milling/MillCenter.h"
#include "toolpath/milling/SrfParallelPath.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_slicer.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SMesh = CGAL::Surface_mesh<K::Point_3>;
using Slicer = CGAL::Polygon_mesh_slicer<SMesh, K>;

constexpr int kLevels = 50;

struct Input : MillInput {
    SMesh peer;
};

// A scanned figure (assimp-testmodels' Wuson.stl, 3732 triangles with creases and
// cliffs) 40 times its size, Y up turned to Z up; empty when the file is missing.
millkit::TriMesh ScannedFigure()
{
    millkit::TriMesh m;
    if (!millkit::ReadStl("/usr/share/assimp/models/STL/Wuson.stl", m))
        return {};
    for (auto& v : m.vertices)
        v = {40 * v[0], 40 * v[2], 40 * v[1]};
    return m;
}

// 0 terrain, 1 torus, 2 the scanned figure.
Input& Get(int which)
{
    static std::unique_ptr<Input> inputs[3];
    auto& in = inputs[which];
    if (in)
        return *in;
    in = std::make_unique<Input>();
    const millkit::TriMesh t =
        which == 0   ? millkit::TerrainMesh([](double x, double y) { return 8 * std::sin(x * 0.05) * std::cos(y * 0.07); },
                                            0, 0, 300, 224)
        : which == 1 ? millkit::TorusMesh({0, 0, 0}, 60, 20, 316, 158)
                     : ScannedFigure();
    MakeBallModel(t, 2, *in);
    // The same float vertices.
    std::vector<SMesh::Vertex_index> vi;
    for (const auto& v : in->mesh->vertices)
        vi.push_back(in->peer.add_vertex(K::Point_3(v[0], v[1], v[2])));
    for (const auto& f : t.triangles)
        in->peer.add_face(vi[size_t(f[0])], vi[size_t(f[1])], vi[size_t(f[2])]);
    return *in;
}

// Levels over the model's height, as the strategy places them: none at the top.
CParamSrfFinish Levels(const CMillCenter& model)
{
    CParamSrfFinish p;
    p.m_dTopHeight = model.box[5];
    p.m_dCutDepth = model.box[5] - model.box[2];
    p.m_dZStep = p.m_dCutDepth / kLevels;
    p.m_nStartCorner = 4;
    return p;
}

size_t Entities(const CPathGroup& g)
{
    size_t n = 0;
    for (const CPathCombine* c = g.head; c; c = c->next)
        for (const CPathEntity* e = c->head; e; e = e->next)
            ++n;
    return n;
}

// A hash of every entity's kind and points (arcs at t = 0, 0.25, ..., 1), bit for bit, shown
// as a counter: runs that must give the same paths show the same hash.
double PathHash(const CPathGroup* g)
{
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ULL;
    };
    for (const CPathCombine* c = g ? g->head : nullptr; c; c = c->next)
        for (CPathEntity* e = c->head; e; e = e->next) {
            const int type = e->GetType();
            mix(&type, sizeof type);
            if (type == pathc::kTypeArc) {
                for (int i = 0; i <= 4; ++i) {
                    double q[3] = {0, 0, 0};
                    PathArcPointAt(static_cast<const CPathArc3D*>(e), q, i / 4.0);
                    mix(q, sizeof q);
                }
            } else if (type == pathc::kTypeLine) {
                const auto* l = static_cast<const CPathLine3D*>(e);
                mix(&l->start, sizeof l->start);
                mix(&l->end, sizeof l->end);
            } else if (type == pathc::kTypePLine) {
                const auto* pl = static_cast<const CPathPLine3D*>(e);
                for (int i = 0; i < pl->PointCount(); ++i)
                    mix(&pl->points[size_t(i)], sizeof pl->points[size_t(i)]);
            }
        }
    return double(h >> 12);  // exact in a double
}

void BM_Waterline(benchmark::State& state)
{
    const peer::OneThread one;  // the peer runs on one thread
    Input& in = Get(int(state.range(0)));
    if (!in.model) {
        state.SkipWithError("no model (Wuson.stl of assimp-testmodels missing?)");
        return;
    }
    CParamSrfFinish p = Levels(*in.model);
    peer::Timings timings;
    size_t entities = 0, polylines = 0;
    int levels = 0;
    double hash = 0;
    for (auto _ : state) {
        CCreSrfContourPath path;
        std::unique_ptr<CPathGroup> g;
        timings.TimeKorvel([&] { g.reset(path.CreatePathGroup(in.model.get(), nullptr, p)); });
        entities = g ? Entities(*g) : 0;
        hash = PathHash(g.get());
        levels = int(std::lround(p.m_dCutDepth / path.step));

        timings.TimePeer([&] {
            Slicer slicer(in.peer);
            polylines = 0;
            for (int i = 0; i < kLevels; ++i) {
                const double z = p.m_dTopHeight - p.m_dCutDepth + i * (p.m_dCutDepth / kLevels);
                std::vector<std::vector<K::Point_3>> out;
                slicer(K::Plane_3(0, 0, 1, -z), std::back_inserter(out));
                polylines += out.size();
                benchmark::DoNotOptimize(out.data());
            }
        });
    }
    timings.Report(state, double(in.mesh->faces3.size()));
    state.counters["levels"] = levels;
    state.counters["entities"] = double(entities);
    state.counters["cgal_polylines"] = double(polylines);
    state.counters["path_hash"] = hash;
}
BENCHMARK(BM_Waterline)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same waterline finishing inside a machining boundary that cuts through the contours,
// a rectangle from the middle of the model's extent towards one side: the strategy's thread CPU
// time per run ("korvel_s") beside that of the same run without the boundary
// ("unbounded_s"), alternately, medians; their ratio "bounded_ratio".
void BM_WaterlineBounded(benchmark::State& state)
{
    Input& in = Get(int(state.range(0)));
    CParamSrfFinish p = Levels(*in.model);
    const double* b = in.model->box;
    const double w = b[3] - b[0], h = b[4] - b[1];
    CCreSrfContourPath::RegionList regions;
    regions.AddTail(new CGeRegion(BOX2<double>(b[0] + w / 2, b[1] + h / 4, b[3] - w / 8, b[4] - h / 4)));
    std::vector<double> bounded, unbounded;
    size_t entities = 0;
    double hash = 0;
    for (auto _ : state)
        for (const bool withBoundary : {true, false}) {
            const double t0 = ThreadCpuSeconds();
            CCreSrfContourPath path;
            std::unique_ptr<CPathGroup> g(path.CreatePathGroup(in.model.get(), withBoundary ? &regions : nullptr, p));
            (withBoundary ? bounded : unbounded).push_back(ThreadCpuSeconds() - t0);
            if (withBoundary)
                entities = g ? Entities(*g) : 0, hash = PathHash(g.get());
        }
    while (!regions.IsEmpty())
        delete regions.RemoveHead();
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["faces"] = double(in.mesh->faces3.size());
    state.counters["korvel_s"] = median(bounded);
    state.counters["unbounded_s"] = median(unbounded);
    state.counters["bounded_ratio"] = median(bounded) / std::max(median(unbounded), 1e-12);
    state.counters["entities"] = double(entities);
    state.counters["path_hash"] = hash;
}
BENCHMARK(BM_WaterlineBounded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParallelFinish(benchmark::State& state)
{
    Input& in = Get(int(state.range(0)));
    if (!in.model) {
        state.SkipWithError("no model (Wuson.stl of assimp-testmodels missing?)");
        return;
    }
    CSrfParallelPath::Settings s;
    s.top = in.model->box[5];
    s.depth = in.model->box[5] - in.model->box[2];
    s.stepOver = 0.5;
    s.options = 0x01;
    double korvel = 0, hash = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        CSrfParallelPath path;
        std::unique_ptr<CPathGroup> g(path.CreatePathGroup(in.model.get(), nullptr, s, nullptr));
        korvel += ThreadCpuSeconds() - t0;
        hash = PathHash(g.get());
    }
    const double passes = std::floor((in.model->box[4] - in.model->box[1]) / s.stepOver) + 1;
    state.counters["faces"] = double(in.mesh->faces3.size());
    state.counters["passes"] = passes;
    state.counters["korvel_s"] = korvel / double(state.iterations());
    state.counters["pass_ms"] = 1e3 * korvel / double(state.iterations()) / passes;
    state.counters["path_hash"] = hash;
}
BENCHMARK(BM_ParallelFinish)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
