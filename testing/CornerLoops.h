// Seeded simple loops whose corners sit where offsets break: acute spikes and slits,
// reflex corners, vertices nearly collinear with their neighbours, coordinates rounded to
// float resolution and loops far from the origin. Header only, no library needed.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace cornerloops {

using Pt = std::array<double, 2>;
using Polygon = std::vector<Pt>;  // closed, the first point not repeated

struct Loop {
    Polygon poly;       // counter-clockwise
    Pt origin{0, 0};    // the point the loop was built about
    std::string label;  // seed and features, to rebuild a failing row
};

// What one loop carries (each with the chance given by the generator).
struct Features {
    int spikes = 0;     // acute convex tips: a vertex far out between two near the centre
    int slits = 0;      // acute reflex corners: a vertex drawn in towards the centre
    int collinear = 0;  // vertices within 1e-9 .. 1e-3 of the segment of their neighbours
    bool floats = false;  // coordinates rounded to float
    double far = 0;       // distance of the loop's centre from the origin
};

// A star-shaped loop about `origin`: the vertices at strictly increasing angles, so the
// loop is simple whatever the radii. A spike puts a vertex at 1.5 times the largest
// radius between two at the smallest, 1e-3 .. 0.1 rad to either side (convex tips of a
// few degrees and less); a slit puts one at a tenth of the largest radius between two at
// it (reflex tips);
// collinear vertices sit on an edge's midpoint moved off it by 1e-9 .. 1e-3 to either
// side (turns from 1e-10 rad up).
inline Loop StarLoop(std::uint32_t seed, int vertices, const Features& f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u01(0, 1);
    constexpr double kTwoPi = 2 * std::numbers::pi;
    const double rMax = 10 + 30 * u01(rng), rMin = rMax * (0.2 + 0.5 * u01(rng));
    struct V {
        double a, r;
    };
    std::vector<V> vs;
    for (int i = 0; i < vertices; ++i)
        vs.push_back({kTwoPi * u01(rng), rMin + (rMax - rMin) * u01(rng)});
    for (int i = 0; i < f.spikes; ++i) {
        const double a = kTwoPi * u01(rng), gap = std::pow(10.0, -3 + 2 * u01(rng));
        vs.push_back({a, rMin});
        vs.push_back({std::fmod(a + gap, kTwoPi), rMax * 1.5});
        vs.push_back({std::fmod(a + 2 * gap, kTwoPi), rMin});
    }
    for (int i = 0; i < f.slits; ++i) {
        const double a = kTwoPi * u01(rng), gap = std::pow(10.0, -3 + 2 * u01(rng));
        vs.push_back({a, rMax});
        vs.push_back({std::fmod(a + gap, kTwoPi), rMax * 0.1});
        vs.push_back({std::fmod(a + 2 * gap, kTwoPi), rMax});
    }
    std::sort(vs.begin(), vs.end(), [](const V& x, const V& y) { return x.a < y.a; });
    vs.erase(std::unique(vs.begin(), vs.end(), [](const V& x, const V& y) { return x.a == y.a; }), vs.end());
    Polygon p;
    for (const V& v : vs)
        p.push_back({v.r * std::cos(v.a), v.r * std::sin(v.a)});
    for (int i = 0; i < f.collinear && p.size() >= 3; ++i) {
        const std::size_t k = static_cast<std::size_t>(u01(rng) * static_cast<double>(p.size())) % p.size();
        const Pt a = p[k], b = p[(k + 1) % p.size()];
        const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        if (!(len > 1e-3))
            continue;
        const double off = (u01(rng) < 0.5 ? -1 : 1) * std::pow(10.0, -9 + 6 * u01(rng));
        const Pt m = {(a[0] + b[0]) / 2 - off * (b[1] - a[1]) / len, (a[1] + b[1]) / 2 + off * (b[0] - a[0]) / len};
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(k) + 1, m);
    }
    Loop out;
    const double dir = kTwoPi * u01(rng);
    out.origin = {f.far * std::cos(dir), f.far * std::sin(dir)};
    for (Pt& q : p) {
        q = {q[0] + out.origin[0], q[1] + out.origin[1]};
        if (f.floats)
            q = {static_cast<float>(q[0]), static_cast<float>(q[1])};
    }
    // Rounding may make neighbours equal: such a vertex says nothing.
    p.erase(std::unique(p.begin(), p.end()), p.end());
    while (p.size() > 1 && p.front() == p.back())
        p.pop_back();
    out.poly = std::move(p);
    out.label = "seed " + std::to_string(seed) + " vertices " + std::to_string(vertices) + " spikes " +
                std::to_string(f.spikes) + " slits " + std::to_string(f.slits) + " collinear " +
                std::to_string(f.collinear) + (f.floats ? " floats" : "") + " far " + std::to_string(f.far);
    return out;
}

// The k-th loop of a run: features drawn from k, so that a row is rebuilt from its index.
// Every fourth loop is rounded to float; every eighth lies 1e3 .. 1e5 from the origin.
inline Loop RunLoop(std::uint32_t seed, int k)
{
    std::mt19937 rng(seed ^ (0x9e3779b9u * static_cast<std::uint32_t>(k + 1)));
    std::uniform_int_distribution<int> few(0, 3), many(4, 24);
    Features f;
    f.spikes = few(rng);
    f.slits = few(rng);
    f.collinear = few(rng);
    f.floats = k % 4 == 3;
    f.far = k % 8 == 5 ? std::pow(10.0, 3 + 2 * std::uniform_real_distribution<double>(0, 1)(rng)) : 0;
    return StarLoop(rng(), many(rng), f);
}

}  // namespace cornerloops
