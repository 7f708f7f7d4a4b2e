// Descent of two patch indexes or split trees for their meeting patch pairs.
#include "toolpath/surfkernel/PatchPairDescent.h"

#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/PatchIndex.h"
#include "toolpath/surfkernel/SubdivNodes.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"
#include "toolpath/surfkernel/SurfaceSubdiv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using namespace ssi;

namespace {

// Sorts by A's rank, then B's: no two pairs share both, so the order is one
// whatever the method. Ranks are small counts (places among the accepted
// patches), so where they are not far more than the pairs, two stable
// counting passes over the pairs' places (by B, then by A) replace the
// comparison sort, and the pairs are moved once at the end. false when memory
// runs out.
bool SortByAcceptance(QvArray<MeetingPair>& pairs)
{
    long most[2] = {0, 0}, least = 0;
    for (long k = 0; k < pairs.n; ++k) {
        MeetingPair& m = pairs.at[k];
        if (m.nodeA)
            m.rankA = m.nodeA->rank;
        if (m.nodeB)
            m.rankB = m.nodeB->rank;
        most[0] = std::max(most[0], m.rankA);
        most[1] = std::max(most[1], m.rankB);
        least = std::min({least, m.rankA, m.rankB});
    }
    const long n = pairs.n;
    if (n < 64 || least < 0 || most[0] + most[1] > 8 * n) {
        std::sort(pairs.at, pairs.at + n, [](const MeetingPair& x, const MeetingPair& y) {
            return x.rankA != y.rankA ? x.rankA < y.rankA : x.rankB < y.rankB;
        });
        return true;
    }
    QvArray<MeetingPair> sorted;
    QvArray<long> startsA, startsB, byB, order;
    if (!sorted.Grow(n) || !startsA.Grow(most[0] + 2) || !startsB.Grow(most[1] + 2) || !byB.Grow(n) ||
        !order.Grow(n))
        return false;
    long* startA = startsA.at;
    long* startB = startsB.at;
    std::fill(startA, startA + most[0] + 2, 0L);
    std::fill(startB, startB + most[1] + 2, 0L);
    const MeetingPair* at = pairs.at;
    for (long k = 0; k < n; ++k) {
        ++startA[at[k].rankA + 1];
        ++startB[at[k].rankB + 1];
    }
    for (long r = 1; r <= most[0] + 1; ++r)
        startA[r] += startA[r - 1];
    for (long r = 1; r <= most[1] + 1; ++r)
        startB[r] += startB[r - 1];
    for (long k = 0; k < n; ++k)
        byB.at[startB[at[k].rankB]++] = k;
    for (long t = 0; t < n; ++t) {
        const long k = byB.at[t];
        order.at[startA[at[k].rankA]++] = k;
    }
    for (long t = 0; t < n; ++t)
        sorted.at[t] = at[order.at[t]];
    std::swap(pairs.at, sorted.at);
    std::swap(pairs.room, sorted.room);
    return true;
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
    // Calls push(child) for each child of an inner handle but the one to be
    // searched first, which goes to *next: 1, or -1 when a push fails.
    template <class Push> int Open(Handle h, Push push, Handle* next) const
    {
        const TreeNode& n = ix->nodes[h];
        if (n.count < 0) {
            *next = n.first;
            return push(n.right) ? 1 : -1;
        }
        const int last = n.first + n.count - 1;
        for (int i = n.first; i < last; ++i)
            if (!push(-1 - static_cast<Handle>(i)))
                return -1;
        *next = -1 - static_cast<Handle>(last);
        return 1;
    }
    long Rank(Handle h) const { return -1 - h; }
    // Every node has a box of its own.
    bool ChildrenKeepBound(Handle) const { return false; }
    bool Tighten(Handle) const { return false; }
    const SSI_PATCH* Patch(Handle h) const { return ix->items[-1 - h].patch; }
    const SSI_SPLITNODE* Node(Handle) const { return nullptr; }
};

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Levels of a split tree whose nodes get a bound of their own; the nodes
// between keep their parent's.
constexpr int kBoundEvery = 3;
// Where nodes are bounded by their corners' stray: levels of a split tree
// whose nodes are enclosed (which also notes the stray bounds over them)
// when they split. Fewer enclosures leave the stray bounds looser; more cost
// more than the nodes they spare.
constexpr int kStrayEnclosedEvery = 4;
// A node on such a level is enclosed only when its stray, widened, is more
// than this share of its corners' box: on flatter nodes the enclosure's
// tighter bounds of the partials spare little.
constexpr double kStrayShare = 0.3;

// A split-tree node's bounded state: its parent's bound, an enclosure of its
// own, or a tight one (its patch box, or the union of its halves' bounds
// within its own).
constexpr unsigned char kKeptBound = 1;
constexpr unsigned char kEnclosed = 2;
constexpr unsigned char kTight = 3;
constexpr unsigned char kStrayed = 4; // its corners' stray, within its parent's bound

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

    // Where the surface has them, bounds of how far it strays from the
    // corners of a rectangle: every node then gets a bound of its own from
    // its evaluated corners when it is made, far cheaper than an enclosure
    // and tight where the node is small against its curvature. The first
    // entry holds the bounds over the whole UV box; each enclosure adds those
    // over its node, which a split node keeps in its rank (unused until a
    // node is accepted) and hands to its halves. An entry serves a node only
    // when its rectangle holds the node's, so that a number left by an
    // earlier search is never misread.
    struct StrayEntry {
        double uv[4];
        PatchStray k;
    };
    QvArray<StrayEntry> strays;
    bool strayed = false;
    bool memoryOut = false; // the stray bounds found no memory: the search fails
    bool strayLater = false; // halves made now are bounded by an enclosure of their parent next

    TreeSide(const SURFACE* surface, SSI_SUBDIV* subdivision) : s(surface), sub(subdivision)
    {
        StrayEntry whole;
        std::memcpy(whole.uv, sub->uv, sizeof whole.uv);
        strayed = Stray(s, sub->uv, &whole.k, nullptr, nullptr);
        if (strayed && !strays.Push(whole)) {
            strayed = false;
            memoryOut = true;
        }
    }
    // The stray bounds that serve rectangle uv, noted as entry i.
    const PatchStray& StrayOf(int i, const double* uv) const
    {
        if (i > 0 && i < strays.n) {
            const double* r = strays.at[i].uv;
            if (r[0] <= uv[0] && r[1] <= uv[1] && uv[2] <= r[2] && uv[3] <= r[3])
                return strays.at[i].k;
        }
        return strays.at[0].k;
    }
    // Whether the stray of a node not examined yet is a fair part of its
    // corners' box, so that an enclosure, with bounds of the partials over
    // the node alone, may tighten it.
    bool StrayMatters(const SSI_SPLITNODE* x) const
    {
        const SSI_PATCH* p = x->patch;
        const double uv[4] = {p->c[0]->u, p->c[0]->v, p->c[3]->u, p->c[3]->v};
        double side = 0.0;
        int first = 0;
#if defined(__SSE2__)
        // x and y side by side, in the order of the scalar code below:
        // std::min(lo, q) is _mm_min_pd(q, lo), alike for the largest.
        __m128d loXY = _mm_loadu_pd(p->c[0]->p), hiXY = loXY;
        for (int k = 1; k < 4; ++k) {
            const __m128d q = _mm_loadu_pd(p->c[k]->p);
            loXY = _mm_min_pd(q, loXY);
            hiXY = _mm_max_pd(q, hiXY);
        }
        double sides[2];
        _mm_storeu_pd(sides, _mm_sub_pd(hiXY, loXY));
        side = std::max(std::max(side, sides[0]), sides[1]);
        first = 2;
#endif
        for (int i = first; i < 3; ++i) {
            double lo = p->c[0]->p[i], hi = lo;
            for (int k = 1; k < 4; ++k) {
                lo = std::min(lo, p->c[k]->p[i]);
                hi = std::max(hi, p->c[k]->p[i]);
            }
            side = std::max(side, hi - lo);
        }
        return 3.0 * ESSI_StrayOver(StrayOf(x->rank, uv), uv) > kStrayShare * side;
    }
    // x's bound from its corners, within the bound it has so far (when any).
    void StrayBound(SSI_SPLITNODE* x) const
    {
        const SSI_PATCH* p = x->patch;
        const double* c0 = p->c[0]->p;
        const double* c1 = p->c[1]->p;
        const double* c2 = p->c[2]->p;
        const double* c3 = p->c[3]->p;
        const double uv[4] = {p->c[0]->u, p->c[0]->v, p->c[3]->u, p->c[3]->v};
        // The patches inside lie within the stray of the corners, widened by
        // at most twice the stray; the sums round by a few units.
        double d = 3.0 * ESSI_StrayOver(StrayOf(x->rank, uv), uv);
        if (!(d >= 0.0))
            d = HUGE_VAL; // no bound rather than a NaN one
        const bool within = x->bounded != 0;
#if defined(__SSE2__)
        // x and y side by side: std::min(a, b) is b < a ? b : a, which is
        // _mm_min_pd(b, a), and alike for the largest, so that every lane
        // comes out as the scalar code below gives it (signed zeros too).
        const __m128d lo = _mm_min_pd(_mm_min_pd(_mm_loadu_pd(c3), _mm_loadu_pd(c2)),
                                      _mm_min_pd(_mm_loadu_pd(c1), _mm_loadu_pd(c0)));
        const __m128d hi = _mm_max_pd(_mm_max_pd(_mm_loadu_pd(c3), _mm_loadu_pd(c2)),
                                      _mm_max_pd(_mm_loadu_pd(c1), _mm_loadu_pd(c0)));
        const __m128d r = _mm_add_pd(_mm_set1_pd(d), _mm_mul_pd(_mm_set1_pd(4.0 * kEpsilon),
                                                                _mm_max_pd(hi, _mm_xor_pd(lo, _mm_set1_pd(-0.0)))));
        const __m128d b0 = _mm_sub_pd(lo, r), b1 = _mm_add_pd(hi, r);
        // old > b0 ? old : b0 and old < b1 ? old : b1.
        _mm_storeu_pd(x->bound, within ? _mm_max_pd(_mm_loadu_pd(x->bound), b0) : b0);
        _mm_storeu_pd(x->bound + 3, within ? _mm_min_pd(_mm_loadu_pd(x->bound + 3), b1) : b1);
        constexpr int first = 2; // z alone below
#else
        constexpr int first = 0;
#endif
        for (int i = first; i < 3; ++i) {
            const double lo = std::min(std::min(c0[i], c1[i]), std::min(c2[i], c3[i]));
            const double hi = std::max(std::max(c0[i], c1[i]), std::max(c2[i], c3[i]));
            const double r = d + 4.0 * kEpsilon * std::max(-lo, hi);
            const double b0 = lo - r, b1 = hi + r;
            x->bound[i] = within && x->bound[i] > b0 ? x->bound[i] : b0;
            x->bound[i + 3] = within && x->bound[i + 3] < b1 ? x->bound[i + 3] : b1;
        }
        x->bounded = kStrayed;
    }
    bool Empty() const { return false; }
    Handle Root() const { return nullptr; }
    bool Bound(Handle h, const double** box)
    {
        // A failed examination clears its node's bound (Broken), so that
        // the bound after it fails in MakeBound.
        if (h && h->bounded) {
            *box = h->bound;
            return true;
        }
        return MakeBound(h, box);
    }
    [[gnu::noinline]] bool MakeBound(Handle h, const double** box)
    {
        if (!h) {
            *box = sub->box;
            return true;
        }
        // An accepted node's bound is its patch box. A node that needs a
        // bound of its own is examined first: an examination costs about
        // half an enclosure, and one that accepts the node gives its tight
        // patch box, so that the enclosure is only made for a node that
        // splits. Either way the node is examined as the descent would
        // examine it on opening.
        if (broken)
            return false;
        // With stray bounds, a node without a bound (a quadrant) gets its
        // corners' stray instead.
        if (!h->bounded && strayed) {
            std::memcpy(h->bound, sub->box, sizeof h->bound);
            h->bounded = kKeptBound;
            StrayBound(h);
        }
        if (!h->bounded) {
            if (h->state == 0) {
                const int verdict = Examine(h);
                if (verdict < 0)
                    return false;
                if (verdict == 0) {
                    *box = h->bound;
                    return true;
                }
            }
            Enclose(h);
            // Halves that keep the bound were made before it was known.
            for (SSI_SPLITNODE* x : {&h->halves[0], &h->halves[1]})
                if (x->bounded == kKeptBound)
                    std::memcpy(x->bound, h->bound, sizeof x->bound);
        }
        *box = h->bound;
        return true;
    }
    // A node's UV box: a split keeps the lower corner (umin, vmin) in the old
    // half and gives the upper one to the new half.
    static void NodeUVBox(const SSI_SPLITNODE* h, double* uv)
    {
        const SSI_SPLITNODE* lower = h;
        while (lower->state == 2)
            lower = &lower->halves[1];
        const SSI_SPLITNODE* upper = h;
        while (upper->state == 2)
            upper = &upper->halves[0];
        uv[0] = lower->patch->c[0]->u;
        uv[1] = lower->patch->c[0]->v;
        uv[2] = upper->patch->c[3]->u;
        uv[3] = upper->patch->c[3]->v;
    }
    // Bounds h by an enclosure of its rectangle, within the bound it has so
    // far (when any); a rectangle without an enclosure keeps that bound, or
    // none. With stray bounds, notes those over the rectangle for h and its
    // halves.
    void Enclose(SSI_SPLITNODE* h)
    {
        double uv[4], b[6], grow = 0.0;
        NodeUVBox(h, uv);
        StrayEntry e;
        bool made;
        if (strayed && (made = Stray(s, uv, &e.k, b, &grow))) {
            std::memcpy(e.uv, uv, sizeof e.uv);
            if (strays.Push(e))
                h->rank = static_cast<int>(strays.n - 1);
        } else {
            made = Enclosure(s, uv, b, &grow) == 1;
        }
        if (!made || !(grow >= 0.0)) {
            grow = 0.0;
            for (int i = 0; i < 3; ++i) {
                b[i] = -HUGE_VAL;
                b[i + 3] = HUGE_VAL;
            }
        }
        const bool within = h->bounded != 0;
        for (int i = 0; i < 3; ++i) {
            b[i] -= grow;
            b[i + 3] += grow;
            h->bound[i] = within ? std::max(h->bound[i], b[i]) : b[i];
            h->bound[i + 3] = within ? std::min(h->bound[i + 3], b[i + 3]) : b[i + 3];
        }
        h->bounded = kEnclosed;
        // Halves made before: bounded again with the new bounds.
        if (strayed && h->state == 2)
            for (SSI_SPLITNODE* x : {&h->halves[0], &h->halves[1]})
                if (x->state == 0 && (x->bounded == kStrayed || x->bounded == kKeptBound)) {
                    x->rank = h->rank;
                    for (int i = 0; i < 3; ++i) {
                        x->bound[i] = std::max(x->bound[i], h->bound[i]);
                        x->bound[i + 3] = std::min(x->bound[i + 3], h->bound[i + 3]);
                    }
                    StrayBound(x);
                }
    }
    // Makes a split node's bound tight from its halves once both have one
    // of their own (halves that keep its bound are made tight first): every
    // patch of the node lies in one of them, and their union is mostly far
    // tighter than an enclosure of the whole node, whose widening grows with
    // the square of its size. A node bounded by its corners' stray alone, on
    // a level that gets enclosures, is examined and, when it splits, enclosed
    // instead. true when the bound was made tighter now.
    bool Tighten(Handle h)
    {
        if (!h || h->bounded == kTight || (h->state == 0 && h->depth % kStrayEnclosedEvery != 0))
            return false;
        return TightenNow(h);
    }
    [[gnu::noinline]] bool TightenNow(Handle h)
    {
        if (h->bounded == kStrayed && h->depth % kStrayEnclosedEvery == 0 && h->state == 0 && !StrayMatters(h))
            h->bounded = kEnclosed; // as good as enclosed
        if (h->bounded == kStrayed && h->depth % kStrayEnclosedEvery == 0) {
            if (h->state == 0) {
                // The enclosure bounds the halves anew.
                strayLater = true;
                const int verdict = Examine(h);
                strayLater = false;
                if (verdict <= 0)
                    return true; // accepted: its patch box (a failure shows in the next Bound)
            }
            Enclose(h);
            return true;
        }
        return h->state == 2 && h->bounded != kTight && MakeTight(h);
    }
    // Whether h was made tight; its halves are made tight first where they
    // keep h's bound.
    static bool MakeTight(SSI_SPLITNODE* h)
    {
        SSI_SPLITNODE* halves = h->halves;
        for (SSI_SPLITNODE* x : {&halves[0], &halves[1]})
            if (!(x->bounded == kTight || x->bounded == kEnclosed || x->bounded == kStrayed ||
                  (x->bounded == kKeptBound && x->state == 2 && MakeTight(x))))
                return false;
        for (int i = 0; i < 3; ++i) {
            h->bound[i] = std::max(h->bound[i], std::min(halves[0].bound[i], halves[1].bound[i]));
            h->bound[i + 3] = std::min(h->bound[i + 3], std::max(halves[0].bound[i + 3], halves[1].bound[i + 3]));
        }
        h->bounded = kTight;
        return true;
    }
    bool Accepted(Handle h) const { return h && h->state == 1; }
    // Calls push(child) for each child but the one to be searched first,
    // which goes to *next: 1; 0 when the node was examined here and accepted
    // (it is a patch now); -1 on failure.
    template <class Push> int Open(Handle h, Push push, Handle* next)
    {
        if (!h) {
            for (int q = 0; q < 3; ++q)
                if (!push(sub->tree->quadrant[q]))
                    return -1;
            *next = sub->tree->quadrant[3];
            return 1;
        }
        if (h->state == 0) {
            const int verdict = Examine(h);
            if (verdict <= 0)
                return verdict;
        }
        *next = &h->halves[0];
        return push(&h->halves[1]) ? 1 : -1;
    }
    // Marks the tree unusable after h's examination failed: -1. h loses its
    // bound, so that Bound(h), which the descent asks for next when the
    // examination was made to tighten h, fails.
    int Broken(Handle h)
    {
        broken = true;
        h->bounded = 0;
        return -1;
    }
    // Examines a node not examined yet: 1 split into its halves, 0 accepted,
    // -1 failure.
    [[gnu::noinline]] int Examine(Handle h)
    {
        if (!knownMade && !(knownMade = known.Init()))
            return Broken(h);
        SSI_PATCH* half = nullptr;
        const int verdict = ExaminePatch(s, sub, known, h->patch, sub->tree->examined, &half);
        sub->tree->ranked = 0;
        if (verdict < 0)
            return Broken(h);
        if (verdict == 1) {
            h->state = 1;
            std::memcpy(h->bound, h->patch->box, sizeof h->bound);
            h->bounded = kTight;
            h->patch->next = sub->patches;
            sub->patches = h->patch;
            return 0;
        }
        SSI_SPLITNODE* halves = NewSplitNodePair(sub->tree->pool);
        if (!halves)
            return Broken(h);
        halves[0].patch = half;
        halves[1].patch = h->patch;
        // A bound costs about as much as an examination and the
        // parent's bound holds the halves' patches too: every other
        // level keeps it rather than computing its own.
        for (SSI_SPLITNODE* x : {&halves[0], &halves[1]}) {
            x->depth = static_cast<unsigned short>(h->depth + 1);
            if (strayed) {
                x->rank = h->rank;
                if (h->bounded) {
                    std::memcpy(x->bound, h->bound, sizeof x->bound);
                    x->bounded = kKeptBound;
                }
                if (!strayLater)
                    StrayBound(x);
            } else if (x->depth % kBoundEvery != 0) {
                std::memcpy(x->bound, h->bound, sizeof x->bound);
                x->bounded = kKeptBound;
            }
        }
        h->halves = halves;
        h->state = 2;
        return 1;
    }
    long Rank(Handle) const { return 0; }
    // Whether the children of an inner handle hold its bound (set when they
    // were made).
    bool ChildrenKeepBound(Handle h) const { return h && !strayed && (h->depth + 1) % kBoundEvery != 0; }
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
    // The pair to search next when it is known at once (the first child of a
    // node just opened, or a pair to test again), else the top of the stack:
    // the order is the stack's, without the push and pop.
    Pair next{a.Root(), b.Root(), kTest, false};
    bool haveNext = true;
    for (;;) {
        if (!haveNext) {
            if (stack.n == 0)
                break;
            next = stack.at[--stack.n];
        }
        haveNext = false;
        const typename SideA::Handle x = next.x;
        const typename SideB::Handle y = next.y;
        const unsigned char known = next.known;
        const bool otherLeaf = next.otherLeaf;
        // A node opened before, whose halves have bounds of their own by now,
        // is tested with their union before it is opened again.
        bool openX;
        if (known == kOpenX && !a.Accepted(x) && b.Accepted(y) == otherLeaf && !a.Tighten(x)) {
            openX = true;
        } else if (known == kOpenY && !b.Accepted(y) && a.Accepted(x) == otherLeaf && !b.Tighten(y)) {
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
            if (openX ? a.Tighten(x) : b.Tighten(y)) {
                if (!a.Bound(x, &bx) || !b.Bound(y, &by))
                    return false;
                if (!BoxesMeetFlat(bx, by, tol))
                    continue;
                // A node examined to be tightened may have been accepted.
                if (openX ? a.Accepted(x) : b.Accepted(y)) {
                    next = {x, y, kTest, false};
                    haveNext = true;
                    continue;
                }
            }
        }
        int opened;
        if (openX) {
            const bool yLeaf = b.Accepted(y);
            const unsigned char kc = a.ChildrenKeepBound(x) ? kOpenX : kTest;
            typename SideA::Handle first{};
            opened = a.Open(x, [&](typename SideA::Handle c) { return push(c, y, kc, yLeaf); }, &first);
            next = {first, y, kc, yLeaf};
        } else {
            const bool xLeaf = a.Accepted(x);
            const unsigned char kc = b.ChildrenKeepBound(y) ? kOpenY : kTest;
            typename SideB::Handle first{};
            opened = b.Open(y, [&](typename SideB::Handle c) { return push(x, c, kc, xLeaf); }, &first);
            next = {x, first, kc, xLeaf};
        }
        if (opened < 0)
            return false;
        // A node accepted on examination is tested again with its patch box.
        if (opened == 0)
            next = {x, y, kTest, false};
        haveNext = true;
    }
    return true;
}

} // namespace

namespace ssi {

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
        ok = !x.memoryOut && !y.memoryOut && DescendPairs(x, y, tol, pairs);
        for (auto [side, slot] : {std::pair{&x, slotA}, std::pair{&y, slotB}})
            if (side->broken) {
                ESSI_FreeSubdivision(*slot);
                *slot = nullptr;
            }
    } else if (a->tree) {
        TreeSide x(A, a);
        IndexSide y{b->index};
        ok = !x.memoryOut && DescendPairs(x, y, tol, pairs);
        if (x.broken) {
            ESSI_FreeSubdivision(*slotA);
            *slotA = nullptr;
        }
    } else {
        IndexSide x{a->index};
        TreeSide y(B, b);
        ok = !y.memoryOut && DescendPairs(x, y, tol, pairs);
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
    if (!SortByAcceptance(pairs))
        return false;
    return !((*slotA)->tree && (*slotB)->tree) || NoteSearch((*slotA)->tree, (*slotB)->tree, tol, pairs);
}

} // namespace ssi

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
