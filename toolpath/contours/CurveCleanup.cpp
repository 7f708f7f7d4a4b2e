// Curve clean-up: tiny sections absorbed, collinear lines merged, arcs replaced by chords,
// and point strings fitted with lines and arcs.
#include "toolpath/contours/SmartCurve.h"

#include "framework/numerak/Line2D.h"
#include "framework/numerak/Point2D.h"
#include "toolpath/contours/SmartConst.h"

#include <array>
#include <cmath>
#include <vector>

using namespace smart;

namespace {

constexpr std::uint8_t kKeepLine = 0x20;  // LinearCurve leaves such a line alone

double BoxDiagonal(const CSmartSect* s)
{
    const double a[2] = {s->box[0], s->box[1]}, b[2] = {s->box[2], s->box[3]};
    return P2D_AbsDist(a, b);
}

}  // namespace

// A section is absorbed only with neighbours on both sides (across the closing joint of a
// closed curve), and never by a neighbour that is the only other section: trimming both
// ends of one line to the same point would leave nothing of it.
void CSmartCurve::RefineCurve()
{
    Edited();
    for (CSmartSect* s = head; s;) {
        CSmartSect* following = s->next;
        if (!(BoxDiagonal(s) < kTinySection)) {
            s = following;
            continue;
        }
        CSmartSect* p = s->prev;
        CSmartSect* q = s->next;
        if (!p || !q) {
            if (!IsClosed()) {
                s = following;
                continue;
            }
            p = p ? p : tail;
            q = q ? q : head;
        }
        if (p == s || q == s || p == q) {
            s = following;
            continue;
        }
        double a[2], b[2];
        s->GetPoint(0, a);
        s->GetPoint(1, b);
        if (q->IsSectLine() && p->IsSectLine()) {
            double m[2];
            s->GetPoint(0.5, m);
            q->TrimEnd(0, m, 1);
            p->TrimEnd(1, m, 1);
        } else if (q->IsSectLine()) {
            q->TrimEnd(0, a, 1);
        } else if (p->IsSectLine()) {
            p->TrimEnd(1, b, 1);
        } else {
            s = following;
            continue;
        }
        RemoveSect(s);
        delete s;
        s = following;
    }
}

void CSmartCurve::LinearCurve(double tol)
{
    Edited();
    for (CSmartSect* s = head; s && s->next; s = s->next) {
        CSmartSect* q = s->next;
        if (!s->IsSectLine() || !q->IsSectLine() || (s->mark & kKeepLine))
            continue;
        double u[2], v[2];
        s->GetTangent(0, u);
        q->GetTangent(0, v);
        if (!(u[0] * v[0] + u[1] * v[1] > kCollinearDot))
            continue;
        auto* l = static_cast<CSmartLine*>(s);
        auto* m = static_cast<CSmartLine*>(q);
        const double joint[3] = {l->end[0], l->end[1], 0}, a[3] = {l->start[0], l->start[1], 0},
                     b[3] = {m->end[0], m->end[1], 0};
        if (!(L3D_DistToPntEx(joint, a, b) < tol))
            continue;
        s->TrimEnd(1, m->end, 1);
        RemoveSect(q);
        delete q;
    }
}

void CSmartCurve::DiscreteCurve(double tol)
{
    Edited();
    CSmartSect* s = head;
    head = tail = nullptr;
    count = 0;
    std::vector<std::array<double, 2>> pts(kChordCapacity);
    auto* buf = reinterpret_cast<double(*)[2]>(pts.data());
    while (s) {
        CSmartSect* following = s->next;
        if (!s->IsSectArc()) {
            AddSect(s);
            s = following;
            continue;
        }
        const int n = DiscretizeArcSect(buf, kChordCapacity, tol, static_cast<CSmartArc*>(s));
        if (n > 0 && tail)
            tail->GetPoint(1, buf[0]);
        for (int i = 0; i < n; ++i)
            AddSect(new CSmartLine(buf[i], buf[i + 1]));
        delete s;
        s = following;
    }
    if (IsClosed()) {
        double a[2], b[2];
        head->GetPoint(0, a);
        tail->GetPoint(1, b);
        const double m[2] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
        head->TrimEnd(0, m, 1);
        tail->TrimEnd(1, m, 1);
    }
}

namespace {

// The circle of a trial arc, with the bounds that tell most points' test without hypot.
struct TrialCircle {
    ThreePointCircle circle;
    double passMax = 0;  // |sqrt - radius| up to this passes
};

// Slack per unit of (distance + radius + tolerance) between the test by the square root of
// the squared distance and the one by hypot: the two distances differ by a few units of
// rounding, this is some thousand times that; values within it of the bound go to hypot.
constexpr double kRingSlack = 1e-12;

// The fitting state of AddPointArray over the caller's arrays.
struct PointFit {
    double (*pts)[2];
    double (*mids)[2];
    int n;
    const double* tol;
    CSmartArc arc;  // the trial arc's angles, for its tangents
    // The run's points and midpoints before `known` lie within `worst` of the circle `ref`
    // (by the square root): a later trial circle within tol - worst of it holds them all.
    bool held = false;
    TrialCircle ref;
    double worst = 0;
    int known = 0;

    bool Trial(const double* a, const double* b, const double* c, TrialCircle& t) const
    {
        const std::optional<ThreePointCircle> circle = CircleThreePoints(a, b, c);
        if (!circle)
            return false;
        t.circle = *circle;
        t.passMax = tol[0] - kRingSlack * (2 * circle->radius + tol[0]);
        return true;
    }
    static double Offset(const TrialCircle& t, const double* p)
    {
        const double dx = p[0] - t.circle.centre[0], dy = p[1] - t.circle.centre[1];
        return std::fabs(std::sqrt(dx * dx + dy * dy) - t.circle.radius);
    }
    // |P2D_Dist(p, centre) - radius| <= tol[0] for p at Offset `off`: told by the square
    // root where it lies clear of the bound (the result is hypot's in every case).
    bool Within(const TrialCircle& t, const double* p, double off) const
    {
        if (off <= t.passMax)
            return true;
        if (off > tol[0] + kRingSlack * (2 * t.circle.radius + 2 * tol[0] + off))
            return false;
        return std::fabs(P2D_Dist(p, t.circle.centre) - t.circle.radius) <= tol[0];
    }
    // Largest of two offsets, NaN taken as the largest.
    static double Worse(double w, double off) { return std::isnan(w) || off <= w ? w : off; }
    // Every point and midpoint of the run s..e (but the trial's middle point) within tol of
    // t: from the run's reference circle when t lies close enough to it to hold the worst of
    // them, else one by one. The offsets d from a circle and d' from another at centres and
    // radii a distance D apart (|dx| + |dy| + |dr|) differ by at most D beside rounding, as
    // do the distances by hypot and by the square root; the slack covers the rounding.
    bool PointsHold(const TrialCircle& t, int s, int e)
    {
        if (e - s == 2)
            held = false;
        if (held) {
            for (; known < e; ++known) {
                if (known > s)
                    worst = Worse(worst, Offset(ref, pts[known]));
                if (mids)
                    worst = Worse(worst, Offset(ref, mids[known]));
            }
            const double apart = std::fabs(t.circle.centre[0] - ref.circle.centre[0]) +
                                 std::fabs(t.circle.centre[1] - ref.circle.centre[1]) +
                                 std::fabs(t.circle.radius - ref.circle.radius);
            const double slack = kRingSlack * (2 * t.circle.radius + 2 * ref.circle.radius + 4 * tol[0] + apart);
            if (worst + apart <= tol[0] - slack)
                return true;
        }
        double w = 0;
        for (int k = s + 1; k < e; ++k) {
            const double off = Offset(t, pts[k]);
            if (k != (s + e) / 2 && !Within(t, pts[k], off))
                return false;
            w = Worse(w, off);
        }
        if (mids)
            for (int k = s; k < e; ++k) {
                const double off = Offset(t, mids[k]);
                if (!Within(t, mids[k], off))
                    return false;
                w = Worse(w, off);
            }
        held = true;
        ref = t;
        worst = w;
        known = e;
        return true;
    }
    // Deletes point i (the later points and the later midpoints move down).
    void DeletePoint(int i)
    {
        for (int k = i; k < n; ++k) {
            pts[k][0] = pts[k + 1][0];
            pts[k][1] = pts[k + 1][1];
        }
        if (mids) {
            for (int k = i; k + 1 < n; ++k) {
                mids[k][0] = mids[k + 1][0];
                mids[k][1] = mids[k + 1][1];
            }
            mids[i - 1][0] = (pts[i - 1][0] + pts[i][0]) / 2;
            mids[i - 1][1] = (pts[i - 1][1] + pts[i][1]) / 2;
        }
        --n;
    }
    // The run s..e passes: the arc's tangent against a long chord, then every point and
    // chord midpoint of the run near the circle.
    bool Holds(const TrialCircle& t, int s, int e, double L1, double L2)
    {
        const double* a = pts[e - 2];
        const double* b = pts[e - 1];
        const double* c = pts[e];
        double tan[2], u[2];
        if (L2 > L1 && L2 > kFitTangentChord) {
            SetArcOnCircle(t.circle, pts[s], c, &arc);
            arc.GetTangent(1, tan);
            u[0] = (c[0] - b[0]) / L2;
            u[1] = (c[1] - b[1]) / L2;
            if (tan[0] * u[0] + tan[1] * u[1] < tol[1])
                return false;
        } else if (e - s == 2 && L1 > L2 && L1 > kFitTangentChord) {
            SetArcOnCircle(t.circle, pts[s], c, &arc);
            arc.GetTangent(0, tan);
            u[0] = (b[0] - a[0]) / L1;
            u[1] = (b[1] - a[1]) / L1;
            if (tan[0] * u[0] + tan[1] * u[1] < tol[1])
                return false;
        }
        return PointsHold(t, s, e);
    }
};

void AddLine(CSmartCurve& c, const double* a, const double* b) { c.AddSect(new CSmartLine(a, b)); }

// The arc of a run's last trial circle from a to b (SetSmartArcThreePoints' arc through the
// trial's three points).
void AddArc(CSmartCurve& c, const ThreePointCircle& circle, const double* a, const double* b)
{
    auto* arc = new CSmartArc;
    SetArcOnCircle(circle, a, b, arc);
    arc->DefineBox();
    c.AddSect(arc);
}

}  // namespace

int CSmartCurve::AddPointArray(double (*pts)[2], int n, const double* tol, double (*mids)[2])
{
    if (!pts || n <= 0 || !tol)
        return 0;
    if (n == 1) {
        AddLine(*this, pts[0], pts[1]);
        return 1;
    }
    PointFit fit{pts, mids, n, tol, {}, false, {}, 0, 0};
    int s = 0;
    bool broken = false;
    // The circle of the run's last trial that held: the run's arc when it ends (the trial
    // through s, (s + e) / 2 and e is the arc through the run's ends and middle point).
    TrialCircle last;
    // The chord e - 2..e - 1 when the step before measured it (hypot of the negated
    // difference is the same double).
    int chordAt = 0;
    double chord = 0;
    for (int e = 2; e <= fit.n;) {
        const double* a = pts[e - 2];
        const double* b = pts[e - 1];
        const double* c = pts[e];
        const double L1 = chordAt == e ? chord : P2D_Dist(b, a), L2 = P2D_Dist(b, c);
        chordAt = e + 1;
        chord = L2;
        const double prod = L1 * L2;
        const double cosb =
            prod > kFitTinyProduct ? ((b[0] - a[0]) * (b[0] - c[0]) + (b[1] - a[1]) * (b[1] - c[1])) / prod : prod;
        broken = cosb > kFitTurnCos || L1 > kFitLongChord || L2 > kFitLongChord;
        if (!broken) {
            TrialCircle circle;
            if (!fit.Trial(pts[s], pts[(s + e) / 2], pts[e], circle)) {
                if (e - s == 2) {
                    fit.DeletePoint(e - 1);
                    chordAt = 0;
                    continue;  // the same e with the new third point
                }
                broken = true;
            } else {
                broken = !fit.Holds(circle, s, e, L1, L2);
                if (!broken)
                    last = circle;
            }
        }
        if (broken) {
            if (e - s == 2)
                AddLine(*this, pts[s], pts[s + 1]);
            else
                AddArc(*this, last.circle, pts[s], pts[e - 1]);
            s = e - 1;
        }
        ++e;
    }
    if (!broken && fit.n - s > 2) {
        AddArc(*this, last.circle, pts[s], pts[fit.n]);
    } else {
        for (int k = s; k < fit.n; ++k)
            AddLine(*this, pts[k], pts[k + 1]);
    }
    return 1;
}
