#include "framework/numerak/BcrvDetail.h"
#include "framework/numerak/NurbsBasis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

namespace nb = numerak::nurbs;

constexpr double kEps = std::numeric_limits<double>::epsilon();

// A collocation system: knots averaged over the parameters (every parameter then
// lies in the support of its own basis function), control values to find, and the
// derivative order each row asks for.
struct System {
    int k = 4, m = 0;
    std::vector<double> U, params, rhs;
    std::vector<int> der;
};

// m parameters on [0, 1] with gaps varying by the given spread (0: even), knots by
// averaging, optionally an interior knot of multiplicity k - 1 and a first
// derivative asked at both ends (rows 1 and m - 2, as end conditions do).
System MakeSystem(int k, int m, double spread, bool multipleKnot, bool endDerivatives, std::mt19937& rng)
{
    System s;
    s.k = k, s.m = m;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> gaps(static_cast<size_t>(m - 1));
    for (double& g : gaps) g = 1.0 + spread * unit(rng);
    const double total = std::accumulate(gaps.begin(), gaps.end(), 0.0);
    s.params.assign(static_cast<size_t>(m), 0.0);
    for (int i = 1; i < m; ++i) s.params[i] = s.params[i - 1] + gaps[i - 1] / total;
    s.params[m - 1] = 1.0;
    const int p = k - 1;
    s.U.assign(static_cast<size_t>(m + k), 0.0);
    for (int j = 1; j < m - p; ++j) {
        double sum = 0.0;
        for (int i = j; i < j + p; ++i) sum += s.params[i];
        s.U[j + p] = sum / p;
    }
    for (int j = m; j < m + k; ++j) s.U[j] = 1.0;
    if (multipleKnot && m - p > 2 * k) {
        // The parameters move to the knots' averages (Greville's), so that each still
        // lies inside its own basis function's support.
        const int at = (m + k) / 2;
        for (int j = 1; j < p; ++j) s.U[at + j] = s.U[at];
        for (int i = 0; i < m; ++i) s.params[i] = std::accumulate(&s.U[i + 1], &s.U[i + 1] + p, 0.0) / p;
    }
    s.der.assign(static_cast<size_t>(m), 0);
    if (endDerivatives && m >= 4) {
        s.der[1] = s.der[m - 2] = 1;
        s.params[1] = 0.0, s.params[m - 2] = 1.0;
    }
    s.rhs.resize(static_cast<size_t>(m) * 3);
    for (int i = 0; i < m; ++i) {
        const double a = 6.0 * s.params[i];
        const double v[3] = {50 * std::cos(a), 50 * std::sin(a), 3.0 * i / m};
        for (int e = 0; e < 3; ++e) s.rhs[static_cast<size_t>(i) * 3 + e] = v[e];
    }
    return s;
}

// Largest distance between what the spline with control values X gives at each
// row's parameter (its value or the asked derivative) and the row's right side,
// over the largest control value.
double RelativeResidual(const System& s, const std::vector<double>& X)
{
    const int p = s.k - 1;
    double worst = 0.0, scale = 0.0;
    for (double x : X) scale = std::max(scale, std::fabs(x));
    for (int i = 0; i < s.m; ++i) {
        const int span = nb::FindSpan(s.m, p, s.params[i], s.U.data());
        double ders[nb::kMaxOrder][nb::kMaxOrder];
        nb::DersBasisFuns(span, s.params[i], p, std::max(1, s.der[i]), s.U.data(), ders);
        for (int e = 0; e < 3; ++e) {
            double v = 0.0;
            for (int j = 0; j <= p; ++j) v += ders[s.der[i]][j] * X[static_cast<size_t>(span - p + j) * 3 + e];
            // A derivative row's values scale with the knot spans' inverse.
            double weight = 1.0;
            if (s.der[i] > 0)
                for (int j = 0; j <= p; ++j) weight = std::max(weight, std::fabs(ders[s.der[i]][j]));
            worst = std::max(worst, std::fabs(v - s.rhs[static_cast<size_t>(i) * 3 + e]) / weight);
        }
    }
    return worst / scale;
}

// The banded solve against the general sparse LU, and both against the collocation
// conditions. LU with partial pivoting is backward stable: each row's residual is a
// few rounding units of the largest control value times the row's own size (the
// basis values of a row sum to 1). The solutions then agree to the rounding the
// matrix's condition magnifies, below 1e3 for these parameters (even or gaps within
// a factor 4, with averaged knots).
TEST(BcrvSolve, BandedSolveAgreesWithTheSparseLuAndMeetsTheConditions)
{
    std::mt19937 rng(12);
    struct Row {
        const char* label;
        int k, m;
        double spread;
        bool multipleKnot, endDerivatives, shuffled;
    } rows[] = {
        {"linear, few points", 2, 5, 0.0, false, false, false},
        {"quadratic", 3, 40, 1.0, false, false, false},
        {"cubic, as few points as the order", 4, 4, 0.0, false, false, false},
        {"cubic, even", 4, 300, 0.0, false, false, false},
        {"cubic, uneven", 4, 2000, 3.0, false, false, false},
        {"cubic, a knot of multiplicity three", 4, 200, 1.0, true, false, false},
        {"cubic, end derivatives", 4, 500, 2.0, false, true, false},
        {"cubic, parameters out of order", 4, 300, 2.0, false, false, true},
        {"quartic, uneven", 5, 400, 3.0, false, false, false},
    };
    for (const Row& r : rows) {
        System s = MakeSystem(r.k, r.m, r.spread, r.multipleKnot, r.endDerivatives, rng);
        if (r.shuffled) {
            std::vector<int> order(static_cast<size_t>(s.m));
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), rng);
            System t = s;
            for (int i = 0; i < s.m; ++i) {
                t.params[i] = s.params[order[i]];
                t.der[i] = s.der[order[i]];
                for (int e = 0; e < 3; ++e) t.rhs[static_cast<size_t>(i) * 3 + e] = s.rhs[static_cast<size_t>(order[i]) * 3 + e];
            }
            s = t;
        }
        std::vector<double> banded(s.rhs.size()), sparse(s.rhs.size());
        ASSERT_TRUE(nb::detail::SolveCollocation(s.k, s.m, s.U.data(), s.params.data(), 3, s.rhs.data(), banded.data(),
                                                 s.der.data()))
            << r.label;
        ASSERT_TRUE(nb::detail::SolveCollocationSparse(s.k, s.m, s.U.data(), s.params.data(), 3, s.rhs.data(),
                                                       sparse.data(), s.der.data()))
            << r.label;
        const double residualBound = 16.0 * r.k * kEps;
        EXPECT_LT(RelativeResidual(s, banded), residualBound) << r.label;
        EXPECT_LT(RelativeResidual(s, sparse), residualBound) << r.label;
        double scale = 0.0, apart = 0.0;
        for (size_t i = 0; i < banded.size(); ++i) {
            scale = std::max(scale, std::fabs(sparse[i]));
            apart = std::max(apart, std::fabs(banded[i] - sparse[i]));
        }
        EXPECT_LE(apart, 1e3 * residualBound * scale) << r.label;
    }
}

TEST(BcrvSolve, SingularAndBadSystemsGiveNoSolution)
{
    std::mt19937 rng(3);
    System s = MakeSystem(4, 30, 1.0, false, false, rng);
    std::vector<double> X(s.rhs.size(), 7.0);
    // Two rows at one parameter: two equal rows.
    System twice = s;
    twice.params[10] = twice.params[11];
    EXPECT_FALSE(nb::detail::SolveCollocation(4, 30, twice.U.data(), twice.params.data(), 3, twice.rhs.data(), X.data()));
    // A parameter outside every basis function's support (Schoenberg-Whitney).
    System crowded = s;
    for (int i = 5; i < 12; ++i) crowded.params[i] = crowded.params[4];
    EXPECT_FALSE(nb::detail::SolveCollocation(4, 30, crowded.U.data(), crowded.params.data(), 3, crowded.rhs.data(),
                                              X.data()));
    // A right side that is not finite.
    System nan = s;
    nan.rhs[40] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nb::detail::SolveCollocation(4, 30, nan.U.data(), nan.params.data(), 3, nan.rhs.data(), X.data()));
    // A derivative order out of range.
    std::vector<int> der(30, 0);
    der[3] = nb::kMaxOrder;
    EXPECT_FALSE(nb::detail::SolveCollocation(4, 30, s.U.data(), s.params.data(), 3, s.rhs.data(), X.data(), der.data()));
    EXPECT_FALSE(nb::detail::SolveCollocation(1, 30, s.U.data(), s.params.data(), 3, s.rhs.data(), X.data()));
    EXPECT_FALSE(nb::detail::SolveCollocation(4, 3, s.U.data(), s.params.data(), 3, s.rhs.data(), X.data()));
}

}  // namespace
