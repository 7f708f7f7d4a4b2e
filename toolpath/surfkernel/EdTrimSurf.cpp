#include "toolpath/surfkernel/EdTrimSurf.h"

#include "framework/numerak/Box2D.h"
#include "framework/numerak/BoxCellCover.h"
#include "framework/numerak/Bsrf.h"
#include "framework/numerak/Line2D.h"
#include "framework/numerak/QvnMath.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "toolpath/surfkernel/BoxSweep.h"
#include "toolpath/surfkernel/ChordThinning.h"
#include "toolpath/surfkernel/EdTrimBound.h"
#include "toolpath/surfkernel/EdTrimLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr double kPeriodMatch = 1e-6;    // a periodic range that is the UV box's
constexpr double kSurfBoxGrow = 1e-12;
constexpr double kCloseTolNurbs = 0.02, kCloseTolPlain = 0.01;
constexpr double kXyzMeetTol = 0.02;     // ends that meet in 3D
constexpr double kPretreatTol = 0.08;    // ends that meet in (u, v), as the rebuild snaps them
constexpr double kFormTol = 1e-8;        // ends that continue a path
constexpr double kLoopAreaMin = 1e-10;   // a formed loop without area is dropped
constexpr double kBuildAreaMin = 1e-12;
constexpr double kUnitTol = 1e-6;
constexpr double kSeamStep = 0.0001;     // pieces split at a seam end just beyond it
constexpr double kCurveCloseTol = 0.001; // a polyline ending this near its start closes
constexpr double kSimplifyTol = 1e-6;
constexpr double kSnapTol = 1e-5;
constexpr double kNoTurn = -6.0;         // below every turn angle
constexpr double kPointInBoxGrow = 1e-6; // CEdTrimLoop::IsPointIn's margin around a loop's box
constexpr size_t kFewHoles = 16;         // holes placed without the box sweep

double Dist2(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }
double Dist3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The end direction of a bound: unit vector from its second-last to its last point.
void EndOf(CEdTrimBound* b, double* e, double* d)
{
    b->GetTangent(1, e, d);
}

// Turn angle from dir into the bound's first segment, positive to the left.
double TurnAngle(CEdTrimBound* c, const double* dir)
{
    double d[2] = {c->Point(1)[0] - c->Point(0)[0], c->Point(1)[1] - c->Point(0)[1]};
    V2D_Unit(d, kUnitTol);
    double a = QVN_Math::ACos(dir[0] * d[0] + dir[1] * d[1]);
    if (!(dir[0] * d[1] - dir[1] * d[0] > 0.0)) a = -a;
    return a;
}

// Slots of bound ids: equal ids share a slot, and each bound knows the slot of its
// negated id (its reversed twin), -1 when no bound has it. Ids in a range of a few
// times their count (as BreakAllBound numbers them) go through a table, others
// through a sort.
class IdSlots {
public:
    explicit IdSlots(const std::vector<int>& ids)
    {
        const size_t n = ids.size();
        slot_.resize(n);
        twin_.assign(n, -1);
        if (n == 0) return;
        const auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
        const std::int64_t minId = *lo, range = static_cast<std::int64_t>(*hi) - minId + 1;
        if (range <= 4 * static_cast<std::int64_t>(n) + 64) {
            std::vector<int> table(static_cast<size_t>(range), -1);
            for (size_t i = 0; i < n; ++i) {
                int& s = table[static_cast<size_t>(ids[i] - minId)];
                if (s < 0) s = count_++;
                slot_[i] = s;
            }
            for (size_t i = 0; i < n; ++i) {
                const std::int64_t t = -static_cast<std::int64_t>(ids[i]) - minId;
                if (t >= 0 && t < range) twin_[i] = table[static_cast<size_t>(t)];
            }
            return;
        }
        std::vector<std::pair<std::int64_t, int>> byId(n);
        for (size_t i = 0; i < n; ++i) byId[i] = {ids[i], static_cast<int>(i)};
        std::sort(byId.begin(), byId.end());
        for (size_t k = 0; k < n; ++k) {
            if (k > 0 && byId[k].first != byId[k - 1].first) ++count_;
            slot_[byId[k].second] = count_;
        }
        ++count_;
        for (size_t i = 0; i < n; ++i) {
            auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<std::int64_t, int>{-std::int64_t{ids[i]}, -1});
            if (it != byId.end() && it->first == -std::int64_t{ids[i]}) twin_[i] = slot_[it->second];
        }
    }
    int Count() const { return count_; }
    int Slot(size_t i) const { return slot_[i]; }
    int TwinSlot(size_t i) const { return twin_[i]; }

private:
    std::vector<int> slot_, twin_;
    int count_ = 0;
};

// A new loop of bounds out of any chain, in order (ConnectBound, area), put at the
// front of result; 0 when it has no area (deleted with its bounds).
int LoopOfBounds(CEdTrimLoop*& result, const std::vector<CEdTrimBound*>& bounds);

// Chain bookkeeping of FormLoop, by chain position: each bound's ends and end
// directions, its state and whether it is still in the chain, the bounds starting
// within tol of its end (in chain order), and per id the number of bounds on the
// path, so that each step of a path looks only at the bounds starting at its end
// (the plain FindNextBound walks the whole chain at every step). Every bound is read
// once, and every array but the followers' list (room for two per bound, grown only
// where more meet) is made at its final size: a call on a long chain is dominated by
// first touches of memory, and growing arrays touch theirs twice.
class LoopWalk {
public:
    LoopWalk(CEdTrimBound* chain, double tol)
    {
        CEdTrimBound* prev = nullptr;
        for (CEdTrimBound* b = chain; b; prev = b, b = b->next) {
            b->prev = prev;
            bounds_.push_back(b);
        }
        const size_t n = bounds_.size();
        nodes_.resize(n);
        ends_.resize(n);
        std::vector<int> ids(n);
        std::vector<char> hasStart(n, 0), hasEnd(n, 0);
        for (size_t i = 0; i < n; ++i) {
            // The bounds lie scattered on the heap: the loads of those a few steps on
            // are started early, their points later still, so that the misses overlap.
            if (i + 16 < n) __builtin_prefetch(bounds_[i + 16]);
            if (i + 8 < n) __builtin_prefetch(bounds_[i + 8]->pts);
            CEdTrimBound* b = bounds_[i];
            ids[i] = b->id;
            Node& node = nodes_[i];
            if (b->pts == nullptr || b->nLast < 1) {
                b->state = BND_DEAD;  // it can continue no path
                node.state = BND_DEAD;
                continue;
            }
            node.state = b->state;
            Ends& e = ends_[i];
            e.start[0] = b->Point(0)[0], e.start[1] = b->Point(0)[1];
            node.first[0] = b->Point(1)[0] - e.start[0], node.first[1] = b->Point(1)[1] - e.start[1];
            V2D_Unit(node.first, kUnitTol);
            EndOf(b, e.end, e.endDir);
            hasStart[i] = std::isfinite(e.start[0]) && std::isfinite(e.start[1]);
            hasEnd[i] = b->state != BND_DEAD && std::isfinite(e.end[0]) && std::isfinite(e.end[1]);
        }
        const IdSlots slots(ids);
        std::vector<int> members(static_cast<size_t>(slots.Count()), 0);
        for (size_t i = 0; i < n; ++i) ++members[slots.Slot(i)];
        std::vector<int> onlyMember(static_cast<size_t>(slots.Count()), -1);
        pathCount_.assign(static_cast<size_t>(slots.Count()), 0);
        for (size_t i = 0; i < n; ++i) {
            Node& node = nodes_[i];
            node.slot = slots.Slot(i);
            node.twinSlot = slots.TwinSlot(i);
            node.own = members[node.slot] == 1;
            if (node.own) onlyMember[node.slot] = static_cast<int>(i);
        }
        for (Node& node : nodes_)
            if (node.twinSlot >= 0) node.twin = onlyMember[node.twinSlot];
        // Bounds handed in on a path: the first FreePath sets them free.
        for (size_t i = 0; i < n; ++i)
            if (nodes_[i].state == BND_IN_PATH) {
                PathCount(static_cast<int>(i), 1);
                onPath_.push_back(static_cast<int>(i));
            }
        FindFollowers(hasStart, hasEnd, tol);
    }

    CEdTrimBound* Bound(int i) const { return bounds_[i]; }
    // The first bound still in the chain (-1 when none); chain order is index order.
    int Head()
    {
        while (head_ < static_cast<int>(bounds_.size()) && !nodes_[head_].inChain) ++head_;
        return head_ < static_cast<int>(bounds_.size()) ? head_ : -1;
    }
    int State(int i) const { return nodes_[i].state; }
    const double* Start(int i) const { return ends_[i].start; }
    void End(int i, double* e, double* d) const
    {
        e[0] = ends_[i].end[0], e[1] = ends_[i].end[1];
        d[0] = ends_[i].endDir[0], d[1] = ends_[i].endDir[1];
    }

    void SetState(int i, int state)
    {
        if (nodes_[i].state == BND_IN_PATH && nodes_[i].inChain) PathCount(i, -1);
        if (state == BND_IN_PATH && nodes_[i].inChain) {
            PathCount(i, 1);
            onPath_.push_back(i);
        }
        nodes_[i].state = state;  // the bound itself learns it when it leaves the chain
    }

    // Every bound of the chain that is on a path goes back to free.
    void FreePath()
    {
        for (int i : onPath_)
            if (nodes_[i].inChain && nodes_[i].state == BND_IN_PATH) SetState(i, BND_FREE);
        onPath_.clear();
    }

    // The bound leaves the chain (it is in a loop now, or deleted) with its state.
    void Forget(int i)
    {
        if (!nodes_[i].inChain) return;
        bounds_[i]->state = nodes_[i].state;
        if (nodes_[i].state == BND_IN_PATH) PathCount(i, -1);
        nodes_[i].inChain = false;
        nodes_[i].pathPos = -1;
    }

    // The bounds still in the chain, linked again in chain order; their head. The
    // walk leaves the chain's links alone while bounds leave it.
    CEdTrimBound* Remaining() const
    {
        CEdTrimBound *head = nullptr, *tail = nullptr;
        for (size_t i = 0; i < bounds_.size(); ++i)
            if (nodes_[i].inChain) {
                bounds_[i]->prev = tail;
                AppendChain(head, tail, bounds_[i]);
            }
        return head;
    }

    void SetPathPos(int i, int pos) { nodes_[i].pathPos = pos; }

    // The first path position up to top whose bound starts within tol of the end of
    // bound at; -1 when none.
    int FirstOnPath(int at, int top) const
    {
        int best = -1;
        for (std::uint32_t k = nextFrom_[at]; k < nextFrom_[at + 1]; ++k) {
            const int pos = nodes_[nextList_[k]].pathPos;
            if (pos >= 0 && pos <= top && (best < 0 || pos < best)) best = pos;
        }
        return best;
    }

    // FindNextBound from the end of bound from among the bounds starting within tol
    // of it, in chain order; -1 when none.
    int Next(int from)
    {
        const double* dir = ends_[from].endDir;
        int best = -1;
        double bestTurn = kNoTurn;
        for (std::uint32_t k = nextFrom_[from]; k < nextFrom_[from + 1]; ++k) {
            const int i = nextList_[k];
            const Node& c = nodes_[i];
            if (!c.inChain || c.state != BND_FREE) continue;
            if (c.own ? c.twinsOnPath > 0 : c.twinSlot >= 0 && pathCount_[c.twinSlot] > 0) continue;
            double a = QVN_Math::ACos(dir[0] * c.first[0] + dir[1] * c.first[1]);
            if (!(dir[0] * c.first[1] - dir[1] * c.first[0] > 0.0)) a = -a;
            if (a > bestTurn) bestTurn = a, best = i;
        }
        if (best >= 0) SetState(best, BND_IN_PATH);
        return best;
    }

private:
    // A path always goes on from a bound's end, so the bounds starting within tol of
    // each end are found once here, through a grid of the starts, and each bound's
    // followers put into chain order. Points with a coordinate not finite are within
    // tol of nothing.
    void FindFollowers(const std::vector<char>& hasStart, const std::vector<char>& hasEnd, double tol)
    {
        const size_t n = ends_.size();
        nextFrom_.assign(n + 1, 0);
        nextList_.clear();
        if (!(tol > 0.0)) return;
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (size_t i = 0; i < n; ++i)
            if (hasStart[i])
                for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], ends_[i].start[k]), hi[k] = std::max(hi[k], ends_[i].start[k]);
        const numerak::BoxCellCover grid =
            numerak::BoxCellCover::WithSide(lo, hi, 2 * tol, 2.0 * static_cast<double>(n) + 16, false);
        numerak::BoxCellListsOf<std::uint32_t> starts;
        starts.FillCells(grid, n, [&](size_t i, auto&& f) {
            if (hasStart[i]) f(grid.CellX(ends_[i].start[0]), grid.CellY(ends_[i].start[1]));
        });
        nextList_.reserve(2 * n);
        for (size_t i = 0; i < n; ++i) {
            nextFrom_[i] = static_cast<std::uint32_t>(nextList_.size());
            if (!hasEnd[i]) continue;
            const double* p = ends_[i].end;
            grid.ForNear(p[0], p[1], tol, [&](int ix, int iy) {
                starts.ForCell(grid.CellIndex(ix, iy), [&](int j) {
                    if (Dist2(ends_[static_cast<size_t>(j)].start, p) < tol) nextList_.push_back(j);
                });
            });
            if (nextList_.size() - nextFrom_[i] > 1) std::sort(nextList_.begin() + nextFrom_[i], nextList_.end());
        }
        nextFrom_[n] = static_cast<std::uint32_t>(nextList_.size());
    }

    // What a step of the walk reads of a candidate, in one place.
    struct Node {
        double first[2] = {0.0, 0.0};  // unit direction of the first segment
        int state = BND_DEAD;
        int pathPos = -1;
        int slot = -1, twinSlot = -1;  // slots of the bound's id and of its negation
        int twinsOnPath = 0;           // bounds of the negated id on the path, kept when own
        int twin = -1;                 // the one bound of the negated id, -1 when none or several
        bool own = false;              // the only bound of its id
        bool inChain = true;
    };
    struct Ends {
        double start[2] = {0.0, 0.0}, end[2] = {0.0, 0.0}, endDir[2] = {0.0, 0.0};
    };

    // Bound i enters (delta 1) or leaves (-1) the path. The count of its id goes in
    // the id's slot; a bound alone with the negated id (its twin, as a rule) also
    // keeps it, so that a step asks the candidate itself, which it reads anyway.
    void PathCount(int i, int delta)
    {
        pathCount_[nodes_[i].slot] += delta;
        if (nodes_[i].twin >= 0) nodes_[nodes_[i].twin].twinsOnPath += delta;
    }

    std::vector<CEdTrimBound*> bounds_;  // chain order
    std::vector<Node> nodes_;
    std::vector<Ends> ends_;
    std::vector<int> pathCount_;         // per id slot, bounds on the path
    std::vector<std::uint32_t> nextFrom_;  // nextList_[nextFrom_[i] .. nextFrom_[i + 1]) follow bound i
    std::vector<int> nextList_;
    std::vector<int> onPath_;
    int head_ = 0;
};

// The box in which CEdTrimLoop::IsPointIn may find a point inside the loop, less its
// margin: the stored box, or the box of the loop's points that adding an island
// computes.
BOX2<double> InsideBox(const CEdTrimLoop& loop)
{
    BOX2<double> box = loop.uvBox;
    for (const CEdTrimBound* b = loop.boundHead; b; b = b->next)
        if (b->pts)
            for (int k = 0; k <= b->nLast; ++k) box.Extend(b->Point(k));
    return box;
}

// Pairs (point, outer loop), sorted, of every outer loop that may hold the point as
// CEdTrimLoop::IsPointIn sees it, by a box sweep over the loops' InsideBox grown
// beyond IsPointIn's margin: among them every loop that can answer inside. Loops of
// different owners clip a point differently; then, and for a few points, each loop is
// read once and paired with the points that IsPointIn's own box test lets in on the
// loop's box as it stands (stored set): a loop whose box an island recomputes later
// must then be tried again for the later points.
std::vector<std::pair<int, int>> OutersAround(const std::vector<CEdTrimLoop*>& outers,
                                              const std::vector<std::array<double, 2>>& points, bool& stored)
{
    std::vector<std::pair<int, int>> out;
    stored = false;
    if (outers.empty() || points.empty()) return out;
    CEdTrimSurf* owner = outers[0]->owner;
    // A few points are cheaper tested against every loop's box than sorted into a
    // sweep over boxes of every loop's points.
    if (points.size() <= kFewHoles ||
        !std::all_of(outers.begin(), outers.end(), [&](const CEdTrimLoop* l) { return l->owner == owner; })) {
        stored = true;
        for (size_t o = 0; o < outers.size(); ++o) {
            const CEdTrimLoop& loop = *outers[o];
            for (size_t h = 0; h < points.size(); ++h) {
                double p[2] = {points[h][0], points[h][1]};
                if (loop.owner) loop.owner->ClipToPeriodic(p);
                if (BOX2D_IsPtIn(loop.uvBox, p, kPointInBoxGrow))
                    out.emplace_back(static_cast<int>(h), static_cast<int>(o));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    double reach = 0.0;  // largest coordinate, for a margin above any rounding
    std::vector<BOX2<double>> boxes;
    std::vector<int> boxLoop;
    for (size_t o = 0; o < outers.size(); ++o) {
        const BOX2<double> box = InsideBox(*outers[o]);
        if (!box.IsValid() || !boxsweep::Finite(box)) continue;  // IsPointIn holds no point in it
        reach = std::max({reach, std::fabs(box.xmin), std::fabs(box.xmax), std::fabs(box.ymin), std::fabs(box.ymax)});
        boxes.push_back(box);
        boxLoop.push_back(static_cast<int>(o));
    }
    std::vector<BOX2<double>> at;
    std::vector<int> atPoint;
    for (size_t h = 0; h < points.size(); ++h) {
        double p[2] = {points[h][0], points[h][1]};
        if (owner) owner->ClipToPeriodic(p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
        reach = std::max({reach, std::fabs(p[0]), std::fabs(p[1])});
        at.emplace_back(p[0], p[1], p[0], p[1]);
        atPoint.push_back(static_cast<int>(h));
    }
    const double margin = 2 * kPointInBoxGrow + 1e-12 * reach;
    boxsweep::Pairs(at, boxes, margin, [&](int i, int j) { out.emplace_back(atPoint[i], boxLoop[j]); });
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

CEdTrimBound* UnlinkBound(CEdTrimBound* head, CEdTrimBound* bound)
{
    if (bound == nullptr) return head;
    const bool inChain = bound == head || bound->prev != nullptr;
    if (inChain) {
        if (bound == head) head = bound->next;
        if (bound->prev) bound->prev->next = bound->next;
        if (bound->next) bound->next->prev = bound->prev;
    }
    bound->next = bound->prev = nullptr;
    return head;
}

CEdTrimSurf::CEdTrimSurf() { uvBox.InitEmpty(); }

CEdTrimSurf::~CEdTrimSurf() { DeleteAllCurve(); }

void CEdTrimSurf::ClearResult()
{
    DeleteChain(resultHead);
    DeleteChain(curveHead);
    curveTail = nullptr;
}

int CEdTrimSurf::DeleteAllCurve()
{
    DeleteChain(curveHead);
    curveTail = nullptr;
    DeleteChain(loopHead);
    loopTail = nullptr;
    DeleteChain(resultHead);
    surf = nullptr;
    return 1;
}

bool CEdTrimSurf::Params(_param& U, _param& V)
{
    if (surf == nullptr || surf->m_pSurface == nullptr) return false;
    return BSRF_GetParam(surf->m_pSurface, QVN_Math::GetTol(), QVN_Math::GetAng(), &U, &V) == 1;
}

int CEdTrimSurf::InitSurfBound(CGeTrimSurf* surface)
{
    DeleteAllCurve();
    surf = surface;
    uPeriodic = vPeriodic = 0;
    if (surface == nullptr || surface->m_pSurface == nullptr) return 0;
    int index = 0;
    for (CGeTrimLoop* g : surface->m_listLoop) {
        auto* loop = new CEdTrimLoop;
        if (g)
            for (CGeTrimBnd* gb : g->m_listBnd) {
                auto* b = new CEdTrimBound;
                b->Create(gb);
                b->loopIndex = index;
                loop->AddBound(b);
            }
        AddLoop(loop);
        ++index;
    }
    surface->GetUVBox(&uvBox);
    _param U, V;
    if (!Params(U, V)) return 1;
    uPeriodic = U.closure == 2 && std::fabs((U.end - U.start) - (uvBox.xmax - uvBox.xmin)) < kPeriodMatch ? 1 : 0;
    vPeriodic = V.closure == 2 && std::fabs((V.end - V.start) - (uvBox.ymax - uvBox.ymin)) < kPeriodMatch ? 1 : 0;
    return 1;
}

int CEdTrimSurf::AddLoop(CEdTrimLoop* loop)
{
    if (loop == nullptr) return 0;
    loop->ConnectBound();
    loop->area = loop->CalcLoopArea();
    loop->owner = this;
    AppendChain(loopHead, loopTail, loop);
    return 1;
}

int CEdTrimSurf::AddCurve(CEdTrimBound* bound)
{
    if (bound == nullptr) return 0;
    bound->prev = curveTail;
    AppendChain(curveHead, curveTail, bound);
    return 1;
}

int CEdTrimSurf::AddIntBounds(CEdTrimBound* chain)
{
    if (chain == nullptr) return 0;
    int id = curveTail ? curveTail->id : 0;
    for (CEdTrimBound* b = chain; b;) {
        CEdTrimBound* n = b->next;
        b->id = ++id;
        AddCurve(b);
        b = n;
    }
    return 1;
}

int CEdTrimSurf::AddCurve(double (*pts)[2], int n)
{
    if (pts == nullptr || n <= 1) return 0;
    _param U, V;
    if (!Params(U, V)) return 0;
    const _param* param[2] = {&U, &V};
    bool periodic[2] = {U.closure == 2, V.closure == 2};
    int start = 0;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c)
            if (periodic[c]) pts[i][c] = QVN_Math::ClampPeriodic(param[c]->start, param[c]->end, pts[i][c]);
        for (int c = 0; c < 2 && i > 0; ++c) {
            if (!periodic[c]) continue;
            const double lo = param[c]->start, hi = param[c]->end, period = std::fabs(hi - lo);
            const double d = pts[i - 1][c] - pts[i][c];
            if (d > period / 2 || d < -period / 2) {
                // The polyline passes the seam: this piece ends just beyond it, the next
                // starts just before it on the other side.
                const bool toStart = d > period / 2;
                const double keep = pts[i][c];
                pts[i][c] = toStart ? hi + kSeamStep : lo - kSeamStep;
                AddCurve(pts, n, start, i, true);
                pts[i - 1][c] = toStart ? lo - kSeamStep : hi + kSeamStep;
                pts[i][c] = keep;
                start = i - 1;
            }
        }
        if (i == n - 1 && Dist2(pts[i], pts[0]) < kCurveCloseTol) pts[i][0] = pts[0][0], pts[i][1] = pts[0][1];
    }
    AddCurve(pts, n, start, n - 1, true);
    return 1;
}

void CEdTrimSurf::AddCurve(double (*pts)[2], int total, int from, int to, bool simplify)
{
    if (pts == nullptr || from < 0 || from >= to || to > total - 1) return;
    std::vector<int> kept;
    if (simplify) {
        kept = ThinChords(&pts[from][0], to - from + 1, 2, ChordThinRule{kSimplifyTol, 0.0});
    } else {
        for (int i = 0; i <= to - from; ++i) kept.push_back(i);
    }
    if (kept.size() < 2) return;
    auto* b = new CEdTrimBound;
    b->pts = new double[3 * kept.size()];
    b->nLast = static_cast<int>(kept.size()) - 1;
    for (size_t k = 0; k < kept.size(); ++k) {
        b->pts[3 * k] = pts[from + kept[k]][0];
        b->pts[3 * k + 1] = pts[from + kept[k]][1];
        b->pts[3 * k + 2] = static_cast<double>(k);
    }
    b->kind = BND_CURVE;
    b->CalcBox();
    AddCurve(b);
}

int CEdTrimSurf::ClipToPeriodic(double* uv)
{
    if (uPeriodic) uv[0] = QVN_Math::ClampPeriodic(uvBox.xmin, uvBox.xmax, uv[0]);
    if (vPeriodic) uv[1] = QVN_Math::ClampPeriodic(uvBox.ymin, uvBox.ymax, uv[1]);
    return 1;
}

int CEdTrimSurf::IsPointIn(const double* uv)
{
    _param U, V;
    if (loopHead == nullptr || !Params(U, V)) return 1;
    double p[2] = {uv[0], uv[1]};
    if (uPeriodic) p[0] = QVN_Math::ClampPeriodic(U.start, U.end, p[0]);
    if (vPeriodic) p[1] = QVN_Math::ClampPeriodic(V.start, V.end, p[1]);
    if (!BOX2D_IsPtIn(uvBox, p, kSurfBoxGrow)) return 1;
    const int outer = loopHead->IsPointIn(p);
    if (outer != 0) return outer;
    for (CEdTrimLoop* hole = loopHead->next; hole; hole = hole->next) {
        const int r = hole->IsPointIn(p);
        if (r == 2) return 2;
        if (r == 0) return 1;
    }
    return 0;
}

int CEdTrimSurf::AutoIntersect(bool forceBoth)
{
    std::vector<CEdTrimBound*> own, curves;
    for (CEdTrimLoop* l = loopHead; l; l = l->next)
        for (CEdTrimBound* b = l->boundHead; b; b = b->next) {
            b->ClearIntPoint();
            b->CalcBox();
            own.push_back(b);
        }
    for (CEdTrimBound* c = curveHead; c; c = c->next) {
        if (c->kind != BND_EXTENDED) c->ClearIntPoint();
        c->CalcBox();
        curves.push_back(c);
    }
    const auto boxes = [](const std::vector<CEdTrimBound*>& v) {
        std::vector<BOX2<double>> out;
        out.reserve(v.size());
        for (CEdTrimBound* b : v) out.push_back(b->uvBox);
        return out;
    };
    const std::vector<BOX2<double>> ownBoxes = boxes(own), curveBoxes = boxes(curves);
    // Only bounds whose boxes meet can cross; the pairs come in chain order so that
    // each crossing list is built as the plain double loop would build it.
    std::vector<std::pair<int, int>> pairs;
    boxsweep::Pairs(ownBoxes, curveBoxes, 1e-8, [&](int i, int j) { pairs.push_back({i, j}); });
    std::sort(pairs.begin(), pairs.end());
    for (auto [i, j] : pairs) own[i]->BoundBoundInt(curves[j], forceBoth);
    pairs.clear();
    boxsweep::GridSelfPairs(curveBoxes, 1e-8, [&](int i, int j) { pairs.push_back({i, j}); });
    std::sort(pairs.begin(), pairs.end());
    for (auto [i, j] : pairs) curves[i]->BoundBoundInt(curves[j], forceBoth);
    return 1;
}

double CEdTrimSurf::GetMinCloseTol()
{
    return surf != nullptr && surf->m_pSurface != nullptr ? kCloseTolNurbs : kCloseTolPlain;
}

void CEdTrimSurf::ExtendIntBound()
{
    if (curveHead == nullptr) return;
    AutoIntersect(false);
    PretreatBnd(curveHead, GetMinCloseTol());
    for (CEdTrimBound* c = curveHead; c; c = c->next) {
        bool start = false, end = false;
        c->GetExTendFlag(start, end, this);
        c->ClearIntPoint();
        if (start && end)
            c->ExtendBoundBoth(this);
        else if (start)
            c->ExtendBoundBegin(this);
        else if (end)
            c->ExtendBoundEnd(this);
    }
    AutoIntersect(true);
    for (CEdTrimBound* c = curveHead; c; c = c->next) c->TrimIntBound();
}

CEdTrimBound* CEdTrimSurf::BreakAllBound()
{
    CEdTrimBound *head = nullptr, *tail = nullptr;
    int id = 0;
    const auto append = [&](CEdTrimBound* b) {
        b->state = BND_FREE;
        b->prev = tail;
        AppendChain(head, tail, b);
    };
    for (CEdTrimLoop* l = loopHead; l; l = l->next)
        for (CEdTrimBound* b = l->boundHead; b; b = b->next)
            for (CEdTrimBound* piece = b->BreakBound(true); piece;) {
                CEdTrimBound* n = piece->next;
                piece->id = ++id;
                append(piece);
                piece = n;
            }
    for (CEdTrimBound* c = curveHead; c; c = c->next)
        for (CEdTrimBound* piece = c->BreakBound(true); piece;) {
            CEdTrimBound* n = piece->next;
            piece->id = ++id;
            append(piece);
            if (CEdTrimBound* twin = piece->CopyMyself()) {
                twin->ReverseDirect();
                twin->id = -piece->id;
                append(twin);
            }
            piece = n;
        }
    return head;
}

void CEdTrimSurf::PretreatBnd(CEdTrimBound* chain, double tol)
{
    if (chain == nullptr || surf == nullptr) return;
    // Ends in the cells of a grid over them (end k of bound i as 2 i + k): only ends
    // within tol of each other can be snapped. An end moves only onto another end, so
    // the grid's rectangle holds the ends as they move.
    std::vector<CEdTrimBound*> bounds;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (CEdTrimBound* b = chain; b; b = b->next) {
        bounds.push_back(b);
        if (b->pts == nullptr || b->nLast < 1) continue;
        for (const double* p : {b->Point(0), b->Point(b->nLast)})
            for (int k = 0; k < 2; ++k)
                if (std::isfinite(p[k])) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    const double reach = tol > 1e-12 ? tol : 1e-12;
    numerak::BoxCellCover grid = numerak::BoxCellCover::WithSide(lo, hi, 2 * reach, 2.0 * static_cast<double>(bounds.size()) + 16);
    const auto endPoint = [&](int id) {
        CEdTrimBound* b = bounds[static_cast<size_t>(id >> 1)];
        return (id & 1) ? b->Point(b->nLast) : b->Point(0);
    };
    for (size_t i = 0; i < bounds.size(); ++i) {
        CEdTrimBound* b = bounds[i];
        if (b->pts == nullptr || b->nLast < 1) continue;
        for (int atEnd = 0; atEnd < 2; ++atEnd) {
            const double* p = atEnd ? b->Point(b->nLast) : b->Point(0);
            grid.InsertPoint(static_cast<int>(2 * i) + atEnd, p[0], p[1]);
        }
    }
    // f(id) for the ends in the cells near p.
    const auto near = [&](const double* p, double within, auto&& f) {
        grid.ForNear(p[0], p[1], within, [&](int ix, int iy) {
            for (int id : grid.Cell(ix, iy)) f(id);
        });
    };
    const auto move = [&](int i, int atEnd, const double* to) {
        CEdTrimBound* b = bounds[static_cast<size_t>(i)];
        const double* p = atEnd ? b->Point(b->nLast) : b->Point(0);
        grid.RemoveBox(2 * i + atEnd, p[0], p[1], p[0], p[1]);
        if (atEnd)
            b->SetEndPoint(to[0], to[1]);
        else
            b->SetStartPoint(to[0], to[1]);
        grid.InsertPoint(2 * i + atEnd, to[0], to[1]);
    };
    // An end already joined (within the walk's tolerance) to another bound stays
    // where it is unless it is already at the target: moving it would open a joint
    // the walk needs, as on a loop's short edges below the 3D tolerance, whose two
    // ends would otherwise be snapped together. A bound's own twin does not count.
    const auto mayMove = [&](CEdTrimBound* c, int atEnd, const double* target) {
        const double* p = atEnd ? c->Point(c->nLast) : c->Point(0);
        if (Dist2(p, target) < kFormTol) return true;
        bool joined = false;
        near(p, kFormTol, [&](int id) {
            const CEdTrimBound* e = bounds[static_cast<size_t>(id >> 1)];
            if (e == c || e->id == -c->id) return;
            joined |= Dist2(p, endPoint(id)) < kFormTol;
        });
        return !joined;
    };
    const auto world = [&](const double* uv, double* xyz) {
        if (!surf->GetPoint(uv[0], uv[1], xyz)) xyz[0] = xyz[1] = xyz[2] = 0.0;
    };
    std::vector<int> later;
    for (size_t i = 0; i < bounds.size(); ++i) {
        CEdTrimBound* b = bounds[i];
        if (b->state == BND_DEAD || b->pts == nullptr || b->nLast < 1) continue;
        double S[2] = {b->Point(0)[0], b->Point(0)[1]}, E[2] = {b->Point(b->nLast)[0], b->Point(b->nLast)[1]};
        double S3[3], E3[3];
        world(S, S3);
        world(E, E3);
        // The later bounds with an end within tol of S or E (no other can move), in chain order.
        later.clear();
        for (const double* q : {static_cast<const double*>(S), static_cast<const double*>(E)})
            near(q, reach, [&](int id) {
                if (static_cast<size_t>(id >> 1) > i && Dist2(q, endPoint(id)) < tol) later.push_back(id >> 1);
            });
        std::sort(later.begin(), later.end());
        later.erase(std::unique(later.begin(), later.end()), later.end());
        bool moved = false;
        for (const int at : later) {
            CEdTrimBound* c = bounds[static_cast<size_t>(at)];
            if (c->state == BND_DEAD || c->id == -b->id || c->pts == nullptr || c->nLast < 1) continue;
            // B's start, then B's end, against C's start and then C's end: C's nearer
            // matching end moves onto B's.
            for (int end = 0; end < 2; ++end) {
                const double* P = end ? E : S;
                const double* P3 = end ? E3 : S3;
                double CS3[3], CE3[3];
                world(c->Point(0), CS3);
                world(c->Point(c->nLast), CE3);
                double bestUV = tol, best3 = kXyzMeetTol;
                const bool meetsStart = Dist2(P, c->Point(0)) < tol && Dist3(P3, CS3) < kXyzMeetTol;
                if (meetsStart) bestUV = Dist2(P, c->Point(0)), best3 = Dist3(P3, CS3);
                int moveEnd = -1;
                if (Dist2(P, c->Point(c->nLast)) < bestUV && Dist3(P3, CE3) < best3 && mayMove(c, 1, P))
                    moveEnd = 1;
                else if (meetsStart && mayMove(c, 0, P))
                    moveEnd = 0;
                if (moveEnd < 0) continue;
                move(at, moveEnd, P);
                (end ? b->endFixed : b->startFixed) = 1;
                moved = true;
            }
        }
        if (!moved && Dist2(S, E) < tol && Dist3(S3, E3) < kXyzMeetTol && mayMove(b, 1, S)) {
            move(static_cast<int>(i), 1, S);
            b->startFixed = b->endFixed = 1;
        }
    }
}

CEdTrimBound* CEdTrimSurf::FindNextBound(CEdTrimBound* chain, double* end, double* dir, double tol)
{
    CEdTrimBound* best = nullptr;
    double bestTurn = kNoTurn;
    for (CEdTrimBound* c = chain; c; c = c->next) {
        if (c->state != BND_FREE || IsReverseBnd(chain, c)) continue;
        if (c->pts == nullptr || c->nLast < 1) {
            c->state = BND_DEAD;
            continue;
        }
        if (!(Dist2(c->Point(0), end) < tol)) continue;
        const double a = TurnAngle(c, dir);
        if (a > bestTurn) bestTurn = a, best = c;
    }
    if (best == nullptr) return nullptr;
    best->state = BND_IN_PATH;
    EndOf(best, end, dir);
    return best;
}

int CEdTrimSurf::IsReverseBnd(CEdTrimBound* chain, CEdTrimBound* bound)
{
    if (bound == nullptr) return 0;
    for (CEdTrimBound* c = chain; c; c = c->next)
        if (c->state == BND_IN_PATH && c->id == -bound->id) return 1;
    return 0;
}

int CEdTrimSurf::CreateLoop(CEdTrimLoop*& result, CEdTrimBound*& chain, CEdTrimBound** path, int from, int to)
{
    if (to < from || path == nullptr) return 0;
    std::vector<CEdTrimBound*> bounds;
    for (int k = from; k <= to; ++k) {
        CEdTrimBound* b = path[k];
        path[k] = nullptr;
        if (b == nullptr) continue;
        chain = UnlinkBound(chain, b);
        bounds.push_back(b);
    }
    return LoopOfBounds(result, bounds);
}

namespace {

int LoopOfBounds(CEdTrimLoop*& result, const std::vector<CEdTrimBound*>& bounds)
{
    auto* loop = new CEdTrimLoop;
    for (CEdTrimBound* b : bounds) {
        b->next = b->prev = nullptr;
        loop->AddBound(b);
    }
    loop->ConnectBound();
    loop->area = loop->CalcLoopArea();
    if (std::fabs(loop->area) < kLoopAreaMin) {
        delete loop;
        return 0;
    }
    loop->next = result;
    result = loop;
    return 1;
}

}  // namespace

CEdTrimLoop* CEdTrimSurf::FormLoop(CEdTrimBound*& chain, double tol)
{
    if (chain == nullptr) return nullptr;
    LoopWalk walk(chain, tol);
    std::vector<int> path;  // chain positions of the path's bounds
    std::vector<CEdTrimBound*> loopPath;
    CEdTrimLoop* result = nullptr;
    // Bounds leave the chain through the walk's records; the chain is linked again
    // from what is left when the walk ends (nothing, as a rule), so that a bound
    // leaving it does not touch its neighbours.
    const auto makeLoop = [&](int from, int to) {
        loopPath.clear();
        for (int k = from; k <= to; ++k) {
            walk.Forget(path[k]);
            loopPath.push_back(walk.Bound(path[k]));
        }
        LoopOfBounds(result, loopPath);
    };
    while (true) {
        walk.FreePath();
        // Dead bounds at the head of the chain are deleted.
        int head = walk.Head();
        while (head >= 0 && walk.State(head) == BND_DEAD) {
            CEdTrimBound* dead = walk.Bound(head);
            walk.Forget(head);
            delete dead;
            head = walk.Head();
        }
        if (head < 0) break;
        path.assign(1, head);
        walk.SetState(head, BND_IN_PATH);
        walk.SetPathPos(head, 0);
        double E[2], D[2];
        walk.End(head, E, D);
        if (walk.Bound(head)->nLast >= 2 && Dist2(walk.Start(head), E) < tol) {
            makeLoop(0, 0);
            continue;
        }
        int j = 1;
        while (true) {
            const int nb = walk.Next(path[j - 1]);
            if (nb >= 0) {
                path.resize(j + 1);
                path[j] = nb;
                walk.SetPathPos(nb, j);
                const int k = walk.FirstOnPath(nb, j);
                if (k < 0) {
                    ++j;
                    continue;
                }
                makeLoop(k, j);
                if (k == 0) break;
                path.resize(k);
                j = k;
            } else {
                walk.SetState(path[j - 1], BND_DEAD);
                walk.SetPathPos(path[j - 1], -1);
                if (j == 1) break;
                --j;
                path.resize(j);
            }
        }
    }
    chain = walk.Remaining();
    return result;
}

CEdTrimLoop* CEdTrimSurf::BuildTrimLoop(CEdTrimLoop* chain)
{
    if (chain == nullptr || chain->next == nullptr) return chain;
    // The areas sorted beside the loops, so that comparisons read no loop.
    std::vector<std::pair<double, CEdTrimLoop*>> byArea;
    for (CEdTrimLoop* l = chain; l;) {
        CEdTrimLoop* n = l->next;
        l->next = nullptr;
        l->area = l->CalcLoopArea();
        if (std::fabs(l->area) < kBuildAreaMin)
            delete l;
        else
            byArea.emplace_back(l->area, l);
        l = n;
    }
    std::stable_sort(byArea.begin(), byArea.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CEdTrimLoop*> loops(byArea.size());
    for (size_t k = 0; k < byArea.size(); ++k) loops[k] = byArea[k].second;
    size_t firstOuter = 0;
    while (firstOuter < loops.size() && loops[firstOuter]->area < 0.0) ++firstOuter;
    const std::vector<CEdTrimLoop*> outers(loops.begin() + static_cast<std::ptrdiff_t>(firstOuter), loops.end());
    std::vector<std::array<double, 2>> mids(firstOuter, {0.0, 0.0});
    for (size_t h = 0; h < firstOuter; ++h)
        if (loops[h]->boundHead) loops[h]->boundHead->GetMidPoint(mids[h].data());
    bool stored = false;
    const std::vector<std::pair<int, int>> candidates = OutersAround(outers, mids, stored);
    auto next = candidates.begin();
    std::vector<char> boxed(outers.size(), 0);
    std::vector<int> boxedOuters, tries;  // outers given an island; a hole's candidates
    for (size_t h = 0; h < firstOuter; ++h) {
        CEdTrimLoop* hole = loops[h];
        tries.clear();
        for (; next != candidates.end() && next->first == static_cast<int>(h); ++next) tries.push_back(next->second);
        if (stored && !boxedOuters.empty()) {
            tries.insert(tries.end(), boxedOuters.begin(), boxedOuters.end());
            std::sort(tries.begin(), tries.end());
            tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
        }
        bool placed = false;
        // The first outer loop by ascending area that holds the midpoint.
        for (const int o : tries) {
            if (outers[o]->IsPointIn(mids[h].data()) != 0) continue;
            CEdTrimLoop* outer = outers[o];
            if (!boxed[o]) {
                outer->AddIsland(hole);
                boxed[o] = 1;
                boxedOuters.push_back(o);
            } else {
                // AddIsland again: its box from the loop's own bounds, which islands do
                // not change, is what the first one computed, so only the link is made.
                hole->next = outer->islandHead;
                outer->islandHead = hole;
            }
            placed = true;
            break;
        }
        if (!placed) delete hole;
    }
    CEdTrimLoop* head = nullptr;
    for (CEdTrimLoop* o : outers) {
        o->next = head;  // ascending order pushed to the front: largest first
        head = o;
    }
    return head;
}

int CEdTrimSurf::TrimSurface(int extend)
{
    if (extend) ExtendIntBound();
    CEdTrimBound* chain = BreakAllBound();
    PretreatBnd(chain, kPretreatTol);
    DeleteChain(resultHead);
    resultHead = BuildTrimLoop(FormLoop(chain, kFormTol));
    DeleteChain(chain);  // pieces the walk left in the chain
    return 1;
}

CEdTrimLoop* CEdTrimSurf::FormTrimLoop()
{
    CEdTrimBound* chain = BreakAllBound();
    PretreatBnd(chain, kPretreatTol);
    CEdTrimLoop* loops = BuildTrimLoop(FormLoop(chain, kFormTol));
    DeleteChain(chain);
    return loops;
}

CGeTrimLoop* CEdTrimSurf::FormSurfLoop()
{
    CEdTrimLoop* loops = FormTrimLoop();
    DeleteChain(loops);
    return nullptr;
}

int CEdTrimSurf::SnapPoint(const double* p, double* foot, double& u, double& v)
{
    if (surf == nullptr || surf->m_pSurface == nullptr) return 0;
    const double saved = QVN_Math::GetTol();
    QVN_Math::SetTol(kSnapTol);
    double nu = u, nv = v, d = 0.0;
    const int ok = BSRF_SnapPnt(surf->m_pSurface, p, kSnapTol, foot, &nu, &nv, &d);
    if (ok == 1) u = nu, v = nv;
    QVN_Math::SetTol(saved);
    return ok == 1 ? 1 : 0;
}

void CEdTrimSurf::IsLink(const double* s1, const double* e1, const double* s2, const double* e2, double uvTol,
                         double xyzTol, int& end1, int& end2)
{
    end1 = end2 = -1;
    if (surf == nullptr) return;
    const double* uv[4] = {s1, e1, s2, e2};
    double xyz[4][3];
    for (int k = 0; k < 4; ++k)
        if (!surf->GetPoint(uv[k][0], uv[k][1], xyz[k])) xyz[k][0] = xyz[k][1] = xyz[k][2] = 0.0;
    double bestUV = uvTol, best3 = xyzTol;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double duv = Dist2(uv[i], uv[2 + j]), d3 = Dist3(xyz[i], xyz[2 + j]);
            if (duv < bestUV && d3 < best3) end1 = i, end2 = j, bestUV = duv, best3 = d3;
        }
}

void CEdTrimSurf::DelOverlapBnd(CEdTrimBound*, double) {}
