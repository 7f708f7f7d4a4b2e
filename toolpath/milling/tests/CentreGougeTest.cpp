// Paths made on the tool-centre model against the exact cutter: no point of a waterline
// (inside a machining boundary or not), parallel finishing or roughing or flat-area path,
// the moves between them included, lies deeper in the meshes than the finishing tolerance (0.01), measured in 3D, for every tool
// kind on analytic and scanned meshes, certified between the oracle's samples; the long
// suite does so on twice the levels and half the step-over.
#include "framework/looker/Tool.h"
#include "framework/pathwerk/ParamSrfFinish.h"
#include "framework/pathwerk/ParamSrfRough.h"
#include "geometry/shapes2d/GeRegion.h"
#include "testing/ExactCutter.h"
#include "testing/FloorScenes.h"
#include "testing/PathOracle.h"
#include "testing/StlReader.h"
#include "testing/ZMap.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/milling/CentrePaths.h"
#include "toolpath/milling/CreSrfContourPath.h"
#include "toolpath/milling/SrfParallelPath.h"
#include "toolpath/milling/tests/CentreFixtures.h"
#include "toolpath/milling/tests/GougeScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using millkit::TriMesh;
using millkit::Vec3;

constexpr double kFinishTol = 0.01;  // the finishing tolerance of the strategies
constexpr double kSampleStep = 0.1;  // the oracle's first samples along every move (then halved where needed)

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

millkit::TriMesh VideoPart()
{
    millkit::TriMesh m;
    std::string error;
    EXPECT_TRUE(millkit::ReadStl("/usr/share/opencascade/data/stl/video_part.stl", m, &error)) << error;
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
    else if (name == "video part")  // Open CASCADE's sample part: floors with blocks standing on them
        m = {milltest::ScaledTo100(VideoPart())};
    else
        m = {milltest::ScannedUpright(name)};
    for (TriMesh& t : m)
        t = milltest::RoundToFloat(t);
    // Few levels and passes, for the oracle's time: the contours of the terrain and of the
    // scanned models are long.
    const bool analytic = name == "hemisphere on a plate" || name == "cylinder on a plate";
    return {name, m, analytic ? 3 : 2, 12};
}

// The points of the group's combines, each combine one chain of moves.
std::vector<std::vector<Vec3>> Chains(const CPathGroup& g)
{
    std::vector<std::vector<Vec3>> out;
    for (const CPathCombine* c = g.head; c; c = c->next) {
        std::vector<Vec3> chain;
        for (const CPathEntity* e = c->head; e; e = e->next)
            for (const pathtest::P3& q : pathtest::Chain(*e, 64))
                if (chain.empty() || chain.back() != q)
                    chain.push_back(q);
        out.push_back(std::move(chain));
    }
    return out;
}

// The depth of every combine of the group in the meshes, each combine as one chain of
// moves: a certified bound (ExactCutter::BoundDepth), settled against the finishing
// tolerance from samples every `step`: between samples the depth is 1-Lipschitz, and an
// interval whose bound exceeds the tolerance is halved until it settles, so no point deeper
// than the tolerance can lie between the samples.
millkit::ExactCutter::DepthBound Deepest(const millkit::ExactCutter& cutter, const millkit::ToolProfileOracle& tool,
                                         const CPathGroup& g, double step, size_t* points)
{
    millkit::ExactCutter::DepthBound worst;
    for (const auto& chain : Chains(g)) {
        const millkit::ExactCutter::DepthBound w = cutter.BoundDepth(tool, chain, kFinishTol, step);
        *points += w.samples;
        worst.depth = std::max(worst.depth, w.depth);
        if (w.bound > worst.bound)
            worst.bound = w.bound, worst.at = w.at;
    }
    return worst;
}

// Every tool on the scene; the tool-centre strategies below the scene's top (clearance
// height), every point of their paths at or under it. Flat areas pocket the level parts
// (the plates), with boundary records of every mesh.
void CheckScene(const std::string& name, const std::string& strategy, bool dense = false)
{
    Scene s = MakeScene(name);
    if (dense)
        s.levels *= 2, s.stepOver /= 2;
    const bool flat = strategy == "flat areas";
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const TriMesh& m : s.meshes)
        for (const Vec3& v : m.vertices)
            for (size_t k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    if (flat) {
        // A level plate beside the part at a third of its height, reaching 1 into its box:
        // where the part rises within the tool's reach of the plate, the plate is overhung.
        s.meshes.push_back(milltest::RoundToFloat(Plate(hi[0] - 1, lo[1], hi[0] + 20, hi[1], lo[2] + (hi[2] - lo[2]) / 3)));
    }
    const millkit::ExactCutter cutter(Merged(s.meshes));
    double zlo = 1e300, zhi = -1e300;
    for (const Vec3& v : cutter.Mesh().vertices)
        zlo = std::min(zlo, v[2]), zhi = std::max(zhi, v[2]);
    for (const ToolCase& t : Tools()) {
        const milltest::Built b = milltest::Build(s.meshes, t.tool.get(), flat ? 1 : 0);
        ASSERT_TRUE(b.model) << s.name << " " << t.name;
        {
            const std::string label = s.name + ", " + t.name + ", " + strategy;
            std::unique_ptr<CPathGroup> g;
            double top = zhi;
            if (strategy == "waterline" || strategy == "bounded waterline" || flat) {
                CParamSrfFinish p;
                p.m_dTopHeight = zhi;
                p.m_dCutDepth = zhi - zlo;
                p.m_dZStep = (zhi - zlo) / s.levels;
                p.m_nStartCorner = 4;
                CCreSrfContourPath path;
                if (flat) {
                    p.m_dTopHeight = top = zhi + 1;
                    p.m_dCutDepth = zhi - zlo + 2;
                    p.m_nPlaneMode = srffinish::kPlaneLinear;
                    p.m_planeLinear.step = 2;
                    p.m_planeLinear.flags = cutdef::kZigzag;
                    g = std::make_unique<CPathGroup>(302);
                    ASSERT_EQ(path.CreateFlatSurfPath(b.model.get(), p, *g), 1) << label;
                } else if (strategy == "bounded waterline") {
                    // A rectangle from the middle of the meshes' extent past its corner
                    // (xmax, ymin): the contours are cut where it crosses them and follow it.
                    const double w = hi[0] - lo[0], h = hi[1] - lo[1];
                    CCreSrfContourPath::RegionList regions;
                    regions.AddTail(new CGeRegion(BOX2<double>(lo[0] + 0.4 * w, lo[1] - 10, hi[0] + 10, lo[1] + 0.6 * h)));
                    regions.GetHead()->CalcBox2d();
                    g.reset(path.CreatePathGroup(b.model.get(), &regions, p));
                    while (!regions.IsEmpty())
                        delete regions.RemoveHead();
                    // Every move at one height under the top (the contours and the moves
                    // along a level) stays inside the boundary, within the tolerance.
                    ASSERT_TRUE(g) << label;
                    size_t level = 0;
                    double outside = 0;
                    for (const CPathCombine* c = g->head; c; c = c->next)
                        for (const CPathEntity* e = c->head; e; e = e->next) {
                            const auto pts = pathtest::Chain(*e, 64);
                            const bool flatMove = std::all_of(pts.begin(), pts.end(), [&](const pathtest::P3& q) {
                                return q[2] == pts.front()[2] && q[2] < top - 1e-6;
                            });
                            if (!flatMove)
                                continue;
                            for (const pathtest::P3& q : pts) {
                                ++level;
                                const double in = std::min({q[0] - (lo[0] + 0.4 * w), q[1] - (lo[1] - 10),
                                                            hi[0] + 10 - q[0], lo[1] + 0.6 * h - q[1]});
                                outside = std::max(outside, -in);
                            }
                        }
                    EXPECT_GT(level, 100u) << label;
                    EXPECT_LE(outside, kFinishTol) << label << ": a level move outside the boundary";
                } else {
                    g.reset(path.CreatePathGroup(b.model.get(), nullptr, p));
                }
            } else if (strategy == "parallel roughing") {
                CParamSrfRough p;
                p.m_dTopHeight = zhi;
                p.m_dCutDepth = zhi - zlo + 1;
                p.m_dPassStepOver = s.stepOver;
                p.m_dPassAngle = 30;
                CSrfParallelPath path;
                g.reset(path.CreatePathGroup(b.model.get(), nullptr, CSrfParallelPath::RoughSettings(p), nullptr));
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
            double highest = -1e300;
            for (const auto& c : Chains(*g))
                for (const Vec3& q : c)
                    highest = std::max(highest, q[2]);
            const auto w = Deepest(cutter, t.oracle, *g, dense ? 2 * kFinishTol : kSampleStep, &points);
            EXPECT_GT(points, 500u) << label;
            EXPECT_LE(highest, top + 1e-9) << label;
            std::cout << label << ": deepest " << w.depth << ", bound " << w.bound << "\n";
            EXPECT_LE(w.bound, kFinishTol) << label << " at " << w.at[0] << ", " << w.at[1] << ", " << w.at[2]
                                           << " (deepest point met " << w.depth << ")";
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

// A closed block [x0, x1] x [y0, y1] x [0, h] without its bottom, facing out.
TriMesh Block(double x0, double y0, double x1, double y1, double h)
{
    TriMesh m;
    m.vertices = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}};
    m.triangles = {{4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                   {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    return m;
}

// A thin upright needle on z = 0 with its apex at (x, y, h): three faces from a base of
// radius 0.01 (a lone raised point for any tool wider than it).
TriMesh Needle(double x, double y, double h)
{
    TriMesh m;
    for (int k = 0; k < 3; ++k)
        m.vertices.push_back({x + 0.01 * std::cos(2.0944 * k), y + 0.01 * std::sin(2.0944 * k), 0});
    m.vertices.push_back({x, y, h});
    m.triangles = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    return m;
}

// The deepest point of the chains: moves that pass within `radius` of (x, y) in XY
// sampled every `fine`, the others every `coarse`.
millkit::ExactCutter::Gouge DeepestNear(const millkit::ExactCutter& cutter, const millkit::ToolProfileOracle& tool,
                                        const std::vector<std::vector<Vec3>>& chains, double x, double y, double radius,
                                        double fine, double coarse)
{
    millkit::ExactCutter::Gouge worst;
    for (const auto& c : chains)
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            const Vec3 &a = c[i], &b = c[i + 1];
            const double ux = b[0] - a[0], uy = b[1] - a[1], uu = ux * ux + uy * uy;
            const double t = uu > 0 ? std::clamp(((x - a[0]) * ux + (y - a[1]) * uy) / uu, 0.0, 1.0) : 0.0;
            const bool near = std::hypot(a[0] + t * ux - x, a[1] + t * uy - y) <= radius;
            const auto w = cutter.WorstGouge(tool, {a, b}, near ? fine : coarse);
            worst.samples += w.samples;
            if (w.depth > worst.depth)
                worst.depth = w.depth, worst.at = w.at;
        }
    return worst;
}

// A lone spike beside a straight move, at XY distance d = R - delta from it: over it the
// cutter surface along the move is narrow (for a ball a circle of radius sqrt(R^2 - d^2),
// for a flat end a plateau as wide), and can stand between the checks along the move.
// Parallel finishing passes y = const beside a needle on a plate, and waterline levels
// along a block's wall with a needle beside the wall's contour, at levels where the
// needle's reach just crosses the contour, for every tool kind; the needle at several
// phases along the move. Every move within the tool's reach of the needle is judged in 3D
// by the exact cutter, sampled every 0.001 (it misses at most 0.0005 between its samples),
// against the finishing tolerance. The representative row (the needle nearest the reach,
// phase 0) runs by default; the other distances and phases are the long check.
void SpikeBesideAMove(bool parallel, bool representative)
{
    constexpr double kJudgeStep = 0.001;
    constexpr double kFarStep = 0.05;  // moves farther from the needle: the plate and the wall
    const double deltas[] = {0.001, 0.02};
    const double phases[] = {0, 0.111};
    const double spike = 5;  // the needle's height in the parallel scene
    for (const ToolCase& t : Tools()) {
        const double reach = t.oracle.Reach();
        // Parallel: the pass nearest y = 8 on a plate with the needle there gives the line
        // (the needle changes only the model's height, not where the passes lie).
        const TriMesh plate = Plate(0, 0, 16, 16, 0);
        CSrfParallelPath::Settings ps;
        ps.top = spike + 1;
        ps.depth = spike + 2;
        ps.stepOver = 4;
        ps.options = srffinish::kZigZag;
        double passY = 0;
        if (parallel) {
            const milltest::Built b = milltest::Build({milltest::RoundToFloat(plate), milltest::RoundToFloat(Needle(8, 8, spike))},
                                                      t.tool.get());
            ASSERT_TRUE(b.model) << t.name;
            CSrfParallelPath path;
            std::unique_ptr<CPathGroup> g(path.CreatePathGroup(b.model.get(), nullptr, ps, nullptr));
            ASSERT_TRUE(g) << t.name;
            double best = 1e300;
            for (const auto& c : Chains(*g))
                for (const Vec3& q : c)
                    if (std::fabs(q[1] - 8) < std::fabs(best - 8))
                        best = q[1];
            passY = best;
        }
        for (double delta : deltas)
            for (double phase : phases) {
                if ((delta == deltas[0] && phase == phases[0]) != representative)
                    continue;
                const std::string label = std::string(t.name) + ", delta " + std::to_string(delta) + ", phase " +
                                          std::to_string(phase);
                if (parallel) {
                    const Vec3 needle = {7 + phase, passY + reach - delta, spike};
                    const std::vector<TriMesh> meshes = {milltest::RoundToFloat(plate),
                                                         milltest::RoundToFloat(Needle(needle[0], needle[1], spike))};
                    const millkit::ExactCutter cutter(Merged(meshes));
                    const milltest::Built b = milltest::Build(meshes, t.tool.get());
                    ASSERT_TRUE(b.model) << label;
                    CSrfParallelPath path;
                    std::unique_ptr<CPathGroup> g(path.CreatePathGroup(b.model.get(), nullptr, ps, nullptr));
                    ASSERT_TRUE(g) << label << ", parallel";
                    const auto w = DeepestNear(cutter, t.oracle, Chains(*g), needle[0], needle[1], reach + 0.05, kJudgeStep, kFarStep);
                    EXPECT_GT(w.samples, 1000u) << label << ", parallel";
                    EXPECT_LE(w.depth, kFinishTol) << label << ", parallel at " << milltest::At(w.at);
                } else {
                    // The wall's contour lies at y = 9 + reach, the needle d beyond it; levels
                    // from just above to just below the height at which the needle's reach at
                    // d begins. The block stands above the tool's rim at every level, so the
                    // wall's contour runs straight.
                    const double d = reach - delta, apex = t.oracle.Height(d) + 2;
                    const Vec3 needle = {12 + phase, 9 + reach + d, apex};
                    const std::vector<TriMesh> meshes = {
                        milltest::RoundToFloat(Plate(0, 0, 24, 24, 0)),
                        milltest::RoundToFloat(Block(6, 3, 18, 9, apex + t.oracle.Height(reach) + 1)),
                        milltest::RoundToFloat(Needle(needle[0], needle[1], apex))};
                    const millkit::ExactCutter cutter(Merged(meshes));
                    const milltest::Built b = milltest::Build(meshes, t.tool.get());
                    ASSERT_TRUE(b.model) << label;
                    CParamSrfFinish p;
                    p.m_dTopHeight = apex - t.oracle.Height(d) + 0.02;
                    p.m_dCutDepth = 0.03;
                    p.m_dZStep = 0.01;
                    p.m_nStartCorner = 4;
                    CCreSrfContourPath path;
                    std::unique_ptr<CPathGroup> g(path.CreatePathGroup(b.model.get(), nullptr, p));
                    ASSERT_TRUE(g) << label << ", waterline";
                    const auto w = DeepestNear(cutter, t.oracle, Chains(*g), needle[0], needle[1], reach + 0.05, kJudgeStep, kFarStep);
                    EXPECT_GT(w.samples, 1000u) << label << ", waterline";
                    EXPECT_LE(w.depth, kFinishTol) << label << ", waterline at " << milltest::At(w.at);
                }
            }
    }
}

TEST(CentreGouge, SpikeBesideAParallelPass) { SpikeBesideAMove(true, true); }
TEST(CentreGouge, SpikeBesideAWaterline) { SpikeBesideAMove(false, true); }
TEST(CentreGougeLong, SpikeBesideAParallelPassAtEveryDistanceAndPhase) { SpikeBesideAMove(true, false); }
TEST(CentreGougeLong, SpikeBesideAWaterlineAtEveryDistanceAndPhase) { SpikeBesideAMove(false, false); }

// A lone spike beside a level arc, on its outer side, where the arc bends towards it
// (nearer than its chords) and the tool sweeps most across it between two checks: the
// needle at XY distance d = R - delta from the arc's nearest point, the arc that far
// under the height at which the tool there would just touch the needle's apex, arcs of
// small to large radius, the needle at several angles along the arc (so that it lies
// anywhere between the arc's checks). The paths moved clear of the meshes are judged in
// 3D by the exact cutter, every move within the tool's reach of the needle sampled every
// 0.001 (arcs of length at most 1.6 at 64 points: chords of at most 0.025, under 0.0001
// off the arc), against the finishing tolerance. A few angles run by default; all are
// the long check.
void SpikeBesideAnArc(bool representative)
{
    constexpr double kJudgeStep = 0.001;
    constexpr double kFarStep = 0.05;
    const double radii[] = {0.5, 2, 10};
    const double depths[] = {0.02, 0.2};  // the arc under the touching height
    const double delta = 0.01;
    const int angles = representative ? 3 : 16;
    const Vec3 needle = {0, 0, 5};
    const std::vector<TriMesh> meshes = {milltest::RoundToFloat(Needle(needle[0], needle[1], needle[2]))};
    const millkit::ExactCutter cutter(Merged(meshes));
    for (const ToolCase& t : Tools()) {
        const milltest::Built b = milltest::Build(meshes, t.tool.get());
        ASSERT_TRUE(b.model) << t.name;
        const double d = t.oracle.Reach() - delta;
        for (double rho : radii)
            for (double depth : depths)
                for (int k = 0; k < angles; ++k) {
                    // The needle at angle phi of the arc, the arc's centre placed so.
                    const double phi = 0.11 * k / angles - 0.05;
                    const double z = needle[2] - t.oracle.Height(d) - depth;
                    auto* arc = new CPathArc3D;
                    arc->centre[0] = needle[0] - (rho + d) * std::cos(phi);
                    arc->centre[1] = needle[1] - (rho + d) * std::sin(phi);
                    arc->centre[2] = z;
                    arc->radius = rho;
                    const double sweep = std::min(0.8, 1.6 / rho);  // centred on angle 0
                    arc->startAngle = -sweep / 2, arc->endAngle = sweep / 2;
                    CPathGroup g(302);
                    auto* c = new CPathCombine(8);
                    PathCombineAppend(arc, c);
                    PathGroupAppend(0, &g, c);
                    ClearGroupOfMeshes(b.model.get(), g, {z});
                    const std::string label = std::string(t.name) + ", radius " + std::to_string(rho) + ", depth " +
                                              std::to_string(depth) + ", angle " + std::to_string(phi);
                    const auto w = DeepestNear(cutter, t.oracle, Chains(g), needle[0], needle[1], t.oracle.Reach() + 0.05,
                                               kJudgeStep, kFarStep);
                    EXPECT_GT(w.samples, 100u) << label;
                    EXPECT_LE(w.depth, kFinishTol) << label << " at " << milltest::At(w.at);
                }
    }
}

TEST(CentreGouge, SpikeBesideAnArc) { SpikeBesideAnArc(true); }
TEST(CentreGougeLong, SpikeBesideAnArcAtEveryAngle) { SpikeBesideAnArc(false); }

// A needle on a ramp beside a parallel pass that climbs the ramp: where the pass comes
// within reach of the needle the drop steps up onto it, and a move across that step passes
// the needle under the tool's rim. A sharp rim (flat end, cone) holds the needle's depth to
// no curvature: between two checks clear of it the needle can stand deeper than between
// the checks of a rounded tool. Every tool, ramps of slope 1/2, 1 and 2; judged in 3D
// against the finishing tolerance.
TEST(CentreGouge, SpikeOnARampBesideAParallelPass)
{
    for (const ToolCase& t : Tools()) {
        const double reach = t.oracle.Reach();
        for (double slope : {0.5, 1.0, 2.0})
            for (double phase : {0.029}) {
                const std::string label = std::string(t.name) + ", slope " + std::to_string(slope) + ", phase " +
                                          std::to_string(phase);
                TriMesh ramp;
                ramp.vertices = {{0, 0, 0}, {16, 0, 16 * slope}, {16, 16, 16 * slope}, {0, 16, 0}};
                ramp.triangles = {{0, 1, 2}, {0, 2, 3}};
                // Passes every 1 from y = 0: the pass at y = 9 runs 1 from the needle.
                // The apex stands 0.03 over the ramp's drop where a flat end's rim first
                // reaches it; for the other tools 0.03 over the ramp.
                const double xn = 8 + phase, yn = 10;
                const double entry = xn - std::sqrt(reach * reach - 1);
                const bool flatEnd = t.oracle.Height(reach) == 0;
                const double apex = flatEnd ? (entry + reach) * slope + 0.03 : xn * slope + 0.03;
                const std::vector<TriMesh> meshes = {milltest::RoundToFloat(ramp), milltest::RoundToFloat(Needle(xn, yn, apex))};
                const millkit::ExactCutter cutter(Merged(meshes));
                const milltest::Built b = milltest::Build(meshes, t.tool.get());
                ASSERT_TRUE(b.model) << label;
                CSrfParallelPath::Settings ps;
                ps.top = 40;
                ps.depth = 45;
                ps.stepOver = 1;
                ps.options = srffinish::kZigZag;
                CSrfParallelPath path;
                std::unique_ptr<CPathGroup> g(path.CreatePathGroup(b.model.get(), nullptr, ps, nullptr));
                ASSERT_TRUE(g) << label;
                const auto w = DeepestNear(cutter, t.oracle, Chains(*g), xn, yn, reach + 0.05, 0.001, 0.05);
                EXPECT_GT(w.samples, 1000u) << label;
                EXPECT_LE(w.depth, kFinishTol) << label << " at " << milltest::At(w.at);
            }
    }
}

// The cells of a z-map that lie on an exposed level up-facing facet (nothing of the mesh
// above it), with that facet's height; NaN elsewhere.
std::vector<double> ExposedFlatCells(const millkit::ZMap& map, const TriMesh& mesh)
{
    TriMesh level = mesh;
    level.triangles.clear();
    for (size_t k = 0; k < mesh.triangles.size(); ++k) {
        const auto c = mesh.Corners(k);
        const double lo = std::min({c[0][2], c[1][2], c[2][2]}), hi = std::max({c[0][2], c[1][2], c[2][2]});
        const double up = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[1][1] - c[0][1]) * (c[2][0] - c[0][0]);
        if (hi - lo <= kFinishTol && up > 0)
            level.triangles.push_back(mesh.triangles[k]);
    }
    const std::vector<double> all = map.MeshTop(mesh);
    std::vector<double> flat = map.MeshTop(level);
    for (size_t k = 0; k < flat.size(); ++k)
        if (!(flat[k] >= all[k] - 1e-9))
            flat[k] = std::nan("");
    return flat;
}

// Flat areas with features standing on them (blocks on a floor, a hemisphere on a plate):
// the area the tool can reach is finished round the features, and nothing is cut into
// them. The reach is a brute-force z-map: the tool lowered by the exact drop over every
// cell of a fine grid cuts a stock, and a cell of an exposed level up-facing facet is
// reachable when that stock comes down to within the finishing tolerance of it; it is
// finished when the path's cut does. The finished part of the reachable area is at least
// 95 %; the paths' depth in the meshes, in 3D, at most the finishing tolerance. Tools whose
// flat bottom finishes a strip at least as wide as the passes are apart (flat end, bull
// nose).
void CheckFlatFinish(const std::string& name, const std::vector<TriMesh>& meshes)
{
    constexpr double kCell = 0.2;
    const TriMesh all = Merged(meshes);
    const millkit::ExactCutter cutter(all);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Vec3& v : all.vertices)
        for (size_t k = 0; k < 3; ++k)
            lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    for (const ToolCase& t : Tools()) {
        if (std::string(t.name) != "flat" && std::string(t.name) != "bull")
            continue;
        const std::string label = name + ", " + t.name;
        const milltest::Built b = milltest::Build(meshes, t.tool.get(), 1);
        ASSERT_TRUE(b.model) << label;
        CParamSrfFinish p;
        p.m_dTopHeight = hi[2] + 1;
        p.m_dCutDepth = hi[2] - lo[2] + 2;
        p.m_nPlaneMode = srffinish::kPlaneLinear;
        p.m_planeLinear.step = 2;
        p.m_planeLinear.flags = cutdef::kZigzag;
        CPathGroup g(302);
        CCreSrfContourPath path;
        ASSERT_EQ(path.CreateFlatSurfPath(b.model.get(), p, g), 1) << label;
        const double r = t.oracle.Reach();
        const int nx = int(std::ceil((hi[0] - lo[0] + 2 * r) / kCell)), ny = int(std::ceil((hi[1] - lo[1] + 2 * r) / kCell));
        millkit::ZMap reach(lo[0] - r, lo[1] - r, kCell, nx, ny, hi[2] + 10), cut = reach;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double d = cutter.Drop(t.oracle, reach.X(i), reach.Y(j));
                if (d != millkit::ExactCutter::kNoHeight)
                    reach.Cut(t.oracle, {reach.X(i), reach.Y(j), d});
            }
        for (const auto& chain : Chains(g))
            cut.CutPath(t.oracle, chain);
        size_t points = 0;
        const millkit::ExactCutter::DepthBound deepest = Deepest(cutter, t.oracle, g, kSampleStep, &points);
        const std::vector<double> flat = ExposedFlatCells(reach, all);
        size_t reachable = 0, finished = 0;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double z = flat[size_t(j) * size_t(nx) + size_t(i)];
                if (std::isnan(z) || !(reach.Height(i, j) <= z + kFinishTol))
                    continue;
                ++reachable;
                finished += cut.Height(i, j) <= z + kFinishTol;

            }
        ASSERT_GT(reachable, 100u) << label;
        const double fraction = double(finished) / double(reachable);
        std::cout << label << ": reachable flat area " << double(reachable) * kCell * kCell << ", finished "
                  << 100 * fraction << " %, deepest " << deepest.depth << ", bound " << deepest.bound << "\n";
        EXPECT_GE(fraction, 0.95) << label << ": " << finished << " of " << reachable << " reachable flat cells finished";
        EXPECT_LE(deepest.bound, kFinishTol) << label << " at " << deepest.at[0] << ", " << deepest.at[1] << ", " << deepest.at[2];
    }
}

void FlatAreasFinishWhatTheToolReaches(const std::string& name)
{
    const Scene s = MakeScene(name);
    CheckFlatFinish(s.name, s.meshes);
}

TEST(CentreGouge, FlatAreasFinishWhatTheToolReachesOnVideoPart) { FlatAreasFinishWhatTheToolReaches("video part"); }
TEST(CentreGouge, FlatAreasFinishWhatTheToolReachesOnHemisphereOnAPlate)
{
    FlatAreasFinishWhatTheToolReaches("hemisphere on a plate");
}

// Generated floors with blocks on them (testing/FloorScenes.h), one welded mesh each: a few
// seeds by default, one far from the origin; more seeds in the long check.
void FlatAreasOnGeneratedFloors(unsigned first, unsigned count)
{
    for (unsigned seed = first; seed < first + count; ++seed) {
        const bool far = seed % 3 == 2;
        const millkit::FloorScene f = millkit::FloorWithBlocks(seed, 40, 1, far ? 5000 : 0, far ? -3000 : 0);
        CheckFlatFinish("generated floor " + f.row + (far ? " far from the origin" : ""), {milltest::RoundToFloat(f.mesh)});
    }
}

TEST(CentreGouge, FlatAreasFinishWhatTheToolReachesOnGeneratedFloors) { FlatAreasOnGeneratedFloors(1, 3); }
TEST(CentreGougeLong, FlatAreasFinishWhatTheToolReachesOnGeneratedFloors) { FlatAreasOnGeneratedFloors(4, 30); }

// The scenes and strategies: every row runs in the default run, and in the long one on
// twice the levels and half the step-over (minutes each).
struct SceneRow {
    const char* name;  // the test's name
    const char* scene;
    const char* strategy;
};

const SceneRow kSceneRows[] = {
    {"WaterlineOnTerrain", "terrain", "waterline"},
    {"ParallelOnTerrain", "terrain", "parallel"},
    {"WaterlineOnHemisphereOnAPlate", "hemisphere on a plate", "waterline"},
    {"ParallelOnHemisphereOnAPlate", "hemisphere on a plate", "parallel"},
    {"WaterlineOnCylinderOnAPlate", "cylinder on a plate", "waterline"},
    {"ParallelOnCylinderOnAPlate", "cylinder on a plate", "parallel"},
    {"WaterlineOnSpider", "Spider_binary.stl", "waterline"},
    {"ParallelOnSpider", "Spider_binary.stl", "parallel"},
    {"WaterlineOnWuson", "Wuson.stl", "waterline"},
    {"ParallelOnWuson", "Wuson.stl", "parallel"},
    {"ParallelRoughingOnTerrain", "terrain", "parallel roughing"},
    {"ParallelRoughingOnHemisphereOnAPlate", "hemisphere on a plate", "parallel roughing"},
    {"ParallelRoughingOnCylinderOnAPlate", "cylinder on a plate", "parallel roughing"},
    {"ParallelRoughingOnSpider", "Spider_binary.stl", "parallel roughing"},
    {"ParallelRoughingOnWuson", "Wuson.stl", "parallel roughing"},
    {"BoundedWaterlineOnTerrain", "terrain", "bounded waterline"},
    {"BoundedWaterlineOnHemisphereOnAPlate", "hemisphere on a plate", "bounded waterline"},
    {"BoundedWaterlineOnWuson", "Wuson.stl", "bounded waterline"},
    {"FlatAreasOnTerrain", "terrain", "flat areas"},
    {"FlatAreasOnHemisphereOnAPlate", "hemisphere on a plate", "flat areas"},
    {"FlatAreasOnCylinderOnAPlate", "cylinder on a plate", "flat areas"},
    {"FlatAreasOnSpider", "Spider_binary.stl", "flat areas"},
    {"FlatAreasOnWuson", "Wuson.stl", "flat areas"},
    {"FlatAreasOnVideoPart", "video part", "flat areas"},
};

std::string SceneRowName(const ::testing::TestParamInfo<SceneRow>& info) { return info.param.name; }
void PrintTo(const SceneRow& row, std::ostream* os) { *os << row.scene << ", " << row.strategy; }

class CentreGougeScene : public ::testing::TestWithParam<SceneRow> {};
class CentreGougeSceneLong : public ::testing::TestWithParam<SceneRow> {};

TEST_P(CentreGougeScene, NoMoveDeeperThanTheTolerance) { CheckScene(GetParam().scene, GetParam().strategy); }
TEST_P(CentreGougeSceneLong, NoMoveDeeperThanTheTolerance) { CheckScene(GetParam().scene, GetParam().strategy, true); }

INSTANTIATE_TEST_SUITE_P(Scenes, CentreGougeScene, ::testing::ValuesIn(kSceneRows), SceneRowName);
INSTANTIATE_TEST_SUITE_P(Scenes, CentreGougeSceneLong, ::testing::ValuesIn(kSceneRows), SceneRowName);

}  // namespace
