// Box tree over the patch boxes of one subdivision.
#include "toolpath/surfkernel/PatchIndex.h"

#include "framework/numerak/QvMem.h"

#include <cstring>

namespace {

void UniteBoxes(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i) {
        out[i] = std::min(a[i], b[i]);
        out[i + 3] = std::max(a[i + 3], b[i + 3]);
    }
}

} // namespace

namespace ssi {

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

} // namespace ssi

using namespace ssi;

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
