// The uniform box grid over a fixed list of 2D boxes: items filed by the XY cell of the
// low corner of their box, so that a query for the items whose box may meet a rectangle
// visits only the cells near it, each item once. A query reaches back by the largest item
// extent on each axis; the few items much larger than the rest are kept apart and always
// visited, so that one long element does not widen every query. The index only
// preselects: callers apply their exact test to what it visits and get exactly what a
// full scan would give. (The milling code calls it mill::CellIndex, the database's view
// queries wrap it in relayon's BoxGrid.) The cells are laid out as BoxCellCover's, which
// serves the searches that enter an item into every cell it covers.
#pragma once

#include "framework/numerak/BoxCellCover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace numerak {

class BoxCellIndex {
public:
    // Below this many items a plain scan is as quick as the index.
    static constexpr int kMinIndexed = 48;
    // Cells per item at most: the grid stays linear in the items.
    static constexpr double kCellsPerItem = 2;

    bool Built() const { return m_built; }
    void Clear() { m_built = false; }

    // Items 0..n-1; box(id, out) fills out[0..4) with xmin, ymin, xmax, ymax.
    template <class BoxOf>
    void Build(int n, BoxOf box)
    {
        m_built = true;
        m_big.clear();
        m_start.assign(1, 0);
        m_ids.clear();
        m_nx = m_ny = 0;
        m_extX = m_extY = 0;
        if (n <= 0) return;
        m_lo.resize(size_t(2) * size_t(n));
        std::vector<double> ex, ey;
        ex.reserve(size_t(n)), ey.reserve(size_t(n));
        std::vector<char> finite(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            double b[4];
            box(i, b);
            m_lo[2 * size_t(i)] = b[0], m_lo[2 * size_t(i) + 1] = b[1];
            const bool ok = std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) &&
                            b[2] >= b[0] && b[3] >= b[1];
            finite[size_t(i)] = ok;
            if (ok) ex.push_back(b[2] - b[0]), ey.push_back(b[3] - b[1]);
        }
        // Items longer than four times the 90th percentile on either axis are visited
        // always, as are those whose box is not finite.
        const auto limitOf = [](std::vector<double>& e) {
            if (e.empty()) return -1.0;
            const size_t k = e.size() * 9 / 10;
            std::nth_element(e.begin(), e.begin() + long(k), e.end());
            return 4 * std::max(e[k], 0.0);
        };
        const double limX = limitOf(ex), limY = limitOf(ey);
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        std::vector<int> small;
        small.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            double b[4];
            box(i, b);
            if (!finite[size_t(i)] || !(b[2] - b[0] <= limX) || !(b[3] - b[1] <= limY)) {
                m_big.push_back(i);
                continue;
            }
            small.push_back(i);
            m_extX = std::max(m_extX, b[2] - b[0]), m_extY = std::max(m_extY, b[3] - b[1]);
            x0 = std::min(x0, b[0]), y0 = std::min(y0, b[1]), x1 = std::max(x1, b[0]), y1 = std::max(y1, b[1]);
        }
        if (small.empty()) return;
        // Cells of about half the largest extent: a query of a point then visits some
        // 3 x 3 cells; coarser when that would make more cells than kCellsPerItem per item.
        double cell = std::max({m_extX, m_extY, 1e-9}) / 2;
        const double w = x1 - x0, h = y1 - y0;
        const double maxCells = std::max(1.0, kCellsPerItem * double(small.size()));
        while ((std::floor(w / cell) + 1) * (std::floor(h / cell) + 1) > maxCells) cell *= 2;
        m_nx = int(std::floor(w / cell)) + 1, m_ny = int(std::floor(h / cell)) + 1;
        m_cells = BoxCellCover::Layout(x0, y0, cell, m_nx, m_ny);
        const size_t cells = size_t(m_nx) * size_t(m_ny);
        m_start.assign(cells + 1, 0);
        for (int i : small) ++m_start[CellOf(i) + 1];
        for (size_t c = 0; c < cells; ++c) m_start[c + 1] += m_start[c];
        m_ids.resize(small.size());
        std::vector<unsigned> at(m_start.begin(), m_start.end() - 1);
        for (int i : small) m_ids[at[CellOf(i)]++] = i;
    }

    // Points 0..n-1 as items: point(id, out) fills out[0..2) with x, y.
    template <class PointOf>
    void BuildPoints(int n, PointOf point)
    {
        Build(n, [&](int i, double* b) {
            point(i, b);
            b[2] = b[0], b[3] = b[1];
        });
    }

    // Calls f(id) once for every item whose box may meet [x0, x1] x [y0, y1] (a superset).
    template <class F>
    void Visit(double x0, double y0, double x1, double y1, F f) const
    {
        if (!m_built) return;
        if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
            // What a scan would visit: everything.
            for (int id : m_big) f(id);
            for (int id : m_ids) f(id);
            return;
        }
        for (int id : m_big) f(id);
        if (m_nx == 0) return;
        // A little slack keeps items at the rounding edge of the reach.
        const double sx = 1e-9 * (1 + std::fabs(x0) + m_extX), sy = 1e-9 * (1 + std::fabs(y0) + m_extY);
        const int cx0 = Col(x0 - m_extX - sx), cx1 = Col(x1 + sx), cy0 = Row(y0 - m_extY - sy), cy1 = Row(y1 + sy);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (size_t c = size_t(cy) * size_t(m_nx) + size_t(cx0), e = c + size_t(cx1 - cx0); c <= e; ++c)
                for (unsigned k = m_start[c]; k < m_start[c + 1]; ++k) f(m_ids[k]);
    }

private:
    int Col(double x) const { return m_cells.CellX(x); }
    int Row(double y) const { return m_cells.CellY(y); }
    size_t CellOf(int i) const { return m_cells.CellIndex(Col(m_lo[2 * size_t(i)]), Row(m_lo[2 * size_t(i) + 1])); }

    bool m_built = false;
    double m_extX = 0, m_extY = 0;
    int m_nx = 0, m_ny = 0;  // 0: no item in the cells
    BoxCellCover m_cells;
    std::vector<unsigned> m_start;  // per cell, offsets into m_ids
    std::vector<int> m_ids;
    std::vector<int> m_big;
    std::vector<double> m_lo;  // low corners of the item boxes
};

}  // namespace numerak
