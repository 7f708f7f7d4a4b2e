// Bad input at the door of every mesh strategy: a mesh with a non-finite vertex, an
// empty mesh and a tool of radius 0 are refused with the strategy's failure return (no
// path); degenerate triangles are milled like the rest of the mesh (a mesh of nothing
// else by its edges).
#include "framework/db/DbPathGroup.h"
#include "framework/looker/QVGlobal.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes3d/GeGroup3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "framework/pathwerk/ParamSrfFinish.h"
#include "framework/pathwerk/ParamSrfRough.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/milling/CheckMesh.h"
#include "toolpath/milling/CreSrfContourPath.h"
#include "toolpath/milling/MillCenter.h"
#include "toolpath/milling/MsFinishRadial.h"
#include "toolpath/milling/MsFinishSweepLine.h"
#include "toolpath/milling/MsProject.h"
#include "toolpath/milling/MsRotAxis.h"
#include "toolpath/milling/MsRoughSweepLine.h"
#include "toolpath/milling/SrfParallelPath.h"
#include "toolpath/milling/tests/MillFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using millkit::TriMesh;
using milltest::MeshSet;

class InputRefusal : public ::testing::Test {
protected:
    void SetUp() override { gNewQVGlobal(); }
    void TearDown() override { widgra::testing::Reset(); }
};

// Gaussian bump of height 3 at the origin, falling by a factor e where x² + y² = 20. For example,
// at (2, 4) the height is 3·e⁻¹ ≈ 1.10. The remaining arguments are passed through to TerrainMesh.
TriMesh Bump()
{
    return millkit::TerrainMesh([](double x, double y) { return 3 * std::exp(-(x * x + y * y) / 20); }, -10, -10, 20, 10);
}

// Rotary machining of the pattern: whether it produced a path.
bool Rotary(CGeMeshList* m, CTool* t, int pattern, int stepOver = 50)
{
    // The along, around or helix pattern goes into m_nFlags. Machining runs from X −8 to 8 over 0
    // to 60 degrees on a part of radius 10 inside stock radii 1 to 12. stepOver defaults to 50 so
    // the table rows can leave it out, while the step-over test passes its own selector.
    CParamRotAxis p;
    p.m_nFlags = pattern;
    p.m_dXStart = -8, p.m_dXEnd = 8, p.m_dStartAngle = 0, p.m_dEndAngle = 60;
    p.m_dStockMinRad = 1, p.m_dStockMaxRad = 12, p.m_dPartRadius = 10;
    p.m_nStepOver = stepOver;
    CMsRotAxis s(p);
    std::unique_ptr<CDbPathGroup> g(s.GenPath(m, &p, t));
    // A null group and a group with no units both count as no path, so a refusal by either route
    // reads as false.
    return g && !g->m_listUnit.IsEmpty();
}

// Parallel finishing or roughing on the tool-centre model: whether it produced a path.
template <class Param>
bool Parallel(CGeMeshList* m, CTool* t)
{
    // The tool-centre model is built before any parameters are set. A null model means the mesh or
    // tool was refused, and that is reported as no path.
    std::unique_ptr<CMillCenter> c(CreateMillCentre(m, t, 0, 0, 0));
    if (!c) return false;
    Param p;
    // Param is either the finishing or the roughing parameter type. The same top height, cut depth
    // and pass step-over are set on both.
    p.m_dTopHeight = 4, p.m_dCutDepth = 5, p.m_dPassStepOver = 2;
    CSrfParallelPath s;
    std::unique_ptr<CDbPathGroup> g(s.CreateParallelPath(c.get(), nullptr, p));
    return g && !g->m_listUnit.IsEmpty();
}

// Each strategy run once: whether it produced a path.
using Strategy = std::function<bool(CGeMeshList*, CTool*)>;
// One named strategy run; the name is only used in the failure message.
struct StrategyRow {
    const char* name;
    Strategy run;
};
// Returns fresh rows on every call. None of the lambdas capture anything, so calling this inside
// the inner loop costs only construction.
std::vector<StrategyRow> Strategies()
{
    return {
        {"raster finishing",
         [](CGeMeshList* m, CTool* t) {
             CParamSrfFinish p;
             p.m_nStepOver = 50;
             CMsFinishSweepLine s(p);
             CGeGroup3d out;
             // The return value of GenPath is not read here: success is judged only by whether the
             // output group gained any geometry.
             s.GenPath(m, nullptr, &p, t, &out);
             return !out.IsEmpty();
         }},
        {"raster roughing",
         [](CGeMeshList* m, CTool* t) {
             CParamSrfRough p;
             p.m_nStepOver = 50;
             p.m_dCutDepth = 3;
             CMsRoughSweepLine s(p);
             CGeGroup3d out;
             s.GenPath(m, nullptr, &p, t, &out);
             return !out.IsEmpty();
         }},
        {"radial",
         [](CGeMeshList* m, CTool* t) {
             CParamSrfFinish p;
             // A full turn at 30-degree steps gives 360 / 30 = 12 radial spokes.
             p.m_emitDef.sweepAngle = 360;
             p.m_emitDef.stepAngle = 30;
             CMsFinishRadial s(p);
             std::unique_ptr<CDbPathGroup> g(s.GenPath(m, nullptr, &p, t));
             return g && !g->m_listUnit.IsEmpty();
         }},
        {"rotary along", [](CGeMeshList* m, CTool* t) { return Rotary(m, t, CParamRotAxis::kAlong); }},
        {"rotary around", [](CGeMeshList* m, CTool* t) { return Rotary(m, t, CParamRotAxis::kAround); }},
        {"rotary helix", [](CGeMeshList* m, CTool* t) { return Rotary(m, t, CParamRotAxis::kHelix); }},
        {"projection",
         [](CGeMeshList* m, CTool* t) {
             CGeGroup3d curves, out;
             // A single straight guide line from (−5, 0, 0) to (5, 0, 0), running across the top
             // of the bump, is projected onto the mesh.
             auto* pl = new CGePolyline3d;
             double pts[2][3] = {{-5, 0, 0}, {5, 0, 0}};
             pl->Create(2, pts);
             curves.m_listCurve.AddTail(pl);
             CMsProject s;
             s.GenPath(m, &curves, {0.001, 1, 0, 0}, t, CString(L"projection"), &out);
             return !out.IsEmpty();
         }},
        {"waterline",
         [](CGeMeshList* m, CTool* t) {
             std::unique_ptr<CMillCenter> c(CreateMillCentre(m, t, 0, 0, 0));
             if (!c) return false;
             CParamSrfFinish p;
             p.m_dTopHeight = 3, p.m_dCutDepth = 4, p.m_dZStep = 1;
             CCreSrfContourPath s;
             std::unique_ptr<CPathGroup> g(s.CreatePathGroup(c.get(), nullptr, p));
             // Waterline success is a group with a non-null head; the rest of the chain is not
             // inspected.
             return g && g->head;
         }},
        {"parallel finishing", [](CGeMeshList* m, CTool* t) { return Parallel<CParamSrfFinish>(m, t); }},
        {"parallel roughing", [](CGeMeshList* m, CTool* t) { return Parallel<CParamSrfRough>(m, t); }},
    };
}

TEST_F(InputRefusal, BadMeshesAndZeroToolsGiveNoPath)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    TriMesh withNaN = Bump();
    // The z of vertex 60 becomes NaN, so Bump must have at least 61 vertices.
    withNaN.vertices[60][2] = nan;
    TriMesh withInf = Bump();
    withInf.vertices[5][0] = inf;
    TriMesh degenerate = Bump();
    // A sliver (three collinear corners) and a point triangle beside the good facets.
    degenerate.vertices.push_back({0, 0, 3});
    // The three added points all lie on the line y = 0, z = 3, so the triangle through them has
    // zero area.
    degenerate.vertices.push_back({1, 0, 3});
    degenerate.vertices.push_back({2, 0, 3});
    // n is counted after the pushes, so n − 3 to n − 1 index the three new points. The second
    // triangle repeats n − 1 three times, making a point triangle.
    const int n = int(degenerate.vertices.size());
    degenerate.triangles.push_back({n - 3, n - 2, n - 1});
    degenerate.triangles.push_back({n - 1, n - 1, n - 1});
    TriMesh degenerateOnly;
    // The same sliver and point triangle with no good facets beside them. The row below still
    // expects a path, milled along their edges.
    degenerateOnly.vertices = {{0, 0, 3}, {1, 0, 3}, {2, 0, 3}};
    degenerateOnly.triangles = {{0, 1, 2}, {2, 2, 2}};
    // The radius-2 ball is the working tool; the two radius-0 tools are the ones every strategy
    // must refuse. SetAidParam is called on each tool before any of them is used.
    CTBall ball(2), zeroBall(0);
    CTCylindrical zeroFlat(0);
    ball.SetAidParam(), zeroBall.SetAidParam(), zeroFlat.SetAidParam();
    struct Row {
        const char* name;
        std::vector<TriMesh> meshes;  // none: an empty list
        CTool* tool;
        bool path;
    };
    const Row rows[] = {
        {"good mesh", {Bump()}, &ball, true},
        {"degenerate triangles", {degenerate}, &ball, true},
        {"NaN vertex", {withNaN}, &ball, false},
        {"infinite vertex beside a good mesh", {Bump(), withInf}, &ball, false},
        {"empty mesh list", {}, &ball, false},
        {"mesh without triangles", {TriMesh{}}, &ball, false},
        {"mesh of degenerate triangles only (its edges are milled)", {degenerateOnly}, &ball, true},
        {"ball of radius 0", {Bump()}, &zeroBall, false},
        {"flat of radius 0", {Bump()}, &zeroFlat, false},
    };
    // Every row is tried with every strategy: 9 rows × 10 strategies = 90 checks. Each failure
    // names both the strategy and the row.
    for (const Row& row : rows)
        for (const StrategyRow& s : Strategies()) {
            // The mesh set is rebuilt for each strategy run, so no run sees what an earlier one
            // left in the list.
            MeshSet meshes(row.meshes);
            EXPECT_EQ(s.run(&meshes.list, row.tool), row.path) << s.name << " / " << row.name;
        }
}

// A step-over selector of 0 or less asks for no step between passes: the strategies that
// read it refuse it with their failure return (no path) instead of taking 1 % of the
// tool's diameter. A sound selector still gives a path.
TEST_F(InputRefusal, StepOverSelectorOfZeroOrLessGivesNoPath)
{
    CTBall ball(2);
    ball.SetAidParam();
    struct Row {
        const char* name;
        std::function<bool(CGeMeshList*, int)> run;
    };
    // Only the five strategies that read m_nStepOver are listed. The rotary rows reuse Rotary with
    // the selector passed through.
    const Row strategies[] = {
        {"raster finishing",
         [&](CGeMeshList* m, int stepOver) {
             CParamSrfFinish p;
             p.m_nStepOver = stepOver;
             CMsFinishSweepLine s(p);
             CGeGroup3d out;
             s.GenPath(m, nullptr, &p, &ball, &out);
             return !out.IsEmpty();
         }},
        {"raster roughing",
         [&](CGeMeshList* m, int stepOver) {
             CParamSrfRough p;
             p.m_nStepOver = stepOver;
             p.m_dCutDepth = 3;
             CMsRoughSweepLine s(p);
             CGeGroup3d out;
             s.GenPath(m, nullptr, &p, &ball, &out);
             return !out.IsEmpty();
         }},
        {"rotary along", [&](CGeMeshList* m, int stepOver) { return Rotary(m, &ball, CParamRotAxis::kAlong, stepOver); }},
        {"rotary around", [&](CGeMeshList* m, int stepOver) { return Rotary(m, &ball, CParamRotAxis::kAround, stepOver); }},
        {"rotary helix", [&](CGeMeshList* m, int stepOver) { return Rotary(m, &ball, CParamRotAxis::kHelix, stepOver); }},
    };
    const struct {
        int stepOver;
        bool path;
    } selectors[] = {{25, true}, {0, false}, {-1, false}, {-100, false}, {std::numeric_limits<int>::min(), false}};
    for (const auto& sel : selectors)
        for (const Row& s : strategies) {
            // A fresh bump for every run, as in the test above.
            MeshSet meshes({Bump()});
            EXPECT_EQ(s.run(&meshes.list, sel.stepOver), sel.path) << s.name << " / step-over selector " << sel.stepOver;
        }
}

TEST_F(InputRefusal, CheckMeshRefusesNonFiniteVertices)
{
    TriMesh m = Bump();
    // The y of vertex 3 becomes NaN. Init must return 0 for this mesh and 1 for an untouched bump.
    // The converted mesh returned by ToGeMesh lives until the end of each full expression, which
    // covers the Init call.
    m.vertices[3][1] = std::numeric_limits<double>::quiet_NaN();
    CCheckMesh check;
    EXPECT_EQ(check.Init(milltest::ToGeMesh(m).get()), 0);
    EXPECT_EQ(check.Init(milltest::ToGeMesh(Bump()).get()), 1);
}

}  // namespace
