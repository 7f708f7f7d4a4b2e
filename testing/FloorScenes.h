// Seeded floors with blocks standing on them, for flat-area finishing: a height field of
// square cells (a floor at one height, blocks of several heights on it, side by side,
// touching one another and the border, gaps narrower and wider than a tool), as one
// welded mesh of level cell tops and vertical walls, walls down to z = 0 round the border.
// Block sides lie on whole cells: on a pass grid of even spacing and half a pass off it.
#pragma once

#include "testing/MillMesh.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace millkit {

struct FloorScene {
  TriMesh mesh;
  double floor = 0;   // the floor's height
  std::string row;    // seed and blocks, for messages
};

// n x n cells of side `cell` from (x0, y0); 3 to 7 blocks of 1 to 9 cells a side, 0.5 to
// 6 high, placed at random whole cells.
inline FloorScene FloorWithBlocks(unsigned seed, int n = 40, double cell = 1, double x0 = 0, double y0 = 0) {
  std::mt19937 rng(seed);
  FloorScene s;
  s.floor = 1 + 0.25 * double(rng() % 8);
  std::vector<double> h(size_t(n) * size_t(n), s.floor);
  const auto at = [&](int i, int j) -> double& { return h[size_t(j) * size_t(n) + size_t(i)]; };
  const int blocks = 3 + int(rng() % 5);
  s.row = "seed " + std::to_string(seed) + ":";
  for (int b = 0; b < blocks; ++b) {
    const int w = 1 + int(rng() % 9), d = 1 + int(rng() % 9);
    const int i0 = int(rng() % unsigned(n - w + 1)), j0 = int(rng() % unsigned(n - d + 1));
    const double top = s.floor + 0.5 + 0.5 * double(rng() % 12);
    for (int j = j0; j < j0 + d; ++j)
      for (int i = i0; i < i0 + w; ++i) at(i, j) = std::max(at(i, j), top);
    s.row += " [" + std::to_string(i0) + "," + std::to_string(j0) + " " + std::to_string(w) + "x" + std::to_string(d) +
             " to " + std::to_string(top) + "]";
  }
  std::map<Vec3, int> index;
  const auto vertex = [&](double x, double y, double z) {
    const Vec3 v = {x0 + x * cell, y0 + y * cell, z};
    const auto [it, added] = index.emplace(v, int(s.mesh.vertices.size()));
    if (added) s.mesh.vertices.push_back(v);
    return it->second;
  };
  // Counter-clockwise seen from outside.
  const auto quad = [&](int a, int b, int c, int d) {
    s.mesh.triangles.push_back({a, b, c});
    s.mesh.triangles.push_back({a, c, d});
  };
  const auto height = [&](int i, int j) { return i < 0 || j < 0 || i >= n || j >= n ? 0.0 : at(i, j); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double z = at(i, j);
      quad(vertex(i, j, z), vertex(i + 1, j, z), vertex(i + 1, j + 1, z), vertex(i, j + 1, z));
      // A wall down to each lower neighbour (or to z = 0 past the border), facing it.
      const double e = height(i + 1, j), w = height(i - 1, j), nn = height(i, j + 1), so = height(i, j - 1);
      if (e < z) quad(vertex(i + 1, j, e), vertex(i + 1, j + 1, e), vertex(i + 1, j + 1, z), vertex(i + 1, j, z));
      if (w < z) quad(vertex(i, j + 1, w), vertex(i, j, w), vertex(i, j, z), vertex(i, j + 1, z));
      if (nn < z) quad(vertex(i + 1, j + 1, nn), vertex(i, j + 1, nn), vertex(i, j + 1, z), vertex(i + 1, j + 1, z));
      if (so < z) quad(vertex(i, j, so), vertex(i + 1, j, so), vertex(i + 1, j, z), vertex(i, j, z));
    }
  return s;
}

}  // namespace millkit
