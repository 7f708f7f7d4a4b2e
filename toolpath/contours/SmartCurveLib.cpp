#include "toolpath/contours/SmartCurveLib.h"

#include "framework/numerak/BoxCellIndex.h"
#include "framework/numerak/QvnMath.h"
#include "toolpath/contours/BoxPairs.h"
#include "toolpath/contours/SmartCurve.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr double kEndTol = 0.001;
constexpr double kClosedTol = 0.0001;
constexpr double kBoxTol = 0.0001;
constexpr double kSnapTol = 1e-6;
constexpr double kReverseDot = -0.99;
constexpr double kFarStart = 0.01;
constexpr double kRestDepth = 0.02;
constexpr double kConnectClosed = 0.01;
constexpr double kFlatSpan = 1e-6;
constexpr double kSameCrossing = 1e-6;

double Dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

void Ends(CSmartCurve* c, double* s, double* e)
{
    c->GetPoint(0, s);
    c->GetPoint(1, e);
}

bool Closed(CSmartCurve* c, double tol)
{
    double s[2], e[2];
    Ends(c, s, e);
    return Dist(s, e) < tol;
}

// Prepends s to c.
void AddFront(CSmartCurve* c, CSmartSect* s) { c->InsertAfter(s, nullptr); }

CSmartCurve* NewCurve(CSmartSect* s)
{
    auto* c = new CSmartCurve;
    c->AddSect(s);
    return c;
}

bool Overlap(const double* a, const double* b, double tol)
{
    return a[0] <= b[2] + tol && b[0] <= a[2] + tol && a[1] <= b[3] + tol && b[1] <= a[3] + tol;
}

// A margin for the grid searches that admits every pair Overlap(tol) admits: the grid's
// test adds and subtracts tol where Overlap only adds it, which may round differently by
// a few units in the last place of the largest coordinate. Pairs are then kept by Overlap.
double Wider(const std::vector<const double*>& boxes, double tol)
{
    double big = 0;
    for (const double* b : boxes)
        for (int k = 0; k < 4; ++k)
            if (std::isfinite(b[k]))
                big = std::max(big, std::fabs(b[k]));
    return 2 * tol + 1e-12 * (1 + big);
}

// The sections of c that `take` admits with their boxes and, in `owner`, k.
template <class Take>
void CollectSects(CSmartCurve& c, int k, Take&& take, std::vector<CSmartSect*>& sects, std::vector<const double*>& boxes,
                  std::vector<int>& owner)
{
    for (CSmartSect* x = c.head; x; x = x->next)
        if (take(x)) {
            sects.push_back(x);
            boxes.push_back(x->box);
            owner.push_back(k);
        }
}

// Pairs of sections of different curves of the chain from `head` on whose boxes overlap
// within tol (`take` admits the sections that can pair, `curvesMeet(c, d)` the pairs of
// curves), in the order of the plain scan: curve c before curve d, each pair of curves
// section by section of c, then of d.
template <class Take, class Meet>
std::vector<std::pair<CSmartSect*, CSmartSect*>> CurvePairSects(CSmartCurve* head, double tol, Take&& take,
                                                                Meet&& curvesMeet)
{
    std::vector<CSmartSect*> sects;
    std::vector<const double*> boxes;
    std::vector<int> owner;
    std::vector<CSmartCurve*> curves;
    for (CSmartCurve* c = head; c; c = c->next) {
        CollectSects(*c, static_cast<int>(curves.size()), take, sects, boxes, owner);
        curves.push_back(c);
    }
    std::vector<std::pair<int, int>> pairs;
    for (const auto& [i, j] : smart::SelfBoxPairs(boxes, Wider(boxes, tol), owner))
        if (Overlap(boxes[static_cast<std::size_t>(i)], boxes[static_cast<std::size_t>(j)], tol) &&
            curvesMeet(curves[static_cast<std::size_t>(owner[static_cast<std::size_t>(i)])],
                       curves[static_cast<std::size_t>(owner[static_cast<std::size_t>(j)])]))
            pairs.push_back({i, j});
    // By (i, j) the pairs run section by section of c; the plain scan takes each pair of
    // curves in turn, which a stable sort on the curves restores.
    std::stable_sort(pairs.begin(), pairs.end(), [&](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        const int ca = owner[static_cast<std::size_t>(a.first)], cb = owner[static_cast<std::size_t>(b.first)];
        if (ca != cb)
            return ca < cb;
        return owner[static_cast<std::size_t>(a.second)] < owner[static_cast<std::size_t>(b.second)];
    });
    std::vector<std::pair<CSmartSect*, CSmartSect*>> out;
    out.reserve(pairs.size());
    for (const auto& [i, j] : pairs)
        out.push_back({sects[static_cast<std::size_t>(i)], sects[static_cast<std::size_t>(j)]});
    return out;
}

// Intersection points of s and t added to both; true when any.
bool CrossSects(CSmartSect* s, CSmartSect* t)
{
    double x[2][2];
    const int k = SectSectIntersect(s, t, x);
    for (int i = 0; i < k; ++i) {
        s->AddIntPt(x[i]);
        t->AddIntPt(x[i]);
    }
    return k > 0;
}

// A fixed set of points, each with an id, in the uniform box grid: Near meets every point
// that may lie within kFarStart (the widest reach of the searches for curve ends) of a
// query. Points not finite are met by every query, as is every point by a query not
// finite.
class EndIndex {
public:
    void Add(const double* p, int id)
    {
        m_xy.push_back(p[0]), m_xy.push_back(p[1]);
        m_ids.push_back(id);
    }
    // After the last Add, before the first Near.
    void Build()
    {
        m_index.Build(static_cast<int>(m_ids.size()), [&](int i, double* b) {
            b[0] = b[2] = m_xy[2 * static_cast<std::size_t>(i)];
            b[1] = b[3] = m_xy[2 * static_cast<std::size_t>(i) + 1];
        });
    }
    // Calls f(id) for every point that may lie within kFarStart of p.
    template <class F>
    void Near(const double* p, F&& f) const
    {
        m_index.Visit(p[0] - kFarStart, p[1] - kFarStart, p[0] + kFarStart, p[1] + kFarStart,
                      [&](int i) { f(m_ids[static_cast<std::size_t>(i)]); });
    }

private:
    std::vector<double> m_xy;
    std::vector<int> m_ids;
    numerak::BoxCellIndex m_index;
};

// Points in square cells of side kFarStart, each with an id, for a set that grows while
// it is searched over an extent not known before (the ends met along one walk of
// FormLoop: a few points over the pool's whole extent, so a grid over that extent would
// cost its cells on every walk): the points within kFarStart of a query lie in its cell
// or the two rings around it (two, so that the rounding of x / side never loses a
// neighbour). Points too far out for a cell key are met by every query.
class EndCells {
public:
    void Add(const double* p, int id)
    {
        long long kx, ky;
        if (Key(p, kx, ky))
            m_cells[{kx, ky}].push_back(id);
        else
            m_loose.push_back(id);
    }
    // Calls f(id) for every point that may lie within kFarStart of p.
    template <class F>
    void Near(const double* p, F&& f) const
    {
        for (int id : m_loose)
            f(id);
        long long kx, ky;
        if (!Key(p, kx, ky)) {
            for (const auto& [key, ids] : m_cells)
                for (int id : ids)
                    f(id);
            return;
        }
        for (long long x = kx - 2; x <= kx + 2; ++x)
            for (long long y = ky - 2; y <= ky + 2; ++y) {
                const auto it = m_cells.find({x, y});
                if (it != m_cells.end())
                    for (int id : it->second)
                        f(id);
            }
    }

private:
    struct Hash {
        std::size_t operator()(const std::pair<long long, long long>& k) const
        {
            return std::hash<long long>()(k.first * 1000003LL ^ k.second);
        }
    };
    static bool Key(const double* p, long long& kx, long long& ky)
    {
        const double x = std::floor(p[0] / kFarStart), y = std::floor(p[1] / kFarStart);
        if (!(std::fabs(x) < 1e15 && std::fabs(y) < 1e15))
            return false;
        kx = static_cast<long long>(x);
        ky = static_cast<long long>(y);
        return true;
    }
    std::unordered_map<std::pair<long long, long long>, std::vector<int>, Hash> m_cells;
    std::vector<int> m_loose;
};

// GetOptimalCurve's rule for one curve in one try (reach, tangent parameter): whether c
// starts near p without turning back on dir, with its turn to the left.
bool OptimalTurn(CSmartCurve* c, const double* p, const double* dir, const double* tryRule, double& turn)
{
    if (!c->head)
        return false;
    double s[2], tan[2];
    c->head->GetPoint(0, s);
    if (!(Dist(s, p) < tryRule[0]))
        return false;
    c->head->GetTangent(tryRule[1], tan);
    const double dot = dir[0] * tan[0] + dir[1] * tan[1];
    if (dot < kReverseDot)
        return false;
    turn = QVN_Math::ACos(dot);
    if (dir[0] * tan[1] - dir[1] * tan[0] < 0)
        turn = -turn;
    return true;
}

// GetOptimalCurve's tries: the reach of a curve's start and where its tangent is taken.
constexpr double kOptimalTries[2][2] = {{kEndTol, 0.09}, {kFarStart, 0.03}};

// GetClosedCurve's rule for one curve.
bool EndsAt(CSmartCurve* c, const double* p, const double* dir)
{
    if (!c->tail)
        return false;
    double e[2], t[2];
    c->tail->GetPoint(1, e);
    c->tail->GetTangent(1, t);
    return Dist(e, p) < kSnapTol && dir[0] * t[0] + dir[1] * t[1] >= kReverseDot;
}

// The curves of a pool while FormLoop takes them out, with their starts and ends in
// cells: GetOptimalCurve and GetClosedCurve over the curves still in the pool, found in
// the cells instead of along the whole pool, with the same answers (the pool's order
// decides ties as it does there).
class PoolIndex {
public:
    explicit PoolIndex(CSmartCurve* head)
    {
        for (CSmartCurve* c = head; c; c = c->next) {
            const int id = static_cast<int>(m_curves.size());
            m_curves.push_back(c);
            m_in.push_back(true);
            m_place[c] = id;
            double p[2];
            if (c->head) {
                c->head->GetPoint(0, p);
                m_starts.Add(p, id);
            }
            if (c->tail) {
                c->tail->GetPoint(1, p);
                m_ends.Add(p, id);
            }
        }
        m_starts.Build();
        m_ends.Build();
    }
    void Taken(CSmartCurve* c)
    {
        const auto it = m_place.find(c);
        if (it != m_place.end())
            m_in[static_cast<std::size_t>(it->second)] = false;
    }
    CSmartCurve* Optimal(const double* p, const double* dir) const
    {
        for (const auto& rule : kOptimalTries) {
            int best = -1;
            double score = -6;
            m_starts.Near(p, [&](int id) {
                double turn = 0;
                if (m_in[static_cast<std::size_t>(id)] && OptimalTurn(m_curves[static_cast<std::size_t>(id)], p, dir, rule, turn) &&
                    (turn > score || (turn == score && best >= 0 && id < best))) {
                    score = turn;
                    best = id;
                }
            });
            if (best >= 0)
                return m_curves[static_cast<std::size_t>(best)];
        }
        return nullptr;
    }
    CSmartCurve* Closing(const double* p, const double* dir) const
    {
        int first = -1;
        m_ends.Near(p, [&](int id) {
            if (m_in[static_cast<std::size_t>(id)] && (first < 0 || id < first) && EndsAt(m_curves[static_cast<std::size_t>(id)], p, dir))
                first = id;
        });
        return first >= 0 ? m_curves[static_cast<std::size_t>(first)] : nullptr;
    }

private:
    std::vector<CSmartCurve*> m_curves;
    std::vector<bool> m_in;
    std::unordered_map<const CSmartCurve*, int> m_place;
    EndIndex m_starts, m_ends;
};

// The sections of a curve being walked that carry the end flag 0x08, in chain order,
// with their end points in cells: the first of them ending within kSnapTol of a point.
class FlaggedEnds {
public:
    // Flagged sections of c, appended to the walked curve, after those held.
    void Append(CSmartCurve* c)
    {
        for (CSmartSect* s = c->head; s; s = s->next)
            if (s->mark & 0x08) {
                double e[2];
                s->GetPoint(1, e);
                m_cells.Add(e, static_cast<int>(m_entries.size()));
                m_entries.push_back({m_sects.size(), s});
                m_sects.push_back(s);
            }
    }
    // The first held section ending within kSnapTol of q, with its place; null when none.
    CSmartSect* First(const double* q, std::size_t& place) const
    {
        std::size_t best = m_sects.size();
        m_cells.Near(q, [&](int id) {
            const Entry& en = m_entries[static_cast<std::size_t>(id)];
            // An entry of a place cut off (and maybe filled again) is stale.
            if (en.place < best && en.place < m_sects.size() && m_sects[en.place] == en.sect) {
                double e[2];
                en.sect->GetPoint(1, e);
                if (Dist(e, q) < kSnapTol)
                    best = en.place;
            }
        });
        place = best;
        return best < m_sects.size() ? m_sects[best] : nullptr;
    }
    // The walked curve now ends at the section at `place`.
    void Keep(std::size_t place) { m_sects.resize(place + 1); }

private:
    struct Entry {
        std::size_t place;
        CSmartSect* sect;
    };
    std::vector<CSmartSect*> m_sects;
    std::vector<Entry> m_entries;
    EndCells m_cells;
};

CSmartLoop* LoopOf(CSmartCurve* c)
{
    auto* L = new CSmartLoop;
    c->next = nullptr;
    delete L->UpdateSect(c);
    c->ConnectAllSect();
    L->Area();
    L->DefineBox();
    L->box[0][2] = L->box[1][2] = L->depth;
    return L;
}

// Crossings of the line y = v (axis 1) or x = v (axis 0) with c; false when undecided.
bool AxisCrossings(CSmartCurve* c, const double* p, int axis, std::vector<double>& xs)
{
    const int other = 1 - axis;
    const double v = p[axis];
    double a[2], b[2];
    a[axis] = b[axis] = v;
    a[other] = c->box[other] - 1;
    b[other] = c->box[other + 2] + 1;
    xs.clear();
    for (CSmartSect* s = c->head; s; s = s->next) {
        if (!(v >= s->box[axis] && v <= s->box[axis + 2]))
            continue;
        if (s->box[axis + 2] - s->box[axis] < kFlatSpan)
            return false;
        CSmartLine probe(a, b);
        double x[2][2];
        const int k = SectSectIntersect(&probe, s, x);
        for (int i = 0; i < k; ++i) {
            bool seen = false;
            for (double q : xs)
                seen = seen || std::fabs(q - x[i][other]) < kSameCrossing;
            if (!seen)
                xs.push_back(x[i][other]);
        }
    }
    return true;
}

}  // namespace

CSmartCurveLib::~CSmartCurveLib() { DeleteAllCurves(); }

void CSmartCurveLib::DeleteAllCurves()
{
    while (head) {
        CSmartCurve* n = head->next;
        delete head;
        head = n;
    }
    tail = nullptr;
    count = 0;
}

CSmartCurve* CSmartCurveLib::RemoveAll()
{
    CSmartCurve* c = head;
    head = tail = nullptr;
    count = 0;
    return c;
}

void CSmartCurveLib::AddCurves(CSmartCurve* chain)
{
    for (CSmartCurve* c = chain; c; c = c->next) {
        (tail ? tail->next : head) = c;
        tail = c;
        ++count;
        if (!c->next)
            break;
    }
}

void CSmartCurveLib::RemoveCurve(CSmartCurve* c)
{
    if (!c)
        return;
    CSmartCurve* before = nullptr;
    for (CSmartCurve* q = head; q; before = q, q = q->next)
        if (q == c) {
            (before ? before->next : head) = c->next;
            if (tail == c)
                tail = before;
            --count;
            break;
        }
    c->next = nullptr;
}

void CSmartCurveLib::DeleteCurve(CSmartCurve* c)
{
    RemoveCurve(c);
    delete c;
}

void CSmartCurveLib::AppendSect(CSmartSect* s, int mode)
{
    if (!s)
        return;
    double S[2], E[2];
    s->GetPoint(0, S);
    s->GetPoint(1, E);
    CSmartCurve* grown = nullptr;
    bool front = false;
    if (mode == -1 || mode == 1 || mode == 2)
        for (CSmartCurve* c = head; c && !grown; c = c->next) {
            double cs[2], ce[2];
            Ends(c, cs, ce);
            if ((mode == -1 || mode == 1) && Dist(cs, E) < kEndTol) {
                AddFront(c, s);
                grown = c;
                front = true;
            } else if ((mode == -1 || mode == 2) && Dist(ce, S) < kEndTol) {
                c->AddSect(s);
                grown = c;
            }
        }
    if (!grown) {
        AddCurves(NewCurve(s));
        return;
    }
    if (mode == -1)
        JoinFollower(grown, front, S, E, kEndTol, head, false);
}

void CSmartCurveLib::AppendSectEx(CSmartSect* s, double tol)
{
    if (!s)
        return;
    double S[2], E[2];
    s->GetPoint(0, S);
    s->GetPoint(1, E);
    CSmartCurve* grown = nullptr;
    bool front = false;
    for (CSmartCurve* c = head; c && !grown; c = c->next) {
        if (Closed(c, kClosedTol))
            continue;
        double cs[2], ce[2];
        Ends(c, cs, ce);
        const double d1 = Dist(S, ce), d2 = Dist(E, cs);
        if (d2 < d1 && d2 < tol) {
            AddFront(c, s);
            grown = c;
            front = true;
        } else if (d1 < d2 && d1 < tol) {
            c->AddSect(s);
            grown = c;
        }
    }
    if (!grown) {
        AddCurves(NewCurve(s));
        return;
    }
    JoinFollower(grown, front, S, E, tol, grown->next, true);
}

void CSmartCurveLib::JoinFollower(CSmartCurve* grown, bool front, const double* S, const double* E, double tol,
                                  CSmartCurve* from, bool skipClosed)
{
    for (CSmartCurve* c = from; c; c = c->next) {
        if (c == grown || (skipClosed && Closed(c, kClosedTol)))
            continue;
        double cs[2], ce[2];
        Ends(c, cs, ce);
        if (front && Dist(ce, S) < tol) {
            RemoveCurve(grown);
            c->AddCurve(grown);
            return;
        }
        if (!front && Dist(cs, E) < tol) {
            RemoveCurve(c);
            grown->AddCurve(c);
            return;
        }
    }
}

void CSmartCurveLib::ConnectCurve(double tol)
{
    if (count < 2)
        return;
    CSmartCurveLib work;
    for (CSmartCurve* c = head; c;) {
        CSmartCurve* n = c->next;
        if (!c->IsClosed()) {
            RemoveCurve(c);
            work.AddCurves(c);
        }
        c = n;
    }
    while (work.head) {
        CSmartCurve* c = work.head;
        work.RemoveCurve(c);
        for (;;) {
            double cs[2], ce[2];
            Ends(c, cs, ce);
            double ds = 1000000, de = 1000000;
            CSmartCurve *toStart = nullptr, *toEnd = nullptr;
            for (CSmartCurve* d = work.head; d; d = d->next) {
                double s[2], e[2];
                Ends(d, s, e);
                if (Dist(s, ce) < ds)
                    ds = Dist(s, ce), toStart = d;
                if (Dist(e, cs) < de)
                    de = Dist(e, cs), toEnd = d;
            }
            if (de < ds && de < tol) {
                toEnd->AddCurve(c);
                if (toEnd->IsClosed()) {
                    work.RemoveCurve(toEnd);
                    AddCurves(toEnd);
                }
                break;
            }
            if (ds < de && ds < tol) {
                work.RemoveCurve(toStart);
                c->AddCurve(toStart);
                continue;
            }
            AddCurves(c);
            break;
        }
    }
}

void CSmartCurveLib::ConnectSingleCurve(double tol)
{
    for (CSmartCurve* c = head; c; c = c->next) {
        for (bool joined = true; joined;) {
            joined = false;
            double cs[2], ce[2];
            Ends(c, cs, ce);
            for (CSmartCurve* d = c->next; d; d = d->next) {
                double s[2], e[2];
                Ends(d, s, e);
                int how = -1;
                if (Dist(s, ce) < tol)
                    how = 0;
                else if (Dist(e, ce) < tol)
                    how = 1;
                else if (Dist(s, cs) < tol)
                    how = 2;
                else if (Dist(e, cs) < tol)
                    how = 3;
                if (how < 0)
                    continue;
                RemoveCurve(d);
                if (how == 1 || how == 3)
                    d->Reverse();
                if (how >= 2)
                    c->Reverse();
                c->AddCurve(d);
                joined = true;
                break;
            }
        }
    }
    for (CSmartCurve* c = head; c; c = c->next)
        if (Closed(c, kConnectClosed))
            c->ConnectAllSect();
}

CSmartCurve* CSmartCurveLib::GetClosedCurve(const double* p, const double* dir)
{
    for (CSmartCurve* c = head; c; c = c->next)
        if (EndsAt(c, p, dir))
            return c;
    return nullptr;
}

CSmartCurve* CSmartCurveLib::GetOptimalCurve(const double* p, const double* dir)
{
    for (const auto& rule : kOptimalTries) {
        CSmartCurve* best = nullptr;
        double score = -6;
        for (CSmartCurve* c = head; c; c = c->next) {
            double turn = 0;
            if (OptimalTurn(c, p, dir, rule, turn) && turn > score) {
                score = turn;
                best = c;
            }
        }
        if (best)
            return best;
    }
    return nullptr;
}

CSmartLoop* CSmartCurveLib::FormLoop(CSmartCurveLib* rest)
{
    CSmartLoop *first = nullptr, *last = nullptr;
    auto keep = [&](CSmartCurve* c) {
        CSmartLoop* L = LoopOf(c);
        (last ? last->next : first) = L;
        if (last)
            L->prev = last;
        last = L;
    };
    // Curves handed back to this pool are added when the walk is done (walked again,
    // they would be handed back again without end).
    CSmartCurveLib back;
    CSmartCurveLib* sink = rest == this ? &back : rest;
    auto reject = [&](CSmartCurve* c) {
        if (sink) {
            c->depth = kRestDepth;
            sink->AddCurves(c);
        } else {
            delete c;
        }
    };
    // The curves still in the pool, searched through cells: the pool only shrinks here.
    PoolIndex pool(head);
    auto take = [&](CSmartCurve* c) {
        RemoveCurve(c);
        pool.Taken(c);
    };
    while (head) {
        CSmartCurve* c = head;
        take(c);
        if (!c->head) {
            delete c;
            continue;
        }
        double cs[2], ce[2], t[2];
        Ends(c, cs, ce);
        c->head->GetTangent(0, t);
        if (!(Dist(cs, ce) < kEndTol) && !pool.Closing(cs, t)) {
            reject(c);
            continue;
        }
        double q[2] = {ce[0], ce[1]}, dir[2];
        c->tail->GetTangent(1, dir);
        c->tail->mark |= 0x08;
        FlaggedEnds flagged;
        flagged.Append(c);
        for (int guard = 0; guard < 1000000; ++guard) {
            Ends(c, cs, ce);
            if (Dist(cs, ce) < kEndTol)
                break;
            CSmartCurve* o = pool.Optimal(q, dir);
            if (!o)
                break;
            take(o);
            o->tail->GetPoint(1, q);
            o->tail->GetTangent(1, dir);
            o->tail->mark |= 0x08;
            std::size_t place = 0;
            if (CSmartSect* b = flagged.First(q, place)) {
                // The sections after b close o into a loop; c ends at b.
                while (b->next) {
                    CSmartSect* s = b->next;
                    c->RemoveSect(s);
                    o->AddSect(s);
                }
                flagged.Keep(place);
                keep(o);
                b->GetPoint(1, q);
                b->GetTangent(1, dir);
            } else {
                flagged.Append(o);
                c->AddCurve(o);
            }
        }
        Ends(c, cs, ce);
        if (Dist(cs, ce) < kEndTol)
            keep(c);
        else
            reject(c);
    }
    AddCurves(back.RemoveAll());
    return first;
}

int CSmartCurveLib::CurveCurveIntEx(CSmartCurve& a, CSmartCurve& b)
{
    std::vector<CSmartSect*> sa, sb;
    std::vector<const double*> ba, bb;
    std::vector<int> owner;
    auto all = [](CSmartSect*) { return true; };
    CollectSects(a, 0, all, sa, ba, owner);
    CollectSects(b, 1, all, sb, bb, owner);
    std::vector<const double*> both(ba);
    both.insert(both.end(), bb.begin(), bb.end());
    int any = 0;
    // Pairs by a's sections, then b's: the order of the plain scan.
    for (const auto& [i, j] : smart::CrossBoxPairs(ba, bb, Wider(both, kBoxTol)))
        if (Overlap(ba[static_cast<std::size_t>(i)], bb[static_cast<std::size_t>(j)], kBoxTol) &&
            CrossSects(sa[static_cast<std::size_t>(i)], sb[static_cast<std::size_t>(j)]))
            any = 1;
    return any;
}

namespace {

void ClearMarks(CSmartCurve* c)
{
    for (CSmartSect* s = c->head; s; s = s->next) {
        s->mark = 0;
        if (s->points)
            s->points->ClearAll();
    }
}

bool HasPoints(CSmartCurve* c)
{
    for (CSmartSect* s = c->head; s; s = s->next)
        if (s->points && s->points->count > 0)
            return true;
    return false;
}

}  // namespace

int CSmartCurveLib::AutoInteDepart()
{
    for (CSmartCurve* c = head; c; c = c->next) {
        ClearMarks(c);
        c->AutoInters();
        c->DefineBox();
    }
    // CurveCurveIntEx of every pair of curves, c before d, through one search.
    for (const auto& [s, t] : CurvePairSects(
             head, kBoxTol, [](CSmartSect*) { return true; }, [](CSmartCurve*, CSmartCurve*) { return true; }))
        CrossSects(s, t);
    CSmartCurve* chain = RemoveAll();
    while (chain) {
        CSmartCurve* c = chain;
        chain = c->next;
        c->next = nullptr;
        if (!HasPoints(c)) {
            AddCurves(c);
            continue;
        }
        AddCurves(c->BreakCurve());
        delete c;
    }
    return 1;
}

CSmartLoop* CSmartCurveLib::ClipAllCurve(CSmartCurveLib* rest)
{
    for (CSmartCurve* c = head; c; c = c->next)
        ClearMarks(c);
    // Crossings of the sections of every two curves whose boxes meet, cutting sections
    // (index -1) left out.
    for (const auto& [s, t] : CurvePairSects(
             head, kBoxTol, [](CSmartSect* x) { return x->index != -1; },
             [](CSmartCurve* c, CSmartCurve* d) { return Overlap(c->box, d->box, 0); }))
        CrossSects(s, t);
    // Every curve cut into pieces; a piece is tested against the other curves whose box
    // holds its middle, found through a grid of the curves' boxes.
    struct Piece {
        CSmartCurve* p;
        int owner;
        bool drop;
        double m[4];  // the middle, twice: a box of no size
    };
    std::vector<Piece> pieces;
    std::vector<CSmartCurve*> curves;
    std::vector<const double*> curveBoxes;
    for (CSmartCurve* c = head; c; c = c->next) {
        for (CSmartCurve* p = c->BreakCurve(); p;) {
            CSmartCurve* next = p->next;
            p->next = nullptr;
            Piece k{p, static_cast<int>(curves.size()), Closed(p, kClosedTol), {0, 0, 0, 0}};
            for (CSmartSect* s = p->head; s && !k.drop; s = s->next)
                k.drop = s->index == -1;
            if (!k.drop) {
                p->GetPoint(0.5, k.m);
                k.m[2] = k.m[0];
                k.m[3] = k.m[1];
                p->DefineBox();
            }
            pieces.push_back(k);
            p = next;
        }
        curves.push_back(c);
        curveBoxes.push_back(c->box);
    }
    std::vector<const double*> middles;
    for (const Piece& k : pieces)
        middles.push_back(k.m);
    for (const auto& [i, j] : smart::CrossBoxPairs(middles, curveBoxes, 0)) {
        Piece& k = pieces[static_cast<std::size_t>(i)];
        CSmartCurve* o = curves[static_cast<std::size_t>(j)];
        const double* m = k.m;
        if (k.drop || j == k.owner || !(m[0] >= o->box[0] && m[0] <= o->box[2] && m[1] >= o->box[1] && m[1] <= o->box[3]))
            continue;
        k.drop = PointInCurve(m, o) == 1 || PieceCrossesCut(k.p, o) == 0;
    }
    CSmartCurveLib work;
    for (const Piece& k : pieces) {
        if (k.drop)
            delete k.p;
        else
            work.AddCurves(k.p);
    }
    return work.FormLoop(rest);
}

int CSmartCurveLib::IsPointOn(const double* p)
{
    for (CSmartCurve* c = head; c; c = c->next) {
        if (!c->state)
            continue;
        if (!(p[0] >= c->box[0] && p[0] <= c->box[2] && p[1] >= c->box[1] && p[1] <= c->box[3]))
            continue;
        if (PointInCurve(p, c) == 1)
            return 1;
    }
    return 0;
}

int PointInCurve(const double* p, CSmartCurve* c)
{
    if (!c || !c->head)
        return 0;
    if (c->count == 1) {
        if (!c->head->IsSectArc())
            return 0;
        auto* a = static_cast<CSmartArc*>(c->head);
        const double d = Dist(p, a->centre);
        return d < a->radius ? 1 : d == a->radius ? 2 : 0;
    }
    std::vector<double> xs;
    for (int axis : {1, 0}) {
        if (!AxisCrossings(c, p, axis, xs))
            continue;
        const int other = 1 - axis;
        if (xs.empty()) {
            if (axis == 1)
                return 0;
            continue;
        }
        if (xs.size() != 2)
            continue;
        const double lo = std::min(xs[0], xs[1]), hi = std::max(xs[0], xs[1]);
        if (p[other] > lo && p[other] < hi)
            return 1;
        return p[other] == lo || p[other] == hi ? 2 : 0;
    }
    return c->IsPointOn(p);
}

int PieceCrossesCut(CSmartCurve* p, CSmartCurve* c)
{
    for (CSmartSect* s = p->head; s; s = s->next) {
        const double lo = s == p->head ? 0.001 : 0, hi = s == p->tail ? 0.999 : 1;
        for (CSmartSect* t = c->head; t; t = t->next) {
            if (t->index != -1 || !Overlap(s->box, t->box, 0))
                continue;
            double x[2][2];
            const int k = SectSectIntersect(s, t, x);
            for (int i = 0; i < k; ++i) {
                const double u = s->GetParam(x[i]);
                if (u >= lo && u <= hi)
                    return 0;
            }
        }
    }
    return 1;
}
