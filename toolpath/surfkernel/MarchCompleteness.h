#pragma once
// Whether the march of a surface/surface intersection answered every seed:
// a seed whose trace in some sense made no curve, and a contact point that is
// not shown isolated, stand for a piece of curve the answer lacks unless a
// curve traced from another seed passes through them. An answer that holds
// such a seed is not whole.

#include "toolpath/surfkernel/SurfaceContact.h"

#include "toolpath/surfkernel/QvArray.h"

namespace ssi {

// Whether the contact of A at uvA and B at uvB is shown isolated: the two
// surfaces part by more than the point tolerance within the chord length r2
// in every direction (their normal curvatures differ by at least
// 2·eps / r2² in every direction). Where they part more slowly along some
// direction they stay within the tolerance along a curve (touching along it,
// or crossing in two branches closer together than the trace resolves), and
// one point does not answer for it. false also when the curvatures fail.
bool ContactShownIsolated(const SURFACE* A, const double* uvA, const SURFACE* B, const double* uvB, double r2);

// The seeds of a march that no trace answered, each with the walks traced
// from it (which do not answer for it: they start there).
class MarchLedger {
public:
    // Notes the seed, traced from into own1 and own2 (either null). false
    // without memory.
    bool Unanswered(const SSI_POINT& seed, const SSI_WALK* own1, const SSI_WALK* own2);
    // Whether some seed noted is passed by no walk of the list but its own
    // (ESSI_WalkPasses). A walk without points passes nothing.
    bool Missing(const SSI_WALK* walks) const;
    // Whether any seed was noted.
    bool Empty() const { return open_.n == 0; }

private:
    struct Open {
        SSI_POINT seed;
        const SSI_WALK* own[2];
    };
    QvArray<Open> open_;
};

} // namespace ssi
