// Lines that run along each other within a tolerance: copies of edges a whole number of
// distances apart, or grown outlines that share an edge, met a rounding apart. The
// crossing test finds no point where such lines start and stop running together (or one
// anywhere along the stretch), so the callers cut them there themselves; the same for
// arcs on one circle.
#pragma once

#include "framework/numerak/Point2D.h"
#include "toolpath/contours/SmartCurve.h"
#include "toolpath/contours/SmartSect.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace smart {

// A line section with its ends, unit direction and length (set only for a line longer
// than the tolerance with finite ends).
struct LineRun {
    double a[2] = {0, 0}, b[2] = {0, 0}, u[2] = {0, 0}, len = 0;
    CSmartSect* sect = nullptr;

    bool Set(CSmartSect* x, double tol)
    {
        if (!x || !x->IsSectLine())
            return false;
        x->GetPoint(0, a);
        x->GetPoint(1, b);
        if (!(std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(b[0]) && std::isfinite(b[1])))
            return false;
        len = P2D_Dist(a, b);
        if (!(len > tol))
            return false;
        u[0] = (b[0] - a[0]) / len;
        u[1] = (b[1] - a[1]) / len;
        sect = x;
        return true;
    }
    std::array<double, 4> Box() const { return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])}; }
    // Where p stands along the line from a, and how far from it.
    double Along(const double* p) const { return (p[0] - a[0]) * u[0] + (p[1] - a[1]) * u[1]; }
    double Off(const double* p) const { return std::fabs((p[0] - a[0]) * u[1] - (p[1] - a[1]) * u[0]); }
    void At(double s, double* p) const
    {
        p[0] = a[0] + s * u[0];
        p[1] = a[1] + s * u[1];
    }
};

// The stretch [s0, s1] of g (parameters along g) along which h runs within tol, when it
// is longer than tol: both ends of the stretch lie that near h's line.
inline bool RunAlong(const LineRun& g, const LineRun& h, double tol, double& s0, double& s1)
{
    const double cross = g.u[0] * h.u[1] - g.u[1] * h.u[0];
    if (!(std::fabs(cross) * std::min(g.len, h.len) < 2 * tol))
        return false;
    const double ha = g.Along(h.a), hb = g.Along(h.b);
    s0 = std::max(0.0, std::min(ha, hb));
    s1 = std::min(g.len, std::max(ha, hb));
    if (!(s1 - s0 > tol))
        return false;
    for (double s : {s0, s1}) {
        double p[2];
        g.At(s, p);
        if (!(h.Off(p) < tol))
            return false;
    }
    return true;
}

// Where g and h run along each other within tol, both are cut (intersection points
// added) where the stretch begins and ends; within tol of a section's end only with
// atEnds (callers that split a contour into pieces between its points, not sections).
// Whether they do.
inline bool CutAlongEachOther(const LineRun& g, const LineRun& h, double tol, bool atEnds = false)
{
    double s0, s1;
    if (!RunAlong(g, h, tol, s0, s1))
        return false;
    for (double s : {s0, s1}) {
        double p[2], q[2];
        g.At(s, p);
        const double t = h.Along(p);
        h.At(t, q);
        if (atEnds || (s > tol && s < g.len - tol))
            g.sect->AddIntPt(p);
        if (atEnds || (t > tol && t < h.len - tol))
            h.sect->AddIntPt(q);
    }
    return true;
}

// Whether g and h, once cut, lie along each other the whole way (each covers the other
// but for tol).
inline bool AlongWholly(const LineRun& g, const LineRun& h, double tol)
{
    double s0, s1, t0, t1;
    return RunAlong(g, h, tol, s0, s1) && RunAlong(h, g, tol, t0, t1) && s0 <= tol && s1 >= g.len - tol && t0 <= tol &&
           t1 >= h.len - tol;
}

// Arcs a and b on one circle (centres and radii within tol: corner arcs about a vertex two
// islands share) meet where one begins or ends on the other, and the circle test finds
// no crossing there, yet one loop may leave the other at such a point. Each arc is cut
// (intersection points added) where the other begins or ends on it (at its own end when
// within tol of it), and at that end of the other. Whether they lie on one circle.
bool CutAlongSameCircle(CSmartSect* a, CSmartSect* b, double tol);

// Lines of the chain that run along each other within tol are cut where the stretch
// along the other begins and ends (intersection points added; the caller splits them).
// Whether any do.
bool CutOverlaps(CSmartCurve& chain, double tol);

// Once the chain is split, a line that lies along another one the whole way (within tol)
// is taken as one with it: the two ways (a slot or a gap closed to a line, an edge two
// regions share) they bound a sliver thinner than tol or nothing, and both go; the same
// way (a copy twice over), one goes.
void DropOverlaps(CSmartCurve& chain, double tol);

}  // namespace smart
