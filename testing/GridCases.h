// Seeded boxes, points and segments over a rectangle for the tests of the uniform box
// grids: where cell arithmetic breaks (on the cell borders, half a cell off, degenerate
// boxes and segments, far from the origin, beyond the rectangle).
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace testing_grid {

// One row: a rectangle [ox, ox + w] x [oy, oy + h] with about `cells` cells, `n` items.
struct GridCase {
    std::string label;
    std::uint32_t seed;
    double ox, oy, w, h, cells;
    int n;
    // Share of the items placed on a lattice from the low corner rather than anywhere;
    // the lattice step in cells of the grid under test (1: the cell borders).
    double onLattice;
    double snapCells;
    // Largest item extent as a share of the rectangle's width; 0 makes every box a point.
    double extent;
};

// Rows print as their label in failure messages.
inline void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.label << " (seed " << c.seed << ")";
}

class GridGen {
public:
    // `cell`: the side of the grid's cells, which the lattice follows.
    GridGen(const GridCase& c, double cell) : m_c(c), m_step(c.snapCells * cell), m_rng(c.seed) {}

    double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }
    bool Coin(double p) { return U(0, 1) < p; }
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_rng); }

    // A coordinate along one axis: on the lattice, half a step off it, or anywhere; now
    // and then a little beyond the rectangle.
    double Coord(double o, double len)
    {
        const double r = U(0, 1);
        if (r < m_c.onLattice && m_step > 0) {
            const int steps = int(len / m_step);
            const double k = Int(0, steps) + (Coin(0.25) ? 0.5 : 0.0);
            return o + k * m_step;
        }
        if (r > 0.97)
            return o + U(-0.1, 1.1) * len;
        return o + U(0, 1) * len;
    }
    std::array<double, 2> Point() { return {Coord(m_c.ox, m_c.w), Coord(m_c.oy, m_c.h)}; }
    // {x0, y0, x1, y1}: a point, a flat box or a box up to `extent` of the width.
    std::array<double, 4> Box()
    {
        const auto p = Point();
        const double e = m_c.extent * m_c.w;
        const int kind = Int(0, 3);
        const double dx = kind == 1 ? 0 : U(0, e), dy = kind == 2 ? 0 : U(0, e);
        if (kind == 0)
            return {p[0], p[1], p[0], p[1]};
        return {p[0], p[1], p[0] + dx, p[1] + dy};
    }
    // A segment p-q: anywhere, along a lattice line (a cell border), zero length, or
    // from one end of the rectangle to the other.
    std::array<double, 4> Segment()
    {
        auto p = Point(), q = Point();
        switch (Int(0, 4)) {
        case 0:
            q[0] = p[0];  // vertical, on the lattice where p is
            break;
        case 1:
            q[1] = p[1];
            break;
        case 2:
            q = p;
            break;
        case 3:
            p = {m_c.ox + U(0, 1) * m_c.w, m_c.oy}, q = {m_c.ox + U(0, 1) * m_c.w, m_c.oy + m_c.h};
            break;
        default:
            break;
        }
        return {p[0], p[1], q[0], q[1]};
    }

private:
    GridCase m_c;
    double m_step;
    std::mt19937 m_rng;
};

}  // namespace testing_grid
