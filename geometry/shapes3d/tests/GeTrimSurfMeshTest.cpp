// Tessellation of trimmed surfaces: its area against closed forms and where its
// vertices lie.
#include "framework/numerak/Bsrf.h"
#include "framework/looker/Looker.h"
#include "framework/looker/SnapRecords.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "testing/FlatRunLoops.h"
#include "testing/MeshOracle.h"
#include "testing/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

double MeshArea(const CGeTrimSurf& s)
{
    double area = 0.0;
    for (const SFacet3& f : s.faces3) {
        const CPoint3f& a = s.vertices[f.v[0]];
        const CPoint3f& b = s.vertices[f.v[1]];
        const CPoint3f& c = s.vertices[f.v[2]];
        const double e[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double g[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return area;
}

_nurbs_surface* Plane10() { return surffix::Plane(10, 10).release(); }

void AddHole(CGeTrimSurf& surf, double cu, double cv, double r)
{
    auto* hole = new CGeTrimLoop;
    const double c[2] = {cu, cv};
    hole->AddBound(new CGeTrimBnd(new CGeCircle(c, r, 1), nullptr, nullptr));
    surf.AddLoop(hole);
}

TEST(GeTrimSurfMesh, PlanarSquareWithHolesMatchesItsArea)
{
    struct Hole {
        double u, v, r;
    };
    struct Row {
        const char* label;
        std::vector<Hole> holes;
    };
    const Row rows[] = {{"no hole", {}},
                        {"one hole", {{0.5, 0.5, 0.25}}},
                        {"three holes", {{0.25, 0.25, 0.1}, {0.7, 0.3, 0.15}, {0.5, 0.75, 0.2}}},
                        {"hole inside one cell", {{0.52, 0.47, 0.004}}}};
    for (const Row& row : rows) {
        CGeTrimSurf surf(Plane10(), BOX2<double>(0, 0, 1, 1));
        surf.AddLoop(surf.GenRectTrimLoop(0, 1, 0, 1));
        double want = 100.0;
        for (const Hole& h : row.holes) {
            AddHole(surf, h.u, h.v, h.r);
            want -= std::numbers::pi * 100.0 * h.r * h.r;
        }
        surf.CalcUVBox();
        surf.Discrete(0.05);
        ASSERT_FALSE(surf.faces3.empty()) << row.label;
        EXPECT_NEAR(MeshArea(surf), want, 0.01 * want) << row.label;
        for (const CPoint3f& p : surf.vertices) {
            EXPECT_GE(p.x, -1e-4f) << row.label;
            EXPECT_LE(p.x, 10.0001f) << row.label;
            for (const Hole& h : row.holes)
                EXPECT_GE(std::hypot(p.x / 10.0 - h.u, p.y / 10.0 - h.v), h.r - 0.001) << row.label;
        }
        ASSERT_EQ(surf.normals.size(), surf.vertices.size()) << row.label;
    }
}

TEST(GeTrimSurfMesh, CurvedSurfacesWithoutAndWithLoops)
{
    const double r = 2.0;
    CGeTrimSurf dome(surffix::Hemisphere(r).release(), BOX2<double>(0, 0, 1, 1));
    dome.Discrete(0.01);
    EXPECT_NEAR(MeshArea(dome), 2 * std::numbers::pi * r * r, 0.01 * 2 * std::numbers::pi * r * r)
        << "without loops the whole domain";
    for (const CPoint3f& p : dome.vertices) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), r, 1e-5);

    // Half the turn in u: half the hemisphere.
    dome.m_listLoop.AddTail(dome.GenRectTrimLoop(0, 0.5, 0, 1));
    dome.Discrete(0.01);
    EXPECT_NEAR(MeshArea(dome), std::numbers::pi * r * r, 0.01 * std::numbers::pi * r * r) << "half turn";

    CGeTrimSurf none;
    none.Discrete(0.01);
    EXPECT_TRUE(none.faces3.empty()) << "no record";
}

}  // namespace

namespace {

// A 3D pick straight down from (x, y, 100).
CPickRay Down(double x, double y, double aperture)
{
    CPickRay ray;
    ray.m_pt[0] = x, ray.m_pt[1] = y, ray.m_pt[2] = 100.0;
    ray.m_dir[0] = 0.0, ray.m_dir[1] = 0.0, ray.m_dir[2] = -1.0;
    ray.m_dAperture = aperture;
    ray.m_b2D = 0;
    return ray;
}

TEST(GeTrimSurfPick, TessellationInShadedModeTrimsInWireframe)
{
    CLooker looker;
    gSetLooker(&looker);
    CGeTrimSurf surf(Plane10(), BOX2<double>(0, 0, 1, 1));
    surf.AddLoop(surf.GenRectTrimLoop(0, 1, 0, 1));
    AddHole(surf, 0.5, 0.5, 0.25);
    surf.CalcUVBox();
    surf.UpdateTrimLoopEucCrv();
    surf.Discrete(0.05);
    surf.CalcBox();
    struct Row {
        const char* label;
        int show;
        double x, y;
        int want;
    };
    const Row rows[] = {{"shaded, on the face", 20, 2, 2, 1},
                        {"shaded, in the hole", 20, 5, 5, 0},
                        {"wireframe, on the hole's trim", 21, 7.5, 5, 1},
                        {"wireframe, on the face", 21, 2, 2, 0}};
    for (const Row& row : rows) {
        looker.SetSrfShowMode(row.show);
        CPickRay ray = Down(row.x, row.y, 0.05);
        EXPECT_EQ(surf.Pick(ray, 0), row.want) << row.label;
    }
    CPickRay ray = Down(7.5, 5, 0.05);
    looker.SetSrfShowMode(21);
    EXPECT_NE(surf.PickTrimBnd(ray), nullptr);
    ray.m_nTypeMask = 0;
    EXPECT_EQ(surf.Pick(ray, 1), 0) << "type mask";
    gSetLooker(nullptr);
}

}  // namespace

namespace {

using UvLoop = std::vector<std::array<double, 2>>;

// The plane z = 0 over [x0, x0 + 10] × [y0, y0 + 10] trimmed by one polygon of the
// parameter plane (a single polyline bound).
std::unique_ptr<CGeTrimSurf> PlaneInPolygon(double x0, double y0, const UvLoop& loop)
{
    _nurbs_surface* record = surffix::Plane(10, 10).release();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) record->P[i][j][0] += x0, record->P[i][j][1] += y0;
    auto surf = std::make_unique<CGeTrimSurf>(record, BOX2<double>(0, 0, 1, 1));
    UvLoop closed = loop;
    closed.push_back(loop.front());
    auto* poly = new CGePolyline;
    poly->Create(static_cast<int>(closed.size()), reinterpret_cast<const double(*)[2]>(closed.data()));
    auto* trim = new CGeTrimLoop;
    trim->AddBound(new CGeTrimBnd(poly, nullptr, nullptr));
    surf->AddLoop(trim);
    surf->CalcUVBox();
    return surf;
}

// The clean-mesh check of a surface trimmed by one polygon: open edges only along it
// (both ends and the middle within 1e-5 of it in the parameter plane, ten times the
// clipper's rounding).
meshoracle::Report CheckInPolygon(const CGeTrimSurf& surf, const UvLoop& loop)
{
    const std::vector<UvLoop> trims{loop};
    const auto near = [&](double u, double v) { return meshoracle::PolygonDistance(trims, u, v, true) <= 1e-5; };
    return meshoracle::CheckMesh(surf, [&](std::uint32_t a, std::uint32_t b) {
        const auto &p = surf.uvcoords[a], &q = surf.uvcoords[b];
        return near(p.u, p.v) && near(q.u, q.v) && near((double(p.u) + q.u) / 2, (double(p.v) + q.v) / 2);
    });
}

// A trim that crosses a grid line at a shallow angle with a corner 2.1e-6 beyond it:
// more than the trims are moved onto lines before clipping (2e-6), within it once the
// clipper has rounded it (1.7e-6). Moved onto the line in the cell beyond only, the
// corner doubled back along the line there and its faces overlapped their neighbours'.
// The plane meshes in 4 × 4 cells, so the grid lines lie at quarters of the polygon's
// box; the trim crosses v = 0.5 at shallow slopes as a model's trims do (the first as
// linkrods.step's face 21 does).
TEST(GeTrimSurfMesh, TrimJustBeyondAGridLineMeshesCleanly)
{
    for (const double slope : {0.0237, 0.05, 0.01}) {
        UvLoop loop{{0, 0}, {1, 0}, {1, 0.25}};
        // Corners every 0.0024 in u, down to the line, one 2.1e-6 beyond it, then on.
        const double cross = 0.61;
        for (int k = -40; k <= 100; ++k) {
            const double u = cross - 0.0024 * k;
            if (u < 0.05) break;
            double v = 0.5 + slope * (cross - u);
            if (k == 1) v = 0.5 + 2.1e-6;
            loop.push_back({u, v});
        }
        loop.push_back({0, 1});
        const std::string label = "slope " + std::to_string(slope);
        const std::unique_ptr<CGeTrimSurf> surf = PlaneInPolygon(0, 0, loop);
        surf->Discrete(0.05);
        const meshoracle::Report r = CheckInPolygon(*surf, loop);
        EXPECT_GT(r.faces, 0) << label;
        EXPECT_TRUE(r.Clean()) << label << ": " << r.overusedEdges << " edges used more than twice, " << r.sameWayEdges
                               << " used twice one way, " << r.zeroAreaFaces << " faces without area, "
                               << r.strayOpenEdges << " open edges off the trim";
    }
}

// A plane 2e4 from the origin, where floats lie 0.002 apart, trimmed along a run of
// corners 0.002 apart that wave by less than that: their floats lie on one line while
// their parameters do not. No face may be without area as the mesh holds it.
TEST(GeTrimSurfMesh, TrimWavingWithinAFloatFarFromTheOriginMeshesWithoutFlatFaces)
{
    UvLoop loop{{0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k <= 100; ++k) loop.push_back({0.6 - 0.0002 * k, 1 - 0.00003 * (k % 2)});
    loop.push_back({0, 1});
    const std::unique_ptr<CGeTrimSurf> surf = PlaneInPolygon(2e4, 2e4, loop);
    surf->Discrete(0.05);
    const meshoracle::Report r = CheckInPolygon(*surf, loop);
    EXPECT_GT(r.faces, 0);
    EXPECT_TRUE(r.Clean()) << r.overusedEdges << " edges used more than twice, " << r.sameWayEdges
                           << " used twice one way, " << r.zeroAreaFaces << " faces without area, " << r.strayOpenEdges
                           << " open edges off the trim";
    double want = 0.0;  // the polygon's area on the 10 × 10 plane
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
        want += 50.0 * (loop[j][0] * loop[i][1] - loop[i][0] * loop[j][1]);
    EXPECT_NEAR(r.area, want, 0.01 * want);
}

// The seeded sweep of polygons whose sides are dense runs of corners on one line within
// float resolution (see testing/FlatRunLoops.h), each trimming a plane near or far from
// the origin, meshed at 0.05; the faces whose corners lie on one line as the mesh stores
// their parameters (within two float spacings, the ear clipper's bound) by case.
constexpr unsigned kFlatRunSeed = 20261213;
constexpr int kFlatRunCases = 48;

template <class Check>
void ForEachFlatRunMesh(const Check& check)
{
    int meshes = 0;
    for (const flatruns::Case& k : flatruns::Sweep(kFlatRunSeed, kFlatRunCases)) {
        const std::string label = "seed " + std::to_string(kFlatRunSeed) + " " + k.label;
        const std::unique_ptr<CGeTrimSurf> surf = PlaneInPolygon(k.x0, k.y0, k.loop);
        surf->Discrete(0.05);
        check(*surf, k, label);
        meshes += surf->faces3.empty() ? 0 : 1;
    }
    EXPECT_EQ(meshes, kFlatRunCases);
}

// Every mesh of the sweep clean, open only along the trim: no corner on a line with its
// neighbours in floats goes without the face a side cut before needs.
TEST(GeTrimSurfMesh, TrimsOfCornersOnOneLineInFloatsMeshClean)
{
    ForEachFlatRunMesh([](const CGeTrimSurf& surf, const flatruns::Case& k, const std::string& label) {
        const meshoracle::Report r = CheckInPolygon(surf, k.loop);
        EXPECT_TRUE(r.Clean()) << label << ": " << r.overusedEdges << " edges used more than twice, " << r.sameWayEdges
                               << " used twice one way, " << r.zeroAreaFaces << " faces without area, "
                               << r.strayOpenEdges << " open edges off the trim";
    });
}

// No mesh of the sweep holds a sliver in the parameter plane. Far from the origin run
// corners a float spacing or two of the model apart (0.002 at 2e4) are judged by the
// model's floats, not as a pole's: an ear flat in the model's floats cut there would be
// replaced by splitting its neighbour, and where that neighbour's far corner lies on
// the same run the split is a sliver.
TEST(GeTrimSurfMesh, TrimsOfCornersOnOneLineInFloatsMeshWithoutSlivers)
{
    ForEachFlatRunMesh([](const CGeTrimSurf& surf, const flatruns::Case&, const std::string& label) {
        EXPECT_EQ(meshoracle::ParameterSlivers(surf, 2.0), 0) << label;
    });
}

}  // namespace
