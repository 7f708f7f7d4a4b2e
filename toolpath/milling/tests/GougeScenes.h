// Scenes and tools of the gouge checks: every strategy's path judged in 3D by the
// exact cutter reference (testing/ExactCutter.h) on a terrain, a hemisphere on a plate,
// a cylinder on a plate and two scanned models scaled to 100 mm.
#pragma once

#include "framework/looker/Tool.h"
#include "framework/pathwerk/ParamRotAxis.h"
#include "testing/ExactCutter.h"
#include "testing/StlReader.h"
#include "toolpath/milling/tests/MillFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace milltest {

struct GougeScene {
    std::string name;
    millkit::TriMesh mesh;  // float-rounded, as the strategies see it
};

// The model scaled so its larger XY extent is 100 and moved to start at the origin.
inline millkit::TriMesh ScaledTo100(millkit::TriMesh m)
{
    BOX3<double> b;
    b.InitEmpty();
    for (const auto& v : m.vertices) b.Extend(v.data());
    const double s = 100 / std::max(b.xmax - b.xmin, b.ymax - b.ymin);
    for (auto& v : m.vertices) v = {(v[0] - b.xmin) * s, (v[1] - b.ymin) * s, (v[2] - b.zmin) * s};
    return m;
}

// A scanned model of the assimp test models read, its Y up turned to Z up, scaled so
// that its largest extent is 100 and standing on z = 0 at the origin corner.
inline millkit::TriMesh ScannedUpright(const std::string& file)
{
    millkit::TriMesh m;
    std::string error;
    EXPECT_TRUE(millkit::ReadStl("/usr/share/assimp/models/STL/" + file, m, &error)) << file << ": " << error;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (millkit::Vec3& v : m.vertices) {
        v = {v[0], v[2], v[1]};
        for (int k = 0; k < 3; ++k)
            lo[k] = std::min(lo[k], v[size_t(k)]), hi[k] = std::max(hi[k], v[size_t(k)]);
    }
    const double s = 100 / std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    for (millkit::Vec3& v : m.vertices)
        v = {(v[0] - lo[0]) * s, (v[1] - lo[1]) * s, (v[2] - lo[2]) * s};
    return m;
}

inline millkit::TriMesh Merge(const millkit::TriMesh& a, const millkit::TriMesh& b)
{
    millkit::TriMesh m = a;
    const int base = int(m.vertices.size());
    m.vertices.insert(m.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (const auto& t : b.triangles) m.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    return m;
}

inline const std::vector<GougeScene>& GougeScenes()
{
    static const std::vector<GougeScene> scenes = [] {
        std::vector<GougeScene> s;
        s.push_back({"terrain", RoundToFloat(millkit::TerrainMesh(
                                    [](double x, double y) {
                                        return 8 * std::sin(x / 9) * std::cos(y / 13) + 3 * std::sin((x + 2 * y) / 5) + 0.1 * x;
                                    },
                                    0, 0, 100, 40))});
        millkit::TriMesh hemi = millkit::HemisphereOnPlate(30, 50, 48);
        for (auto& v : hemi.vertices) v[0] += 50, v[1] += 50;
        s.push_back({"hemisphere on plate", RoundToFloat(hemi)});
        s.push_back({"cylinder on plate",
                     RoundToFloat(Merge(millkit::TerrainMesh([](double, double) { return 0.0; }, 0, 0, 100, 4),
                                        millkit::VerticalCylinderMesh({50, 50, 0}, 15, 20, 48)))});
        for (const char* file : {"Spider_binary.stl", "Wuson.stl"}) {
            millkit::TriMesh m;
            std::string error;
            EXPECT_TRUE(millkit::ReadStl(std::string("/usr/share/assimp/models/STL/") + file, m, &error)) << error;
            s.push_back({file, RoundToFloat(ScaledTo100(m))});
        }
        return s;
    }();
    return scenes;
}

struct GougeTool {
    std::string name;
    std::shared_ptr<CTool> tool;
    millkit::ToolProfileOracle profile;
};

// Radius 3 tools of every kind with their profiles.
inline std::vector<GougeTool> GougeTools()
{
    std::vector<GougeTool> t = {
        {"ball", std::make_shared<CTBall>(6), millkit::ToolProfileOracle::MakeBall(6)},
        {"flat", std::make_shared<CTCylindrical>(6), millkit::ToolProfileOracle::MakeFlat(6)},
        {"bull", std::make_shared<CTBull>(6, 1), millkit::ToolProfileOracle::MakeBull(6, 1)},
        {"cone", std::make_shared<CTConnic>(6, 30), millkit::ToolProfileOracle::MakeCone(6, 30)},
        {"taper ball", std::make_shared<CTTaperBall>(6, 1, 10), millkit::ToolProfileOracle::MakeTaperBall(6, 1, 10)},
    };
    for (auto& g : t) g.tool->SetAidParam();
    return t;
}

// The deepest point of the paths in the mesh, in 3D, sampled every `step` along them.
inline millkit::ExactCutter::Gouge WorstGouge(const millkit::ExactCutter& cutter, const millkit::ToolProfileOracle& tool,
                                              const std::vector<std::vector<millkit::Vec3>>& paths, double step)
{
    millkit::ExactCutter::Gouge worst;
    for (const auto& p : paths) {
        const auto g = cutter.WorstGouge(tool, p, step);
        worst.samples += g.samples;
        if (g.depth > worst.depth) {
            const size_t samples = worst.samples;
            worst = g;
            worst.samples = samples;
        }
    }
    return worst;
}

// A certified bound of the depth of the paths in the mesh, in 3D, settled against tol from
// samples every `step` along them (ExactCutter::BoundDepth).
inline millkit::ExactCutter::DepthBound BoundDepth(const millkit::ExactCutter& cutter, const millkit::ToolProfileOracle& tool,
                                                   const std::vector<std::vector<millkit::Vec3>>& paths, double tol,
                                                   double step)
{
    millkit::ExactCutter::DepthBound worst;
    for (const auto& p : paths) {
        const auto g = cutter.BoundDepth(tool, p, tol, step);
        worst.samples += g.samples;
        worst.depth = std::max(worst.depth, g.depth);
        if (g.bound > worst.bound) worst.bound = g.bound, worst.at = g.at;
    }
    return worst;
}

// Rotary machining: a scene scaled so that its largest extent is `size` (0: as it is), its
// middle in y over the X axis and its bottom `above` over it (a part through the axis
// would be cut by a tool at the stock's bottom, where nothing stops it).
struct RotaryScene {
    millkit::TriMesh mesh;
    double partRadius = 0;
};

inline RotaryScene OnTheAxis(const millkit::TriMesh& m, double size = 100, double above = 5)
{
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const auto& v : m.vertices)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[size_t(k)]), hi[k] = std::max(hi[k], v[size_t(k)]);
    RotaryScene s{m, 0};
    const double scale = size > 0 ? size / std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) : 1.0;
    for (auto& v : s.mesh.vertices) {
        v = {(v[0] - lo[0]) * scale, (v[1] - (lo[1] + hi[1]) / 2) * scale, (v[2] - lo[2]) * scale + above};
        s.partRadius = std::max(s.partRadius, std::hypot(v[1], v[2]));
    }
    s.mesh = RoundToFloat(s.mesh);
    return s;
}

// The rotary patterns checked on the scenes placed on the axis: flags, x range and angular
// range (degrees).
struct RotaryPattern {
    const char* name;
    int flags;
    double x0, x1, a0, a1;
};

inline const std::vector<RotaryPattern>& RotaryPatterns()
{
    static const std::vector<RotaryPattern> patterns = {
        {"along", CParamRotAxis::kAlong | CParamRotAxis::kZigzag, 20, 80, 0, 40},
        {"around", CParamRotAxis::kAround | CParamRotAxis::kZigzag, 30, 70, 0, 120},
        {"helix", CParamRotAxis::kHelix, 40, 64, 0, 360},
    };
    return patterns;
}

inline std::string At(const millkit::Vec3& p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

}  // namespace milltest
