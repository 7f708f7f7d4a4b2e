// The uniform box grid with items entered into every cell they cover, beside
// BoxCellIndex (which files a fixed list by one cell per item): for searches that walk
// the cells along a segment, look ring by ring outwards from a point, add items while
// they search, or report each pair of boxes once, in the one cell that owns the pair.
//
// BoxCellCover is the grid over a rectangle and its cell walks; its cells can hold lists
// of ids filled and emptied item by item (Insert*, RemoveBox). BoxCellLists holds the lists of a fixed set of
// items end to end, counted and then placed. VisitStamp meets an id once per query, for
// items entered into several cells. A value beyond the rectangle (NaN included) falls in
// the nearest edge cell, so the walks never leave the grid.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace numerak {

class BoxCellCover {
public:
    // A grid over [min, max] with about `cells` square cells (at least one, at most four
    // million). Without `withCells` the grid only places items (Cell and Insert* are not
    // to be used): for users that keep their cells' ids in arrays of their own.
    BoxCellCover(const double* min, const double* max, double cells, bool withCells = true)
    {
        double w = max[0] - min[0], h = max[1] - min[1];
        if (!std::isfinite(w) || w < 0)
            w = 0;
        if (!std::isfinite(h) || h < 0)
            h = 0;
        cells = std::clamp(cells, 1.0, 4.0e6);
        double side = std::sqrt(w * h / cells);
        const double longest = std::max(w, h);
        // Thin or point-like extents: cells along the long side only.
        if (!(side > longest / cells))
            side = longest / cells;
        if (!(side > 0))
            side = 1;
        m_x0 = std::isfinite(min[0]) ? min[0] : 0;
        m_y0 = std::isfinite(min[1]) ? min[1] : 0;
        m_h = side;
        m_hair = side * 1e-9;
        m_nx = static_cast<int>(std::min(w / side, 4.0e6)) + 1;
        m_ny = static_cast<int>(std::min(h / side, 4.0e6)) + 1;
        m_cells.clear();
        if (withCells)
            m_cells.assign(CellCount(), {});
    }
    BoxCellCover() = default;
    // nx x ny cells of side `side` from (x0, y0); without `withCells` the layout alone,
    // for an index that files its items in arrays of its own (BoxCellIndex).
    static BoxCellCover Layout(double x0, double y0, double side, int nx, int ny, bool withCells = false)
    {
        BoxCellCover g;
        g.m_x0 = x0, g.m_y0 = y0, g.m_h = side, g.m_hair = side * 1e-9;
        g.m_nx = std::max(nx, 1), g.m_ny = std::max(ny, 1);
        g.m_cells.clear();
        if (withCells)
            g.m_cells.assign(g.CellCount(), {});
        return g;
    }

    // A grid over [min, max] (as the constructor takes it) of square cells of side
    // `side`, or of the least doubling of it that makes at most `cells` cells: for
    // searches within `side` of a point, which then visit at most 4 x 4 cells (3 x 3 off
    // the cell borders) however large the rectangle, while the cells stay linear in the items.
    static BoxCellCover WithSide(const double* min, const double* max, double side, double cells, bool withCells = true)
    {
        double w = max[0] - min[0], h = max[1] - min[1];
        if (!std::isfinite(w) || w < 0)
            w = 0;
        if (!std::isfinite(h) || h < 0)
            h = 0;
        cells = std::clamp(cells, 1.0, 4.0e6);
        if (!(side > 0) || !std::isfinite(side))
            side = std::max({w, h, 1.0});
        while ((std::floor(w / side) + 1) * (std::floor(h / side) + 1) > cells)
            side *= 2;
        return Layout(std::isfinite(min[0]) ? min[0] : 0, std::isfinite(min[1]) ? min[1] : 0, side,
                      static_cast<int>(w / side) + 1, static_cast<int>(h / side) + 1, withCells);
    }

    int Nx() const { return m_nx; }
    int Ny() const { return m_ny; }
    double Size() const { return m_h; }
    // The clamp of the floor taken without the floor: the tests and the conversion give
    // the same cell for a value and its floor.
    int CellX(double x) const { return Clamp((x - m_x0) / m_h, m_nx); }
    int CellY(double y) const { return Clamp((y - m_y0) / m_h, m_ny); }
    // Cell (ix, iy) as one number, row by row: iy * Nx + ix, below Nx * Ny.
    std::size_t CellIndex(int ix, int iy) const
    {
        return static_cast<std::size_t>(iy) * static_cast<std::size_t>(m_nx) + static_cast<std::size_t>(ix);
    }
    std::size_t CellCount() const { return static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny); }

    // The ids entered into cell (ix, iy), in the order they came.
    std::vector<int>& Cell(int ix, int iy) { return m_cells[CellIndex(ix, iy)]; }
    const std::vector<int>& Cell(int ix, int iy) const { return m_cells[CellIndex(ix, iy)]; }
    // Enters id into the cell of a point, every cell of a box, every cell a segment may pass.
    void InsertPoint(int id, double x, double y) { Cell(CellX(x), CellY(y)).push_back(id); }
    void InsertBox(int id, double x0, double y0, double x1, double y1)
    {
        ForBox(x0, y0, x1, y1, [&](int ix, int iy) { Cell(ix, iy).push_back(id); });
    }
    void InsertSegment(int id, const double* p, const double* q)
    {
        ForSegment(p, q, [&](int ix, int iy) { Cell(ix, iy).push_back(id); });
    }
    // Takes id out of every cell of a box, as InsertBox entered it with the same box: its
    // first entry in each cell, the order of the others kept.
    void RemoveBox(int id, double x0, double y0, double x1, double y1)
    {
        ForBox(x0, y0, x1, y1, [&](int ix, int iy) {
            std::vector<int>& c = Cell(ix, iy);
            const auto at = std::find(c.begin(), c.end(), id);
            if (at != c.end())
                c.erase(at);
        });
    }

    // The cells the box [x0, x1] x [y0, y1] covers: {x first, x last, y first, y last}.
    std::array<int, 4> Span(double x0, double y0, double x1, double y1) const
    {
        return {CellX(x0), CellX(x1), CellY(y0), CellY(y1)};
    }
    // Calls f(ix, iy) for every cell of a span (none where first > last), row by row.
    template <class F>
    static void ForSpan(const std::array<int, 4>& s, F&& f)
    {
        for (int iy = s[2]; iy <= s[3]; ++iy)
            for (int ix = s[0]; ix <= s[1]; ++ix)
                f(ix, iy);
    }
    // Calls f(ix, iy) for every cell the box [x0, x1] x [y0, y1] covers, row by row.
    template <class F>
    void ForBox(double x0, double y0, double x1, double y1, F&& f) const
    {
        ForSpan(Span(x0, y0, x1, y1), f);
    }
    // Calls f(ix, iy) for the cells that hold every point within `reach` of (x, y) on
    // both axes, row by row: those of the box of 1.5 reach around it, the half reach
    // beyond keeping the rounding of the cell borders and of the caller's distances
    // from dropping a point at the reach. On a grid made WithSide(2 * reach) at most 3
    // x 3 cells. Searches that match points within a tolerance file them by
    // InsertPoint (or a span of one cell) and apply their own test to what this visits.
    template <class F>
    void ForNear(double x, double y, double reach, F&& f) const
    {
        const double r = 1.5 * reach;
        ForBox(x - r, y - r, x + r, y + r, f);
    }
    // Calls f(ix, iy) once for every cell the segment p-q may pass: every cell it meets,
    // and none farther from it than a billionth of a cell side plus rounding (column by
    // column from the lower x, the segment's y range within each column widened by that
    // hair).
    template <class F>
    void ForSegment(const double* p, const double* q, F&& f) const
    {
        const double* a = p[0] <= q[0] ? p : q;
        const double* b = p[0] <= q[0] ? q : p;
        const int ix0 = CellX(a[0]), ix1 = CellX(b[0]);
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        for (int ix = ix0; ix <= ix1; ++ix) {
            double ya = a[1], yb = b[1];
            if (ix0 != ix1 && dx > 0) {
                const double xs = ix == ix0 ? a[0] : m_x0 + ix * m_h;
                const double xe = ix == ix1 ? b[0] : m_x0 + (ix + 1) * m_h;
                ya = a[1] + dy * ((xs - a[0]) / dx);
                yb = a[1] + dy * ((xe - a[0]) / dx);
            }
            const double lo = std::fmin(ya, yb) - m_hair, hi = std::fmax(ya, yb) + m_hair;
            for (int iy = CellY(lo), iy1 = CellY(hi); iy <= iy1; ++iy)
                f(ix, iy);
        }
    }
    // Calls f(ix, iy) for the cells of the grid k rings around cell (cx, cy) (those whose
    // larger index difference is k), row by row; false when the ring holds no cell of
    // the grid. Within the grid's rectangle, a point of a cell in ring k + 1 or beyond
    // lies at least k cell sides from any point of cell (cx, cy), so a search outwards
    // that has found something within k sides after ring k can stop.
    template <class F>
    bool ForRing(int cx, int cy, int k, F&& f) const
    {
        if (k < 0)
            return false;
        const long xlo = std::max(long(cx) - k, 0L), xhi = std::min(long(cx) + k, long(m_nx) - 1);
        const long ylo = std::max(long(cy) - k, 0L), yhi = std::min(long(cy) + k, long(m_ny) - 1);
        if (xlo > xhi || ylo > yhi)
            return false;
        bool any = false;
        for (long iy = ylo; iy <= yhi; ++iy) {
            if (iy == long(cy) - k || iy == long(cy) + k) {
                for (long ix = xlo; ix <= xhi; ++ix)
                    f(int(ix), int(iy));
                any = true;
                continue;
            }
            if (long(cx) - k >= 0)
                f(cx - k, int(iy)), any = true;
            if (long(cx) + k < m_nx)
                f(cx + k, int(iy)), any = true;
        }
        return any;
    }
    // Whether cell (ix, iy) owns the pair of boxes with spans a and b: the one cell of
    // both spans that is the larger of their first cells on each axis, so that a pair
    // met in every cell the two boxes share is reported once.
    static bool OwnsPair(const std::array<int, 4>& a, const std::array<int, 4>& b, int ix, int iy)
    {
        return ((std::max(a[0], b[0]) ^ ix) | (std::max(a[2], b[2]) ^ iy)) == 0;
    }

private:
    static int Clamp(double v, int n)
    {
        if (!(v >= 0))
            return 0;
        if (v >= n - 1)
            return n - 1;
        return static_cast<int>(v);
    }

    double m_x0 = 0, m_y0 = 0, m_h = 1, m_hair = 0;
    int m_nx = 1, m_ny = 1;
    std::vector<std::vector<int>> m_cells{1};
};

// The ids of a fixed set of items in the cells they cover, each cell's list ascending,
// the lists end to end in one array: cell c holds ids[start[c] .. start[c + 1]). Offset
// is the type of the offsets: 32 bits halve them for grids of many cells.
template <class Offset>
struct BoxCellListsOf {
    std::vector<Offset> start;
    std::vector<int> ids;

    // Items 0 .. n-1; cells(i, f) calls f(ix, iy) once for every cell item i is entered
    // into, the same cells each time it is called (ForSegment's cells, a span's).
    template <class CellsOf>
    void FillCells(const BoxCellCover& grid, std::size_t n, CellsOf&& cells)
    {
        start.assign(grid.CellCount() + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            cells(i, [&](int ix, int iy) { ++start[grid.CellIndex(ix, iy) + 1]; });
        for (std::size_t c = 0; c + 1 < start.size(); ++c)
            start[c + 1] += start[c];
        ids.resize(start.back());
        std::vector<Offset> at(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            cells(i, [&](int ix, int iy) { ids[at[grid.CellIndex(ix, iy)]++] = static_cast<int>(i); });
    }
    // Items 0 .. n-1; span(i) gives the cells item i covers as BoxCellCover::Span does
    // (an empty span leaves the item out).
    template <class SpanOf>
    void Fill(const BoxCellCover& grid, std::size_t n, SpanOf&& span)
    {
        FillCells(grid, n, [&](std::size_t i, auto&& f) { BoxCellCover::ForSpan(span(i), f); });
    }
    // The same for boxes: box(i) gives box i as {x0, y0, x1, y1}.
    template <class BoxOf>
    void FillBoxes(const BoxCellCover& grid, std::size_t n, BoxOf&& box)
    {
        Fill(grid, n, [&](std::size_t i) {
            const double* b = box(i);
            return grid.Span(b[0], b[1], b[2], b[3]);
        });
    }
    // Calls f(id) for the ids of cell c in order.
    template <class F>
    void ForCell(std::size_t c, F&& f) const
    {
        for (std::size_t k = start[c]; k < start[c + 1]; ++k)
            f(ids[k]);
    }
};
using BoxCellLists = BoxCellListsOf<std::size_t>;

// Ids met once per query: Begin() starts a query, First(id) is true at the first meeting.
class VisitStamp {
public:
    void Begin() { ++m_now; }
    bool First(int id)
    {
        if (static_cast<std::size_t>(id) >= m_stamp.size())
            m_stamp.resize(static_cast<std::size_t>(id) * 2 + 16, 0);
        if (m_stamp[static_cast<std::size_t>(id)] == m_now)
            return false;
        m_stamp[static_cast<std::size_t>(id)] = m_now;
        return true;
    }

private:
    std::vector<std::uint64_t> m_stamp;
    std::uint64_t m_now = 0;
};

}  // namespace numerak
