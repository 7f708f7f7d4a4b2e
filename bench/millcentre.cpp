// CreateMillCentre against OpenMesh on the same arrays in the same run. OpenMesh builds
// its half-edge mesh, face and vertex normals and the list of boundary edges: the
// topology and normals part of the tool-centre build, which adds the crease split, the
// offsets, the edge polylines with their duplicate search, tubes and vertex envelopes.
// Counters as PeerTiming.h says (wall times, medians, ratio Korvel / OpenMesh), and
// "model_hash" over the model's offset, edge and vertex surfaces. Inputs: one terrain mesh
// and one torus of about 1e5 and 1e6 triangles, a ball of 2 mm.
#include "bench/OneThread.h"
#include "bench/PeerTiming.h"
#include "bench/ResultHash.h"
#include "framework/looker/Tool.h"
#include "geometry/shapes3d/GeMesh.h"
#include "testing/MillMesh.h"
#include "toolpath/milling/MillCenter.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

using OMesh = OpenMesh::TriMesh_ArrayKernelT<>;

// Input: 0/1 terrain of 1e5/1e6 triangles, 2/3 torus of 1e5/1e6.
const CGeMesh& Input(int which)
{
    static std::unique_ptr<CGeMesh> meshes[4];
    auto& m = meshes[which];
    if (m)
        return *m;
    millkit::TriMesh t;
    if (which < 2) {
        const int n = which == 0 ? 224 : 707;
        t = millkit::TerrainMesh([](double x, double y) { return 8 * std::sin(x * 0.05) * std::cos(y * 0.07); }, 0, 0, 300,
                                 n);
    } else {
        const int n = which == 2 ? 316 : 1000;
        t = millkit::TorusMesh({0, 0, 0}, 60, 20, n, n / 2);
    }
    m = std::make_unique<CGeMesh>();
    for (const auto& v : t.vertices)
        m->vertices.emplace_back(float(v[0]), float(v[1]), float(v[2]));
    for (const auto& f : t.triangles)
        m->faces3.emplace_back(f[0], f[1], f[2]);
    return *m;
}

// Over every point and facet of the offset surfaces, every edge surface's grid and the
// vertex surfaces' points, in list order.
double ModelHash(const CMillCenter* model)
{
    benchhash::ResultHash hash;
    const auto points = [&](const std::vector<Pnt3>& pts) {
        hash.MixBits(~std::uint64_t{0});
        for (const Pnt3& p : pts)
            for (double v : p)
                hash.Mix(v);
    };
    for (const SOffsetSurf* s = model ? model->offsets : nullptr; s; s = s->next) {
        points(s->pts);
        for (const SCentreTri& f : s->tris)
            for (int v : f.v)
                hash.MixBits(std::uint64_t(v));
        for (const SCentreQuad& f : s->quads)
            for (int v : f.v)
                hash.MixBits(std::uint64_t(v));
    }
    for (const SEdgeSurf* e = model ? model->edges : nullptr; e; e = e->next)
        points(e->grid);
    if (model)
        points(model->vertices.v);
    return hash.Value();
}

void BM_CreateMillCentre(benchmark::State& state)
{
    const peer::OneThread one;  // the peer runs on one thread
    const CGeMesh& src = Input(int(state.range(0)));
    CTBall tool(2);
    tool.SetAidParam();
    peer::Timings timings;
    int edges = 0;
    size_t boundary = 0;
    double hash = 0;
    for (auto _ : state) {
        CGeMesh m;
        m.vertices = src.vertices;
        m.faces3 = src.faces3;
        CMillMeshList list;
        list.AddTail(&m);
        std::unique_ptr<CMillCenter> model;
        timings.TimeKorvel([&] { model.reset(CreateMillCentre(&list, &tool, 0, 0, 0)); });
        edges = model ? model->edgeCount : -1;
        hash = ModelHash(model.get());

        OMesh om;
        std::vector<OMesh::EdgeHandle> open;
        timings.TimePeer([&] {
            om.reserve(src.vertices.size(), src.faces3.size() * 3 / 2, src.faces3.size());
            std::vector<OMesh::VertexHandle> vh;
            vh.reserve(src.vertices.size());
            for (const CPoint3f& p : src.vertices)
                vh.push_back(om.add_vertex(OMesh::Point(p.x, p.y, p.z)));
            for (const SFacet3& f : src.faces3)
                om.add_face(vh[f[0]], vh[f[1]], vh[f[2]]);
            om.request_face_normals();
            om.request_vertex_normals();
            om.update_normals();
            for (auto e : om.edges())
                if (om.is_boundary(e))
                    open.push_back(e);
        });
        boundary = open.size();
        benchmark::DoNotOptimize(open.data());
    }
    timings.Report(state, double(src.faces3.size()));
    state.counters["edge_surfaces"] = edges;
    state.counters["openmesh_boundary_edges"] = double(boundary);
    state.counters["model_hash"] = hash;
}
BENCHMARK(BM_CreateMillCentre)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

