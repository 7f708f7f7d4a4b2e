// Spiral pocketing (point form): half-circle passes clipped by the region, joined along
// the boundary and at the arc ends that lie inside.
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/PathGuard.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLPoint.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Crossings with an arc parameter within kArcEndLow of 0 or kArcEndHigh of 1 count as the arc's
// own end, so that end is not also tested and added as a separate point.
constexpr double kArcEndLow = 1e-6;
constexpr double kArcEndHigh = 0.999999;
// Distance tolerances: two spiral points are one place within kSamePlace; crossings reported twice
// merge within kSameCrossing; pooled pieces meet a point within kPieceEnd; KeepsDistance accepts
// kKeepDistance of slack.
constexpr double kSamePlace = 1e-6;
constexpr double kSameCrossing = 1e-9;
constexpr double kPieceEnd = 0.00001;
constexpr double kKeepDistance = 0.0001;

// One crossing of an arc with a loop section: its point, its parameter on that section (ts) and on
// the arc (ta), and the section.
struct ArcCrossing {
    double x, y, ts, ta;
    CSmartSect* sect;
};

// The crossings of arcs with the chain's loops (with islands), ordered along the arc.
class ArcCrossings {
public:
    // The buffers hold 8 crossings plus 2 per region section of the whole chain, so one loop's
    // GetCircleInt never gets a capacity below that loop's section count times two.
    explicit ArcCrossings(CSmartLoop* chain) : chain_(chain)
    {
        for (CSmartLoop* L = chain; L; L = L->next)
            room_ += 2 * RegionSectionCount(L);
        buf_.resize(4 * std::size_t(room_));
        sects_.resize(room_);
    }

    // The returned vector is a member, refilled on every call, so a caller's reference is only
    // valid until the next Of.
    std::vector<ArcCrossing>& Of(const CSmartArc& arc)
    {
        auto* out = reinterpret_cast<double(*)[4]>(buf_.data());
        xs_.clear();
        for (CSmartLoop* L = chain_; L; L = L->next) {
            // Each loop writes from slot 0 of the same buffers; its crossings are copied out
            // before the next loop overwrites them.
            const int n = L->GetCircleInt(arc, out, sects_.data(), int(room_));
            for (int i = 0; i < n; ++i)
                xs_.push_back({out[i][0], out[i][1], out[i][2], out[i][3], sects_[i]});
        }
        // The sort is stable, so crossings with equal arc parameters keep their loop order, and
        // the dedupe in GenerateSpiralPoint only merges neighbours in this order.
        std::stable_sort(xs_.begin(), xs_.end(), [](const ArcCrossing& a, const ArcCrossing& b) { return a.ta < b.ta; });
        return xs_;
    }

private:
    CSmartLoop* chain_;
    unsigned room_ = 8;
    std::vector<double> buf_;
    std::vector<CSmartSect*> sects_;
    std::vector<ArcCrossing> xs_;
};

// True only when every loop of the chain reports 1 for p, so a point on any boundary, or inside an
// island, fails; an empty chain gives true.
bool InsideAll(CSmartLoop* chain, const double* p)
{
    for (CSmartLoop* L = chain; L; L = L->next)
        if (L->IsPtOnContour(p) != 1)
            return false;
    return true;
}

// A spiral point that knows the chain it was made over. The point form's extraction is
// handed the points but not the region, and guards its moves against the region its own
// points carry, whichever lists were made or extracted in between.
class SpiralPoint final : public CSmartLPoint {
public:
    // Every point starts as scanpt::kStart; the point form relabels them after all passes are
    // built.
    SpiralPoint(const double* p, unsigned pass, CSmartLoop* chain) : CSmartLPoint(p, scanpt::kStart, pass), chain(chain) {}
    CSmartLoop* chain;  // not owned
};

// The arc angle at the point is kept in w; the extraction rebuilds arc pieces from the w of two
// points.
CSmartLPoint* NewPoint(double x, double y, double t, double w, unsigned pass, CSmartLoop* chain)
{
    const double p[3] = {x, y, t};
    auto* q = new SpiralPoint(p, pass, chain);
    q->w = w;
    return q;
}

// The chain the points were made over (null for points not made here).
CSmartLoop* RegionOf(const CSmartLPoint* points)
{
    // Only the first point of the list is looked at; a null list or points of another class give
    // no region.
    const auto* p = dynamic_cast<const SpiralPoint*>(points);
    return p ? p->chain : nullptr;
}

// The first unused point of the chain within kSamePlace of p, other than p.
CSmartLPoint* SamePlace(CSmartLPoint* chain, const CSmartLPoint* p)
{
    // Used by the extraction to jump from a loose end to another point at the same place, for
    // example where one arc ends inside the region and the next begins.
    for (CSmartLPoint* q = chain; q; q = q->chainNext)
        if (q != p && q->kind != scanpt::kUsed && std::hypot(q->x - p->x, q->y - p->y) < kSamePlace)
            return q;
    return nullptr;
}

// A step the spiral refuses: below the smallest step, or more passes than the region
// may span steps.
bool RefusedStep(const CSmartArc arcs[2], double step)
{
    // Written with negation so that a NaN step or a NaN ratio is refused as well.
    if (!(step >= cutdef::kMinStep))
        return true;
    const double r = std::max(arcs[0].radius, arcs[1].radius);
    return !(r / step <= cutdef::kMaxSpanSteps);
}

}  // namespace

// Both arcs shrink by step each pass until neither radius is positive; each pass adds, per arc,
// its inside end points and its boundary crossings in arc order, and the whole list is then paired
// off as start/end.
CSmartLPoint* GenerateSpiralPoint(CSmartLoop* chain, CSmartArc arcs[2], double step)
{
    if (!chain || !arcs || RefusedStep(arcs, step))
        return nullptr;
    ArcCrossings crossings(chain);
    CSmartLPoint *head = nullptr, *tail = nullptr;
    auto append = [&](CSmartLPoint* p) {
        (tail ? tail->chainNext : head) = p;
        tail = p;
    };
    // Incremented before use, so the first pass is numbered 2.
    unsigned pass = 1;
    while (arcs[0].radius > 0 || arcs[1].radius > 0) {
        ++pass;
        for (int k = 0; k < 2; ++k) {
            CSmartArc& arc = arcs[k];
            // A negative or NaN radius skips this arc while the other one still has passes left; a
            // zero radius is still processed.
            if (!(arc.radius >= 0))
                continue;
            // The radius changed since the last pass, so the box is recomputed before crossings
            // are sought.
            arc.DefineBox();
            std::vector<ArcCrossing>& xs = crossings.Of(arc);
            // Both sections at a vertex report it: one crossing.
            xs.erase(std::unique(xs.begin(), xs.end(),
                                 [](const ArcCrossing& u, const ArcCrossing& v) {
                                     return std::hypot(u.x - v.x, u.y - v.y) < kSameCrossing;
                                 }),
                     xs.end());
            std::vector<CSmartLPoint*> mine;
            double e[2];
            // The arc start is added only when no crossing sits at it and it lies inside every
            // loop.
            if (xs.empty() || xs.front().ta > kArcEndLow) {
                arc.GetPoint(0, e);
                if (InsideAll(chain, e))
                    mine.push_back(NewPoint(e[0], e[1], 0, arc.startAngle, pass, chain));
            }
            for (const ArcCrossing& x : xs) {
                // When the section already holds a point at this parameter, AddPoint deletes p,
                // and a fresh copy with no section is kept instead.
                CSmartLPoint* p = NewPoint(x.x, x.y, x.ts, arc.AngleAt(x.ta), pass, chain);
                p->sect = x.sect;
                // A point already there (a pass ending on the boundary where the next
                // begins): this one stays off the list and joins it as a loose end.
                if (!x.sect->AddPoint(p))
                    p = NewPoint(x.x, x.y, x.ts, arc.AngleAt(x.ta), pass, chain);
                mine.push_back(p);
            }
            // Same rule for the arc end, using kArcEndHigh.
            if (xs.empty() || xs.back().ta < kArcEndHigh) {
                arc.GetPoint(1, e);
                if (InsideAll(chain, e))
                    mine.push_back(NewPoint(e[0], e[1], 1, arc.endAngle, pass, chain));
            }
            // An odd count cannot pair up: the arc gives no points.
            if (mine.size() % 2 == 1) {
                // Points already placed on sections must be taken off those lists before deletion,
                // or the sections would keep dangling entries.
                for (CSmartLPoint* p : mine) {
                    if (p->sect)
                        p->sect->points->RemovePoint(p);
                    delete p;
                }
                mine.clear();
            }
            for (CSmartLPoint* p : mine)
                append(p);
        }
        // Both radii shrink together even when one arc was skipped.
        arcs[0].radius -= step;
        arcs[1].radius -= step;
    }
    // Points are paired by position in the whole list, (0,1), (2,3) and so on; every arc adds an
    // even count, so each pair lies on one arc. Each start links to its partner through nextOnLine
    // and prevOnLine.
    int i = 0;
    for (CSmartLPoint* p = head; p; p = p->chainNext, ++i) {
        if (i % 2 == 0) {
            p->kind = scanpt::kStart;
            p->nextOnLine = p->chainNext;
            if (p->chainNext)
                p->chainNext->prevOnLine = p;
        } else {
            p->kind = scanpt::kEnd;
        }
    }
    return head;
}

// Turns each start/end pair into an arc piece, then continues from the end point along the
// boundary or to a coinciding loose point until an already used point is reached.
int ExtractSpiralPath(CPathCombine& out, DVN_CutSpiralDef&, DVN_OrderType&, CSmartLPoint*& points, CSmartArc arcs[2])
{
    // Remembered so the guard only checks entities appended by this call.
    CPathEntity* before = out.tail;
    CSmartLoop* const region = RegionOf(points);
    for (CSmartLPoint* start = points; start; start = start->chainNext) {
        if (start->kind != scanpt::kStart)
            continue;
        auto* curve = new CSmartCurve;
        CSmartLPoint* P = start;
        while (P && P->kind != scanpt::kUsed) {
            CSmartLPoint* Q = ScanPartner(P);
            if (Q && Q->kind == scanpt::kUsed)
                break;
            // A partnerless point on a boundary ends the curve; a loose one is marked used and the
            // walk jumps to a point at the same place.
            if (!Q) {
                if (P->sect)
                    break;
                P->kind = scanpt::kUsed;
                P = SamePlace(points, P);
                continue;
            }
            P->kind = scanpt::kUsed;
            // Arcs[0] serves pairs whose angles are both at most pi, arcs[1] all others.
            const CSmartArc& a = P->w <= M_PI && Q->w <= M_PI ? arcs[0] : arcs[1];
            // The radii in arcs were shrunk past the last pass, so the piece's radius is taken
            // from P's distance to the centre.
            const double r = std::hypot(P->x - a.centre[0], P->y - a.centre[1]);
            auto* piece = new CSmartArc(a.centre, r, P->w, Q->w);
            curve->AddSect(piece);
            Q->kind = scanpt::kUsed;
            // An end inside the region has no boundary to follow; the walk continues at a point at
            // the same place, or stops when none is left.
            if (!Q->sect) {
                P = SamePlace(points, Q);
                continue;
            }
            CSmartLPoint *pp = nullptr, *pn = nullptr;
            double dPrev = 0, dNext = 0;
            Q->GetNPrevPoint(pp, dPrev, nullptr, 0);
            Q->GetNNextPoint(pn, dNext, nullptr, 0);
            // The walk follows the boundary toward the nearer neighbouring point, taking next on
            // ties only when no previous point exists.
            if (pn && (!pp || dNext < dPrev)) {
                Q->AddNextSect(*curve, pn);
                P = pn;
            } else if (pp) {
                Q->AddPrevSect(*curve, pp);
                P = pp;
            } else {
                P = nullptr;
            }
        }
        if (curve->head)
            AddCurveToPathCombine(curve, &out, 1, 0);
        else
            delete curve;
    }
    // Points held on sections are owned by those sections' point lists, so only loose points are
    // deleted here.
    for (CSmartLPoint* p = points; p;) {
        CSmartLPoint* next = p->chainNext;
        if (!p->sect)
            delete p;
        p = next;
    }
    points = nullptr;
    // Returns 0 only when the guard cut the new path and kept nothing of it.
    const pathguard::Result guarded = pathguard::GuardPath(out, before, region, true, pathguard::Pattern::Spiral);
    return guarded.cut && !guarded.kept ? 0 : 1;
}

namespace {

// The first unused point within tol of p.
CSmartLPoint* UnusedAt(CSmartLPoint* chain, const double* p, double tol)
{
    for (CSmartLPoint* q = chain; q; q = q->chainNext)
        if (q->kind != scanpt::kUsed && std::hypot(q->x - p[0], q->y - p[1]) < tol)
            return q;
    return nullptr;
}

// A pooled piece starting (reversed: ending) within kPieceEnd of p.
CSmartCurve* PieceAt(CSmartCurveLib& pool, const CSmartLPoint* p, bool& reversed)
{
    const double q[2] = {p->x, p->y};
    // The first pooled curve in list order wins; its start is checked before its end.
    for (CSmartCurve* c = pool.head; c; c = c->next) {
        double s[2], e[2];
        c->GetPoint(0, s);
        c->GetPoint(1, e);
        if (std::hypot(s[0] - q[0], s[1] - q[1]) < kPieceEnd) {
            reversed = false;
            return c;
        }
        if (std::hypot(e[0] - q[0], e[1] - q[1]) < kPieceEnd) {
            reversed = true;
            return c;
        }
    }
    return nullptr;
}

// Some section of c lies at distance d (within kKeepDistance) from p.
bool KeepsDistance(CSmartCurve* c, const double* p, double d)
{
    // Any one section within tolerance suffices.
    for (CSmartSect* s = c->head; s; s = s->next) {
        double foot[2];
        if (std::fabs(s->MinDistPoint(p, foot) - d) <= kKeepDistance)
            return true;
    }
    return false;
}

}  // namespace

// Builds every pass of both arcs into one curve, records their boundary crossings both as points
// on the loop sections and on the arcs, then breaks the curve and pools the pieces whose middle
// lies inside the region.
CSmartLPoint* GenerateSpiralPoint(CSmartLoop* chain, CSmartArc arcs[2], double step, CSmartCurveLib& pool)
{
    if (!chain || !arcs || RefusedStep(arcs, step))
        return nullptr;
    auto* all = new CSmartCurve;
    // Arcs alternate k = 0, 1 within a pass; only positive radii are added.
    while (arcs[0].radius > 0 || arcs[1].radius > 0) {
        for (int k = 0; k < 2; ++k)
            if (arcs[k].radius > 0)
                all->AddSect(new CSmartArc(arcs[k].centre, arcs[k].radius, arcs[k].startAngle, arcs[k].endAngle));
        arcs[0].radius -= step;
        arcs[1].radius -= step;
    }
    ArcCrossings crossings(chain);
    CSmartLPoint *head = nullptr, *tail = nullptr;
    unsigned index = 0;
    // index counts arcs in the combined curve and is passed where the point form passes the pass
    // number.
    for (CSmartSect* s = all->head; s; s = s->next, ++index) {
        auto* arc = static_cast<CSmartArc*>(s);
        const std::vector<ArcCrossing>& xs = crossings.Of(*arc);
        for (const ArcCrossing& x : xs) {
            CSmartLPoint* p = NewPoint(x.x, x.y, x.ts, arc->AngleAt(x.ta), index, chain);
            p->sect = x.sect;
            // A refused point was deleted by AddPoint; it joins neither the chain nor the arc.
            if (!x.sect->AddPoint(p))
                continue;
            const double q[2] = {x.x, x.y};
            // The arc gets the same crossing as an intersection point, so BreakCurve can split it
            // there.
            arc->AddIntPt(q);
            if (tail) {
                tail->chainNext = p;
                tail->nextOnLine = p;
                p->prevOnLine = tail;
            } else {
                head = p;
            }
            tail = p;
        }
    }
    // Boxes are recomputed for every arc before the curve is broken.
    for (CSmartSect* s = all->head; s; s = s->next)
        s->DefineBox();
    // Each piece is detached before it is pooled or deleted, so its next link does not drag the
    // rest along.
    for (CSmartCurve* piece = all->BreakCurve(); piece;) {
        CSmartCurve* next = piece->next;
        piece->next = nullptr;
        CSmartSect* mid = piece->head;
        // The middle section (count/2 steps from the head) and its midpoint decide whether the
        // whole piece lies inside.
        for (int i = 0; mid && i < piece->count / 2; ++i)
            mid = mid->next;
        double m[2];
        if (mid && (mid->GetPoint(0.5, m), InsideAll(chain, m)))
            pool.AddCurves(piece);
        else
            delete piece;
        piece = next;
    }
    delete all;
    // The region travels to the extraction through the pool, which clears it again.
    pool.clipRegion = chain;
    return head;
}

int ExtractSpiralPath(CPathCombine& out, DVN_CutSpiralDef& def, DVN_OrderType&, CSmartLPoint*& points,
                      CSmartCurveLib& pool)
{
    // Flag 1 reverses every pooled curve; pushing each to the head also reverses their order, so
    // A, B, C becomes C', B', A'.
    if (def.flags & 1) {
        CSmartCurve* chain = pool.RemoveAll();
        while (chain) {
            CSmartCurve* c = chain;
            chain = c->next;
            c->next = nullptr;
            c->Reverse();
            c->next = pool.head;
            pool.head = c;
            if (!pool.tail)
                pool.tail = c;
            ++pool.count;
        }
    }
    CPathEntity* before = out.tail;
    CSmartLoop* region = pool.clipRegion;
    pool.clipRegion = nullptr;
    // Flag 16 makes linking a neighbouring piece depend on a distance check.
    const bool keep = def.flags & 16;
    while (pool.head) {
        CSmartCurve* C = pool.head;
        pool.RemoveCurve(C);
        double s[2];
        C->GetPoint(0, s);
        // The point at C's start is used up so no later walk links into it.
        if (CSmartLPoint* p = UnusedAt(points, s, kSamePlace))
            p->kind = scanpt::kUsed;
        for (;;) {
            double e[2];
            C->GetPoint(1, e);
            // The walk continues only while C ends on a boundary point.
            CSmartLPoint* Q = UnusedAt(points, e, kPieceEnd);
            if (!Q || !Q->sect)
                break;
            Q->kind = scanpt::kUsed;
            CSmartLPoint *pp = nullptr, *pn = nullptr;
            double dPrev = 0, dNext = 0;
            Q->GetNPrevPoint(pp, dPrev, nullptr, 0);
            Q->GetNNextPoint(pn, dNext, nullptr, 0);
            CSmartLPoint* order[2] = {pp, pn};
            // The nearer neighbour is tried first; next goes first when there is no previous point
            // or it is closer.
            if (!pp || (pn && dNext < dPrev))
                std::swap(order[0], order[1]);
            bool linked = false;
            for (CSmartLPoint* N : order) {
                if (!N)
                    continue;
                bool reversed = false;
                CSmartCurve* piece = PieceAt(pool, N, reversed);
                if (!piece)
                    continue;
                // With the flag set, the piece's end at N must either be a cut point per
                // IsSECutPoint or lie def.distance from some section of C.
                if (keep) {
                    double far[2];
                    piece->GetPoint(reversed ? 1 : 0, far);
                    if (!Q->IsSECutPoint(N) && !KeepsDistance(C, far, def.distance))
                        continue;
                }
                // The boundary sections from Q to N go into C before the piece, so C stays
                // connected.
                N == pp ? Q->AddPrevSect(*C, N) : Q->AddNextSect(*C, N);
                N->kind = scanpt::kUsed;
                pool.RemoveCurve(piece);
                if (reversed)
                    piece->Reverse();
                C->AddCurve(piece);
                linked = true;
                break;
            }
            // No neighbour had a usable piece: C ends here.
            if (!linked)
                break;
        }
        AddCurveToPathCombine(C, &out, 1, 0);
    }
    // DeleteScanPoint is used for every point here, whether or not it sits on a section.
    for (CSmartLPoint* p = points; p;) {
        CSmartLPoint* next = p->chainNext;
        DeleteScanPoint(p);
        p = next;
    }
    points = nullptr;
    const pathguard::Result guarded = pathguard::GuardPath(out, before, region, true, pathguard::Pattern::Spiral);
    return guarded.cut && !guarded.kept ? 0 : 1;
}
