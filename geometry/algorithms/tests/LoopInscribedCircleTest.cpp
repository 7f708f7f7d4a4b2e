// The inscribed-circle entry over loops made by the curve toolkit.
#include "geometry/algorithms/LoopInscribedCircle.h"

#include "framework/tessix/InscribedCircle.h"
#include "geometry/algorithms/GeTool2D.h"
#include "geometry/shapes2d/CurveList.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"

#include <gtest/gtest.h>

namespace {

// The rectangle spans 30 by 10, so the largest circle inside it has radius 5 with its centre
// anywhere on y = 5 between x = 5 and x = 25; only that range of centre[0] is checked.
TEST(InscribedCircle, LoopEntryReadsTheLoopsPolylines)
{
    CTypedPtrList<CObList, CGeCurve*> curves;
    const double sq[5][2] = {{0, 0}, {30, 0}, {30, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 4; ++i) curves.AddTail(new CGeLine(sq[i], sq[i + 1]));
    CGeTool2D tool;
    CTypedPtrList<CObList, CGeLoop*> loops;
    // The four lines join end to end within 0.03, so exactly one loop is expected.
    tool.ReCreateLoop(&curves, &loops, 0.03, true, false);
    geDelCurveList(&curves);
    ASSERT_EQ(loops.GetCount(), 1);

    // Starting at -1 shows whether the call writes its outputs.
    double radius = -1, centre[2] = {-1, -1};
    EXPECT_EQ(vnFastGetInscribedCircle(radius, centre, &loops, nullptr), 1);
    EXPECT_NEAR(radius, 5, tessix::kAbsPrecision);
    EXPECT_NEAR(centre[1], 5, 1e-3);
    EXPECT_GT(centre[0], 5 - 1e-3);
    EXPECT_LT(centre[0], 25 + 1e-3);

    int reserved = 0;
    // A set fourth argument makes the call return 0 and zero the radius.
    EXPECT_EQ(vnFastGetInscribedCircle(radius, centre, &loops, &reserved), 0) << "reserved argument set";
    EXPECT_EQ(radius, 0);
    // Radius is set again so each failing case must zero it itself.
    radius = 3;
    EXPECT_EQ(vnFastGetInscribedCircle(radius, centre, nullptr, nullptr), 0) << "null list";
    EXPECT_EQ(radius, 0);
    CTypedPtrList<CObList, CGeLoop*> empty;
    EXPECT_EQ(vnFastGetInscribedCircle(radius, centre, &empty, nullptr), 0) << "empty list";
    geDelGeLoopList(&loops, false);
}

}  // namespace
