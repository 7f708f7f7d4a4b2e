#include "testing/ExactCutter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace millkit {

namespace {

// Maximum of a concave f over [lo, hi] by golden-section search. Concavity makes the
// bracket certain: the maximum never leaves it, so the value is found to rounding.
template <class F>
double ConcaveMax(const F& f, double lo, double hi) {
  double best = std::max(f(lo), f(hi));
  constexpr double kInvPhi = 0.6180339887498949;
  double a = lo, b = hi;
  double x1 = b - kInvPhi * (b - a), x2 = a + kInvPhi * (b - a);
  double f1 = f(x1), f2 = f(x2);
  const double stop = 1e-13 * std::max(1.0, std::abs(hi - lo));
  for (int i = 0; i < 200 && b - a > stop; ++i) {
    if (f1 < f2) {
      a = x1, x1 = x2, f1 = f2;
      x2 = a + kInvPhi * (b - a), f2 = f(x2);
    } else {
      b = x2, x2 = x1, f2 = f1;
      x1 = b - kInvPhi * (b - a), f1 = f(x1);
    }
  }
  return std::max({best, f1, f2});
}

// The profile of ToolProfileOracle with its constants worked out once: the drop
// evaluates it millions of times.
struct FastProfile {
    ToolProfileOracle::Kind kind;
    double reach, r, corner, flat, cot, tipRad, dt, ht;
    explicit FastProfile(const ToolProfileOracle& t)
        : kind(t.kind), reach(t.Reach()), r(t.dia / 2), corner(t.corner), flat(t.dia / 2 - t.corner),
          cot(0), tipRad(t.tipRad), dt(0), ht(0)
    {
        const double alpha = t.halfAngleDeg * std::numbers::pi / 180;
        if (kind == ToolProfileOracle::Cone || kind == ToolProfileOracle::TaperBall) cot = 1 / std::tan(alpha);
        if (kind == ToolProfileOracle::TaperBall) dt = tipRad * std::cos(alpha), ht = tipRad * (1 - std::sin(alpha));
    }
    // Distance from the axis of the contact with a plane of gradient g > 0: where the
    // profile's slope reaches g (the argmax of g d - h(d), concave), or the rim.
    double Contact(double g) const
    {
        const double ball = g / std::sqrt(1 + g * g);
        double d = reach;
        switch (kind) {
            case ToolProfileOracle::Flat: d = reach; break;
            case ToolProfileOracle::Ball: d = r * ball; break;
            case ToolProfileOracle::Bull: d = flat + corner * ball; break;
            case ToolProfileOracle::Cone: d = g > cot ? reach : 0.0; break;
            case ToolProfileOracle::TaperBall: d = g < cot ? tipRad * ball : reach; break;
        }
        return std::min(d, reach);
    }
    static double BallLower(double rad, double d) { return rad - std::sqrt(std::max(0.0, rad * rad - d * d)); }
    double Height(double d) const
    {
        d = std::clamp(d, 0.0, reach);
        switch (kind) {
            case ToolProfileOracle::Flat: return 0;
            case ToolProfileOracle::Ball: return BallLower(r, d);
            case ToolProfileOracle::Bull: return d <= flat ? 0.0 : BallLower(corner, d - flat);
            case ToolProfileOracle::Cone: return d * cot;
            case ToolProfileOracle::TaperBall: return d <= dt ? BallLower(tipRad, d) : ht + (d - dt) * cot;
        }
        return 0;
    }
};

double Len(double x, double y) { return std::sqrt(x * x + y * y); }

// Best height a triangle gives the tool at p (kNoHeight when none of it is in reach).
// The drop of the triangle, or any height not above `floor` when it cannot rise above it
// (the caller's best so far): parts of the triangle whose highest point less the profile's
// height at their nearest XY distance stays under floor are not searched.
double TriangleDrop(const FastProfile& tool, double reach, const Vec3& a, const Vec3& b, const Vec3& c,
                    double px, double py, double floor = ExactCutter::kNoHeight) {
  double best = ExactCutter::kNoHeight;
  // Nothing of the triangle within reach of p: its XY box lies farther.
  const double bx = std::max({std::min({a[0], b[0], c[0]}) - px, px - std::max({a[0], b[0], c[0]}), 0.0});
  const double by = std::max({std::min({a[1], b[1], c[1]}) - py, py - std::max({a[1], b[1], c[1]}), 0.0});
  if (bx * bx + by * by > reach * reach) return best;
  if (std::max({a[2], b[2], c[2]}) - tool.Height(Len(bx, by)) <= floor) return best;
  const Vec3* v[3] = {&a, &b, &c};
  // Vertices.
  for (const Vec3* s : v) {
    const double d = Len((*s)[0] - px, (*s)[1] - py);
    if (d <= reach) best = std::max(best, (*s)[2] - tool.Height(d));
  }
  // Edges: the part within reach, then the concave maximum along it.
  for (int k = 0; k < 3; ++k) {
    const Vec3& s = *v[k];
    const Vec3& e = *v[(k + 1) % 3];
    const double ux = e[0] - s[0], uy = e[1] - s[1], uz = e[2] - s[2];
    const double wx = s[0] - px, wy = s[1] - py;
    const double uu = ux * ux + uy * uy;
    if (!(uu > 0)) continue;  // vertical in XY: its ends are the vertices
    const double wu = wx * ux + wy * uy, ww = wx * wx + wy * wy;
    const double disc = wu * wu - uu * (ww - reach * reach);
    if (!(disc >= 0)) continue;
    const double root = std::sqrt(disc);
    const double t0 = std::max(0.0, (-wu - root) / uu), t1 = std::min(1.0, (-wu + root) / uu);
    if (!(t0 <= t1)) continue;
    // The edge's higher end less the profile at its nearest point bounds it from above.
    const double tn = std::clamp(-wu / uu, t0, t1);
    if (s[2] + std::max(t0, t1) * std::max(uz, 0.0) + std::min(t0, t1) * std::min(uz, 0.0) -
            tool.Height(Len(wx + tn * ux, wy + tn * uy)) <= std::max(best, floor))
      continue;
    const auto f = [&](double t) { return s[2] + t * uz - tool.Height(Len(wx + t * ux, wy + t * uy)); };
    best = std::max(best, ConcaveMax(f, t0, t1));
  }
  // Facet: the plane's contact lies at distance d* from p along the plane's uphill
  // gradient g, where g d - h(d) is largest over [0, reach].
  const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const double det = ux * vy - uy * vx;  // twice the signed XY area
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz;
  const double len = std::sqrt(nx * nx + ny * ny + det * det);
  if (!(std::abs(det) > 1e-12 * len)) return best;  // vertical: its edges bound it
  const double gx = -nx / det, gy = -ny / det, g = Len(gx, gy);
  const double dstar = g > 0 ? tool.Contact(g) : 0.0;
  const double qx = g > 0 ? px + dstar * gx / g : px, qy = g > 0 ? py + dstar * gy / g : py;
  const double wx = qx - a[0], wy = qy - a[1];
  const double s = (wx * vy - wy * vx) / det, t = (ux * wy - uy * wx) / det;
  if (!(s >= 0 && t >= 0 && s + t <= 1)) return best;
  const double zq = a[2] + s * uz + t * vz;
  return std::max(best, zq - tool.Height(Len(qx - px, qy - py)));
}

}  // namespace

std::optional<ErodedTool> ErodeTool(const ToolProfileOracle& tool, double e) {
  const double reach = tool.Reach();
  if (e <= 0) return ErodedTool{tool, 0};
  if (e >= reach) return std::nullopt;
  const double alpha = tool.halfAngleDeg * std::numbers::pi / 180;
  const double dia = 2 * (reach - e);
  switch (tool.kind) {
    case ToolProfileOracle::Ball:
      return ErodedTool{ToolProfileOracle::MakeBall(dia), e};
    case ToolProfileOracle::Flat:
      return ErodedTool{ToolProfileOracle::MakeFlat(dia), e};
    case ToolProfileOracle::Bull:
      // The bull is a flat cylinder grown by its corner: erosion shrinks the corner
      // first, then the flat.
      if (e < tool.corner) return ErodedTool{ToolProfileOracle::MakeBull(dia, tool.corner - e), e};
      return ErodedTool{ToolProfileOracle::MakeFlat(dia), e};
    case ToolProfileOracle::Cone:
      // The side moves in by e along its normal: the apex rises by e / sin(alpha).
      return ErodedTool{ToolProfileOracle::MakeCone(dia, tool.halfAngleDeg), e / std::sin(alpha)};
    case ToolProfileOracle::TaperBall:
      // A sharp cone with its apex at the ball centre grown by the tip radius.
      if (e < tool.tipRad)
        return ErodedTool{ToolProfileOracle::MakeTaperBall(dia, tool.tipRad - e, tool.halfAngleDeg), e};
      return ErodedTool{ToolProfileOracle::MakeCone(dia, tool.halfAngleDeg),
                        tool.tipRad + (e - tool.tipRad) / std::sin(alpha)};
  }
  return std::nullopt;
}

std::vector<GrownPiece> GrowTool(const ToolProfileOracle& tool, double e) {
  using T = ToolProfileOracle;
  const double reach = tool.Reach();
  if (e <= 0) return {{tool, 0}};
  switch (tool.kind) {
    case T::Ball:
      return {{T::MakeBall(2 * (reach + e)), -e}};
    case T::Flat:
      return {{T::MakeBull(2 * (reach + e), e), -e}};
    case T::Bull:
      return {{T::MakeBull(2 * (reach + e), tool.corner + e), -e}};
    case T::Cone:
    case T::TaperBall: {
      // The profile moves out along its normal; at the rim that normal is the cone's
      // side (cos a, -sin a), or the tip ball's radius when the rim cuts the ball.
      const double alpha = tool.halfAngleDeg * std::numbers::pi / 180;
      const double tip = tool.kind == T::Cone ? 0.0 : tool.tipRad;
      const double rimOut = tip > 0 && reach < tip * std::cos(alpha) ? e * reach / tip : e * std::cos(alpha);
      const double rimH = tool.Height(reach);
      return {{T::MakeTaperBall(2 * (reach + rimOut), tip + e, tool.halfAngleDeg), -e},
              {T::MakeBull(2 * (reach + e), e), rimH - e}};
    }
  }
  return {};
}

ExactCutter::ExactCutter(TriMesh mesh) : mesh_(std::move(mesh)) {
  const size_t n = mesh_.triangles.size();
  zmax_.resize(n);
  double x1 = 0, y1 = 0;
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    const auto t = mesh_.Corners(i);
    zmax_[i] = std::max({t[0][2], t[1][2], t[2][2]});
    for (const Vec3& v : t) {
      if (!any) x0_ = x1 = v[0], y0_ = y1 = v[1], any = true;
      x0_ = std::min(x0_, v[0]), x1 = std::max(x1, v[0]);
      y0_ = std::min(y0_, v[1]), y1 = std::max(y1, v[1]);
    }
  }
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n) / 2)), 1, 1024);
  cell_ = std::max({x1 - x0_, y1 - y0_, 1e-9}) / side;
  nx_ = std::clamp(static_cast<int>((x1 - x0_) / cell_) + 1, 1, 1025);
  ny_ = std::clamp(static_cast<int>((y1 - y0_) / cell_) + 1, 1, 1025);
  const auto cellRange = [&](size_t i, int r[4]) {
    const auto t = mesh_.Corners(i);
    const double lx = std::min({t[0][0], t[1][0], t[2][0]}), hx = std::max({t[0][0], t[1][0], t[2][0]});
    const double ly = std::min({t[0][1], t[1][1], t[2][1]}), hy = std::max({t[0][1], t[1][1], t[2][1]});
    r[0] = std::clamp(static_cast<int>((lx - x0_) / cell_), 0, nx_ - 1);
    r[1] = std::clamp(static_cast<int>((hx - x0_) / cell_), 0, nx_ - 1);
    r[2] = std::clamp(static_cast<int>((ly - y0_) / cell_), 0, ny_ - 1);
    r[3] = std::clamp(static_cast<int>((hy - y0_) / cell_), 0, ny_ - 1);
  };
  // Counting sort of (cell, triangle) pairs.
  cellStart_.assign(static_cast<size_t>(nx_) * ny_ + 1, 0);
  int r[4];
  for (size_t i = 0; i < n; ++i) {
    cellRange(i, r);
    for (int y = r[2]; y <= r[3]; ++y)
      for (int x = r[0]; x <= r[1]; ++x) ++cellStart_[static_cast<size_t>(y) * nx_ + x + 1];
  }
  for (size_t k = 1; k < cellStart_.size(); ++k) cellStart_[k] += cellStart_[k - 1];
  cellTris_.resize(cellStart_.back());
  std::vector<int> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    cellRange(i, r);
    for (int y = r[2]; y <= r[3]; ++y)
      for (int x = r[0]; x <= r[1]; ++x) cellTris_[fill[static_cast<size_t>(y) * nx_ + x]++] = static_cast<int>(i);
  }
}

void ExactCutter::Candidates(double px, double py, double reach, std::vector<int>* out) const {
  out->clear();
  if (mesh_.triangles.empty()) return;
  const int lx = std::clamp(static_cast<int>(std::floor((px - reach - x0_) / cell_)), 0, nx_ - 1);
  const int hx = std::clamp(static_cast<int>(std::floor((px + reach - x0_) / cell_)), 0, nx_ - 1);
  const int ly = std::clamp(static_cast<int>(std::floor((py - reach - y0_) / cell_)), 0, ny_ - 1);
  const int hy = std::clamp(static_cast<int>(std::floor((py + reach - y0_) / cell_)), 0, ny_ - 1);
  for (int y = ly; y <= hy; ++y)
    for (int x = lx; x <= hx; ++x) {
      const size_t c = static_cast<size_t>(y) * nx_ + x;
      out->insert(out->end(), cellTris_.begin() + cellStart_[c], cellTris_.begin() + cellStart_[c + 1]);
    }
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  // Highest first: a triangle whose top lies below the best drop cannot raise it (h >= 0).
  std::sort(out->begin(), out->end(), [&](int a, int b) { return zmax_[a] > zmax_[b] || (zmax_[a] == zmax_[b] && a < b); });
}

namespace {

// Drop over candidates sorted highest first (a superset of the triangles in reach).
double DropOver(const TriMesh& mesh, const std::vector<double>& zmax, const std::vector<int>& candidates,
                const FastProfile& profile, double px, double py) {
  double best = ExactCutter::kNoHeight;
  for (int i : candidates) {
    if (zmax[i] <= best) break;
    const auto t = mesh.Corners(i);
    best = std::max(best, TriangleDrop(profile, profile.reach, t[0], t[1], t[2], px, py, best));
  }
  return best;
}


// Visits every vertex of a polyline and points along each segment at most `step`
// apart, as check(point, segment). Samples come in runs along at most 1 mm of a
// segment, which share the candidates near(x, y, radius) gathers around the run for
// the given reach.
template <class Near, class Check>
void SamplePath(const std::vector<Vec3>& path, double step, double reach, const Near& near, const Check& check) {
  const auto at = [](const Vec3& a, const Vec3& b, double t) {
    return Vec3{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const Vec3& a = path[i];
    if (i + 1 == path.size()) {
      near(a[0], a[1], reach);
      check(a, i);
      break;
    }
    const Vec3& b = path[i + 1];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    const int n = static_cast<int>(std::min(1e6, std::max(1.0, std::ceil(len / step))));
    const int perRun = std::max(1, static_cast<int>(1.0 / step));
    for (int k0 = 0; k0 < n; k0 += perRun) {
      const int k1 = std::min(n, k0 + perRun);
      const Vec3 p0 = at(a, b, static_cast<double>(k0) / n), p1 = at(a, b, static_cast<double>(k1) / n);
      const double half = std::hypot(p1[0] - p0[0], p1[1] - p0[1]) / 2;
      near((p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2, reach + half);
      for (int k = k0; k < k1; ++k) check(at(a, b, static_cast<double>(k) / n), i);
    }
  }
}
}  // namespace

double ExactCutter::Drop(const ToolProfileOracle& tool, double px, double py) const {
  const FastProfile profile(tool);
  thread_local std::vector<int> candidates;
  Candidates(px, py, profile.reach, &candidates);
  return DropOver(mesh_, zmax_, candidates, profile, px, py);
}

double ExactCutter::Depth(const ToolProfileOracle& tool, const Vec3& tip) const {
  const double drop = Drop(tool, tip[0], tip[1]);
  if (!(tip[2] < drop)) return 0;
  // The tool eroded by e lies inside the tool raised by e, so raising by the gap clears.
  double lo = 0, hi = std::min(tool.Reach(), drop - tip[2]);
  const auto clear = [&](double e) {
    const auto eroded = ErodeTool(tool, e);
    return !eroded || Drop(eroded->tool, tip[0], tip[1]) <= tip[2] + eroded->lift;
  };
  for (int i = 0; i < 100 && hi - lo > 1e-10; ++i) {
    const double mid = (lo + hi) / 2;
    (clear(mid) ? hi : lo) = mid;
  }
  return hi;
}

double ExactCutter::Clearance(const ToolProfileOracle& tool, const Vec3& tip, double upTo) const {
  const auto clear = [&](double e) {
    for (const GrownPiece& p : GrowTool(tool, e))
      if (Drop(p.tool, tip[0], tip[1]) > tip[2] + p.lift) return false;
    return true;
  };
  if (!clear(0)) return 0;
  if (clear(upTo)) return upTo;
  double lo = 0, hi = upTo;
  for (int i = 0; i < 100 && hi - lo > 1e-10; ++i) {
    const double mid = (lo + hi) / 2;
    (clear(mid) ? lo : hi) = mid;
  }
  return lo;
}

ExactCutter::Nearest ExactCutter::NearestApproach(const ToolProfileOracle& tool, const std::vector<Vec3>& path,
                                                  double step, double upTo) const {
  Nearest nearest;
  nearest.clearance = upTo;
  double reach = tool.Reach();
  for (const GrownPiece& p : GrowTool(tool, upTo)) reach = std::max(reach, p.tool.Reach());
  // The tool grown by the nearest clearance so far, which a sample must enter to come nearer.
  std::vector<GrownPiece> grown;
  std::vector<FastProfile> profiles;
  const auto grow = [&] {
    grown = GrowTool(tool, nearest.clearance);
    profiles.clear();
    for (const GrownPiece& p : grown) profiles.emplace_back(p.tool);
  };
  grow();
  std::vector<int> candidates;
  const auto check = [&](const Vec3& p) {
    ++nearest.samples;
    bool clear = true;
    for (size_t k = 0; k < grown.size() && clear; ++k)
      clear = DropOver(mesh_, zmax_, candidates, profiles[k], p[0], p[1]) <= p[2] + grown[k].lift;
    if (clear) return;
    const double c = Clearance(tool, p, nearest.clearance);
    if (c < nearest.clearance) nearest.clearance = c, nearest.at = p, grow();
  };
  SamplePath(path, step, reach, [&](double x, double y, double r) { Candidates(x, y, r, &candidates); },
             [&](const Vec3& p, size_t) { check(p); });
  return nearest;
}

ExactCutter::Gouge ExactCutter::WorstGouge(const ToolProfileOracle& tool, const std::vector<Vec3>& path,
                                           double step) const {
  Gouge worst;
  const FastProfile profile(tool);
  std::vector<int> candidates;
  const auto check = [&](const Vec3& p, size_t segment) {
    ++worst.samples;
    // The vertical gap bounds the depth from above: only deeper candidates are bisected.
    if (!(DropOver(mesh_, zmax_, candidates, profile, p[0], p[1]) - p[2] > worst.depth)) return;
    const double d = Depth(tool, p);
    if (d > worst.depth) worst.depth = d, worst.at = p, worst.segment = segment;
  };
  SamplePath(path, step, profile.reach,
             [&](double x, double y, double r) { Candidates(x, y, r, &candidates); }, check);
  return worst;
}

namespace {

// A point of a path with an upper bound of a 1-Lipschitz quantity there (a depth): level 0
// a cheap bound, 1 the quantity itself, 2 a signed value below 0 where it is clear.
struct BoundPoint {
  Vec3 p;
  double upper;
  double above;  // how far the cheap bound lies under 0
  int level;
};

// The settling of BoundDepth along a path: `near(x, y, r)` gathers the candidates of a run of
// samples, `look(p)` bounds a point from them, `tighten(q, cap)` makes a point's bound
// sharper for an interval cap long.
template <class Near, class Look, class Tighten>
ExactCutter::DepthBound SettleAlong(const std::vector<Vec3>& path, double tol, double step, double reach,
                                    const Near& near, const Look& look, const Tighten& tighten) {
  constexpr double kFinest = 1e-6;
  ExactCutter::DepthBound result;
  const auto sharpen = [&](BoundPoint& q, double cap) {
    tighten(q, cap);
    if (q.level > 0) result.depth = std::max(result.depth, q.upper);
  };
  const auto sample = [&](const Vec3& p) {
    ++result.samples;
    return look(p);
  };
  const auto length = [](const Vec3& a, const Vec3& b) { return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]); };
  const auto settle = [&](const BoundPoint& a, const BoundPoint& b) {
    std::vector<std::pair<BoundPoint, BoundPoint>> open = {{a, b}};
    while (!open.empty()) {
      // Not a structured binding: clang 14 cannot capture one in the lambda below.
      BoundPoint p = open.back().first, q = open.back().second;
      open.pop_back();
      const double len = length(p.p, q.p);
      const auto bound = [&] { return std::max({p.upper, q.upper, (p.upper + q.upper + len) / 2}); };
      for (int round = 0; round < 2 && bound() > tol; ++round) sharpen(p, len), sharpen(q, len);
      if (bound() > tol && std::max(p.upper, q.upper) <= tol && len > kFinest) {
        const Vec3 m = {(p.p[0] + q.p[0]) / 2, (p.p[1] + q.p[1]) / 2, (p.p[2] + q.p[2]) / 2};
        const BoundPoint mp = sample(m);
        open.push_back({p, mp}), open.push_back({mp, q});
        continue;
      }
      if (bound() > result.bound) result.bound = bound(), result.at = p.upper >= q.upper ? p.p : q.p;
    }
  };
  const auto at = [](const Vec3& a, const Vec3& b, double t) {
    return Vec3{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const Vec3& a = path[i];
    if (i + 1 == path.size()) {
      near(a[0], a[1], reach);
      BoundPoint q = sample(a);
      sharpen(q, 0);
      if (q.upper > result.bound) result.bound = q.upper, result.at = a;
      break;
    }
    const Vec3& b = path[i + 1];
    const int n = static_cast<int>(std::min(1e6, std::max(1.0, std::ceil(length(a, b) / step))));
    const int perRun = std::max(1, static_cast<int>(1.0 / step));
    for (int k0 = 0; k0 < n; k0 += perRun) {
      const int k1 = std::min(n, k0 + perRun);
      const Vec3 p0 = at(a, b, static_cast<double>(k0) / n), p1 = at(a, b, static_cast<double>(k1) / n);
      const double half = std::hypot(p1[0] - p0[0], p1[1] - p0[1]) / 2;
      near((p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2, reach + half);
      BoundPoint prev = sample(p0);
      for (int k = k0 + 1; k <= k1; ++k) {
        const BoundPoint next = sample(k == n ? b : at(a, b, static_cast<double>(k) / n));
        settle(prev, next);
        prev = next;
      }
    }
  }
  return result;
}

}  // namespace

ExactCutter::DepthBound ExactCutter::BoundDepth(const ToolProfileOracle& tool, const std::vector<Vec3>& path,
                                                double tol, double step) const {
  const FastProfile profile(tool);
  std::vector<int> candidates;
  // The vertical gap under the drop bounds the depth; then the exact depth, and for a point
  // clear of the mesh by more than tol vertically its clearance in 3D, where that can settle
  // an interval too long to halve cheaply (a clearance costs a few dozen drops, a halving one).
  const auto look = [&](const Vec3& p) {
    const double gap = DropOver(mesh_, zmax_, candidates, profile, p[0], p[1]) - p[2];
    return gap > 0 ? BoundPoint{p, gap, -gap, 0} : BoundPoint{p, 0.0, -gap, 1};
  };
  const auto tighten = [&](BoundPoint& q, double cap) {
    // A gap under a quarter of tol settles its interval once halved to 1.5 tol: cheaper than
    // the depth's bisection, which takes a dozen drops.
    if (q.level == 0 && (q.upper > tol / 4 || cap <= 1.5 * tol))
      q.upper = Depth(tool, q.p), q.level = 1;
    else if (q.level == 1 && q.upper <= 0 && q.above > tol && cap > 10 * tol)
      q.upper = -Clearance(tool, q.p, cap), q.level = 2;
  };
  return SettleAlong(
      path, tol, step, profile.reach, [&](double x, double y, double r) { Candidates(x, y, r, &candidates); }, look,
      tighten);
}

ExactCutter::DepthBound ExactCutter::BoundApproach(const ToolProfileOracle& tool, const std::vector<Vec3>& path,
                                                   double allowance, double tol, double step) const {
  // allowance - clearance: the depth of the mesh in the tool grown by the allowance. The
  // vertical gap of the grown tool's pieces bounds it (raising the tool that far clears it);
  // then the clearance itself.
  const std::vector<GrownPiece> grown = GrowTool(tool, allowance);
  std::vector<FastProfile> profiles;
  double reach = tool.Reach();
  for (const GrownPiece& g : grown) profiles.emplace_back(g.tool), reach = std::max(reach, g.tool.Reach());
  std::vector<int> candidates;
  const auto look = [&](const Vec3& p) {
    double gap = -1e300;
    for (size_t k = 0; k < grown.size(); ++k)
      gap = std::max(gap, DropOver(mesh_, zmax_, candidates, profiles[k], p[0], p[1]) - (p[2] + grown[k].lift));
    return gap > 0 ? BoundPoint{p, gap, -gap, 0} : BoundPoint{p, 0.0, -gap, 1};
  };
  const auto tighten = [&](BoundPoint& q, double cap) {
    if (q.level == 0 && (q.upper > tol / 4 || cap <= 1.5 * tol))
      q.upper = allowance - Clearance(tool, q.p, allowance), q.level = 1;
  };
  return SettleAlong(
      path, tol, step, reach, [&](double x, double y, double r) { Candidates(x, y, r, &candidates); }, look, tighten);
}

}  // namespace millkit
