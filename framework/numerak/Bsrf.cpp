// NURBS surface record: allocation, evaluation, discretisation step and
// transforms of the control net.
#include "framework/numerak/Bsrf.h"

#include "framework/numerak/BcrvDetail.h"
#include "framework/numerak/Matrix33.h"
#include "framework/numerak/Matrix44.h"
#include "framework/numerak/Point2D.h"
#include "framework/numerak/Point3D.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace nb = numerak::nurbs;
using nb::detail::IsFinite3;

namespace {

// Allocates, copies, checks, evaluates and transforms NURBS surface records: U and V are the knot
// vectors, and P is an array of nu row pointers, each pointing to nv homogeneous control points
// (x·w, y·w, z·w, w). Evaluation runs the same way each time: Ready, then the parameters are
// clamped into the domain, FindSpan and the basis functions are computed, the homogeneous sums are
// formed (lane-paired fast form or plain scalar loops), and the result is divided by the weight,
// with RationalDers used for derivatives. The normal, the step estimate and the transforms are
// built on these; transforms either map each Cartesian point while keeping its weight, or lend
// each row of the net to a curve record. Derivative arrays are sized for kMaxDer, the highest
// derivative order any caller here asks for.
constexpr int kMaxDer = 2;

double Norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void Cross3(const double* a, const double* b, double* out)
{
    // The product goes through a local array so that out may be the same array as a or b.
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
}

// Cheap per-call checks; full validation is left to the entry points that
// change or copy a record so that evaluation stays fast.
inline bool Ready(const _nurbs_surface* s, double u, double v)
{
    // A non-empty domain (U[ku-1] < U[nu], the same in v) gives the clamp below an interval to
    // land in; knot order and weights are not checked here.
    return s != nullptr && s->P != nullptr && s->U != nullptr && s->V != nullptr && s->ku >= 2 &&
           s->ku <= kBcrvMaxOrder && s->kv >= 2 && s->kv <= kBcrvMaxOrder && s->nu >= s->ku && s->nv >= s->kv &&
           s->U[s->ku - 1] < s->U[s->nu] && s->V[s->kv - 1] < s->V[s->nv] && std::isfinite(u) && std::isfinite(v);
}

inline double Clamp(double t, double a, double b) { return t < a ? a : (t > b ? b : t); }

// The u domain is [U[ku-1], U[nu]], where ku is the order (degree ku - 1); e.g. ku = 4, nu = 6
// gives 10 knots and the domain [U[3], U[6]].
double ULo(const _nurbs_surface* s) { return s->U[s->ku - 1]; }
double UHi(const _nurbs_surface* s) { return s->U[s->nu]; }
double VLo(const _nurbs_surface* s) { return s->V[s->kv - 1]; }
double VHi(const _nurbs_surface* s) { return s->V[s->nv]; }

// GCC vector of two doubles: + and * act lane by lane, each lane rounded as a scalar operation
// would be.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(const double* x)
{
    Pair p;
    // memcpy loads two doubles without needing x to be 16-byte aligned.
    std::memcpy(&p, x, sizeof p);
    return p;
}

// HomDers' sums for degrees given as compile-time constants
// (std::integral_constant) or ints: x, y and z, w in lanes of two, each lane
// rounding as the scalar operation, every sum in the order of its index.
template <class PU, class PV>
[[gnu::always_inline]] inline void HomSums(const _nurbs_surface* s, int su, int sv, PU degreeU, PV degreeV, int d,
                                           const double (*Nu)[nb::kMaxOrder], const double (*Nv)[nb::kMaxOrder],
                                           double (*Aw)[kMaxDer + 1][4])
{
    const int pu = degreeU, pv = degreeV;
    // With a compile-time v degree, temp has exactly pv + 1 rows; with an int degree, it has the
    // largest row count.
    constexpr int kRow = std::is_same_v<PV, int> ? nb::kMaxOrder : static_cast<int>(PV{}) + 1;
    for (int k = 0; k <= d; ++k) {
        Pair temp[kRow][2] = {}; // +0.0, where the sums start
#pragma GCC unroll 16
        // temp[r] gathers the k-th u-derivative of control column sv - pv + r: the sum over i of
        // Nu[k][i] times P[su - pu + i][sv - pv + r].
        for (int i = 0; i <= pu; ++i) {
            const double b = Nu[k][i];
            // Skipping a zero basis value leaves every sum unchanged, and the plain loops skip the
            // same terms, so both forms add the same terms in the same order.
            if (b == 0.0)
                continue;
            const Pair bb = {b, b};
            // The pv + 1 control points of row su - pu + i that are live in v span sv start at
            // column sv - pv.
            const double (*row)[4] = s->P[su - pu + i] + (sv - pv);
#pragma GCC unroll 16
            for (int r = 0; r <= pv; ++r) {
                temp[r][0] += bb * LoadPair(row[r]);
                temp[r][1] += bb * LoadPair(row[r] + 2);
            }
        }
        // Only mixed orders with k + l <= d are formed; entries of Aw beyond that stay unset.
        for (int l = 0; l + k <= d; ++l) {
            Pair acc[2] = {{0.0, 0.0}, {0.0, 0.0}};
#pragma GCC unroll 16
            for (int r = 0; r <= pv; ++r) {
                const Pair c = {Nv[l][r], Nv[l][r]};
                acc[0] += c * temp[r][0];
                acc[1] += c * temp[r][1];
            }
            // The two pairs lie in memory as x, y, z, w, which is the layout of Aw[k][l].
            std::memcpy(Aw[k][l], acc, sizeof acc);
        }
    }
}

// Homogeneous partial derivatives Aw[k][l] (k in u, l in v, k + l <= d) at
// (u, v), already clamped (The NURBS Book A3.6); plain: the scalar loops over
// degrees known at run time, the reference the fast forms are checked against.
void HomDers(const _nurbs_surface* s, double u, double v, int d, double (*Aw)[kMaxDer + 1][4], bool plain)
{
    const int pu = s->ku - 1;
    const int pv = s->kv - 1;
    // su and sv are the knot spans holding u and v; the pu + 1 rows and pv + 1 columns ending
    // there are the only control points with non-zero basis values.
    const int su = nb::FindSpan(s->nu, pu, u, s->U);
    const int sv = nb::FindSpan(s->nv, pv, v, s->V);
    double Nu[kMaxDer + 1][nb::kMaxOrder];
    double Nv[kMaxDer + 1][nb::kMaxOrder];
    if (!plain) {
        // Nu[k][i] is the k-th derivative of the i-th non-zero u basis function, for k up to d.
        nb::DersBasisFuns(su, u, pu, d, s->U, Nu);
        nb::DersBasisFuns(sv, v, pv, d, s->V, Nv);
        // The lambda takes whatever degree types WithFixedDegrees passes; HomSums accepts both
        // compile-time constants and ints.
        nb::detail::WithFixedDegrees(pu, pv, [&](auto degreeU, auto degreeV) {
            HomSums(s, su, sv, degreeU, degreeV, d, Nu, Nv, Aw);
        });
        return;
    }
    nb::DersBasisFunsByLoops(su, u, pu, d, s->U, Nu);
    nb::DersBasisFunsByLoops(sv, v, pv, d, s->V, Nv);
    for (int k = 0; k <= d; ++k) {
        // temp[l] = sum over v of Nv[?]·P for each row, then over rows.
        double temp[nb::kMaxOrder][4];
        for (int r = 0; r <= pv; ++r)
            for (int e = 0; e < 4; ++e)
                temp[r][e] = 0.0;
        for (int i = 0; i <= pu; ++i) {
            const double b = Nu[k][i];
            if (b == 0.0)
                continue;
            const double (*row)[4] = s->P[su - pu + i] + (sv - pv);
            for (int r = 0; r <= pv; ++r)
                for (int e = 0; e < 4; ++e)
                    temp[r][e] += b * row[r][e];
        }
        for (int l = 0; l + k <= d; ++l) {
            double acc[4] = {0.0, 0.0, 0.0, 0.0};
            for (int r = 0; r <= pv; ++r)
                for (int e = 0; e < 4; ++e)
                    acc[e] += Nv[l][r] * temp[r][e];
            for (int e = 0; e < 4; ++e)
                Aw[k][l][e] = acc[e];
        }
    }
}

} // namespace

// Cartesian partial derivatives SKL[k][l] from homogeneous ones (The NURBS
// Book A4.4).
bool nb::detail::RationalDers(const double (*Aw)[3][4], int d, double (*SKL)[3][3])
{
    // Orders up to 2 go to the written-out first- and second-order forms; only larger d falls to
    // the general loops.
    if (d <= 1)
        return nb::detail::RationalFirstDers(Aw, d, SKL[0][0], SKL[1][0], SKL[0][1]);
    if (d == 2)
        return nb::detail::RationalSecondDers(Aw, SKL[0][0], SKL[1][0], SKL[0][1], SKL[2][0], SKL[1][1], SKL[0][2]);
    return nb::detail::RationalDersByLoops(Aw, d, SKL);
}

bool nb::detail::RationalDersByLoops(const double (*Aw)[3][4], int d, double (*SKL)[3][3])
{
    // Binomial coefficients C(n, i) for n up to 2, indexed [n][i].
    static constexpr double kBin[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}};
    const double w = Aw[0][0][3];
    // The Cartesian values are the homogeneous ones divided by w, so a zero or non-finite weight
    // at the point fails the whole evaluation.
    if (w == 0.0 || !std::isfinite(w))
        return false;
    // SKL[k][l] subtracts weight-derivative terms times SKL entries of lower order, which this
    // k-then-l order has already filled; e.g. SKL[1][0] = (Aw[1][0] - Aw[1][0][3]·SKL[0][0]) / w.
    for (int k = 0; k <= d; ++k) {
        for (int l = 0; l + k <= d; ++l) {
            double v[3] = {Aw[k][l][0], Aw[k][l][1], Aw[k][l][2]};
            for (int j = 1; j <= l; ++j)
                for (int e = 0; e < 3; ++e)
                    v[e] -= kBin[l][j] * Aw[0][j][3] * SKL[k][l - j][e];
            for (int i = 1; i <= k; ++i) {
                for (int e = 0; e < 3; ++e)
                    v[e] -= kBin[k][i] * Aw[i][0][3] * SKL[k - i][l][e];
                double v2[3] = {0.0, 0.0, 0.0};
                for (int j = 1; j <= l; ++j)
                    for (int e = 0; e < 3; ++e)
                        v2[e] += kBin[l][j] * Aw[i][j][3] * SKL[k - i][l - j][e];
                for (int e = 0; e < 3; ++e)
                    v[e] -= kBin[k][i] * v2[e];
            }
            for (int e = 0; e < 3; ++e)
                SKL[k][l][e] = v[e] / w;
        }
    }
    return true;
}

namespace {

// SKL must hold (kMaxDer + 1)² vectors, filled for k + l <= d. A point outside the domain is
// clamped onto its edge, so there the edge's values are returned.
bool EvDers(const _nurbs_surface* s, double u, double v, int d, double (*SKL)[kMaxDer + 1][3], bool plain = false)
{
    if (!Ready(s, u, v))
        return false;
    u = Clamp(u, ULo(s), UHi(s));
    v = Clamp(v, VLo(s), VHi(s));
    double Aw[kMaxDer + 1][kMaxDer + 1][4];
    HomDers(s, u, v, d, Aw, plain);
    return plain ? nb::detail::RationalDersByLoops(Aw, d, SKL) : nb::detail::RationalDers(Aw, d, SKL);
}

bool AllWeightsPositive(const _nurbs_surface* s)
{
    // NaN fails the > test, so a NaN weight counts as not positive.
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            if (!(s->P[i][j][3] > 0.0) || !std::isfinite(s->P[i][j][3]))
                return false;
    return true;
}

// Applies f to every Cartesian control point, keeping the weights.
template <class F>
int MapNet(_nurbs_surface* s, F f)
{
    // Every weight is checked before anything changes, so a net with a bad weight is left as it
    // was.
    if (s == nullptr || s->P == nullptr || !AllWeightsPositive(s))
        return 0;
    for (int i = 0; i < s->nu; ++i) {
        for (int j = 0; j < s->nv; ++j) {
            double* q = s->P[i][j];
            const double w = q[3];
            // Each point is divided by its weight, transformed, and multiplied back by the same
            // weight, so the weights and thus the parametrisation are unchanged.
            double p[3] = {q[0] / w, q[1] / w, q[2] / w};
            f(p);
            for (int e = 0; e < 3; ++e)
                q[e] = p[e] * w;
        }
    }
    return 1;
}

// Runs a curve-record transform over each row of the net, so that surfaces and
// the curves drawn on them move alike. The row is lent to a record that only
// touches its control points; all arguments are checked on the first row, so
// a failure leaves the net unchanged.
template <class Op>
int ForEachRow(_nurbs_surface* s, Op op)
{
    if (s == nullptr || s->P == nullptr || !AllWeightsPositive(s))
        return 0;
    // The row is lent as a curve record of order 2 with nv points; per the comment above, the
    // transforms here touch only its control points.
    BCRV row;
    row.k = 2;
    row.n = s->nv;
    int ok = 1;
    // The first row that fails stops the walk and its result is returned.
    for (int i = 0; i < s->nu && ok; ++i) {
        row.P = s->P[i];
        ok = op(row);
    }
    // row.P is cleared before row goes out of scope, so the record no longer refers to the net.
    row.P = nullptr;
    return ok;
}

double* AllocDoubles(int m) { return static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(m))); }

// Largest norm of a second partial derivative (k = 2 for Suu, l = 2 for Svv)
// over a grid of samples in every knot-span patch.
double MaxSecondDer(const _nurbs_surface* s, int k, int l)
{
    // Each patch is sampled on a 7 x 7 grid of parameters.
    constexpr int kSamples = 6;
    double best = 0.0;
    // Patches are the spans [U[i], U[i+1]] for i from ku - 1 to nu - 1; spans of zero length, from
    // repeated knots, are skipped.
    for (int i = s->ku - 1; i < s->nu; ++i) {
        const double u0 = s->U[i];
        const double u1 = s->U[i + 1];
        if (!(u0 < u1))
            continue;
        for (int j = s->kv - 1; j < s->nv; ++j) {
            const double v0 = s->V[j];
            const double v1 = s->V[j + 1];
            if (!(v0 < v1))
                continue;
            for (int a = 0; a <= kSamples; ++a) {
                // Ends are taken just inside so that a joint is seen from this patch's side.
                const double fa = a == 0 ? 1e-9 : (a == kSamples ? 1.0 - 1e-9 : static_cast<double>(a) / kSamples);
                for (int b = 0; b <= kSamples; ++b) {
                    const double fb =
                        b == 0 ? 1e-9 : (b == kSamples ? 1.0 - 1e-9 : static_cast<double>(b) / kSamples);
                    double SKL[kMaxDer + 1][kMaxDer + 1][3];
                    // An evaluation failure is reported as -1; BSRF_GetMaxiStepLin treats a
                    // negative result as failure.
                    if (!EvDers(s, u0 + fa * (u1 - u0), v0 + fb * (v1 - v0), 2, SKL))
                        return -1.0;
                    const double m = Norm3(SKL[k][l]);
                    if (m > best)
                        best = m;
                }
            }
        }
    }
    return best;
}

}  // namespace

_nurbs_surface* BSRF_Create(int ku, int nu, int kv, int nv)
{
    // Orders run from 2 to kBcrvMaxOrder and each direction needs at least as many control points
    // as its order.
    if (ku < 2 || kv < 2 || ku > kBcrvMaxOrder || kv > kBcrvMaxOrder || nu < ku || nv < kv)
        return nullptr;
    // calloc zeroes the record, so BSRF_Free can release it whatever stage the allocation stops
    // at.
    auto* s = static_cast<_nurbs_surface*>(std::calloc(1, sizeof(_nurbs_surface)));
    if (s == nullptr)
        return nullptr;
    s->ku = ku;
    s->kv = kv;
    s->nu = nu;
    s->nv = nv;
    s->U = AllocDoubles(nu + ku);
    s->V = AllocDoubles(nv + kv);
    // The row pointers are zeroed as well, so rows not yet allocated are null when BSRF_Free runs
    // after a failure.
    s->P = static_cast<double(**)[4]>(std::calloc(static_cast<size_t>(nu), sizeof(double(*)[4])));
    if (s->U == nullptr || s->V == nullptr || s->P == nullptr) {
        BSRF_Free(s);
        return nullptr;
    }
    for (int i = 0; i < nu; ++i) {
        s->P[i] = static_cast<double(*)[4]>(std::malloc(sizeof(double[4]) * static_cast<size_t>(nv)));
        if (s->P[i] == nullptr) {
            BSRF_Free(s);
            return nullptr;
        }
        // The new net is all origin points of weight 1.
        for (int j = 0; j < nv; ++j) {
            s->P[i][j][0] = s->P[i][j][1] = s->P[i][j][2] = 0.0;
            s->P[i][j][3] = 1.0;
        }
    }
    // Clamped uniform knots: k zeros, evenly spaced inner knots, k ones; e.g. k = 3, n = 5 gives
    // 0, 0, 0, 1/3, 2/3, 1, 1, 1.
    auto clamped = [](double* knots, int k, int n) {
        for (int i = 0; i < k; ++i) {
            knots[i] = 0.0;
            knots[n + i] = 1.0;
        }
        for (int i = k; i < n; ++i)
            knots[i] = static_cast<double>(i - k + 1) / (n - k + 1);
    };
    clamped(s->U, ku, nu);
    clamped(s->V, kv, nv);
    return s;
}

void BSRF_Free(_nurbs_surface* s)
{
    // std::free of a null pointer does nothing, so the null rows and vectors of a half-built
    // record are released without special cases.
    if (s == nullptr)
        return;
    if (s->P != nullptr)
        for (int i = 0; i < s->nu; ++i)
            std::free(s->P[i]);
    std::free(s->P);
    std::free(s->U);
    std::free(s->V);
    std::free(s);
}

int BSRF_IsValid(const _nurbs_surface* s)
{
    // Unlike Ready, this check also tests knot validity, every row pointer, finite coordinates and
    // strictly positive finite weights.
    if (s == nullptr || s->P == nullptr || s->U == nullptr || s->V == nullptr || s->ku < 2 || s->kv < 2 ||
        s->ku > kBcrvMaxOrder || s->kv > kBcrvMaxOrder || s->nu < s->ku || s->nv < s->kv)
        return 0;
    if (!nb::KnotsValid(s->ku, s->nu, s->U) || !nb::KnotsValid(s->kv, s->nv, s->V))
        return 0;
    for (int i = 0; i < s->nu; ++i) {
        if (s->P[i] == nullptr)
            return 0;
        for (int j = 0; j < s->nv; ++j)
            if (!IsFinite3(s->P[i][j]) || !(s->P[i][j][3] > 0.0) || !std::isfinite(s->P[i][j][3]))
                return 0;
    }
    return 1;
}

_nurbs_surface* BSRF_Clone(const _nurbs_surface* s)
{
    if (!BSRF_IsValid(s))
        return nullptr;
    // A record of the same sizes is created, then its default knots and net are overwritten by the
    // source's.
    _nurbs_surface* c = BSRF_Create(s->ku, s->nu, s->kv, s->nv);
    if (c == nullptr)
        return nullptr;
    std::memcpy(c->U, s->U, sizeof(double) * static_cast<size_t>(s->nu + s->ku));
    std::memcpy(c->V, s->V, sizeof(double) * static_cast<size_t>(s->nv + s->kv));
    for (int i = 0; i < s->nu; ++i)
        std::memcpy(c->P[i], s->P[i], sizeof(double[4]) * static_cast<size_t>(s->nv));
    return c;
}

namespace {

// BSRF_EvPos' homogeneous sum acc = sum over i of Nu[i]·(sum over r of
// Nv[r]·P[su - pu + i][sv - pv + r]), each sum in the order of its index, for
// degrees given as compile-time constants (std::integral_constant) or ints.
// x, y and z, w in lanes of two, each lane rounding as the scalar operation.
template <class PU, class PV>
[[gnu::always_inline]] inline void NetSum(const _nurbs_surface* s, int su, int sv, PU degreeU, PV degreeV,
                                          const double* Nu, const double* Nv, double* acc)
{
    const int pu = degreeU, pv = degreeV;
    Pair sum[2] = {{0.0, 0.0}, {0.0, 0.0}};
#pragma GCC unroll 16
    // The v sum of each row is formed first, then weighted by Nu[i] and added; the plain loops
    // below use the same order, so both forms round alike.
    for (int i = 0; i <= pu; ++i) {
        const double (*row)[4] = s->P[su - pu + i] + (sv - pv);
        Pair t[2] = {{0.0, 0.0}, {0.0, 0.0}};
#pragma GCC unroll 16
        for (int r = 0; r <= pv; ++r) {
            const Pair b = {Nv[r], Nv[r]};
            t[0] += b * LoadPair(row[r]);
            t[1] += b * LoadPair(row[r] + 2);
        }
        const Pair a = {Nu[i], Nu[i]};
        sum[0] += a * t[0];
        sum[1] += a * t[1];
    }
    std::memcpy(acc, sum, sizeof sum);
}

// BSRF_EvPos, with the fast sums or (plain) the scalar loops and the
// recursion's own loops, the reference the fast forms are checked against.
int EvPos(const _nurbs_surface* s, double u, double v, double* P, bool plain)
{
    if (P == nullptr || !Ready(s, u, v))
        return 0;
    u = Clamp(u, ULo(s), UHi(s));
    v = Clamp(v, VLo(s), VHi(s));
    const int pu = s->ku - 1;
    const int pv = s->kv - 1;
    const int su = nb::FindSpan(s->nu, pu, u, s->U);
    const int sv = nb::FindSpan(s->nv, pv, v, s->V);
    double Nu[nb::kMaxOrder];
    double Nv[nb::kMaxOrder];
    double acc[4] = {0.0, 0.0, 0.0, 0.0};
    if (!plain) {
        nb::BasisFuns(su, u, pu, s->U, Nu);
        nb::BasisFuns(sv, v, pv, s->V, Nv);
        nb::detail::WithFixedDegrees(pu, pv, [&](auto degreeU, auto degreeV) {
            NetSum(s, su, sv, degreeU, degreeV, Nu, Nv, acc);
        });
        // A homogeneous weight of zero or not finite has no Cartesian point.
        if (acc[3] == 0.0 || !std::isfinite(acc[3]))
            return 0;
        // x and y are divided in one pair of lanes, each rounded as the scalar division.
        const Pair xy = Pair{acc[0], acc[1]} / Pair{acc[3], acc[3]};
        P[0] = xy[0];
        P[1] = xy[1];
        P[2] = acc[2] / acc[3];
        return 1;
    }
    nb::BasisFunsByLoops(su, u, pu, s->U, Nu);
    nb::BasisFunsByLoops(sv, v, pv, s->V, Nv);
    for (int i = 0; i <= pu; ++i) {
        const double (*row)[4] = s->P[su - pu + i] + (sv - pv);
        double t[4] = {0.0, 0.0, 0.0, 0.0};
        for (int r = 0; r <= pv; ++r)
            for (int e = 0; e < 4; ++e)
                t[e] += Nv[r] * row[r][e];
        for (int e = 0; e < 4; ++e)
            acc[e] += Nu[i] * t[e];
    }
    if (acc[3] == 0.0 || !std::isfinite(acc[3]))
        return 0;
    for (int e = 0; e < 3; ++e)
        P[e] = acc[e] / acc[3];
    return 1;
}

} // namespace

int BSRF_EvPos(const _nurbs_surface* s, double u, double v, double* P) { return EvPos(s, u, v, P, false); }

int nb::detail::EvPosPlain(const _nurbs_surface* s, double u, double v, double* P) { return EvPos(s, u, v, P, true); }

bool nb::detail::EvDersPlain(const _nurbs_surface* s, double u, double v, int d, double (*SKL)[3][3])
{
    // d outside 0 .. kMaxDer would overrun the fixed-size arrays, so it is refused.
    return d >= 0 && d <= kMaxDer && EvDers(s, u, v, d, SKL, true);
}

int BSRF_Ev1Der(const _nurbs_surface* s, double u, double v, double* P, double* Su, double* Sv)
{
    double SKL[kMaxDer + 1][kMaxDer + 1][3];
    // The outputs are written only when evaluation succeeds.
    if (P == nullptr || Su == nullptr || Sv == nullptr || !EvDers(s, u, v, 1, SKL))
        return 0;
    for (int e = 0; e < 3; ++e) {
        P[e] = SKL[0][0][e];
        Su[e] = SKL[1][0][e];
        Sv[e] = SKL[0][1][e];
    }
    return 1;
}

int BSRF_Ev2Der(const _nurbs_surface* s, double u, double v, double* P, double* Su, double* Sv, double* Suu,
                double* Suv, double* Svv)
{
    double SKL[kMaxDer + 1][kMaxDer + 1][3];
    if (P == nullptr || Su == nullptr || Sv == nullptr || Suu == nullptr || Suv == nullptr || Svv == nullptr ||
        !EvDers(s, u, v, 2, SKL))
        return 0;
    nb::detail::SplitSecondDers(SKL, P, Su, Sv, Suu, Suv, Svv);
    return 1;
}

int BSRF_EvNormal(const _nurbs_surface* s, double u, double v, double* P, double* normal)
{
    if (P == nullptr || normal == nullptr || !Ready(s, u, v))
        return 0;
    // Clamped here as well, so that the side tests against uMid and vMid and the inward steps
    // below start from a point inside the domain.
    u = Clamp(u, ULo(s), UHi(s));
    v = Clamp(v, VLo(s), VHi(s));
    double SKL[kMaxDer + 1][kMaxDer + 1][3];
    if (!EvDers(s, u, v, 1, SKL))
        return 0;
    for (int e = 0; e < 3; ++e)
        P[e] = SKL[0][0][e];
    const double* Su = SKL[1][0];
    const double* Sv = SKL[0][1];
    const double lu = Norm3(Su);
    const double lv = Norm3(Sv);
    double n[3];
    Cross3(Su, Sv, n);
    double ln = Norm3(n);
    // The product is trusted unless it is tiny against the tangents' own size.
    const double big = lu > lv ? lu : lv;
    // The cross product is accepted unless it is tiny against lu·lv, or one tangent is tiny
    // against the other; e.g. with lu = lv = 1, ln must exceed 1e-12.
    if (ln > 1e-12 * lu * lv && ln > 0.0 && lu > 1e-9 * big && lv > 1e-9 * big) {
        for (int e = 0; e < 3; ++e)
            normal[e] = n[e] / ln;
        return 1;
    }
    // A collapsed edge: one tangent vanishes; near the edge it grows like h times
    // the mixed derivative, h the step into the domain.
    const double uMid = 0.5 * (ULo(s) + UHi(s));
    const double vMid = 0.5 * (VLo(s) + VHi(s));
    if (big > 0.0 && EvDers(s, u, v, 2, SKL)) {
        // Sv vanishes: near the edge Sv is about h·Suv, where h is positive at the low u side and
        // negative past the middle, hence Su × Suv with a sign flip for u > uMid.
        if (lv <= 1e-9 * big) {
            Cross3(Su, SKL[1][1], n);
            if (u > uMid)
                for (double& c : n) c = -c;
        } else if (lu <= 1e-9 * big) {
            Cross3(SKL[1][1], Sv, n);
            if (v > vMid)
                for (double& c : n) c = -c;
        }
        ln = Norm3(n);
        // The fallback is accepted only if it is not tiny against the tangent size times the mixed
        // derivative.
        if (ln > 1e-12 * big * Norm3(SKL[1][1]) && ln > 0.0) {
            for (int e = 0; e < 3; ++e)
                normal[e] = n[e] / ln;
            return 1;
        }
    }
    // Otherwise the normal a little inside the domain, towards its middle.
    const double hu = 1e-6 * (UHi(s) - ULo(s));
    const double hv = 1e-6 * (VHi(s) - VLo(s));
    // Probes step inwards by 1, 4, 9 and 16 millionths of the domain width; the first finite
    // non-zero cross product is used.
    for (int step = 1; step <= 4; ++step) {
        const double f = static_cast<double>(step * step);
        const double ui = u + (u > uMid ? -hu : hu) * f;
        const double vi = v + (v > vMid ? -hv : hv) * f;
        double T[kMaxDer + 1][kMaxDer + 1][3];
        // A failed evaluation ends the search rather than trying a further step.
        if (!EvDers(s, ui, vi, 1, T))
            return 0;
        Cross3(T[1][0], T[0][1], n);
        ln = Norm3(n);
        if (ln > 0.0 && std::isfinite(ln)) {
            for (int e = 0; e < 3; ++e)
                normal[e] = n[e] / ln;
            return 1;
        }
    }
    return 0;
}

int BSRF_GetMaxiStepLin(const _nurbs_surface* s, double tol, double* du, double* dv)
{
    if (du == nullptr || dv == nullptr || !BSRF_IsValid(s) || !std::isfinite(tol) || !(tol > 0.0))
        return 0;
    const double mu = MaxSecondDer(s, 2, 0);
    const double mv = MaxSecondDer(s, 0, 2);
    if (mu < 0.0 || mv < 0.0)
        return 0;
    // 0.9: the sampled maximum may fall a little short of the true one.
    auto step = [&](double m, double range) {
        // A surface flat in this direction (no second derivative measured) may be stepped across
        // the whole domain in one go.
        if (!(m > 0.0))
            return range;
        // A chord of parameter length h deviates from a curve with second derivative at most m by
        // at most m·h²/8; e.g. tol = 0.01, m = 2 gives sqrt(0.04) = 0.2, and 0.18 after the 0.9
        // margin.
        const double h = 0.9 * std::sqrt(8.0 * tol / m);
        return h < range ? h : range;
    };
    const double hu = step(mu, UHi(s) - ULo(s));
    const double hv = step(mv, VHi(s) - VLo(s));
    if (!(hu > 0.0) || !(hv > 0.0) || !std::isfinite(hu) || !std::isfinite(hv))
        return 0;
    *du = hu;
    *dv = hv;
    return 1;
}

int BSRF_Move(_nurbs_surface* s, const double* v)
{
    // Each row transform gets the same arguments and checks them on the first row, so bad
    // arguments fail before any point moves.
    return ForEachRow(s, [&](BCRV& row) { return row.Move(v); });
}

int BSRF_Roate(_nurbs_surface* s, const double* p, const double* dir, double angle)
{
    return ForEachRow(s, [&](BCRV& row) { return row.Rotate(p, dir, angle); });
}

int BSRF_Twist(_nurbs_surface* s, const double* p, const double* dir, double angle)
{
    return ForEachRow(s, [&](BCRV& row) { return row.Twist(p, dir, angle); });
}

int BSRF_Taper(_nurbs_surface* s, const double* p, const double* dir, double angle)
{
    return ForEachRow(s, [&](BCRV& row) { return row.Taper(p, dir, angle); });
}

int BSRF_Shear(_nurbs_surface* s, const double* base, const double* f)
{
    return ForEachRow(s, [&](BCRV& row) { return row.Shear(base, f); });
}

int BSRF_Shear(_nurbs_surface* s, const double* p, const double* dir, const double* n)
{
    return ForEachRow(s, [&](BCRV& row) { return row.Shear(p, dir, n); });
}

int BSRF_Scale(_nurbs_surface* s, const double* c, const double* f)
{
    return ForEachRow(s, [&](BCRV& row) { return row.Scale(c, f); });
}

int BSRF_Mirror2D(_nurbs_surface* s, const double* p, const double* q)
{
    // The line through p and q must be finite and not collapsed to one point.
    if (p == nullptr || q == nullptr || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(q[0]) ||
        !std::isfinite(q[1]) || (p[0] == q[0] && p[1] == q[1]))
        return 0;
    return MapNet(s, [&](double* x) { P2D_Mirr(p, q, x, x); });
}

int BSRF_Mirror(_nurbs_surface* s, const double* p, const double* n)
{
    // The mirror plane needs a finite base point and a non-zero normal.
    if (p == nullptr || n == nullptr || !IsFinite3(p) || !IsFinite3(n) || Norm3(n) == 0.0)
        return 0;
    return MapNet(s, [&](double* x) { P3D_Mirror(p, n, x, x); });
}

int BSRF_Transform(_nurbs_surface* s, const double (*m)[4])
{
    if (m == nullptr)
        return 0;
    // The whole matrix is checked before MapNet changes any point.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c]))
                return 0;
    // The matrix acts on the Cartesian point, in and out in place; the weight is put back
    // afterwards by MapNet.
    return MapNet(s, [&](double* x) { MAT44_MultPt(x, x, m); });
}

int BSRF_TransformWorld(_nurbs_surface* s, const _rect_fm3d* frame)
{
    if (frame == nullptr)
        return 0;
    // Frame transforms likewise act on Cartesian points and keep each weight.
    return MapNet(s, [&](double* x) { RF_TransWorldP3D(frame, x, x); });
}

int BSRF_TransLocal(_nurbs_surface* s, const _rect_fm3d* frame)
{
    if (frame == nullptr)
        return 0;
    return MapNet(s, [&](double* x) { RF_TransLocalP3D(frame, x, x); });
}
