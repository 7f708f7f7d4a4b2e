#pragma once
// Closed-form and iterative solvers of small equations, nearest points of an
// ellipse and a sphere, and the cubic Hermite segment of the surface kernel.
// Counts of solutions are returned; 100 means "every value solves it".

#include "framework/numerak/Point3D.h"

#include <cmath>

// acos clamped: x above 0.999999999999 gives 0, below -0.999999999999 gives pi.
double EQ_SafeACos(double x);
// atan2(y, x) in [0, 2 pi); 0 when |x| + |y| < 1e-20.
double EQ_Angle2Pi(double x, double y);
// a cos t + b sin t = c for t in [0, 2 pi); a touching solution counts once
// (both outputs equal). Outputs start as 0 and pi/2.
int EQ_SolveTrig(double a, double b, double c, double tol, double* t);
// a t^2 + b t + c = 0, roots without cancellation. Outputs start as 1 and 1;
// a double root fills both.
int EQ_SolveQuadratic(double a, double b, double c, double tol, double* t);
// Unit normal (-y, x)/|v| of the longer vector (the second when equal): 1 when
// the other vector is parallel within tol, 0 when not, 100 when both are
// shorter than tol.
int EQ_CommonNormal2(double ax, double ay, double bx, double by, double tol, double* normal);
// Least-squares x, y with x b + y a ~ c (3D vectors). Inline: the seed
// refinement and the trace call it for every move.
inline void EQ_Decompose2(const double* a, const double* b, const double* c, double* x, double* y)
{
    const double aa = V3D_Dot(a, a), bb = V3D_Dot(b, b), ab = V3D_Dot(a, b);
    const double ac = V3D_Dot(a, c), bc = V3D_Dot(b, c);
    const double m = bb * aa - ab * ab;
    if (std::fabs(m) >= 1e-100) {
        *x = (aa * bc - ab * ac) / m;
        *y = (bb * ac - ab * bc) / m;
        return;
    }
    if (aa < 1e-50) {
        *x = *y = 0.0;
        return;
    }
    double u = std::sqrt(std::fabs(bb / aa));
    if (ac * bc < 0.0)
        u = -u;
    *y = ac / aa / (u * u + 1.0);
    *x = u * *y;
}
// Nearest point of x^2/a^2 + y^2/b^2 = 1 to the 2D point; 1, or 0 when the
// Newton iteration does not settle.
int EQ_EllipseNearest(double* foot, double* angle, double a, double b, double* distance, const double* point);
// Nearest point of the sphere (centre, radius, frame X, Y, Z) to a point, with
// its longitude about Z from X and its latitude.
void EQ_SphereNearest(const double* axisZ, const double* point, double* foot, double* longitude, double* latitude,
                      double* distance, double radius, const double* axisY, const double* axisX, const double* centre);
// Point (and derivative) at t of the cubic from start to end with unit end
// tangents, inner control points a third of the chord away. Inline: the
// trace tests every step at its middle, and without a derivative asked for
// its branch folds away.
inline void CUB_HermitePointDeriv(const double* startTan, double* deriv, double t, const double* endTan, double* out,
                                  const double* start, const double* end)
{
    double chord[3];
    V3D_Sub(end, start, chord);
    const double h = V3D_Len(chord) / 3.0;
    const double s = 1.0 - t;
    for (int i = 0; i < 3; ++i) {
        const double p0 = start[i], p1 = start[i] + h * startTan[i], p2 = end[i] - h * endTan[i], p3 = end[i];
        out[i] = s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
        if (deriv)
            deriv[i] = 3.0 * (s * s * (p1 - p0) + 2.0 * s * t * (p2 - p1) + t * t * (p3 - p2));
    }
}
inline void CUB_HermitePoint(const double* startTan, double t, const double* endTan, double* out, const double* start,
                             const double* end)
{
    CUB_HermitePointDeriv(startTan, nullptr, t, endTan, out, start, end);
}
