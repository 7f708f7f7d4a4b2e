// Scan lines against Clipper's clipping of the same open lines by the same loops.
#include "toolpath/milling/PocketLine.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GeRegion.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Coordinates are multiplied by this factor and rounded with llround before Clipper sees them, so
// each end Clipper returns can be off by up to half a grid step; that is why segments are compared
// within 2e-6.
constexpr double kScale = 1e6;  // Clipper's integer grid: 1 nm

// Returns a region whose outer loop is the square from (x0, y0) to (x0 + size, y0 + size), plus a
// second loop holding one circle of radius holeR at the square's centre; for example, (0, 0, 10,
// 2.5) gives a hole centred at (5, 5).
CGeRegion* SquareWithHole(double x0, double y0, double size, double holeR)
{
    auto* region = new CGeRegion(BOX2<double>(x0, y0, x0 + size, y0 + size));
    auto* hole = new CGeLoop;
    const double c[2] = {x0 + size / 2, y0 + size / 2};
    hole->AddTail(new CGeCircle(c, holeR, 0), 1);
    region->GetLoopList().AddTail(hole);
    return region;
}

using Segments = std::vector<std::pair<double, double>>;  // x ranges along one line

// Rotates every loop of every region by -angle, so that the scan direction becomes +X. It then
// clips one horizontal open line at height y against all the loops together, and returns the x
// range of each clipped piece, sorted by start.
Segments ClipperSegments(CTypedPtrList<CObList, CGeRegion*>& regions, double y, double angle)
{
    ClipperLib::Paths loops;
    // Uses the same cos and sin of -angle as the test, so both sets of crossings are measured in
    // one frame.
    const double c = std::cos(-angle), s = std::sin(-angle);
    for (CGeRegion* r : regions)
        for (CGeLoop* loop : r->GetLoopList()) {
            // Each loop is read as its display polyline, so Clipper clips against that polygon,
            // not against an exact circle.
            loop->PrepareDisplay();
            ClipperLib::Path path;
            for (int k = 0; k < loop->GetSWPointCount(); ++k) {
                const auto* p = loop->GetSWPoint()[k];
                // Rotates by -angle, giving (c*x - s*y, s*x + c*y); at 30 degrees, for example,
                // (1, 0) maps to about (0.866, -0.5).
                path.emplace_back(std::llround((c * p[0] - s * p[1]) * kScale), std::llround((s * p[0] + c * p[1]) * kScale));
            }
            loops.push_back(path);
        }
    // The line runs from -1000 to 1000, far beyond the regions, so every clipped piece ends at
    // loop crossings rather than at the line's own ends.
    ClipperLib::Path line = {{std::llround(-1e3 * kScale), std::llround(y * kScale)},
                             {std::llround(1e3 * kScale), std::llround(y * kScale)}};
    ClipperLib::Clipper clipper;
    clipper.AddPath(line, ClipperLib::ptSubject, false);
    clipper.AddPaths(loops, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    // Under even-odd filling, a point inside a square but also inside its circle counts as
    // outside, so the holes cut the line whatever the loop orientation.
    clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    ClipperLib::Paths open;
    // The subject was added as an open path, so Clipper puts its pieces among the tree's open
    // paths; they are extracted here.
    ClipperLib::OpenPathsFromPolyTree(tree, open);
    Segments out;
    for (const auto& p : open) {
        // Clipper may return an open piece in either direction, which is why the ends are put in
        // order with min and max.
        const double a = double(p.front().X) / kScale, b = double(p.back().X) / kScale;
        out.emplace_back(std::min(a, b), std::max(a, b));
    }
    // Sorting pairs the k-th piece with the k-th crossing pair of the scan line, so the test also
    // requires those pairs to run in increasing x.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PocketLine, SegmentsEqualClippersClipOfTheSameLines)
{
    for (double angleDeg : {0.0, 30.0}) {
        for (int border : {0, 1}) {
            CPocketLine builder;
            builder.m_listRegion.AddTail(SquareWithHole(0, 0, 10, 2.5));
            builder.m_listRegion.AddTail(SquareWithHole(14, 3, 6, 1));
            builder.SetScanBorderFlag(border);
            builder.SetAngle(angleDeg * 3.14159265358979 / 180);
            builder.SetInterval(0.37);
            ASSERT_EQ(builder.BuildAllScanLine(), 1);
            const std::string label = "angle " + std::to_string(angleDeg) + " border " + std::to_string(border);
            // At angle 0 the squares span y from 0 to 10, so an interval of 0.37 gives about 27
            // lines.
            ASSERT_GT(builder.m_scanLines.size(), 20u) << label;
            const double a = angleDeg * 3.14159265358979 / 180, c = std::cos(-a), s = std::sin(-a);
            double prevY = -1e300;
            for (size_t i = 0; i < builder.m_scanLines.size(); ++i) {
                const CScanLine& line = *builder.m_scanLines[i];
                // Consecutive crossings pair up into inside segments, so an odd count would leave
                // one end without a partner.
                ASSERT_EQ(line.GetSize() % 2, 0) << label << " line " << i << ": crossings come in pairs";
                Segments ours;
                double y = 0;
                for (INT_PTR k = 0; k + 1 < line.GetSize(); k += 2) {
                    const SNCInterPoint& p = line[k];
                    const SNCInterPoint& q = line[k + 1];
                    // In the scanning frame both ends share y and p lies before q.
                    const double px = c * p.x - s * p.y, qx = c * q.x - s * q.y;
                    y = s * p.x + c * p.y;
                    ASSERT_NEAR(s * q.x + c * q.y, y, 1e-9) << label << " line " << i;
                    ASSERT_LE(px, qx) << label << " line " << i << ": crossings along +X";
                    ours.emplace_back(px, qx);
                }
                // A line with no crossings is skipped and does not move prevY.
                if (ours.empty()) continue;
                EXPECT_GT(y, prevY) << label << ": lines from the lowest y up";
                prevY = y;
                // Clipper gets the scan line's own y, so only the crossings along x are checked
                // here, not the spacing between rows.
                const Segments want = ClipperSegments(builder.m_listRegion, y, a);
                ASSERT_EQ(ours.size(), want.size()) << label << " line " << i << " at y " << y;
                for (size_t k = 0; k < ours.size(); ++k) {
                    EXPECT_NEAR(ours[k].first, want[k].first, 2e-6) << label << " line " << i << " segment " << k;
                    EXPECT_NEAR(ours[k].second, want[k].second, 2e-6) << label << " line " << i << " segment " << k;
                }
            }
        }
    }
}

TEST(PocketLine, BorderFlagPlacesTheLines)
{
    struct Row {
        int border;
        double first, last;
        size_t count;
    };
    // Square 0..10 at interval 1: flag 1 sweeps both borders; flag 0 centres the lines.
    const Row rows[] = {{1, 1e-4, 10 - 1e-4, 11}, {0, 0.5, 9.5, 10}};
    for (const Row& r : rows) {
        CPocketLine builder;
        builder.m_listRegion.AddTail(new CGeRegion(BOX2<double>(0, 0, 10, 10)));
        builder.SetScanBorderFlag(r.border);
        builder.SetInterval(1);
        ASSERT_EQ(builder.BuildAllScanLine(), 1);
        ASSERT_EQ(builder.m_scanLines.size(), r.count) << "border " << r.border;
        // The first crossing's y is read as the row height, which holds for horizontal rows.
        EXPECT_NEAR((*builder.m_scanLines.front())[0].y, r.first, 1e-12) << "border " << r.border;
        EXPECT_NEAR((*builder.m_scanLines.back())[0].y, r.last, 1e-12) << "border " << r.border;
    }
}

TEST(PocketLine, BadIntervalsAndNoRegionsGiveNoLines)
{
    // An interval of 1e-9 over 10 units would mean 1e10 rows, so it is refused along with zero,
    // negative and NaN intervals.
    for (double interval : {0.0, -1.0, double(NAN), 1e-9}) {
        CPocketLine builder;
        builder.m_listRegion.AddTail(new CGeRegion(BOX2<double>(0, 0, 10, 10)));
        builder.SetInterval(interval);
        EXPECT_EQ(builder.BuildAllScanLine(), 0) << "interval " << interval;
        EXPECT_TRUE(builder.m_scanLines.empty()) << "interval " << interval;
    }
    CPocketLine none;
    none.SetInterval(1);
    EXPECT_EQ(none.BuildAllScanLine(), 0);
}

}  // namespace
