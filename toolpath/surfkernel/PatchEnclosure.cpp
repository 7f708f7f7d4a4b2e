// Bounds of NURBS, offset and sphere records over a parameter rectangle. For
// NURBS they come from the Bezier nets the evaluation weighs: each knot-span patch the rectangle meets
// is restricted to it (its Bezier points are blossoms of the span's patch, so
// positive weights keep the surface inside their hull), and differences of the
// restricted net bound the derivatives that bound the widening and the normal.
#include "toolpath/surfkernel/PatchEnclosure.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaxOrder = kBcrvMaxOrder;
constexpr double kEps = std::numeric_limits<double>::epsilon();
// The evaluator's unit normal is unit(Su × Sv) only where neither partial is
// shorter than 1e-12 (of the other one when that is longer than 1) and the
// product is at least 1e-20 long; the bound asks for twice that, clear of the
// rounding of both sides.
constexpr double kShortPartial = 2e-12;
constexpr double kShortCross = 2e-20;

struct Range {
    double lo, hi;
};

[[gnu::always_inline]] inline Range Mul(Range a, Range b)
{
    const double p0 = a.lo * b.lo, p1 = a.lo * b.hi, p2 = a.hi * b.lo, p3 = a.hi * b.hi;
    return {std::min(std::min(p0, p1), std::min(p2, p3)), std::max(std::max(p0, p1), std::max(p2, p3))};
}

// Interval box of a 3D vector.
struct VecRange {
    Range e[3];
    // Nearest and farthest distance of its points from the origin.
    double MinNorm() const
    {
        double s = 0.0;
        for (const Range& r : e) {
            const double d = r.lo > 0.0 ? r.lo : (r.hi < 0.0 ? -r.hi : 0.0);
            s += d * d;
        }
        return std::sqrt(s);
    }
    double MaxNorm() const
    {
        double s = 0.0;
        for (const Range& r : e) {
            const double d = std::max(std::fabs(r.lo), std::fabs(r.hi));
            s += d * d;
        }
        return std::sqrt(s);
    }
};

[[gnu::always_inline]] inline VecRange Cross(const VecRange& a, const VecRange& b)
{
    VecRange c;
    for (int e = 0; e < 3; ++e) {
        const int i = (e + 1) % 3, j = (e + 2) % 3;
        const Range p = Mul(a.e[i], b.e[j]), q = Mul(a.e[j], b.e[i]);
        c.e[e] = {p.lo - q.hi, p.hi - q.lo};
    }
    return c;
}

[[gnu::always_inline]] inline VecRange Plus(const VecRange& a, const VecRange& b)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = {a.e[e].lo + b.e[e].lo, a.e[e].hi + b.e[e].hi};
    return c;
}

[[gnu::always_inline]] inline VecRange Minus(const VecRange& a, const VecRange& b)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = {a.e[e].lo - b.e[e].hi, a.e[e].hi - b.e[e].lo};
    return c;
}

[[gnu::always_inline]] inline VecRange Times(Range k, const VecRange& a)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = Mul(k, a.e[e]);
    return c;
}

// a / w for w in the positive range w.
[[gnu::always_inline]] inline VecRange Over(const VecRange& a, Range w)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = {a.e[e].lo / (a.e[e].lo >= 0.0 ? w.hi : w.lo), a.e[e].hi / (a.e[e].hi >= 0.0 ? w.lo : w.hi)};
    return c;
}

[[gnu::always_inline]] inline Range Dot(const VecRange& a, const VecRange& b)
{
    Range s{0.0, 0.0};
    for (int e = 0; e < 3; ++e) {
        const Range m = Mul(a.e[e], b.e[e]);
        s = {s.lo + m.lo, s.hi + m.hi};
    }
    return s;
}

[[gnu::always_inline]] inline void Unite(VecRange& a, const VecRange& b)
{
    for (int e = 0; e < 3; ++e)
        a.e[e] = {std::min(a.e[e].lo, b.e[e].lo), std::max(a.e[e].hi, b.e[e].hi)};
}

// a's box met with b's, where both hold the same quantity; a component that
// would come out empty (the two roundings apart) keeps a's.
void Meet(VecRange& a, const VecRange& b)
{
    for (int e = 0; e < 3; ++e) {
        const Range m{std::max(a.e[e].lo, b.e[e].lo), std::min(a.e[e].hi, b.e[e].hi)};
        if (m.lo <= m.hi)
            a.e[e] = m;
    }
}

VecRange EmptyRange()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {{{inf, -inf}, {inf, -inf}, {inf, -inf}}};
}

// The diagonal of an interval box.
double Spread(const VecRange& a)
{
    double s = 0.0;
    for (const Range& r : a.e)
        s += (r.hi - r.lo) * (r.hi - r.lo);
    return std::sqrt(s);
}

void EmptyBox(double* box)
{
    for (int e = 0; e < 3; ++e) {
        box[e] = std::numeric_limits<double>::infinity();
        box[e + 3] = -std::numeric_limits<double>::infinity();
    }
}

[[gnu::always_inline]] inline void UniteBox(double* box, const double* other)
{
    for (int e = 0; e < 3; ++e) {
        box[e] = std::min(box[e], other[e]);
        box[e + 3] = std::max(box[e + 3], other[e + 3]);
    }
}

double Diagonal(const double* box)
{
    double s = 0.0;
    for (int e = 0; e < 3; ++e)
        s += (box[e + 3] - box[e]) * (box[e + 3] - box[e]);
    return std::sqrt(s);
}

// Bernstein values B[n][i] of every degree n < order at t. The order is an int
// or a compile-time constant, as in BoundPiece below.
template <class O>
void BernsteinTriangle(O order, double t, double (*B)[kMaxOrder])
{
    const int p = static_cast<int>(order) - 1;
    const double s = 1.0 - t;
    B[0][0] = 1.0;
#pragma GCC unroll 16
    for (int n = 1; n <= p; ++n) {
        B[n][n] = t * B[n - 1][n - 1];
#pragma GCC unroll 16
        for (int i = n - 1; i >= 1; --i)
            B[n][i] = s * B[n - 1][i] + t * B[n - 1][i - 1];
        B[n][0] = s * B[n - 1][0];
    }
}

// Rows of the restriction of a Bezier curve of the given order to [a, b]
// within [0, 1]: its k-th Bezier point is the sum of M[k][i]·P[i], the blossom
// at a taken p - k times and b taken k times (p the degree), whose weights
// are products of Bernstein values of lower degrees (all of them >= 0, so no
// cancellation).
template <class O>
void RestrictMatrix(O order, double a, double b, double (*M)[kMaxOrder])
{
    const int p = static_cast<int>(order) - 1;
    double A[kMaxOrder][kMaxOrder], B[kMaxOrder][kMaxOrder];
    BernsteinTriangle(order, a, A);
    BernsteinTriangle(order, b, B);
#pragma GCC unroll 16
    for (int k = 0; k <= p; ++k) {
        const int m = p - k;
#pragma GCC unroll 16
        for (int i = 0; i <= p; ++i) {
            double sum = 0.0;
            for (int j = std::max(0, i - k); j <= std::min(m, i); ++j)
                sum += A[m][j] * B[k][i - j];
            M[k][i] = sum;
        }
    }
}

// The restriction's matrix (RestrictMatrix) of a cut, made on the first
// piece that needs it and then read by every piece of its column or row.
struct CutMatrix {
    bool made = false;
    double M[kMaxOrder][kMaxOrder];
};

// Where one direction of a span patch is cut: the parameter interval [a, b]
// of the restriction (span fractions), its length in the surface's parameter,
// and the rows (or columns) of the restricted net that hold the rectangle's
// points (first, last), whose differences give its partial derivative along
// this direction (pairs (i, i + 1) for i in diffFirst .. diffLast) and whose
// second differences give the second partial (triples from i in diff2First ..
// diff2Last).
// A rectangle that meets the span in one parameter line is restricted from
// that line to the span's end, and only the line's row is used: the partial
// across the line needs its neighbour row. matrix, when set, keeps the
// restriction's matrix for the pieces along the cut.
struct Cut {
    double a, b, length;
    int first, last;         // rows holding the points
    int diffFirst, diffLast;
    int diff2First, diff2Last;
    bool line;
    CutMatrix* matrix = nullptr;
};

[[gnu::always_inline]] inline Cut MakeCut(double x0, double x1, double k0, double k1, int p)
{
    const double h = k1 - k0;
    Cut c{};
    c.a = std::clamp((x0 - k0) / h, 0.0, 1.0);
    c.b = std::clamp((x1 - k0) / h, 0.0, 1.0);
    c.line = !(c.b > c.a);
    if (!c.line) {
        c.first = c.diffFirst = 0;
        c.last = p;
        c.diffLast = p - 1;
    } else if (c.a < 1.0) {
        c.b = 1.0;
        c.first = c.last = c.diffFirst = c.diffLast = 0;
    } else {
        c.a = 0.0;
        c.first = c.last = p;
        c.diffFirst = c.diffLast = p - 1;
    }
    // Degree 1 has no second differences (the range stays empty).
    c.diff2First = c.diffFirst == 0 ? 0 : p - 2;
    c.diff2Last = p < 2 ? -1 : (c.line ? c.diff2First : p - 2);
    c.length = (c.b - c.a) * h;
    return c;
}

// What a restricted net tells: the hull box of its points, the range of its
// weights, bounds of the first and second partials in the net's own
// parameters (d1, d2; u then v) and, when asked, interval boxes holding
// positive multiples of Su and Sv. pointError bounds the rounding of the
// evaluator's points over the span patch.
struct PieceBounds {
    double box[6];
    double wmin, wmax;
    double d1[2], d2[2];
    VecRange along[2];
    double pointError;
    // When asked: interval boxes of the partials f_s, f_t and f_ss, f_st,
    // f_tt in the net's own parameters.
    VecRange first[2], second[3];
};

// One direction of the restriction of a net of homogeneous points:
// out(k, l) = sum over i of M[k][i]·in(i, l), k and i along the cut
// direction (of the given order), l across it (of order `across`); (i, l)
// lies at in[i·inAlong + l·inAcross]. A cut at the span's ends copies.
// Two doubles in one register; operations act on each lane alone.
typedef double Lanes __attribute__((vector_size(16)));

Lanes LoadLanes(const double* p)
{
    Lanes a;
    std::memcpy(&a, p, sizeof a);
    return a;
}

void StoreLanes(double* p, Lanes a) { std::memcpy(p, &a, sizeof a); }

// std::min and std::max in each lane (a where the comparison fails). With
// SSE2 each is one instruction of that meaning, which the compiler does not
// always find by itself.
#if defined(__SSE2__)
Lanes LaneMin(Lanes a, Lanes b) { return _mm_min_pd(b, a); }
Lanes LaneMax(Lanes a, Lanes b) { return _mm_max_pd(b, a); }
#else
Lanes LaneMin(Lanes a, Lanes b) { return b < a ? b : a; }
Lanes LaneMax(Lanes a, Lanes b) { return a < b ? b : a; }
#endif

// Differences (x, y, z, w) of a net, each in two registers (x, y) and (z, w):
// the largest squared point part and weight part, and, when the partials
// are wanted, their ranges.
struct DifferenceNotes {
    double maxSquare = 0.0, maxWeight = 0.0;
    Lanes loXY, hiXY, loZW, hiZW;

    DifferenceNotes()
    {
        const double inf = std::numeric_limits<double>::infinity();
        loXY = loZW = Lanes{inf, inf};
        hiXY = hiZW = Lanes{-inf, -inf};
    }
    void Note(Lanes xy, Lanes zw, bool partials)
    {
        const Lanes sq = xy * xy;
        maxSquare = std::max(maxSquare, sq[0] + sq[1] + zw[0] * zw[0]);
        maxWeight = std::max(maxWeight, std::fabs(zw[1]));
        if (partials)
            Widen(xy, zw);
    }
    // The ranges alone.
    void Widen(Lanes xy, Lanes zw)
    {
        loXY = LaneMin(loXY, xy);
        hiXY = LaneMax(hiXY, xy);
        loZW = LaneMin(loZW, zw);
        hiZW = LaneMax(hiZW, zw);
    }
    VecRange Points() const { return {{{loXY[0], hiXY[0]}, {loXY[1], hiXY[1]}, {loZW[0], hiZW[0]}}}; }
    Range Weights() const { return {loZW[1], hiZW[1]}; }
};

// The sums of RestrictAlong with the matrix M. A cut from the span's start
// (Shape 1) has M[k][i] = 0 for i > k, one to its end (Shape 2) for i < k:
// those terms are left out, which changes no sum (each starts from +0 and
// adds finite products).
template <int Shape, class OA, class OX>
[[gnu::always_inline]] inline void RestrictRows(OA order, OX across, const double (*M)[kMaxOrder], const double* in,
                                                int inAlong, int inAcross, double* out, int outAlong, int outAcross)
{
    const int n = order, m = across;
    // Of a fixed order, row k of M is taken into both lanes once for every l
    // (the stores to out would otherwise make each l read M again).
    constexpr bool fixed = !std::is_same_v<OA, int>;
    constexpr int kept = fixed ? static_cast<int>(OA{}) : 1;
#pragma GCC unroll 16
    for (int k = 0; k < n; ++k) {
        [[maybe_unused]] Lanes f[kept];
        if constexpr (fixed)
#pragma GCC unroll 16
            for (int i = Shape == 2 ? k : 0; i < (Shape == 1 ? k + 1 : n); ++i)
                f[i] = Lanes{M[k][i], M[k][i]};
#pragma GCC unroll 16
        for (int l = 0; l < m; ++l) {
            // x, y and w, z in two pairs of lanes: each lane sums alone, in
            // the order of i.
            Lanes xy = {0.0, 0.0}, zw = {0.0, 0.0};
#pragma GCC unroll 16
            for (int i = Shape == 2 ? k : 0; i < (Shape == 1 ? k + 1 : n); ++i) {
                const double* from = in + i * inAlong + l * inAcross;
                Lanes fi;
                if constexpr (fixed)
                    fi = f[i];
                else
                    fi = Lanes{M[k][i], M[k][i]};
                xy += fi * LoadLanes(from);
                zw += fi * LoadLanes(from + 2);
            }
            double* to = out + k * outAlong + l * outAcross;
            StoreLanes(to, xy);
            StoreLanes(to + 2, zw);
        }
    }
}

template <class OA, class OX>
void RestrictAlong(OA order, OX across, const Cut& cut, const double* in, int inAlong, int inAcross, double* out,
                   int outAlong, int outAcross)
{
    const int n = order, m = across;
    if (cut.a == 0.0 && cut.b == 1.0) {
#pragma GCC unroll 16
        for (int k = 0; k < n; ++k)
#pragma GCC unroll 16
            for (int l = 0; l < m; ++l)
                std::memcpy(out + k * outAlong + l * outAcross, in + k * inAlong + l * inAcross, 4 * sizeof(double));
        return;
    }
    double local[kMaxOrder][kMaxOrder];
    double (*M)[kMaxOrder] = cut.matrix ? cut.matrix->M : local;
    if (cut.matrix == nullptr || !cut.matrix->made)
        RestrictMatrix(order, cut.a, cut.b, M);
    if (cut.matrix)
        cut.matrix->made = true;
    if (cut.a == 0.0)
        RestrictRows<1>(order, across, M, in, inAlong, inAcross, out, outAlong, outAcross);
    else if (cut.b == 1.0)
        RestrictRows<2>(order, across, M, in, inAlong, inAcross, out, outAlong, outAcross);
    else
        RestrictRows<0>(order, across, M, in, inAlong, inAcross, out, outAlong, outAcross);
}

template <int N>
using Order = std::integral_constant<int, N>;

// Which interval boxes of the partials a bound makes: none, those of the
// first partials (PieceBounds::along) alone, or every one.
enum class Partials { None, Along, All };

// Restricts the span patch Q (ku × kv homogeneous points) by the cuts and
// bounds it, with interval boxes of the partials when asked; false for a
// weight that is not positive. The orders are ints or
// compile-time constants (Order<N>), for which the loops unroll and the
// scratch nets shrink to the orders. Full (std::true_type) says that neither
// cut is a line: every row is read, so the row ranges are constants too.
template <class OU, class OV, class Full = std::false_type>
bool BoundPiece(const double* Q, OU orderU, OV orderV, const Cut& cu, const Cut& cv, Partials asked, PieceBounds& out,
                Full = {})
{
    const bool partials = asked != Partials::None, all = asked == Partials::All;
    constexpr int RU = std::is_same_v<OU, int> ? kMaxOrder : static_cast<int>(OU{});
    constexpr int RV = std::is_same_v<OV, int> ? kMaxOrder : static_cast<int>(OV{});
    const int ku = orderU, kv = orderV, pu = ku - 1, pv = kv - 1;
    constexpr bool full = Full::value;
    const int uFirst = full ? 0 : cu.first, uLast = full ? pu : cu.last;
    const int vFirst = full ? 0 : cv.first, vLast = full ? pv : cv.last;
    double maxAbs = 0.0, spanWmax = 0.0, spanWmin = std::numeric_limits<double>::infinity();
#pragma GCC unroll 16
    for (int k = 0; k < ku * kv; ++k) {
        const double* q = Q + 4 * k;
        maxAbs = std::max(maxAbs, std::max(std::max(std::fabs(q[0]), std::fabs(q[1])), std::fabs(q[2])));
        spanWmax = std::max(spanWmax, q[3]);
        spanWmin = std::min(spanWmin, q[3]);
    }
    if (!(spanWmin > 0.0) || !std::isfinite(maxAbs) || !std::isfinite(spanWmax))
        return false;
    // R = Mu · Q · Mvᵀ, u first.
    // R has three rows at least: the compiler cannot tell that degree 1 reads
    // no second differences.
    double T[RU][RV][4], R[std::max(RU, 3)][RV][4];
    RestrictAlong(orderU, orderV, cu, Q, 4 * kv, 4, &T[0][0][0], 4 * RV, 4);
    RestrictAlong(orderV, orderU, cv, &T[0][0][0], 4, 4 * RV, &R[0][0][0], 4, 4 * RV);
    // The weights of every row the bounds read.
    double wmin = std::numeric_limits<double>::infinity(), wmax = 0.0;
    for (int i = 0; i < ku; ++i)
        for (int j = 0; j < kv; ++j) {
            wmin = std::min(wmin, R[i][j][3]);
            wmax = std::max(wmax, R[i][j][3]);
        }
    if (!(wmin > 0.0))
        return false;
    // The points, then their box. A polynomial net's restricted weights are 1
    // but for rounding, which the point error below covers: its points are
    // the net's own and need no division. Points go as (x, y) and (z, w) in
    // two registers; the w lane of the box is not read.
    const bool polynomial = spanWmin == 1.0 && spanWmax == 1.0;
    double P[RU][RV][4];
    if (!polynomial)
#pragma GCC unroll 16
        for (int i = uFirst; i <= uLast; ++i)
#pragma GCC unroll 16
            for (int j = vFirst; j <= vLast; ++j) {
                const double inv = 1.0 / R[i][j][3];
                for (int e = 0; e < 3; ++e)
                    P[i][j][e] = R[i][j][e] * inv;
            }
    auto point = [&](int i, int j) -> const double* { return polynomial ? R[i][j] : P[i][j]; };
    const double inf = std::numeric_limits<double>::infinity();
    Lanes loXY = {inf, inf}, hiXY = {-inf, -inf}, loZ = loXY, hiZ = hiXY;
#pragma GCC unroll 16
    for (int i = uFirst; i <= uLast; ++i)
#pragma GCC unroll 16
        for (int j = vFirst; j <= vLast; ++j) {
            const double* x = point(i, j);
            const Lanes xy = LoadLanes(x), z = {x[2], x[2]};
            loXY = LaneMin(loXY, xy);
            hiXY = LaneMax(hiXY, xy);
            loZ = LaneMin(loZ, z);
            hiZ = LaneMax(hiZ, z);
        }
    out.box[0] = loXY[0];
    out.box[1] = loXY[1];
    out.box[2] = loZ[0];
    out.box[3] = hiXY[0];
    out.box[4] = hiXY[1];
    out.box[5] = hiZ[0];
    // Differences of A - c·w, c the box centre, bound the partials of f - c
    // (f = A / w): f_s = (A_s - w_s (f - c)) / w and
    // f_ss = (A_ss - 2 w_s f_s - w_ss (f - c)) / w, with |f - c| <= radius.
    const Lanes half = {0.5, 0.5};
    const Lanes cXY = half * (loXY + hiXY), cZ = half * (loZ + hiZ);
    const double c[3] = {cXY[0], cXY[1], cZ[0]};
    double radius2 = 0.0;
#pragma GCC unroll 16
    for (int i = uFirst; i <= uLast; ++i)
#pragma GCC unroll 16
        for (int j = vFirst; j <= vLast; ++j) {
            const double* x = point(i, j);
            const Lanes d = LoadLanes(x) - cXY, sq = d * d;
            const double dz = x[2] - c[2];
            radius2 = std::max(radius2, sq[0] + sq[1] + dz * dz);
        }
    // R becomes A - c·w in place (the w lane less 0·w stays w).
    const Lanes cZ0 = {c[2], 0.0};
#pragma GCC unroll 16
    for (int i = 0; i < ku; ++i)
#pragma GCC unroll 16
        for (int j = 0; j < kv; ++j) {
            const Lanes w = {R[i][j][3], R[i][j][3]};
            StoreLanes(R[i][j], LoadLanes(R[i][j]) - cXY * w);
            StoreLanes(R[i][j] + 2, LoadLanes(R[i][j] + 2) - cZ0 * w);
        }
    // |f - c| <= |P - c| + |P - exact point| <= radius + rounding below.
    const double radius = std::sqrt(radius2);
    // The evaluator weighs the span patch's points and weights with Bernstein
    // values and divides: its error grows with the net's size, the point's
    // size and the weight ratio.
    double size = 0.0;
    for (int e = 0; e < 6; ++e)
        size = std::max(size, std::fabs(out.box[e]));
    const double gamma = 8.0 * (pu + pv + 2) * kEps;
    out.pointError = gamma * (maxAbs + size * spanWmax) / std::min(wmin, spanWmin);
    // The restriction's sums of positive multiples and the shift by c·w
    // round the net by a few units of its size.
    const double netRounding = 2.0 * (ku + kv + 4) * kEps;
    const double errorA = netRounding * (maxAbs + size * spanWmax), errorW = netRounding * spanWmax;
    VecRange offset; // f - c
    for (int e = 0; e < 3; ++e)
        offset.e[e] = {out.box[e] - c[e] - out.pointError, out.box[e + 3] - c[e] + out.pointError};
    Range slope[2] = {}; // w_s, w_t (when all)
    // One direction, its index fixed at compile time so that the loops
    // unroll where the orders are fixed.
    auto direction = [&](auto fixedDir) __attribute__((always_inline)) {
        constexpr int dir = decltype(fixedDir)::value;
        const Cut& along = dir == 0 ? cu : cv;
        const Cut& across = dir == 0 ? cv : cu;
        const int p = dir == 0 ? pu : pv;
        const int acrossFirst = full ? 0 : across.first, acrossLast = full ? (dir == 0 ? pv : pu) : across.last;
        const int diffFirst = full ? 0 : along.diffFirst, diffLast = full ? p - 1 : along.diffLast;
        const int diff2First = full ? 0 : along.diff2First;
        const int diff2Last = full ? (p < 2 ? -1 : p - 2) : along.diff2Last; // none below degree 2
        auto at = [&](int i, int j) -> const double* { return dir == 0 ? R[i][j] : R[j][i]; };
        DifferenceNotes first, second;
        const Lanes two = {2.0, 2.0};
#pragma GCC unroll 16
        for (int j = acrossFirst; j <= acrossLast; ++j) {
#pragma GCC unroll 16
            for (int i = diffFirst; i <= diffLast; ++i) {
                const double *a = at(i, j), *b = at(i + 1, j);
                first.Note(LoadLanes(b) - LoadLanes(a), LoadLanes(b + 2) - LoadLanes(a + 2), partials);
            }
#pragma GCC unroll 16
            for (int i = diff2First; p >= 2 && i <= diff2Last; ++i) {
                const double *a = at(i, j), *b = at(i + 1, j), *d = at(i + 2, j);
                second.Note(LoadLanes(d) - two * LoadLanes(b) + LoadLanes(a),
                            LoadLanes(d + 2) - two * LoadLanes(b + 2) + LoadLanes(a + 2), all);
            }
        }
        double d1A = first.maxSquare, d2A = second.maxSquare;
        const double d1w = first.maxWeight, d2w = second.maxWeight;
        VecRange dA = first.Points(), ddA = second.Points();
        Range dw = first.Weights(), ddw = second.Weights();
        if (diff2First > diff2Last) // degree 1: straight along
            ddA = VecRange{}, ddw = Range{};
        d1A = std::sqrt(d1A);
        d2A = std::sqrt(d2A);
        out.d1[dir] = p * (d1A + d1w * radius) / wmin;
        out.d2[dir] = (p * (p - 1) * (d2A + d2w * radius) + 2.0 * p * d1w * out.d1[dir]) / wmin;
        if (!partials)
            return;
        // A_s - w_s (f - c), up to the factor p / w; the rounded differences
        // widened so that they hold the exact ones.
        dw = {dw.lo - errorW, dw.hi + errorW};
        for (int e = 0; e < 3; ++e) {
            const Range m = Mul(dw, offset.e[e]);
            out.along[dir].e[e] = {dA.e[e].lo - errorA - m.hi, dA.e[e].hi + errorA - m.lo};
        }
        if (!all)
            return;
        // f_s = p (A_s - w_s (f - c)) / w, and
        // f_ss = (A_ss - 2 w_s f_s - w_ss (f - c)) / w with A_ss, w_ss from the
        // second differences times p (p - 1).
        const Range weights{wmin, wmax}, pp{double(p * (p - 1)), double(p * (p - 1))};
        out.first[dir] = Over(Times({double(p), double(p)}, out.along[dir]), weights);
        ddw = {ddw.lo - 2.0 * errorW, ddw.hi + 2.0 * errorW};
        for (int e = 0; e < 3; ++e)
            ddA.e[e] = {ddA.e[e].lo - 2.0 * errorA, ddA.e[e].hi + 2.0 * errorA};
        slope[dir] = {p * dw.lo, p * dw.hi};
        out.second[2 * dir] =
            Over(Minus(Minus(Times(pp, ddA), Times({2.0 * slope[dir].lo, 2.0 * slope[dir].hi}, out.first[dir])),
                       Times(Mul(pp, ddw), offset)),
                 weights);
    };
    direction(std::integral_constant<int, 0>{});
    direction(std::integral_constant<int, 1>{});
    // f_st = (A_st - w_s f_t - w_t f_s - w_st (f - c)) / w, A_st and w_st
    // from the mixed differences times pu pv.
    if (all) {
        DifferenceNotes mixed;
        for (int i = full ? 0 : cu.diffFirst; i <= (full ? pu - 1 : cu.diffLast); ++i)
            for (int j = full ? 0 : cv.diffFirst; j <= (full ? pv - 1 : cv.diffLast); ++j)
                mixed.Widen(LoadLanes(R[i + 1][j + 1]) - LoadLanes(R[i + 1][j]) - LoadLanes(R[i][j + 1]) + LoadLanes(R[i][j]),
                            LoadLanes(R[i + 1][j + 1] + 2) - LoadLanes(R[i + 1][j] + 2) - LoadLanes(R[i][j + 1] + 2) +
                                LoadLanes(R[i][j] + 2));
        VecRange dA = mixed.Points();
        Range dw = mixed.Weights();
        dw = {dw.lo - 2.0 * errorW, dw.hi + 2.0 * errorW};
        for (int e = 0; e < 3; ++e)
            dA.e[e] = {dA.e[e].lo - 2.0 * errorA, dA.e[e].hi + 2.0 * errorA};
        const Range k{double(pu * pv), double(pu * pv)};
        out.second[1] = Over(Minus(Minus(Minus(Times(k, dA), Times(slope[0], out.first[1])), Times(slope[1], out.first[0])),
                                   Times(Mul(k, dw), offset)),
                             {wmin, wmax});
    }
    out.wmin = wmin;
    out.wmax = wmax;
    return std::isfinite(out.pointError) && std::isfinite(out.d2[0]) && std::isfinite(out.d2[1]);
}

// BoundPiece with the common orders (2 to 4 both ways) fixed at compile time.
bool BoundPieceOfOrders(const double* Q, int ku, int kv, const Cut& cu, const Cut& cv, Partials partials,
                        PieceBounds& out)
{
    const bool full = !cu.line && !cv.line;
    auto inV = [&](auto fixedU) {
        switch (kv) {
        case 2:
            return full ? BoundPiece(Q, fixedU, Order<2>{}, cu, cv, partials, out, std::true_type{})
                        : BoundPiece(Q, fixedU, Order<2>{}, cu, cv, partials, out);
        case 3:
            return full ? BoundPiece(Q, fixedU, Order<3>{}, cu, cv, partials, out, std::true_type{})
                        : BoundPiece(Q, fixedU, Order<3>{}, cu, cv, partials, out);
        case 4:
            return full ? BoundPiece(Q, fixedU, Order<4>{}, cu, cv, partials, out, std::true_type{})
                        : BoundPiece(Q, fixedU, Order<4>{}, cu, cv, partials, out);
        default:
            return BoundPiece(Q, static_cast<int>(fixedU), kv, cu, cv, partials, out);
        }
    };
    switch (ku) {
    case 2:
        return inV(Order<2>{});
    case 3:
        return inV(Order<3>{});
    case 4:
        return inV(Order<4>{});
    default:
        return BoundPiece(Q, ku, kv, cu, cv, partials, out);
    }
}

// The knot span the evaluator uses at x in [U[p], U[n]]: U[i] <= x < U[i + 1],
// the last non-empty span at the end.
int SpanAt(const double* U, int p, int n, double x)
{
    if (x >= U[n]) {
        int i = n - 1;
        while (i > p && !(U[i] < U[i + 1]))
            --i;
        return i;
    }
    return static_cast<int>(std::upper_bound(U + p + 1, U + n + 1, x) - U) - 1;
}

// SpanAt(U, p, n, x) for x at or after a parameter in span `first`: that span
// while x stays before its end, without a search.
int SpanAfter(const double* U, int p, int n, int first, double x)
{
    return x < U[first + 1] ? first : SpanAt(U, p, n, x);
}

// Whether the knots strictly inside (x0, x1) keep the surface C¹ in this
// direction (multiplicity below the degree); with closed, also a knot at x1,
// which the evaluator takes from the span after it.
bool SmoothInside(const double* U, int p, int first, int last, double x0, double x1, bool closed = false)
{
    for (int i = first + 1; i <= last; ++i) {
        if (!(x0 < U[i] && (U[i] < x1 || (closed && U[i] == x1))) || !(U[i] < U[i + 1]))
            continue;
        int mult = 1;
        while (i - mult >= 0 && U[i - mult] == U[i])
            ++mult;
        if (mult >= p)
            return false;
    }
    return true;
}

// The rectangle clamped into the range [lo, hi] of a direction; false when it
// lies outside (beyond a few units of rounding) or is not a rectangle.
[[gnu::always_inline]] inline bool ClampInto(double lo, double hi, double& x0, double& x1)
{
    if (!(x0 <= x1) || !std::isfinite(x0) || !std::isfinite(x1))
        return false;
    if (lo <= x0 && x1 <= hi)
        return true; // inside: nothing to clamp
    const double slack = 4.0 * kEps * std::max({std::fabs(lo), std::fabs(hi), hi - lo});
    if (x0 < lo - slack || x1 > hi + slack)
        return false;
    x0 = std::clamp(x0, lo, hi);
    x1 = std::clamp(x1, lo, hi);
    return true;
}

// The range of c_e / |c| over the interval box c. It grows with c_e, and
// moves away from 0 as the other components shrink towards 0, so its ends are
// taken at c_e's ends with the others' nearest or farthest squares.
Range UnitRange(const VecRange& c, int e)
{
    double near = 0.0, far = 0.0;
    for (int k = 1; k < 3; ++k) {
        const Range r = c.e[(e + k) % 3];
        const double n = r.lo > 0.0 ? r.lo : (r.hi < 0.0 ? -r.hi : 0.0);
        const double f = std::max(std::fabs(r.lo), std::fabs(r.hi));
        near += n * n;
        far += f * f;
    }
    const Range x = c.e[e];
    return {x.lo / std::sqrt(x.lo * x.lo + (x.lo < 0.0 ? near : far)),
            x.hi / std::sqrt(x.hi * x.hi + (x.hi > 0.0 ? near : far))};
}

// Bounds of the unit normal over a piece, where the evaluator takes it as
// unit(Su × Sv): both partials clear of its vanishing tests and their
// product's interval box away from 0. lu, lv: the net's parameter lengths;
// hu, hv: the span's. False when that cannot be shown. turn bounds the
// evaluator's rounding of the normal.
bool NormalBox(const PieceBounds& b, int pu, int pv, double lu, double lv, double hu, double hv, double* N,
               double& turn)
{
    const VecRange& U = b.along[0];
    const VecRange& V = b.along[1];
    const VecRange C = Cross(U, V);
    const double nearC = C.MinNorm();
    const double lowU = pu * U.MinNorm() / (b.wmax * lu), highU = pu * U.MaxNorm() / (b.wmin * lu);
    const double lowV = pv * V.MinNorm() / (b.wmax * lv), highV = pv * V.MaxNorm() / (b.wmin * lv);
    if (!(nearC > 0.0) || !(lowU >= kShortPartial * std::max(1.0, highV)) ||
        !(lowV >= kShortPartial * std::max(1.0, highU)) || !(pu * pv * nearC / (b.wmax * b.wmax * lu * lv) >= kShortCross))
        return false;
    // The evaluated partials carry about the point error per unit of span
    // parameter; their relative errors turn the normal by at most twice their
    // sum over the sine of the angle between them.
    const double relU = 2.0 * b.pointError / (lowU * hu), relV = 2.0 * b.pointError / (lowV * hv);
    turn = 2.0 * (relU + relV) * U.MaxNorm() * V.MaxNorm() / nearC + 8.0 * kEps;
    for (int e = 0; e < 3; ++e) {
        const Range r = UnitRange(C, e);
        // Its own rounding is a few units (|r| <= 1); a NaN (0 / 0 cannot
        // pass the tests above) would leave the whole [-1, 1].
        N[e] = std::max(-1.0, r.lo - turn - 4.0 * kEps);
        N[e + 3] = std::min(1.0, r.hi + turn + 4.0 * kEps);
    }
    return std::isfinite(turn);
}

// Interval boxes of the unit normal's partials N_u, N_v over a piece (lu, lv
// its parameter lengths) into N, and of the base's f_u, f_v into F, from which
// the offset's are O_u = f_u + d·N_u and alike in v (OffsetPartials):
// N_u = n_u / |n| - n (n·n_u) / |n|³ with n = f_u × f_v and
// n_u = f_uu × f_v + f_u × f_uv (and alike in v), met with
// N_u = (n_u - N (N·n_u)) / |n| over the unit normal's box `unit` (tighter
// where n's length varies much over the piece). A piece swept along v has
// N_v = 0. False where n's box holds 0.
bool NormalPartials(const PieceBounds& b, double lu, double lv, const VecRange& unit, bool sweptV, VecRange* F,
                    VecRange* N)
{
    const VecRange fu = Times({1.0 / lu, 1.0 / lu}, b.first[0]), fv = Times({1.0 / lv, 1.0 / lv}, b.first[1]);
    const VecRange fuu = Times({1.0 / (lu * lu), 1.0 / (lu * lu)}, b.second[0]);
    const VecRange fuv = Times({1.0 / (lu * lv), 1.0 / (lu * lv)}, b.second[1]);
    F[0] = fu;
    F[1] = fv;
    const VecRange n = Cross(fu, fv);
    const double lo = n.MinNorm(), hi = n.MaxNorm();
    if (!(lo > 0.0) || !std::isfinite(hi))
        return false;
    VecRange dn[2];
    dn[0] = Plus(Cross(fuu, fv), Cross(fu, fuv));
    if (sweptV) {
        N[1] = {{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}};
    } else {
        const VecRange fvv = Times({1.0 / (lv * lv), 1.0 / (lv * lv)}, b.second[2]);
        dn[1] = Plus(Cross(fuv, fv), Cross(fu, fvv));
    }
    for (int k = 0; k < (sweptV ? 1 : 2); ++k) {
        N[k] = Minus(Over(dn[k], {lo, hi}), Over(Times(Dot(n, dn[k]), n), {lo * lo * lo, hi * hi * hi}));
        Meet(N[k], Over(Minus(dn[k], Times(Dot(unit, dn[k]), unit)), {lo, hi}));
    }
    return true;
}

// The offset's partials O from NormalPartials' F and N at distance d (O_v =
// f_v along a sweep); false when they are not finite.
bool OffsetPartials(const VecRange* F, const VecRange* N, double d, bool sweptV, VecRange* O)
{
    for (int k = 0; k < 2; ++k)
        O[k] = k == 1 && sweptV ? F[1] : Plus(F[k], Times({d, d}, N[k]));
    return std::isfinite(Spread(O[0]) + Spread(O[1]));
}

// Whether a + b equals c + d exactly: rounded sums and their rounding errors
// (two-sum) both agree.
bool SameSum(double a, double b, double c, double d)
{
    const double s = a + b, t = c + d;
    const double bs = s - a, bt = t - c;
    const double es = (a - (s - bs)) + (b - bs), et = (c - (t - bt)) + (d - bt);
    return s == t && es == et;
}

// Whether a span patch of order 2 in v is swept along one vector: equal
// weights and Q(i,1) + Q(0,0) = Q(0,1) + Q(i,0) exactly for every row i, so
// that the patch is c(u) + v·D and its normal constant along v. Of order 2 in
// u too it is a parallelogram: affine, its normal constant (the offset over it
// is the patch moved by d times the normal).
bool SweptAlongV(const double* Q, int ku, int kv)
{
    if (kv != 2)
        return false;
    for (int i = 0; i < 2 * ku; ++i)
        if (Q[4 * i + 3] != Q[3])
            return false;
    for (int i = 1; i < ku; ++i)
        for (int e = 0; e < 3; ++e)
            if (!SameSum(Q[8 * i + 4 + e], Q[e], Q[4 + e], Q[8 * i + e]))
                return false;
    return true;
}

// The partials of a parallelogram span patch Q straight from its edges (hu,
// hv the span's lengths): along holds Q10 - Q00 and Q01 - Q00, first the
// partials in the surface's parameters, each rounded outwards; the weights are
// the net's one weight.
void FlatPartials(const double* Q, double hu, double hv, PieceBounds& b)
{
    const double w = Q[3], h[2] = {hu, hv};
    for (int k = 0; k < 2; ++k) {
        const double* to = Q + (k == 0 ? 8 : 4);
        for (int e = 0; e < 3; ++e) {
            // A difference is off by half a unit, the divisions (and h's own
            // difference) by a few more.
            const double a = to[e] - Q[e], f = a / w / h[k];
            b.along[k].e[e] = {a - kEps * std::fabs(a), a + kEps * std::fabs(a)};
            const double r = 4.0 * kEps * std::fabs(f) + std::numeric_limits<double>::min();
            b.first[k].e[e] = {f - r, f + r};
        }
    }
    b.wmin = b.wmax = w;
}

// What an offset needs of a piece's unit normal, whatever the distance: a box
// of it (any unit vector where none can be shown, normal false), the rounding
// turn of the evaluator's, and where bounded, the boxes F of the base's
// partials and N of the normal's (N zero over a parallelogram, whose
// partials come straight from its edges).
struct PieceNormal {
    bool normal, bounded, flat, swept;
    double N[6], turn;
    VecRange F[2], dN[2];
};

// PieceNormal of the span patch Q of a piece with bounds b (lengths of the cuts
// in cu, cv; of the span in hu, hv); a parallelogram's b takes its flat
// partials.
void NormalOfPiece(const double* Q, int pu, int pv, const Cut& cu, const Cut& cv, double hu, double hv, bool swept,
                   bool parallelogram, PieceBounds& b, PieceNormal& out)
{
    out.turn = 0.0;
    out.flat = parallelogram;
    out.swept = swept;
    if (parallelogram)
        FlatPartials(Q, hu, hv, b);
    // The flat partials are in the span's parameters.
    out.normal = parallelogram ? NormalBox(b, 1, 1, hu, hv, hu, hv, out.N, out.turn)
                               : NormalBox(b, pu, pv, cu.length, cv.length, hu, hv, out.N, out.turn);
    out.bounded = out.normal && parallelogram;
    if (out.bounded) {
        // A constant normal: N_u = N_v = 0, and O's partials are f's.
        for (int k = 0; k < 2; ++k) {
            out.F[k] = b.first[k];
            out.dN[k] = {{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}};
        }
    } else if (out.normal) {
        const VecRange unit = {{{out.N[0], out.N[3]}, {out.N[1], out.N[4]}, {out.N[2], out.N[5]}}};
        out.bounded = NormalPartials(b, cu.length, cv.length, unit, swept, out.F, out.dN);
    }
    if (!out.normal)
        for (int e = 0; e < 3; ++e) {
            // Any unit vector: the evaluator's normal is one wherever
            // it takes it from (a pole's, or one a step away).
            out.N[e] = -1.0;
            out.N[e + 3] = 1.0;
        }
}

// The bounds of a piece as the table or the memo keeps them: the net they were
// made from, whether it is swept along v (SweptAlongV), the bounds (with the
// partials' boxes where asked) and what an offset needs of its normal.
struct KeptPiece {
    const double* net;
    bool swept;
    PieceBounds b;
    PieceNormal normal;
};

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

// The bounds of piece (i, j) of s (span patch Q, cut by cu and cv; with the
// normal, or the first partials' boxes, where asked, as MakePiece). A whole
// span patch's come from the record's table, made and kept there on first use
// (with both); a cut one's from this thread's memo, made there when missing.
// Without a table for s or without memory they are made into scratch. Null
// when the net has none.
const KeptPiece* PieceAt(ESSI_PIECES* t, const _nurbs_surface* s, int i, int j, const double* Q, const Cut& cu,
                         const Cut& cv, bool normal, KeptPiece& scratch, bool along = false)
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

// Bounds of a NURBS record over uv; with an offset record of it (distance d)
// also of the unit normal, and then box and grow are the offset's.
// A rectangle clamped into a surface's knot range and the spans it meets.
struct RectSpans {
    double u0, u1, v0, v1;
    int su0, su1, sv0, sv1;
};

// false when uv is no rectangle inside the range (ClampInto).
bool SpansOf(const _nurbs_surface* s, const double* uv, RectSpans& r)
{
    const int pu = s->ku - 1, pv = s->kv - 1;
    r.u0 = uv[0], r.u1 = uv[2], r.v0 = uv[1], r.v1 = uv[3];
    if (!ClampInto(s->U[pu], s->U[s->nu], r.u0, r.u1) || !ClampInto(s->V[pv], s->V[s->nv], r.v0, r.v1))
        return false;
    r.su0 = SpanAt(s->U, pu, s->nu, r.u0);
    r.su1 = SpanAfter(s->U, pu, s->nu, r.su0, r.u1);
    r.sv0 = SpanAt(s->V, pv, s->nv, r.v0);
    r.sv1 = SpanAfter(s->V, pv, s->nv, r.sv0, r.v1);
    return true;
}

// The bounds of the partials the enclosure of a plain NURBS record takes the
// widening from, for ESSI_PatchStray.
struct Slopes {
    double du, dv, duu, dvv, error;
    bool smoothU, smoothV;
};

bool NurbsEnclosure(const ESRF_NURBS* n, const double* uv, const ESRF_OFFSET* offset, double* box, double* grow,
                    Slopes* slopes = nullptr)
{
    const double d = offset ? offset->d : 0.0;
    const _nurbs_surface* s = n->surface;
    if (s == nullptr || n->patches == nullptr || s->ku > kMaxOrder || s->kv > kMaxOrder)
        return false;
    const int pu = s->ku - 1, pv = s->kv - 1;
    RectSpans r;
    if (!SpansOf(s, uv, r))
        return false;
    const double u0 = r.u0, u1 = r.u1, v0 = r.v0, v1 = r.v1;
    const int su0 = r.su0, su1 = r.su1, sv0 = r.sv0, sv1 = r.sv1;
    double hull[6], normals[6], offsetHull[6];
    EmptyBox(hull);
    double error = 0.0, du = 0.0, dv = 0.0, duu = 0.0, dvv = 0.0;
    // The offset's partials over all pieces, while every piece has them,
    // and the largest rounding of the normal. Only an offset reads these.
    VecRange offsetPartials[2], normalPartials[2];
    if (offset) {
        EmptyBox(normals);
        EmptyBox(offsetHull);
        for (int k = 0; k < 2; ++k)
            offsetPartials[k] = normalPartials[k] = EmptyRange();
    }
    bool partials = true;
    // Over parallelograms only, the pieces' hulls moved by d times the
    // normal's box are as tight as the partials make them.
    bool flat = true;
    double turns = 0.0;
    KeptPiece scratch;
    // Rows inside the rectangle are whole spans; the first and last may be
    // cut, and each of their cuts' matrices serves every column (the cuts
    // of a column every row).
    CutMatrix firstRows, lastRows, columnRows;
    auto cutOfRow = [&](int j) {
        Cut c = MakeCut(std::max(v0, s->V[j]), std::min(v1, s->V[j + 1]), s->V[j], s->V[j + 1], pv);
        c.matrix = j == sv0 ? &firstRows : &lastRows;
        return c;
    };
    // One row: the last is the first (and never read).
    const Cut firstV = cutOfRow(sv0), lastV = sv1 == sv0 ? firstV : cutOfRow(sv1);
    for (int i = su0; i <= su1; ++i) {
        if (!(s->U[i] < s->U[i + 1]))
            continue;
        Cut cu = MakeCut(std::max(u0, s->U[i]), std::min(u1, s->U[i + 1]), s->U[i], s->U[i + 1], pu);
        columnRows.made = false;
        cu.matrix = &columnRows;
        for (int j = sv0; j <= sv1; ++j) {
            if (!(s->V[j] < s->V[j + 1]))
                continue;
            const Cut cv = j == sv0   ? firstV
                           : j == sv1 ? lastV
                                      : MakeCut(std::max(v0, s->V[j]), std::min(v1, s->V[j + 1]), s->V[j], s->V[j + 1], pv);
            const double* Q = BSRF_PatchNet(n->patches, s, i, j);
            if (Q == nullptr)
                return false;
            const KeptPiece* piece = PieceAt(n->pieces, s, i, j, Q, cu, cv, offset != nullptr, scratch);
            if (piece == nullptr)
                return false;
            const PieceBounds& b = piece->b;
            UniteBox(hull, b.box);
            // Partials in the surface's parameters.
            const double fu = b.d1[0] / cu.length, fv = b.d1[1] / cv.length;
            // The evaluator's span fraction is off by a few units of rounding,
            // and a parameter just past the rectangle by one.
            const double spread = 4.0 * kEps *
                                  ((s->U[i + 1] - s->U[i] + std::fabs(u0) + std::fabs(u1)) * fu +
                                   (s->V[j + 1] - s->V[j] + std::fabs(v0) + std::fabs(v1)) * fv);
            const double pieceError = b.pointError + spread;
            error = std::max(error, pieceError);
            // A span met in one line adds no points of its own (the surface
            // is continuous), so it leaves the widening alone.
            if (!cu.line) {
                du = std::max(du, fu);
                duu = std::max(duu, b.d2[0] / (cu.length * cu.length));
            }
            if (!cv.line) {
                dv = std::max(dv, fv);
                dvv = std::max(dvv, b.d2[1] / (cv.length * cv.length));
            }
            if (!offset)
                continue;
            const PieceNormal& pn = piece->normal;
            const double* N = pn.N;
            flat = flat && pn.flat;
            VecRange O[2];
            bool bounded = pn.bounded;
            if (bounded && pn.flat) {
                O[0] = pn.F[0];
                O[1] = pn.F[1];
            } else if (bounded) {
                bounded = OffsetPartials(pn.F, pn.dN, d, pn.swept, O);
            }
            if (bounded) {
                for (int k = 0; k < 2; ++k) {
                    Unite(offsetPartials[k], O[k]);
                    Unite(normalPartials[k], pn.dN[k]);
                }
                turns = std::max(turns, pn.turn);
            } else {
                partials = false;
            }
            UniteBox(normals, N);
            double P[6];
            double size = std::fabs(d);
            for (int e = 0; e < 6; ++e)
                size = std::max(size, std::fabs(b.box[e]) + std::fabs(d));
            // B + d·N is rounded once more.
            const double slack = pieceError + 4.0 * kEps * size;
            for (int e = 0; e < 3; ++e) {
                P[e] = b.box[e] + (d >= 0.0 ? d * N[e] : d * N[e + 3]) - slack;
                P[e + 3] = b.box[e + 3] + (d >= 0.0 ? d * N[e + 3] : d * N[e]) + slack;
            }
            UniteBox(offsetHull, P);
        }
    }
    if (!(hull[0] <= hull[3]))
        return false;
    // |centre - mean of corners| of a sub-rectangle of sides a, b: at most
    // a·|Su|/2 + b·|Sv|/2 (halves along each side), and where the surface is C¹
    // across it at most a²·|Suu|/8 + b²·|Svv|/8 (linear interpolation in u,
    // then in v, of a function whose derivative is absolutely continuous).
    const double W = u1 - u0, H = v1 - v0;
    double termU = 0.5 * W * du, termV = 0.5 * H * dv;
    const bool smoothU = SmoothInside(s->U, pu, su0, su1, u0, u1), smoothV = SmoothInside(s->V, pv, sv0, sv1, v0, v1);
    if (smoothU)
        termU = std::min(termU, 0.125 * W * W * duu);
    if (smoothV)
        termV = std::min(termV, 0.125 * H * H * dvv);
    for (int e = 0; e < 3; ++e) {
        box[e] = hull[e] - error;
        box[e + 3] = hull[e + 3] + error;
    }
    // Centre and corners lie in the box, so the diagonal bounds their gap.
    double g = std::min(2.0 * (termU + termV) + 4.0 * error, 2.0 * Diagonal(box));
    const double baseGrow = g;
    if (offset) {
        // The offset's centre and mean of corners differ from the base's by
        // d times the gap between a unit normal and a mean of unit normals,
        // all inside the normal box.
        g = std::min(g + 2.0 * std::fabs(d) * std::min(Diagonal(normals), 2.0) + 4.0 * kEps * std::fabs(d),
                     2.0 * Diagonal(offsetHull));
        for (int e = 0; e < 6; ++e)
            box[e] = offsetHull[e];
        // Where the offset is C¹ over the rectangle (a crease at its far end
        // would put a step in it there): its points lie within
        // the partials' bounds times the half sides of the centre's point (mean
        // value theorem, the evaluations off by at most slack each), and the
        // widening of a sub-rectangle of sides a, b is at most
        // (a·diam O_u + b·diam O_v) / 4 (each half of a side against the
        // other), both tight as the rectangle shrinks.
        // Over parallelograms the moved hulls are already that tight, and
        // the centre's point is not needed.
        double C[3];
        if (partials && SmoothInside(s->U, pu, su0, su1, u0, u1, true) && SmoothInside(s->V, pv, sv0, sv1, v0, v1, true) &&
            (flat || ESRF_EvalPoint(C, &offset->h, 0.5 * (u0 + u1), 0.5 * (v0 + v1)) == 1)) {
            double size = std::fabs(d);
            for (int e = 0; e < 6; ++e)
                size = std::max(size, std::fabs(hull[e]) + std::fabs(d));
            const double slack = error + std::fabs(d) * turns + 4.0 * kEps * size;
            if (!flat) {
                double near[6];
                for (int e = 0; e < 3; ++e) {
                    const Range ou = offsetPartials[0].e[e], ov = offsetPartials[1].e[e];
                    const double reach = (0.5 * W * std::max(std::fabs(ou.lo), std::fabs(ou.hi)) +
                                          0.5 * H * std::max(std::fabs(ov.lo), std::fabs(ov.hi))) *
                                             (1.0 + 64.0 * kEps) +
                                         2.0 * slack;
                    near[e] = std::max(box[e], C[e] - reach);
                    near[e + 3] = std::min(box[e + 3], C[e] + reach);
                }
                if (near[0] <= near[3] && near[1] <= near[4] && near[2] <= near[5])
                    std::copy(near, near + 6, box);
            }
            // Either for the offset as a whole, or the base's bound plus d
            // times the normal's.
            const double whole = 0.5 * (W * Spread(offsetPartials[0]) + H * Spread(offsetPartials[1]));
            const double normal = 0.5 * (W * Spread(normalPartials[0]) + H * Spread(normalPartials[1]));
            g = std::min({g, whole + 4.0 * slack, baseGrow + std::fabs(d) * normal + 4.0 * slack});
        }
    }
    *grow = g * (1.0 + 8.0 * kEps);
    for (int e = 0; e < 6; ++e)
        if (!std::isfinite(box[e]))
            return false;
    if (slopes)
        *slopes = Slopes{du, dv, duu, dvv, error, smoothU, smoothV};
    return std::isfinite(*grow);
}

// Adds to *error what the evaluator's span fraction, off by a few units of
// rounding (and a parameter just past the rectangle by one), moves a point
// (as NurbsEnclosure does); false when it is not finite.
bool AddSpread(const RectSpans& r, double hu, double hv, const VecRange* along, double* error)
{
    const double fu = along[0].MaxNorm(), fv = along[1].MaxNorm();
    *error += 4.0 * kEps *
              ((hu + std::fabs(r.u0) + std::fabs(r.u1)) * fu + (hv + std::fabs(r.v0) + std::fabs(r.v1)) * fv);
    return std::isfinite(*error);
}

// The partials over a rectangle inside one knot span from those at its
// centre and the bounds of the second partials over the whole span (kept
// with the record): Su(p) = Su(c) + the integral of Suu du + Suv dv from c
// to p (smooth inside a span). The evaluated partials are off by at most
// about the point error per unit of span parameter (as NormalBox takes
// them), widened here to four times that. A parallelogram span's partials
// are constant: its own. False where the span has no bounds.
bool TaylorPartials(const ESRF_NURBS* n, const RectSpans& r, KeptPiece& scratch, VecRange* along, double* error)
{
    const _nurbs_surface* s = n->surface;
    const int i = r.su0, j = r.sv0;
    const double hu = s->U[i + 1] - s->U[i], hv = s->V[j + 1] - s->V[j];
    if (!(hu > 0.0) || !(hv > 0.0))
        return false;
    const double* Q = BSRF_PatchNet(n->patches, s, i, j);
    if (Q == nullptr)
        return false;
    const Cut cu = MakeCut(s->U[i], s->U[i + 1], s->U[i], s->U[i + 1], s->ku - 1);
    const Cut cv = MakeCut(s->V[j], s->V[j + 1], s->V[j], s->V[j + 1], s->kv - 1);
    const KeptPiece* piece = PieceAt(n->pieces, s, i, j, Q, cu, cv, true, scratch);
    if (piece == nullptr)
        return false;
    const PieceBounds& b = piece->b;
    *error = b.pointError;
    if (piece->normal.flat) {
        // Constant: the flat partials in the surface's parameters.
        along[0] = b.first[0];
        along[1] = b.first[1];
        return AddSpread(r, hu, hv, along, error);
    }
    double P[3], S[2][3];
    const double W = r.u1 - r.u0, H = r.v1 - r.v0;
    if (ESRF_EvalDeriv1(&n->h, 0.5 * (r.u0 + r.u1), 0.5 * (r.v0 + r.v1), P, S[0], S[1]) != 1)
        return false;
    // Largest magnitudes of the second partials in the surface's parameters.
    auto most = [](const Range& x, double scale) { return std::max(std::fabs(x.lo), std::fabs(x.hi)) * scale; };
    const double h[2] = {hu, hv};
    for (int k = 0; k < 2; ++k)
        for (int e = 0; e < 3; ++e) {
            // Along k: the second partial along k over half the side along
            // k, the mixed one over half the other side.
            const double own = most(b.second[2 * k].e[e], 1.0 / (h[k] * h[k])) * 0.5 * (k == 0 ? W : H);
            const double mixed = most(b.second[1].e[e], 1.0 / (hu * hv)) * 0.5 * (k == 0 ? H : W);
            const double rounding = 4.0 * b.pointError / h[k] + 8.0 * kEps * std::fabs(S[k][e]);
            const double reach = (own + mixed + rounding) * (1.0 + 64.0 * kEps);
            if (!std::isfinite(reach) || !std::isfinite(S[k][e]))
                return false;
            along[k].e[e] = {S[k][e] - reach, S[k][e] + reach};
        }
    return AddSpread(r, hu, hv, along, error);
}

// Interval boxes holding a positive multiple of Su and of Sv at every point
// of a NURBS record over uv: unless tight, from the centre (TaylorPartials,
// *actual then set: the partials themselves) where uv lies in one span; else
// the hull of the pieces' boxes (each piece's are positive multiples of the
// partials in the span's own parameters, which grow with u and v).
bool NurbsPartials(const ESRF_NURBS* n, const double* uv, bool tight, VecRange* along, double* error, bool* actual)
{
    const _nurbs_surface* s = n->surface;
    if (s == nullptr || n->patches == nullptr || s->ku > kMaxOrder || s->kv > kMaxOrder)
        return false;
    RectSpans r;
    if (!SpansOf(s, uv, r))
        return false;
    const int pu = s->ku - 1, pv = s->kv - 1;
    const double u0 = r.u0, u1 = r.u1, v0 = r.v0, v1 = r.v1;
    along[0] = along[1] = EmptyRange();
    KeptPiece scratch;
    *error = 0.0;
    *actual = !tight && r.su0 == r.su1 && r.sv0 == r.sv1 && u0 < u1 && v0 < v1 &&
              TaylorPartials(n, r, scratch, along, error);
    if (*actual)
        return true;
    *error = 0.0;
    along[0] = along[1] = EmptyRange();
    for (int i = r.su0; i <= r.su1; ++i) {
        if (!(s->U[i] < s->U[i + 1]))
            continue;
        const Cut cu = MakeCut(std::max(u0, s->U[i]), std::min(u1, s->U[i + 1]), s->U[i], s->U[i + 1], pu);
        for (int j = r.sv0; j <= r.sv1; ++j) {
            if (!(s->V[j] < s->V[j + 1]))
                continue;
            const Cut cv = MakeCut(std::max(v0, s->V[j]), std::min(v1, s->V[j + 1]), s->V[j], s->V[j + 1], pv);
            const double* Q = BSRF_PatchNet(n->patches, s, i, j);
            if (Q == nullptr)
                return false;
            // A whole span's bounds are kept with the record (with the
            // partials); a cut one's are made with the first partials' boxes
            // and kept in the memo, where an enclosure over the same
            // rectangle finds them.
            const bool whole = !cu.line && !cv.line && cu.a == 0.0 && cu.b == 1.0 && cv.a == 0.0 && cv.b == 1.0;
            const KeptPiece* piece = PieceAt(n->pieces, s, i, j, Q, cu, cv, whole, scratch, !whole);
            if (piece == nullptr)
                return false;
            for (int k = 0; k < 2; ++k)
                Unite(along[k], piece->b.along[k]);
        }
    }
    for (int k = 0; k < 2; ++k)
        for (const Range& x : along[k].e)
            if (!std::isfinite(x.lo) || !std::isfinite(x.hi) || !(x.lo <= x.hi))
                return false;
    return true;
}

// The range of cos (shift 0) or sin (shift pi/2: sin x = cos(x - pi/2)) over
// [a, b]: the ends, and ±1 where a multiple of pi (shifted) lies inside.
Range TrigRange(double a, double b, bool sine)
{
    const double pi = 3.14159265358979323846, shift = sine ? 0.5 * pi : 0.0;
    const double fa = sine ? std::sin(a) : std::cos(a), fb = sine ? std::sin(b) : std::cos(b);
    Range r{std::min(fa, fb), std::max(fa, fb)};
    // Multiples k·pi + shift inside [a, b]: even k a maximum, odd k a minimum.
    const double k0 = std::ceil((a - shift) / pi), k1 = std::floor((b - shift) / pi);
    if (k1 - k0 >= 1.0)
        return {-1.0, 1.0};
    if (k1 == k0) {
        if (std::fmod(std::fabs(k0), 2.0) == 0.0)
            r.hi = 1.0;
        else
            r.lo = -1.0;
    }
    // The library's sine and cosine are within a unit of rounding.
    return {std::max(-1.0, r.lo - 2.0 * kEps), std::min(1.0, r.hi + 2.0 * kEps)};
}

// S(u, v) = O + r (cos v (cos u X + sin u Y) + sin v Z): interval values of
// the point and its partials (which the mean value theorem turns into a box
// about the centre's point), the ball's box, and the widening from
// |Suu| = r |cos v| |radial| and |Svv| <= r |sin v Z + cos v radial| (the
// sphere is smooth in u and v everywhere).
bool SphereEnclosure(const ESRF_SPHERE* sp, const double* uv, double* box, double* grow)
{
    const double u0 = uv[0], v0 = uv[1], u1 = uv[2], v1 = uv[3], r = std::fabs(sp->r);
    if (!(u0 <= u1) || !(v0 <= v1) || !std::isfinite(u1 - u0) || !std::isfinite(v1 - v0) || !std::isfinite(r))
        return false;
    const _rect_fm3d& f = sp->frame;
    const Range cu = TrigRange(u0, u1, false), su = TrigRange(u0, u1, true);
    const Range cv = TrigRange(v0, v1, false), sv = TrigRange(v0, v1, true);
    VecRange radial, east, partialU, partialV, point;
    double size = 0.0;
    for (int e = 0; e < 3; ++e) {
        const Range x{f.X[e], f.X[e]}, y{f.Y[e], f.Y[e]}, z{f.Z[e], f.Z[e]};
        const Range a = Mul(cu, x), b = Mul(su, y), c = Mul(su, x), d = Mul(cu, y);
        radial.e[e] = {a.lo + b.lo, a.hi + b.hi};
        east.e[e] = {d.lo - c.hi, d.hi - c.lo};
        const Range p = Mul(cv, radial.e[e]), q = Mul(sv, z), pv = Mul(cv, z), qv = Mul(sv, radial.e[e]);
        point.e[e] = {p.lo + q.lo, p.hi + q.hi};
        partialU.e[e] = Mul(cv, east.e[e]);
        partialV.e[e] = {pv.lo - qv.hi, pv.hi - qv.lo};
        size = std::max(size, std::fabs(f.O[e]) + r * (std::fabs(f.X[e]) + std::fabs(f.Y[e]) + std::fabs(f.Z[e])));
    }
    // The evaluator's rounding, and the centre's point.
    const double error = 16.0 * kEps * size;
    double C[3];
    if (ESRF_EvalPoint(C, &sp->h, 0.5 * (u0 + u1), 0.5 * (v0 + v1)) != 1)
        return false;
    const double W = u1 - u0, H = v1 - v0;
    for (int e = 0; e < 3; ++e) {
        const Range p = Mul({sp->r, sp->r}, point.e[e]);
        const double ball = r * std::sqrt(f.X[e] * f.X[e] + f.Y[e] * f.Y[e] + f.Z[e] * f.Z[e]);
        const double reach = r * (0.5 * W * std::max(std::fabs(partialU.e[e].lo), std::fabs(partialU.e[e].hi)) +
                                  0.5 * H * std::max(std::fabs(partialV.e[e].lo), std::fabs(partialV.e[e].hi)));
        const double lo = std::max({f.O[e] + p.lo, f.O[e] - ball, C[e] - reach * (1.0 + 64.0 * kEps) - error});
        const double hi = std::min({f.O[e] + p.hi, f.O[e] + ball, C[e] + reach * (1.0 + 64.0 * kEps) + error});
        box[e] = lo - error;
        box[e + 3] = hi + error;
        if (!(box[e] <= box[e + 3]))
            return false;
    }
    VecRange curve; // sin v Z + cos v radial
    for (int e = 0; e < 3; ++e) {
        const Range a = Mul(sv, {f.Z[e], f.Z[e]}), b = Mul(cv, radial.e[e]);
        curve.e[e] = {a.lo + b.lo, a.hi + b.hi};
    }
    const double cosMax = std::max(std::fabs(cv.lo), std::fabs(cv.hi));
    const double g = 0.25 * r * (W * W * cosMax * radial.MaxNorm() + H * H * curve.MaxNorm()) + 4.0 * error;
    *grow = std::min(g, 2.0 * Diagonal(box)) * (1.0 + 8.0 * kEps);
    return std::isfinite(*grow);
}

} // namespace

int ESSI_PatchEnclosure(const SURFACE* s, const double* uv, double* box, double* grow)
{
    if (s == nullptr || uv == nullptr || box == nullptr || grow == nullptr)
        return 0;
    double b[6], g = 0.0;
    bool done = false;
    if (s->type == ENT_SPHERE) {
        done = SphereEnclosure(reinterpret_cast<const ESRF_SPHERE*>(s), uv, b, &g);
    } else if (s->type == ENT_NURBS_SURFACE) {
        done = NurbsEnclosure(reinterpret_cast<const ESRF_NURBS*>(s), uv, nullptr, b, &g);
    } else if (s->type == ENT_OFFSET) {
        const auto* o = reinterpret_cast<const ESRF_OFFSET*>(s);
        if (o->base != nullptr && o->base->type == ENT_NURBS_SURFACE && std::isfinite(o->d))
            done = NurbsEnclosure(reinterpret_cast<const ESRF_NURBS*>(o->base), uv, o, b, &g);
    }
    if (!done)
        return 0;
    for (int e = 0; e < 6; ++e)
        box[e] = b[e];
    *grow = g;
    return 1;
}

bool ESSI_PatchStray(const SURFACE* s, const double* uv, PatchStray* out, double* box, double* grow)
{
    if (s == nullptr || uv == nullptr || out == nullptr || s->type != ENT_NURBS_SURFACE)
        return false;
    const auto* n = reinterpret_cast<const ESRF_NURBS*>(s);
    double b[6], g = 0.0;
    Slopes k{};
    if (!NurbsEnclosure(n, uv, nullptr, b, &g, &k))
        return false;
    const double all[5] = {k.du, k.dv, k.duu, k.dvv, k.error};
    for (const double x : all)
        if (!std::isfinite(x))
            return false;
    *out = PatchStray{n->surface, k.du, k.dv, k.duu, k.dvv, k.error, k.smoothU, k.smoothV};
    if (box)
        std::copy(b, b + 6, box);
    if (grow)
        *grow = g;
    return true;
}

double ESSI_StrayOverCut(const PatchStray& k, const double* uv)
{
    const _nurbs_surface* s = k.surface;
    RectSpans r;
    if (!SpansOf(s, uv, r))
        return HUGE_VAL;
    PatchStray smooth = k;
    smooth.smoothU = k.smoothU || SmoothInside(s->U, s->ku - 1, r.su0, r.su1, r.u0, r.u1);
    smooth.smoothV = k.smoothV || SmoothInside(s->V, s->kv - 1, r.sv0, r.sv1, r.v0, r.v1);
    const double cut[4] = {r.u0, r.v0, r.u1, r.v1};
    return ESSI_StrayOverSmooth(smooth, cut);
}

int ESSI_PatchPartials(const SURFACE* s, const double* uv, double* Su, double* Sv, int tight, double* error)
{
    if (s == nullptr || uv == nullptr || Su == nullptr || Sv == nullptr || s->type != ENT_NURBS_SURFACE)
        return 0;
    VecRange along[2];
    double pointError = 0.0;
    bool actual = false;
    if (!NurbsPartials(reinterpret_cast<const ESRF_NURBS*>(s), uv, tight != 0, along, &pointError, &actual))
        return 0;
    if (error)
        *error = pointError;
    double* out[2] = {Su, Sv};
    for (int k = 0; k < 2; ++k)
        for (int e = 0; e < 3; ++e) {
            out[k][e] = along[k].e[e].lo;
            out[k][e + 3] = along[k].e[e].hi;
        }
    return actual ? 2 : 1;
}

int ESSI_PatchExtentAlong(const SURFACE* s, const double* uv, const double* N, double* lo, double* hi)
{
    if (s == nullptr || uv == nullptr || N == nullptr || lo == nullptr || hi == nullptr ||
        s->type != ENT_NURBS_SURFACE)
        return 0;
    const auto* n = reinterpret_cast<const ESRF_NURBS*>(s);
    const _nurbs_surface* f = n->surface;
    if (f == nullptr || n->patches == nullptr || f->ku > kMaxOrder || f->kv > kMaxOrder)
        return 0;
    const int ku = f->ku, kv = f->kv, pu = ku - 1, pv = kv - 1;
    RectSpans r;
    if (!SpansOf(f, uv, r))
        return 0;
    const double size1 = std::fabs(N[0]) + std::fabs(N[1]) + std::fabs(N[2]);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    KeptPiece scratch;
    for (int i = r.su0; i <= r.su1; ++i) {
        if (!(f->U[i] < f->U[i + 1]))
            continue;
        const Cut cu = MakeCut(std::max(r.u0, f->U[i]), std::min(r.u1, f->U[i + 1]), f->U[i], f->U[i + 1], pu);
        for (int j = r.sv0; j <= r.sv1; ++j) {
            if (!(f->V[j] < f->V[j + 1]))
                continue;
            const Cut cv = MakeCut(std::max(r.v0, f->V[j]), std::min(r.v1, f->V[j + 1]), f->V[j], f->V[j + 1], pv);
            const double* Q = BSRF_PatchNet(n->patches, f, i, j);
            if (Q == nullptr)
                return 0;
            // The piece's bounds give the rounding of the evaluator's points
            // over it (the weights checked positive there).
            const KeptPiece* piece = PieceAt(n->pieces, f, i, j, Q, cu, cv, false, scratch);
            if (piece == nullptr)
                return 0;
            const PieceBounds& b = piece->b;
            const double fu = b.d1[0] / cu.length, fv = b.d1[1] / cv.length;
            const double spread = 4.0 * kEps *
                                  ((f->U[i + 1] - f->U[i] + std::fabs(r.u0) + std::fabs(r.u1)) * (cu.line ? 0.0 : fu) +
                                   (f->V[j + 1] - f->V[j] + std::fabs(r.v0) + std::fabs(r.v1)) * (cv.line ? 0.0 : fv));
            double T[kMaxOrder][kMaxOrder][4], R[kMaxOrder][kMaxOrder][4];
            RestrictAlong(ku, kv, cu, Q, 4 * kv, 4, &T[0][0][0], 4 * kMaxOrder, 4);
            RestrictAlong(kv, ku, cv, &T[0][0][0], 4, 4 * kMaxOrder, &R[0][0][0], 4, 4 * kMaxOrder);
            // Each point is a convex combination of the restricted net's
            // points (positive weights), so its projection lies in theirs.
            double size = 0.0, pieceLow = std::numeric_limits<double>::infinity(), pieceHigh = -pieceLow;
            for (int a = cu.first; a <= cu.last; ++a)
                for (int c = cv.first; c <= cv.last; ++c) {
                    const double w = R[a][c][3];
                    if (!(w > 0.0))
                        return 0;
                    double d = 0.0;
                    for (int e = 0; e < 3; ++e) {
                        const double x = R[a][c][e] / w;
                        d += N[e] * x;
                        size = std::max(size, std::fabs(x));
                    }
                    pieceLow = std::min(pieceLow, d);
                    pieceHigh = std::max(pieceHigh, d);
                }
            // The evaluator's rounding and the rounding of the restriction,
            // the division and the products, each by a few units of the size.
            const double slack = (b.pointError + spread) * size1 + 16.0 * (ku + kv + 4) * kEps * size * size1;
            low = std::min(low, pieceLow - slack);
            high = std::max(high, pieceHigh + slack);
        }
    }
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high))
        return 0;
    *lo = low;
    *hi = high;
    return 1;
}
