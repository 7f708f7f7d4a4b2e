// Bounds of the unit normal over a knot-span piece from the boxes of its
// partials, and of the normal's partials.
#include "toolpath/surfkernel/PieceNormal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ssi::enclosure {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
// The evaluator's unit normal is unit(Su × Sv) only where neither partial is
// shorter than 1e-12 (of the other one when that is longer than 1) and the
// product is at least 1e-20 long; the bound asks for twice that, clear of the
// rounding of both sides.
constexpr double kShortPartial = 2e-12;
constexpr double kShortCross = 2e-20;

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

// Whether a + b equals c + d exactly: rounded sums and their rounding errors
// (two-sum) both agree.
bool SameSum(double a, double b, double c, double d)
{
    const double s = a + b, t = c + d;
    const double bs = s - a, bt = t - c;
    const double es = (a - (s - bs)) + (b - bs), et = (c - (t - bt)) + (d - bt);
    return s == t && es == et;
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

} // namespace

// The offset's partials O from NormalPartials' F and N at distance d (O_v =
// f_v along a sweep); false when they are not finite.
bool OffsetPartials(const VecRange* F, const VecRange* N, double d, bool sweptV, VecRange* O)
{
    for (int k = 0; k < 2; ++k)
        O[k] = k == 1 && sweptV ? F[1] : Plus(F[k], Times({d, d}, N[k]));
    return std::isfinite(Spread(O[0]) + Spread(O[1]));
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

} // namespace ssi::enclosure
