#pragma once
// The bounds of knot-span pieces as the enclosures read them: those of whole
// span patches kept with the NURBS record (ESSI_NewPieces), those of cut ones
// in a memo of each thread.

#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/PieceNormal.h"

namespace ssi::enclosure {

// The bounds of a piece as the table or the memo keeps them: the net they were
// made from, whether it is swept along v (SweptAlongV), the bounds (with the
// partials' boxes where asked) and what an offset needs of its normal.
struct KeptPiece {
    const double* net;
    bool swept;
    PieceBounds b;
    PieceNormal normal;
};

// The bounds of piece (i, j) of s (span patch Q, cut by cu and cv; with the
// normal, or the first partials' boxes, where asked, as MakePiece). A whole
// span patch's come from the record's table, made and kept there on first use
// (with both); a cut one's from this thread's memo, made there when missing.
// Without a table for s or without memory they are made into scratch. Null
// when the net has none.
const KeptPiece* PieceAt(ESSI_PIECES* t, const _nurbs_surface* s, int i, int j, const double* Q, const Cut& cu,
                         const Cut& cv, bool normal, KeptPiece& scratch, bool along = false);

} // namespace ssi::enclosure
