// Banded collocation solve and array helpers shared by the NURBS sources.
#include "framework/numerak/Bcrv.h"
#include "framework/numerak/BcrvDetail.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace numerak::nurbs::detail {

namespace {

// One row of the collocation matrix: its first column and its k values.
struct CollocationRows {
    std::vector<int> first;
    std::vector<double> values;  // m rows of k values
};

// The rows of the collocation matrix; false for a derivative order out of range.
// The knot span of each parameter is found by FindSpan, or, for parameters that
// come in ascending order on ascending knots, by stepping on from the span of the
// one before: the largest span whose first knot is not above the parameter, which
// is FindSpan's answer inside the domain.
bool BuildRows(int k, int m, const double* U, const double* params, const int* derOrder, CollocationRows& rows)
{
    const int p = k - 1;
    rows.first.resize(static_cast<size_t>(m));
    rows.values.assign(static_cast<size_t>(m) * k, 0.0);
    bool ascendingKnots = true;
    for (int i = 0; i + 1 < m + k && ascendingKnots; ++i)
        ascendingKnots = U[i] <= U[i + 1];
    double N[kMaxOrder];
    double ders[kMaxOrder][kMaxOrder];
    int span = -1;  // the span before, when stepping on from it gives FindSpan's answer
    for (int i = 0; i < m; ++i) {
        const double u = params[i];
        const bool inside = ascendingKnots && u > U[p] && u < U[m];
        int at;
        if (inside && span >= 0 && U[span] <= u) {
            while (!(u < U[span + 1]))
                ++span;  // stops below m: u < U[m]
            at = span;
        } else {
            at = FindSpan(m, p, u, U);
            span = inside ? at : -1;
        }
        const int der = derOrder != nullptr ? derOrder[i] : 0;
        if (der < 0 || der >= kMaxOrder)
            return false;
        const double* row = N;
        if (der == 0) {
            BasisFuns(at, u, p, U, N);
        } else {
            DersBasisFuns(at, u, p, der, U, ders);
            row = ders[der];
        }
        rows.first[i] = at - p;
        for (int j = 0; j <= p; ++j)
            rows.values[static_cast<size_t>(i) * k + j] = row[j];
    }
    return true;
}

bool SolveSparse(int k, int m, const CollocationRows& rows, int dim, const double* rhs, double* X)
{
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(static_cast<size_t>(m) * k);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < k; ++j) {
            const double v = rows.values[static_cast<size_t>(i) * k + j];
            if (v != 0.0)
                entries.emplace_back(i, rows.first[i] + j, v);
        }
    Eigen::SparseMatrix<double> A(m, m);
    A.setFromTriplets(entries.begin(), entries.end());
    A.makeCompressed();
    // Natural ordering keeps the band and the LU's partial pivoting keeps it stable.
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::NaturalOrdering<int>> lu;
    lu.compute(A);
    if (lu.info() != Eigen::Success)
        return false;
    Eigen::MatrixXd B(m, dim);
    for (int i = 0; i < m; ++i)
        for (int d = 0; d < dim; ++d)
            B(i, d) = rhs[static_cast<size_t>(i) * dim + d];
    Eigen::MatrixXd sol = lu.solve(B);
    if (lu.info() != Eigen::Success || !sol.allFinite())
        return false;
    for (int i = 0; i < m; ++i)
        for (int d = 0; d < dim; ++d)
            X[static_cast<size_t>(i) * dim + d] = sol(i, d);
    return true;
}

// Gaussian elimination with partial pivoting inside the band, as LAPACK's banded
// LU does: row i holds columns i - kl .. i + kl + ku (swapped rows widen the upper
// band by kl). false on a zero pivot or a result that is not finite.
bool SolveBand(int m, int kl, int ku, const CollocationRows& rows, int k, int dim, const double* rhs, double* X)
{
    const int w = 2 * kl + ku + 1;
    std::vector<double> band(static_cast<size_t>(m) * w, 0.0);
    const auto at = [&](int i, int c) -> double& { return band[static_cast<size_t>(i) * w + (c - i + kl)]; };
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < k; ++j)
            if (rows.first[i] + j < m)
                at(i, rows.first[i] + j) = rows.values[static_cast<size_t>(i) * k + j];
    std::vector<double> B(rhs, rhs + static_cast<size_t>(m) * dim);
    const auto rowOf = [&](int i) { return B.data() + static_cast<size_t>(i) * dim; };
    for (int j = 0; j < m; ++j) {
        const int last = std::min(m - 1, j + kl), right = std::min(m - 1, j + kl + ku);
        int pivot = j;
        for (int i = j + 1; i <= last; ++i)
            if (std::fabs(at(i, j)) > std::fabs(at(pivot, j)))
                pivot = i;
        if (!(at(pivot, j) != 0.0))
            return false;
        if (pivot != j) {
            for (int c = j; c <= right; ++c)
                std::swap(at(j, c), at(pivot, c));
            std::swap_ranges(rowOf(j), rowOf(j) + dim, rowOf(pivot));
        }
        const double d = at(j, j);
        for (int i = j + 1; i <= last; ++i) {
            const double f = at(i, j) / d;
            if (f == 0.0)
                continue;
            at(i, j) = 0.0;
            for (int c = j + 1; c <= right; ++c)
                at(i, c) -= f * at(j, c);
            for (int e = 0; e < dim; ++e)
                rowOf(i)[e] -= f * rowOf(j)[e];
        }
    }
    for (int j = m - 1; j >= 0; --j) {
        const int right = std::min(m - 1, j + kl + ku);
        double* x = X + static_cast<size_t>(j) * dim;
        for (int e = 0; e < dim; ++e) {
            double s = rowOf(j)[e];
            for (int c = j + 1; c <= right; ++c)
                s -= at(j, c) * X[static_cast<size_t>(c) * dim + e];
            x[e] = s / at(j, j);
            if (!std::isfinite(x[e]))
                return false;
        }
    }
    return true;
}

}  // namespace

bool SolveCollocation(int k, int m, const double* U, const double* params, int dim, const double* rhs, double* X,
                      const int* derOrder)
{
    if (k < 2 || k > kMaxOrder || m < k || dim < 1)
        return false;
    CollocationRows rows;
    if (!BuildRows(k, m, U, params, derOrder, rows))
        return false;
    // Bandwidths below and above the diagonal; parameters out of order may spread
    // the rows too far for a band, and go to the sparse LU.
    int kl = 0, ku = 0;
    for (int i = 0; i < m; ++i) {
        kl = std::max(kl, i - rows.first[i]);
        ku = std::max(ku, rows.first[i] + k - 1 - i);
    }
    if (kl + ku > 4 * k)
        return SolveSparse(k, m, rows, dim, rhs, X);
    return SolveBand(m, kl, ku, rows, k, dim, rhs, X);
}

bool SolveCollocationSparse(int k, int m, const double* U, const double* params, int dim, const double* rhs,
                            double* X, const int* derOrder)
{
    if (k < 2 || k > kMaxOrder || m < k || dim < 1)
        return false;
    CollocationRows rows;
    return BuildRows(k, m, U, params, derOrder, rows) && SolveSparse(k, m, rows, dim, rhs, X);
}

void Adopt(BCRV& c, int k, int n, double (*P)[4], double* U)
{
    std::free(c.P);
    std::free(c.U);
    c.P = P;
    c.U = U;
    c.k = k;
    c.n = n;
}

double (*AllocPts(int n))[4]
{
    if (n <= 0)
        return nullptr;
    return static_cast<double(*)[4]>(std::malloc(sizeof(double[4]) * static_cast<size_t>(n)));
}

double* AllocKnots(int m)
{
    if (m <= 0)
        return nullptr;
    return static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(m)));
}

}  // namespace numerak::nurbs::detail
