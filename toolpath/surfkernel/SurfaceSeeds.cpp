// Subdivision of a surface into flat patches and the seed points of a
// surface/surface intersection.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Plane3D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "framework/numerak/QvnMath.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SubdivNodes.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kSeedSteps = 32;
// The seed refinement stops when its gap has not shrunk by this ratio over
// this many iterations.
constexpr int kStallSpan = 4;
constexpr double kStallRatio = 0.5;
// |NA × NB| where a failed seed refinement stopped below which a touching
// contact is looked for.
constexpr double kTouchingStart = 0.01;

// Both surfaces evaluated where a seed refinement stopped (points, partials,
// unit normals), so that the tests after it need not evaluate them again.
struct SeedEval {
    bool known = false;
    double PA[3], SuA[3], SvA[3], NA[3], PB[3], SuB[3], SvB[3], NB[3];
};

// The evaluation at the seed a patch pair refined to, by the pair's place.
struct KeptEval {
    long pair;
    SeedEval at;
};

// The bound the on-demand subdivision prunes with (defined with the descent).
int Enclosure(const SURFACE* s, const double* uv, double* box, double* grow);

// Unit-normal evaluations (ESSI_EvalUnitNormal) of the two surfaces of one
// seed search by exact (u, v), direct mapped: the refinements of
// neighbouring patch pairs start at the same patch centres and stop at the
// same clamp-box corners. Besides, the enclosures (that of the subdivision)
// of the surfaces over the clamp boxes, by exact box: each patch meets
// several of the other surface.
struct NormalMemo {
    struct Slot {
        const SURFACE* s; // null: empty
        double uv[2];
        double P[3], Su[3], Sv[3], N[3];
    };
    struct BoxSlot {
        const SURFACE* s; // null: empty
        double uv[4];
        int known; // Enclosure's result
        double box[6];
    };
    static constexpr int kBits = 10;
    static constexpr int kBoxBits = 10;
    Slot* slots = nullptr;
    BoxSlot* boxes = nullptr;

    NormalMemo() = default;
    NormalMemo(const NormalMemo&) = delete;
    NormalMemo& operator=(const NormalMemo&) = delete;
    bool Init()
    {
        // One block for both tables.
        slots = static_cast<Slot*>(QV_MemAlloc((sizeof(Slot) << kBits) + (sizeof(BoxSlot) << kBoxBits)));
        if (!slots)
            return false;
        boxes = reinterpret_cast<BoxSlot*>(slots + (1 << kBits));
        for (int i = 0; i < 1 << kBits; ++i)
            slots[i].s = nullptr;
        for (int i = 0; i < 1 << kBoxBits; ++i)
            boxes[i].s = nullptr;
        return true;
    }
    ~NormalMemo() { QV_MemFree(slots); }

    static std::uint64_t Hash(const SURFACE* s, const double* x, int n)
    {
        static constexpr std::uint64_t kMul[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0xD6E8FEB86659FD93ull,
                                                  0xA0761D6478BD642Full};
        std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(s)) * 0x165667B19E3779F9ull;
        for (int i = 0; i < n; ++i) {
            std::uint64_t b;
            std::memcpy(&b, &x[i], sizeof b);
            h ^= b * kMul[i];
        }
        return h;
    }

    // ESSI_EvalUnitNormal, from the memo when it holds (s, uv).
    bool Eval(const SURFACE* s, const double* uv, double* P, double* Su, double* Sv, double* N)
    {
        Slot& slot = slots[Hash(s, uv, 2) >> (64 - kBits)];
        if (slot.s != s || std::memcmp(slot.uv, uv, sizeof slot.uv) != 0) {
            if (ESSI_EvalUnitNormal(s, uv, slot.P, slot.Su, slot.Sv, slot.N) != 1) {
                slot.s = nullptr;
                return false;
            }
            slot.s = s;
            std::memcpy(slot.uv, uv, sizeof slot.uv);
        }
        P3D_Copy(slot.P, P);
        P3D_Copy(slot.Su, Su);
        P3D_Copy(slot.Sv, Sv);
        P3D_Copy(slot.N, N);
        return true;
    }

    // Enclosure's box of s over uv, from the memo when it holds (s, uv);
    // false without one.
    bool EnclosureOf(const SURFACE* s, const double* uv, const double*& box)
    {
        BoxSlot& slot = boxes[Hash(s, uv, 4) >> (64 - kBoxBits)];
        if (slot.s != s || std::memcmp(slot.uv, uv, sizeof slot.uv) != 0) {
            double grow;
            slot.known = Enclosure(s, uv, slot.box, &grow) == 1;
            slot.s = s;
            std::memcpy(slot.uv, uv, sizeof slot.uv);
        }
        box = slot.box;
        return slot.known;
    }
};

// ESSI_EvalUnitNormal through the memo when there is one.
bool EvalUnitNormal(NormalMemo* memo, const SURFACE* s, const double* uv, double* P, double* Su, double* Sv, double* N)
{
    return memo ? memo->Eval(s, uv, P, Su, Sv, N) : ESSI_EvalUnitNormal(s, uv, P, Su, Sv, N) == 1;
}

// The evaluation at (uvA, uvB): the kept one when there is one.
bool EvalSeed(const SURFACE* A, const double* uvA, const SURFACE* B, const double* uvB, const SeedEval& kept,
              SeedEval& at)
{
    if (kept.known) {
        at = kept;
        return true;
    }
    at.known = ESSI_EvalUnitNormal(A, uvA, at.PA, at.SuA, at.SvA, at.NA) &&
               ESSI_EvalUnitNormal(B, uvB, at.PB, at.SuB, at.SvB, at.NB);
    return at.known;
}

bool EvalNode(const SURFACE* s, SSI_NODE* n) { return ESRF_EvalNormal(n->n, n->p, s, n->u, n->v) == 1; }

double MaxEdge(const SSI_PATCH* p)
{
    const double* c[4] = {p->c[0]->p, p->c[1]->p, p->c[2]->p, p->c[3]->p};
    return std::sqrt(std::max({P3D_Dist2(c[0], c[2]), P3D_Dist2(c[2], c[3]), P3D_Dist2(c[3], c[1]),
                               P3D_Dist2(c[1], c[0])}));
}

[[gnu::always_inline]] inline bool BoxesMeet(const double* a, const double* b, double tol)
{
    for (int i = 0; i < 3; ++i)
        if (a[i] - tol > b[i + 3] || b[i] - tol > a[i + 3])
            return false;
    return true;
}

// The same test without a branch on each side, for when the outcome cannot
// be foreseen.
[[gnu::always_inline]] inline bool BoxesMeetFlat(const double* a, const double* b, double tol)
{
    bool meet = true;
    for (int i = 0; i < 3; ++i)
        meet &= !(a[i] - tol > b[i + 3]) & !(b[i] - tol > a[i + 3]);
    return meet;
}

struct TreeNode {
    double box[6];
    int first, count; // leaf: range of items; inner: count < 0, children first and right
    int right;
};

// A patch box copied into the index, beside its patch.
struct IndexItem {
    double box[6];
    const SSI_PATCH* patch;
};

// Leaves hold up to this many patches.
constexpr int kLeafSize = 8;

[[gnu::always_inline]] inline double LongestSide(const double* box)
{
    return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
}

} // namespace

// Box tree over the patch boxes of one subdivision. The subdivision accepts
// its patches depth first, so patches next to each other in that order lie
// next to each other on the surface: runs of kLeafSize patches make the
// leaves and neighbouring nodes are paired level by level, without sorting.
// The boxes are copied in that order, so that a search reads one array
// rather than chasing the patch list.
struct SSI_PATCHINDEX {
    IndexItem* items;
    TreeNode* nodes;
    int root; // -1 without patches
};

namespace {

void UniteBoxes(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i) {
        out[i] = std::min(a[i], b[i]);
        out[i + 3] = std::max(a[i + 3], b[i + 3]);
    }
}

// The index over n items (taken, freed with the index).
SSI_PATCHINDEX* IndexItems(IndexItem* items, int n)
{
    auto* ix = static_cast<SSI_PATCHINDEX*>(QV_MemAlloc(sizeof(SSI_PATCHINDEX)));
    const int leaves = (n + kLeafSize - 1) / kLeafSize;
    // Pairing up levels makes fewer than 2 * leaves nodes, plus one carried
    // node per level.
    TreeNode* nodes = leaves > 0 ? static_cast<TreeNode*>(QV_MemAlloc(sizeof(TreeNode) * (2 * leaves + 32))) : nullptr;
    if (!ix || (leaves > 0 && !nodes)) {
        QV_MemFree(ix);
        QV_MemFree(items);
        QV_MemFree(nodes);
        return nullptr;
    }
    ix->items = items;
    ix->nodes = nodes;
    ix->root = leaves > 0 ? 0 : -1;
    int used = 0;
    for (int first = 0; first < n; first += kLeafSize) {
        TreeNode& leaf = nodes[used++];
        leaf.first = first;
        leaf.count = std::min(kLeafSize, n - first);
        std::memcpy(leaf.box, items[first].box, sizeof leaf.box);
        for (int k = first + 1; k < first + leaf.count; ++k)
            UniteBoxes(leaf.box, items[k].box, leaf.box);
    }
    // Each level pairs the nodes of the level below; an odd last node moves
    // up alone.
    for (int begin = 0, end = used; end - begin > 1; begin = end, end = used) {
        for (int k = begin; k < end; k += 2) {
            if (k + 1 == end) {
                nodes[used++] = nodes[k];
                continue;
            }
            TreeNode& up = nodes[used++];
            UniteBoxes(nodes[k].box, nodes[k + 1].box, up.box);
            up.first = k;
            up.right = k + 1;
            up.count = -1;
        }
    }
    ix->root = used - 1;
    return ix;
}

// Index over a subdivision's patch list (for one that came without one).
SSI_PATCHINDEX* NewPatchIndex(const SSI_SUBDIV* sub)
{
    int n = 0;
    for (const SSI_PATCH* p = sub->patches; p; p = p->next)
        ++n;
    auto* items = static_cast<IndexItem*>(QV_MemAlloc(sizeof(IndexItem) * std::max(n, 1)));
    if (!items)
        return nullptr;
    int i = 0;
    for (const SSI_PATCH* p = sub->patches; p; p = p->next, ++i) {
        std::memcpy(items[i].box, p->box, sizeof p->box);
        items[i].patch = p;
    }
    return IndexItems(items, n);
}

// Calls f(i, j) for every item i of a and j of b whose boxes meet within tol,
// descending both trees together so that only meeting branches are opened;
// stops when f gives false.
template <class F> bool ForEachMeeting(const SSI_PATCHINDEX* a, const SSI_PATCHINDEX* b, double tol, F f)
{
    if (a->root < 0 || b->root < 0)
        return true;
    struct Pair {
        int a, b;
    };
    // Each descent replaces one pair by two: the stack never holds more than
    // the two depths (each below 32 for any count of patches) plus one.
    Pair stack[80];
    int top = 0;
    stack[top++] = {a->root, b->root};
    while (top > 0) {
        const Pair pr = stack[--top];
        const TreeNode& x = a->nodes[pr.a];
        const TreeNode& y = b->nodes[pr.b];
        if (!BoxesMeet(x.box, y.box, tol))
            continue;
        const bool xLeaf = x.count >= 0, yLeaf = y.count >= 0;
        if (xLeaf && yLeaf) {
            for (int i = x.first; i < x.first + x.count; ++i) {
                const IndexItem& P = a->items[i];
                if (!BoxesMeet(P.box, y.box, tol))
                    continue;
                for (int j = y.first; j < y.first + y.count; ++j)
                    if (BoxesMeet(P.box, b->items[j].box, tol) && !f(i, j))
                        return false;
            }
        } else if (!xLeaf && (yLeaf || LongestSide(x.box) >= LongestSide(y.box))) {
            stack[top++] = {x.right, pr.b};
            stack[top++] = {x.first, pr.b};
        } else {
            stack[top++] = {pr.a, y.right};
            stack[top++] = {pr.a, y.first};
        }
    }
    return true;
}

void PatchUVBox(const SSI_PATCH* p, double* box)
{
    box[0] = p->c[0]->u;
    box[1] = p->c[0]->v;
    box[2] = p->c[3]->u;
    box[3] = p->c[3]->v;
}

void TangentUV(const double* Su, const double* Sv, const double* T, double* duv)
{
    EQ_Decompose2(Sv, Su, T, &duv[0], &duv[1]);
}

double L1(const double* a, const double* b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// Moves (u, v) so that S + Su du + Sv dv comes nearest to Q; clamped into the
// box when one is given.
void MoveTowards(const double* Q, const double* S, const double* Su, const double* Sv, const double* clamp,
                 double* uv)
{
    double d[3], du, dv;
    V3D_Sub(Q, S, d);
    EQ_Decompose2(Sv, Su, d, &du, &dv);
    uv[0] += du;
    uv[1] += dv;
    if (clamp) {
        uv[0] = QVN_Math::Clamp(clamp[0], clamp[2], uv[0]);
        uv[1] = QVN_Math::Clamp(clamp[1], clamp[3], uv[1]);
    }
}

// Where the two patches touch rather than cross, the seed refinement crawls
// (the gap closes with the square of the distance to the contact) and stops
// short: from where it stopped, with the normals there already close to
// parallel, the contact refinement finds the touching point, which must lie
// in both patches. stopCross is |NA × NB| where the refinement stopped when
// it is known (else negative), kept the evaluation there when known.
bool TouchingSeed(const SURFACE* A, const double* clampA, const SURFACE* B, const double* clampB, double* uvA,
                  double* uvB, double* point, double stopCross, const SeedEval& kept)
{
    if (stopCross > kTouchingStart)
        return false;
    double a[2] = {uvA[0], uvA[1]}, b[2] = {uvB[0], uvB[1]};
    SeedEval at;
    if (!EvalSeed(A, a, B, b, kept, at))
        return false;
    double* PA = at.PA;
    double* PB = at.PB;
    double cr[3];
    V3D_Cross(at.NA, at.NB, cr);
    if (V3D_Len(cr) > kTouchingStart)
        return false;
    const double eps = ESSI_GetPointTol();
    // Surfaces touching along a line give the contact refinement no single
    // point; where the seed refinement already brought both points within
    // the point tolerance, that common point is the seed.
    const bool common = std::sqrt(P3D_Dist2(PA, PB)) < eps;
    double mid[3];
    P3D_Lerp(PA, PB, 0.5, mid);
    if (ESSI_RefineContact(b, PB, A, B, a, PA, eps, eps) != 1) {
        if (!common)
            return false;
        P3D_Copy(mid, point);
        return true;
    }
    auto inside = [](const double* box, const double* uv) {
        return uv[0] >= box[0] && uv[0] <= box[2] && uv[1] >= box[1] && uv[1] <= box[3];
    };
    if (!inside(clampA, a) || !inside(clampB, b))
        return false;
    std::memcpy(uvA, a, sizeof a);
    std::memcpy(uvB, b, sizeof b);
    P3D_Lerp(PA, PB, 0.5, point);
    return true;
}

// A seed whose normals are nearly parallel lies in the thin band where two
// touching surfaces are closer than the tolerance; where a contact point
// lies next to it, the seed moves there (it then starts as a tangential seed).
void NearContact(const SURFACE* A, const SURFACE* B, double* uvA, double* uvB, double* point, const SeedEval& kept)
{
    SeedEval at;
    if (!EvalSeed(A, uvA, B, uvB, kept, at))
        return;
    double* PA = at.PA;
    double* PB = at.PB;
    double cr[3];
    V3D_Cross(at.NA, at.NB, cr);
    if (V3D_Len(cr) > kSsiTouching)
        return;
    const double eps = ESSI_GetPointTol();
    double a[2] = {uvA[0], uvA[1]}, b[2] = {uvB[0], uvB[1]};
    if (ESSI_RefineContact(b, PB, A, B, a, PA, eps, eps) != 1)
        return;
    double P[3];
    P3D_Lerp(PA, PB, 0.5, P);
    double r[3];
    ESSI_GetTraceTolerance(r);
    if (std::sqrt(P3D_Dist2(P, point)) > r[0])
        return;
    std::memcpy(uvA, a, sizeof a);
    std::memcpy(uvB, b, sizeof b);
    P3D_Copy(P, point);
}

// Whether the branch through a tangential seed (both senses of its tangent)
// leaves a parameter box at once: each sense, moved by `reach` along the
// surfaces, ends more than half of that outside one of the boxes. A branch
// across the shared edge of two faces that touch along it is such a branch:
// one sense leaves the first face, the other the second.
bool BranchLeavesAtOnce(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB,
                        const SSI_POINT* seed, double reach)
{
    const SURFACE* surfaces[2] = {A, B};
    const double* boxes[2] = {boxA, boxB};
    const double* uvs[2] = {seed->uvA, seed->uvB};
    const double* duvs[2] = {seed->duvA, seed->duvB};
    double lengths[2][2]; // |Su|, |Sv| of each surface
    for (int s = 0; s < 2; ++s) {
        double P[3], Su[3], Sv[3];
        if (ESRF_EvalDeriv1(surfaces[s], uvs[s][0], uvs[s][1], P, Su, Sv) != 1)
            return false;
        lengths[s][0] = V3D_Len(Su);
        lengths[s][1] = V3D_Len(Sv);
    }
    for (double sense : {1.0, -1.0}) {
        double outside = 0.0;
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 2; ++k) {
                const double x = uvs[s][k] + sense * reach * duvs[s][k];
                const double over = std::max(boxes[s][k] - x, x - boxes[s][k + 2]);
                outside = std::max(outside, over * lengths[s][k]);
            }
        if (!(outside > 0.5 * reach))
            return false;
    }
    return true;
}

// A growing array of plain records in QV_MemAlloc storage.
template <class T> struct QvArray {
    T* at = nullptr;
    long n = 0, room = 0;

    QvArray() = default;
    QvArray(const QvArray&) = delete;
    QvArray& operator=(const QvArray&) = delete;
    ~QvArray() { QV_MemFree(at); }

    // false when memory runs out.
    bool Push(const T& x)
    {
        T* to = Add();
        if (to)
            *to = x;
        return to;
    }
    // Room for one more record at the end, to be filled by the caller; null
    // when memory runs out.
    T* Add() { return n < room || Grow(n + 1) ? &at[n++] : nullptr; }
    // Appends count records; false when memory runs out.
    bool Append(const T* from, long count)
    {
        if (n + count > room && !Grow(n + count))
            return false;
        if (count > 0)
            std::memcpy(static_cast<void*>(at + n), from, sizeof(T) * static_cast<std::size_t>(count));
        n += count;
        return true;
    }
    // Room for at least `least` records.
    bool Grow(long least)
    {
        const long grown = std::max({2 * room, 256L, least});
        auto* to = static_cast<T*>(QV_MemAlloc(sizeof(T) * static_cast<std::size_t>(grown)));
        if (!to)
            return false;
        if (n > 0)
            std::memcpy(static_cast<void*>(to), at, sizeof(T) * static_cast<std::size_t>(n));
        QV_MemFree(at);
        at = to;
        room = grown;
        return true;
    }
    T Pop() { return at[--n]; }
};

// A meeting patch pair with the acceptance ranks of its patches (their
// places in the order the subdivisions accepted them); a patch of a split
// tree also names its node, which knows its rank once the tree is ranked.
struct MeetingPair {
    long rankA, rankB;
    const SSI_PATCH* P;
    const SSI_PATCH* Q;
    const SSI_SPLITNODE* nodeA;
    const SSI_SPLITNODE* nodeB;
};

// By A's rank, then B's: no two pairs share both.
void SortByAcceptance(QvArray<MeetingPair>& pairs)
{
    for (long k = 0; k < pairs.n; ++k) {
        MeetingPair& m = pairs.at[k];
        if (m.nodeA)
            m.rankA = m.nodeA->rank;
        if (m.nodeB)
            m.rankB = m.nodeB->rank;
    }
    std::sort(pairs.at, pairs.at + pairs.n, [](const MeetingPair& x, const MeetingPair& y) {
        return x.rankA != y.rankA ? x.rankA < y.rankA : x.rankB < y.rankB;
    });
}

} // namespace

// The search of a split tree (as the first side) with another tree (by its
// serial) at a tolerance, noted with the examinations both trees had made
// after it; while neither tree grows, a repeat finds the same pairs. They
// are kept only once a search repeats the one noted, so that a search made
// once does not copy them.
struct SSI_PAIRMEMO {
    unsigned long other;
    double tol;
    long examined, otherExamined;
    long n; // -1 while only the search is noted
    MeetingPair* pairs;
};

void ESSI_FreePairMemo(SSI_PAIRMEMO* memo)
{
    if (!memo)
        return;
    QV_MemFree(memo->pairs);
    QV_MemFree(memo);
}

int ESSI_EvalUnitNormal(const SURFACE* s, const double* uv, double* P, double* Su, double* Sv, double* N)
{
    if (ESRF_EvalDeriv1(s, uv[0], uv[1], P, Su, Sv) != 1)
        return 0;
    V3D_Cross(Su, Sv, N);
    if (V3D_Unit(N, 1e-12) == 1)
        return 1;
    double p[3];
    return ESRF_EvalNormal(N, p, s, uv[0], uv[1]) == 1 ? 1 : 0;
}

namespace {

// A new subdivision of s over box with its pool, the evaluated 3 × 3 grid of
// nodes and the four quadrants, (lower u, lower v) first and (upper u, upper
// v) last, in quads; null on failure (everything freed).
SSI_SUBDIV* StartSubdivision(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                             SSI_SUBDIV** out, SubdivNodes& known, SSI_PATCH** quads)
{
    if (!s || !box || !out)
        return nullptr;
    *out = nullptr;
    SSI_SUBDIV* sub = ESSI_NewSubdivision(box, planeTol, normalTol, edgeTol);
    if (!sub)
        return nullptr;
    auto fail = [&]() {
        ESSI_FreeSubdivision(sub);
        return nullptr;
    };
    if (!(sub->pool = ESSI_NewRecordPool()) || !known.Init())
        return fail();
    SSI_NODE* grid[3][3];
    for (int i = 2; i >= 0; --i)
        for (int j = 2; j >= 0; --j) {
            SSI_NODE* n = ESSI_NewNode(box[0] + i * (box[2] - box[0]) / 2, box[1] + j * (box[3] - box[1]) / 2, sub->pool);
            if (!n)
                return fail();
            n->next = sub->nodes;
            sub->nodes = n;
            grid[i][j] = n;
            if (!EvalNode(s, n))
                return fail();
            known.AddCorner(n);
        }
    for (int q = 0; q < 4; ++q) {
        const int i = q & 1, j = q >> 1;
        if (!(quads[q] = ESSI_NewPatch(grid[i][j], grid[i][j + 1], grid[i + 1][j], grid[i + 1][j + 1], sub->pool)))
            return fail();
    }
    return sub;
}

// One examination of p, as the subdivision makes it at its count of
// examinations so far (counted here): 1 accepted (box and normal set), 0
// split (p keeps the old half, *half is the new one, whose next is p, and the
// new nodes are placed), -1 failure (an evaluation, memory, or the hard cap).
int ExaminePatch(const SURFACE* s, SSI_SUBDIV* sub, SubdivNodes& known, SSI_PATCH* p, long& examined,
                 SSI_PATCH** half)
{
    if (examined > kSubdivHardCap)
        return -1;
    // Past the first cap the edge test no longer splits: an edge tolerance
    // just above the patch's longest edge keeps the normal test running.
    double e = sub->tolEdge;
    if (examined > kSubdivEdgeCap)
        e = std::max(sub->tolEdge, MaxEdge(p) * (1.0 + 1e-9) + 1e-300);
    ++examined;
    // A patch with an edge over the tolerance is split whatever its centre:
    // the centre is then not evaluated (a later split that needs the point
    // evaluates it there, to the same value).
    double edges[4];
    int dir = ESSI_EdgeSplit(p, e, edges);
    const bool evaluated = dir < 0;
    SSI_NODE centre{};
    centre.u = 0.5 * (p->c[0]->u + p->c[3]->u);
    centre.v = 0.5 * (p->c[0]->v + p->c[3]->v);
    if (evaluated && !EvalNode(s, &centre))
        return -1;
    if (evaluated && ESSI_AcceptPatch(centre.n, &dir, sub->tolPlane, sub->tolNormal, e, centre.p, p, edges))
        return 1;
    // The centre lies on the split line, where a later split may need it.
    if (evaluated)
        known.KeepCentre(centre);
    SSI_NODE *a = nullptr, *b = nullptr;
    SSI_PATCH* split = ESSI_SplitPatch(&a, p, dir, &b, sub->pool);
    if (!split)
        return -1;
    *half = split;
    return known.PlaceSplitNodes(s, sub, split, a, b) ? 0 : -1;
}

} // namespace

int ESSI_Subdivide(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                   SSI_SUBDIV** out)
{
    SubdivNodes known;
    SSI_PATCH* quads[4];
    SSI_SUBDIV* sub = StartSubdivision(s, box, planeTol, normalTol, edgeTol, out, known, quads);
    if (!sub)
        return 0;
    // The accepted patches in order, for the patch index.
    IndexItem* items = nullptr;
    int accepted = 0, room = 0;
    // Nodes and patches, those of the work chain too, live in the pool and
    // go with the subdivision.
    auto fail = [&]() {
        ESSI_FreeSubdivision(sub);
        QV_MemFree(items);
        return 0;
    };
    // The work chain: quadrant 0 first.
    SSI_PATCH* work = nullptr;
    for (int q = 3; q >= 0; --q) {
        quads[q]->next = work;
        work = quads[q];
    }
    long examined = 0;
    while (work) {
        SSI_PATCH* p = work;
        SSI_PATCH* half = nullptr;
        const int verdict = ExaminePatch(s, sub, known, p, examined, &half);
        if (verdict < 0)
            return fail();
        if (verdict == 1) {
            if (accepted == room) {
                room = std::max(2 * room, 1024);
                auto* grown = static_cast<IndexItem*>(QV_MemAlloc(sizeof(IndexItem) * room));
                if (!grown)
                    return fail();
                if (accepted > 0)
                    std::memcpy(static_cast<void*>(grown), items, sizeof(IndexItem) * accepted);
                QV_MemFree(items);
                items = grown;
            }
            std::memcpy(items[accepted].box, p->box, sizeof p->box);
            items[accepted++].patch = p;
            work = p->next;
            p->next = sub->patches;
            sub->patches = p;
            continue;
        }
        work = half; // the new half, then the shrunk old one
    }
    sub->index = IndexItems(items, accepted);
    items = nullptr;
    if (!sub->index)
        return fail();
    // The 3D box is the root's box: the union of the patch boxes.
    if (sub->index->root >= 0)
        std::memcpy(sub->box, sub->index->nodes[sub->index->root].box, sizeof sub->box);
    *out = sub;
    return 1;
}

namespace {

// How close the two surface points of every seed that a seed search
// refining to tol makes from a patch pair are, with a factor 2 to spare:
// refined seeds come within twice the tolerance (or 2e-12), touching ones
// within the point tolerance.
double SeedReach(double tol) { return 2.0 * std::max({ESSI_GetPointTol(), 2.0 * tol, 2e-12}); }

// Whether two boxes (min x, y, z, max x, y, z) lie more than reach apart on
// some axis.
bool BoxesApart(const double* a, const double* b, double reach)
{
    for (int e = 0; e < 3; ++e)
        if (b[e] - a[e + 3] > reach || a[e] - b[e + 3] > reach)
            return true;
    return false;
}

// Patch pairs whose boxes overlap by more than this share of the pair
// tolerance on every axis hardly ever lie apart: their enclosures are not
// computed. (A pair refined rather than found apart gives no seed either.)
constexpr double kApartGap = 0.5;

// How far apart two boxes lie on the axis where they lie farthest apart
// (negative: they overlap on every axis, by at least its size).
double BoxGap(const double* a, const double* b)
{
    double gap = -HUGE_VAL;
    for (int e = 0; e < 3; ++e)
        gap = std::max({gap, a[e] - b[e + 3], b[e] - a[e + 3]});
    return gap;
}

// ESSI_PiecesApart with the enclosures from the memo (those of the
// subdivision, so that a test can take the pruning away).
bool PiecesApart(NormalMemo& memo, const SURFACE* A, const double* clampA, const SURFACE* B, const double* clampB,
                 double tol)
{
    const double *boxA, *boxB;
    if (!memo.EnclosureOf(A, clampA, boxA))
        return false;
    // B's box may take A's slot.
    double encA[6];
    std::memcpy(encA, boxA, sizeof encA);
    return memo.EnclosureOf(B, clampB, boxB) && BoxesApart(encA, boxB, SeedReach(tol));
}

// ESSI_RefineSeed; a refinement that gives up right after evaluating both
// surfaces writes |NA × NB| there to *stopCross (else -1). One that stops
// right after evaluating both surfaces (done or given up) keeps that
// evaluation in *last, so that the tests after it need not evaluate them
// again. Evaluations go through the memo when one is given.
int RefineSeed(const SURFACE* A, const double* clampB, double* uvB, double tol, double angleTol, const SURFACE* B,
               const double* clampA, double* uvA, double* point, double* stopCross, SeedEval* last,
               NormalMemo* memo = nullptr)
{
    *stopCross = -1.0;
    last->known = false;
    double C[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
    // Gaps of the last iterations: a pair whose gap stops closing (the common
    // point lies outside the clamp boxes) gives up early.
    double gaps[kSeedSteps];
    // (u, v) of the evaluations held in *last: a surface whose parameters did
    // not move (held at a corner of its clamp box) is not evaluated again.
    double evaluatedA[2], evaluatedB[2];
    bool haveA = false, haveB = false;
    auto same = [](const double* a, const double* b) { return std::memcmp(a, b, 2 * sizeof(double)) == 0; };
    // Of the points evaluated, only the patch centres (the first iteration)
    // and points held on the border of a clamp box recur in other pairs: the
    // others go past the memo.
    auto via = [memo](int it, const double* clamp, const double* uv) {
        const bool border = clamp && (uv[0] == clamp[0] || uv[0] == clamp[2] || uv[1] == clamp[1] || uv[1] == clamp[3]);
        return it == 0 || border ? memo : nullptr;
    };
    for (int it = 0; it < kSeedSteps; ++it) {
        SeedEval& at = *last;
        if (!(haveA && same(evaluatedA, uvA))) {
            if (!EvalUnitNormal(via(it, clampA, uvA), A, uvA, at.PA, at.SuA, at.SvA, at.NA))
                return 0;
            std::memcpy(evaluatedA, uvA, sizeof evaluatedA);
            haveA = true;
        }
        if (!(haveB && same(evaluatedB, uvB))) {
            if (!EvalUnitNormal(via(it, clampB, uvB), B, uvB, at.PB, at.SuB, at.SvB, at.NB))
                return 0;
            std::memcpy(evaluatedB, uvB, sizeof evaluatedB);
            haveB = true;
        }
        const double *PA = at.PA, *SuA = at.SuA, *SvA = at.SvA, *NA = at.NA;
        const double *PB = at.PB, *SuB = at.SuB, *SvB = at.SvB, *NB = at.NB;
        double cr[3], d[3];
        V3D_Sub(PA, PB, d);
        gaps[it] = V3D_Len(d); // sqrt(P3D_Dist2(PA, PB)), inline
        V3D_Cross(NA, NB, cr);
        if (it >= kStallSpan && gaps[it] > kStallRatio * gaps[it - kStallSpan]) {
            *stopCross = V3D_Len(cr);
            at.known = true;
            return 0;
        }
        const double m = std::max(V3D_Len(cr) * tol, 1e-12);
        if (it == 0) {
            P3D_Lerp(PA, PB, 0.5, C);
        } else {
            const double dA = L1(PA, C), dB = L1(PB, C);
            if (dA < m && dB < m) {
                P3D_Copy(C, point);
                at.known = true;
                return 1;
            }
            for (int e = 0; e < 3; ++e)
                C[e] = (PA[e] * dA + PB[e] * dB) / (dA + dB);
            V3D_Sub(C, Q, d);
            const double gap = gaps[it], moved = V3D_Len(d);
            const double lim = it <= 8 ? m : tol;
            if (gap < lim && moved < lim) {
                P3D_Copy(C, point);
                at.known = true;
                return 1;
            }
        }
        // Planes just above the angle tolerance apart can give a line of
        // rounding noise (1 - cos² of the angle cancels): then the estimate.
        double linePoint[3], lineDir[3];
        bool onLine = Isect3_PlnPln(PA, NA, PB, NB, tol, angleTol, linePoint, lineDir) == 1;
        if (onLine) {
            V3D_Sub(C, linePoint, d);
            const double t = V3D_Dot(d, lineDir);
            for (int e = 0; e < 3; ++e)
                Q[e] = linePoint[e] + t * lineDir[e];
            onLine = std::isfinite(Q[0] + Q[1] + Q[2]);
        }
        if (!onLine)
            P3D_Copy(C, Q);
        MoveTowards(Q, PA, SuA, SvA, clampA, uvA);
        MoveTowards(Q, PB, SuB, SvB, clampB, uvB);
    }
    return 0;
}

} // namespace

int ESSI_RefineSeed(const SURFACE* A, const double* clampB, double* uvB, double tol, double angleTol,
                    const SURFACE* B, const double* clampA, double* uvA, double* point)
{
    if (!A || !B || !uvA || !uvB || !point)
        return 0;
    double stopCross;
    SeedEval last;
    return RefineSeed(A, clampB, uvB, tol, angleTol, B, clampA, uvA, point, &stopCross, &last);
}

int ESSI_PiecesApart(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB, double tol)
{
    double encA[6], encB[6], grow;
    if (!A || !B || !boxA || !boxB || ESSI_PatchEnclosure(A, boxA, encA, &grow) != 1 ||
        ESSI_PatchEnclosure(B, boxB, encB, &grow) != 1)
        return 0;
    return BoxesApart(encA, encB, SeedReach(tol)) ? 1 : 0;
}

int ESSI_PeriodicBox(const SURFACE* s, const double* box, double* out)
{
    _param P[2];
    if (!box || !out || ESRF_GetDomain(s, &P[0], &P[1]) != 1)
        return 0;
    std::memmove(out, box, 4 * sizeof(double));
    for (int k = 0; k < 2; ++k)
        if (P[k].closure == 2 && box[k + 2] - box[k] > P[k].end - P[k].start - 1e-12) {
            out[k] = -1e20;
            out[k + 2] = 1e20;
        }
    return 1;
}

namespace {

// ESSI_StartSeed; kept, when known, is the evaluation at the seed's (u, v).
int StartSeed(SSI_POINT** seeds, const double* r, const SURFACE* A, const SURFACE* B, SSI_POINT* seed,
              const SeedEval& kept)
{
    SeedEval at;
    if (!EvalSeed(A, seed->uvA, B, seed->uvB, kept, at))
        return 0;
    const double *PA = at.PA, *SuA = at.SuA, *SvA = at.SvA, *NA = at.NA;
    const double *PB = at.PB, *SuB = at.SuB, *SvB = at.SvB, *NB = at.NB;
    P3D_Lerp(PA, PB, 0.5, seed->p);
    // The first step stays well inside both parameter boxes. Vanishing
    // products (a pole) are ignored like unbounded ones: they would stop the
    // trace before it starts.
    double h = r[2];
    const SURFACE* surfaces[2] = {A, B};
    const double* partials[2][2] = {{SuA, SvA}, {SuB, SvB}};
    for (int s = 0; s < 2; ++s) {
        _param P[2];
        if (ESRF_GetDomain(surfaces[s], &P[0], &P[1]) != 1)
            continue;
        for (int k = 0; k < 2; ++k) {
            const double length = V3D_Len(partials[s][k]) * (P[k].end - P[k].start);
            if (length > 1e-12 && length <= 1e12)
                h = std::min(h, 0.1 * length);
        }
    }
    seed->step = h;
    double T[3];
    V3D_Cross(NA, NB, T);
    const double len = V3D_Len(T);
    if (len >= 1e-6) {
        seed->flag = 0;
        for (int e = 0; e < 3; ++e)
            seed->tan[e] = T[e] / len;
        TangentUV(SuA, SvA, seed->tan, seed->duvA);
        TangentUV(SuB, SvB, seed->tan, seed->duvB);
        seed->sign = V3D_Dot(T, seed->tan);
        return 1;
    }
    seed->flag = 1;
    seed->sign = 0.0;
    int count = 0;
    double first[3], second[3];
    if (ESSI_BranchDirections(&count, seed->uvA, second, first, A, B, seed->uvB) != 1)
        return 0;
    if (count == 0) {
        // An isolated contact: no direction to trace.
        std::memset(seed->tan, 0, sizeof seed->tan);
        std::memset(seed->duvA, 0, sizeof seed->duvA);
        std::memset(seed->duvB, 0, sizeof seed->duvB);
        return 1;
    }
    P3D_Copy(first, seed->tan);
    TangentUV(SuA, SvA, first, seed->duvA);
    TangentUV(SuB, SvB, first, seed->duvB);
    if (count == 2 || count == 100) {
        // The second branch through the point is traced from its own seed.
        SSI_POINT* other = ESSI_CopyPoint(seed);
        if (!other)
            return 0;
        P3D_Copy(second, other->tan);
        TangentUV(SuA, SvA, second, other->duvA);
        TangentUV(SuB, SvB, second, other->duvB);
        ESSI_LinkBefore(other, *seeds);
        *seeds = other;
    }
    return 1;
}

} // namespace

int ESSI_StartSeed(SSI_POINT** seeds, const double* r, const SURFACE* A, const SURFACE* B, SSI_POINT* seed)
{
    if (!seeds || !r || !A || !B || !seed)
        return 0;
    return StartSeed(seeds, r, A, B, seed, SeedEval{});
}

void ESSI_FreePatchIndex(SSI_PATCHINDEX* index)
{
    if (!index)
        return;
    QV_MemFree(index->items);
    QV_MemFree(index->nodes);
    QV_MemFree(index);
}

int ESSI_ForEachPatchPair(const SSI_SUBDIV* a, const SSI_SUBDIV* b, double tol,
                          int (*f)(void*, const SSI_PATCH*, const SSI_PATCH*), void* context)
{
    if (!a || !b || !f)
        return 0;
    // A subdivision without its index gets one for this call.
    SSI_PATCHINDEX* madeA = a->index ? nullptr : NewPatchIndex(a);
    SSI_PATCHINDEX* madeB = b->index ? nullptr : NewPatchIndex(b);
    const SSI_PATCHINDEX* ia = a->index ? a->index : madeA;
    const SSI_PATCHINDEX* ib = b->index ? b->index : madeB;
    const int ok = ia && ib &&
                   ForEachMeeting(ia, ib, tol, [&](int i, int j) { return f(context, ia->items[i].patch, ib->items[j].patch) == 1; });
    ESSI_FreePatchIndex(madeA);
    ESSI_FreePatchIndex(madeB);
    return ok ? 1 : 0;
}

namespace {

// The bound the on-demand subdivision prunes with.
SSI_ENCLOSURE gEnclosure = nullptr;

int Enclosure(const SURFACE* s, const double* uv, double* box, double* grow)
{
    return gEnclosure ? gEnclosure(s, uv, box, grow) : ESSI_PatchEnclosure(s, uv, box, grow);
}

// One side of the pair descent, over a subdivision made in full: its index
// tree. A handle is a tree node (>= 0) or a patch (-1 - its item).
struct IndexSide {
    const SSI_PATCHINDEX* ix;
    using Handle = long;

    bool Empty() const { return ix->root < 0; }
    Handle Root() const { return ix->root; }
    bool Bound(Handle h, const double** box) const
    {
        *box = h >= 0 ? ix->nodes[h].box : ix->items[-1 - h].box;
        return true;
    }
    bool Accepted(Handle h) const { return h < 0; }
    // Calls push(child) for each child of an inner handle: 1, or -1 when a
    // push fails.
    template <class Push> int Open(Handle h, Push push) const
    {
        const TreeNode& n = ix->nodes[h];
        if (n.count < 0)
            return push(n.right) && push(n.first) ? 1 : -1;
        for (int i = n.first; i < n.first + n.count; ++i)
            if (!push(-1 - static_cast<Handle>(i)))
                return -1;
        return 1;
    }
    long Rank(Handle h) const { return -1 - h; }
    // Every node has a box of its own.
    bool ChildrenKeepBound(Handle) const { return false; }
    const SSI_PATCH* Patch(Handle h) const { return ix->items[-1 - h].patch; }
    const SSI_SPLITNODE* Node(Handle) const { return nullptr; }
};

// Levels of a split tree whose nodes get a bound of their own; the nodes
// between keep their parent's.
constexpr int kBoundEvery = 3;

// One side of the pair descent, over a split tree, which grows as the
// descent opens its nodes: a node is examined as the full subdivision
// examines it, so its halves and accepted patches are those of the full
// subdivision. The null handle stands for the whole UV box.
struct TreeSide {
    const SURFACE* s;
    SSI_SUBDIV* sub;
    SubdivNodes known; // made on the first examination
    bool knownMade = false;
    bool broken = false; // a failed examination left the tree unusable
    using Handle = SSI_SPLITNODE*;

    TreeSide(const SURFACE* surface, SSI_SUBDIV* subdivision) : s(surface), sub(subdivision) {}
    bool Empty() const { return false; }
    Handle Root() const { return nullptr; }
    bool Bound(Handle h, const double** box)
    {
        if (!h) {
            *box = sub->box;
            return true;
        }
        // An accepted node's bound is its patch box.
        if (!h->bounded) {
            double uv[4], grow = 0.0;
            PatchUVBox(h->patch, uv);
            // A rectangle without a bound is never pruned.
            if (Enclosure(s, uv, h->bound, &grow) != 1 || !(grow >= 0.0)) {
                grow = 0.0;
                for (int i = 0; i < 3; ++i) {
                    h->bound[i] = -HUGE_VAL;
                    h->bound[i + 3] = HUGE_VAL;
                }
            }
            for (int i = 0; i < 3; ++i) {
                h->bound[i] -= grow;
                h->bound[i + 3] += grow;
            }
            h->bounded = 1;
        }
        *box = h->bound;
        return true;
    }
    bool Accepted(Handle h) const { return h && h->state == 1; }
    // Calls push(child) for each child: 1; 0 when the node was examined here
    // and accepted (it is a patch now); -1 on failure.
    template <class Push> int Open(Handle h, Push push)
    {
        if (!h) {
            for (SSI_SPLITNODE* q : sub->tree->quadrant)
                if (!push(q))
                    return -1;
            return 1;
        }
        if (h->state == 0) {
            const int verdict = Examine(h);
            if (verdict <= 0)
                return verdict;
        }
        return push(&h->halves[1]) && push(&h->halves[0]) ? 1 : -1;
    }
    // Examines a node not examined yet: 1 split into its halves, 0 accepted,
    // -1 failure.
    [[gnu::noinline]] int Examine(Handle h)
    {
        if (!knownMade && !(knownMade = known.Init()))
            return -1;
        SSI_PATCH* half = nullptr;
        const int verdict = ExaminePatch(s, sub, known, h->patch, sub->tree->examined, &half);
        sub->tree->ranked = 0;
        if (verdict < 0) {
            broken = true;
            return -1;
        }
        if (verdict == 1) {
            h->state = 1;
            std::memcpy(h->bound, h->patch->box, sizeof h->bound);
            h->bounded = 1;
            h->patch->next = sub->patches;
            sub->patches = h->patch;
            return 0;
        }
        SSI_SPLITNODE* halves = ESSI_NewSplitNode(sub->tree->pool, 2);
        if (!halves) {
            broken = true;
            return -1;
        }
        halves[0].patch = half;
        halves[1].patch = h->patch;
        // A bound costs about as much as an examination and the
        // parent's bound holds the halves' patches too: every other
        // level keeps it rather than computing its own.
        for (SSI_SPLITNODE* x : {&halves[0], &halves[1]}) {
            x->depth = static_cast<unsigned short>(h->depth + 1);
            if (x->depth % kBoundEvery != 0) {
                std::memcpy(x->bound, h->bound, sizeof x->bound);
                x->bounded = 1;
            }
        }
        h->halves = halves;
        h->state = 2;
        return 1;
    }
    long Rank(Handle) const { return 0; }
    // Whether the children of an inner handle hold its bound (set when they
    // were made).
    bool ChildrenKeepBound(Handle h) const { return h && (h->depth + 1) % kBoundEvery != 0; }
    const SSI_PATCH* Patch(Handle h) const { return h->patch; }
    const SSI_SPLITNODE* Node(Handle h) const { return h; }
};

// Numbers the accepted nodes of a split tree in acceptance order: depth
// first, quadrants in order, the new half before the old one. false when
// memory runs out.
bool RankTree(SSI_SPLITTREE* tree)
{
    if (tree->ranked)
        return true;
    QvArray<SSI_SPLITNODE*> stack;
    for (int q = 3; q >= 0; --q)
        if (!stack.Push(tree->quadrant[q]))
            return false;
    int rank = 0;
    while (stack.n > 0) {
        SSI_SPLITNODE* x = stack.Pop();
        if (x->state == 1)
            x->rank = rank++;
        else if (x->state == 2 && !(stack.Push(&x->halves[1]) && stack.Push(&x->halves[0])))
            return false;
    }
    tree->ranked = 1;
    return true;
}

// Every pair of accepted patches of a and b whose boxes meet within tol,
// found by descending both sides together: a pair of nodes whose bounds do
// not meet is passed over, and of two inner nodes the larger one is opened.
// false on failure.
//
// A child that keeps its parent's bound, paired with the node its parent was
// tested against, meets it and is opened again as long as neither changed
// (the child not accepted since, the other node as accepted as it was): such
// a pair skips the bounds and the test.
template <class SideA, class SideB>
bool DescendPairs(SideA& a, SideB& b, double tol, QvArray<MeetingPair>& pairs)
{
    if (a.Empty() || b.Empty())
        return true;
    enum : unsigned char { kTest, kOpenX, kOpenY };
    struct Pair {
        typename SideA::Handle x;
        typename SideB::Handle y;
        unsigned char known;      // kTest, or the side known to be opened
        unsigned char otherLeaf;  // whether the other side was accepted at the push
    };
    QvArray<Pair> stack;
    // Field by field, as the loop reads them: a pair is mostly read right
    // after it was written, and whole-record copies would wait for the stores.
    auto push = [&stack](typename SideA::Handle x, typename SideB::Handle y, unsigned char known, bool otherLeaf) {
        Pair* p = stack.Add();
        if (!p)
            return false;
        p->x = x;
        p->y = y;
        p->known = known;
        p->otherLeaf = otherLeaf;
        return true;
    };
    if (!push(a.Root(), b.Root(), kTest, false))
        return false;
    while (stack.n > 0) {
        const Pair& top = stack.at[--stack.n];
        const typename SideA::Handle x = top.x;
        const typename SideB::Handle y = top.y;
        const unsigned char known = top.known;
        const bool otherLeaf = top.otherLeaf;
        bool openX;
        if (known == kOpenX && !a.Accepted(x) && b.Accepted(y) == otherLeaf) {
            openX = true;
        } else if (known == kOpenY && !b.Accepted(y) && a.Accepted(x) == otherLeaf) {
            openX = false;
        } else {
            const double *bx, *by;
            if (!a.Bound(x, &bx) || !b.Bound(y, &by))
                return false;
            if (!BoxesMeetFlat(bx, by, tol))
                continue;
            const bool xLeaf = a.Accepted(x), yLeaf = b.Accepted(y);
            if (xLeaf && yLeaf) {
                if (!pairs.Push({a.Rank(x), b.Rank(y), a.Patch(x), b.Patch(y), a.Node(x), b.Node(y)}))
                    return false;
                continue;
            }
            openX = !xLeaf && (yLeaf || LongestSide(bx) >= LongestSide(by));
        }
        int opened;
        if (openX) {
            const bool yLeaf = b.Accepted(y);
            const unsigned char kc = a.ChildrenKeepBound(x) ? kOpenX : kTest;
            opened = a.Open(x, [&](typename SideA::Handle c) { return push(c, y, kc, yLeaf); });
        } else {
            const bool xLeaf = a.Accepted(x);
            const unsigned char kc = b.ChildrenKeepBound(y) ? kOpenY : kTest;
            opened = b.Open(y, [&](typename SideB::Handle c) { return push(x, c, kc, xLeaf); });
        }
        // A node accepted on examination is tested again with its patch box.
        if (opened < 0 || (opened == 0 && !push(x, y, kTest, false)))
            return false;
    }
    return true;
}

// Whether a's memo notes its search with b at tol, as the trees are now.
bool NotesSearch(const SSI_SPLITTREE* a, const SSI_SPLITTREE* b, double tol)
{
    const SSI_PAIRMEMO* m = a->memo;
    return m && m->other == b->serial && m->tol == tol && m->examined == a->examined &&
           m->otherExamined == b->examined;
}

// Notes in a's memo the search of a with b at tol that found pairs, keeping
// the pairs when it repeats the search noted. false when memory runs out.
bool NoteSearch(SSI_SPLITTREE* a, const SSI_SPLITTREE* b, double tol, const QvArray<MeetingPair>& pairs)
{
    if (NotesSearch(a, b, tol)) {
        SSI_PAIRMEMO* m = a->memo;
        if (m->n >= 0)
            return true;
        if (!(m->pairs = static_cast<MeetingPair*>(QV_MemAlloc(sizeof(MeetingPair) * std::max(pairs.n, 1L)))))
            return false;
        if (pairs.n > 0)
            std::memcpy(static_cast<void*>(m->pairs), pairs.at, sizeof(MeetingPair) * static_cast<std::size_t>(pairs.n));
        m->n = pairs.n;
        return true;
    }
    ESSI_FreePairMemo(a->memo);
    if (!(a->memo = static_cast<SSI_PAIRMEMO*>(QV_MemAlloc(sizeof(SSI_PAIRMEMO)))))
        return false;
    *a->memo = SSI_PAIRMEMO{b->serial, tol, a->examined, b->examined, -1, nullptr};
    return true;
}

// The meeting patch pairs of the two slots in acceptance order. A slot whose
// split tree failed to grow is freed and emptied. false on failure.
bool CollectMeetingPairs(const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B, SSI_SUBDIV** slotB, double tol,
                         QvArray<MeetingPair>& pairs)
{
    for (SSI_SUBDIV* sub : {*slotA, *slotB})
        if (!sub->tree && !sub->index && !(sub->index = NewPatchIndex(sub)))
            return false;
    SSI_SUBDIV* a = *slotA;
    SSI_SUBDIV* b = *slotB;
    bool ok;
    if (!a->tree && !b->tree) {
        // The index holds the patches in the order they were accepted.
        const SSI_PATCHINDEX* ia = a->index;
        const SSI_PATCHINDEX* ib = b->index;
        ok = ForEachMeeting(ia, ib, tol, [&](int i, int j) {
            return pairs.Push({i, j, ia->items[i].patch, ib->items[j].patch, nullptr, nullptr});
        });
    } else if (a->tree && b->tree) {
        if (NotesSearch(a->tree, b->tree, tol) && a->tree->memo->n >= 0)
            return pairs.Append(a->tree->memo->pairs, a->tree->memo->n);
        TreeSide x(A, a), y(B, b);
        ok = DescendPairs(x, y, tol, pairs);
        for (auto [side, slot] : {std::pair{&x, slotA}, std::pair{&y, slotB}})
            if (side->broken) {
                ESSI_FreeSubdivision(*slot);
                *slot = nullptr;
            }
    } else if (a->tree) {
        TreeSide x(A, a);
        IndexSide y{b->index};
        ok = DescendPairs(x, y, tol, pairs);
        if (x.broken) {
            ESSI_FreeSubdivision(*slotA);
            *slotA = nullptr;
        }
    } else {
        IndexSide x{a->index};
        TreeSide y(B, b);
        ok = DescendPairs(x, y, tol, pairs);
        if (y.broken) {
            ESSI_FreeSubdivision(*slotB);
            *slotB = nullptr;
        }
    }
    if (!ok)
        return false;
    for (SSI_SUBDIV* sub : {*slotA, *slotB})
        if (sub->tree && !RankTree(sub->tree))
            return false;
    SortByAcceptance(pairs);
    return !((*slotA)->tree && (*slotB)->tree) || NoteSearch((*slotA)->tree, (*slotB)->tree, tol, pairs);
}

// Fills an empty slot: on demand when the surface has a bound, else in full.
bool FillSlot(const SURFACE* s, const double* box, const double* tol, SSI_SUBDIV** slot)
{
    return ESSI_SubdivideOnDemand(s, box, tol[0], tol[1], tol[2], slot) == 1 ||
           ESSI_Subdivide(s, box, tol[0], tol[1], tol[2], slot) == 1;
}

} // namespace

void ESSI_SetEnclosureForTests(SSI_ENCLOSURE f) { gEnclosure = f; }

int ESSI_SubdivideOnDemand(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                           SSI_SUBDIV** out)
{
    SubdivNodes known;
    SSI_PATCH* quads[4];
    SSI_SUBDIV* sub = StartSubdivision(s, box, planeTol, normalTol, edgeTol, out, known, quads);
    if (!sub)
        return 0;
    double bound[6], grow = 0.0;
    if (Enclosure(s, box, bound, &grow) != 1 || !(grow >= 0.0)) {
        ESSI_FreeSubdivision(sub);
        return 0;
    }
    if (!(sub->tree = ESSI_NewSplitTree(sub->pool)) || !(sub->tree->pool = ESSI_NewRecordPool())) {
        ESSI_FreeSubdivision(sub);
        return 0;
    }
    static std::atomic<unsigned long> serials{0};
    sub->tree->serial = ++serials;
    SSI_SPLITNODE* n = ESSI_NewSplitNode(sub->tree->pool, 4);
    if (!n) {
        ESSI_FreeSubdivision(sub);
        return 0;
    }
    for (int q = 0; q < 4; ++q) {
        n[q].patch = quads[q];
        sub->tree->quadrant[q] = &n[q];
    }
    // The whole bound, grown, holds every patch box: it stands for the box of
    // the patches, which are not all made.
    for (int i = 0; i < 3; ++i) {
        sub->box[i] = bound[i] - grow;
        sub->box[i + 3] = bound[i + 3] + grow;
    }
    *out = sub;
    return 1;
}

int ESSI_MeetingPatchPairs(const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B, SSI_SUBDIV** slotB, double tol,
                           int (*f)(void* context, const SSI_PATCH* P, const SSI_PATCH* Q), void* context)
{
    if (!A || !B || !slotA || !slotB || !*slotA || !*slotB || !f)
        return 0;
    QvArray<MeetingPair> pairs;
    if (!CollectMeetingPairs(A, slotA, B, slotB, tol, pairs))
        return 0;
    for (long k = 0; k < pairs.n; ++k)
        if (f(context, pairs.at[k].P, pairs.at[k].Q) != 1)
            return 0;
    return 1;
}

int ESSI_FindSeeds(const double* boxA, const double* boxB, const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B,
                   SSI_SUBDIV** slotB, SSI_POINT** seeds)
{
    if (!boxA || !boxB || !A || !B || !slotA || !slotB || !seeds)
        return 0;
    *seeds = nullptr;
    double s[3], r[3];
    ESSI_GetSubdivTolerance(s);
    ESSI_GetTraceTolerance(r);
    const double tol[3] = {5 * s[0], 5 * s[1], 5 * s[2]};
    if (!*slotA && !FillSlot(A, boxA, tol, slotA))
        return 0;
    if (!*slotB && !FillSlot(B, boxB, tol, slotB))
        return 0;
    const double eps = ESSI_GetPointTol(), angleTol = ESSI_GetAngleTol();
    // Every meeting pair is refined: skipping pairs whose box already holds a
    // seed loses a second curve through the same pair, and which pairs it
    // skips depends on the order of the search. Neighbouring pairs that
    // refine to the same seed are removed as duplicates within r0. The seeds
    // are listed in the order the subdivisions accepted their patches (A's,
    // then B's), so that which of two duplicates stays (the first) and the
    // order of the traces do not depend on how the pairs were found, nor on
    // how much of a subdivision made on demand exists.
    QvArray<MeetingPair> pairs;
    if (!CollectMeetingPairs(A, slotA, B, slotB, tol[0], pairs))
        return 0;
    NormalMemo memo;
    if (!memo.Init())
        return 0;
    // Last pair first: each seed goes to the head of the list. The
    // evaluations at refined seeds are kept for their start by pair, the
    // pair noted in the seed's i0 meanwhile.
    SSI_POINT* list = nullptr;
    QvArray<KeptEval> kept;
    for (long k = pairs.n - 1; k >= 0; --k) {
        const SSI_PATCH* P = pairs.at[k].P;
        const SSI_PATCH* Q = pairs.at[k].Q;
        double clampA[4], clampB[4], uvA[2], uvB[2], point[3];
        PatchUVBox(P, clampA);
        PatchUVBox(Q, clampB);
        uvA[0] = 0.5 * (clampA[0] + clampA[2]);
        uvA[1] = 0.5 * (clampA[1] + clampA[3]);
        uvB[0] = 0.5 * (clampB[0] + clampB[2]);
        uvB[1] = 0.5 * (clampB[1] + clampB[3]);
        // Pieces that lie apart have no seed to refine, nor a contact.
        if (BoxGap(P->box, Q->box) > -kApartGap * tol[0] && PiecesApart(memo, A, clampA, B, clampB, 0.01 * eps))
            continue;
        double stopCross = -1.0;
        SeedEval last;
        bool evaluated = false; // last holds the evaluation at the seed's (u, v)
        if (RefineSeed(A, clampB, uvB, 0.01 * eps, angleTol, B, clampA, uvA, point, &stopCross, &last, &memo) == 1) {
            const double refinedA[2] = {uvA[0], uvA[1]}, refinedB[2] = {uvB[0], uvB[1]};
            NearContact(A, B, uvA, uvB, point, last);
            evaluated = last.known && std::memcmp(refinedA, uvA, sizeof refinedA) == 0 &&
                        std::memcmp(refinedB, uvB, sizeof refinedB) == 0;
        } else if (!TouchingSeed(A, clampA, B, clampB, uvA, uvB, point, stopCross, last)) {
            continue;
        }
        SSI_POINT* seed = ESSI_NewPoint(uvA[0], uvA[1], uvB[0], uvB[1], point, nullptr);
        if (seed)
            seed->i0 = static_cast<int>(k);
        if (!seed || (evaluated && !kept.Push({k, last}))) {
            ESSI_FreePoint(seed);
            ESSI_FreePointList(list);
            return 0;
        }
        ESSI_LinkBefore(seed, list);
        list = seed;
    }
    ESSI_RemoveDuplicates(&list, r[0]);
    double openA[4], openB[4];
    if (ESSI_PeriodicBox(A, boxA, openA) != 1 || ESSI_PeriodicBox(B, boxB, openB) != 1) {
        ESSI_FreePointList(list);
        return 0;
    }
    auto inside = [](const double* box, const double* uv) {
        return uv[0] >= box[0] - 1e-12 && uv[0] <= box[2] + 1e-12 && uv[1] >= box[1] - 1e-12 &&
               uv[1] <= box[3] + 1e-12;
    };
    // The list runs by pair upwards, kept downwards.
    long at = kept.n;
    const SeedEval none{};
    for (SSI_POINT* p = list; p;) {
        SSI_POINT* next = p->next;
        while (at > 0 && kept.at[at - 1].pair < p->i0)
            --at;
        const SeedEval& known = at > 0 && kept.at[at - 1].pair == p->i0 ? kept.at[at - 1].at : none;
        if (!inside(openA, p->uvA) || !inside(openB, p->uvB)) {
            list = ESSI_UnlinkPoint(list, p);
            ESSI_FreePoint(p);
        } else if (StartSeed(&list, r, A, B, p, known) != 1) {
            ESSI_FreePointList(list);
            return 0;
        }
        p = next;
    }
    // A tangential seed whose branch leaves the domain at once is no branch
    // (the copies for second branches sit at the head of the list).
    for (SSI_POINT* p = list; p;) {
        SSI_POINT* next = p->next;
        p->i0 = 0;
        if (p->flag == 1 && V3D_Len(p->tan) > 0.0 && BranchLeavesAtOnce(A, openA, B, openB, p, r[0])) {
            list = ESSI_UnlinkPoint(list, p);
            ESSI_FreePoint(p);
        }
        p = next;
    }
    *seeds = list;
    return 1;
}
