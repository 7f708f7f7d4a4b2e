// Seeded polygons of the unit parameter square whose sides are dense runs of corners on
// one line within float resolution: each corner moved off its side by up to a float
// spacing of its coordinates, so that the floats of three consecutive corners may lie on
// one line, turn either way or not at all while their parameters do not. One corner of
// every other polygon is pulled in towards the middle (a reflex corner), and the planes
// they trim lie near and far from the origin (where the model's floats are coarser than
// the runs' spacing).
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace flatruns {

using UvLoop = std::vector<std::array<double, 2>>;

struct Case {
    std::string label;
    double x0 = 0.0, y0 = 0.0;  // the plane's corner in the model
    UvLoop loop;                // counter-clockwise
};

inline std::vector<Case> Sweep(unsigned seed, int count)
{
    std::mt19937 gen(seed);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    static const double kOffsets[][2] = {{0, 0}, {1e3, -1e3}, {2e4, 2e4}, {-3e4, 5e3}};
    std::vector<Case> out;
    for (int c = 0; c < count; ++c) {
        Case k;
        const int sides = pick(3, 6);
        const auto& at = kOffsets[c % 4];
        k.x0 = at[0], k.y0 = at[1];
        std::vector<double> angles;
        for (int i = 0; i < sides; ++i) angles.push_back(uniform(0.0, 2.0 * std::numbers::pi));
        std::sort(angles.begin(), angles.end());
        UvLoop corners;
        for (int i = 0; i < sides; ++i) {
            const double r = (c % 2 == 1 && i == 0) ? uniform(0.05, 0.15) : uniform(0.3, 0.48);
            corners.push_back({0.5 + r * std::cos(angles[i]), 0.5 + r * std::sin(angles[i])});
        }
        int total = 0;
        for (int i = 0; i < sides; ++i) {
            const auto& p = corners[i];
            const auto& q = corners[(i + 1) % sides];
            const double dx = q[0] - p[0], dy = q[1] - p[1], len = std::hypot(dx, dy);
            const int runs = pick(1, 150);
            for (int j = 0; j < runs; ++j) {
                const double t = (j + (j == 0 ? 0.0 : uniform(-0.3, 0.3))) / runs;
                double x = p[0] + t * dx, y = p[1] + t * dy;
                // Off the side by up to a float spacing of the larger coordinate.
                const double off = j == 0 ? 0.0 : uniform(-1.0, 1.0) * FLT_EPSILON * std::max(x, y);
                x += off * -dy / len, y += off * dx / len;
                k.loop.push_back({x, y});
            }
            total += runs;
        }
        k.label = "case " + std::to_string(c) + " (" + std::to_string(sides) + " sides, " + std::to_string(total) +
                  " corners, plane at " + std::to_string(at[0]) + ", " + std::to_string(at[1]) + ")";
        out.push_back(std::move(k));
    }
    return out;
}

}  // namespace flatruns
