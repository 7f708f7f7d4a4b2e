#pragma once
// Curves traced where two surfaces touch: the trace follows the band in
// which they lie within the point tolerance of each other, anywhere across
// it. Such a curve answers for the intersection only where the surfaces do
// not cross there in two branches farther apart than the point tolerance;
// its points are moved across the band onto the ridge of the gap between the
// surfaces, where they touch.

#include "toolpath/surfkernel/SurfaceContact.h"

namespace ssi {

// |NA × NB| of a traced point below which it counts as touching (the
// tracer's tangential limit).
constexpr double kTouchingPoint = 1e-6;

// Settles a walk traced tangentially somewhere: each of its points where
// the surfaces cross at less than kSsiTouching is tested for two branches
// and moved onto the ridge. false where the surfaces cross at one of them in
// two branches farther apart than the point tolerance, beyond what the
// rounding of the gaps across the curve leaves undecided. Points whose gaps
// cannot be had stay as they are.
bool SettleTouchingWalk(SSI_WALK* walk);

} // namespace ssi
