// Constants shared by the maths library.
#pragma once

namespace numerak {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double k2Pi = 6.283185307179586;
inline constexpr double kHalfPi = 1.5707963267948966;

// Largest coordinate magnitude (mm) a shape may hold: beyond it input counts
// as damaged (readers refuse it) rather than as a drawing. Geometry's gecon names
// these two as its own.
inline constexpr double kMaxCoordinate = 1e9;
// Finite and within kMaxCoordinate (NaN fails).
inline constexpr bool IsCoordinateInRange(double v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }

}  // namespace numerak
