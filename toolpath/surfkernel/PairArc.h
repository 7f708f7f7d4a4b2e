#pragma once
// Whether the intersection of two surface pieces is provably one arc, so that
// a curve traced through any point of it runs through all of it.

#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/KernelRecords.h"
#include "toolpath/surfkernel/QvArray.h"

namespace ssi {

// Whether A over rectA and B over rectB (umin, vmin, umax, vmax) cross
// transversally everywhere and meet in at most one connected arc (see the
// argument in PairArc.cpp). false when that cannot be shown from the
// certified bounds of the partials (ESSI_PatchPartials) and the enclosures
// of the pieces and their edges.
bool OneArc(const SURFACE* A, const double* rectA, const SURFACE* B, const double* rectB);

// The parameters (bits 1, 2, 4, 8: u, v of A, U, V of B) that move strictly
// monotonically along every common curve of the pieces whose partials the
// boxes bound (their triple products keep one sign; see PairArc.cpp). The
// boxes (min x, y, z, max x, y, z) hold positive multiples of A's Su, Sv,
// then B's.
int StrictParameters(const double* SuA, const double* SvA, const double* SuB, const double* SvB);

// How far PairArcs grows a rectangle each way, relative to its width and
// height.
inline constexpr double kArcGrowth = 0.25;

// The one-arc test for the patch pairs of one intersection, over the
// rectangles grown by kArcGrowth each way within the boxes: where the grown
// pieces meet in at most one arc, every common point of the pieces lies on
// the arc through any seed refined inside them (a curve along an edge of
// the pieces lies inside the grown ones). The bounds of each patch's grown
// piece are kept, for the other pairs of the patch. A parameter whose
// triple product may vanish (the curve may run along its isoline) is
// allowed where the enclosures of its two edges of one piece miss the
// other piece.
class PairArcs {
public:
    PairArcs() = default;
    PairArcs(const PairArcs&) = delete;
    PairArcs& operator=(const PairArcs&) = delete;

    void Init(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB);
    // Whether P (of A) and Q (of B), grown, meet in at most one arc; ok
    // false when memory ran out.
    bool Patches(const SSI_PATCH* P, const SSI_PATCH* Q, bool* ok);
    // Whether A over rectA and B over rectB, grown, meet in one arc (nothing
    // kept).
    bool Pieces(const double* rectA, const double* rectB);
    // rect of side s grown by kArcGrowth each way within its box.
    void Grown(int s, const double* rect, double* out) const;
    // Why the last test failed: bit 1 when an edge of a free parameter of
    // A's piece meets B's, bit 2 when one of B's meets A's (0: for another
    // reason, or it did not fail).
    int Blame() const { return blame_; }

private:
    struct Kept {
        const SSI_PATCH* patch;
        bool known;   // the partials could be bounded
        bool tight;   // by ESSI_PatchPartials' tight bounds
        bool actual;  // the boxes hold Su and Sv themselves
        double error; // then bounds the rounding of evaluated points
        double rect[4];
        double Su[6], Sv[6];
        int faces;         // bit f < 4: face[f] is known; bit 4: box is
        double box[6];     // the enclosure over rect
        double face[4][6]; // enclosures of the edges u = lower, upper, v = lower, upper
    };
    // The quick bounds of a piece of one side, and the tight ones once made.
    struct Piece {
        Kept quick, tight;
        bool tightMade;
    };
    // Pieces kept per side: the piece a part search does not cut comes back
    // with each quarter of the other.
    static constexpr int kPieces = 8;

    // The quick bounds of side s over rect into k.
    void Fill(int s, Kept& k, const double* rect) const;
    // The kept piece of side s over rect (grown), made when not kept.
    Piece& PieceOf(int s, const double* rect);
    // The other kept bounds of k's patch (quick for tight, tight for quick)
    // where both hold multiples of the partials: their enclosures are those
    // of the same rectangle. Null otherwise (and for pieces not kept with a
    // patch).
    const Kept* Twin(const Kept& k) const;
    // Its tight bounds, made on first use (known false where they cannot be).
    Kept& TightOf(int s, Piece& piece);
    // The tight bounds of side s over rect into k (known false where they
    // cannot be made).
    void FillTight(int s, Kept& k, const double* rect) const;
    // The one-arc test of two kept pieces; strict, when not negative, is
    // their StrictParameters, known before.
    bool OneArcOf(Kept& a, Kept& b, int strict = -1);
    // The enclosure of a kept patch's rectangle; null without one.
    const double* Box(int s, Kept& k);
    // The enclosure of an edge of a kept patch's rectangle; null without one.
    const double* Face(int s, Kept& k, int face);
    // The kept quick or tight bounds of a patch of side s (grown), made on
    // first use.
    Kept* Partials(int s, const SSI_PATCH* patch, bool tight, bool* ok);
    // Those bounds when made before; null otherwise.
    const Kept* Made(const SSI_PATCH* patch, bool tight) const;

    const SURFACE* surfaces_[2] = {nullptr, nullptr};
    double boxes_[2][4] = {};
    int blame_ = 0;
    // Pairs that Patches answered with the quick bounds of both, and pairs
    // that needed the tight ones.
    long quickEnough_ = 0, tightNeeded_ = 0;
    QvArray<Kept> kept_;
    long made_[2] = {0, 0}; // entries of kept_ with quick, tight bounds
    QvArray<long> slots_;
    Piece pieces_[2][kPieces] = {};
    int piecesHeld_[2] = {0, 0}; // pieces made per side
};

} // namespace ssi
