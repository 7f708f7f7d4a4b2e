#include "geometry/relief/TessGridMesher.h"

#include "framework/numerak/Gpc.h"
#include "framework/numerak/Vector2D.h"
#include "framework/widgra/Progress.h"
#include "geometry/relief/GeCanvas.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes3d/GeMesh.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unordered_map>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Directions are scaled by 1000 and normalised with this tolerance; ring points closer
// than the resulting 1e-9 to their predecessor are dropped (a null edge has no direction).
constexpr double kDirectionScale = 1000.0;
constexpr double kUnitTol = 1e-6;
constexpr double kRingPointTie = kUnitTol / kDirectionScale;
// Boundary points this close to a canvas node take its height; the index is found 0.001
// past the point so that a point just below a node still finds it.
constexpr double kNodeSnap = 0.01;
constexpr double kNodeIndexBias = 0.001;
// Loop vertices this close to a grid line (in steps) are moved onto it: a vertex a
// rounding off a line would stand beside the grid node or crossing on it, and the two
// would make a cell of no area. The floor, two float spacings at the canvas's largest
// coordinate, keeps a vertex left off a line apart from it as float vertices too (each
// rounds by at most half a spacing).
constexpr double kLineSnapSteps = 1e-6;
constexpr double kLineSnapFloatUlps = 2.0 * FLT_EPSILON;
constexpr double kNoTurn = -6.0;
// Index of a ring node not yet in the global chain.
constexpr std::int32_t kUnchained = -1;

// Stage weights of the progress.
constexpr double kStageRings = 0.1, kStageRows = 0.2, kStageColumns = 0.2, kStageCells = 0.3, kStageFaces = 0.2;

// Coordinate of node n across scan lines of the pass (y for rows, x for columns) and
// along them.
double Across(const STessNode* n, int pass) { return pass == 0 ? n->y : n->x; }
double Along(const STessNode* n, int pass) { return pass == 0 ? n->x : n->y; }

// Splices n into the ring between g and its successor.
void SpliceAfter(STessNode* g, STessNode* n)
{
    STessNode* e = g->ringNext;
    n->ringPrev = g;
    n->ringNext = e;
    g->ringNext = n;
    e->ringPrev = n;
}

double SignedArea(STessNode* const* p, size_t n)
{
    double a = 0.0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) a += p[j]->x * p[i]->y - p[i]->x * p[j]->y;
    return 0.5 * a;
}

}  // namespace

namespace {

// The canvas's tolerances.
constexpr CTessGridMesher::Tolerances kCanvasTol{0.00001, 1e-6, 0.00001, kUnitTol};

}  // namespace

void* TessAllocBlock(std::size_t bytes)
{
    if (bytes < kTessHugeBlock) return ::operator new(bytes);
    void* block = ::operator new(bytes, std::align_val_t{kTessHugeBlock});
#if defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block works as it is
#endif
    return block;
}

void TessFreeBlock(void* block, std::size_t bytes)
{
    if (bytes < kTessHugeBlock)
        ::operator delete(block);
    else
        ::operator delete(block, std::align_val_t{kTessHugeBlock});
}

CTessGridMesher::~CTessGridMesher() { Clear(); }

void CTessGridMesher::Clear()
{
    m_nodes.Reset();
    m_faces.Reset();
    m_rings.clear();
    m_chainHead = m_chainTail = nullptr;
    m_nextIndex = 0;
    m_faceHead = m_faceTail = nullptr;
    m_mergedInto.clear();
    m_merges = 0;
}

STessNode* CTessGridMesher::NewNode(double x, double y)
{
    STessNode* n = m_nodes.Alloc();
    n->x = x;
    n->y = y;
    return n;
}

void CTessGridMesher::AppendToChain(STessNode* node)
{
    node->index = m_nextIndex++;
    if (m_chainTail)
        m_chainTail->chainNext = node;
    else
        m_chainHead = node;
    m_chainTail = node;
}

STessNode* CTessGridMesher::LoopToRing(CGeLoop* loop, double tol)
{
    if (!loop) return nullptr;
    if (!loop->HasDisplay()) loop->Discrete(tol);
    const double(*pts)[2] = loop->GetSWPoint();
    const int count = loop->GetSWPointCount();
    std::vector<STessNode*> ring;
    for (int i = 0; pts && i < count; ++i) {
        const double x = pts[i][0], y = pts[i][1];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (!ring.empty() && std::fabs(ring.back()->x - x) <= kRingPointTie && std::fabs(ring.back()->y - y) <= kRingPointTie)
            continue;
        ring.push_back(NewNode(x, y));
    }
    return CloseRing(ring, kRingPointTie);
}

STessNode* CTessGridMesher::CloseRing(std::vector<STessNode*>& ring, double tie)
{
    // The closing repeat of the first point.
    while (ring.size() > 1 && std::fabs(ring.back()->x - ring[0]->x) <= tie &&
           std::fabs(ring.back()->y - ring[0]->y) <= tie) {
        m_nodes.Release(ring.back());
        ring.pop_back();
    }
    if (ring.size() < 3) {
        for (STessNode* n : ring) m_nodes.Release(n);
        return nullptr;
    }
    for (size_t i = 0; i < ring.size(); ++i) {
        ring[i]->ringNext = ring[(i + 1) % ring.size()];
        ring[(i + 1) % ring.size()]->ringPrev = ring[i];
    }
    return ring[0];
}

STessNode* CTessGridMesher::InsertByX(STessNode* head, STessNode* node)
{
    if (!head || node->x <= head->x) {
        node->right = head;
        node->left = nullptr;
        if (head) head->left = node;
        return node;
    }
    STessNode* g = head;
    while (g->right && g->right->x < node->x) g = g->right;
    node->right = g->right;
    node->left = g;
    if (g->right) g->right->left = node;
    g->right = node;
    return head;
}

STessNode* CTessGridMesher::InsertByY(STessNode* head, STessNode* node)
{
    if (!head || node->y >= head->y) {
        node->down = head;
        node->up = nullptr;
        if (head) head->up = node;
        return node;
    }
    STessNode* g = head;
    while (g->down && g->down->y > node->y) g = g->down;
    node->down = g->down;
    node->up = g;
    if (g->down) g->down->up = node;
    g->down = node;
    return head;
}

STessNode* CTessGridMesher::NextCellNode(STessNode* a, STessNode* p) { return NextCellNode(a, p, kUnitTol); }

STessNode* CTessGridMesher::NextCellNode(STessNode* a, STessNode* p, double unitTol)
{
    double u[2] = {(p->x - a->x) * kDirectionScale, (p->y - a->y) * kDirectionScale};
    STessNode* const links[6] = {p->ringNext, p->ringPrev, p->left, p->right, p->up, p->down};
    STessNode* first = nullptr;
    for (STessNode* c : links)
        if (c && !first) first = c;
    if (!V2D_Unit(u, unitTol)) return first;
    double best = kNoTurn;
    STessNode* winner = nullptr;
    for (STessNode* c : links) {
        if (!c || c == a) continue;
        double v[2] = {(c->x - p->x) * kDirectionScale, (c->y - p->y) * kDirectionScale};
        if (!V2D_Unit(v, unitTol)) continue;
        double angle = std::acos(std::clamp(u[0] * v[0] + u[1] * v[1], -1.0, 1.0));
        if (u[0] * v[1] - u[1] * v[0] < 0.0) angle = -angle;
        if (angle > best) {
            best = angle;
            winner = c;
        }
    }
    return winner ? winner : first;
}

bool CTessGridMesher::IsPointInTriangle(const STessNode* a, const STessNode* b, const STessNode* c,
                                        const STessNode* p)
{
    double cuts[3];
    int n = 0;
    const auto cut = [&](const STessNode* s, const STessNode* e) {
        cuts[n++] = s->x + (p->y - s->y) * (e->x - s->x) / (e->y - s->y);
    };
    const double y = p->y;
    if ((y > b->y && y <= a->y) || (y >= a->y && y < b->y)) cut(a, b);
    if ((y >= c->y && y < a->y) || (y > a->y && y <= c->y)) cut(a, c);
    if ((y >= b->y && y < c->y) || (y > c->y && y <= b->y)) cut(c, b);
    if (n != 2) return false;
    return p->x >= std::min(cuts[0], cuts[1]) && p->x <= std::max(cuts[0], cuts[1]);
}

STessFace* CTessGridMesher::ClipEars(STessNode** p, int n)
{
    STessFace* result = nullptr;
    if (!p || n < 3) return nullptr;
    std::vector<STessNode*> poly(p, p + n);
    // Nodes merged into their neighbour in the polygon (by an earlier piece) are gone.
    if (!m_mergedInto.empty()) {
        std::vector<STessNode*> kept;
        for (STessNode* v : poly)
            if (kept.empty() || MergedIndex(kept.back()->index) != MergedIndex(v->index)) kept.push_back(v);
        while (kept.size() > 1 && MergedIndex(kept.back()->index) == MergedIndex(kept.front()->index)) kept.pop_back();
        poly = std::move(kept);
    }
    for (STessNode* v : poly) v->angle = -1.0;
    const double twoPi = 2.0 * std::numbers::pi;
    while (poly.size() > 2) {
        const size_t m = poly.size();
        for (size_t i = 0; i < m; ++i) {
            STessNode* c = poly[i];
            if (c->angle > twoPi) c->angle -= twoPi;
            if (c->angle > 0.0) continue;
            const STessNode* prev = poly[(i + m - 1) % m];
            const STessNode* next = poly[(i + 1) % m];
            double a[2] = {prev->x - c->x, prev->y - c->y}, b[2] = {next->x - c->x, next->y - c->y};
            V2D_Unit(a, m_unitTol);
            V2D_Unit(b, m_unitTol);
            double angle = std::acos(std::clamp(a[0] * b[0] + a[1] * b[1], -1.0, 1.0));
            if (b[0] * a[1] - b[1] * a[0] < 0.0) angle += std::numbers::pi;
            c->angle = angle;
        }
        bool clipped = false;
        // Corners in the order of their angles; each try either clips an ear or raises
        // one corner out of reach, so at most m tries.
        for (size_t tries = 0; tries < m && !clipped; ++tries) {
            size_t best = m;
            double smallest = twoPi;
            for (size_t i = 0; i < m; ++i)
                if (poly[i]->angle < smallest) {
                    smallest = poly[i]->angle;
                    best = i;
                }
            if (best == m) break;
            STessNode* prev = poly[(best + m - 1) % m];
            STessNode* c = poly[best];
            STessNode* next = poly[(best + 1) % m];
            if (!IsFloatEar(poly, best)) {
                c->angle += twoPi;
                continue;
            }
            STessFace* f = m_faces.Alloc();
            f->v[0] = static_cast<std::uint32_t>(prev->index);
            f->v[1] = static_cast<std::uint32_t>(c->index);
            f->v[2] = static_cast<std::uint32_t>(next->index);
            f->next = result;
            result = f;
            prev->angle = next->angle = -1.0;
            poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(best));
            clipped = true;
        }
        // No ear in floats: the piece is not simple there or has no area (a corner on,
        // or a rounding across, the line of its neighbours). Its flattest corner becomes
        // its nearer neighbour, in this piece and in every face that uses it, and
        // clipping goes on without it.
        if (!clipped) MergeFlattestCorner(poly);
    }
    return result;
}

double CTessGridMesher::FloatOrient(const STessNode* a, const STessNode* b, const STessNode* c)
{
    const float ax = static_cast<float>(a->x), ay = static_cast<float>(a->y);
    const float bx = static_cast<float>(b->x), by = static_cast<float>(b->y);
    const float cx = static_cast<float>(c->x), cy = static_cast<float>(c->y);
    return (double(bx) - ax) * (double(cy) - ay) - (double(cx) - ax) * (double(by) - ay);
}

bool CTessGridMesher::IsFloatEar(const std::vector<STessNode*>& poly, size_t i)
{
    const auto same = [this](const STessNode* a, const STessNode* b) {
        return a == b || (!m_mergedInto.empty() && MergedIndex(a->index) == MergedIndex(b->index));
    };
    const size_t m = poly.size();
    const STessNode* prev = poly[(i + m - 1) % m];
    const STessNode* c = poly[i];
    const STessNode* next = poly[(i + 1) % m];
    if (!(FloatOrient(prev, c, next) > 0.0)) return false;
    // No other corner in the closed triangle: one on a side would be left off the
    // face's edge there (a vertex in the middle of an edge of the neighbour), one
    // inside under it. (A node met twice in a pinched piece, or merged into a corner,
    // is that corner.)
    for (const STessNode* q : poly) {
        if (same(q, prev) || same(q, c) || same(q, next)) continue;
        if (FloatOrient(prev, c, q) >= 0.0 && FloatOrient(c, next, q) >= 0.0 && FloatOrient(next, prev, q) >= 0.0)
            return false;
    }
    return true;
}

void CTessGridMesher::MergeFlattestCorner(std::vector<STessNode*>& poly)
{
    const size_t m = poly.size();
    const auto dist2 = [](const STessNode* a, const STessNode* b) {
        const double dx = double(static_cast<float>(b->x)) - static_cast<float>(a->x);
        const double dy = double(static_cast<float>(b->y)) - static_cast<float>(a->y);
        return dx * dx + dy * dy;
    };
    // The corner nearest the segment joining its neighbours (squared distance, floats).
    const auto f = [](double v) { return double(static_cast<float>(v)); };
    size_t flattest = 0;
    double least = HUGE_VAL;
    for (size_t i = 0; i < m; ++i) {
        const STessNode* prev = poly[(i + m - 1) % m];
        const STessNode* next = poly[(i + 1) % m];
        const double px = f(prev->x), py = f(prev->y), dx = f(next->x) - px, dy = f(next->y) - py;
        const double cx = f(poly[i]->x) - px, cy = f(poly[i]->y) - py, base = dx * dx + dy * dy;
        const double t = base > 0.0 ? std::clamp((cx * dx + cy * dy) / base, 0.0, 1.0) : 0.0;
        const double d = (cx - t * dx) * (cx - t * dx) + (cy - t * dy) * (cy - t * dy);
        if (d < least) least = d, flattest = i;
    }
    STessNode* c = poly[flattest];
    STessNode* prev = poly[(flattest + m - 1) % m];
    STessNode* next = poly[(flattest + 1) % m];
    STessNode* into = dist2(c, next) < dist2(c, prev) ? next : prev;
    MergeNode(c, into);
    poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(flattest));
}

void CTessGridMesher::MergeNode(STessNode* node, STessNode* into)
{
    const size_t need = static_cast<size_t>(std::max({m_nextIndex, node->index + 1, into->index + 1}));
    if (m_mergedInto.size() < need) {
        const size_t from = m_mergedInto.size();
        m_mergedInto.resize(need);
        for (size_t i = from; i < m_mergedInto.size(); ++i) m_mergedInto[i] = static_cast<std::int32_t>(i);
    }
    const std::int32_t a = MergedIndex(node->index), b = MergedIndex(into->index);
    if (a == b) return;
    m_mergedInto[static_cast<size_t>(a)] = b;
    ++m_merges;
    // Pieces traced later see the node where it went.
    node->x = into->x;
    node->y = into->y;
}

std::int32_t CTessGridMesher::MergedIndex(std::int32_t i)
{
    if (static_cast<size_t>(i) >= m_mergedInto.size()) return i;
    while (m_mergedInto[static_cast<size_t>(i)] != i) {
        const std::int32_t up = m_mergedInto[static_cast<size_t>(i)];
        m_mergedInto[static_cast<size_t>(i)] = m_mergedInto[static_cast<size_t>(up)];
        i = up;
    }
    return i;
}

void CTessGridMesher::OrientByNesting()
{
    struct Info {
        double area;
        BOX2<double> box;
    };
    std::vector<Info> info;
    std::vector<std::vector<STessNode*>> nodes(m_rings.size());
    for (size_t r = 0; r < m_rings.size(); ++r) {
        STessNode* n = m_rings[r].first;
        BOX2<double> box;
        box.InitEmpty();
        do {
            nodes[r].push_back(n);
            box.xmin = std::min(box.xmin, n->x), box.xmax = std::max(box.xmax, n->x);
            box.ymin = std::min(box.ymin, n->y), box.ymax = std::max(box.ymax, n->y);
            n = n->ringNext;
        } while (n != m_rings[r].first);
        info.push_back({SignedArea(nodes[r].data(), nodes[r].size()), box});
    }
    for (size_t r = 0; r < m_rings.size(); ++r) {
        const STessNode* t = m_rings[r].first;
        int depth = 0;
        for (size_t o = 0; o < m_rings.size(); ++o) {
            const BOX2<double>& b = info[o].box;
            if (o == r || t->x < b.xmin || t->x > b.xmax || t->y < b.ymin || t->y > b.ymax) continue;
            bool in = false;
            const std::vector<STessNode*>& ring = nodes[o];
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const STessNode* a = ring[i];
                const STessNode* c = ring[j];
                if ((a->y > t->y) != (c->y > t->y) && t->x < a->x + (t->y - a->y) * (c->x - a->x) / (c->y - a->y))
                    in = !in;
            }
            depth += in ? 1 : 0;
        }
        const bool wantCcw = depth % 2 == 0;
        if ((info[r].area > 0.0) != wantCcw)
            for (STessNode* n : nodes[r]) std::swap(n->ringNext, n->ringPrev);
    }
}

// The state of the scan passes: ring edges by the scan lines they reach, each edge by
// its start node (kept on the part still ahead when a crossing splits it), so that a
// line walks only the edges that reach it (lines numbered in the order the pass takes
// them); the nodes listed on the current line and the stamp that marks them.
struct CTessGridMesher::LineLists {
    std::int32_t stamp = 0;
    std::vector<STessNode*> listed;
    std::vector<STessNode*> edgeStart;
    std::vector<std::vector<std::uint32_t>> buckets;
};

void CTessGridMesher::BucketEdges(const Scan& scan, int pass, std::int64_t count, std::int64_t first, int sign,
                                  LineLists& lists)
{
    lists.edgeStart.clear();
    lists.buckets.assign(static_cast<size_t>(std::max<std::int64_t>(count, 0)), {});
    const int axis = pass == 0 ? 1 : 0;
    for (const Ring& ring : m_rings) {
        STessNode* g = ring.first;
        do {
            const double a = Across(g, pass), b = Across(g->ringNext, pass);
            const double lo = std::min(a, b), hi = std::max(a, b);
            std::int64_t kLo = scan.FirstAbove(axis, lo);
            if (scan.Line(axis, kLo - 1) >= lo) --kLo;
            const std::int64_t kHi = scan.FirstAbove(axis, hi) - 1;
            const auto id = static_cast<std::uint32_t>(lists.edgeStart.size());
            lists.edgeStart.push_back(g);
            for (std::int64_t k = kLo; k <= kHi; ++k) {
                const std::int64_t i = sign * (k - first);
                if (i >= 0 && i < count) lists.buckets[static_cast<size_t>(i)].push_back(id);
            }
            g = g->ringNext;
        } while (g != ring.first);
    }
}

void CTessGridMesher::ListNode(STessNode* n, LineLists& lists)
{
    // Crossings split off before the scan join the chain where the scan first meets them,
    // as the crossings it makes itself do.
    if (n->index == kUnchained) AppendToChain(n);
    if (n->scanMark != lists.stamp) {
        n->scanMark = lists.stamp;
        n->crossings = 0;
        lists.listed.push_back(n);
    }
}

void CTessGridMesher::SplitAlongLine(const Scan& scan, int pass, double line, STessNode* g, LineLists& lists)
{
    const int alongAxis = pass == 0 ? 0 : 1;
    const double s = Along(g, pass), t = Along(g->ringNext, pass);
    const double lo = std::min(s, t), hi = std::max(s, t);
    std::vector<double> cuts;
    for (std::int64_t k = scan.FirstAbove(alongAxis, lo); scan.Line(alongAxis, k) < hi; ++k)
        cuts.push_back(scan.Line(alongAxis, k));
    if (s > t) std::reverse(cuts.begin(), cuts.end());
    STessNode* at = g;
    for (double c : cuts) {
        STessNode* n = pass == 0 ? NewNode(c, line) : NewNode(line, c);
        AppendToChain(n);
        SpliceAfter(at, n);
        ListNode(n, lists);
        at = n;
    }
}

void CTessGridMesher::ListLine(const Scan& scan, const Tolerances& tol, int pass, double line,
                               const std::vector<std::uint32_t>& edges, LineLists& lists)
{
    ++lists.stamp;
    lists.listed.clear();
    for (std::uint32_t id : edges) {
        STessNode* g = lists.edgeStart[id];
        STessNode* e = g->ringNext;
        const double ga = Across(g, pass), ea = Across(e, pass);
        if (ga == line) ListNode(g, lists);
        if (ga == ea) {
            // An edge along the line: a boundary node at every grid line it passes.
            if (ga == line) SplitAlongLine(scan, pass, line, g, lists);
            continue;
        }
        if ((ga > line) == (ea > line)) continue;
        STessNode* rep;
        if (ga == line) rep = g;
        else if (ea == line) rep = e;
        else if (std::fabs(ea - ga) < tol.flatEdge) rep = g;
        else {
            const double t = (line - ga) / (ea - ga);
            if (t < tol.endFraction) rep = g;
            else if (t > 1.0 - tol.endFraction) rep = e;
            else {
                const double along = Along(g, pass) + t * (Along(e, pass) - Along(g, pass));
                rep = pass == 0 ? NewNode(along, line) : NewNode(line, along);
                AppendToChain(rep);
                SpliceAfter(g, rep);
                // Rows are taken downwards and columns rightwards: the lines still ahead
                // lie on the far side of this one.
                if (pass == 0 ? ga > line : ga < line) lists.edgeStart[id] = rep;
            }
        }
        ListNode(rep, lists);
        ++rep->crossings;
    }
}

void CTessGridMesher::RowPass(const Scan& scan, const Tolerances& tol, const HeightAt& heightAt,
                              const ScanExtent& extent, LineLists& lists,
                              std::vector<std::vector<STessNode*>>& columnGrid)
{
    std::vector<STessNode*> merged;
    std::vector<char> insideAfter;
    std::int64_t nrows = 0;
    while (scan.Line(1, extent.rTop - nrows) > extent.ymin + tol.endFraction) ++nrows;
    BucketEdges(scan, 0, nrows, extent.rTop, -1, lists);
    for (std::int64_t row = extent.rTop; row > extent.rTop - nrows; --row) {
        const double y = scan.Line(1, row);
        ListLine(scan, tol, 0, y, lists.buckets[static_cast<size_t>(extent.rTop - row)], lists);
        std::vector<STessNode*>& listed = lists.listed;
        std::stable_sort(listed.begin(), listed.end(), [](const STessNode* a, const STessNode* b) { return a->x < b->x; });
        merged.clear();
        insideAfter.clear();
        bool inside = false;
        for (size_t i = 0; i < listed.size(); ++i) {
            STessNode* n = listed[i];
            if (n->crossings % 2) inside = !inside;
            merged.push_back(n);
            insideAfter.push_back(inside);
            if (!inside || i + 1 == listed.size()) continue;
            const double hi = listed[i + 1]->x - tol.gridGap;
            for (std::int64_t col = scan.FirstAbove(0, n->x + tol.gridGap); scan.Line(0, col) < hi; ++col) {
                const std::int64_t d = col - extent.cLeft;
                if (d < 0 || d >= extent.ncols) continue;
                STessNode* g = NewNode(scan.Line(0, col), y);
                g->z = heightAt(row, col);
                g->zKnown = 1;
                AppendToChain(g);
                columnGrid[static_cast<size_t>(d)].push_back(g);
                merged.push_back(g);
                insideAfter.push_back(true);
            }
        }
        for (size_t i = 0; i + 1 < merged.size(); ++i)
            if (insideAfter[i]) {
                merged[i]->right = merged[i + 1];
                merged[i + 1]->left = merged[i];
            }
    }
}

void CTessGridMesher::ColumnPass(const Scan& scan, const Tolerances& tol, const ScanExtent& extent, LineLists& lists,
                                 const std::vector<std::vector<STessNode*>>& columnGrid)
{
    std::vector<STessNode*> merged;
    BucketEdges(scan, 1, extent.ncols, extent.cLeft, 1, lists);
    for (std::int64_t d = 0; d < extent.ncols; ++d) {
        const double x = scan.Line(0, extent.cLeft + d);
        ListLine(scan, tol, 1, x, lists.buckets[static_cast<size_t>(d)], lists);
        merged.assign(lists.listed.begin(), lists.listed.end());
        for (STessNode* g : columnGrid[static_cast<size_t>(d)]) {
            g->crossings = 0;
            merged.push_back(g);
        }
        std::stable_sort(merged.begin(), merged.end(), [](const STessNode* a, const STessNode* b) { return a->y < b->y; });
        bool inside = false;
        for (size_t i = 0; i + 1 < merged.size(); ++i) {
            STessNode* n = merged[i];
            if (n->IsBoundary() && n->crossings % 2) inside = !inside;
            if (!inside && n->IsBoundary()) continue;
            n->up = merged[i + 1];
            merged[i + 1]->down = n;
        }
    }
}

bool CTessGridMesher::ScanRings(const Scan& scan, const Tolerances& tol, const HeightAt& heightAt,
                                CQProgress* progress)
{
    m_unitTol = tol.unit;
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const Ring& ring : m_rings) {
        STessNode* n = ring.first;
        do {
            if (n->index != kUnchained) AppendToChain(n);
            xmin = std::min(xmin, n->x), xmax = std::max(xmax, n->x);
            ymin = std::min(ymin, n->y), ymax = std::max(ymax, n->y);
            n = n->ringNext;
        } while (n != ring.first);
    }
    // The first column right of xmin (a column exactly on it included) and the first
    // row below ymax; every line coordinate comes from its canvas index.
    ScanExtent extent;
    extent.cLeft = scan.FirstAbove(0, xmin - tol.gridGap * 0.5);
    extent.rTop = scan.FirstAbove(1, ymax) - 1;
    extent.ncols = std::max<std::int64_t>(0, scan.FirstAbove(0, xmax - tol.gridGap) - extent.cLeft);
    extent.ymin = ymin;
    LineLists lists;
    // Row pass: grid nodes inside, left/right links across inside gaps; column pass: the
    // crossings of each column with its grid nodes, up/down links across inside gaps.
    if (progress) progress->SetRange(kStageRows);
    std::vector<std::vector<STessNode*>> columnGrid(static_cast<size_t>(extent.ncols));
    RowPass(scan, tol, heightAt, extent, lists, columnGrid);
    if (progress) progress->SetRange(kStageColumns);
    ColumnPass(scan, tol, extent, lists, columnGrid);
    columnGrid.clear();
    // Crossings on lines the passes leave out (a line through the rings' extreme
    // vertices) still need their vertex.
    for (const Ring& ring : m_rings) {
        STessNode* n = ring.first;
        do {
            if (n->index == kUnchained) AppendToChain(n);
            n = n->ringNext;
        } while (n != ring.first);
    }
    if (progress && gIsProgressCancel()) return false;
    if (progress) progress->SetRange(kStageCells);
    TraceCells(scan);
    return !(progress && gIsProgressCancel());
}

bool CTessGridMesher::ClipRings(double xmin, double ymin, double xmax, double ymax)
{
    bool inside = true;
    for (const Ring& ring : m_rings) {
        const STessNode* n = ring.first;
        do {
            inside = inside && n->x >= xmin && n->x <= xmax && n->y >= ymin && n->y <= ymax;
            n = n->ringNext;
        } while (n != ring.first && inside);
    }
    if (inside) return true;
    // The rings as one even-odd polygon, cut with the rectangle.
    gpc_polygon subject, box, result;
    gpc_init_polygon(&subject);
    gpc_init_polygon(&box);
    gpc_init_polygon(&result);
    const auto release = [&] {
        gpc_free_polygon(&subject);
        gpc_free_polygon(&box);
        gpc_free_polygon(&result);
    };
    bool ok = gpc_create_polygon(&subject, static_cast<int>(m_rings.size())) == 1 &&
              gpc_create_polygon(&box, 1) == 1 && gpc_create_vertex(&box.contour[0], 4) == 1;
    for (size_t r = 0; ok && r < m_rings.size(); ++r) {
        int count = 0;
        const STessNode* n = m_rings[r].first;
        do {
            ++count;
            n = n->ringNext;
        } while (n != m_rings[r].first);
        gpc_vertex_list& c = subject.contour[r];
        ok = gpc_create_vertex(&c, count) == 1;
        for (int i = 0; ok && i < count; ++i, n = n->ringNext) c.vertex[i] = {n->x, n->y};
    }
    if (ok) {
        box.contour[0].vertex[0] = {xmin, ymin};
        box.contour[0].vertex[1] = {xmax, ymin};
        box.contour[0].vertex[2] = {xmax, ymax};
        box.contour[0].vertex[3] = {xmin, ymax};
        ok = gpc_polygon_clip(GPC_INT, &subject, &box, &result) == 1;
    }
    if (!ok) {
        release();
        return false;
    }
    // The old ring nodes go back to the pool; the cut contours become the rings.
    for (const Ring& ring : m_rings) {
        STessNode* n = ring.first;
        do {
            STessNode* next = n->ringNext;
            m_nodes.Release(n);
            n = next;
        } while (n != ring.first);
    }
    m_rings.clear();
    std::vector<STessNode*> nodes;
    for (int c = 0; c < result.num_contours; ++c) {
        nodes.clear();
        const gpc_vertex_list& contour = result.contour[c];
        for (int i = 0; i < contour.num_vertices; ++i) nodes.push_back(NewNode(contour.vertex[i].x, contour.vertex[i].y));
        if (STessNode* first = CloseRing(nodes, kRingPointTie)) m_rings.push_back({first});
    }
    release();
    return true;
}

void CTessGridMesher::SnapRings(const Scan& scan, double tol)
{
    std::vector<Ring> kept;
    std::vector<STessNode*> nodes;
    for (const Ring& ring : m_rings) {
        nodes.clear();
        STessNode* n = ring.first;
        do {
            STessNode* next = n->ringNext;
            n->x = SnapToLine(scan, 0, n->x, tol);
            n->y = SnapToLine(scan, 1, n->y, tol);
            // Vertices that meet, or stay within tol of each other on both axes, are one:
            // kept apart they would be one float vertex or make a sliver.
            if (!nodes.empty() && std::fabs(nodes.back()->x - n->x) <= tol && std::fabs(nodes.back()->y - n->y) <= tol)
                m_nodes.Release(n);
            else
                nodes.push_back(n);
            n = next;
        } while (n != ring.first);
        for (STessNode* node : nodes) node->ringNext = node->ringPrev = nullptr;
        if (STessNode* first = CloseRing(nodes, tol)) kept.push_back({first});
    }
    m_rings = std::move(kept);
}

double CTessGridMesher::SnapToLine(const Scan& scan, int axis, double v, double tol)
{
    const std::int64_t k = scan.FirstAbove(axis, v);
    const double below = scan.Line(axis, k - 1), above = scan.Line(axis, k);
    if (v - below <= tol) return below;
    if (above - v <= tol) return above;
    return v;
}

void CTessGridMesher::SplitAtGridLines(const Scan& scan, double tol)
{
    struct Cut {
        double t, x, y;
    };
    std::vector<Cut> cuts;
    for (const Ring& ring : m_rings) {
        STessNode* g = ring.first;
        do {
            STessNode* e = g->ringNext;
            cuts.clear();
            // Crossings with the columns (axis 0) and the rows (axis 1) strictly between
            // the ends; each lies on its line and moves onto the crossing line when within
            // tol of it, so that it is the grid node there.
            for (int axis = 0; axis < 2; ++axis) {
                const double a = axis == 0 ? g->x : g->y, b = axis == 0 ? e->x : e->y;
                if (a == b) continue;
                const double lo = std::min(a, b), hi = std::max(a, b);
                for (std::int64_t k = scan.FirstAbove(axis, lo); scan.Line(axis, k) < hi; ++k) {
                    const double line = scan.Line(axis, k), t = (line - a) / (b - a);
                    if (axis == 0)
                        cuts.push_back({t, line, SnapToLine(scan, 1, g->y + t * (e->y - g->y), tol)});
                    else
                        cuts.push_back({t, SnapToLine(scan, 0, g->x + t * (e->x - g->x), tol), line});
                }
            }
            std::sort(cuts.begin(), cuts.end(), [](const Cut& p, const Cut& q) { return p.t < q.t; });
            STessNode* at = g;
            for (const Cut& c : cuts) {
                // A row and a column crossing moved onto one grid node are one node.
                if ((c.x == at->x && c.y == at->y) || (c.x == e->x && c.y == e->y)) continue;
                STessNode* n = NewNode(c.x, c.y);
                n->index = kUnchained;
                SpliceAfter(at, n);
                at = n;
            }
            g = e;
        } while (g != ring.first);
    }
}

int CTessGridMesher::MeshLoops(CTypedPtrList<CObList, CGeLoop*>* loops, double tol, CGeCanvas* canvas,
                               CGeMesh* mesh, bool constant, float z)
{
    if (!loops || loops->IsEmpty() || !canvas || !mesh || !(canvas->step > 0.0f)) return 0;
    try {
        return FillMesh(loops, tol, canvas, mesh, constant, z);
    } catch (const std::bad_alloc&) {
        // Out of memory: the mesh as it was, nothing of the run kept.
        Clear();
        mesh->vertices.clear();
        mesh->normals.clear();
        mesh->vertflags.reset();
        mesh->faces3.clear();
        mesh->faces4.clear();
        return 0;
    }
}

int CTessGridMesher::FillMesh(CTypedPtrList<CObList, CGeLoop*>* loops, double tol, CGeCanvas* canvas, CGeMesh* mesh,
                              bool constant, float z)
{
    Clear();
    CQProgress progress;
    progress.SetRange(kStageRings);
    for (POSITION pos = loops->GetHeadPosition(); pos;)
        if (CGeLoop* loop = loops->GetNext(pos))
            if (STessNode* first = LoopToRing(loop, tol)) m_rings.push_back({first});
    if (m_rings.empty() || gIsProgressCancel()) {
        Clear();
        return 0;
    }
    const Scan scan{{{canvas->originX, canvas->step, nullptr}, {canvas->originY, canvas->step, nullptr}}};
    // Only the canvas (and a cell around it) is meshed: a loop far larger than the canvas
    // is cut down to it first, so that the scan's tables follow the canvas, not the loop.
    const std::int64_t nx = canvas->nx, ny = canvas->ny;
    if (!ClipRings(scan.Line(0, -1), scan.Line(1, -1), scan.Line(0, nx), scan.Line(1, ny)) || m_rings.empty()) {
        Clear();
        return 0;
    }
    const double extent = std::max({std::fabs(scan.Line(0, -1)), std::fabs(scan.Line(0, nx)),
                                    std::fabs(scan.Line(1, -1)), std::fabs(scan.Line(1, ny))});
    const double snap = std::max(kLineSnapSteps * canvas->step, kLineSnapFloatUlps * extent);
    SnapRings(scan, snap);
    if (m_rings.empty()) {
        Clear();
        return 0;
    }
    // Every crossing with a grid line becomes a ring node on the line before the scan, so
    // that the row and the column passes meet the same nodes: ring nodes then lie on a
    // grid line exactly or at least snap away from it, and grid nodes are not made
    // within half of that of a ring node.
    SplitAtGridLines(scan, snap);
    const Tolerances tolerances{kCanvasTol.endFraction, kCanvasTol.flatEdge, std::min(kCanvasTol.gridGap, snap / 2),
                                kCanvasTol.unit};
    OrientByNesting();
    const auto heightAt = [&](std::int64_t row, std::int64_t col) -> float {
        if (!canvas->heights || row < 0 || col < 0 || row >= canvas->ny || col >= canvas->nx) return 0.0f;
        return canvas->heights[row][col];
    };
    if (!ScanRings(scan, tolerances, heightAt, &progress)) {
        Clear();
        return 0;
    }

    // Vertices in chain order; boundary nodes take the constant or the canvas height.
    const size_t n = static_cast<size_t>(m_nextIndex) - m_merges;
    mesh->DeleteTree();  // the mesh's trees describe the faces being replaced
    mesh->vertices.clear();
    mesh->vertices.reserve(n);
    mesh->normals.clear();
    mesh->normals.reserve(n);
    mesh->vertflags.reset();
    mesh->Need_VertFlag(static_cast<unsigned>(n));
    if (mesh->vertflags) mesh->vertflags->SetAll(false);
    const float step = canvas->step;
    // Nodes merged into others are no vertices: the rest close up (by index when any).
    std::vector<std::int32_t> vertexOf;
    if (!m_mergedInto.empty()) vertexOf.assign(static_cast<size_t>(m_nextIndex), -1);
    for (STessNode* node = m_chainHead; node; node = node->chainNext) {
        if (!vertexOf.empty()) {
            if (MergedIndex(node->index) != node->index) continue;
            vertexOf[static_cast<size_t>(node->index)] = static_cast<std::int32_t>(mesh->vertices.size());
        }
        const auto vertex = static_cast<std::int32_t>(mesh->vertices.size());
        if (!node->zKnown) {
            if (constant) {
                node->z = z;
            } else {
                const auto col = static_cast<std::int64_t>(std::trunc((node->x - canvas->originX + kNodeIndexBias) / step));
                const auto row = static_cast<std::int64_t>(std::trunc((node->y - canvas->originY + kNodeIndexBias) / step));
                if (canvas->heights && canvas->xs && canvas->ys && col >= 0 && row >= 0 && col < canvas->nx &&
                    row < canvas->ny && std::fabs(canvas->xs[col] - node->x) < kNodeSnap &&
                    std::fabs(canvas->ys[row] - node->y) < kNodeSnap)
                    node->z = canvas->heights[row][col];
                else
                    node->z = canvas->Interplate(static_cast<float>(node->x - canvas->originX),
                                                 static_cast<float>(node->y - canvas->originY));
            }
            node->zKnown = 1;
            if (mesh->vertflags) mesh->vertflags->SetBit(vertex, true);
        }
        mesh->vertices.emplace_back(static_cast<float>(node->x), static_cast<float>(node->y), node->z);
    }
    progress.SetRange(kStageFaces);
    // Exactly the room the faces take (fresh vectors: no capacity left from before).
    mesh->faces3 = {};
    mesh->faces4 = {};
    size_t quads = 0, triangles = 0;
    for (const STessFace* f = m_faceHead; f; f = f->next) ++(f->v4 < 0 ? triangles : quads);
    mesh->faces3.reserve(triangles);
    mesh->faces4.reserve(quads);
    const auto at = [&](std::int64_t i) {
        return vertexOf.empty() ? static_cast<int>(i) : static_cast<int>(vertexOf[static_cast<size_t>(i)]);
    };
    for (const STessFace* f = m_faceHead; f; f = f->next) {
        if (f->v4 < 0)
            mesh->faces3.emplace_back(at(f->v[0]), at(f->v[1]), at(f->v[2]));
        else
            mesh->faces4.emplace_back(at(f->v[0]), at(f->v[1]), at(f->v[2]), at(f->v4));
    }
    mesh->ComputerIsoCurve(2);
    Clear();
    return 1;
}

void CTessGridMesher::AppendFaces(STessFace* list)
{
    while (list) {
        STessFace* next = list->next;
        list->next = nullptr;
        if (m_faceTail)
            m_faceTail->next = list;
        else
            m_faceHead = list;
        m_faceTail = list;
        list = next;
    }
}

void CTessGridMesher::TraceCells(const Scan& scan)
{
    const auto append = [this](STessFace* list) { AppendFaces(list); };
    const auto links = [](STessNode* n) {
        return std::array<STessNode*, 6>{n->ringNext, n->ringPrev, n->left, n->right, n->up, n->down};
    };
    // Every slot of a that leads to b (a ring edge along a grid line fills two).
    const auto markUsed = [&](STessNode* a, STessNode* b) {
        const auto l = links(a);
        for (int k = 0; k < 6; ++k)
            if (l[static_cast<size_t>(k)] == b) a->usedLinks |= static_cast<std::uint8_t>(1u << k);
    };
    // The face left of every link not yet walked. Links exist only inside the loops and
    // along them, so a face is outside exactly when it runs against a ring edge; a face
    // turning clockwise is the outside of a loop that crosses no grid line. A walk longer
    // than six links per node cannot close and is given up.
    const size_t most = 6 * static_cast<size_t>(m_nextIndex) + 6;
    std::vector<STessNode*> poly;
    // Traced cells in order: a whole cell's face, or a cut cell's corners in `corners`.
    struct Piece {
        STessFace* whole;
        size_t begin, end;
    };
    std::vector<Piece> pieces;
    std::vector<STessNode*> corners;
    // Holes that cross no grid line lie inside one cell: the piece there goes round them.
    std::unordered_map<std::uint64_t, std::vector<STessNode*>> holes;
    for (STessNode* h : FreeHoles()) holes[CellKey(scan, h->x, h->y)].push_back(h);
    // Whole cells between four grid nodes first, without walking: the face left of
    // e → f is the cell above it. Slots: 2 left, 3 right, 4 up, 5 down.
    for (STessNode* e = m_chainHead; e; e = e->chainNext) {
        STessNode* f = e->right;
        if (e->IsBoundary() || !f || f->IsBoundary() || !e->up || !f->up || e->up->IsBoundary() ||
            f->up->IsBoundary() || e->up->right != f->up)
            continue;
        e->usedLinks |= 1u << 3;
        f->usedLinks |= 1u << 4;
        f->up->usedLinks |= 1u << 2;
        e->up->usedLinks |= 1u << 5;
        if (holes.count(CellKey(scan, (e->x + f->x) / 2, (e->y + e->up->y) / 2))) {
            pieces.push_back({nullptr, corners.size(), corners.size() + 4});
            corners.insert(corners.end(), {e, f, f->up, e->up});
            continue;
        }
        STessFace* q = m_faces.Alloc();
        q->v[0] = static_cast<std::uint32_t>(e->index);
        q->v[1] = static_cast<std::uint32_t>(f->index);
        q->v[2] = static_cast<std::uint32_t>(f->up->index);
        q->v4 = e->up->index;
        pieces.push_back({q, 0, 0});
    }
    for (STessNode* a0 = m_chainHead; a0; a0 = a0->chainNext) {
        const auto l0 = links(a0);
        for (int k = 0; k < 6; ++k) {
            STessNode* b0 = l0[static_cast<size_t>(k)];
            if (!b0 || (a0->usedLinks >> k) & 1u) continue;
            poly.clear();
            bool closed = false, outside = false;
            STessNode* p = a0;
            STessNode* q = b0;
            for (size_t steps = 0; steps < most; ++steps) {
                poly.push_back(p);
                markUsed(p, q);
                if (p->ringNext == q) p->usage = 1;
                else if (q->ringNext == p) outside = true;
                STessNode* r = NextCellNode(p, q, m_unitTol);
                if (!r) break;
                p = q;
                q = r;
                if (p == a0 && q == b0) {
                    closed = true;
                    break;
                }
            }
            if (!closed || outside || poly.size() < 3 || !(SignedArea(poly.data(), poly.size()) > 0.0)) continue;
            const bool wholeCell = poly.size() == 4 && std::none_of(poly.begin(), poly.end(),
                                                                     [](const STessNode* n) { return n->IsBoundary(); });
            if (wholeCell) {
                STessFace* f = m_faces.Alloc();
                for (int c = 0; c < 3; ++c) f->v[c] = static_cast<std::uint32_t>(poly[static_cast<size_t>(c)]->index);
                f->v4 = poly[3]->index;
                pieces.push_back({f, 0, 0});
            } else {
                pieces.push_back({nullptr, corners.size(), corners.size() + poly.size()});
                corners.insert(corners.end(), poly.begin(), poly.end());
            }
        }
    }
    if (!holes.empty())
        for (Piece& piece : pieces) {
            if (piece.whole) continue;
            poly.assign(corners.begin() + static_cast<std::ptrdiff_t>(piece.begin),
                        corners.begin() + static_cast<std::ptrdiff_t>(piece.end));
            double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
            for (const STessNode* n : poly) x0 = std::min(x0, n->x), x1 = std::max(x1, n->x), y0 = std::min(y0, n->y), y1 = std::max(y1, n->y);
            const auto at = holes.find(CellKey(scan, (x0 + x1) / 2, (y0 + y1) / 2));
            if (at == holes.end()) continue;
            bool joined = false;
            for (STessNode* h : at->second)
                if (IsInside(poly, h->x, h->y) && JoinHole(poly, h)) joined = true;
            if (!joined) continue;
            piece.begin = corners.size();
            corners.insert(corners.end(), poly.begin(), poly.end());
            piece.end = corners.size();
        }
    // The cut cells are clipped once all are traced: a merge moves a node, which must
    // not change the turns of later traces. Faces keep the order of the trace.
    for (const Piece& piece : pieces)
        append(piece.whole ? piece.whole
                           : ClipEars(corners.data() + piece.begin, static_cast<int>(piece.end - piece.begin)));
    ApplyMerges();
}

std::uint64_t CTessGridMesher::CellKey(const Scan& scan, double x, double y)
{
    const auto column = static_cast<std::uint64_t>(scan.FirstAbove(0, x));
    const auto row = static_cast<std::uint64_t>(scan.FirstAbove(1, y));
    return (column << 32) ^ (row & 0xffffffffu);
}

std::vector<STessNode*> CTessGridMesher::FreeHoles() const
{
    std::vector<STessNode*> out;
    std::vector<STessNode*> nodes;
    for (const Ring& ring : m_rings) {
        nodes.clear();
        bool free = true;
        STessNode* n = ring.first;
        do {
            free = free && !n->left && !n->right && !n->up && !n->down;
            nodes.push_back(n);
            n = n->ringNext;
        } while (n != ring.first && free);
        if (free && SignedArea(nodes.data(), nodes.size()) < 0.0) out.push_back(ring.first);
    }
    return out;
}

bool CTessGridMesher::IsInside(const std::vector<STessNode*>& poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const STessNode *a = poly[i], *b = poly[j];
        if ((a->y > y) != (b->y > y) && x < a->x + (y - a->y) * (b->x - a->x) / (b->y - a->y)) in = !in;
    }
    return in;
}

bool CTessGridMesher::JoinHole(std::vector<STessNode*>& poly, STessNode* hole)
{
    const auto cross = [](const STessNode* a, const STessNode* b, const STessNode* c) {
        return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
    };
    // Whether the segment p-q crosses the side a-b (sides meeting p or q do not count).
    const auto crosses = [&](const STessNode* p, const STessNode* q, const STessNode* a, const STessNode* b) {
        if (a == p || a == q || b == p || b == q) return false;
        const double d1 = cross(p, q, a), d2 = cross(p, q, b), d3 = cross(a, b, p), d4 = cross(a, b, q);
        return ((d1 >= 0) != (d2 >= 0) || d1 == 0 || d2 == 0) && ((d3 >= 0) != (d4 >= 0) || d3 == 0 || d4 == 0);
    };
    std::vector<STessNode*> ring;
    STessNode* n = hole;
    do {
        ring.push_back(n);
        n = n->ringNext;
    } while (n != hole);
    // The shortest bridge from a hole corner to a piece corner that crosses no side.
    size_t bestCorner = 0, bestHole = 0;
    double best = HUGE_VAL;
    for (size_t i = 0; i < poly.size(); ++i)
        for (size_t k = 0; k < ring.size(); ++k) {
            const double d = std::hypot(poly[i]->x - ring[k]->x, poly[i]->y - ring[k]->y);
            if (!(d < best)) continue;
            bool clear = true;
            for (size_t j = 0; j < poly.size() && clear; ++j)
                clear = !crosses(poly[i], ring[k], poly[j], poly[(j + 1) % poly.size()]);
            for (size_t j = 0; j < ring.size() && clear; ++j)
                clear = !crosses(poly[i], ring[k], ring[j], ring[(j + 1) % ring.size()]);
            if (clear) best = d, bestCorner = i, bestHole = k;
        }
    if (!(best < HUGE_VAL)) return false;
    // The piece runs along the bridge, round the hole (clockwise) and back.
    std::vector<STessNode*> joined(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(bestCorner) + 1);
    for (size_t k = 0; k <= ring.size(); ++k) joined.push_back(ring[(bestHole + k) % ring.size()]);
    joined.insert(joined.end(), poly.begin() + static_cast<std::ptrdiff_t>(bestCorner), poly.end());
    poly = std::move(joined);
    return true;
}

void CTessGridMesher::ApplyMerges()
{
    if (m_mergedInto.empty()) return;
    // Every face takes the nodes' merged indices; a face left with two equal corners
    // has no area and goes (a quad with one pair becomes the triangle of the others).
    STessFace* f = m_faceHead;
    m_faceHead = m_faceTail = nullptr;
    while (f) {
        STessFace* next = f->next;
        f->next = nullptr;
        std::array<std::int32_t, 4> v{};
        int count = 0;
        const int corners = f->v4 < 0 ? 3 : 4;
        for (int k = 0; k < corners; ++k) {
            const std::int32_t i = MergedIndex(k < 3 ? static_cast<std::int32_t>(f->v[k]) : f->v4);
            if (count > 0 && (v[static_cast<size_t>(count - 1)] == i)) continue;
            v[static_cast<size_t>(count++)] = i;
        }
        while (count > 1 && v[static_cast<size_t>(count - 1)] == v[0]) --count;
        const bool repeats = count == 4 ? (v[0] == v[2] || v[1] == v[3]) : count == 3 && (v[0] == v[2]);
        if (count < 3 || repeats) {
            m_faces.Release(f);
        } else {
            for (int k = 0; k < 3; ++k) f->v[k] = static_cast<std::uint32_t>(v[static_cast<size_t>(k)]);
            f->v4 = count == 4 ? v[3] : -1;
            AppendFaces(f);
        }
        f = next;
    }
}

int CTessGridMesher::FindSampleIndex(double value, int axis, const double* samples, int count)
{
    if (!samples || count <= 0) return -1;
    const int k = axis == 1301 ? 1 : 0;
    const auto at = [&](int i) { return samples[2 * i + k]; };
    if (at(0) > value) return -1;
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (at(mid) <= value)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}
