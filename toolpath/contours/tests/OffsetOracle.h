// Independent answers for the offset and Boolean tests: random pocket shapes (star
// polygons with round and polygonal holes), exact distances from their boundaries, and
// their regions and results as Clipper paths.
#pragma once

#include "CurveFixtures.h"
#include "LoopOracle.h"

#include "testing/ClipperPaths.h"
#include "testing/PocketCheck.h"
#include "testing/PocketRegions.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace offsettest {

using curvetest::P;
using clipperpaths::Polygon;

struct Circle {
    P c;
    double r;
};

// A pocket: an outer polygon (counter-clockwise) with polygonal and round holes.
struct Pocket {
    Polygon outer;
    std::vector<Polygon> holes;  // clockwise
    std::vector<Circle> circles;  // holes
};

// A star-shaped simple polygon around c: n vertices at sorted random angles and radii.
using pocketregions::Star;

inline double SegDist(const P& p, const P& a, const P& b)
{
    const double ux = b[0] - a[0], uy = b[1] - a[1], l2 = ux * ux + uy * uy;
    double t = l2 > 0 ? ((p[0] - a[0]) * ux + (p[1] - a[1]) * uy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * ux, p[1] - a[1] - t * uy);
}

inline double PolyDist(const P& p, const Polygon& poly)
{
    double d = HUGE_VAL;
    for (std::size_t i = 0; i < poly.size(); ++i)
        d = std::min(d, SegDist(p, poly[i], poly[(i + 1) % poly.size()]));
    return d;
}

// Distance from the pocket's boundary (outer polygon, holes, circles).
inline double BoundaryDist(const Pocket& k, const P& p)
{
    double d = k.outer.empty() ? HUGE_VAL : PolyDist(p, k.outer);
    for (const Polygon& h : k.holes)
        d = std::min(d, PolyDist(p, h));
    for (const Circle& c : k.circles)
        d = std::min(d, std::fabs(std::hypot(p[0] - c.c[0], p[1] - c.c[1]) - c.r));
    return d;
}

// A random pocket: a star of radius 20..40 about the origin with up to `holes` holes
// (alternately round and star-shaped), each well inside and apart from the others.
inline Pocket RandomPocket(std::mt19937& rng, int vertices, int holes)
{
    Pocket k;
    k.outer = Star(rng, {0, 0}, 20, 40, vertices);
    std::uniform_real_distribution<double> u(-18, 18), ur(1, 3);
    for (int tries = 0; tries < 200 && static_cast<int>(k.holes.size() + k.circles.size()) < holes; ++tries) {
        const P c = {u(rng), u(rng)};
        const double r = ur(rng);
        bool clear = PolyDist(c, k.outer) > r + 6 && looptest::Shoelace(k.outer) > 0;
        for (const Circle& o : k.circles)
            clear = clear && std::hypot(c[0] - o.c[0], c[1] - o.c[1]) > r + o.r + 2;
        for (const Polygon& h : k.holes)
            clear = clear && PolyDist(c, h) > r + 2;
        if (!clear)
            continue;
        if ((k.holes.size() + k.circles.size()) % 2 == 0) {
            k.circles.push_back({c, r});
        } else {
            Polygon h = Star(rng, c, r * 0.5, r, 7);
            std::reverse(h.begin(), h.end());
            k.holes.push_back(h);
        }
    }
    return k;
}

// The pocket as a loop tree: circles become clockwise full arcs.
inline CSmartLoop* PocketLoop(const Pocket& k)
{
    CSmartLoop* L = looptest::PolygonLoop(k.outer);
    for (const Polygon& h : k.holes)
        L->AddIsland(looptest::PolygonLoop(h));
    for (const Circle& c : k.circles) {
        auto* curve = new CSmartCurve;
        curve->AddSect(new CSmartArc(c.c.data(), c.r, 2 * std::numbers::pi, 0));
        auto* I = new CSmartLoop;
        delete I->UpdateSect(curve);
        L->AddIsland(I);
    }
    return L;
}

// The pocket's boundary as Clipper paths, circles flattened at chord error 0.001.
inline ClipperLib::Paths PocketPaths(const Pocket& k)
{
    std::vector<Polygon> all{k.outer};
    all.insert(all.end(), k.holes.begin(), k.holes.end());
    for (const Circle& c : k.circles) {
        const int n = static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - 0.001 / c.r)));
        Polygon p;
        for (int i = 0; i < n; ++i) {
            const double a = -2 * std::numbers::pi * i / n;
            p.push_back({c.c[0] + c.r * std::cos(a), c.c[1] + c.r * std::sin(a)});
        }
        all.push_back(p);
    }
    return clipperpaths::ToPaths(all);
}

// Every contour of the chain (loops and their islands), flattened.
inline std::vector<Polygon> ChainPolygons(CSmartLoop* chain)
{
    std::vector<Polygon> out;
    for (CSmartLoop* L = chain; L; L = L->next) {
        out.push_back(curvetest::Flatten(*L->contour));
        for (CSmartLoop* i = L->islands; i; i = i->next)
            out.push_back(curvetest::Flatten(*i->contour));
    }
    return out;
}

inline ClipperLib::Paths ChainPaths(CSmartLoop* chain) { return clipperpaths::ToPaths(ChainPolygons(chain)); }

// Outer loops and islands of a result chain.
inline clipperpaths::TreeCounts ChainCounts(CSmartLoop* chain)
{
    clipperpaths::TreeCounts n;
    for (CSmartLoop* L = chain; L; L = L->next) {
        ++n.outers;
        for (CSmartLoop* i = L->islands; i; i = i->next)
            ++n.holes;
    }
    return n;
}

// Points along every section of the chain's contours (both ends and `per` inside).
inline std::vector<P> SamplePoints(CSmartLoop* chain, int per)
{
    std::vector<P> out;
    for (CSmartLoop* L = chain; L; L = L->next)
        for (CSmartLoop* x = L; x; x = x == L ? L->islands : x->next)
            for (CSmartSect* s = x->contour ? x->contour->head : nullptr; s; s = s->next)
                for (int i = 0; i <= per; ++i) {
                    double p[2];
                    s->GetPoint(static_cast<double>(i) / per, p);
                    out.push_back({p[0], p[1]});
                }
    return out;
}

// The edges of closed polygons in a grid of square cells, to find whether any lies
// within a distance of a point (exact segment distances, only the cells in reach).
class NearEdges {
public:
    NearEdges(const std::vector<Polygon>& polys, double cell) : m_h(cell)
    {
        for (const Polygon& p : polys)
            for (std::size_t i = 0; i < p.size(); ++i) {
                const P a = p[i], b = p[(i + 1) % p.size()];
                const int k = static_cast<int>(m_edges.size());
                m_edges.push_back({a, b});
                for (long x = Cell(std::min(a[0], b[0])); x <= Cell(std::max(a[0], b[0])); ++x)
                    for (long y = Cell(std::min(a[1], b[1])); y <= Cell(std::max(a[1], b[1])); ++y)
                        m_cells[{x, y}].push_back(k);
            }
    }
    // Whether an edge lies closer than r to p.
    bool Closer(const P& p, double r) const
    {
        for (long x = Cell(p[0] - r); x <= Cell(p[0] + r); ++x)
            for (long y = Cell(p[1] - r); y <= Cell(p[1] + r); ++y) {
                const auto it = m_cells.find({x, y});
                if (it == m_cells.end())
                    continue;
                for (int k : it->second)
                    if (SegDist(p, m_edges[static_cast<std::size_t>(k)][0], m_edges[static_cast<std::size_t>(k)][1]) < r)
                        return true;
            }
        return false;
    }

private:
    long Cell(double v) const { return static_cast<long>(std::floor(v / m_h)); }
    double m_h;
    std::vector<std::array<P, 2>> m_edges;
    std::map<std::pair<long, long>, std::vector<int>> m_cells;
};

// The segments of a result section: a line as it is, an arc cut into chords whose
// sagitta is at most `sag` (from the arc's own centre, radius and angles), so that a
// distance measured to the chords holds for the arc within sag.
inline std::vector<std::array<P, 2>> SectSegments(CSmartSect* s, double sag)
{
    std::vector<std::array<P, 2>> out;
    if (!s->IsSectArc()) {
        double a[2], b[2];
        s->GetPoint(0, a);
        s->GetPoint(1, b);
        out.push_back({P{a[0], a[1]}, P{b[0], b[1]}});
        return out;
    }
    auto* arc = static_cast<CSmartArc*>(s);
    const double sweep = arc->endAngle - arc->startAngle;
    const double step = arc->radius > sag ? 2 * std::acos(1 - sag / arc->radius) : std::fabs(sweep);
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step)));
    P prev = {arc->centre[0] + arc->radius * std::cos(arc->startAngle), arc->centre[1] + arc->radius * std::sin(arc->startAngle)};
    for (int i = 1; i <= n; ++i) {
        const double t = arc->startAngle + sweep * i / n;
        const P q = {arc->centre[0] + arc->radius * std::cos(t), arc->centre[1] + arc->radius * std::sin(t)};
        out.push_back({prev, q});
        prev = q;
    }
    return out;
}

// A lower bound on the distance from any point of the chain's contours (loops and
// islands) to the source edges: exact for lines, for arcs the distance of their chords
// less the chords' sagitta 1e-5; `reach` when none comes nearer. `where` gets the segment
// that comes nearest.
inline double NearestApproach(CSmartLoop* chain, pocketcheck::SegmentGrid& source, double reach, std::array<P, 2>* where = nullptr)
{
    constexpr double kSag = 1e-5;
    double best = reach;
    for (CSmartLoop* L = chain; L; L = L->next)
        for (CSmartLoop* x = L; x; x = x == L ? L->islands : x->next)
            for (CSmartSect* s = x->contour ? x->contour->head : nullptr; s; s = s->next) {
                const double sag = s->IsSectArc() ? kSag : 0;
                for (const auto& seg : SectSegments(s, kSag)) {
                    const double e = source.Dist(seg[0], seg[1], best + sag) - sag;
                    if (e < best) {
                        best = e;
                        if (where)
                            *where = seg;
                    }
                }
            }
    return best;
}

enum class Join { Sharp, Bevel, Round };

// The join the corner rule gives a corner whose offset copies leave a gap (turn theta > 0
// between the sections' normals), between two lines.
inline Join RuleJoin(const DVN_CornerType& c, double theta)
{
    const double limitAll = c.sharpLimitAll * std::numbers::pi / 180, limit0 = c.sharpLimitType0 * std::numbers::pi / 180;
    if (c.type == 4 && theta > 0.05)
        return Join::Round;
    if (theta < limitAll || (c.type == 0 && theta < limit0) || c.type == 3)
        return Join::Sharp;
    if (c.type == 1)
        return Join::Bevel;
    // Below 0.001 rad no join is made: the copies' ends are a thousandth of d apart.
    return Join::Round;
}

// The offset region the corner rule defines, built from its pieces: every edge swept by d
// to the offset side, and at each corner where the copies part the join's piece (the
// mitre's kite, the bevel's pentagon tangent to the circle of radius d, the disc of
// radius d at chord error 0.001); outward the polygon with the pieces, inward the polygon
// less them. The polygon is simple and counter-clockwise.
inline ClipperLib::Paths RuleOffset(const Polygon& poly, double d, bool inward, const DVN_CornerType& corner)
{
    const std::size_t n = poly.size();
    std::vector<Polygon> pieces;
    auto add = [&](Polygon p) {
        if (looptest::Shoelace(p) < 0)
            std::reverse(p.begin(), p.end());
        pieces.push_back(std::move(p));
    };
    // Edge i runs from vertex i to i + 1; its offset side normal.
    std::vector<P> t(n), nrm(n);
    for (std::size_t i = 0; i < n; ++i) {
        const P a = poly[i], b = poly[(i + 1) % n];
        const double l = std::hypot(b[0] - a[0], b[1] - a[1]);
        t[i] = {(b[0] - a[0]) / l, (b[1] - a[1]) / l};
        nrm[i] = inward ? P{-t[i][1], t[i][0]} : P{t[i][1], -t[i][0]};
        add({a, b, {b[0] + d * nrm[i][0], b[1] + d * nrm[i][1]}, {a[0] + d * nrm[i][0], a[1] + d * nrm[i][1]}});
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = (i + n - 1) % n;  // edge into vertex i
        const P v = poly[i], n1 = nrm[k], n2 = nrm[i];
        const double cross = t[k][0] * t[i][1] - t[k][1] * t[i][0];
        // Inward the copies part where the contour turns right, outward where it turns left.
        if (!(inward ? cross < 0 : cross > 0))
            continue;
        const double theta = std::acos(std::clamp(n1[0] * n2[0] + n1[1] * n2[1], -1.0, 1.0));
        const P a = {v[0] + d * n1[0], v[1] + d * n1[1]}, b = {v[0] + d * n2[0], v[1] + d * n2[1]};
        switch (RuleJoin(corner, theta)) {
        case Join::Sharp: {
            const double s = d / (1 + n1[0] * n2[0] + n1[1] * n2[1]);
            add({v, a, {v[0] + s * (n1[0] + n2[0]), v[1] + s * (n1[1] + n2[1])}, b});
            break;
        }
        case Join::Bevel: {
            const double e = d * std::tan(theta / 4);
            add({v, a, {a[0] + e * t[k][0], a[1] + e * t[k][1]}, {b[0] - e * t[i][0], b[1] - e * t[i][1]}, b});
            break;
        }
        case Join::Round: {
            const int m = static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - 0.001 / d)));
            Polygon disc;
            for (int j = 0; j < m; ++j)
                disc.push_back({v[0] + d * std::cos(2 * std::numbers::pi * j / m), v[1] + d * std::sin(2 * std::numbers::pi * j / m)});
            add(disc);
            break;
        }
        }
    }
    ClipperLib::Clipper band;
    band.AddPaths(clipperpaths::ToPaths(pieces), ClipperLib::ptSubject, true);
    ClipperLib::Paths swept;
    band.Execute(ClipperLib::ctUnion, swept, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::Clipper c;
    c.AddPath(clipperpaths::ToPath(poly), ClipperLib::ptSubject, true);
    c.AddPaths(swept, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(inward ? ClipperLib::ctDifference : ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

}  // namespace offsettest
