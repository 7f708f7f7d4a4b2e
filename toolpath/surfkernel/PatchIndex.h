#pragma once
// Box tree over the accepted patches of a subdivision and the search of two
// such trees for patch pairs whose boxes meet.

#include "toolpath/surfkernel/KernelRecords.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ssi {

[[gnu::always_inline]] inline bool BoxesMeet(const double* a, const double* b, double tol)
{
    for (int i = 0; i < 3; ++i)
        if (a[i] - tol > b[i + 3] || b[i] - tol > a[i + 3])
            return false;
    return true;
}

// The same test without a branch on each side, for when the outcome cannot
// be foreseen: x and y in one pair of lanes, z in the low lane of another.
[[gnu::always_inline]] inline bool BoxesMeetFlat(const double* a, const double* b, double tol)
{
#if defined(__SSE2__)
    const __m128d t = _mm_set1_pd(tol);
    const __m128d xy = _mm_or_pd(_mm_cmpgt_pd(_mm_sub_pd(_mm_loadu_pd(a), t), _mm_loadu_pd(b + 3)),
                                 _mm_cmpgt_pd(_mm_sub_pd(_mm_loadu_pd(b), t), _mm_loadu_pd(a + 3)));
    // The upper lanes of the scalar operations stay zero.
    const __m128d z = _mm_or_pd(_mm_cmpgt_sd(_mm_sub_sd(_mm_load_sd(a + 2), t), _mm_load_sd(b + 5)),
                                _mm_cmpgt_sd(_mm_sub_sd(_mm_load_sd(b + 2), t), _mm_load_sd(a + 5)));
    return _mm_movemask_pd(_mm_or_pd(xy, z)) == 0;
#else
    bool meet = true;
    for (int i = 0; i < 3; ++i)
        meet &= !(a[i] - tol > b[i + 3]) & !(b[i] - tol > a[i + 3]);
    return meet;
#endif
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

// The index over n items (taken, freed with the index); null when memory
// runs out.
SSI_PATCHINDEX* IndexItems(IndexItem* items, int n);
// Index over a subdivision's patch list (for one that came without one).
SSI_PATCHINDEX* NewPatchIndex(const SSI_SUBDIV* sub);

} // namespace ssi

// Box tree over the patch boxes of one subdivision. The subdivision accepts
// its patches depth first, so patches next to each other in that order lie
// next to each other on the surface: runs of kLeafSize patches make the
// leaves and neighbouring nodes are paired level by level, without sorting.
// The boxes are copied in that order, so that a search reads one array
// rather than chasing the patch list.
struct SSI_PATCHINDEX {
    ssi::IndexItem* items;
    ssi::TreeNode* nodes;
    int root; // -1 without patches
};

namespace ssi {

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

} // namespace ssi
