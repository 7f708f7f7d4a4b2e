#pragma once
// Refinement of a patch pair's centres to a common point of both surfaces,
// with the memo of the evaluations one seed search repeats.

#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/KernelRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ssi {

// Both surfaces evaluated where a seed refinement stopped (points, partials,
// unit normals), so that the tests after it need not evaluate them again.
struct SeedEval {
    bool known = false;
    double PA[3], SuA[3], SvA[3], NA[3], PB[3], SuB[3], SvB[3], NB[3];
};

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
        bool plain; // ESSI_PatchEnclosure's instead
        double box[6];
    };
    static constexpr int kBits = 10;
    static constexpr int kBoxBits = 10;
    static constexpr int kMaxBits = 13;
    Slot* slots = nullptr;
    BoxSlot* boxes = nullptr;
    int bits = kBits, boxBits = kBoxBits; // of the tables' sizes
    bool plainBound = false; // the subdivision's bound is ESSI_PatchEnclosure

    NormalMemo() = default;
    NormalMemo(const NormalMemo&) = delete;
    NormalMemo& operator=(const NormalMemo&) = delete;
    // Makes both tables (QV_MemAlloc), larger than the least (kBits,
    // kBoxBits) for a search of more patch pairs; false when memory runs
    // out.
    bool Init(long pairs = 0);
    ~NormalMemo();

    // Lookups of points held on one clamp box edge, and how many were found.
    long edgeLookups = 0;
    long edgeHits = 0;

    static std::uint64_t Hash(const SURFACE* s, const double* x, int n)
    {
        static constexpr std::uint64_t kMul[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                                  0xD6E8FEB86659FD93ull, 0xA0761D6478BD642Full};
        std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(s)) * 0x165667B19E3779F9ull;
        for (int i = 0; i < n; ++i) {
            std::uint64_t b;
            std::memcpy(&b, &x[i], sizeof b);
            h ^= b * kMul[i];
        }
        return h;
    }
    // ESSI_EvalUnitNormal, from the memo when it holds (s, uv); edge counts
    // the lookup as one of a point held on one clamp box edge. Inline: most
    // lookups find the point, and the call would cost a fair part of the
    // lookup.
    bool Eval(const SURFACE* s, const double* uv, double* P, double* Su, double* Sv, double* N, bool edge = false)
    {
        Slot& slot = slots[Hash(s, uv, 2) >> (64 - bits)];
        const bool found = slot.s == s && std::memcmp(slot.uv, uv, sizeof slot.uv) == 0;
        if (edge) {
            ++edgeLookups;
            edgeHits += found ? 1 : 0;
        }
        if (!found && !Fill(slot, s, uv))
            return false;
        std::memcpy(P, slot.P, 3 * sizeof(double));
        std::memcpy(Su, slot.Su, 3 * sizeof(double));
        std::memcpy(Sv, slot.Sv, 3 * sizeof(double));
        std::memcpy(N, slot.N, 3 * sizeof(double));
        return true;
    }
    // Evaluates (s, uv) into slot; false (the slot emptied) when that fails.
    static bool Fill(Slot& slot, const SURFACE* s, const double* uv);
    // Whether points held on one clamp box edge are worth looking up: they
    // recur often in some searches (a flat surface against a curved one) and
    // hardly ever in others, where a lookup costs a fair part of the
    // evaluation it seldom spares. Judged on the first lookups.
    bool EdgesPay() const { return edgeLookups < kEdgeTrial || kEdgeHitShare * edgeHits > edgeLookups; }
    static constexpr long kEdgeTrial = 64;
    static constexpr long kEdgeHitShare = 8;
    // Enclosure's box of s over uv (ESSI_PatchEnclosure's when plain), from
    // the memo when it holds (s, uv); false without one.
    bool EnclosureOf(const SURFACE* s, const double* uv, const double*& box, bool plain = false);
    // The slot of s over uv for EnclosureOf's box (plain: ESSI_PatchEnclosure's,
    // plainBound already counted), and in *held whether it holds that box.
    // Inline: the seed search asks for both pieces of most meeting pairs.
    BoxSlot& BoxSlotOf(const SURFACE* s, const double* uv, bool plain, bool* held)
    {
        BoxSlot& slot = boxes[(Hash(s, uv, 4) ^ (plain ? 1ull << 63 : 0ull)) >> (64 - boxBits)];
        *held = Holds(slot, s, uv, plain);
        return slot;
    }
    // Whether slot holds the box of s over uv (plain as in BoxSlotOf).
    static bool Holds(const BoxSlot& slot, const SURFACE* s, const double* uv, bool plain)
    {
        return slot.s == s && slot.plain == plain && std::memcmp(slot.uv, uv, sizeof slot.uv) == 0;
    }
    // Makes that box in slot (known: whether there is one).
    static void Enclose(BoxSlot& slot, const SURFACE* s, const double* uv, bool plain);
};

// Moves (u, v) so that S + Su du + Sv dv comes nearest to Q; clamped into the
// box when one is given.
void MoveTowards(const double* Q, const double* S, const double* Su, const double* Sv, const double* clamp,
                 double* uv);

// The evaluation at (uvA, uvB): the kept one when there is one.
bool EvalSeed(const SURFACE* A, const double* uvA, const SURFACE* B, const double* uvB, const SeedEval& kept,
              SeedEval& at);

// Patch pairs whose boxes overlap by more than this share of the pair
// tolerance on every axis hardly ever lie apart: their enclosures are not
// computed. (A pair refined rather than found apart gives no seed either.)
constexpr double kApartGap = 0.5;
// Has the seed search test every meeting pair for lying apart where the
// subdivision's bound is ESSI_PatchEnclosure (true), or those it judges worth
// it (false, the default). For tests.
void SetApartTestsForTests(bool all);

// How far apart two boxes lie on the axis where they lie farthest apart
// (negative: they overlap on every axis, by at least its size). Inline: the
// seed search takes it for every meeting pair.
inline double BoxGap(const double* a, const double* b)
{
    double gap = -HUGE_VAL;
    for (int e = 0; e < 3; ++e)
        gap = std::max({gap, a[e] - b[e + 3], b[e] - a[e + 3]});
    return gap;
}

// ESSI_PiecesApart's test of two enclosures a and b (min x, y, z, max x, y,
// z) of the pieces.
bool EnclosuresApart(const double* a, const double* b, double tol);

// ESSI_PiecesApart with the enclosures from the memo (those of the
// subdivision, so that a test can take the pruning away; ESSI_PatchEnclosure's
// when plain). cornersA and cornersB, when given, are the patches whose UV
// boxes clampA and clampB are: where ESSI_PatchEnclosure bounds, pieces whose
// evaluated corners already lie within reach on every axis are not apart,
// and their enclosures are not made for the test.
bool PiecesApart(NormalMemo& memo, const SURFACE* A, const double* clampA, const SURFACE* B, const double* clampB,
                 double tol, bool plain = false, const SSI_PATCH* cornersA = nullptr,
                 const SSI_PATCH* cornersB = nullptr);

// ESSI_RefineSeed; a refinement that gives up right after evaluating both
// surfaces writes |NA × NB| there to *stopCross (else -1). One that stops
// right after evaluating both surfaces (done or given up) keeps that
// evaluation in *last, so that the tests after it need not evaluate them
// again. Evaluations go through the memo when one is given.
int RefineSeed(const SURFACE* A, const double* clampB, double* uvB, double tol, double angleTol, const SURFACE* B,
               const double* clampA, double* uvA, double* point, double* stopCross, SeedEval* last,
               NormalMemo* memo = nullptr);

} // namespace ssi
