#include "toolpath/milling/CentrePaths.h"

#include "framework/looker/Tool.h"
#include "geometry/shapes2d/GeRegion.h"
#include "toolpath/contours/LoopApi.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/milling/CentreCheck.h"
#include "toolpath/milling/CentreConst.h"
#include "toolpath/milling/IntCurveSet.h"
#include "toolpath/milling/MillCenter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>

namespace {

constexpr std::uint16_t kPathOp = 8;
constexpr double kProjectTol = 0.01;
constexpr int kArcSamples = 5;  // arc steps: points at t = 0, 0.2, ..., 1
// Offsets tried in turn when a loop gives none at the asked distance.
constexpr double kRetries[] = {0, 0.01, -0.01, 0.02, -0.02, 0.03, -0.03};

constexpr double kPushFirst = 0.002;   // first sideways step out of the meshes, doubled
constexpr double kPushPrecision = 0.001;  // sideways moves end this close to the clear place
constexpr double kPushReach = 2;       // sideways moves reach this many tool diameters
constexpr int kMaxNesting = 8;         // checks between moved points nest this deep
constexpr int kMaxMarch = 8;           // elements followed out of the meshes before halving
constexpr double kArcChord = 0.001;    // helices and arcs for sharp edges: checked at points this close
constexpr int kArcMaxPoints = 4000;
constexpr double kSameLevel = 1e-9;    // a height this close to a level lies on it
constexpr double kSamePoint = 1e-6;    // a fitted section's end this close to a point is that point
// Level moves holding more than this many of the final check's samples are split where
// their middle lies deeper in the meshes than the settling's band; shorter ones cost less
// pushed sample by sample in the final check than split and fitted again.
constexpr int kFollowCutSamples = 32;

// f(point) for each point of a line (its ends) or a polyline; nothing for other kinds.
template <class F>
void OwnPoints(const CPathEntity* e, F f)
{
    if (e->GetType() == pathc::kTypeLine) {
        const auto* l = static_cast<const CPathLine3D*>(e);
        f(l->start);
        f(l->end);
    } else if (e->GetType() == pathc::kTypePLine) {
        const auto* pl = static_cast<const CPathPLine3D*>(e);
        for (int i = 0; i < pl->PointCount(); ++i)
            f(pl->points[size_t(i)]);
    }
}

// The angle between the points at which an arc of radius rho is checked for a tool
// surface of curvature radius r, so that the surface bulges no more than
// centre::kClearBulge towards the meshes between them. A point q of the meshes lies at
// squared distance A - B cos(t - f) from the point of the arc at angle t (B = 2 rho d,
// d the distance of q from the arc's axis, at most rho + r where the tool reaches q):
// between two points an angle a apart it dips at most B (1 - cos(a / 2)) below its value
// at them. Kept within 2 r b - b^2 (b the bulge), a surface of radius r clear of q at
// both points comes no nearer than r - b between them: the points are checked with the
// tool raised by centre::kClearTol, which keeps the arc within both together, as the
// spacing along straight moves does. The chords between the points are shorter than that
// spacing. A surface bent sharper than b has no such bound: 0 then.
double ArcCheckAngle(double rho, double r)
{
    const double b = centre::kClearBulge;
    if (!(r > b) || !(rho > 0))
        return 0;
    const double c = 1 - (2 * r * b - b * b) / (2 * rho * (rho + r));
    return c > -1 ? 2 * std::acos(c) : 2 * M_PI;
}

// The points of an entity: its own for lines and polylines; arcs at the angle
// ArcCheckAngle for the tool's curvature radius r, but for a helix or a sharp edge (r not
// above the bulge) within kArcChord, the moves between them then checked as chords.
std::vector<Pnt3> EntityPoints(CPathEntity* e, double r)
{
    std::vector<Pnt3> out;
    if (e->GetType() == pathc::kTypeArc) {
        const auto* a = static_cast<const CPathArc3D*>(e);
        const double sweep = std::fabs(a->endAngle - a->startAngle);
        double step = a->pitch == 0 ? ArcCheckAngle(a->radius, r) : 0;
        if (!(step > 0))
            step = a->radius > kArcChord ? 2 * std::acos(1 - kArcChord / a->radius) : sweep;
        const int n = std::clamp(int(std::ceil(sweep / std::max(step, 1e-9))), 1, kArcMaxPoints);
        for (int i = 0; i <= n; ++i) {
            Pnt3 q;
            if (PathArcPointAt(a, q.data(), double(i) / n))
                out.push_back(q);
        }
        return out;
    }
    OwnPoints(e, [&](const double* q) { out.push_back({q[0], q[1], q[2]}); });
    return out;
}

// Checks and moves the points of one combine's chain of moves.
class PathClearer {
public:
    using Element = CCentreCheck::Element;
    // An element that lifts the tool above the level at a place within
    // centre::kLevelTouch of a level point.
    struct Touch {
        Element by;
        Pnt3 at = {0, 0, 0};
    };

    PathClearer(CCentreCheck& check, double dia, const std::vector<double>& levels)
        : m_check(check), m_levels(levels), m_reach(kPushReach * dia)
    {
        m_spacing = std::sqrt(8 * check.CurvatureRadius() * centre::kClearBulge);
    }

    // kept: p is a point of a path, which a later check may meet again.
    bool Gouges(const Pnt3& p, bool kept = false)
    {
        const double t = p[2] + centre::kClearTol;
        return kept ? m_check.DropKept(p[0], p[1], t) > t : m_check.Above(p[0], p[1], t, nullptr, &m_hint);
    }
    // Whether the tool at q cuts into the meshes (rises above q's height); *by gets the
    // element that lifts it, which is tried first at the next point.
    bool Touches(const Pnt3& q, Element* by = nullptr)
    {
        Element w;
        const bool above = m_check.Above(q[0], q[1], q[2], &w, &m_hint);
        if (w.mesh >= 0)
            m_hint = w;
        if (by)
            *by = w;
        return above;
    }
    // The drop at p, not under the snapping floor. Taken first from just under p, where
    // the elements lower down need not be looked at: a drop above that floor is the
    // drop itself; only where nothing rises there is the drop taken from the floor.
    double SnapDrop(const Pnt3& p)
    {
        const double near = p[2] - centre::kClearTol;
        if (near > *m_snapFloor) {
            const double d = m_check.Drop(p[0], p[1], near);
            if (d > near)
                return d;
        }
        return m_check.Drop(p[0], p[1], *m_snapFloor);
    }
    bool OnLevel(double z) const
    {
        const auto it = std::lower_bound(m_levels.begin(), m_levels.end(), z - kSameLevel);
        return it != m_levels.end() && *it <= z + kSameLevel;
    }
    // q moved clear of the meshes: sideways across the direction (dx, dy) to the nearest
    // clear place at its height when sideways is set and one lies within reach, else up
    // onto the drop. Neighbouring points of a level need much the same move: the search
    // starts with the last one's. A moved point lies within kPushPrecision of a place where
    // the tool cuts into the meshes: *touch, when given, gets it.
    Pnt3 Clear(const Pnt3& q, double dx, double dy, bool sideways, Touch* touch = nullptr)
    {
        const double l = std::hypot(dx, dy);
        if (sideways && l > 1e-12) {
            const double nx = -dy / l, ny = dx / l;
            const auto clear = [&](double d) { return !Touches({q[0] + d * nx, q[1] + d * ny, q[2]}); };
            // The clear place between lo (not clear) and hi on side s. Out from lo by the
            // elements that lift the tool: each lifts it on one interval of the line (a
            // convex set), so where the one lifting it at lo gives way is found on that
            // element alone; the test of all of them there finds the place clear or names
            // the next element. With hi known clear, halving what is left after a few;
            // else only a place the march finds clear is an answer (none otherwise).
            const auto settle = [&](double s, double lo, double hi, bool hiClear) -> std::optional<Pnt3> {
                const auto at = [&](double d) { return Pnt3{q[0] + s * d * nx, q[1] + s * d * ny, q[2]}; };
                Element w;
                bool known = Touches(at(lo), &w) && w.mesh >= 0;
                bool found = false;
                for (int k = 0; known && k < kMaxMarch && hi - lo > kPushPrecision; ++k) {
                    const auto lifts = [&](double t) {
                        const Pnt3 p = at(t);
                        return m_check.Lifts(w, p[0], p[1], p[2]);
                    };
                    double in = lo, out = hi;
                    while (out - in > kPushPrecision / 4)
                        (lifts((in + out) / 2) ? in : out) = (in + out) / 2;
                    lo = in;
                    if ((hiClear && out >= hi) || !Touches(at(out), &w)) {
                        hi = out, found = true;
                        break;
                    }
                    lo = out, known = w.mesh >= 0;
                }
                if (!found && !hiClear)
                    return std::nullopt;
                while (hi - lo > kPushPrecision) {
                    const double mid = (lo + hi) / 2;
                    (clear(s * mid) ? hi : lo) = mid;
                }
                m_lastSide = s, m_lastPush = hi;
                if (touch) {
                    const Pnt3 in = {q[0] + s * lo * nx, q[1] + s * lo * ny, q[2]};
                    if (Touches(in, &touch->by))
                        touch->at = in;
                    else
                        touch->by = Element{};
                }
                return Pnt3{q[0] + s * hi * nx, q[1] + s * hi * ny, q[2]};
            };
            if (m_lastPush > 0) {
                // Neighbouring points most often clear within the last move's reach, where
                // the elements lifting the tool give way: found by the march alone, without
                // a test of the whole reach first.
                const double s = m_lastSide, d = std::min(2 * m_lastPush, m_reach);
                if (const std::optional<Pnt3> m = settle(s, 0, d, false))
                    return *m;
                if (clear(s * d))
                    return *settle(s, 0, d, true);
            }
            double in = 0;
            for (double d = kPushFirst; d <= m_reach; in = d, d *= 2)
                for (double side : {1.0, -1.0})
                    if (clear(side * d))
                        return *settle(side, in, d, true);
        }
        m_lastPush = 0;
        return {q[0], q[1], m_check.Drop(q[0], q[1], q[2])};
    }
    // q, clear of the meshes, pulled across the direction (dx, dy) onto them at its height:
    // to the nearest place within m_pullReach on either side where the tool touches them,
    // kept on the clear side within kPushPrecision. q stays when the tool touches within
    // centre::kLevelTouch of it, when nothing lies within reach, or without a direction.
    // *touch gets where and by what element the tool touches within kLevelTouch of the
    // result (no element when it touches nothing). With notInBand set the search starts
    // past kLevelTouch: the caller found nothing touching there; the elements of guesses
    // (those touching the neighbours) then give the first place tried.
    Pnt3 Pull(const Pnt3& q, double dx, double dy, Touch* touch, bool notInBand = false,
              std::initializer_list<const Touch*> guesses = {})
    {
        touch->by = Element{};
        const double l = std::hypot(dx, dy);
        if (l <= 1e-12)
            return q;
        const double nx = -dy / l, ny = dx / l;
        Element w;
        const auto at = [&](double d) { return Pnt3{q[0] + d * nx, q[1] + d * ny, q[2]}; };
        const auto touches = [&](double d) { return Touches(at(d), &w); };
        double in = 0, d = centre::kLevelTouch;
        if (notInBand) {
            if (m_pullReach <= d)
                return q;
            in = d, d = std::min(2 * d, m_pullReach);
            // Each element lifts the tool on one interval of the line (a convex set): where
            // one of the guesses starts to lift it on the meshes' side, found on that
            // element alone; the place just short of it is then tested against all of
            // them, and when clear it is the answer.
            const double side = m_touchSide;
            double best = m_pullReach + 1;
            Element by;
            for (const Touch* g : guesses) {
                if (!g || g->by.mesh < 0)
                    continue;
                const auto lifts = [&](double t) {
                    const Pnt3 p = at(side * t);
                    return m_check.Lifts(g->by, p[0], p[1], p[2]);
                };
                double lo = in, hi = -1;
                for (double t = d;; lo = t, t = std::min(2 * t, m_pullReach)) {
                    if (t >= best)
                        break;
                    if (lifts(t)) {
                        hi = t;
                        break;
                    }
                    if (t >= m_pullReach)
                        break;
                }
                if (hi < 0)
                    continue;
                while (hi - lo > kPushPrecision / 4)
                    (lifts((lo + hi) / 2) ? hi : lo) = (lo + hi) / 2;
                best = hi, by = g->by;
            }
            if (by.mesh >= 0) {
                const double lo = std::max(in, best - kPushPrecision / 2);
                if (!Touches(at(side * lo))) {
                    *touch = {by, at(side * best)};
                    return at(side * lo);
                }
            }
        }
        for (;; in = d, d = std::min(2 * d, m_pullReach)) {
            // The side the meshes lay on last is tried first (a level curve keeps them on
            // one side).
            for (double side : {m_touchSide, -m_touchSide})
                if (touches(side * d)) {
                    m_touchSide = side;
                    *touch = {w, at(side * d)};
                    if (in == 0)
                        return q;
                    double lo = in, hi = d;
                    while (hi - lo > kPushPrecision) {
                        const double mid = (lo + hi) / 2;
                        if (touches(side * mid))
                            hi = mid, *touch = {w, at(side * mid)};
                        else
                            lo = mid;
                    }
                    return {q[0] + side * lo * nx, q[1] + side * lo * ny, q[2]};
                }
            if (d >= m_pullReach)
                return q;
        }
    }
    // Appends to out the points that the level move a-b (both on the meshes) needs between
    // them to follow the meshes: its middle pulled onto them when it stands off, on a long
    // move pushed out onto them when it lies deeper in them than centre::kLevelTouch, and so
    // on into both halves. Returns true when it added any. ea and eb are elements that the
    // tool touches within centre::kLevelTouch of a and b: when one element lifts the tool
    // at both places, it lifts it all along the segment between them (the places where a
    // convex element lifts the tool above a height form a convex set), so every point of
    // the move touches within centre::kLevelTouch and the move is left as it is.
    // The middle is tested for touching within centre::kLevelTouch (the common case,
    // found at the first element that lifts the tool); one that does not is pulled.
    bool Follow(const Pnt3& a, const Pnt3& b, const Touch& ta, const Touch& tb, int nesting,
                std::vector<Pnt3>& out)
    {
        if (ta.by.mesh >= 0 && tb.by.mesh >= 0 &&
            (ta.by == tb.by || m_check.Lifts(ta.by, tb.at[0], tb.at[1], tb.at[2]) ||
             m_check.Lifts(tb.by, ta.at[0], ta.at[1], ta.at[2])))
            return false;
        if (nesting >= kMaxNesting || std::hypot(b[0] - a[0], b[1] - a[1]) < 2 * centre::kLevelTouch)
            return false;
        const Pnt3 mid = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, a[2]};
        const double l = std::hypot(b[0] - a[0], b[1] - a[1]);
        const double nx = -(b[1] - a[1]) / l * centre::kLevelTouch, ny = (b[0] - a[0]) / l * centre::kLevelTouch;
        // The elements touching the ends are tried on their own first.
        double touching = 0;
        for (double side : {m_touchSide, -m_touchSide}) {
            const double x = mid[0] + side * nx, y = mid[1] + side * ny;
            if (m_check.Lifts(ta.by, x, y, mid[2]) || m_check.Lifts(tb.by, x, y, mid[2])) {
                touching = side;
                break;
            }
        }
        for (double side : {m_touchSide, -m_touchSide})
            if (!touching && Touches({mid[0] + side * nx, mid[1] + side * ny, mid[2]}))
                touching = side;
        if (touching) {
            m_touchSide = touching;
            // On a long move, a middle that lifts the tool on the other side as well lies
            // deeper in the meshes than the band: the move cuts into them (a chord that
            // leaves the waterline at a slant, or one across a bulge of the meshes), and
            // the final check would push its samples out one by one, leaving a polyline
            // of them. The middle goes out sideways onto the waterline here, and both
            // halves are followed in turn; one that finds no clear place at its height
            // within the pulls' reach is left to the final check.
            if (l <= kFollowCutSamples * m_spacing ||
                !Touches({mid[0] - touching * nx, mid[1] - touching * ny, mid[2]}))
                return false;
            Touch tm;
            const Pnt3 m = Clear(mid, b[0] - a[0], b[1] - a[1], true, &tm);
            if (m[2] != mid[2] || std::hypot(m[0] - mid[0], m[1] - mid[1]) > m_pullReach)
                return false;
            Follow(a, m, ta, tm, nesting + 1, out);
            out.push_back(m);
            Follow(m, b, tm, tb, nesting + 1, out);
            return true;
        }
        // Touching on neither side, the middle is not tested for cutting on its own: one
        // that cuts has the tool lifted beside it as well, but for a sliver of a lift, and
        // a pull from it ends where the tool touches; what cuts is left to the check of
        // the moves, as before.
        Touch tm;
        const Pnt3 m = Pull(mid, b[0] - a[0], b[1] - a[1], &tm, true, {&ta, &tb});
        if (m == mid)
            return false;
        Follow(a, m, ta, tm, nesting + 1, out);
        out.push_back(m);
        Follow(m, b, tm, tb, nesting + 1, out);
        return true;
    }
    bool Level(const Pnt3& a, const Pnt3& b) const { return a[2] == b[2] && OnLevel(a[2]); }

    // Appends to out the points that the move a-b (both clear) needs between them.
    // Returns true when it added any. A level move has every sample that cuts moved at
    // this nesting, and only the pieces between the moved points split further: one lying
    // in the meshes along its length (at a shallow angle to a wall) goes sideways point by
    // point, however many samples it has. Other moves rise over their first cutting sample
    // and split at it.
    bool Segment(const Pnt3& a, const Pnt3& b, int nesting, std::vector<Pnt3>& out)
    {
        const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
        // Moves of a whole number of spacings (projected moves step evenly) get that
        // number, whatever the rounding of their length.
        const int n = int(std::ceil(len / m_spacing - 1e-6));
        const auto at = [&](double t) -> Pnt3 {
            return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
        };
        Pnt3 from = a;
        bool any = false;
        for (int i = 1; i < n; ++i) {
            const Pnt3 q = at(double(i) / n);
            if (!Gouges(q))
                continue;
            if (nesting >= kMaxNesting) {
                // Still cutting after many splits (a wall the move runs into): over the top
                // of what lies under the rest of the move, rising at a and coming down at b.
                double top = b[2];
                for (; i < n; ++i) {
                    const Pnt3 u = at(double(i) / n);
                    top = std::max(top, m_check.Drop(u[0], u[1], a[2]));
                }
                out.push_back({a[0], a[1], top});
                if (top > b[2])
                    out.push_back({b[0], b[1], top});
                return true;
            }
            const bool level = Level(a, b);
            const Pnt3 m = Clear(q, b[0] - a[0], b[1] - a[1], level);
            Segment(from, m, nesting + 1, out);
            out.push_back(m);
            from = m, any = true;
            if (!level)
                break;
        }
        if (any)
            Segment(from, b, nesting + 1, out);
        return any;
    }

    // Clears a chain of moves through pts: the points first (a point of a level move goes
    // sideways, across the level moves it joins), then the moves between them. out is the
    // cleared chain, at[i] the place of pts[i] in it; moved[i] tells a moved point,
    // added[i] points added before it. False when nothing changed.
    // knownPoint[i] tells a point known clear, knownMove[i] a known clear move into
    // point i.
    bool Chain(std::vector<Pnt3>& pts, std::vector<Pnt3>& out, std::vector<size_t>& at, std::vector<char>& moved,
               std::vector<char>& added, const std::vector<char>* knownPoint = nullptr,
               const std::vector<char>* knownMove = nullptr)
    {
        moved.assign(pts.size(), 0);
        added.assign(pts.size(), 0);
        out.clear();
        at.clear();
        if (pts.empty())
            return false;
        bool any = false;
        // A closed chain moves its first and last point as one, across both neighbours.
        const size_t n = pts.size();
        const bool closed = n > 2 && pts.front() == pts.back();
        const auto near = [](const Pnt3& a, const Pnt3& b) { return std::hypot(a[0] - b[0], a[1] - b[1]) < 1e-9; };
        // The element each level point touches within centre::kLevelTouch, when pulled.
        m_touched.assign(m_pullReach > 0 ? n : 0, Touch{});
        for (size_t i = 0; i < n; ++i) {
            if (closed && i == n - 1) {
                if (moved[0])
                    pts[i] = pts[0], moved[i] = 1;
                if (!m_touched.empty())
                    m_touched[i] = m_touched[0];
                continue;
            }
            if (m_snapFloor) {
                // Onto the drop, up or down (not under the floor).
                const double d = SnapDrop(pts[i]);
                if (std::fabs(d - pts[i][2]) > centre::kClearTol)
                    pts[i][2] = d, moved[i] = 1, any = true;
                continue;
            }
            if (knownPoint && (*knownPoint)[i])
                continue;
            const bool gouges = Gouges(pts[i], true);
            if (!gouges && m_pullReach <= 0)
                continue;
            const Pnt3& p = pts[i];
            // The nearest other points along level moves (points at p skipped), around
            // the start of a closed chain.
            const auto before = [&](size_t j) { return j > 0 ? j - 1 : closed ? n - 2 : n; };
            const auto after = [&](size_t k) { return k + 1 < n ? k + 1 : closed ? 1 : n; };
            Pnt3 from = p, to = p;
            for (size_t j = before(i), steps = 0; j < n && steps < n && Level(pts[j], p); j = before(j), ++steps)
                if (!near(pts[j], p)) {
                    from = pts[j];
                    break;
                }
            for (size_t k = after(i), steps = 0; k < n && steps < n && Level(p, pts[k]); k = after(k), ++steps)
                if (!near(pts[k], p)) {
                    to = pts[k];
                    break;
                }
            if (!gouges) {
                const Pnt3 q = Pull(p, to[0] - from[0], to[1] - from[1], &m_touched[i]);
                if (q != p)
                    pts[i] = q, moved[i] = 1, any = true;
                continue;
            }
            const bool level = !near(from, p) || !near(to, p);
            pts[i] = Clear(p, to[0] - from[0], to[1] - from[1], level, m_touched.empty() ? nullptr : &m_touched[i]);
            moved[i] = 1, any = true;
        }
        out.push_back(pts[0]);
        at.push_back(0);
        for (size_t i = 1; i < pts.size(); ++i) {
            if (!m_pointsOnly && !(knownMove && (*knownMove)[i]) && Segment(pts[i - 1], pts[i], 0, out))
                added[i] = 1, any = true;
            else if (m_pullReach > 0 && Level(pts[i - 1], pts[i]) &&
                     Follow(pts[i - 1], pts[i], m_touched[i - 1], m_touched[i], 0, out))
                added[i] = 1, any = true;
            at.push_back(out.size());
            out.push_back(pts[i]);
        }
        return any;
    }

    void Combine(CPathCombine& c)
    {
        // The chain of the combine's points; own[i] is the entity whose move ends at
        // point i, first[e] the point its move starts from.
        std::vector<CPathEntity*> ents;
        std::vector<Pnt3> pts;
        std::vector<int> own, first;
        std::vector<size_t> local;  // the point's index among its entity's own points
        for (CPathEntity* e = c.head; e; e = e->next) {
            const int idx = int(ents.size());
            ents.push_back(e);
            const std::vector<Pnt3> ep = EntityPoints(e, m_check.CurvatureRadius());
            first.push_back(pts.empty() ? 0 : int(pts.size()) - 1);
            for (size_t k = 0; k < ep.size(); ++k) {
                if (k == 0 && !pts.empty() && pts.back() == ep[0])
                    continue;
                pts.push_back(ep[k]);
                own.push_back(idx);
                local.push_back(k);
            }
        }
        // Points inside a checked entity, away from its first and last move, are known
        // clear, and so is a move between two of them that was cleared with its curve.
        std::vector<char> knownPoint(pts.size(), 0), knownMove(pts.size(), 0);
        if (m_checked) {
            std::vector<const std::vector<char>*> flags(ents.size(), nullptr);
            for (size_t e = 0; e < ents.size(); ++e) {
                const auto it = m_checked->find(ents[e]);
                if (it != m_checked->end())
                    flags[e] = &it->second;
            }
            for (size_t i = 0; i < pts.size(); ++i) {
                const size_t e = size_t(own[i]);
                knownPoint[i] = flags[e] && i > size_t(first[e]) + 1 && i + 1 < pts.size() && own[i + 1] == own[i];
                knownMove[i] = i > 0 && knownPoint[i] && knownPoint[i - 1] && local[i] < flags[e]->size() &&
                               (*flags[e])[local[i]];
            }
        }
        std::vector<Pnt3> out;
        std::vector<size_t> at;
        std::vector<char> moved, added;
        if (!Chain(pts, out, at, moved, added, &knownPoint, &knownMove))
            return;
        // An entity changes with a point of its own moved or added, or its start moved.
        std::vector<char> touched(ents.size(), 0);
        std::vector<size_t> last(ents.size(), 0);
        for (size_t i = 0; i < pts.size(); ++i) {
            const size_t e = size_t(own[i]);
            last[e] = i;
            if (moved[i] || added[i])
                touched[e] = 1;
            if (moved[i] && i + 1 < pts.size())
                touched[size_t(own[i + 1])] = 1;
        }
        c.head = c.tail = nullptr;
        for (size_t e = 0; e < ents.size(); ++e) {
            CPathEntity* keep = ents[e];
            keep->next = keep->prev = nullptr;
            if (touched[e]) {
                const size_t s = at[size_t(first[e])], t = at[last[e]];
                if (t > s)
                    if (std::unique_ptr<CPathPLine3D> pl =
                            PolylineOf(std::vector<Pnt3>(out.begin() + long(s), out.begin() + long(t) + 1))) {
                        pl->kind = keep->kind;
                        delete keep;
                        keep = pl.release();
                    }
            }
            PathCombineAppend(keep, &c);
        }
    }

    // The curves of a set as moves: (u, v, height) for a level of a waterline, (u,
    // height, v) for a pass along y = height.
    void Curves(CIntCurveSet& set, bool level)
    {
        std::vector<Pnt3> pts, out;
        std::vector<size_t> at;
        std::vector<char> moved, added;
        for (SIntCurve* c = set.first; c; c = c->next) {
            const double h = set.height;
            pts.clear();
            for (const SCurvePoint* q = c->first; q; q = q->next)
                pts.push_back(level ? Pnt3{q->u, q->v, h} : Pnt3{q->u, h, q->v});
            if (!Chain(pts, out, at, moved, added))
                continue;
            CurveClearPoints(*c);
            for (const Pnt3& q : out) {
                const double uv[2] = {q[0], level ? q[1] : q[2]};
                CurveAppendPoint(uv, *c);
            }
        }
    }

    // Points of a chain go onto the drop (not under the floor), not only up.
    std::optional<double> m_snapFloor;
    const ClearedMoves* m_checked = nullptr;
    // Only the points, not the moves between them (the final check of the paths takes
    // the moves).
    bool m_pointsOnly = false;
    // Level points clear of the meshes, and the middles of the level moves between them,
    // are pulled onto them from up to this far (0: not pulled).
    double m_pullReach = 0;

private:
    CCentreCheck& m_check;
    std::vector<double> m_levels;
    double m_reach;
    double m_spacing = 0;
    double m_lastSide = 1, m_lastPush = 0;  // the last sideways move
    Element m_hint;  // the element that last lifted the tool, tried first at the next place
    double m_touchSide = 1;  // the side a pulled level point last found the meshes on
    std::vector<Touch> m_touched;
};

}  // namespace

bool UsableTool(const CTool* tool)
{
    if (!tool)
        return false;
    const double d = tool->GetDia();
    return std::isfinite(d) && d > 0;
}

void ClearGroupOfMeshes(CMillCenter* model, CPathGroup& group, const std::vector<double>& levels,
                        const ClearedMoves* checked)
{
    if (!model || !model->check || !model->tool)
        return;
    PathClearer clearer(*model->check, model->tool->GetDia(), levels);
    clearer.m_checked = checked;
    for (CPathCombine* c = group.head; c; c = c->next)
        clearer.Combine(*c);
}



void ClearLevelOfMeshes(CMillCenter* model, CIntCurveSet& set, double pullReach)
{
    if (!model || !model->check || !model->tool)
        return;
    PathClearer clearer(*model->check, model->tool->GetDia(), {set.height});
    clearer.m_pointsOnly = true;
    clearer.m_pullReach = pullReach;
    clearer.Curves(set, true);
}

void ClearPassOfMeshes(CMillCenter* model, CIntCurveSet& set, double bottom)
{
    if (!model || !model->check || !model->tool)
        return;
    PathClearer clearer(*model->check, model->tool->GetDia(), {});
    clearer.m_snapFloor = bottom;
    clearer.Curves(set, false);
}

void EntityToPline(CPathEntity* entity, CNcPline& string)
{
    if (!entity)
        return;
    if (entity->GetType() == pathc::kTypeArc) {
        for (int i = 0; i <= kArcSamples; ++i) {
            double p[3];
            if (PathArcPointAt(static_cast<const CPathArc3D*>(entity), p, double(i) / kArcSamples))
                string.AddTail(p);
        }
        return;
    }
    OwnPoints(entity, [&](const double* q) { string.AddTail(q); });
}

void VerifyGroupOnCentre(CMillCenter* model, CPathGroup& out, CPathGroup& source)
{
    if (!model)
        return;
    for (CPathCombine* c = source.head; c; c = c->next) {
        auto comb = std::make_unique<CPathCombine>(kPathOp);
        for (CPathEntity* e = c->head; e; e = e->next) {
            CNcPline string;
            EntityToPline(e, string);
            model->VerifyCutPath(&string, kProjectTol, true);
            string.AddToPathCombine(*comb);
        }
        if (comb->head)
            PathGroupAppend(0, &out, comb.release());
    }
}

CSmartLoop* OffsetLoopsRetry(CSmartLoop* loops, double a, double b, DVN_CornerType& corner)
{
    CSmartLoop* out = nullptr;
    for (CSmartLoop* L = loops; L; L = L->next)
        for (double e : kRetries)
            if (CSmartLoop* r = L->OffsetContour(0, a + e, b + e, corner)) {
                CSmartLoop::AppendChain(out, r);
                break;
            }
    return out;
}

void LoopsToPathGroup(CSmartLoop* loops, CPathGroup& group, double z)
{
    for (CSmartLoop* L = loops; L; L = L->next) {
        auto* comb = new CPathCombine(kPathOp);
        for (CSmartLoop* part = L; part; part = part == L ? L->islands : part->next)
            if (part->contour)
                AddCurveToPathCombine(part->contour, comb, 0, 0);
        PathGroupAppend(-z, &group, comb);
    }
}

CSmartLoop* RegionsToLoops(CTypedPtrList<CObList, CGeRegion*>* regions)
{
    CSmartLoop* chain = nullptr;
    if (regions)
        for (POSITION pos = regions->GetHeadPosition(); pos;) {
            CGeRegion* r = regions->GetNext(pos);
            if (r && !r->IsEmpty())
                if (CSmartLoop* L = ConvertRegionToSmartLoop(r))
                    CSmartLoop::AppendChain(chain, L);
        }
    return chain;
}

LoopChain::~LoopChain() { CSmartLoop::DeleteLoopChain(head); }

void KeepFittedArcsOnTheWaterline(CMillCenter* model, CPathCombine& combine, CPathEntity* first,
                                  const std::vector<std::array<double, 2>>& pts, double z, double bound)
{
    if (!model || !model->check || !model->tool || !first)
        return;
    CCentreCheck& check = *model->check;
    // Between the points the final check takes, further points no farther apart than
    // the final check spaces its points along moves.
    const double spacing = std::sqrt(8 * check.CurvatureRadius() * centre::kClearBulge);
    // A point the final check takes is lowered first: that drop is kept for it. Other
    // points try first the way that reached the meshes last (lowered, or across the arc
    // to one side): along a steep wall lowering finds nothing.
    double side = 1;
    bool across = false;
    // Whether the tool over (x, y) rises above h, the element that lifted it last tried
    // first: along a waterline one element lifts it at many points in a row.
    CCentreCheck::Element hint;
    const auto rises = [&](double x, double y, double h) {
        CCentreCheck::Element by;
        const bool above = check.Above(x, y, h, &by, &hint);
        if (by.mesh >= 0)
            hint = by;
        return above;
    };
    const auto near = [&](const Pnt3& q, bool kept, double nx, double ny) {
        const double low = z - bound;
        const auto lowered = [&] { return kept ? check.DropKept(q[0], q[1], low) > low : rises(q[0], q[1], low); };
        if ((kept || !across) && lowered())
            return across = false, true;
        for (const double s : {side, -side})
            if (rises(q[0] + s * bound * nx, q[1] + s * bound * ny, z)) {
                side = s;
                return across = true, true;
            }
        if (across && !kept && lowered())
            return across = false, true;
        return false;
    };
    // The XY distance from q to the chord of points k and k + 1.
    const auto chordDist = [&](const Pnt3& q, size_t k) {
        const double ux = pts[k + 1][0] - pts[k][0], uy = pts[k + 1][1] - pts[k][1];
        const double wx = q[0] - pts[k][0], wy = q[1] - pts[k][1], uu = ux * ux + uy * uy;
        const double t = uu > 0 ? std::clamp((wx * ux + wy * uy) / uu, 0.0, 1.0) : 0;
        return std::hypot(wx - t * ux, wy - t * uy);
    };
    // The arc over the points first..last, at the points the final check takes and
    // between them at the final check's spacing: a point within the settling's band of
    // the chords of the points is as near the meshes as they are; the others are checked.
    const auto arcOn = [&](const CPathArc3D& a, const std::vector<Pnt3>& ep, size_t first, size_t last) {
        if (!(a.radius > 0))
            return false;
        size_t chord = first;  // the nearest chord so far, walked along with the arc
        const auto on = [&](const Pnt3& q, bool kept) {
            while (chord + 2 <= last && chordDist(q, chord + 1) <= chordDist(q, chord))
                ++chord;
            return chordDist(q, chord) <= centre::kLevelTouch ||
                   near(q, kept, (q[0] - a.centre[0]) / a.radius, (q[1] - a.centre[1]) / a.radius);
        };
        for (size_t k = 0; k < ep.size(); ++k) {
            if (!on(ep[k], true))
                return false;
            if (k + 1 == ep.size())
                break;
            const int m = int(std::ceil(std::hypot(ep[k + 1][0] - ep[k][0], ep[k + 1][1] - ep[k][1]) / spacing));
            for (int j = 1; j < m; ++j) {
                Pnt3 q;
                if (PathArcPointAt(&a, q.data(), (double(k) + double(j) / m) / double(ep.size() - 1)) && !on(q, false))
                    return false;
            }
        }
        return true;
    };
    // The index of the point at p from `from` on; pts.size() for none.
    const auto find = [&](const Pnt3& p, size_t from) {
        for (size_t k = from; k < pts.size(); ++k)
            if (std::hypot(pts[k][0] - p[0], pts[k][1] - p[1]) < kSamePoint)
                return k;
        return pts.size();
    };
    size_t at = pts.size();  // the point the entity starts at
    for (CPathEntity* e = first; e;) {
        CPathEntity* next = e->next;
        Pnt3 ends[2];
        if (!e->GetEndPoint(0, ends[0].data()) || !e->GetEndPoint(1, ends[1].data())) {
            e = next;
            continue;
        }
        if (at == pts.size())
            at = find(ends[0], 0);
        const size_t end = at < pts.size() ? find(ends[1], at + 1) : pts.size();
        if (e->GetType() == pathc::kTypeArc && end < pts.size()) {
            const std::vector<Pnt3> ep = EntityPoints(e, check.CurvatureRadius());
            if (!ep.empty() && !arcOn(*static_cast<const CPathArc3D*>(e), ep, at, end)) {
                std::vector<Pnt3> line = {ep.front()};
                for (size_t k = at + 1; k < end; ++k)
                    line.push_back({pts[k][0], pts[k][1], z});
                line.push_back(ep.back());
                if (std::unique_ptr<CPathPLine3D> pl = PolylineOf(line)) {
                    pl->kind = e->kind;
                    CPathEntity* prev = e->prev;
                    (prev ? prev->next : combine.head) = next;
                    (next ? next->prev : combine.tail) = prev;
                    delete e;
                    PathCombineInsert(pl.release(), &combine, prev);
                }
            }
        }
        at = end;
        e = next;
    }
}
