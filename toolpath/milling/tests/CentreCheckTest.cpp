// The exact check of the tool-centre model: its drop against the brute-force drop over
// every triangle, edge and vertex, and reached by its quicker ways: drops kept by the
// point, a drop taken first from just under a point, the test of rising above a height
// that stops at the first element lifting the tool, check meshes without an element
// index, each element's lift with its quick rejections, all against the plain way (the
// same numbers, not merely close ones); the caller's mesh left as it was.
#include "toolpath/milling/CentreCheck.h"

#include "framework/looker/Tool.h"
#include "geometry/shapes3d/GeMesh.h"
#include "geometry/shapes3d/MeshRecords.h"
#include "testing/BruteForceDrop.h"
#include "testing/MillMesh.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/milling/CheckMesh.h"
#include "toolpath/milling/CheckModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::function<millkit::TriMesh()> mesh;
    std::function<std::unique_ptr<CTool>()> tool;
};

millkit::TriMesh Terrain()
{
    return millkit::TerrainMesh([](double x, double y) { return 3 * std::sin(x * 0.4) * std::cos(y * 0.3); }, 0, 0, 20, 30);
}

millkit::TriMesh Torus() { return millkit::TorusMesh({10, 10, 0}, 7, 3, 48, 24); }

std::unique_ptr<CTool> Ball()
{
    auto t = std::make_unique<CTBall>(2);
    t->SetAidParam();
    return t;
}
std::unique_ptr<CTool> Flat()
{
    auto t = std::make_unique<CTCylindrical>(2);
    t->SetAidParam();
    return t;
}
std::unique_ptr<CTool> Bull()
{
    auto t = std::make_unique<CTBull>(2, 0.5);
    t->SetAidParam();
    return t;
}

const Case kCases[] = {
    {"TerrainBall", Terrain, Ball}, {"TerrainFlat", Terrain, Flat}, {"TerrainBull", Terrain, Bull},
    {"TorusBall", Torus, Ball},     {"TorusFlat", Torus, Flat},     {"TorusBull", Torus, Bull},
};

std::unique_ptr<CGeMesh> ToGeMesh(const millkit::TriMesh& t)
{
    auto m = std::make_unique<CGeMesh>();
    for (const auto& v : t.vertices)
        m->vertices.emplace_back(float(v[0]), float(v[1]), float(v[2]));
    for (const auto& f : t.triangles)
        m->faces3.emplace_back(f[0], f[1], f[2]);
    return m;
}

// The case's mesh (as the caller holds it) and tool.
class CentreCheckWays : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        mesh = ToGeMesh(GetParam().mesh());
        tool = GetParam().tool();
    }
    // Gives each check the case's mesh and tool.
    void Ready(std::initializer_list<CCentreCheck*> checks)
    {
        for (CCentreCheck* c : checks) {
            ASSERT_EQ(c->AddMesh(mesh.get()), 1);
            ASSERT_EQ(c->Prepare(tool.get()), 1);
        }
    }
    std::unique_ptr<CGeMesh> mesh;
    std::unique_ptr<CTool> tool;
};

// Points over the mesh and a little beyond, with floors under, at and over the part.
struct Probe {
    double x, y, floor;
};
std::vector<Probe> Probes(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(-2, 22), z(-6, 5);
    std::vector<Probe> out;
    for (int i = 0; i < n; ++i)
        out.push_back({xy(rng), xy(rng), z(rng)});
    return out;
}

// The drop through the grid of element boxes is the brute-force drop over every element,
// at random points and at points on a lattice of quarter millimetres from the corner of
// the mesh's box (on the grid's cell sides, where a box covering a cell decides). The
// facet contacts are worked out from differently ordered cross products: they may differ
// in the last bits, hence the 1e-12.
TEST_P(CentreCheckWays, DropsAreTheBruteForceDrop)
{
    CCentreCheck check;
    ASSERT_EQ(check.AddMesh(mesh.get()), 1);
    ASSERT_EQ(check.Prepare(tool.get()), 1);
    // The vertices as the check holds them (the caller's floats).
    millkit::TriMesh held = GetParam().mesh();
    double x0 = HUGE_VAL, y0 = HUGE_VAL;
    for (auto& v : held.vertices) {
        for (double& c : v)
            c = double(float(c));
        x0 = std::min(x0, v[0]), y0 = std::min(y0, v[1]);
    }
    std::vector<Probe> probes = Probes(800);
    for (int i = 0; i < 90; ++i)
        for (int j = 0; j < 90; j += 3)
            probes.push_back({x0 + 0.25 * i, y0 + 0.25 * j, -6 + 0.125 * (i + j) - 11 * std::floor((i + j) / 88.0)});
    int above = 0;
    for (const Probe& p : probes) {
        const double want = std::max(p.floor, millkit::BruteForceDrop(*tool, held, p.x, p.y).z);
        const double got = check.Drop(p.x, p.y, p.floor);
        ASSERT_NEAR(got, want, 1e-12) << p.x << " " << p.y << " " << p.floor;
        above += got > p.floor ? 1 : 0;
    }
    EXPECT_GT(above, 300);
}

TEST_P(CentreCheckWays, KeptDropsAndDropsFromUnderThePointAreThePlainDrop)
{
    CCentreCheck plain, kept;
    ASSERT_NO_FATAL_FAILURE(Ready({&plain, &kept}));
    // The caller's mesh gets nothing (no edges) from the check.
    EXPECT_TRUE(mesh->edges.empty());
    constexpr double kBottom = -20;
    int above = 0;
    for (const Probe& p : Probes(1500)) {
        // The same point asked again at lower, equal and higher floors.
        for (double f : {p.floor, p.floor - 0.5, p.floor, p.floor + 0.5, p.floor - 3})
            ASSERT_EQ(kept.DropKept(p.x, p.y, f), plain.Drop(p.x, p.y, f)) << p.x << " " << p.y << " " << f;
        // A drop above a floor is the drop from any lower floor.
        const double d = plain.Drop(p.x, p.y, p.floor);
        if (d > p.floor) {
            ++above;
            ASSERT_EQ(d, plain.Drop(p.x, p.y, kBottom)) << p.x << " " << p.y << " " << p.floor;
        }
    }
    EXPECT_GT(above, 100);
    EXPECT_TRUE(mesh->edges.empty());
    // After a turn the kept drops are those of the turned frame.
    plain.Turn(0.3), kept.Turn(0.3);
    for (const Probe& p : Probes(300))
        ASSERT_EQ(kept.DropKept(p.x, p.y, p.floor), plain.Drop(p.x, p.y, p.floor));
}

// Kept drops of many points (the kept grow and are placed again several times), then the
// same points asked again, each at its floor and lower: still the plain drop.
TEST_P(CentreCheckWays, KeptDropsStayThePlainDropAsTheyGrow)
{
    CCentreCheck plain, kept;
    ASSERT_NO_FATAL_FAILURE(Ready({&plain, &kept}));
    const std::vector<Probe> probes = Probes(20000);
    for (const Probe& p : probes)
        ASSERT_EQ(kept.DropKept(p.x, p.y, p.floor), plain.Drop(p.x, p.y, p.floor)) << p.x << " " << p.y;
    for (const Probe& p : probes)
        for (double f : {p.floor, p.floor - 2})
            ASSERT_EQ(kept.DropKept(p.x, p.y, f), plain.Drop(p.x, p.y, f)) << p.x << " " << p.y << " " << f;
}

// Whether the tool rises above a height, stopping at the first element that lifts it there
// and trying the element found before first, is the plain drop's answer, at random places
// and after a turn. The element it names lifts the tool there on its own, and lifts it
// all along the segment to any other place where it does (a triangle's offset plane or an
// edge with its ends: the places form a convex set), checked at 16 points between.
TEST_P(CentreCheckWays, AboveIsTheDropRisingOverTheHeight)
{
    CCentreCheck check;
    ASSERT_EQ(check.AddMesh(mesh.get()), 1);
    ASSERT_EQ(check.Prepare(tool.get()), 1);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> step(-1.5, 1.5);
    int named = 0, segments = 0;
    for (double turn : {0.0, 0.4}) {
        check.Turn(turn);
        CCentreCheck::Element last;
        for (const Probe& p : Probes(1500)) {
            const bool drop = check.Drop(p.x, p.y, p.floor) > p.floor;
            CCentreCheck::Element by, hinted;
            ASSERT_EQ(check.Above(p.x, p.y, p.floor), drop) << p.x << " " << p.y << " " << p.floor;
            ASSERT_EQ(check.Above(p.x, p.y, p.floor, &by), drop) << p.x << " " << p.y << " " << p.floor;
            ASSERT_EQ(check.Above(p.x, p.y, p.floor, &hinted, &last), drop) << p.x << " " << p.y << " " << p.floor;
            if (!drop) {
                EXPECT_EQ(by.mesh, -1);
                continue;
            }
            if (by.mesh < 0)
                continue;
            ++named;
            last = by;
            ASSERT_TRUE(check.Lifts(by, p.x, p.y, p.floor)) << p.x << " " << p.y << " " << p.floor;
            const double x = p.x + step(rng), y = p.y + step(rng);
            if (!check.Lifts(by, x, y, p.floor))
                continue;
            ++segments;
            for (int k = 1; k < 16; ++k) {
                const double t = k / 16.0, u = p.x + t * (x - p.x), v = p.y + t * (y - p.y);
                ASSERT_TRUE(check.Lifts(by, u, v, p.floor)) << p.x << " " << p.y << " to " << x << " " << y;
                ASSERT_GT(check.Drop(u, v, p.floor), p.floor) << u << " " << v << " " << p.floor;
            }
        }
    }
    EXPECT_GT(named, 300);
    EXPECT_GT(segments, 50);
}

TEST_P(CentreCheckWays, MeshesWithoutIndexLiftAsWithIt)
{
    CCheckModel indexed, bare;
    for (CCheckModel* m : {&indexed, &bare}) {
        auto* cm = new CCheckMesh();
        ASSERT_EQ(cm->Init(mesh.get()), 1);
        m->AddMesh(cm);
    }
    indexed.SetTool(tool.get());
    bare.SetTool(tool.get(), false);
    for (const Probe& p : Probes(1500)) {
        const BOX2<double> box(p.x - 0.3, p.y - 0.2, p.x + 0.3, p.y + 0.2);
        indexed.Mark_Box2D(box);
        bare.Mark_Box2D(box);
        CNcPoint a(p.x, p.y, p.floor), b(p.x, p.y, p.floor);
        indexed.LiftZ(a);
        bare.LiftZ(b);
        ASSERT_EQ(a.z, b.z) << p.x << " " << p.y;
    }
}

// Each element's lift, with the quick rejections (a point clearly outside a triangle, an
// edge held at its top, the ball against the edge's whole line), is the plain lift: the
// facet's interpolated offset plane, the edge's and its end points' exact contacts, the
// highest of them and the floor. Floors just under, at and over each element's own
// height put the point on both sides of every rejection's threshold.
TEST_P(CentreCheckWays, ElementLiftsAreThePlainLifts)
{
    CCheckMesh m;
    ASSERT_EQ(m.Init(mesh.get()), 1);
    m.SetTool(tool.get(), false);
    const auto plainTriangle = [&](int id, double x, double y) {
        const SCheckTriangle& t = m.Triangle(id);
        const double* v[3] = {m.Vertex(t.v[0]), m.Vertex(t.v[1]), m.Vertex(t.v[2])};
        const double q[2] = {x - t.off[0], y - t.off[1]};
        const double h = PolygonZAtXY(v, 3, q);
        return h == -1e12 ? h : h + t.off[2];
    };
    const auto plainEdge = [&](int id, double x, double y) {
        const SCheckEdge& e = m.Edge(id);
        const double p[3] = {x, y, 0};
        return std::max({tool->Zval_EdgeCC(m.Vertex(e.v[0]), m.Vertex(e.v[1]), p), tool->Zval_VertCC(m.Vertex(e.v[0]), p),
                         tool->Zval_VertCC(m.Vertex(e.v[1]), p)});
    };
    const auto floors = [](double h, double other) {
        return std::vector<double>{other, h, std::nextafter(h, -HUGE_VAL), std::nextafter(h, HUGE_VAL), h - 1e-10,
                                   h + 1e-10, h - 1e-8, h - 0.01, h + 0.01};
    };
    int raised[2] = {0, 0};
    for (const Probe& pr : Probes(300)) {
        for (int id = 0; id < m.TriangleCount(); ++id) {
            const BOX3<double>& b = m.Triangle(id).box;
            if (pr.x < b.xmin - 0.1 || pr.x > b.xmax + 0.1 || pr.y < b.ymin - 0.1 || pr.y > b.ymax + 0.1)
                continue;
            const double h = plainTriangle(id, pr.x, pr.y);
            for (double f : floors(h == -1e12 ? pr.floor : h, pr.floor)) {
                double p[3] = {pr.x, pr.y, f};
                m.LiftByTriangle(id, p);
                ASSERT_EQ(p[2], std::max(f, h)) << "triangle " << id << " at " << pr.x << " " << pr.y << " " << f;
                raised[0] += p[2] > f ? 1 : 0;
            }
        }
        for (int id = 0; id < m.EdgeCount(); ++id) {
            const BOX3<double>& b = m.Edge(id).box;
            if (pr.x < b.xmin || pr.x > b.xmax || pr.y < b.ymin || pr.y > b.ymax)
                continue;
            const double h = plainEdge(id, pr.x, pr.y);
            for (double f : floors(h == -1e12 ? pr.floor : h, pr.floor)) {
                double p[3] = {pr.x, pr.y, f};
                m.LiftByEdge(*tool, id, p);
                ASSERT_EQ(p[2], std::max(f, h)) << "edge " << id << " at " << pr.x << " " << pr.y << " " << f;
                raised[1] += p[2] > f ? 1 : 0;
            }
        }
    }
    EXPECT_GT(raised[0], 300);
    EXPECT_GT(raised[1], 300);
}

// One triangle against every kind of tool, in the ways the check answers for it:
// whether its first edge or the triangle on its own lifts the tool above a height
// (Lifts), whether anything of it does (Above), the drop (Drop) and the check mesh's own
// lift of the edge (LiftByEdge), against the plain contacts of the edges, their end
// points and the facet. The edges lie level, sloping, steep, vertical, all but
// vertical, long across the reach circle, short, and falling, with the third vertex well
// under them; the triangles lie level, sloping, steep, with sides along the axes, thin,
// and with a side all but level. The points run along the first edge and beyond its
// ends at distances across it just inside, on and just outside the reach, around its
// end points on the reach circle, over the triangle and just inside its sides (about
// where the check starts to trust the facet's plane); the heights lie at the edge's and
// the facet's own lift and just under and over them, where every quick test of the
// check decides at its threshold.
TEST(CentreCheckElements, AnswersAreThePlainLiftsForEveryToolKind)
{
    // The third vertex c; none: well under the edge and to the side.
    struct Edge {
        const char* name;
        double a[3], b[3];
        std::optional<std::array<double, 3>> c;
    };
    const Edge edges[] = {
        {"level edge", {0, 0, 1}, {2, 0, 1}, {}},
        {"sloping edge", {0, 0, 0}, {2, 0.5, 1.5}, {}},
        {"steep edge", {0, 0, 0}, {0.125, 0.0625, 3}, {}},
        {"vertical edge", {0, 0, 0}, {0, 0, 2}, {}},
        {"all but vertical edge", {0, 0, 0}, {1e-11, 0, 2}, {}},
        {"long edge across the reach", {-5, 0.25, 0.5}, {5, 0.75, 0.25}, {}},
        {"short edge", {0, 0, 0}, {0.015625, 0.0078125, 0.001953125}, {}},
        {"falling edge", {0, 0, 2}, {1.5, -1, 0}, {}},
        {"level triangle", {0, 0, 1}, {2, 0, 1}, std::array<double, 3>{0.5, 1.5, 1}},
        {"sloping triangle", {0, 0, 0}, {2, 0.5, 1}, std::array<double, 3>{0.25, 1.75, 0.625}},
        {"steep triangle", {0, 0, 0}, {1, 0, 0.25}, std::array<double, 3>{0.5, 0.0625, 3}},
        {"triangle along the axes", {0, 0, 0.5}, {1, 0, 0.5}, std::array<double, 3>{0, 1, 1.5}},
        {"thin triangle", {0, 0, 0}, {3, 0.001953125, 0.5}, std::array<double, 3>{1.5, 0.00390625, 0.25}},
        {"triangle with a side all but level", {0, 0, 0}, {2, 1.52587890625e-05, 0.25}, std::array<double, 3>{1, 1, 1}},
    };
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<CTool>()> make;
    };
    const Kind kinds[] = {
        {"ball", [] { return std::unique_ptr<CTool>(new CTBall(2)); }},
        {"flat", [] { return std::unique_ptr<CTool>(new CTCylindrical(2)); }},
        {"bull", [] { return std::unique_ptr<CTool>(new CTBull(2, 0.5)); }},
        {"cone", [] { return std::unique_ptr<CTool>(new CTConnic(2, 30)); }},
        {"taper ball", [] { return std::unique_ptr<CTool>(new CTTaperBall(2, 0.25, 10)); }},
        {"taper ball cut short", [] {
             auto t = std::make_unique<CTTaperBall>(2, 0.25, 10);
             t->SetCutDepth(1.5);
             return std::unique_ptr<CTool>(std::move(t));
         }},
    };
    int lifted = 0, clear = 0;
    for (const Kind& kind : kinds)
        for (const Edge& edge : edges) {
            std::unique_ptr<CTool> tool = kind.make();
            tool->SetAidParam();
            const double reach = tool->Shape().reach;
            const std::array<double, 3> c = edge.c.value_or(
                std::array<double, 3>{0.5 * (edge.a[0] + edge.b[0]) + 3, 0.5 * (edge.a[1] + edge.b[1]) + 3, -20});
            CGeMesh mesh;
            for (const double* v : {edge.a, edge.b, c.data()})
                mesh.vertices.emplace_back(float(v[0]), float(v[1]), float(v[2]));
            mesh.faces3.emplace_back(0, 1, 2);
            for (unsigned i = 0; i < 3; ++i) {
                SEdge e;
                e.v0 = i, e.v1 = (i + 1) % 3;
                mesh.edges.push_back(e);
            }
            // The vertices as the check holds them.
            double v[3][3];
            for (int i = 0; i < 3; ++i)
                v[i][0] = mesh.vertices[size_t(i)].x, v[i][1] = mesh.vertices[size_t(i)].y, v[i][2] = mesh.vertices[size_t(i)].z;
            CCentreCheck check;
            ASSERT_EQ(check.AddMesh(&mesh), 1);
            ASSERT_EQ(check.Prepare(tool.get()), 1);
            CCheckMesh plain;
            ASSERT_EQ(plain.Init(&mesh), 1);
            plain.SetTool(tool.get(), false);
            const auto edgeLift = [&](int i, double x, double y) {
                const double* a = v[i];
                const double* b = v[(i + 1) % 3];
                const double p[3] = {x, y, 0};
                return std::max({tool->Zval_EdgeCC(a, b, p), tool->Zval_VertCC(a, p), tool->Zval_VertCC(b, p)});
            };
            const SCheckTriangle& facet = plain.Triangle(0);
            const auto facetLift = [&](double x, double y) {
                const double* pv[3] = {v[0], v[1], v[2]};
                const double q[2] = {x - facet.off[0], y - facet.off[1]};
                const double f = PolygonZAtXY(pv, 3, q);
                return f == -1e12 ? f : f + facet.off[2];
            };
            const auto dropOf = [&](double x, double y) {
                return std::max({facetLift(x, y), edgeLift(0, x, y), edgeLift(1, x, y), edgeLift(2, x, y)});
            };
            // Points along the edge and beyond its ends, across it at distances about the
            // reach, and on the reach circles of its ends.
            std::vector<std::pair<double, double>> points;
            const double ex = v[1][0] - v[0][0], ey = v[1][1] - v[0][1], len = std::hypot(ex, ey);
            const double ux = len > 0 ? ex / len : 1, uy = len > 0 ? ey / len : 0;
            for (double t : {-0.3, 0.0, 0.1, 0.5, 0.9, 1.0, 1.3})
                for (double d : {0.0, 0.5, 1 - 1e-9, 1 - 1e-12, 1.0, 1 + 1e-12, 1 + 1e-9, 1.2})
                    for (double side : {1.0, -1.0}) {
                        const double along = t * len + (t < 0 ? -0.3 : t > 1 ? 0.3 : 0) * reach;
                        points.emplace_back(v[0][0] + along * ux - side * d * reach * uy, v[0][1] + along * uy + side * d * reach * ux);
                    }
            for (int end = 0; end < 2; ++end)
                for (int k = 0; k < 12; ++k)
                    for (double d : {1 - 1e-9, 1.0, 1 + 1e-9}) {
                        const double angle = k * 3.14159265358979 / 6 + 0.1;
                        points.emplace_back(v[end][0] + d * reach * std::cos(angle), v[end][1] + d * reach * std::sin(angle));
                    }
            // Over the triangle (barycentric steps of an eighth) and just inside each side
            // at its middle, moved by the facet's offset to the CL point.
            for (int i = 0; i <= 8; ++i)
                for (int j = 0; i + j <= 8; ++j) {
                    const double u = i / 8.0, w = j / 8.0;
                    points.emplace_back(v[0][0] + u * (v[1][0] - v[0][0]) + w * (v[2][0] - v[0][0]) + facet.off[0],
                                        v[0][1] + u * (v[1][1] - v[0][1]) + w * (v[2][1] - v[0][1]) + facet.off[1]);
                }
            const double turn = (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0]) > 0 ? 1 : -1;
            for (int k = 0; k < 3; ++k) {
                const double* s0 = v[k];
                const double* s1 = v[(k + 1) % 3];
                const double sx = s1[0] - s0[0], sy = s1[1] - s0[1], sl = std::hypot(sx, sy);
                if (!(sl > 0))
                    continue;
                for (double d : {1e-4, 0.999e-3, 1e-3, 1.001e-3, 0.01})
                    points.emplace_back(0.5 * (s0[0] + s1[0]) - turn * d * sy / sl + facet.off[0],
                                        0.5 * (s0[1] + s1[1]) + turn * d * sx / sl + facet.off[1]);
            }
            const auto around = [](double h) {
                return std::vector<double>{h, std::nextafter(h, -HUGE_VAL), std::nextafter(h, HUGE_VAL), h - 1e-10, h + 1e-10,
                                           h - 1e-6, h + 1e-6, h - 0.01, h + 0.01};
            };
            for (const auto& [x, y] : points) {
                const double h = edgeLift(0, x, y);
                const double hf = facetLift(x, y);
                const double drop = dropOf(x, y);
                const double mid = 0.5 * (v[0][2] + v[1][2]);
                std::vector<double> floors = {mid, mid - 0.5, mid + 0.5};
                for (double at : {h, hf})
                    if (at != -1e12)
                        for (double f : around(at))
                            floors.push_back(f);
                for (double f : floors) {
                    const CCentreCheck::Element byEdge{0, CMeshAccel::kEdge, 0}, byFacet{0, CMeshAccel::kTriangle, 0};
                    ASSERT_EQ(check.Lifts(byEdge, x, y, f), h > f)
                        << kind.name << ", " << edge.name << " edge at " << x << " " << y << " " << f;
                    ASSERT_EQ(check.Lifts(byFacet, x, y, f), hf > f)
                        << kind.name << ", " << edge.name << " facet at " << x << " " << y << " " << f;
                    ASSERT_EQ(check.Above(x, y, f), drop > f) << kind.name << ", " << edge.name << " at " << x << " " << y << " " << f;
                    ASSERT_EQ(check.Drop(x, y, f), std::max(f, drop))
                        << kind.name << ", " << edge.name << " at " << x << " " << y << " " << f;
                    double q[3] = {x, y, f};
                    plain.LiftByEdge(*tool, 0, q);
                    ASSERT_EQ(q[2], std::max(f, h)) << kind.name << ", " << edge.name << " edge at " << x << " " << y << " " << f;
                    (h > f ? lifted : clear) += 1;
                }
            }
        }
    EXPECT_GT(lifted, 5000);
    EXPECT_GT(clear, 5000);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CentreCheckWays, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
