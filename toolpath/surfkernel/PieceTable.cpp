// The table of whole knot-span pieces' bounds kept with a NURBS record and
// the per-thread memo of cut pieces' bounds.
#include "toolpath/surfkernel/PieceTable.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>

using ssi::enclosure::KeptPiece;
using ssi::enclosure::kMaxOrder;

namespace {

// The serial numbers of piece tables, never reused: a memo entry of a freed
// table cannot be taken for one of a new table at the same address.
std::atomic<std::uint64_t> gPieceSerial{0};

} // namespace

struct ESSI_PIECES {
    const _nurbs_surface* s;
    int ku, kv, nu, nv;
    std::uint64_t serial;
    std::unique_ptr<std::atomic<KeptPiece*>[]> slot;
};

ESSI_PIECES* ESSI_NewPieces(const _nurbs_surface* s)
{
    if (s == nullptr || s->ku < 2 || s->kv < 2 || s->ku > kMaxOrder || s->kv > kMaxOrder || s->nu < s->ku ||
        s->nv < s->kv)
        return nullptr;
    std::unique_ptr<ESSI_PIECES> t(new (std::nothrow) ESSI_PIECES{
        s, s->ku, s->kv, s->nu, s->nv, gPieceSerial.fetch_add(1, std::memory_order_relaxed) + 1, nullptr});
    if (!t)
        return nullptr;
    const std::size_t slots = std::size_t(s->nu - s->ku + 1) * std::size_t(s->nv - s->kv + 1);
    t->slot.reset(new (std::nothrow) std::atomic<KeptPiece*>[slots]());
    return t->slot ? t.release() : nullptr;
}

void ESSI_FreePieces(ESSI_PIECES* t)
{
    if (t == nullptr)
        return;
    const std::size_t slots = std::size_t(t->nu - t->ku + 1) * std::size_t(t->nv - t->kv + 1);
    for (std::size_t k = 0; k < slots; ++k)
        delete t->slot[k].load(std::memory_order_acquire);
    delete t;
}

namespace ssi::enclosure {

namespace {

// Bounds of the span patch Q (span pair i, j) cut by cu, cv into out: with the
// partials' boxes and the normal where normal is asked (an offset's; a
// parallelogram takes both from its edges), else with the boxes of the first
// partials alone where along is. False when the net has none.
bool MakePiece(const _nurbs_surface* s, int i, int j, const double* Q, const Cut& cu, const Cut& cv, bool normal,
               KeptPiece& out, bool along = false)
{
    out.net = Q;
    out.swept = normal && SweptAlongV(Q, s->ku, s->kv);
    const bool parallelogram = out.swept && s->ku == 2;
    const Partials asked = normal && !parallelogram ? Partials::All : (along ? Partials::Along : Partials::None);
    if (!BoundPieceOfOrders(Q, s->ku, s->kv, cu, cv, asked, out.b))
        return false;
    if (normal)
        NormalOfPiece(Q, s->ku - 1, s->kv - 1, cu, cv, s->U[i + 1] - s->U[i], s->V[j + 1] - s->V[j], out.swept,
                      parallelogram, out.b, out.normal);
    return true;
}

// The recently made pieces of cut spans, per thread: a descent bounds a
// node's children along the node's own sides, so most pieces of a child were
// made for its parent. Entries are keyed by the table's serial, the net and
// the cuts; serial 0 is empty. Bounds made with the boxes of the first
// partials (flag 8) serve a caller that does not ask for them too: the rest
// of the bounds does not depend on it.
struct MemoEntry {
    std::uint64_t serial;
    double cut[4];
    unsigned flags;
    KeptPiece piece;
};

constexpr int kMemoSize = 256;

struct PieceMemo {
    MemoEntry entry[kMemoSize];
};

thread_local std::unique_ptr<PieceMemo> tMemo;

std::uint64_t Mix(std::uint64_t h, std::uint64_t x)
{
    h = (h ^ x) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

} // namespace

const KeptPiece* PieceAt(ESSI_PIECES* t, const _nurbs_surface* s, int i, int j, const double* Q, const Cut& cu,
                         const Cut& cv, bool normal, KeptPiece& scratch, bool along)
{
    if (t == nullptr || t->s != s || t->ku != s->ku || t->kv != s->kv || t->nu != s->nu || t->nv != s->nv)
        return MakePiece(s, i, j, Q, cu, cv, normal, scratch) ? &scratch : nullptr;
    const bool whole = !cu.line && !cv.line && cu.a == 0.0 && cu.b == 1.0 && cv.a == 0.0 && cv.b == 1.0;
    if (whole) {
        // Kept with both the partials and the normal, for any caller.
        std::atomic<KeptPiece*>& slot =
            t->slot[std::size_t(i - (s->ku - 1)) * std::size_t(s->nv - s->kv + 1) + std::size_t(j - (s->kv - 1))];
        KeptPiece* kept = slot.load(std::memory_order_acquire);
        if (kept != nullptr && kept->net == Q)
            return kept;
        if (!MakePiece(s, i, j, Q, cu, cv, true, scratch))
            return nullptr;
        auto* made = new (std::nothrow) KeptPiece(scratch);
        if (made == nullptr)
            return &scratch;
        kept = nullptr;
        if (slot.compare_exchange_strong(kept, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return made;
        // Another thread was first (or the slot holds another net's bounds).
        delete made;
        return kept->net == Q ? kept : &scratch;
    }
    if (!tMemo && (tMemo.reset(new (std::nothrow) PieceMemo), tMemo))
        for (MemoEntry& empty : tMemo->entry) // the rest is written when an entry is filled
            empty.serial = 0;
    if (!tMemo)
        return MakePiece(s, i, j, Q, cu, cv, normal, scratch, along) ? &scratch : nullptr;
    const double cut[4] = {cu.a, cu.b, cv.a, cv.b};
    const unsigned flags = (cu.line ? 1u : 0u) | (cv.line ? 2u : 0u) | (normal ? 4u : 0u);
    std::uint64_t h = Mix(Mix(t->serial, std::uint64_t(i) << 32 | std::uint32_t(j)), flags);
    for (double c : cut)
        h = Mix(h, std::bit_cast<std::uint64_t>(c));
    MemoEntry& e = tMemo->entry[h % kMemoSize];
    if (e.serial == t->serial && e.piece.net == Q && (e.flags & ~8u) == flags && (!along || (e.flags & 8u)) &&
        std::equal(cut, cut + 4, e.cut))
        return &e.piece;
    e.serial = 0;
    if (!MakePiece(s, i, j, Q, cu, cv, normal, e.piece, along))
        return nullptr;
    e.serial = t->serial;
    e.flags = flags | (along ? 8u : 0u);
    std::copy(cut, cut + 4, e.cut);
    return &e.piece;
}

} // namespace ssi::enclosure
