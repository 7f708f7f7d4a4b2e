#pragma once
// Pairs of overlapping boxes by a sweep along u (x): each box is compared only with
// the boxes whose u range it meets, so far-apart pieces cost no pair tests. Works on
// 2D and 3D boxes alike.

#include "framework/numerak/Box.h"
#include "framework/numerak/BoxCellCover.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

// SelfPairs's pairs through the shared box grid: a box is filed in every cell its box
// grown by tol at the upper ends covers, the boxes of each cell are swept as SelfPairs
// sweeps them, and a pair is taken in the one cell that owns it (that of the lower
// corner of the two boxes' overlap, max of the lower u, max of the lower v), where both
// are filed. Spread boxes cost a sweep per cell instead of one along all of u, which for
// n boxes scattered over a square meets about sqrt(n) boxes each. Pairs come in another
// order. Few boxes, boxes not all finite and valid, or boxes filed in many cells go to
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
    const double side = std::max(extent / static_cast<double>(n), std::sqrt(span[0] * span[1] / static_cast<double>(n)));
    const numerak::BoxCellCover grid = numerak::BoxCellCover::WithSide(lo, hi, side, 4.0 * static_cast<double>(n) + 16, false);
    std::vector<std::array<int, 4>> spans(n);
    size_t filed = 0;
    for (size_t i = 0; i < n; ++i) {
        const BOX2<double>& b = boxes[i];
        spans[i] = grid.Span(b.xmin, b.ymin, b.xmax + tol, b.ymax + tol);
        filed += static_cast<size_t>(spans[i][1] - spans[i][0] + 1) * static_cast<size_t>(spans[i][3] - spans[i][2] + 1);
        if (filed > 16 * n + 64) return SelfPairs(boxes, tol, f);
    }
    numerak::BoxCellListsOf<unsigned> lists;
    lists.Fill(grid, n, [&](size_t i) { return spans[i]; });
    std::vector<int> order;
    for (int iy = 0; iy < grid.Ny(); ++iy)
        for (int ix = 0; ix < grid.Nx(); ++ix) {
            const size_t c = grid.CellIndex(ix, iy);
            order.assign(lists.ids.begin() + static_cast<std::ptrdiff_t>(lists.start[c]),
                         lists.ids.begin() + static_cast<std::ptrdiff_t>(lists.start[c + 1]));
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].xmin < boxes[b].xmin; });
            for (size_t s = 0; s < order.size(); ++s) {
                const BOX2<double>& box = boxes[order[s]];
                for (size_t k = s + 1; k < order.size() && boxes[order[k]].xmin <= box.xmax + tol; ++k) {
                    if (!MeetInV(box, boxes[order[k]], tol)) continue;
                    if (!numerak::BoxCellCover::OwnsPair(spans[order[s]], spans[order[k]], ix, iy)) continue;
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
