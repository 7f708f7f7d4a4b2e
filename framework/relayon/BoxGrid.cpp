/*
 * Finds which of a fixed list of boxes meet a query rectangle. Build splits the boxes into those
 * the uniform grid holds (flagged indexed and ordered) and an ascending outside list. Query picks
 * one of three routes: only the outside list when the rectangle misses every grid box, a plain
 * scan when ScanIsCheaper says so, or Gather, which merges grid hits with the outside list. Build
 * must run before any query, and Clear empties every list.
 */
#include "framework/relayon/BoxGrid.h"

#include <algorithm>
#include <cmath>
#include <iterator>

bool BoxGrid::IsOrdered(const BOX2<double>& b)
{
    return std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax) &&
           b.xmin <= b.xmax && b.ymin <= b.ymax;
}

void BoxGrid::Clear()
{
    m_boxes.clear();
    m_indexed.clear();
    m_grid.Clear();
    m_inGrid.clear();
    m_outside.clear();
}

void BoxGrid::Build(std::vector<BOX2<double>> boxes, std::vector<std::uint8_t> indexed)
{
    Clear();
    m_boxes = std::move(boxes);
    m_indexed = std::move(indexed);
    // Missing flags are padded with 0, so boxes past the end of a short indexed vector count as
    // unindexed; a longer vector is cut to the box count.
    m_indexed.resize(m_boxes.size(), 0);
    const int n = static_cast<int>(m_boxes.size());
    m_bounds.InitEmpty();
    for (int i = 0; i < n; ++i) {
        if (m_indexed[i] && IsOrdered(m_boxes[i])) {
            m_inGrid.push_back(i);
            m_bounds.Union(m_boxes[i]);
        } else {
            m_outside.push_back(i);
        }
    }
    // Emptying m_inGrid makes ScanIsCheaper return true, so every query scans the whole list and
    // m_outside is never the only list read.
    if (static_cast<int>(m_inGrid.size()) < numerak::BoxCellIndex::kMinIndexed) {
        // So few that a scan is as quick: every query scans.
        m_inGrid.clear();
        return;
    }
    m_grid.Build(static_cast<int>(m_inGrid.size()), [&](int k, double* b) {
        const BOX2<double>& x = m_boxes[static_cast<std::size_t>(m_inGrid[static_cast<std::size_t>(k)])];
        b[0] = x.xmin, b[1] = x.ymin, b[2] = x.xmax, b[3] = x.ymax;
    });
}

bool BoxGrid::ScanIsCheaper(const BOX2<double>& rect) const
{
    if (m_inGrid.empty() || !IsOrdered(rect)) return true;
    // The share of the grid's extent the rectangle covers, axis by axis (a flat extent
    // counts as covered).
    const auto share = [](double lo, double hi, double qlo, double qhi) {
        if (!(hi > lo)) return 1.0;
        return std::max(0.0, std::min(hi, qhi) - std::max(lo, qlo)) / (hi - lo);
    };
    // Chooses a scan when the rectangle covers a quarter or more of the grid's area. For example,
    // half the x extent and half the y extent gives 4 x 0.5 x 0.5 = 1.
    return 4 * share(m_bounds.xmin, m_bounds.xmax, rect.xmin, rect.xmax) *
               share(m_bounds.ymin, m_bounds.ymax, rect.ymin, rect.ymax) >=
           1.0;
}

std::vector<int> BoxGrid::Gather(const BOX2<double>& rect) const
{
    std::vector<int> found;
    m_grid.Visit(rect.xmin, rect.ymin, rect.xmax, rect.ymax, [&](int k) {
        const int i = m_inGrid[static_cast<std::size_t>(k)];
        if (Meets(m_boxes[static_cast<std::size_t>(i)], rect)) found.push_back(i);
    });
    // Sorting puts the grid hits into ascending box order, which std::merge needs because
    // m_outside is already ascending.
    std::sort(found.begin(), found.end());
    std::vector<int> merged;
    merged.reserve(found.size() + m_outside.size());
    std::merge(found.begin(), found.end(), m_outside.begin(), m_outside.end(), std::back_inserter(merged));
    return merged;
}

std::vector<int> BoxGrid::Query(const BOX2<double>& rect) const
{
    std::vector<int> out;
    Query(rect, [&out](int i) { out.push_back(i); });
    return out;
}
