#pragma once
// Plain records of the surface kernel: trace-point nodes and trace arrays of
// the surface/surface intersection, the sample nodes, quad patches and
// subdivision record of a surface, and the facet table of a mesh.
//
// Every record comes from QV_MemAlloc and goes back with its free function.
// Results: 1 success, 0 failure, -1 out of memory; records null on failure.

#include "framework/numerak/Point3D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Trace-point node, doubly linked.
struct SSI_POINT {
    SSI_POINT* prev;
    SSI_POINT* next;
    void* rec;      // left to the tracer
    int i0, i1;     // left to the tracer
    double p[3];
    double tan[3];
    int flag;
    double uvA[2];  // (u, v) on the first surface
    double uvB[2];  // (u, v) on the second surface
    double duvA[2]; // tangent in the first parameter plane
    double duvB[2]; // tangent in the second parameter plane
    double step;    // step length
    double sign;    // signed orientation value
};

// One sample of a trace array: point, unit tangent, curve parameter, (u, v)
// on both surfaces.
struct SSI_SAMPLE {
    double p[3];
    double tan[3];
    double t;
    double uvA[2];
    double uvB[2];
};
static_assert(sizeof(SSI_SAMPLE) == 11 * sizeof(double), "a trace sample is 11 doubles, read raw");

struct SSI_TRACE {
    int n;
    SSI_SAMPLE* s;
    double tol[3]; // trace tolerances in stored order
};

// Sample node of a subdivision, singly linked.
struct SSI_NODE {
    SSI_NODE* next;
    double p[3];
    double n[3]; // unit normal
    double u, v;
};

// Quad patch: c0-c2 and c1-c3 run along u, c0-c1 and c2-c3 along v.
struct SSI_PATCH {
    SSI_PATCH* next; // patch list; a split-off patch links to its parent
    SSI_NODE* c[4];
    double n[3];     // normal at the centre
    double box[6];   // min x, y, z, max x, y, z
};

// Box tree over the accepted patches of a subdivision (PatchIndex.h).
struct SSI_PATCHINDEX;

// Storage of a subdivision's nodes and patches in a few large blocks, freed
// at once (KernelRecords.cpp).
struct SSI_RECORDPOOL;

// Node of a subdivision's split tree: one patch the subdivision examines,
// with the two halves a rejection splits it into. The seed search makes the
// tree on demand, opening only nodes that can come near the other surface.
// One cache line, with what the search reads of a node (its box and state).
struct SSI_SPLITNODE {
    double bound[6]; // holds the box of every patch the node can give (valid when bounded); once accepted, its patch box
    union {
        SSI_PATCH* patch;      // not examined or accepted: the node's patch
        SSI_SPLITNODE* halves; // split: the new half and the shrunk old half side by side, examined in this order
    };
    int rank;              // place among the accepted nodes in acceptance order (when the tree is ranked); until
                           // a node is accepted, which stray bounds the pair descent gives it (PatchPairDescent.cpp)
    unsigned char state;   // 0 not examined, 1 accepted (patch in the subdivision's list), 2 split
    unsigned char bounded;
    unsigned short depth;  // splits from its quadrant
};
static_assert(sizeof(SSI_SPLITNODE) == 64, "a split-tree node fills one cache line");

// The meeting patch pairs of a split tree's last pair search, kept for a
// repeat of it (SurfaceSeeds.cpp).
struct SSI_PAIRMEMO;

// Split tree of a subdivision: the four quadrants of the UV box, the
// examinations made so far and whether the ranks are up to date. The nodes
// below the quadrants come from the tree's own pool (freed with the
// subdivision), apart from the patches and sample nodes, so that the pair
// search reads them densely.
struct SSI_SPLITTREE {
    SSI_SPLITNODE* quadrant[4];
    long examined;
    int ranked;
    SSI_RECORDPOOL* pool;
    unsigned long serial; // tells the tree apart from every other made in this process
    SSI_PAIRMEMO* memo;   // null until a search keeps its pairs here
};

struct SSI_SUBDIV {
    double tolPlane, tolNormal, tolEdge;
    double uv[4];  // umin, vmin, umax, vmax
    double box[6]; // min x, y, z, max x, y, z
    SSI_NODE* nodes;
    SSI_PATCH* patches;
    // Made by the seed search on first use and kept with the subdivision, so
    // that an intersection with a cached subdivision does not walk its patch
    // list again; null until then.
    SSI_PATCHINDEX* index;
    // Where ESSI_Subdivide made them: the nodes and patches of both lists
    // live in this pool and go with it. Null: each is its own QV_MemAlloc
    // record, freed by walking the lists.
    SSI_RECORDPOOL* pool;
    // Set when the subdivision is made on demand (both in the pool): the
    // patch list then holds the patches accepted so far and there is no
    // index. Null: subdivided in full.
    SSI_SPLITTREE* tree;
};

// Mesh node of the tool-centre model: point, two further values, normal, one
// further value.
struct _facetnode {
    double p[3];
    double a[2];
    double n[3];
    double b;
};

struct _facet {
    int nn;
    _facetnode* nodes;
    int nt;
    std::int32_t (*tri)[3];
    int nq;
    std::int32_t (*quad)[4];
};
static_assert(sizeof(std::int32_t[3]) == 12 && sizeof(std::int32_t[4]) == 16,
              "facet index triples and quadruples are 32-bit, read raw");
static_assert(sizeof(_facetnode) == 9 * sizeof(double), "a facet node is 9 doubles");

// Trace points and lists.
SSI_POINT* ESSI_NewPoint(double uA, double vA, double uB, double vB, const double* p, const double* tan);
// New node in front of *head, made the head; null when head is null or memory runs out.
SSI_POINT* ESSI_PushPoint(double uA, double vA, double uB, double vB, const double* p, SSI_POINT** head);
void ESSI_ClearPoint(SSI_POINT* node);
SSI_POINT* ESSI_CopyPoint(const SSI_POINT* node);
void ESSI_FreePoint(SSI_POINT* node);
void ESSI_ReversePoint(SSI_POINT* node);
SSI_POINT* ESSI_FreePointList(SSI_POINT* head);
SSI_POINT* ESSI_AppendList(SSI_POINT* a, SSI_POINT* b);
SSI_POINT* ESSI_UnlinkPoint(SSI_POINT* head, SSI_POINT* node);
void ESSI_LinkBefore(SSI_POINT* node, SSI_POINT* list);
// Unlinks and frees every node nearer than dist to an earlier node.
void ESSI_RemoveDuplicates(SSI_POINT** head, double dist);

// Trace arrays. The creator stores the triple (a, b, c) as (a, c, b); without
// one it stores 0.0001, 0.1, 0.001.
SSI_TRACE* ESSI_NewTraceArray(int n, const double* tol3);
// The same with the samples left unset, for a caller that writes every field.
SSI_TRACE* ESSI_NewTraceArrayUnset(int n, const double* tol3);
int ESSI_FreeTraceArray(SSI_TRACE* trace);
// A true copy: same count, samples and tolerances in the same stored order.
SSI_TRACE* ESSI_CopyTraceArray(const SSI_TRACE* trace);
// Index of the segment holding t (wrapped by the period), found by bisection:
// the first one for parameters that never decrease (every trace the tracer
// makes); -1 when none.
int ESSI_TraceSegment(double t, const SSI_TRACE* trace);
// 0 closed and tangent-continuous, 1 closed with a corner, 2 open (also null).
int ESSI_TraceClosure(const SSI_TRACE* trace, double distTol, double angleTol);

// Subdivision records. Nodes and patches come from the pool when one is
// given (they then go with the pool and must not be freed one by one),
// otherwise from QV_MemAlloc.
SSI_RECORDPOOL* ESSI_NewRecordPool();
// The pool's blocks stay with this thread for its next pools (up to 64 MB,
// the rest goes back at once); they are QV_MemAlloc blocks and count as live
// until ESSI_ReleaseRecordCache, or the thread's end, frees them.
void ESSI_FreeRecordPool(SSI_RECORDPOOL* pool);
// Frees the blocks this thread keeps from freed pools.
void ESSI_ReleaseRecordCache();
// A zeroed node at (u, v); null when memory runs out.
SSI_NODE* ESSI_NewNode(double u, double v, SSI_RECORDPOOL* pool = nullptr);
// Gives back a node that no list holds (the pool keeps it for the next one).
void ESSI_ReleaseNode(SSI_NODE* node, SSI_RECORDPOOL* pool = nullptr);
void ESSI_FreeNodeList(SSI_NODE* head);
void ESSI_FreeNodeList(SSI_PATCH* head);
// A record pool: zeroed records cut in turn from blocks that go together.
// Defined here so that the subdivision takes its records inline.
struct SSI_RECORDPOOL {
    struct Block {
        Block* prev;
        std::size_t bytes; // keeps the records behind it 16-byte aligned
    };
    Block* last;
    char* next;
    char* end;
    std::size_t blockBytes;
    SSI_NODE* spare; // released nodes, linked by next
};
namespace ssi {
// Starts a new block in the pool with room for `bytes`; false when memory runs out.
[[gnu::noinline]] bool PoolGrow(SSI_RECORDPOOL* pool, std::size_t bytes);
// Zeroed room for `bytes` (a multiple of 8) in the pool; null when memory
// runs out. Inlined, so that a record of fixed size is cleared by a few
// stores rather than a call.
[[gnu::always_inline]] inline void* PoolTake(SSI_RECORDPOOL* pool, std::size_t bytes)
{
    if (static_cast<std::size_t>(pool->end - pool->next) < bytes && !PoolGrow(pool, bytes))
        return nullptr;
    void* p = pool->next;
    pool->next += bytes;
    std::memset(p, 0, bytes);
    return p;
}
// ESSI_NewNode from a pool.
[[gnu::always_inline]] inline SSI_NODE* NewPoolNode(double u, double v, SSI_RECORDPOOL* pool)
{
    SSI_NODE* n = nullptr;
    if (pool->spare) {
        n = pool->spare;
        pool->spare = n->next;
        std::memset(static_cast<void*>(n), 0, sizeof *n);
    } else {
        n = static_cast<SSI_NODE*>(PoolTake(pool, sizeof(SSI_NODE)));
    }
    if (n) {
        n->u = u;
        n->v = v;
    }
    return n;
}
} // namespace ssi
// Zeroed split-tree records from the pool (count nodes side by side); null
// when memory runs out.
SSI_SPLITNODE* ESSI_NewSplitNode(SSI_RECORDPOOL* pool, int count = 1);
SSI_SPLITTREE* ESSI_NewSplitTree(SSI_RECORDPOOL* pool);
namespace ssi {
// ESSI_NewSplitNode(pool, 2), inline: the pair descent takes its halves so.
[[gnu::always_inline]] inline SSI_SPLITNODE* NewSplitNodePair(SSI_RECORDPOOL* pool)
{
    return static_cast<SSI_SPLITNODE*>(PoolTake(pool, 2 * sizeof(SSI_SPLITNODE)));
}
} // namespace ssi
SSI_PATCH* ESSI_NewPatch(SSI_NODE* c0, SSI_NODE* c1, SSI_NODE* c2, SSI_NODE* c3, SSI_RECORDPOOL* pool = nullptr);
void ESSI_PatchCentre(const SSI_PATCH* patch, double* out);
// The direction the acceptance test splits the patch in when one of its
// edges is longer than edgeTol (it then rejects the patch whatever its centre
// and normal), else -1. edges, when given, receives the four edge lengths
// (c0-c2, c2-c3, c3-c1, c1-c0), which ESSI_AcceptPatch can take instead of
// measuring them again.
int ESSI_EdgeSplit(const SSI_PATCH* patch, double edgeTol, double* edges = nullptr);
int ESSI_AcceptPatch(const double* normal, int* splitDir, double planeTol, double normalTol, double edgeTol,
                     const double* centre, SSI_PATCH* patch, const double* edges = nullptr);
// Direction 1 halves v, 0 halves u; the new nodes carry only (u, v). Null when
// memory runs out (nodes made so far freed, patch unchanged).
SSI_PATCH* ESSI_SplitPatch(SSI_NODE** a, SSI_PATCH* patch, int dir, SSI_NODE** b, SSI_RECORDPOOL* pool = nullptr);
namespace ssi {
// (u, v) of the new node k of ESSI_SplitPatch (0 for a, 1 for b).
inline void SplitNodeUV(const SSI_PATCH* patch, int dir, int k, double* uv)
{
    const SSI_NODE* lo = patch->c[k == 0 ? 0 : dir == 1 ? 2 : 1];
    const SSI_NODE* hi = patch->c[k == 0 ? (dir == 1 ? 1 : 2) : 3];
    uv[0] = dir == 1 ? lo->u : 0.5 * (lo->u + hi->u);
    uv[1] = dir == 1 ? 0.5 * (lo->v + hi->v) : lo->v;
}
// ESSI_SplitPatch with its two nodes given, at the (u, v) of SplitNodeUV:
// new ones, or nodes the caller already has there. Null when memory runs
// out (patch unchanged).
SSI_PATCH* SplitPatchAt(SSI_NODE* a, SSI_PATCH* patch, int dir, SSI_NODE* b, SSI_RECORDPOOL* pool);
} // namespace ssi
namespace ssi {
// The pieces of ESSI_EdgeSplit and ESSI_AcceptPatch, inline: the subdivision
// takes them for every patch it examines.
[[gnu::always_inline]] inline double PointDist(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
[[gnu::always_inline]] inline void ExtendBox(double* box, const double* p)
{
    for (int i = 0; i < 3; ++i) {
        box[i] = std::min(box[i], p[i]);
        box[i + 3] = std::max(box[i + 3], p[i]);
    }
}
[[gnu::always_inline]] inline void PatchCentre(const SSI_PATCH* patch, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = 0.25 * (patch->c[0]->p[i] + patch->c[1]->p[i] + patch->c[2]->p[i] + patch->c[3]->p[i]);
}
// Edge lengths of a patch: c0-c2 and c3-c1 along u, c2-c3 and c1-c0 along v.
struct PatchEdges {
    double e02, e23, e31, e10;
    explicit PatchEdges(const SSI_PATCH* p)
        : e02(PointDist(p->c[0]->p, p->c[2]->p)), e23(PointDist(p->c[2]->p, p->c[3]->p)),
          e31(PointDist(p->c[3]->p, p->c[1]->p)), e10(PointDist(p->c[1]->p, p->c[0]->p))
    {
    }
    explicit PatchEdges(const double* e) : e02(e[0]), e23(e[1]), e31(e[2]), e10(e[3]) {}
    bool Within(double tol) const { return e02 <= tol && e23 <= tol && e31 <= tol && e10 <= tol; }
    // A patch that is too long or not flat is halved across its longer sides.
    int SplitDir() const { return e10 + e23 >= e02 + e31 ? 1 : 0; }
};
// ESSI_EdgeSplit.
[[gnu::always_inline]] inline int EdgeSplit(const SSI_PATCH* patch, double edgeTol, double* edges)
{
    const PatchEdges e(patch);
    if (edges) {
        edges[0] = e.e02;
        edges[1] = e.e23;
        edges[2] = e.e31;
        edges[3] = e.e10;
    }
    return e.Within(edgeTol) ? -1 : e.SplitDir();
}
// ESSI_AcceptPatch.
[[gnu::always_inline]] inline int AcceptPatch(const double* normal, int* splitDir, double planeTol, double normalTol,
                                              double edgeTol, const double* centre, SSI_PATCH* patch,
                                              const double* edges)
{
    const PatchEdges lengths = edges ? PatchEdges(edges) : PatchEdges(patch);
    const double e02 = lengths.e02, e23 = lengths.e23, e31 = lengths.e31, e10 = lengths.e10;
    bool flat = lengths.Within(edgeTol);
    for (int i = 0; flat && i < 4; ++i) {
        double d[3];
        V3D_Sub(patch->c[i]->p, centre, d);
        flat = std::fabs(V3D_Dot(d, normal)) <= planeTol;
    }
    if (!flat) {
        *splitDir = lengths.SplitDir();
        return 0;
    }
    const double small = 0.1 * edgeTol;
    if (!(e02 < small && e23 < small && e31 < small && e10 < small)) {
        const double* n0 = patch->c[0]->n;
        const double* n1 = patch->c[1]->n;
        const double* n2 = patch->c[2]->n;
        const double* n3 = patch->c[3]->n;
        if (PointDist(n0, n2) > normalTol) {
            *splitDir = 0;
            return 0;
        }
        if (PointDist(n1, n0) > normalTol || PointDist(n2, n3) > normalTol) {
            *splitDir = 1;
            return 0;
        }
        if (PointDist(n3, n1) > normalTol) {
            *splitDir = 0;
            return 0;
        }
    }
    double mean[3];
    PatchCentre(patch, mean);
    const double grow = 2.0 * PointDist(mean, centre);
    for (int i = 0; i < 3; ++i)
        patch->box[i] = patch->box[i + 3] = centre[i];
    for (int k = 0; k < 4; ++k)
        ExtendBox(patch->box, patch->c[k]->p);
    for (int i = 0; i < 3; ++i) {
        patch->box[i] -= grow;
        patch->box[i + 3] += grow;
    }
    P3D_Copy(normal, patch->n);
    return 1;
}
} // namespace ssi
// The parameter range of lines and extrusions, which have no bounds.
inline constexpr double kUnboundedRange = 1e20;
// New subdivision record over the box (null: an empty box); null when memory
// runs out or a box value is not finite or reaches the unbounded range.
SSI_SUBDIV* ESSI_NewSubdivision(const double* uvBox, double planeTol, double normalTol, double edgeTol);
int ESSI_FreeSubdivision(SSI_SUBDIV* sub);
void ESSI_FreePatchIndex(SSI_PATCHINDEX* index);
void ESSI_FreePairMemo(SSI_PAIRMEMO* memo);
void ESSI_SubdivisionBox(SSI_SUBDIV* sub);

// Facet tables; an array is absent when its count is <= 0.
_facet* FACET_New(int nodes, int triangles, int quads);
int FACET_Free(_facet* table);
