// The pocket checker on paths made to gouge or to leave material: depths and uncut areas
// against closed forms, and the material no disc can reach (sharp corners, narrow slots)
// left out of what must be cut.
#include "testing/PocketCheck.h"

#include "toolpath/contours/PathEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using pocketcheck::Polygon;

const Polygon kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Polygon kHole{{4, 4}, {4, 6}, {6, 6}, {6, 4}};  // clockwise

TEST(PocketCheck, GougeDepthRows)
{
    const double R = 1;
    const struct {
        const char* name;
        std::vector<Polygon> pocket;
        std::vector<Polygon> path;
        double depth;
    } rows[] = {
        {"along the tool-centre boundary", {kSquare}, {{{1, 1}, {9, 1}, {9, 9}}}, 0},
        {"half a radius too near the wall", {kSquare}, {{{0.5, 5}, {3, 5}}}, 0.5},
        {"across the wall to 0.5 beyond it", {kSquare}, {{{5, 5}, {10.5, 5}}}, 1.5},
        {"past a hole at 0.2", {kSquare, kHole}, {{{1, 3.8}, {9, 3.8}}}, 0.8},
        {"inside the hole, 0.9 from its edge", {kSquare, kHole}, {{{5, 5}, {5, 5.1}}}, 1.9},
        {"outside the pocket, 0.5 from it", {kSquare}, {{{10.5, 5}, {10.5, 6}}}, 1.5},
    };
    for (const auto& r : rows) {
        const auto g = pocketcheck::MaxGouge(r.pocket, r.path, R);
        EXPECT_NEAR(g.depth, r.depth, 1e-9) << r.name;
    }
}

// Closed, as a path: the polygon and its first point again.
Polygon Ring(Polygon p)
{
    p.push_back(p.front());
    return p;
}

TEST(PocketCheck, UncutAreaRows)
{
    const double R = 1, tol = 0.001;
    std::vector<Polygon> zigzag{Ring({{1, 1}, {9, 1}, {9, 9}, {1, 9}})};
    for (int k = 2; k <= 8; ++k)
        zigzag.push_back({{1, double(k)}, {9, double(k)}});
    const double inner = 8 - 2 * (R + tol);  // the square the boundary ring leaves
    // A slot and a spike off the square, 0.2 wide at their mouths: the tool centre gets
    // at most 0.005 nearer to them than to the square's side.
    const Polygon slotted{{0, 0}, {10, 0}, {10, 4.9}, {20, 4.9}, {20, 5.1}, {10, 5.1}, {10, 10}, {0, 10}};
    const Polygon spiked{{0, 0}, {10, 0}, {10, 4.9}, {15, 5}, {10, 5.1}, {10, 10}, {0, 10}};
    const struct {
        const char* name;
        std::vector<Polygon> pocket;
        std::vector<Polygon> path;
        double area;
    } rows[] = {
        {"boundary ring alone", {kSquare}, {zigzag.front()}, inner * inner},
        {"ring and lines a step apart", {kSquare}, zigzag, 0},
        {"lines only: the corners' rounded strips", {kSquare}, {zigzag.begin() + 1, zigzag.end()}, -1},
        {"a slot narrower than the tool", {slotted}, zigzag, 0},
        {"a spike sharper than the tool", {spiked}, zigzag, 0},
    };
    for (const auto& r : rows) {
        const auto cov = pocketcheck::Uncut(r.pocket, r.path, R, tol);
        if (r.area >= 0)
            EXPECT_NEAR(cov.area, r.area, 1e-3) << r.name;
        else
            EXPECT_GT(cov.area, 0.1) << r.name;
    }
}

// A round chamber off the square behind a neck narrower than the tool: reachable when
// the tool's centre has room in it (radius R + 0.01), out of reach when the room is
// narrower than the tolerance (radius R + 0.0003: centres within 0.0003 of one point),
// as a plain neck without the chamber.
TEST(PocketCheck, ChamberReachableOnlyWithRoomBeyondTheTolerance)
{
    const double R = 1, tol = 0.001;
    std::vector<Polygon> zigzag{Ring({{1, 1}, {9, 1}, {9, 9}, {1, 9}})};
    for (int k = 2; k <= 8; ++k)
        zigzag.push_back({{1, double(k)}, {9, double(k)}});
    const auto chambered = [](double r) {
        // The neck 0.6 wide from x = 10 to the circle about (11 + r, 5).
        const double cx = 11 + r, a0 = std::asin(0.3 / r);
        Polygon p{{0, 0}, {10, 0}, {10, 4.7}};
        for (int i = 0; i <= 360; ++i) {
            const double a = -std::numbers::pi + a0 + (2 * std::numbers::pi - 2 * a0) * i / 360;
            p.push_back({cx + r * std::cos(a), 5 + r * std::sin(a)});
        }
        p.insert(p.end(), {{10, 5.3}, {10, 10}, {0, 10}});
        return p;
    };
    // The square with the neck alone: the tool's centre reaches 0.046 towards the neck
    // past the lines' ends, and so does the material it reaches; nothing else is left.
    const Polygon necked{{0, 0}, {10, 0}, {10, 4.7}, {11, 4.7}, {11, 5.3}, {10, 5.3}, {10, 10}, {0, 10}};
    const auto neck = pocketcheck::Uncut({necked}, zigzag, R, tol);
    EXPECT_GT(neck.area, 0);
    // No piece of what is left with the chamber beyond what the neck leaves is thicker
    // than the tolerance.
    ClipperLib::Clipper d;
    d.AddPaths(pocketcheck::Uncut({chambered(R + 0.0003)}, zigzag, R, tol).uncut, ClipperLib::ptSubject, true);
    d.AddPaths(neck.uncut, ClipperLib::ptClip, true);
    ClipperLib::Paths more;
    d.Execute(ClipperLib::ctDifference, more, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    EXPECT_LE(clipperpaths::ModelArea(pocketcheck::Offset(more, -tol / 2)), 1e-9) << "no room";
    EXPECT_GT(pocketcheck::Uncut({chambered(R + 0.01)}, zigzag, R, tol).area, neck.area + 3) << "room of 0.01";
    // Without the spot rule the chamber with no room is reachable too.
    ClipperLib::Clipper c;
    c.AddPaths(pocketcheck::Reachable({chambered(R + 0.0003)}, R), ClipperLib::ptSubject, true);
    c.AddPaths(pocketcheck::Reachable({kSquare}, R), ClipperLib::ptClip, true);
    ClipperLib::Paths beyond;
    c.Execute(ClipperLib::ctDifference, beyond, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    EXPECT_GT(clipperpaths::ModelArea(beyond), 3);
}

// Tiles see only the reachable paths and path runs near them, runs that enter and leave
// a tile's neighbourhood end square there, and polylines continuing each other are swept
// as one: the uncut area in tiles is the area of one Boolean of the polylines as given,
// for paths that leave pieces of every kind (a hole's surroundings, corners, a band
// between lines too far apart, pieces across tile sides) and are made of many entities
// (a ring round the hole and a spiral in pieces of a few chords each, a lone point).
TEST(PocketCheck, UncutInTilesIsUncutInOnePiece)
{
    const double R = 1, tol = 0.001;
    const Polygon outer{{0, 0}, {30, 0}, {30, 20}, {0, 20}};
    const Polygon hole{{12, 8}, {12, 12}, {18, 12}, {18, 8}};
    std::vector<Polygon> path{{{1, 1}, {29, 1}, {29, 19}, {1, 19}, {1, 1}}, {{11, 7}, {11, 13}, {19, 13}, {19, 7}, {11, 7}}};
    for (double y = 2.5; y < 18; y += 2.5)
        path.push_back({{1, y}, {y < 10 ? 29.0 : 21.0, y}});
    path.push_back({{5, 5}});  // a lone point
    // Entities of 3 chords each: a circle of radius 6.5 about the hole's centre and a
    // spiral from radius 2 to 9 about (7, 10), 1.2 per turn.
    const auto pieces = [&](auto&& at, int chords) {
        for (int k = 0; k < chords; k += 3) {
            Polygon e;
            for (int m = k; m <= std::min(k + 3, chords); ++m)
                e.push_back(at(m));
            path.push_back(e);
        }
    };
    pieces([](int m) { const double a = 2 * std::numbers::pi * m / 300; return pocketcheck::Pt{15 + 6.5 * std::cos(a), 10 + 6.5 * std::sin(a)}; }, 300);
    pieces([](int m) {
        const double a = 2 * std::numbers::pi * m / 120, r = 2 + 1.2 * a / (2 * std::numbers::pi);
        return pocketcheck::Pt{7 + r * std::cos(a), 10 + r * std::sin(a)};
    }, 120 * 5);
    const double plain = pocketcheck::UncutAreaInOnePiece({outer, hole}, path, R, tol);
    EXPECT_GT(plain, 1);
    for (int n : {1, 2, 3, 7, 16}) {
        const auto tiled = pocketcheck::UncutInTiles({outer, hole}, path, R, tol, n);
        EXPECT_NEAR(tiled.area, plain, 1e-6 * (1 + plain)) << n << " tiles";
    }
    EXPECT_NEAR(pocketcheck::Uncut({outer, hole}, path, R, tol).area, plain, 1e-6 * (1 + plain));
    const ClipperLib::Paths reach = pocketcheck::Reachable({outer, hole}, R, tol);
    EXPECT_NEAR(pocketcheck::Uncut({outer, hole}, path, R, tol, &reach).area, plain, 1e-6 * (1 + plain)) << "with the reach at hand";
}

TEST(PocketCheck, PathArcsAndLoopArcsAreFlattenedWithinTheChord)
{
    // A circle of radius 3 as a loop of one arc and as a path arc: every flattened point
    // on the circle, consecutive points closer than the chord allows.
    auto* curve = new CSmartCurve;
    const double c[2] = {5, 5};
    curve->AddSect(new CSmartArc(c, 3, 0, 2 * std::numbers::pi));
    CSmartLoop L;
    delete L.UpdateSect(curve);
    CPathCombine out(1);
    auto* a = new CPathArc3D;
    a->plane = 0;
    a->centre[0] = 5;
    a->centre[1] = 5;
    a->radius = 3;
    a->startAngle = 0;
    a->endAngle = std::numbers::pi;
    PathCombineAppend(a, &out);
    const auto loop = pocketcheck::LoopPolygons(L);
    const auto path = pocketcheck::PathPolylines(out);
    ASSERT_EQ(loop.size(), 1u);
    ASSERT_EQ(path.size(), 1u);
    for (const auto* poly : {&loop[0], &path[0]})
        for (std::size_t i = 0; i + 1 < poly->size(); ++i) {
            const auto& p = (*poly)[i];
            const auto& q = (*poly)[i + 1];
            EXPECT_NEAR(std::hypot(p[0] - 5, p[1] - 5), 3, 1e-12);
            const double half = std::hypot(q[0] - p[0], q[1] - p[1]) / 2;
            EXPECT_LE(3 - std::sqrt(9 - half * half), pocketcheck::kChord + 1e-12);
        }
}

}  // namespace
