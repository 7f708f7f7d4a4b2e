// Seeded scenes of overlapping upright boxes for level contours of a tool-centre model: the
// sides sit where the offset by the tool radius puts them on a grid line, a float step, a
// ten-thousandth, a few thousandths or half a grid step off it, and each box stands beside
// the one before with a side a short step (0.01 to 0.05) from that box's side, so that the
// outline of a level has corners near cell sides and short steps. The grid lines are those of
// a net laid from the scene's lower corner (0, 0) minus the radius, as the level tests lay it.
#pragma once

#include "testing/MillMesh.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace millkit {

// The box [lo, hi], closed, its facets facing out.
inline TriMesh BoxMesh(const Vec3& lo, const Vec3& hi)
{
    TriMesh m;
    for (int k = 0; k < 8; ++k)
        m.vertices.push_back({k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]});
    m.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return m;
}

struct BlockScene {
    std::vector<TriMesh> meshes;
    double level = 0;
    std::string row;  // the boxes and the level, for a failure message
};

// Three to five boxes over about [0, 8] x [0, 8], heights 1.5 to 3; the level somewhere from
// just over the floor to above the lowest top.
inline BlockScene MakeBlockScene(unsigned seed, double step, double radius)
{
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const double offs[] = {0, 1.2e-6, -1.2e-6, 1e-4, -1e-4, 0.003, -0.003, 0.5};
    // A side whose offset lies near grid line k: outward sign +1 for a high side.
    const auto side = [&](int k, int outward) {
        const double off = offs[pick(8)];
        return k * step + (off == 0.5 ? 0.5 * step : off) - outward * radius;
    };
    const double steps[] = {0.01, -0.01, 0.02, -0.02, 0.03, -0.03, 0.05, -0.05};
    BlockScene s;
    std::ostringstream row;
    row.precision(9);
    row << "seed " << seed << ":";
    const int n = 3 + pick(3);
    double lo[2] = {0, 0}, hi[2] = {0, 0}, lowestTop = 1e300, highestTop = 0;
    for (int b = 0; b < n; ++b) {
        if (b == 0) {
            lo[0] = radius, lo[1] = radius;
            hi[0] = side(6 + pick(8), 1), hi[1] = side(6 + pick(8), 1);
        } else {
            // Along one axis the span of the box before with one end a short step off; along
            // the other from a side near a grid line inside that box to past its far side.
            const int axis = pick(2), other = 1 - axis;
            if (pick(2))
                hi[axis] += steps[pick(8)];
            else
                lo[axis] = std::max(radius, lo[axis] + steps[pick(8)]);
            const double from = lo[other], to = hi[other];
            const int k = int((from + radius) / step) + 2 + pick(std::max(1, int((to - from) / step) - 3));
            lo[other] = std::min(side(k, -1), to - 0.3);
            hi[other] = to + 1 + pick(3);
        }
        const double top = 1.5 + 0.25 * pick(7);
        lowestTop = std::min(lowestTop, top), highestTop = std::max(highestTop, top);
        s.meshes.push_back(BoxMesh({lo[0], lo[1], 0}, {hi[0], hi[1], top}));
        row << " [" << lo[0] << ", " << lo[1] << "]-[" << hi[0] << ", " << hi[1] << "] top " << top << ";";
    }
    s.level = 0.2 + (lowestTop + 0.5 - 0.2) * double(pick(1000)) / 1000;
    row << " level " << s.level;
    s.row = row.str();
    return s;
}

}  // namespace millkit
