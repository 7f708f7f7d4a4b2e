#include "toolpath/surfkernel/KernelRecords.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

template <class T> T* allocZeroed(std::size_t count = 1)
{
    auto* p = static_cast<T*>(QV_MemAlloc(sizeof(T) * count));
    if (p)
        std::memset(static_cast<void*>(p), 0, sizeof(T) * count);
    return p;
}

using ssi::ExtendBox;
using ssi::PointDist;

double angleBetween(const double* a, const double* b)
{
    double c[3];
    V3D_Cross(a, b, c);
    return std::atan2(V3D_Len(c), V3D_Dot(a, b));
}

template <class Node> void freeChain(Node* head)
{
    while (head) {
        Node* next = head->next;
        QV_MemFree(head);
        head = next;
    }
}


// Cell of a point in a grid of cubes.
using CellKey = std::array<long long, 3>;

// Slot of a cell in a hash table of 2^bits slots.
std::size_t cellSlot(const CellKey& k, int bits)
{
    const auto h = static_cast<std::uint64_t>(k[0]) * 0x9E3779B97F4A7C15ull ^
                   static_cast<std::uint64_t>(k[1]) * 0xC2B2AE3D27D4EB4Full ^
                   static_cast<std::uint64_t>(k[2]) * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h >> (64 - bits));
}

// Every earlier kept node compared with each node: the search without cells.
void removeDuplicatesPlain(SSI_POINT** head, double dist)
{
    for (SSI_POINT* keep = *head; keep; keep = keep->next) {
        SSI_POINT* n = keep->next;
        while (n) {
            SSI_POINT* next = n->next;
            if (std::sqrt(P3D_Dist2(n->p, keep->p)) < dist) {
                *head = ESSI_UnlinkPoint(*head, n);
                ESSI_FreePoint(n);
            }
            n = next;
        }
    }
}

} // namespace

SSI_POINT* ESSI_NewPoint(double uA, double vA, double uB, double vB, const double* p, const double* tan)
{
    auto* n = allocZeroed<SSI_POINT>();
    if (!n)
        return nullptr;
    n->uvA[0] = uA;
    n->uvA[1] = vA;
    n->uvB[0] = uB;
    n->uvB[1] = vB;
    if (p)
        P3D_Copy(p, n->p);
    if (tan)
        P3D_Copy(tan, n->tan);
    return n;
}

SSI_POINT* ESSI_PushPoint(double uA, double vA, double uB, double vB, const double* p, SSI_POINT** head)
{
    if (!head)
        return nullptr;
    SSI_POINT* n = ESSI_NewPoint(uA, vA, uB, vB, p, nullptr);
    if (!n)
        return nullptr;
    ESSI_LinkBefore(n, *head);
    *head = n;
    return n;
}

void ESSI_ClearPoint(SSI_POINT* node)
{
    if (node)
        std::memset(static_cast<void*>(node), 0, sizeof(SSI_POINT));
}

SSI_POINT* ESSI_CopyPoint(const SSI_POINT* node)
{
    if (!node)
        return nullptr;
    auto* n = allocZeroed<SSI_POINT>();
    if (!n)
        return nullptr;
    *n = *node;
    n->prev = n->next = nullptr;
    return n;
}

void ESSI_FreePoint(SSI_POINT* node) { QV_MemFree(node); }

void ESSI_ReversePoint(SSI_POINT* node)
{
    if (!node)
        return;
    for (double& x : node->tan)
        x = -x;
    for (int i = 0; i < 2; ++i) {
        node->duvA[i] = -node->duvA[i];
        node->duvB[i] = -node->duvB[i];
    }
    node->sign = -node->sign;
}

SSI_POINT* ESSI_FreePointList(SSI_POINT* head)
{
    freeChain(head);
    return nullptr;
}

SSI_POINT* ESSI_AppendList(SSI_POINT* a, SSI_POINT* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    SSI_POINT* last = a;
    while (last->next)
        last = last->next;
    last->next = b;
    b->prev = last;
    return a;
}

SSI_POINT* ESSI_UnlinkPoint(SSI_POINT* head, SSI_POINT* node)
{
    if (!node)
        return head;
    if (node->prev)
        node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    if (head == node)
        head = node->next;
    node->prev = node->next = nullptr;
    return head;
}

void ESSI_LinkBefore(SSI_POINT* node, SSI_POINT* list)
{
    if (!node)
        return;
    node->prev = nullptr;
    node->next = list;
    if (list)
        list->prev = node;
}

void ESSI_RemoveDuplicates(SSI_POINT** head, double dist)
{
    if (!head || !*head || !(dist > 0.0))
        return;
    // A node goes when it lies nearer than dist to an earlier node that stays.
    // The nodes that stay are filed in list order in a hashed grid of cubes
    // h = 8 dist wide. In cell units a node nearer than dist lies less than
    // 1/8 away on each axis (rounding adds far less below 2^46), so a node
    // whose cell coordinate x has x - floor(x) in [1/4, 3/4] needs only its
    // own cell on that axis, else the one neighbour on the near side too.
    // Nodes with a cell coordinate of 2^45 or more (or with dist beyond 1e300,
    // or without memory for the grid) are compared with every node kept;
    // nodes below 2^46 are filed, which holds every neighbour of a node
    // searched by cells. The result is the same either way.
    constexpr double kFar = 1e300, kSearched = 0x1p45, kFiled = 0x1p46;
    std::size_t n = 0;
    for (const SSI_POINT* p = *head; p; p = p->next)
        ++n;
    int bits = 1;
    while ((std::size_t{1} << bits) < 2 * n)
        ++bits;
    const std::size_t slots = std::size_t{1} << bits;
    // Filed nodes in list order, the next filed node of the same slot, and
    // the last filed node of each slot (n: none).
    auto* filed = static_cast<SSI_POINT**>(QV_MemAlloc(sizeof(SSI_POINT*) * n));
    auto* chain = static_cast<std::size_t*>(QV_MemAlloc(sizeof(std::size_t) * (n + slots)));
    if (!filed || !chain || !(dist <= kFar)) {
        QV_MemFree(filed);
        QV_MemFree(chain);
        removeDuplicatesPlain(head, dist);
        return;
    }
    std::size_t* last = chain + n;
    std::fill(last, last + slots, n);
    std::size_t count = 0;
    const double h = 8.0 * dist;
    const auto nearAny = [&](const double* p, std::size_t from) {
        for (std::size_t k = from; k != n; k = chain[k])
            if (std::sqrt(P3D_Dist2(p, filed[k]->p)) < dist)
                return true;
        return false;
    };
    for (SSI_POINT* node = *head; node;) {
        SSI_POINT* next = node->next;
        const double* p = node->p;
        // A point with a coordinate that is not finite is near nothing: it
        // stays and removes nothing, so it needs no cell.
        if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) {
            node = next;
            continue;
        }
        bool searched = true, filable = true;
        CellKey cell{}, lo{}, hi{};
        for (int i = 0; i < 3; ++i) {
            const double x = p[i] / h;
            if (!(std::fabs(x) < kFiled)) {
                filable = searched = false;
                break;
            }
            searched = searched && std::fabs(x) < kSearched;
            // floor(x) from the truncation (exact below 2^46), without a
            // library call.
            const auto t = static_cast<long long>(x);
            cell[i] = t - (static_cast<double>(t) > x ? 1 : 0);
            const double f = x - static_cast<double>(cell[i]);
            lo[i] = cell[i] - (f < 0.25 ? 1 : 0);
            hi[i] = cell[i] + (f > 0.75 ? 1 : 0);
        }
        bool near = false;
        if (searched) {
            for (long long i = lo[0]; i <= hi[0] && !near; ++i)
                for (long long j = lo[1]; j <= hi[1] && !near; ++j)
                    for (long long k = lo[2]; k <= hi[2] && !near; ++k)
                        near = nearAny(p, last[cellSlot({i, j, k}, bits)]);
        } else {
            for (std::size_t k = 0; k < count && !near; ++k)
                near = std::sqrt(P3D_Dist2(p, filed[k]->p)) < dist;
        }
        if (near) {
            *head = ESSI_UnlinkPoint(*head, node);
            ESSI_FreePoint(node);
        } else {
            filed[count] = node;
            chain[count] = n;
            if (filable) {
                std::size_t& slot = last[cellSlot(cell, bits)];
                chain[count] = slot;
                slot = count;
            }
            ++count;
        }
        node = next;
    }
    QV_MemFree(filed);
    QV_MemFree(chain);
}

namespace {

// A trace of n samples, zeroed or left for the caller to write in full.
SSI_TRACE* newTrace(int n, const double* tol3, bool zeroed)
{
    auto* t = allocZeroed<SSI_TRACE>();
    if (!t)
        return nullptr;
    if (n > 0) {
        const std::size_t count = static_cast<std::size_t>(n);
        t->s = zeroed ? allocZeroed<SSI_SAMPLE>(count)
                      : static_cast<SSI_SAMPLE*>(QV_MemAlloc(sizeof(SSI_SAMPLE) * count));
        if (!t->s) {
            QV_MemFree(t);
            return nullptr;
        }
        t->n = n;
    }
    if (tol3) {
        t->tol[0] = tol3[0];
        t->tol[1] = tol3[2];
        t->tol[2] = tol3[1];
    } else {
        t->tol[0] = 0.0001;
        t->tol[1] = 0.1;
        t->tol[2] = 0.001;
    }
    return t;
}

} // namespace

SSI_TRACE* ESSI_NewTraceArray(int n, const double* tol3) { return newTrace(n, tol3, true); }

SSI_TRACE* ESSI_NewTraceArrayUnset(int n, const double* tol3) { return newTrace(n, tol3, false); }

int ESSI_FreeTraceArray(SSI_TRACE* trace)
{
    if (trace) {
        QV_MemFree(trace->s);
        QV_MemFree(trace);
    }
    return 1;
}

SSI_TRACE* ESSI_CopyTraceArray(const SSI_TRACE* trace)
{
    if (!trace)
        return nullptr;
    SSI_TRACE* copy = ESSI_NewTraceArrayUnset(trace->n, nullptr);
    if (!copy)
        return nullptr;
    std::memcpy(copy->tol, trace->tol, sizeof copy->tol);
    if (trace->n > 0)
        std::memcpy(static_cast<void*>(copy->s), trace->s, sizeof(SSI_SAMPLE) * static_cast<std::size_t>(trace->n));
    return copy;
}

int ESSI_TraceSegment(double t, const SSI_TRACE* trace)
{
    if (!trace || trace->n < 2 || !std::isfinite(t))
        return -1;
    const int n = trace->n;
    const double t0 = trace->s[0].t;
    const double tn = trace->s[n - 1].t;
    const double period = tn - t0;
    if (!(period >= 1e-12))
        return -1;
    // One step of wrapping by a whole number of periods; the loops below only
    // tidy rounding, so a far-away t costs no more than a near one.
    if (t < t0 - 1e-12 || t > tn + 1e-12)
        t -= std::floor((t - t0) / period) * period;
    while (t < t0 - 1e-12)
        t += period;
    while (t > tn + 1e-12)
        t -= period;
    if (t < t0 + 1e-12)
        return 0;
    if (t > tn - 1e-12)
        return n - 2;
    // The sample parameters never decrease along a trace: the segment is the
    // one before the first sample beyond t, found by bisection, so that
    // evaluating along a long curve stays n log n.
    const SSI_SAMPLE* beyond =
        std::upper_bound(trace->s, trace->s + n, t, [](double x, const SSI_SAMPLE& a) { return x < a.t; });
    const int i = static_cast<int>(beyond - trace->s) - 1;
    if (i >= 0 && i + 1 < n && trace->s[i].t <= t && t < trace->s[i + 1].t)
        return i;
    // Parameters out of order (no trace of the tracer's): the plain scan.
    for (int k = 0; k + 1 < n; ++k)
        if (trace->s[k].t <= t && t < trace->s[k + 1].t)
            return k;
    return -1;
}

int ESSI_TraceClosure(const SSI_TRACE* trace, double distTol, double angleTol)
{
    if (!trace || trace->n < 1)
        return 2;
    const SSI_SAMPLE& a = trace->s[0];
    const SSI_SAMPLE& b = trace->s[trace->n - 1];
    if (!(PointDist(a.p, b.p) < distTol))
        return 2;
    return angleBetween(a.tan, b.tan) >= angleTol ? 1 : 0;
}

// Blocks grow from the first size to the largest by doubling; the largest
// stays below the size from which malloc maps memory of its own.
namespace {

constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 65536;
constexpr int kBlockSizes = 5; // 4 KB, 8 KB, ... 64 KB
static_assert(kFirstBlock << (kBlockSizes - 1) == kLargestBlock, "one cache list per block size");
// Released blocks a thread keeps at most; beyond this they go back to malloc.
constexpr std::size_t kCacheLimit = std::size_t{64} << 20;

// Blocks of freed pools, kept per thread for the next pools. A subdivision
// fills its blocks once and frees them all together, so malloc would give the
// pages back and the next subdivision would fault them in again; taken from
// here they are already mapped. One list per block size, so a pool grows
// through the same sizes as with fresh blocks.
struct BlockCache {
    SSI_RECORDPOOL::Block* list[kBlockSizes] = {};
    std::size_t bytes = 0;

    static int SizeIndex(std::size_t size)
    {
        for (int i = 0; i < kBlockSizes; ++i)
            if (size == kFirstBlock << i)
                return i;
        return -1;
    }
    SSI_RECORDPOOL::Block* Take(std::size_t size)
    {
        const int i = SizeIndex(size);
        SSI_RECORDPOOL::Block* b = i >= 0 ? list[i] : nullptr;
        if (b) {
            list[i] = b->prev;
            bytes -= size;
        }
        return b;
    }
    void Give(SSI_RECORDPOOL::Block* b)
    {
        const int i = SizeIndex(b->bytes);
        if (i < 0 || bytes + b->bytes > kCacheLimit) {
            QV_MemFree(b);
            return;
        }
        b->prev = list[i];
        list[i] = b;
        bytes += b->bytes;
    }
    void Release()
    {
        for (SSI_RECORDPOOL::Block*& head : list)
            while (head) {
                SSI_RECORDPOOL::Block* prev = head->prev;
                QV_MemFree(head);
                head = prev;
            }
        bytes = 0;
    }
    ~BlockCache() { Release(); }
};

thread_local BlockCache tBlockCache;

} // namespace

bool ssi::PoolGrow(SSI_RECORDPOOL* pool, std::size_t bytes)
{
    const std::size_t size = std::max(pool->blockBytes, sizeof(SSI_RECORDPOOL::Block) + bytes);
    SSI_RECORDPOOL::Block* block = tBlockCache.Take(size);
    if (!block && !(block = static_cast<SSI_RECORDPOOL::Block*>(QV_MemAlloc(size))))
        return false;
    block->prev = pool->last;
    block->bytes = size;
    pool->last = block;
    pool->next = reinterpret_cast<char*>(block + 1);
    pool->end = reinterpret_cast<char*>(block) + size;
    pool->blockBytes = std::min(2 * pool->blockBytes, kLargestBlock);
    return true;
}

namespace {

using ssi::PoolTake;

template <class T> [[gnu::always_inline]] inline T* newRecord(SSI_RECORDPOOL* pool)
{
    static_assert(sizeof(T) % 8 == 0, "pool records keep 8-byte alignment");
    return pool ? static_cast<T*>(PoolTake(pool, sizeof(T))) : allocZeroed<T>();
}

} // namespace

SSI_RECORDPOOL* ESSI_NewRecordPool()
{
    auto* pool = allocZeroed<SSI_RECORDPOOL>();
    if (pool)
        pool->blockBytes = kFirstBlock;
    return pool;
}

void ESSI_FreeRecordPool(SSI_RECORDPOOL* pool)
{
    if (!pool)
        return;
    for (SSI_RECORDPOOL::Block* b = pool->last; b;) {
        SSI_RECORDPOOL::Block* prev = b->prev;
        tBlockCache.Give(b);
        b = prev;
    }
    QV_MemFree(pool);
}

void ESSI_ReleaseRecordCache() { tBlockCache.Release(); }

namespace {

// ESSI_NewNode, inlined into the split.
[[gnu::always_inline]] inline SSI_NODE* newNode(double u, double v, SSI_RECORDPOOL* pool)
{
    if (pool)
        return ssi::NewPoolNode(u, v, pool);
    auto* n = allocZeroed<SSI_NODE>();
    if (n) {
        n->u = u;
        n->v = v;
    }
    return n;
}

} // namespace

SSI_NODE* ESSI_NewNode(double u, double v, SSI_RECORDPOOL* pool) { return newNode(u, v, pool); }

void ESSI_ReleaseNode(SSI_NODE* node, SSI_RECORDPOOL* pool)
{
    if (!node)
        return;
    if (!pool) {
        QV_MemFree(node);
        return;
    }
    node->next = pool->spare;
    pool->spare = node;
}

void ESSI_FreeNodeList(SSI_NODE* head) { freeChain(head); }

void ESSI_FreeNodeList(SSI_PATCH* head) { freeChain(head); }

SSI_SPLITNODE* ESSI_NewSplitNode(SSI_RECORDPOOL* pool, int count)
{
    if (!pool || count < 1)
        return nullptr;
    if (count == 2)
        return ssi::NewSplitNodePair(pool);
    return static_cast<SSI_SPLITNODE*>(PoolTake(pool, sizeof(SSI_SPLITNODE) * static_cast<std::size_t>(count)));
}

SSI_SPLITTREE* ESSI_NewSplitTree(SSI_RECORDPOOL* pool) { return pool ? newRecord<SSI_SPLITTREE>(pool) : nullptr; }

namespace {

// ESSI_NewPatch, inlined into the split.
[[gnu::always_inline]] inline SSI_PATCH* newPatch(SSI_NODE* c0, SSI_NODE* c1, SSI_NODE* c2, SSI_NODE* c3,
                                                  SSI_RECORDPOOL* pool)
{
    auto* p = newRecord<SSI_PATCH>(pool);
    if (!p)
        return nullptr;
    p->c[0] = c0;
    p->c[1] = c1;
    p->c[2] = c2;
    p->c[3] = c3;
    for (int i = 0; i < 3; ++i) {
        p->box[i] = -1e12;
        p->box[i + 3] = 1e12;
    }
    return p;
}

} // namespace

SSI_PATCH* ESSI_NewPatch(SSI_NODE* c0, SSI_NODE* c1, SSI_NODE* c2, SSI_NODE* c3, SSI_RECORDPOOL* pool)
{
    return newPatch(c0, c1, c2, c3, pool);
}

void ESSI_PatchCentre(const SSI_PATCH* patch, double* out) { ssi::PatchCentre(patch, out); }

int ESSI_EdgeSplit(const SSI_PATCH* patch, double edgeTol, double* edges)
{
    return ssi::EdgeSplit(patch, edgeTol, edges);
}

int ESSI_AcceptPatch(const double* normal, int* splitDir, double planeTol, double normalTol, double edgeTol,
                     const double* centre, SSI_PATCH* patch, const double* edges)
{
    return ssi::AcceptPatch(normal, splitDir, planeTol, normalTol, edgeTol, centre, patch, edges);
}

SSI_PATCH* ssi::SplitPatchAt(SSI_NODE* a, SSI_PATCH* patch, int dir, SSI_NODE* b, SSI_RECORDPOOL* pool)
{
    SSI_NODE** c = patch->c;
    SSI_PATCH* np = dir == 1 ? newPatch(a, c[1], b, c[3], pool) : newPatch(a, b, c[2], c[3], pool);
    if (!np)
        return nullptr;
    if (dir == 1) {
        c[1] = a;
        c[3] = b;
    } else {
        c[2] = a;
        c[3] = b;
    }
    np->next = patch;
    return np;
}

SSI_PATCH* ESSI_SplitPatch(SSI_NODE** a, SSI_PATCH* patch, int dir, SSI_NODE** b, SSI_RECORDPOOL* pool)
{
    if (!a || !b || !patch)
        return nullptr;
    double uv[2][2];
    for (int k = 0; k < 2; ++k)
        ssi::SplitNodeUV(patch, dir, k, uv[k]);
    SSI_NODE* na = newNode(uv[0][0], uv[0][1], pool);
    if (!na)
        return nullptr;
    SSI_NODE* nb = newNode(uv[1][0], uv[1][1], pool);
    SSI_PATCH* np = nb ? ssi::SplitPatchAt(na, patch, dir, nb, pool) : nullptr;
    if (!np) {
        ESSI_ReleaseNode(na, pool);
        ESSI_ReleaseNode(nb, pool);
        return nullptr;
    }
    *a = na;
    *b = nb;
    return np;
}

SSI_SUBDIV* ESSI_NewSubdivision(const double* uvBox, double planeTol, double normalTol, double edgeTol)
{
    // A box that reaches the unbounded range of a line or an extrusion (1e20)
    // is no box: its subdivision would only end at the work cap.
    if (uvBox)
        for (int i = 0; i < 4; ++i)
            if (!(std::fabs(uvBox[i]) < kUnboundedRange))
                return nullptr;
    auto* s = allocZeroed<SSI_SUBDIV>();
    if (!s)
        return nullptr;
    s->tolPlane = planeTol;
    s->tolNormal = normalTol;
    s->tolEdge = edgeTol;
    constexpr double big = std::numeric_limits<double>::max();
    if (uvBox) {
        std::memcpy(s->uv, uvBox, sizeof s->uv);
    } else {
        s->uv[0] = s->uv[1] = big;
        s->uv[2] = s->uv[3] = -big;
    }
    for (int i = 0; i < 3; ++i) {
        s->box[i] = big;
        s->box[i + 3] = -big;
    }
    return s;
}

int ESSI_FreeSubdivision(SSI_SUBDIV* sub)
{
    if (sub) {
        if (sub->pool) {
            // The split tree, when there is one, lives in the pool too; its
            // nodes in a pool of their own.
            if (sub->tree) {
                ESSI_FreePairMemo(sub->tree->memo);
                ESSI_FreeRecordPool(sub->tree->pool);
            }
            ESSI_FreeRecordPool(sub->pool);
        } else {
            ESSI_FreeNodeList(sub->nodes);
            ESSI_FreeNodeList(sub->patches);
        }
        ESSI_FreePatchIndex(sub->index);
        QV_MemFree(sub);
    }
    return 1;
}

void ESSI_SubdivisionBox(SSI_SUBDIV* sub)
{
    if (!sub)
        return;
    constexpr double big = std::numeric_limits<double>::max();
    for (int i = 0; i < 3; ++i) {
        sub->box[i] = big;
        sub->box[i + 3] = -big;
    }
    for (const SSI_PATCH* p = sub->patches; p; p = p->next) {
        ExtendBox(sub->box, p->box);
        ExtendBox(sub->box, p->box + 3);
    }
}

_facet* FACET_New(int nodes, int triangles, int quads)
{
    auto* f = allocZeroed<_facet>();
    if (!f)
        return nullptr;
    bool ok = true;
    if (nodes > 0 && ok) {
        f->nodes = allocZeroed<_facetnode>(static_cast<std::size_t>(nodes));
        f->nn = nodes;
        ok = f->nodes != nullptr;
    }
    if (triangles > 0 && ok) {
        f->tri = static_cast<std::int32_t(*)[3]>(QV_MemAlloc(sizeof(std::int32_t[3]) * static_cast<std::size_t>(triangles)));
        f->nt = triangles;
        ok = f->tri != nullptr;
    }
    if (quads > 0 && ok) {
        f->quad = static_cast<std::int32_t(*)[4]>(QV_MemAlloc(sizeof(std::int32_t[4]) * static_cast<std::size_t>(quads)));
        f->nq = quads;
        ok = f->quad != nullptr;
    }
    if (!ok) {
        FACET_Free(f);
        return nullptr;
    }
    return f;
}

int FACET_Free(_facet* table)
{
    if (!table)
        return 0;
    QV_MemFree(table->nodes);
    QV_MemFree(table->tri);
    QV_MemFree(table->quad);
    QV_MemFree(table);
    return 1;
}
