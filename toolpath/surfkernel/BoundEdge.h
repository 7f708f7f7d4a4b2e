#pragma once
// The edge a trim bound traces on its surface. A bound is a polyline in the
// surface's (u, v) domain; its world points lie on the edge, but the chords
// between them do not where the surface bends across the segment: a side of a
// bent surface given by its two corners has a chord that may lie far from the
// edge. Measured against the edge, a curve that ends a rounding short of the
// bound on the surface is as near it as it is in parameters.

#include <vector>

class CGeTrimSurf;

// A point of an edge polyline: its surface point and where it lies on the bound
// (segment index and the fraction along that segment's (u, v), in [0, 1)).
struct EdgePoint {
    double xyz[3];
    int seg;
    double frac;
};

// The edge on surf of the nLast + 1 (u, v, t) points at pts: every point of the
// bound at its world point (world, 3 doubles a point), and between two of them the midpoints of halved
// parameter segments until the chords lie within tol of the surface points at
// their quarter points and middle (at most 2^12 chords per segment). Where the
// surface does not bend across a segment nothing is added: the edge is the
// polyline of the world points. Empty for null points, world points or surface.
std::vector<EdgePoint> FollowEdge(CGeTrimSurf* surf, const double* pts, const double* world, int nLast, double tol);
