// Sibling chains of loops (next/prev) as vectors and back, and a box index of loops for
// the point and pair searches of the loop Booleans and offsets.
#pragma once

#include "framework/numerak/BoxCellIndex.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace smart {

inline std::vector<CSmartLoop*> ChainToVector(CSmartLoop* head)
{
    std::vector<CSmartLoop*> v;
    for (CSmartLoop* L = head; L; L = L->next)
        v.push_back(L);
    return v;
}

// Links the loops in vector order; the head (null for none).
inline CSmartLoop* LinkChain(const std::vector<CSmartLoop*>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i]->prev = i > 0 ? v[i - 1] : nullptr;
        v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
    }
    return v.empty() ? nullptr : v.front();
}

// Appends L to the sibling chain that starts at head, with the chain's last loop at hand
// (null: found once), so that many appends go on in linear time; `last` becomes L.
inline void AppendLinked(CSmartLoop*& head, CSmartLoop* L, CSmartLoop*& last)
{
    if (!last)
        for (last = head; last && last->next;)
            last = last->next;
    L->next = L->prev = nullptr;
    if (last) {
        last->next = L;
        L->prev = last;
    } else {
        head = L;
    }
    last = L;
}

// AddIsland with the outer loop's last island at hand (see AppendLinked).
inline void AppendIsland(CSmartLoop* outer, CSmartLoop* L, CSmartLoop*& last)
{
    AppendLinked(outer->islands, L, last);
    L->parent = outer;
}

// AddChild with the loop's last offset child at hand (see AppendLinked).
inline void AppendChild(CSmartLoop* holder, CSmartLoop* L, CSmartLoop*& last)
{
    AppendLinked(holder->children, L, last);
    L->parent = holder;
}

// The chain's loops, unlinked from each other.
inline std::vector<CSmartLoop*> TakeChain(CSmartLoop* head)
{
    std::vector<CSmartLoop*> v = ChainToVector(head);
    for (CSmartLoop* L : v)
        L->next = L->prev = nullptr;
    return v;
}

inline std::array<double, 4> LoopBox2(const CSmartLoop& L)
{
    return {L.box[0][0], L.box[0][1], L.box[1][0], L.box[1][1]};
}

inline std::vector<std::array<double, 4>> LoopBoxes(const std::vector<CSmartLoop*>& loops)
{
    std::vector<std::array<double, 4>> b;
    b.reserve(loops.size());
    for (const CSmartLoop* L : loops)
        b.push_back(LoopBox2(*L));
    return b;
}

inline std::vector<const double*> BoxPointers(const std::vector<std::array<double, 4>>& boxes)
{
    std::vector<const double*> p;
    p.reserve(boxes.size());
    for (const auto& b : boxes)
        p.push_back(b.data());
    return p;
}

// CSmartCurve::FormLoop of a curve whose sections' boxes are current (every section made
// or boxed since its last change): the walk never moves a section and the joints it
// closes are boxed anew, so the loops' sections are not boxed again. The same loops.
// wholeRun: WholeClosedRun(c) when the caller has it, else -1.
CSmartLoop* FormLoopOfBoxed(CSmartCurve& c, int wholeRun = -1);
// Whether the loop forming takes the curve whole as one loop in chain order (no section
// at an intersection point, each starting where the one before ends, the head closing
// the trace): its number of sections, else 0. With `within`, whether every joint (the
// closing one too) closes within jointTol, the end equal to the next start or nearer than
// jointTol (set only when the number is not 0), from the same walk.
int WholeClosedRun(CSmartCurve& c, double jointTol = 0, bool* within = nullptr);

// Crossings between the sections of different loops of the list (each with its islands)
// for the loop pairs cut(i, j) admits (i < j), added to both sections: the same points
// as ContourContourInt of every admitted pair in plain order, by one box sweep.
void CrossLoops(const std::vector<CSmartLoop*>& loops, const std::function<bool(int, int)>& cut);
// The same for the pairs of loops of different groups (group[i] != group[j]): pairs
// within one group are never collected.
void CrossLoops(const std::vector<CSmartLoop*>& loops, const std::vector<int>& group);

// Whether WeldContours would cut or weigh on a boundary any piece of these loops (each
// with its islands): a section of one crosses or touches (SectSectIntersect) a section of
// another, or lies within the boundary tolerance of another's contour test point. One box
// sweep over all sections and test points.
bool LoopsMeet(const std::vector<CSmartLoop*>& loops);

// WeldContours of loops whose regions lie apart, as BuildContour leaves them. When no two
// loops meet (LoopsMeet), every contour is one piece kept whole and walked back as it
// stands, so the contours are regrouped directly, in the order and with the start
// sections the weld gives; otherwise the loops are welded.
CSmartLoop* WeldApartRegions(std::vector<CSmartLoop*> loops);

// Ascending area; loops of equal area keep their order, and loops of NaN area (bad
// input) go last, in their order.
inline void StableSortByArea(std::vector<CSmartLoop*>& loops)
{
    std::stable_sort(loops.begin(), loops.end(), [](const CSmartLoop* a, const CSmartLoop* b) {
        return a->area < b->area || (!std::isnan(a->area) && std::isnan(b->area));
    });
}

// The nesting of the loops of a band about a curve, in the order given (ascending area):
// each loop of area >= 0 not yet taken becomes an outer loop and takes as islands, in
// order, the loops of area <= 0 not yet taken whose box overlaps its box and which it
// holds (IsLoopOn). `taken` (one flag per loop) marks the loops used. Returns the outer
// loops in order. The candidates come from the boxes' overlapping pairs, so only loops
// whose boxes meet are tested: the same result as a scan of every pair.
std::vector<CSmartLoop*> NestBandLoops(const std::vector<CSmartLoop*>& loops, std::vector<bool>& taken);

// Each hole deletes (and removes from outers) the outer loops lying inside it.
inline void EraseInsideHoles(const std::vector<CSmartLoop*>& holes, std::vector<CSmartLoop*>& outers)
{
    for (CSmartLoop* h : holes)
        for (auto it = outers.begin(); it != outers.end();) {
            if (h->IsLoopOn(*it)) {
                delete *it;
                it = outers.erase(it);
            } else {
                ++it;
            }
        }
}

// The loops whose box, widened by a margin, holds a point: the shared box grid over the
// boxes, so a query meets only the loops around it.
class LoopPointIndex {
public:
    LoopPointIndex(const std::vector<CSmartLoop*>& loops, double margin);
    // Indices of the loops whose widened box holds p, ascending.
    const std::vector<int>& At(const double* p);

private:
    std::vector<std::array<double, 4>> m_boxes;
    std::vector<int> m_loose;   // boxes that cannot be placed in cells are always candidates
    std::vector<int> m_placed;  // the others, by their id in m_cells
    numerak::BoxCellIndex m_cells;
    std::vector<int> m_found;
    double m_margin;
};

}  // namespace smart
