// The nodes of a skeleton's ridge graph: ridge ends closer than the snap distance (the
// sum of the axis differences) are one node. An end joins the node within snap that
// comes first in the order of fixed square cells of side 4 snap from the origin (rows
// upwards, then columns, then the oldest node of a cell), or becomes a new node. The
// nodes lie in the shared uniform grid over the ends' extent, whose cells (no smaller
// than 4 snap) the search visits at most 2 x 2 of; the rule, not the grid's cells,
// decides between nodes, so the graph does not depend on the grid's side.
#pragma once

#include "framework/numerak/BoxCellCover.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace smart {

class RidgeNodes {
public:
    using Point = std::array<double, 3>;

    // Ends within [min, max] on x and y (others fall in the edge cells), about `ends` of
    // them; snap above 0.
    RidgeNodes(const double* min, const double* max, double snap, std::size_t ends)
        : m_snap(snap), m_side(4 * snap),
          m_grid(numerak::BoxCellCover::WithSide(min, max, 4 * snap, 2.0 * static_cast<double>(ends) + 16))
    {
    }

    // The node of an end: the first node within snap of p in the order above, or a new
    // node at p.
    int NodeOf(const Point& p)
    {
        // Twice the reach, so that rounding loses no node at snap; the test decides.
        const double r = 2 * m_snap;
        int best = -1;
        Order bestOrder{};
        m_grid.ForBox(p[0] - r, p[1] - r, p[0] + r, p[1] + r, [&](int ix, int iy) {
            for (int id : m_grid.Cell(ix, iy)) {
                const Point& q = m_nodes[static_cast<std::size_t>(id)];
                if (!(std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) <= m_snap))
                    continue;
                const Order o = OrderOf(q, id);
                if (best < 0 || o < bestOrder)
                    best = id, bestOrder = o;
            }
        });
        if (best >= 0)
            return best;
        const int id = static_cast<int>(m_nodes.size());
        m_nodes.push_back(p);
        m_grid.InsertPoint(id, p[0], p[1]);
        return id;
    }

    const std::vector<Point>& Nodes() const { return m_nodes; }
    // The nodes, moved out (the object is not to be used afterwards).
    std::vector<Point> TakeNodes() { return std::move(m_nodes); }

    // A node's place in the order: its fixed cell's row and column, then its id.
    using Order = std::tuple<double, double, int>;
    Order OrderOf(const Point& q, int id) const { return {std::floor(q[1] / m_side), std::floor(q[0] / m_side), id}; }

private:
    double m_snap, m_side;
    numerak::BoxCellCover m_grid;
    std::vector<Point> m_nodes;
};

}  // namespace smart
