#include "geometry/algorithms/GeSort2D.h"

#include "framework/numerak/Point2D.h"
#include "geometry/algorithms/NearestStart.h"
#include "geometry/shapes2d/GeCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using CurveList = CGeTool2D::CurveList;

// Starting distance of the nearest searches: nothing this far is taken.
constexpr double kFar = 1e12;
// A combination of the re-sorted halves is taken when it travels no more than
// this above the shortest.
constexpr double kLengthTol = 0.0001;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Largest sort whose gaps are kept in a table (8 MB of doubles).
constexpr std::size_t kMaxTabled = 1024;

// A curve with its entry and link points read once.
struct Item {
    CGeCurve* curve = nullptr;
    double start[2] = {0.0, 0.0};
    double link[2] = {0.0, 0.0};
    std::size_t id = 0;  // index among the items of one sort
};
using Order = std::vector<Item*>;

// The gap from one curve's link point to another's start, each pair computed
// once per sort: the re-sorting of the halves asks for the same pairs again and
// again, and the distance dominates the cost. The table gives the very values
// of computing afresh, so every choice stays the same. Sorts of more than
// kMaxTabled curves compute every gap when asked.
class Gaps {
public:
    explicit Gaps(std::size_t count) : n_(count <= kMaxTabled ? count : 0), table_(n_ * n_, kUnset) {}

    double operator()(const Item* from, const Item* to)
    {
        if (!n_) return P2D_Dist(from->link, to->start);
        double& g = table_[from->id * n_ + to->id];
        if (g == kUnset) {
            g = P2D_Dist(from->link, to->start);
            // Curves linked at their start: the way back is the same distance.
            if (LinksAtStart(from) && LinksAtStart(to)) table_[to->id * n_ + from->id] = g;
        }
        return g;
    }

private:
    static constexpr double kUnset = -1.0;
    static bool LinksAtStart(const Item* it) { return it->link[0] == it->start[0] && it->link[1] == it->start[1]; }

    std::size_t n_;
    std::vector<double> table_;
};

double Travel(const Order& order, Gaps& gap)
{
    double length = 0.0;
    for (std::size_t i = 1; i < order.size(); ++i) length += gap(order[i - 1], order[i]);
    return length;
}

// Index of the item whose distance (by dist) is the smallest (the first of
// equals), or kNone.
template <class Dist>
std::size_t Nearest(const Order& order, Dist&& dist)
{
    double best = kFar;
    std::size_t found = kNone;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double d = dist(order[i]);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

// Positions of the placed curves in the ordering being built, compared in
// constant time: a linked list whose labels increase along it. An insertion
// takes the middle label of its neighbours; when they touch, the smallest
// aligned label range around them that is sparse enough is spread evenly
// (amortised O(log n) per insertion). Node 0 is the head, label 0.
class PlacedOrder {
public:
    explicit PlacedOrder(std::size_t count) : prev_(count + 1, kNone), next_(count + 1, kNone), label_(count + 1, 0) {}

    // Node of item i (items are 0..count-1).
    static std::size_t Node(std::size_t i) { return i + 1; }
    static std::size_t ItemOf(std::size_t node) { return node - 1; }
    static constexpr std::size_t kHead = 0;

    bool Before(std::size_t a, std::size_t b) const { return label_[Node(a)] < label_[Node(b)]; }
    // The item before / after item i, or kNone.
    std::size_t Prev(std::size_t i) const { return prev_[Node(i)] == kHead ? kNone : ItemOf(prev_[Node(i)]); }
    std::size_t Next(std::size_t i) const { return next_[Node(i)] == kNone ? kNone : ItemOf(next_[Node(i)]); }
    std::size_t First() const { return next_[kHead] == kNone ? kNone : ItemOf(next_[kHead]); }

    // Item i placed after item at (kNone: first).
    void InsertAfter(std::size_t at, std::size_t i)
    {
        const std::size_t x = at == kNone ? kHead : Node(at), n = Node(i), y = next_[x];
        prev_[n] = x;
        next_[n] = y;
        next_[x] = n;
        if (y != kNone) prev_[y] = n;
        const std::uint64_t lo = label_[x], hi = y == kNone ? kUniverse : label_[y];
        if (hi - lo > 1)
            label_[n] = lo + (hi - lo) / 2;
        else
            Spread(n);
    }
    void InsertBefore(std::size_t at, std::size_t i) { InsertAfter(Prev(at), i); }

private:
    static constexpr std::uint64_t kUniverse = std::uint64_t(1) << 62;

    // Node n was just linked with no free label: relabels evenly the smallest
    // range of 2^k labels around its predecessor holding at most 2^k / 1.5^k
    // nodes. Ranges are aligned, so the nodes inside are contiguous in the list.
    void Spread(std::size_t n)
    {
        const std::uint64_t at = label_[prev_[n]];
        double allowed = 1.0;
        for (int k = 1; k <= 62; ++k) {
            allowed *= 2.0 / 1.5;
            const std::uint64_t width = std::uint64_t(1) << k, lo = at & ~(width - 1);
            std::size_t first = prev_[n], count = 2;  // the predecessor and n
            while (prev_[first] != kNone && label_[prev_[first]] >= lo) {
                first = prev_[first];
                ++count;
            }
            for (std::size_t y = next_[n]; y != kNone && label_[y] - lo < width; y = next_[y]) ++count;
            if (static_cast<double>(count) > allowed && k < 62) continue;
            const std::uint64_t step = width / count;
            std::uint64_t label = lo;
            for (std::size_t y = first; count--; y = next_[y], label += step) label_[y] = label;
            return;
        }
    }

    std::vector<std::size_t> prev_, next_;
    std::vector<std::uint64_t> label_;
};

// Start points of the curves still to place, for the nearest search from a link point:
// the shared nearest-start tree with the gaps computed as the plain scan computes them
// (P2D_Dist), nothing from kFar on.
struct PlaneGap {
    double operator()(const double* p, const double* q) const { return P2D_Dist(p, q); }
};
using StartTree = geosort::NearestStartTree<2, PlaneGap>;

// Greedy insertion. The plain rule scans every (placed, remaining) pair for
// the smallest gap, the earlier placed curve and then the earlier remaining
// curve winning ties, and inserts the winner beside its placed curve. Here
// every placed curve keeps its nearest remaining curve (a search of the start
// tree) in a heap ordered as the scan's choice; an entry whose curve has been
// placed meanwhile is searched again when it comes up. Placed curves with the
// very same link point have the same gaps, so only the earliest of them in
// the ordering can win and only it keeps an entry. O(n log n) for spread-out
// curves.
void GreedyInsert(Order& result, const Order& source, Gaps& gap)
{
    const std::size_t nr = result.size(), ns = source.size(), n = nr + ns;
    auto item = [&](std::size_t i) { return i < nr ? result[i] : source[i - nr]; };
    PlacedOrder order(n);
    for (std::size_t i = 0; i < nr; ++i) order.InsertAfter(i ? i - 1 : kNone, i);

    std::vector<const double*> starts(ns);
    for (std::size_t s = 0; s < ns; ++s) starts[s] = source[s]->start;
    StartTree tree(starts, kFar);

    // Groups of items with the same finite link point.
    std::vector<std::size_t> group(n, kNone), rep;
    {
        std::vector<std::size_t> ids;
        ids.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            if (std::isfinite(item(i)->link[0]) && std::isfinite(item(i)->link[1])) ids.push_back(i);
        auto less = [&](std::size_t a, std::size_t b) {
            const double *p = item(a)->link, *q = item(b)->link;
            return p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]);
        };
        std::sort(ids.begin(), ids.end(), less);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (k == 0 || less(ids[k - 1], ids[k])) rep.push_back(kNone);
            group[ids[k]] = rep.size() - 1;
        }
    }

    struct Entry {
        double gap;
        std::size_t q, s;  // placed item, source position
    };
    // Heap order: the entry the plain scan would take comes out first.
    auto later = [&](const Entry& a, const Entry& b) {
        if (a.gap != b.gap) return a.gap > b.gap;
        if (a.q != b.q) return order.Before(b.q, a.q);
        return a.s > b.s;
    };
    std::vector<Entry> heap;
    auto seek = [&](std::size_t q) {
        const StartTree::Found f = tree.Nearest(item(q)->link);
        if (f.item == kNone) return;
        heap.push_back(Entry{f.gap, q, f.item});
        std::push_heap(heap.begin(), heap.end(), later);
    };
    auto join = [&](std::size_t q) {
        const std::size_t g = group[q];
        if (g == kNone || (rep[g] != kNone && !order.Before(q, rep[g]))) return;
        rep[g] = q;
        seek(q);
    };
    for (std::size_t i = 0; i < nr; ++i) join(i);

    std::vector<char> placed(ns, 0);
    std::size_t count = nr;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Entry e = heap.back();
        heap.pop_back();
        if (rep[group[e.q]] != e.q) continue;  // an earlier curve with its link point took over
        if (placed[e.s]) {
            seek(e.q);
            continue;
        }
        const std::size_t m = nr + e.s, q = e.q;
        Item *M = item(m), *Q = item(q);
        if (count == 1) {
            order.InsertAfter(q, m);
        } else {
            const std::size_t rq = order.Prev(q), sq = order.Next(q);
            Item* R = rq != kNone ? item(rq) : nullptr;
            Item* S = sq != kNone ? item(sq) : nullptr;
            double after = 0.0, before = 0.0;
            if (R) {
                after = gap(R, Q) + gap(Q, M);
                before = gap(R, M) + gap(M, Q);
                if (S) {
                    after += gap(M, S);
                    before += gap(Q, S);
                }
            } else {
                after = gap(Q, M) + gap(M, S);
                before = gap(M, Q) + gap(Q, S);
            }
            if (before > after)
                order.InsertAfter(q, m);
            else
                order.InsertBefore(q, m);
        }
        ++count;
        placed[e.s] = 1;
        tree.Remove(e.s);
        if (count == n) break;
        // q's next gap is no smaller than this one: the entry, now stale, comes
        // up again no later than q's next choice and is searched then.
        heap.push_back(e);
        std::push_heap(heap.begin(), heap.end(), later);
        join(m);
    }

    Order out;
    out.reserve(n);
    for (std::size_t i = order.First(); i != kNone; i = order.Next(i)) out.push_back(item(i));
    // Curves no finite gap reaches keep their order at the end.
    for (std::size_t s = 0; s < ns; ++s)
        if (!placed[s]) out.push_back(source[s]);
    result = std::move(out);
}

// Where the ordering splits at its largest gap (the first of equals, above
// 0): the index of the curve after the gap, or 0 for no split. A gap before
// the last curve splits off nothing worth sorting again.
std::size_t SplitAt(const Order& order, Gaps& gap)
{
    double largest = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
        const double g = gap(order[i - 1], order[i]);
        if (g > largest) {
            largest = g;
            at = i;
        }
    }
    return at + 1 == order.size() ? 0 : at;
}

Order Joined(const Order& a, const Order& b)
{
    Order joined;
    joined.reserve(a.size() + b.size());
    joined.insert(joined.end(), a.begin(), a.end());
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// start: the user's point, or the item whose link point the ordering leaves.
void SortNear(const double* p, const Item* from, Order& order, Gaps& gap)
{
    if (order.size() <= 2) return;
    const std::size_t first = from ? Nearest(order, [&](const Item* it) { return gap(from, it); })
                                   : Nearest(order, [&](const Item* it) { return P2D_Dist(p, it->start); });
    if (first == kNone) return;
    Order result{order[first]};
    result.reserve(order.size());
    Order source;
    source.reserve(order.size() - 1);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i != first) source.push_back(order[i]);
    GreedyInsert(result, source, gap);
    const double greedy = Travel(result, gap);

    if (const std::size_t split = SplitAt(result, gap)) {
        Order a(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(split));
        Order b(result.begin() + static_cast<std::ptrdiff_t>(split), result.end());
        const Item* last = a.back();
        const std::size_t k = Nearest(b, [&](const Item* it) { return gap(last, it); });
        if (k != kNone) {
            a.push_back(b[k]);
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(k));
        }
        if (!b.empty()) {
            const Item* bStart = a.back();
            const Order a0 = a, b0 = b;
            SortNear(p, from, a, gap);
            SortNear(nullptr, bStart, b, gap);
            const Order candidates[3] = {Joined(a0, b), Joined(a, b), Joined(a, b0)};
            double lengths[3] = {0.0, 0.0, 0.0};
            double best = greedy;
            for (int c = 0; c < 3; ++c) {
                lengths[c] = Travel(candidates[c], gap);
                best = std::min(best, lengths[c]);
            }
            for (int c = 0; c < 3; ++c) {
                if (lengths[c] - best <= kLengthTol) {
                    order = candidates[c];
                    return;
                }
            }
        }
    }
    order = std::move(result);
}

// Items of the list's non-null curves, in list order.
std::vector<Item> ItemsOf(CurveList& list, bool linkAtStart)
{
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(list.GetCount()));
    for (CGeCurve* c : list) {
        if (!c) continue;
        Item it;
        it.curve = c;
        it.id = items.size();
        c->GetStartPoint(it.start);
        if (linkAtStart) {
            it.link[0] = it.start[0];
            it.link[1] = it.start[1];
        } else {
            c->GetEndPoint(it.link);
        }
        items.push_back(it);
    }
    return items;
}

Order OrderOf(std::vector<Item>& items)
{
    Order order;
    order.reserve(items.size());
    for (Item& it : items) order.push_back(&it);
    return order;
}

void Refill(CurveList& list, const Order& order)
{
    list.RemoveAll();
    for (const Item* it : order) list.AddTail(it->curve);
}

}  // namespace

void CGeSort2D::SortInNearDistance(double* point, CurveList* list)
{
    if (!point || !list) return;
    std::vector<Item> items = ItemsOf(*list, m_bLinkAtStart);
    if (items.size() <= 2) return;
    Order order = OrderOf(items);
    Gaps gap(items.size());
    SortNear(point, nullptr, order, gap);
    Refill(*list, order);
}

int CGeSort2D::SortList(CurveList* source, CurveList* result)
{
    if (!source || !result) return 0;
    std::vector<Item> placed = ItemsOf(*result, m_bLinkAtStart);
    if (placed.empty()) return 0;
    std::vector<Item> rest = ItemsOf(*source, m_bLinkAtStart);
    Order order = OrderOf(placed);
    Gaps gap(0);  // one pass of the greedy insertion: nothing asked twice worth a table
    GreedyInsert(order, OrderOf(rest), gap);
    Refill(*result, order);
    source->RemoveAll();
    return 1;
}
