// Offsets of open curves, the corner builder, end caps and the band around a curve.
#include "toolpath/contours/LoopChain.h"
#include "toolpath/contours/OffsetChain.h"

#include "framework/numerak/Point2D.h"
#include "framework/numerak/QvnMath.h"
#include "framework/numerak/Vector2D.h"
#include "toolpath/contours/BoxPairs.h"
#include "toolpath/contours/SectIntersect.h"
#include "toolpath/contours/SmartConst.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace smart;

namespace {

void EndPoint(CSmartSect* s, double* p) { s->GetPoint(1, p); }
void StartPoint(CSmartSect* s, double* p) { s->GetPoint(0, p); }

// Moves the end of a (atEnd 1) or the start (0) to x, box redone.
void MoveTo(CSmartSect* s, int atEnd, const double* x) { s->TrimEnd(atEnd, x, 1); }

// Points where the lines or circles carrying a and b meet; their number (at most 2).
int CarrierCrossings(CSmartSect* a, CSmartSect* b, double (*x)[2])
{
    if (a->IsSectLine() && b->IsSectLine()) {
        auto* la = static_cast<CSmartLine*>(a);
        auto* lb = static_cast<CSmartLine*>(b);
        return LineLineIntersect(la->start, lb->start, la->end, lb->end, x[0]);
    }
    if (a->IsSectLine() || b->IsSectLine()) {
        auto* l = static_cast<CSmartLine*>(a->IsSectLine() ? a : b);
        auto* c = static_cast<CSmartArc*>(a->IsSectLine() ? b : a);
        return LineCircleIntersect(c->radius, c->centre, l->end, x, l->start);
    }
    auto* ca = static_cast<CSmartArc*>(a);
    auto* cb = static_cast<CSmartArc*>(b);
    return CircleCircleIntersect(ca->radius, cb->radius, ca->centre, x, cb->centre);
}

// Near-tangent joint with an arc: the copies are made to meet without a join.
void MeetTangent(CSmartSect* p1, CSmartSect* p2)
{
    double e[2], s[2];
    EndPoint(p1, e);
    StartPoint(p2, s);
    if (p2->IsSectLine()) {
        MoveTo(p2, 0, e);
        return;
    }
    if (p1->IsSectLine()) {
        MoveTo(p1, 1, s);
        return;
    }
    auto* a = static_cast<CSmartArc*>(p1);
    auto* b = static_cast<CSmartArc*>(p2);
    double x[2][2];
    const int n = CircleCircleIntersect(a->radius, b->radius, a->centre, x, b->centre);
    if (n == 0) {
        MoveTo(p2, 0, e);
        return;
    }
    const double* pick = x[0];
    if (n == 2 && P2D_Dist(x[1], e) < P2D_Dist(x[0], e))
        pick = x[1];
    MoveTo(p1, 1, pick);
    MoveTo(p2, 0, pick);
}

// The sharp corner: both copies trimmed or extended to the meeting point of their
// carriers; false when no meeting point qualifies.
bool MeetSharp(CSmartSect* p1, CSmartSect* p2, bool gap)
{
    double x[2][2];
    const int n = CarrierCrossings(p1, p2, x);
    int best = -1;
    double bestTp = 0;
    for (int i = 0; i < n; ++i) {
        const double tp = p1->GetParam(x[i]), tn = p2->GetParam(x[i]);
        const bool ok = gap ? (tp > 1 && tn < 0) : (kOverlapLow < tp && tp < 1 && 0 < tn && tn < kOverlapHigh);
        if (!ok)
            continue;
        if (best < 0 || (gap ? tp < bestTp : tp > bestTp)) {
            best = i;
            bestTp = tp;
        }
    }
    if (best < 0)
        return false;
    MoveTo(p1, 1, x[best]);
    MoveTo(p2, 0, x[best]);
    return true;
}

// Gap trimming after splitting: a section whose end does not meet its successor's start
// is a dangling piece; it goes, and so does the run back to where the chain continues.
void TrimGaps(CSmartCurve& c)
{
    CSmartSect* s = c.head;
    while (s && s->next) {
        CSmartSect* n = s->next;
        double e[2], b[2];
        EndPoint(s, e);
        StartPoint(n, b);
        if (P2D_Dist(e, b) < kJoint) {
            s = n;
            continue;
        }
        CSmartSect* p = s->prev;
        c.RemoveSect(s);
        delete s;
        s = nullptr;
        while (p && !s) {
            double pe[2];
            EndPoint(p, pe);
            CSmartSect* found = nullptr;
            for (CSmartSect* f = n; f; f = f->next) {
                double fs[2];
                StartPoint(f, fs);
                if (P2D_Dist(pe, fs) < kJoint) {
                    found = f;
                    break;
                }
            }
            if (found) {
                while (p->next != found) {
                    CSmartSect* g = p->next;
                    c.RemoveSect(g);
                    delete g;
                }
                s = found;
            } else {
                CSmartSect* q = p->prev;
                c.RemoveSect(p);
                delete p;
                p = q;
            }
        }
    }
}

// A turn too small for a join still leaves a gap of about d times the turn between the
// copies: at large distances one wider than the joints the loop forming bridges, which
// would keep the offset loop from closing.
bool WideGap(CSmartSect* p1, CSmartSect* p2, bool gap)
{
    if (!gap)
        return false;
    double a[2], b[2];
    EndPoint(p1, a);
    StartPoint(p2, b);
    return P2D_Dist(a, b) >= kJoint;
}

// The signed turn between two unit normals, theta = +-acos(u . v), with the arc cosine
// worked out only for the decisions that need its size: an overlap (theta < 0) is below
// every limit that is not negative, a gap above none that is not positive.
class Turn {
public:
    explicit Turn(double dot) : m_dot(dot) {}
    // theta is exactly 0: ACos gives 0 for 1 and beyond and for NaN, and more than 1e-8
    // below 1.
    bool Zero() const { return !(m_dot < 1.0); }
    void SetOverlap(bool overlap) { m_overlap = overlap; }
    bool Gap() const { return !m_overlap; }
    double Size() const
    {
        if (m_size < 0)
            m_size = QVN_Math::ACos(m_dot);
        return m_size;
    }
    double Value() const { return m_overlap ? -Size() : Size(); }
    // theta < limit; Size() > 0 once Zero() is false.
    bool Below(double limit) const
    {
        if (m_overlap && limit >= 0)
            return true;
        if (!m_overlap && !(limit > 0))
            return false;
        return Value() < limit;
    }

private:
    double m_dot;
    bool m_overlap = false;
    mutable double m_size = -1;
};

// CornerSect with the normals u (prev's at its end) and v (next's at its start) given.
CSmartSect* CornerJoin(CSmartSect* next, double d, DVN_CornerType* corner, CSmartSect* prev, const double* un, const double* vn)
{
    double u[2] = {un[0], un[1]}, v[2] = {vn[0], vn[1]};
    CSmartSect* p1 = prev->offsetCopy;
    CSmartSect* p2 = next->offsetCopy;
    if (!p1 || !p2) {
        double e[2];
        EndPoint(prev, e);
        const double a[2] = {e[0] + d * u[0], e[1] + d * u[1]}, b[2] = {e[0] + d * v[0], e[1] + d * v[1]};
        return P2D_AbsDist(a, b) >= kJointClose ? RoundCornerArc(d, a, b) : nullptr;
    }
    double k = u[1] * v[0] - u[0] * v[1];
    Turn theta(u[0] * v[0] + u[1] * v[1]);
    if (theta.Zero())
        return nullptr;
    if (prev != next && (prev->IsSectArc() || next->IsSectArc()) && theta.Size() < kTangentTurn) {
        MeetTangent(p1, p2);
        return nullptr;
    }
    if (std::fabs(k) < kArcTurnRetry && prev->IsSectArc() && next->IsSectArc()) {
        prev->GetNormal(0.9, u);
        next->GetNormal(0.1, v);
        k = u[1] * v[0] - u[0] * v[1];
    }
    theta.SetOverlap(k < 0);
    const double limitAll = corner->sharpLimitAll * kDegToRad, limit0 = corner->sharpLimitType0 * kDegToRad;
    const bool round4 = corner->type == 4 && theta.Gap() && theta.Size() > kRoundTurn;
    if (!round4) {
        if (theta.Below(limitAll) || (corner->type == 0 && theta.Below(limit0)) || corner->type == 3) {
            if (MeetSharp(p1, p2, theta.Gap()))
                return nullptr;
        } else if (prev->IsSectLine() && next->IsSectLine() && corner->type == 1) {
            const double e = d * std::tan(theta.Value() / 4);
            double t1[2], t2[2], a[2], b[2];
            p1->GetTangent(1, t1);
            p2->GetTangent(0, t2);
            EndPoint(p1, a);
            StartPoint(p2, b);
            a[0] += e * t1[0];
            a[1] += e * t1[1];
            b[0] -= e * t2[0];
            b[1] -= e * t2[1];
            MoveTo(p1, 1, a);
            MoveTo(p2, 0, b);
            auto* bevel = new CSmartLine(a, b);
            return bevel;
        }
        if (theta.Below(kNoJoinTurn) && !WideGap(p1, p2, theta.Gap()))
            return nullptr;
    }
    double a[2], b[2];
    EndPoint(p1, a);
    StartPoint(p2, b);
    return RoundCornerArc(d, a, b);
}

// The unit normals of a section at its start and end (one for a line).
struct EndNormals {
    double start[2];
    double end[2];
};

EndNormals NormalsOf(CSmartSect* s)
{
    EndNormals n;
    s->GetNormal(0, n.start);
    if (s->IsSectLine()) {
        n.end[0] = n.start[0];
        n.end[1] = n.start[1];
    } else {
        s->GetNormal(1, n.end);
    }
    return n;
}

}  // namespace

CSmartArc* RoundCornerArc(double r, const double* a, const double* b)
{
    const double h = P2D_Dist(a, b) / 2;
    double u[2] = {b[0] - a[0], b[1] - a[1]};
    V2D_Unit(u, kUnitTol);
    const double c = h >= r ? 0.0 : std::sqrt(r * r - h * h);
    const double centre[2] = {(a[0] + b[0]) / 2 + c * u[1], (a[1] + b[1]) / 2 - c * u[0]};
    auto* arc = new CSmartArc;
    InitSmartArcByPoints(a, centre, arc, b);
    return arc;
}

CSmartSect* CornerSect(CSmartSect* next, double d, DVN_CornerType* corner, CSmartSect* prev)
{
    if (!next || !prev || !corner)
        return nullptr;
    double u[2], v[2];
    prev->GetNormal(1, u);
    next->GetNormal(0, v);
    return CornerJoin(next, d, corner, prev, u, v);
}

namespace smart {

void AppendOffsetChain(CSmartCurve& src, double d, DVN_CornerType& corner, bool closed, CSmartCurve& out)
{
    // One walk along the source: each section's copy is made, then the join of the corner
    // before it, whose copies are then both at hand (a corner changes only the two copies
    // it joins, so the copies further on may wait); the closing corner comes last, after
    // the first copy's other corner, as the copies of every corner are then final. Each
    // section's normals serve its copy and the corners at both its ends.
    // Joins go after the copy of the section before the corner; where that copy vanished,
    // after whatever this chain placed last, so the chain keeps its order.
    CSmartSect* after = out.tail;
    auto copy = [&](CSmartSect* s, const EndNormals& n) {
        CSmartSect* o = s->IsSectLine() ? static_cast<CSmartLine*>(s)->OffsetAlong(n.start, d) : s->Offset(d);
        s->offsetCopy = o;
        if (o) {
            o->DefineBox();
            out.AddSect(o);
        }
    };
    auto join = [&](CSmartSect* s, const EndNormals& sn, CSmartSect* n, const EndNormals& nn) {
        CSmartSect* j = CornerJoin(n, d, &corner, s, sn.end, nn.start);
        if (!j)
            return;
        j->index = n->index;
        j->source = n;
        j->DefineBox();
        out.InsertAfter(j, after);
        after = j;
    };
    CSmartSect* h = src.head;
    if (!h)
        return;
    const EndNormals first = NormalsOf(h);
    EndNormals cur = first;
    copy(h, first);
    for (CSmartSect* s = h; s->next; s = s->next) {
        CSmartSect* n = s->next;
        const EndNormals next = NormalsOf(n);
        copy(n, next);
        if (s->offsetCopy)
            after = s->offsetCopy;
        join(s, cur, n, next);
        cur = next;
    }
    if (src.tail->offsetCopy)
        after = src.tail->offsetCopy;
    if (closed)
        join(src.tail, cur, h, first);
}

}  // namespace smart

CSmartCurve* CSmartCurve::OffsetCurve(double d, DVN_CornerType& corner)
{
    if (!(std::fabs(d) >= kMinCurveOffset))
        return CopyMyself();
    const bool reversed = d < 0;
    if (reversed)
        Reverse();
    auto* out = new CSmartCurve;
    AppendOffsetChain(*this, std::fabs(d), corner, false, *out);
    out->DefineBox();
    out->AutoInters(0);
    out->AutoDepart(0);
    TrimGaps(*out);
    if (reversed) {
        Reverse();
        out->Reverse();
    }
    return out;
}

void CSmartCurve::AddEndSect(CSmartCurve* out, double d, int cap)
{
    if (!tail || !out)
        return;
    double p[2], n[2], t[2];
    tail->GetPoint(1, p);
    tail->GetNormal(1, n);
    tail->GetTangent(1, t);
    V2D_Unit(n, kUnitTol);
    V2D_Unit(t, kUnitTol);
    const double l[2] = {p[0] + d * n[0], p[1] + d * n[1]}, r[2] = {p[0] - d * n[0], p[1] - d * n[1]};
    std::vector<CSmartSect*> caps;
    if (cap == 0) {
        auto* arc = new CSmartArc;
        InitSmartArcByPoints(l, p, arc, r);
        caps.push_back(arc);
    } else if (cap == 1) {
        const double lf[2] = {l[0] + d * t[0], l[1] + d * t[1]}, rf[2] = {r[0] + d * t[0], r[1] + d * t[1]};
        caps.push_back(new CSmartLine(l, lf));
        caps.push_back(new CSmartLine(lf, rf));
        caps.push_back(new CSmartLine(rf, r));
    } else {
        caps.push_back(new CSmartLine(l, r));
    }
    for (CSmartSect* c : caps) {
        c->index = tail->index;
        c->source = tail;
        c->DefineBox();
        out->AddSect(c);
    }
}

CSmartLoop* CSmartCurve::ExpendCurve(double d, int cap, DVN_CornerType& corner)
{
    const double w = std::fabs(d);
    if (!(w >= kMinCurveOffset) || !head)
        return nullptr;
    CSmartLoop* chain = nullptr;
    if (IsClosed()) {
        CSmartLoop temp;
        temp.contour = this;
        temp.Area();
        temp.DefineBox();
        chain = temp.OffsetLoop(w, corner);
        temp.ReverseLoop(1);
        CSmartLoop* outer = temp.OffsetLoop(w, corner);
        temp.ReverseLoop(1);
        temp.contour = nullptr;
        CSmartLoop::AppendChain(chain, outer);
    } else {
        auto* band = new CSmartCurve;
        AppendOffsetChain(*this, w, corner, false, *band);
        AddEndSect(band, w, cap);
        Reverse();
        AppendOffsetChain(*this, w, corner, false, *band);
        AddEndSect(band, w, cap);
        Reverse();
        band->DefineBox();
        band->AutoInters(0);
        band->AutoDepart(0);
        chain = band->FormLoop();
        delete band;
    }
    std::vector<CSmartLoop*> loops;
    for (CSmartLoop* L = chain; L;) {
        CSmartLoop* n = L->next;
        L->next = L->prev = nullptr;
        L->ReverseLoop(1);
        loops.push_back(L);
        L = n;
    }
    // Ascending area, as the band's nesting below relies on that order.
    StableSortByArea(loops);
    std::vector<bool> taken;
    std::vector<CSmartLoop*> outers = NestBandLoops(loops, taken);
    std::vector<CSmartLoop*> holes;
    for (std::size_t j = 0; j < loops.size(); ++j)
        if (!taken[j] && loops[j]->area < 0)
            holes.push_back(loops[j]);
    EraseInsideHoles(holes, outers);
    for (std::size_t j = 0; j < loops.size(); ++j)
        if (!taken[j])
            delete loops[j];
    // Only the largest outer loop survives (the later one on a tie).
    CSmartLoop* best = nullptr;
    for (CSmartLoop* o : outers) {
        if (!best || o->area >= best->area) {
            delete best;
            best = o;
        } else {
            delete o;
        }
    }
    return best;
}

namespace smart {

std::vector<CSmartLoop*> NestBandLoops(const std::vector<CSmartLoop*>& loops, std::vector<bool>& taken)
{
    // Candidate outer loops (area >= 0, NaN too, as the area tests let it pass) against
    // candidate islands (area <= 0, NaN too), their boxes' pairs by outer, then island.
    std::vector<int> outerIds, islandIds;
    std::vector<std::array<double, 4>> outerBoxes, islandBoxes;
    for (std::size_t k = 0; k < loops.size(); ++k) {
        if (!(loops[k]->area < 0)) {
            outerIds.push_back(static_cast<int>(k));
            outerBoxes.push_back(LoopBox2(*loops[k]));
        }
        if (!(loops[k]->area > 0)) {
            islandIds.push_back(static_cast<int>(k));
            islandBoxes.push_back(LoopBox2(*loops[k]));
        }
    }
    const auto pairs = CrossBoxPairs(BoxPointers(outerBoxes), BoxPointers(islandBoxes), 0);
    taken.assign(loops.size(), false);
    std::vector<CSmartLoop*> outers;
    std::size_t p = 0;
    for (std::size_t a = 0; a < outerIds.size(); ++a) {
        const auto i = static_cast<std::size_t>(outerIds[a]);
        const std::size_t from = p;
        while (p < pairs.size() && pairs[p].first == static_cast<int>(a))
            ++p;
        if (taken[i])
            continue;
        CSmartLoop* o = loops[i];
        taken[i] = true;
        CSmartLoop* last = nullptr;
        for (std::size_t q = from; q < p; ++q) {
            const auto j = static_cast<std::size_t>(islandIds[static_cast<std::size_t>(pairs[q].second)]);
            if (!taken[j] && o->IsLoopOn(loops[j])) {
                AppendIsland(o, loops[j], last);
                taken[j] = true;
            }
        }
        outers.push_back(o);
    }
    return outers;
}

}  // namespace smart
