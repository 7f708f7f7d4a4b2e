/*
 * Manages scan points, which mark where scan lines cross the boundary sections. Each point sits in
 * its section's point list and is paired start-to-end along its line. The pairs are also strung
 * into one chain through chainNext. Walks follow the sections as a ring, wrapping from the tail
 * back to the head. They find the next unused cut point, test cut points against the neighbouring
 * lines' unused intervals, and copy the boundary between two points into a curve. AppendScanPair
 * creates the points and DeleteScanPoint removes them.
 */
#include "toolpath/contours/SmartLPoint.h"

#include "toolpath/contours/SmartCurve.h"
#include "toolpath/contours/SmartSect.h"

#include <cmath>

namespace {

// Caps on the points and sections a cut-point search may pass going forward or backward; once a
// cap is reached, the search reports nothing found.
constexpr int kForwardSteps = 10000;
constexpr int kBackwardSteps = 1000;
// Sections a copy of a boundary run may pass before it gives up (a target off the chain).
constexpr int kRunSteps = 1000000;

double Dist(const double* a, double x, double y) { return std::hypot(a[0] - x, a[1] - y); }

CSmartSect* ChainHead(CSmartSect* s)
{
    while (s->prev)
        s = s->prev;
    return s;
}

CSmartSect* ChainTail(CSmartSect* s)
{
    while (s->next)
        s = s->next;
    return s;
}

// Treat a section chain as a ring: after the tail comes the head, and before the head comes the
// tail.
CSmartSect* After(CSmartSect* s) { return s->next ? s->next : ChainHead(s); }
CSmartSect* Before(CSmartSect* s) { return s->prev ? s->prev : ChainTail(s); }

CSmartLPoint* First(CSmartSect* s) { return s->points ? static_cast<CSmartLPoint*>(s->points->head) : nullptr; }
CSmartLPoint* Last(CSmartSect* s) { return s->points ? static_cast<CSmartLPoint*>(s->points->tail) : nullptr; }

// Interval [a, b] in x of the segment p belongs to.
void IntervalOf(const CSmartLPoint* p, double& a, double& b)
{
    // A start point's partner is the next point on its line; an end or used point takes the
    // previous one. With no partner, the interval shrinks to [x, x].
    const CSmartLPoint* q = p->kind == scanpt::kStart ? p->nextOnLine : p->prevOnLine;
    a = b = p->x;
    if (!q)
        return;
    if (p->kind == scanpt::kStart)
        b = q->x;
    else
        a = q->x;
}

// 1 when an unused interval of the line that starts at first overlaps [a, b].
bool LineOverlaps(const CSmartLPoint* first, double a, double b)
{
    // Steps two points at a time over (start, end) pairs and skips pairs whose first point is no
    // longer kStart. Touching ends count as overlap: [1,2] meets [2,3].
    for (const CSmartLPoint* s = first; s; s = s->nextOnLine ? s->nextOnLine->nextOnLine : nullptr) {
        const CSmartLPoint* e = s->nextOnLine;
        if (!e)
            break;
        if (s->kind != scanpt::kStart || b < s->x || a > e->x)
            continue;
        return true;
    }
    return false;
}

void AppendPiece(CSmartCurve& curve, CSmartSect* s, const double* from, const double* to, bool reversed)
{
    CSmartSect* piece = s->GetSubSect(from, to);
    if (!piece)
        return;
    // Bit 0x40 of the source section's mark carries over to the piece. A null sub-section adds
    // nothing.
    piece->mark |= s->mark & 0x40;
    if (reversed)
        piece->Reverse();
    piece->DefineBox();
    curve.AddSect(piece);
}

}  // namespace

CSmartLPoint::CSmartLPoint(const double* p, short k, unsigned id) : CSmartPoint(p), kind(k), lineId(id) {}

namespace {

// Walks the boundary from the point, forward or backward, over at most `limit`
// points, to the first unused cut point; dist is the boundary length walked.
int WalkToCutPoint(CSmartLPoint* self, bool forward, int limit, CSmartLPoint*& out, double& dist, CSmartLPoint** lines,
                   unsigned lineCount)
{
    out = nullptr;
    dist = 0;
    if (!self->sect)
        return 0;
    CSmartSect* s = self->sect;
    double pos[2] = {self->x, self->y};
    auto* cand = static_cast<CSmartLPoint*>(forward ? self->next : self->prev);
    // Each candidate and each change of section uses one step. When a section runs out of points,
    // the distance to its far end is added and the walk enters the neighbouring section at the end
    // facing it.
    for (int step = 0; step < limit; ++step) {
        if (!cand) {
            double e[2];
            s->GetPoint(forward ? 1 : 0, e);
            dist += Dist(pos, e[0], e[1]);
            s = forward ? After(s) : Before(s);
            s->GetPoint(forward ? 0 : 1, pos);
            cand = forward ? First(s) : Last(s);
            continue;
        }
        // Getting back to the starting point means a full lap found nothing.
        if (cand == self) {
            dist = 0;
            return 0;
        }
        // Used points are passed over. dist gains only the straight distance from the last section
        // end reached (or the start point) to the found point.
        if (cand->kind != scanpt::kUsed && self->IsECutPoint(cand, lines, lineCount)) {
            dist += Dist(pos, cand->x, cand->y);
            out = cand;
            return 1;
        }
        cand = static_cast<CSmartLPoint*>(forward ? cand->next : cand->prev);
    }
    dist = 0;
    return 0;
}

}  // namespace

int CSmartLPoint::GetNNextPoint(CSmartLPoint*& out, double& dist, CSmartLPoint** lines, unsigned lineCount)
{
    return WalkToCutPoint(this, true, kForwardSteps, out, dist, lines, lineCount);
}

int CSmartLPoint::GetNPrevPoint(CSmartLPoint*& out, double& dist, CSmartLPoint** lines, unsigned lineCount)
{
    return WalkToCutPoint(this, false, kBackwardSteps, out, dist, lines, lineCount);
}

int CSmartLPoint::IsECutPoint(CSmartLPoint* p, CSmartLPoint** lines, unsigned lineCount)
{
    if (!lines || !p || p->lineId <= 1 || p->lineId >= lineCount)
        return 1;
    double a, b;
    IntervalOf(p, a, b);
    if (!LineOverlaps(lines[p->lineId - 1], a, b))
        return 1;
    return LineOverlaps(lines[p->lineId + 1], a, b) ? 0 : 1;
}

int CSmartLPoint::IsSECutPoint(CSmartLPoint* p)
{
    if (!sect)
        return 0;
    // Nearest point backward, then forward, passing sections without points.
    auto nearest = [&](bool forward) -> CSmartLPoint* {
        auto* c = static_cast<CSmartLPoint*>(forward ? next : prev);
        CSmartSect* s = sect;
        // Searches through sections with no points, around the ring, and stops if it comes back to
        // its own section still finding none.
        for (int guard = 0; !c && guard < kRunSteps; ++guard) {
            s = forward ? After(s) : Before(s);
            c = forward ? First(s) : Last(s);
            if (s == sect && !c)
                break;
        }
        return c;
    };
    CSmartLPoint* back = nearest(false);
    // Returns 1 when p is the nearest point on either side, or when that neighbour is already
    // used.
    if (back == p || (back && back->kind == scanpt::kUsed))
        return 1;
    CSmartLPoint* fwd = nearest(true);
    return (fwd == p || (fwd && fwd->kind == scanpt::kUsed)) ? 1 : 0;
}

int CSmartLPoint::AddNextSect(CSmartCurve& curve, CSmartLPoint* target)
{
    if (!sect || !target)
        return 1;
    CSmartSect* s = sect;
    // The third coordinate is the parameter along the section: the point's t, then 0 at each
    // section start and 1 at each end.
    double pos[3] = {x, y, t};
    auto* cand = static_cast<CSmartLPoint*>(next);
    for (int step = 0; step < kRunSteps; ++step) {
        // Reaching the target closes the run with the piece from pos to it. If the target is never
        // reached, the walk stops after kRunSteps with the pieces appended so far.
        if (cand == target) {
            const double to[3] = {target->x, target->y, target->t};
            AppendPiece(curve, s, pos, to, false);
            return 1;
        }
        if (cand) {
            cand = static_cast<CSmartLPoint*>(cand->next);
            continue;
        }
        // When the section runs out, its remainder up to parameter 1 is appended and the walk
        // continues from the next section's start.
        double e[3] = {0, 0, 1};
        s->GetPoint(1, e);
        AppendPiece(curve, s, pos, e, false);
        s = After(s);
        s->GetPoint(0, pos);
        pos[2] = 0;
        cand = First(s);
    }
    return 1;
}

int CSmartLPoint::AddPrevSect(CSmartCurve& curve, CSmartLPoint* target)
{
    if (!sect || !target)
        return 1;
    CSmartSect* s = sect;
    double pos[3] = {x, y, t};
    auto* cand = static_cast<CSmartLPoint*>(prev);
    for (int step = 0; step < kRunSteps; ++step) {
        if (cand == target) {
            const double from[3] = {target->x, target->y, target->t};
            // Pieces are cut from lower to higher parameter, then reversed so the curve follows
            // the backward walk.
            AppendPiece(curve, s, from, pos, true);
            return 1;
        }
        if (cand) {
            cand = static_cast<CSmartLPoint*>(cand->prev);
            continue;
        }
        double b[3] = {0, 0, 0};
        s->GetPoint(0, b);
        AppendPiece(curve, s, b, pos, true);
        s = Before(s);
        s->GetPoint(1, pos);
        pos[2] = 1;
        cand = Last(s);
    }
    return 1;
}

void DeleteScanPoint(CSmartLPoint* p)
{
    if (CSmartSect* s = p->sect; s && s->points) {
        s->points->RemovePoint(p);
        // The section's list is freed with its last point, so First and Last then return null for
        // that section.
        if (s->points->count == 0) {
            delete s->points;
            s->points = nullptr;
        }
    }
    delete p;
}

int AppendScanPair(const double* p0, CSmartSect* s0, const double* p1, CSmartSect* s1, unsigned lineId,
                   CSmartLPoint*& lastOnLine, CSmartLPoint*& head, CSmartLPoint*& tail)
{
    auto* a = new CSmartLPoint(p0, scanpt::kStart, lineId);
    a->sect = s0;
    if (!s0->AddPoint(a))
        return 0;
    // If s1 refuses the end point, the start point is taken back out of s0, so no unpaired point
    // remains.
    auto* b = new CSmartLPoint(p1, scanpt::kEnd, lineId);
    b->sect = s1;
    if (!s1->AddPoint(b)) {
        s0->points->RemovePoint(a);
        delete a;
        return 0;
    }
    // The pair goes behind lastOnLine on its scan line and onto the head/tail chain. Its end point
    // becomes lastOnLine for the next pair.
    a->prevOnLine = lastOnLine;
    if (lastOnLine)
        lastOnLine->nextOnLine = a;
    a->nextOnLine = b;
    b->prevOnLine = a;
    lastOnLine = b;
    (tail ? tail->chainNext : head) = a;
    a->chainNext = b;
    tail = b;
    return 1;
}
