// Booleans of region lists through acGeLoopBool against GEOS's overlay of the same
// regions (each list united first): small lists whose regions overlap, nest or touch
// inside one list, regions that have no meaning (refused), and real outlines whose list
// holds a shifted copy of itself. Area and boundary within 5 discretisation tolerances.
#include "GeLoopFixtures.h"
#include "OffsetOracle.h"

#include "framework/looker/QVGlobal.h"
#include "geometry/algorithms/GeTool2D.h"
#include "testing/GeosRegions.h"
#include "testing/GlyphLoops.h"
#include "testing/Shorelines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace apitest;

// A region as polygons: the shell, then its holes.
using RegionPolys = std::vector<Polygon>;

void Fill(Regions& list, const std::vector<RegionPolys>& regions)
{
    for (const RegionPolys& r : regions) {
        std::vector<CGeLoop*> loops;
        for (const Polygon& p : r)
            loops.push_back(PolylineLoop(p));
        list.AddTail(Region(loops));
    }
}

// GEOS's union of the list's regions.
GEOSGeometry* PeerList(geospeer::Regions& geos, const std::vector<RegionPolys>& regions)
{
    std::vector<GEOSGeometry*> polys;
    for (const RegionPolys& r : regions)
        polys.push_back(geos.Polygon(r.front(), RegionPolys(r.begin() + 1, r.end())));
    return geos.Union(polys);
}

double Perimeter(const std::vector<RegionPolys>& regions)
{
    double s = 0;
    for (const RegionPolys& r : regions)
        s += clipperpaths::Perimeter(clipperpaths::ToPaths(r));
    return s;
}

// Every op of a and b and of b and a against GEOS: area of the symmetric difference, and
// no part of it thicker than the tolerance (the boundaries keep within it).
void ExpectLikeGeos(const std::string& label, const std::vector<RegionPolys>& ra, const std::vector<RegionPolys>& rb)
{
    const double tol = 5 * gGetCrvDiscTol();
    geospeer::Regions geos;
    for (bool swap : {false, true}) {
        const auto& first = swap ? rb : ra;
        const auto& second = swap ? ra : rb;
        Regions a, b;
        Fill(a, first);
        Fill(b, second);
        GEOSGeometry* ga = PeerList(geos, first);
        GEOSGeometry* gb = PeerList(geos, second);
        ASSERT_TRUE(ga && gb) << label << ": GEOS refuses the lists";
        const double perimeter = Perimeter(first) + Perimeter(second);
        for (int op : {0, 1, 3}) {
            const std::string at = label + (swap ? " (b, a)" : " (a, b)") + " op " + std::to_string(op);
            Loops out;
            EXPECT_EQ(acGeLoopBool(&a, &b, op, &out), 1) << at;
            GEOSGeometry* peer = geos.Op(op, ga, gb);
            GEOSGeometry* ours = geos.Region(clipperpaths::Normalised(ListPaths(out), ClipperLib::pftEvenOdd));
            GEOSGeometry* sd = peer && ours ? geos.SymDiff(peer, ours) : nullptr;
            if (!sd) {
                ADD_FAILURE() << at << ": GEOS cannot compare";
                geos.Free(ours);
                geos.Free(peer);
                continue;
            }
            EXPECT_LE(geos.Area(sd), tol * perimeter) << at << ": area " << geos.Area(ours) << " peer " << geos.Area(peer);
            EXPECT_EQ(geos.ThickerThan(sd, tol), 0) << at << ": boundaries part";
            geos.Free(sd);
            geos.Free(ours);
            geos.Free(peer);
        }
        geos.Free(ga);
        geos.Free(gb);
    }
}

TEST(RegionBool, ListsWithOverlappingNestedAndTouchingRegions)
{
    const RegionPolys big = {Rect(-50, -50, 50, 50)};
    const struct {
        const char* label;
        std::vector<RegionPolys> a, b;
    } rows[] = {
        {"two rectangles overlapping in one list", {{Rect(0, 0, 10, 10)}, {Rect(3, 5, 6, 15)}}, {big}},
        {"one region inside another of the list", {{Rect(0, 0, 10, 10)}, {Rect(2, 2, 4, 4)}}, {{Rect(3, -5, 20, 5)}}},
        {"a region in another's hole", {{Rect(0, 0, 30, 30), Reversed(Rect(5, 5, 25, 25))}, {Rect(10, 10, 20, 20)}},
         {{Rect(15, -5, 40, 40)}}},
        {"a region over another's hole", {{Rect(0, 0, 30, 30), Reversed(Rect(5, 5, 25, 25))}, {Rect(10, 2, 20, 28)}},
         {{Rect(15, -5, 40, 40)}}},
        {"regions that touch along an edge", {{Rect(0, 0, 10, 10)}, {Rect(10, 0, 20, 10)}}, {{Rect(5, 5, 15, 15)}}},
        {"holes given counter-clockwise", {{Rect(0, 0, 30, 30), Rect(5, 5, 25, 25)}}, {{Rect(15, -5, 40, 40)}}},
        {"overlaps in both lists",
         {{Rect(0, 0, 10, 10)}, {Rect(3, 5, 6, 15)}},
         {{Rect(-5, 12, 20, 14)}, {Rect(5, -5, 7, 20)}}},
    };
    for (const auto& r : rows)
        ExpectLikeGeos(r.label, r.a, r.b);
}

TEST(RegionBool, RegionsWithoutMeaningAreRefused)
{
    // A figure eight's lobes cancel: its area is 0. Regions without loops are skipped.
    const Polygon eight = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const Polygon square = Rect(0, 0, 10, 10);
    const struct {
        const char* label;
        std::vector<RegionPolys> a, b;
        int done;
    } rows[] = {
        {"figure eight in a", {{eight}}, {{square}}, 0},
        {"figure eight in b", {{square}}, {{eight}}, 0},
        {"figure eight beside a good region", {{square}, {eight}}, {{square}}, 0},
        {"figure eight as a hole", {{Rect(-20, -20, 20, 20), eight}}, {{square}}, 0},
        {"a flat loop", {{{{0, 0}, {10, 0}, {5, 0}}}}, {{square}}, 0},
    };
    for (const auto& r : rows)
        for (int op : {0, 1, 3}) {
            const std::string at = std::string(r.label) + " op " + std::to_string(op);
            Regions a, b;
            Fill(a, r.a);
            Fill(b, r.b);
            Loops out;
            out.AddTail(PolylineLoop(square));  // already there: left alone
            EXPECT_EQ(acGeLoopBool(&a, &b, op, &out), r.done) << at;
            EXPECT_EQ(out.GetCount(), 1) << at;
        }
    Regions a, b, none;
    Fill(a, {{square}});
    Fill(b, {{Rect(5, 5, 15, 15)}});
    b.AddTail(new CGeRegion);  // skipped
    Loops out;
    EXPECT_EQ(acGeLoopBool(&a, &b, 1, &out), 1);
    EXPECT_EQ(out.GetCount(), 1);
    EXPECT_EQ(acGeLoopBool(&a, &b, 2, &out), 0) << "op 2";
    EXPECT_EQ(acGeLoopBool(&a, &none, 3, &out), 0) << "empty list";
    EXPECT_EQ(acGeLoopBool(nullptr, &b, 3, &out), 0) << "null list";
    EXPECT_EQ(out.GetCount(), 1);
}

// Random lists of star-shaped regions (some with a star hole), overlapping, nested and
// apart, inside each list and across.
TEST(RegionBool, RandomStarListsAgainstGeos)
{
    std::mt19937 rng(78);
    std::uniform_real_distribution<double> uc(-20, 20), ur(4, 14);
    std::uniform_int_distribution<int> count(1, 4), vertices(5, 16);
    geospeer::Regions geos;
    int holes = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<RegionPolys> lists[2];
        for (auto& list : lists)
            for (int k = count(rng); k > 0;) {
                const Pt c{uc(rng), uc(rng)};
                const double r = ur(rng);
                RegionPolys region{offsettest::Star(rng, c, r * 0.6, r, vertices(rng))};
                GEOSGeometry* shell = geos.Polygon(region.front(), {});
                const bool simple = geos.Valid(shell);
                geos.Free(shell);
                if (!simple)
                    continue;  // a star with a wide gap can cross itself: another one
                if (--k % 2 == 1) {
                    // Kept when it lies inside the star (a star with a wide gap may miss c).
                    RegionPolys holed = region;
                    holed.push_back(Reversed(offsettest::Star(rng, c, r * 0.15, r * 0.4, vertices(rng))));
                    GEOSGeometry* g = geos.Polygon(holed.front(), {holed.back()});
                    if (geos.Valid(g)) {
                        region = holed;
                        ++holes;
                    }
                    geos.Free(g);
                }
                list.push_back(region);
            }
        ExpectLikeGeos("trial " + std::to_string(trial), lists[0], lists[1]);
    }
    EXPECT_GT(holes, 20);
}

// Random lists of rectangles on an integer grid, some with a hole: edges that coincide,
// overlap in part and touch at corners, inside each list and across.
TEST(RegionBool, RandomGridRectangleListsAgainstGeos)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> corner(0, 8), size(1, 5), count(1, 4);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<RegionPolys> lists[2];
        for (auto& list : lists)
            for (int k = count(rng); k > 0; --k) {
                const double x = corner(rng), y = corner(rng), w = size(rng), h = size(rng);
                RegionPolys region{Rect(x, y, x + w, y + h)};
                if (k % 2 == 0 && w >= 3 && h >= 3)
                    region.push_back(Reversed(Rect(x + 1, y + 1, x + w - 1, y + h - 1)));
                list.push_back(region);
            }
        ExpectLikeGeos("trial " + std::to_string(trial), lists[0], lists[1]);
    }
}

// Real outlines whose list a holds them and a shifted copy (overlapping inside the list),
// against a band and a shifted copy in list b.
class RealRegionBool : public ::testing::TestWithParam<int> {};

TEST_P(RealRegionBool, OverlapsInsideOneListAgainstGeos)
{
    std::vector<Polygon> polys;
    Loops loops;
    std::string label;
    if (GetParam() == 0) {
        label = "glyph line";
        glyphs::GlyphReader font;
        ASSERT_TRUE(font.Ok());
        ASSERT_GT(glyphs::GlyphLineLoops(font, "Korvel B&g8@", 60, 0, loops), 10);
        for (POSITION pos = loops.GetHeadPosition(); pos;)
            polys.push_back(Flatten(loops.GetNext(pos)));
    } else if (GetParam() == 1) {
        label = "aegean islands";
        for (const shorelines::Loop& l : shorelines::Read("aegean_islands"))
            polys.push_back(l);
        ASSERT_FALSE(polys.empty());
    } else if (GetParam() == 2) {
        label = "plate with 100 holes";
        polys = PlateWith100Holes();
    } else {
        label = "gear";
        polys = {Gear(60, {0, 0}), Reversed(Rect(-5, -5, 5, 5))};
    }
    // The regions as the geometry toolkit nests them, then as shell and holes.
    auto regionsOf = [](const std::vector<Polygon>& ps, double dx, double dy) {
        Loops la;
        for (const Polygon& p : ps) {
            Polygon q = p;
            for (Pt& v : q)
                v = {v[0] + dx, v[1] + dy};
            la.AddTail(PolylineLoop(q));
        }
        Regions made;
        CGeTool2D().CreateRegion(&la, &made);
        std::vector<RegionPolys> out;
        for (POSITION pos = made.GetHeadPosition(); pos;) {
            CGeRegion* r = made.GetNext(pos);
            RegionPolys rp;
            for (POSITION q = r->GetLoopList().GetHeadPosition(); q;)
                rp.push_back(Flatten(r->GetLoopList().GetNext(q)));
            out.push_back(rp);
        }
        return out;
    };
    std::vector<RegionPolys> a = regionsOf(polys, 0, 0), moved = regionsOf(polys, 3.3, 1.7);
    ASSERT_FALSE(a.empty());
    a.insert(a.end(), moved.begin(), moved.end());
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const Polygon& p : polys)
        for (const Pt& v : p) {
            x0 = std::min(x0, v[0]);
            y0 = std::min(y0, v[1]);
            x1 = std::max(x1, v[0]);
            y1 = std::max(y1, v[1]);
        }
    std::vector<RegionPolys> b = regionsOf(polys, -2.1, 4.3);
    b.push_back({Rect(x0 + 0.3 * (x1 - x0), y0 - 1, x0 + 0.6 * (x1 - x0), y1 + 1)});
    ExpectLikeGeos(label, a, b);
}

std::string OutlineName(const ::testing::TestParamInfo<int>& i)
{
    static const char* const names[] = {"GlyphLine", "AegeanIslands", "PlateWith100Holes", "Gear"};
    return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Outlines, RealRegionBool, ::testing::Values(0, 1, 2, 3), OutlineName);

}  // namespace
