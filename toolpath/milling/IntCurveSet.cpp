/*
 * Keeps section curves as singly linked point lists in (u, v) with a height, and sets of them as
 * chains that own their curves, and builds the upper envelope (profile) of a section from
 * segments. Points come from new and are freed with delete as curves are edited, thinned or split,
 * and each set frees its curves. Segments from a line set can be joined into chains by
 * LinkSegments and put back, or folded by ProfileBuild into an envelope whose nodes carry left and
 * right heights, which ProfileToCurves or ProfileToCurvesAtLevel cut into curves of a set. Sets
 * are then sorted, pruned and walked (nearest or zigzag order) to pick the next curve, and can be
 * turned into smart curves, loops or 3D polylines.
 */
#include "toolpath/milling/IntCurveSet.h"

#include "framework/numerak/BoxCellCover.h"
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/SmartCurve.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/milling/CentreConst.h"
#include "toolpath/milling/IntrusiveList.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

using namespace centre;

namespace {

// Plain Euclidean distance in the (u, v) plane.
double Dist(const SCurvePoint* a, const SCurvePoint* b) { return std::hypot(b->u - a->u, b->v - a->v); }

// Angle at b between a and c, in [0, pi]; 0 when an arm is degenerate.
double AngleAt(const SCurvePoint* a, const SCurvePoint* b, const SCurvePoint* c)
{
    // The atan2 of the cross product's size and the dot product gives the unsigned angle: arms (1,
    // 0) and (0, 1) give cross 1 and dot 0, so pi/2.
    const double ux = a->u - b->u, uy = a->v - b->v, vx = c->u - b->u, vy = c->v - b->v;
    // A zero-length arm reads as a fully closed angle, which the spike tests below count as sharp.
    if (std::hypot(ux, uy) < kDegenerate || std::hypot(vx, vy) < kDegenerate)
        return 0;
    return std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy);
}

// Copies the points into plain arrays for PointSegmentDistance.
double PointSegDist(const SCurvePoint* p, const SCurvePoint* a, const SCurvePoint* b)
{
    const double pp[2] = {p->u, p->v}, aa[2] = {a->u, a->v}, bb[2] = {b->u, b->v};
    return PointSegmentDistance(pp, aa, bb);
}

// The pointers stay owned by the curve; the vector only gives index access for thinning and
// rotating.
std::vector<SCurvePoint*> PointsOf(const SIntCurve& c)
{
    std::vector<SCurvePoint*> pts;
    for (SCurvePoint* p = c.first; p; p = p->next)
        pts.push_back(p);
    return pts;
}

// Relinks the curve through the kept points in order and frees the others.
void Relink(SIntCurve& c, const std::vector<SCurvePoint*>& pts, const std::vector<char>& keep)
{
    // pts must hold every point of c in order, with keep indexed alike: every point not kept is
    // deleted, so none may be reached from elsewhere.
    c.first = c.last = nullptr;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (!keep[i]) {
            delete pts[i];
            continue;
        }
        pts[i]->next = nullptr;
        if (c.last)
            c.last->next = pts[i];
        else
            c.first = pts[i];
        c.last = pts[i];
    }
}

// One greedy pass over an open point run.
std::vector<char> ThinKeep(const std::vector<SCurvePoint*>& pts, double tol)
{
    std::vector<double> uv;
    uv.reserve(2 * pts.size());
    for (const SCurvePoint* p : pts) uv.push_back(p->u), uv.push_back(p->v);
    return centre::ThinKeep(uv.data(), pts.size(), 2, tol);
}

// Every point of a curve is made here, so the deletes in this file match it.
SCurvePoint* NewPoint(double u, double v) { return new SCurvePoint{u, v, nullptr}; }

}  // namespace

SIntCurve::~SIntCurve() { CurveClearPoints(*this); }

CIntCurveSet::~CIntCurveSet() { CurveSetClear(*this); }

// The curve is left empty and can take new points.
void CurveClearPoints(SIntCurve& c)
{
    DeleteChain(c.first);
    c.first = c.last = nullptr;
}

// The last pointer makes appending constant time; on an empty curve the new point is both first
// and last.
void CurveAppendPoint(const double* p, SIntCurve& c)
{
    SCurvePoint* n = NewPoint(p[0], p[1]);
    if (c.last)
        c.last->next = n;
    else
        c.first = n;
    c.last = n;
}

// A point within tol of the current first overwrites its coordinates instead of being added, so no
// near-duplicate start appears: with tol 0.01, first (1, 1) and p (1.005, 1), the first becomes
// (1.005, 1).
void CurvePrependPoint(const double* p, SIntCurve& c, double tol)
{
    if (c.first && std::hypot(c.first->u - p[0], c.first->v - p[1]) <= tol) {
        c.first->u = p[0], c.first->v = p[1];
        return;
    }
    SCurvePoint* n = NewPoint(p[0], p[1]);
    n->next = c.first;
    c.first = n;
    if (!c.last)
        c.last = n;
}

int CurvePointCount(const SIntCurve& c)
{
    int n = 0;
    for (const SCurvePoint* p = c.first; p; p = p->next)
        ++n;
    return n;
}

// In-place pointer reversal: the old first becomes the last before the walk.
void CurveReverse(SIntCurve& c)
{
    SCurvePoint* prev = nullptr;
    c.last = c.first;
    for (SCurvePoint* p = c.first; p;) {
        SCurvePoint* next = p->next;
        p->next = prev;
        prev = p;
        p = next;
    }
    c.first = prev;
}

// A gap wider than kCloseGap gets a copy of the first point; a smaller one is closed by moving the
// last point onto the first exactly, so the closing repeat matches bit for bit.
void CurveClose(SIntCurve& c)
{
    if (!c.first)
        return;
    if (Dist(c.first, c.last) > kCloseGap) {
        const double p[2] = {c.first->u, c.first->v};
        CurveAppendPoint(p, c);
    } else {
        c.last->u = c.first->u, c.last->v = c.first->v;
    }
}

// Moves all of a's points onto the end of b and leaves a empty; no points are copied.
void CurveAppendCurve(SIntCurve& a, SIntCurve& b)
{
    if (!a.first)
        return;
    if (!b.first) {
        b.first = a.first, b.last = a.last;
        a.first = a.last = nullptr;
        return;
    }
    SCurvePoint* from = a.first;
    // A start of a within kJoinTol of b's end would repeat that point, so it is freed; a lone such
    // point leaves b as it was.
    if (Dist(b.last, a.first) <= kJoinTol) {
        from = a.first->next;
        delete a.first;
    }
    if (from) {
        b.last->next = from;
        b.last = a.last;
    }
    a.first = a.last = nullptr;
}

namespace {
// An empty curve counts as infinitely far (1e300); a single point is measured directly, anything
// longer by its nearest segment.
double DistToCurve(const SCurvePoint* p, const SIntCurve& b)
{
    if (!b.first)
        return 1e300;
    if (!b.first->next)
        return Dist(p, b.first);
    double best = 1e300;
    for (const SCurvePoint* q = b.first; q->next; q = q->next)
        best = std::min(best, PointSegDist(p, q, q->next));
    return best;
}
}  // namespace

// True when every point of a lies within tol of the polyline b; the negated test makes a NaN
// distance fail, and an empty a passes.
int CurveWithin(const SIntCurve& a, const SIntCurve& b, double tol)
{
    for (const SCurvePoint* p = a.first; p; p = p->next)
        if (!(DistToCurve(p, b) <= tol))
            return 0;
    return 1;
}

// Stops at the first point closer than kJoinTol, as that one already touches b; an empty a gives
// null and a distance of 1e300.
const SCurvePoint* CurveNearestPointTo(const SIntCurve& a, const SIntCurve& b, double* dist)
{
    const SCurvePoint* best = nullptr;
    double bestD = 1e300;
    for (const SCurvePoint* p = a.first; p; p = p->next) {
        const double d = DistToCurve(p, b);
        if (d < bestD)
            best = p, bestD = d;
        if (d < kJoinTol)
            break;
    }
    if (dist)
        *dist = bestD;
    return best;
}

// The unit vector from the first point to the first later point at least tol away; the d > 0 test
// keeps a zero tol from dividing by zero. 0 when all points lie within tol of the start.
int CurveStartDirection(const SIntCurve& c, double tol, double* dir)
{
    if (!c.first)
        return 0;
    for (const SCurvePoint* p = c.first->next; p; p = p->next) {
        const double d = Dist(c.first, p);
        if (d >= tol && d > 0) {
            dir[0] = (p->u - c.first->u) / d;
            dir[1] = (p->v - c.first->v) / d;
            return 1;
        }
    }
    return 0;
}

// Walks the arc length and inserts a point at distance len: with segments of length 3 and 4 and
// len 5, the first ends at 3, the second reaches 7 >= 5, t = 0.5, so the midpoint of the second
// segment is inserted. 0 when len is past the curve's end.
int CurveInsertAtLength(double len, SIntCurve& c)
{
    double acc = 0;
    for (SCurvePoint* p = c.first; p && p->next; p = p->next) {
        const double d = Dist(p, p->next);
        if (acc + d >= len) {
            const double t = d > 0 ? (len - acc) / d : 0;
            SCurvePoint* n = NewPoint(p->u + t * (p->next->u - p->u), p->v + t * (p->next->v - p->v));
            n->next = p->next;
            p->next = n;
            return 1;
        }
        acc += d;
    }
    return 0;
}

namespace {
// Makes the closed curve start at point `at` (a point of it, or a new point inserted
// after `after`): start, the points after it to the end, those before it, the start.
void RotateClosed(SIntCurve& c, SCurvePoint* after, double u, double v, bool newPoint)
{
    std::vector<SCurvePoint*> pts = PointsOf(c);
    // Drop the closing repeat; it is rebuilt at the new start.
    delete pts.back();
    pts.pop_back();
    // The search has no bound, so `after` must be among the remaining points.
    size_t k = 0;
    while (pts[k] != after)
        ++k;
    std::vector<SCurvePoint*> order;
    if (newPoint) {
        order.push_back(NewPoint(u, v));
        for (size_t i = k + 1; i < pts.size(); ++i)
            order.push_back(pts[i]);
        for (size_t i = 0; i <= k; ++i)
            order.push_back(pts[i]);
    } else {
        for (size_t i = k; i < pts.size(); ++i)
            order.push_back(pts[i]);
        for (size_t i = 0; i < k; ++i)
            order.push_back(pts[i]);
    }
    // The closing repeat is a new point copying the start, so the old repeat's deletion above
    // leaves no gap.
    order.push_back(NewPoint(order.front()->u, order.front()->v));
    c.first = c.last = nullptr;
    for (SCurvePoint* p : order) {
        p->next = nullptr;
        if (c.last)
            c.last->next = p;
        else
            c.first = p;
        c.last = p;
    }
}
}  // namespace

// Restarts a closed curve at the point nearest p and returns that distance; an empty curve gives
// 1e300 and a single point its own distance, with nothing moved.
double CurveRestartNearest(const double* p, SIntCurve& c)
{
    if (!c.first || !c.first->next)
        return c.first ? std::hypot(c.first->u - p[0], c.first->v - p[1]) : 1e300;
    const SCurvePoint pp{p[0], p[1], nullptr};
    SCurvePoint* best = nullptr;
    double bestD = 1e300;
    for (SCurvePoint* q = c.first; q->next; q = q->next) {
        const double d = PointSegDist(&pp, q, q->next);
        // Using <= lets the later of equally near segments win, which the end tests below depend
        // on.
        if (d <= bestD)
            best = q, bestD = d;
    }
    SCurvePoint* e = best->next;
    // Near an end of the segment the curve starts at that end (the segment's first point
    // for both, as the later segment wins ties, fails at the closing point).
    if (std::fabs(bestD - Dist(&pp, best)) <= kJoinTol) {
        // When the nearest end is already the start, the curve is left as it is.
        if (best != c.first)
            RotateClosed(c, best, 0, 0, false);
        return bestD;
    }
    if (std::fabs(bestD - Dist(&pp, e)) <= kJoinTol) {
        // The closing point is the start, so the curve needs no rotation.
        if (e != c.last)
            RotateClosed(c, e, 0, 0, false);
        return bestD;
    }
    // The foot of the perpendicular from p on the segment becomes the new start; a zero-length
    // segment never gets here, since its first end is then exactly as far as bestD.
    const double dx = e->u - best->u, dy = e->v - best->v;
    const double t = ((p[0] - best->u) * dx + (p[1] - best->v) * dy) / (dx * dx + dy * dy);
    RotateClosed(c, best, best->u + t * dx, best->v + t * dy, true);
    return bestD;
}

// Walks from the start along the first segment in steps of kStartStep until the move from p to the
// walked point turns no more than kStartTurn from dir, and starts the curve there; p and dir are
// then set to the new start and its direction. Past the segment's end the curve restarts at its
// second point.
void CurveStartAdjust(SIntCurve& c, double* p, double* dir)
{
    double d0[2];
    if (!c.first || !c.first->next || !CurveStartDirection(c, kStartStep, d0))
        return;
    const SCurvePoint* s = c.first;
    const double segLen = Dist(s, s->next);
    const double inLen = std::hypot(dir[0], dir[1]);
    double walked = 0;
    for (;; walked += kStartStep) {
        if (walked >= segLen) {
            RotateClosed(c, c.first->next, 0, 0, false);
            break;
        }
        const double wx = s->u + walked * d0[0], wy = s->v + walked * d0[1];
        const double mx = wx - p[0], my = wy - p[1];
        const double ml = std::hypot(mx, my);
        // With no usable incoming direction, or p on the walked point, the start stays where it
        // is.
        if (inLen < kStartUnit || ml < kDegenerate)
            break;
        const double ang = std::atan2(std::fabs(mx * dir[1] - my * dir[0]), mx * dir[0] + my * dir[1]);
        if (ang <= kStartTurn) {
            // The start moves forward and a copy of it closes the curve again, so the stretch from
            // the old start (now before the new closing point) is still run.
            if (walked > 0) {
                c.first->u = wx, c.first->v = wy;
                const double w[2] = {wx, wy};
                CurveAppendPoint(w, c);
            }
            break;
        }
    }
    p[0] = c.first->u, p[1] = c.first->v;
    double nd[2];
    if (CurveStartDirection(c, kStartStep, nd))
        dir[0] = nd[0], dir[1] = nd[1];
}

// front takes the points from the start through node, c keeps those after it; node must be a point
// of c. Splitting after the last point leaves c empty. The points move, none are copied.
std::unique_ptr<SIntCurve> CurveSplitAfter(SCurvePoint* node, SIntCurve& c)
{
    auto front = std::make_unique<SIntCurve>();
    front->height = c.height;
    front->first = c.first;
    front->last = node;
    c.first = node->next;
    if (!c.first)
        c.last = nullptr;
    node->next = nullptr;
    return front;
}

// Cuts a curve running in increasing u at x, shifted by kSplitShift to the left when flag is set
// and to the right otherwise. c keeps the part from the cut on; the part before it is returned
// reversed, so both pieces start at the cut point.
std::unique_ptr<SIntCurve> CurveSplitAtX(int flag, double x, SIntCurve& c)
{
    if (!c.first || !c.first->next)
        return nullptr;
    if (x < c.first->u - kSplitRange || x > c.last->u + kSplitRange)
        return nullptr;
    const double xs = flag ? x - kSplitShift : x + kSplitShift;
    SCurvePoint* pred = nullptr;
    SCurvePoint* at = c.first;
    while (at && at->u < xs)
        pred = at, at = at->next;
    // The cut must fall between two points of the curve.
    if (!at || !pred)
        return nullptr;
    double v = pred->v;
    // Points closer than kSplitShift in u take pred's height instead of dividing by the tiny gap.
    if (at->u - pred->u > kSplitShift)
        v = pred->v + (xs - pred->u) / (at->u - pred->u) * (at->v - pred->v);
    const double sp[2] = {xs, v};
    std::unique_ptr<SIntCurve> front = CurveSplitAfter(pred, c);
    CurveReverse(*front);
    CurvePrependPoint(sp, *front, kSplitOverwrite);
    CurvePrependPoint(sp, c, kSplitOverwrite);
    // When c keeps only the cut point, it takes the front piece instead; a front left with one
    // point is then freed with the returned null.
    if (!c.first->next)
        std::swap(c.first, front->first), std::swap(c.last, front->last);
    if (!front->first->next)
        return nullptr;
    return front;
}

// Without a neighbouring curve in the set, the limits stand at plus or minus 1e12, wide enough to
// admit any curve.
void CurveNeighbourLimits(const SIntCurve& c, double* left, double* right)
{
    left[0] = -1e12, left[1] = 0, right[0] = 1e12, right[1] = 0;
    if (c.prev && c.prev->last)
        left[0] = c.prev->last->u - kJoinTol, left[1] = c.prev->last->v;
    if (c.next && c.next->first)
        right[0] = c.next->first->u + kJoinTol, right[1] = c.next->first->v;
}

// Thins the curve with tol; for a closed curve the start may also go. In a square 0..2 run as A(1,
// 0) B(2, 0) C(2, 2) D(0, 2) E(0, 0) A with all kept, before = E and after = B; chord EB holds A,
// so both A's go and the result is B C D E B.
void CurveThin(SIntCurve& c, int closed, double tol)
{
    std::vector<SCurvePoint*> pts = PointsOf(c);
    std::vector<char> keep = ThinKeep(pts, tol);
    if (closed && pts.size() >= 5 && std::count(keep.begin(), keep.end(), 1) >= 5) {
        // The old start goes too when the chord over it, from the last kept point
        // before the end to the first kept after the start, holds every point it spans.
        size_t before = pts.size() - 2, after = 1;
        while (!keep[before])
            --before;
        while (!keep[after])
            ++after;
        bool ok = true;
        // This span includes the closing repeat, and the next loop covers the start and the points
        // up to after.
        for (size_t k = before + 1; k < pts.size() && ok; ++k)
            ok = PointSegDist(pts[k], pts[before], pts[after]) <= tol;
        for (size_t k = 0; k < after && ok; ++k)
            ok = PointSegDist(pts[k], pts[before], pts[after]) <= tol;
        if (ok) {
            keep.front() = keep.back() = 0;
            Relink(c, pts, keep);
            // pts[after] is kept, so the closing repeat copies the new first point.
            const double s[2] = {pts[after]->u, pts[after]->v};
            CurveAppendPoint(s, c);
            return;
        }
    }
    Relink(c, pts, keep);
}

// Looks at windows a b c d: a short middle segment bc (absolutely and against chord ad) with both
// b and c within kKinkDrop of ad is removed; within kKinkMerge the two become their midpoint. The
// window is then rechecked without moving on. The curve's ends never change.
void CurveSmoothKinks(SIntCurve& c)
{
    if (CurvePointCount(c) < 4)
        return;
    SCurvePoint* a = c.first;
    while (a && a->next && a->next->next && a->next->next->next) {
        SCurvePoint *b = a->next, *cc = b->next, *d = cc->next;
        const double bc = Dist(b, cc), ad = Dist(a, d);
        if (bc < kKinkShort && bc < kKinkRatio * ad) {
            const double db = PointSegDist(b, a, d), dc = PointSegDist(cc, a, d);
            if (db <= kKinkDrop && dc <= kKinkDrop) {
                a->next = d;
                delete b;
                delete cc;
                continue;
            }
            if (db <= kKinkMerge && dc <= kKinkMerge) {
                b->u = 0.5 * (b->u + cc->u), b->v = 0.5 * (b->v + cc->v);
                b->next = d;
                delete cc;
                continue;
            }
        }
        a = a->next;
    }
}

namespace {
// Removes the third point of the window a b c d whenever drop says so and rechecks from the same
// a; the first and last points are never removed.
template <class Drop>
void DropPoints(SIntCurve& c, Drop drop)
{
    if (CurvePointCount(c) < 4)
        return;
    SCurvePoint* a = c.first;
    while (a && a->next && a->next->next && a->next->next->next) {
        SCurvePoint *b = a->next, *cc = b->next, *d = cc->next;
        if (drop(a, b, cc, d)) {
            b->next = d;
            delete cc;
            continue;
        }
        a = a->next;
    }
}
}  // namespace

void CurveDropSpikes(SIntCurve& c)
{
    DropPoints(c, [](SCurvePoint* a, SCurvePoint* b, SCurvePoint* cc, SCurvePoint* d) {
        // c is a spike tip when the angle at c is at most a right angle and the return leg ends
        // within kSpikeNear of bc; it goes when the path a, b, d then opens wider than kSpikeOpen
        // at b.
        const double atC = AngleAt(b, cc, d);
        if (!(atC >= 0 && atC <= kHalfPi && PointSegDist(d, b, cc) <= kSpikeNear))
            return false;
        if (AngleAt(a, b, d) > kSpikeOpen)
            return true;
        // A return leg that overshoots the spike's start passes b: the path leaves b in the
        // return's direction, whatever side of b the short overshoot ends on.
        if ((d->u - b->u) * (cc->u - b->u) + (d->v - b->v) * (cc->v - b->v) >= 0)
            return false;
        SCurvePoint on;
        on.u = b->u + (d->u - cc->u), on.v = b->v + (d->v - cc->v);
        return AngleAt(a, b, &on) > kSpikeOpen;
    });
}

void CurveDropSharpSpikes(SIntCurve& c)
{
    // Any tip closed to kQuarterPi or less goes, a degenerate arm included, since its angle reads
    // as 0.
    DropPoints(c, [](SCurvePoint*, SCurvePoint* b, SCurvePoint* cc, SCurvePoint* d) {
        const double atC = AngleAt(b, cc, d);
        return atC >= 0 && atC <= kQuarterPi;
    });
}

// count is the number of segments, one less than the points; fewer than two points give null.
std::unique_ptr<CPathPLine3D> PolylineOf(const std::vector<std::array<double, 3>>& pts)
{
    if (pts.size() < 2)
        return nullptr;
    auto pl = std::make_unique<CPathPLine3D>();
    pl->count = int(pts.size()) - 1;
    pl->points.reset(new double[pts.size()][3]);
    for (size_t i = 0; i < pts.size(); ++i)
        for (int k = 0; k < 3; ++k)
            pl->points[i][k] = pts[i][size_t(k)];
    return pl;
}

// Returns a ramp along the start of a closed curve whose height falls linearly from height + rise
// to height over length len: with rise 2, len 10 and height 5, z is 7 at 0, 6 at 5 and 5 at 10. A
// curve shorter than the ramp gives a ramp over all of it, never down to the curve's height, and
// stays as it was.
std::unique_ptr<CPathPLine3D> CurveRampEntry(SIntCurve& c, double len, double rise)
{
    if (len <= kDegenerate || !c.first || !c.first->next)
        return nullptr;
    std::vector<std::array<double, 3>> pts;
    const auto z = [&](double s) { return (1 - s / len) * rise + c.height; };
    pts.push_back({c.first->u, c.first->v, z(0)});
    double acc = 0;
    SCurvePoint* p = c.first;
    for (; p->next; p = p->next) {
        const double d = Dist(p, p->next);
        // The segment reaching len (within kRampEnd) ends the ramp at its interpolated point q.
        if (acc + d > len - kRampEnd) {
            const double t = d > 0 ? (len - acc) / d : 0;
            const double q[2] = {p->u + t * (p->next->u - p->u), p->v + t * (p->next->v - p->v)};
            pts.push_back({q[0], q[1], z(len)});
            // The curve now starts at q and runs round to q again.
            RotateClosed(c, p, q[0], q[1], true);
            return PolylineOf(pts);
        }
        acc += d;
        pts.push_back({p->next->u, p->next->v, z(acc)});
    }
    return PolylineOf(pts);
}

// The section lies in the plane y: u becomes x and the curve's v becomes z.
std::unique_ptr<CPathPLine3D> CurveToPolyline3D(const SIntCurve& c, double y)
{
    std::vector<std::array<double, 3>> pts;
    for (const SCurvePoint* p = c.first; p; p = p->next)
        pts.push_back({p->u, y, p->v});
    return PolylineOf(pts);
}

// One line section per segment, built from consecutive points.
std::unique_ptr<CSmartCurve> CurveToSmartLines(const SIntCurve& c)
{
    if (!c.first || !c.first->next)
        return nullptr;
    auto sc = std::make_unique<CSmartCurve>();
    for (const SCurvePoint* p = c.first; p->next; p = p->next) {
        const double a[2] = {p->u, p->v}, b[2] = {p->next->u, p->next->v};
        sc->AddSect(new CSmartLine(a, b));
    }
    return sc;
}

// Hands the points and the midpoint of each of the n - 1 segments to AddPointArray with the
// tolerance.
std::unique_ptr<CSmartCurve> CurveToSmartCurve(const SIntCurve& c, const double* tol)
{
    const int n = CurvePointCount(c);
    if (n < 2)
        return nullptr;
    std::vector<std::array<double, 2>> pts, mids;
    for (const SCurvePoint* p = c.first; p; p = p->next) {
        pts.push_back({p->u, p->v});
        if (p->next)
            mids.push_back({0.5 * (p->u + p->next->u), 0.5 * (p->v + p->next->v)});
    }
    auto sc = std::make_unique<CSmartCurve>();
    sc->AddPointArray(reinterpret_cast<double(*)[2]>(pts.data()), n - 1, tol,
                      reinterpret_cast<double(*)[2]>(mids.data()));
    return sc;
}

// Samples a loop into points: its start, then each section's end; arcs are split so each chord
// strays at most kArcChord, since a step angle of 2 acos(1 - kArcChord / r) has that sagitta. With
// r 10 and kArcChord 0.01, the step is about 0.089 rad, so a quarter circle takes 18 pieces,
// capped at kArcSamples.
void CurveFromLoop(SIntCurve& c, const CSmartLoop* loop)
{
    CSmartSect* s = loop ? loop->GetSectHead() : nullptr;
    if (!s)
        return;
    double p[2];
    s->GetPoint(0, p);
    CurveAppendPoint(p, c);
    for (; s; s = s->next) {
        if (s->IsSectArc()) {
            const auto* a = static_cast<const CSmartArc*>(s);
            const double sweep = std::fabs(a->endAngle - a->startAngle);
            // A radius no larger than kArcChord makes the step 2 pi, so one chord covers any arc.
            const double ratio = a->radius > kArcChord ? 1 - kArcChord / a->radius : -1;
            const double step = 2 * std::acos(std::clamp(ratio, -1.0, 1.0));
            const int k = std::clamp(step > 0 ? int(std::ceil(sweep / step)) : 1, 1, kArcSamples);
            for (int i = 1; i <= k; ++i) {
                s->GetPoint(double(i) / k, p);
                CurveAppendPoint(p, c);
            }
        } else {
            s->GetPoint(1, p);
            CurveAppendPoint(p, c);
        }
    }
}

// Every loop of the chain and every island of each becomes a curve at the set's height; loops
// giving no points are dropped.
void CurveSetFromLoops(CIntCurveSet& set, const CSmartLoop* chain)
{
    const auto add = [&](const CSmartLoop* l) {
        auto c = std::make_unique<SIntCurve>();
        c->height = set.height;
        CurveFromLoop(*c, l);
        if (c->first)
            CurveSetAppend(set, std::move(c));
    };
    for (const CSmartLoop* l = chain; l; l = l->next) {
        add(l);
        for (const CSmartLoop* i = l->islands; i; i = i->next)
            add(i);
    }
}

// Every curve of at least two points joins the pool; the set is emptied either way, and the loops
// are formed from what the pool holds.
CSmartLoop* CurveSetToLoops(CIntCurveSet& set, const double* tol)
{
    CSmartCurveLib pool;
    for (SIntCurve* c = set.first; c; c = c->next)
        if (std::unique_ptr<CSmartCurve> sc = CurveToSmartCurve(*c, tol)) {
            sc->DefineBox();
            pool.AddCurves(sc.release());
        }
    CurveSetClear(set);
    return pool.FormLoop(nullptr);
}

// Each segment goes into the line set, and the curve is left empty.
void CurveToSegments(SIntCurve& c, CIntLineSet& set)
{
    for (const SCurvePoint* p = c.first; p && p->next; p = p->next) {
        const double a[2] = {p->u, p->v}, b[2] = {p->next->u, p->next->v};
        LineSetAddSegment(set, a, b, nullptr);
    }
    CurveClearPoints(c);
}

void CurveSetAppend(CIntCurveSet& set, std::unique_ptr<SIntCurve> c)
{
    ChainAppend(set.first, set.last, set.count, c.release());
}

// The caller takes ownership of the unlinked curve.
std::unique_ptr<SIntCurve> CurveSetUnlink(CIntCurveSet& set, SIntCurve* c)
{
    ChainUnlink(set.first, set.last, set.count, c);
    return std::unique_ptr<SIntCurve>(c);
}

void CurveSetDelete(CIntCurveSet& set, SIntCurve*& c)
{
    // The returned owner is dropped at once, so the curve is freed and the caller's pointer
    // cleared.
    CurveSetUnlink(set, c);
    c = nullptr;
}

void CurveSetClear(CIntCurveSet& set)
{
    DeleteChain(set.first);
    set.first = set.last = nullptr;
    set.count = 0;
}

// Moves every curve in order to the end of `to`.
void CurveSetMoveAll(CIntCurveSet& from, CIntCurveSet& to)
{
    while (from.first)
        CurveSetAppend(to, CurveSetUnlink(from, from.first));
}

void CurveSetThin(CIntCurveSet& set, double tol)
{
    // Curves are thinned as open runs; no closed start is dropped.
    for (SIntCurve* c = set.first; c; c = c->next)
        CurveThin(*c, 0, tol);
}

void CurveSetReverseAll(CIntCurveSet& set)
{
    for (SIntCurve* c = set.first; c; c = c->next)
        CurveReverse(*c);
}

void CurveSetSortByHeight(CIntCurveSet& set)
{
    // Each curve goes before the first curve not above it: descending heights, equal
    // heights in reverse order of arrival.
    std::vector<SIntCurve*> order;
    for (SIntCurve* c = set.first; c; c = c->next)
        order.push_back(c);
    std::vector<std::pair<double, size_t>> key;
    for (size_t i = 0; i < order.size(); ++i)
        key.push_back({order[i]->height, i});
    std::stable_sort(key.begin(), key.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second > b.second;
    });
    // The set is emptied without freeing and its curves appended again in sorted order.
    set.first = set.last = nullptr;
    set.count = 0;
    for (const auto& k : key)
        CurveSetAppend(set, std::unique_ptr<SIntCurve>(order[k.second]));
}

// Within each run of consecutive curves whose heights step by no more than kJoinTol, a later curve
// lying within kCoverTol of an earlier live one is removed together with that one. Runs follow the
// set's order, so curves of one height must be neighbours, as a sort by height leaves them.
void CurveSetDropCovered(CIntCurveSet& set)
{
    struct Box {
        double lo[2], hi[2];
    };
    const auto boxOf = [](const SIntCurve* c) {
        Box b{{1e300, 1e300}, {-1e300, -1e300}};
        for (const SCurvePoint* p = c->first; p; p = p->next) {
            b.lo[0] = std::min(b.lo[0], p->u), b.lo[1] = std::min(b.lo[1], p->v);
            b.hi[0] = std::max(b.hi[0], p->u), b.hi[1] = std::max(b.hi[1], p->v);
        }
        return b;
    };
    SIntCurve* runStart = set.first;
    while (runStart) {
        std::vector<SIntCurve*> run{runStart};
        SIntCurve* c = runStart->next;
        while (c && std::fabs(c->height - run.back()->height) <= kJoinTol)
            run.push_back(c), c = c->next;
        SIntCurve* after = c;
        std::vector<Box> boxes;
        for (SIntCurve* r : run)
            boxes.push_back(boxOf(r));
        std::vector<char> gone(run.size(), 0);
        for (size_t i = 1; i < run.size(); ++i)
            for (size_t j = 0; j < i && !gone[i]; ++j) {
                // The box test skips pairs whose boxes cannot nest before the point-by-point
                // check.
                if (gone[j] || boxes[i].lo[0] < boxes[j].lo[0] - kCoverTol || boxes[i].lo[1] < boxes[j].lo[1] - kCoverTol ||
                    boxes[i].hi[0] > boxes[j].hi[0] + kCoverTol || boxes[i].hi[1] > boxes[j].hi[1] + kCoverTol)
                    continue;
                if (CurveWithin(*run[i], *run[j], kCoverTol))
                    gone[i] = gone[j] = 1;
            }
        for (size_t i = 0; i < run.size(); ++i)
            if (gone[i])
                CurveSetUnlink(set, run[i]);
        runStart = after;
    }
}

namespace {
// Box as {min u, min v, max u, max v}; the curve must have a point.
std::array<double, 4> CurveBox(const SIntCurve& c)
{
    std::array<double, 4> b = {c.first->u, c.first->v, c.first->u, c.first->v};
    for (const SCurvePoint* q = c.first->next; q; q = q->next)
        b[0] = std::min(b[0], q->u), b[1] = std::min(b[1], q->v), b[2] = std::max(b[2], q->u),
        b[3] = std::max(b[3], q->v);
    return b;
}
}  // namespace

// Keyed by curve address; empty curves get no box, and an existing box of a curve is overwritten.
void CurveSetBoxes(const CIntCurveSet& set, CurveBoxes& out)
{
    for (const SIntCurve* c = set.first; c; c = c->next)
        if (c->first)
            out[c] = CurveBox(*c);
}

SIntCurve* CurveSetNearest(double* dir, double max, CIntCurveSet& set, double* p, const CurveBoxes* boxes)
{
    // The nearest curve by its distance alone (the distance CurveRestartNearest gives,
    // the first in the set of equally near ones); only that one is restarted. The
    // distance from p to a curve's box is no more than that to the curve: curves are
    // measured in the order of their boxes' distances, until a box lies farther than the
    // nearest curve found (by a slack far above the rounding of either distance).
    struct Candidate {
        double boxD;
        size_t order;
        SIntCurve* c;
    };
    std::vector<Candidate> cands;
    size_t order = 0;
    for (SIntCurve* c = set.first; c; c = c->next, ++order) {
        if (!c->first)
            continue;
        // A curve missing from the given boxes has its box computed here.
        const auto known = boxes ? boxes->find(c) : CurveBoxes::const_iterator{};
        const std::array<double, 4> b = boxes && known != boxes->end() ? known->second : CurveBox(*c);
        // The distance from p to the box is 0 when p lies inside it.
        const double dx = std::max({b[0] - p[0], 0.0, p[0] - b[2]}), dy = std::max({b[1] - p[1], 0.0, p[1] - b[3]});
        cands.push_back({std::hypot(dx, dy), order, c});
    }
    std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.boxD < b.boxD; });
    SIntCurve* best = nullptr;
    double bestD = 1e300;
    size_t bestOrder = 0;
    const SCurvePoint pp{p[0], p[1], nullptr};
    for (const Candidate& k : cands) {
        if (k.boxD > bestD + 1e-9)
            break;
        const double d = DistToCurve(&pp, *k.c);
        // std::sort is not stable, so a tie falls to the earlier curve in the set explicitly.
        if (d < bestD || (d == bestD && best && k.order < bestOrder))
            best = k.c, bestD = d, bestOrder = k.order;
    }
    // A max of zero or less sets no limit.
    if (!best || (max > 0 && bestD > max))
        return nullptr;
    CurveRestartNearest(p, *best);
    CurveStartAdjust(*best, p, dir);
    return best;
}

// Picks the curve whose start (end, with reverse) is nearest last in u, then the first of it, its
// predecessor and its successor that fits box in u and lies within limits of last. last becomes
// the chosen curve's end after any reversal, and box the limits of its neighbours.
SIntCurve* CurveSetNextZigZag(CIntCurveSet& set, const double* limits, double* last, double* box, int reverse)
{
    SIntCurve* nearest = nullptr;
    double bestDx = 1e300;
    const auto endOf = [&](const SIntCurve* c) { return reverse ? c->last : c->first; };
    for (SIntCurve* c = set.first; c; c = c->next) {
        if (!c->first)
            continue;
        const double dx = std::fabs(endOf(c)->u - last[0]);
        if (dx < bestDx)
            nearest = c, bestDx = dx;
    }
    // No curve comes within limits[0] in u.
    if (!nearest || bestDx > limits[0])
        return nullptr;
    const auto fits = [&](const SIntCurve* c) {
        if (!c || !c->first)
            return false;
        const SCurvePoint* e = endOf(c);
        return c->first->u >= box[0] && c->last->u <= box[2] && std::fabs(e->u - last[0]) <= limits[0] &&
               std::fabs(e->v - last[1]) <= limits[1];
    };
    SIntCurve* chosen = nullptr;
    for (SIntCurve* c : {nearest, nearest->prev, nearest->next})
        if (fits(c)) {
            chosen = c;
            break;
        }
    if (!chosen)
        return nullptr;
    double left[2], right[2];
    CurveNeighbourLimits(*chosen, left, right);
    if (reverse)
        CurveReverse(*chosen);
    last[0] = chosen->last->u, last[1] = chosen->last->v;
    box[0] = left[0], box[1] = left[1], box[2] = right[0], box[3] = right[1];
    return chosen;
}

// Joins the set's segments into chains: each unused segment starts one, grown at both ends by the
// earliest unused segment with an end within tol in u and v. Chains joining at least one segment
// are thinned and put back as segments; a segment that joins nothing is dropped.
void LinkSegments(double tol, CIntLineSet& set)
{
    std::vector<std::unique_ptr<SIntSegment>> segs;
    while (set.head)
        segs.push_back(LineSetUnlink(set, set.head));
    if (segs.empty())
        return;
    // Segment ends in the cells of a grid over them; a query looks at the cells near its
    // point and takes the earliest live segment with an end within tol in u and v.
    const double h = std::max(tol, 1e-9);
    // Non-finite coordinates are left out of the grid's bounds.
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const auto& s : segs)
        for (const double* e : {s->a, s->b})
            for (int k = 0; k < 2; ++k)
                if (std::isfinite(e[k]))
                    lo[k] = std::min(lo[k], e[k]), hi[k] = std::max(hi[k], e[k]);
    const numerak::BoxCellCover grid = numerak::BoxCellCover::WithSide(lo, hi, 2 * h, 2.0 * double(segs.size()) + 16, false);
    numerak::BoxCellListsOf<unsigned> cells;
    cells.FillCells(grid, segs.size(), [&](size_t i, auto&& f) {
        const SIntSegment& s = *segs[i];
        f(grid.CellX(s.a[0]), grid.CellY(s.a[1]));
        f(grid.CellX(s.b[0]), grid.CellY(s.b[1]));
    });
    std::vector<char> used(segs.size(), 0);
    const auto take = [&](const SCurvePoint* q, double* other) {
        int best = -1;
        grid.ForNear(q->u, q->v, h, [&](int iu, int iv) {
            cells.ForCell(grid.CellIndex(iu, iv), [&](int id) {
                // Only the lowest index is wanted, so ids at or above the best so far are skipped
                // whatever order the cells come in.
                if (used[size_t(id)] || (best >= 0 && id >= best))
                    return;
                const SIntSegment& s = *segs[size_t(id)];
                if ((std::fabs(s.a[0] - q->u) <= tol && std::fabs(s.a[1] - q->v) <= tol) ||
                    (std::fabs(s.b[0] - q->u) <= tol && std::fabs(s.b[1] - q->v) <= tol))
                    best = id;
            });
        });
        if (best < 0)
            return false;
        const SIntSegment& s = *segs[size_t(best)];
        // When both ends match, a is taken as the joined end and the chain goes on from b.
        const bool atA = std::fabs(s.a[0] - q->u) <= tol && std::fabs(s.a[1] - q->v) <= tol;
        other[0] = atA ? s.b[0] : s.a[0];
        other[1] = atA ? s.b[1] : s.a[1];
        used[size_t(best)] = 1;
        return true;
    };
    for (size_t i = 0; i < segs.size(); ++i) {
        if (used[i])
            continue;
        used[i] = 1;
        SIntCurve c;
        CurveAppendPoint(segs[i]->a, c);
        CurveAppendPoint(segs[i]->b, c);
        int taken = 0;
        double other[2];
        // Grows from the last point, reverses, grows from the other end; the second reversal
        // restores the seed's direction a to b.
        for (int side = 0; side < 2; ++side) {
            while (take(c.last, other)) {
                CurveAppendPoint(other, c);
                ++taken;
            }
            CurveReverse(c);
        }
        if (!taken)
            continue;
        CurveThin(c, 0, kLinkThin);
        CurveToSegments(c, set);
    }
}

SLineArray::~SLineArray() { LineArrayFree(*this); }

// Deletes each set with its curves and then the array; an already freed array is left as it is.
void LineArrayFree(SLineArray& arr)
{
    if (arr.sets) {
        for (int i = 0; i < arr.count; ++i)
            delete arr.sets[i];
        delete[] arr.sets;
    }
    arr.sets = nullptr;
    arr.count = 0;
}

// Builds count sets at heights y0 + i d; count grows with each allocation, so a failure frees only
// the sets built. 0 on a count of zero or less or a failed allocation.
int LineArrayInit(SLineArray& arr, int count, double y0, double d)
{
    LineArrayFree(arr);
    if (count <= 0)
        return 0;
    arr.sets = new (std::nothrow) CIntCurveSet*[size_t(count)]();
    if (!arr.sets)
        return 0;
    for (int i = 0; i < count; ++i) {
        arr.sets[i] = new (std::nothrow) CIntCurveSet;
        if (!arr.sets[i]) {
            arr.count = i;
            LineArrayFree(arr);
            return 0;
        }
        arr.sets[i]->height = y0 + i * d;
        arr.count = i + 1;
    }
    return 1;
}

// Splits the range into lines spaced span / count from range[0]: span 10 and step 2.5 give 4 sets
// at 0, 2.5, 5 and 7.5. kStepCount keeps a span just over a whole number of steps from taking an
// extra line; a negative span or one giving no lines fails.
int LineArrayByStep(SLineArray& arr, double step, const double* range)
{
    const double span = range[1] - range[0];
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(span))
        return 0;
    const double n = std::ceil(span / step - kStepCount);
    if (n < 0 || n > double(INT_MAX))
        return 0;
    // When the slack leaves no line, a single set at range[0] is made.
    const int count = n == 0 ? 1 : int(n);
    return LineArrayInit(arr, count, range[0], span / count);
}

// Profiles ------------------------------------------------------------------------

namespace {

// Heights above a tenth of kNoHeight count as real, so values near the marker read as none.
bool HasHeight(double z) { return z > 0.1 * kNoHeight; }

// A null `after` inserts at the head; head, tail and count are kept up to date.
SProfileNode* InsertAfter(SProfile& prof, SProfileNode* after, double x)
{
    auto* n = new SProfileNode;
    n->x = x;
    n->prev = after;
    n->next = after ? after->next : prof.head;
    if (n->next)
        n->next->prev = n;
    else
        prof.tail = n;
    if (after)
        after->next = n;
    else
        prof.head = n;
    ++prof.count;
    return n;
}

void RemoveNode(SProfile& prof, SProfileNode* n)
{
    ChainUnlink(prof.head, prof.tail, prof.count, n);
    delete n;
}

// Height of the piece from (x0, z0) to (x1, z1) at x; no height when either end has none.
double PieceAt(double x0, double z0, double x1, double z1, double x)
{
    if (!HasHeight(z0) || !HasHeight(z1))
        return kNoHeight;
    // A zero-width piece takes the higher of its two ends.
    if (x1 - x0 <= 0)
        return std::max(z0, z1);
    return z0 + (x - x0) / (x1 - x0) * (z1 - z0);
}

}  // namespace

// Frees every node, so a profile is left empty and can be built again.
SProfile::~SProfile() { ProfileFree(*this); }

void ProfileFree(SProfile& prof)
{
    DeleteChain(prof.head);
    prof.head = prof.tail = nullptr;
    prof.count = 0;
}

namespace {

// ProfileFindOrInsert with the search started at hint (a node of prof, or null for the
// head) instead of the head: the nodes lie in order of x, so walking from a nearby node
// to the first one not left of x (more than the snap) finds what a walk from the head
// finds.
SProfileNode* FindOrInsertFrom(SProfile& prof, SProfileNode* hint, double x, int* code)
{
    // The returned code is 1 for a node found within kProfileSnap, 2 for one inserted between two
    // nodes with the envelope's height there, 3 for one inserted at an end with no height set
    // here.
    const auto within = [&](const SProfileNode* n) { return std::fabs(n->x - x) <= kProfileSnap; };
    const auto passed = [&](const SProfileNode* n) { return !within(n) && n->x < x; };
    SProfileNode* n = hint ? hint : prof.head;
    if (n && passed(n)) {
        while (n && passed(n))
            n = n->next;
    } else {
        // Walks back while the previous node is not left of x, so it stops at the first node that
        // is not.
        while (n && n->prev && !passed(n->prev))
            n = n->prev;
    }
    if (n && within(n)) {
        *code = 1;
        return n;
    }
    // With no node at or right of x, the new node goes after the tail.
    SProfileNode* before = n ? n->prev : prof.tail;
    n = InsertAfter(prof, before, x);
    if (n->prev && n->next) {
        *code = 2;
        n->zl = n->zr = PieceAt(n->prev->x, n->prev->zr, n->next->x, n->next->zl, x);
    } else {
        *code = 3;
    }
    return n;
}

}  // namespace

SProfileNode* ProfileFindOrInsert(SProfile& prof, double x, int* code)
{
    return FindOrInsertFrom(prof, nullptr, x, code);
}

// Folds the segments, in (u, v) as (x, height), into the profile's upper envelope: each node holds
// the height left (zl) and right (zr) of its x, so a step sits at one x.
void ProfileBuild(CIntLineSet& set, SProfile& prof)
{
    // Near-vertical segments go last, short ones not at all.
    std::vector<SIntSegment*> vertical;
    for (SIntSegment* s = set.head; s;) {
        SIntSegment* next = s->next;
        if (std::fabs(s->b[0] - s->a[0]) <= kProfileVertical) {
            if (std::fabs(s->b[1] - s->a[1]) <= kProfileDropShort)
                LineSetRemove(set, s);
            else
                vertical.push_back(s);
        }
        s = next;
    }
    for (SIntSegment* s : vertical)
        LineSetAppend(set, LineSetUnlink(set, s));

    // Removing a node moves the hint to a neighbour first, so the hint never points at a freed
    // node.
    SProfileNode* hint = nullptr;
    const auto remove = [&](SProfileNode* n) {
        if (hint == n)
            hint = n->prev ? n->prev : n->next;
        RemoveNode(prof, n);
    };
    for (SIntSegment* s = set.head; s; s = s->next) {
        const bool ab = s->a[0] <= s->b[0];
        const double u0 = ab ? s->a[0] : s->b[0], v0 = ab ? s->a[1] : s->b[1];
        const double u1 = ab ? s->b[0] : s->a[0], v1 = ab ? s->b[1] : s->a[1];
        int ca = 0, cb = 0;
        // Segments of a section come mostly in order along it: the search starts from
        // the node of the last one.
        SProfileNode* n0 = FindOrInsertFrom(prof, hint, u0, &ca);
        SProfileNode* n1 = FindOrInsertFrom(prof, n0, u1, &cb);
        hint = n1;
        // A neighbour within kProfileSnap widens the span to that outer node.
        if (n0->prev && std::fabs(n0->prev->x - n0->x) <= kProfileSnap)
            n0 = n0->prev;
        if (n1->next && std::fabs(n1->next->x - n1->x) <= kProfileSnap)
            n1 = n1->next;
        // The segment spans no width: at the head or tail, if it reaches the envelope there, it
        // becomes a wall at that end of the profile; inside, a node it alone made is removed
        // again.
        if (n0 == n1) {
            const double d = std::max(v0, v1);
            if (n0 == prof.head && d >= n0->zr) {
                SProfileNode* f = ca == 1 ? InsertAfter(prof, nullptr, n0->x - kProfileSnap) : n0;
                f->zr = d;
                if (f->next)
                    f->next->zl = f->next->zr;
            } else if (n0 == prof.tail && d >= n0->zl) {
                SProfileNode* l = ca == 1 ? InsertAfter(prof, n0, n0->x + kProfileSnap) : n0;
                l->zl = d;
                if (l->prev)
                    l->prev->zr = l->prev->zl;
            } else if (ca != 1) {
                remove(n0);
            }
            continue;
        }
        const double du = u1 - u0;
        // Outside the segment, or over a near-flat span in u, its height is the higher end; a
        // non-finite or huge value falls back to the same.
        const auto segAt = [&](double x) {
            if (du <= kProfileFlatU || x < u0 || x > u1)
                return std::max(v0, v1);
            const double z = v0 + (x - u0) / du * (v1 - v0);
            return std::isfinite(z) && std::fabs(z) < kProfileFinite ? z : std::max(v0, v1);
        };
        // Where the segment crosses a piece of the present envelope a node is added, so
        // that the raised envelope follows the upper of the two between nodes.
        bool above = false;
        for (SProfileNode* a = n0; a != n1; a = a->next) {
            SProfileNode* b = a->next;
            const double sa = segAt(a->x), sb = segAt(b->x);
            const double ea = a->zr - sa, eb = b->zl - sb;
            // A piece with no height lies below any segment.
            if (!HasHeight(a->zr) || !HasHeight(b->zl)) {
                above = true;
                continue;
            }
            if (ea < 0 || eb < 0)
                above = true;
            // The segment and the envelope cross: with ea = -1 and eb = 3, t = 0.25. A crossing
            // within kProfileSnap of either node adds no node.
            if ((ea < 0 && eb > 0) || (ea > 0 && eb < 0)) {
                const double t = ea / (ea - eb);
                const double x = a->x + t * (b->x - a->x);
                if (x - a->x > kProfileSnap && b->x - x > kProfileSnap) {
                    SProfileNode* m = InsertAfter(prof, a, x);
                    m->zl = m->zr = PieceAt(a->x, a->zr, b->x, b->zl, x);
                    // The walk goes on from the new node, so the rest of the piece is checked too.
                    a = m;
                }
            }
        }
        // Both ends were inserted for this segment and it never rises over the envelope, so they
        // are removed and the envelope stays as it was.
        if (ca == 2 && cb == 2 && !above) {
            remove(n0);
            remove(n1);
            continue;
        }
        for (SProfileNode* m = n0->next; m != n1; m = m->next) {
            const double z = segAt(m->x);
            m->zl = std::max(m->zl, z);
            m->zr = std::max(m->zr, z);
        }
        // The end nodes are raised only on the side facing into the segment.
        n0->zr = std::max(n0->zr, v0);
        n1->zl = std::max(n1->zl, v1);
    }
}

// A drop at n of more than kSlot followed within kSlot in x by a rise of at least kSlot has both
// steps levelled up: n at x 0 going 5 to 0 and m at x 0.5 going 0 to 5, with kSlot 1, both become
// 5. Nodes between keep their heights.
void ProfileBridgeSlots(SProfile& prof)
{
    for (SProfileNode* n = prof.head; n; n = n->next) {
        if (!(n->zl - n->zr > kSlot))
            continue;
        SProfileNode* m = n->next;
        while (m && !(m->zr - m->zl >= kSlot))
            m = m->next;
        if (m && m->x - n->x < kSlot) {
            n->zr = n->zl;
            m->zl = m->zr;
        }
    }
}

namespace {
// Keeps the curve when it spans more than minLen in u, thinned when thin > 0, then starts a new
// empty one at the set's height; a dropped curve is freed when replaced.
void KeepCurve(CIntCurveSet& set, std::unique_ptr<SIntCurve>& c, double minLen, double thin)
{
    if (c->first && c->last->u - c->first->u > minLen) {
        if (thin > 0)
            CurveThin(*c, 0, thin);
        CurveSetAppend(set, std::move(c));
    }
    c = std::make_unique<SIntCurve>();
    c->height = set.height;
}
}  // namespace

// Cuts the envelope into curves above bottom - kProfileBottom; a node below ends the current curve
// and nodes wholly below are skipped. Steps over kProfileStep give two points, a vertical wall.
// The profile is changed: slots are bridged and the first node back up loses its left side.
void ProfileToCurves(CIntCurveSet& set, double bottom, SProfile& prof)
{
    ProfileBridgeSlots(prof);
    const double a = bottom - kProfileBottom;
    auto cur = std::make_unique<SIntCurve>();
    cur->height = set.height;
    for (SProfileNode* n = prof.head; n; n = n->next) {
        if (n->zl < a) {
            KeepCurve(set, cur, kProfileMinLen, kProfileThin);
            while (n && n->zl < a && n->zr < a)
                n = n->next;
            if (!n)
                break;
            // The new curve starts at the node's right height, not at the low side below the
            // threshold.
            n->zl = n->zr;
        }
        if (std::fabs(n->zl - n->zr) > kProfileStep && n->zr >= a) {
            const double p[2] = {n->x, n->zl}, q[2] = {n->x, n->zr};
            CurveAppendPoint(p, *cur);
            CurveAppendPoint(q, *cur);
        } else {
            // A step small enough for one point takes its higher side, so the curve
            // never passes below the envelope.
            const double p[2] = {n->x, n->zr >= a ? std::max(n->zl, n->zr) : n->zl};
            CurveAppendPoint(p, *cur);
        }
    }
    KeepCurve(set, cur, kProfileMinLen, kProfileThin);
}

// Cuts the envelope at level into curves; a large step whose both sides are at or above level and
// for which fold gives a point is bridged through that point in walking order (down: high side
// then fold; up: fold then high side). Any other large step ends the curve.
void ProfileToCurvesAtLevel(SProfile& prof, CIntCurveSet& set, double level, const ProfileFold& fold)
{
    auto cur = std::make_unique<SIntCurve>();
    cur->height = set.height;
    for (SProfileNode* n = prof.head; n; n = n->next) {
        double at[2];
        if (std::fabs(n->zl - n->zr) > kLevelStep && fold && std::min(n->zl, n->zr) >= level && fold(*n, at)) {
            // The higher side's point and the fold; the lower side's point would stand on the
            // fold's wall beside it.
            const double high[2] = {n->x, std::max(n->zl, n->zr)};
            CurveAppendPoint(n->zl > n->zr ? high : at, *cur);
            CurveAppendPoint(n->zl > n->zr ? at : high, *cur);
            continue;
        }
        if (std::fabs(n->zl - n->zr) > kLevelStep) {
            if (n->zl >= level) {
                const double p[2] = {n->x, n->zl};
                CurveAppendPoint(p, *cur);
            }
            // The curve ends at the step; the walk then skips nodes wholly below level.
            KeepCurve(set, cur, kLevelMinLen, 0);
            SProfileNode* start = n;
            while (n && n->zl < level && n->zr < level)
                n = n->next;
            if (!n)
                break;
            // When the step's own node is not wholly below, the new curve starts at its right side
            // if that reaches level.
            if (n == start && n->zr >= level) {
                const double p[2] = {n->x, n->zr};
                CurveAppendPoint(p, *cur);
            }
            if (n == start)
                continue;
        }
        // Points below level are left out without ending the curve.
        if (n->zl >= level) {
            const double p[2] = {n->x, n->zl};
            CurveAppendPoint(p, *cur);
        }
    }
    KeepCurve(set, cur, kLevelMinLen, 0);
}
