// Paths made on the tool-centre model against the exact cutter: no point of a waterline or
// parallel finishing path, the moves between them included, lies deeper in the meshes
// than the finishing tolerance (0.01), measured in 3D, for every tool kind on analytic and
// scanned meshes.
#include "framework/looker/Tool.h"
#include "framework/pathwerk/ParamSrfFinish.h"
#include "testing/ExactCutter.h"
#include "testing/PathOracle.h"
#include "testing/StlReader.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/milling/CreSrfContourPath.h"
#include "toolpath/milling/SrfParallelPath.h"
#include "toolpath/milling/tests/CentreFixtures.h"
#include "toolpath/milling/tests/GougeScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using millkit::TriMesh;
using millkit::Vec3;

constexpr double kFinishTol = 0.01;  // the finishing tolerance of the strategies
constexpr double kSampleStep = 0.1;  // the oracle's samples along every move

struct ToolCase {
    const char* name;
    std::shared_ptr<CTool> tool;
    millkit::ToolProfileOracle oracle;
};

// Tools of 6 mm, every kind.
std::vector<ToolCase> Tools()
{
    std::vector<ToolCase> t = {
        {"ball", std::make_shared<CTBall>(6), millkit::ToolProfileOracle::MakeBall(6)},
        {"flat", std::make_shared<CTCylindrical>(6), millkit::ToolProfileOracle::MakeFlat(6)},
        {"bull", std::make_shared<CTBull>(6, 1), millkit::ToolProfileOracle::MakeBull(6, 1)},
        {"cone", std::make_shared<CTConnic>(6, 30), millkit::ToolProfileOracle::MakeCone(6, 30)},
        {"taper ball", std::make_shared<CTTaperBall>(6, 1, 10), millkit::ToolProfileOracle::MakeTaperBall(6, 1, 10)},
    };
    for (ToolCase& c : t)
        c.tool->SetAidParam();
    return t;
}

// One mesh of all, for the oracle.
TriMesh Merged(const std::vector<TriMesh>& meshes)
{
    TriMesh all;
    for (const TriMesh& m : meshes) {
        const int base = int(all.vertices.size());
        all.vertices.insert(all.vertices.end(), m.vertices.begin(), m.vertices.end());
        for (const auto& t : m.triangles)
            all.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    }
    return all;
}

TriMesh Plate(double x0, double y0, double x1, double y1, double z)
{
    TriMesh m;
    m.vertices = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

struct Scene {
    std::string name;
    std::vector<TriMesh> meshes;  // rounded to float, as the model holds them
    int levels;                   // waterline levels over the meshes' height
    double stepOver;              // parallel passes
};

Scene MakeScene(const std::string& name)
{
    std::vector<TriMesh> m;
    if (name == "terrain")  // 100 mm, 8192 triangles
        m = {millkit::TerrainMesh(
            [](double x, double y) { return 6 * std::sin(x * 0.09) * std::cos(y * 0.07) + 3 * std::sin(x * 0.31 + y * 0.23); }, 0,
            0, 100, 64)};
    else if (name == "hemisphere on a plate")
        m = {millkit::HemisphereOnPlate(25, 45, 48)};
    else if (name == "cylinder on a plate")
        m = {millkit::VerticalCylinderMesh({0, 0, 0}, 20, 25, 48), Plate(-45, -45, 45, 45, 0)};
    else
        m = {milltest::ScannedUpright(name)};
    for (TriMesh& t : m)
        t = milltest::RoundToFloat(t);
    // Few levels and passes, for the oracle's time: the contours of the terrain and of the
    // scanned models are long.
    const bool analytic = name == "hemisphere on a plate" || name == "cylinder on a plate";
    return {name, m, analytic ? 3 : 2, 12};
}

// The deepest point of every combine of the group, each combine as one chain of moves.
millkit::ExactCutter::Gouge Deepest(const millkit::ExactCutter& cutter, const millkit::ToolProfileOracle& tool,
                                    const CPathGroup& g, size_t* points)
{
    millkit::ExactCutter::Gouge worst;
    for (const CPathCombine* c = g.head; c; c = c->next) {
        std::vector<Vec3> chain;
        for (const CPathEntity* e = c->head; e; e = e->next)
            for (const pathtest::P3& q : pathtest::Chain(*e, 64))
                if (chain.empty() || chain.back() != q)
                    chain.push_back(q);
        const auto w = cutter.WorstGouge(tool, chain, kSampleStep);
        *points += w.samples;
        if (w.depth > worst.depth)
            worst = w;
    }
    return worst;
}

void CheckScene(const std::string& name, const std::string& strategy)
{
    const Scene s = MakeScene(name);
    const millkit::ExactCutter cutter(Merged(s.meshes));
    double zlo = 1e300, zhi = -1e300;
    for (const Vec3& v : cutter.Mesh().vertices)
        zlo = std::min(zlo, v[2]), zhi = std::max(zhi, v[2]);
    for (const ToolCase& t : Tools()) {
        const milltest::Built b = milltest::Build(s.meshes, t.tool.get());
        ASSERT_TRUE(b.model) << s.name << " " << t.name;
        {
            const std::string label = s.name + ", " + t.name + ", " + strategy;
            std::unique_ptr<CPathGroup> g;
            if (strategy == "waterline") {
                CParamSrfFinish p;
                p.m_dTopHeight = zhi;
                p.m_dCutDepth = zhi - zlo;
                p.m_dZStep = (zhi - zlo) / s.levels;
                p.m_nStartCorner = 4;
                CCreSrfContourPath path;
                g.reset(path.CreatePathGroup(b.model.get(), nullptr, p));
            } else {
                CSrfParallelPath::Settings ps;
                ps.top = zhi;
                ps.depth = zhi - zlo + 1;
                ps.stepOver = s.stepOver;
                ps.options = srffinish::kZigZag;
                CSrfParallelPath path;
                g.reset(path.CreatePathGroup(b.model.get(), nullptr, ps, nullptr));
            }
            ASSERT_TRUE(g) << label;
            size_t points = 0;
            const auto w = Deepest(cutter, t.oracle, *g, &points);
            EXPECT_GT(points, 500u) << label;
            EXPECT_LE(w.depth, kFinishTol) << label << " at " << w.at[0] << ", " << w.at[1] << ", " << w.at[2];
        }
    }
}

// Bad input gives no path: a mesh with a coordinate that is not finite, or a tool of
// diameter 0 (or not finite), gives no model. The same settings with a sound mesh and
// tool give paths.
TEST(CentreGouge, BadInputGivesNoPath)
{
    struct Row {
        const char* what;
        double badCoordinate;  // 0: none
        double dia;
        bool model, paths;
    };
    const Row rows[] = {
        {"sound", 0, 6, true, true},
        {"NaN vertex", std::nan(""), 6, false, false},
        {"infinite vertex", INFINITY, 6, false, false},
        {"tool of diameter 0", 0, 0, false, false},
        {"tool of NaN diameter", 0, std::nan(""), false, false},
    };
    for (const Row& r : rows) {
        TriMesh m = millkit::HemisphereOnPlate(20, 30, 24);
        if (r.badCoordinate != 0)
            m.vertices[5][2] = r.badCoordinate;
        CTBall ball(r.dia);
        ball.SetAidParam();
        const milltest::Built b = milltest::Build({m}, &ball);
        ASSERT_EQ(b.model != nullptr, r.model) << r.what;
        if (!b.model)
            continue;
        CParamSrfFinish p;
        p.m_dTopHeight = 20;
        p.m_dCutDepth = 20;
        p.m_dZStep = 5;
        CCreSrfContourPath waterline;
        std::unique_ptr<CPathGroup> g(waterline.CreatePathGroup(b.model.get(), nullptr, p));
        EXPECT_EQ(g != nullptr && g->head != nullptr, r.paths) << r.what << ", waterline";
        CSrfParallelPath::Settings ps;
        ps.top = 20;
        ps.depth = 20;
        ps.stepOver = 5;
        CSrfParallelPath parallel;
        g.reset(parallel.CreatePathGroup(b.model.get(), nullptr, ps, nullptr));
        EXPECT_EQ(g != nullptr && g->head != nullptr, r.paths) << r.what << ", parallel";
    }
}

TEST(CentreGouge, WaterlineOnTerrain) { CheckScene("terrain", "waterline"); }
TEST(CentreGouge, ParallelOnTerrain) { CheckScene("terrain", "parallel"); }
TEST(CentreGouge, WaterlineOnHemisphereOnAPlate) { CheckScene("hemisphere on a plate", "waterline"); }
TEST(CentreGouge, ParallelOnHemisphereOnAPlate) { CheckScene("hemisphere on a plate", "parallel"); }
TEST(CentreGouge, WaterlineOnCylinderOnAPlate) { CheckScene("cylinder on a plate", "waterline"); }
TEST(CentreGouge, ParallelOnCylinderOnAPlate) { CheckScene("cylinder on a plate", "parallel"); }
TEST(CentreGouge, WaterlineOnSpider) { CheckScene("Spider_binary.stl", "waterline"); }
TEST(CentreGouge, ParallelOnSpider) { CheckScene("Spider_binary.stl", "parallel"); }
TEST(CentreGouge, WaterlineOnWuson) { CheckScene("Wuson.stl", "waterline"); }
TEST(CentreGouge, ParallelOnWuson) { CheckScene("Wuson.stl", "parallel"); }

}  // namespace
