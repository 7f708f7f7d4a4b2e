// No path of the drop-cutter strategies enters the part by more than the strategy's
// tolerance, measured in 3D by the exact cutter reference, links included: every
// strategy on every scene with every tool kind; rotary paths with the tool's axis
// radial from the X axis.
#include "framework/db/DbPathGroup.h"
#include "framework/looker/QVGlobal.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes3d/GeCombCurve3d.h"
#include "geometry/shapes3d/GeGroup3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "testing/RotaryCutter.h"
#include "toolpath/milling/MsFinishRadial.h"
#include "toolpath/milling/MsFinishSweepLine.h"
#include "toolpath/milling/MsProject.h"
#include "toolpath/milling/MsRotAxis.h"
#include "toolpath/milling/MsRoughSweepLine.h"
#include "toolpath/milling/tests/GougeScenes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iostream>

namespace {

using millkit::Vec3;
using milltest::At;
using milltest::GougeScenes;
using milltest::GougeTools;
using milltest::MeshSet;

// One scene per test (they share the tools and the bound).
class Gouge : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { gNewQVGlobal(); }
    void TearDown() override { widgra::testing::Reset(); }
};

// Sampling step along the paths: a deeper point between samples exceeds the worst sample
// by at most half of it. Rotary paths are judged at these samples only: as the tip turns
// about X the tool's far parts move farther than the tip, so their depth has no bound
// between samples from the tip's path alone.
constexpr double kSampleStep = 0.02;

std::vector<std::vector<Vec3>> UnitPaths(CDbPathGroup* g)
{
    std::vector<std::vector<Vec3>> out;
    if (!g) return out;
    for (CDbPathUnit* u : g->m_listUnit) {
        std::vector<Vec3> path;
        for (const auto& pl : milltest::Polylines(u->GetCurve())) path.insert(path.end(), pl.begin(), pl.end());
        out.push_back(path);
    }
    return out;
}

// Certified: the depth bounded between samples every twice the tolerance; else the
// deepest of samples every kSampleStep (roughing, at tolerance 0.1 and more, every 0.05).
template <class Run>
void CheckScene(int index, bool certified, const char* strategy, double tol, Run run)
{
    {
        const auto& scene = GougeScenes()[size_t(index)];
        const millkit::ExactCutter cutter(scene.mesh);
        MeshSet meshes({scene.mesh});
        for (const auto& t : GougeTools()) {
            std::string label = strategy;
            label.append(" / ").append(scene.name).append(" / ").append(t.name);
            const auto paths = run(meshes, *t.tool);
            size_t points = 0;
            for (const auto& p : paths) points += p.size();
            ASSERT_GT(points, 10u) << label;
            if (certified) {
                const auto g = milltest::BoundDepth(cutter, t.profile, paths, tol, 2 * tol);
                EXPECT_LE(g.bound, tol) << label << ": " << g.bound << " deep at " << At(g.at) << " (deepest point met "
                                        << g.depth << ")";
                std::cout << label << ": deepest " << g.depth << ", bound " << g.bound << "\n";
            } else {
                const auto g = milltest::WorstGouge(cutter, t.profile, paths, tol < 0.1 ? kSampleStep : 0.05);
                EXPECT_LE(g.depth, tol) << label << ": " << g.depth << " deep at " << At(g.at);
                std::cout << label << ": deepest " << g.depth << "\n";
            }
        }
    }
}

void RasterFinishing(int scene, bool certified)
{
    CheckScene(scene, certified, "raster finishing", 0.005, [](MeshSet& meshes, CTool& tool) {
        CParamSrfFinish p;
        p.m_nStepOver = 300;  // clamped to the diameter: 6 apart
        CMsFinishSweepLine finish(p);
        CGeGroup3d out;
        finish.GenPath(&meshes.list, nullptr, &p, &tool, &out);
        return milltest::Paths(out);
    });
}

void RasterRoughing(int scene, bool certified)
{
    CheckScene(scene, certified, "raster roughing", 0.1, [](MeshSet& meshes, CTool& tool) {
        CParamSrfRough p;
        p.m_nStepOver = 300;
        p.m_dCutDepth = 100;
        p.m_dDownStep = 20;
        CMsRoughSweepLine rough(p);
        CGeGroup3d out;
        rough.GenPath(&meshes.list, nullptr, &p, &tool, &out);
        return milltest::Paths(out);
    });
}

void RadialFinishing(int scene, bool certified)
{
    CheckScene(scene, certified, "radial finishing", gGetSurfNCDiscTol(), [](MeshSet& meshes, CTool& tool) {
        CParamSrfFinish p;
        p.m_emitDef.centre[0] = 50, p.m_emitDef.centre[1] = 50;
        p.m_emitDef.sweepAngle = 360;
        p.m_emitDef.stepAngle = 20;
        CMsFinishRadial radial(p);
        std::unique_ptr<CDbPathGroup> g(radial.GenPath(&meshes.list, nullptr, &p, &tool));
        return UnitPaths(g.get());
    });
}

void ProjectedCurves(int scene, bool certified)
{
    // A zigzag over the whole part as a composite of two members meeting at (95, 50),
    // projected as one layer at the surface (depth below 0.002 lowers nothing); its
    // lifting tolerance is 0.05. The composite comes out as one chain of moves.
    CheckScene(scene, certified, "projection", 0.05, [](MeshSet& meshes, CTool& tool) {
        std::vector<Vec3> zigzag;
        for (int i = 0; i <= 10; ++i) zigzag.push_back({i % 2 ? 95.0 : 5.0, 5.0 + 9 * i, 0.0});
        auto* comb = new CGeCombCurve3d;
        for (const auto& [from, to] : {std::pair<int, int>{0, 5}, {5, 10}}) {
            auto* pl = new CGePolyline3d;
            pl->Create(to - from + 1, reinterpret_cast<double(*)[3]>(zigzag[size_t(from)].data()));
            comb->AddTail(pl);
        }
        CGeGroup3d curves, out;
        curves.m_listCurve.AddTail(comb);
        CMsProject project;
        project.GenPath(&meshes.list, &curves, {0.001, 1, 0, 0}, &tool, CString(L"projection"), &out);
        // A composite is one chain of moves: its members and the moves between them.
        std::vector<std::vector<Vec3>> paths;
        for (CGeCurve3d* c : out.m_listCurve) {
            std::vector<Vec3> chain;
            for (auto& p : milltest::Polylines(c)) chain.insert(chain.end(), p.begin(), p.end());
            paths.push_back(chain);
        }
        return paths;
    });
}

// The scenes' paths at samples every kSampleStep (roughing, at tolerance 0.1, every 0.05).
TEST_P(Gouge, RasterFinishingStaysWithinItsLiftingTolerance) { RasterFinishing(GetParam(), false); }
TEST_P(Gouge, RasterRoughingStaysWithinItsLiftingTolerance) { RasterRoughing(GetParam(), false); }
TEST_P(Gouge, RadialFinishingStaysWithinItsLiftingTolerance) { RadialFinishing(GetParam(), false); }
TEST_P(Gouge, ProjectedCurvesStayWithinTheLiftingTolerance) { ProjectedCurves(GetParam(), false); }

// The same paths certified between their samples (ExactCutter::BoundDepth): minutes each.
class GougeLong : public Gouge {};
TEST_P(GougeLong, RasterFinishingStaysWithinItsLiftingTolerance) { RasterFinishing(GetParam(), true); }
TEST_P(GougeLong, RasterRoughingStaysWithinItsLiftingTolerance) { RasterRoughing(GetParam(), true); }
TEST_P(GougeLong, RadialFinishingStaysWithinItsLiftingTolerance) { RadialFinishing(GetParam(), true); }
TEST_P(GougeLong, ProjectedCurvesStayWithinTheLiftingTolerance) { ProjectedCurves(GetParam(), true); }

std::string SceneName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"Terrain", "HemisphereOnPlate", "CylinderOnPlate", "Spider", "Wuson"};
    return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Scenes, Gouge, ::testing::Range(0, 5), SceneName);
INSTANTIATE_TEST_SUITE_P(Scenes, GougeLong, ::testing::Range(0, 5), SceneName);

}  // namespace

namespace {

// Rotary machining: every scene scaled so that its largest extent is 100 and placed above
// the X axis (milltest::OnTheAxis); along, around and helix paths, the joining moves
// between their lines, circles
// and turns included, judged in 3D with the tool's axis radial from X through each
// point (testing/RotaryCutter.h). The bound is the lifting tolerance.
class RotaryGouge : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { gNewQVGlobal(); }
    void TearDown() override { widgra::testing::Reset(); }
};

// One rotary run on a scene placed on the axis: every tool, the paths judged in 3D with the
// tool's axis radial from X through each point, its angle read back as atan2(y, z) as a
// post-processor reads it (testing/RotaryCutter.h). No written point lies on the axis,
// where it would have no angle of its own.
void CheckRotaryScene(const std::string& sceneName, const milltest::RotaryScene& rs, const char* pattern, int flags,
                      double x0, double x1, double a0, double a1, double downStep, double stockMin)
{
    const millkit::RotaryCutter cutter(rs.mesh);
    MeshSet meshes({rs.mesh});
    const double tol = gGetSurfNCDiscTol();
    for (const auto& t : GougeTools()) {
        const std::string label = std::string(pattern) + " / " + sceneName + " / " + t.name;
        CParamRotAxis p;
        p.m_nFlags = flags;
        p.m_dXStart = x0, p.m_dXEnd = x1;
        p.m_dStartAngle = a0, p.m_dEndAngle = a1;
        p.m_dStockMinRad = stockMin, p.m_dStockMaxRad = rs.partRadius + 5;
        p.m_dPartRadius = rs.partRadius;
        p.m_nStepOver = 100;  // the tool's diameter, 6
        p.m_dDownStep = downStep;
        CMsRotAxis rot(p);
        std::unique_ptr<CDbPathGroup> g(rot.GenPath(&meshes.list, &p, t.tool.get()));
        ASSERT_TRUE(g) << label;
        const auto paths = UnitPaths(g.get());
        size_t points = 0, onAxis = 0;
        millkit::ExactCutter::Gouge worst;
        for (const auto& path : paths) {
            points += path.size();
            for (const Vec3& q : path) onAxis += q[1] == 0 && q[2] == 0;
            const auto w = cutter.WorstGouge(t.profile, path, kSampleStep);
            if (w.depth > worst.depth) worst = w;
        }
        ASSERT_GT(points, 10u) << label;
        std::cout << label << ": " << points << " points, " << onAxis << " on the axis, deepest " << worst.depth << "\n";
        EXPECT_EQ(onAxis, 0u) << label << ": points on the axis";
        EXPECT_LE(worst.depth, tol) << label << ": " << worst.depth << " deep at " << At(worst.at) << ", angle "
                                    << std::atan2(worst.at[1], worst.at[2]) * 180 / M_PI << " radius "
                                    << std::hypot(worst.at[1], worst.at[2]);
    }
}

void CheckRotary(int index, const char* pattern, int flags, double x0, double x1, double a0, double a1,
                 double downStep = 1)
{
    const auto& scene = GougeScenes()[size_t(index)];
    CheckRotaryScene(scene.name, milltest::OnTheAxis(scene.mesh), pattern, flags, x0, x1, a0, a1, downStep, 1);
}

void CheckRotary(int index, const milltest::RotaryPattern& p)
{
    CheckRotary(index, p.name, p.flags, p.x0, p.x1, p.a0, p.a1);
}

TEST_P(RotaryGouge, AlongStaysWithinItsLiftingTolerance) { CheckRotary(GetParam(), milltest::RotaryPatterns()[0]); }

TEST_P(RotaryGouge, AlongInLayersStaysWithinItsLiftingTolerance)
{
    // Unwrapped, cut into radial layers 15 apart and wrapped back; the strings of a layer
    // joined nearest end first through lifted moves.
    CheckRotary(GetParam(), "along in layers", CParamRotAxis::kAlong | CParamRotAxis::kZigzag | CParamRotAxis::kUnwrap,
                30, 70, 0, 30, 15);
}

TEST_P(RotaryGouge, AroundStaysWithinItsLiftingTolerance) { CheckRotary(GetParam(), milltest::RotaryPatterns()[1]); }

TEST_P(RotaryGouge, HelixStaysWithinItsLiftingTolerance) { CheckRotary(GetParam(), milltest::RotaryPatterns()[2]); }

INSTANTIATE_TEST_SUITE_P(Scenes, RotaryGouge, ::testing::Range(0, 5), SceneName);

// The stock's minimum radius 0: where the tool meets nothing (beyond the part's ends, at
// angles from which the part lies out of reach) it comes down to the axis, and a point
// written there must still carry the angle at which it was lifted. A plate of two
// triangles at z = 5 over x -10..10, y -5..5 (the tool beside it at radius 0, read back at
// angle 0, would stand 5 inside it), and the scaled scenes, whole turns.
struct AxisRow {
    const char* name;
    const char* pattern;
    int flags;
    double x0, x1;
};

milltest::RotaryScene AxisScene(const std::string& name)
{
    if (name == "plate") {
        millkit::TriMesh plate;
        plate.vertices = {{-10, -5, 5}, {10, -5, 5}, {10, 5, 5}, {-10, 5, 5}};
        plate.triangles = {{0, 1, 2}, {0, 2, 3}};
        return {plate, std::hypot(5.0, 5.0)};
    }
    for (const auto& scene : GougeScenes())
        if (scene.name == name) return milltest::OnTheAxis(scene.mesh);
    ADD_FAILURE() << "no scene " << name;
    return {};
}

class RotaryGougeAtTheAxis : public ::testing::TestWithParam<AxisRow> {
protected:
    void SetUp() override { gNewQVGlobal(); }
    void TearDown() override { widgra::testing::Reset(); }
};

TEST_P(RotaryGougeAtTheAxis, PointsKeepTheirAngleAndStayOutsideThePart)
{
    const AxisRow& row = GetParam();
    CheckRotaryScene(row.name, AxisScene(row.name), row.pattern, row.flags, row.x0, row.x1, 0, 360, 1, 0);
}

const AxisRow kAxisRows[] = {
    {"plate", "around", CParamRotAxis::kAround | CParamRotAxis::kZigzag, -10, 10},
    {"plate", "along", CParamRotAxis::kAlong | CParamRotAxis::kZigzag, -12, 12},
    {"plate", "helix", CParamRotAxis::kHelix, -12, 12},
    {"plate", "along in layers", CParamRotAxis::kAlong | CParamRotAxis::kZigzag | CParamRotAxis::kUnwrap, -12, 12},
    {"Wuson.stl", "around", CParamRotAxis::kAround | CParamRotAxis::kZigzag, 30, 70},
    {"Spider_binary.stl", "along", CParamRotAxis::kAlong | CParamRotAxis::kZigzag, 20, 80},
    {"Wuson.stl", "helix", CParamRotAxis::kHelix, 40, 64},
};

std::string AxisRowName(const ::testing::TestParamInfo<AxisRow>& info)
{
    std::string n = std::string(info.param.name) + "_" + info.param.pattern;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}
INSTANTIATE_TEST_SUITE_P(Rows, RotaryGougeAtTheAxis, ::testing::ValuesIn(kAxisRows), AxisRowName);

}  // namespace

namespace {

// Wuson as it comes (about 2.6 long) under radius 3 tools larger than its ears: narrow
// spikes of the cutter surface where a sharp tip meets the tool between the angular
// samples of circles and turns, and joining moves round the part in steps much shorter
// than their check spacing. Judged as the scaled scenes are.
class RotaryGougeUnscaled : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { gNewQVGlobal(); }
    void TearDown() override { widgra::testing::Reset(); }
};

TEST_P(RotaryGougeUnscaled, WusonStaysWithinTheLiftingTolerance)
{
    struct Row {
        const char* pattern;
        int flags;
    };
    const Row rows[] = {{"around", CParamRotAxis::kAround | CParamRotAxis::kZigzag},
                        {"helix", CParamRotAxis::kHelix},
                        {"along", CParamRotAxis::kAlong | CParamRotAxis::kZigzag}};
    const Row& row = rows[GetParam() / 5];
    const auto tools = GougeTools();
    const auto& t = tools[size_t(GetParam() % 5)];
    millkit::TriMesh raw;
    ASSERT_TRUE(millkit::ReadStl("/usr/share/assimp/models/STL/Wuson.stl", raw));
    const milltest::RotaryScene rs = milltest::OnTheAxis(raw, 0, 0.2);
    const millkit::RotaryCutter cutter(rs.mesh);
    MeshSet meshes({rs.mesh});
    double x0 = 1e300, x1 = -1e300;
    for (const auto& v : rs.mesh.vertices) x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
    const double tol = gGetSurfNCDiscTol();
    {
        const std::string label = std::string(row.pattern) + " / unscaled Wuson / " + t.name;
        CParamRotAxis p;
        p.m_nFlags = row.flags;
        p.m_dXStart = x0 - 1, p.m_dXEnd = x1 + 1;
        p.m_dStartAngle = 0, p.m_dEndAngle = 360;
        p.m_dStockMinRad = 0.1, p.m_dStockMaxRad = rs.partRadius + 1;
        p.m_dPartRadius = rs.partRadius;
        p.m_nStepOver = 20;  // a fifth of the diameter: 1.2 apart
        CMsRotAxis rot(p);
        std::unique_ptr<CDbPathGroup> g(rot.GenPath(&meshes.list, &p, t.tool.get()));
        ASSERT_TRUE(g) << label;
        millkit::ExactCutter::Gouge worst;
        size_t points = 0;
        for (const auto& path : UnitPaths(g.get())) {
            points += path.size();
            const auto w = cutter.WorstGouge(t.profile, path, kSampleStep);
            if (w.depth > worst.depth) worst = w;
        }
        ASSERT_GT(points, 10u) << label;
        std::cout << label << ": deepest " << worst.depth << "\n";
        EXPECT_LE(worst.depth, tol) << label << ": " << worst.depth << " deep at " << At(worst.at) << ", angle "
                                    << std::atan2(worst.at[1], worst.at[2]) * 180 / M_PI << " radius "
                                    << std::hypot(worst.at[1], worst.at[2]);
    }
}

// One pattern and tool per test (they take seconds each).
std::string PatternToolName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const patterns[] = {"Around", "Helix", "Along"};
    static const char* const tools[] = {"Ball", "Flat", "Bull", "Cone", "TaperBall"};
    return std::string(patterns[info.param / 5]) + tools[info.param % 5];
}
INSTANTIATE_TEST_SUITE_P(PatternsAndTools, RotaryGougeUnscaled, ::testing::Range(0, 15), PatternToolName);

}  // namespace
