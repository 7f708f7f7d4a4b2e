/*
 * Exercises the relief height grid CRlfGrid from box set-up to output: InitBitmap snapping and
 * refusal, ProjectPoint's combining modes, SmoothBitmap's separable kernels, MergeBitmap over
 * shifted boxes, a greyscale BMP file and the list of changed canvas nodes. The later tests stamp
 * relief profiles along skeletons of loops and regions, into a grid or a canvas, and compare the
 * heights with a boundary-distance oracle. Several of them repeat a stamp on one thread and on
 * kTeam threads and require equal heights bit for bit. Each such comparison ends by restoring the
 * thread count to the processor count.
 */
#include "toolpath/contours/RlfGrid.h"

#include "framework/widgra/Progress.h"
#include "geometry/relief/GeCanvas.h"
#include "geometry/relief/RlfAngleShape.h"
#include "geometry/relief/RlfChamferShape.h"
#include "geometry/relief/RlfFlatShape.h"
#include "geometry/relief/RlfRoundShape.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeRegion.h"
#include "testing/GlyphOutlines.h"
#include "toolpath/contours/Skeleton.h"
#include "toolpath/contours/tests/GeLoopFixtures.h"
#include "toolpath/contours/tests/LoopOracle.h"
#include "toolpath/contours/tests/MedialAxisOracle.h"

#include <QImage>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// Threads of the determinism checks: a fixed team above one, so that a one-core
// machine still compares one thread with several.
constexpr int kTeam = 4;

TEST(RlfGrid, InitBitmapSnapsTheBoxOrRefusesBadInput)
{
    // Each row gives a requested box and spacing, whether InitBitmap should accept it, and the box
    // and node counts expected afterwards; refused rows expect the box left inverted at plus and
    // minus 1e6 with both counts at -1.
    struct Row {
        const char* label;
        float xmin, xmax, ymin, ymax, d;
        int ok;
        float x0, x1, y0, y1;
        int nx, ny;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Accepted boxes snap outwards to multiples of the spacing: 0.5..3.2 with spacing 1 becomes
    // 0..4, four cells, and -0.7..0.6 with spacing 0.5 becomes -1..1, again four cells. A zero
    // width, even on a multiple, is refused, as are inverted, NaN or infinite bounds, spacings
    // that are not positive and a box of some 2e12 cells per side.
    const Row rows[] = {
        {"snapped outwards", 0.5f, 3.2f, 0, 2, 1, 1, 0, 4, 0, 2, 4, 2},
        {"half spacing", -0.7f, 0.6f, 0.1f, 0.2f, 0.5f, 1, -1, 1, 0, 0.5f, 4, 1},
        {"empty width on a multiple", 2, 2, 0, 2, 1, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
        {"inverted", 3, 1, 0, 2, 1, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
        {"NaN bound", nan, 1, 0, 2, 1, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
        {"infinite bound", 0, inf, 0, 2, 1, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
        {"zero spacing", 0, 1, 0, 2, 0, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
        {"negative spacing", 0, 1, 0, 2, -1, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
        {"NaN spacing", 0, 1, 0, 2, nan, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
        {"too large", -1e9f, 1e9f, -1e9f, 1e9f, 1e-3f, 0, 1e6f, -1e6f, 1e6f, -1e6f, -1, -1},
    };
    for (const Row& r : rows) {
        CRlfGrid g;
        g.dx = g.dy = r.d;
        EXPECT_EQ(g.InitBitmap(r.xmin, r.xmax, r.ymin, r.ymax), r.ok) << r.label;
        EXPECT_EQ(g.nx, r.nx) << r.label;
        EXPECT_EQ(g.ny, r.ny) << r.label;
        EXPECT_FLOAT_EQ(g.x0, r.x0) << r.label;
        EXPECT_FLOAT_EQ(g.x1, r.x1) << r.label;
        EXPECT_FLOAT_EQ(g.y0, r.y0) << r.label;
        EXPECT_FLOAT_EQ(g.y1, r.y1) << r.label;
        EXPECT_EQ(g.HasRows(), r.ok == 1) << r.label;
        if (r.ok) {
            // The height array holds one value per node, (nx + 1) by (ny + 1), and the last node
            // coordinate must land exactly on the snapped upper bound.
            ASSERT_EQ(g.heights.size(), static_cast<std::size_t>((r.nx + 1) * (r.ny + 1))) << r.label;
            EXPECT_FLOAT_EQ(g.xs.back(), r.x1) << r.label;
            EXPECT_FLOAT_EQ(g.ys.back(), r.y1) << r.label;
        }
    }
    // InitBuffer sizes the grid from node counts about the existing origin; with x0 2 and y0 -1,
    // the expected xs[3] of 5 and ys[2] of 1 mean a spacing of 1 when dx and dy are left unset.
    CRlfGrid b;
    b.x0 = 2;
    b.y0 = -1;
    EXPECT_EQ(b.InitBuffer(3, 2), 1);
    EXPECT_FLOAT_EQ(b.xs[3], 5.0f);
    EXPECT_FLOAT_EQ(b.ys[2], 1.0f);
    // A zero count is refused and leaves the grid without rows, after which InitHeight(1) also
    // returns 0.
    EXPECT_EQ(b.InitBuffer(0, 2), 0);
    EXPECT_EQ(b.nx, -1);
    EXPECT_FALSE(b.HasRows());
    EXPECT_EQ(b.InitHeight(1), 0);
}

// A 4 x 2 grid with height 10 i + j at column i, row j.
void Ramp(CRlfGrid& g)
{
    // Relies on the same unset spacing of 1, giving 5 by 3 nodes over [0, 4] x [0, 2].
    ASSERT_EQ(g.InitBitmap(0, 4, 0, 2), 1);
    for (int j = 0; j <= g.ny; ++j)
        for (int i = 0; i <= g.nx; ++i)
            g.Row(j)[i] = static_cast<float>(10 * i + j);
}

TEST(RlfGrid, ProjectPointModes)
{
    CRlfGrid g;
    Ramp(g);
    // Bilinear at (1.5, 0.25): 15 + 0.25.
    struct Row {
        int mode;
        float z;
        int ok;
        float out;
    };
    // Against the bilinear 15.25: modes 100 and 300 add z (1 gives 16.25), 200 and 400 subtract it
    // (14.25), 500 takes the grid height only when it exceeds z (so 20 is refused and kept), 600
    // only when it is below z, 700 always takes it, and an unknown mode such as 42 returns 0 with
    // z unchanged.
    const Row rows[] = {{100, 1, 1, 16.25f}, {300, 1, 1, 16.25f}, {200, 1, 1, 14.25f}, {400, 1, 1, 14.25f},
                        {500, 20, 0, 20},   {500, 3, 1, 15.25f},  {600, 3, 0, 3},       {600, 20, 1, 15.25f},
                        {700, 3, 1, 15.25f}, {42, 3, 0, 3}};
    for (const Row& r : rows) {
        float z = r.z;
        EXPECT_EQ(g.ProjectPoint(1.5f, 0.25f, z, r.mode), r.ok) << r.mode;
        EXPECT_FLOAT_EQ(z, r.out) << r.mode;
    }
    // A point needs a whole cell to its upper right: x 4 and y 2 lie on the last column and row
    // and are refused, as are points left of the box and NaN, while (3.99, 1.99) still
    // interpolates.
    float z = 0;
    EXPECT_EQ(g.ProjectPoint(4.0f, 0.5f, z, 700), 0) << "last column";
    EXPECT_EQ(g.ProjectPoint(1.0f, 2.0f, z, 700), 0) << "last row";
    EXPECT_EQ(g.ProjectPoint(-0.1f, 0.5f, z, 700), 0) << "left of the grid";
    EXPECT_EQ(g.ProjectPoint(std::nanf(""), 0.5f, z, 700), 0) << "NaN";
    EXPECT_EQ(g.ProjectPoint(3.99f, 1.99f, z, 700), 1);
}

double Binomial(int n, int k)
{
    // C(n, k) as a running product that is a whole number after each step: for C(4, 2), r is 3
    // after i = 1, then 3 * 4 / 2 = 6.
    double r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// The cardinal B-spline of order m (support [0, m]) at x.
double CardinalBSpline(int m, double x)
{
    // fact ends as (m - 1)!, the product 2 up to m - 1, and the sum is the truncated-power form
    // with alternating binomial signs. For m 3 at x 2.5: 6.25 - 3 * 2.25 + 3 * 0.25 = 0.25, halved
    // to the 1/8 checked below.
    double s = 0, fact = 1;
    for (int i = 2; i < m; ++i)
        fact *= i;
    for (int j = 0; j <= m; ++j)
        if (x > j)
            s += (j % 2 ? -1 : 1) * Binomial(m, j) * std::pow(x - j, m - 1);
    return s / fact;
}

TEST(RlfGrid, SmoothingWeightsAreBernsteinOrUniformBSplineValues)
{
    struct Row {
        const char* label;
        int kind;
        float radius;
        int width;
    };
    // Kinds 0 and 7 smooth with Bernstein weights and 100 with B-spline values; width is the
    // number of weights expected for that kind and radius, and both wide rows expect 19.
    const Row rows[] = {{"Bernstein, narrow", 0, 1.5f, 3}, {"B-spline, narrow", 100, 1.5f, 3},
                        {"Bernstein, k 2", 7, 2.5f, 7},   {"B-spline, k 4", 100, 4.0f, 11},
                        {"Bernstein, wide", 0, 30.0f, 19}, {"B-spline, wide", 100, 9.0f, 19}};
    for (const Row& r : rows) {
        // One pass over a spike gives the outer product of the weights.
        CRlfGrid g;
        // A 41 by 41 grid with a single 1 at its centre node keeps even a 19-wide kernel clear of
        // the borders, so no replication enters.
        ASSERT_EQ(g.InitBitmap(0, 40, 0, 40), 1);
        g.Row(20)[20] = 1;
        ASSERT_EQ(g.SmoothBitmap(r.kind, 0, r.radius), 1);
        std::vector<double> w(static_cast<std::size_t>(r.width));
        // B-spline weights sample the spline of order width at the midpoints width - 0.5 - k of
        // its unit intervals; Bernstein weights are C(width - 1, k) / 2^(width - 1). For width 3
        // these are 1/8, 6/8, 1/8 and 1/4, 1/2, 1/4, each summing to 1.
        for (int k = 0; k < r.width; ++k)
            w[static_cast<std::size_t>(k)] = r.kind == 100 ? CardinalBSpline(r.width, r.width - 0.5 - k)
                                                           : Binomial(r.width - 1, k) / std::pow(2.0, r.width - 1);
        const int h = r.width / 2;
        for (int j = 0; j <= g.ny; ++j)
            for (int i = 0; i <= g.nx; ++i) {
                // a and b index the weights so that the spike's node maps to h: with width 3, h is
                // 1 and column 19 takes weight 0.
                const int a = i - 20 + h, b = j - 20 + h;
                const double want = a >= 0 && a < r.width && b >= 0 && b < r.width
                                        ? w[static_cast<std::size_t>(a)] * w[static_cast<std::size_t>(b)]
                                        : 0.0;
                ASSERT_NEAR(g.Row(j)[i], want, 1e-6) << r.label << " at " << i << ", " << j;
            }
    }
    // The three weights of the narrow kernels, as numbers.
    EXPECT_DOUBLE_EQ(CardinalBSpline(3, 2.5), 1.0 / 8);
    EXPECT_DOUBLE_EQ(CardinalBSpline(3, 1.5), 6.0 / 8);

    // Border replication: a step at the left border smooths as if the border row went on.
    CRlfGrid s;
    ASSERT_EQ(s.InitBitmap(0, 10, 0, 4), 1);
    for (int j = 0; j <= s.ny; ++j)
        s.Row(j)[0] = 4;
    // With the narrow Bernstein weights, node 0 sees its replicated neighbour 4, itself 4 and a 0:
    // 4/4 + 4/2 = 3; node 1 gets 4/4 = 1; node 2 is out of reach. The border column is constant
    // along y, so the vertical pass changes nothing.
    ASSERT_EQ(s.SmoothBitmap(0, 0, 1.0f), 1);
    for (int j = 0; j <= s.ny; ++j) {
        EXPECT_FLOAT_EQ(s.Row(j)[0], 4 * 0.75f) << j;  // (1/4 + 1/2) of the replicated 4
        EXPECT_FLOAT_EQ(s.Row(j)[1], 4 * 0.25f) << j;
        EXPECT_FLOAT_EQ(s.Row(j)[2], 0) << j;
    }
    // Passes: two passes of the three Bernstein weights are the five of degree 4.
    CRlfGrid p;
    ASSERT_EQ(p.InitBitmap(0, 20, 0, 20), 1);
    p.Row(10)[10] = 1;
    // A passes value of 1 is expected to smooth twice: the horizontal weights convolve to 1, 4, 6,
    // 4, 1 over 16, and row 10, the spike's own row, carries the vertical centre weight 6/16.
    ASSERT_EQ(p.SmoothBitmap(0, 1, 1.0f), 1);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(p.Row(10)[8 + k], Binomial(4, k) / 16 * 6.0 / 16, 1e-7) << k;
    CRlfGrid n;
    ASSERT_EQ(n.InitBitmap(0, 4, 0, 4), 1);
    n.Row(2)[2] = 1;
    ASSERT_EQ(n.SmoothBitmap(0, -1, 1.0f), 1);
    EXPECT_FLOAT_EQ(n.Row(2)[2], 1) << "negative passes smooth nothing";
}

TEST(RlfGrid, MergeModesOnShiftedGrids)
{
    // Where the boxes overlap, the expected values read modes 0, 1, 2 and 5 as sum, maximum,
    // minimum and keeping the first grid's height.
    for (int mode : {0, 1, 2, 5}) {
        CRlfGrid a, b;
        Ramp(a);  // [0, 4] x [0, 2]
        // b covers [2, 6] x [1, 3] at a constant 12.5, so the merge must grow a to the union [0,
        // 6] x [0, 3] and re-place its ramp by coordinate.
        ASSERT_EQ(b.InitBitmap(2, 6, 1, 3), 1);
        for (int j = 0; j <= b.ny; ++j)
            for (int i = 0; i <= b.nx; ++i)
                b.Row(j)[i] = 12.5f;
        ASSERT_EQ(a.MergeBitmap(mode, b), 1);
        ASSERT_EQ(a.nx, 6) << mode;
        ASSERT_EQ(a.ny, 3) << mode;
        EXPECT_FLOAT_EQ(a.x0, 0);
        EXPECT_FLOAT_EQ(a.y1, 3);
        for (int j = 0; j <= a.ny; ++j)
            for (int i = 0; i <= a.nx; ++i) {
                const float x = a.xs[static_cast<std::size_t>(i)], y = a.ys[static_cast<std::size_t>(j)];
                // Nodes outside a's old box count as 0 for a. At (3, 1), a has 31: mode 0 gives
                // 43.5, 1 gives 31, 2 gives 12.5, 5 keeps 31; at (5, 3), outside a, mode 2 gives
                // min(0, 12.5) = 0.
                const bool inA = x <= 4 && y <= 2, inB = x >= 2 && y >= 1;
                const float ha = inA ? 10 * x + y : 0, hb = 12.5f;
                float want = ha;
                if (inB)
                    want = mode == 0 ? ha + hb : mode == 1 ? std::max(ha, hb) : mode == 2 ? std::min(ha, hb) : ha;
                EXPECT_FLOAT_EQ(a.Row(j)[i], want) << "mode " << mode << " at " << x << ", " << y;
            }
    }
    CRlfGrid self;
    Ramp(self);
    const std::vector<float> before = self.heights;
    // Merging a grid with itself by minimum must leave every height unchanged, though it reads and
    // writes the same array.
    ASSERT_EQ(self.MergeBitmap(2, self), 1);
    EXPECT_EQ(self.heights, before);
    CRlfGrid empty, src;
    Ramp(src);
    // An empty grid takes the other's box and heights; a grid with rows refuses to merge one
    // without rows.
    ASSERT_EQ(empty.MergeBitmap(1, src), 1);
    EXPECT_EQ(empty.heights, src.heights) << "an empty grid takes the other's box";
    CRlfGrid none;
    EXPECT_EQ(src.MergeBitmap(0, none), 0);
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at)
{
    // Little-endian 32-bit read; the top byte is widened to unsigned before the 24-bit shift, so a
    // byte of 0x80 or more does not shift into the sign bit of int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(RlfGrid, SaveBitmapWritesAGreyscaleBmp)
{
    CRlfGrid g;
    ASSERT_EQ(g.InitBitmap(0, 5, 0, 2), 1);  // 6 x 3 nodes, rows padded to 8 bytes
    for (int j = 0; j <= g.ny; ++j)
        for (int i = 0; i <= g.nx; ++i)
            g.Row(j)[i] = static_cast<float>(i + 2 * j);  // max 9
    std::string path = ::testing::TempDir() + "rlfgrid.bmp";
    ASSERT_EQ(g.SaveBitmap(path.data()), 1);
    const auto bytes = ReadFile(path);
    // The 1078-byte head is the 14-byte file header, the 40-byte info header and a palette of 256
    // four-byte entries; each of the 3 rows of 6 bytes is padded to 8.
    ASSERT_EQ(bytes.size(), 1078u + 3 * 8);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Offsets follow the BMP layout: file size at 2, pixel offset at 10, header size at 14, width
    // and height at 18 and 22, image size at 34 and horizontal resolution at 38.
    EXPECT_EQ(U32(bytes, 2), 1078u + 24);
    EXPECT_EQ(U32(bytes, 6), 0x10000u);  // reserved words 0 and 1
    EXPECT_EQ(U32(bytes, 10), 1078u);
    EXPECT_EQ(U32(bytes, 14), 40u);
    EXPECT_EQ(U32(bytes, 18), 6u);
    EXPECT_EQ(U32(bytes, 22), 3u);
    EXPECT_EQ(U32(bytes, 34), 24u) << "image size is rows x padded width";
    EXPECT_EQ(U32(bytes, 38), 10000u);
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(path)));
    ASSERT_EQ(img.width(), 6);
    ASSERT_EQ(img.height(), 3);
    for (int j = 0; j <= g.ny; ++j)
        for (int i = 0; i <= g.nx; ++i) {
            // Grey levels scale the largest height to 250 and truncate: height 4 maps to int(4 *
            // 250 / 9) = 111.
            const int want = static_cast<int>(g.Row(j)[i] * (250.0f / 9.0f));
            // Bottom-up rows: the first row of the file is the grid's row 0.
            EXPECT_EQ(qGray(img.pixel(i, g.ny - j)), want) << i << ", " << j;
        }
    CRlfGrid flat;
    ASSERT_EQ(flat.InitBitmap(0, 1, 0, 1), 1);
    // An all-zero grid, whose largest height is 0, must still save.
    EXPECT_EQ(flat.SaveBitmap(path.data()), 1);
    std::string bad = "/nonexistent-dir/x.bmp";
    // An unwritable path and a grid without rows both return 0.
    EXPECT_EQ(g.SaveBitmap(bad.data()), 0);
    CRlfGrid empty;
    EXPECT_EQ(empty.SaveBitmap(path.data()), 0);
    std::remove(path.c_str());
}

TEST(RlfGrid, ModifiedNodesOnAlignedAndShiftedCanvases)
{
    CRlfGrid g;
    // Spacing 1 over [2, 6] x [1, 4] gives 5 by 4 nodes, zero wherever i + j is a multiple of 3,
    // so that some nodes drop out of the list.
    ASSERT_EQ(g.InitBitmap(2, 6, 1, 4), 1);
    for (int j = 0; j <= g.ny; ++j)
        for (int i = 0; i <= g.nx; ++i)
            g.Row(j)[i] = (i + j) % 3 == 0 ? 0.0f : static_cast<float>(1 + i + 10 * j);
    // At shift 0 canvas nodes fall on grid nodes; at shift 0.5 each lies halfway, and floor(x - x0
    // + 0.5) rounds the tie up, so x 2.5 picks the grid node at 3.
    for (float shift : {0.0f, 0.5f}) {
        CGeCanvas canvas;
        float origin[2] = {shift, shift};
        ASSERT_EQ(canvas.CreateMini(origin, 1.0f, 10, 8), 1);
        canvas.CalcBox();
        std::vector<SRlfNode> out;
        gcGetModifiedNode(&canvas, &g, out);
        // Every canvas node over the grid, with the grid node at most half a step away.
        std::vector<SRlfNode> want;
        for (std::uint32_t r = 0; r < canvas.ny; ++r)
            for (std::uint32_t c = 0; c < canvas.nx; ++c) {
                const float x = canvas.xs[c], y = canvas.ys[r];
                if (x < g.x0 || x > g.x1 || y < g.y0 || y > g.y1)
                    continue;
                const int i = static_cast<int>(std::floor(x - g.x0 + 0.5f)), j = static_cast<int>(std::floor(y - g.y0 + 0.5f));
                if (i > g.nx || j > g.ny)
                    continue;
                EXPECT_LE(std::fabs(g.xs[static_cast<std::size_t>(i)] - x), 0.5f);
                const float h = g.Row(j)[i];
                // Heights under 0.001 in magnitude are not listed; each entry names its canvas
                // node row-major as r * nx + c, in canvas order.
                if (std::fabs(h) >= 0.001f)
                    want.push_back({static_cast<std::int32_t>(r * canvas.nx + c), 0, h});
            }
        ASSERT_EQ(out.size(), want.size()) << "shift " << shift;
        ASSERT_FALSE(want.empty());
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].index, want[k].index) << "shift " << shift;
            EXPECT_EQ(out[k].reserved, 0);
            EXPECT_FLOAT_EQ(out[k].height, want[k].height) << "shift " << shift;
        }
        // The output vector is expected trimmed to its size.
        EXPECT_EQ(out.capacity(), out.size());
    }
}

using looptest::PolygonLoop;

struct LoopDeleter {
    void operator()(CSmartLoop* l) const { delete l; }
};

// Stamps the angle profile along the loop's exact (narrow-corner) skeleton.
void StampLoop(CRlfGrid& g, CSmartLoop* loop, CRlfAngleShape& shape)
{
    float r = 0;
    // BuildLoopSkeleton returns a linked list of curves and writes r, which the shape takes as its
    // maximum span before any curve is stamped; the list is freed once every curve has gone in.
    // ASSERT macros need a void function, so a failure returns early.
    CCLineCurve* sk = BuildLoopSkeleton(loop, 0, &r);
    ASSERT_TRUE(sk);
    shape.SetMaxSpan(r);
    for (CCLineCurve* c = sk; c; c = c->next)
        ASSERT_EQ(g.ModifyBitmap(*c, &shape), 1);
    DeleteSkeleton(sk);
}

TEST(RlfGrid, AngleProfileStampsTheBoundaryDistance)
{
    struct Row {
        const char* label;
        std::vector<skeltest::P2> outer;
        std::vector<skeltest::P2> island;
    };
    const Row rows[] = {
        {"rectangle", {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, {}},
        {"L", {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, {}},
        {"frame", {{0, 0}, {12, 0}, {12, 12}, {0, 12}}, {{4, 4}, {4, 7}, {7, 7}, {7, 4}}},
        {"glyph o", {}, {}},
        {"glyph B", {}, {}},
    };
    // Expected height is the boundary distance times tan(angle), capped at H, inside the loop and
    // 0 outside; the tolerance allows a distance error of 0.02 at that slope.
    const float H = 2.5f, angle = 0.6f, tanA = std::tan(angle);
    glyphs::GlyphReader font;
    for (const Row& row : rows) {
        std::unique_ptr<CSmartLoop, LoopDeleter> loop;
        if (row.outer.empty()) {
            std::vector<glyphs::Contour> contours;
            // label[6] is the character after "glyph ", read at a scale of 12 / 2048 per font
            // unit.
            ASSERT_TRUE(font.Char(static_cast<unsigned char>(row.label[6]), 12.0 / 2048.0, contours));
            loop.reset(looptest::GlyphLoop(contours));
        } else {
            loop.reset(PolygonLoop(row.outer));
            if (!row.island.empty())
                loop->AddIsland(PolygonLoop(row.island));
        }
        const auto rings = skeltest::Rings(loop.get());
        std::vector<float> heights[2];
        // threads 1 runs on one thread into heights[0], 0 on kTeam threads into heights[1]; only
        // the one-thread run is checked against the oracle, and the two are compared after.
        for (int threads : {1, 0}) {
            CRlfAngleShape shape;
            shape.SetParam(0, H, 2, angle, 0);
            CRlfGrid g;
            g.dx = g.dy = 0.1f;
            ASSERT_EQ(g.InitBitmap(-1, 21, -1, 13), 1);
            omp_set_num_threads(threads == 1 ? 1 : kTeam);
            StampLoop(g, loop.get(), shape);
            heights[threads ? 0 : 1] = g.heights;
            if (threads != 1)
                continue;
            double worst = 0;
            for (int j = 0; j <= g.ny; ++j)
                for (int i = 0; i <= g.nx; ++i) {
                    const skeltest::P2 p{g.xs[static_cast<std::size_t>(i)], g.ys[static_cast<std::size_t>(j)]};
                    const double d = skeltest::BoundaryDistance(rings, p);
                    const double want = skeltest::Inside(rings, p) ? std::min<double>(H, tanA * d) : 0.0;
                    worst = std::max(worst, std::fabs(g.Row(j)[i] - want));
                }
            EXPECT_LE(worst, 0.02 * tanA + 1e-4) << row.label;
        }
        // Restores the default team so later tests do not inherit a fixed count.
        omp_set_num_threads(omp_get_num_procs());
        EXPECT_EQ(heights[0], heights[1]) << row.label << ": one thread and four differ";
    }
}

TEST(RlfGrid, CanvasStampingStopsAtACancel)
{
    using apitest::LinesLoop;
    using apitest::Region;
    auto regionsOf = [](RlfRegionList& list) {
        for (int k = 0; k < 3; ++k) {
            // Three 10 by 6 rectangles 12 apart along x, each its own region, so a cancel can fall
            // between regions.
            const double x = 12.0 * k;
            list.AddTail(Region({LinesLoop({{x, 0}, {x + 10, 0}, {x + 10, 6}, {x, 6}})}));
        }
    };
    auto freeList = [](RlfRegionList& list) {
        while (!list.IsEmpty())
            delete list.RemoveHead();
    };
    // polls -1 runs without a cancel; otherwise the progress hook cancels after that many polls.
    // Resetting before clears earlier state, and after keeps the cancel from reaching later tests.
    for (int polls : {-1, 0, 5, 7}) {
        RlfRegionList regions;
        regionsOf(regions);
        CGeCanvas canvas;
        float origin[2] = {-1, -1};
        ASSERT_EQ(canvas.CreateMini(origin, 0.25f, 160, 40), 1);
        CRlfAngleShape shape;
        shape.SetParam(0, 2, 2, 0.5f, 0);
        shape.skeletonMode = 1;
        widgra::testing::Reset();
        if (polls >= 0)
            widgra::testing::CancelAfterPolls(polls);
        const int done = gcCreateCanvas(&canvas, &regions, &shape);
        widgra::testing::Reset();
        EXPECT_EQ(done, polls < 0 ? 1 : 0) << polls;
        // Each rectangle has five polylines, its middle ridge first: a region whose first
        // polyline came before the cancel has its middle stamped, later ones nothing.
        for (int k = 0; k < 3; ++k) {
            // The sample is each rectangle's centre (12k + 5, 3), 3 from the long sides, where
            // slope tan 0.5 gives about 1.64, capped at 2 and above the 1.0 threshold.
            const int col = canvas.Get_IndexMin(static_cast<float>(12.0 * k + 5), 0);
            const int row = canvas.Get_IndexMin(3.0f, 1);
            // Counting one poll per polyline: 7 polls stamp regions 0 and 1 (0 and 5 below 7), 5
            // polls only region 0, and 0 polls none.
            const bool stamped = polls < 0 || 5 * k < polls;
            EXPECT_EQ(canvas.heights[row][col] > 1.0f, stamped) << "polls " << polls << ", region " << k;
        }
        freeList(regions);
    }
    CGeCanvas canvas;
    // Null regions and shape are refused.
    EXPECT_EQ(gcCreateCanvas(&canvas, nullptr, nullptr), 0);
}

TEST(RlfGrid, RegionsStampedIntoAGrid)
{
    using apitest::LinesLoop;
    using apitest::Region;
    RlfRegionList regions;
    // A 10 by 6 frame with a 2 by 2 hole at [4, 6] x [2, 4].
    regions.AddTail(Region({LinesLoop({{0, 0}, {10, 0}, {10, 6}, {0, 6}}), LinesLoop({{4, 2}, {4, 4}, {6, 4}, {6, 2}})}));
    CRlfAngleShape shape;
    shape.SetParam(0, 10, 2, 0.7f, 0);
    CRlfGrid g;
    g.dx = g.dy = 0.1f;
    ASSERT_EQ(g.InitBitmap(-1, 11, -1, 7), 1);
    gcCreateRlfGrid(&g, &regions, &shape);
    // With every corner mitered, the frame's height is the distance to the nearer side
    // line (a square offset), below the full height everywhere.
    const auto h = [&](float x, float y) {
        float z = 0;
        EXPECT_EQ(g.ProjectPoint(x, y, z, 700), 1);
        return z;
    };
    // (1, 3) is 1 from the left side and (5, 1) is 1 from both the bottom side and the hole, so
    // both rise to tan 0.7 times 1.
    EXPECT_NEAR(h(1, 3), std::tan(0.7f) * 1, 0.02);
    EXPECT_NEAR(h(5, 1), std::tan(0.7f) * 1, 0.02);
    EXPECT_NEAR(h(5, 3), 0, 1e-6) << "the island stays empty";
    EXPECT_NEAR(h(-0.5f, 3), 0, 1e-6) << "nothing outside";
    // On a fine grid the stamps span many rows and the team shares them: the heights are
    // the same bit for bit on one thread and on all.
    std::vector<float> fine[2];
    for (int threads : {1, 0}) {
        CRlfAngleShape again;
        again.SetParam(0, 10, 2, 0.7f, 0);
        CRlfGrid f;
        // Spacing 0.01 gives 1201 by 801 nodes, enough rows for every thread of the team to share
        // each stamp.
        f.dx = f.dy = 0.01f;
        ASSERT_EQ(f.InitBitmap(-1, 11, -1, 7), 1);
        omp_set_num_threads(threads == 1 ? 1 : kTeam);
        gcCreateRlfGrid(&f, &regions, &again);
        fine[threads ? 0 : 1] = f.heights;
        float z = 0;
        EXPECT_EQ(f.ProjectPoint(1, 3, z, 700), 1);
        EXPECT_NEAR(z, std::tan(0.7f) * 1, 0.02);
    }
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_EQ(fine[0], fine[1]) << "one thread and four differ";
    CRlfGrid untouched;
    // Null regions leave a grid that was never set up without rows.
    gcCreateRlfGrid(&untouched, nullptr, &shape);
    EXPECT_FALSE(untouched.HasRows());
    while (!regions.IsEmpty())
        delete regions.RemoveHead();
}

// An angle profile that offers no copies of itself: one thread stamps it.
class UncopiedAngle : public CRlfAngleShape {
public:
    // Returning null for the clone is the case under test: the heights must still match the
    // copying angle profile bit for bit.
    CRlfShape* CloneProfile() const override { return nullptr; }
};

// Every profile kind into a grid and a two-layer canvas: one thread stamps on the shape,
// several each on a copy of their own; the heights are the same bit for bit, also from a
// shape without copies (which one thread of the team stamps).
TEST(RlfGrid, EveryProfileStampsAlikeOnAnyThreadCount)
{
    using apitest::LinesLoop;
    using apitest::Region;
    RlfRegionList regions;
    regions.AddTail(Region({LinesLoop({{0, 0}, {10, 0}, {10, 6}, {0, 6}}), LinesLoop({{4, 2}, {4, 4}, {6, 4}, {6, 2}})}));
    // An L-shaped second region over [11, 17] x [0, 6], beside the frame.
    regions.AddTail(Region({LinesLoop({{11, 0}, {14, 0}, {14, 5}, {17, 5}, {17, 6}, {11, 6}})}));
    // Three points on a quarter circle of radius 1.5 about the origin, the middle one at 45
    // degrees; the arc becomes the chamfer's cross-section.
    const double arcStart[2] = {0.0, 1.5}, arcMid[2] = {1.5 * std::sqrt(0.5), 1.5 * std::sqrt(0.5)}, arcEnd[2] = {1.5, 0.0};
    CGeArc quarter;
    ASSERT_EQ(quarter.Create3Pnt(arcStart, arcMid, arcEnd), 1);
    struct Row {
        const char* label;
        std::function<std::unique_ptr<CRlfShape>()> make;
    };
    const Row rows[] = {
        {"angle",
         [] {
             auto s = std::make_unique<CRlfAngleShape>();
             s->SetParam(0, 2, 2, 0.7f, 0);
             return std::unique_ptr<CRlfShape>(std::move(s));
         }},
        {"angle without copies",
         [] {
             auto s = std::make_unique<UncopiedAngle>();
             s->SetParam(0, 2, 2, 0.7f, 0);
             return std::unique_ptr<CRlfShape>(std::move(s));
         }},
        {"round",
         [] {
             auto s = std::make_unique<CRlfRoundShape>();
             s->SetParam(0, 2, 3, 0, 0, 1);
             return std::unique_ptr<CRlfShape>(std::move(s));
         }},
        {"chamfer",
         [&] {
             auto s = std::make_unique<CRlfChamferShape>();
             s->SetParam(1.5f, 1, 0);
             s->SetCross(&quarter);
             return std::unique_ptr<CRlfShape>(std::move(s));
         }},
        {"flat",
         [] {
             auto s = std::make_unique<CRlfFlatShape>();
             s->SetParam(1);
             return std::unique_ptr<CRlfShape>(std::move(s));
         }},
    };
    std::vector<float> angle;
    for (const Row& row : rows) {
        std::vector<float> heights[2];
        for (int threads : {1, 0}) {
            omp_set_num_threads(threads == 1 ? 1 : kTeam);
            auto& out = heights[threads ? 0 : 1];
            // Each target gets a fresh shape from make, so the grid stamp and the canvas stamp
            // never share a profile object.
            const auto gridShape = row.make();
            CRlfGrid g;
            g.dx = g.dy = 0.02f;
            ASSERT_EQ(g.InitBitmap(-1, 18, -1, 7), 1);
            gcCreateRlfGrid(&g, &regions, gridShape.get());
            out = g.heights;
            // The canvas with a second layer (the chamfer answers only there).
            const auto canvasShape = row.make();
            CGeCanvas canvas;
            float origin[2] = {-1, -1};
            // 950 by 400 nodes at 0.02 from (-1, -1) cover about the grid's box [-1, 18] x [-1,
            // 7]; CreateGrnd adds the ground layer.
            ASSERT_EQ(canvas.CreateMini(origin, 0.02f, 950, 400), 1);
            ASSERT_EQ(canvas.CreateGrnd(0), 1);
            ASSERT_EQ(gcCreateCanvas(&canvas, &regions, canvasShape.get()), 1);
            // Each canvas row's heights, then its ground, go after the grid heights, so one vector
            // compares every output.
            for (std::uint32_t j = 0; j < canvas.ny; ++j) {
                out.insert(out.end(), canvas.heights[j], canvas.heights[j] + canvas.nx);
                out.insert(out.end(), canvas.ground[j], canvas.ground[j] + canvas.nx);
            }
        }
        omp_set_num_threads(omp_get_num_procs());
        EXPECT_EQ(heights[0], heights[1]) << row.label << ": one thread and four differ";
        // A peak above 0.5 shows each profile stamped something, so equal vectors are not merely
        // both empty.
        EXPECT_GT(*std::max_element(heights[0].begin(), heights[0].end()), 0.5f) << row.label;
        // The copying angle row is kept so the uncopied row can be compared with it.
        if (std::string(row.label) == "angle") {
            angle = heights[0];
        } else if (std::string(row.label) == "angle without copies") {
            EXPECT_EQ(heights[0], angle) << "a shape without copies stamps otherwise";
        }
    }
    while (!regions.IsEmpty())
        delete regions.RemoveHead();
}

}  // namespace
