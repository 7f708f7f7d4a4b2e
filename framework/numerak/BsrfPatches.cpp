// Bezier patches of a NURBS surface per knot-span pair, made on first use.
#include "framework/numerak/Bsrf.h"

#include "framework/numerak/BcrvDetail.h"
#include "framework/numerak/NurbsBasis.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace nb = numerak::nurbs;

struct BSRF_PATCHES {
    // The surface the table serves, with what evaluation reads of it.
    const _nurbs_surface* s;
    double (**P)[4];
    const double* U;
    const double* V;
    int ku, kv, nu, nv;
    // A bilinear net with all weights 1: its weight sum is most often exactly
    // 1, and then the quotients need no division. (Of higher degrees it is 1
    // too seldom to pay for the branch's misses.)
    bool unitWeightSums;
    // One slot per span pair (u span major); null until the patch is made.
    std::atomic<double*>* slot;
    // The patch evaluation for the degrees, one per derivative order.
    void (*ders[3])(const double* patch, int pu, int pv, int d, double u, double v, double (*Aw)[3][4]);
    // BSRF_EvFirstDers for the degrees: span, patch, sums and quotient in one
    // function.
    int (*first)(BSRF_PATCHES* t, double u, double v, double* P, double* Su, double* Sv);
    // BSRF_EvPoint for the degrees, alike.
    int (*point)(BSRF_PATCHES* t, double u, double v, double* P);
    // The spans last found, tried before the search: evaluations come in runs
    // along the surface. Only a hint, so threads may overwrite each other's;
    // on a line of its own, so that its writes do not evict the fields above
    // from other threads' caches.
    alignas(64) std::atomic<int> lastU, lastV;
    // The patch last evaluated, tried before both spans (its header holds its
    // span ends); a hint alike. Never null: kNoPatch before the first.
    std::atomic<const double*> lastPatch;
};

namespace {

constexpr int kMaxDer = 2;
static_assert(sizeof(BSRF_PATCHES::ders) / sizeof(BSRF_PATCHES::ders[0]) == kMaxDer + 1);

// Two doubles in one register; operations act on each lane alone.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(const double* x)
{
    Pair p;
    std::memcpy(&p, x, sizeof p);
    return p;
}
// A patch block: the span ends a, b in u and in v, 1 / (b - a) of both, then
// the ku × kv homogeneous Bezier points, u index major.
constexpr int kHeader = 6;
// The header of no patch: no (u, v) lies inside its span ends.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoPatch[kHeader] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};

// Bezier coefficients M[k][r] of the basis functions N[span - p + r] over the
// span, from their Taylor expansions at both span ends (power to Bernstein
// form: b_k = sum over j <= k of C(k, j) / C(p, j) · c_j): the first half of
// the coefficients from the start, the rest from the end, so that each end's
// coefficient is the basis value there as the recursion gives it.
void SpanToBezier(int span, int p, const double* U, double (*M)[nb::kMaxOrder])
{
    const double a = U[span], b = U[span + 1], h = b - a;
    double Da[nb::kMaxOrder][nb::kMaxOrder], Db[nb::kMaxOrder][nb::kMaxOrder];
    nb::DersBasisFuns(span, a, p, p, U, Da);
    nb::DersBasisFuns(span, b, p, p, U, Db);
    // binom[n][k] = C(n, k).
    double binom[nb::kMaxOrder][nb::kMaxOrder] = {};
    for (int n = 0; n <= p; ++n) {
        binom[n][0] = 1.0;
        for (int k = 1; k <= n; ++k)
            binom[n][k] = binom[n - 1][k - 1] + (k < n ? binom[n - 1][k] : 0.0);
    }
    // Taylor coefficients in the span's own parameter t = (u - a) / h, from the
    // start (ca) and, in s = 1 - t, from the end (cb).
    double ca[nb::kMaxOrder][nb::kMaxOrder], cb[nb::kMaxOrder][nb::kMaxOrder];
    double fa = 1.0, fb = 1.0;
    for (int j = 0; j <= p; ++j) {
        for (int r = 0; r <= p; ++r) {
            ca[j][r] = Da[j][r] * fa;
            cb[j][r] = Db[j][r] * fb;
        }
        fa *= h / (j + 1);
        fb *= -h / (j + 1);
    }
    const int fromStart = p / 2;
    for (int r = 0; r <= p; ++r) {
        for (int k = 0; k <= p; ++k) {
            const bool start = k <= fromStart;
            const int m = start ? k : p - k;
            double sum = 0.0;
            for (int j = 0; j <= m; ++j)
                sum += binom[m][j] / binom[p][j] * (start ? ca[j][r] : cb[j][r]);
            M[k][r] = sum;
        }
    }
}

// The Bezier patch of span pair (su, sv) in a new block; null without memory.
double* MakePatch(const BSRF_PATCHES* t, int su, int sv)
{
    const int pu = t->ku - 1, pv = t->kv - 1;
    auto* block = static_cast<double*>(std::malloc(sizeof(double) * (kHeader + 4 * t->ku * t->kv)));
    if (block == nullptr)
        return nullptr;
    block[0] = t->U[su];
    block[1] = t->U[su + 1];
    block[2] = 1.0 / (block[1] - block[0]);
    block[3] = t->V[sv];
    block[4] = t->V[sv + 1];
    block[5] = 1.0 / (block[4] - block[3]);
    double Mu[nb::kMaxOrder][nb::kMaxOrder], Mv[nb::kMaxOrder][nb::kMaxOrder];
    SpanToBezier(su, pu, t->U, Mu);
    SpanToBezier(sv, pv, t->V, Mv);
    double* Q = block + kHeader;
    // Rows first: R[r][l] = sum over s of Mv[l][s]·P[su - pu + r][sv - pv + s].
    double R[nb::kMaxOrder][nb::kMaxOrder][4];
    for (int r = 0; r <= pu; ++r) {
        const double (*row)[4] = t->P[su - pu + r] + (sv - pv);
        for (int l = 0; l <= pv; ++l)
            for (int e = 0; e < 4; ++e) {
                double sum = 0.0;
                for (int s = 0; s <= pv; ++s)
                    sum += Mv[l][s] * row[s][e];
                R[r][l][e] = sum;
            }
    }
    for (int k = 0; k <= pu; ++k)
        for (int l = 0; l <= pv; ++l)
            for (int e = 0; e < 4; ++e) {
                double sum = 0.0;
                for (int r = 0; r <= pu; ++r)
                    sum += Mu[k][r] * R[r][l][e];
                Q[(k * t->kv + l) * 4 + e] = sum;
            }
    return block;
}

// Bernstein polynomials of degree p and their derivatives up to d (d/du, the
// span's 1 / (b - a) being inv) at u in [a, b]: B[k][i]. Both t and 1 - t are
// measured from their own end, so each is exactly 0 at its end. P and D are
// int or compile-time constants (std::integral_constant), for which the loops
// unroll and the scratch rows shrink to the degree. Always inlined: both
// directions call it, and the calls cost as much as the small degrees' work.
template <class P, class D>
[[gnu::always_inline]] inline void Bernstein(P degree, double u, double a, double b, double inv, D derivatives,
                                             double (*B)[nb::kMaxOrder])
{
    const int p = degree, d = derivatives;
    constexpr int kRow = std::is_same_v<P, int> ? nb::kMaxOrder : static_cast<int>(P{}) + 1;
    const double t = (u - a) * inv, s = (b - u) * inv;
    // The triangle's levels grow in B[0]; levels p - 1 and p - 2 are kept
    // for the derivatives.
    double below1[kRow], below2[kRow];
    if constexpr (std::is_same_v<P, int>) {
        // Only the levels below p are read; cleared so that the compiler,
        // which cannot see that for any p, does not warn.
        for (int k = 0; k < kRow; ++k)
            below1[k] = below2[k] = 0.0;
    }
    double* level = B[0];
    level[0] = 1.0;
#pragma GCC unroll 16
    for (int q = 1; q <= p; ++q) {
        if (d >= 1 && q == p)
#pragma GCC unroll 16
            for (int k = 0; k < q; ++k)
                below1[k] = level[k];
        if (d >= 2 && q == p - 1)
#pragma GCC unroll 16
            for (int k = 0; k < q; ++k)
                below2[k] = level[k];
        level[q] = t * level[q - 1];
#pragma GCC unroll 16
        for (int k = q - 1; k >= 1; --k)
            level[k] = s * level[k] + t * level[k - 1];
        level[0] *= s;
    }
    if (d >= 1) {
        const double f = p * inv;
#pragma GCC unroll 16
        for (int k = 0; k <= p; ++k)
            B[1][k] = f * ((k > 0 ? below1[k - 1] : 0.0) - (k < p ? below1[k] : 0.0));
    }
    if (d >= 2) {
        const double f = p * (p - 1) * inv * inv;
#pragma GCC unroll 16
        for (int k = 0; k <= p; ++k) {
            if (p < 2) {
                B[2][k] = 0.0;
                continue;
            }
            const double lo = k >= 2 ? below2[k - 2] : 0.0;
            const double mid = k >= 1 && k - 1 <= p - 2 ? below2[k - 1] : 0.0;
            const double hi = k <= p - 2 ? below2[k] : 0.0;
            B[2][k] = f * (lo - 2.0 * mid + hi);
        }
    }
}

// Homogeneous partial derivatives Aw[k][l] (k + l <= d) at (u, v) in the
// patch; degrees and d as in Bernstein.
template <class PU, class PV, class D>
[[gnu::always_inline]] inline void PatchDers(const double* patch, PU degreeU, PV degreeV, double u, double v, D derivatives,
               double (*Aw)[kMaxDer + 1][4])
{
    const int pu = degreeU, pv = degreeV, d = derivatives;
    double Bu[kMaxDer + 1][nb::kMaxOrder], Bv[kMaxDer + 1][nb::kMaxOrder];
    Bernstein(degreeU, u, patch[0], patch[1], patch[2], derivatives, Bu);
    Bernstein(degreeV, v, patch[3], patch[4], patch[5], derivatives, Bv);
    const double* Q = patch + kHeader;
    const int rowLength = 4 * (pv + 1);
    // temp[k][l] = sum over i of Bu[k][i]·Q[i][l], each sum in the order of
    // i. The four coordinates go in two lanes of two (each lane rounds as the
    // scalar operation does).
    constexpr int kRowU = std::is_same_v<PU, int> ? nb::kMaxOrder : static_cast<int>(PU{}) + 1;
    Pair wu[kMaxDer + 1][kRowU];
#pragma GCC unroll 3
    for (int k = 0; k <= d; ++k)
#pragma GCC unroll 16
        for (int i = 0; i <= pu; ++i)
            wu[k][i] = Pair{Bu[k][i], Bu[k][i]};
    // Aw[k][m] = sum over l of Bv[m][l]·temp[k][l], in the order of l. Up to
    // first derivatives one lane (x, y, then z, w) and one k after the other,
    // so that a row of temp, its sums and the weights fit in the registers
    // together; the second derivatives' many sums would not, and there both
    // lanes and all k go at once.
    constexpr int kRowV = std::is_same_v<PV, int> ? nb::kMaxOrder : static_cast<int>(PV{}) + 1;
    constexpr bool kAtOnce = !std::is_same_v<D, int> && static_cast<int>(D{}) <= 1;
    if constexpr (kAtOnce) {
#pragma GCC unroll 2
        for (int lane = 0; lane < 2; ++lane)
#pragma GCC unroll 2
            for (int k = 0; k <= d; ++k) {
                // temp[k][l] (here temp[l]) without the scalar sums' start at
                // +0.0: it changes at most the sign of a zero sum, and a
                // zero's sign is lost in acc, which starts at +0.0 and so is
                // never -0.0. Row by row of the net, each sum still in the
                // order of i.
                Pair temp[kRowV];
#pragma GCC unroll 16
                for (int i = 0; i <= pu; ++i)
#pragma GCC unroll 16
                    for (int l = 0; l <= pv; ++l) {
                        const Pair point = LoadPair(Q + i * rowLength + l * 4 + 2 * lane);
                        temp[l] = i == 0 ? wu[k][i] * point : temp[l] + wu[k][i] * point;
                    }
#pragma GCC unroll 2
                for (int m = 0; m + k <= d; ++m) {
                    Pair acc = {}; // +0.0, where the scalar sums started
#pragma GCC unroll 16
                    for (int l = 0; l <= pv; ++l)
                        acc += Pair{Bv[m][l], Bv[m][l]} * temp[l];
                    std::memcpy(Aw[k][m] + 2 * lane, &acc, sizeof acc);
                }
            }
    } else {
        // One column l at a time, both lanes and all k together, so that
        // each point is loaded once.
        Pair temp[kMaxDer + 1][kRowV][2];
#pragma GCC unroll 16
        for (int l = 0; l <= pv; ++l) {
            Pair sum[kMaxDer + 1][2] = {}; // +0.0, where the scalar sums started
#pragma GCC unroll 16
            for (int i = 0; i <= pu; ++i) {
                const double* point = Q + i * rowLength + l * 4;
                const Pair xy = LoadPair(point), zw = LoadPair(point + 2);
#pragma GCC unroll 3
                for (int k = 0; k <= d; ++k) {
                    sum[k][0] += wu[k][i] * xy;
                    sum[k][1] += wu[k][i] * zw;
                }
            }
#pragma GCC unroll 3
            for (int k = 0; k <= d; ++k) {
                temp[k][l][0] = sum[k][0];
                temp[k][l][1] = sum[k][1];
            }
        }
#pragma GCC unroll 3
        for (int k = 0; k <= d; ++k)
#pragma GCC unroll 3
            for (int m = 0; m + k <= d; ++m) {
                Pair acc[2] = {{0.0, 0.0}, {0.0, 0.0}};
#pragma GCC unroll 16
                for (int l = 0; l <= pv; ++l) {
                    const Pair b = {Bv[m][l], Bv[m][l]};
                    acc[0] += b * temp[k][l][0];
                    acc[1] += b * temp[k][l][1];
                }
                std::memcpy(Aw[k][m], acc, sizeof acc);
            }
    }
}

template <int N>
using Degree = std::integral_constant<int, N>;

// PatchDers as a function the table keeps: degrees and d fixed at compile
// time (F), or all three at run time.
using PatchDersFn = void (*)(const double* patch, int pu, int pv, int d, double u, double v,
                             double (*Aw)[kMaxDer + 1][4]);

// The patch sums for degrees fixed at compile time with PatchDers'
// signature: inlined into the table's entries, and the function the table
// keeps for them (FixedPatchDers).
template <class PU, class PV, class D>
struct FixedSums {
    [[gnu::always_inline]] void operator()(const double* patch, int, int, int, double x, double y,
                                           double (*Aw)[kMaxDer + 1][4]) const
    {
        PatchDers(patch, PU{}, PV{}, x, y, D{}, Aw);
    }
};

template <class PU, class PV, class D>
void FixedPatchDers(const double* patch, int, int, int, double u, double v, double (*Aw)[kMaxDer + 1][4])
{
    FixedSums<PU, PV, D>{}(patch, PU{}, PV{}, D{}, u, v, Aw);
}

void AnyPatchDers(const double* patch, int pu, int pv, int d, double u, double v, double (*Aw)[kMaxDer + 1][4])
{
    PatchDers(patch, pu, pv, u, v, d, Aw);
}

// PatchDers' sums one scalar at a time, in the same order: the reference
// the lane form is checked against.
void PlainPatchDers(const double* patch, int pu, int pv, int d, double u, double v, double (*Aw)[kMaxDer + 1][4])
{
    double Bu[kMaxDer + 1][nb::kMaxOrder], Bv[kMaxDer + 1][nb::kMaxOrder];
    Bernstein(pu, u, patch[0], patch[1], patch[2], d, Bu);
    Bernstein(pv, v, patch[3], patch[4], patch[5], d, Bv);
    const double* Q = patch + kHeader;
    double temp[kMaxDer + 1][nb::kMaxOrder][4];
    for (int k = 0; k <= d; ++k)
        for (int l = 0; l <= pv; ++l)
            for (int e = 0; e < 4; ++e) {
                double sum = 0.0;
                for (int i = 0; i <= pu; ++i)
                    sum += Bu[k][i] * Q[(i * (pv + 1) + l) * 4 + e];
                temp[k][l][e] = sum;
            }
    for (int k = 0; k <= d; ++k)
        for (int l = 0; l + k <= d; ++l)
            for (int e = 0; e < 4; ++e) {
                double sum = 0.0;
                for (int r = 0; r <= pv; ++r)
                    sum += Bv[l][r] * temp[k][r][e];
                Aw[k][l][e] = sum;
            }
}

// The evaluation for degrees pu, pv and order d: compile-time degrees for
// the common ones (1 to 3 both ways).
PatchDersFn PatchDersFor(int pu, int pv, int d)
{
    return nb::detail::WithFixedDegrees(pu, pv, [d](auto fixedU, auto fixedV) -> PatchDersFn {
        using U = decltype(fixedU);
        using V = decltype(fixedV);
        if constexpr (std::is_same_v<U, int> || std::is_same_v<V, int>) {
            return AnyPatchDers;
        } else {
            switch (d) {
            case 0:
                return FixedPatchDers<U, V, Degree<0>>;
            case 1:
                return FixedPatchDers<U, V, Degree<1>>;
            default:
                return FixedPatchDers<U, V, Degree<2>>;
            }
        }
    });
}

bool SameSurface(const BSRF_PATCHES* t, const _nurbs_surface* s)
{
    return t->s == s && t->P == s->P && t->U == s->U && t->V == s->V && t->ku == s->ku && t->kv == s->kv &&
           t->nu == s->nu && t->nv == s->nv;
}

// PatchOf for an empty slot: the patch made and stored, or the one another
// thread stored first; null without memory.
[[gnu::noinline]] const double* FillSlot(BSRF_PATCHES* t, std::atomic<double*>& slot, int su, int sv)
{
    double* patch = nullptr;
    double* made = MakePatch(t, su, sv);
    if (made == nullptr)
        return nullptr;
    if (slot.compare_exchange_strong(patch, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    std::free(made); // another thread was first
    return patch;
}

// The patch of span pair (su, sv), made now when it is missing; null without memory.
[[gnu::always_inline]] inline const double* PatchOf(BSRF_PATCHES* t, int su, int sv)
{
    std::atomic<double*>& slot = t->slot[(su - (t->ku - 1)) * (t->nv - t->kv + 1) + (sv - (t->kv - 1))];
    const double* patch = slot.load(std::memory_order_acquire);
    return patch != nullptr ? patch : FillSlot(t, slot, su, sv);
}

bool Fallback(const _nurbs_surface* s, double u, double v, int d, double* P, double* Su, double* Sv, double* Suu,
              double* Suv, double* Svv)
{
    if (d <= 0)
        return BSRF_EvPos(s, u, v, P) == 1;
    if (d == 1)
        return BSRF_Ev1Der(s, u, v, P, Su, Sv) == 1;
    return BSRF_Ev2Der(s, u, v, P, Su, Sv, Suu, Suv, Svv) == 1;
}

inline double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// x clamped to the domain [U[p], U[n]] and FindSpan's answer for it, trying
// the last span first: inside the domain only one span i has U[i] <= x <
// U[i + 1], the one the search finds, so the hint changes nothing. The hint
// is always a span of the domain, so an x inside it needs neither clamping
// nor the finiteness test. -1 for x not finite.
[[gnu::always_inline]] inline int SpanFrom(std::atomic<int>& last, int n, int p, double& x, const double* U)
{
    const int hint = last.load(std::memory_order_relaxed);
    if (U[hint] <= x && x < U[hint + 1])
        return hint;
    if (!std::isfinite(x))
        return -1;
    x = Clamp(x, U[p], U[n]);
    const int span = nb::FindSpan(n, p, x, U);
    last.store(span, std::memory_order_relaxed);
    return span;
}

bool UnitWeights(const _nurbs_surface* s)
{
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            if (s->P[i][j][3] != 1.0)
                return false;
    return true;
}

} // namespace

namespace {

// (u, v) inside the patch's spans [a, b) × [c, d): it lies in no other span
// and needs no clamping, so the spans' search would find that patch.
[[gnu::always_inline]] inline bool InPatch(const double* patch, double u, double v)
{
    return patch[0] <= u && u < patch[1] && patch[3] <= v && v < patch[4];
}

// Served's work once the patch of (u, v) is known: its homogeneous sums by
// sums and the quotient.
template <class D, class Sums>
[[gnu::always_inline]] inline int FromPatch(BSRF_PATCHES* t, const double* patch, double u, double v, D derivatives,
                                            Sums sums, bool plain, double* P, double* Su, double* Sv, double* Suu,
                                            double* Suv, double* Svv)
{
    const int d = derivatives;
    double Aw[kMaxDer + 1][kMaxDer + 1][4];
    sums(patch, t->ku - 1, t->kv - 1, d, u, v, Aw);
    if (!plain && t->unitWeightSums && Aw[0][0][3] == 1.0) {
        if (d <= 1)
            nb::detail::FirstDersOver(Aw, d, nb::detail::OverUnitWeight{}, P, Su, Sv);
        else
            nb::detail::SecondDersOver(Aw, nb::detail::OverUnitWeight{}, P, Su, Sv, Suu, Suv, Svv);
        return 1;
    }
    if (d <= 1)
        return nb::detail::RationalFirstDers(Aw, d, P, Su, Sv) ? 1 : 0;
    return nb::detail::RationalSecondDers(Aw, P, Su, Sv, Suu, Suv, Svv) ? 1 : 0;
}

// BSRF_EvPatches' work once its arguments are checked and the table serves the
// surface: the spans of (u, v), the patch, its homogeneous sums by sums
// (PatchDers' signature) and the quotient, which (plain) divides by every
// weight sum. d is an int or a compile-time constant (std::integral_constant)
// in [0, kMaxDer].
template <class D, class Sums>
[[gnu::always_inline]] inline int Served(BSRF_PATCHES* t, double u, double v, D derivatives, Sums sums, bool plain,
                                         double* P, double* Su, double* Sv, double* Suu, double* Suv, double* Svv)
{
    const int d = derivatives;
    const double* patch = t->lastPatch.load(std::memory_order_acquire);
    if (!InPatch(patch, u, v)) {
        const int su = SpanFrom(t->lastU, t->nu, t->ku - 1, u, t->U);
        const int sv = SpanFrom(t->lastV, t->nv, t->kv - 1, v, t->V);
        if (su < 0 || sv < 0)
            return 0; // u or v not finite: as the evaluators answer, nothing written
        patch = PatchOf(t, su, sv);
        if (patch == nullptr)
            return Fallback(t->s, u, v, d, P, Su, Sv, Suu, Suv, Svv) ? 1 : 0;
        t->lastPatch.store(patch, std::memory_order_release);
    }
    return FromPatch(t, patch, u, v, derivatives, sums, plain, P, Su, Sv, Suu, Suv, Svv);
}

// BSRF_EvPatches, with the table's patch evaluation or (plain) the reference,
// which also divides by every weight sum.
[[gnu::always_inline]] inline int Evaluate(BSRF_PATCHES* t, const _nurbs_surface* s, double u, double v, int d,
                                           bool plain, double* P, double* Su, double* Sv, double* Suu, double* Suv,
                                           double* Svv)
{
    if (P == nullptr || (d >= 1 && (Su == nullptr || Sv == nullptr)) ||
        (d >= 2 && (Suu == nullptr || Suv == nullptr || Svv == nullptr)))
        return 0;
    if (t == nullptr || s == nullptr || !SameSurface(t, s))
        return Fallback(s, u, v, d, P, Su, Sv, Suu, Suv, Svv) ? 1 : 0;
    d = d < 0 ? 0 : (d > kMaxDer ? kMaxDer : d);
    return Served(t, u, v, d, plain ? PlainPatchDers : t->ders[d], plain, P, Su, Sv, Suu, Suv, Svv);
}

// The table's first entry away from the last patch: Served at order 1 with
// the patch sums inlined for degrees fixed at compile time.
template <class PU, class PV>
[[gnu::noinline]] int FixedFirstElsewhere(BSRF_PATCHES* t, double u, double v, double* P, double* Su, double* Sv)
{
    return Served(t, u, v, Degree<1>{}, FixedSums<PU, PV, Degree<1>>{}, false, P, Su, Sv, nullptr, nullptr, nullptr);
}

// The table's first entry for degrees fixed at compile time (both 1 to 3).
// Inside the last patch, the most frequent case, it calls nothing and so
// saves no registers; the spans' search goes out of line.
template <class PU, class PV>
int FixedFirst(BSRF_PATCHES* t, double u, double v, double* P, double* Su, double* Sv)
{
    const double* patch = t->lastPatch.load(std::memory_order_acquire);
    if (!InPatch(patch, u, v))
        return FixedFirstElsewhere<PU, PV>(t, u, v, P, Su, Sv);
    return FromPatch(t, patch, u, v, Degree<1>{}, FixedSums<PU, PV, Degree<1>>{}, false, P, Su, Sv, nullptr,
                     nullptr, nullptr);
}

int AnyFirst(BSRF_PATCHES* t, double u, double v, double* P, double* Su, double* Sv)
{
    return Served(t, u, v, Degree<1>{}, t->ders[1], false, P, Su, Sv, nullptr, nullptr, nullptr);
}

using FirstFn = int (*)(BSRF_PATCHES* t, double u, double v, double* P, double* Su, double* Sv);

// A table entry for the degrees: fixed(U, V) gives the entry for degrees
// fixed at compile time, any serves the others.
template <class Fn, class Fixed>
Fn EntryFor(int pu, int pv, Fn any, Fixed fixed)
{
    return nb::detail::WithFixedDegrees(pu, pv, [&](auto fixedU, auto fixedV) -> Fn {
        using U = decltype(fixedU);
        using V = decltype(fixedV);
        if constexpr (std::is_same_v<U, int> || std::is_same_v<V, int>)
            return any;
        else
            return fixed(fixedU, fixedV);
    });
}

// The table's entry for the point: as FixedFirst, at order 0.
template <class PU, class PV>
[[gnu::noinline]] int FixedPointElsewhere(BSRF_PATCHES* t, double u, double v, double* P)
{
    return Served(t, u, v, Degree<0>{}, FixedSums<PU, PV, Degree<0>>{}, false, P, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
}

template <class PU, class PV>
int FixedPoint(BSRF_PATCHES* t, double u, double v, double* P)
{
    const double* patch = t->lastPatch.load(std::memory_order_acquire);
    if (!InPatch(patch, u, v))
        return FixedPointElsewhere<PU, PV>(t, u, v, P);
    return FromPatch(t, patch, u, v, Degree<0>{}, FixedSums<PU, PV, Degree<0>>{}, false, P, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
}

int AnyPoint(BSRF_PATCHES* t, double u, double v, double* P)
{
    return Served(t, u, v, Degree<0>{}, t->ders[0], false, P, nullptr, nullptr, nullptr, nullptr, nullptr);
}

using PointFn = int (*)(BSRF_PATCHES* t, double u, double v, double* P);

} // namespace

BSRF_PATCHES* BSRF_NewPatches(const _nurbs_surface* s)
{
    if (BSRF_IsValid(s) != 1)
        return nullptr;
    auto* t = new (std::nothrow)
        BSRF_PATCHES{s, s->P, s->U, s->V, s->ku, s->kv, s->nu, s->nv, false, nullptr, {}, nullptr, nullptr, s->ku - 1,
                     s->kv - 1, kNoPatch};
    if (t == nullptr)
        return nullptr;
    t->unitWeightSums = s->ku == 2 && s->kv == 2 && UnitWeights(s);
    for (int d = 0; d <= kMaxDer; ++d)
        t->ders[d] = PatchDersFor(s->ku - 1, s->kv - 1, d);
    t->first = EntryFor<FirstFn>(s->ku - 1, s->kv - 1, AnyFirst,
                                 [](auto u, auto v) -> FirstFn { return FixedFirst<decltype(u), decltype(v)>; });
    t->point = EntryFor<PointFn>(s->ku - 1, s->kv - 1, AnyPoint,
                                 [](auto u, auto v) -> PointFn { return FixedPoint<decltype(u), decltype(v)>; });
    const std::size_t count = static_cast<std::size_t>(s->nu - s->ku + 1) * static_cast<std::size_t>(s->nv - s->kv + 1);
    t->slot = new (std::nothrow) std::atomic<double*>[count]();
    if (t->slot == nullptr) {
        delete t;
        return nullptr;
    }
    return t;
}

void BSRF_FreePatches(BSRF_PATCHES* t)
{
    if (t == nullptr)
        return;
    const std::size_t count = static_cast<std::size_t>(t->nu - t->ku + 1) * static_cast<std::size_t>(t->nv - t->kv + 1);
    for (std::size_t i = 0; i < count; ++i)
        std::free(t->slot[i].load(std::memory_order_acquire));
    delete[] t->slot;
    delete t;
}

int BSRF_EvPatches(BSRF_PATCHES* t, const _nurbs_surface* s, double u, double v, int d, double* P, double* Su,
                   double* Sv, double* Suu, double* Suv, double* Svv)
{
    return Evaluate(t, s, u, v, d, false, P, Su, Sv, Suu, Suv, Svv);
}

int BSRF_EvFirstDers(BSRF_PATCHES* t, double u, double v, double* P, double* Su, double* Sv)
{
    return t->first(t, u, v, P, Su, Sv);
}

int BSRF_EvPoint(BSRF_PATCHES* t, double u, double v, double* P) { return t->point(t, u, v, P); }

int nb::detail::EvPatchesPlain(BSRF_PATCHES* t, const _nurbs_surface* s, double u, double v, int d, double* P,
                               double* Su, double* Sv, double* Suu, double* Suv, double* Svv)
{
    return Evaluate(t, s, u, v, d, true, P, Su, Sv, Suu, Suv, Svv);
}

const double* BSRF_PatchNet(BSRF_PATCHES* t, const _nurbs_surface* s, int su, int sv)
{
    if (t == nullptr || s == nullptr || !SameSurface(t, s) || su < t->ku - 1 || su >= t->nu || sv < t->kv - 1 ||
        sv >= t->nv || !(t->U[su] < t->U[su + 1]) || !(t->V[sv] < t->V[sv + 1]))
        return nullptr;
    const double* patch = PatchOf(t, su, sv);
    return patch == nullptr ? nullptr : patch + kHeader;
}
