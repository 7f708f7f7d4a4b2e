// Closed level contours against the region they should bound, given only as a predicate
// above(x, y) (the surface over (x, y) lies above the level): by dense sampling, how far
// each contour point and the points along its segments lie from the region's outline, and
// how far each crossing of the outline, found by bisection along the lines of a sample
// grid, lies from a contour.
#pragma once

#include "framework/numerak/BoxCellIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace leveloracle {

using Pt = std::array<double, 2>;
using Polyline = std::vector<Pt>;

struct Report {
    int points = 0;        // contour points looked at (a closing point not counted)
    int far = 0;           // of them, farther than tol from the outline
    double worstFar = 0;   // the largest such distance found (reach when none within it)
    Pt worstFarAt{};
    int between = 0;         // points along the segments looked at, a quarter of segTol apart
    int farBetween = 0;      // of them, farther than segTol from the outline
    double worstBetween = 0; // the largest such distance found
    Pt worstBetweenAt{};
    int crossings = 0;     // crossings of the outline found on the grid lines
    int missed = 0;        // of them, farther than missTol from every contour
    double worstMiss = 0;  // the largest distance of a crossing from the contours
    Pt worstMissAt{};
};

inline double PointSegDist(const Pt& p, const Pt& a, const Pt& b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// True when above differs between p and some point of the circle of radius r round it:
// eight directions first, then every half degree. An outline at distance d < r crosses the
// circle over an arc of at least 2 acos(d / r), so only d within r (1 - cos 0.25 degrees)
// of r can be missed.
template <class Above>
bool Straddles(Above& above, const Pt& p, double r)
{
    const bool mid = above(p[0], p[1]);
    for (int k = 0; k < 8; ++k)
        if (above(p[0] + r * std::cos(k * M_PI / 4), p[1] + r * std::sin(k * M_PI / 4)) != mid)
            return true;
    for (int k = 0; k < 720; ++k)
        if (above(p[0] + r * std::cos(k * M_PI / 360), p[1] + r * std::sin(k * M_PI / 360)) != mid)
            return true;
    return false;
}

// The distance of p from the outline when it exceeds tol: the smallest radius, in steps of
// tol / 10 up to reach, at which the circle round p straddles it (reach when none does).
template <class Above>
double FarDistance(Above& above, const Pt& p, double tol, double reach)
{
    for (double r = 1.1 * tol; r < reach; r += 0.1 * tol)
        if (Straddles(above, p, r))
            return r;
    return reach;
}

// Contour points against the outline (within tol, distances of the others up to reach), and
// the outline's crossings of the lines of a grid of spacing h over box (min x, y, max x, y)
// against the contours (within missTol). above is called for points near p in turn, so a
// caller may cache what it needs for a neighbourhood.
// Points along the segments, a quarter of segTol apart (so that no point of a segment lies
// more than segTol / 8 farther from the outline than one judged), against segTol: where
// points are kept on the outline and the segments between them may cut across it within
// the contours' thinning, segTol is that thinning's bound and tol the points' own.
template <class Above>
Report Check(const std::vector<Polyline>& contours, Above& above, const double* box, double tol, double h,
             double missTol, double reach = 0.2, double segTol = 0)
{
    Report rep;
    if (segTol <= 0)
        segTol = tol;
    for (const Polyline& c : contours)
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            ++rep.points;
            if (!Straddles(above, c[i], tol)) {
                ++rep.far;
                const double d = FarDistance(above, c[i], tol, reach);
                if (d > rep.worstFar)
                    rep.worstFar = d, rep.worstFarAt = c[i];
            }
            const Pt &a = c[i], &b = c[i + 1];
            const int n = int(std::ceil(std::hypot(b[0] - a[0], b[1] - a[1]) / (0.25 * segTol)));
            for (int k = 1; k < n; ++k) {
                const Pt p = {a[0] + k * (b[0] - a[0]) / n, a[1] + k * (b[1] - a[1]) / n};
                ++rep.between;
                if (Straddles(above, p, segTol))
                    continue;
                ++rep.farBetween;
                const double d = FarDistance(above, p, segTol, reach);
                if (d > rep.worstBetween)
                    rep.worstBetween = d, rep.worstBetweenAt = p;
            }
        }
    std::vector<std::array<Pt, 2>> segs;
    for (const Polyline& c : contours)
        for (size_t i = 0; i + 1 < c.size(); ++i)
            segs.push_back({c[i], c[i + 1]});
    numerak::BoxCellIndex index;
    index.Build(int(segs.size()), [&](int i, double* b) {
        const auto& s = segs[size_t(i)];
        b[0] = std::min(s[0][0], s[1][0]), b[1] = std::min(s[0][1], s[1][1]);
        b[2] = std::max(s[0][0], s[1][0]), b[3] = std::max(s[0][1], s[1][1]);
    });
    // Distance to the nearest contour when within limit, else limit.
    const auto nearest = [&](const Pt& w, double limit) {
        double d = limit;
        index.Visit(w[0] - limit, w[1] - limit, w[0] + limit, w[1] + limit, [&](int i) {
            d = std::min(d, PointSegDist(w, segs[size_t(i)][0], segs[size_t(i)][1]));
        });
        return d;
    };
    const int nx = int((box[2] - box[0]) / h) + 1, ny = int((box[3] - box[1]) / h) + 1;
    std::vector<char> row(static_cast<size_t>(nx)), next(static_cast<size_t>(nx));
    for (int i = 0; i < nx; ++i)
        row[size_t(i)] = above(box[0] + i * h, box[1]);
    for (int j = 0; j < ny; ++j) {
        if (j + 1 < ny)
            for (int i = 0; i < nx; ++i)
                next[size_t(i)] = above(box[0] + i * h, box[1] + (j + 1) * h);
        for (int i = 0; i < nx; ++i)
            for (const auto& [di, dj] : {std::pair{1, 0}, {0, 1}}) {
                if (i + di >= nx || j + dj >= ny)
                    continue;
                const bool u0 = row[size_t(i)], u1 = dj ? next[size_t(i)] : row[size_t(i + 1)];
                if (u0 == u1)
                    continue;
                ++rep.crossings;
                // From the sample above towards the one below.
                double lo = 0, hi = h;
                const double sx = box[0] + (u0 ? i : i + di) * h, sy = box[1] + (u0 ? j : j + dj) * h;
                const double dx = u0 ? di : -di, dy = u0 ? dj : -dj;
                for (int it = 0; it < 30; ++it) {
                    const double m = (lo + hi) / 2;
                    (above(sx + m * dx, sy + m * dy) ? lo : hi) = m;
                }
                const Pt w = {sx + lo * dx, sy + lo * dy};
                const double d = nearest(w, 1.0);
                if (d > missTol)
                    ++rep.missed;
                if (d > rep.worstMiss)
                    rep.worstMiss = d, rep.worstMissAt = w;
            }
        std::swap(row, next);
    }
    return rep;
}

}  // namespace leveloracle
