#pragma once
// Bounds of the unit normal of a NURBS surface over a knot-span piece and of
// its partials, which bound an offset surface over the piece.

#include "toolpath/surfkernel/PieceBounds.h"

namespace ssi::enclosure {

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

// Whether a span patch of order 2 in v is swept along one vector: equal
// weights and Q(i,1) + Q(0,0) = Q(0,1) + Q(i,0) exactly for every row i, so
// that the patch is c(u) + v·D and its normal constant along v. Of order 2 in
// u too it is a parallelogram: affine, its normal constant (the offset over it
// is the patch moved by d times the normal).
bool SweptAlongV(const double* Q, int ku, int kv);

// PieceNormal of the span patch Q (degrees pu, pv) of a piece with bounds b
// (lengths of the cuts in cu, cv; of the span in hu, hv); a parallelogram's b
// takes its flat partials.
void NormalOfPiece(const double* Q, int pu, int pv, const Cut& cu, const Cut& cv, double hu, double hv, bool swept,
                   bool parallelogram, PieceBounds& b, PieceNormal& out);

// The offset's partials O from a piece's F and dN (PieceNormal) at distance
// d (O_v = f_v along a sweep); false when they are not finite.
bool OffsetPartials(const VecRange* F, const VecRange* N, double d, bool sweptV, VecRange* O);

} // namespace ssi::enclosure
