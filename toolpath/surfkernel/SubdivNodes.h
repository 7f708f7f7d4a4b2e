#pragma once
// A memo of recently evaluated subdivision nodes by their exact (u, v), so
// that a node on an edge two patches share, or a split patch's centre that a
// later split makes a corner, is mostly evaluated once. Splits compute
// midpoints the same way everywhere, so equal parameters come out bit for bit
// equal, and a node found here is what an evaluation would give. The memo is
// direct-mapped and small, so that it stays in cache: the subdivision works
// depth first, and the nodes a split needs again were mostly made a little
// earlier; an entry pushed out only costs an evaluation.

#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/KernelRecords.h"

class SubdivNodes {
public:
    SubdivNodes() = default;
    SubdivNodes(const SubdivNodes&) = delete;
    SubdivNodes& operator=(const SubdivNodes&) = delete;
    ~SubdivNodes();

    // 2^11 slots of 80 bytes: 160 KB, which stays in the core's own cache; a
    // four times larger memo re-evaluated fewer nodes but waited on memory
    // longer. A memo for a few nodes takes fewer. Only the byte of flags per
    // slot is cleared when the memo is made: a search that touches a few
    // hundred slots does not pay for writing all of them.
    static constexpr int kSlotBits = 11;
    // Makes the memo of 2^bits slots (QV_MemAlloc); false when memory runs out.
    bool Init(int bits = kSlotBits);
    // Files an evaluated corner node.
    void AddCorner(SSI_NODE* node);
    // Splits patch of s in direction dir (ESSI_SplitPatch) and returns the
    // new half (whose next is patch), or null when an evaluation or memory
    // fails. The patch's evaluated centre, when given, is filed first: it
    // lies on the split line, where a later split may need it. Each node on the split line, a then b, is a corner filed at its
    // (u, v) when there is one; otherwise a new node that joins sub's node
    // list with a filed centre's point and normal, or evaluated, and is
    // filed. After a failure the nodes made are in the list and the patch is
    // whole.
    SSI_PATCH* Split(const SURFACE* s, SSI_SUBDIV* sub, SSI_PATCH* patch, int dir, const SSI_NODE* centre);

private:
    struct Slot {
        double u, v;
        double p[3], n[3];
        SSI_NODE* corner; // null for a centre
    };
    // Inline (defined in SubdivNodes.cpp, its only user): a few instructions
    // each, for every node placed.
    inline unsigned SlotOf(double u, double v) const;
    inline void File(unsigned i, const Slot& s);
    Slot* slots_ = nullptr;
    unsigned char* filled_ = nullptr; // one per slot, after the slots
    int bits_ = kSlotBits;
};
