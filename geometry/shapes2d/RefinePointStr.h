// Thinning of discretised point strings: points closer than tol to the last
// kept point are dropped, and nearly straight runs collapse to their ends.
#pragma once

#include "geometry/shapes2d/PointTypes.h"
#include "platform/core/Containers.h"

// Which way a thinned string may leave its input, seen along the string: either way
// (within tol), or only to its left or only to its right. One-sided thinning serves
// offsets: the side the offset moves away from must not gain or lose a point of the
// region, so no dropped point may lie on the other side of the chord that replaces it.
enum class ThinSide { kBoth, kLeft, kRight };

// How far a one-sided thinned string may still lie on the forbidden side: a few roundings
// of the largest coordinate magnitude `scale` (collinear points off their line by float
// noise may go).
double ThinSideRounding(double scale);

// Thins pts in place. Nothing for 2 points or fewer or for ang above pi - 0.0001.
// The first two points are always kept and the final point always ends the string.
// Every dropped point lies within tol of the kept polyline: a point is dropped as
// near only when it lies within tol (Euclidean) of the last kept point, and a
// nearly straight run (angle above ang, new point within tol of the run's line)
// is extended only while every point dropped from it stays within tol of the
// extended segment. Linear in the number of points.
// With a side other than kBoth, the kept polyline also never lies on the forbidden side
// of the input polyline by more than ThinSideRounding of the points' largest coordinate:
// every dropped point lies on or beyond (on the forbidden side of) the chord that
// replaces it, and no point is dropped merely as near the last kept one unless it
// coincides with it.
void RefinePointStr(double tol, double ang, CArray<tagPoint2d, tagPoint2d>& pts, ThinSide side = ThinSide::kBoth);
// The same in 3D.
void RefinePointStr3D(double tol, double ang, CArray<tagPoint3d, tagPoint3d>& pts);
