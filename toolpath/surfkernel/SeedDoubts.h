#pragma once
// The places where the seed search of a surface/surface intersection could
// not show that its seeds reach every branch: parts at the floor that meet
// with no seed near them, and a branch due beside a grazing seed and not
// found there. A curve traced from other seeds through such a place answers
// for it as a seed there would have. Past the search's budget of part pairs
// nothing does.

#include "toolpath/surfkernel/QvArray.h"
#include "toolpath/surfkernel/SurfaceContact.h"

namespace ssi {

class SeedDoubts {
public:
    // The part pairs ran past their budget.
    void OverBudget() { overBudget_ = true; }
    // Parts meeting at the floor inside the 3D box (lower corner, upper
    // corner) with no seed within the floor of it: every common point of
    // theirs lies within the floor of the box. false without memory.
    bool Floor(const double* box, double floor);
    // A branch due within reach of the seed's point p, across its curve, and
    // not found. false without memory.
    bool Beside(const double* p, double reach);
    // Whether any place was noted.
    bool Any() const { return overBudget_ || places_.n > 0; }
    // Whether the walks answer for every place: some walk passes within the
    // floor of every floor box (its curve then lies within twice the floor
    // of every common point of those parts, as a seed there would), and two
    // stretches of walks pass within the reach of every beside seed (the
    // seed's curve and the branch beside it). false past the budget.
    bool Answered(const SSI_WALK* walks) const;

private:
    struct Place {
        bool beside;
        double box[6]; // a floor box; a beside seed's point twice
        double grow;   // the floor; the reach
    };
    bool FloorAnswered(const Place& place, const SSI_WALK* walks) const;
    bool BesideAnswered(const Place& place, const SSI_WALK* walks) const;

    QvArray<Place> places_;
    bool overBudget_ = false;
};

} // namespace ssi
