// Gouge and coverage of a pocketing path against the pocket it clears, for a tool disc of
// radius R, measured outside the code under test: the path's clearance from the pocket's
// boundary by exact segment distances (a grid of boundary segments keeps it linear), and
// the material a tool could reach (the pocket opened by the disc) less the material the
// disc sweeps along the path, both with Clipper 6 (round open-path offsets).
#pragma once

#include "testing/ClipperPaths.h"
#include "testing/PathOracle.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace pocketcheck {

using clipperpaths::Polygon;
using clipperpaths::Pt;

// Chord error of the flattened arcs of pockets and paths, and Clipper's arc tolerance:
// well below the checks' 0.001.
constexpr double kChord = 0.0001;

// Points of an arc about c from angle a0 to a1 (either sense), ends included.
inline void AppendArc(Polygon& out, const double* c, double r, double a0, double a1)
{
    const double step = 2 * std::acos(std::max(-1.0, 1 - kChord / std::max(r, kChord)));
    const int n = std::clamp(int(std::ceil(std::fabs(a1 - a0) / step)), 1, 200000);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        out.push_back({c[0] + r * std::cos(a), c[1] + r * std::sin(a)});
    }
}

// The loop and its islands as closed polygons (arcs flattened).
inline std::vector<Polygon> LoopPolygons(const CSmartLoop& L)
{
    std::vector<Polygon> out;
    for (const CSmartLoop* x = &L; x; x = x == &L ? L.islands : x->next) {
        Polygon p;
        for (const CSmartSect* s = x->contour ? x->contour->head : nullptr; s; s = s->next) {
            if (s->IsSectArc()) {
                const auto* a = static_cast<const CSmartArc*>(s);
                AppendArc(p, a->centre, a->radius, a->startAngle, a->endAngle);
                p.pop_back();
            } else {
                const auto* l = static_cast<const CSmartLine*>(s);
                p.push_back({l->start[0], l->start[1]});
            }
        }
        if (p.size() >= 3)
            out.push_back(p);
    }
    return out;
}

// Every entity of the combine as an open polyline in XY (arcs flattened).
inline std::vector<Polygon> PathPolylines(const CPathCombine& c)
{
    std::vector<Polygon> out;
    for (const CPathEntity* e = c.head; e; e = e->next) {
        Polygon p;
        if (e->type == pathc::kTypeArc) {
            const auto& a = static_cast<const CPathArc3D&>(*e);
            const int n = std::clamp(
                int(std::ceil(std::fabs(a.endAngle - a.startAngle) /
                              (2 * std::acos(std::max(-1.0, 1 - kChord / std::max(a.radius, kChord)))))),
                1, 200000);
            for (int i = 0; i <= n; ++i) {
                const auto q = pathtest::ArcPoint(a, double(i) / n);
                p.push_back({q[0], q[1]});
            }
        } else {
            for (const auto& q : pathtest::Chain(*e))
                p.push_back({q[0], q[1]});
        }
        out.push_back(p);
    }
    return out;
}

inline double SegSegDist(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    auto cross = [](const Pt& o, const Pt& p, const Pt& q) { return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]); };
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return 0;
    auto pd = [](const Pt& p, const Pt& u, const Pt& v) {
        const double ux = v[0] - u[0], uy = v[1] - u[1], l2 = ux * ux + uy * uy;
        const double t = l2 > 0 ? std::clamp(((p[0] - u[0]) * ux + (p[1] - u[1]) * uy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(u[0] + t * ux - p[0], u[1] + t * uy - p[1]);
    };
    return std::min({pd(a, c, d), pd(b, c, d), pd(c, a, b), pd(d, a, b)});
}

// The boundary segments of a pocket in square cells, for the segments near a query box.
class SegmentGrid {
public:
    SegmentGrid(const std::vector<Polygon>& loops, double cell) : h_(cell)
    {
        lo_ = {1e300, 1e300};
        Pt hi{-1e300, -1e300};
        for (const Polygon& p : loops)
            for (std::size_t i = 0; i < p.size(); ++i) {
                segs_.push_back({p[i], p[(i + 1) % p.size()]});
                for (int k = 0; k < 2; ++k) {
                    lo_[k] = std::min(lo_[k], p[i][k]);
                    hi[k] = std::max(hi[k], p[i][k]);
                }
            }
        nx_ = std::max(1, int((hi[0] - lo_[0]) / h_) + 1);
        ny_ = std::max(1, int((hi[1] - lo_[1]) / h_) + 1);
        cells_.assign(std::size_t(nx_) * ny_, {});
        for (std::size_t i = 0; i < segs_.size(); ++i)
            ForBox(std::min(segs_[i][0][0], segs_[i][1][0]), std::min(segs_[i][0][1], segs_[i][1][1]),
                   std::max(segs_[i][0][0], segs_[i][1][0]), std::max(segs_[i][0][1], segs_[i][1][1]),
                   [&](std::vector<int>& c) { c.push_back(int(i)); });
        stamp_.assign(segs_.size(), 0);
    }
    // The smallest distance from the segment a-b to the boundary, capped at reach.
    double Dist(const Pt& a, const Pt& b, double reach)
    {
        ++round_;
        double best = reach;
        ForBox(std::min(a[0], b[0]) - reach, std::min(a[1], b[1]) - reach, std::max(a[0], b[0]) + reach,
               std::max(a[1], b[1]) + reach, [&](std::vector<int>& c) {
                   for (int i : c)
                       if (stamp_[std::size_t(i)] != round_) {
                           stamp_[std::size_t(i)] = round_;
                           best = std::min(best, SegSegDist(a, b, segs_[std::size_t(i)][0], segs_[std::size_t(i)][1]));
                       }
               });
        return best;
    }
    // Even-odd inside test by a ray towards +x (the segments of the cells of p's row).
    bool Inside(const Pt& p)
    {
        ++round_;
        bool in = false;
        ForBox(p[0], p[1], 1e300, p[1], [&](std::vector<int>& c) {
            for (int i : c) {
                if (stamp_[std::size_t(i)] == round_)
                    continue;
                stamp_[std::size_t(i)] = round_;
                const Pt& u = segs_[std::size_t(i)][0];
                const Pt& v = segs_[std::size_t(i)][1];
                if ((u[1] > p[1]) != (v[1] > p[1]) && p[0] < u[0] + (v[0] - u[0]) * (p[1] - u[1]) / (v[1] - u[1]))
                    in = !in;
            }
        });
        return in;
    }

private:
    template <class F>
    void ForBox(double x0, double y0, double x1, double y1, F&& f)
    {
        auto cell = [&](double v, double lo, int n) { return int(std::clamp(std::floor((v - lo) / h_), 0.0, double(n - 1))); };
        for (int j = cell(y0, lo_[1], ny_), j1 = cell(y1, lo_[1], ny_); j <= j1; ++j)
            for (int i = cell(x0, lo_[0], nx_), i1 = cell(x1, lo_[0], nx_); i <= i1; ++i)
                f(cells_[std::size_t(j) * nx_ + i]);
    }

    double h_;
    Pt lo_;
    int nx_ = 1, ny_ = 1;
    std::vector<std::array<Pt, 2>> segs_;
    std::vector<std::vector<int>> cells_;
    std::vector<unsigned> stamp_;
    unsigned round_ = 0;
};

struct Gouge {
    double depth = 0;  // how far the disc reaches beyond the pocket (0: nowhere)
    Pt at{0, 0};       // a path point where it does so most
};

// The tool disc along the path against the pocket (outer loops and holes, any sense,
// even-odd): R less the path's smallest clearance from the boundary where it runs inside,
// R plus its distance from the pocket where it runs outside.
inline Gouge MaxGouge(const std::vector<Polygon>& pocket, const std::vector<Polygon>& path, double R)
{
    SegmentGrid grid(pocket, std::max(R, 0.05));
    Gouge g;
    for (const Polygon& p : path) {
        // The side of the pocket a polyline runs on changes only where it meets the
        // boundary (clearance 0): tested at its start and after every such meeting.
        bool known = false, inside = false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Pt& a = p[i];
            const Pt& b = p[i + 1 < p.size() ? i + 1 : i];
            if (!known)
                inside = grid.Inside(a);
            const double d = grid.Dist(a, b, R);
            known = d > 0;
            const double depth = inside ? R - d : R + d;
            if (depth > g.depth) {
                g.depth = depth;
                g.at = a;
            }
        }
    }
    return g;
}

struct Coverage {
    double area = 0;        // reachable material left uncut
    Pt at{0, 0};            // a vertex of the largest uncut piece
    ClipperLib::Paths uncut;
};

inline ClipperLib::Paths Offset(const ClipperLib::Paths& closed, double d)
{
    ClipperLib::ClipperOffset off(2.0, kChord * clipperpaths::kScale);
    off.AddPaths(closed, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    off.Execute(out, d * clipperpaths::kScale);
    return out;
}

// The material a disc of radius R can reach inside the pocket (the pocket opened by the
// disc: no material of corners sharper than the disc or of slots narrower than it). With
// `spot` > 0, places of the disc's centre narrower than spot are left out (the centres
// opened by a disc of diameter spot): a chamber the disc fits into with less room than
// the checks' tolerance counts as out of reach, as a slot narrower than the disc does.
inline ClipperLib::Paths Reachable(const std::vector<Polygon>& pocket, double R, double spot = 0)
{
    const ClipperLib::Paths region = clipperpaths::Normalised(clipperpaths::ToPaths(pocket), ClipperLib::pftEvenOdd);
    ClipperLib::Paths centres = Offset(region, -R);
    if (spot > 0)
        centres = Offset(Offset(centres, -spot / 2), spot / 2);
    return Offset(centres, R);
}

// The material within R + tol of the path.
inline ClipperLib::Paths Swept(const std::vector<Polygon>& path, double R, double tol)
{
    ClipperLib::ClipperOffset off(2.0, kChord * clipperpaths::kScale);
    for (const Polygon& p : path)
        off.AddPath(clipperpaths::ToPath(p), ClipperLib::jtRound, ClipperLib::etOpenRound);
    ClipperLib::Paths out;
    off.Execute(out, (R + tol) * clipperpaths::kScale);
    return out;
}

// Consecutive polylines of the path that continue each other (one starts where the one
// before ends, on Clipper's grid) as one polyline: the same swept material, without a
// round cap at every joint between two entities, which made most of the union's work.
inline std::vector<Polygon> Joined(const std::vector<Polygon>& path)
{
    const auto same = [](const Pt& a, const Pt& b) {
        return std::llround(a[0] * clipperpaths::kScale) == std::llround(b[0] * clipperpaths::kScale) &&
               std::llround(a[1] * clipperpaths::kScale) == std::llround(b[1] * clipperpaths::kScale);
    };
    std::vector<Polygon> out;
    for (const Polygon& p : path) {
        if (p.empty())
            continue;
        if (!out.empty() && same(out.back().back(), p.front()))
            out.back().insert(out.back().end(), p.begin() + 1, p.end());
        else
            out.push_back(p);
    }
    return out;
}

// A piece of a path polyline near a tile. `cut`: both of its ends are where the polyline
// leaves the tile's neighbourhood (R + tol and more from the tile), so no disc about
// either end reaches the tile and the piece may end square.
struct Run {
    Polygon pts;
    bool cut = false;
};

// The material within R + tol of the runs, as far as it reaches their tile, added to c
// as clip paths (to be filled nonzero: each run's band winds once about what it covers).
// Each run is offset on its own: at the inner side of every joint Clipper's offset runs
// through the path's vertex and back, and in one union of all runs these spokes would
// cross the bands of every run nearby.
inline void AddSwept(ClipperLib::Clipper& c, const std::vector<Run>& runs, double R, double tol)
{
    for (const Run& r : runs) {
        ClipperLib::ClipperOffset off(2.0, kChord * clipperpaths::kScale);
        off.AddPath(clipperpaths::ToPath(r.pts), ClipperLib::jtRound, r.cut && r.pts.size() >= 2 ? ClipperLib::etOpenButt : ClipperLib::etOpenRound);
        ClipperLib::Paths band;
        off.Execute(band, (R + tol) * clipperpaths::kScale);
        c.AddPaths(band, ClipperLib::ptClip, true);
    }
}

// Reachable material farther than R + tol from the path, worked out in n x n tiles over
// the reachable material's box: in each tile, the reachable paths whose box meets it
// and the runs of path segments within R + tol of it (nothing else reaches into the
// tile), so that each Boolean sees a share of the path. Uncut pieces end at tile sides.
// `known`: Reachable(pocket, R, tol) when the caller has it at hand (checks of several
// paths over one pocket), else null.
inline Coverage UncutInTiles(const std::vector<Polygon>& pocket, const std::vector<Polygon>& path, double R, double tol, int n,
                             const ClipperLib::Paths* known = nullptr)
{
    Coverage cov;
    ClipperLib::Paths own;
    const ClipperLib::Paths& reach = known ? *known : (own = Reachable(pocket, R, tol));
    const std::vector<Polygon> joined = Joined(path);
    using Box = std::array<double, 4>;
    auto boxOf = [](const ClipperLib::Path& p) {
        Box b{1e300, 1e300, -1e300, -1e300};
        for (const auto& q : p) {
            const double x = double(q.X) / clipperpaths::kScale, y = double(q.Y) / clipperpaths::kScale;
            b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        }
        return b;
    };
    auto meets = [](const Box& a, const Box& b) { return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3]; };
    std::vector<Box> reachBoxes;
    Box all{1e300, 1e300, -1e300, -1e300};
    for (const auto& p : reach) {
        reachBoxes.push_back(boxOf(p));
        const Box& b = reachBoxes.back();
        all = {std::min(all[0], b[0]), std::min(all[1], b[1]), std::max(all[2], b[2]), std::max(all[3], b[3])};
    }
    if (reach.empty())
        return cov;
    n = std::max(n, 1);
    const double w = (all[2] - all[0]) / n, h = (all[3] - all[1]) / n, grow = R + tol + kChord;
    double largest = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const Box tile{all[0] + i * w, all[1] + j * h, i + 1 == n ? all[2] : all[0] + (i + 1) * w, j + 1 == n ? all[3] : all[1] + (j + 1) * h};
            ClipperLib::Paths subject;
            for (std::size_t k = 0; k < reach.size(); ++k)
                if (meets(reachBoxes[k], tile))
                    subject.push_back(reach[k]);
            if (subject.empty())
                continue;
            const Box near{tile[0] - grow, tile[1] - grow, tile[2] + grow, tile[3] + grow};
            std::vector<Run> runs;
            for (const Polygon& p : joined) {
                Run run;
                for (std::size_t m = 0; m < p.size(); ++m) {
                    const Pt& a = p[m];
                    const Pt& b = p[m + 1 < p.size() ? m + 1 : m];
                    const Box seg{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
                    if (!meets(seg, near)) {
                        // The run ends at a, where the polyline leaves the neighbourhood.
                        if (!run.pts.empty())
                            runs.push_back(std::exchange(run, Run{}));
                        continue;
                    }
                    if (run.pts.empty()) {
                        run.pts.push_back(a);
                        run.cut = m > 0;  // a is where the polyline comes in from outside
                    }
                    if (m + 1 < p.size())
                        run.pts.push_back(b);
                }
                if (!run.pts.empty()) {
                    run.cut = false;  // the polyline's own end
                    runs.push_back(std::move(run));
                }
            }
            ClipperLib::Clipper inTile;
            inTile.AddPaths(subject, ClipperLib::ptSubject, true);
            inTile.AddPath(clipperpaths::ToPath({{tile[0], tile[1]}, {tile[2], tile[1]}, {tile[2], tile[3]}, {tile[0], tile[3]}}),
                           ClipperLib::ptClip, true);
            ClipperLib::Paths material;
            inTile.Execute(ClipperLib::ctIntersection, material, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            ClipperLib::Clipper c;
            c.AddPaths(material, ClipperLib::ptSubject, true);
            AddSwept(c, runs, R, tol);
            ClipperLib::Paths uncut;
            c.Execute(ClipperLib::ctDifference, uncut, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            for (const auto& piece : uncut) {
                const double a = clipperpaths::ModelArea(piece);
                cov.area += a;
                if (a > largest && !piece.empty()) {
                    largest = a;
                    cov.at = {double(piece[0].X) / clipperpaths::kScale, double(piece[0].Y) / clipperpaths::kScale};
                }
                cov.uncut.push_back(piece);
            }
        }
    return cov;
}

// Reachable material farther than R + tol from the path in one Boolean, each polyline
// swept as given: the plain reference for the tiles (slow on long paths).
inline double UncutAreaInOnePiece(const std::vector<Polygon>& pocket, const std::vector<Polygon>& path, double R, double tol)
{
    ClipperLib::Clipper c;
    c.AddPaths(Reachable(pocket, R, tol), ClipperLib::ptSubject, true);
    c.AddPaths(Swept(path, R, tol), ClipperLib::ptClip, true);
    ClipperLib::Paths uncut;
    c.Execute(ClipperLib::ctDifference, uncut, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return clipperpaths::ModelArea(uncut);
}

// The same in tiles about 4 R wide (at most 64 x 64).
inline Coverage Uncut(const std::vector<Polygon>& pocket, const std::vector<Polygon>& path, double R, double tol,
                      const ClipperLib::Paths* known = nullptr)
{
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const Polygon& p : pocket)
        for (const Pt& q : p)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], q[k]);
                hi[k] = std::max(hi[k], q[k]);
            }
    const double span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const int n = span > 0 && R > 0 ? int(std::clamp(std::ceil(span / (4 * R)), 1.0, 64.0)) : 1;
    return UncutInTiles(pocket, path, R, tol, n, known);
}

}  // namespace pocketcheck
