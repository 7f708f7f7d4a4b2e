#pragma once
// Pairs of overlapping boxes by a sweep along u (x): each box is compared only with
// the boxes whose u range it meets, so far-apart pieces cost no pair tests. Works on
// 2D and 3D boxes alike.

#include "framework/numerak/Box.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace boxsweep {

// The box indices ordered by their lower u (stable). The segments of a curve that
// runs along u come in that order already, or in the reverse order with no two lower
// ends equal; either is the sorted order without sorting.
template <class Box>
std::vector<int> ByLowerU(const std::vector<Box>& boxes)
{
    std::vector<int> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    auto lower = [&](int a, int b) { return boxes[a].xmin < boxes[b].xmin; };
    if (std::is_sorted(order.begin(), order.end(), lower)) return order;
    auto notFalling = [&](int a, int b) { return !(boxes[b].xmin < boxes[a].xmin); };
    if (std::adjacent_find(order.begin(), order.end(), notFalling) == order.end()) {
        std::reverse(order.begin(), order.end());
        return order;
    }
    std::stable_sort(order.begin(), order.end(), lower);
    return order;
}

// The boxes meet within tol in every coordinate after the first.
inline bool MeetInV(const BOX2<double>& a, const BOX2<double>& b, double tol)
{
    return a.ymin <= b.ymax + tol && b.ymin <= a.ymax + tol;
}
inline bool MeetInV(const BOX3<double>& a, const BOX3<double>& b, double tol)
{
    return a.ymin <= b.ymax + tol && b.ymin <= a.ymax + tol && a.zmin <= b.zmax + tol && b.zmin <= a.zmax + tol;
}

// Every coordinate of the box is finite.
inline bool Finite(const BOX2<double>& b)
{
    return std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax);
}
inline bool Finite(const BOX3<double>& b)
{
    return std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax) &&
           std::isfinite(b.zmin) && std::isfinite(b.zmax);
}

// Whether Pairs of one box a and one box b calls f: the test of its sweep for them.
template <class Box>
bool PairMeets(const Box& a, const Box& b, double tol)
{
    if (a.xmin <= b.xmin) return b.xmin <= a.xmax + tol && MeetInV(a, b, tol);
    return a.xmin <= b.xmax + tol && MeetInV(b, a, tol);
}

// f(i, j) for every box i of a and j of b that meet within tol.
template <class Box, class F>
void Pairs(const std::vector<Box>& a, const std::vector<Box>& b, double tol, F f)
{
    const std::vector<int> oa = ByLowerU(a), ob = ByLowerU(b);
    size_t ia = 0, ib = 0;
    while (ia < oa.size() && ib < ob.size()) {
        if (a[oa[ia]].xmin <= b[ob[ib]].xmin) {
            const Box& box = a[oa[ia]];
            for (size_t k = ib; k < ob.size() && b[ob[k]].xmin <= box.xmax + tol; ++k)
                if (MeetInV(box, b[ob[k]], tol)) f(oa[ia], ob[k]);
            ++ia;
        } else {
            const Box& box = b[ob[ib]];
            for (size_t k = ia; k < oa.size() && a[oa[k]].xmin <= box.xmax + tol; ++k)
                if (MeetInV(box, a[oa[k]], tol)) f(oa[k], ob[ib]);
            ++ib;
        }
    }
}

// f(i, j), i < j, for every two boxes of one set that meet within tol.
template <class Box, class F>
void SelfPairs(const std::vector<Box>& boxes, double tol, F f)
{
    const std::vector<int> order = ByLowerU(boxes);
    for (size_t s = 0; s < order.size(); ++s) {
        const Box& box = boxes[order[s]];
        for (size_t k = s + 1; k < order.size() && boxes[order[k]].xmin <= box.xmax + tol; ++k)
            if (MeetInV(box, boxes[order[k]], tol)) f(std::min(order[s], order[k]), std::max(order[s], order[k]));
    }
}

// SelfPairs's pairs through a grid of cells: a box is filed in every cell its box
// grown by tol at the upper ends meets, the boxes of each cell are swept as SelfPairs
// sweeps them, and a pair is taken in the one cell that holds the lower corner of the
// two boxes' overlap (max of the lower u, max of the lower v), where both are filed.
// Spread boxes cost a sweep per cell instead of one along all of u, which for n boxes
// scattered over a square meets about sqrt(n) boxes each. Pairs come in another order.
// Few boxes, boxes not all finite and valid, or boxes filed in many cells go to
// SelfPairs itself.
template <class F>
void GridSelfPairs(const std::vector<BOX2<double>>& boxes, double tol, F f)
{
    const size_t n = boxes.size();
    constexpr size_t kFew = 64;
    if (n < kFew || !(tol >= 0.0) || !std::isfinite(tol)) return SelfPairs(boxes, tol, f);
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY}, extent = 0.0;
    for (const BOX2<double>& b : boxes) {
        if (!Finite(b) || !b.IsValid()) return SelfPairs(boxes, tol, f);
        lo[0] = std::min(lo[0], b.xmin), lo[1] = std::min(lo[1], b.ymin);
        hi[0] = std::max(hi[0], b.xmax + tol), hi[1] = std::max(hi[1], b.ymax + tol);
        extent += std::max(b.xmax - b.xmin, b.ymax - b.ymin);
    }
    const double span[2] = {hi[0] - lo[0], hi[1] - lo[1]};
    if (!std::isfinite(span[0]) || !std::isfinite(span[1])) return SelfPairs(boxes, tol, f);
    // Cells about as large as the mean box, and about n of them at most.
    double cell = std::max(extent / static_cast<double>(n), std::sqrt(span[0] * span[1] / static_cast<double>(n)));
    size_t g[2] = {1, 1};
    for (int grow = 0; grow < 2100; ++grow, cell *= 2.0) {
        for (int a = 0; a < 2; ++a)
            g[a] = cell > 0.0 && span[a] > 0.0 ? static_cast<size_t>(std::min(span[a] / cell, 4.0 * static_cast<double>(n))) + 1 : 1;
        if (g[0] * g[1] <= 4 * n + 16) break;
    }
    if (g[0] * g[1] > 4 * n + 16) return SelfPairs(boxes, tol, f);
    // Monotone in x, so a box's range of cells holds every cell of a point inside it.
    const auto index = [&](double x, int a) -> size_t {
        if (!(span[a] > 0.0)) return 0;
        const double q = std::floor((x - lo[a]) / span[a] * static_cast<double>(g[a]));
        return q <= 0.0 ? 0 : std::min(g[a] - 1, static_cast<size_t>(q));
    };
    struct Range {
        size_t x0, x1, y0, y1;
    };
    std::vector<Range> ranges(n);
    size_t filed = 0;
    for (size_t i = 0; i < n; ++i) {
        const BOX2<double>& b = boxes[i];
        ranges[i] = {index(b.xmin, 0), index(b.xmax + tol, 0), index(b.ymin, 1), index(b.ymax + tol, 1)};
        filed += (ranges[i].x1 - ranges[i].x0 + 1) * (ranges[i].y1 - ranges[i].y0 + 1);
        if (filed > 16 * n + 64) return SelfPairs(boxes, tol, f);
    }
    std::vector<size_t> from(g[0] * g[1] + 1, 0);
    for (const Range& r : ranges)
        for (size_t x = r.x0; x <= r.x1; ++x)
            for (size_t y = r.y0; y <= r.y1; ++y) ++from[x * g[1] + y + 1];
    for (size_t c = 0; c + 1 < from.size(); ++c) from[c + 1] += from[c];
    std::vector<int> in(filed);
    std::vector<size_t> fill(from.begin(), from.end() - 1);
    for (size_t i = 0; i < n; ++i)
        for (size_t x = ranges[i].x0; x <= ranges[i].x1; ++x)
            for (size_t y = ranges[i].y0; y <= ranges[i].y1; ++y) in[fill[x * g[1] + y]++] = static_cast<int>(i);
    std::vector<int> order;
    for (size_t c = 0; c + 1 < from.size(); ++c) {
        order.assign(in.begin() + static_cast<std::ptrdiff_t>(from[c]), in.begin() + static_cast<std::ptrdiff_t>(from[c + 1]));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].xmin < boxes[b].xmin; });
        for (size_t s = 0; s < order.size(); ++s) {
            const BOX2<double>& box = boxes[order[s]];
            for (size_t k = s + 1; k < order.size() && boxes[order[k]].xmin <= box.xmax + tol; ++k) {
                const BOX2<double>& other = boxes[order[k]];
                if (!MeetInV(box, other, tol)) continue;
                if (index(std::max(box.xmin, other.xmin), 0) * g[1] + index(std::max(box.ymin, other.ymin), 1) != c) continue;
                f(std::min(order[s], order[k]), std::max(order[s], order[k]));
            }
        }
    }
}

// SelfPairs over the n boxes at(0) .. at(n - 1) less pairs (i, j), i < j, that
// apart(i, j) refuses and f must refuse too, where apart holds for (i, j) only if it
// holds for every pair farther apart in index; for boxes that come sorted by lower
// u (or in reverse), as the segments of a curve running along u do. Each box is
// swept from the first one apart from it on: the sweep's scan of the nearer ones
// would end where this one ends, or offer only refused pairs. False, with nothing
// done, when the boxes are not so sorted or one has a coordinate not finite (which
// may end a sweep's scan early).
template <class At, class Apart, class F>
bool SelfPairsApartAlong(int n, At at, double tol, Apart apart, F f)
{
    bool rising = true, falling = true;
    double prev = 0.0;
    for (int i = 0; i < n; ++i) {
        const auto b = at(i);
        if (!Finite(b)) return false;
        if (i > 0) {
            rising = rising && !(b.xmin < prev);
            falling = falling && b.xmin < prev;
        }
        prev = b.xmin;
    }
    if (rising) {
        for (int i = 0, j = 0; i < n; ++i) {
            j = std::max(j, i + 1);
            while (j < n && !apart(i, j)) ++j;
            const auto bi = at(i);
            for (int k = j; k < n; ++k) {
                const auto bk = at(k);
                if (!(bk.xmin <= bi.xmax + tol)) break;
                if (MeetInV(bi, bk, tol)) f(i, k);
            }
        }
    } else if (falling) {
        for (int i = n - 1, j = n - 1; i >= 0; --i) {
            j = std::min(j, i - 1);
            while (j >= 0 && !apart(j, i)) --j;
            const auto bi = at(i);
            for (int k = j; k >= 0; --k) {
                const auto bk = at(k);
                if (!(bk.xmin <= bi.xmax + tol)) break;
                if (MeetInV(bi, bk, tol)) f(k, i);
            }
        }
    }
    return rising || falling;
}

// SelfPairs(boxes, tol, f) less the pairs that apart refuses (SelfPairsApartAlong),
// boxes in any order.
template <class Box, class Apart, class F>
void SelfPairsApart(const std::vector<Box>& boxes, double tol, Apart apart, F f)
{
    if (!SelfPairsApartAlong(
            static_cast<int>(boxes.size()), [&](int i) -> const Box& { return boxes[i]; }, tol, apart, f))
        SelfPairs(boxes, tol, f);
}

// Every (i, j), sorted, of a box i of a and j of b that meet within tol when a
// coordinate with a period above 0 is compared modulo that period: b's box may move
// by any whole number of periods. Boxes as wide as a period meet everything in that
// coordinate.
inline std::vector<std::pair<int, int>> PeriodicPairs(const std::vector<BOX2<double>>& a,
                                                      const std::vector<BOX2<double>>& b, const double period[2],
                                                      double tol)
{
    constexpr double kAll = 1e300;
    // Moves [lo, hi] by whole periods so that lo lies in [0, p); false when it spans a
    // period (less 2 tol, so that the copies below and above reach every meeting place).
    auto wrap = [tol](double& lo, double& hi, double p) {
        if (!(hi - lo < p - 2 * tol)) {
            lo = -kAll, hi = kAll;
            return false;
        }
        const double s = std::floor(lo / p) * p;
        lo -= s, hi -= s;
        return true;
    };
    std::vector<BOX2<double>> wa = a, wb;
    std::vector<int> from;
    for (BOX2<double>& box : wa) {
        if (period[0] > 0) wrap(box.xmin, box.xmax, period[0]);
        if (period[1] > 0) wrap(box.ymin, box.ymax, period[1]);
    }
    for (size_t j = 0; j < b.size(); ++j) {
        BOX2<double> box = b[j];
        // Copies one period below and above reach every wrapped box of a.
        const bool copiesU = period[0] > 0 && wrap(box.xmin, box.xmax, period[0]);
        const bool copiesV = period[1] > 0 && wrap(box.ymin, box.ymax, period[1]);
        for (int du = copiesU ? -1 : 0; du <= (copiesU ? 1 : 0); ++du)
            for (int dv = copiesV ? -1 : 0; dv <= (copiesV ? 1 : 0); ++dv) {
                BOX2<double> c = box;
                c.xmin += du * period[0], c.xmax += du * period[0];
                c.ymin += dv * period[1], c.ymax += dv * period[1];
                wb.push_back(c);
                from.push_back(static_cast<int>(j));
            }
    }
    std::vector<std::pair<int, int>> out;
    Pairs(wa, wb, tol, [&](int i, int k) { out.emplace_back(i, from[k]); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace boxsweep
