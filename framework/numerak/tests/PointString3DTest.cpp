/*
 * These tests check 3D point chains: raw arrays of points for lengths and point projection, and
 * the CStrP3D string, which keeps points with optional normals and parameters. Projection results
 * are checked against the segment formula and a brute-force nearest sample. Tie, NaN, single-point
 * and null inputs are checked to leave the outputs untouched. String tests cover re-creating over
 * old contents, copying before reversal, truncation, signed XY area and picking by a 2D aperture
 * or a 3D ray.
 */
#include "framework/numerak/PointString3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(PointString3D, ChainLengths)
{
    // The edges measure 5, 12 and 5, totalling 22. In XY the vertical edge counts 0, leaving 10.
    const double pts[][3] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {0, 0, 12}};
    EXPECT_DOUBLE_EQ(SP3D_EvLength(pts, 4), 22.0);
    EXPECT_DOUBLE_EQ(SP3D_EvLength2D(pts, 4), 10.0) << "vertical edge has no XY length";
    // A single point has no edge, and null or zero-count input also gives 0.
    EXPECT_EQ(SP3D_EvLength(pts, 1), 0.0);
    EXPECT_EQ(SP3D_EvLength(nullptr, 4), 0.0);
    EXPECT_EQ(SP3D_EvLength2D(pts, 0), 0.0);
}

// Every projection must match the nearest of densely sampled chain points.
TEST(PointString3D, ProjectionMatchesDenseSampling)
{
    // The repeated (10,10,5) makes a zero-length edge that the projection must pass over.
    const double pts[][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 5}, {10, 10, 5}, {0, 10, -5}};
    const int n = 5;
    const double probes[][3] = {{5, -3, 1}, {12, 5, 2}, {-4, 12, -9}, {7, 7, 7}, {10, 10, 5}, {-1, -1, -1}};
    for (const auto& p : probes) {
        const std::string label = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        double out[3];
        double t = -1.0;
        unsigned int seg = 0;
        // seg names the end point of the chosen edge (1 to n-1), and out = a + t·(b - a) along it.
        ASSERT_EQ(SP3D_PrjPnt(pts, n, p, out, t, seg), 1) << label;
        ASSERT_GE(seg, 1u) << label;
        ASSERT_LT(seg, static_cast<unsigned int>(n)) << label;
        EXPECT_GE(t, 0.0) << label;
        EXPECT_LE(t, 1.0) << label;
        const double* a = pts[seg - 1];
        const double* b = pts[seg];
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], a[k] + t * (b[k] - a[k]), 1e-12) << label;

        // Each edge is sampled at 2001 points. The longest edge is √200 ≈ 14.14, so samples lie at
        // most 0.0035 from any chain point, well inside the 0.02 slack below.
        double best = std::numeric_limits<double>::infinity();
        for (int i = 1; i < n; ++i) {
            for (int s = 0; s <= 2000; ++s) {
                const double u = s / 2000.0;
                double q[3];
                for (int k = 0; k < 3; ++k) q[k] = pts[i - 1][k] + u * (pts[i][k] - pts[i - 1][k]);
                best = std::min(best, std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]));
            }
        }
        const double got = std::hypot(out[0] - p[0], out[1] - p[1], out[2] - p[2]);
        // The true projection can be no farther than any sample.
        EXPECT_LE(got, best + 1e-12) << label;
        EXPECT_GE(got, best - 0.02) << label;
    }
}

TEST(PointString3D, ProjectionTiesAndRejects)
{
    // The corner belongs to both edges: the earlier wins, at its end.
    const double pts[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // Both edges reach their nearest point at (1,0,0), √2 away, so the tie goes to edge 1 at t =
    // 1.
    const double corner[3] = {2, -1, 0};
    double out[3] = {7, 7, 7};
    double t = -1.0;
    unsigned int seg = 0;
    ASSERT_EQ(SP3D_PrjPnt(pts, 3, corner, out, t, seg), 1);
    EXPECT_EQ(seg, 1u);
    EXPECT_DOUBLE_EQ(t, 1.0);

    // Each rejected call must keep the sentinel values 7, -1 and 99.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[3] = {0, nan, 0};
    out[0] = 7;
    t = -1.0;
    seg = 99;
    EXPECT_EQ(SP3D_PrjPnt(pts, 3, bad, out, t, seg), 0) << "non-finite probe";
    EXPECT_EQ(SP3D_PrjPnt(pts, 1, corner, out, t, seg), 0) << "single point";
    EXPECT_EQ(SP3D_PrjPnt(nullptr, 3, corner, out, t, seg), 0) << "null chain";
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(t, -1.0);
    EXPECT_EQ(seg, 99u);
}

TEST(PointString3D, StringStorageReverseCopyTruncate)
{
    CStrP3D s;
    // A zero count is refused, and no point array is made.
    EXPECT_EQ(s.Create(0, true, true), 0);
    EXPECT_EQ(s.m_pPoints, nullptr);
    ASSERT_EQ(s.Create(3, true, true), 1);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Point i is (10i, 10i+1, 10i+2), so the box runs from x = 0 to z = 22. The parameters
            // are 0, 0.5 and 1.
            s.m_pPoints[i][k] = 10.0 * i + k;
            s.m_pNormals[i][k] = -i;
        }
        s.m_pParams[i] = i / 2.0;
    }
    s.CalcBox();
    BOX3<double> box;
    s.GetBox(&box);
    EXPECT_EQ(box.xmin, 0.0);
    EXPECT_EQ(box.zmax, 22.0);

    CStrP3D c;
    // The copy is taken before Reverse, so it keeps the original order.
    s.CopyTo(c);
    s.Reverse();
    ASSERT_EQ(c.m_nCount, 3);
    EXPECT_EQ(c.m_pPoints[0][0], 0.0) << "copy is independent of the source";
    // The old last point (20,21,22) now comes first, with its normal of -2.
    EXPECT_EQ(s.m_pPoints[0][0], 20.0);
    EXPECT_EQ(s.m_pNormals[0][0], -2.0);
    // The expected values are 1 minus the old parameters in reverse order, e.g. the old 1.0 at the
    // front becomes 0.0.
    EXPECT_DOUBLE_EQ(s.m_pParams[0], 0.0) << "reversed parameters still run from 0";
    EXPECT_DOUBLE_EQ(s.m_pParams[1], 0.5);
    EXPECT_DOUBLE_EQ(s.m_pParams[2], 1.0);

    // Made again, a string is as new whatever it held: zero contents, only the arrays
    // asked for, no box.
    struct Again {
        const char* label;
        int n;
        bool params, normals;
    } again[] = {{"smaller, params only", 2, true, false}, {"larger, normals only", 500, false, true},
                 {"much smaller, both", 2, true, true}, {"same, neither", 2, false, false}};
    // Every row re-creates the same string, so each Create runs over the previous row's storage
    // and values.
    for (const Again& row : again) {
        ASSERT_EQ(s.Create(row.n, row.params, row.normals), 1) << row.label;
        EXPECT_EQ(s.m_nCount, row.n) << row.label;
        EXPECT_EQ(s.m_pParams != nullptr, row.params) << row.label;
        EXPECT_EQ(s.m_pNormals != nullptr, row.normals) << row.label;
        for (int i = 0; i < row.n; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(s.m_pPoints[i][k], 0.0) << row.label << " point " << i;
                if (row.normals) {
                    EXPECT_EQ(s.m_pNormals[i][k], 0.0) << row.label << " normal " << i;
                }
            }
        for (int i = 0; row.params && i < row.n; ++i) EXPECT_EQ(s.m_pParams[i], 0.0) << row.label << " param " << i;
        s.GetBox(&box);
        EXPECT_FALSE(box.IsValid()) << row.label << ": no box before CalcBox";
        for (int i = 0; i < row.n; ++i)
            for (int k = 0; k < 3; ++k) {
                // Non-zero values make a Create that kept old contents fail the next row's zero
                // checks.
                s.m_pPoints[i][k] = 1.0 + i;  // dirty for the next row
                if (row.normals) s.m_pNormals[i][k] = 3.0;
            }
        if (row.params)
            for (int i = 0; i < row.n; ++i) s.m_pParams[i] = 7.0;
    }

    CStrP3D p;
    ASSERT_EQ(p.Create(2, false, false), 1);
    // The normals must match the string's count of 2. A count of 3 is refused and allocates
    // nothing.
    EXPECT_EQ(p.CreateMemNormal(3), 0) << "count mismatch";
    EXPECT_EQ(p.m_pNormals, nullptr);
    EXPECT_EQ(p.CreateMemNormal(2), 1);
    EXPECT_NE(p.m_pNormals, nullptr);

    c.Truncate(2);
    EXPECT_EQ(c.m_nCount, 2);
    // Truncating to zero also releases the point array.
    c.Truncate(0);
    EXPECT_EQ(c.m_nCount, 0);
    EXPECT_EQ(c.m_pPoints, nullptr);
}

TEST(PointString3DTest, AreaInXYAndPicks)
{
    CStrP3D str;
    ASSERT_EQ(str.Create(4, false, false), 1);
    // A 4 by 3 rectangle taken counter-clockwise in XY, whose shoelace area is +12. Reversing it
    // gives -12.
    const double sq[4][3] = {{0, 0, 1}, {4, 0, 2}, {4, 3, 3}, {0, 3, 4}};
    std::copy(&sq[0][0], &sq[0][0] + 12, &str.m_pPoints[0][0]);
    EXPECT_DOUBLE_EQ(str.EvArea(), 12.0) << "counter-clockwise, heights ignored";
    str.Reverse();
    EXPECT_DOUBLE_EQ(str.EvArea(), -12.0);

    double d = -1;
    // (2,-0.5) is 0.5 below the edge y = 0. A distance equal to the aperture is rejected, while
    // 0.6 accepts it and reports 0.5.
    const double pt[2] = {2, -0.5};
    EXPECT_EQ(str.Pick(pt, 0.5, d), 0) << "the aperture is exclusive";
    EXPECT_EQ(str.Pick(pt, 0.6, d), 1);
    EXPECT_DOUBLE_EQ(d, 0.5);

    // A ray along y at height 2.5 meets the last segment of the reversed string (from
    // (4, 0, 2) to (0, 0, 1)) where x = 2, behind its origin: a negative depth.
    const double origin[3] = {2, 2, 1.5}, dir[3] = {0, 1, 0};
    double depth = 0, t = 0;
    int seg = 0;
    // The reversed string is (0,3,4), (4,3,3), (4,0,2), (0,0,1). Segment 3 at its midpoint (t =
    // 0.5) is (2,0,1.5), which lies 2 along -y from the origin. The top edge at x = 2 has z = 3.5,
    // outside the 0.01 tolerance.
    ASSERT_EQ(str.Pick3d(origin, dir, 0.01, depth, t, seg), 1);
    EXPECT_EQ(seg, 3);
    EXPECT_NEAR(depth, -2.0, 1e-12);
    EXPECT_NEAR(t, 0.5, 1e-12);
    CStrP3D empty;
    // A string with no points picks nothing and has area 0.
    EXPECT_EQ(empty.Pick3d(origin, dir, 1.0, depth, t, seg), 0);
    EXPECT_EQ(empty.EvArea(), 0.0);
}

} // namespace
