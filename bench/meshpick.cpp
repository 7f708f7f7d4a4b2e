// Ray picking of meshes against Embree on the same rays in the same run.
//
// Inputs: the bunny and the refined elephant of the CGAL data archive (scaled to
// 100 mm); 1000 rays from points on a sphere around the mesh towards random points of
// its box. Korvel picks each ray with CGeMesh::Pick (aperture 0); Embree builds its
// scene once and traces the same rays.
//
// The reported time is Korvel's for the 1000 picks. Counters as PeerTiming.h says
// (wall times, medians of 5 repetitions; thread CPU times too for the per-ray job),
// per ray on both sides, for two jobs (second argument):
//   0  per ray: one pick against one traced ray of Embree's scene, built beforehand
//      (our face tree is built by the second pick of the mesh and kept);
//   1  a single pick: the first pick after a change (DeleteTree before each: every
//      face tested) against Embree's scene build plus one ray.
// Also embree_build_us, the scene build (median), and mismatches, rays whose face
// differs and whose depths differ by more than 1e-4.
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/SnapRecords.h"
#include "testing/EmbreeScene.h"
#include "testing/MeshPeers.h"

#include "bench/PeerTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Ray {
    double origin[3], dir[3];
};

std::vector<Ray> Rays(const BOX3<double>& box, int n)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> g;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double c[3] = {0.5 * (box.xmin + box.xmax), 0.5 * (box.ymin + box.ymax), 0.5 * (box.zmin + box.zmax)};
    std::vector<Ray> rays(static_cast<std::size_t>(n));
    for (Ray& r : rays) {
        double s[3] = {g(rng), g(rng), g(rng)};
        const double ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        const double t[3] = {box.xmin + u(rng) * (box.xmax - box.xmin), box.ymin + u(rng) * (box.ymax - box.ymin),
                             box.zmin + u(rng) * (box.zmax - box.zmin)};
        double len = 0.0;
        for (int i = 0; i < 3; ++i) {
            r.origin[i] = c[i] + 150.0 * s[i] / ls;
            r.dir[i] = t[i] - r.origin[i];
            len += r.dir[i] * r.dir[i];
        }
        len = std::sqrt(len);
        for (double& d : r.dir) d /= len;
    }
    return rays;
}

void BM_Pick(benchmark::State& state)
{
    static const char* const kNames[] = {"bunny00.off", "refined_elephant.off"};
    const std::string name = kNames[state.range(0)];
    meshpeers::PolyMesh pm;
    if (!meshpeers::ReadScaled(name, pm)) {
        state.SkipWithError("mesh not readable");
        return;
    }
    CGeMesh mesh;
    meshpeers::ToGeMesh(pm, mesh);
    mesh.CalcBox();
    CLooker looker;
    gSetLooker(&looker);
    const std::vector<Ray> rays = Rays(mesh.m_box, 1000);
    std::vector<int> faces(rays.size());
    std::vector<double> depths(rays.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < rays.size(); ++i) {
            CPickRay ray;
            ray.m_b2D = 0;
            for (int k = 0; k < 3; ++k) ray.m_pt[k] = rays[i].origin[k], ray.m_dir[k] = rays[i].dir[k];
            faces[i] = mesh.Pick(ray, 0) ? ray.m_nSeg : -1;
            depths[i] = ray.m_dDepth;
        }
        benchmark::DoNotOptimize(faces.data());
    }
    const bool single = state.range(1) == 1;
    // Five repetitions of both sides: the 1000 picks, Embree's scene build and its 1000 rays.
    peer::Timings timings;
    std::vector<double> builds;
    int mismatches = 0;
    // A single pick on our side is the first after a change, as Embree builds its scene first.
    const std::size_t ourRays = single ? 20 : rays.size();
    for (int repeat = 0; repeat < 5; ++repeat) {
        const peer::Times ours = peer::Measure([&] {
            for (std::size_t i = 0; i < ourRays; ++i) {
                const Ray& r = rays[i];
                CPickRay ray;
                ray.m_b2D = 0;
                for (int k = 0; k < 3; ++k) ray.m_pt[k] = r.origin[k], ray.m_dir[k] = r.dir[k];
                if (single) mesh.DeleteTree();
                benchmark::DoNotOptimize(mesh.Pick(ray, 0));
            }
        }) / double(ourRays);
        const auto t0 = peer::Clock::now();
        meshpeers::EmbreeScene scene(mesh);
        const double build = peer::Since(t0);
        builds.push_back(build);
        int disagree = 0;
        const peer::Times perRay = peer::Measure([&] {
            for (std::size_t i = 0; i < rays.size(); ++i) {
                double t = 0.0;
                const int face = scene.Intersect(rays[i].origin, rays[i].dir, t);
                disagree += face != faces[i] && (face < 0 || faces[i] < 0 || std::fabs(t - depths[i]) > 1e-4) ? 1 : 0;
            }
        }) / double(rays.size());
        // Thread CPU times per ray only: Embree builds its scene on its own threads.
        if (single) {
            timings.Korvel(ours.wall);
            timings.Peer(build + perRay.wall);
        } else {
            timings.Korvel(ours);
            timings.Peer(perRay);
        }
        mismatches = disagree;
    }
    gSetLooker(nullptr);
    timings.Report(state, double(rays.size()));
    state.counters["embree_build_us"] = peer::Median(builds) * 1e6;
    state.counters["mismatches"] = mismatches;
    state.SetLabel(name + ", " + std::to_string(mesh.numFace()) + " faces" + (single ? ", single pick" : ", per ray"));
}

BENCHMARK(BM_Pick)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
