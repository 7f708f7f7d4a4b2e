/*
 * Evaluates B-spline basis functions of one parameter direction: FindSpan turns a parameter into a
 * knot span, and BasisFuns or DersBasisFuns fill that span's p + 1 non-zero functions and their
 * derivatives, so the span they get must come from FindSpan on the same knots and degree. Each
 * evaluator is one template, run with a compile-time degree (1 to 3) or with a run-time int, and
 * the ByLoops entry points always take the int form. Zero knot differences from repeated knots
 * give zero terms instead of divisions.
 */
#include "framework/numerak/NurbsBasis.h"

#include <cmath>
#include <type_traits>

namespace numerak::nurbs {

int FindSpan(int n, int p, double u, const double* U)
{
    // NaN fails every comparison and lands here too; the loop skips empty spans, e.g. p = 2, U =
    // {0,0,0,1,2,2,2}, u = -1 gives span 2 = [0,1).
    if (!(u > U[p])) {  // below the domain (or NaN): first non-empty span
        int i = p;
        while (i < n - 1 && !(U[i] < U[i + 1]))
            ++i;
        return i;
    }
    // Searching down past empty spans, u = U[n] = 2 in that example gives span 3 = [1,2).
    if (u >= U[n]) {
        int i = n - 1;
        while (i > p && !(U[i] < U[i + 1]))
            --i;
        return i;
    }
    int low = p;
    int high = n;
    // Invariant U[low] <= u < U[high] on monotone knots; the round limit keeps
    // bad knots from looping for ever.
    for (int round = 0; round < 64 && high - low > 1; ++round) {
        // Example: u = 1.5 on those knots starts with low 2 and high 4; mid 3 with U[3] = 1 <= u
        // sets low 3, and the search ends.
        const int mid = (low + high) / 2;
        if (u < U[mid])
            high = mid;
        else
            low = mid;
    }
    return low;
}

namespace {

// BasisFuns' triangle for the degree p, an int or a compile-time constant
// (std::integral_constant), for which the loops unroll and the values stay in
// registers: the same operations in the same order either way.
template <class P>
[[gnu::always_inline]] inline void BasisTriangle(int span, double u, P degree, const double* U, double* N)
{
    const int p = degree;
    constexpr bool kFixed = !std::is_same_v<P, int>;
    // The int form sizes its arrays by kMaxOrder and indexes them up to p, so p must stay below
    // kMaxOrder.
    constexpr int kRow = kFixed ? static_cast<int>(P{}) + 1 : kMaxOrder;
    double left[kRow], right[kRow], local[kRow];
    // A fixed degree's values in a local array (registers), copied out at the end.
    double* n = kFixed ? local : N;
    n[0] = 1.0;
#pragma GCC unroll 16
    // Pass j raises the degree by one in place, and saved carries the right-hand share of term r
    // into term r + 1. Example: p = 1, span [1,2], u = 1.25 gives den = 1 and N = {0.75, 0.25}.
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[span + 1 - j];
        right[j] = U[span + j] - u;
        double saved = 0.0;
#pragma GCC unroll 16
        for (int r = 0; r < j; ++r) {
            const double den = right[r + 1] + left[j - r];
            // den is a knot difference, and it is zero on repeated knots.
            const double temp = den != 0.0 ? n[r] / den : 0.0;
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
    if constexpr (kFixed)
        for (int j = 0; j <= p; ++j)
            N[j] = n[j];
}

template <int D>
using Degree = std::integral_constant<int, D>;

}  // namespace

void BasisFuns(int span, double u, int p, const double* U, double* N)
{
    // Degree 0 takes the run-time form, whose loop never runs and leaves N[0] = 1.
    switch (p) {
    case 1:
        return BasisTriangle(span, u, Degree<1>{}, U, N);
    case 2:
        return BasisTriangle(span, u, Degree<2>{}, U, N);
    case 3:
        return BasisTriangle(span, u, Degree<3>{}, U, N);
    default:
        return BasisTriangle(span, u, p, U, N);
    }
}

void BasisFunsByLoops(int span, double u, int p, const double* U, double* N) { BasisTriangle(span, u, p, U, N); }

namespace {

// DersBasisFuns for the degree p, an int or a compile-time constant, for which
// the loops unroll and the work arrays shrink to the degree: the same
// operations in the same order either way.
template <class P>
[[gnu::always_inline]] inline void DersTriangle(int span, double u, P degree, int nd, const double* U,
                                                double (*ders)[kMaxOrder])
{
    const int p = degree;
    constexpr int kRow = std::is_same_v<P, int> ? kMaxOrder : static_cast<int>(P{}) + 1;
    // The diagonal and upper triangle of ndu hold the basis values of degrees 0..p, one degree per
    // column; its lower triangle holds the knot differences that both passes divide by.
    double ndu[kRow][kRow];
    double a[2][kRow];
    double left[kRow];
    double right[kRow];

    ndu[0][0] = 1.0;
#pragma GCC unroll 16
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[span + 1 - j];
        right[j] = U[span + j] - u;
        double saved = 0.0;
#pragma GCC unroll 16
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];  // lower triangle: knot differences
            const double temp = ndu[j][r] != 0.0 ? ndu[r][j - 1] / ndu[j][r] : 0.0;
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
#pragma GCC unroll 16
    for (int j = 0; j <= p; ++j)
        ders[0][j] = ndu[j][p];

    // ders needs nd + 1 rows, because the orders above top are zeroed at the end.
    const int top = nd < p ? nd : p;
#pragma GCC unroll 16
    // For function r, the coefficients of order k come from those of order k - 1, kept in the two
    // rows of a (s1 the old row, s2 the new one, swapped after each order).
    for (int r = 0; r <= p; ++r) {
        int s1 = 0;
        int s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= top; ++k) {
            double d = 0.0;
            const int rk = r - k;
            const int pk = p - k;
            if (r >= k) {
                a[s2][0] = ndu[pk + 1][rk] != 0.0 ? a[s1][0] / ndu[pk + 1][rk] : 0.0;
                d = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                const double den = ndu[pk + 1][rk + j];
                a[s2][j] = den != 0.0 ? (a[s1][j] - a[s1][j - 1]) / den : 0.0;
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                const double den = ndu[pk + 1][r];
                a[s2][k] = den != 0.0 ? -a[s1][k - 1] / den : 0.0;
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = d;
            const int t = s1;
            s1 = s2;
            s2 = t;
        }
    }
    // The recursion leaves out the factor p!/(p-k)!: for a cubic, factor is 3 at k = 1 and 6 at k
    // = 2.
    double factor = p;
    for (int k = 1; k <= top; ++k) {
#pragma GCC unroll 16
        for (int j = 0; j <= p; ++j)
            ders[k][j] *= factor;
        factor *= (p - k);
    }
    for (int k = top + 1; k <= nd; ++k)
#pragma GCC unroll 16
        for (int j = 0; j <= p; ++j)
            ders[k][j] = 0.0;
}

}  // namespace

void DersBasisFuns(int span, double u, int p, int nd, const double* U, double (*ders)[kMaxOrder])
{
    switch (p) {
    case 1:
        return DersTriangle(span, u, Degree<1>{}, nd, U, ders);
    case 2:
        return DersTriangle(span, u, Degree<2>{}, nd, U, ders);
    case 3:
        return DersTriangle(span, u, Degree<3>{}, nd, U, ders);
    default:
        return DersTriangle(span, u, p, nd, U, ders);
    }
}

void DersBasisFunsByLoops(int span, double u, int p, int nd, const double* U, double (*ders)[kMaxOrder])
{
    DersTriangle(span, u, p, nd, U, ders);
}

int KnotsValid(int k, int n, const double* U)
{
    if (U == nullptr || k < 2 || n < k)
        return 0;
    // run counts how often the current value repeats: with k = 3, n = 4 and U = {0,0,0,1,1,1,1},
    // the check fails when run reaches 4.
    int run = 1;
    for (int i = 0; i < n + k; ++i) {
        if (!std::isfinite(U[i]))
            return 0;
        if (i > 0) {
            if (U[i] < U[i - 1])
                return 0;
            run = (U[i] == U[i - 1]) ? run + 1 : 1;
            if (run > k)
                return 0;
        }
    }
    return U[k - 1] < U[n] ? 1 : 0;
}

int KnotMultiplicity(int k, int n, const double* U, double u)
{
    int m = 0;
    for (int i = 0; i < n + k; ++i)
        if (U[i] == u)
            ++m;
    return m;
}

}  // namespace numerak::nurbs
