// An allowance makes the check model the exact offset of the meshes (their Minkowski
// sum with a ball): the grown tool against the exact cutter's grown tool, drops with an
// allowance against closed forms on the offset of a plane, a needle's apex and a ridge,
// and every strategy with an allowance kept that far from the part, judged in 3D.
#include "framework/db/DbPathGroup.h"
#include "framework/looker/QVGlobal.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes3d/GeGroup3d.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/milling/CheckModel.h"
#include "toolpath/milling/GrownTool.h"
#include "toolpath/milling/MillGen.h"
#include "toolpath/milling/MsFinishRadial.h"
#include "toolpath/milling/MsFinishSweepLine.h"
#include "toolpath/milling/MsRotAxis.h"
#include "toolpath/milling/MsRoughSweepLine.h"
#include "testing/RotaryCutter.h"
#include "toolpath/milling/tests/GougeScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using millkit::ToolProfileOracle;
using millkit::TriMesh;
using millkit::Vec3;
using milltest::At;

constexpr double kNoHeight = -1e12;

struct KindRow {
    std::string name;
    std::shared_ptr<CTool> tool;
    ToolProfileOracle profile;
};

// Radius 3 tools of every kind, a drill, a taper ball cut short and one so narrow that
// its rim cuts its tip ball.
std::vector<KindRow> Kinds()
{
    auto cut = std::make_shared<CTTaperBall>(6, 1, 10);
    cut->SetCutDepth(8);
    std::vector<KindRow> rows = {
        {"ball", std::make_shared<CTBall>(6), ToolProfileOracle::MakeBall(6)},
        {"flat", std::make_shared<CTCylindrical>(6), ToolProfileOracle::MakeFlat(6)},
        {"drill", std::make_shared<CTDrill>(6), ToolProfileOracle::MakeFlat(6)},
        {"bull", std::make_shared<CTBull>(6, 1), ToolProfileOracle::MakeBull(6, 1)},
        {"cone", std::make_shared<CTConnic>(6, 30), ToolProfileOracle::MakeCone(6, 30)},
        {"taper ball", std::make_shared<CTTaperBall>(6, 1, 10), ToolProfileOracle::MakeTaperBall(6, 1, 10)},
        {"taper ball cut at 8", cut, ToolProfileOracle::MakeTaperBall(6, 1, 10, 8)},
        {"taper ball with its rim on the tip ball", std::make_shared<CTTaperBall>(1.5, 1, 10),
         ToolProfileOracle::MakeTaperBall(1.5, 1, 10)},
    };
    for (auto& r : rows) r.tool->SetAidParam();
    return rows;
}

double HalfAngle(const ToolProfileOracle& t) { return t.halfAngleDeg * std::numbers::pi / 180; }

TEST(Allowance, GrownToolIsTheToolGrownByTheAllowance)
{
    for (const KindRow& k : Kinds())
        for (double a : {0.5, 2.0}) {
            const std::string label = k.name + ", a " + std::to_string(a);
            const std::unique_ptr<CTool> grown = GrownTool(k.tool.get(), a);
            ASSERT_TRUE(grown) << label;
            const double reach = k.profile.Reach();
            EXPECT_NEAR(grown->Shape().reach, reach + a, 1e-12) << label;
            // The exact grown tool: the union of the exact cutter's pieces. Up to the
            // rim, where the profile turns vertical and a rounding of the radius by 1e-16
            // moves the height by 1e-8.
            const auto pieces = millkit::GrowTool(k.profile, a);
            for (int i = 0; i < 2000; ++i) {
                const double d = (reach + a) * i / 2000;
                double exact = std::numeric_limits<double>::infinity();
                for (const auto& p : pieces)
                    if (d <= p.tool.Reach() + 1e-12) exact = std::min(exact, p.tool.Height(d) + p.lift);
                // Heights above the tool's own tip: the grown tip lies a below it.
                EXPECT_NEAR(grown->GetRadInHeight(d) - a, exact, 1e-12) << label << " at radius " << d;
                // On a rounded rim (steeper than the side) the radius comes back from the height.
                const ToolShape& g = grown->Shape();
                if (g.rimRad > 0 && d > g.rimStart) {
                    EXPECT_NEAR(g.RadiusAt(g.Height(d)), d, 1e-9) << label << " at radius " << d;
                }
            }
        }
    CTBall ball(6);
    for (double a : {-0.5, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(GrownTool(&ball, a), nullptr) << "allowance " << a;
    EXPECT_EQ(GrownTool(nullptr, 1), nullptr);
}

// CL height of the tool touching, from above, a ball of radius a centred H high at XY
// distance d from the tool's axis: the offset of a point, and in the plane across a
// level line the offset of that line. The contact lies in the meridian plane through
// the centre; piece by piece of the profile (tip ball, side, rim) where its normal
// points at the centre.
double OnPointOffset(const ToolProfileOracle& t, double d, double H, double a)
{
    const double R = t.Reach();
    if (d > R + a) return kNoHeight;
    switch (t.kind) {
        case ToolProfileOracle::Ball:
            return H + std::sqrt((R + a) * (R + a) - d * d) - R;
        case ToolProfileOracle::Flat:
            return d <= R ? H + a : H + std::sqrt(a * a - (d - R) * (d - R));
        case ToolProfileOracle::Bull: {
            const double f = R - t.corner, c = t.corner;
            return d <= f ? H + a : H + std::sqrt((c + a) * (c + a) - (d - f) * (d - f)) - c;
        }
        case ToolProfileOracle::Cone:
        case ToolProfileOracle::TaperBall: {
            const double al = HalfAngle(t), rb = t.kind == ToolProfileOracle::Cone ? 0.0 : t.tipRad;
            // The tip ball up to where its normal is the side's, or the rim's when the rim cuts it.
            const double ballEnd = R < rb * std::cos(al) ? R / rb : std::cos(al);
            if (d <= (rb + a) * ballEnd) return H + std::sqrt((rb + a) * (rb + a) - d * d) - rb;
            // The side lies rb from the tip ball's centre along its normal (cos, -sin).
            if (d <= R + a * ballEnd) return H - rb - (d * std::cos(al) - rb - a) / std::sin(al);
            return H - t.Height(R) + std::sqrt(a * a - (d - R) * (d - R));
        }
    }
    return kNoHeight;
}

TriMesh Plate(double half)
{
    TriMesh m;
    m.vertices = {{-half, -half, 0}, {half, -half, 0}, {-half, half, 0}, {half, half, 0}};
    m.triangles = {{0, 1, 3}, {0, 3, 2}};
    return m;
}

// A square needle with its apex at (0, 0, 20) standing on a plate: its sides, 40 in
// height to 1 across, are steeper than any contact the rows reach, so near the apex
// the offset is the apex's ball.
TriMesh NeedleOnPlate()
{
    TriMesh m = Plate(30);
    const int b = int(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}, {0, 0, 20}});
    for (int i = 0; i < 4; ++i) m.triangles.push_back({b + i, b + (i + 1) % 4, b + 4});
    return m;
}

// A ridge along Y at x = 0, 20 high, with sides as steep as the needle's.
TriMesh Ridge()
{
    TriMesh m;
    m.vertices = {{-0.5, -20, 0}, {0, -20, 20}, {0.5, -20, 0}, {-0.5, 20, 0}, {0, 20, 20}, {0.5, 20, 0}};
    m.triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    return m;
}

// The model's drop at (x, 0) with the allowance: planar models lift a point, turned
// models through the rotary lift at their starting angle.
double ModelDrop(const TriMesh& mesh, CTool& tool, double a, bool rotary, double x)
{
    milltest::MeshSet meshes({mesh});
    CMillGen gen;
    EXPECT_EQ(rotary ? gen.BuildRotaryCheckModel(&meshes.list, a) : gen.BuildCheckModel(&meshes.list, a), 1);
    CCheckModel& m = *gen.model;
    m.SetTool(&tool);
    if (rotary) {
        CNcPoint p(x, 0, -100);
        m.DefineRHeight(p);
        return p.z;
    }
    m.Mark_Box2D(BOX2<double>(-100, -100, 100, 100));
    double p[3] = {x, 0, -100};
    m.LiftZ(p);
    return p[2];
}

TEST(Allowance, DropIsTheDropOnTheExactOffset)
{
    // A gentle plane, and one steeper than every tool's side: the rim takes the contact.
    const double c = 1, grads[][2] = {{0.25, 0.125}, {8, -1}};
    std::vector<TriMesh> planes;
    for (const auto& g : grads) {
        planes.push_back(Plate(16));
        for (auto& v : planes.back().vertices) v[2] = g[0] * v[0] + g[1] * v[1] + c;
    }
    const TriMesh needle = NeedleOnPlate(), ridge = Ridge();
    for (const KindRow& k : Kinds())
        for (double a : {0.5, 2.0})
            for (bool rotary : {false, true}) {
                const std::string label = k.name + ", a " + std::to_string(a) + (rotary ? ", rotary" : "");
                // The plane moves along its normal by a.
                for (size_t i = 0; i < planes.size(); ++i)
                    for (double x : {-4.3, 0.0, 2.9}) {
                        const double gx = grads[i][0], gy = grads[i][1];
                        const double expect = k.profile.PlaneDrop(gx, gy, c + a * std::sqrt(1 + gx * gx + gy * gy), x, 0);
                        EXPECT_NEAR(ModelDrop(planes[i], *k.tool, a, rotary, x), expect, 1e-9 * (1 + std::fabs(expect)))
                            << label << ", plane " << gx << ", " << gy << " at x " << x;
                    }
                // The needle's apex and the ridge grow into a ball and a cylinder of radius a;
                // far from the needle the tool rests on the plate's offset.
                const double reach = k.profile.Reach();
                EXPECT_NEAR(ModelDrop(needle, *k.tool, a, rotary, 12), a, 1e-9) << label << ", plate";
                for (double f : {0.0, 0.3, 0.6, 0.85, 0.97}) {
                    const double d = f * (reach + a), expect = OnPointOffset(k.profile, d, 20, a);
                    for (const auto& [what, mesh] : {std::pair{"needle", &needle}, std::pair{"ridge", &ridge}}) {
                        EXPECT_NEAR(ModelDrop(*mesh, *k.tool, a, rotary, d), expect, 1e-9)
                            << label << ", " << what << " at " << d;
                    }
                }
            }
}

TEST(Allowance, BuildRefusesANonFiniteAllowance)
{
    milltest::MeshSet meshes({Plate(5)});
    for (bool rotary : {false, true})
        for (double a : {std::nan(""), std::numeric_limits<double>::infinity()}) {
            CMillGen gen;
            EXPECT_EQ(rotary ? gen.BuildRotaryCheckModel(&meshes.list, a) : gen.BuildCheckModel(&meshes.list, a), 0)
                << a << (rotary ? " rotary" : "");
        }
}

// Every strategy with an allowance, per scene, allowance and tool: no point of a path lies
// nearer to the part than the allowance less the strategy's tolerance, in 3D, vertices
// and the segments between them sampled every kStep (roughing, at 0.1, every 0.05).
struct GougeCase {
    int scene;  // index into GougeScenes
    double allowance;
    int tool;  // index into GougeTools
};

// Named by their fields (not their bytes, padding included) in the test list.
void PrintTo(const GougeCase& c, std::ostream* os)
{
    *os << "scene " << c.scene << ", allowance " << c.allowance << ", tool " << c.tool;
}

class AllowanceGouge : public ::testing::TestWithParam<GougeCase> {
protected:
    void SetUp() override { gNewQVGlobal(); }
    void TearDown() override { widgra::testing::Reset(); }
};

constexpr double kStep = 0.02;

// Certified: allowance less the clearance bounded between samples every twice the
// tolerance (ExactCutter::BoundApproach); else the nearest of samples every `step`.
template <class Run>
void CheckClearance(const GougeCase& c, bool certified, const char* strategy, double tol, Run run, double step = kStep)
{
    const auto& scene = milltest::GougeScenes()[size_t(c.scene)];
    const millkit::ExactCutter cutter(scene.mesh);
    milltest::MeshSet meshes({scene.mesh});
    const auto tools = milltest::GougeTools();
    {
        const auto& t = tools[size_t(c.tool)];
        const std::string label = std::string(strategy) + " / " + scene.name + " / " + t.name + " / allowance " +
                                  std::to_string(c.allowance);
        const auto paths = run(meshes, *t.tool, c.allowance);
        size_t points = 0;
        double nearest = c.allowance;
        Vec3 at{0, 0, 0};
        for (const auto& p : paths) {
            points += p.size();
            if (certified) {
                const auto b = cutter.BoundApproach(t.profile, p, c.allowance, tol, 2 * tol);
                if (c.allowance - b.bound < nearest) nearest = c.allowance - b.bound, at = b.at;
            } else {
                const auto n = cutter.NearestApproach(t.profile, p, step, c.allowance);
                if (n.clearance < nearest) nearest = n.clearance, at = n.at;
            }
        }
        ASSERT_GT(points, 10u) << label;
        EXPECT_GE(nearest, c.allowance - tol) << label << ": " << nearest << " from the part at " << At(at);
        std::cout << label << (certified ? ": certified nearest " : ": nearest ") << nearest << "\n";
    }
}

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

void RasterFinishing(const GougeCase& c, bool certified)
{
    CheckClearance(c, certified, "raster finishing", 0.005, [](milltest::MeshSet& meshes, CTool& tool, double a) {
        CParamSrfFinish p;
        p.m_nStepOver = 300;  // clamped to the diameter: 6 apart
        p.m_dAllowance = a;
        CMsFinishSweepLine finish(p);
        CGeGroup3d out;
        finish.GenPath(&meshes.list, nullptr, &p, &tool, &out);
        return milltest::Paths(out);
    });
}

void RasterRoughing(const GougeCase& c, bool certified)
{
    CheckClearance(c, certified, "raster roughing", 0.1, [](milltest::MeshSet& meshes, CTool& tool, double a) {
        CParamSrfRough p;
        p.m_nStepOver = 300;
        p.m_dCutDepth = 100;
        p.m_dDownStep = 20;
        p.m_dAllowance = a;
        CMsRoughSweepLine rough(p);
        CGeGroup3d out;
        rough.GenPath(&meshes.list, nullptr, &p, &tool, &out);
        return milltest::Paths(out);
    }, 0.05);
}

void RadialFinishing(const GougeCase& c, bool certified)
{
    CheckClearance(c, certified, "radial finishing", gGetSurfNCDiscTol(), [](milltest::MeshSet& meshes, CTool& tool, double a) {
        CParamSrfFinish p;
        p.m_emitDef.centre[0] = 50, p.m_emitDef.centre[1] = 50;
        p.m_emitDef.sweepAngle = 360;
        p.m_emitDef.stepAngle = 20;
        p.m_dAllowance = a;
        CMsFinishRadial radial(p);
        std::unique_ptr<CDbPathGroup> g(radial.GenPath(&meshes.list, nullptr, &p, &tool));
        return UnitPaths(g.get());
    });
}

TEST_P(AllowanceGouge, RasterFinishingKeepsTheAllowance) { RasterFinishing(GetParam(), false); }
TEST_P(AllowanceGouge, RasterRoughingKeepsTheAllowance) { RasterRoughing(GetParam(), false); }
TEST_P(AllowanceGouge, RadialFinishingKeepsTheAllowance) { RadialFinishing(GetParam(), false); }

// The same paths certified between their samples: minutes each.
class AllowanceGougeLong : public AllowanceGouge {};
TEST_P(AllowanceGougeLong, RasterFinishingKeepsTheAllowance) { RasterFinishing(GetParam(), true); }
TEST_P(AllowanceGougeLong, RasterRoughingKeepsTheAllowance) { RasterRoughing(GetParam(), true); }
TEST_P(AllowanceGougeLong, RadialFinishingKeepsTheAllowance) { RadialFinishing(GetParam(), true); }

const char* const kSceneNames[] = {"Terrain", "HemisphereOnPlate", "CylinderOnPlate", "Spider", "Wuson"};
const char* const kToolNames[] = {"Ball", "Flat", "Bull", "Cone", "TaperBall"};

std::string CaseName(const ::testing::TestParamInfo<GougeCase>& info)
{
    return std::string(kSceneNames[info.param.scene]) + (info.param.allowance < 1 ? "Half" : "Two") +
           kToolNames[info.param.tool];
}

// Every scene at allowances 0.5 and 2 with every tool, one test each.
std::vector<GougeCase> Cases()
{
    std::vector<GougeCase> out;
    for (int scene = 0; scene < 5; ++scene)
        for (double a : {0.5, 2.0})
            for (int tool = 0; tool < 5; ++tool)
                out.push_back({scene, a, tool});
    return out;
}
INSTANTIATE_TEST_SUITE_P(Scenes, AllowanceGouge, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Scenes, AllowanceGougeLong, ::testing::ValuesIn(Cases()), CaseName);

// Rotary paths with an allowance, per scene placed on the axis (milltest::OnTheAxis),
// pattern, allowance and tool: no sample of the paths comes nearer to the part than the
// allowance less the lifting tolerance, in 3D with the tool's axis radial from X
// (testing/RotaryCutter.h). Judged at the samples only: as the tip turns about X the
// tool's far parts move farther than the tip, so the clearance has no bound between
// samples from the tip's path alone.
struct RotaryCase {
    int scene;
    int pattern;  // index into RotaryPatterns
    double allowance;
    int tool;
};

void PrintTo(const RotaryCase& c, std::ostream* os)
{
    *os << "scene " << c.scene << ", pattern " << c.pattern << ", allowance " << c.allowance << ", tool " << c.tool;
}

class RotaryAllowanceGouge : public ::testing::TestWithParam<RotaryCase> {
protected:
    void SetUp() override { gNewQVGlobal(); }
    void TearDown() override { widgra::testing::Reset(); }
};

void RotaryKeepsTheAllowance(const RotaryCase& c, double step)
{
    const auto& scene = milltest::GougeScenes()[size_t(c.scene)];
    const milltest::RotaryScene rs = milltest::OnTheAxis(scene.mesh);
    const millkit::RotaryCutter cutter(rs.mesh);
    milltest::MeshSet meshes({rs.mesh});
    const milltest::RotaryPattern& pattern = milltest::RotaryPatterns()[size_t(c.pattern)];
    const auto tools = milltest::GougeTools();
    const auto& t = tools[size_t(c.tool)];
    const std::string label = std::string(pattern.name) + " / " + scene.name + " / " + t.name + " / allowance " +
                              std::to_string(c.allowance);
    CParamRotAxis p;
    p.m_nFlags = pattern.flags;
    p.m_dXStart = pattern.x0, p.m_dXEnd = pattern.x1;
    p.m_dStartAngle = pattern.a0, p.m_dEndAngle = pattern.a1;
    p.m_dStockMinRad = 1, p.m_dStockMaxRad = rs.partRadius + 5;
    p.m_dPartRadius = rs.partRadius;
    p.m_nStepOver = 100;  // the tool's diameter, 6
    p.m_dAllowance = c.allowance;
    CMsRotAxis rot(p);
    std::unique_ptr<CDbPathGroup> g(rot.GenPath(&meshes.list, &p, t.tool.get()));
    ASSERT_TRUE(g) << label;
    const double tol = gGetSurfNCDiscTol();
    size_t points = 0;
    double nearest = c.allowance;
    Vec3 at{0, 0, 0};
    for (const auto& path : UnitPaths(g.get())) {
        points += path.size();
        const auto n = cutter.NearestApproach(t.profile, path, step, c.allowance);
        if (n.clearance < nearest) nearest = n.clearance, at = n.at;
    }
    ASSERT_GT(points, 10u) << label;
    EXPECT_GE(nearest, c.allowance - tol) << label << ": " << nearest << " from the part at " << At(at) << ", angle "
                                          << std::atan2(at[1], at[2]) * 180 / std::numbers::pi;
    std::cout << label << ": nearest " << nearest << "\n";
}

// Samples every kStep along the paths.
TEST_P(RotaryAllowanceGouge, KeepsTheAllowance) { RotaryKeepsTheAllowance(GetParam(), kStep); }

// Samples four times as dense.
class RotaryAllowanceGougeLong : public RotaryAllowanceGouge {};
TEST_P(RotaryAllowanceGougeLong, KeepsTheAllowance) { RotaryKeepsTheAllowance(GetParam(), kStep / 4); }

std::string RotaryCaseName(const ::testing::TestParamInfo<RotaryCase>& info)
{
    static const char* const patterns[] = {"Along", "Around", "Helix"};
    return std::string(kSceneNames[info.param.scene]) + patterns[info.param.pattern] +
           (info.param.allowance < 1 ? "Half" : "Two") + kToolNames[info.param.tool];
}

// Every scene, pattern, allowance (0.5 and 2) and tool, one test each. The default run
// takes every scene, pattern and tool once, the allowance alternating between them, so
// both allowances meet every scene, pattern and tool; the long run takes them all.
std::vector<RotaryCase> RotaryCases(bool all)
{
    std::vector<RotaryCase> out;
    for (int scene = 0; scene < 5; ++scene)
        for (int pattern = 0; pattern < 3; ++pattern)
            for (double a : {0.5, 2.0})
                for (int tool = 0; tool < 5; ++tool)
                    if (all || ((scene + pattern + tool) % 2 == 0) == (a < 1))
                        out.push_back({scene, pattern, a, tool});
    return out;
}
INSTANTIATE_TEST_SUITE_P(Scenes, RotaryAllowanceGouge, ::testing::ValuesIn(RotaryCases(false)), RotaryCaseName);
INSTANTIATE_TEST_SUITE_P(Scenes, RotaryAllowanceGougeLong, ::testing::ValuesIn(RotaryCases(true)), RotaryCaseName);

}  // namespace
