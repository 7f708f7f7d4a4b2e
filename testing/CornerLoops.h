// Seeded simple loops whose corners sit where offsets break: acute spikes and slits,
// reflex corners, vertices nearly collinear with their neighbours, coordinates rounded to
// float resolution and loops far from the origin; and dense loops where thinning breaks:
// circles flattened at a chord tolerance, bulging out and biting in, and straight runs
// whose points lie a few roundings off their line. Header only, no library needed.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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

// Moves a loop built about the origin `f.far` away in direction `dir`, rounds it to float
// when `f.floats`, and drops the vertices rounding made equal to their neighbours (they
// say nothing); the point moved to.
inline Pt Place(Polygon& p, const Features& f, double dir)
{
    const Pt origin = {f.far * std::cos(dir), f.far * std::sin(dir)};
    for (Pt& q : p) {
        q = {q[0] + origin[0], q[1] + origin[1]};
        if (f.floats)
            q = {static_cast<float>(q[0]), static_cast<float>(q[1])};
    }
    p.erase(std::unique(p.begin(), p.end()), p.end());
    while (p.size() > 1 && p.front() == p.back())
        p.pop_back();
    return origin;
}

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
    out.origin = Place(p, f, kTwoPi * u01(rng));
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


// A dense loop about the origin (then moved `far` away): pieces over random angle ranges,
// each a run of many vertices at strictly increasing polar angles (so the loop is simple):
// arcs of circles that hold the origin (convex, bulging out) or lie beyond it (concave,
// biting in), flattened with chords whose sagitta is `sag` times 0.5 .. 2; and straight
// runs whose points sit 0 .. 4 roundings of their coordinates off the line, either side.
// Every fifth loop is one whole circle of radius 4 .. 6 flattened at `sag` (a hole).
inline Loop DenseLoop(std::uint32_t seed, int k, double sag)
{
    std::mt19937 rng(seed ^ (0x85ebca6bu * static_cast<std::uint32_t>(k + 1)));
    std::uniform_real_distribution<double> u01(0, 1);
    constexpr double kPi = std::numbers::pi, kTwoPi = 2 * kPi;
    Polygon p;
    std::string kinds;
    // The points of the circle (centre c, radius rho) at polar angles from a0 to a1 about the
    // origin, taken at steps about c with chords of sagitta s; `nearSide` takes the arc
    // nearer to the origin (the origin outside the circle).
    auto arc = [&](Pt c, double rho, double a0, double a1, double s, bool nearSide) {
        auto hit = [&](double a) {  // where the ray at polar angle a meets the circle
            const double ux = std::cos(a), uy = std::sin(a), b = ux * c[0] + uy * c[1];
            const double disc = std::sqrt(std::max(0.0, b * b - (c[0] * c[0] + c[1] * c[1]) + rho * rho));
            const double r = nearSide ? b - disc : b + disc;
            return std::atan2(r * uy - c[1], r * ux - c[0]);
        };
        double t0 = hit(a0), t1 = hit(a1);
        // Far arcs run counter-clockwise about c, near ones clockwise.
        if (!nearSide && t1 <= t0)
            t1 += kTwoPi;
        if (nearSide && t1 >= t0)
            t1 -= kTwoPi;
        const double step = 2 * std::acos(1 - s / rho);
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / step)));
        for (int i = 0; i < n; ++i) {
            const double t = t0 + (t1 - t0) * i / n;
            p.push_back({c[0] + rho * std::cos(t), c[1] + rho * std::sin(t)});
        }
    };
    if (k % 5 == 0) {
        const double rho = 4 + 2 * u01(rng), phase = kTwoPi * u01(rng);
        const int n = static_cast<int>(std::ceil(kTwoPi / (2 * std::acos(1 - sag / rho))));
        for (int i = 0; i < n; ++i)
            p.push_back({rho * std::cos(phase + kTwoPi * i / n), rho * std::sin(phase + kTwoPi * i / n)});
        kinds = " circle";
    } else {
        const int pieces = 3 + static_cast<int>(6 * u01(rng));
        std::vector<double> cut;
        for (int i = 0; i < pieces; ++i)
            cut.push_back(kTwoPi * u01(rng));
        std::sort(cut.begin(), cut.end());
        const double R = 5 + 25 * u01(rng);
        for (int i = 0; i < pieces; ++i) {
            const double a0 = cut[static_cast<std::size_t>(i)];
            double a1 = i + 1 < pieces ? cut[static_cast<std::size_t>(i) + 1] : cut[0] + kTwoPi;
            // Pieces wider than a third of a turn are narrowed: gaps are straight edges.
            a1 = std::min(a1, a0 + kTwoPi / 3) - 1e-3 * (a1 - a0);
            const double mid = 0.5 * (a0 + a1), half = 0.5 * (a1 - a0), s = sag * std::pow(2.0, -1 + 2 * u01(rng));
            const int kind = static_cast<int>(3 * u01(rng));
            if (kind == 0) {  // convex: a circle about a point near the origin
                const double rho = R * (0.8 + 0.4 * u01(rng)), off = 0.3 * rho * u01(rng), at = kTwoPi * u01(rng);
                arc({off * std::cos(at), off * std::sin(at)}, rho, a0, a1, s, false);
                kinds += " bulge";
            } else if (kind == 1) {  // concave: a circle beyond the piece's middle
                // Seen from the origin the circle spans atan(rho / R) to either side of mid.
                const double rho = R * std::tan(half) * (1.2 + 2 * u01(rng)), D = std::hypot(rho, R);
                arc({D * std::cos(mid), D * std::sin(mid)}, rho, a0, a1, s, true);
                kinds += " bite";
            } else {  // a straight run, its points a few roundings off the line
                const double spacing = 0.001 + 0.05 * u01(rng);
                const Pt a = {R * std::cos(a0), R * std::sin(a0)}, b = {R * std::cos(a1), R * std::sin(a1)};
                const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
                const int n = std::max(2, std::min(400, static_cast<int>(len / spacing)));
                const Pt nrm = {-(b[1] - a[1]) / len, (b[0] - a[0]) / len};
                for (int j = 0; j < n; ++j) {
                    const double t = static_cast<double>(j) / n, ulps = std::floor(9 * u01(rng)) - 4;
                    Pt q = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
                    const double round = ulps * std::numeric_limits<double>::epsilon() * std::max(std::fabs(q[0]), std::fabs(q[1]));
                    p.push_back({q[0] + round * nrm[0], q[1] + round * nrm[1]});
                }
                kinds += " run";
            }
        }
    }
    Loop out;
    Features f;
    f.floats = k % 4 == 3;
    f.far = k % 8 == 5 ? std::pow(10.0, 3 + 2 * u01(rng)) : 0;
    out.origin = Place(p, f, kTwoPi * u01(rng));
    // Start anywhere along the loop.
    if (!p.empty())
        std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(u01(rng) * static_cast<double>(p.size())) % static_cast<std::ptrdiff_t>(p.size()), p.end());
    out.poly = std::move(p);
    out.label = "dense seed " + std::to_string(seed) + " k " + std::to_string(k) + kinds + (f.floats ? " floats" : "") +
                " far " + std::to_string(f.far);
    return out;
}

}  // namespace cornerloops
