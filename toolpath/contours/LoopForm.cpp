// Loop forming: split curves walked back into closed loops by the leftmost branch.
//
// The walk asks at every step which sections start at the current point and which trace
// section closes the trace there. A plain scan of the curve and of the trace at every step
// makes the walk quadratic; the walk instead keeps one grid of all section start points
// (sections never move while they are walked; each cell keeps its starts' positions, so a
// query reads only the sections near it) with a state per section (still in the
// curve, in the trace, gone) and the sections' order: the candidates of a query are
// sorted by chain position (curve) or by trace position (trace), so the choices and their
// tie order are those of the plain scans.
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/contours/LoopChain.h"

#include "framework/numerak/BoxCellIndex.h"
#include "framework/numerak/Point2D.h"
#include "framework/numerak/QvnMath.h"
#include "toolpath/contours/SmartConst.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace smart;

namespace {

constexpr std::uint8_t kAtIntPoint = 0x01;  // the section starts at an intersection point

bool Marked(const CSmartSect* s) { return (s->mark & kAtIntPoint) != 0; }

bool InWidenedBox(const double* box, const double* p, double w)
{
    return p[0] >= box[0] - w && p[0] <= box[2] + w && p[1] >= box[1] - w && p[1] <= box[3] + w;
}

// s may continue at p: its box widened by boxTol holds p and its start lies nearer than
// startTol (P2D_AbsDist).
bool StartsAt(CSmartSect* s, const double* p, double boxTol, double startTol)
{
    double a[2];
    s->GetPoint(0, a);
    return InWidenedBox(s->box, p, boxTol) && P2D_AbsDist(a, p) < startTol;
}

// The choice among the candidates, offered in chain order: the largest signed turn from
// dir (left positive) wins, the first on a tie; with `unmarkedFirst` an unmarked candidate
// ends the choice at once.
class BranchChoice {
public:
    BranchChoice(const double* dir, bool unmarkedFirst) : m_dir(dir), m_unmarkedFirst(unmarkedFirst) {}
    // True when the choice is made.
    bool Offer(CSmartSect* s)
    {
        if (m_unmarkedFirst && !Marked(s)) {
            m_best = s;
            return true;
        }
        double t[2];
        s->GetTangent(0, t);
        double a = QVN_Math::ACos(m_dir[0] * t[0] + m_dir[1] * t[1]);
        if (m_dir[0] * t[1] - m_dir[1] * t[0] < 0)
            a = -a;
        if (a > m_turn) {
            m_turn = a;
            m_best = s;
        }
        return false;
    }
    CSmartSect* Best() const { return m_best; }

private:
    const double* m_dir;
    bool m_unmarkedFirst;
    double m_turn = kNoTurn;
    CSmartSect* m_best = nullptr;
};

CSmartSect* ScanForBranch(CSmartCurve& c, const double* p, const double* dir, double boxTol, double startTol,
                          bool unmarkedFirst)
{
    BranchChoice choice(dir, unmarkedFirst);
    for (CSmartSect* s = c.head; s; s = s->next)
        if (StartsAt(s, p, boxTol, startTol) && choice.Offer(s))
            break;
    return choice.Best();
}

// The walk of FormLoop (joinTol 0: the run of unmarked successors is taken along) and of
// FormIntLoop.
class LoopWalk {
public:
    LoopWalk(CSmartCurve& c, bool single, double closeTol, double joinTol);
    ~LoopWalk();
    LoopWalk(const LoopWalk&) = delete;
    LoopWalk& operator=(const LoopWalk&) = delete;
    // The closed curves in output order; false when a trace could not start (FormIntLoop).
    bool Run(std::vector<CSmartCurve*>& out);

private:
    // kFreed: deleted by the walk (its number is not given back).
    enum State : unsigned char { kInCurve, kInTrace, kGone, kFreed };

    // A section's id: the walk keeps it in the section's number, and gives every section
    // it does not delete its own number back at the end.
    int Id(CSmartSect* s) const
    {
        const int id = s->number;
        if (id < 0 || static_cast<std::size_t>(id) >= m_secs.size() || m_secs[static_cast<std::size_t>(id)] != s)
            throw std::out_of_range("section not in the walk");
        return id;
    }
    // Ids of the indexed starts within r of p in x and in y, for the state wanted: every
    // start nearer than r by either distance the walk measures (L-infinity, Euclidean).
    void Near(const double* p, double r, State want, std::vector<int>& ids);
    // The walk's direction: the tangent of a section at one of its ends, worked out when
    // a choice needs it (sections do not change while they are walked).
    struct Heading {
        CSmartSect* sect = nullptr;
        double t = 0;
        double v[2] = {1, 0};
        bool known = true;
        void From(CSmartSect* s, double at)
        {
            sect = s;
            t = at;
            known = false;
        }
        const double* Get()
        {
            if (!known) {
                sect->GetTangent(t, v);
                known = true;
            }
            return v;
        }
    };
    // The choice of BranchChoice among the sections that start at q. Its answer without
    // turns where turns do not matter: the first unmarked candidate when unmarked ones
    // win at once, and a lone candidate (every signed turn lies above kNoTurn).
    CSmartSect* Branch(const double* q, Heading& dir);
    void Take(CSmartSect* s);
    CSmartSect* Closure(const double* q, CSmartSect* last);
    void DropTrace();

    CSmartCurve& m_curve;
    bool m_single;
    double m_closeTol, m_joinTol;
    std::vector<CSmartSect*> m_secs;
    std::vector<int> m_numbers;  // the sections' own numbers, by id
    std::vector<State> m_state;
    std::vector<long long> m_seq;
    long long m_nextSeq = 0;
    numerak::BoxCellIndex m_grid;  // the sections' starts
    std::vector<std::array<double, 2>> m_starts;
    CSmartCurve* m_trace = nullptr;
    std::vector<int> m_ids;
    std::vector<CSmartSect*> m_candidates;  // Branch's sections that start at the point
};

LoopWalk::LoopWalk(CSmartCurve& c, bool single, double closeTol, double joinTol)
    : m_curve(c), m_single(single), m_closeTol(closeTol), m_joinTol(joinTol)
{
    const auto n = static_cast<std::size_t>(std::max(c.count, 0));
    m_starts.reserve(n);
    m_secs.reserve(n);
    m_numbers.reserve(n);
    for (CSmartSect* s = c.head; s; s = s->next) {
        m_numbers.push_back(s->number);
        s->number = static_cast<int>(m_secs.size());
        m_secs.push_back(s);
        double a[2];
        s->GetPoint(0, a);
        m_starts.push_back({a[0], a[1]});
    }
    m_state.assign(m_secs.size(), kInCurve);
    m_seq.assign(m_secs.size(), 0);
    // Starts that are not finite are visited by every query and never near anything.
    m_grid.Build(static_cast<int>(m_starts.size()), [&](int i, double* b) {
        const auto& a = m_starts[static_cast<std::size_t>(i)];
        b[0] = b[2] = a[0];
        b[1] = b[3] = a[1];
    });
}

LoopWalk::~LoopWalk()
{
    if (m_trace)
        for (CSmartSect* s = m_trace->head; s; s = s->next)
            m_state[static_cast<std::size_t>(Id(s))] = kFreed;
    delete m_trace;
    for (std::size_t i = 0; i < m_secs.size(); ++i)
        if (m_state[i] != kFreed)
            m_secs[i]->number = m_numbers[i];
}

void LoopWalk::Near(const double* p, double r, State want, std::vector<int>& ids)
{
    ids.clear();
    if (!(std::isfinite(p[0]) && std::isfinite(p[1])))
        return;
    m_grid.Visit(p[0] - r, p[1] - r, p[0] + r, p[1] + r, [&](int i) {
        const auto& a = m_starts[static_cast<std::size_t>(i)];
        if (std::fabs(a[0] - p[0]) <= r && std::fabs(a[1] - p[1]) <= r && m_state[static_cast<std::size_t>(i)] == want)
            ids.push_back(i);
    });
}

CSmartSect* LoopWalk::Branch(const double* q, Heading& dir)
{
    const double boxTol = m_single ? m_joinTol : kBranchBox, startTol = m_single ? m_joinTol : kBranchStart;
    Near(q, startTol, kInCurve, m_ids);
    std::sort(m_ids.begin(), m_ids.end());  // chain order
    m_candidates.clear();
    for (int i : m_ids) {
        CSmartSect* s = m_secs[static_cast<std::size_t>(i)];
        if (!StartsAt(s, q, boxTol, startTol))
            continue;
        if (!m_single && !Marked(s))
            return s;
        m_candidates.push_back(s);
    }
    if (m_candidates.size() < 2)
        return m_candidates.empty() ? nullptr : m_candidates.front();
    BranchChoice choice(dir.Get(), !m_single);
    for (CSmartSect* s : m_candidates)
        choice.Offer(s);
    return choice.Best();
}

void LoopWalk::Take(CSmartSect* s)
{
    m_curve.RemoveSect(s);
    if (!m_trace)
        m_trace = new CSmartCurve;
    m_trace->AddSect(s);
    const int id = Id(s);
    m_state[static_cast<std::size_t>(id)] = kInTrace;
    m_seq[static_cast<std::size_t>(id)] = m_nextSeq++;
}

// The first trace section (in trace order) that closes the trace at q.
CSmartSect* LoopWalk::Closure(const double* q, CSmartSect* last)
{
    Near(q, m_closeTol, kInTrace, m_ids);
    std::sort(m_ids.begin(), m_ids.end(), [&](int a, int b) { return m_seq[static_cast<std::size_t>(a)] < m_seq[static_cast<std::size_t>(b)]; });
    for (int i : m_ids) {
        CSmartSect* f = m_secs[static_cast<std::size_t>(i)];
        if (!InWidenedBox(f->box, q, kCloseTrace) || (f == last && f->IsSectLine()))
            continue;
        double a[2];
        f->GetPoint(0, a);
        if (P2D_Dist(a, q) < m_closeTol)
            return f;
    }
    return nullptr;
}

void LoopWalk::DropTrace()
{
    if (!m_trace)
        return;
    for (CSmartSect* s = m_trace->head; s; s = s->next)
        m_state[static_cast<std::size_t>(Id(s))] = kFreed;
    delete m_trace;
    m_trace = nullptr;
}

bool LoopWalk::Run(std::vector<CSmartCurve*>& out)
{
    double q[2] = {0, 0};
    Heading dir;
    bool fresh = true;  // step 2: a new trace starts at the curve's head
    while (true) {
        if (fresh) {
            if (!m_curve.head)
                break;
            m_curve.head->GetPoint(0, q);
            dir.From(m_curve.head, 0);
            fresh = false;
        }
        CSmartSect* s = Branch(q, dir);
        if (!s) {
            if (!m_trace || m_trace->count == 0) {
                if (m_single)
                    return false;
                // The head cannot even start a walk (a degenerate section, a box that does
                // not hold its start): it is dropped, so that the walk always advances.
                CSmartSect* h = m_curve.head;
                m_curve.RemoveSect(h);
                m_state[static_cast<std::size_t>(Id(h))] = kFreed;
                delete h;
                fresh = true;
                continue;
            }
            if (m_trace->count < 2) {
                DropTrace();
                fresh = true;
                continue;
            }
            CSmartSect* t = m_trace->tail;
            m_trace->RemoveSect(t);
            m_state[static_cast<std::size_t>(Id(t))] = kFreed;
            delete t;
            m_trace->tail->GetPoint(1, q);
            dir.From(m_trace->tail, 1);
            continue;
        }
        CSmartSect* following = s->next;
        Take(s);
        s->GetPoint(1, q);
        CSmartSect* last = s;
        if (!m_single)
            while (following && !Marked(following)) {
                double a[2];
                following->GetPoint(0, a);
                if (!(P2D_AbsDist(a, q) < kJoint))
                    break;
                CSmartSect* n = following->next;
                Take(following);
                following->GetPoint(1, q);
                last = following;
                following = n;
            }
        dir.From(last, 1);
        CSmartSect* f = Closure(q, last);
        if (!f)
            continue;
        auto* closed = new CSmartCurve;
        const bool whole = f == m_trace->head;
        for (CSmartSect* g = f; g;) {
            CSmartSect* n = g->next;
            m_trace->RemoveSect(g);
            closed->AddSect(g);
            m_state[static_cast<std::size_t>(Id(g))] = kGone;
            g = n;
        }
        out.push_back(closed);
        if (whole) {
            delete m_trace;
            m_trace = nullptr;
            fresh = true;
        } else {
            m_trace->tail->GetPoint(1, q);
            dir.From(m_trace->tail, 1);
        }
    }
    DropTrace();
    return true;
}

// Whether FormLoop's walk takes the curve whole as one loop, in chain order: the head
// starts the walk, no section starts at an intersection point, every section starts
// where the one before ends (so the walk runs along them without a choice) and the head
// closes the trace at the tail's end. An offset without crossings is such a curve, and
// the walk's index of every start would be built for nothing. The number of sections,
// or 0 when the walk would do otherwise. With `within`, the same walk tells whether every
// joint (the closing one too) closes within jointTol: the end equal to the next start or
// nearer than jointTol to it (set only when the number is not 0).
int OneClosedRun(CSmartCurve& c, double jointTol = 0, bool* within = nullptr)
{
    CSmartSect* h = c.head;
    if (!h || Marked(h))
        return 0;
    double q[2], a[2];
    h->GetPoint(0, a);
    if (!(std::isfinite(a[0]) && std::isfinite(a[1])) || !StartsAt(h, a, kBranchBox, kBranchStart))
        return 0;
    bool all = true;
    auto joint = [&] {
        if (within && all && !(q[0] == a[0] && q[1] == a[1]))
            all = P2D_Dist(q, a) < jointTol;
    };
    int n = 1;
    for (CSmartSect* s = h; s->next; s = s->next, ++n) {
        CSmartSect* x = s->next;
        s->GetPoint(1, q);
        x->GetPoint(0, a);
        // P2D_AbsDist(a, q) < kJoint, the walk's test, coordinate by coordinate.
        if (Marked(x) || !(std::fabs(a[0] - q[0]) < kJoint && std::fabs(a[1] - q[1]) < kJoint))
            return 0;
        joint();
    }
    c.tail->GetPoint(1, q);
    h->GetPoint(0, a);
    const bool closes = InWidenedBox(h->box, q, kCloseTrace) && !(h == c.tail && h->IsSectLine()) && P2D_Dist(a, q) < kCloseTrace;
    if (!closes)
        return 0;
    joint();
    if (within)
        *within = all;
    return n;
}

// The n sections of the curve moved, as they are linked, to a new curve.
CSmartCurve* TakeAll(CSmartCurve& c, int n)
{
    auto* out = new CSmartCurve;
    out->head = c.head;
    out->tail = c.tail;
    out->count = n;
    out->Edited();
    c.head = c.tail = nullptr;
    c.count = 0;
    c.Edited();
    return out;
}

// The walked curves as loops; `rebox` boxes every section anew (otherwise their boxes
// are current and only the curve's box is made).
CSmartLoop* LoopsOf(std::vector<CSmartCurve*>& curves, bool rebox)
{
    std::vector<CSmartLoop*> loops;
    for (CSmartCurve* c : curves) {
        auto* L = new CSmartLoop;
        L->contour = c;
        c->ConnectAllSect();
        if (rebox)
            c->DefineBox();
        else
            c->DefineBox(c->box, c->box + 2);
        L->Area();
        // The loop's box is the curve's, just made (what CSmartLoop::DefineBox would
        // gather once more from the sections).
        c->Edited();
        if (c->head) {
            L->box[0][0] = c->box[0];
            L->box[0][1] = c->box[1];
            L->box[1][0] = c->box[2];
            L->box[1][1] = c->box[3];
        }
        L->box[0][2] = L->box[1][2] = L->depth;
        if (std::fabs(L->area) < kMinLoopArea || !std::isfinite(L->area)) {
            delete L;
            continue;
        }
        loops.push_back(L);
    }
    for (std::size_t i = 0; i < loops.size(); ++i) {
        loops[i]->prev = i > 0 ? loops[i - 1] : nullptr;
        loops[i]->next = i + 1 < loops.size() ? loops[i + 1] : nullptr;
    }
    return loops.empty() ? nullptr : loops.front();
}

}  // namespace

CSmartSect* CSmartCurve::GetOptimalSect(const double* p, const double* dir, CSmartSect* hint)
{
    if (!head || !p || !dir)
        return nullptr;
    if (hint && !Marked(hint)) {
        double a[2];
        hint->GetPoint(0, a);
        if (P2D_Dist(a, p) < kJointClose)
            return hint;
    }
    return ScanForBranch(*this, p, dir, kBranchBox, kBranchStart, true);
}

CSmartSect* CSmartCurve::GetOptimalIntSect(const double* p, const double* dir, CSmartSect*, double tol)
{
    if (!head || !p || !dir)
        return nullptr;
    return ScanForBranch(*this, p, dir, tol, tol, false);
}

CSmartLoop* CSmartCurve::FormLoop()
{
    Edited();
    std::vector<CSmartCurve*> curves;
    if (const int n = OneClosedRun(*this))
        curves.push_back(TakeAll(*this, n));
    else
        LoopWalk(*this, false, kCloseTrace, 0).Run(curves);
    return LoopsOf(curves, true);
}

namespace smart {

int WholeClosedRun(CSmartCurve& c, double jointTol, bool* within) { return OneClosedRun(c, jointTol, within); }

CSmartLoop* FormLoopOfBoxed(CSmartCurve& c, int wholeRun)
{
    c.Edited();
    std::vector<CSmartCurve*> curves;
    if (const int n = wholeRun >= 0 ? wholeRun : OneClosedRun(c))
        curves.push_back(TakeAll(c, n));
    else
        LoopWalk(c, false, kCloseTrace, 0).Run(curves);
    return LoopsOf(curves, false);
}

}  // namespace smart

CSmartLoop* CSmartCurve::FormIntLoop(double closeTol, double joinTol)
{
    Edited();
    std::vector<CSmartCurve*> curves;
    if (!LoopWalk(*this, true, closeTol, joinTol).Run(curves)) {
        for (CSmartCurve* c : curves)
            delete c;
        return nullptr;
    }
    return LoopsOf(curves, true);
}
