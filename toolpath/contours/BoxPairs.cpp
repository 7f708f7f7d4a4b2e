#include "toolpath/contours/BoxPairs.h"

#include "framework/numerak/BoxCellCover.h"
#include "toolpath/contours/SectIntersect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace smart {

namespace {

// Boxes with a NaN or infinite side cannot be placed in cells: they are tested against
// every box instead (they pass no overlap test with NaN, but the rule stays BoxesOverlap's).
bool Placeable(const double* b)
{
    return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) && b[0] <= b[2] &&
           b[1] <= b[3];
}

// A grid over the boxes of one or two lists, cells about the size of the median box so
// that most boxes cover a few cells, but no more cells than boxes: where small boxes lie
// far apart (the sections of shorelines), more cells only cost passes over empty ones.
// Fill enters one list's boxes (ids 0 .. n - 1) and keeps copies of them side by side.
struct BoxGrid {
    numerak::BoxCellCover grid;
    double tol;
    numerak::BoxCellLists lists;
    std::vector<std::array<int, 4>> span;     // cells covered: x first, x last, y first, y last
    std::vector<std::array<double, 4>> box;  // the boxes filled in

    BoxGrid(const std::vector<const double*>& a, const std::vector<const double*>& b, double t) : tol(t)
    {
        double mn[2] = {HUGE_VAL, HUGE_VAL}, mx[2] = {-HUGE_VAL, -HUGE_VAL};
        std::vector<double> sizes;
        sizes.reserve(a.size() + b.size());
        for (const auto* list : {&a, &b})
            for (const double* bx : *list) {
                if (!Placeable(bx))
                    continue;
                mn[0] = std::min(mn[0], bx[0] - tol);
                mn[1] = std::min(mn[1], bx[1] - tol);
                mx[0] = std::max(mx[0], bx[2] + tol);
                mx[1] = std::max(mx[1], bx[3] + tol);
                sizes.push_back(std::max(bx[2] - bx[0], bx[3] - bx[1]) + 2 * tol);
            }
        if (sizes.empty()) {
            mn[0] = mn[1] = mx[0] = mx[1] = 0;
            sizes.push_back(1);
        }
        // The median of at most 255 sizes spread over the boxes: the cell size only
        // steers the work, never which pairs are found.
        if (sizes.size() > 255) {
            const std::size_t step = sizes.size() / 255;
            for (std::size_t k = 0; k < 255; ++k)
                sizes[k] = sizes[k * step];
            sizes.resize(255);
        }
        std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
        const double side = sizes[sizes.size() / 2];
        const double area = (mx[0] - mn[0]) * (mx[1] - mn[1]);
        double cells = side > 0 ? area / (side * side) : 1.0;
        cells = std::min(cells, static_cast<double>(a.size() + b.size()) + 16);
        grid = numerak::BoxCellCover(mn, mx, cells, false);
    }
    // The cells a placeable box covers.
    std::array<int, 4> SpanOf(const double* b) const
    {
        return grid.Span(b[0] - tol, b[1] - tol, b[2] + tol, b[3] + tol);
    }
    // The placeable boxes entered into the cells they cover, ids ascending in each cell; the
    // others go to `loose`. The cells' lists lie end to end in one array.
    void Fill(const std::vector<const double*>& all, std::vector<int>& loose)
    {
        span.assign(all.size(), {0, -1, 0, -1});
        box.resize(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            const double* b = all[i];
            box[i] = {b[0], b[1], b[2], b[3]};
            if (!Placeable(b)) {
                loose.push_back(static_cast<int>(i));
                continue;
            }
            span[i] = SpanOf(b);
        }
        lists.Fill(grid, all.size(), [&](std::size_t i) { return span[i]; });
    }
    std::size_t CellOf(int ix, int iy) const { return grid.CellIndex(ix, iy); }
    // The ids of cell (ix, iy): [first, last).
    std::pair<const int*, const int*> Cell(int ix, int iy) const
    {
        const std::size_t c = CellOf(ix, iy);
        return {lists.ids.data() + lists.start[c], lists.ids.data() + lists.start[c + 1]};
    }
    // The one cell where a pair of placed boxes is reported: the cell of the larger of the
    // two lower corners (less tol), which is the larger of their corner cells.
    static bool Owns(const std::array<int, 4>& a, const std::array<int, 4>& b, int ix, int iy)
    {
        return numerak::BoxCellCover::OwnsPair(a, b, ix, iy);
    }
    bool Owns(int i, int j, int ix, int iy) const
    {
        return Owns(span[static_cast<std::size_t>(i)], span[static_cast<std::size_t>(j)], ix, iy);
    }
};

// BoxesOverlap, inline for the grid's inner loops; the four tests without branches (half
// the tests in a cell pass, a share no branch predictor guesses).
inline bool Overlap(double tol, const double* a, const double* b)
{
    return !((a[0] > b[2] + tol) | (a[2] < b[0] - tol) | (a[1] > b[3] + tol) | (a[3] < b[1] - tol));
}

// Cells with more boxes than this are swept instead of testing each pair in them.
constexpr std::ptrdiff_t kSweepFrom = 24;

// The pairs of one crowded cell (ids first .. last) as VisitSelfPairs finds them, by a
// sweep along the axis over which the cell's boxes spread most: a box meets only those
// that start before it ends on that axis. Cells are crowded where many small boxes lie
// along a curve (the sections of a dense ring, more boxes than the grid has cells across
// it), and there the sweep meets a few neighbours instead of every box of the cell.
template <class Visit>
bool SweepCell(const BoxGrid& g, const int* first, const int* last, int ix, int iy, const std::vector<int>& group,
               std::vector<std::pair<double, int>>& swept, Visit& visit)
{
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const int* u = first; u != last; ++u) {
        const auto& b = g.box[static_cast<std::size_t>(*u)];
        lo[0] = std::min(lo[0], b[0]), lo[1] = std::min(lo[1], b[1]);
        hi[0] = std::max(hi[0], b[2]), hi[1] = std::max(hi[1], b[3]);
    }
    const int axis = hi[1] - lo[1] > hi[0] - lo[0] ? 1 : 0;
    swept.clear();
    for (const int* u = first; u != last; ++u)
        swept.push_back({g.box[static_cast<std::size_t>(*u)][static_cast<std::size_t>(axis)], *u});
    std::sort(swept.begin(), swept.end());
    const bool grouped = !group.empty();
    const double tol = g.tol;
    for (std::size_t u = 0; u < swept.size(); ++u) {
        const int i = swept[u].second;
        const double* bi = g.box[static_cast<std::size_t>(i)].data();
        const double reach = bi[axis + 2] + 2 * tol;
        for (std::size_t v = u + 1; v < swept.size() && swept[v].first <= reach; ++v) {
            const int j = swept[v].second;
            const int a = std::min(i, j), b = std::max(i, j);
            if ((!grouped || group[static_cast<std::size_t>(a)] != group[static_cast<std::size_t>(b)]) &&
                Overlap(tol, g.box[static_cast<std::size_t>(a)].data(), g.box[static_cast<std::size_t>(b)].data()) &&
                g.Owns(a, b, ix, iy) && visit(a, b))
                return true;
        }
    }
    return false;
}

// Every pair i < j of overlapping boxes of different groups once, in no particular order;
// true as soon as `visit` returns true.
template <class Visit>
bool VisitSelfPairs(const std::vector<const double*>& boxes, double tol, const std::vector<int>& group, Visit&& visit)
{
    const bool grouped = !group.empty();
    // Groups that never fall along the ids (boxes listed group by group): a cell's ids of
    // one group lie in one run, and the pairs of a box start after its run.
    const bool runs = grouped && std::is_sorted(group.begin(), group.end());
    BoxGrid g(boxes, {}, tol);
    std::vector<int> loose;
    g.Fill(boxes, loose);
    std::vector<std::pair<double, int>> swept;
    for (int iy = 0; iy < g.grid.Ny(); ++iy)
        for (int ix = 0; ix < g.grid.Nx(); ++ix) {
            const auto [first, last] = g.Cell(ix, iy);
            if (last - first > kSweepFrom) {
                if (SweepCell(g, first, last, ix, iy, group, swept, visit))
                    return true;
                continue;
            }
            const int* runEnd = first;
            for (const int* u = first; u != last; ++u) {
                const int i = *u;
                const double* bi = g.box[static_cast<std::size_t>(i)].data();
                const int gi = grouped ? group[static_cast<std::size_t>(i)] : 0;
                if (runs && runEnd <= u) {
                    runEnd = u + 1;
                    while (runEnd != last && group[static_cast<std::size_t>(*runEnd)] == gi)
                        ++runEnd;
                }
                for (const int* v = runs ? runEnd : u + 1; v != last; ++v) {
                    const int j = *v;  // ascending: cells are filled in order
                    if ((!grouped || group[static_cast<std::size_t>(j)] != gi) &&
                        Overlap(tol, bi, g.box[static_cast<std::size_t>(j)].data()) && g.Owns(i, j, ix, iy) && visit(i, j))
                        return true;
                }
            }
        }
    for (int i : loose)
        for (int j = 0; j < static_cast<int>(boxes.size()); ++j)
            if (j != i && (Placeable(boxes[j]) || j > i) && (!grouped || group[i] != group[j])) {
                const int a = std::min(i, j), b = std::max(i, j);
                if (Overlap(tol, boxes[a], boxes[b]) && visit(a, b))
                    return true;
            }
    return false;
}

// Sorts distinct pairs of ids below n by (first, second): bucketed by the first, each
// bucket's few seconds sorted.
void SortPairs(std::vector<std::pair<int, int>>& pairs, std::size_t n)
{
    std::vector<std::size_t> start(n + 1, 0);
    for (const auto& p : pairs)
        ++start[static_cast<std::size_t>(p.first) + 1];
    for (std::size_t i = 0; i < n; ++i)
        start[i + 1] += start[i];
    std::vector<int> second(pairs.size());
    std::vector<std::size_t> at(start.begin(), start.end() - 1);
    for (const auto& p : pairs)
        second[at[static_cast<std::size_t>(p.first)]++] = p.second;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::sort(second.begin() + static_cast<std::ptrdiff_t>(start[i]), second.begin() + static_cast<std::ptrdiff_t>(start[i + 1]));
        for (std::size_t m = start[i]; m < start[i + 1]; ++m)
            pairs[k++] = {static_cast<int>(i), second[m]};
    }
}

}  // namespace

std::vector<std::pair<int, int>> SelfBoxPairs(const std::vector<const double*>& boxes, double tol)
{
    return SelfBoxPairs(boxes, tol, {});
}

bool ForSelfBoxPairs(const std::vector<const double*>& boxes, double tol, const std::vector<int>& group,
                     const std::function<bool(int, int)>& visit)
{
    return VisitSelfPairs(boxes, tol, group, visit);
}

std::vector<std::pair<int, int>> SelfBoxPairs(const std::vector<const double*>& boxes, double tol,
                                              const std::vector<int>& group)
{
    std::vector<std::pair<int, int>> out;
    VisitSelfPairs(boxes, tol, group, [&out](int i, int j) {
        out.push_back({i, j});
        return false;
    });
    SortPairs(out, boxes.size());
    return out;
}

std::vector<std::pair<int, int>> CrossBoxPairs(const std::vector<const double*>& a, const std::vector<const double*>& b,
                                               double tol)
{
    std::vector<std::pair<int, int>> out;
    // b's boxes in the cells; each box of a, in order, meets those in the cells it covers.
    BoxGrid g(a, b, tol);
    std::vector<int> looseA, looseB;
    g.Fill(b, looseB);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double* bi = a[i];
        if (!Placeable(bi)) {
            looseA.push_back(static_cast<int>(i));
            continue;
        }
        const std::array<int, 4> r = g.SpanOf(bi);
        // Every id met is written and kept only where it pairs (no branch on the test):
        // room for all ids of the covered cells, row by row one run of the cells' array.
        const std::size_t first = out.size();
        std::size_t room = 0;
        for (int iy = r[2]; iy <= r[3]; ++iy)
            room += g.lists.start[g.CellOf(r[1], iy) + 1] - g.lists.start[g.CellOf(r[0], iy)];
        out.resize(first + room);
        std::pair<int, int>* w = out.data() + first;
        for (int iy = r[2]; iy <= r[3]; ++iy)
            for (int ix = r[0]; ix <= r[1]; ++ix) {
                const auto [from, to] = g.Cell(ix, iy);
                for (const int* v = from; v != to; ++v) {
                    const auto j = static_cast<std::size_t>(*v);
                    *w = {static_cast<int>(i), *v};
                    w += static_cast<int>(Overlap(tol, bi, g.box[j].data())) &
                         static_cast<int>(BoxGrid::Owns(r, g.span[j], ix, iy));
                }
            }
        out.resize(static_cast<std::size_t>(w - out.data()));
        // The pairs of a[i] by b's order: one cell gives them ascending, several do not.
        if (r[0] != r[1] || r[2] != r[3])
            std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    }
    if (looseA.empty() && looseB.empty())
        return out;
    for (int i : looseA)
        for (int j = 0; j < static_cast<int>(b.size()); ++j)
            if (BoxesOverlap(tol, a[i], b[j]))
                out.push_back({i, j});
    for (int j : looseB)
        for (int i = 0; i < static_cast<int>(a.size()); ++i)
            if (Placeable(a[i]) && BoxesOverlap(tol, a[i], b[j]))
                out.push_back({i, j});
    SortPairs(out, a.size());
    return out;
}

}  // namespace smart
