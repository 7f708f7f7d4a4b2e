// Tessellation of a trimmed surface into its mesh part. The parameter square is
// sampled at the surface's step for the tolerance; cells away from the trims are
// kept whole or dropped by a scan-line parity test, border cells are clipped
// against the trimmed region and ear-clipped. Points and normals come from the
// surface.
#include "framework/looker/QVGlobal.h"
#include "framework/numerak/Gpc.h"
#include "framework/numerak/PointTypes.h"
#include "geometry/shapes2d/GeCurve.h"
#include "geometry/shapes3d/GeTrimSurf.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

// Parameter-plane chord tolerance of the trim polygons.
constexpr double kTrimPolyTol = 0.0005;
// Cells per direction: at least, at most.
constexpr int kMinCells = 4;
constexpr int kMaxCells = 2000;
// Cells of the whole grid at most (some 8 million triangles).
constexpr double kMaxGridCells = 4e6;
// How often a border cell holding a whole hole is split before the hole is dropped.
constexpr int kMaxSplit = 6;
// Rounds of refining the grid until the cells' triangles keep the tolerance.
constexpr int kMaxRefine = 6;
// The clipper rounds parameters to 1e-6; trim points this close to a grid line move
// onto it before clipping, so that every other point stays at least two of the
// clipper's units off the line and no cell's rounding can put it there.
constexpr double kGridSnap = 2.0 / kGpcScale;
// Crossings of a trim with one grid line closer than this are one point: well inside
// the trim polygons' own tolerance.
constexpr double kLineMerge = 5e-5;

// Corners of a face closer than this share of the tolerance are one point of the surface.
constexpr double kWeldShare = 1e-6;
// Three corners whose triangle is no higher than this many float spacings (at its largest
// parameter) over its longest side lie on one line as the mesh stores their parameters:
// rounding each corner to floats moves it by up to half a spacing on each axis, so such
// a face can come out flat or turned over. No ear that flat is cut.
constexpr double kCollinearSpacings = 2.0;

using Poly = std::vector<gpc_vertex>;

struct GpcHolder {
    gpc_polygon p;
    GpcHolder() { gpc_init_polygon(&p); }
    ~GpcHolder() { gpc_free_polygon(&p); }
    GpcHolder(const GpcHolder&) = delete;
    GpcHolder& operator=(const GpcHolder&) = delete;
};

void FillGpc(const std::vector<Poly>& contours, gpc_polygon* out)
{
    gpc_create_polygon(out, static_cast<int>(contours.size()));
    for (size_t i = 0; i < contours.size(); ++i) {
        gpc_create_vertex(&out->contour[i], static_cast<int>(contours[i].size()));
        std::copy(contours[i].begin(), contours[i].end(), out->contour[i].vertex);
    }
}

void RectGpc(double u0, double v0, double u1, double v1, gpc_polygon* out)
{
    FillGpc({{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}, out);
}

double Cross(const gpc_vertex& a, const gpc_vertex& b, const gpc_vertex& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double Area(const Poly& p)
{
    double a = 0.0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
    return 0.5 * a;
}

bool Same(const gpc_vertex& a, const gpc_vertex& b) { return a.x == b.x && a.y == b.y; }

bool Inside(const Poly& p, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) && x < p[i].x + (y - p[i].y) * (p[j].x - p[i].x) / (p[j].y - p[i].y)) in = !in;
    return in;
}

// Whether the open segments a-b and c-d cross or touch (segments sharing an end point
// count only where they overlap).
bool Meet(const gpc_vertex& a, const gpc_vertex& b, const gpc_vertex& c, const gpc_vertex& d)
{
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    const auto within = [](const gpc_vertex& p, const gpc_vertex& q, const gpc_vertex& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    // A point of one lying on the other, other than a shared end.
    const bool shared = Same(a, c) || Same(a, d) || Same(b, c) || Same(b, d);
    if (d1 == 0 && within(a, b, c) && !Same(c, a) && !Same(c, b)) return true;
    if (d2 == 0 && within(a, b, d) && !Same(d, a) && !Same(d, b)) return true;
    if (d3 == 0 && within(c, d, a) && !Same(a, c) && !Same(a, d)) return true;
    if (d4 == 0 && within(c, d, b) && !Same(b, c) && !Same(b, d)) return true;
    return !shared && d1 == 0 && d2 == 0 && (within(a, b, c) || within(a, b, d) || within(c, d, a));
}

// Joins every hole (clockwise) to the counter-clockwise outer contour around it by a
// bridge from a hole corner to an outer corner that crosses no side, the shortest such;
// the outer contour runs along the bridge, round the hole and back. False when a hole
// has no outer contour around it or no bridge.
bool BridgeHoles(std::vector<Poly>& outers, std::vector<Poly>& holes)
{
    // Holes in order of their largest u, so that a bridge never has to pass a hole joined later.
    std::sort(holes.begin(), holes.end(), [](const Poly& a, const Poly& b) {
        const auto right = [](const Poly& p) {
            double x = -HUGE_VAL;
            for (const gpc_vertex& v : p) x = std::max(x, v.x);
            return x;
        };
        return right(a) > right(b);
    });
    for (size_t h = 0; h < holes.size(); ++h) {
        const Poly& hole = holes[h];
        Poly* outer = nullptr;
        for (Poly& o : outers)
            if (Inside(o, hole[0].x, hole[0].y)) outer = &o;
        if (!outer) return false;
        // Every side a bridge must not cross: the outer contour's and every hole's.
        const auto clear = [&](const gpc_vertex& a, const gpc_vertex& b) {
            const auto crosses = [&](const Poly& p) {
                for (size_t i = 0; i < p.size(); ++i)
                    if (Meet(a, b, p[i], p[(i + 1) % p.size()])) return true;
                return false;
            };
            if (crosses(*outer)) return false;
            for (size_t k = h; k < holes.size(); ++k)
                if (crosses(holes[k])) return false;
            const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
            if (!Inside(*outer, mx, my)) return false;
            for (size_t k = h; k < holes.size(); ++k)
                if (Inside(holes[k], mx, my)) return false;
            return true;
        };
        size_t bestHole = 0, bestOuter = 0;
        double best = HUGE_VAL;
        for (size_t i = 0; i < hole.size(); ++i)
            for (size_t j = 0; j < outer->size(); ++j) {
                const double d = std::hypot(hole[i].x - (*outer)[j].x, hole[i].y - (*outer)[j].y);
                if (d < best && clear(hole[i], (*outer)[j])) best = d, bestHole = i, bestOuter = j;
            }
        if (!(best < HUGE_VAL)) return false;
        Poly joined(outer->begin(), outer->begin() + static_cast<std::ptrdiff_t>(bestOuter) + 1);
        for (size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(bestHole + k) % hole.size()]);
        joined.insert(joined.end(), outer->begin() + static_cast<std::ptrdiff_t>(bestOuter), outer->end());
        *outer = std::move(joined);
    }
    holes.clear();
    return true;
}

// How the ear clipper judges three corners of a polygon: their shape in the model (the
// polygon's points there as floats) and whether they lie on one line as the mesh stores
// their parameters (floats).
class EarJudge {
public:
    EarJudge(const Poly& poly, const std::vector<std::array<double, 3>>& exact,
             const std::vector<std::array<double, 3>>& model, double pole, bool nearInFloats)
        : m_poly(poly), m_exact(exact), m_model(model), m_pole(pole), m_nearInFloats(nearInFloats)
    {
    }

    // Twice the area over the squared sides, in the model: 0 for corners on one line.
    // Two corners the mesh joins afterwards (see WeldPoles: within `pole` of each other
    // on the surface, or one point as floats) lie on a pole: the shape in the parameter
    // plane stands for theirs. Corners a float spacing or two apart are not joined, so
    // their ears are judged by the model's floats like any other, unless the judge
    // takes them as a pole too (nearInFloats).
    double Shape(int a, int b, int c) const
    {
        double m = 0.0;
        for (int k : {a, b, c})
            for (int i = 0; i < 3; ++i) m = std::max(m, std::fabs(m_model[k][i]));
        const double near = m_nearInFloats ? m_pole + 2.0 * FLT_EPSILON * m : 0.0;
        if (Joined(a, b, near) || Joined(b, c, near) || Joined(c, a, near)) {
            const double uv = LenUv(a, b) + LenUv(b, c) + LenUv(c, a);
            return std::fabs(Cross(m_poly[a], m_poly[b], m_poly[c])) / (uv * uv);
        }
        const auto &p = m_model[a], &q = m_model[b], &r = m_model[c];
        const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const double n = std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
        const double sides = Len2(m_model, a, b) + Len2(m_model, b, c) + Len2(m_model, c, a);
        return sides > 0.0 ? n / sides : 0.0;
    }
    // How far a corner may stand off a line through the three and still be taken as on
    // it: kCollinearSpacings float spacings at their largest parameter.
    double Spacing(int a, int b, int c) const
    {
        double m = 0.0;
        for (int k : {a, b, c}) m = std::max({m, std::fabs(m_poly[k].x), std::fabs(m_poly[k].y)});
        return kCollinearSpacings * FLT_EPSILON * std::max(m, double(FLT_MIN));
    }
    // Whether the corners lie on one line within float resolution as the mesh stores them.
    bool FlatInFloats(int a, int b, int c) const
    {
        const gpc_vertex p = Stored(a), q = Stored(b), r = Stored(c);
        const double l = std::max({std::hypot(q.x - p.x, q.y - p.y), std::hypot(r.x - q.x, r.y - q.y),
                                   std::hypot(p.x - r.x, p.y - r.y)});
        return !(std::fabs(Cross(p, q, r)) > Spacing(a, b, c) * l);
    }
    // The corner's parameters as the mesh stores them.
    gpc_vertex Stored(int k) const { return {double(float(m_poly[k].x)), double(float(m_poly[k].y))}; }
    double LenUv(int a, int b) const { return std::hypot(m_poly[b].x - m_poly[a].x, m_poly[b].y - m_poly[a].y); }

private:
    bool Joined(int a, int b, double near) const
    {
        return Len2(m_model, a, b) <= near * near || Len2(m_exact, a, b) <= m_pole * m_pole;
    }
    static double Len2(const std::vector<std::array<double, 3>>& points, int a, int b)
    {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += (points[b][k] - points[a][k]) * (points[b][k] - points[a][k]);
        return s;
    }

    const Poly& m_poly;
    const std::vector<std::array<double, 3>>& m_exact;  // the corners' surface points
    const std::vector<std::array<double, 3>>& m_model;  // the same as the mesh holds them (floats)
    double m_pole;
    bool m_nearInFloats;
};

// The triangles of a polygon's triangulation turned towards the constrained Delaunay one
// in the parameter plane (as the mesh stores it), by flipping a side two triangles share
// while the far corner of one lies inside the other's circumcircle (Lawson's flips).
// A flip that would leave a face flat in floats, without area in the model, or join two
// corners at one place (a bridge's ends) is not made. The polygon's sides stay, so the
// faces still meet their neighbours; each flip raises the smallest angle of its pair,
// so the flips end (and are capped besides).
void FlipToDelaunay(const Poly& poly, const EarJudge& judge, std::vector<int>& tris)
{
    const auto key = [](int a, int b) { return std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b); };
    std::unordered_map<std::uint64_t, size_t> side;  // directed side -> its triangle
    const auto enter = [&](size_t t, bool on) {
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t e = key(tris[3 * t + k], tris[3 * t + (k + 1) % 3]);
            if (on)
                side[e] = t;
            else
                side.erase(e);
        }
    };
    const size_t count = tris.size() / 3;
    for (size_t t = 0; t < count; ++t) enter(t, true);
    // Whether d lies inside the circle through the counter-clockwise a, b, c (stored points).
    const auto inCircle = [&](int a, int b, int c, int d) {
        const gpc_vertex o = judge.Stored(d);
        double m[3][3];
        int row = 0;
        for (int k : {a, b, c}) {
            const gpc_vertex p = judge.Stored(k);
            const double x = p.x - o.x, y = p.y - o.y;
            m[row][0] = x, m[row][1] = y, m[row][2] = x * x + y * y;
            ++row;
        }
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]) >
               0.0;
    };
    const auto sound = [&](int a, int b, int c) {
        return Cross(judge.Stored(a), judge.Stored(b), judge.Stored(c)) > 0.0 && !judge.FlatInFloats(a, b, c) &&
               judge.Shape(a, b, c) > 0.0;
    };
    std::vector<size_t> work(count);
    for (size_t t = 0; t < count; ++t) work[t] = t;
    for (size_t budget = 16 * count + 16; !work.empty() && budget > 0; --budget) {
        const size_t t = work.back();
        work.pop_back();
        for (int k = 0; k < 3; ++k) {
            const int a = tris[3 * t + k], b = tris[3 * t + (k + 1) % 3], c = tris[3 * t + (k + 2) % 3];
            const auto across = side.find(key(b, a));
            if (across == side.end()) continue;
            const size_t u = across->second;
            int d = tris[3 * u];
            for (int m = 0; m < 3; ++m)
                if (tris[3 * u + m] != a && tris[3 * u + m] != b) d = tris[3 * u + m];
            if (d == c || Same(poly[c], poly[d]) || side.count(key(c, d)) || side.count(key(d, c))) continue;
            if (!inCircle(a, b, c, d) || !sound(c, a, d) || !sound(d, b, c)) continue;
            enter(t, false);
            enter(u, false);
            const int first[3] = {c, a, d}, second[3] = {d, b, c};
            std::copy(first, first + 3, tris.begin() + 3 * static_cast<std::ptrdiff_t>(t));
            std::copy(second, second + 3, tris.begin() + 3 * static_cast<std::ptrdiff_t>(u));
            enter(t, true);
            enter(u, true);
            work.push_back(t);
            work.push_back(u);
            break;
        }
    }
}

// Ear clipping of a simple counter-clockwise polygon; triangles as index triples. Of the
// ears open at each step the best shaped in the model (the polygon's points there as
// floats) is cut, and never one without area there: a trim that runs straight in the
// model may bend in the parameter plane, and an ear tipped on it has no area. Where no
// ear is left, a corner on a line with its neighbours in floats is cut as a flat face
// when asked (cutFlat) and the flat faces flipped away, else it goes without a face.
// False when a flat face is left.
bool ClipEars(const Poly& poly, const EarJudge& judge, bool cutFlat, std::vector<int>& tris, bool& opened)
{
    std::vector<int> idx(poly.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    const size_t first = tris.size();
    bool flatCut = false;
    // Whether the side from a corner to the next left is one a face cut before shares
    // (else the mesh ends along it).
    std::vector<char> shared(poly.size(), 0);
    const auto side = [&](int a) { return !shared[static_cast<size_t>(a)]; };
    std::vector<char> flatAt;
    while (idx.size() > 3) {
        const int n = static_cast<int>(idx.size());
        int best = -1, straight = -1, flat = -1, flatOnSides = -1;
        double bestShape = 0.0;
        bool bestBeside = false;
        // Corners on a line with their neighbours in floats: an ear beside one joins it to
        // a corner off that line, so such ears go first, while there are corners off it.
        flatAt.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) flatAt[i] = judge.FlatInFloats(idx[(i + n - 1) % n], idx[i], idx[(i + 1) % n]);
        for (int i = 0; i < n; ++i) {
            const int a = idx[(i + n - 1) % n], b = idx[i], c = idx[(i + 1) % n];
            const double turn = Cross(poly[a], poly[b], poly[c]);
            const double shape = judge.Shape(a, b, c);
            if ((turn == 0.0 || shape == 0.0) && straight < 0) straight = i;
            if (!(turn > 0.0) || !(shape > 0.0)) continue;
            if (flatAt[i]) {
                if (flat < 0) flat = i;
                if (flatOnSides < 0 && side(a) && side(b)) flatOnSides = i;
                continue;
            }
            const bool beside = flatAt[(i + n - 1) % n] || flatAt[(i + 1) % n];
            if (best >= 0 && (beside < bestBeside || (beside == bestBeside && !(shape > bestShape)))) continue;
            // Another corner inside, on a side, or within float resolution outside one
            // (where storing may put it on or across) leaves no ear.
            const double grow = judge.Spacing(a, b, c);
            const double ab = judge.LenUv(a, b), bc = judge.LenUv(b, c), ca = judge.LenUv(c, a);
            bool empty = true;
            for (int k : idx) {
                // (A bridge's ends appear twice in the polygon.)
                if (k == a || k == b || k == c || Same(poly[k], poly[a]) || Same(poly[k], poly[b]) ||
                    Same(poly[k], poly[c]))
                    continue;
                if (Cross(poly[a], poly[b], poly[k]) >= -grow * ab && Cross(poly[b], poly[c], poly[k]) >= -grow * bc &&
                    Cross(poly[c], poly[a], poly[k]) >= -grow * ca) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            best = i;
            bestShape = shape;
            bestBeside = beside;
        }
        // Without an ear, a straight corner goes without a triangle (a run of them is a
        // spike of no width the clipper left along a trim), or else one on a line with its
        // neighbours in floats between two sides of the polygon (the mesh then ends along
        // the side joining its neighbours, on the trim within float resolution). Failing
        // that, the ear of such a corner is cut all the same: a face cut before shares one
        // of its sides, so going without it would open the mesh there; the flips below
        // mend it. Without any the polygon is not simple and what is left is dropped.
        if (straight < 0) straight = flatOnSides;
        if (!cutFlat && straight < 0) straight = flat;
        if (best < 0 && straight < 0 && flat >= 0) best = flat, flatCut = true;
        if (best < 0 && straight < 0) {
            idx.clear();
            break;
        }
        const int gone = best >= 0 ? best : straight;
        const int a = idx[(gone + n - 1) % n], b = idx[gone], c = idx[(gone + 1) % n];
        if (best >= 0) tris.insert(tris.end(), {a, b, c});
        opened = opened || (best < 0 && (shared[static_cast<size_t>(a)] || shared[static_cast<size_t>(b)]));
        shared[static_cast<size_t>(a)] = best >= 0 || shared[static_cast<size_t>(a)] || shared[static_cast<size_t>(b)];
        idx.erase(idx.begin() + gone);
    }
    // The last three corners as a face; flat in floats only where a face cut before shares
    // one of its sides (as above).
    if (idx.size() == 3) {
        const int a = idx[0], b = idx[1], c = idx[2];
        const bool flat = judge.FlatInFloats(a, b, c), own = side(a) && side(b) && side(c);
        if (Cross(poly[a], poly[b], poly[c]) > 0.0 && judge.Shape(a, b, c) > 0.0 && !(flat && (own || !cutFlat))) {
            tris.insert(tris.end(), {a, b, c});
            flatCut = flatCut || flat;
        }
    }
    // A flat face cut where no other ear was left lies among faces the clipping shaped
    // for the model: the Delaunay triangulation of the parameters takes its corners into
    // faces with area.
    if (flatCut) {
        std::vector<int> own(tris.begin() + static_cast<std::ptrdiff_t>(first), tris.end());
        FlipToDelaunay(poly, judge, own);
        std::copy(own.begin(), own.end(), tris.begin() + static_cast<std::ptrdiff_t>(first));
    }
    for (size_t t = first; t < tris.size(); t += 3)
        if (judge.FlatInFloats(tris[t], tris[t + 1], tris[t + 2])) return false;
    return true;
}

// The polygon's triangles (see ClipEars): its flat corners cut as flat faces and flipped
// away, so that every corner keeps its faces; where flat faces are left, they go
// without faces instead (the mesh then ends along the trim within float resolution).
// Corners a float spacing or two apart in the model are first judged by the model's
// floats, where an ear across them is flat and not cut; where that leaves a corner
// without the face a side cut before needs (the polygon's piece there flat in the
// model's floats), they are judged as a pole instead, by the parameter plane.
// True when the polygon's corners all keep their faces.
bool EarClip(const Poly& poly, const std::vector<std::array<double, 3>>& exact,
             const std::vector<std::array<double, 3>>& model, double pole, bool nearInFloats, std::vector<int>& tris)
{
    const EarJudge judge(poly, exact, model, pole, nearInFloats);
    std::vector<int> cut;
    bool opened = false;
    if (!ClipEars(poly, judge, true, cut, opened)) {
        cut.clear();
        opened = false;
        ClipEars(poly, judge, false, cut, opened);
    }
    tris.insert(tris.end(), cut.begin(), cut.end());
    return !opened;
}

// The polygon with its points within snap of a grid line moved onto it and a point
// added where each side crosses a grid line (lines at origin + k step, k = 0 .. n, on
// each axis); an added point within snap of a line of the other axis moves onto it.
Poly SplitAtGridLines(const Poly& poly, double u0, double su, int nu, double v0, double sv, int nv, double snap)
{
    struct Cut {
        double t, x, y;
    };
    const auto line = [](double o, double step, int k) { return o + k * step; };
    const auto nearLine = [&](double x, double o, double step, int n) {
        const int k = static_cast<int>(std::lround((x - o) / step));
        return k >= 0 && k <= n && std::fabs(x - line(o, step, k)) <= snap ? line(o, step, k) : x;
    };
    // Points within snap of a line first move onto it: a trim that stays that close to a
    // line the clipper would round onto it, or across it, differently in each cell.
    Poly snapped;
    for (gpc_vertex p : poly) {
        p = {nearLine(p.x, u0, su, nu), nearLine(p.y, v0, sv, nv)};
        if (snapped.empty() || p.x != snapped.back().x || p.y != snapped.back().y) snapped.push_back(p);
    }
    while (snapped.size() > 1 && snapped.back().x == snapped.front().x && snapped.back().y == snapped.front().y)
        snapped.pop_back();
    Poly out;
    std::vector<Cut> cuts;
    for (size_t i = 0; i < snapped.size(); ++i) {
        const gpc_vertex& a = snapped[i];
        const gpc_vertex& b = snapped[(i + 1) % snapped.size()];
        out.push_back(a);
        cuts.clear();
        for (int axis = 0; axis < 2; ++axis) {
            const double pa = axis == 0 ? a.x : a.y, pb = axis == 0 ? b.x : b.y;
            const double o = axis == 0 ? u0 : v0, step = axis == 0 ? su : sv;
            const int n = axis == 0 ? nu : nv;
            if (pa == pb) continue;
            const double lo = std::min(pa, pb), hi = std::max(pa, pb);
            for (int k = std::max(0, static_cast<int>(std::floor((lo - o) / step))); k <= n; ++k) {
                const double at = line(o, step, k);
                if (at >= hi) break;
                if (at <= lo) continue;
                const double t = (at - pa) / (pb - pa);
                if (axis == 0)
                    cuts.push_back({t, at, nearLine(a.y + t * (b.y - a.y), v0, sv, nv)});
                else
                    cuts.push_back({t, nearLine(a.x + t * (b.x - a.x), u0, su, nu), at});
            }
        }
        std::sort(cuts.begin(), cuts.end(), [](const Cut& p, const Cut& q) { return p.t < q.t; });
        for (const Cut& c : cuts)
            if ((c.x != out.back().x || c.y != out.back().y) && (c.x != b.x || c.y != b.y)) out.push_back({c.x, c.y});
    }
    return out;
}

// How far the grid's triangles (each cell split along its diagonal from its first
// corner) sag from the surface: at the middles of the sides along u and along v, and
// inside (the diagonal's middle and the triangles' centroids).
struct GridSag {
    double u = 0.0, v = 0.0, inside = 0.0;
};

template <class Eval>
GridSag MeasureSag(const Eval& eval, double u0, double v0, double su, double sv, int nu, int nv)
{
    using P = std::array<double, 3>;
    GridSag sag;
    std::vector<P> row0(static_cast<size_t>(nu) + 1), row1(row0.size());
    std::vector<char> ok0(row0.size()), ok1(row0.size());
    const auto evalRow = [&](int j, std::vector<P>& out, std::vector<char>& ok) {
        for (int i = 0; i <= nu; ++i) ok[i] = eval(u0 + i * su, v0 + j * sv, out[i].data());
    };
    // Distance from the surface point at (u, v) to the mean of the corners.
    const auto off = [&](double u, double v, std::initializer_list<const P*> corners) {
        P p;
        if (!eval(u, v, p.data())) return 0.0;
        double e = 0.0;
        for (int k = 0; k < 3; ++k) {
            double m = 0.0;
            for (const P* c : corners) m += (*c)[k];
            m /= static_cast<double>(corners.size());
            e += (p[k] - m) * (p[k] - m);
        }
        return std::sqrt(e);
    };
    evalRow(0, row0, ok0);
    for (int j = 0; j < nv; ++j) {
        evalRow(j + 1, row1, ok1);
        const double v = v0 + j * sv;
        for (int i = 0; i < nu; ++i) {
            if (!ok0[i] || !ok0[i + 1] || !ok1[i] || !ok1[i + 1]) continue;
            const P &a = row0[i], &b = row0[i + 1], &c = row1[i + 1], &d = row1[i];
            const double u = u0 + i * su;
            sag.u = std::max(sag.u, off(u + su / 2, v, {&a, &b}));
            if (j + 1 == nv) sag.u = std::max(sag.u, off(u + su / 2, v + sv, {&d, &c}));
            sag.v = std::max(sag.v, off(u, v + sv / 2, {&a, &d}));
            if (i + 1 == nu) sag.v = std::max(sag.v, off(u + su, v + sv / 2, {&b, &c}));
            sag.inside = std::max({sag.inside, off(u + su / 2, v + sv / 2, {&a, &c}),
                                   off(u + su * 2 / 3, v + sv / 3, {&a, &b, &c}),
                                   off(u + su / 3, v + sv * 2 / 3, {&a, &c, &d})});
        }
        std::swap(row0, row1);
        std::swap(ok0, ok1);
    }
    return sag;
}

// Twice the signed area of a face in the parameter plane as the mesh holds it (floats),
// and its longest side and largest coordinate there.
struct UvShape {
    double twice = 0.0, longest = 0.0, largest = 0.0;

    UvShape(std::uint32_t a, std::uint32_t b, std::uint32_t c, const std::vector<SUVCoord>& uv)
    {
        const std::uint32_t v[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            const SUVCoord &p = uv[v[k]], &q = uv[v[(k + 1) % 3]];
            longest = std::max(longest, std::hypot(double(q.u) - p.u, double(q.v) - p.v));
            largest = std::max({largest, std::fabs(double(p.u)), std::fabs(double(p.v))});
        }
        const SUVCoord &p = uv[a], &q = uv[b], &r = uv[c];
        twice = (double(q.u) - p.u) * (double(r.v) - p.v) - (double(r.u) - p.u) * (double(q.v) - p.v);
    }
    // Corners on one line within float resolution (see kCollinearSpacings).
    bool Sliver() const { return !(std::fabs(twice) > kCollinearSpacings * FLT_EPSILON * largest * longest); }
};

// Corners of one face that the surface maps to one point (a side of the parameter
// square it shrinks to a pole or an apex) become one vertex, and the faces left with
// two equal corners, which have no area, are dropped: the faces about the pole then
// share their sides. Corners of different faces are never joined, so a seam stays open.
// The vertex kept of each point is the one whose parameters leave the fewest faces flat
// in the parameter plane (the first of them): the other corners there take its
// parameters, which may put a face's corners on one line there.
void WeldPoles(std::vector<SFacet3>& faces, const std::vector<std::array<double, 3>>& points,
               const std::vector<SUVCoord>& uv, double within)
{
    std::vector<std::uint32_t> root(points.size());
    for (size_t i = 0; i < root.size(); ++i) root[i] = static_cast<std::uint32_t>(i);
    const auto find = [&](std::uint32_t i) {
        while (root[i] != i) i = root[i] = root[root[i]];
        return i;
    };
    // (Points one float apart in the mesh are one point there, whatever their distance.)
    const auto same = [&](std::uint32_t a, std::uint32_t b) {
        const auto &p = points[a], &q = points[b];
        const bool oneFloat = float(p[0]) == float(q[0]) && float(p[1]) == float(q[1]) && float(p[2]) == float(q[2]);
        return oneFloat || std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= within;
    };
    bool welded = false;
    for (const SFacet3& f : faces)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = f.v[k], b = f.v[(k + 1) % 3];
            if (!same(a, b)) continue;
            const std::uint32_t ra = find(a), rb = find(b);
            if (ra != rb) root[std::max(ra, rb)] = std::min(ra, rb);
            welded = true;
        }
    if (!welded) return;
    std::vector<SFacet3> kept;
    kept.reserve(faces.size());
    for (const SFacet3& f : faces) {
        const std::uint32_t a = find(f.v[0]), b = find(f.v[1]), c = find(f.v[2]);
        if (a != b && b != c && a != c) kept.emplace_back(int(a), int(b), int(c));
    }
    // The vertices of every joined point, and the faces kept about it with their corner there.
    std::map<std::uint32_t, std::vector<std::uint32_t>> members;
    for (std::uint32_t i = 0; i < root.size(); ++i)
        if (find(i) != i) members[find(i)].push_back(i);
    std::unordered_map<std::uint32_t, std::vector<std::pair<size_t, int>>> around;
    for (size_t f = 0; f < kept.size(); ++f)
        for (int k = 0; k < 3; ++k)
            if (members.count(kept[f].v[k])) around[kept[f].v[k]].emplace_back(f, k);
    for (auto& [point, list] : members) {
        list.push_back(point);
        std::sort(list.begin(), list.end());
        const auto& faceList = around[point];
        std::uint32_t keep = point;
        size_t fewest = faceList.size() + 1;
        for (std::uint32_t r : list) {
            size_t bad = 0;
            for (const auto& [f, k] : faceList) {
                std::uint32_t v[3];
                for (int m = 0; m < 3; ++m) v[m] = m == k ? r : kept[f].v[m];
                const UvShape shape(v[0], v[1], v[2], uv);
                bad += shape.Sliver();
            }
            if (bad < fewest) fewest = bad, keep = r;
        }
        if (keep == point) continue;
        for (const auto& [f, k] : faceList) kept[f].v[k] = keep;
    }
    faces = std::move(kept);
}

// Twice the area of a face as the mesh holds it (float corners), squared.
double FloatArea2(const SFacet3& f, const std::vector<CPoint3f>& vertices)
{
    const CPoint3f &a = vertices[f.v[0]], &b = vertices[f.v[1]], &c = vertices[f.v[2]];
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
}

// Faces whose corners lie on one line as floats (far from the origin the floats of a
// sliver along a trim can) are replaced, keeping every side that other faces use. The
// middle corner then lies on the longest side: a neighbour across that side is split
// there and takes the flat face's place; along the mesh's end the flat face goes and
// the mesh ends along its two shorter sides, which run on the same line. A flat face
// whose split would make another flat face or repeat a side stays.
void ReplaceFlatFaces(std::vector<SFacet3>& faces, const std::vector<CPoint3f>& vertices)
{
    const auto flat = [&](const SFacet3& f) { return !(FloatArea2(f, vertices) > 0.0); };
    if (std::none_of(faces.begin(), faces.end(), flat)) return;
    std::map<std::pair<std::uint32_t, std::uint32_t>, size_t> side;
    const auto enter = [&](size_t i, bool on) {
        for (int k = 0; k < 3; ++k) {
            const std::pair<std::uint32_t, std::uint32_t> e{faces[i].v[k], faces[i].v[(k + 1) % 3]};
            if (on)
                side[e] = i;
            else
                side.erase(e);
        }
    };
    for (size_t i = 0; i < faces.size(); ++i) enter(i, true);
    const auto len2 = [&](std::uint32_t p, std::uint32_t q) {
        const CPoint3f &a = vertices[p], &b = vertices[q];
        const double d[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    };
    std::vector<char> gone(faces.size(), 0);
    // Each split leaves the flat face's place to a face with area, so every pass takes
    // at least one flat face or ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < faces.size(); ++i) {
            if (gone[i] || !flat(faces[i])) continue;
            int k = 0;
            for (int m = 1; m < 3; ++m)
                if (len2(faces[i].v[m], faces[i].v[(m + 1) % 3]) > len2(faces[i].v[k], faces[i].v[(k + 1) % 3])) k = m;
            const std::uint32_t a = faces[i].v[k], b = faces[i].v[(k + 1) % 3], c = faces[i].v[(k + 2) % 3];
            const auto across = side.find({b, a});
            if (across == side.end()) {
                enter(i, false);
                gone[i] = 1;
                changed = true;
                continue;
            }
            const size_t j = across->second;
            std::uint32_t d = faces[j].v[0];
            for (int m = 0; m < 3; ++m)
                if (faces[j].v[m] != a && faces[j].v[m] != b) d = faces[j].v[m];
            const SFacet3 first{int(c), int(a), int(d)}, second{int(d), int(b), int(c)};
            if (flat(first) || flat(second) || side.count({c, d}) || side.count({d, c})) continue;
            enter(i, false);
            enter(j, false);
            faces[i] = first;
            faces[j] = second;
            enter(i, true);
            enter(j, true);
            changed = true;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < faces.size(); ++i)
        if (!gone[i]) faces[kept++] = faces[i];
    faces.resize(kept);
}

// The trimmed region as polygons in the parameter plane, without loops the domain; its box.
std::vector<Poly> TrimRegion(const CTypedPtrList<CObList, CGeTrimLoop*>& loops, BOX2<double>& box)
{
    std::vector<Poly> region;
    for (CGeTrimLoop* loop : loops) {
        if (!loop) continue;
        Poly poly;
        for (CGeTrimBnd* b : loop->m_listBnd) {
            if (!b || !b->m_pUVCrv) continue;
            CArray<tagPoint2d, tagPoint2d> pts;
            b->m_pUVCrv->DiscreteInArray(kTrimPolyTol, &pts, gGetCrvDiscAng(), false);
            for (int i = 0; i < pts.GetSize(); ++i) {
                const gpc_vertex v{pts[i].x, pts[i].y};
                if (poly.empty() || std::hypot(v.x - poly.back().x, v.y - poly.back().y) > 1e-12) poly.push_back(v);
            }
        }
        if (poly.size() >= 3) region.push_back(std::move(poly));
    }
    box = BOX2<double>(0, 0, 1, 1);
    if (!region.empty()) {
        box.InitEmpty();
        for (const Poly& p : region)
            for (const gpc_vertex& v : p) {
                const double q[2] = {v.x, v.y};
                box.Extend(q);
            }
    } else {
        region.push_back({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    }
    return region;
}

// The cells over the region's box: nu × nv of cu × cv from (u0, v0).
struct TessGrid {
    double u0 = 0.0, v0 = 0.0, cu = 1.0, cv = 1.0;
    int nu = 0, nv = 0;

    double U(int i) const { return u0 + i * cu; }
    double V(int j) const { return v0 + j * cv; }
    // The nearest line of each axis.
    int NearU(double x) const { return static_cast<int>(std::lround((x - u0) / cu)); }
    int NearV(double y) const { return static_cast<int>(std::lround((y - v0) / cv)); }
    // Whether x (y) lies exactly on grid line i (j).
    bool OnU(double x, int i) const { return i >= 0 && i <= nu && x == U(i); }
    bool OnV(double y, int j) const { return j >= 0 && j <= nv && y == V(j); }
};

// The grid for the tolerance. The step bound is an estimate: the grid is refined until
// the cells' triangles lie within the tolerance of the surface where their chords sag
// most, at the middles of the cells' sides, of their diagonal and at the triangles'
// centroids (the surface point at the same parameters bounds the distance from above).
// Sides along u sag with the square of the u step only, sides along v with the v
// step's, the rest with both.
TessGrid ChooseGrid(CGeTrimSurf& surf, double tol, const BOX2<double>& box)
{
    double du, dv;
    surf.GetDiscreteStep(tol, du, dv);
    const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
    int nu = std::clamp(static_cast<int>(std::ceil(w / std::max(du, 1e-9))), kMinCells, kMaxCells);
    int nv = std::clamp(static_cast<int>(std::ceil(h / std::max(dv, 1e-9))), kMinCells, kMaxCells);
    for (int round = 0; round < kMaxRefine && (nu < kMaxCells || nv < kMaxCells); ++round) {
        const GridSag sag = MeasureSag([&surf](double u, double v, double* p) { return surf.GetPoint(u, v, p) != 0; },
                                       box.xmin, box.ymin, w / nu, h / nv, nu, nv);
        const double across = std::max(sag.u, sag.v);
        if (!(std::max(across, sag.inside) > tol)) break;
        const auto grow = [&](double e) { return e > tol ? std::min(4.0, std::sqrt(e / tol) * 1.1) : 1.0; };
        const double fu = std::max(grow(sag.u), grow(sag.inside)), fv = std::max(grow(sag.v), grow(sag.inside));
        if (static_cast<double>(nu) * fu * nv * fv > kMaxGridCells) break;
        nu = std::min(kMaxCells, static_cast<int>(std::ceil(nu * fu)));
        nv = std::min(kMaxCells, static_cast<int>(std::ceil(nv * fv)));
    }
    TessGrid grid;
    grid.u0 = box.xmin, grid.v0 = box.ymin, grid.cu = w / nu, grid.cv = h / nv, grid.nu = nu, grid.nv = nv;
    return grid;
}

// Which cells a trim segment passes through (by the segment's box), by row.
std::vector<char> BorderCells(const std::vector<Poly>& region, const TessGrid& g)
{
    std::vector<char> border(static_cast<size_t>(g.nu) * g.nv, 0);
    auto cellOf = [&](double x, double lo, double step, int n) {
        return std::clamp(static_cast<int>(std::floor((x - lo) / step)), 0, n - 1);
    };
    for (const Poly& p : region)
        for (size_t i = 0; i < p.size(); ++i) {
            const gpc_vertex& a = p[i];
            const gpc_vertex& b = p[(i + 1) % p.size()];
            const int i0 = cellOf(std::min(a.x, b.x) - 1e-9, g.u0, g.cu, g.nu);
            const int i1 = cellOf(std::max(a.x, b.x) + 1e-9, g.u0, g.cu, g.nu);
            const int j0 = cellOf(std::min(a.y, b.y) - 1e-9, g.v0, g.cv, g.nv);
            const int j1 = cellOf(std::max(a.y, b.y) + 1e-9, g.v0, g.cv, g.nv);
            for (int j = j0; j <= j1; ++j)
                for (int k = i0; k <= i1; ++k) border[static_cast<size_t>(j) * g.nu + k] = 1;
        }
    return border;
}

// The mesh's vertices on the surface: grid corners shared, points on one grid line
// merged where the cells on either side cut a trim there, other points one per place;
// their points as evaluated kept beside.
class TrimVertices {
public:
    TrimVertices(CGeTrimSurf& surf, const TessGrid& grid)
        : m_surf(surf), m_grid(grid), m_onU(static_cast<size_t>(grid.nu) + 1), m_onV(static_cast<size_t>(grid.nv) + 1)
    {
    }

    const std::vector<std::array<double, 3>>& Points() const { return m_points; }

    int Add(double u, double v)
    {
        double p[3], n[3] = {0, 0, 1};
        if (!m_surf.GetNormal(u, v, p, n) && !m_surf.GetPoint(u, v, p)) p[0] = p[1] = p[2] = 0.0;
        m_points.push_back({p[0], p[1], p[2]});
        m_surf.vertices.emplace_back(float(p[0]), float(p[1]), float(p[2]));
        m_surf.normals.emplace_back(float(n[0]), float(n[1]), float(n[2]));
        m_surf.uvcoords.push_back({float(u), float(v)});
        return static_cast<int>(m_surf.vertices.size()) - 1;
    }
    int Corner(int i, int j)
    {
        auto [it, fresh] = m_corner.try_emplace({i, j}, 0);
        if (fresh) it->second = Add(m_grid.U(i), m_grid.V(j));
        return it->second;
    }
    // A clipped cell's point on a grid line when the clipper's integer coordinate is the
    // line's (a point the trims have on the line, or a corner). A point two units off a
    // line stays off it: moved onto the line in one cell only, it would double back
    // along the line there.
    void Snap(gpc_vertex& p) const
    {
        const auto clipperUnit = [](double x) { return std::llround(x * kGpcScale); };
        const int i = m_grid.NearU(p.x), j = m_grid.NearV(p.y);
        if (i >= 0 && i <= m_grid.nu && clipperUnit(p.x) == clipperUnit(m_grid.U(i))) p.x = m_grid.U(i);
        if (j >= 0 && j <= m_grid.nv && clipperUnit(p.y) == clipperUnit(m_grid.V(j))) p.y = m_grid.V(j);
    }
    // The vertex of a clipped cell's point: a grid corner when on two lines, one vertex
    // per place for every cell that reaches it.
    int Clipped(const gpc_vertex& p)
    {
        const int i = m_grid.NearU(p.x), j = m_grid.NearV(p.y);
        const bool alongU = m_grid.OnU(p.x, i), alongV = m_grid.OnV(p.y, j);
        if (alongU && alongV) return Corner(i, j);
        if (alongU) return OnLine(m_onU[static_cast<size_t>(i)], p.y, p.x, p.y);
        if (alongV) return OnLine(m_onV[static_cast<size_t>(j)], p.x, p.x, p.y);
        auto [it, fresh] = m_placed.try_emplace({p.x, p.y}, 0);
        if (fresh) it->second = Add(p.x, p.y);
        return it->second;
    }

private:
    // Points on one grid line: a trim crossing the line is cut there by the cells on
    // both sides, whose results differ by the clipper's rounding (more where the trim
    // runs nearly along the line); crossings this close are one vertex.
    int OnLine(std::vector<std::pair<double, int>>& line, double along, double u, double v)
    {
        for (const auto& [at, id] : line)
            if (std::fabs(at - along) <= kLineMerge) return id;
        const int id = Add(u, v);
        line.emplace_back(along, id);
        return id;
    }

    CGeTrimSurf& m_surf;
    const TessGrid& m_grid;
    std::vector<std::array<double, 3>> m_points;
    std::map<std::pair<int, int>, int> m_corner;
    std::map<std::pair<double, double>, int> m_placed;
    std::vector<std::vector<std::pair<double, int>>> m_onU, m_onV;
};

// The border cells: each clipped against the region, its contours joined into polygons,
// and meshed once every cell has put its points on the grid lines (by line: the other
// coordinate of each point), so that a side along a line takes the points its
// neighbours have there.
class BorderMesher {
public:
    BorderMesher(CGeTrimSurf& surf, const TessGrid& grid, TrimVertices& verts, double tol)
        : m_surf(surf), m_grid(grid), m_verts(verts), m_tol(tol), m_onLineU(static_cast<size_t>(grid.nu) + 1),
          m_onLineV(static_cast<size_t>(grid.nv) + 1)
    {
    }

    // The cell (or part of it) clipped against the row's share of the region.
    void Clip(gpc_polygon* row, double u0, double v0, double u1, double v1, int depth);
    // Meshes every polygon the cells left.
    void MeshAll()
    {
        for (auto& line : m_onLineU) std::sort(line.begin(), line.end());
        for (auto& line : m_onLineV) std::sort(line.begin(), line.end());
        for (const Poly& poly : m_pending) Mesh(WithLinePoints(poly));
    }

private:
    Poly WithLinePoints(const Poly& poly) const;
    void Mesh(const Poly& poly);

    CGeTrimSurf& m_surf;
    const TessGrid& m_grid;
    TrimVertices& m_verts;
    double m_tol;
    std::vector<Poly> m_pending;
    std::vector<std::vector<double>> m_onLineU, m_onLineV;
    std::vector<std::array<double, 3>> m_exact, m_model;
};

void BorderMesher::Clip(gpc_polygon* row, double u0, double v0, double u1, double v1, int depth)
{
    GpcHolder cell, piece;
    RectGpc(u0, v0, u1, v1, &cell.p);
    if (!gpc_polygon_clip(GPC_INT, row, &cell.p, &piece.p)) return;
    // The contours with points that snap onto one place as one corner, outer ones
    // counter-clockwise, holes clockwise.
    std::vector<Poly> outers, holes;
    for (int c = 0; c < piece.p.num_contours; ++c) {
        const gpc_vertex_list& l = piece.p.contour[c];
        Poly poly;
        for (int k = 0; k < l.num_vertices; ++k) {
            gpc_vertex p = l.vertex[k];
            m_verts.Snap(p);
            if (poly.empty() || p.x != poly.back().x || p.y != poly.back().y) poly.push_back(p);
        }
        while (poly.size() > 1 && poly.back().x == poly.front().x && poly.back().y == poly.front().y) poly.pop_back();
        if (poly.size() < 3) continue;
        const bool ccw = Area(poly) > 0.0;
        if (ccw == static_cast<bool>(piece.p.hole[c])) std::reverse(poly.begin(), poly.end());
        (piece.p.hole[c] ? holes : outers).push_back(std::move(poly));
    }
    // A hole inside the cell joins its outer contour by a bridge, so that the cell's
    // sides keep exactly the vertices its neighbours have. A hole no bridge reaches
    // (the clipper's output not simple) splits the cell, as a last resort.
    if (!BridgeHoles(outers, holes)) {
        if (depth < kMaxSplit) {
            const double um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
            Clip(&piece.p, u0, v0, um, vm, depth + 1);
            Clip(&piece.p, um, v0, u1, vm, depth + 1);
            Clip(&piece.p, u0, vm, um, v1, depth + 1);
            Clip(&piece.p, um, vm, u1, v1, depth + 1);
            return;
        }
    }
    for (Poly& poly : outers) {
        for (const gpc_vertex& p : poly) {
            const int i = m_grid.NearU(p.x), j = m_grid.NearV(p.y);
            if (m_grid.OnU(p.x, i)) m_onLineU[static_cast<size_t>(i)].push_back(p.y);
            if (m_grid.OnV(p.y, j)) m_onLineV[static_cast<size_t>(j)].push_back(p.x);
        }
        m_pending.push_back(std::move(poly));
    }
}

// A border cell's polygon with the points other cells have on its sides along grid
// lines: the clipper drops points where a side runs straight on, so a cell could lack a
// corner its neighbour has there.
Poly BorderMesher::WithLinePoints(const Poly& poly) const
{
    Poly out;
    for (size_t k = 0; k < poly.size(); ++k) {
        const gpc_vertex& p = poly[k];
        const gpc_vertex& q = poly[(k + 1) % poly.size()];
        out.push_back(p);
        const std::vector<double>* line = nullptr;
        double from = 0.0, to = 0.0;
        const int i = m_grid.NearU(p.x), j = m_grid.NearV(p.y);
        if (p.x == q.x && m_grid.OnU(p.x, i))
            line = &m_onLineU[static_cast<size_t>(i)], from = p.y, to = q.y;
        else if (p.y == q.y && m_grid.OnV(p.y, j))
            line = &m_onLineV[static_cast<size_t>(j)], from = p.x, to = q.x;
        if (!line) continue;
        const double lo = std::min(from, to) + kLineMerge, hi = std::max(from, to) - kLineMerge;
        const auto first = std::upper_bound(line->begin(), line->end(), lo);
        const auto last = std::lower_bound(first, line->end(), hi);
        std::vector<double> add;
        for (auto it = first; it != last; ++it)
            if (add.empty() || *it - add.back() > kLineMerge) add.push_back(*it);
        if (from > to) std::reverse(add.begin(), add.end());
        const bool alongU = i >= 0 && i <= m_grid.nu && line == &m_onLineU[static_cast<size_t>(i)];
        for (double a : add) out.push_back(alongU ? gpc_vertex{p.x, a} : gpc_vertex{a, p.y});
    }
    return out;
}

void BorderMesher::Mesh(const Poly& poly)
{
    std::vector<int> tris;
    // The corners' points as the mesh will hold them (floats).
    m_exact.resize(poly.size());
    m_model.resize(poly.size());
    for (size_t k = 0; k < poly.size(); ++k) {
        double p[3];
        if (!m_surf.GetPoint(poly[k].x, poly[k].y, p)) p[0] = poly[k].x, p[1] = poly[k].y, p[2] = 0.0;
        m_exact[k] = {p[0], p[1], p[2]};
        m_model[k] = {double(float(p[0])), double(float(p[1])), double(float(p[2]))};
    }
    if (!EarClip(poly, m_exact, m_model, m_tol * kWeldShare, false, tris)) {
        tris.clear();
        EarClip(poly, m_exact, m_model, m_tol * kWeldShare, true, tris);
    }
    if (tris.empty()) return;
    std::vector<int> ids(poly.size(), -1);
    for (int t : tris)
        if (ids[t] < 0) ids[t] = m_verts.Clipped(poly[t]);
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        const int a = ids[tris[t]], b = ids[tris[t + 1]], c = ids[tris[t + 2]];
        if (a != b && b != c && a != c) m_surf.faces3.emplace_back(a, b, c);  // crossings merged: no area
    }
}

}  // namespace

void CGeTrimSurf::Discrete(double tol)
{
    DropPickTree();
    vertices.clear();
    normals.clear();
    uvcoords.clear();
    faces3.clear();
    faces4.clear();
    edges.clear();
    if (!m_pSurface || !(tol > 0.0)) return;

    BOX2<double> box(0, 0, 1, 1);
    std::vector<Poly> region = TrimRegion(m_listLoop, box);
    if (!(box.xmax - box.xmin > 0.0) || !(box.ymax - box.ymin > 0.0)) return;
    const TessGrid grid = ChooseGrid(*this, tol, box);
    // The trims cut at every grid line they cross, so that the cells on either side of a
    // line meet the trim there in one point: cut by each cell alone, a trim running
    // nearly along the line met it where the clipper's rounding put it, up to 1e-5 apart.
    for (Poly& p : region) p = SplitAtGridLines(p, grid.u0, grid.cu, grid.nu, grid.v0, grid.cv, grid.nv, kGridSnap);
    const std::vector<char> border = BorderCells(region, grid);

    TrimVertices verts(*this, grid);
    BorderMesher borderCells(*this, grid, verts, tol);
    GpcHolder whole;
    FillGpc(region, &whole.p);
    std::vector<double> crossings;
    for (int j = 0; j < grid.nv; ++j) {
        const double v0 = grid.V(j), v1 = grid.V(j + 1), vm = (v0 + v1) / 2;
        // Where the row's centre line crosses the region, for the parity of whole cells.
        crossings.clear();
        for (const Poly& p : region)
            for (size_t i = 0; i < p.size(); ++i) {
                const gpc_vertex& a = p[i];
                const gpc_vertex& b = p[(i + 1) % p.size()];
                if ((a.y <= vm) != (b.y <= vm)) crossings.push_back(a.x + (vm - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        std::sort(crossings.begin(), crossings.end());
        GpcHolder strip, rowRegion;
        RectGpc(box.xmin - 1, v0, box.xmax + 1, v1, &strip.p);
        bool rowClipped = false;
        for (int i = 0; i < grid.nu; ++i) {
            const double u0 = grid.U(i), u1 = grid.U(i + 1);
            if (border[static_cast<size_t>(j) * grid.nu + i]) {
                if (!rowClipped) {
                    gpc_polygon_clip(GPC_INT, &whole.p, &strip.p, &rowRegion.p);
                    rowClipped = true;
                }
                borderCells.Clip(&rowRegion.p, u0, v0, u1, v1, 0);
                continue;
            }
            const double um = (u0 + u1) / 2;
            const auto left = std::lower_bound(crossings.begin(), crossings.end(), um) - crossings.begin();
            if (left % 2 == 0) continue;
            const int a = verts.Corner(i, j), b = verts.Corner(i + 1, j), c = verts.Corner(i + 1, j + 1),
                      d = verts.Corner(i, j + 1);
            faces3.emplace_back(a, b, c);
            faces3.emplace_back(a, c, d);
        }
    }
    borderCells.MeshAll();
    WeldPoles(faces3, verts.Points(), uvcoords, tol * kWeldShare);
    ReplaceFlatFaces(faces3, vertices);
}
