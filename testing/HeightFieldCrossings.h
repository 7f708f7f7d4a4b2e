// Where two height fields cross, found without the surface kernel: surfaces
// whose (x, y) map is one-to-one over their parameter square are graphs
// z = f(x, y), and they cross where the height difference zA − zB changes
// sign. Dense sampling of that difference over A's parameter square, each
// sign change bisected, gives points of every branch wider than the sampling
// step, for the tests of surface/surface intersections to find on their
// curves.
#pragma once

#include "framework/numerak/Bsrf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace heightcross {

using P3 = std::array<double, 3>;

// The parameter square of a record: its knots' clamped range.
inline std::array<double, 4> Domain(const _nurbs_surface* s)
{
    return {s->U[s->ku - 1], s->V[s->kv - 1], s->U[s->nu], s->V[s->nv]};
}

// B's (u, v) whose point has the given x and y, by Newton from uv (in and
// out); its height into *z. false where none lies in B's parameter square
// (the point is beside B) or Newton does not settle.
inline bool HeightAt(const _nurbs_surface* b, double x, double y, double* uv, double* z)
{
    const auto d = Domain(b);
    for (int it = 0; it < 60; ++it) {
        double P[3], Su[3], Sv[3];
        if (BSRF_Ev1Der(b, uv[0], uv[1], P, Su, Sv) != 1) return false;
        const double rx = x - P[0], ry = y - P[1];
        if (std::hypot(rx, ry) < 1e-13 * (1.0 + std::hypot(x, y))) {
            *z = P[2];
            return true;
        }
        const double det = Su[0] * Sv[1] - Su[1] * Sv[0];
        if (!(std::fabs(det) > 0.0)) return false;
        const double du = (rx * Sv[1] - ry * Sv[0]) / det, dv = (Su[0] * ry - Su[1] * rx) / det;
        const double u = std::clamp(uv[0] + du, d[0], d[2]), v = std::clamp(uv[1] + dv, d[1], d[3]);
        // Stuck on a side of the square with the point still away: beside B.
        if (u == uv[0] && v == uv[1]) return false;
        uv[0] = u, uv[1] = v;
    }
    return false;
}

// A sample of A with the height difference there (valid false beside B).
struct Sample {
    double uv[2];
    double uvB[2];
    double gap;
    bool valid;
};

// B's (u, v) near the point p, from the nearest of a coarse grid of B's
// points in (x, y): a start for HeightAt where no neighbour gives one.
inline void CoarseStart(const _nurbs_surface* b, const double* p, double* uv)
{
    const auto d = Domain(b);
    constexpr int kGrid = 40;
    double best = 1e300;
    for (int i = 0; i <= kGrid; ++i)
        for (int j = 0; j <= kGrid; ++j) {
            const double u = d[0] + (d[2] - d[0]) * i / kGrid, v = d[1] + (d[3] - d[1]) * j / kGrid;
            double Q[3];
            if (BSRF_EvPos(b, u, v, Q) != 1) continue;
            const double dist = std::hypot(Q[0] - p[0], Q[1] - p[1]);
            if (dist < best) best = dist, uv[0] = u, uv[1] = v;
        }
}

// The sample of A at uv, B's (u, v) started from start (when given) or
// from the coarse grid.
inline Sample SampleAt(const _nurbs_surface* a, const _nurbs_surface* b, const double* uv, const double* start)
{
    Sample s{{uv[0], uv[1]}, {0, 0}, 0.0, false};
    double P[3];
    if (BSRF_EvPos(a, uv[0], uv[1], P) != 1) return s;
    double z = 0.0;
    if (start) {
        s.uvB[0] = start[0], s.uvB[1] = start[1];
        s.valid = HeightAt(b, P[0], P[1], s.uvB, &z);
    }
    if (!s.valid) {
        CoarseStart(b, P, s.uvB);
        s.valid = HeightAt(b, P[0], P[1], s.uvB, &z);
    }
    s.gap = P[2] - z;
    return s;
}

// A point where A and B cross: the point, its (u, v) on each, and
// |NA × NB| there (the sine of the angle at which they cross).
struct Crossing {
    P3 p;
    double uvA[2], uvB[2];
    double cross;
};

// The crossing of A between samples s and t (a sign change of the gap),
// bisected in A's parameters until they are within 1e-13 of each other.
inline Crossing Bisect(const _nurbs_surface* a, const _nurbs_surface* b, Sample s, Sample t)
{
    for (int it = 0; it < 80; ++it) {
        const double mid[2] = {0.5 * (s.uv[0] + t.uv[0]), 0.5 * (s.uv[1] + t.uv[1])};
        if (std::hypot(s.uv[0] - t.uv[0], s.uv[1] - t.uv[1]) < 1e-13) break;
        const Sample m = SampleAt(a, b, mid, s.uvB);
        if (!m.valid) break;
        ((m.gap > 0) == (s.gap > 0) ? s : t) = m;
    }
    Crossing c{};
    c.uvA[0] = 0.5 * (s.uv[0] + t.uv[0]), c.uvA[1] = 0.5 * (s.uv[1] + t.uv[1]);
    c.uvB[0] = s.uvB[0], c.uvB[1] = s.uvB[1];
    double N[2][3];
    for (int k = 0; k < 2; ++k) {
        double P[3], Su[3], Sv[3];
        BSRF_Ev1Der(k == 0 ? a : b, k == 0 ? c.uvA[0] : c.uvB[0], k == 0 ? c.uvA[1] : c.uvB[1], P, Su, Sv);
        if (k == 0) c.p = {P[0], P[1], P[2]};
        const double n[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
        const double len = std::hypot(n[0], n[1], n[2]);
        for (int e = 0; e < 3; ++e) N[k][e] = n[e] / len;
    }
    c.cross = std::hypot(N[0][1] * N[1][2] - N[0][2] * N[1][1], N[0][2] * N[1][0] - N[0][0] * N[1][2],
                         N[0][0] * N[1][1] - N[0][1] * N[1][0]);
    return c;
}

// Samples of A at the nodes of an n × n grid over its parameter square,
// node (i, j) at index i·(n + 1) + j, each started from its neighbour's
// (u, v) on B.
inline std::vector<Sample> SampleGrid(const _nurbs_surface* a, const _nurbs_surface* b, int n)
{
    const auto d = Domain(a);
    std::vector<Sample> grid((n + 1) * (n + 1));
    auto at = [&](int i, int j) -> Sample& { return grid[i * (n + 1) + j]; };
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const double uv[2] = {d[0] + (d[2] - d[0]) * i / n, d[1] + (d[3] - d[1]) * j / n};
            const Sample* prev = j > 0 ? &at(i, j - 1) : i > 0 ? &at(i - 1, 0) : nullptr;
            at(i, j) = SampleAt(a, b, uv, prev && prev->valid ? prev->uvB : nullptr);
        }
    return grid;
}

// Points where A and B cross: every edge of an n × n grid over A's
// parameter square along which the height difference changes sign (both
// ends over B), bisected.
inline std::vector<Crossing> Crossings(const _nurbs_surface* a, const _nurbs_surface* b, int n)
{
    const std::vector<Sample> grid = SampleGrid(a, b, n);
    auto at = [&](int i, int j) -> const Sample& { return grid[i * (n + 1) + j]; };
    std::vector<Crossing> out;
    auto edge = [&](const Sample& s, const Sample& t) {
        if (s.valid && t.valid && (s.gap > 0) != (t.gap > 0)) out.push_back(Bisect(a, b, s, t));
    };
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            if (i < n) edge(at(i, j), at(i + 1, j));
            if (j < n) edge(at(i, j), at(i, j + 1));
        }
    return out;
}

// Distance from p to s: the foot point by Gauss-Newton from (u, v) (in and
// out) within s's parameter square.
inline double SurfaceDistance(const _nurbs_surface* s, const double* p, double* uv)
{
    const auto d = Domain(s);
    double P[3] = {0, 0, 0};
    for (int it = 0; it < 50; ++it) {
        double Su[3], Sv[3];
        if (BSRF_Ev1Der(s, uv[0], uv[1], P, Su, Sv) != 1) return 1e300;
        const double r[3] = {p[0] - P[0], p[1] - P[1], p[2] - P[2]};
        const double a11 = Su[0] * Su[0] + Su[1] * Su[1] + Su[2] * Su[2];
        const double a12 = Su[0] * Sv[0] + Su[1] * Sv[1] + Su[2] * Sv[2];
        const double a22 = Sv[0] * Sv[0] + Sv[1] * Sv[1] + Sv[2] * Sv[2];
        const double b1 = Su[0] * r[0] + Su[1] * r[1] + Su[2] * r[2];
        const double b2 = Sv[0] * r[0] + Sv[1] * r[1] + Sv[2] * r[2];
        const double det = a11 * a22 - a12 * a12;
        if (!(det > 0.0)) break;
        const double u = std::clamp(uv[0] + (b1 * a22 - b2 * a12) / det, d[0], d[2]);
        const double v = std::clamp(uv[1] + (a11 * b2 - a12 * b1) / det, d[1], d[3]);
        const bool settled = std::fabs(u - uv[0]) < 1e-15 && std::fabs(v - uv[1]) < 1e-15;
        uv[0] = u, uv[1] = v;
        if (settled) break;
    }
    BSRF_EvPos(s, uv[0], uv[1], P);
    return std::hypot(p[0] - P[0], p[1] - P[1], p[2] - P[2]);
}

// Whether the (x, y) map of s turns the same way (the sign of the Jacobian
// of x, y over u, v) at every point of an n × n grid, and is nowhere near
// singular: then s is a height field over its (x, y) footprint.
inline bool IsHeightField(const _nurbs_surface* s, int n)
{
    const auto d = Domain(s);
    int sign = 0;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            double P[3], Su[3], Sv[3];
            if (BSRF_Ev1Der(s, d[0] + (d[2] - d[0]) * i / n, d[1] + (d[3] - d[1]) * j / n, P, Su, Sv) != 1)
                return false;
            const double det = Su[0] * Sv[1] - Su[1] * Sv[0];
            const double scale = std::hypot(Su[0], Su[1]) * std::hypot(Sv[0], Sv[1]);
            if (!(std::fabs(det) > 1e-3 * scale)) return false;
            const int sgn = det > 0 ? 1 : -1;
            if (sign != 0 && sgn != sign) return false;
            sign = sgn;
        }
    return true;
}

}  // namespace heightcross
