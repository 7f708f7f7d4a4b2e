// Generated regions for the relief region mesher, placed where a mesh stored in floats
// breaks: circles of many radii (as circles discretised at a coarse and a fine
// tolerance, and as dense polylines) with centres on a grid node, half and a quarter
// step off it, a rounding off it and at seeded random places, alone, as rings and as
// holes in a plate; and glyph outlines of a system font at several scales and offsets.
// Every case names itself. Also an index of a region's sides for asking, fast, whether
// a point lies within a small reach of them. Header-only; the caller links geometry
// and korvel_testing.
#pragma once

#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "testing/GlyphOutlines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace reliefsweep {

using Pts = std::vector<std::array<double, 2>>;
using LoopList = CTypedPtrList<CObList, CGeLoop*>;

// The canvas every case fits: origin (-2, -2), 32 units square.
constexpr float kOrigin = -2.0f;
constexpr double kSide = 32.0;

// A closed loop of straight lines through the points.
inline CGeLoop* PolygonLoop(const Pts& p)
{
    auto* loop = new CGeLoop;
    for (size_t i = 0; i < p.size(); ++i) {
        const double a[2] = {p[i][0], p[i][1]}, b[2] = {p[(i + 1) % p.size()][0], p[(i + 1) % p.size()][1]};
        if (a[0] != b[0] || a[1] != b[1]) loop->AddTail(new CGeLine(a, b), 1);
    }
    return loop;
}

inline Pts CirclePoints(double cx, double cy, double r, int n, bool ccw)
{
    Pts p;
    for (int k = 0; k < n; ++k) {
        const double t = 2.0 * std::numbers::pi * k / n * (ccw ? 1 : -1);
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
}

inline CGeLoop* CircleLoop(double cx, double cy, double r, bool ccw)
{
    auto* loop = new CGeLoop;
    const double c[2] = {cx, cy};
    loop->AddTail(new CGeCircle(c, r, ccw ? 1 : -1), 1);
    return loop;
}

struct Case {
    std::string label;
    float step = 1.0f;
    double tol = 0.01;  // the ToMesh tolerance
    std::function<void(LoopList&)> build;
};

// The glyph's contours scaled from font units, moved by (dx, dy), as line loops (cubics
// sampled at 16 points); false when the font has no outline for it.
inline bool GlyphLoops(glyphs::GlyphReader& font, char ch, double scale, double dx, double dy, LoopList& out)
{
    std::vector<glyphs::Contour> contours;
    if (!font.Char(static_cast<unsigned char>(ch), scale, contours)) return false;
    for (const glyphs::Contour& c : contours) {
        Pts p;
        for (const glyphs::Pt& q : glyphs::Sample(c, 16)) p.push_back({q[0] + dx, q[1] + dy});
        out.AddTail(PolygonLoop(p));
    }
    return true;
}

// The sweep at one canvas step. Centre offsets are in steps from the grid node at (14, 14)
// (on a grid node at every step of the sweep).
inline std::vector<Case> Sweep(unsigned seed, glyphs::GlyphReader& font, float step)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double radii[] = {0.3, 0.7, 1.0, 1.5, 2.0, 2.5, 3.0, 3.7, 4.0, 5.0, 6.0, 7.25, 8.0, 9.0, 10.0, 10.5, 11.0, 12.0};
    std::vector<std::array<double, 2>> offsets = {{0.0, 0.0}, {0.5, 0.5}, {0.25, 0.75}, {1e-7, -1e-7}};
    for (int k = 0; k < 2; ++k) offsets.push_back({unit(rng), unit(rng)});
    const auto name = [](const char* what, double a, double b) {
        return std::string(what) + " (" + std::to_string(a) + ", " + std::to_string(b) + ")";
    };
    std::vector<Case> out;
    const double s = step;
    for (const auto& off : offsets) {
        const double cx = 14.0 + off[0] * s, cy = 14.0 + off[1] * s;
        for (double r : radii)
            for (double tol : {0.01, 1e-5}) {
                const std::string at = " r " + std::to_string(r) + name(" at", cx, cy) + " tol " + std::to_string(tol);
                out.push_back({"circle" + at, step, tol, [=](LoopList& l) { l.AddTail(CircleLoop(cx, cy, r, true)); }});
                if (r >= 2.0)
                    out.push_back({"ring" + at, step, tol, [=](LoopList& l) {
                                       l.AddTail(CircleLoop(cx, cy, r, true));
                                       l.AddTail(CircleLoop(cx, cy, r * 0.45, false));
                                   }});
                else
                    out.push_back({"hole in a plate" + at, step, tol, [=](LoopList& l) {
                                       l.AddTail(PolygonLoop({{cx - 3.3, cy - 3.1}, {cx + 3.2, cy - 3.1}, {cx + 3.2, cy + 3.4},
                                                              {cx - 3.3, cy + 3.4}}));
                                       l.AddTail(CircleLoop(cx, cy, r, false));
                                   }});
            }
        for (int n : {3000, 5000, 10000}) {
            const double r = n == 5000 ? 9.3 : 10.0;
            out.push_back({"polyline circle of " + std::to_string(n) + " vertices r " + std::to_string(r) + name(" at", cx, cy),
                           step, 0.01, [=](LoopList& l) { l.AddTail(PolygonLoop(CirclePoints(cx, cy, r, n, true))); }});
        }
    }
    // Glyphs: outlines on and off the grid lines at two scales.
    std::vector<std::array<double, 2>> places = {{2.5, 12.5}, {2.5 + 0.5 * s, 12.5 + 0.25 * s}};
    for (int k = 0; k < 2; ++k) places.push_back({2.0 + 4.0 * unit(rng), 4.0 + 8.0 * unit(rng)});
    for (char ch : std::string("#8%&@BQgx")) {
        if (!font.Ok()) break;
        for (double scale : {0.006, 0.01})
            for (const auto& at : places) {
                std::string label = "glyph ";
                label.append(1, ch);
                label += " at scale " + std::to_string(scale) + name(" moved by", at[0], at[1]);
                out.push_back({label, step, 0.01,
                               [&font, ch, scale, at](LoopList& l) { GlyphLoops(font, ch, scale, at[0], at[1], l); }});
            }
    }
    return out;
}

// The sides of closed polygons in cells of a uniform grid, each side in every cell its
// box (grown by the reach) meets: whether a point lies within the reach of a side asks
// only the sides of its own cell.
class SideIndex {
public:
    SideIndex(const std::vector<Pts>& polygons, double cell, double reach)
        : m_cell(cell), m_reach(reach)
    {
        for (const Pts& p : polygons)
            for (size_t i = 0; i < p.size(); ++i) {
                const auto& a = p[i];
                const auto& b = p[(i + 1) % p.size()];
                const auto id = static_cast<std::uint32_t>(m_sides.size());
                m_sides.push_back({a, b});
                const std::int64_t x0 = Cell(std::min(a[0], b[0]) - reach), x1 = Cell(std::max(a[0], b[0]) + reach);
                const std::int64_t y0 = Cell(std::min(a[1], b[1]) - reach), y1 = Cell(std::max(a[1], b[1]) + reach);
                for (std::int64_t y = y0; y <= y1; ++y)
                    for (std::int64_t x = x0; x <= x1; ++x) m_cells[Key(x, y)].push_back(id);
            }
    }
    bool Near(double x, double y) const
    {
        const auto it = m_cells.find(Key(Cell(x), Cell(y)));
        if (it == m_cells.end()) return false;
        for (std::uint32_t id : it->second) {
            const auto& [a, b] = m_sides[id];
            const double bx = b[0] - a[0], by = b[1] - a[1], len2 = bx * bx + by * by;
            double t = len2 > 0 ? ((x - a[0]) * bx + (y - a[1]) * by) / len2 : 0.0;
            t = std::fmax(0.0, std::fmin(1.0, t));
            if (std::hypot(x - a[0] - t * bx, y - a[1] - t * by) <= m_reach) return true;
        }
        return false;
    }

private:
    std::int64_t Cell(double v) const { return static_cast<std::int64_t>(std::floor(v / m_cell)); }
    static std::uint64_t Key(std::int64_t x, std::int64_t y)
    {
        return (static_cast<std::uint64_t>(x) << 32) ^ static_cast<std::uint64_t>(y & 0xffffffff);
    }
    double m_cell, m_reach;
    std::vector<std::array<std::array<double, 2>, 2>> m_sides;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_cells;
};

}  // namespace reliefsweep
