// The final guard of the pocketing strategies. Along a move, the places within kGuardTol
// of the region's boundary are the union of the sections' tol-neighbourhoods (a capsule
// about a line, an annular sector with two end discs about an arc), whose boundaries lie
// on the sections' offset lines and circles and on the circles about their ends. The move
// is cut at its crossings with those (exactly, line or arc against line or circle); on
// each piece between, either some point lies within tol of the boundary everywhere or no
// point does, so the piece's middle point decides: near the boundary is kept, and a far
// piece is kept when it lies inside. Inside or outside is read from the side of the
// nearest section (at a vertex from the turn there), found among the sections near the
// move where the piece touches a neighbourhood, carried along the path where it continues
// a far piece, and otherwise searched for ring by ring in the grid (and then kept for
// the empty cells joined to the point's cell).
#include "toolpath/contours/PathGuard.h"

#include "framework/numerak/BoxCellCover.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace pathguard {
namespace {

using V = std::array<double, 2>;
using Interval = std::pair<double, double>;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kTol = kGuardTol;
// Points this near (relative to their size) are the same point of a path.
constexpr double kSamePoint = 1e-9;

std::atomic<unsigned long> gCuts[kPatterns];

V Sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1]}; }
double Dot(const V& u, const V& v) { return u[0] * v[0] + u[1] * v[1]; }
double Cross(const V& u, const V& v) { return u[0] * v[1] - u[1] * v[0]; }
double Len(const V& u) { return std::sqrt(u[0] * u[0] + u[1] * u[1]); }
V ArcPoint(const V& c, double r, double a) { return {c[0] + r * std::cos(a), c[1] + r * std::sin(a)}; }

// The parameter on the arc from a0 to a1 of the direction phi: in [0, 1] on the arc.
double ArcParam(double phi, double a0, double a1)
{
    const double sweep = a1 - a0;
    if (sweep == 0)
        return -1;
    double rel = sweep > 0 ? phi - a0 : a0 - phi;
    rel -= kTwoPi * std::floor(rel / kTwoPi);
    return rel / std::fabs(sweep);
}

// A boundary section: the line a -> b, or the arc about c of radius r from angle a0 to a1
// (ends a and b).
struct Bound {
    bool arc = false;
    V a{}, b{}, c{};
    double r = 0, a0 = 0, a1 = 0;
    int prev = -1, next = -1;  // the sections before and after it along its contour
    bool leftInside = true;    // the region lies left of the direction of travel
    V u{};                     // a line's unit direction (zero for a point)
    double len = 0;            // a line's length
    double size = 0;           // the size of its coordinates, for the roundings
};

// Direction of travel of a section at its start (atEnd false) or end.
V TangentAtEnd(const Bound& s, bool atEnd)
{
    if (!s.arc)
        return Sub(s.b, s.a);
    const V v = Sub(atEnd ? s.b : s.a, s.c);
    return s.a1 > s.a0 ? V{-v[1], v[0]} : V{v[1], -v[0]};
}

struct Foot {
    double d = HUGE_VAL;
    V q{};
    int end = 0;  // 0 inside the section, 1 its start, 2 its end
};

Foot Nearest(const Bound& s, const V& p)
{
    if (!s.arc) {
        const V u = Sub(s.b, s.a);
        const double l2 = Dot(u, u);
        const double t = l2 > 0 ? Dot(Sub(p, s.a), u) / l2 : 0;
        if (t <= 0)
            return {Len(Sub(p, s.a)), s.a, 1};
        if (t >= 1)
            return {Len(Sub(p, s.b)), s.b, 2};
        const V q{s.a[0] + t * u[0], s.a[1] + t * u[1]};
        return {Len(Sub(p, q)), q, 0};
    }
    const V w = Sub(p, s.c);
    const double rho = Len(w);
    const double t = ArcParam(std::atan2(w[1], w[0]), s.a0, s.a1);
    if (t >= 0 && t <= 1 && rho > 0)
        return {std::fabs(rho - s.r), {s.c[0] + w[0] * s.r / rho, s.c[1] + w[1] * s.r / rho}, 0};
    const double da = Len(Sub(p, s.a)), db = Len(Sub(p, s.b));
    return da <= db ? Foot{da, s.a, 1} : Foot{db, s.b, 2};
}

// A move's piece: the line a -> b, or the arc about c of radius r from angle t0 to t1.
struct Prim {
    bool arc = false;
    V a{}, b{}, c{};
    double r = 0, t0 = 0, t1 = 0;

    V At(double t) const
    {
        if (arc)
            return ArcPoint(c, r, t0 + t * (t1 - t0));
        return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
    }
};

double PointSegmentDistance(const V& p, const V& a, const V& b)
{
    const V u = Sub(b, a);
    const double l2 = Dot(u, u);
    const double t = l2 > 0 ? std::clamp(Dot(Sub(p, a), u) / l2, 0.0, 1.0) : 0;
    return Len(Sub(p, {a[0] + t * u[0], a[1] + t * u[1]}));
}

// A line's frame: its unit direction u and normal n from its start, and its length.
struct Axes {
    V o{}, u{}, n{};
    double len = 0;
};

Axes LineAxes(const V& a, const V& b)
{
    Axes x;
    x.o = a;
    x.len = Len(Sub(b, a));
    if (x.len > 0) {
        x.u = {(b[0] - a[0]) / x.len, (b[1] - a[1]) / x.len};
        x.n = {-x.u[1], x.u[0]};
    }
    return x;
}

// A lower bound of the distance between the line of frame x and the segment p-q: any
// two points of them differ along u by at least the gap between their projections on
// u, and along n likewise, and u and n are orthogonal unit vectors.
double AxesSeparation(const Axes& x, const V& p, const V& q)
{
    const double tp = Dot(x.u, Sub(p, x.o)), tq = Dot(x.u, Sub(q, x.o));
    const double hp = Dot(x.n, Sub(p, x.o)), hq = Dot(x.n, Sub(q, x.o));
    const double along = std::max({0.0, std::min(tp, tq) - x.len, -std::max(tp, tq)});
    const double across = std::max({0.0, std::min(hp, hq), -std::max(hp, hq)});
    return std::sqrt(along * along + across * across);
}

// A lower bound of the distance between the segment a-b and the circle about c of
// radius r: the points of the segment lie between their least and greatest distance
// from c, each at least its difference from r away from the circle.
double SegmentCircleSeparation(const V& a, const V& b, const V& c, double r)
{
    const double nearest = PointSegmentDistance(c, a, b);
    const double farthest = std::max(Len(Sub(a, c)), Len(Sub(b, c)));
    return std::max({0.0, nearest - r, r - farthest});
}

// A lower bound of the distance between the move piece P (its frame px when a line)
// and the section s: between whole circles where either is an arc.
double LowerDistance(const Prim& P, const Axes& px, const Bound& s)
{
    if (P.arc && s.arc) {
        const double D = Len(Sub(P.c, s.c));
        return std::max({0.0, D - P.r - s.r, std::fabs(P.r - s.r) - D});
    }
    if (P.arc)
        return SegmentCircleSeparation(s.a, s.b, P.c, P.r);
    if (s.arc)
        return SegmentCircleSeparation(P.a, P.b, s.c, s.r);
    if (!(px.len > 0))
        return PointSegmentDistance(P.a, s.a, s.b);
    if (!(s.len > 0))
        return PointSegmentDistance(s.a, P.a, P.b);
    const Axes sx{s.a, s.u, {-s.u[1], s.u[0]}, s.len};
    return std::max(AxesSeparation(px, s.a, s.b), AxesSeparation(sx, P.a, P.b));
}

// The cheapest lower bound first: P's ends on one side of a line section's line, beyond
// the reach; else LowerDistance.
bool BeyondReach(const Prim& P, const Axes& px, const Bound& s, double reach)
{
    if (!P.arc && !s.arc && s.len > 0) {
        const V n{-s.u[1], s.u[0]};
        const double ha = Dot(n, Sub(P.a, s.a)), hb = Dot(n, Sub(P.b, s.a));
        if (std::min(ha, hb) > reach || std::max(ha, hb) < -reach)
            return true;
    }
    return LowerDistance(P, px, s) > reach;
}

class Checker {
public:
    Checker(CSmartLoop* region, bool wholeChain)
    {
        std::size_t sections = 0;
        auto count = [&](CSmartLoop* L) {
            if (L->contour)
                for (CSmartSect* s = L->contour->head; s; s = s->next)
                    ++sections;
        };
        for (CSmartLoop* L = region; L; L = wholeChain ? L->next : nullptr) {
            count(L);
            for (CSmartLoop* i = L->islands; i; i = i->next)
                count(i);
        }
        m_bounds.reserve(sections);
        for (CSmartLoop* L = region; L; L = wholeChain ? L->next : nullptr) {
            AddContour(L, true);
            for (CSmartLoop* i = L->islands; i; i = i->next)
                AddContour(i, false);
        }
        BuildGrid();
    }

    // The parameter intervals of P farther than the tolerance outside the region, in
    // order, appended to bad. An arc of more than half a turn is taken in halves at most
    // (its crossings are found by their angles, which name a point once a turn).
    void Bad(const Prim& P, std::vector<Interval>& bad)
    {
        const int parts = P.arc ? int(std::min(std::ceil(std::fabs(P.t1 - P.t0) / std::numbers::pi), 1e6)) : 1;
        if (parts <= 1) {
            BadPart(P, bad);
            return;
        }
        for (int j = 0; j < parts; ++j) {
            Prim q = P;
            q.t0 = P.t0 + (P.t1 - P.t0) * j / parts;
            q.t1 = P.t0 + (P.t1 - P.t0) * (j + 1) / parts;
            q.a = q.At(0);
            q.b = q.At(1);
            m_part.clear();
            BadPart(q, m_part);
            for (const Interval& b : m_part) {
                const Interval w{(j + b.first) / parts, (j + b.second) / parts};
                if (!bad.empty() && bad.back().second == w.first)
                    bad.back().second = w.second;
                else
                    bad.push_back(w);
            }
        }
    }

private:
    void BadPart(const Prim& P, std::vector<Interval>& bad)
    {
        Candidates(P);
        if (m_near.empty()) {
            // No section within reach: P is one far piece, kept when it lies inside.
            const int state = CarriedTo(P.At(0)) ? m_carry : InsideFar(P.At(0.5)) ? 1 : 0;
            if (state == 0)
                AddBad(bad, 0, 1);
            m_carry = state;
            m_carryAt = P.At(1);
            return;
        }
        m_ts.assign({0.0, 1.0});
        for (int i : m_near)
            Breaks(P, m_bounds[std::size_t(i)]);
        std::sort(m_ts.begin(), m_ts.end());
        m_ts.erase(std::unique(m_ts.begin(), m_ts.end()), m_ts.end());
        int state = -1;  // of the piece before: -1 near the boundary, 0 outside, 1 inside
        if (CarriedTo(P.At(0)))
            state = m_carry;
        for (std::size_t k = 0; k + 1 < m_ts.size(); ++k) {
            const double lo = m_ts[k], hi = m_ts[k + 1];
            const V m = P.At((lo + hi) / 2);
            if (NearestOf(m).d <= kTol) {
                state = -1;
                continue;
            }
            if (state < 0)
                state = Side(P, k, m);
            if (state == 0)
                AddBad(bad, lo, hi);
        }
        m_carry = state;
        m_carryAt = P.At(1);
    }

    // Whether the last piece's side carries on to a piece starting at p.
    bool CarriedTo(const V& p) const
    {
        return m_carry >= 0 && Len(Sub(p, m_carryAt)) <= kSamePoint * (1 + std::fabs(p[0]) + std::fabs(p[1]));
    }

    static void AddBad(std::vector<Interval>& bad, double lo, double hi)
    {
        if (!bad.empty() && bad.back().second == lo)
            bad.back().second = hi;
        else
            bad.push_back({lo, hi});
    }

    void AddContour(CSmartLoop* L, bool outer)
    {
        if (!L->contour || !L->contour->head)
            return;
        const int first = int(m_bounds.size());
        double area = 0;
        for (CSmartSect* s = L->contour->head; s; s = s->next) {
            Bound b;
            double p[2];
            s->GetPoint(0, p);
            b.a = {p[0], p[1]};
            s->GetPoint(1, p);
            b.b = {p[0], p[1]};
            area += Cross(b.a, b.b) / 2;
            if (s->IsSectArc()) {
                const auto* a = static_cast<const CSmartArc*>(s);
                b.arc = true;
                b.c = {a->centre[0], a->centre[1]};
                b.r = a->radius;
                b.a0 = a->startAngle;
                b.a1 = a->endAngle;
                const double sweep = b.a1 - b.a0;
                area += b.r * b.r * (sweep - std::sin(sweep)) / 2;
            } else {
                const Axes x = LineAxes(b.a, b.b);
                b.u = x.u;
                b.len = x.len;
            }
            b.size = std::max({std::fabs(b.a[0]), std::fabs(b.a[1]), std::fabs(b.b[0]), std::fabs(b.b[1])}) +
                     (b.arc ? std::fabs(b.c[0]) + std::fabs(b.c[1]) + b.r : 0.0);
            m_bounds.push_back(b);
        }
        const int n = int(m_bounds.size()) - first;
        const bool leftInside = outer ? area > 0 : area < 0;
        for (int k = 0; k < n; ++k) {
            Bound& b = m_bounds[std::size_t(first + k)];
            b.prev = first + (k + n - 1) % n;
            b.next = first + (k + 1) % n;
            b.leftInside = leftInside;
        }
    }

    // The box of a section grown by the tolerance.
    static std::array<double, 4> GrownBox(const Bound& s)
    {
        std::array<double, 4> box{std::min(s.a[0], s.b[0]), std::min(s.a[1], s.b[1]), std::max(s.a[0], s.b[0]),
                                  std::max(s.a[1], s.b[1])};
        if (s.arc)
            for (int k = 0; k < 4; ++k) {
                const double t = ArcParam(k * std::numbers::pi / 2, s.a0, s.a1);
                if (t >= 0 && t <= 1) {
                    const V q = ArcPoint(s.c, s.r, k * std::numbers::pi / 2);
                    box = {std::min(box[0], q[0]), std::min(box[1], q[1]), std::max(box[2], q[0]), std::max(box[3], q[1])};
                }
            }
        return {box[0] - kTol, box[1] - kTol, box[2] + kTol, box[3] + kTol};
    }

    void BuildGrid()
    {
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        std::vector<std::array<double, 4>>& boxes = m_boxes;
        boxes.reserve(m_bounds.size());
        for (const Bound& s : m_bounds) {
            boxes.push_back(GrownBox(s));
            lo[0] = std::min(lo[0], boxes.back()[0]);
            lo[1] = std::min(lo[1], boxes.back()[1]);
            hi[0] = std::max(hi[0], boxes.back()[2]);
            hi[1] = std::max(hi[1], boxes.back()[3]);
        }
        m_empty = !(lo[0] <= hi[0] && lo[1] <= hi[1] && std::isfinite(lo[0]) && std::isfinite(hi[0]) &&
                    std::isfinite(lo[1]) && std::isfinite(hi[1]));
        if (m_empty)
            return;
        m_lo = {lo[0], lo[1]};
        m_hi = {hi[0], hi[1]};
        m_grid = numerak::BoxCellCover(lo, hi, double(m_bounds.size()) + 1, false);
        m_cells.FillBoxes(m_grid, boxes.size(), [&](std::size_t i) { return boxes[i].data(); });
    }

    // The sections of a cell not met yet (only those whose grown box meets `within`, when
    // given) join the candidates.
    void Visit(int ix, int iy, const std::array<double, 4>* within = nullptr)
    {
        m_cells.ForCell(m_grid.CellIndex(ix, iy), [&](int i) {
            if ((!within || BoxesMeet(m_boxes[std::size_t(i)], *within)) && m_stamp.First(i))
                m_near.push_back(i);
        });
    }

    // Whether the segment a-b meets the box (slabs).
    static bool SegmentMeetsBox(const V& a, const V& b, const std::array<double, 4>& box)
    {
        double t0 = 0, t1 = 1;
        for (int k = 0; k < 2; ++k) {
            const double d = b[std::size_t(k)] - a[std::size_t(k)];
            const double lo = box[std::size_t(k)], hi = box[std::size_t(k) + 2];
            if (d == 0) {
                if (a[std::size_t(k)] < lo || a[std::size_t(k)] > hi)
                    return false;
                continue;
            }
            double u = (lo - a[std::size_t(k)]) / d, w = (hi - a[std::size_t(k)]) / d;
            if (u > w)
                std::swap(u, w);
            t0 = std::max(t0, u);
            t1 = std::min(t1, w);
            if (t0 > t1)
                return false;
        }
        return true;
    }

    // The sections within the tolerance of P and a few more (those in the cells it passes).
    void Candidates(const Prim& P)
    {
        m_near.clear();
        if (m_empty)
            return;
        m_stamp.Begin();
        if (!P.arc) {
            // Only sections whose grown box the segment meets can come within reach. Such a
            // box is entered in the cell of each point they share; when both ends of the
            // segment fall in one cell, so does every point between (the cell of a
            // coordinate grows with it), and that cell alone holds them all.
            auto visit = [&](int ix, int iy) {
                m_cells.ForCell(m_grid.CellIndex(ix, iy), [&](int i) {
                    if (m_stamp.First(i) && SegmentMeetsBox(P.a, P.b, m_boxes[std::size_t(i)]))
                        m_near.push_back(i);
                });
            };
            const int ix = m_grid.CellX(P.a[0]), iy = m_grid.CellY(P.a[1]);
            if (ix == m_grid.CellX(P.b[0]) && iy == m_grid.CellY(P.b[1]))
                visit(ix, iy);
            else
                m_grid.ForSegment(P.a.data(), P.b.data(), visit);
            if (!m_near.empty())
                DropFar(P);
            return;
        }
        // The arc in pieces about a cell long (at most a quarter turn), each in its chord's
        // box grown by its sagitta. As for segments, only sections whose grown box meets a
        // piece's box can come within reach.
        const double sweep = P.t1 - P.t0;
        const double most = std::min(std::numbers::pi / 4, P.r > 0 ? m_grid.Size() / P.r : std::numbers::pi / 4);
        const int n = int(std::clamp(std::ceil(std::fabs(sweep) / most), 1.0, 1e6));
        const double d = sweep / n, sag = P.r * (1 - std::cos(d / 2)) + kTol;
        V p = P.a;
        for (int k = 1; k <= n; ++k) {
            const V q = k == n ? P.b : ArcPoint(P.c, P.r, P.t0 + k * d);
            const std::array<double, 4> box{std::min(p[0], q[0]) - sag, std::min(p[1], q[1]) - sag,
                                            std::max(p[0], q[0]) + sag, std::max(p[1], q[1]) + sag};
            m_grid.ForBox(box[0], box[1], box[2], box[3], [&](int ix, int iy) { Visit(ix, iy, &box); });
            p = q;
        }
        if (!m_near.empty())
            DropFar(P);
    }

    // Sections that stay clearly beyond the tolerance from all of P leave the candidates:
    // their neighbourhoods do not meet P, so their crossings only split pieces that are
    // far either way, and no point of P has one of them as a nearest section within the
    // tolerance. A section leaves only when a lower bound of its distance from P exceeds
    // the widest tolerance any test below reads (Side's kTol * (1 + 1e-9)) by a billionth
    // of the coordinates' size, far more than the roundings of the bound and of the
    // distances those tests compute.
    void DropFar(const Prim& P)
    {
        const double size = P.arc ? std::fabs(P.c[0]) + std::fabs(P.c[1]) + P.r
                                  : std::max({std::fabs(P.a[0]), std::fabs(P.a[1]), std::fabs(P.b[0]), std::fabs(P.b[1])});
        const Axes axes = P.arc ? Axes{} : LineAxes(P.a, P.b);
        m_near.erase(std::remove_if(m_near.begin(), m_near.end(),
                                    [&](int i) {
                                        const Bound& s = m_bounds[std::size_t(i)];
                                        const double reach = kTol * (1 + 1e-9) + kSamePoint * (1 + size + s.size);
                                        return BeyondReach(P, axes, s, reach);
                                    }),
                     m_near.end());
    }

    static bool BoxesMeet(const std::array<double, 4>& u, const std::array<double, 4>& w)
    {
        return u[0] <= w[2] && w[0] <= u[2] && u[1] <= w[3] && w[1] <= u[3];
    }

    // A lower bound of the distance from p to section i: to its grown box.
    double BoxDistance(int i, const V& p) const
    {
        const std::array<double, 4>& b = m_boxes[std::size_t(i)];
        const double dx = std::max({b[0] - p[0], 0.0, p[0] - b[2]}), dy = std::max({b[1] - p[1], 0.0, p[1] - b[3]});
        return std::sqrt(dx * dx + dy * dy);
    }

    void Keep(double t)
    {
        if (t > 0 && t < 1)
            m_ts.push_back(t);
    }

    void KeepAngle(const Prim& P, const V& q) { Keep(ArcParam(std::atan2(q[1] - P.c[1], q[0] - P.c[0]), P.t0, P.t1)); }

    // Where P crosses the line of points x with n . x = k (n a unit normal).
    void LineBreaks(const Prim& P, const V& n, double k)
    {
        if (!P.arc) {
            const double den = Dot(n, Sub(P.b, P.a));
            if (den != 0)
                Keep((k - Dot(n, P.a)) / den);
            return;
        }
        const double h = k - Dot(n, P.c);
        if (!(std::fabs(h) <= P.r))
            return;
        const double w = std::sqrt(std::max(0.0, P.r * P.r - h * h));
        const V base{P.c[0] + h * n[0], P.c[1] + h * n[1]};
        KeepAngle(P, {base[0] - w * n[1], base[1] + w * n[0]});
        KeepAngle(P, {base[0] + w * n[1], base[1] - w * n[0]});
    }

    // Where P crosses the circle about C of radius rho.
    void CircleBreaks(const Prim& P, const V& C, double rho)
    {
        if (!P.arc) {
            const V d = Sub(P.b, P.a), f = Sub(P.a, C);
            const double A = Dot(d, d), B = Dot(f, d), disc = B * B - A * (Dot(f, f) - rho * rho);
            if (A > 0 && disc >= 0) {
                const double s = std::sqrt(disc);
                Keep((-B - s) / A);
                Keep((-B + s) / A);
            }
            return;
        }
        const V u = Sub(C, P.c);
        const double D = Len(u);
        if (!(D > 0) || D > P.r + rho || D < std::fabs(P.r - rho))
            return;
        const double a = (P.r * P.r - rho * rho + D * D) / (2 * D), h = std::sqrt(std::max(0.0, P.r * P.r - a * a));
        const V base{P.c[0] + a * u[0] / D, P.c[1] + a * u[1] / D};
        KeepAngle(P, {base[0] - h * u[1] / D, base[1] + h * u[0] / D});
        KeepAngle(P, {base[0] + h * u[1] / D, base[1] - h * u[0] / D});
    }

    // Where P enters or leaves the tolerance's neighbourhood of s (and a few more places).
    void Breaks(const Prim& P, const Bound& s)
    {
        CircleBreaks(P, s.a, kTol);
        CircleBreaks(P, s.b, kTol);
        if (s.arc) {
            CircleBreaks(P, s.c, s.r + kTol);
            if (s.r > kTol)
                CircleBreaks(P, s.c, s.r - kTol);
            return;
        }
        const V u = Sub(s.b, s.a);
        const double len = Len(u);
        if (!(len > 0))
            return;
        const V n{-u[1] / len, u[0] / len};
        LineBreaks(P, n, Dot(n, s.a) + kTol);
        LineBreaks(P, n, Dot(n, s.a) - kTol);
    }

    struct Near {
        double d = HUGE_VAL;
        int i = -1;
        Foot foot;
    };

    Near NearestOf(const V& p) const
    {
        // A section whose box lies farther than the nearest found so far (by more than the
        // roundings of the distances) cannot be nearer: its exact distance is not needed.
        const double slack = kSamePoint * (1 + std::fabs(p[0]) + std::fabs(p[1]));
        Near best;
        for (int i : m_near) {
            if (BoxDistance(i, p) > best.d + slack)
                continue;
            const Foot f = Nearest(m_bounds[std::size_t(i)], p);
            if (f.d < best.d)
                best = {f.d, i, f};
        }
        return best;
    }

    // Whether p lies inside, from its nearest section i (foot f).
    bool InsideBy(const Near& n, const V& p) const
    {
        const Bound& s = m_bounds[std::size_t(n.i)];
        bool left;
        if (n.foot.end == 0) {
            if (!s.arc)
                left = Cross(Sub(s.b, s.a), Sub(p, s.a)) > 0;
            else
                left = (s.a1 > s.a0) == (Len(Sub(p, s.c)) < s.r);
        } else {
            const bool atStart = n.foot.end == 1;
            const Bound& o = m_bounds[std::size_t(atStart ? s.prev : s.next)];
            const V tin = atStart ? TangentAtEnd(o, true) : TangentAtEnd(s, true);
            const V tout = atStart ? TangentAtEnd(s, false) : TangentAtEnd(o, false);
            const V w = Sub(p, n.foot.q);
            const double s1 = Cross(tin, w), s2 = Cross(tout, w);
            // Beyond a left turn lies the left side's outside, beyond a right turn its inside.
            left = s1 != 0 && (s1 > 0) == (s2 > 0) ? s1 > 0 : Cross(tin, tout) < 0;
        }
        return left == s.leftInside;
    }

    // Inside (1) or outside (0) of the far piece k of P (middle point m): from a piece end
    // that lies on a section's neighbourhood, else from the nearest section anywhere.
    int Side(const Prim& P, std::size_t k, const V& m)
    {
        // An end of the piece at about the tolerance from its nearest section (every
        // section that near is among those near P) lies on the piece's side, and its
        // side is plain.
        for (std::size_t j : {k, k + 1}) {
            const V q = P.At(m_ts[j]);
            const Near n = NearestOf(q);
            if (n.i >= 0 && n.d >= kTol / 2 && n.d <= kTol * (1 + 1e-9))
                return InsideBy(n, q) ? 1 : 0;
        }
        return InsideFar(m) ? 1 : 0;
    }

    // Whether p lies inside: in an empty cell whose side is known, that side; else by the
    // nearest section found ring by ring in the grid.
    bool InsideFar(const V& p)
    {
        if (m_empty || p[0] < m_lo[0] || p[0] > m_hi[0] || p[1] < m_lo[1] || p[1] > m_hi[1])
            return false;
        const int cx = m_grid.CellX(p[0]), cy = m_grid.CellY(p[1]);
        const std::size_t cell = m_grid.CellIndex(cx, cy);
        if (Empty(cell) && !m_side.empty() && m_side[cell] >= 0)
            return m_side[cell] == 1;
        const bool inside = InsideByRings(p, cx, cy);
        if (Empty(cell))
            SpreadSide(cx, cy, inside);
        return inside;
    }

    bool Empty(std::size_t cell) const { return m_cells.start[cell] == m_cells.start[cell + 1]; }

    // Gives the side to the empty cells joined to cell (cx, cy) through edges of empty
    // cells. No section reaches an empty cell (its box, grown by the tolerance, would be
    // entered there, roundings far below the tolerance), so no boundary point lies in
    // such a joined set of closed cells: all of it lies on one side.
    void SpreadSide(int cx, int cy, bool inside)
    {
        if (m_side.empty())
            m_side.assign(m_grid.CellCount(), -1);
        const signed char side = inside ? 1 : 0;
        m_flood.assign(1, {cx, cy});
        m_side[m_grid.CellIndex(cx, cy)] = side;
        while (!m_flood.empty()) {
            const auto [x, y] = m_flood.back();
            m_flood.pop_back();
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= m_grid.Nx() || ny >= m_grid.Ny())
                    continue;
                const std::size_t c = m_grid.CellIndex(nx, ny);
                if (m_side[c] < 0 && Empty(c)) {
                    m_side[c] = side;
                    m_flood.push_back({nx, ny});
                }
            }
        }
    }

    // Whether p (in cell cx, cy) lies inside, by the nearest section found ring by ring.
    bool InsideByRings(const V& p, int cx, int cy)
    {
        const double h = m_grid.Size();
        Near best;
        m_stamp.Begin();
        for (int k = 0;; ++k) {
            const bool any = m_grid.ForRing(cx, cy, k, [&](int ix, int iy) {
                m_cells.ForCell(m_grid.CellIndex(ix, iy), [&](int i) {
                    if (!m_stamp.First(i))
                        return;
                    const Foot f = Nearest(m_bounds[std::size_t(i)], p);
                    if (f.d < best.d)
                        best = {f.d, i, f};
                });
            });
            // Sections not met yet lie in cells k + 1 and more away: farther than k cells
            // less the tolerance their boxes were grown by.
            if (!any || (best.i >= 0 && best.d <= k * h - kTol))
                break;
        }
        return best.i >= 0 && InsideBy(best, p);
    }

    std::vector<Bound> m_bounds;
    std::vector<std::array<double, 4>> m_boxes;  // grown by the tolerance
    numerak::BoxCellCover m_grid;
    numerak::BoxCellLists m_cells;
    numerak::VisitStamp m_stamp;
    V m_lo{}, m_hi{};
    bool m_empty = true;
    std::vector<int> m_near;
    std::vector<double> m_ts;
    std::vector<Interval> m_part;
    std::vector<signed char> m_side;  // per empty cell once known: 1 inside, 0 outside, -1 not yet
    std::vector<std::pair<int, int>> m_flood;
    int m_carry = -1;  // the side of the last piece's end when it lay far from the boundary
    V m_carryAt{};
};

// The complement of the sorted intervals in [0, 1], pieces longer than nothing.
std::vector<Interval> Good(const std::vector<Interval>& bad)
{
    std::vector<Interval> good;
    double from = 0;
    for (const Interval& b : bad) {
        if (b.first > from)
            good.push_back({from, b.first});
        from = std::max(from, b.second);
    }
    if (from < 1)
        good.push_back({from, 1.0});
    return good;
}

void Unlink(CPathCombine& out, CPathEntity* e)
{
    (e->prev ? e->prev->next : out.head) = e->next;
    (e->next ? e->next->prev : out.tail) = e->prev;
    e->prev = e->next = nullptr;
}

// The pieces of a line or arc entity kept, as new entities of its kind.
void KeepPieces(CPathEntity* e, const std::vector<Interval>& good, std::vector<CPathEntity*>& made)
{
    for (const Interval& g : good) {
        CPathEntity* piece = e->Copy();
        if (e->type == pathc::kTypeLine) {
            auto* src = static_cast<CPathLine3D*>(e);
            auto* l = static_cast<CPathLine3D*>(piece);
            for (int k = 0; k < 3; ++k) {
                l->start[k] = src->start[k] + g.first * (src->end[k] - src->start[k]);
                l->end[k] = src->start[k] + g.second * (src->end[k] - src->start[k]);
            }
        } else {
            auto* src = static_cast<CPathArc3D*>(e);
            auto* a = static_cast<CPathArc3D*>(piece);
            a->startAngle = src->startAngle + g.first * (src->endAngle - src->startAngle);
            a->endAngle = src->startAngle + g.second * (src->endAngle - src->startAngle);
        }
        made.push_back(piece);
    }
}

// The runs of a polyline kept (bad intervals per segment), as new polylines.
void KeepRuns(CPathPLine3D* pl, const std::vector<std::vector<Interval>>& bad, std::vector<CPathEntity*>& made)
{
    std::vector<double> run;
    auto flush = [&]() {
        if (run.size() >= 6) {
            auto* piece = new CPathPLine3D;
            piece->kind = pl->kind;
            if (SetPathPLinePoints(piece, unsigned(run.size() / 3 - 1), run.data()))
                made.push_back(piece);
            else
                delete piece;
        }
        run.clear();
    };
    auto put = [&](int i, double t) {
        for (int k = 0; k < 3; ++k)
            run.push_back(pl->points[i][k] + t * (pl->points[i + 1][k] - pl->points[i][k]));
    };
    for (int i = 0; i < pl->count; ++i) {
        for (const Interval& g : Good(bad[std::size_t(i)])) {
            if (g.first > 0 || run.empty()) {
                flush();
                put(i, g.first);
            }
            put(i, g.second);
            if (g.second < 1)
                flush();
        }
    }
    flush();
}

bool PlanarArc(const CPathEntity* e)
{
    const auto* a = static_cast<const CPathArc3D*>(e);
    return a->plane == kArcPlaneXY && a->pitch == 0 && !a->frame;
}

}  // namespace

struct Region::Impl {
    Impl(CSmartLoop* region, bool wholeChain) : check(region, wholeChain) {}
    Checker check;
    std::vector<Interval> bad;
};

Region::Region(CSmartLoop* region, bool wholeChain) : m_impl(std::make_unique<Impl>(region, wholeChain)) {}

Region::~Region() = default;

bool Region::KeepsLine(const double* a, const double* b)
{
    Prim P;
    P.a = {a[0], a[1]};
    P.b = {b[0], b[1]};
    m_impl->bad.clear();
    m_impl->check.Bad(P, m_impl->bad);
    return m_impl->bad.empty();
}

Result GuardPath(CPathCombine& out, CPathEntity* after, CSmartLoop* region, bool wholeChain, Pattern pattern)
{
    CPathEntity* first = after ? after->next : out.head;
    if (!first || !region)
        return {};
    Region guard(region, wholeChain);
    return GuardPath(out, after, guard, pattern);
}

Result GuardPath(CPathCombine& out, CPathEntity* after, Region& region, Pattern pattern)
{
    Result result;
    CPathEntity* first = after ? after->next : out.head;
    if (!first)
        return result;
    Checker& check = region.m_impl->check;
    std::vector<Interval> bad;
    std::vector<std::vector<Interval>> segBad;
    std::vector<CPathEntity*> made;
    for (CPathEntity* e = first; e;) {
        CPathEntity* next = e->next;
        made.clear();
        // A line or arc entity: its pieces kept, when anything is cut.
        auto checkWhole = [&](const Prim& P) {
            bad.clear();
            check.Bad(P, bad);
            if (bad.empty())
                return false;
            result.cut += bad.size();
            KeepPieces(e, Good(bad), made);
            return true;
        };
        bool cut = false;
        if (e->type == pathc::kTypeLine) {
            auto* l = static_cast<CPathLine3D*>(e);
            Prim P;
            P.a = {l->start[0], l->start[1]};
            P.b = {l->end[0], l->end[1]};
            cut = checkWhole(P);
        } else if (e->type == pathc::kTypeArc && PlanarArc(e)) {
            auto* a = static_cast<CPathArc3D*>(e);
            Prim P;
            P.arc = true;
            P.c = {a->centre[0], a->centre[1]};
            P.r = a->radius;
            P.t0 = a->startAngle;
            P.t1 = a->endAngle;
            P.a = P.At(0);
            P.b = P.At(1);
            cut = checkWhole(P);
        } else if (e->type == pathc::kTypePLine) {
            auto* pl = static_cast<CPathPLine3D*>(e);
            segBad.assign(std::size_t(std::max(pl->count, 0)), {});
            for (int i = 0; i < pl->count; ++i) {
                Prim P;
                P.a = {pl->points[i][0], pl->points[i][1]};
                P.b = {pl->points[i + 1][0], pl->points[i + 1][1]};
                check.Bad(P, segBad[std::size_t(i)]);
                if (!segBad[std::size_t(i)].empty()) {
                    cut = true;
                    result.cut += segBad[std::size_t(i)].size();
                }
            }
            if (cut)
                KeepRuns(pl, segBad, made);
        }
        if (cut) {
            CPathEntity* at = e->prev;
            Unlink(out, e);
            for (CPathEntity* m : made) {
                m->kind = e->kind;
                at = PathCombineInsert(m, &out, at);
            }
            delete e;
        }
        e = next;
    }
    for (CPathEntity* e = after ? after->next : out.head; e; e = e->next)
        ++result.kept;
    if (result.cut)
        gCuts[int(pattern)] += result.cut;
    return result;
}

unsigned long GuardCuts(Pattern pattern) { return gCuts[int(pattern)].load(); }

}  // namespace pathguard
