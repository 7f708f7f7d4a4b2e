// Which of a fixed list of 2D boxes meet a query rectangle, in list order (the order the
// database draws in), through the shared uniform box grid (numerak::BoxCellIndex).
//
// Boxes the caller does not index, and boxes that are not finite or not ordered, are on
// a list that every query reports whole (unindexed) or tests one by one. A query reports,
// in ascending order, every unindexed box and every indexed box that meets the rectangle
// (closed test: touching counts), exactly as a scan of the whole list with Meets would.
#pragma once

#include "framework/numerak/Box.h"
#include "framework/numerak/BoxCellIndex.h"

#include <cstdint>
#include <vector>

class BoxGrid {
public:
    // Whether box meets rect, edges included: the repaint's view test.
    static bool Meets(const BOX2<double>& box, const BOX2<double>& rect)
    {
        return !(box.xmax < rect.xmin || box.xmin > rect.xmax || box.ymax < rect.ymin || box.ymin > rect.ymax);
    }

    // Takes the boxes; indexed[i] false leaves box i to the caller (reported
    // by every query).
    void Build(std::vector<BOX2<double>> boxes, std::vector<std::uint8_t> indexed);
    void Clear();
    // Finite, with its minimum corner below its maximum corner.
    static bool IsOrdered(const BOX2<double>& b);
    const std::vector<BOX2<double>>& Boxes() const { return m_boxes; }

    // Calls visit(i) for each reported box, i ascending.
    template <class Visit>
    void Query(const BOX2<double>& rect, Visit&& visit) const;
    // The same as a list.
    std::vector<int> Query(const BOX2<double>& rect) const;

private:
    // Whether a plain scan reads less than the grid for this rectangle.
    bool ScanIsCheaper(const BOX2<double>& rect) const;
    // The grid's boxes that meet rect, merged with the list of boxes outside the grid,
    // ascending in order.
    std::vector<int> Gather(const BOX2<double>& rect) const;

    std::vector<BOX2<double>> m_boxes;
    std::vector<std::uint8_t> m_indexed;
    BOX2<double> m_bounds{0.0, 0.0, 0.0, 0.0};  // of the boxes in the grid
    numerak::BoxCellIndex m_grid;
    std::vector<int> m_inGrid;   // grid item -> box number, ascending
    std::vector<int> m_outside;  // boxes not in the grid, ascending
};

template <class Visit>
void BoxGrid::Query(const BOX2<double>& rect, Visit&& visit) const
{
    const std::vector<BOX2<double>>& boxes = m_boxes;
    const int n = static_cast<int>(boxes.size());
    if (!m_inGrid.empty() && IsOrdered(rect) && !Meets(m_bounds, rect)) {
        // No indexed box in the grid meets the rectangle.
        for (int i : m_outside)
            if (!m_indexed[i] || Meets(boxes[i], rect)) visit(i);
        return;
    }
    // An odd rectangle (inverted or not finite) or one over a good part of the grid: a
    // plain scan.
    if (ScanIsCheaper(rect)) {
        for (int i = 0; i < n; ++i)
            if (!m_indexed[i] || Meets(boxes[i], rect)) visit(i);
        return;
    }
    for (int i : Gather(rect))
        if (!m_indexed[i] || Meets(boxes[i], rect)) visit(i);
}
