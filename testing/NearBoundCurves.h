// Cutting curves that end at a trim bound of a bent surface, a rounding short of
// it or just past it: the surface arches over its parameter square (in v, and
// with a second arch in u), its trim loop is a trapezoid whose two slanted sides
// run over the arch, so that the 3D chord between a side's corners lies far from
// the side's edge on the surface, and the curve runs in parameters from the left
// side to the right side as a graph v = f(u). CurveCase(seed) makes seeded cases:
// arch heights, the trapezoid, the curve's points and the length of its end
// segments at random, the end gaps from a list that reaches from exactly on the
// side through float resolution to 1e-9 short and past it, sometimes far from
// the origin. CrossingCase(seed) makes the same cases with one end moved out
// across its side, so that the curve crosses one bound and ends at another, or at
// the same one when the loop is a single polyline bound.
#pragma once

#include "framework/numerak/Bsrf.h"
#include "testing/SurfaceFixtures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace nearbound {

using UV = std::array<double, 2>;

// How the curve is handed to the trimming adaptor.
enum class Form { UVCurve, PointString, Record };

inline const char* FormName(Form f)
{
    return f == Form::UVCurve ? "UV curve" : f == Form::PointString ? "point string" : "one-surface record";
}

// The biquadratic patch x = o + w·u, y = o + w·v over [0, 1]², raised by archV
// at v = 0.5 and by archU at u = 0.5 (each a parabola across its direction).
inline surffix::SurfPtr Arch(double w, double archV, double archU, double o = 0.0)
{
    surffix::SurfPtr s(BSRF_Create(3, 3, 3, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double* P = s->P[i][j];
            P[0] = o + 0.5 * w * i, P[1] = o + 0.5 * w * j;
            P[2] = o + (j == 1 ? 2.0 * archV : 0.0) + (i == 1 ? 2.0 * archU : 0.0);
            P[3] = 1.0;
        }
    return s;
}

struct Case {
    std::string row;
    Form form = Form::UVCurve;
    surffix::SurfPtr surface;
    // The trapezoid's corners, counter-clockwise: bottom left, bottom right, top
    // right, top left (bottom at v0, top at v1).
    std::vector<UV> loop;
    std::vector<UV> curve;  // from the left side to the right side, u increasing
    // Signed distance in u of each end from its side: > 0 short of it (inside the
    // loop), < 0 past it, 0 on it as computed.
    double gapStart = 0.0, gapEnd = 0.0;
    // The loop as one closed polyline bound through the corners; otherwise one
    // line bound per side.
    bool oneBound = false;
};

inline std::string Num(double x)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", x);
    return buf;
}

// u of the point at height v on the side from a to b.
inline double SideAt(const UV& a, const UV& b, double v) { return a[0] + (b[0] - a[0]) * (v - a[1]) / (b[1] - a[1]); }

// A curve across the trapezoid: ends at heights vs, ve on the left and right sides
// moved inwards by the gaps, end segments of the given parameter length, and one
// point for each of `heights` between them, evenly in u over [0.42, 0.58] (right
// of every left side and left of every right side the generator makes, so that
// the curve stays inside the convex trapezoid).
inline std::vector<UV> Across(const std::vector<UV>& loop, double vs, double ve, double gapStart, double gapEnd,
                              double endSeg, const std::vector<double>& heights)
{
    const UV start = {SideAt(loop[0], loop[3], vs) + gapStart, vs};
    const UV end = {SideAt(loop[1], loop[2], ve) - gapEnd, ve};
    std::vector<UV> c = {start, {start[0] + endSeg, vs}};
    const double from = 0.42, to = 0.58;
    const int n = static_cast<int>(heights.size());
    for (int k = 0; k < n; ++k) c.push_back({from + (to - from) * (k + 0.5) / n, heights[k]});
    c.push_back({end[0] - endSeg, ve});
    c.push_back(end);
    return c;
}

// The trapezoid of the fixtures: sides slanted by a tenth of the square.
inline const std::vector<UV> kTrapezoid = {{0.1, 0.05}, {0.9, 0.05}, {0.8, 0.95}, {0.2, 0.95}};

inline Case CurveCase(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto pick = [&](auto const& list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]; };
    Case c;
    c.form = static_cast<Form>(seed % 3);
    // Widths of 5 and more: the snapping of parameter polyline ends onto the
    // sides of the parameter box (at most 0.1 in 3D) leaves the ends alone.
    const double w = pick(std::vector<double>{5.0, 10.0, 100.0});
    const double archV = w * (0.05 + 0.4 * unit(rng)), archU = w * 0.2 * unit(rng);
    const double far = seed % 5 == 4 ? 1e4 : 0.0;
    c.surface = Arch(w, archV, archU, far);
    const double v0 = 0.02 + 0.1 * unit(rng), v1 = 0.98 - 0.1 * unit(rng);
    const double slantL = (unit(rng) < 0.5 ? -1 : 1) * (0.1 + 0.1 * unit(rng));
    const double slantR = (unit(rng) < 0.5 ? -1 : 1) * (0.1 + 0.1 * unit(rng));
    c.loop = {{0.2 - slantL, v0}, {0.8 - slantR, v0}, {0.8 + slantR, v1}, {0.2 + slantL, v1}};
    // Gaps where the crossing search gives way: on the side, at float resolution of
    // the parameters, at 1e-11 and 1e-9 short of it and past it.
    const std::vector<double> gaps = {0.0, 2e-16, 1e-13, 1e-11, 1e-9, -1e-13, -1e-9};
    c.gapStart = pick(gaps), c.gapEnd = pick(gaps);
    const double endSeg = pick(std::vector<double>{1e-4, 1e-3, 0.02});
    std::vector<double> heights(2 + seed % 6);
    for (double& h : heights) h = 0.3 + 0.4 * unit(rng);
    const double vs = 0.4 + 0.2 * unit(rng), ve = 0.4 + 0.2 * unit(rng);
    c.curve = Across(c.loop, vs, ve, c.gapStart, c.gapEnd, endSeg, heights);
    c.row = "seed " + std::to_string(seed) + ": " + FormName(c.form) + ", width " + Num(w) + ", arches " + Num(archV) +
            ", " + Num(archU) + (far > 0 ? ", far from the origin" : "") + ", gaps " + Num(c.gapStart) + " / " +
            Num(c.gapEnd) + ", end segments " + Num(endSeg);
    return c;
}

// How far in u an end moved out across its side lies past it: a crossing the
// crossing search finds whatever the end segment's length.
inline constexpr double kCrossingEnd = 0.05;

inline const char* BoundsName(bool oneBound) { return oneBound ? "one bound" : "a bound per side"; }

// Moves the curve's start (atStart) or end out across its side by kCrossingEnd.
inline void CrossAtEnd(Case& c, bool atStart)
{
    UV& p = atStart ? c.curve.front() : c.curve.back();
    p[0] += atStart ? -kCrossingEnd : kCrossingEnd;
    (atStart ? c.gapStart : c.gapEnd) = -kCrossingEnd;
}

// CurveCase(seed) with its start or its end moved out across its side (the other
// end keeps its gap) and its loop as one bound or a bound per side, both by seed.
inline Case CrossingCase(unsigned seed)
{
    Case c = CurveCase(seed);
    const bool atStart = (seed / 3) % 2 == 0;
    c.oneBound = (seed / 6) % 2 == 0;
    CrossAtEnd(c, atStart);
    c.row += std::string(", ") + (atStart ? "start" : "end") + " moved " + Num(kCrossingEnd) + " out across its side, " +
             BoundsName(c.oneBound);
    return c;
}

}  // namespace nearbound
