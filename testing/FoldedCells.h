// Seeded four-cornered cells for the sections and drops of single facets: convex, notched (one
// corner reflex in XY) and folded (two sides crossing in XY, a bow-tie), with their corners on a
// grid of step 0.25 (so that sample lines and levels run through corners), a float step or half
// a step off it, near the origin or 1000 away, at float coordinates. Heights lie on one plane
// (an exact answer everywhere) or are twisted (corners in turn above and below the middle
// height, a saddle across it).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace foldedcells {

using P3 = std::array<double, 3>;

enum Kind { kConvex, kNotched, kFolded };

struct Cell {
    std::array<P3, 4> c{};
    Kind kind = kConvex;
    bool planar = true;
    double at[2] = {0, 0};       // where the cell's own frame starts
    double h = 0, a = 0, b = 0;  // planar: z = h + a (x - at x) + b (y - at y)
    double middle = 0;           // twisted: the height the corners lie in turn above and below
    std::string row;             // seed, kind, corners: for a failure message
};

inline const char* KindName(Kind k) { return k == kConvex ? "convex" : k == kNotched ? "notched" : "folded"; }

// Twice the signed area of the triangle (o, p, q) in XY.
inline double Cross(const P3& o, const P3& p, const P3& q)
{
    return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]);
}

// The kind a cell's XY outline has: all turns one way is convex, a sign change with no sides
// crossing notched, sides crossing folded.
inline Kind KindOf(const std::array<P3, 4>& c)
{
    int left = 0;
    for (int k = 0; k < 4; ++k)
        left += Cross(c[size_t(k)], c[size_t((k + 1) % 4)], c[size_t((k + 2) % 4)]) > 0;
    if (left == 0 || left == 4)
        return kConvex;
    // Opposite sides (0-1 with 2-3, 1-2 with 3-0) crossing.
    for (int k = 0; k < 2; ++k) {
        const P3 &p = c[size_t(k)], &q = c[size_t(k + 1)], &r = c[size_t(k + 2)], &s = c[size_t((k + 3) % 4)];
        if ((Cross(p, q, r) > 0) != (Cross(p, q, s) > 0) && (Cross(r, s, p) > 0) != (Cross(r, s, q) > 0))
            return kFolded;
    }
    return kNotched;
}

inline Cell MakeCell(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto pick = [&](int n) { return int(unit(rng) * n) % n; };
    Cell cell;
    // Local corners: a jittered square, an arrowhead, or a square with two corners exchanged.
    double local[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const int shape = int(seed % 3);
    if (shape == 1) {
        const double tip = 0.25 + 0.25 * pick(5);  // the reflex corner, 0.25 to 1.25 up
        const double arrow[4][2] = {{0, 0}, {1, tip}, {2, 0}, {1, 2}};
        std::copy(&arrow[0][0], &arrow[0][0] + 8, &local[0][0]);
    } else if (shape == 2) {
        std::swap(local[1], local[2]);
    }
    for (auto& p : local)
        for (double& v : p)
            v += 0.25 * (pick(5) - 2) * (shape == 1 ? 0.5 : 1);
    // Off the grid: on it, a float step (at 1000) or half a step.
    const double offs[3] = {0, 6.103515625e-05, 0.125};
    const double off = offs[pick(3)];
    cell.at[0] = pick(2) ? 1000 : 0, cell.at[1] = pick(2) ? -1000 : 0;
    // Turned by a quarter turn or mirrored, and the corners started anywhere, so that every
    // corner position takes the notch or the fold.
    const int turn = pick(4), start = pick(4);
    const bool mirror = pick(2);
    for (int k = 0; k < 4; ++k) {
        double x = local[(k + start) % 4][0], y = local[(k + start) % 4][1];
        for (int t = 0; t < turn; ++t)
            std::swap(x, y), x = -x;
        if (mirror)
            x = -x;
        cell.c[size_t(k)] = {double(float(cell.at[0] + x + off)), double(float(cell.at[1] + y)), 0};
    }
    cell.planar = seed % 2 == 0;
    cell.h = 0.25 * pick(8), cell.a = 0.25 * (pick(9) - 4), cell.b = 0.25 * (pick(9) - 4);
    cell.middle = cell.h;
    for (int k = 0; k < 4; ++k) {
        P3& p = cell.c[size_t(k)];
        p[2] = cell.planar ? cell.h + cell.a * (p[0] - cell.at[0]) + cell.b * (p[1] - cell.at[1])
                           : cell.middle + (k % 2 ? -1 : 1) * (0.25 + 0.25 * pick(4));
    }
    cell.kind = KindOf(cell.c);
    std::ostringstream row;
    row.precision(17);
    row << "seed " << seed << ", " << KindName(cell.kind) << (cell.planar ? " planar" : " twisted") << " cell";
    for (const P3& p : cell.c)
        row << " (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
    cell.row = row.str();
    return cell;
}

// Two cells sharing a side that runs along a line y = const, or a float step, 1e-7 or 3e-5
// (within a Y section's plane tolerance) off it: a seeded cell with its side most nearly along x
// made so, and its mirror image across that side, its other corners twisted the other way in z.
// The shared corners are the same values in both.
struct SharedSide {
    std::array<P3, 6> pts{};   // a's corners 0-3, b's own corners 4-5
    int a[4] = {0, 1, 2, 3};
    int b[4] = {0, 0, 0, 0};
    int side[2] = {0, 1};      // the shared corners (indices into pts)
    std::string row;
};

inline SharedSide MakeSharedSide(unsigned seed)
{
    Cell cell = MakeCell(seed);
    // The side most nearly along x.
    const auto steep = [&](int j) {
        const P3 &p = cell.c[size_t(j)], &q = cell.c[size_t((j + 1) % 4)];
        return std::fabs(q[1] - p[1]) / std::max(std::fabs(q[0] - p[0]), 1e-300);
    };
    int k = 0;
    for (int j = 1; j < 4; ++j)
        if (steep(j) < steep(k))
            k = j;
    const double offs[4] = {0, 6.103515625e-05, 1e-7, -3e-5};
    const int s0 = k, s1 = (k + 1) % 4;
    cell.c[size_t(s1)][1] = cell.c[size_t(s0)][1] + offs[(seed / 3) % 4];
    cell.kind = KindOf(cell.c);
    SharedSide pair;
    for (int j = 0; j < 4; ++j)
        pair.pts[size_t(j)] = cell.c[size_t(j)];
    pair.side[0] = s0, pair.side[1] = s1;
    // Mirror across the side's line in XY; b runs round the same way as a's image.
    const P3 &p = cell.c[size_t(s0)], &q = cell.c[size_t(s1)];
    const double len = std::hypot(q[0] - p[0], q[1] - p[1]);
    const double nx = -(q[1] - p[1]) / len, ny = (q[0] - p[0]) / len;
    const double zMid = (p[2] + q[2]) / 2;
    for (int j = 2; j < 4; ++j) {
        const P3& c = cell.c[size_t((k + j) % 4)];
        const double d = (c[0] - p[0]) * nx + (c[1] - p[1]) * ny;
        pair.pts[size_t(2 + j)] = {c[0] - 2 * d * nx, c[1] - 2 * d * ny, 2 * zMid - c[2]};
    }
    const int b[4] = {s1, s0, 5, 4};
    std::copy(b, b + 4, pair.b);
    std::ostringstream row;
    row.precision(17);
    row << "seed " << seed << ", " << KindName(cell.kind) << " cells sharing corners " << s0 << " and " << s1
        << ", points";
    for (const P3& c : pair.pts)
        row << " (" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    pair.row = row.str();
    return pair;
}

}  // namespace foldedcells
