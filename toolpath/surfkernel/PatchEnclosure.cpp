// Bounds of NURBS, offset and sphere records over a parameter rectangle. For
// NURBS they come from the bounds of the knot-span pieces the rectangle meets
// (PieceBounds.h, PieceNormal.h; kept as PieceTable.h tells); for spheres
// from interval values of the parametrisation.
#include "toolpath/surfkernel/PatchEnclosure.h"

#include "toolpath/surfkernel/PieceTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ssi::enclosure;

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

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

// What NurbsEnclosure gathers over the pieces a rectangle meets: the hull of
// their points, the largest rounding of the evaluator's points (error) and
// the largest first and second partials in the surface's parameters; for an
// offset also the hull of the offset's pieces, the box of the unit normal,
// the boxes of the offset's and of the normal's partials while every piece
// has them (partials), whether every piece is a parallelogram (flat) and the
// largest rounding turn of the normal.
struct PieceSums {
    double hull[6], normals[6], offsetHull[6];
    double error = 0.0, du = 0.0, dv = 0.0, duu = 0.0, dvv = 0.0;
    VecRange offsetPartials[2], normalPartials[2];
    bool partials = true;
    // Over parallelograms only, the pieces' hulls moved by d times the
    // normal's box are as tight as the partials make them.
    bool flat = true;
    double turns = 0.0;

    explicit PieceSums(bool offset)
    {
        EmptyBox(hull);
        if (!offset)
            return; // only an offset reads the rest
        EmptyBox(normals);
        EmptyBox(offsetHull);
        for (int k = 0; k < 2; ++k)
            offsetPartials[k] = normalPartials[k] = EmptyRange();
    }
};

// Adds the piece of span pair (i, j) of s, cut by cu and cv, to sums; with an
// offset at distance d also its normal and its offset's partials.
[[gnu::always_inline]] inline void AddPiece(const _nurbs_surface* s, const RectSpans& r, int i, int j, const Cut& cu,
                                            const Cut& cv, const KeptPiece& piece, const ESRF_OFFSET* offset,
                                            PieceSums& sums)
{
    const PieceBounds& b = piece.b;
    UniteBox(sums.hull, b.box);
    // Partials in the surface's parameters.
    const double fu = b.d1[0] / cu.length, fv = b.d1[1] / cv.length;
    // The evaluator's span fraction is off by a few units of rounding,
    // and a parameter just past the rectangle by one.
    const double spread = 4.0 * kEps *
                          ((s->U[i + 1] - s->U[i] + std::fabs(r.u0) + std::fabs(r.u1)) * fu +
                           (s->V[j + 1] - s->V[j] + std::fabs(r.v0) + std::fabs(r.v1)) * fv);
    const double pieceError = b.pointError + spread;
    sums.error = std::max(sums.error, pieceError);
    // A span met in one line adds no points of its own (the surface
    // is continuous), so it leaves the widening alone.
    if (!cu.line) {
        sums.du = std::max(sums.du, fu);
        sums.duu = std::max(sums.duu, b.d2[0] / (cu.length * cu.length));
    }
    if (!cv.line) {
        sums.dv = std::max(sums.dv, fv);
        sums.dvv = std::max(sums.dvv, b.d2[1] / (cv.length * cv.length));
    }
    if (!offset)
        return;
    const double d = offset->d;
    const PieceNormal& pn = piece.normal;
    const double* N = pn.N;
    sums.flat = sums.flat && pn.flat;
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
            Unite(sums.offsetPartials[k], O[k]);
            Unite(sums.normalPartials[k], pn.dN[k]);
        }
        sums.turns = std::max(sums.turns, pn.turn);
    } else {
        sums.partials = false;
    }
    UniteBox(sums.normals, N);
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
    UniteBox(sums.offsetHull, P);
}

// Adds every piece of n over r to sums (AddPiece); false where a piece has no
// bounds.
bool SumPieces(const ESRF_NURBS* n, const RectSpans& r, const ESRF_OFFSET* offset, PieceSums& sums)
{
    const _nurbs_surface* s = n->surface;
    const int pu = s->ku - 1, pv = s->kv - 1;
    const double u0 = r.u0, u1 = r.u1, v0 = r.v0, v1 = r.v1;
    const int su0 = r.su0, su1 = r.su1, sv0 = r.sv0, sv1 = r.sv1;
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
            AddPiece(s, r, i, j, cu, cv, *piece, offset, sums);
        }
    }
    return true;
}

// The widening of the offset over r from sums and the base's widening
// baseGrow, the base's gap g (its widening or the diagonal bound), box
// tightened where the offset's partials allow. box holds the offset's hull.
double OffsetGrow(const ESRF_OFFSET* offset, const _nurbs_surface* s, const RectSpans& r, const PieceSums& sums,
                  double baseGrow, double* box)
{
    const double d = offset->d;
    const int pu = s->ku - 1, pv = s->kv - 1;
    const double u0 = r.u0, u1 = r.u1, v0 = r.v0, v1 = r.v1;
    const double W = u1 - u0, H = v1 - v0;
    // The offset's centre and mean of corners differ from the base's by
    // d times the gap between a unit normal and a mean of unit normals,
    // all inside the normal box.
    const double turned = 2.0 * std::fabs(d) * std::min(Diagonal(sums.normals), 2.0);
    double g = std::min(baseGrow + turned + 4.0 * kEps * std::fabs(d), 2.0 * Diagonal(sums.offsetHull));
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
    if (!sums.partials || !SmoothInside(s->U, pu, r.su0, r.su1, u0, u1, true) ||
        !SmoothInside(s->V, pv, r.sv0, r.sv1, v0, v1, true) ||
        !(sums.flat || ESRF_EvalPoint(C, &offset->h, 0.5 * (u0 + u1), 0.5 * (v0 + v1)) == 1))
        return g;
    double size = std::fabs(d);
    for (int e = 0; e < 6; ++e)
        size = std::max(size, std::fabs(sums.hull[e]) + std::fabs(d));
    const double slack = sums.error + std::fabs(d) * sums.turns + 4.0 * kEps * size;
    if (!sums.flat) {
        double near[6];
        for (int e = 0; e < 3; ++e) {
            const Range ou = sums.offsetPartials[0].e[e], ov = sums.offsetPartials[1].e[e];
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
    const double whole = 0.5 * (W * Spread(sums.offsetPartials[0]) + H * Spread(sums.offsetPartials[1]));
    const double normal = 0.5 * (W * Spread(sums.normalPartials[0]) + H * Spread(sums.normalPartials[1]));
    return std::min({g, whole + 4.0 * slack, baseGrow + std::fabs(d) * normal + 4.0 * slack});
}

// Bounds of a NURBS record over uv; with an offset record of it (distance d)
// also of the unit normal, and then box and grow are the offset's.
bool NurbsEnclosure(const ESRF_NURBS* n, const double* uv, const ESRF_OFFSET* offset, double* box, double* grow,
                    Slopes* slopes = nullptr)
{
    const _nurbs_surface* s = n->surface;
    if (s == nullptr || n->patches == nullptr || s->ku > kMaxOrder || s->kv > kMaxOrder)
        return false;
    const int pu = s->ku - 1, pv = s->kv - 1;
    RectSpans r;
    if (!SpansOf(s, uv, r))
        return false;
    PieceSums sums(offset != nullptr);
    if (!SumPieces(n, r, offset, sums) || !(sums.hull[0] <= sums.hull[3]))
        return false;
    // |centre - mean of corners| of a sub-rectangle of sides a, b: at most
    // a·|Su|/2 + b·|Sv|/2 (halves along each side), and where the surface is C¹
    // across it at most a²·|Suu|/8 + b²·|Svv|/8 (linear interpolation in u,
    // then in v, of a function whose derivative is absolutely continuous).
    const double W = r.u1 - r.u0, H = r.v1 - r.v0;
    double termU = 0.5 * W * sums.du, termV = 0.5 * H * sums.dv;
    const bool smoothU = SmoothInside(s->U, pu, r.su0, r.su1, r.u0, r.u1);
    const bool smoothV = SmoothInside(s->V, pv, r.sv0, r.sv1, r.v0, r.v1);
    if (smoothU)
        termU = std::min(termU, 0.125 * W * W * sums.duu);
    if (smoothV)
        termV = std::min(termV, 0.125 * H * H * sums.dvv);
    for (int e = 0; e < 3; ++e) {
        box[e] = sums.hull[e] - sums.error;
        box[e + 3] = sums.hull[e + 3] + sums.error;
    }
    // Centre and corners lie in the box, so the diagonal bounds their gap.
    double g = std::min(2.0 * (termU + termV) + 4.0 * sums.error, 2.0 * Diagonal(box));
    if (offset) {
        std::copy(sums.offsetHull, sums.offsetHull + 6, box);
        g = OffsetGrow(offset, s, r, sums, g, box);
    }
    *grow = g * (1.0 + 8.0 * kEps);
    for (int e = 0; e < 6; ++e)
        if (!std::isfinite(box[e]))
            return false;
    if (slopes)
        *slopes = Slopes{sums.du, sums.dv, sums.duu, sums.dvv, sums.error, smoothU, smoothV};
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
            double R[kMaxOrder][kMaxOrder][4];
            RestrictNet(Q, ku, kv, cu, cv, R);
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
