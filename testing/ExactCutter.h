// Exact reference for milling paths, written from the tool's profile alone and
// independent of the milling library's check model.
//
// Drop: the lowest tip height at (px, py) where a vertical tool (profile h(d) up to
// its reach, a vertical shank above) does not enter a triangle mesh, i.e.
// max { s.z - h(|s.xy - p|) : s on the mesh, |s.xy - p| <= reach }. Over one planar
// triangle s.z - h(d) is concave (h convex and non-decreasing, d convex), so its
// maximum over the triangle within reach is the plane's contact point when that lies
// in the triangle, else the maximum over the triangle's edges; along an edge the
// function is concave in the edge parameter, so a golden-section search finds the
// maximum with certainty (to rounding), and every vertex is taken exactly.
//
// Clearance: the 3D distance between the tool placed with its tip at a point and the
// mesh, the largest e such that the tool grown by e (its Minkowski sum with a ball of
// radius e, the union of at most two tools of known profile) clears the mesh, found
// by bisection on the exact drop; also 1-Lipschitz in the tool's position.
//
// Depth: how far the mesh reaches into the tool placed with its tip at a point, in
// 3D: the smallest e such that the tool eroded by e (again a tool of known profile,
// its tip raised by a known lift) clears the mesh, found by bisection on the exact
// drop. It is 1-Lipschitz in the tool's position, which bounds what a sampled path
// check can miss between its samples.
#pragma once

#include "testing/MillMesh.h"
#include "testing/ToolProfileOracle.h"

#include <optional>
#include <vector>

namespace millkit {

// The tool eroded by e (every point of its solid at least e inside): a tool of the
// same family with its tip raised by `lift`. Nothing when the erosion is empty.
struct ErodedTool {
  ToolProfileOracle tool;
  double lift = 0;
};
std::optional<ErodedTool> ErodeTool(const ToolProfileOracle& tool, double e);

// The tool grown by e >= 0 is the union of these tools, each with its tip `lift` above
// the tool's tip (the grown tip lies e below it). The profile grown by e keeps its
// kind (ball, bull, taper ball) up to the grown rim; a sharp rim (flat, cone, taper
// ball) grows into a quarter torus: a bull of corner e under the shank, its flat
// bottom e below the rim.
struct GrownPiece {
  ToolProfileOracle tool;
  double lift = 0;
};
std::vector<GrownPiece> GrowTool(const ToolProfileOracle& tool, double e);

class ExactCutter {
 public:
  // Indexes the mesh's triangles in an XY grid; the mesh is copied.
  explicit ExactCutter(TriMesh mesh);

  static constexpr double kNoHeight = -1e12;  // nothing of the mesh within reach

  // Exact drop height of the tool's tip at (px, py).
  double Drop(const ToolProfileOracle& tool, double px, double py) const;

  // 3D depth of the mesh inside the tool with its tip at `tip` (0 when clear),
  // to 1e-10 mm (never below the true depth).
  double Depth(const ToolProfileOracle& tool, const Vec3& tip) const;

  // 3D distance between the tool with its tip at `tip` and the mesh, capped at upTo:
  // 0 when the tool touches or enters the mesh, upTo when nothing lies nearer, else
  // within 1e-10 below the true distance.
  double Clearance(const ToolProfileOracle& tool, const Vec3& tip, double upTo) const;

  struct Nearest {
    double clearance = 0;  // smallest over the samples (capped at upTo)
    Vec3 at{0, 0, 0};      // where it lies
    size_t samples = 0;    // points checked
  };
  // Nearest approach of a polyline of tip positions to the mesh: every vertex and points
  // along each segment at most `step` apart. A nearer point between samples lies at
  // most step / 2 nearer than the result.
  Nearest NearestApproach(const ToolProfileOracle& tool, const std::vector<Vec3>& path, double step,
                          double upTo) const;

  struct Gouge {
    double depth = 0;       // deepest sample
    Vec3 at{0, 0, 0};       // where it lies
    size_t segment = 0;     // index of its segment (its first vertex)
    size_t samples = 0;     // points checked
  };
  // Deepest point of a polyline of tip positions: every vertex and points along each
  // segment at most `step` apart. A deeper point between samples can exceed the
  // result by at most step / 2.
  Gouge WorstGouge(const ToolProfileOracle& tool, const std::vector<Vec3>& path, double step) const;

  struct DepthBound {
    double bound = 0;    // no point of the path lies deeper than this
    double depth = 0;    // the deepest point met
    Vec3 at{0, 0, 0};    // where the bound is largest
    size_t samples = 0;  // points checked
  };
  // A certified upper bound of the depth along a polyline of tip positions, sharp enough to
  // settle whether it exceeds `tol`: every vertex and points along each segment at most
  // `step` apart; between two points of depth at most ua and ub, L apart in 3D, no point lies
  // deeper than (ua + ub + L) / 2 (the depth is 1-Lipschitz), and an interval whose bound
  // exceeds tol is halved until it settles, down to 1e-6 long, or until one of its ends lies
  // deeper than tol. The vertical gap under the drop bounds a point's depth first; the exact
  // depth is taken where the gap does not settle its interval, and the clearance of a point
  // clear of the mesh where its interval is over 10 tol long. Where the path touches the
  // mesh, intervals settle at 2 tol: a step of 2 tol costs least there.
  DepthBound BoundDepth(const ToolProfileOracle& tool, const std::vector<Vec3>& path, double tol, double step) const;
  // The same for how far the path comes nearer to the mesh than `allowance` (allowance less
  // the clearance, the depth of the mesh in the tool grown by the allowance): certified
  // not to exceed tol along the path where the bound is at most tol.
  DepthBound BoundApproach(const ToolProfileOracle& tool, const std::vector<Vec3>& path, double allowance, double tol,
                           double step) const;

  const TriMesh& Mesh() const { return mesh_; }

 private:
  void Candidates(double px, double py, double reach, std::vector<int>* out) const;

  TriMesh mesh_;
  std::vector<double> zmax_;  // highest corner of each triangle
  double x0_ = 0, y0_ = 0, cell_ = 1;
  int nx_ = 1, ny_ = 1;
  std::vector<int> cellStart_;  // per cell, into cellTris_ (size nx * ny + 1)
  std::vector<int> cellTris_;
};

}  // namespace millkit
