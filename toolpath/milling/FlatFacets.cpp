/*
 * Finds the nearly level, upward-facing triangles and quads of a facet mesh and appends the
 * outlines of their flat areas to an edge set as closed polylines. Facets whose corners differ in
 * height by no more than kLevel are kept, their corners merged by exact position, and grouped into
 * runs of similar lowest height. Each run's unshared edges are walked into closed walks, split at
 * repeated corners into simple loops, and emitted at the run's highest corner height.
 */
#include "toolpath/milling/FlatFacets.h"

#include "toolpath/milling/MillCenter.h"
#include "toolpath/surfkernel/KernelRecords.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

using namespace flatfacets;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A kept facet: n is its corner count, 3 or 4, and v holds its corner indices, which are replaced
// by place indices before grouping.
struct LevelFace {
    double lo, hi;  // lowest and highest corner
    int n;
    int v[4];
};

using Edge = std::array<int, 2>;

// One index per place: corners at the same point are one corner, so that facets of a mesh
// whose vertices were not shared still meet along their edges.
std::vector<int> SamePlace(const _facet* t)
{
    std::vector<int> order(size_t(t->nn));
    std::iota(order.begin(), order.end(), 0);
    const auto at = [&](int i) {
        const double* p = t->nodes[i].p;
        return std::array<double, 3>{p[0], p[1], p[2]};
    };
    // Sorting by x, then y, then z puts equal points side by side. Because the sort is stable, the
    // first of each group is its lowest index, and every later one takes that index. With points 0
    // and 2 at (1,2,0) and point 1 at (0,0,0), the order is 1,0,2 and the places are 0,1,0. Only
    // exact equality merges.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return at(a) < at(b); });
    std::vector<int> place(size_t(t->nn));
    for (size_t k = 0; k < order.size(); ++k)
        place[size_t(order[k])] = k > 0 && at(order[k]) == at(order[k - 1]) ? place[size_t(order[k - 1])] : order[k];
    return place;
}

// The edges of the run's facets that no facet of the run has the other way round, sorted.
std::vector<Edge> BoundaryEdges(const std::vector<LevelFace>& faces, size_t i0, size_t i1)
{
    std::map<std::pair<int, int>, int> net;  // +1 for a -> b with a < b, -1 for b -> a
    for (size_t i = i0; i < i1; ++i) {
        const LevelFace& f = faces[i];
        for (int k = 0; k < f.n; ++k) {
            const int a = f.v[k], b = f.v[(k + 1) % f.n];
            // Edges shared by two facets in opposite directions cancel, such as 2 -> 0 of triangle
            // 0,1,2 and 0 -> 2 of triangle 0,2,3. An edge from a corner to itself after merging
            // counts for nothing.
            if (a < b)
                ++net[{a, b}];
            else if (b < a)
                --net[{b, a}];
        }
    }
    std::vector<Edge> out;
    for (const auto& [key, n] : net)
        for (int k = 0; k < std::abs(n); ++k)
            out.push_back(n > 0 ? Edge{key.first, key.second} : Edge{key.second, key.first});
    // Sorting by start corner lets ChainRun find the edges leaving a corner with lower_bound.
    std::sort(out.begin(), out.end());
    return out;
}

// Shoelace area in XY, positive for loops that run counter-clockwise seen from above.
double SignedArea(const _facet* t, const std::vector<int>& loop)
{
    double a = 0;
    for (size_t k = 0; k < loop.size(); ++k) {
        const double* p = t->nodes[loop[k]].p;
        const double* q = t->nodes[loop[(k + 1) % loop.size()]].p;
        a += p[0] * q[1] - q[0] * p[1];
    }
    return a / 2;
}

void Emit(const _facet* t, const std::vector<int>& loop, double z, CEdgeSet& out)
{
    // Loops with fewer than three corners, or with an area below kMinArea or not a number, are
    // dropped.
    if (loop.size() < 3 || !(std::fabs(SignedArea(t, loop)) >= kMinArea))
        return;
    auto line = std::make_unique<SEdgeLine>();
    for (int v : loop)
        line->pts.push_back({t->nodes[v].p[0], t->nodes[v].p[1], z});
    // The first point is repeated to close the polyline.
    line->pts.push_back(line->pts.front());
    line->DefineBox();
    out.Append(std::move(line));
}

// A closed walk split at its repeated points into simple polylines.
void SplitWalk(const _facet* t, const std::vector<int>& walk, double z, CEdgeSet& out)
{
    // stack holds the current simple path, and at holds each corner's position in it. A repeated
    // corner closes a loop from its earlier position; the loop is emitted and the stack popped
    // back to that corner. The walk 0,1,2,3,1,4,0 gives the loops 1,2,3 and 0,1,4. Corners left on
    // the stack at the end are not emitted.
    std::vector<int> stack;
    std::map<int, size_t> at;
    for (int v : walk) {
        const auto found = at.find(v);
        if (found == at.end()) {
            at[v] = stack.size();
            stack.push_back(v);
            continue;
        }
        Emit(t, std::vector<int>(stack.begin() + long(found->second), stack.end()), z, out);
        for (size_t j = found->second + 1; j < stack.size(); ++j)
            at.erase(stack[j]);
        stack.resize(found->second + 1);
    }
}

// The boundary edges walked into closed walks, each edge once.
void ChainRun(const _facet* t, const std::vector<Edge>& edges, double z, CEdgeSet& out)
{
    std::vector<char> used(edges.size(), 0);
    const auto angle = [&](int from, int to) {
        const double* a = t->nodes[from].p;
        const double* b = t->nodes[to].p;
        return std::atan2(b[1] - a[1], b[0] - a[0]);
    };
    for (size_t s = 0; s < edges.size(); ++s) {
        if (used[s])
            continue;
        used[s] = 1;
        std::vector<int> walk = {edges[s][0]};
        int prev = edges[s][0], cur = edges[s][1];
        // Every edge is taken once: the walk ends where no unused edge leaves it.
        for (;;) {
            walk.push_back(cur);
            size_t best = edges.size();
            double bestTurn = 0;
            const double back = angle(cur, prev);
            for (auto it = std::lower_bound(edges.begin(), edges.end(), Edge{cur, INT_MIN});
                 it != edges.end() && (*it)[0] == cur; ++it) {
                const size_t e = size_t(it - edges.begin());
                if (used[e])
                    continue;
                // Clockwise from the way back: the smallest turn keeps to the nearest area.
                double turn = back - angle(cur, (*it)[1]);
                // turn is wrapped into [0, 2π). Arriving eastward, back points west (π), so a
                // north edge turns π/2, an east edge π and a south edge 3π/2, and north is taken.
                turn -= kTwoPi * std::floor(turn / kTwoPi);
                if (best == edges.size() || turn < bestTurn)
                    best = e, bestTurn = turn;
            }
            if (best == edges.size())
                break;
            used[best] = 1;
            prev = cur;
            cur = edges[best][1];
        }
        SplitWalk(t, walk, z, out);
    }
}

}  // namespace

void FlatFacetBoundaries(const _facet* t, CEdgeSet& out)
{
    // A null mesh, no nodes or a non-positive node count appends nothing.
    if (!t || !t->nodes || t->nn <= 0)
        return;
    std::vector<LevelFace> faces;
    const auto consider = [&](const std::int32_t* v, int n) {
        LevelFace f{1e300, -1e300, n, {0, 0, 0, 0}};
        double area2 = 0;
        // A facet with any corner index out of range is skipped before its corners are read.
        for (int k = 0; k < n; ++k)
            if (v[k] < 0 || v[k] >= t->nn)
                return;
        for (int k = 0; k < n; ++k) {
            const double* p = t->nodes[v[k]].p;
            const double* q = t->nodes[v[(k + 1) % n]].p;
            f.lo = std::min(f.lo, p[2]), f.hi = std::max(f.hi, p[2]);
            area2 += p[0] * q[1] - q[0] * p[1];
            f.v[k] = v[k];
        }
        // A facet is kept only when its height spread is within kLevel and its XY area is
        // positive, so downward-facing, vertical and degenerate facets drop out.
        if (f.hi - f.lo <= kLevel && area2 > 0)
            faces.push_back(f);
    };
    for (int i = 0; i < t->nt; ++i)
        consider(t->tri[i], 3);
    for (int i = 0; i < t->nq; ++i)
        consider(t->quad[i], 4);
    if (faces.empty())
        return;
    const std::vector<int> place = SamePlace(t);
    for (LevelFace& f : faces)
        for (int k = 0; k < f.n; ++k)
            f.v[k] = place[size_t(f.v[k])];
    std::stable_sort(faces.begin(), faces.end(), [](const LevelFace& a, const LevelFace& b) { return a.lo < b.lo; });
    // A run takes each following face whose lowest corner is within kLevel of the run's first
    // face, not of its previous one. The run's outlines are placed at top, the highest corner of
    // any face in it.
    for (size_t i = 0; i < faces.size();) {
        size_t j = i;
        double top = faces[i].hi;
        for (; j < faces.size() && faces[j].lo - faces[i].lo <= kLevel; ++j)
            top = std::max(top, faces[j].hi);
        ChainRun(t, BoundaryEdges(faces, i, j), top, out);
        i = j;
    }
}
