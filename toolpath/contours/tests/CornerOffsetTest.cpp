// Offsets of loop lists with every corner type, inward and outward: small shapes whose
// sharp, bevelled and round offsets Clipper gives (mitre, square and round joins), and
// real outlines (DejaVu glyphs, GSHHG coasts, a plate with 100 holes, a gear) checked for
// crossings, orientation by nesting and containment against the round offset, and the
// round offsets against Clipper's.
#include "GeLoopFixtures.h"
#include "LoopOracle.h"
#include "OffsetOracle.h"

#include "framework/looker/QVGlobal.h"
#include "testing/GlyphLoops.h"
#include "testing/Shorelines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace apitest;
constexpr double kPi = std::numbers::pi;
// Round joins: the corner type that rounds every turn above 0.05 rad.
constexpr int kRound = 4;

// Clipper's join for a corner type: mitres (no limit in reach) for the sharp types, the
// square join (a bevel at distance d from the corner) for type 1, round otherwise.
ClipperLib::JoinType PeerJoin(int type)
{
    return type == 0 || type == 3 ? ClipperLib::jtMiter : type == 1 ? ClipperLib::jtSquare : ClipperLib::jtRound;
}

ClipperLib::Paths PeerOffset(const ClipperLib::Paths& src, int mode, double d, int type)
{
    return clipperpaths::Offset(src, mode == 0 ? -d : d, PeerJoin(type), 1e6);
}

// The source loops as an oriented region (even-odd: the list functions nest by containment).
ClipperLib::Paths SourceRegion(const std::vector<Polygon>& polys)
{
    return clipperpaths::Normalised(clipperpaths::ToPaths(polys), ClipperLib::pftEvenOdd);
}

ClipperLib::Paths Region(const ClipperLib::Paths& ours) { return clipperpaths::Normalised(ours, ClipperLib::pftEvenOdd); }

double DifferenceArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths x;
    c.Execute(ClipperLib::ctDifference, x, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return clipperpaths::ModelArea(x);
}

// Loops that neither cross themselves nor each other and run by their nesting (outer
// loops counter-clockwise, islands clockwise; mode 2 the other way round, as outward
// results leave) bound a region whose even-odd area is the sum of their signed areas.
void ExpectNestedAndUncrossed(const ClipperLib::Paths& ours, int mode, const std::string& label)
{
    const double sign = mode == 2 ? -1 : 1;
    const double signedSum = sign * clipperpaths::ModelArea(ours);
    const double evenOdd = clipperpaths::ModelArea(Region(ours));
    // Both measure the same flattened polygons: only a crossing or a wrong sense differs.
    EXPECT_NEAR(signedSum, evenOdd, 1e-6 * (1 + clipperpaths::Perimeter(ours))) << label << ": crossings or orientation";
}

// No vertex of the result's flattened loops nearer than r to the source's edges.
void ExpectNoPointNearer(GeLoopList& out, const offsettest::NearEdges& near, double r, const std::string& label)
{
    int nearer = 0;
    Pt first{};
    for (POSITION pos = out.GetHeadPosition(); pos;)
        for (const Pt& v : Flatten(out.GetNext(pos)))
            if (near.Closer(v, r) && nearer++ == 0)
                first = v;
    EXPECT_EQ(nearer, 0) << label << ": points nearer than d to the source, first (" << first[0] << ", " << first[1] << ")";
}

struct Row {
    const char* label;
    std::vector<Polygon> loops;
    int mode;
    double d;
    int outers, holes;  // expected result of every corner type (-1: not checked)
};

// Every corner type against Clipper's join of the same kind, with the result's loop counts.
TEST(CornerOffset, SmallShapesAgainstClipperJoins)
{
    const Polygon disc = Crenellated({0, 0});
    const Polygon notched = {{0, 0}, {20, 0}, {20, 20}, {10.4, 20}, {10.4, 12}, {9.6, 12}, {9.6, 20}, {0, 20}};
    const Polygon rooms = {{1, 6}, {6, 6}, {6, 4}, {7, 4}, {7, 5}, {12, 5}, {12, 8}, {7, 8},
                           {7, 9}, {11, 9}, {11, 15}, {6, 15}, {6, 9}, {1, 9}};
    const Polygon block = Reversed({{10, 12}, {11, 12}, {11, 10}, {10, 10}, {10, 8}, {12, 8}, {12, 9}, {17, 9}, {17, 14}, {10, 14}});
    const Row rows[] = {
        {"crenellated disc outward 5", {disc}, 2, 5, 1, 0},
        {"crenellated disc outward 1", {disc}, 2, 1, 1, 0},
        {"square with crenellated hole inward 5", {Rect(-30, -30, 30, 30), Reversed(disc)}, 0, 5, 1, 1},
        {"gear z 100 outward 4.5", {Gear(100, {0, 0})}, 2, 4.5, 1, 0},
        {"gear z 100 outward 5", {Gear(100, {0, 0})}, 2, 5, 1, 0},
        {"gear z 20 inward 0.5", {Gear(20, {0, 0})}, 0, 0.5, 1, 0},
        {"notched square inward 0.5", {notched}, 0, 0.5, 1, 0},
        {"notched square inward 2", {notched}, 0, 2, 1, 0},
        {"notched square outward 0.5", {notched}, 2, 0.5, 1, 0},
        {"notched square outward 5", {notched}, 2, 5, 1, 0},
        // Round joins touching the copies, slots as wide as 2 d (the loops touch there:
        // how many they are is left open).
        {"rooms on a slot inward 1", {rooms}, 0, 1, -1, -1},
        {"rooms on a slot inward 0.5", {rooms}, 0, 0.5, -1, -1},
        {"notched block inward 1", {block}, 0, 1, 1, 0},
    };
    const double tol = 5 * gGetCrvDiscTol();
    for (const Row& r : rows)
        for (int type : {0, 1, 2, 3, 4}) {
            const std::string label = std::string(r.label) + " type " + std::to_string(type);
            Loops in, out;
            for (const Polygon& p : r.loops)
                in.AddTail(PolylineLoop(p));
            acGeLoopListOffset(&in, r.d, type, r.mode, &out);
            const ClipperLib::Paths src = SourceRegion(r.loops);
            const ClipperLib::Paths ours = ListPaths(out);
            const ClipperLib::Paths peer = PeerOffset(src, r.mode, r.d, type);
            const double perimeter = clipperpaths::Perimeter(peer) + clipperpaths::Perimeter(src);
            EXPECT_LE(clipperpaths::XorArea(ours, ClipperLib::pftEvenOdd, peer, ClipperLib::pftNonZero), tol * perimeter)
                << label << ": area " << clipperpaths::ModelArea(Region(ours)) << " peer " << clipperpaths::ModelArea(peer);
            if (type == kRound) {
                EXPECT_LE(clipperpaths::XorThickerThan(ours, ClipperLib::pftEvenOdd, peer, ClipperLib::pftNonZero, tol), 1e-9)
                    << label << ": boundaries part";
            }
            ExpectNestedAndUncrossed(ours, r.mode, label);
            if (r.outers < 0)
                continue;
            const auto n = clipperpaths::Counts(ours, ClipperLib::pftEvenOdd);
            EXPECT_EQ(n.outers, r.outers) << label;
            EXPECT_EQ(n.holes, r.holes) << label;
            EXPECT_EQ(static_cast<int>(out.GetCount()), r.outers + r.holes) << label;
        }
}

// A square with one hole, a circle flattened at the discretisation tolerance, placed so
// that grown by d it just touches the shrunk edge (tangent), or stays 0.01 apart or
// overlaps by 0.01: the round inward offset has the loops and holes of Clipper's, counted
// after a closing and an opening at 0.001. The list functions thin the hole towards the
// side the offset moves to, so a tangent hole keeps its reach (thinned both ways it fell
// 0.002 .. 0.004 short and stayed a hole).
TEST(CornerOffset, FlattenedHoleBesideTheShrunkEdge)
{
    const struct {
        const char* label;
        double r, d, gap;  // the grown hole's distance from the shrunk edge
    } rows[] = {
        {"radius 5 by 5 tangent", 5, 5, 0},
        {"radius 5 by 5 apart 0.01", 5, 5, 0.01},
        {"radius 5 by 5 overlapping 0.01", 5, 5, -0.01},
        {"radius 4 by 2.5 tangent", 4, 2.5, 0},
    };
    for (const auto& row : rows) {
        const Pt c{row.r + 2 * row.d + row.gap, 20};
        CGeLoop* circle = CircleLoop(c, row.r, 0);
        const std::vector<Polygon> polys{Rect(0, 0, 40, 40), Flatten(circle)};
        delete circle;
        Loops in, out;
        for (const Polygon& p : polys)
            in.AddTail(PolylineLoop(p));
        acGeLoopListOffset(&in, row.d, kRound, 0, &out);
        const ClipperLib::Paths peer = PeerOffset(SourceRegion(polys), 0, row.d, kRound);
        const auto x = clipperpaths::Counts(clipperpaths::Filtered(Region(ListPaths(out)), 1e-3), ClipperLib::pftNonZero);
        const auto y = clipperpaths::Counts(clipperpaths::Filtered(peer, 1e-3), ClipperLib::pftNonZero);
        EXPECT_EQ(x.outers, y.outers) << row.label;
        EXPECT_EQ(x.holes, y.holes) << row.label;
    }
}

// The one-loop offset (acGeLoopListOffsetEx: to the left of each loop, inward of a
// counter-clockwise loop and outward of a clockwise one) with every corner type, on loops
// whose offset is one loop: one loop back, uncrossed, nowhere nearer the source than d,
// like Clipper's join of the same kind (types 1 to 4; type 0 mitres below 165 degrees
// and rounds above, no one join of Clipper's), the round one (type 4) with no part of the
// difference thicker than 5 discretisation tolerances, and sharp and bevelled ones
// holding the round one outward and lying inside it inward.
TEST(CornerOffset, OneLoopOffsetOfEveryCornerType)
{
    const Polygon disc = Crenellated({0, 0});
    const Polygon notched = {{0, 0}, {20, 0}, {20, 20}, {10.4, 20}, {10.4, 12}, {9.6, 12}, {9.6, 20}, {0, 20}};
    // Two needle tips side by side: outward by 6 the round join of one tip was lost and
    // the other's kept, 0.298 inside the offset.
    const Polygon needles = {{-16.598654222, -16.598654222}, {-16.335886158, -16.857326816}, {-19.156998670, -20.050548192},
                             {-16.069087459, -17.111840117}, {-18.962266654, -20.224175807}, {-18.834424182, -20.343286594},
                             {-15.934197154, -17.237517368}};
    // A notch narrower than 2 d whose mouth's mitre reaches below the next corner: outward
    // by 5 with sharp corners the tip of that mitre was lost (7.1 mm2).
    const Polygon darted = {{10, 12.6233}, {8.4403, 15.1540}, {10, 13.9171}, {10, 16.972}, {5.0139, 21.5747}, {2.4893, 3.7568}, {10, 10.7032}};
    const struct {
        const char* label;
        Polygon loop;
        double d;
    } rows[] = {
        {"needles outward 6", Reversed(needles), 6},
        {"needles outward 3", Reversed(needles), 3},
        {"darted loop outward 5", Reversed(darted), 5},
        {"darted loop inward 0.3", darted, 0.3},
        {"crenellated disc inward 1", disc, 1},
        {"crenellated disc outward 5", Reversed(disc), 5},
        {"crenellated disc outward 1", Reversed(disc), 1},
        {"gear z 100 outward 4.5", Reversed(Gear(100, {0, 0})), 4.5},
        {"gear z 20 inward 0.5", Gear(20, {0, 0}), 0.5},
        {"notched square inward 0.5", notched, 0.5},
        {"notched square outward 0.5", Reversed(notched), 0.5},
        {"notched square outward 5", Reversed(notched), 5},
    };
    const double tol = 5 * gGetCrvDiscTol();
    for (const auto& r : rows) {
        const bool outward = clipperpaths::ModelArea(clipperpaths::ToPath(r.loop)) < 0;
        const int mode = outward ? 2 : 0;
        const ClipperLib::Paths src = SourceRegion({r.loop});
        const offsettest::NearEdges near({r.loop}, r.d);
        Loops in;
        in.AddTail(PolylineLoop(r.loop));
        Loops round;
        acGeLoopListOffsetEx(&in, r.d, kRound, 0, &round);
        const ClipperLib::Paths roundRegion = Region(ListPaths(round));
        for (int type : {0, 1, 2, 3, 4}) {
            const std::string label = std::string(r.label) + " type " + std::to_string(type);
            Loops out;
            acGeLoopListOffsetEx(&in, r.d, type, 0, &out);
            ASSERT_EQ(static_cast<int>(out.GetCount()), 1) << label;
            const ClipperLib::Paths ours = ListPaths(out);
            // One loop: its signed area is its even-odd area (no crossing), with the sign
            // of the source's sense.
            EXPECT_NEAR(std::fabs(clipperpaths::ModelArea(ours)), clipperpaths::ModelArea(Region(ours)),
                        1e-6 * (1 + clipperpaths::Perimeter(ours)))
                << label << ": crossings";
            EXPECT_EQ(clipperpaths::ModelArea(ours) < 0, outward) << label << ": sense";
            ExpectNoPointNearer(out, near, r.d - tol, label);
            const ClipperLib::Paths region = Region(ours);
            if (type != 0) {
                const ClipperLib::Paths peer = PeerOffset(src, mode, r.d, type);
                const double perimeter = clipperpaths::Perimeter(peer) + clipperpaths::Perimeter(src);
                EXPECT_LE(clipperpaths::XorArea(region, ClipperLib::pftNonZero, peer, ClipperLib::pftNonZero), tol * perimeter)
                    << label << ": area " << clipperpaths::ModelArea(region) << " peer " << clipperpaths::ModelArea(peer);
                if (type == kRound) {
                    EXPECT_LE(clipperpaths::XorThickerThan(region, ClipperLib::pftNonZero, peer, ClipperLib::pftNonZero, tol), 1e-9)
                        << label << ": boundaries part";
                }
            }
            if (type == 2 || type == 4)
                continue;
            const double stray = outward ? DifferenceArea(roundRegion, region) : DifferenceArea(region, roundRegion);
            EXPECT_LE(stray, 0.001 * clipperpaths::Perimeter(roundRegion)) << label << " against the round offset";
        }
    }
}

// Every corner type of the list offset: uncrossed, nested, nowhere nearer the source than
// d, and like Clipper's join of the same kind (type 0 as `typeZeroAs`, unless -1); the
// round one (type 4) with no part of the difference thicker than the tolerance.
void ExpectEveryTypeLikeClipper(GeLoopList& in, const std::vector<Polygon>& polys, const ClipperLib::Paths& src, int mode,
                                double d, const std::string& at, int typeZeroAs)
{
    const double tol = 5 * gGetCrvDiscTol();
    const offsettest::NearEdges near(polys, d);
    for (int type : {0, 1, 2, 3, 4}) {
        const std::string label = at + " mode " + std::to_string(mode) + " d " + std::to_string(d) + " type " + std::to_string(type);
        Loops out;
        acGeLoopListOffset(&in, d, type, mode, &out);
        const ClipperLib::Paths ours = ListPaths(out);
        ExpectNestedAndUncrossed(ours, mode, label);
        ExpectNoPointNearer(out, near, d - tol, label);
        if (type == 0 && typeZeroAs < 0)
            continue;
        const ClipperLib::Paths peer = PeerOffset(src, mode, d, type == 0 ? typeZeroAs : type);
        const double perimeter = clipperpaths::Perimeter(peer) + clipperpaths::Perimeter(src);
        EXPECT_LE(clipperpaths::XorArea(ours, ClipperLib::pftEvenOdd, peer, ClipperLib::pftNonZero), tol * perimeter)
            << label << ": area " << clipperpaths::ModelArea(Region(ours)) << " peer " << clipperpaths::ModelArea(peer);
        if (type == kRound) {
            EXPECT_LE(clipperpaths::XorThickerThan(ours, ClipperLib::pftEvenOdd, peer, ClipperLib::pftNonZero, tol), 1e-9)
                << label << ": boundaries part";
        }
    }
}

// Random star pockets with star holes, both ways: bevels and mitres as Clipper's square
// and mitre joins, every type uncrossed, nested and nowhere nearer the source than d.
TEST(CornerOffset, RandomStarPocketsAgainstClipperJoins)
{
    std::mt19937 rng(64);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Polygon> polys{offsettest::Star(rng, {0, 0}, 6, 40, 8 + trial % 24)};
        for (int h = 0; h < trial % 3; ++h) {
            const Pt c{-12.0 + 24 * h, 0};
            polys.push_back(Reversed(offsettest::Star(rng, c, 1, 4, 6 + trial % 5)));
        }
        if (offsettest::PolyDist({-12, 0}, polys[0]) < 8 || offsettest::PolyDist({12, 0}, polys[0]) < 8)
            polys.resize(1);  // holes only well inside
        Loops in;
        for (const Polygon& p : polys)
            in.AddTail(PolylineLoop(p));
        const ClipperLib::Paths src = SourceRegion(polys);
        for (int mode : {0, 2})
            for (double d : {0.7, 3.0, 8.0})
                // Type 0 mitres below 165 degrees and rounds above: no one join of Clipper's.
                ExpectEveryTypeLikeClipper(in, polys, src, mode, d, "trial " + std::to_string(trial), -1);
    }
}

// Rectilinear pockets (unions of random rectangles on an integer grid, with holes), so
// that copies run along each other and slots are as wide as 2 d: every type both ways.
TEST(CornerOffset, RandomGridPocketsAgainstClipperJoins)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> corner(0, 12), size(1, 6);
    for (int trial = 0; trial < 150; ++trial) {
        ClipperLib::Paths rects;
        for (int k = 0; k < 6; ++k) {
            const double x = corner(rng), y = corner(rng);
            rects.push_back(clipperpaths::ToPath(Rect(x, y, x + size(rng), y + size(rng))));
        }
        const ClipperLib::Paths src = clipperpaths::Normalised(rects, ClipperLib::pftNonZero);
        std::vector<Polygon> polys;
        Loops in;
        for (const ClipperLib::Path& p : src) {
            Polygon q;
            for (const auto& v : p)
                q.push_back({v.X / clipperpaths::kScale, v.Y / clipperpaths::kScale});
            polys.push_back(q);
            in.AddTail(PolylineLoop(q));
        }
        for (int mode : {0, 2})
            for (double d : {0.3, 0.5, 1.0, 1.5})
                // Every turn is a right angle: type 0 mitres like type 3.
                ExpectEveryTypeLikeClipper(in, polys, src, mode, d, "trial " + std::to_string(trial), 3);
    }
}

struct Outline {
    std::string label;
    std::vector<Polygon> polys;  // the source loops, flattened
    Loops loops;
};

void AddCoast(Outline& o, const char* name)
{
    for (const shorelines::Loop& l : shorelines::Read(name)) {
        o.polys.push_back(l);
        o.loops.AddTail(PolylineLoop(l));
    }
    ASSERT_FALSE(o.polys.empty()) << name;
}

void AddPolygon(Outline& o, const Polygon& p)
{
    o.polys.push_back(p);
    o.loops.AddTail(PolylineLoop(p));
}

class RealCorners : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const char* labels[] = {"glyph line", "iceland fjords", "aegean islands", "plate with 100 holes", "gear"};
        m_o.label = labels[GetParam()];
        switch (GetParam()) {
        case 0: {
            glyphs::GlyphReader font;
            ASSERT_TRUE(font.Ok());
            ASSERT_GT(glyphs::GlyphLineLoops(font, "Korvel B&g8@", 60, 0, m_o.loops), 10);
            for (POSITION pos = m_o.loops.GetHeadPosition(); pos;)
                m_o.polys.push_back(Flatten(m_o.loops.GetNext(pos)));
            break;
        }
        case 1:
            AddCoast(m_o, "iceland_fjords");
            break;
        case 2:
            AddCoast(m_o, "aegean_islands");
            break;
        case 3:
            for (const Polygon& p : PlateWith100Holes())
                AddPolygon(m_o, p);
            break;
        default:
            AddPolygon(m_o, Gear(60, {0, 0}));
            m_o.loops.AddTail(CircleLoop({0, 0}, 8, 1));
            m_o.polys.push_back(Flatten(m_o.loops.GetTail()));
            break;
        }
    }
    Outline m_o;
};

// Every corner type both ways: no crossings, orientation by nesting, no point of a result
// nearer to the source than d (less 5 discretisation tolerances: the oracle's loops are
// the source flattened); sharp and bevelled offsets hold the round one outward and lie inside
// it inward (to the 0.001 chords of the flattened arcs); the round offsets, mitres and
// bevels (types 2 and 4, 3, 1) match Clipper's joins within 5 discretisation tolerances
// in area, and the round one (type 4) also with no part of the difference thicker (type 2
// mitres turns below 15 degrees, up to 0.0086 d from round; the list functions thin the
// source, which moves a mitre's tip and a bevel's ends farther).
void CheckEveryCornerType(Outline& o)
{
    const ClipperLib::Paths src = SourceRegion(o.polys);
    const double tol = 5 * gGetCrvDiscTol();
    for (int mode : {0, 2})
        for (double d : {0.5, 5.0}) {
            const std::string at = o.label + " mode " + std::to_string(mode) + " d " + std::to_string(d);
            Loops round;
            acGeLoopListOffset(&o.loops, d, kRound, mode, &round);
            const ClipperLib::Paths roundRegion = Region(ListPaths(round));
            const double roundPerimeter = clipperpaths::Perimeter(roundRegion);
            const offsettest::NearEdges near(o.polys, d);
            for (int type : {0, 1, 2, 3, 4}) {
                const std::string label = at + " type " + std::to_string(type);
                Loops out;
                acGeLoopListOffset(&o.loops, d, type, mode, &out);
                const ClipperLib::Paths ours = ListPaths(out);
                ExpectNestedAndUncrossed(ours, mode, label);
                ExpectNoPointNearer(out, near, d - tol, label);
                const ClipperLib::Paths region = Region(ours);
                if (type != 0) {
                    const ClipperLib::Paths peer = PeerOffset(src, mode, d, type);
                    const double perimeter = clipperpaths::Perimeter(peer) + clipperpaths::Perimeter(src);
                    EXPECT_LE(clipperpaths::XorArea(region, ClipperLib::pftNonZero, peer, ClipperLib::pftNonZero),
                              tol * perimeter)
                        << label << " against Clipper: area " << clipperpaths::ModelArea(region) << " peer " << clipperpaths::ModelArea(peer);
                    if (type == kRound) {
                        EXPECT_LE(clipperpaths::XorThickerThan(region, ClipperLib::pftNonZero, peer, ClipperLib::pftNonZero, tol), 1e-9)
                            << label << " against Clipper: boundaries part";
                    }
                    // Loops and holes (lakes) as Clipper's, counted after a closing and an
                    // opening at 0.001 (pieces that meet there merge, thinner slivers go).
                    const auto x = clipperpaths::Counts(clipperpaths::Filtered(region, 1e-3), ClipperLib::pftNonZero);
                    const auto y = clipperpaths::Counts(clipperpaths::Filtered(peer, 1e-3), ClipperLib::pftNonZero);
                    EXPECT_EQ(x.outers, y.outers) << label;
                    EXPECT_EQ(x.holes, y.holes) << label;
                }
                if (type == 2 || type == 4)
                    continue;
                // Outward the round offset lies inside; inward it holds this one.
                const double stray = mode == 2 ? DifferenceArea(roundRegion, region) : DifferenceArea(region, roundRegion);
                EXPECT_LE(stray, 0.001 * roundPerimeter) << label << " against the round offset";
            }
        }
}

TEST_P(RealCorners, EveryCornerTypeBothWays) { CheckEveryCornerType(m_o); }

std::string OutlineName(const ::testing::TestParamInfo<int>& i)
{
    static const char* const names[] = {"GlyphLine", "IcelandFjords", "AegeanIslands", "PlateWith100Holes", "Gear"};
    return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Outlines, RealCorners, ::testing::Values(0, 1, 2, 3, 4), OutlineName);

}  // namespace
