// Seeded pairs of bicubic height fields that cross, for the tests of
// surface/surface intersection and trimming. A is the graph of a wave over
// the square [0, 10]² and B the graph of the same wave less a height
// difference d over a square a little larger, so that B is under and over A
// everywhere and they cross where d changes sign: along several branches
// (closed loops and lines from side to side), through a knot corner of A's
// patches, or at small angles (d small, flat where it changes sign).
// Both nets hold their poles at the Greville abscissae of their squares, so
// that x and y are linear in (u, v) and each surface is a height field; the
// crossings are then those of testing/HeightFieldCrossings.h.
#pragma once

#include "testing/SurfaceFixtures.h"

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace crossfix {

enum class Kind {
    kBranches,    // d of order one: several branches crossed clearly
    kKnotCorner,  // one branch through an inner knot corner of A's patches
    kNearTangent, // d small: branches crossed at a few hundredths of a radian or less
};

struct Pair {
    surffix::SurfPtr a, b;
    Kind kind;
    std::string row; // seed and parameters, for failure messages
};

// The n × n clamped uniform bicubic over [0, 1]² whose poles lie at the
// Greville abscissae of the square [x0, x0 + w] × [y0, y0 + w] (so that x =
// x0 + w·u and y = y0 + w·v exactly) at the heights z(x, y) there.
inline surffix::SurfPtr HeightNet(int n, double x0, double y0, double w, const std::function<double(double, double)>& z)
{
    surffix::SurfPtr s(BSRF_Create(4, n, 4, n));
    if (!s) return nullptr;
    auto greville = [](const double* knots, int i) { return (knots[i + 1] + knots[i + 2] + knots[i + 3]) / 3.0; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = x0 + w * greville(s->U, i), y = y0 + w * greville(s->V, j);
            double* P = s->P[i][j];
            P[0] = x, P[1] = y, P[2] = z(x, y), P[3] = 1.0;
        }
    return s;
}

// The pair of the seed; the kind goes round with the seed.
inline Pair CrossingPair(unsigned seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto count = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Kind kind = static_cast<Kind>(seed % 3);
    // The wave of A.
    const double a1 = uniform(0.5, 2.0), f1 = uniform(0.3, 0.8), f2 = uniform(0.3, 0.8);
    const double p1 = uniform(0, 6.3), p2 = uniform(0, 6.3), tilt = uniform(-0.1, 0.1);
    auto wave = [=](double x, double y) { return a1 * std::sin(f1 * x + p1) * std::cos(f2 * y + p2) + tilt * x; };
    // The height difference: sines across both axes give closed loops and
    // lines; its level gamma moves them.
    const double amp = kind == Kind::kNearTangent ? uniform(0.01, 0.05) : uniform(0.3, 1.0);
    const double kx = uniform(0.4, 1.0), ky = uniform(0.4, 1.0), px = uniform(0, 6.3), py = uniform(0, 6.3);
    const double slope = uniform(-0.05, 0.05), level = uniform(-0.5, 0.5) * amp;
    auto diff = [=](double x, double y) {
        return amp * (std::sin(kx * x + px) + std::cos(ky * y + py)) + slope * amp * (x - 5.0) + level;
    };
    const int nA = count(kind == Kind::kKnotCorner ? 5 : 4, 10);
    const int nB = kind == Kind::kKnotCorner && count(0, 1) == 0 ? nA : count(4, 10);
    const double lo = -uniform(0.2, 1.0), hi = 10.0 + uniform(0.2, 1.0);
    Pair out{HeightNet(nA, 0.0, 0.0, 10.0, wave),
             HeightNet(nB, lo, lo, hi - lo, [&](double x, double y) { return wave(x, y) - diff(x, y); }), kind, ""};
    std::ostringstream row;
    row << "seed " << seed << " kind " << static_cast<int>(kind) << " nets " << nA << ", " << nB << " amp " << amp
        << " k " << kx << ", " << ky << " level " << level;
    if (kind == Kind::kKnotCorner && out.a && out.b) {
        // Lift B so that the surfaces themselves cross at an inner knot
        // corner of A (a clamped net's heights move its points alike).
        const int spans = nA - 3, i = count(1, spans - 1), j = count(1, spans - 1);
        const double u = static_cast<double>(i) / spans, v = static_cast<double>(j) / spans;
        double P[3], Q[3];
        BSRF_EvPos(out.a.get(), u, v, P);
        BSRF_EvPos(out.b.get(), (P[0] - lo) / (hi - lo), (P[1] - lo) / (hi - lo), Q);
        for (int r = 0; r < out.b->nu; ++r)
            for (int c = 0; c < out.b->nv; ++c) out.b->P[r][c][2] += P[2] - Q[2];
        row << " corner " << u << ", " << v;
    }
    out.row = row.str();
    return out;
}

}  // namespace crossfix
