// The exact cutter reference against closed forms and against the subdivision bounds.
#include "testing/ExactCutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace millkit {
namespace {

struct ToolRow {
  const char* name;
  ToolProfileOracle tool;
};
const ToolRow kTools[] = {
    {"ball R3", ToolProfileOracle::MakeBall(6)},
    {"flat R3", ToolProfileOracle::MakeFlat(6)},
    {"bull R3 c1", ToolProfileOracle::MakeBull(6, 1)},
    {"cone R3 30deg", ToolProfileOracle::MakeCone(6, 30)},
    {"taper ball tip 1 10deg", ToolProfileOracle::MakeTaperBall(6, 1, 10)},
};

// A plane z = a x + b y + c as two triangles over [-50, 50]^2.
TriMesh PlaneMesh(double a, double b, double c) {
  TriMesh m;
  for (double y : {-50.0, 50.0})
    for (double x : {-50.0, 50.0}) m.vertices.push_back({x, y, a * x + b * y + c});
  m.triangles = {{0, 1, 3}, {0, 3, 2}};
  return m;
}

TEST(ExactCutter, PlaneDropMatchesTheClosedForm) {
  // Slopes from level to steeper than the cone's side (the rim takes the contact).
  const double grads[][2] = {{0, 0}, {0.1, -0.05}, {0.4, 0.3}, {-1.2, 0.5}, {2.5, 1.0}, {-6, 3}};
  for (const ToolRow& row : kTools)
    for (const auto& g : grads) {
      const ExactCutter cutter(PlaneMesh(g[0], g[1], 2));
      for (double px : {-3.3, 0.0, 7.25}) {
        const double expect = row.tool.PlaneDrop(g[0], g[1], 2, px, 1.5);
        EXPECT_NEAR(cutter.Drop(row.tool, px, 1.5), expect, 1e-12 * (1 + std::abs(expect)))
            << row.name << " grad " << g[0] << "," << g[1] << " x " << px;
      }
    }
}

TEST(ExactCutter, SingleVertexAndEdgeDropsMatchTheirClosedForms) {
  const double alpha = 30 * std::numbers::pi / 180;
  for (const ToolRow& row : kTools) {
    // A vertex alone: its height less the profile at its distance.
    TriMesh vertex;
    vertex.vertices = {{1.2, -0.7, 4}, {1.2, -0.7, 4}, {1.2, -0.7, 4}};
    vertex.triangles = {{0, 1, 2}};
    const ExactCutter v(vertex);
    for (double px : {1.2, 0.0, -1.0, -10.0}) {
      const double d = std::hypot(1.2 - px, -0.7);
      const double expect = d <= row.tool.Reach() ? 4 - row.tool.Height(d) : ExactCutter::kNoHeight;
      EXPECT_NEAR(v.Drop(row.tool, px, 0), expect, 1e-12) << row.name << " vertex, x " << px;
    }
    // A level edge along X at y = dy: the profile at dy below it.
    TriMesh edge;
    edge.vertices = {{-20, 1.1, 5}, {20, 1.1, 5}, {20, 1.1, 5}};
    edge.triangles = {{0, 1, 2}};
    EXPECT_NEAR(ExactCutter(edge).Drop(row.tool, 0.3, 0), 5 - row.tool.Height(1.1), 1e-12) << row.name << " edge";
  }
  // A sloped edge z = m x at y = dy: the ball's centre lies r from the line,
  // the flat's rim and the cone's rim rest on it.
  const double m = 0.7, dy = 1.1, r = 3;
  TriMesh sloped;
  sloped.vertices = {{-20, dy, -20 * m}, {20, dy, 20 * m}, {20, dy, 20 * m}};
  sloped.triangles = {{0, 1, 2}};
  const ExactCutter s(sloped);
  const double rim = std::sqrt(r * r - dy * dy);
  EXPECT_NEAR(s.Drop(kTools[0].tool, 0, 0), std::sqrt((r * r - dy * dy) * (1 + m * m)) - r, 1e-12) << "ball";
  EXPECT_NEAR(s.Drop(kTools[1].tool, 0, 0), m * rim, 1e-12) << "flat";
  // Cone: m < cot(alpha), so the contact on the edge is where m x - |(x, dy)| cot(alpha)
  // is largest: x = dy m / sqrt(cot^2 - m^2).
  const double cot = 1 / std::tan(alpha), xc = dy * m / std::sqrt(cot * cot - m * m);
  EXPECT_NEAR(s.Drop(kTools[3].tool, 0, 0), m * xc - std::hypot(xc, dy) * cot, 1e-12) << "cone";
}

TEST(ExactCutter, TessellatedSphereLiesBetweenItsInscribedAndCircumscribedSpheres) {
  // Every vertex lies on the sphere of radius S, every facet outside the sphere of
  // radius S cos(max angular half-size); the ball's drop over a sphere is closed form.
  const double S = 10, r = 3;
  const int n = 64;
  const ExactCutter cutter(SphereMesh({0, 0, 0}, S, n));
  const double inner = S * std::cos(2 * std::numbers::pi / n);  // generous facet depth bound
  const auto sphereDrop = [&](double rad, double d) { return std::sqrt((rad + r) * (rad + r) - d * d) - r; };
  for (double d : {0.0, 2.0, 6.5, 11.0}) {
    const double z = cutter.Drop(kTools[0].tool, d, 0.37 * d);
    const double rho = std::hypot(d, 0.37 * d);
    EXPECT_LE(z, sphereDrop(S, rho) + 1e-12) << "d " << d;
    EXPECT_GE(z, sphereDrop(inner, rho) - 1e-12) << "d " << d;
  }
}

TEST(ExactCutter, DropLiesWithinTheSubdivisionBoundsOnARandomTerrain) {
  const TriMesh mesh = TerrainMesh(
      [](double x, double y) { return 2 * std::sin(0.9 * x) * std::cos(0.7 * y) + 0.3 * x; }, -5, -5, 10, 6);
  const ExactCutter cutter(mesh);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-6, 6);
  for (const ToolRow& row : kTools)
    for (int i = 0; i < 8; ++i) {
      const double px = u(rng), py = u(rng);
      const DropBounds b = ProfileDropBounds(row.tool, mesh, px, py, 1e-7);
      const double z = cutter.Drop(row.tool, px, py);
      ASSERT_TRUE(b.inReach) << row.name;
      EXPECT_GE(z, b.lower - 1e-12) << row.name << " at " << px << "," << py;
      EXPECT_LE(z, b.upper + 1e-12) << row.name << " at " << px << "," << py;
    }
}

TEST(ExactCutter, DepthUnderALevelPlaneMatchesTheClosedForm) {
  // Tip delta below the plane z = 0: the deepest plane point sits on the axis.
  const double alpha = 30 * std::numbers::pi / 180, alphaT = 10 * std::numbers::pi / 180;
  struct Row {
    int tool;
    double delta, expect;
  };
  const Row rows[] = {
      {0, 0.4, 0.4},   {0, 2.5, 2.5},                           // ball: distance to the sphere
      {1, 0.4, 0.4},   {1, 3.5, 3.0},                           // flat: bottom, then the side
      {2, 0.4, 0.4},   {2, 2.0, 2.0},                           // bull: corner and flat alike
      {3, 0.4, 0.4 * std::sin(alpha)},                          // cone: across to its side
      {4, 0.4, 0.4},   {4, 2.0, 1 + 1.0 * std::sin(alphaT)},    // taper ball: tip, then the cone
      {0, -0.1, 0.0},                                           // clear
  };
  const ExactCutter cutter(PlaneMesh(0, 0, 0));
  for (const Row& row : rows)
    EXPECT_NEAR(cutter.Depth(kTools[row.tool].tool, {0.2, -0.1, -row.delta}), row.expect, 1e-10)
        << kTools[row.tool].name << " delta " << row.delta;
}

TEST(ExactCutter, DepthOfAVertexInsideTheBallIsItsDistanceFromTheSphere) {
  TriMesh vertex;
  vertex.vertices = {{0.5, 0.4, 1.0}, {0.5, 0.4, 1.0}, {0.5, 0.4, 1.0}};
  vertex.triangles = {{0, 1, 2}};
  const ExactCutter cutter(vertex);
  for (double tipZ : {-0.5, 0.0, 0.6}) {
    const double expect = std::max(0.0, 3 - std::hypot(0.5, 0.4, 1.0 - (tipZ + 3)));
    EXPECT_NEAR(cutter.Depth(kTools[0].tool, {0, 0, tipZ}), expect, 1e-10) << "tip z " << tipZ;
  }
}

TEST(ExactCutter, WorstGougeFindsADipBetweenVertices) {
  // A roof z = 5 - |y| crossed by a level segment at z = 4.5 from y = -3 to 3: the
  // ball rests on the apex line when centred (drop 5), the ends are clear, and the
  // deepest point is mid-segment, where the apex lies 2.5 from the ball's centre.
  const ExactCutter cutter(RidgeMesh(-10, 10, 5, 5));
  const ToolProfileOracle ball = ToolProfileOracle::MakeBall(6);
  ASSERT_NEAR(cutter.Drop(ball, 0, 0), 5, 1e-12);
  ASSERT_NEAR(cutter.Drop(ball, 0, 3), 2 + 3 * (std::sqrt(2.0) - 1), 1e-12);
  const std::vector<Vec3> path = {{0, -3, 4.5}, {0, 3, 4.5}};
  const ExactCutter::Gouge g = cutter.WorstGouge(ball, path, 0.01);
  EXPECT_EQ(cutter.Depth(ball, path[0]), 0);
  EXPECT_NEAR(g.at[1], 0, 1e-9);
  EXPECT_NEAR(g.depth, 0.5, 1e-10);
  EXPECT_GT(g.samples, 500u);
}

// The certified bound on the same roof, the segment at heights where its deepest point
// (mid-segment, 5 - z deep) lies just under, at and over the tolerance; samples 1 apart,
// far coarser than the dip: the bound never lies below the true depth, and settles under
// the tolerance exactly when the depth does.
TEST(ExactCutter, DepthBoundSettlesTheToleranceBetweenCoarseSamples) {
  const ExactCutter cutter(RidgeMesh(-10, 10, 5, 5));
  const ToolProfileOracle ball = ToolProfileOracle::MakeBall(6);
  struct Row {
    double z, tol;
    bool within;
  };
  const Row rows[] = {{4.5, 0.6, true}, {4.5, 0.4, false}, {4.995, 0.01, true}, {4.995, 0.004, false},
                      {4.992, 0.01, true}, {6, 0.001, true}};
  for (const Row& r : rows) {
    const std::string label = "z " + std::to_string(r.z) + " tol " + std::to_string(r.tol);
    const std::vector<Vec3> path = {{0, -3, r.z}, {0, 3, r.z}};
    const auto b = cutter.BoundDepth(ball, path, r.tol, 1);
    const double depth = std::max(0.0, 5 - r.z);
    EXPECT_GE(b.bound, depth - 1e-10) << label;
    EXPECT_EQ(b.bound <= r.tol, r.within) << label << ": bound " << b.bound;
    if (!r.within) {
      EXPECT_GT(b.depth, r.tol) << label << ": a point deeper than the tolerance is named";
    }
    EXPECT_LT(b.samples, 2000u) << label;
  }
}


// How far a level segment comes inside an allowance over the roof's apex line: the ball's
// centre passes 3.2 over the apex, 0.2 clear of it, 0.3 inside an allowance of 0.5 at the
// middle; samples 1 apart settle tolerances either side of that.
TEST(ExactCutter, ApproachBoundSettlesTheToleranceBetweenCoarseSamples) {
  const ExactCutter cutter(RidgeMesh(-10, 10, 5, 5));
  const ToolProfileOracle ball = ToolProfileOracle::MakeBall(6);
  const std::vector<Vec3> path = {{0, -3, 5.2}, {0, 3, 5.2}};
  ASSERT_NEAR(cutter.Clearance(ball, {0, 0, 5.2}, 1), 0.2, 1e-9);
  for (double tol : {0.35, 0.31, 0.29, 0.25}) {
    const auto b = cutter.BoundApproach(ball, path, 0.5, tol, 1);
    EXPECT_GE(b.bound, 0.3 - 1e-9) << tol;
    EXPECT_EQ(b.bound <= tol, tol > 0.3) << tol << ": bound " << b.bound;
    EXPECT_LT(b.samples, 2000u) << tol;
  }
}

// 2D distance from q = (d >= 0, h) to the tool's meridian section {|x| <= reach, y >=
// h(|x|)}: over the chords of the profile sampled every `step` in d, and the shank
// above the rim. The chords lie inside the convex section, so the result is never
// below the true distance and exceeds it by at most their sag (0 for q inside).
double SectionDistance(const ToolProfileOracle& tool, double d, double h, double step) {
  const double reach = tool.Reach(), rimH = tool.Height(reach);
  if (d <= reach && h >= tool.Height(d)) return 0;
  double best = h >= rimH ? std::abs(d - reach) : std::hypot(d - reach, h - rimH);
  const int n = static_cast<int>(std::ceil(reach / step));
  double x0 = 0, y0 = tool.Height(0);
  for (int i = 1; i <= n; ++i) {
    const double x1 = reach * i / n, y1 = tool.Height(x1);
    const double ex = x1 - x0, ey = y1 - y0;
    const double t = std::clamp(((d - x0) * ex + (h - y0) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    best = std::min(best, std::hypot(d - x0 - t * ex, h - y0 - t * ey));
    x0 = x1, y0 = y1;
  }
  return best;
}

TEST(ExactCutter, ClearanceFromAPointIsItsDistanceFromTheToolSolid) {
  // A point mesh: the tool's clearance is the distance in the meridian plane through
  // the point. Chords 2e-5 apart in d on radii of at least 0.5 (and spanning at most
  // 0.0078 in height at a ball's rim) sag below 2e-5.
  const ToolRow extra[] = {
      {"taper ball cut at 8", ToolProfileOracle::MakeTaperBall(6, 1, 10, 8)},
      {"taper ball rim on its tip ball", ToolProfileOracle::MakeTaperBall(1.5, 1, 10)},
  };
  std::vector<ToolRow> tools(std::begin(kTools), std::end(kTools));
  tools.insert(tools.end(), std::begin(extra), std::end(extra));
  const Vec3 v{0.3, -0.2, 1.0};
  TriMesh point;
  point.vertices = {v, v, v};
  point.triangles = {{0, 1, 2}};
  const ExactCutter cutter(point);
  // Relative to the tool's tip: under the tip, under the side, beside the rim, beside
  // the shank and diagonally off the rim; the cap 2.5 holds for some.
  const double offsets[][2] = {{0, -0.8}, {1.7, -0.4}, {0.9, 0.3}, {3.6, 0.1}, {4.1, 9}, {4.0, 3.5}, {2.2, -2.0}};
  for (const ToolRow& row : tools)
    for (const auto& o : offsets) {
      const Vec3 tip{v[0] - o[0], v[1], v[2] - o[1]};
      const double expect = std::min(2.5, SectionDistance(row.tool, o[0], o[1], 2e-5));
      EXPECT_NEAR(cutter.Clearance(row.tool, tip, 2.5), expect, 2e-5) << row.name << " at " << o[0] << ", " << o[1];
    }
}

TEST(ExactCutter, NearestApproachFindsTheClosestPointAlongAPath) {
  // A level segment 0.5 above the ridge z = 5 - |y| crossing it: the ball's lowest point
  // passes 0.5 over the apex line, its clearance there; the ends lie farther off.
  const ExactCutter cutter(RidgeMesh(-10, 10, 5, 5));
  const ToolProfileOracle ball = ToolProfileOracle::MakeBall(6);
  const std::vector<Vec3> path = {{0, -3, 5.5}, {0, 3, 5.5}};
  const ExactCutter::Nearest n = cutter.NearestApproach(ball, path, 0.01, 2);
  EXPECT_NEAR(n.clearance, 0.5, 1e-9);
  EXPECT_NEAR(n.at[1], 0, 1e-9);
  EXPECT_GT(cutter.Clearance(ball, path[0], 2), 0.5 + 1e-3);
  EXPECT_GT(n.samples, 500u);
  EXPECT_EQ(cutter.NearestApproach(ball, {{0, 0, 8}}, 0.01, 2).clearance, 2) << "nothing within the cap";
}

}  // namespace
}  // namespace millkit
