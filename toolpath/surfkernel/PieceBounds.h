#pragma once
// Bounds of a NURBS surface's knot-span patch restricted to a parameter
// rectangle: the restricted Bezier net (its points are blossoms of the span's
// patch, so positive weights keep the surface inside their hull) and the
// differences of that net, which bound the partial derivatives.

#include "framework/numerak/Bcrv.h"
#include "toolpath/surfkernel/IntervalBox.h"

namespace ssi::enclosure {

constexpr int kMaxOrder = kBcrvMaxOrder;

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

// Which interval boxes of the partials a bound makes: none, those of the
// first partials (PieceBounds::along) alone, or every one.
enum class Partials { None, Along, All };

// Restricts the span patch Q (ku × kv homogeneous points, kv of them in a
// row) by the cuts and bounds it into out, with interval boxes of the
// partials as asked; false for a weight that is not positive.
bool BoundPieceOfOrders(const double* Q, int ku, int kv, const Cut& cu, const Cut& cv, Partials partials,
                        PieceBounds& out);

// The restriction of the span patch Q (ku × kv homogeneous points) by the cuts:
// R[i][j] is the restricted net's point (i along u, j along v).
void RestrictNet(const double* Q, int ku, int kv, const Cut& cu, const Cut& cv, double (*R)[kMaxOrder][4]);

} // namespace ssi::enclosure
