/*
 * Measures a tool against a mesh for tips placed around the X axis by reducing each tip to the
 * vertical case the exact cutter handles. The constructor sorts triangles into equal cells along x
 * that span the mesh. Near gathers the triangles from the cells within reach of a tip, rotates
 * them about X into the tip's frame and culls those that cannot touch. Depth, WorstGouge and
 * NearestApproach build a fresh ExactCutter on that small mesh for each tip. The last two walk the
 * path through Sample and keep a running worst or nearest result, which also prunes later samples.
 */
#include "testing/RotaryCutter.h"

#include <algorithm>
#include <cmath>

namespace millkit {

RotaryCutter::RotaryCutter(TriMesh mesh) : mesh_(std::move(mesh)) {
  // With no triangles, cells_ stays empty, so Near finds nothing and every query reports the tool
  // clear.
  if (mesh_.triangles.empty()) return;
  double x1 = mesh_.vertices.front()[0];
  x0_ = x1;
  for (const Vec3& v : mesh_.vertices) x0_ = std::min(x0_, v[0]), x1 = std::max(x1, v[0]);
  // The number of cells is the square root of the triangle count, clamped to [1, 4096]; for
  // example, 10000 triangles give 100 cells.
  const int n = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(mesh_.triangles.size()))), 1, 4096);
  // The 1e-9 floor keeps cell_ positive when every vertex shares one x.
  cell_ = std::max(x1 - x0_, 1e-9) / n;
  // There are n + 1 cells because a triangle at x1 maps to index exactly n.
  cells_.resize(static_cast<size_t>(n) + 1);
  for (size_t i = 0; i < mesh_.triangles.size(); ++i) {
    const auto t = mesh_.Corners(i);
    const double lo = std::min({t[0][0], t[1][0], t[2][0]}), hi = std::max({t[0][0], t[1][0], t[2][0]});
    const int a = std::clamp(static_cast<int>((lo - x0_) / cell_), 0, n), b = std::clamp(static_cast<int>((hi - x0_) / cell_), 0, n);
    // A triangle spanning several cells is listed in each of them, which is why Near removes
    // duplicates.
    for (int c = a; c <= b; ++c) cells_[static_cast<size_t>(c)].push_back(static_cast<int>(i));
  }
}

TriMesh RotaryCutter::Near(const ToolProfileOracle& tool, const Vec3& tip, double* radius, double grow) const {
  TriMesh near;
  const double reach = tool.Reach() + grow;
  // Rotating by beta sends the tip to y = 0, z = r. For a tip at (x, 3, 4), r = 5, c = 0.8 and s =
  // 0.6, so y' = 0.8·3 − 0.6·4 = 0 and z' = 0.6·3 + 0.8·4 = 5.
  const double beta = std::atan2(tip[1], tip[2]);
  const double c = std::cos(beta), s = std::sin(beta);
  *radius = std::hypot(tip[1], tip[2]);
  if (cells_.empty()) return near;
  const int n = static_cast<int>(cells_.size()) - 1;
  const int a = std::clamp(static_cast<int>(std::floor((tip[0] - reach - x0_) / cell_)), 0, n);
  const int b = std::clamp(static_cast<int>(std::floor((tip[0] + reach - x0_) / cell_)), 0, n);
  std::vector<int> ids;
  for (int k = a; k <= b; ++k) ids.insert(ids.end(), cells_[static_cast<size_t>(k)].begin(), cells_[static_cast<size_t>(k)].end());
  std::sort(ids.begin(), ids.end());
  // Sorting first lets unique drop the copies of triangles that come from adjacent cells.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (int i : ids) {
    auto t = mesh_.Corners(static_cast<size_t>(i));
    // Turned by beta: the tip goes to (x, 0, r).
    double ylo = 1e300, yhi = -1e300, ztop = -1e300, xlo = 1e300, xhi = -1e300;
    for (Vec3& v : t) {
      const double y = v[1], z = v[2];
      v[1] = c * y - s * z;
      v[2] = s * y + c * z;
      ylo = std::min(ylo, v[1]), yhi = std::max(yhi, v[1]), ztop = std::max(ztop, v[2]);
      xlo = std::min(xlo, v[0]), xhi = std::max(xhi, v[0]);
    }
    // The tool lies over its tip and within its reach of the axis.
    if (ztop <= *radius - grow || yhi < -reach || ylo > reach || xhi < tip[0] - reach || xlo > tip[0] + reach) continue;
    // Vertices are copied per triangle, three each, with no sharing, so the new triangle indexes
    // them from base.
    const int base = static_cast<int>(near.vertices.size());
    near.vertices.insert(near.vertices.end(), t.begin(), t.end());
    near.triangles.push_back({base, base + 1, base + 2});
  }
  return near;
}

double RotaryCutter::Depth(const ToolProfileOracle& tool, const Vec3& tip) const {
  double r = 0;
  TriMesh near = Near(tool, tip, &r);
  if (near.triangles.empty()) return 0;
  // The near mesh is already turned, so the tip is passed in that frame.
  return ExactCutter(std::move(near)).Depth(tool, {tip[0], 0, r});
}

template <class Visit>
void RotaryCutter::Sample(const std::vector<Vec3>& path, double step, Visit visit) {
  for (size_t i = 0; i < path.size(); ++i) {
    const Vec3& a = path[i];
    // The final vertex is visited on its own. Each segment visits from a up to but not including
    // b, so every vertex is visited once.
    if (i + 1 == path.size()) {
      visit(a, i);
      break;
    }
    const Vec3& b = path[i + 1];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    // The sample count is ceil(len / step), at least 1 so that a zero-length segment still visits
    // a, and capped at 1e6. For len 1 and step 0.3 this gives 4 samples, at t = 0, 0.25, 0.5 and
    // 0.75.
    const int n = static_cast<int>(std::min(1e6, std::max(1.0, std::ceil(len / step))));
    for (int k = 0; k < n; ++k) {
      const double t = static_cast<double>(k) / n;
      visit({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])}, i);
    }
  }
}

ExactCutter::Nearest RotaryCutter::NearestApproach(const ToolProfileOracle& tool, const std::vector<Vec3>& path,
                                                   double step, double upTo) const {
  ExactCutter::Nearest nearest;
  // Starting at upTo makes upTo the result when nothing comes closer, and it also caps the first
  // searches.
  nearest.clearance = upTo;
  Sample(path, step, [&](const Vec3& p, size_t) {
    ++nearest.samples;
    double r = 0;
    // Growing by the best clearance so far culls triangles that cannot beat it.
    TriMesh near = Near(tool, p, &r, nearest.clearance);
    if (near.triangles.empty()) return;
    const ExactCutter cutter(std::move(near));
    // Clear of the tool grown by the nearest clearance so far: no nearer.
    bool clear = true;
    for (const GrownPiece& g : GrowTool(tool, nearest.clearance))
      if (cutter.Drop(g.tool, p[0], 0) > r + g.lift) clear = false;
    if (clear) return;
    const double c = cutter.Clearance(tool, {p[0], 0, r}, nearest.clearance);
    // The strict comparison keeps the earliest point among equal clearances.
    if (c < nearest.clearance) nearest.clearance = c, nearest.at = p;
  });
  return nearest;
}

ExactCutter::Gouge RotaryCutter::WorstGouge(const ToolProfileOracle& tool, const std::vector<Vec3>& path,
                                            double step) const {
  ExactCutter::Gouge worst;
  const auto check = [&](const Vec3& p, size_t segment) {
    ++worst.samples;
    double r = 0;
    TriMesh near = Near(tool, p, &r);
    if (near.triangles.empty()) return;
    const ExactCutter cutter(std::move(near));
    // The vertical gap bounds the depth from above: only deeper tips are bisected.
    if (!(cutter.Drop(tool, p[0], 0) - r > worst.depth)) return;
    const double d = cutter.Depth(tool, {p[0], 0, r});
    // On ties, the first deepest sample and its segment are kept.
    if (d > worst.depth) worst.depth = d, worst.at = p, worst.segment = segment;
  };
  Sample(path, step, check);
  return worst;
}

}  // namespace millkit
