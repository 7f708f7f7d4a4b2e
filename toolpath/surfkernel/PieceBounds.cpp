// Restriction of a knot-span patch's Bezier net to a parameter rectangle and
// the bounds its points and differences give.
#include "toolpath/surfkernel/PieceBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ssi::enclosure {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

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

// One direction of the restriction of a net of homogeneous points:
// out(k, l) = sum over i of M[k][i]·in(i, l), k and i along the cut
// direction (of the given order), l across it (of order `across`); (i, l)
// lies at in[i·inAlong + l·inAcross]. A cut at the span's ends copies.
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

// The size of a span patch's count homogeneous points Q: the largest
// magnitude of a point part and the range of the weights; false for a weight
// that is not positive or a size that is not finite.
[[gnu::always_inline]] inline bool NetSize(const double* Q, int count, double& maxAbs, double& wmin, double& wmax)
{
    maxAbs = 0.0, wmax = 0.0, wmin = std::numeric_limits<double>::infinity();
#pragma GCC unroll 16
    for (int k = 0; k < count; ++k) {
        const double* q = Q + 4 * k;
        maxAbs = std::max(maxAbs, std::max(std::max(std::fabs(q[0]), std::fabs(q[1])), std::fabs(q[2])));
        wmax = std::max(wmax, q[3]);
        wmin = std::min(wmin, q[3]);
    }
    return wmin > 0.0 && std::isfinite(maxAbs) && std::isfinite(wmax);
}

// The rows of a restricted net that hold the rectangle's points: [uFirst,
// uLast] × [vFirst, vLast].
struct NetRows {
    int uFirst, uLast, vFirst, vLast;
};

// The box of the restricted net R's points over the rows into box (R's own
// points where polynomial, whose weights are 1 but for rounding, else R
// divided by its weights), its centre into c; returns the largest squared
// distance of those points from c. Points go as (x, y) and (z, w) in two
// registers; the w lane of the box is not read.
template <int RU, int NU, int RV>
[[gnu::always_inline]] inline double NetHull(const double (&R)[NU][RV][4], bool polynomial, const NetRows& rows,
                                             double* box, double* c)
{
    double P[RU][RV][4];
    if (!polynomial)
#pragma GCC unroll 16
        for (int i = rows.uFirst; i <= rows.uLast; ++i)
#pragma GCC unroll 16
            for (int j = rows.vFirst; j <= rows.vLast; ++j) {
                const double inv = 1.0 / R[i][j][3];
                for (int e = 0; e < 3; ++e)
                    P[i][j][e] = R[i][j][e] * inv;
            }
    auto point = [&](int i, int j) -> const double* { return polynomial ? R[i][j] : P[i][j]; };
    const double inf = std::numeric_limits<double>::infinity();
    Lanes loXY = {inf, inf}, hiXY = {-inf, -inf}, loZ = loXY, hiZ = hiXY;
#pragma GCC unroll 16
    for (int i = rows.uFirst; i <= rows.uLast; ++i)
#pragma GCC unroll 16
        for (int j = rows.vFirst; j <= rows.vLast; ++j) {
            const double* x = point(i, j);
            const Lanes xy = LoadLanes(x), z = {x[2], x[2]};
            loXY = LaneMin(loXY, xy);
            hiXY = LaneMax(hiXY, xy);
            loZ = LaneMin(loZ, z);
            hiZ = LaneMax(hiZ, z);
        }
    box[0] = loXY[0];
    box[1] = loXY[1];
    box[2] = loZ[0];
    box[3] = hiXY[0];
    box[4] = hiXY[1];
    box[5] = hiZ[0];
    const Lanes half = {0.5, 0.5};
    const Lanes cXY = half * (loXY + hiXY), cZ = half * (loZ + hiZ);
    c[0] = cXY[0];
    c[1] = cXY[1];
    c[2] = cZ[0];
    double radius2 = 0.0;
#pragma GCC unroll 16
    for (int i = rows.uFirst; i <= rows.uLast; ++i)
#pragma GCC unroll 16
        for (int j = rows.vFirst; j <= rows.vLast; ++j) {
            const double* x = point(i, j);
            const Lanes d = LoadLanes(x) - cXY, sq = d * d;
            const double dz = x[2] - c[2];
            radius2 = std::max(radius2, sq[0] + sq[1] + dz * dz);
        }
    return radius2;
}

// What the bounds of the partials read of a restricted net that holds A - c·w
// (A its homogeneous point parts, c the centre of its points' box): the range
// of its weights, the radius of its points about c, the rounding of the
// restricted point parts and weights, the box of f - c (f = A / w) and, once
// a direction is bounded with all partials, the range of w_s (slope[0]) and
// w_t (slope[1]).
struct ShiftedNet {
    double wmin, wmax;
    double radius;
    double errorA, errorW;
    VecRange offset;
    Range slope[2] = {};
};

// Bounds of the partials along Dir (0 u, 1 v) of the shifted net R over the
// rows the cuts keep (every row where Full) into out: d1[Dir], d2[Dir] and as
// asked along[Dir], first[Dir] and second[2·Dir]. Differences of A - c·w
// bound the partials of f - c: f_s = (A_s - w_s (f - c)) / w and
// f_ss = (A_ss - 2 w_s f_s - w_ss (f - c)) / w, with |f - c| <= radius.
template <int Dir, bool Full, int NU, int RV>
[[gnu::always_inline]] inline void BoundDirection(const double (&R)[NU][RV][4], int pu, int pv, const Cut& cu,
                                                  const Cut& cv, Partials asked, ShiftedNet& net, PieceBounds& out)
{
    const bool partials = asked != Partials::None, all = asked == Partials::All;
    const Cut& along = Dir == 0 ? cu : cv;
    const Cut& across = Dir == 0 ? cv : cu;
    const int p = Dir == 0 ? pu : pv;
    const int acrossFirst = Full ? 0 : across.first, acrossLast = Full ? (Dir == 0 ? pv : pu) : across.last;
    const int diffFirst = Full ? 0 : along.diffFirst, diffLast = Full ? p - 1 : along.diffLast;
    const int diff2First = Full ? 0 : along.diff2First;
    const int diff2Last = Full ? (p < 2 ? -1 : p - 2) : along.diff2Last; // none below degree 2
    auto at = [&](int i, int j) -> const double* { return Dir == 0 ? R[i][j] : R[j][i]; };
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
    out.d1[Dir] = p * (d1A + d1w * net.radius) / net.wmin;
    out.d2[Dir] = (p * (p - 1) * (d2A + d2w * net.radius) + 2.0 * p * d1w * out.d1[Dir]) / net.wmin;
    if (!partials)
        return;
    // A_s - w_s (f - c), up to the factor p / w; the rounded differences
    // widened so that they hold the exact ones.
    dw = {dw.lo - net.errorW, dw.hi + net.errorW};
    for (int e = 0; e < 3; ++e) {
        const Range m = Mul(dw, net.offset.e[e]);
        out.along[Dir].e[e] = {dA.e[e].lo - net.errorA - m.hi, dA.e[e].hi + net.errorA - m.lo};
    }
    if (!all)
        return;
    // f_s = p (A_s - w_s (f - c)) / w, and
    // f_ss = (A_ss - 2 w_s f_s - w_ss (f - c)) / w with A_ss, w_ss from the
    // second differences times p (p - 1).
    const Range weights{net.wmin, net.wmax}, pp{double(p * (p - 1)), double(p * (p - 1))};
    out.first[Dir] = Over(Times({double(p), double(p)}, out.along[Dir]), weights);
    ddw = {ddw.lo - 2.0 * net.errorW, ddw.hi + 2.0 * net.errorW};
    for (int e = 0; e < 3; ++e)
        ddA.e[e] = {ddA.e[e].lo - 2.0 * net.errorA, ddA.e[e].hi + 2.0 * net.errorA};
    net.slope[Dir] = {p * dw.lo, p * dw.hi};
    out.second[2 * Dir] =
        Over(Minus(Minus(Times(pp, ddA), Times({2.0 * net.slope[Dir].lo, 2.0 * net.slope[Dir].hi}, out.first[Dir])),
                   Times(Mul(pp, ddw), net.offset)),
             weights);
}

// The mixed partial's box out.second[1] of the shifted net R, after both
// directions' first partials: f_st = (A_st - w_s f_t - w_t f_s - w_st (f - c)) / w,
// A_st and w_st from the mixed differences times pu pv.
template <bool Full, int NU, int RV>
[[gnu::always_inline]] inline void BoundMixed(const double (&R)[NU][RV][4], int pu, int pv, const Cut& cu,
                                              const Cut& cv, const ShiftedNet& net, PieceBounds& out)
{
    DifferenceNotes mixed;
    for (int i = Full ? 0 : cu.diffFirst; i <= (Full ? pu - 1 : cu.diffLast); ++i)
        for (int j = Full ? 0 : cv.diffFirst; j <= (Full ? pv - 1 : cv.diffLast); ++j)
            mixed.Widen(LoadLanes(R[i + 1][j + 1]) - LoadLanes(R[i + 1][j]) - LoadLanes(R[i][j + 1]) + LoadLanes(R[i][j]),
                        LoadLanes(R[i + 1][j + 1] + 2) - LoadLanes(R[i + 1][j] + 2) - LoadLanes(R[i][j + 1] + 2) +
                            LoadLanes(R[i][j] + 2));
    VecRange dA = mixed.Points();
    Range dw = mixed.Weights();
    dw = {dw.lo - 2.0 * net.errorW, dw.hi + 2.0 * net.errorW};
    for (int e = 0; e < 3; ++e)
        dA.e[e] = {dA.e[e].lo - 2.0 * net.errorA, dA.e[e].hi + 2.0 * net.errorA};
    const Range k{double(pu * pv), double(pu * pv)};
    out.second[1] =
        Over(Minus(Minus(Minus(Times(k, dA), Times(net.slope[0], out.first[1])), Times(net.slope[1], out.first[0])),
                   Times(Mul(k, dw), net.offset)),
             {net.wmin, net.wmax});
}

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
    constexpr int RU = std::is_same_v<OU, int> ? kMaxOrder : static_cast<int>(OU{});
    constexpr int RV = std::is_same_v<OV, int> ? kMaxOrder : static_cast<int>(OV{});
    const int ku = orderU, kv = orderV, pu = ku - 1, pv = kv - 1;
    constexpr bool full = Full::value;
    const NetRows rows{full ? 0 : cu.first, full ? pu : cu.last, full ? 0 : cv.first, full ? pv : cv.last};
    double maxAbs, spanWmin, spanWmax;
    if (!NetSize(Q, ku * kv, maxAbs, spanWmin, spanWmax))
        return false;
    // R = Mu · Q · Mvᵀ, u first.
    // R has three rows at least: the compiler cannot tell that degree 1 reads
    // no second differences.
    double T[RU][RV][4], R[std::max(RU, 3)][RV][4];
    RestrictAlong(orderU, orderV, cu, Q, 4 * kv, 4, &T[0][0][0], 4 * RV, 4);
    RestrictAlong(orderV, orderU, cv, &T[0][0][0], 4, 4 * RV, &R[0][0][0], 4, 4 * RV);
    // The weights of every row the bounds read.
    ShiftedNet net;
    net.wmin = std::numeric_limits<double>::infinity(), net.wmax = 0.0;
    for (int i = 0; i < ku; ++i)
        for (int j = 0; j < kv; ++j) {
            net.wmin = std::min(net.wmin, R[i][j][3]);
            net.wmax = std::max(net.wmax, R[i][j][3]);
        }
    if (!(net.wmin > 0.0))
        return false;
    // A polynomial net's restricted weights are 1 but for rounding, which the
    // point error below covers: its points are the net's own.
    const bool polynomial = spanWmin == 1.0 && spanWmax == 1.0;
    double c[3];
    const double radius2 = NetHull<RU>(R, polynomial, rows, out.box, c);
    // R becomes A - c·w in place (the w lane less 0·w stays w).
    const Lanes cXY = {c[0], c[1]}, cZ0 = {c[2], 0.0};
#pragma GCC unroll 16
    for (int i = 0; i < ku; ++i)
#pragma GCC unroll 16
        for (int j = 0; j < kv; ++j) {
            const Lanes w = {R[i][j][3], R[i][j][3]};
            StoreLanes(R[i][j], LoadLanes(R[i][j]) - cXY * w);
            StoreLanes(R[i][j] + 2, LoadLanes(R[i][j] + 2) - cZ0 * w);
        }
    // |f - c| <= |P - c| + |P - exact point| <= radius + rounding below.
    net.radius = std::sqrt(radius2);
    // The evaluator weighs the span patch's points and weights with Bernstein
    // values and divides: its error grows with the net's size, the point's
    // size and the weight ratio.
    double size = 0.0;
    for (int e = 0; e < 6; ++e)
        size = std::max(size, std::fabs(out.box[e]));
    const double gamma = 8.0 * (pu + pv + 2) * kEps;
    out.pointError = gamma * (maxAbs + size * spanWmax) / std::min(net.wmin, spanWmin);
    // The restriction's sums of positive multiples and the shift by c·w
    // round the net by a few units of its size.
    const double netRounding = 2.0 * (ku + kv + 4) * kEps;
    net.errorA = netRounding * (maxAbs + size * spanWmax), net.errorW = netRounding * spanWmax;
    for (int e = 0; e < 3; ++e)
        net.offset.e[e] = {out.box[e] - c[e] - out.pointError, out.box[e + 3] - c[e] + out.pointError};
    BoundDirection<0, full>(R, pu, pv, cu, cv, asked, net, out);
    BoundDirection<1, full>(R, pu, pv, cu, cv, asked, net, out);
    if (asked == Partials::All)
        BoundMixed<full>(R, pu, pv, cu, cv, net, out);
    out.wmin = net.wmin;
    out.wmax = net.wmax;
    return std::isfinite(out.pointError) && std::isfinite(out.d2[0]) && std::isfinite(out.d2[1]);
}

} // namespace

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

void RestrictNet(const double* Q, int ku, int kv, const Cut& cu, const Cut& cv, double (*R)[kMaxOrder][4])
{
    double T[kMaxOrder][kMaxOrder][4];
    RestrictAlong(ku, kv, cu, Q, 4 * kv, 4, &T[0][0][0], 4 * kMaxOrder, 4);
    RestrictAlong(kv, ku, cv, &T[0][0][0], 4, 4 * kMaxOrder, &R[0][0][0], 4, 4 * kMaxOrder);
}

} // namespace ssi::enclosure
