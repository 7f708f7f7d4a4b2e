// Sections and drops of single facets with more than two crossings: cells twisted across a Z
// plane (a saddle: four crossings, or three with a corner on the plane) and cells notched or
// folded in XY, which a line y crosses four times. Hand-made rows and seeded cells
// (testing/FoldedCells.h), every result against an answer the code under test did not compute:
// the point-in-cell test by the sum of angles, the plane of a planar cell, and for Z sections the
// region where the higher of the cell's two diagonal splits rises above the plane, sampled
// densely.
#include "testing/FoldedCells.h"
#include "testing/LevelOracle.h"
#include "toolpath/milling/MillSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using foldedcells::Cell;

constexpr int kCorners[4] = {0, 1, 2, 3};
constexpr double kOnEdge = 0.0001;    // points this close to the cell's outline may go either way
constexpr double kHeightTol = 1e-9;   // interpolated heights on a cell's plane
constexpr double kZSame = 0.01;       // Z sections: crossings this close are one, so ends move by this
constexpr int kSegmentSamples = 21;   // points looked at along every segment

// A hand-made cell: corners (x, y, z).
Cell HandCell(const std::string& row, const std::array<foldedcells::P3, 4>& c)
{
    Cell cell;
    cell.c = c;
    cell.kind = foldedcells::KindOf(c);
    cell.planar = false;
    cell.row = row;
    return cell;
}

// A hand-made planar cell: corners (x, y), heights on z = h + a x + b y.
Cell HandPlane(const std::string& row, const double (&xy)[4][2], double h, double a, double b)
{
    std::array<foldedcells::P3, 4> c;
    for (int k = 0; k < 4; ++k)
        c[size_t(k)] = {xy[k][0], xy[k][1], h + a * xy[k][0] + b * xy[k][1]};
    Cell cell = HandCell(row, c);
    cell.planar = true, cell.h = h, cell.a = a, cell.b = b;
    return cell;
}

double PlaneZ(const Cell& cell, double x, double y)
{
    return cell.h + cell.a * (x - cell.at[0]) + cell.b * (y - cell.at[1]);
}

// Inside the cell's XY outline, in either lobe of a folded one: the sum of the angles the sides
// subtend at (x, y) is a whole turn.
bool InsideXY(const Cell& cell, double x, double y)
{
    double turn = 0;
    for (int k = 0; k < 4; ++k) {
        const auto& p = cell.c[size_t(k)];
        const auto& q = cell.c[size_t((k + 1) % 4)];
        const double a = std::atan2(p[1] - y, p[0] - x), b = std::atan2(q[1] - y, q[0] - x);
        turn += std::remainder(b - a, 2 * M_PI);
    }
    return std::fabs(turn) > M_PI;
}

double OutlineDistance(const Cell& cell, double x, double y)
{
    double d = 1e300;
    for (int k = 0; k < 4; ++k) {
        const auto& p = cell.c[size_t(k)];
        const auto& q = cell.c[size_t((k + 1) % 4)];
        d = std::min(d, leveloracle::PointSegDist({x, y}, {p[0], p[1]}, {q[0], q[1]}));
    }
    return d;
}

// Times the line y crosses the cell's sides (an end on the line counted half), as a check that
// the rows reach more than two crossings.
double SideCrossings(const Cell& cell, double y)
{
    double n = 0;
    for (int k = 0; k < 4; ++k) {
        const double a = cell.c[size_t(k)][1] - y, b = cell.c[size_t((k + 1) % 4)][1] - y;
        n += a * b < 0 ? 1 : (a == 0) != (b == 0) ? 0.5 : 0;
    }
    return n;
}

double Lowest(const Cell& cell, int axis)
{
    double v = 1e300;
    for (const auto& p : cell.c)
        v = std::min(v, p[size_t(axis)]);
    return v;
}

double Highest(const Cell& cell, int axis)
{
    double v = -1e300;
    for (const auto& p : cell.c)
        v = std::max(v, p[size_t(axis)]);
    return v;
}

// Lines y = const through every corner, a float step and 1e-7 beside it, and between corners.
std::vector<double> SampleLines(const Cell& cell)
{
    std::vector<double> ys;
    for (const auto& p : cell.c)
        for (double d : {0.0, 1e-7, -1e-7, 6.103515625e-05})
            ys.push_back(p[1] + d);
    const double lo = Lowest(cell, 1), hi = Highest(cell, 1);
    for (int k = 1; k < 16; ++k)
        ys.push_back(lo + (hi - lo) * (k + 0.37) / 16);
    return ys;
}

std::vector<Cell> NotchedAndFoldedRows()
{
    const double arrow[4][2] = {{0, 0}, {2, 1}, {4, 0}, {2, 3}}, bowtie[4][2] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    std::vector<Cell> rows = {HandPlane("notched planar cell", arrow, 0.5, 0.25, -0.5),
                              HandPlane("folded planar cell", bowtie, 1, -0.5, 0.25),
                              HandCell("notched twisted cell", {{{0, 0, 1}, {2, 1, -1}, {4, 0, 1}, {2, 3, -1}}}),
                              HandCell("folded twisted cell", {{{0, 0, 1}, {2, 2, -1}, {2, 0, 1}, {0, 2, -1}}})};
    for (unsigned seed = 1; seed <= 600; ++seed)
        rows.push_back(foldedcells::MakeCell(seed));
    return rows;
}

// What a point's height must be: on the plane (planar cells) or within the corners' heights
// (beyond them by slack). A line within sameLine of a corner's y may take a side there whole
// (drops: 1e-6, sides that flat and crossings that close in x count as one; Y sections: their
// plane tolerance 0.0001), off the plane by up to the plane's slope times twice that.
void ExpectHeight(const Cell& cell, double x, double y, double z, const std::string& where, double sameLine,
                  double slack = 0)
{
    double tol = kHeightTol;
    for (const auto& p : cell.c)
        if (std::fabs(p[1] - y) < sameLine)
            tol = kHeightTol + (std::fabs(cell.a) + std::fabs(cell.b)) * 2 * sameLine;
    if (cell.planar)
        EXPECT_NEAR(z, PlaneZ(cell, x, y), tol) << cell.row << where;
    else
        EXPECT_TRUE(z >= Lowest(cell, 2) - kHeightTol - slack && z <= Highest(cell, 2) + kHeightTol + slack)
            << cell.row << where << ": z " << z;
}

// A point inside a cell notched or folded in XY (off its outline by more than the drop's reach
// beyond a chord end) has a drop, on the cell's plane; a point outside has none. The old rule
// took the line's first two crossings: a notch's chord, or the wrong side of a fold.
TEST(FacetSection, DropsOfCellsNotchedOrFoldedInXY)
{
    int manyCrossings = 0, kinds[3] = {0, 0, 0};
    for (const Cell& cell : NotchedAndFoldedRows()) {
        ++kinds[cell.kind];
        const double x0 = Lowest(cell, 0) - 0.1, x1 = Highest(cell, 0) + 0.1;
        for (double y : SampleLines(cell)) {
            bool insideSeen = false;
            for (int i = 0; i <= 400; ++i) {
                const double x = x0 + (x1 - x0) * i / 400;
                if (OutlineDistance(cell, x, y) <= kOnEdge)
                    continue;
                const double p[2] = {x, y};
                double z = 0;
                const int got = FacetDropPoint(cell.c.data(), kCorners, 4, p, &z);
                const std::string where = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                if (!InsideXY(cell, x, y)) {
                    EXPECT_EQ(got, 0) << cell.row << where << ": a drop outside the cell, z " << z;
                    continue;
                }
                insideSeen = true;
                ASSERT_EQ(got, 1) << cell.row << where << ": no drop inside the cell";
                ExpectHeight(cell, x, y, z, where, 1e-6);
            }
            manyCrossings += insideSeen && SideCrossings(cell, y) > 2;
        }
    }
    EXPECT_GT(manyCrossings, 500) << "lines crossing a cell more than twice";
    EXPECT_GT(kinds[foldedcells::kNotched], 100);
    EXPECT_GT(kinds[foldedcells::kFolded], 100);
}

// How far in x (axis 0) or z (2) a Y section's crossing may lie beyond a corner: the section
// takes a side whose end lies within its plane tolerance (0.0001) of the plane, extended that far
// past the end.
double YPlaneSlack(const Cell& cell, int axis)
{
    constexpr double kPlaneTol = 0.0001;
    double slack = 0;
    for (int k = 0; k < 4; ++k) {
        const auto& p = cell.c[size_t(k)];
        const auto& q = cell.c[size_t((k + 1) % 4)];
        if (std::fabs(q[1] - p[1]) >= kPlaneTol)
            slack = std::max(slack, kPlaneTol / std::fabs(q[1] - p[1]) * std::fabs(q[size_t(axis)] - p[size_t(axis)]));
    }
    return slack;
}

// The Y section of such a cell is the spans of the line on it: every point of every segment lies
// on the cell (within the crossings' merging distance of its outline) and on its plane, and every
// point of the line inside the cell lies under a segment. Offering every pair of crossings put
// chords across a notch or between the lobes of a fold.
TEST(FacetSection, YSectionsOfCellsNotchedOrFoldedInXY)
{
    int manySegments = 0;
    for (const Cell& cell : NotchedAndFoldedRows()) {
        const double x0 = Lowest(cell, 0) - 0.1, x1 = Highest(cell, 0) + 0.1;
        for (double y : SampleLines(cell)) {
            const SFacetSection cut = YSectionSegments(cell.c.data(), kCorners, 4, y);
            const std::string line = " line y " + std::to_string(y);
            ASSERT_LE(cut.segments, 8) << cell.row << line;
            manySegments += cut.points > 2;
            for (int s = 0; s < cut.segments; ++s)
                for (int i = 0; i < kSegmentSamples; ++i) {
                    const double f = double(i) / (kSegmentSamples - 1);
                    const double x = cut.seg[s][0][0] + f * (cut.seg[s][1][0] - cut.seg[s][0][0]);
                    const double z = cut.seg[s][0][1] + f * (cut.seg[s][1][1] - cut.seg[s][0][1]);
                    const std::string where = line + " segment " + std::to_string(s) + " x " + std::to_string(x);
                    EXPECT_TRUE(InsideXY(cell, x, y) || OutlineDistance(cell, x, y) <= kOnEdge + YPlaneSlack(cell, 0))
                        << cell.row << where << ": off the cell";
                    ExpectHeight(cell, x, y, z, where, 0.0001, YPlaneSlack(cell, 2));
                }
            for (int i = 0; i <= 200; ++i) {
                const double x = x0 + (x1 - x0) * i / 200;
                if (OutlineDistance(cell, x, y) <= kOnEdge || !InsideXY(cell, x, y))
                    continue;
                bool covered = false;
                for (int s = 0; s < cut.segments && !covered; ++s)
                    covered = std::min(cut.seg[s][0][0], cut.seg[s][1][0]) <= x &&
                              x <= std::max(cut.seg[s][0][0], cut.seg[s][1][0]);
                EXPECT_TRUE(covered) << cell.row << line << " x " << x << ": inside the cell, under no segment";
            }
        }
    }
    EXPECT_GT(manySegments, 500) << "Y sections of more than two points";
}

// Height over (x, y) of the higher of the convex cell's two diagonal splits, -1e300 off it.
double SplitTop(const Cell& cell, double x, double y)
{
    double best = -1e300;
    const auto tri = [&](int i, int j, int k) {
        const auto &a = cell.c[size_t(i)], &b = cell.c[size_t(j)], &c = cell.c[size_t(k)];
        const double det = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        const double s = ((x - a[0]) * (c[1] - a[1]) - (y - a[1]) * (c[0] - a[0])) / det;
        const double t = ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / det;
        if (s >= 0 && t >= 0 && s + t <= 1)
            best = std::max(best, a[2] + s * (b[2] - a[2]) + t * (c[2] - a[2]));
    };
    tri(0, 1, 2), tri(0, 2, 3), tri(0, 1, 3), tri(1, 2, 3);
    return best;
}

std::vector<Cell> TwistedConvexRows()
{
    const double square[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    std::vector<Cell> rows = {
        HandCell("saddle", {{{0, 0, 1}, {2, 0, -1}, {2, 2, 1}, {0, 2, -1}}}),
        HandCell("saddle, lower corners farther", {{{0, 0, 0.5}, {2, 0, -1.5}, {2, 2, 0.25}, {0, 2, -1}}}),
        HandCell("a corner on the middle", {{{0, 0, -1}, {2, 0, 0}, {2, 2, -1}, {0, 2, 1}}}),
        HandCell("sheared saddle", {{{0, 0, 1}, {3, 0.5, -1}, {3.5, 2, 1}, {0.25, 2.5, -1}}}),
        HandPlane("planar cell", square, 0.5, 0.25, -0.5),
    };
    for (unsigned seed = 1; seed <= 600; ++seed) {
        Cell cell = foldedcells::MakeCell(seed);
        if (cell.kind == foldedcells::kConvex)
            rows.push_back(cell);
    }
    return rows;
}

// Levels through every corner, between the corners' heights, and round the cell's middle.
std::vector<double> SampleLevels(const Cell& cell)
{
    std::vector<double> zs = {cell.middle - 0.125, cell.middle + 0.125, cell.middle + 0.0625};
    std::vector<double> h;
    for (const auto& p : cell.c)
        h.push_back(p[2]), zs.push_back(p[2]);
    std::sort(h.begin(), h.end());
    for (size_t k = 0; k + 1 < h.size(); ++k)
        zs.push_back((h[k] + h[k + 1]) / 2);
    return zs;
}

// The Z section of a convex cell twisted across the plane (more than two crossings; planar cells
// for every level) bounds the region where the higher of its diagonal splits rises above the plane: every point of every segment lies within the
// crossings' merging distance (0.01) of that region's outline, and every crossing of the outline
// inside the cell, found by bisection on the lines of a grid, within it of a segment. Offering
// every pair of crossings put chords across the region's inside.
TEST(FacetSection, ZSectionsOfCellsTwistedAcrossThePlane)
{
    int manyPoints = 0;
    for (const Cell& cell : TwistedConvexRows())
        for (double z : SampleLevels(cell)) {
            const SFacetSection cut = ZSectionSegments(cell.c.data(), kCorners, 4, z);
            const std::string level = " level " + std::to_string(z);
            ASSERT_LE(cut.segments, 4) << cell.row << level;
            // Two crossings are joined by their chord, which follows the split only on a plane.
            if (cut.points <= 2 && !cell.planar)
                continue;
            manyPoints += cut.points > 2;
            // Reaching the plane within its tolerance (0.0001) counts: a side lying in the plane is
            // a section.
            const auto above = [&](double x, double y) { return SplitTop(cell, x, y) >= z - 0.0001; };
            for (int s = 0; s < cut.segments; ++s)
                for (int i = 0; i < kSegmentSamples; ++i) {
                    const double f = double(i) / (kSegmentSamples - 1);
                    const leveloracle::Pt p = {cut.seg[s][0][0] + f * (cut.seg[s][1][0] - cut.seg[s][0][0]),
                                               cut.seg[s][0][1] + f * (cut.seg[s][1][1] - cut.seg[s][0][1])};
                    EXPECT_TRUE(leveloracle::Straddles(above, p, kZSame + 1e-9))
                        << cell.row << level << " segment " << s << " at (" << p[0] << ", " << p[1]
                        << "): farther than " << kZSame << " from the outline";
                }
            const double h = 0.05, x0 = Lowest(cell, 0), y0 = Lowest(cell, 1);
            const int nx = int((Highest(cell, 0) - x0) / h) + 1, ny = int((Highest(cell, 1) - y0) / h) + 1;
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i)
                    for (const auto& [di, dj] : {std::pair{1, 0}, {0, 1}}) {
                        const leveloracle::Pt a = {x0 + i * h, y0 + j * h}, b = {a[0] + di * h, a[1] + dj * h};
                        if (OutlineDistance(cell, a[0], a[1]) <= 2 * kZSame || !InsideXY(cell, a[0], a[1]) ||
                            OutlineDistance(cell, b[0], b[1]) <= 2 * kZSame || !InsideXY(cell, b[0], b[1]) ||
                            above(a[0], a[1]) == above(b[0], b[1]))
                            continue;
                        double lo = 0, hi = 1;
                        for (int it = 0; it < 40; ++it) {
                            const double m = (lo + hi) / 2;
                            (above(a[0] + m * di * h, a[1] + m * dj * h) == above(a[0], a[1]) ? lo : hi) = m;
                        }
                        const leveloracle::Pt w = {a[0] + lo * di * h, a[1] + lo * dj * h};
                        double d = 1e300;
                        for (int s = 0; s < cut.segments; ++s)
                            d = std::min(d, leveloracle::PointSegDist(w, {cut.seg[s][0][0], cut.seg[s][0][1]},
                                                                      {cut.seg[s][1][0], cut.seg[s][1][1]}));
                        EXPECT_LE(d, kZSame + 1e-9) << cell.row << level << ": outline at (" << w[0] << ", " << w[1]
                                                    << ") far from the section";
                    }
        }
    EXPECT_GT(manyPoints, 100) << "Z sections of more than two points";
}

// Drops onto a facet with a side taken as on the line y = p.y (its corners within the drops'
// 1e-6 of it) while the sides beside it, nearly along the line, cross the line exactly 5e-6 and
// 6e-6 past the side's ends: every corner order gives the facet's height. Taking the first two
// crossings found gave a side's crossing and the near corner, a chord not holding the point.
TEST(FacetSection, DropsOntoFacetsWithASideOnTheLine)
{
    // z = x; the side b-c lies on y = 0, the line runs 5e-7 off it.
    const Pnt3 a = {-10, 1, -10}, b = {0, 0, 0}, c = {2, 0, 2};
    struct Row {
        const char* what;
        std::vector<Pnt3> corners;
        double p[2];
        double want;
    } rows[] = {
        {"side second", {a, b, c}, {1, 5e-7}, 1},
        {"side first", {b, c, a}, {1, 5e-7}, 1},
        {"side last", {c, a, b}, {1, 5e-7}, 1},
        {"side last, near its end", {c, a, b}, {1.99, 5e-7}, 1.99},
        {"quad, side second", {a, b, c, {3, 1, 3}}, {0.5, 5e-7}, 0.5},
    };
    for (const Row& r : rows) {
        const int idx[4] = {0, 1, 2, 3};
        double z = 0;
        ASSERT_EQ(FacetDropPoint(r.corners.data(), idx, int(r.corners.size()), r.p, &z), 1) << r.what;
        EXPECT_NEAR(z, r.want, 1e-12) << r.what;
    }
}

// Y sections of facets lying in the plane (walls along the pass, corners up to 3e-5 off it): the
// top of the section over every x of the facet is its top side. Spans of the crossings sorted by
// x, joined in their order where two share an x, went down a wall's end and across it diagonally.
TEST(FacetSection, YSectionsOfFacetsLyingInThePlaneKeepTheirTop)
{
    struct Wall {
        const char* what;
        std::vector<std::array<double, 3>> xyz;  // corners (x, off the plane, z)
        double (*top)(double x);
    } walls[] = {
        {"quad wall", {{0, 0, -9}, {0, 0, -1}, {2, 0, 0}, {2, 0, -9}}, [](double x) { return -1 + x / 2; }},
        {"quad wall a hair off the plane",
         {{0, 3e-5, -9}, {0, -3e-5, -1}, {2, 2e-5, 0}, {2, 0, -9}},
         [](double x) { return -1 + x / 2; }},
        {"triangle wall", {{0, 0, -9}, {1, 0, 1}, {2, 0, -9}}, [](double x) { return 1 - 10 * std::fabs(x - 1); }},
    };
    const double y = 5;
    for (const Wall& w : walls) {
        const int n = int(w.xyz.size());
        for (int start = 0; start < n; ++start)
            for (int dir : {1, -1}) {
                std::vector<Pnt3> corners;
                for (int k = 0; k < n; ++k) {
                    const auto& c = w.xyz[size_t(((start + dir * k) % n + n) % n)];
                    corners.push_back({c[0], y + c[1], c[2]});
                }
                const int idx[4] = {0, 1, 2, 3};
                const SFacetSection cut = YSectionSegments(corners.data(), idx, n, y);
                const std::string row = std::string(w.what) + " from corner " + std::to_string(start) +
                                        (dir > 0 ? " forward" : " backward");
                for (int i = 1; i < 40; ++i) {
                    const double x = 2.0 * i / 40;
                    double top = -1e300;
                    for (int s = 0; s < cut.segments; ++s) {
                        const double x0 = cut.seg[s][0][0], x1 = cut.seg[s][1][0];
                        if (std::min(x0, x1) <= x && x <= std::max(x0, x1) && x0 != x1)
                            top = std::max(top, cut.seg[s][0][1] + (x - x0) / (x1 - x0) * (cut.seg[s][1][1] - cut.seg[s][0][1]));
                    }
                    EXPECT_NEAR(top, w.top(x), 1e-12) << row << ": top of the section at x " << x;
                }
            }
    }
}

// Segment ends (x, z) of a Y section.
std::vector<std::array<double, 2>> SectionEnds(const SFacetSection& cut)
{
    std::vector<std::array<double, 2>> ends;
    for (int s = 0; s < cut.segments; ++s)
        for (int e = 0; e < 2; ++e)
            ends.push_back({cut.seg[s][e][0], cut.seg[s][e][1]});
    return ends;
}

// Y sections of facets with a side in the plane: that side is section, ended at its own corners
// (not at the crossings of the sides beside it, which a corner a float's noise off the plane moves
// off the corner along those sides, differently in each facet sharing the side), and the rest of
// the facet crossing the plane elsewhere is section too. A convex facet with a corner within the
// plane tolerance of the plane keeps the chord of its two crossings. Rows give the segments,
// corners exactly, crossings on the facet's plane or its sides' lines.
TEST(FacetSection, YSectionsOfFacetsWithASideOrACornerInThePlane)
{
    // Corners of two facets of a turned dome's tool-centre model sharing the side b-c, whose ends
    // lie 8e-8 and 4e-8 off the plane y = 0.
    const Pnt3 a = {-4.9466105759704542, 0.6512337703488158, -0.67298417892671381};
    const Pnt3 b = {-4.9892946984885471, -8.3717486785099312e-08, -0.67298450381826491};
    const Pnt3 c = {-4.9572243592583378, 3.8546547933444561e-08, -0.34736872553662246};
    const Pnt3 d = {-4.97, -0.65, -0.5};
    // A triangle of a parallel finish's model touching y = 9.5 within the plane tolerance at its
    // corner t1 (6e-6 off): the chord of its sides' lines, which run on past t1, lies off the
    // triangle as far as its ends do.
    const Pnt3 t0 = {53.840812768472539, 9.5197287478199861, 2.7831124520568409};
    const Pnt3 t1 = {55.188597301864519, 9.5000062034519708, 2.3976528992676158};
    const Pnt3 t2 = {55.168293059496207, 10.854511440139955, 2.2142159365925358};
    const auto onLine = [](const Pnt3& p, const Pnt3& q, double y) {
        const double f = (y - p[1]) / (q[1] - p[1]);
        return std::array<double, 2>{p[0] + f * (q[0] - p[0]), p[2] + f * (q[2] - p[2])};
    };
    using Seg = std::array<std::array<double, 2>, 2>;
    struct Row {
        const char* what;
        std::vector<Pnt3> corners;
        double y;
        std::vector<Seg> want;  // in any order, each either way round
        double tol;
    } rows[] = {
        {"dome facet above the side", {a, b, c}, 0, {{{{b[0], b[2]}, {c[0], c[2]}}}}, 0},
        {"dome facet below the side", {c, b, d}, 0, {{{{b[0], b[2]}, {c[0], c[2]}}}}, 0},
        {"side in the plane, a third corner steep in z just off it on the same side",
         {{0, 5e-5, 0}, {1, 5e-5, 0}, {0.5, 2e-4, 10}},
         0,
         {{{{0, 0}, {1, 0}}}},
         0},
        {"a doubled corner on the plane (a collapsed cell) and the opposite side crossing it",
         {{0, 1, 1}, {2, -1, 3}, {0, 0, 1}, {0, 0, 1}},
         0,
         {{{{0, 1}, {1, 2}}}},
         1e-12},
        {"a triangle touching the plane within its tolerance at a corner", {t0, t1, t2}, 9.5,
         {{onLine(t1, t0, 9.5), onLine(t1, t2, 9.5)}}, 1e-12},
        {"a side in the plane and the opposite side crossing it past a reflex corner (z = x)",
         {{0, 0, 0}, {1, 0, 1}, {3, 1, 3}, {3, -1, 3}},
         0,
         {{{{0, 0}, {1, 1}}}, {{{1, 1}, {3, 3}}}},
         1e-12},
    };
    for (const Row& r : rows) {
        const int idx[4] = {0, 1, 2, 3};
        const SFacetSection cut = YSectionSegments(r.corners.data(), idx, int(r.corners.size()), r.y);
        ASSERT_EQ(cut.segments, int(r.want.size())) << r.what;
        for (const Seg& w : r.want) {
            bool seen = false;
            for (int s = 0; s < cut.segments && !seen; ++s)
                for (int turn = 0; turn < 2 && !seen; ++turn) {
                    bool same = true;
                    for (int e = 0; e < 2; ++e)
                        for (int k = 0; k < 2; ++k)
                            same = same && std::fabs(cut.seg[s][e ^ turn][k] - w[size_t(e)][size_t(k)]) <= r.tol;
                    seen = same;
                }
            EXPECT_TRUE(seen) << r.what << ": no segment (" << w[0][0] << ", " << w[0][1] << ") - (" << w[1][0]
                              << ", " << w[1][1] << ")";
        }
    }
}

// Seeded cells sharing a side that lies in the plane (testing/FoldedCells.h): each cell's Y
// section ends at the side's corners exactly, and has no other end within the crossings' merging
// distance (0.0001) of them, so the two sections meet.
TEST(FacetSection, YSectionsOfCellsSharingASideInThePlaneMeetAtItsCorners)
{
    constexpr double kPlaneTol = 0.0001;  // a side this close to the plane lies in it
    int lying = 0;
    for (unsigned seed = 1; seed <= 600; ++seed) {
        const foldedcells::SharedSide pair = foldedcells::MakeSharedSide(seed);
        const auto& s0 = pair.pts[size_t(pair.side[0])];
        const auto& s1 = pair.pts[size_t(pair.side[1])];
        const double mid = (s0[1] + s1[1]) / 2;
        for (double y : {s0[1], s1[1], mid, mid + 1e-7, mid - 1e-7, s0[1] + 4e-5, s1[1] - 4e-5}) {
            if (std::fabs(s0[1] - y) >= kPlaneTol / 2 || std::fabs(s1[1] - y) >= kPlaneTol / 2)
                continue;
            ++lying;
            for (const int* idx : {pair.a, pair.b}) {
                const auto ends = SectionEnds(YSectionSegments(pair.pts.data(), idx, 4, y));
                const std::string where = pair.row + (idx == pair.a ? ", first" : ", second") + " cell, line y " +
                                          std::to_string(y);
                for (const auto* corner : {&s0, &s1}) {
                    const std::array<double, 2> want = {(*corner)[0], (*corner)[2]};
                    EXPECT_NE(std::find(ends.begin(), ends.end(), want), ends.end())
                        << where << ": no end at the corner (" << want[0] << ", " << want[1] << ")";
                    for (const auto& e : ends)
                        EXPECT_FALSE(e != want && std::hypot(e[0] - want[0], e[1] - want[1]) < kPlaneTol)
                            << where << ": end (" << e[0] << ", " << e[1] << ") beside the corner (" << want[0]
                            << ", " << want[1] << ")";
                }
            }
        }
    }
    EXPECT_GT(lying, 1000) << "lines along a shared side";
}

}  // namespace
