// Intersections of sections: one pair, a curve with itself and two curves.
//
// The pairs tested are exactly those whose boxes overlap within 0.0001 (the plain scan
// over all pairs would test no others), found through a grid of the section boxes and
// visited in chain order, so the points reach the sections' lists in the same order as
// in a plain scan.
#include "toolpath/contours/SmartCurve.h"

#include "framework/numerak/Point2D.h"
#include "toolpath/contours/BoxPairs.h"
#include "toolpath/contours/SectIntersect.h"
#include "toolpath/contours/SegCrossing.h"
#include "toolpath/contours/SmartConst.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace smart;

namespace {

// The k points that lie on both sections, into out; their number.
int OnBoth(CSmartSect* a, CSmartSect* b, const double (*pts)[2], int k, double (*out)[2])
{
    int n = 0;
    for (int i = 0; i < k; ++i)
        if (a->IsPointOn(pts[i]) && b->IsPointOn(pts[i])) {
            out[n][0] = pts[i][0];
            out[n][1] = pts[i][1];
            ++n;
        }
    return n;
}

}  // namespace

int SectSectIntersect(CSmartSect* a, CSmartSect* b, double (*out)[2])
{
    if (!a || !b)
        return 0;
    double pts[2][2];
    int k = 0;
    if (a->IsSectLine() && b->IsSectLine()) {
        auto* la = static_cast<CSmartLine*>(a);
        auto* lb = static_cast<CSmartLine*>(b);
        k = SegSegIntersect(la->start, pts, lb->start, lb->end, la->end);
    } else if (b->IsSectLine()) {
        auto* lb = static_cast<CSmartLine*>(b);
        auto* ca = static_cast<CSmartArc*>(a);
        k = LineCircleIntersect(ca->radius, ca->centre, lb->end, pts, lb->start);
    } else if (a->IsSectLine()) {
        auto* la = static_cast<CSmartLine*>(a);
        auto* cb = static_cast<CSmartArc*>(b);
        k = LineCircleIntersect(cb->radius, cb->centre, la->end, pts, la->start);
    } else {
        auto* ca = static_cast<CSmartArc*>(a);
        auto* cb = static_cast<CSmartArc*>(b);
        k = CircleCircleIntersect(ca->radius, cb->radius, ca->centre, pts, cb->centre);
    }
    return OnBoth(a, b, pts, k, out);
}

LineCrossings::LineCrossings(CSmartLine& line) : m_line(line), m_dir(SegmentDirection(line.start, line.end)) {}

int LineCrossings::With(CSmartSect* b, double (*out)[2])
{
    if (!b || !b->IsSectLine())
        return SectSectIntersect(&m_line, b, out);
    auto* lb = static_cast<CSmartLine*>(b);
    double pts[2][2];
    const int k = seg::Crossing(m_line.start, pts, lb->start, lb->end, m_line.end, m_dir);
    return OnBoth(&m_line, b, pts, k, out);
}

namespace {

std::vector<CSmartSect*> Sections(const CSmartCurve& c)
{
    std::vector<CSmartSect*> v;
    v.reserve(static_cast<std::size_t>(std::max(c.count, 0)));
    for (CSmartSect* s = c.head; s; s = s->next)
        v.push_back(s);
    return v;
}

std::vector<const double*> Boxes(const std::vector<CSmartSect*>& v)
{
    std::vector<const double*> b;
    b.reserve(v.size());
    for (CSmartSect* s : v)
        b.push_back(s->box);
    return b;
}

// P2D_Dist(a, b) < kJointClose, its distance worked out only when the coordinates leave
// the answer open: the same points coincide (a dense chain's joints mostly do), and the
// distance is at least either coordinate difference.
bool Near(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    if (dx == 0 && dy == 0)
        return true;
    if (!(std::fabs(dx) < kJointClose && std::fabs(dy) < kJointClose))
        return false;
    return P2D_Dist(a, b) < kJointClose;
}

// Boxes with a side beyond this are left to the grid: below it the roundings of the sweep's
// window lie far under the joint tolerance.
constexpr double kSweepReach = 1e6;
// Boxes the sweep may meet per box before it leaves the pairs to the grid.
constexpr std::size_t kSweepWork = 32;

// The sweep's order of the boxes by left side (then id).
struct Left {
    double x;
    int id;
    bool operator<(const Left& o) const { return x != o.x ? x < o.x : id < o.id; }
};

// Buffers of a self intersection kept by each thread from one call to the next: a long
// operation intersects chain after chain of about one length, and buffers made anew each
// time would be taken from the system and given back again, page by page. Kept while
// they hold at most kKeptScratch bytes.
struct InterScratch {
    std::vector<CSmartSect*> secs;
    std::vector<char> meetsNext;
    std::vector<std::array<double, 4>> box;
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::size_t> start, at;
    std::vector<Left> order;
    bool busy = false;

    std::size_t Bytes() const
    {
        return secs.capacity() * sizeof(CSmartSect*) + meetsNext.capacity() + box.capacity() * sizeof(box[0]) +
               pairs.capacity() * sizeof(pairs[0]) + (start.capacity() + at.capacity()) * sizeof(std::size_t) +
               order.capacity() * sizeof(Left);
    }
};
constexpr std::size_t kKeptScratch = std::size_t(64) << 20;
thread_local InterScratch tScratch;

// The thread's buffers for the time of one call, emptied; fresh ones while the thread's
// are in use.
class ScratchUse {
public:
    ScratchUse() : m_own(tScratch.busy ? std::make_unique<InterScratch>() : nullptr), m_s(m_own ? *m_own : tScratch)
    {
        m_s.busy = true;
        m_s.secs.clear();
        m_s.meetsNext.clear();
        m_s.box.clear();
        m_s.pairs.clear();
    }
    ~ScratchUse()
    {
        if (m_own)
            return;
        m_s.busy = false;
        if (m_s.Bytes() > kKeptScratch)
            m_s = InterScratch();
    }
    ScratchUse(const ScratchUse&) = delete;
    ScratchUse& operator=(const ScratchUse&) = delete;
    InterScratch& operator*() { return m_s; }

private:
    std::unique_ptr<InterScratch> m_own;
    InterScratch& m_s;
};

// The pairs of SelfBoxPairs(boxes, kJoint) that `keep` admits, in no particular order, by a
// sweep along x: the boxes ordered by their left sides, each meets those whose left side
// lies within its right side and twice the tolerance (beyond that no overlap test passes).
// A dense chain's boxes meet a few neighbours each, where the grid crowds them into cells
// it must sort. False, with nothing collected, for a box that is not finite or lies far
// out, and when the sweep meets more than kSweepWork boxes per box (many boxes over one
// stretch of x): the caller takes the grid's pairs.
// The n boxes lie side by side (the sweep visits them out of chain order); the sweep's
// own buffers are the scratch's start, at and order.
template <class Keep>
bool SweptPairs(const std::array<double, 4>* box, std::size_t n, Keep&& keep, std::vector<std::pair<int, int>>& out,
                InterScratch& scratch)
{
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
        const double* b = box[i].data();
        for (int k = 0; k < 4; ++k)
            if (!(std::fabs(b[k]) <= kSweepReach))
                return false;
        if (!(b[0] <= b[2] && b[1] <= b[3]))
            return false;
        lo = std::min(lo, b[0]);
        hi = std::max(hi, b[0]);
    }
    // Ordered by (left side, id): counted into as many slots of x as there are boxes (the
    // slot grows with x), each slot's few boxes then sorted.
    const double h = hi > lo ? (hi - lo) / static_cast<double>(n) : 1.0;
    auto slot = [&](const std::array<double, 4>& b) { return std::min(n - 1, static_cast<std::size_t>((b[0] - lo) / h)); };
    std::vector<std::size_t>& start = scratch.start;
    start.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++start[slot(box[i]) + 1];
    for (std::size_t k = 0; k < n; ++k)
        start[k + 1] += start[k];
    std::vector<Left>& order = scratch.order;
    order.resize(n);
    std::vector<std::size_t>& at = scratch.at;
    at.assign(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        order[at[slot(box[i])]++] = {box[i][0], static_cast<int>(i)};
    for (std::size_t k = 0; k < n; ++k)
        if (start[k + 1] - start[k] > 1)
            std::sort(order.begin() + std::ptrdiff_t(start[k]), order.begin() + std::ptrdiff_t(start[k + 1]));
    const std::size_t budget = kSweepWork * n;
    std::size_t work = 0;
    for (std::size_t u = 0; u < n; ++u) {
        const int i = order[u].id;
        const double reach = box[static_cast<std::size_t>(i)][2] + 2 * kJoint;
        for (std::size_t v = u + 1; v < n && order[v].x <= reach; ++v) {
            if (++work > budget) {
                out.clear();
                return false;
            }
            const int j = order[v].id;
            const int a = std::min(i, j), b = std::max(i, j);
            if (BoxesOverlap(kJoint, box[static_cast<std::size_t>(a)].data(), box[static_cast<std::size_t>(b)].data()) && keep(a, b))
                out.push_back({a, b});
        }
    }
    return true;
}

}  // namespace

// Joints that close are not crossings: neighbouring lines are not intersected at all,
// and a single point of another neighbouring pair at its joint is dropped. The closing
// joint (head start at tail end) counts as one more neighbouring pair.
int CSmartCurve::AutoInters(int)
{
    if (!head)
        return 0;
    // Neighbouring lines that meet at their joint are never intersected: such pairs, most
    // of the pairs of a dense chain, are left out before the pairs are ordered. Whether
    // each section and the next are such lines is found in one walk along the chain (the
    // sweep meets the pairs out of chain order).
    auto linesMeet = [](CSmartSect* a, int atA, CSmartSect* b, int atB) {
        if (!a->IsSectLine() || !b->IsSectLine())
            return false;
        double e[2], q[2];
        a->GetPoint(atA, e);
        b->GetPoint(atB, q);
        return Near(q, e);
    };
    // The same walk gathers the sections, numbers the blocks of a long chain (the first
    // block once the chain is known to be long) and copies the boxes side by side for the
    // sweep.
    const auto expected = static_cast<std::size_t>(std::max(count, 0));
    ScratchUse use;
    InterScratch& scratch = *use;
    std::vector<CSmartSect*>& secs = scratch.secs;
    std::vector<char>& meetsNext = scratch.meetsNext;
    std::vector<std::array<double, 4>>& box = scratch.box;
    secs.reserve(expected);
    meetsNext.reserve(expected);
    box.reserve(expected);
    for (CSmartSect* s = head; s; s = s->next) {
        const std::size_t i = secs.size();
        if (i >= std::size_t(kBlockSize))
            s->number = static_cast<int>(i) / kBlockSize;
        if (i > 0)
            meetsNext.push_back(linesMeet(secs.back(), 1, s, 0));
        secs.push_back(s);
        box.push_back({s->box[0], s->box[1], s->box[2], s->box[3]});
    }
    meetsNext.push_back(0);
    const int n = static_cast<int>(secs.size());
    if (n >= kBlockSize)
        for (int i = 0; i < kBlockSize; ++i)
            secs[static_cast<std::size_t>(i)]->number = 0;
    const bool closes = n > 1 && linesMeet(secs.back(), 1, secs.front(), 0);
    auto joined = [&](int i, int j) {
        if (j == i + 1)
            return meetsNext[static_cast<std::size_t>(i)] != 0;
        return i == 0 && j == n - 1 && closes;
    };
    std::vector<std::pair<int, int>>& pairs = scratch.pairs;
    if (!SweptPairs(box.data(), static_cast<std::size_t>(n), [&](int i, int j) { return !joined(i, j); }, pairs, scratch))
        ForSelfBoxPairs(Boxes(secs), kJoint, {}, [&](int i, int j) {
            if (!joined(i, j))
                pairs.push_back({i, j});
            return false;
        });
    // In the plain scan's order, so that the points reach the sections as it adds them.
    std::sort(pairs.begin(), pairs.end());
    int found = 0;
    for (const auto& [i, j] : pairs) {
        CSmartSect* s = secs[i];
        CSmartSect* s2 = secs[j];
        const bool lines = s->IsSectLine() && s2->IsSectLine();
        double joint[2] = {0, 0};
        bool noted = false;
        if (j == i + 1) {
            double e[2], b[2];
            s->GetPoint(1, e);
            s2->GetPoint(0, b);
            if (Near(b, e)) {
                if (lines)
                    continue;
                noted = true;
                joint[0] = e[0];
                joint[1] = e[1];
            }
        }
        if (i == 0 && j == n - 1) {
            double b[2], e[2];
            s->GetPoint(0, b);
            s2->GetPoint(1, e);
            if (Near(b, e)) {
                if (noted || lines)
                    continue;
                noted = true;
                joint[0] = b[0];
                joint[1] = b[1];
            }
        }
        double pts[2][2];
        const int k = SectSectIntersect(s2, s, pts);
        if (k < 1 || (noted && k == 1 && Near(pts[0], joint)))
            continue;
        for (int m = 0; m < k; ++m) {
            s->AddIntPt(pts[m]);
            s2->AddIntPt(pts[m]);
        }
        found = 1;
    }
    return found;
}

int CSmartCurve::CurveCurveInt(CSmartCurve* c)
{
    if (!c || !head || !c->head)
        return 0;
    const std::vector<CSmartSect*> mine = Sections(*this), theirs = Sections(*c);
    int found = 0;
    for (const auto& [i, j] : CrossBoxPairs(Boxes(mine), Boxes(theirs), kJoint)) {
        double pts[2][2];
        const int k = SectSectIntersect(theirs[j], mine[i], pts);
        for (int m = 0; m < k; ++m) {
            theirs[j]->AddIntPt(pts[m]);
            mine[i]->AddIntPt(pts[m]);
        }
        if (k > 0)
            found = 1;
    }
    return found;
}
