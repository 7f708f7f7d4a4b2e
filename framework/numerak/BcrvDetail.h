#pragma once
// Helpers shared by the NURBS sources of this library; not part of its interface.

#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

struct BCRV;
struct BSRF_PATCHES;
struct _nurbs_surface;
void BCRV_Free(BCRV* c);
void BSRF_Free(_nurbs_surface* s);

namespace numerak::nurbs::detail {

// Owners of records made inside the library until they are handed out.
struct CurveFreer {
    void operator()(BCRV* c) const { BCRV_Free(c); }
};
struct SurfFreer {
    void operator()(_nurbs_surface* s) const { BSRF_Free(s); }
};
using CurvePtr = std::unique_ptr<BCRV, CurveFreer>;
using SurfPtr = std::unique_ptr<_nurbs_surface, SurfFreer>;

inline bool IsFinite3(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Unit vector of v into out; false when v is not finite or shorter than 1e-12.
inline bool Unit3(const double* v, double* out)
{
    if (!IsFinite3(v))
        return false;
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > 1e-12))
        return false;
    for (int d = 0; d < 3; ++d)
        out[d] = v[d] / len;
    return true;
}

// Finds the m control values X (m rows of dim doubles, row-major) of the
// spline of order k on knots U (m + k values) that takes the value rhs[i] at
// params[i] (collocation). The matrix is banded; solved by an LU with partial
// pivoting inside the band (parameters out of order that spread the rows beyond
// a band go to SolveCollocationSparse). false when the system is singular
// (parameters violating Schoenberg-Whitney). derOrder, when given, asks for the
// derOrder[i]-th derivative to take the value rhs[i] instead (end conditions).
bool SolveCollocation(int k, int m, const double* U, const double* params, int dim, const double* rhs,
                      double* X, const int* derOrder = nullptr);
// The same system solved by a general sparse LU (natural ordering, partial pivoting).
bool SolveCollocationSparse(int k, int m, const double* U, const double* params, int dim, const double* rhs,
                            double* X, const int* derOrder = nullptr);

// Replaces the record's arrays by the given ones (taking ownership) and sets
// order and count.
void Adopt(BCRV& c, int k, int n, double (*P)[4], double* U);

// Cartesian partial derivatives SKL[k][l] of a surface (k in u, l in v, k + l
// <= d <= 2) from the homogeneous ones Aw[k][l] (w·x, w·y, w·z, w); false when
// the weight is zero or not finite.
bool RationalDers(const double (*Aw)[3][4], int d, double (*SKL)[3][3]);

// The point and the partials up to order two out of RationalDers' table.
inline void SplitSecondDers(const double (*SKL)[3][3], double* P, double* Su, double* Sv, double* Suu, double* Suv,
                            double* Svv)
{
    for (int e = 0; e < 3; ++e) {
        P[e] = SKL[0][0][e];
        Su[e] = SKL[1][0][e];
        Sv[e] = SKL[0][1][e];
        Suu[e] = SKL[2][0][e];
        Suv[e] = SKL[1][1][e];
        Svv[e] = SKL[0][2][e];
    }
}

// Division of a lane pair or a scalar by the weight w, or, for a weight of
// exactly 1 (x / 1 is x, bit for bit), none at all.
typedef double RationalPair __attribute__((vector_size(16)));
struct OverWeight {
    RationalPair ww;
    double w;
    RationalPair operator()(RationalPair x) const { return x / ww; }
    double operator()(double x) const { return x / w; }
};
struct OverUnitWeight {
    RationalPair operator()(RationalPair x) const { return x; }
    double operator()(double x) const { return x; }
};

// x and y of a lane pair into out[0] and out[1], in one store.
inline void StorePair(double* out, RationalPair xy) { std::memcpy(out, &xy, sizeof xy); }
// The second lane of a pair into *out, in one store.
inline void StoreSecond(double* out, RationalPair x)
{
    std::memcpy(out, reinterpret_cast<const char*>(&x) + sizeof(double), sizeof(double));
}

// RationalFirstDers' operations, dividing by over.
template <class Over>
inline void FirstDersOver(const double (*Aw)[3][4], int d, Over over, double* P, double* Su, double* Sv)
{
    typedef RationalPair Pair;
    const Pair pxy = over(Pair{Aw[0][0][0], Aw[0][0][1]});
    const double pz = over(Aw[0][0][2]);
    if (d == 1) {
        const Pair wv = {Aw[0][1][3], Aw[0][1][3]}, wu = {Aw[1][0][3], Aw[1][0][3]};
        const Pair svxy = over(Pair{Aw[0][1][0], Aw[0][1][1]} - wv * pxy);
        const Pair suxy = over(Pair{Aw[1][0][0], Aw[1][0][1]} - wu * pxy);
        const Pair z = over(Pair{Aw[0][1][2], Aw[1][0][2]} - Pair{Aw[0][1][3], Aw[1][0][3]} * Pair{pz, pz});
        StorePair(Su, suxy);
        StoreSecond(Su + 2, z);
        StorePair(Sv, svxy);
        Sv[2] = z[0];
    }
    StorePair(P, pxy);
    P[2] = pz;
}

// RationalDers for d <= 1 (the evaluators' most frequent case), written
// out into the point P and, for d = 1, the partials Su and Sv (null for d = 0).
// The same operations as RationalDers, in pairs of lanes: each lane rounds as
// the scalar operation does, and the divisions, the slow part, halve.
inline bool RationalFirstDers(const double (*Aw)[3][4], int d, double* P, double* Su, double* Sv)
{
    const double w = Aw[0][0][3];
    if (w == 0.0 || !std::isfinite(w))
        return false;
    FirstDersOver(Aw, d, OverWeight{{w, w}, w}, P, Su, Sv);
    return true;
}

// RationalSecondDers' operations, dividing by over.
template <class Over>
inline void SecondDersOver(const double (*Aw)[3][4], Over over, double* P, double* Su, double* Sv, double* Suu,
                           double* Suv, double* Svv)
{
    typedef RationalPair Pair;
    const double w01 = Aw[0][1][3], w02 = Aw[0][2][3], w10 = Aw[1][0][3], w11 = Aw[1][1][3], w20 = Aw[2][0][3];
    auto xy = [Aw](int k, int l) { return Pair{Aw[k][l][0], Aw[k][l][1]}; };
    auto all = [](double x) { return Pair{x, x}; };
    // x and y.
    const Pair s00 = over(xy(0, 0));
    const Pair s01 = over(xy(0, 1) - all(w01) * s00);
    const Pair s10 = over(xy(1, 0) - all(w10) * s00);
    const Pair s02 = over(xy(0, 2) - all(2.0 * w01) * s01 - all(w02) * s00);
    const Pair s20 = over(xy(2, 0) - all(2.0 * w10) * s10 - all(w20) * s00);
    const Pair s11 = over(xy(1, 1) - all(w01) * s10 - all(w10) * s01 - (all(0.0) + all(w11) * s00));
    // z: (s01, s10) and (s02, s20) in one pair each.
    const double z00 = over(Aw[0][0][2]);
    const Pair z1 = over(Pair{Aw[0][1][2], Aw[1][0][2]} - Pair{w01, w10} * all(z00));
    const Pair z2 = over(Pair{Aw[0][2][2], Aw[2][0][2]} - Pair{2.0 * w01, 2.0 * w10} * z1 - Pair{w02, w20} * all(z00));
    const double z11 = over(Aw[1][1][2] - w01 * z1[1] - w10 * z1[0] - (0.0 + w11 * z00));
    auto put = [](double* out, Pair xy, double z) {
        out[0] = xy[0];
        out[1] = xy[1];
        out[2] = z;
    };
    put(P, s00, z00);
    put(Su, s10, z1[1]);
    put(Sv, s01, z1[0]);
    put(Suu, s20, z2[1]);
    put(Suv, s11, z11);
    put(Svv, s02, z2[0]);
}

// RationalDers for d = 2 (offset surfaces ask for it at every point), written
// out into the point and the five partials. The same operations in the same
// order as RationalDers' loops (the binomials 1 and 2 scale exactly, and
// subtracting the loops' zero sums changes nothing), in pairs of lanes: x and
// y of each output share one, the z of outputs of the same level another, so
// 10 divisions instead of 18. All outputs are stored at the end, so they may
// alias Aw.
inline bool RationalSecondDers(const double (*Aw)[3][4], double* P, double* Su, double* Sv, double* Suu,
                               double* Suv, double* Svv)
{
    const double w = Aw[0][0][3];
    if (w == 0.0 || !std::isfinite(w))
        return false;
    SecondDersOver(Aw, OverWeight{{w, w}, w}, P, Su, Sv, Suu, Suv, Svv);
    return true;
}

// RationalDers' plain loops for any d <= 2, the reference the written-out
// forms are checked against.
bool RationalDersByLoops(const double (*Aw)[3][4], int d, double (*SKL)[3][3]);

// BSRF_EvPatches with the patch sums taken one scalar at a time (the same
// order as its lanes) and every quotient divided by the weight sum, the
// reference its fast forms are checked against.
int EvPatchesPlain(BSRF_PATCHES* t, const _nurbs_surface* s, double u, double v, int d, double* P, double* Su,
                   double* Sv, double* Suu, double* Suv, double* Svv);

// BSRF_EvPos with the basis recursion's and the net sums' plain loops over
// degrees known at run time, the reference its fast forms are checked against.
int EvPosPlain(const _nurbs_surface* s, double u, double v, double* P);

// The Cartesian partials SKL[k][l] (k + l <= d <= 2) that BSRF_Ev1Der and
// BSRF_Ev2Der give, by the basis recursion's, the sums' and the quotient's
// plain loops, the reference their fast forms are checked against.
bool EvDersPlain(const _nurbs_surface* s, double u, double v, int d, double (*SKL)[3][3]);

// f(degreeU, degreeV) with both degrees as compile-time constants
// (std::integral_constant<int, p>) when each is 1 to 3, so that the loops of
// f unroll for the common degrees, else f(pu, pv) with ints.
template <class F>
decltype(auto) WithFixedDegrees(int pu, int pv, F f)
{
    auto inV = [&](auto fixedU) -> decltype(auto) {
        switch (pv) {
        case 1:
            return f(fixedU, std::integral_constant<int, 1>{});
        case 2:
            return f(fixedU, std::integral_constant<int, 2>{});
        case 3:
            return f(fixedU, std::integral_constant<int, 3>{});
        default:
            return f(pu, pv);
        }
    };
    switch (pu) {
    case 1:
        return inV(std::integral_constant<int, 1>{});
    case 2:
        return inV(std::integral_constant<int, 2>{});
    case 3:
        return inV(std::integral_constant<int, 3>{});
    default:
        return f(pu, pv);
    }
}

// Allocation helpers (std::malloc) for control-point and knot arrays.
double (*AllocPts(int n))[4];
double* AllocKnots(int m);

}  // namespace numerak::nurbs::detail
