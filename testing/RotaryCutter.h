// Exact reference for rotary (fourth-axis) paths, built on the exact cutter: the tool's
// axis points radially out from the X axis through its tip. A tip at angle beta =
// atan2(y, z) about X sees the mesh turned by beta, in which frame the tip lies at
// (x, 0, r) under a vertical tool, and there the exact cutter measures it. Only the
// triangles near the tool are turned for each tip (an index over x finds them).
#pragma once

#include "testing/ExactCutter.h"

namespace millkit {

class RotaryCutter {
 public:
  explicit RotaryCutter(TriMesh mesh);

  // 3D depth of the mesh inside the tool with its tip at `tip` (0 when clear).
  double Depth(const ToolProfileOracle& tool, const Vec3& tip) const;

  // Deepest point of a polyline of tip positions (straight 3D segments between them):
  // every vertex and points along each segment at most `step` apart. A deeper point
  // between samples can exceed the result by at most step / 2.
  ExactCutter::Gouge WorstGouge(const ToolProfileOracle& tool, const std::vector<Vec3>& path, double step) const;

  // Nearest approach of a polyline of tip positions to the mesh: the 3D clearance of the
  // tool (ExactCutter::Clearance in the tip's frame), capped at upTo, at every vertex and
  // points along each segment at most `step` apart.
  ExactCutter::Nearest NearestApproach(const ToolProfileOracle& tool, const std::vector<Vec3>& path, double step,
                                       double upTo) const;

 private:
  // The triangles that can reach into the tool grown by `grow` at tip, turned into the
  // tip's frame.
  TriMesh Near(const ToolProfileOracle& tool, const Vec3& tip, double* radius, double grow = 0) const;
  // Calls visit(point, segment) at every vertex and points along each segment at most
  // `step` apart.
  template <class Visit>
  static void Sample(const std::vector<Vec3>& path, double step, Visit visit);

  TriMesh mesh_;
  double x0_ = 0, cell_ = 1;
  std::vector<std::vector<int>> cells_;  // triangles by the x cells they span
};

}  // namespace millkit
