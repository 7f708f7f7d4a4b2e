/*
 * Builds a tool-centre model from a list of meshes. Each mesh is turned into a facet table whose
 * normals are split at creases, classified by its normal directions, and offset by the tool into a
 * surface. Its boundary and silhouette edges are chained into polylines that go into one edge set
 * shared across meshes. Once every mesh is in, the polyline ends become vertex points and each
 * polyline becomes a tube-shaped edge surface, and DefineBox takes the union of all boxes. Long
 * loops poll the progress cancel flag, and a cancel or a refused mesh makes the builder return
 * null.
 */
#include "toolpath/milling/MillCenter.h"

#include "framework/looker/Tool.h"
#include "framework/numerak/BoxCellCover.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes3d/GeMesh.h"
#include "toolpath/milling/CentreCheck.h"
#include "toolpath/milling/CentrePaneIndex.h"
#include "toolpath/milling/CentreConst.h"
#include "toolpath/milling/FlatFacets.h"
#include "toolpath/milling/IntrusiveList.h"
#include "toolpath/surfkernel/KernelRecords.h"
#include "toolpath/milling/MillInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

using namespace centre;

namespace {

// Frees a facet table through FACET_Free, so a FacetPtr releases its table on every early return
// in CreateMillCentre.
struct FacetDeleter {
    void operator()(_facet* f) const { FACET_Free(f); }
};
using FacetPtr = std::unique_ptr<_facet, FacetDeleter>;

// Calls f(corners, count, isQuad) for every triangle, then every quad.
template <class F>
void ForFacets(const _facet* t, F f)
{
    // The triangles-then-quads order is the facet numbering that FacetEdges' orders,
    // GenInnOutEdge's down flags and the orders stored into CEdge all share.
    for (int i = 0; i < t->nt; ++i)
        f(t->tri[i], 3);
    for (int i = 0; i < t->nq; ++i)
        f(t->quad[i], 4);
}

// Normalises v in place. A vector shorter than tol becomes all zero instead of being divided, and
// callers such as JoinSmoothCorners treat an all-zero result as degenerate.
void Unit(double* v, double tol)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l < tol)
        v[0] = v[1] = v[2] = 0;
    else
        v[0] /= l, v[1] /= l, v[2] /= l;
}

// Box layout is min x, y, z then max x, y, z. A null idx takes the first n points in order. With n
// == 0 the box stays inverted (min 1e300, max -1e300).
void BoxOf(const Pnt3* pts, const int* idx, int n, double* box)
{
    box[0] = box[1] = box[2] = 1e300;
    box[3] = box[4] = box[5] = -1e300;
    for (int k = 0; k < n; ++k) {
        const Pnt3& p = pts[idx ? idx[k] : k];
        for (int c = 0; c < 3; ++c)
            box[c] = std::min(box[c], p[size_t(c)]), box[c + 3] = std::max(box[c + 3], p[size_t(c)]);
    }
}

// Grows box to cover other, in the same six-value layout.
void Unite(double* box, const double* other)
{
    for (int c = 0; c < 3; ++c)
        box[c] = std::min(box[c], other[c]), box[c + 3] = std::max(box[c + 3], other[c + 3]);
}

// Edges grouped by their smaller vertex: bucket v holds, for every facet edge whose
// smaller vertex is v, the larger vertex (high 32 bits) and a payload (low 32 bits),
// sorted, so that the entries of one edge lie together in payload order. Built by
// counting, without a comparison sort of millions of entries; `edges(emit)` calls
// emit(a, b, payload) for every facet edge, the same way on both passes.
struct EdgeBuckets {
    // Bucket offsets: the entries of bucket v are ent[start[v]] up to ent[start[v + 1]].
    std::vector<std::uint32_t> start;
    // Each entry packs the edge's larger vertex in the high 32 bits and its payload in the low 32
    // bits.
    std::vector<std::uint64_t> ent;

    template <class Edges>
    EdgeBuckets(size_t vertices, size_t count, Edges edges) : start(vertices + 1, 0), ent(count)
    {
        // First pass counts the edges per smaller vertex, one slot to the right, so the prefix sum
        // yields starting offsets. Edges with smaller vertices 0, 0 and 2 over three vertices give
        // counts 0,2,0,1 and then offsets 0,2,2,3.
        edges([&](std::uint32_t a, std::uint32_t b, std::uint32_t) { ++start[size_t(std::min(a, b)) + 1]; });
        std::partial_sum(start.begin(), start.end(), start.begin());
        // A write cursor per bucket, advanced by the second pass as it places entries.
        std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
        edges([&](std::uint32_t a, std::uint32_t b, std::uint32_t payload) {
            ent[at[std::min(a, b)]++] = std::uint64_t(std::max(a, b)) << 32 | payload;
        });
        // Trims the tail when the emitter produced fewer edges than count, as JoinSmoothCorners
        // does by skipping edges whose two ends are the same vertex.
        ent.resize(start.back());
        // Sorting whole 64-bit entries orders a bucket by larger vertex and then by payload, which
        // puts one edge's entries together.
        for (size_t v = 0; v + 1 < start.size(); ++v)
            if (start[v + 1] - start[v] > 1)
                std::sort(ent.begin() + start[v], ent.begin() + start[v + 1]);
    }
    // Calls f(a, b, first, end) for every edge (a, b), a < b, with its entries [first, end).
    template <class F>
    bool ForEdges(F f) const
    {
        // Groups the runs of a bucket that share a larger vertex into one edge. If f returns
        // false, the walk stops and ForEdges returns false.
        for (size_t v = 0; v + 1 < start.size(); ++v)
            for (std::uint32_t i = start[v]; i < start[v + 1];) {
                std::uint32_t j = i + 1;
                while (j < start[v + 1] && ent[j] >> 32 == ent[i] >> 32)
                    ++j;
                if (!f(std::uint32_t(v), std::uint32_t(ent[i] >> 32), i, j))
                    return false;
                i = j;
            }
        return true;
    }
};

// The facet edges with payload (order << 1 | down-facing): what the per-vertex chains of
// an edge table see, one edge's entries in facet order.
EdgeBuckets FacetEdges(const _facet* t, const std::vector<std::uint8_t>& down)
{
    // count is exactly three entries per triangle and four per quad, one per directed facet edge.
    return EdgeBuckets(size_t(t->nn), size_t(t->nt) * 3 + size_t(t->nq) * 4, [&](auto emit) {
        std::uint32_t order = 0, facet = 0;
        ForFacets(t, [&](const std::int32_t* c, int n) {
            // An empty down vector (GenOutEdge) gives every entry flag 0, so only the number of
            // facets on an edge decides the outcome.
            const std::uint32_t d = down.empty() ? 0 : down[facet];
            for (int k = 0; k < n; ++k, ++order)
                emit(std::uint32_t(c[k]), std::uint32_t(c[(k + 1) % n]), order << 1 | d);
            ++facet;
        });
    });
}

// An edge added twice with the same key cancels; the entries left of one edge alternate
// in key. Inner pairs are taken from the newest; an odd one out is outer.
struct EdgeOutcome {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> inner, outer;  // key, order
};

// Polled every few thousand items by the long loops, so a user cancel ends the build early.
bool Cancelled() { return gIsProgressCancel(); }

// Returns false only when cancelled. Otherwise each edge's reduced entries go into out.
bool ReduceEdges(const EdgeBuckets& e, bool pairInner, EdgeOutcome& out)
{
    std::vector<std::uint32_t> stack;
    size_t seen = 0;
    return e.ForEdges([&](std::uint32_t a, std::uint32_t b, std::uint32_t first, std::uint32_t end) {
        // Checks for cancel once every 65536 edges.
        if ((++seen & 0xFFFF) == 0 && Cancelled())
            return false;
        stack.clear();
        // Stack reduction in facet order: an entry whose down flag equals the top's cancels it,
        // otherwise it is pushed. Flags 0,0 leave nothing (an inner edge of one facing), flags 0,1
        // leave two entries, and a single 0 leaves one (a boundary edge).
        for (std::uint32_t i = first; i < end; ++i) {
            const auto p = std::uint32_t(e.ent[i]);
            if (!stack.empty() && (stack.back() & 1) == (p & 1))
                stack.pop_back();
            else
                stack.push_back(p);
        }
        // The key keeps the smaller vertex high and the larger one low, since ForEdges always
        // passes a < b.
        const std::uint64_t key = std::uint64_t(a) << 32 | b;
        size_t top = stack.size();
        // With pairing, each top pair gives one inner record, carrying the order of its upper
        // (newest) entry. Any odd leftover at the bottom becomes outer. Without pairing, every
        // entry left is outer.
        if (pairInner)
            for (; top >= 2; top -= 2)
                out.inner.push_back({key, stack[top - 1] >> 1});
        for (size_t k = 0; k < top; ++k)
            out.outer.push_back({key, stack[k] >> 1});
        return true;
    });
}

// Turns reduced records into CEdge entries (smaller vertex, larger vertex).
void FillEdge(std::vector<std::pair<std::uint64_t, std::uint32_t>>& recs, CEdge& edge)
{
    // Sorted by smaller vertex, then in facet order.
    std::sort(recs.begin(), recs.end(), [](const auto& x, const auto& y) {
        const std::uint64_t ax = x.first >> 32, ay = y.first >> 32;
        return ax != ay ? ax < ay : x.second < y.second;
    });
    for (const auto& r : recs)
        edge.EdgeAdd(int(r.first >> 32), int(r.first & 0xFFFFFFFFu));
}

// Straight-line distance in 3D.
double Dist3(const Pnt3& a, const Pnt3& b) { return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])); }

// Angle at b between a and c.
double Angle3(const Pnt3& a, const Pnt3& b, const Pnt3& c)
{
    // atan2 of the cross product's length and the dot product gives the angle in 0 to pi, even
    // near 0 and pi. Three collinear points in order give pi, and a hairpin gives nearly 0.
    double u[3], v[3];
    for (int k = 0; k < 3; ++k)
        u[k] = a[size_t(k)] - b[size_t(k)], v[k] = c[size_t(k)] - b[size_t(k)];
    const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
}

// Grid cell of a point for the end index of edge sets.
struct CellKey {
    std::int64_t x, y;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y; }
};
struct CellHash {
    // Mixes the two cell coordinates by multiplying and xor-ing before hashing.
    size_t operator()(const CellKey& k) const { return std::hash<std::int64_t>()(k.x * 73856093 ^ k.y * 19349663); }
};
// Cell side in XY of the end index.
constexpr double kCell = 0.05;
// floor, not truncation, so x = -0.01 falls in cell -1 rather than sharing cell 0 with x = 0.01.
CellKey CellOf(double x, double y) { return {std::int64_t(std::floor(x / kCell)), std::int64_t(std::floor(y / kCell))}; }

}  // namespace

// CEdge ----------------------------------------------------------------------------

const std::vector<CEdge::Rec>& CEdge::Records()
{
    // Sorts by first vertex only once. The stable sort keeps records with the same first vertex in
    // the order they were added, which FillEdge made facet order.
    if (!m_sorted)
        std::stable_sort(m_recs.begin(), m_recs.end(), [](const Rec& x, const Rec& y) { return x.a < y.a; });
    m_sorted = true;
    return m_recs;
}

// Edge sets ------------------------------------------------------------------------

void SEdgeLine::DefineBox() { BoxOf(pts.data(), nullptr, int(pts.size()), box); }

// Polylines by the cell of a point, and the place of each polyline in its set, so that
// searches look only near a point.
struct SEdgeEndIndex {
    // Each polyline is listed under the cell of its first point and the cell of its last point,
    // twice in one cell when both ends share it.
    std::unordered_map<CellKey, std::vector<SEdgeLine*>, CellHash> cells;
    // Insertion number of every indexed polyline, used to try candidates in set order.
    std::unordered_map<const SEdgeLine*, std::int64_t> seq;
    std::int64_t next = 0;

    void Add(SEdgeLine* l)
    {
        cells[CellOf(l->pts.front()[0], l->pts.front()[1])].push_back(l);
        cells[CellOf(l->pts.back()[0], l->pts.back()[1])].push_back(l);
    }
    // Recomputes the cells from the polyline's current ends, so it must run before its points
    // change.
    void Remove(SEdgeLine* l)
    {
        for (const Pnt3* e : {&l->pts.front(), &l->pts.back()}) {
            auto& v = cells[CellOf((*e)[0], (*e)[1])];
            v.erase(std::remove(v.begin(), v.end(), l), v.end());
        }
    }
};

// The stored vertices (ids into CMillCenter::vertices) in the cells of a grid over them
// and the ends still to come (GenVertexSurf): every vertex within kVertexSame of a point
// lies in the cells near it.
struct SVertexCells {
    numerak::BoxCellCover grid;
};

CEdgeSet::CEdgeSet() = default;
CEdgeSet::~CEdgeSet() { Clear(); }

// Frees every polyline of the chain. The index is dropped with them, since it holds pointers into
// the chain.
void CEdgeSet::Clear()
{
    DeleteChain(head);
    head = tail = nullptr;
    count = 0;
    index.reset();
}

// The set takes ownership: the released pointer is linked into the chain and freed by Clear.
void CEdgeSet::Append(std::unique_ptr<SEdgeLine> line) { ChainAppend(head, tail, count, line.release()); }

// Moves every polyline to the end of this set in its original order. This set's index is not
// updated, and EdgeSetAddUpper rebuilds it because its seq size then differs from count.
void CEdgeSet::TakeAll(CEdgeSet& from)
{
    while (from.head) {
        SEdgeLine* l = from.head;
        from.head = l->next;
        if (from.head)
            from.head->prev = nullptr;
        --from.count;
        Append(std::unique_ptr<SEdgeLine>(l));
    }
    // Resets from's tail and drops its index, which would otherwise point at polylines it no
    // longer holds.
    from.Clear();
}

// Offset surfaces ------------------------------------------------------------------

void SOffsetSurf::DefineBoxes()
{
    // Each facet's box comes from its own corners, then the surface box from all points.
    for (SCentreTri& t : tris)
        BoxOf(pts.data(), t.v, 3, t.box);
    for (SCentreQuad& q : quads)
        BoxOf(pts.data(), q.v, 4, q.box);
    BoxOf(pts.data(), nullptr, int(pts.size()), box);
}

// The model ------------------------------------------------------------------------

CMillCenter::CMillCenter() { flatBounds.height = centre::kNoHeight; }

// Frees the three owned chains: offset surfaces, edge surfaces and boundary records.
CMillCenter::~CMillCenter()
{
    DeleteChain(offsets);
    DeleteChain(edges);
    DeleteChain(bounds);
}

// Takes the z of the cross product of (p1 - p0) and (p2 - p1), twice the signed XY area of the
// first three corners. A facet counts as down when that value falls below kDownArea. For (0,0),
// (1,0), (1,1) the value is 1 (counter-clockwise from above), and in reverse order it is -1. A
// quad is judged by its first three corners.
int CMillCenter::IsNormalDown(const _facetnode* nodes, const int* c)
{
    const double* p0 = nodes[c[0]].p;
    const double* p1 = nodes[c[1]].p;
    const double* p2 = nodes[c[2]].p;
    const double a = (p1[0] - p0[0]) * (p2[1] - p1[1]) - (p1[1] - p0[1]) * (p2[0] - p1[0]);
    return a < kDownArea ? 1 : 0;
}

// Turns the whole table to face the other way. Every node normal is negated and every facet's
// winding reversed. A triangle keeps corner 1 and swaps 0 and 2, and a quad's cycle 0,1,2,3
// becomes 3,2,1,0.
void CMillCenter::ReverseDirect(_facet* t)
{
    for (int i = 0; i < t->nn; ++i)
        for (double& c : t->nodes[i].n)
            c = -c;
    for (int i = 0; i < t->nt; ++i)
        std::swap(t->tri[i][0], t->tri[i][2]);
    for (int i = 0; i < t->nq; ++i) {
        std::swap(t->quad[i][0], t->quad[i][3]);
        std::swap(t->quad[i][1], t->quad[i][2]);
    }
}

// With every flag 0, an edge's entries cancel in pairs, so edges used by an odd number of facets
// remain, such as mesh boundary edges. Returns 0 on cancel and 1 otherwise.
int CMillCenter::GenOutEdge(_facet* t, CEdge& outer)
{
    EdgeOutcome out;
    if (!ReduceEdges(FacetEdges(t, {}), false, out))
        return 0;
    FillEdge(out.outer, outer);
    return 1;
}

// Flags each facet up or down by its winding. Edges where the two facings meet become inner
// records, and unmatched edges become outer ones.
int CMillCenter::GenInnOutEdge(_facet* t, CEdge& inner, CEdge& outer)
{
    std::vector<std::uint8_t> down;
    down.reserve(size_t(t->nt + t->nq));
    std::vector<std::uint8_t> flagged(size_t(t->nn), 0);
    ForFacets(t, [&](const std::int32_t* c, int n) {
        // Only the first three corners are passed, so a quad's facing comes from its first
        // triangle.
        const int corners[3] = {c[0], c[1], c[2]};
        const std::uint8_t d = std::uint8_t(IsNormalDown(t->nodes, corners));
        down.push_back(d);
        if (d)
            for (int k = 0; k < n; ++k)
                flagged[size_t(c[k])] = 1;
    });
    EdgeOutcome out;
    if (!ReduceEdges(FacetEdges(t, down), true, out))
        return 0;
    FillEdge(out.inner, inner);
    FillEdge(out.outer, outer);
    // Vertices on inner edges are unflagged. Each remaining vertex of a down-facing facet then has
    // its normal negated.
    for (const auto& r : out.inner)
        flagged[size_t(r.first >> 32)] = flagged[size_t(r.first & 0xFFFFFFFFu)] = 0;
    for (int i = 0; i < t->nn; ++i)
        if (flagged[size_t(i)])
            for (double& c : t->nodes[i].n)
                c = -c;
    return 1;
}

// Classifies the table by unit vertex normals. Kind 0: all flat-up, or all flat-down and then
// reversed. Kind 1: all walls. Kind 2: up and walls only, or down and walls only after reversing.
// Kind 4: mixed, with inner and outer edges found. Returns -1 for a null table.
int CMillCenter::AnalysisFacet(_facet* t, CEdge& inner, CEdge& outer)
{
    if (!t)
        return -1;
    int up = 0, flatUp = 0, wall = 0, flatDown = 0, down = 0;
    for (int i = 0; i < t->nn; ++i) {
        double* n = t->nodes[i].n;
        // A normal too short to normalise becomes zero, and with z 0 it is counted as a wall.
        Unit(n, kDegenerate);
        const double nz = n[2];
        if (nz > kNormalUp) {
            ++up;
            // A flat-up normal is also counted as up, so flatUp never exceeds up.
            flatUp += nz > kNormalFlat;
        } else if (nz > -kNormalUp) {
            ++wall;
            // A wall normal keeps only its XY part after normalising, so it is no longer unit
            // length.
            n[2] = 0;
        } else if (nz <= -kNormalFlat) {
            ++flatDown;
        } else {
            ++down;
        }
    }
    const int n = t->nn;
    int kind;
    // The flat test comes first, so a mesh of only nearly vertical-up normals is kind 0, not kind
    // 2.
    if (flatUp == n || flatDown == n) {
        if (flatDown == n)
            ReverseDirect(t);
        kind = 0;
    } else if (wall == n) {
        kind = 1;
    } else if (up + wall == n) {
        kind = 2;
    } else if (down + flatDown + wall == n) {
        ReverseDirect(t);
        kind = 2;
    } else {
        // Any cancel during edge generation is caught by the caller's Cancelled check after this
        // returns.
        GenInnOutEdge(t, inner, outer);
        return 4;
    }
    GenOutEdge(t, outer);
    return kind;
}

// Offset surfaces of tool-centre points, one per mesh. Walls (kind 1) and a null table add none.
void CMillCenter::GenOffsetSurf(_facet* t, CEdge& inner, int kind)
{
    if (!t || kind == 1)
        return;
    auto s = std::make_unique<SOffsetSurf>();
    const int n = t->nn;
    s->pts.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const _facetnode& v = t->nodes[i];
        double off[3] = {0, 0, 0};
        // Kind 0 keeps the mesh points unmoved, and other kinds move each point by the tool's
        // offset vector for its normal.
        if (kind != 0 && tool)
            tool->Eval_FacetCC_OffVec(v.n, off);
        s->pts[size_t(i)] = {v.p[0] + off[0], v.p[1] + off[1], v.p[2] + off[2]};
    }
    // Silhouette vertices get a second point, for the down-facing facets.
    std::vector<int> extra(size_t(n), -1);
    // Only kind 4 fills inner, so kinds 0 and 2 add no extra points.
    if (kind != 0)
        for (const CEdge::Rec& r : inner.Records())
            for (int v : {r.a, r.b}) {
                if (extra[size_t(v)] >= 0)
                    continue;
                extra[size_t(v)] = int(s->pts.size());
                const _facetnode& nd = t->nodes[v];
                // The mirrored normal negates x and y but keeps z, so this second point is offset
                // as if the facet faced the other way in XY.
                const double nn[3] = {-nd.n[0], -nd.n[1], nd.n[2]};
                double off[3] = {0, 0, 0};
                if (tool)
                    tool->Eval_FacetCC_OffVec(nn, off);
                s->pts.push_back({nd.p[0] + off[0], nd.p[1] + off[1], nd.p[2] + off[2]});
            }
    const bool anyExtra = s->pts.size() > size_t(n);
    const auto corner = [&](const std::int32_t* c, int k, bool down) {
        // Down facets use a vertex's extra point where one exists. All other corners keep the mesh
        // index.
        return down && extra[size_t(c[k])] >= 0 ? extra[size_t(c[k])] : c[k];
    };
    s->tris.resize(size_t(t->nt));
    for (int i = 0; i < t->nt; ++i) {
        const int cs[3] = {t->tri[i][0], t->tri[i][1], t->tri[i][2]};
        // With no extra points, the facing test is skipped and every corner keeps its index.
        const bool down = anyExtra && IsNormalDown(t->nodes, cs);
        for (int k = 0; k < 3; ++k)
            s->tris[size_t(i)].v[k] = corner(t->tri[i], k, down);
    }
    s->quads.resize(size_t(t->nq));
    for (int i = 0; i < t->nq; ++i) {
        const int cs[3] = {t->quad[i][0], t->quad[i][1], t->quad[i][2]};
        const bool down = anyExtra && IsNormalDown(t->nodes, cs);
        for (int k = 0; k < 4; ++k)
            s->quads[size_t(i)].v[k] = corner(t->quad[i], k, down);
    }
    s->DefineBoxes();
    // Newest first: offsets always points at the surface just made, which AddBoundRec relies on.
    s->next = offsets;
    offsets = s.release();
    ++offsetCount;
}

void CMillCenter::ThinPolyline(std::vector<Pnt3>& pts, double tol)
{
    // ThinKeep returns one keep flag per point. The loop then compacts kept points in place, in
    // order.
    const std::vector<char> keep = ThinKeep(pts.empty() ? nullptr : pts[0].data(), pts.size(), 3, tol);
    size_t w = 0;
    for (size_t i = 0; i < pts.size(); ++i)
        if (keep[i])
            pts[w++] = pts[i];
    pts.resize(w);
}

// Matches two polylines point by point in XY within kEdgeSame, forwards or reversed, and then
// compares heights. Returns 0 for no match, 1 when the piece is nowhere below l, 2 when it is
// nowhere above but somewhere below, and 3 when it crosses.
int CMillCenter::EdgeLineCompare(const SEdgeLine& l, const SEdgeLine& piece)
{
    const std::vector<Pnt3>& pts = piece.pts;
    if (l.pts.size() != pts.size())
        return 0;
    // Quick rejection when the XY boxes, widened by kEdgeSame, do not overlap.
    for (int c = 0; c < 2; ++c)
        if (l.box[c] > piece.box[c + 3] + kEdgeSame || piece.box[c] > l.box[c + 3] + kEdgeSame)
            return 0;
    const size_t n = pts.size();
    // The forward match is tried first, so a polyline that matches both ways is compared forwards.
    for (int rev = 0; rev < 2; ++rev) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            const Pnt3& q = l.pts[rev ? n - 1 - i : i];
            same = std::fabs(q[0] - pts[i][0]) <= kEdgeSame && std::fabs(q[1] - pts[i][1]) <= kEdgeSame;
        }
        if (!same)
            continue;
        bool lower = false, higher = false;
        for (size_t i = 0; i < n; ++i) {
            const double dz = pts[i][2] - l.pts[rev ? n - 1 - i : i][2];
            lower |= dz < 0;
            higher |= dz > 0;
        }
        return !lower ? 1 : !higher ? 2 : 3;
    }
    return 0;
}

// Adds a piece but keeps only the upper of two coinciding polylines. A piece whose points all
// share one XY position is dropped.
void CMillCenter::EdgeSetAddUpper(CEdgeSet& set, std::vector<Pnt3> pts)
{
    if (pts.empty())
        return;
    bool vertical = true;
    for (const Pnt3& p : pts)
        vertical = vertical && std::fabs(p[0] - pts[0][0]) <= kEdgeSame && std::fabs(p[1] - pts[0][1]) <= kEdgeSame;
    if (vertical)
        return;
    auto piece = std::make_unique<SEdgeLine>();
    piece->pts = std::move(pts);
    piece->DefineBox();
    // The index must list exactly the set's polylines. A count mismatch, for example after
    // TakeAll, forces a rebuild in chain order.
    if (!set.index || set.index->seq.size() != size_t(set.count)) {
        // Polylines that arrived other than through here: index them all afresh.
        set.index = std::make_unique<SEdgeEndIndex>();
        for (SEdgeLine* l = set.head; l; l = l->next) {
            set.index->seq[l] = set.index->next++;
            set.index->Add(l);
        }
    }
    SEdgeEndIndex& index = *set.index;
    // Candidates: polylines with an end in the cells around the piece's first point (a
    // match has one within 0.01 of it), in set order, the order of the plain scan.
    std::vector<std::pair<std::int64_t, SEdgeLine*>> cand;
    // A match has either its first or its last point near the piece's first point, and both ends
    // are indexed. The 3-by-3 block of cells covers that neighbourhood.
    const CellKey c0 = CellOf(piece->pts.front()[0], piece->pts.front()[1]);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            const auto it = index.cells.find({c0.x + dx, c0.y + dy});
            if (it != index.cells.end())
                for (SEdgeLine* l : it->second)
                    cand.push_back({index.seq[l], l});
        }
    // Sorting by insertion number tries candidates in set order. unique drops a polyline found
    // through both ends or two cells.
    std::sort(cand.begin(), cand.end());
    cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
    for (const auto& [seq, l] : cand) {
        const int cmp = EdgeLineCompare(*l, *piece);
        // Piece on or above: the existing polyline takes its points. It is removed from the index
        // first, because Remove finds cells from the old ends.
        if (cmp == 1) {
            index.Remove(l);
            l->pts = std::move(piece->pts);
            l->DefineBox();
            index.Add(l);
            return;
        }
        // Piece on or below an existing one: it is dropped. A crossing (3) keeps searching and may
        // end in an append.
        if (cmp == 2)
            return;
    }
    SEdgeLine* l = piece.get();
    set.Append(std::move(piece));
    index.seq[l] = index.next++;
    index.Add(l);
}

// Splits a polyline at sharp turns and steep segments before adding the pieces. Neighbouring
// pieces share the split point.
void CMillCenter::EdgeSetAddSplit(CEdgeSet& set, const std::vector<Pnt3>& pts)
{
    if (pts.size() < 2)
        return;
    size_t start = 0;
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        const double xy = std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
        const double dz = std::fabs(pts[i][2] - pts[i - 1][2]);
        // A small angle at point i is a sharp turn, since a straight run gives pi. A segment is
        // steep when its XY length is under kEdgeSteep times its height change. For A, B, C with a
        // hairpin at B, the pieces are [A, B] and [B, C, ...].
        if (Angle3(pts[i - 1], pts[i], pts[i + 1]) < kEdgeSplitAngle || xy < kEdgeSteep * dz) {
            EdgeSetAddUpper(set, std::vector<Pnt3>(pts.begin() + long(start), pts.begin() + long(i) + 1));
            start = i;
        }
    }
    EdgeSetAddUpper(set, std::vector<Pnt3>(pts.begin() + long(start), pts.end()));
}

namespace {

// Chord thinning of an edge chain that keeps every chord on or under the points it
// replaces, and on them in XY: the edge surfaces are tool positions touching the chords,
// and a chord passing above the mesh's edge (a chain sagging between two kept points), or
// beside it towards the open side (a curved boundary), would put them above the tool's true
// drop there, leaving material. A replaced point the chord passes above (at the point's
// place along the chord in XY) or farther than kEdgeSide from in XY is kept, and its two
// chords are checked again.
void ThinEdgeChain(std::vector<Pnt3>& pts)
{
    // Starts from ThinKeep's chord thinning and then only adds points back.
    std::vector<char> keep = centre::ThinKeep(pts.empty() ? nullptr : pts[0].data(), pts.size(), 3, kEdgeThin);
    // Repeats until a full pass keeps no new point. keep only grows, so the loop ends.
    for (bool again = true; again;) {
        again = false;
        for (size_t a = 0, b; a + 1 < pts.size(); a = b) {
            // b advances to the next kept point after a, the far end of the chord replacing a+1 to
            // b-1.
            for (b = a + 1; !keep[b]; ++b) {
            }
            const double dx = pts[b][0] - pts[a][0], dy = pts[b][1] - pts[a][1], len2 = dx * dx + dy * dy;
            for (size_t i = a + 1; i < b; ++i) {
                const double along = (pts[i][0] - pts[a][0]) * dx + (pts[i][1] - pts[a][1]) * dy;
                // t is the point's place along the chord in XY, clamped to the chord. A chord of
                // zero XY length uses its middle.
                const double t = len2 > 0 ? std::clamp(along / len2, 0.0, 1.0) : 0.5;
                const double side = std::hypot(pts[a][0] + t * dx - pts[i][0], pts[a][1] + t * dy - pts[i][1]);
                // With a at (0,0,0), b at (2,0,0) and a point at (1,0,-0.1), the chord height 0 is
                // above -0.1, so the point is kept.
                if (pts[a][2] + t * (pts[b][2] - pts[a][2]) > pts[i][2] || side > kEdgeSide)
                    keep[i] = 1, again = true;
            }
        }
    }
    size_t w = 0;
    for (size_t i = 0; i < pts.size(); ++i)
        if (keep[i])
            pts[w++] = pts[i];
    pts.resize(w);
}

}  // namespace

// Chains the records into polylines, thins each, and optionally copies it into bnd before
// splitting it into set. Returns 0 on cancel.
int CMillCenter::EdgeSetAddChains(CEdgeSet& set, CEdge& edges, const _facet* t, CEdgeSet* bnd)
{
    const std::vector<CEdge::Rec>& recs = edges.Records();
    if (recs.empty())
        return 1;
    // Records by vertex, in list order.
    std::vector<int> start(size_t(t->nn) + 1, 0);
    // Counting sort listing each record under both its vertices: byVertex[start[v]] to
    // byVertex[start[v+1]] are the records touching v.
    for (const CEdge::Rec& r : recs)
        ++start[size_t(r.a) + 1], ++start[size_t(r.b) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int> at(start.begin(), start.end() - 1), byVertex(recs.size() * 2);
    for (size_t i = 0; i < recs.size(); ++i) {
        byVertex[size_t(at[size_t(recs[i].a)]++)] = int(i);
        byVertex[size_t(at[size_t(recs[i].b)]++)] = int(i);
    }
    // A cursor per vertex that persists across chains, so used records at a vertex are skipped
    // only once in total.
    std::vector<int> cursor(start.begin(), start.end() - 1);
    std::vector<char> used(recs.size(), 0);
    std::vector<Pnt3> pts;
    for (size_t i = 0; i < recs.size(); ++i) {
        if (used[i])
            continue;
        // Checks for cancel once every 1024 records.
        if ((i & 0x3FF) == 0 && Cancelled())
            return 0;
        used[i] = 1;
        pts.clear();
        const auto point = [&](int v) { return Pnt3{t->nodes[v].p[0], t->nodes[v].p[1], t->nodes[v].p[2]}; };
        pts.push_back(point(recs[i].a));
        int last = recs[i].b;
        pts.push_back(point(last));
        // Extends only from the b end of the first record. Records before it on the same path are
        // left unused and start a chain of their own later.
        for (;;) {
            int& c = cursor[size_t(last)];
            while (c < start[size_t(last) + 1] && used[size_t(byVertex[size_t(c)])])
                ++c;
            if (c >= start[size_t(last) + 1])
                break;
            const CEdge::Rec& r = recs[size_t(byVertex[size_t(c)])];
            used[size_t(byVertex[size_t(c)])] = 1;
            // Continues through whichever end of the record is not the vertex just reached.
            last = r.a == last ? r.b : r.a;
            pts.push_back(point(last));
        }
        ThinEdgeChain(pts);
        if (bnd) {
            auto l = std::make_unique<SEdgeLine>();
            l->pts = pts;
            l->DefineBox();
            bnd->Append(std::move(l));
        }
        EdgeSetAddSplit(set, pts);
    }
    return 1;
}

// Each polyline of at least two points becomes one closed curve, in XY only, at the height of its
// first point. out.height rises to the highest z of any polyline, one-point ones included.
void CMillCenter::EdgeLinesToCurves(const CEdgeSet& lines, CIntCurveSet& out)
{
    double top = centre::kNoHeight;
    for (const SEdgeLine* l = lines.head; l; l = l->next) {
        for (const Pnt3& p : l->pts)
            top = std::max(top, p[2]);
        if (l->pts.size() < 2)
            continue;
        auto c = std::make_unique<SIntCurve>();
        c->height = l->pts.front()[2];
        for (const Pnt3& p : l->pts) {
            const double q[2] = {p[0], p[1]};
            CurveAppendPoint(q, *c);
        }
        CurveClose(*c);
        CurveSetAppend(out, std::move(c));
    }
    out.height = std::max(out.height, top);
}

void CMillCenter::FlatBoundToCurves(CEdgeSet& bnd) { EdgeLinesToCurves(bnd, flatBounds); }

// Flat meshes (kind 0) pass their boundary lines on as flat curves. Other meshes may record their
// boundary with their own offset surface, the newest one, for use by MillCenterFromBoundRec.
void CMillCenter::AddBoundRec(CEdgeSet& bnd, int kind, double limit)
{
    if (kind == 0) {
        FlatBoundToCurves(bnd);
        return;
    }
    // A wall-only mesh adds no offset surface of its own: no record (pairing its
    // boundary with an earlier mesh's surface would mix two meshes).
    if (kind == 1 || !offsets || !bnd.head)
        return;
    SOffsetSurf* s = offsets;
    s->DefineBoxes();
    // Accepted only when the surface is shallow. With limit 0.1 and an XY box of 100 by 50, a
    // height of 4 passes (4 < 5), and 6 does not. The negated test also refuses NaN.
    const double height = s->box[5] - s->box[2];
    const double extent = std::min(s->box[3] - s->box[0], s->box[4] - s->box[1]);
    if (!(height < limit * extent))
        return;
    // Refuses the record if any boundary segment of XY length at least kBoundSegMin rises more
    // steeply than limit.
    for (SEdgeLine* l = bnd.head; l; l = l->next)
        for (size_t i = 1; i < l->pts.size(); ++i) {
            const double xy = std::hypot(l->pts[i][0] - l->pts[i - 1][0], l->pts[i][1] - l->pts[i - 1][1]);
            if (xy >= kBoundSegMin && std::fabs(l->pts[i][2] - l->pts[i - 1][2]) > limit * xy)
                return;
        }
    auto rec = std::make_unique<SBoundRec>();
    rec->surf = s;
    // The record takes the lines. If it is refused, bnd keeps them and they are freed with the
    // caller's set.
    rec->lines.TakeAll(bnd);
    rec->next = bounds;
    bounds = rec.release();
}

// Merges a polyline end into the stored vertices. Needs the grid set up by GenVertexSurf.
void CMillCenter::VertexSetAdd(const Pnt3& p)
{
    numerak::BoxCellCover& grid = m_vertexCells->grid;
    int found = -1;
    // Takes the lowest-index stored vertex within kVertexSame in 3D, so the result does not depend
    // on the order in which cells are visited.
    grid.ForNear(p[0], p[1], kVertexSame, [&](int ix, int iy) {
        for (int i : grid.Cell(ix, iy))
            if ((found < 0 || i < found) && Dist3(vertices.v[size_t(i)], p) <= kVertexSame)
                found = i;
    });
    if (found >= 0) {
        Pnt3& q = vertices.v[size_t(found)];
        // A stored vertex higher than p by more than kVertexHigher stays. Otherwise it is replaced
        // by p, and its grid entry moves with it.
        if (q[2] > p[2] + kVertexHigher)
            return;
        grid.RemoveBox(found, q[0], q[1], q[0], q[1]);
        q = p;
        vertices.floorZ[size_t(found)] = p[2];
        grid.InsertPoint(found, p[0], p[1]);
        return;
    }
    vertices.v.push_back(p);
    vertices.floorZ.push_back(p[2]);
    grid.InsertPoint(int(vertices.v.size()) - 1, p[0], p[1]);
}

// Rebuilds the vertex grid over the stored vertices and the set's ends, then merges every end into
// the vertices.
void CMillCenter::GenVertexSurf(CEdgeSet& set)
{
    if (!set.head)
        return;
    vertices.v.reserve(vertices.v.size() + size_t(set.count) * 2);
    // The grid over the stored vertices and the set's ends, which are all a vertex can
    // move to: cells of twice the reach of a match, at most about two per vertex.
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    const auto cover = [&](const Pnt3& q) {
        // Non-finite coordinates are left out of the grid's bounds.
        for (int k = 0; k < 2; ++k)
            if (std::isfinite(q[size_t(k)]))
                lo[k] = std::min(lo[k], q[size_t(k)]), hi[k] = std::max(hi[k], q[size_t(k)]);
    };
    for (const Pnt3& q : vertices.v)
        cover(q);
    for (SEdgeLine* l = set.head; l; l = l->next)
        if (!l->pts.empty())
            cover(l->pts.front()), cover(l->pts.back());
    if (!m_vertexCells)
        m_vertexCells = std::make_unique<SVertexCells>();
    numerak::BoxCellCover& grid = m_vertexCells->grid;
    grid = numerak::BoxCellCover::WithSide(lo, hi, 2 * kVertexSame, 2.0 * double(vertices.v.size() + 2 * size_t(set.count)) + 16);
    for (size_t i = 0; i < vertices.v.size(); ++i)
        grid.InsertPoint(int(i), vertices.v[i][0], vertices.v[i][1]);
    for (SEdgeLine* l = set.head; l; l = l->next) {
        if (l->pts.empty())
            continue;
        VertexSetAdd(l->pts.front());
        VertexSetAdd(l->pts.back());
    }
    if (tool && !vertices.v.empty()) {
        BoxOf(vertices.v.data(), nullptr, int(vertices.v.size()), vertices.box);
        const double r = tool->GetDia() / 2.0;
        // Grows the box by the tool radius in x and y and downward in z. Its top is left at the
        // highest vertex.
        vertices.box[0] -= r, vertices.box[1] -= r, vertices.box[2] -= r;
        vertices.box[3] += r, vertices.box[4] += r;
    }
}

// Makes one edge surface per polyline, newest first in edges. Without a tool, or with fewer than
// two points, the surface gets no grid or box.
void CMillCenter::GenBoundSurf(CEdgeSet& set)
{
    for (SEdgeLine* l = set.head; l; l = l->next) {
        auto s = std::make_unique<SEdgeSurf>();
        const size_t n = l->pts.size();
        if (n >= 2 && tool) {
            const double r = tool->GetDia() / 2.0;
            double low = 1e300;
            for (const Pnt3& p : l->pts)
                low = std::min(low, p[2]);
            // floorZ is the lowest point of the polyline minus the tool radius. The two outer
            // columns are pulled down to it.
            s->floorZ = -1e12;
            const double floorZ = low - r;
            constexpr int kCols = centre::kTubeColumns;
            std::vector<Pnt3> dir(n);
            for (size_t i = 0; i + 1 < n; ++i) {
                for (int c = 0; c < 3; ++c)
                    dir[i][size_t(c)] = l->pts[i + 1][size_t(c)] - l->pts[i][size_t(c)];
                Unit(dir[i].data(), 0);
            }
            // The last point reuses the last segment's direction. Interior points average the
            // directions of the segments on both sides.
            dir[n - 1] = dir[n - 2];
            std::vector<Pnt3> avg = dir;
            for (size_t i = 1; i + 1 < n; ++i)
                for (int c = 0; c < 3; ++c)
                    avg[i][size_t(c)] = 0.5 * (dir[i][size_t(c)] + dir[i - 1][size_t(c)]);
            s->rows = int(n);
            s->grid.resize(n * size_t(kCols));
            for (size_t i = 0; i < n; ++i) {
                const Pnt3& d = avg[i];
                // v is the horizontal perpendicular to the direction and u = d x v. For d along
                // +x, v is +y and u is +z, so columns 1 to kCols-2 sweep from v over the top to
                // -v.
                double v[3] = {-d[1], d[0], 0};
                // For a vertical direction v becomes zero, and so does u, so every arc column uses
                // a zero normal.
                Unit(v, kDegenerate);
                double u[3] = {d[1] * v[2] - d[2] * v[1], d[2] * v[0] - d[0] * v[2], d[0] * v[1] - d[1] * v[0]};
                Unit(u, kDegenerate);
                for (int j = 1; j <= kCols - 2; ++j) {
                    // Angles run evenly from 0 to pi. Were kTubeColumns 7, columns 1 to 5 would be
                    // at 0, pi/4, pi/2, 3pi/4 and pi.
                    const double t = (j - 1) * M_PI / (kCols - 3);
                    const double nn[3] = {std::cos(t) * v[0] + std::sin(t) * u[0], std::cos(t) * v[1] + std::sin(t) * u[1],
                                          std::cos(t) * v[2] + std::sin(t) * u[2]};
                    double off[3] = {0, 0, 0};
                    tool->Eval_FacetCC_OffVec(nn, off);
                    s->grid[i * size_t(kCols) + size_t(j)] = {l->pts[i][0] + off[0], l->pts[i][1] + off[1], l->pts[i][2] + off[2]};
                }
                // The first and last columns copy the arc's ends, lowered to floorZ where they are
                // higher, so the tube has walls hanging down to below the polyline.
                Pnt3 c0 = s->grid[i * size_t(kCols) + 1], cLast = s->grid[i * size_t(kCols) + size_t(kCols - 2)];
                c0[2] = std::min(c0[2], floorZ);
                cLast[2] = std::min(cLast[2], floorZ);
                s->grid[i * size_t(kCols)] = c0;
                s->grid[i * size_t(kCols) + size_t(kCols - 1)] = cLast;
            }
            BoxOf(s->grid.data(), nullptr, int(s->grid.size()), s->box);
        }
        s->next = edges;
        edges = s.release();
        ++edgeCount;
    }
}

// Union of the boxes of non-empty offset surfaces, edge surfaces with rows, and the vertex box
// when a tool is set. All zero when none contributes.
void CMillCenter::DefineBox()
{
    bool any = false;
    double b[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (SOffsetSurf* s = offsets; s; s = s->next)
        if (!s->pts.empty())
            Unite(b, s->box), any = true;
    for (SEdgeSurf* s = edges; s; s = s->next)
        if (s->rows > 0)
            Unite(b, s->box), any = true;
    if (!vertices.v.empty() && tool)
        Unite(b, vertices.box), any = true;
    for (int c = 0; c < 6; ++c)
        box[c] = any ? b[c] : 0;
}

// Facet tables ---------------------------------------------------------------------

namespace {

// The corner slots of a mesh: its triangles' corners first (3 per face), then its
// quadrangles' (4 per face); faces numbered the same way.
struct CornerSlots {
    // Mesh the slots index into. Slot numbering: with nt 2 and nq 1, slots 0 to 5 are the
    // triangles' corners and 6 to 9 the quad's, so FaceOf(7) is 2 and FirstSlot(2) is 6.
    CGeMesh* mesh;
    int nv, nt, nq;
    size_t slots;

    explicit CornerSlots(CGeMesh* m)
        : mesh(m), nv(int(m->vertices.size())), nt(int(m->faces3.size())), nq(int(m->faces4.size())),
          slots(size_t(nt) * 3 + size_t(nq) * 4)
    {
    }
    size_t Faces() const { return size_t(nt) + size_t(nq); }
    std::uint32_t CornerOf(size_t slot) const
    {
        return slot < size_t(nt) * 3 ? mesh->faces3[slot / 3].v[slot % 3]
                                     : mesh->faces4[(slot - size_t(nt) * 3) / 4].v[(slot - size_t(nt) * 3) % 4];
    }
    size_t FaceOf(size_t slot) const { return slot < size_t(nt) * 3 ? slot / 3 : size_t(nt) + (slot - size_t(nt) * 3) / 4; }
    int FaceSize(size_t face) const { return face < size_t(nt) ? 3 : 4; }
    size_t FirstSlot(size_t face) const { return face < size_t(nt) ? face * 3 : size_t(nt) * 3 + (face - size_t(nt)) * 4; }
};

// Unit facet normals in double precision (zero for a degenerate facet).
std::vector<Pnt3> FacetNormals(const CornerSlots& cs)
{
    // Newell's sum gives a normal that also suits a non-planar quad. It is normalised, or zero
    // below 1e-12.
    const size_t nf = cs.Faces();
    std::vector<Pnt3> fn(nf);
    for (size_t f = 0; f < nf; ++f) {
        const size_t s0 = cs.FirstSlot(f);
        const int k = cs.FaceSize(f);
        double n[3] = {0, 0, 0};
        for (int i = 0; i < k; ++i) {
            const CPoint3f& a = cs.mesh->vertices[cs.CornerOf(s0 + size_t(i))];
            const CPoint3f& b = cs.mesh->vertices[cs.CornerOf(s0 + size_t((i + 1) % k))];
            n[0] += (double(a.y) - b.y) * (double(a.z) + b.z);
            n[1] += (double(a.z) - b.z) * (double(a.x) + b.x);
            n[2] += (double(a.x) - b.x) * (double(a.y) + b.y);
        }
        Unit(n, 1e-12);
        fn[f] = {n[0], n[1], n[2]};
    }
    return fn;
}

// Union-find over corner slots; a class's root is its smallest slot.
class SlotClasses {
public:
    // Every slot starts as its own class.
    explicit SlotClasses(size_t slots) : m_parent(new std::uint32_t[slots])
    {
        std::iota(m_parent.get(), m_parent.get() + slots, 0u);
    }
    std::uint32_t Find(std::uint32_t x)
    {
        // Path halving shortens the chain while it is walked.
        while (m_parent[x] != x)
            x = m_parent[x] = m_parent[m_parent[x]];
        return x;
    }
    void Unite(std::uint32_t a, std::uint32_t b)
    {
        a = Find(a), b = Find(b);
        if (a != b)
            m_parent[std::max(a, b)] = std::min(a, b);
    }

private:
    std::unique_ptr<std::uint32_t[]> m_parent;
};

// Corners of neighbouring facets that meet at less than the crease angle belong to one
// smooth patch at each shared vertex: their slots are united.
void JoinSmoothCorners(const CornerSlots& cs, const std::vector<Pnt3>& fn, SlotClasses& classes)
{
    // Edge entries carry the slot of the smaller vertex's corner and whether the larger
    // vertex's corner follows it in the facet (1) or precedes it (0).
    const EdgeBuckets es(size_t(cs.nv), cs.slots, [&](auto emit) {
        // For an edge from slot sa to slot sb, the payload names the slot of the smaller vertex's
        // corner. Flag 1 means the larger vertex's corner follows it, and flag 0 means it precedes
        // it.
        for (size_t f = 0; f < cs.Faces(); ++f) {
            const size_t s0 = cs.FirstSlot(f);
            const int k = cs.FaceSize(f);
            for (int i = 0; i < k; ++i) {
                const auto sa = std::uint32_t(s0 + size_t(i)), sb = std::uint32_t(s0 + size_t((i + 1) % k));
                const std::uint32_t a = cs.CornerOf(sa), b = cs.CornerOf(sb);
                if (a != b)
                    emit(a, b, a < b ? sa << 1 | 1 : sb << 1);
            }
        }
    });
    // Recovers the larger vertex's slot from a payload, stepping one corner forwards or backwards
    // within the facet.
    const auto otherSlot = [&](std::uint32_t p) {
        const std::uint32_t sa = p >> 1;
        const size_t f = cs.FaceOf(sa), s0 = cs.FirstSlot(f);
        const int k = cs.FaceSize(f);
        const size_t i = sa - s0;
        return std::uint32_t(s0 + ((p & 1) ? (i + 1) % size_t(k) : (i + size_t(k) - 1) % size_t(k)));
    };
    // Two facets are smooth when the cosine of the angle between their normals is at least this.
    const double creaseCos = std::cos(kCreaseAngle);
    es.ForEdges([&](std::uint32_t, std::uint32_t, std::uint32_t first, std::uint32_t end) {
        // Only an edge of exactly two facets joins them; degenerate facets join freely.
        if (end - first != 2)
            return true;
        // Joins both ends: the two facets' corners at the smaller vertex, then at the larger
        // vertex through otherSlot.
        const auto p0 = std::uint32_t(es.ent[first]), p1 = std::uint32_t(es.ent[first + 1]);
        const Pnt3& n0 = fn[cs.FaceOf(p0 >> 1)];
        const Pnt3& n1 = fn[cs.FaceOf(p1 >> 1)];
        const double dot = n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2];
        const bool degenerate = (n0[0] == 0 && n0[1] == 0 && n0[2] == 0) || (n1[0] == 0 && n1[1] == 0 && n1[2] == 0);
        if (degenerate || dot >= creaseCos) {
            classes.Unite(p0 >> 1, p1 >> 1);
            classes.Unite(otherSlot(p0), otherSlot(p1));
        }
        return true;
    });
}

// The facet table's vertices: per mesh vertex, the first patch keeps the vertex and every
// further one takes a new vertex after the mesh's.
struct PatchVertices {
    // Vertex in the table for each corner slot.
    std::vector<int> index;        // per corner slot: its vertex in the table
    // Mesh vertex for each new vertex, indexed from nv.
    std::vector<int> origin;       // new vertex -> mesh vertex
    // Flag per mesh vertex, set when more than one patch meets there.
    std::vector<std::uint8_t> split;  // per mesh vertex: more than one patch meets there
    int count = 0;
};

// Numbers each patch (class of slots) at a vertex. The first patch met at a mesh vertex keeps its
// number, and later ones take nv, nv+1 and so on. If vertex 5 carries two patches, the second gets
// nv, with origin[0] = 5 and split[5] = 1.
PatchVertices NumberPatches(const CornerSlots& cs, SlotClasses& classes)
{
    PatchVertices pv;
    pv.index.resize(cs.slots);
    std::vector<std::uint8_t> seen(size_t(cs.nv), 0);
    pv.split.assign(size_t(cs.nv), 0);
    int next = cs.nv;
    // A root comes before the other slots of its class, so its number is known first.
    for (size_t s = 0; s < cs.slots; ++s) {
        const std::uint32_t r = classes.Find(std::uint32_t(s));
        if (r != s) {
            pv.index[s] = pv.index[r];
            continue;
        }
        const std::uint32_t v = cs.CornerOf(s);
        if (!seen[v]) {
            seen[v] = 1;
            pv.index[s] = int(v);
        } else {
            pv.index[s] = next++;
            pv.origin.push_back(int(v));
            pv.split[v] = 1;
        }
    }
    pv.count = next;
    return pv;
}

// The table's nodes (the mesh's normals; a split vertex takes, per patch, the mean of its
// facets' normals) and faces.
void FillFacetTable(const CornerSlots& cs, const std::vector<Pnt3>& fn, const PatchVertices& pv, _facet* t)
{
    // Copies positions for all vertices, new ones from their origin, and the mesh normals for the
    // original numbers.
    const int nv = cs.nv, next = pv.count;
    CGeMesh* mesh = cs.mesh;
    for (int i = 0; i < next; ++i) {
        const CPoint3f& p = mesh->vertices[size_t(i < nv ? i : pv.origin[size_t(i - nv)])];
        _facetnode& nd = t->nodes[i];
        nd.p[0] = p.x, nd.p[1] = p.y, nd.p[2] = p.z;
        if (i < nv) {
            const CVector3f& n = mesh->normals[size_t(i)];
            nd.n[0] = n.dx, nd.n[1] = n.dy, nd.n[2] = n.dz;
        }
    }
    std::vector<char> reset(size_t(next), 0);
    // At split vertices, every patch, including the one keeping the original number, gets the sum
    // of its facets' unit normals, normalised after the loop.
    for (size_t s = 0; s < cs.slots; ++s) {
        const int v = pv.index[s];
        const int mv = v < nv ? v : pv.origin[size_t(v - nv)];
        if (!pv.split[size_t(mv)])
            continue;
        _facetnode& nd = t->nodes[v];
        if (!reset[size_t(v)])
            nd.n[0] = nd.n[1] = nd.n[2] = 0, reset[size_t(v)] = 1;
        const Pnt3& n = fn[cs.FaceOf(s)];
        nd.n[0] += n[0], nd.n[1] += n[1], nd.n[2] += n[2];
    }
    for (int v = 0; v < next; ++v)
        if (reset[size_t(v)])
            Unit(t->nodes[v].n, 1e-12);
    for (int i = 0; i < cs.nt; ++i)
        for (int k = 0; k < 3; ++k)
            t->tri[i][k] = pv.index[size_t(i) * 3 + size_t(k)];
    for (int i = 0; i < cs.nq; ++i)
        for (int k = 0; k < 4; ++k)
            t->quad[i][k] = pv.index[size_t(cs.nt) * 3 + size_t(i) * 4 + size_t(k)];
}

}  // namespace

// Builds a facet table with vertices split at creases, owned by the caller and freed with
// FACET_Free. Returns null for a null or faceless mesh, too many corners, a corner outside the
// vertices, missing normals, or a failed allocation.
_facet* MeshToFacet(CGeMesh* mesh)
{
    if (!mesh || (mesh->faces3.empty() && mesh->faces4.empty()))
        return nullptr;
    const CornerSlots cs(mesh);
    // Corner slots are numbered in 31 bits (edge entries keep one flag beside them).
    if (cs.slots >= (size_t(1) << 31))
        return nullptr;
    for (size_t s = 0; s < cs.slots; ++s)
        if (cs.CornerOf(s) >= std::uint32_t(cs.nv))
            return nullptr;
    // Normals only of a mesh whose corners all index its vertices.
    if (mesh->normals.size() != mesh->vertices.size()) {
        mesh->Need_VertexNormals();
        if (mesh->normals.size() != mesh->vertices.size())
            return nullptr;
    }
    // Normals, smooth-corner classes, numbering and filling must run in this order, each using the
    // results of the one before.
    const std::vector<Pnt3> fn = FacetNormals(cs);
    SlotClasses classes(cs.slots);
    JoinSmoothCorners(cs, fn, classes);
    const PatchVertices pv = NumberPatches(cs, classes);
    _facet* t = FACET_New(pv.count, cs.nt, cs.nq);
    if (!t)
        return nullptr;
    FillFacetTable(cs, fn, pv, t);
    return t;
}

// Building -------------------------------------------------------------------------

CMillCenter* CreateMillCentre(CMillMeshList* meshes, CTool* tool, double, int flag, double slopeLimit)
{
    // Builds the whole model, owned by the caller, or returns null on a refused input, a refused
    // mesh or a cancel. The unnamed double is not used.
    if (!FiniteMeshes(meshes) || !CuttingTool(tool))
        return nullptr;
    auto model = std::make_unique<CMillCenter>();
    model->tool = tool;
    model->flag = flag;
    model->slopeLimit = slopeLimit;
    // The path check is shared. It is dropped below if Prepare fails, and the model is still
    // returned.
    model->check = std::make_shared<CCentreCheck>();
    // One edge set for all meshes, so coinciding edges of different meshes merge in
    // EdgeSetAddUpper.
    CEdgeSet set;
    for (POSITION pos = meshes->GetHeadPosition(); pos;) {
        CGeMesh* mesh = meshes->GetNext(pos);
        if (!mesh || (mesh->faces3.empty() && mesh->faces4.empty()))
            continue;
        FacetPtr table(MeshToFacet(mesh));
        // A mesh that gives no facet table is skipped, unless the failure came with a cancel.
        if (!table) {
            if (Cancelled())
                return nullptr;
            continue;
        }
        // A mesh whose paths cannot be checked (a coordinate not finite) refuses the model.
        if (!model->check->AddMesh(mesh))
            return nullptr;
        CEdge inner, outer;
        const int kind = model->AnalysisFacet(table.get(), inner, outer);
        if (Cancelled())
            return nullptr;
        model->GenOffsetSurf(table.get(), inner, kind);
        if (kind == 2 || kind == 4) {
            // A mesh not flat as a whole can hold flat areas all the same (a floor among
            // walls and the features standing on it): their boundaries are flat curves too.
            CEdgeSet level;
            FlatFacetBoundaries(table.get(), level);
            CMillCenter::EdgeLinesToCurves(level, model->flatBounds);
        }
        if (!CMillCenter::EdgeSetAddChains(set, inner, table.get(), nullptr))
            return nullptr;
        // Flat meshes, or any mesh when flag is set, also copy their outer chains into bnd, which
        // AddBoundRec may keep as a boundary record.
        if (kind == 0 || flag) {
            CEdgeSet bnd;
            if (!CMillCenter::EdgeSetAddChains(set, outer, table.get(), &bnd))
                return nullptr;
            model->AddBoundRec(bnd, kind, slopeLimit);
        } else if (!CMillCenter::EdgeSetAddChains(set, outer, table.get(), nullptr)) {
            return nullptr;
        }
    }
    if (Cancelled())
        return nullptr;
    // Vertex surfaces must come before edge surfaces and DefineBox, which reads the vertex box.
    model->GenVertexSurf(set);
    model->GenBoundSurf(set);
    model->DefineBox();
    if (!model->check->Prepare(tool))
        model->check.reset();
    return model.release();
}

// Rebuilds a model from one boundary record: a copy of its surface, so the record keeps its own,
// and its lines re-split into a fresh set. No check or flag is set.
CMillCenter* MillCenterFromBoundRec(const SBoundRec* rec, CTool* tool)
{
    if (!tool || !rec || !rec->surf)
        return nullptr;
    auto model = std::make_unique<CMillCenter>();
    model->tool = tool;
    auto s = std::make_unique<SOffsetSurf>();
    s->pts = rec->surf->pts;
    s->tris = rec->surf->tris;
    s->quads = rec->surf->quads;
    std::copy(rec->surf->box, rec->surf->box + 6, s->box);
    model->offsets = s.release();
    model->offsetCount = 1;
    CEdgeSet set;
    for (const SEdgeLine* l = rec->lines.head; l; l = l->next)
        CMillCenter::EdgeSetAddSplit(set, l->pts);
    model->GenVertexSurf(set);
    model->GenBoundSurf(set);
    model->DefineBox();
    return model.release();
}
