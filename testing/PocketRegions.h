// Seeded pocket regions for the property tests of the pocketing strategies, made where
// those break: island edges a whole number of steps from the wall or from each other in
// the tool-centre region (the pocket shrunk by the tool radius R, islands grown by R),
// half a step off that grid, or anywhere; islands whose grown outlines touch each other
// or the shrunk wall, or that touch in the pocket itself; turned by random angles; glyph
// outlines (DejaVu Sans) and windows over a real coast (the sea with its islets), both
// with their holes. Every region is normalised by Clipper into one outer loop with its
// holes (the largest piece when the pieces separate). A region's label names its kind,
// seed and index, so a failing row can be made again.
#pragma once

#include "testing/ClipperPaths.h"
#include "testing/GlyphOutlines.h"
#include "testing/Shorelines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace pocketregions {

using clipperpaths::Polygon;
using clipperpaths::Pt;

enum class Kind { OnGrid, HalfStepOff, Random, Touching, Glyph, Shoreline };
constexpr Kind kKinds[] = {Kind::OnGrid, Kind::HalfStepOff, Kind::Random, Kind::Touching, Kind::Glyph, Kind::Shoreline};

inline const char* KindName(Kind k)
{
    switch (k) {
    case Kind::OnGrid: return "islands on the step grid";
    case Kind::HalfStepOff: return "islands half a step off the grid";
    case Kind::Random: return "islands anywhere";
    case Kind::Touching: return "touching islands";
    case Kind::Glyph: return "glyph";
    case Kind::Shoreline: return "shoreline";
    }
    return "";
}

struct Region {
    std::string label;
    Polygon outer;  // counter-clockwise
    std::vector<Polygon> holes;  // clockwise
};

inline Polygon Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A star-shaped polygon about c with n (at least 3) vertices at sorted random angles and
// radii.
inline Polygon Star(std::mt19937& rng, Pt c, double rmin, double rmax, int n)
{
    std::uniform_real_distribution<double> ua(0, 2 * std::numbers::pi), ur(rmin, rmax);
    std::vector<double> a(std::size_t(std::max(n, 3)));
    for (double& x : a)
        x = ua(rng);
    std::sort(a.begin(), a.end());
    Polygon p;
    for (double x : a) {
        const double r = ur(rng);
        p.push_back({c[0] + r * std::cos(x), c[1] + r * std::sin(x)});
    }
    return p;
}

inline void Turn(Polygon& p, double angle, const Pt& about)
{
    const double c = std::cos(angle), s = std::sin(angle);
    for (Pt& q : p) {
        const double x = q[0] - about[0], y = q[1] - about[1];
        q = {about[0] + c * x - s * y, about[1] + s * x + c * y};
    }
}

// The largest outer loop of the filled paths (nonzero) with its holes; false when none.
inline bool Largest(const ClipperLib::Paths& paths, ClipperLib::ClipType op, const ClipperLib::Paths& clip, Region& out)
{
    ClipperLib::Clipper c;
    c.AddPaths(paths, ClipperLib::ptSubject, true);
    if (!clip.empty())
        c.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    c.Execute(op, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::PolyNode* best = nullptr;
    for (ClipperLib::PolyNode* n = tree.GetFirst(); n; n = n->GetNext())
        if (!n->IsHole() && (!best || std::fabs(ClipperLib::Area(n->Contour)) > std::fabs(ClipperLib::Area(best->Contour))))
            best = n;
    if (!best)
        return false;
    auto poly = [](const ClipperLib::Path& path, bool ccw) {
        Polygon p;
        for (const auto& q : path)
            p.push_back({double(q.X) / clipperpaths::kScale, double(q.Y) / clipperpaths::kScale});
        if ((clipperpaths::ModelArea(path) > 0) != ccw)
            std::reverse(p.begin(), p.end());
        return p;
    };
    out.outer = poly(best->Contour, true);
    out.holes.clear();
    for (ClipperLib::PolyNode* h : best->Childs)
        out.holes.push_back(poly(h->Contour, false));
    return true;
}

// Rectangle pockets with islands whose edges lie at 2 R + k step from the walls (offset
// by `off` steps: 0 on the grid, 0.5 half a step off), in the tool-centre region k
// steps from the shrunk wall; sizes whole steps too.
inline void GridIslands(std::mt19937& rng, double R, double step, double off, Polygon& outer, std::vector<Polygon>& holes)
{
    std::uniform_int_distribution<int> cells(6, 24), pos(1, 12), size(1, 5), count(1, 3);
    const double W = 4 * R + step * cells(rng), H = 4 * R + step * cells(rng);
    outer = Rect(0, 0, W, H);
    const int n = count(rng);
    for (int i = 0; i < n * 4 && int(holes.size()) < n; ++i) {
        const double x0 = 2 * R + step * (pos(rng) + off), y0 = 2 * R + step * (pos(rng) + off);
        const double x1 = x0 + step * size(rng), y1 = y0 + step * size(rng);
        if (x1 > W - 2 * R || y1 > H - 2 * R)
            continue;
        // Islands may touch (their tool-centre outlines overlap) but not overlap.
        bool clear = true;
        for (const Polygon& h : holes)
            clear = clear && (x0 >= h[1][0] || x1 <= h[0][0] || y0 >= h[2][1] || y1 <= h[0][1]);
        if (clear)
            holes.push_back(Rect(x0, y0, x1, y1));
    }
}

// Pockets with star and rectangle islands anywhere.
inline void RandomIslands(std::mt19937& rng, double R, double step, Polygon& outer, std::vector<Polygon>& holes)
{
    std::uniform_real_distribution<double> u(0, 1);
    const double W = 4 * R + step * (6 + 18 * u(rng)), H = 4 * R + step * (6 + 18 * u(rng));
    outer = u(rng) < 0.5 ? Rect(0, 0, W, H) : Star(rng, {W / 2, H / 2}, 0.35 * std::min(W, H), 0.5 * std::max(W, H), 7 + int(10 * u(rng)));
    const int n = 1 + int(3 * u(rng));
    for (int i = 0; i < n; ++i) {
        const Pt c{W * (0.2 + 0.6 * u(rng)), H * (0.2 + 0.6 * u(rng))};
        const double r = std::max(step, 0.12 * std::min(W, H)) * (0.5 + u(rng));
        holes.push_back(u(rng) < 0.5 ? Star(rng, c, 0.3 * r, r, 3 + int(6 * u(rng))) : Rect(c[0] - r, c[1] - r / 2, c[0] + r, c[1] + r / 2));
    }
}

// Islands touching: grown outlines touching each other (2 R apart) and the shrunk wall
// (2 R from the wall), or islands sharing an edge or a corner, or touching the wall
// itself (a notch).
inline void TouchingIslands(std::mt19937& rng, double R, double step, Polygon& outer, std::vector<Polygon>& holes)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<int> cells(8, 20), variant(0, 3);
    const double W = 4 * R + step * cells(rng), H = 4 * R + step * cells(rng);
    outer = Rect(0, 0, W, H);
    const double w = step * (1 + 3 * u(rng)), h = step * (1 + 3 * u(rng));
    const double y0 = 2 * R + (H - 4 * R - h) * u(rng);
    switch (variant(rng)) {
    case 0:  // grown islands touching each other and the shrunk wall on the left
        holes.push_back(Rect(2 * R, y0, 2 * R + w, y0 + h));
        holes.push_back(Rect(4 * R + w, y0, 4 * R + 2 * w, y0 + h));
        break;
    case 1:  // islands sharing an edge, and one meeting them at a corner
        holes.push_back(Rect(W / 3, y0, W / 3 + w, y0 + h));
        holes.push_back(Rect(W / 3 + w, y0, W / 3 + 2 * w, y0 + h));
        holes.push_back(Rect(W / 3 + 2 * w, y0 + h, W / 3 + 3 * w, y0 + 2 * h));
        break;
    case 2:  // an island touching the wall: a notch
        holes.push_back(Rect(0, y0, w, y0 + h));
        holes.push_back(Rect(W / 2, y0, W / 2 + w, y0 + h));
        break;
    default:  // a grown island touching the shrunk top wall and grown corners meeting
        holes.push_back(Rect(W / 3, H - 2 * R - h, W / 3 + w, H - 2 * R));
        holes.push_back(Rect(W / 3 + w + 2 * R / std::sqrt(2.0), H - 2 * R - 2 * h - 2 * R / std::sqrt(2.0), W / 3 + 2 * w + 2 * R / std::sqrt(2.0),
                             H - 2 * R - h - 2 * R / std::sqrt(2.0)));
        break;
    }
}

// A glyph with holes, height 15 to 50.
inline bool GlyphRegion(std::mt19937& rng, Region& out)
{
    static const std::string chars = "ABDOPQRabdegopq04689&@%$";
    std::uniform_int_distribution<std::size_t> pick(0, chars.size() - 1);
    std::uniform_real_distribution<double> height(15, 50);
    glyphs::GlyphReader font;
    std::vector<glyphs::Contour> contours;
    const char ch = chars[pick(rng)];
    if (!font.Ok() || !font.Char(static_cast<unsigned char>(ch), height(rng) / 2048.0 * 1.4, contours))
        return false;
    ClipperLib::Paths paths;
    for (const glyphs::Contour& c : contours) {
        std::vector<glyphs::Pt> pts = glyphs::Sample(c, 8);
        Polygon p(pts.begin(), pts.end());
        paths.push_back(clipperpaths::ToPath(p));
    }
    out.label += std::string(" '") + ch + "'";
    return Largest(paths, ClipperLib::ctUnion, {}, out);
}

// The sea in a random window 25 to 50 mm wide over the Westfjords, with its islets.
inline bool ShorelineRegion(std::mt19937& rng, Region& out)
{
    static const std::vector<shorelines::Loop> land = shorelines::Read("iceland_fjords");
    if (land.empty())
        return false;
    static const ClipperLib::Paths landPaths = [] {
        ClipperLib::Paths p;
        for (const shorelines::Loop& l : land)
            p.push_back(clipperpaths::ToPath(Polygon(l.begin(), l.end())));
        return p;
    }();
    std::uniform_real_distribution<double> size(25, 50), x(0, 100), y(225, 295);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const double s = size(rng), x0 = x(rng), y0 = y(rng);
        Region r;
        if (!Largest({clipperpaths::ToPath(Rect(x0, y0, x0 + s, y0 + s))}, ClipperLib::ctDifference, landPaths, r))
            continue;
        // A window mostly of land holds only slivers of sea.
        if (clipperpaths::ModelArea(clipperpaths::ToPath(r.outer)) < 0.3 * s * s)
            continue;
        r.label = out.label;
        out = std::move(r);
        return true;
    }
    return false;
}

// Region number `index` of the kind for a tool of radius R and this step; false when none
// could be made (the font or the coast missing).
inline bool Make(Kind kind, std::uint32_t seed, int index, double R, double step, Region& out)
{
    std::mt19937 rng(seed * 7919u + std::uint32_t(index) * 104729u + std::uint32_t(kind));
    out = Region{};
    out.label = std::string(KindName(kind)) + ", seed " + std::to_string(seed) + " row " + std::to_string(index) +
                ", R " + std::to_string(R) + ", step " + std::to_string(step);
    Polygon outer;
    std::vector<Polygon> holes;
    switch (kind) {
    case Kind::OnGrid: GridIslands(rng, R, step, 0, outer, holes); break;
    case Kind::HalfStepOff: GridIslands(rng, R, step, 0.5, outer, holes); break;
    case Kind::Random: RandomIslands(rng, R, step, outer, holes); break;
    case Kind::Touching: TouchingIslands(rng, R, step, outer, holes); break;
    case Kind::Glyph: return GlyphRegion(rng, out);
    case Kind::Shoreline: return ShorelineRegion(rng, out);
    }
    // Turned by a random angle (a quarter of the rows not at all) about a random point.
    std::uniform_real_distribution<double> u(0, 1);
    if (index % 4 != 0) {
        const double angle = 2 * std::numbers::pi * u(rng);
        const Pt about{20 * u(rng), 20 * u(rng)};
        Turn(outer, angle, about);
        for (Polygon& h : holes)
            Turn(h, angle, about);
        out.label += ", turned " + std::to_string(angle);
    }
    ClipperLib::Paths clip;
    for (const Polygon& h : holes)
        clip.push_back(clipperpaths::ToPath(h));
    return Largest({clipperpaths::ToPath(outer)}, ClipperLib::ctDifference, clip, out);
}

}  // namespace pocketregions
