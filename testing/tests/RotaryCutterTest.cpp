// The rotary reference against a closed form (a ball on a cylinder coaxial with X) and
// against the exact cutter on the mesh turned to each tip's angle.
#include "testing/RotaryCutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace millkit {
namespace {

// A closed tube of radius r about the X axis from x0 to x1: n segments around, m along.
TriMesh TubeAlongX(double r, double x0, double x1, int n, int m) {
  TriMesh t;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      t.vertices.push_back({x0 + (x1 - x0) * j / m, r * std::sin(a), r * std::cos(a)});
    }
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * n + i, b = j * n + (i + 1) % n, c = a + n, d = b + n;
      t.triangles.push_back({a, b, d});
      t.triangles.push_back({a, d, c});
    }
  return t;
}

TriMesh TurnedAboutX(TriMesh m, double beta) {
  const double c = std::cos(beta), s = std::sin(beta);
  for (Vec3& v : m.vertices) {
    const double y = v[1], z = v[2];
    v[1] = c * y - s * z;
    v[2] = s * y + c * z;
  }
  return m;
}

// A ball tip at radius r over a vertex line of a tube of radius 10 (the tube's
// farthest points) at that line's angle: the depth is 10 - r, or 0 outside.
TEST(RotaryCutter, BallOverAVertexLineOfATube) {
  const RotaryCutter cutter(TubeAlongX(10, -20, 20, 36, 8));
  const auto ball = ToolProfileOracle::MakeBall(6);
  for (int i = 0; i < 36; i += 5)
    for (double r : {9.2, 9.9, 10.0, 10.5}) {
      const double a = 2 * std::numbers::pi * i / 36;
      const double want = std::max(0.0, 10 - r);
      EXPECT_NEAR(cutter.Depth(ball, {3, r * std::sin(a), r * std::cos(a)}), want, 1e-9) << "vertex " << i << " r " << r;
    }
}

// Every tool kind at random tips about a bumpy part: the depth equals the exact
// cutter's on the whole mesh turned by the tip's angle.
TEST(RotaryCutter, EqualsTheExactCutterOnTheTurnedMesh) {
  TriMesh part = TubeAlongX(8, -15, 15, 24, 12);
  for (Vec3& v : part.vertices) {
    const double k = 1 + 0.15 * std::sin(0.7 * v[0]) * std::cos(3 * std::atan2(v[1], v[2]));
    v[1] *= k, v[2] *= k;
  }
  const RotaryCutter cutter(part);
  const ToolProfileOracle tools[] = {ToolProfileOracle::MakeBall(6), ToolProfileOracle::MakeFlat(6),
                                     ToolProfileOracle::MakeBull(6, 1), ToolProfileOracle::MakeCone(6, 30),
                                     ToolProfileOracle::MakeTaperBall(6, 1, 10)};
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> x(-12, 12), angle(-std::numbers::pi, std::numbers::pi), radius(6, 11);
  int deep = 0;
  for (int n = 0; n < 40; ++n) {
    const double a = angle(rng), r = radius(rng), px = x(rng);
    const ExactCutter turned(TurnedAboutX(part, a));
    for (const auto& tool : tools) {
      const double want = turned.Depth(tool, {px, 0, r});
      EXPECT_NEAR(cutter.Depth(tool, {px, r * std::sin(a), r * std::cos(a)}), want, 1e-9) << n;
      deep += want > 0.1;
    }
  }
  EXPECT_GT(deep, 40);  // not passing vacuously
}

}  // namespace
}  // namespace millkit
