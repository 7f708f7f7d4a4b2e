// The chord polyline behind CGeTrimBnd::UpdateEucCrv's general path, open to
// tests that compare its shortcut with the plain refinement.
#pragma once

#include <functional>
#include <vector>

struct _nurbs_surface;

namespace trimbnd {

// Bound on how far the surface image of a straight parameter segment departs
// from the chord of its end images, from the control net's second differences.
// Only for a polynomial surface (all weights equal) whose knots inside the
// domain leave it C1; otherwise, and for a null surface, nothing is within.
struct ChordBound {
    explicit ChordBound(const _nurbs_surface* s);
    // True when every point of the image of (au, av)-(bu, bv), both ends inside
    // the domain, lies within half of limit of the chord, rounding included.
    bool Within(double au, double av, double bu, double bv, double limit) const;

    bool valid = false;
    double m1u = 0.0, m1v = 0.0;               // largest first partials
    double m2uu = 0.0, m2uv = 0.0, m2vv = 0.0;  // largest second partials
    double mx = 0.0;                            // largest control-point coordinate
    double lo[2] = {0.0, 0.0}, hi[2] = {0.0, 0.0};
};

// x, y, z of the 3D polyline for the parameter polyline uv (n points) on the
// surface: the points densified by a 0.1 step, then pairs refined at their
// midpoints while the midpoint or a quarter point lies farther than tol from
// the chord. useBound skips the test points of pairs that ChordBound keeps
// within tol, with the same result (only when n is at least a sixteenth of the
// control points). Empty when fewer than 2 points evaluate. Where known(i,
// uv[i], xyz) is given and returns true, xyz is taken for the point of uv[i]: it
// must be exactly the point that evaluating the surface there gives.
std::vector<double> ChordPolyline(_nurbs_surface* surface, const double (*uv)[2], int n, double tol, bool useBound,
                                  const std::function<bool(int, const double*, double*)>& known = {});

}  // namespace trimbnd
