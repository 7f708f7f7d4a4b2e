// Ray picking of real meshes against the plain rule: every vertex taken into the
// ray's frame, every face tested in order. The pick's face tree must make the same
// choices (face, depth and pair to rounding), also after the mesh changes.
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/Triangle2D.h"
#include "testing/MeshPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Hit {
    int result = 0, face = -1;
    double depth = 0.0, u = 0.0, v = 0.0;
};

// The plain rule: the ray frame (x, y across the ray, z along it) of every vertex,
// then every triangle and every quad's two triangles in order; a face is skipped
// when its frame box misses the ray by more than 0.1 (or the aperture, when
// larger); a hit nearer (strictly) than the depth so far takes the ray.
Hit PlainPick(const CGeMesh& m, const CPickRay& in)
{
    Hit hit;
    hit.depth = in.m_dDepth;
    double x[3], y[3];
    if (m.vertices.empty() || !V3D_GetXYFromZ(in.m_dir, x, y)) return hit;
    std::vector<std::array<double, 3>> p(m.vertices.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double d[3] = {double(m.vertices[i].x) - in.m_pt[0], double(m.vertices[i].y) - in.m_pt[1],
                             double(m.vertices[i].z) - in.m_pt[2]};
        p[i] = {d[0] * x[0] + d[1] * x[1] + d[2] * x[2], d[0] * y[0] + d[1] * y[1] + d[2] * y[2],
                d[0] * in.m_dir[0] + d[1] * in.m_dir[1] + d[2] * in.m_dir[2]};
    }
    const double margin = std::max(0.1, in.m_dAperture);
    auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, int face) {
        double w[3];
        if (TRI2_ChkOriInTri2DEx(p[a].data(), p[b].data(), p[c].data(), in.m_dAperture, w) != 0) return;
        const std::uint32_t k[3] = {a, b, c};
        double z = 0.0, u = 0.0, v = 0.0;
        for (int i = 0; i < 3; ++i) {
            z += w[i] * p[k[i]][2];
            if (!m.uvcoords.empty()) {
                if (k[i] < m.uvcoords.size()) u += w[i] * m.uvcoords[k[i]].u, v += w[i] * m.uvcoords[k[i]].v;
            } else {
                u += w[i] * p[k[i]][0], v += w[i] * p[k[i]][1];
            }
        }
        if (hit.depth > z) hit = Hit{1, face, z, u, v};
    };
    auto face = [&](const std::uint32_t* c, int n, int index) {
        for (int k = 0; k < n; ++k)
            if (c[k] >= p.size()) return;
        double lo[2] = {p[c[0]][0], p[c[0]][1]}, hi[2] = {lo[0], lo[1]};
        for (int k = 1; k < n; ++k)
            for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], p[c[k]][a]), hi[a] = std::max(hi[a], p[c[k]][a]);
        if (lo[0] > margin || hi[0] + margin < 0.0 || lo[1] > margin || hi[1] + margin < 0.0) return;
        triangle(c[0], c[1], c[2], index);
        if (n == 4) triangle(c[2], c[3], c[0], index);
    };
    const int nF3 = int(m.faces3.size());
    for (int i = 0; i < nF3; ++i) face(m.faces3[std::size_t(i)].v, 3, i);
    for (std::size_t j = 0; j < m.faces4.size(); ++j) face(m.faces4[j].v, 4, nF3 + int(j));
    return hit;
}

struct Ray {
    double origin[3], dir[3];
    double aperture;
};

void Normalise(double* d)
{
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) d[i] /= l;
}

// From a sphere of radius 150 about the box's centre towards a point of the box.
std::vector<Ray> OutsideRays(const BOX3<double>& box, int n, double aperture, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double c[3] = {0.5 * (box.xmin + box.xmax), 0.5 * (box.ymin + box.ymax), 0.5 * (box.zmin + box.zmax)};
    std::vector<Ray> rays(static_cast<std::size_t>(n));
    for (Ray& r : rays) {
        double s[3] = {g(rng), g(rng), g(rng)};
        Normalise(s);
        const double t[3] = {box.xmin + u(rng) * (box.xmax - box.xmin), box.ymin + u(rng) * (box.ymax - box.ymin),
                             box.zmin + u(rng) * (box.zmax - box.zmin)};
        for (int i = 0; i < 3; ++i) r.origin[i] = c[i] + 150.0 * s[i], r.dir[i] = t[i] - r.origin[i];
        Normalise(r.dir);
        r.aperture = aperture;
    }
    return rays;
}

// From the box's centre in random directions: hits on both sides of the origin.
std::vector<Ray> InsideRays(const BOX3<double>& box, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g;
    std::vector<Ray> rays(static_cast<std::size_t>(n));
    for (Ray& r : rays) {
        r.origin[0] = 0.5 * (box.xmin + box.xmax), r.origin[1] = 0.5 * (box.ymin + box.ymax);
        r.origin[2] = 0.5 * (box.zmin + box.zmax);
        for (double& d : r.dir) d = g(rng);
        Normalise(r.dir);
        r.aperture = 0.0;
    }
    return rays;
}

// Straight at vertices (through the edges and corners that faces share).
std::vector<Ray> VertexRays(const CGeMesh& m, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, m.vertices.size() - 1);
    std::normal_distribution<double> g;
    std::vector<Ray> rays(static_cast<std::size_t>(n));
    for (Ray& r : rays) {
        const CPoint3f& v = m.vertices[pick(rng)];
        double s[3] = {g(rng), g(rng), g(rng)};
        Normalise(s);
        for (int i = 0; i < 3; ++i) r.origin[i] = double(v[i]) + 120.0 * s[i], r.dir[i] = double(v[i]) - r.origin[i];
        Normalise(r.dir);
        r.aperture = 0.0;
    }
    return rays;
}

CPickRay ToPickRay(const Ray& r)
{
    CPickRay ray;
    ray.m_b2D = 0;
    ray.m_dAperture = r.aperture;
    ray.m_nSeg = -7;
    for (int k = 0; k < 3; ++k) ray.m_pt[k] = r.origin[k], ray.m_dir[k] = r.dir[k];
    return ray;
}

// Every ray picked by the mesh matches the plain rule; with fresh, each pick is the
// first after a change. Returns the number of hits.
int ExpectPlainChoices(CGeMesh& m, const std::vector<Ray>& rays, bool fresh, const std::string& label)
{
    int hits = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
        CPickRay ray = ToPickRay(rays[i]);
        const Hit want = PlainPick(m, ray);
        if (fresh) m.DeleteTree();
        const int got = m.Pick(ray, 0);
        const std::string row = label + ", ray " + std::to_string(i);
        EXPECT_EQ(got, want.result) << row;
        if (got != want.result) continue;
        if (want.result == 0) {
            EXPECT_EQ(ray.m_nSeg, -7) << row << ": a miss leaves the ray";
            EXPECT_EQ(ray.m_dDepth, 1e30) << row;
            continue;
        }
        ++hits;
        EXPECT_EQ(ray.m_nSeg, want.face) << row;
        const double scale = 1e-12 * (1.0 + std::fabs(want.depth));
        EXPECT_NEAR(ray.m_dDepth, want.depth, scale) << row;
        EXPECT_NEAR(ray.m_dParam, want.u, 1e-12 * (1.0 + std::fabs(want.u))) << row;
        EXPECT_NEAR(ray.m_dParam2, want.v, 1e-12 * (1.0 + std::fabs(want.v))) << row;
    }
    return hits;
}

class GeMeshPickPlain : public ::testing::Test {
protected:
    void SetUp() override { gSetLooker(&m_looker); }
    void TearDown() override { gSetLooker(nullptr); }

    static void Load(const std::string& name, CGeMesh& mesh)
    {
        meshpeers::PolyMesh pm;
        ASSERT_TRUE(meshpeers::ReadScaled(name, pm)) << name;
        meshpeers::ToGeMesh(pm, mesh);
        mesh.CalcBox();
    }

    CLooker m_looker;
};

TEST_F(GeMeshPickPlain, RealMeshesMakeThePlainChoices)
{
    struct Row {
        const char* label;
        const char* mesh;
        std::function<std::vector<Ray>(const CGeMesh&)> rays;
        int minHits;
    };
    const Row rows[] = {
        {"bunny, from outside", "bunny00.off", [](const CGeMesh& m) { return OutsideRays(m.m_box, 300, 0.0, 3); }, 100},
        {"bunny, aperture 0.7", "bunny00.off", [](const CGeMesh& m) { return OutsideRays(m.m_box, 200, 0.7, 4); }, 80},
        {"bunny, from inside", "bunny00.off", [](const CGeMesh& m) { return InsideRays(m.m_box, 200, 5); }, 150},
        {"bunny, through vertices", "bunny00.off", [](const CGeMesh& m) { return VertexRays(m, 300, 6); }, 250},
        {"quad cube, from outside", "cube_quad.off", [](const CGeMesh& m) { return OutsideRays(m.m_box, 300, 0.0, 7); }, 100},
        {"quad cube, through vertices", "cube_quad.off", [](const CGeMesh& m) { return VertexRays(m, 200, 8); }, 80},
    };
    for (const Row& row : rows) {
        CGeMesh mesh;
        Load(row.mesh, mesh);
        const std::vector<Ray> rays = row.rays(mesh);
        // Through the face tree (built by the second pick), then every pick the first.
        const int hits = ExpectPlainChoices(mesh, rays, false, std::string(row.label) + ", tree");
        ExpectPlainChoices(mesh, std::vector<Ray>(rays.begin(), rays.begin() + 60), true,
                           std::string(row.label) + ", first picks");
        EXPECT_GE(hits, row.minHits) << row.label << ": the rays must hit";
    }
}

// The tree follows the mesh: the mesh's own edits drop it, DeleteTree and DeleteVBO
// drop it for the callers that edit the arrays, and arrays of other sizes or storage
// are noticed.
TEST_F(GeMeshPickPlain, PicksFollowTheMeshAfterChanges)
{
    CGeMesh mesh;
    Load("bunny00.off", mesh);
    const std::vector<Ray> rays = OutsideRays(mesh.m_box, 80, 0.0, 9);
    struct Step {
        const char* label;
        std::function<void(CGeMesh&)> change;
    };
    const Step steps[] = {
        {"translated", [](CGeMesh& m) { double v[3] = {0.37, -0.21, 0.5}; m.Translate3D(v); }},
        {"rotated", [](CGeMesh& m) { double c[3] = {1, 2, 3}, a[3] = {0.2, 0.3, 0.9}; m.Rotate3D(c, a, 0.4); }},
        {"grabbed by a brush",
         [](CGeMesh& m) {
             std::vector<unsigned> verts;
             for (unsigned i = 0; i < m.numVertices(); i += 3) verts.push_back(i);
             m.Grab(CPoint3f(5, 5, 5), CPoint3f(0, 0, 0), verts, 500.0f);
         }},
        {"vertices moved in place, then DeleteTree",
         [](CGeMesh& m) {
             for (CPoint3f& v : m.vertices) v.z += 0.3f * v.x;
             m.DeleteTree();
         }},
        {"vertices moved in place, then DeleteVBO",
         [](CGeMesh& m) {
             for (CPoint3f& v : m.vertices) v.x -= 0.2f * v.y;
             m.DeleteVBO();
         }},
        {"faces removed",
         [](CGeMesh& m) {
             std::vector<bool> remove(m.faces3.size(), false);
             for (std::size_t i = 0; i < remove.size(); i += 2) remove[i] = true;
             m.Remove_Faces3(remove);
         }},
        {"faces appended directly", [](CGeMesh& m) { m.faces3.emplace_back(0, 1, 2); }},
    };
    ExpectPlainChoices(mesh, rays, false, "unchanged");
    for (const Step& step : steps) {
        step.change(mesh);
        ExpectPlainChoices(mesh, rays, false, step.label);
    }
}

// Corners out of range and non-finite corners: the faces are skipped or tested as
// the plain rule does, whether the tree is used or not.
TEST_F(GeMeshPickPlain, BadFacesAsThePlainRule)
{
    CGeMesh mesh;
    const float nan = std::nanf(""), inf = HUGE_VALF;
    mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 2}, {nan, 5, 1}, {5, inf, 1}, {-5, -5, -1}};
    mesh.faces3 = {SFacet3(0, 1, 2), SFacet3(1, 3, 2), SFacet3(0, 4, 1), SFacet3(2, 5, 3), SFacet3(0, 1, 99),
                   SFacet3(6, 1, 0)};
    mesh.faces4 = {SFacet4(0, 1, 3, 2), SFacet4(6, 0, 2, 4), SFacet4(0, 1, 3, 77)};
    std::vector<Ray> rays;
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) rays.push_back(Ray{{i - 1.0, j - 1.0, 50.0}, {0.0, 0.0, -1.0}, 0.0});
    BOX3<double> box;
    box.xmin = box.ymin = -5, box.zmin = -1, box.xmax = box.ymax = 10, box.zmax = 2;
    for (const Ray& r : OutsideRays(box, 100, 0.2, 10)) rays.push_back(r);
    EXPECT_GT(ExpectPlainChoices(mesh, rays, false, "tree"), 50);
    ExpectPlainChoices(mesh, rays, true, "first picks");
}

}  // namespace
