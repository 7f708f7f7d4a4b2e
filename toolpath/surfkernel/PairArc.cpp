// One-arc test for a patch pair of a surface/surface intersection.
//
// Let a_u, a_v, b_u, b_v stand for positive multiples of A_u, A_v, B_u, B_v,
// each taken anywhere in its box (the boxes are convex, and hold such a
// multiple at every point of the rectangles), and
//   c1 = [a_v b_u b_v], c2 = -[a_u b_u b_v], c3 = [a_u a_v b_v], c4 = -[a_u a_v b_u]
// (triple products, bounded by interval arithmetic). Call a parameter
// (u, v of A, U, V of B in this order) strict when its c keeps one sign over
// the boxes, free otherwise. Suppose some parameter is strict, and for each
// free one, the pieces have no common point on either edge of its range
// (the enclosure of that edge of one piece misses the other piece's).
// 1. Order. Take two common points A(p) = B(q) and A(p') = B(q'). Along the
//    path from p to p' first in u, then in v (inside the rectangle),
//    A(p') - A(p) = du·a_u + dv·a_v with du = u' - u, dv = v' - v and a_u,
//    a_v from the boxes (an integral of positive multiples of vectors of a
//    convex box is one); alike for B. So du·a_u + dv·a_v - dU·b_u - dV·b_v
//    = 0. A nonzero triple product makes the four vectors span space, and
//    their only dependence is then (c1, c2, c3, c4) up to a factor λ: each
//    of du, dv, -dU, -dV is λ times its c times a positive factor. Either
//    the points are equal (λ = 0), or every strict parameter differs, with
//    the sign of ±c. Any two common points are thus strictly ordered in the
//    strict parameters along the sign pattern of c.
// 2. Transversal. A nonzero triple product of A_u, A_v, B_u, B_v keeps NA × NB
//    from vanishing: the common points form curves without touching points,
//    which go on past any point that is not on the rectangles' edges.
// 3. One arc. Two different connected pieces of the intersection are ordered
//    as wholes (a point lies before or after all of a connected piece, the
//    sets being closed and disjoint). A piece goes on in the ordering's
//    increasing direction until it reaches an edge: not a free parameter's
//    (no common point lies there), so a strict parameter's end in that
//    direction, which a later piece would have to exceed.
// So the common points of the two pieces form one arc, or none. A curve
// traced through one common point of them runs through every common point
// of them, and through any seed refined inside them.
#include "toolpath/surfkernel/PairArc.h"

#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/PatchPairDescent.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Two lanes of doubles: two intervals' ends worked on at once, each lane
// rounding as the scalar operation does.
typedef double Lanes __attribute__((vector_size(16)));
typedef long long LaneBits __attribute__((vector_size(16)));

// std::min and std::max per lane, with their operand order (the first
// operand where the comparison fails, as for NaN).
inline Lanes MinOf(Lanes x, Lanes y) { return y < x ? y : x; }
inline Lanes MaxOf(Lanes x, Lanes y) { return x < y ? y : x; }
inline Lanes Abs(Lanes x)
{
    constexpr long long kMagnitude = 0x7fffffffffffffffll;
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & LaneBits{kMagnitude, kMagnitude});
}

// Products [a]·[b] of two pairs of intervals, one per lane (ends alo, ahi
// and blo, bhi): the least and the largest of the four end products, and
// the larger magnitude of those two.
struct LaneProducts {
    Lanes lo, hi, mag;
};

inline LaneProducts MulLanes(Lanes alo, Lanes ahi, Lanes blo, Lanes bhi)
{
    const Lanes p0 = alo * blo, p1 = alo * bhi, p2 = ahi * blo, p3 = ahi * bhi;
    LaneProducts out;
    out.lo = MinOf(MinOf(p0, p1), MinOf(p2, p3));
    out.hi = MaxOf(MaxOf(p0, p1), MaxOf(p2, p3));
    out.mag = MaxOf(Abs(out.lo), Abs(out.hi));
    return out;
}

// y × z over the boxes (min x, y, z, max x, y, z): each coordinate's
// interval [lo, hi], and the magnitudes of its two products (for the
// rounding).
struct CrossBox {
    double lo[3], hi[3];
    double mag[3];
};

CrossBox CrossOf(const double* y, const double* z)
{
    // Coordinate e is [y_i·z_j] - [y_j·z_i] with i = e + 1, j = e + 2 (mod
    // 3). Coordinates 0 and 1 in two lanes: y_i·z_j, then y_j·z_i.
    const LaneProducts p = MulLanes(Lanes{y[1], y[2]}, Lanes{y[4], y[5]}, Lanes{z[2], z[0]}, Lanes{z[5], z[3]});
    const LaneProducts q = MulLanes(Lanes{y[2], y[0]}, Lanes{y[5], y[3]}, Lanes{z[1], z[2]}, Lanes{z[4], z[5]});
    const Lanes lo = p.lo - q.hi, hi = p.hi - q.lo, mag = p.mag + q.mag;
    // Coordinate 2: lane 0 y_0·z_1, lane 1 y_1·z_0.
    const LaneProducts t = MulLanes(Lanes{y[0], y[1]}, Lanes{y[3], y[4]}, Lanes{z[1], z[0]}, Lanes{z[4], z[3]});
    return {{lo[0], lo[1], t.lo[0] - t.hi[1]}, {hi[0], hi[1], t.hi[0] - t.lo[1]}, {mag[0], mag[1], t.mag[0] + t.mag[1]}};
}

// Whether [x y z] = x · (y × z) keeps one sign over the boxes (yz: y × z):
// its interval, computed with rounding to nearest, clear of 0 by more than
// the rounding of its terms. Two such products at once, one per lane: bit 1
// for x with yz, bit 2 for x2 with yz2.
int KeepSigns(const double* x, const CrossBox& yz, const double* x2, const CrossBox& yz2)
{
    // The terms summed in the order of the coordinates, from 0.
    Lanes lo = {0.0, 0.0}, hi = lo, size = lo;
#pragma GCC unroll 3
    for (int e = 0; e < 3; ++e) {
        const Lanes xlo = {x[e], x2[e]}, xhi = {x[e + 3], x2[e + 3]};
        const LaneProducts t = MulLanes(xlo, xhi, Lanes{yz.lo[e], yz2.lo[e]}, Lanes{yz.hi[e], yz2.hi[e]});
        lo += t.lo;
        hi += t.hi;
        size += MaxOf(Abs(xlo), Abs(xhi)) * Lanes{yz.mag[e], yz2.mag[e]};
    }
    const double k = 16.0 * std::numeric_limits<double>::epsilon();
    const Lanes slack = Lanes{k, k} * size;
    return (lo[0] > slack[0] || hi[0] < -slack[0] ? 1 : 0) | (lo[1] > slack[1] || hi[1] < -slack[1] ? 2 : 0);
}

} // namespace

namespace ssi {

int StrictParameters(const double* SuA, const double* SvA, const double* SuB, const double* SvB)
{
    // c1, c2 (their sign kept or not) share B's Su × Sv; c3, c4 A's Su.
    const CrossBox b = CrossOf(SuB, SvB);
    return KeepSigns(SvA, b, SuA, b) | KeepSigns(SuA, CrossOf(SvA, SvB), SuA, CrossOf(SvA, SuB)) << 2;
}

bool OneArc(const SURFACE* A, const double* rectA, const SURFACE* B, const double* rectB)
{
    PairArcs arcs;
    arcs.Init(A, rectA, B, rectB);
    return arcs.Pieces(rectA, rectB);
}

namespace {

// Patches of both subdivisions are distinct records, so the patch and the
// kind of bounds name an entry.
std::size_t SlotOf(const void* p, bool tight, long slots)
{
    const auto x = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 2 + (tight ? 1 : 0)) *
                   0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(x >> 20) & static_cast<std::size_t>(slots - 1);
}

} // namespace

void PairArcs::Init(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB)
{
    surfaces_[0] = A;
    surfaces_[1] = B;
    std::copy(boxA, boxA + 4, boxes_[0]);
    std::copy(boxB, boxB + 4, boxes_[1]);
}

void PairArcs::Grown(int s, const double* rect, double* out) const
{
    const double* box = boxes_[s];
    for (int k = 0; k < 2; ++k) {
        const double g = kArcGrowth * (rect[k + 2] - rect[k]);
        out[k] = std::max(box[k], rect[k] - g);
        out[k + 2] = std::min(box[k + 2], rect[k + 2] + g);
    }
}

const PairArcs::Kept* PairArcs::Made(const SSI_PATCH* patch, bool tight) const
{
    if (slots_.n == 0)
        return nullptr;
    for (std::size_t at = SlotOf(patch, tight, slots_.n); slots_.at[at] >= 0;
         at = (at + 1) & static_cast<std::size_t>(slots_.n - 1)) {
        const Kept& k = kept_.at[slots_.at[at]];
        if (k.patch == patch && k.tight == tight)
            return &k;
    }
    return nullptr;
}

PairArcs::Kept* PairArcs::Partials(int s, const SSI_PATCH* patch, bool tight, bool* ok)
{
    // Entries in kept_, found through an open table of their places at most
    // half full (-1: empty).
    if (2 * (kept_.n + 1) > slots_.n) {
        const long count = std::max(2 * slots_.n, 256L);
        slots_.n = 0;
        if (!slots_.Grow(count)) {
            *ok = false;
            return nullptr;
        }
        slots_.n = count;
        std::fill(slots_.at, slots_.at + count, -1L);
        for (long i = 0; i < kept_.n; ++i) {
            std::size_t at = SlotOf(kept_.at[i].patch, kept_.at[i].tight, count);
            while (slots_.at[at] >= 0)
                at = (at + 1) & static_cast<std::size_t>(count - 1);
            slots_.at[at] = i;
        }
    }
    std::size_t at = SlotOf(patch, tight, slots_.n);
    for (; slots_.at[at] >= 0; at = (at + 1) & static_cast<std::size_t>(slots_.n - 1)) {
        Kept& k = kept_.at[slots_.at[at]];
        if (k.patch == patch && k.tight == tight)
            return &k;
    }
    Kept* k = kept_.Add();
    if (!k) {
        *ok = false;
        return nullptr;
    }
    slots_.at[at] = kept_.n - 1;
    ++made_[tight ? 1 : 0];
    k->patch = patch;
    double rect[4], grown[4];
    PatchUVBox(patch, rect);
    Grown(s, rect, grown);
    if (tight)
        FillTight(s, *k, grown);
    else
        Fill(s, *k, grown);
    return k;
}

void PairArcs::FillTight(int s, Kept& k, const double* rect) const
{
    // The tight bounds replace the quick ones: these are not made.
    k.known = ESSI_PatchPartials(surfaces_[s], rect, k.Su, k.Sv, 1) != 0;
    k.actual = false;
    k.error = 0.0;
    k.tight = true;
    k.faces = 0;
    std::copy(rect, rect + 4, k.rect);
}

void PairArcs::Fill(int s, Kept& k, const double* rect) const
{
    const int rc = ESSI_PatchPartials(surfaces_[s], rect, k.Su, k.Sv, 0, &k.error);
    k.known = rc != 0;
    k.actual = rc == 2;
    k.tight = false;
    k.faces = 0;
    std::copy(rect, rect + 4, k.rect);
}

PairArcs::Piece& PairArcs::PieceOf(int s, const double* rect)
{
    const int held = std::min(piecesHeld_[s], kPieces);
    for (int i = 0; i < held; ++i)
        if (std::equal(rect, rect + 4, pieces_[s][i].quick.rect))
            return pieces_[s][i];
    // The oldest piece makes room.
    Piece& piece = pieces_[s][piecesHeld_[s]++ % kPieces];
    Fill(s, piece.quick, rect);
    piece.tightMade = false;
    return piece;
}

PairArcs::Kept& PairArcs::TightOf(int s, Piece& piece)
{
    if (!piece.tightMade) {
        FillTight(s, piece.tight, piece.quick.rect);
        piece.tightMade = true;
    }
    return piece.tight;
}

bool PairArcs::Pieces(const double* rectA, const double* rectB)
{
    // The quick bounds first; where they do not show one arc, the tight
    // ones of A, then of B too (the blame is that of the last test made).
    // The quick and the tight bounds of a piece are kept apart, so that a
    // pair's answer does not depend on the pairs before it.
    double grownA[4], grownB[4];
    Grown(0, rectA, grownA);
    Grown(1, rectB, grownB);
    Piece& a = PieceOf(0, grownA);
    Piece& b = PieceOf(1, grownB);
    if (OneArcOf(a.quick, b.quick))
        return true;
    Kept& tightA = TightOf(0, a);
    // As in Patches: every parameter strict by the tight bounds of both
    // holds without the edges.
    if (tightA.known) {
        const Kept& tightB = TightOf(1, b);
        if (tightB.known && StrictParameters(tightA.Su, tightA.Sv, tightB.Su, tightB.Sv) == 15) {
            blame_ = 0;
            return true;
        }
    }
    if (tightA.known && OneArcOf(tightA, b.quick))
        return true;
    Kept& tightB = TightOf(1, b);
    return tightB.known && OneArcOf(tightA, tightB);
}

namespace {

// The box of s over the rectangle rect's part where u runs over [u0, u1]
// and v over [v0, v1], from the point at its centre and the partials' boxes
// (Su, Sv themselves), the evaluations off by at most error: the mean value
// theorem along the path from the centre. false when the evaluation fails.
bool BoxFromCentre(const SURFACE* s, double u0, double u1, double v0, double v1, const double* Su, const double* Sv,
                   double error, double* box)
{
    double P[3];
    if (ESRF_EvalPoint(P, s, 0.5 * (u0 + u1), 0.5 * (v0 + v1)) != 1)
        return false;
    const double eps = std::numeric_limits<double>::epsilon();
    for (int e = 0; e < 3; ++e) {
        const double du = std::max(std::fabs(Su[e]), std::fabs(Su[e + 3])) * 0.5 * (u1 - u0);
        const double dv = std::max(std::fabs(Sv[e]), std::fabs(Sv[e + 3])) * 0.5 * (v1 - v0);
        const double reach = (du + dv + error) * (1.0 + 64.0 * eps) + 4.0 * eps * std::fabs(P[e]);
        box[e] = P[e] - reach;
        box[e + 3] = P[e] + reach;
    }
    return std::isfinite(box[0] + box[1] + box[2] + box[3] + box[4] + box[5]);
}

} // namespace

const PairArcs::Kept* PairArcs::Twin(const Kept& k) const
{
    if (k.actual || k.patch == nullptr || made_[k.tight ? 0 : 1] == 0)
        return nullptr;
    const Kept* twin = Made(k.patch, !k.tight);
    return twin && !twin->actual ? twin : nullptr;
}

const double* PairArcs::Box(int s, Kept& k)
{
    if (!(k.faces & 16)) {
        if (const Kept* twin = Twin(k); twin && (twin->faces & 16)) {
            std::copy(twin->box, twin->box + 6, k.box);
            k.faces |= 16;
            return k.box;
        }
        double grow = 0.0;
        const double* r = k.rect;
        if (!(k.actual ? BoxFromCentre(surfaces_[s], r[0], r[2], r[1], r[3], k.Su, k.Sv, k.error, k.box)
                       : ESSI_PatchEnclosure(surfaces_[s], r, k.box, &grow) == 1))
            return nullptr;
        k.faces |= 16;
    }
    return k.box;
}

const double* PairArcs::Face(int s, Kept& k, int face)
{
    const int bit = 1 << face;
    if (!(k.faces & bit)) {
        if (const Kept* twin = Twin(k); twin && (twin->faces & bit)) {
            std::copy(twin->face[face], twin->face[face] + 6, k.face[face]);
            k.faces |= bit;
            return k.face[face];
        }
        // Edge face of parameter face / 2 (u, v) at its lower (even) or
        // upper end.
        const int dir = face / 2, end = face % 2;
        double line[4];
        std::copy(k.rect, k.rect + 4, line);
        line[dir] = line[dir + 2] = k.rect[dir + 2 * end];
        double grow = 0.0;
        if (!(k.actual ? BoxFromCentre(surfaces_[s], line[0], line[2], line[1], line[3], k.Su, k.Sv, k.error,
                                       k.face[face])
                       : ESSI_PatchEnclosure(surfaces_[s], line, k.face[face], &grow) == 1))
            return nullptr;
        k.faces |= bit;
    }
    return k.face[face];
}

bool PairArcs::OneArcOf(Kept& a, Kept& b, int strict)
{
    blame_ = 0;
    if (!a.known || !b.known)
        return false;
    if (strict < 0)
        strict = StrictParameters(a.Su, a.Sv, b.Su, b.Sv);
    if (strict == 0)
        return false;
    auto apart = [](const double* x, const double* y) {
        return x[0] > y[3] || x[1] > y[4] || x[2] > y[5] || y[0] > x[3] || y[1] > x[4] || y[2] > x[5];
    };
    // Parameters u, v of A, then U, V of B: a free one's edges carry no
    // common point. Every free parameter is looked at, for the blame.
    bool unknown = false;
    for (int p = 0; p < 4; ++p) {
        if (strict & (1 << p))
            continue;
        const int s = p / 2;
        Kept& own = s == 0 ? a : b;
        const double* other = s == 0 ? Box(1, b) : Box(0, a);
        for (int end = 0; end < 2 && other; ++end) {
            const double* face = Face(s, own, 2 * (p % 2) + end);
            if (!face)
                unknown = true;
            else if (!apart(face, other))
                blame_ |= 1 << s;
        }
        unknown = unknown || !other;
    }
    if (unknown)
        blame_ = 0;
    return !unknown && blame_ == 0;
}

bool PairArcs::Patches(const SSI_PATCH* P, const SSI_PATCH* Q, bool* ok)
{
    // As Pieces, with the bounds of each patch kept with the patch. A new
    // entry may move the others (kept_ grows): A's is taken again by its
    // place, entries staying where they are in kept_.
    auto kept = [&](bool tightA, bool tightB, Kept*& a, Kept*& b) {
        a = Partials(0, P, tightA, ok);
        if (!a)
            return false;
        const long at = a - kept_.at;
        b = Partials(1, Q, tightB, ok);
        a = b ? kept_.at + at : nullptr;
        return a && b;
    };
    // StrictParameters of the tight bounds of both, once known (-1 before).
    int tightStrict = -1;
    auto both = [&](bool tightA, bool tightB) {
        Kept *a, *b;
        return kept(tightA, tightB, a, b) && OneArcOf(*a, *b, tightA && tightB ? tightStrict : -1);
    };
    // Where the tight bounds of both make every parameter strict, their test
    // holds without the enclosures of any edge, and so does the answer (any
    // of the three tests holding): the other tests and their edges are not
    // needed. That is looked at first where both were made for other pairs,
    // or where most pairs so far needed the tight bounds (the order of the
    // tests changes what they cost, not the answer).
    auto allStrict = [&](const Kept* a, const Kept* b) {
        if (!(a && b && a->known && b->known))
            return false;
        tightStrict = StrictParameters(a->Su, a->Sv, b->Su, b->Sv);
        return tightStrict == 15;
    };
    Kept *a, *b;
    const bool tightFirst = tightNeeded_ > quickEnough_;
    if (tightFirst ? kept(true, true, a, b) && allStrict(a, b) : allStrict(Made(P, true), Made(Q, true))) {
        blame_ = 0;
        return true;
    }
    if (both(false, false)) {
        ++quickEnough_;
        return true;
    }
    ++tightNeeded_;
    if (!tightFirst && kept(true, true, a, b) && allStrict(a, b)) {
        blame_ = 0;
        return true;
    }
    return both(true, false) || both(true, true);
}

} // namespace ssi
