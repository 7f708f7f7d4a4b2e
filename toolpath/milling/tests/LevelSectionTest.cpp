// Level contours against the tool-centre model's own section: the region where the model's
// pieces (offset facets, edge surfaces and vertex envelopes; not the exact drop onto the
// meshes) rise above the level, sampled densely. The contour builder's duty is to follow
// that outline; how far the model itself lies from the exact waterline is the model's
// concern (LevelLoopTest's exact-drop rows). Every contour point lies within the contour
// tolerance of the outline and every crossing of the outline within the two thinnings the
// contours pass (pieces and loop) of a contour. Scenes: a hemisphere, a torus and a box of
// faces; a patch of a terrain by its open edge; the scanned figure at a third and 0.6 of its
// height; the terrain, the torus and the figure of the waterline bench at its 50 levels;
// seeded box scenes whose outlines have corners near cell sides and short steps.
#include "framework/looker/Tool.h"
#include "framework/numerak/BoxCellIndex.h"
#include "testing/BlockScenes.h"
#include "testing/LevelOracle.h"
#include "testing/StlReader.h"
#include "toolpath/milling/IntCurveSet.h"
#include "toolpath/milling/IntLineSet.h"
#include "toolpath/milling/LevelLoop.h"
#include "toolpath/milling/MillCenter.h"
#include "toolpath/milling/ProtectNet.h"
#include "toolpath/milling/tests/CentreFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kContourTol = 0.01;  // the contours' tolerance, as the strategies ask for them

using leveloracle::Polyline;
using millkit::TriMesh;

// The highest tip height of the model's pieces over (x, y), found through an index of their
// boxes: offset facets as triangles, tube cells (and any quadrangle) as the four triangles of
// both diagonals, so that a cell folded in XY covers all it spans, and vertex envelopes through
// the tool. Built from the pieces alone, not from the model's own drop.
class PieceTop {
public:
    explicit PieceTop(const CMillCenter& m) : m_tool(*m.tool), m_r(m.tool->GetDia() / 2)
    {
        const auto quad = [&](const Pnt3& a, const Pnt3& b, const Pnt3& c, const Pnt3& d) {
            m_tris.push_back({a, b, c}), m_tris.push_back({a, c, d});
            m_tris.push_back({a, b, d}), m_tris.push_back({b, c, d});
        };
        for (const SOffsetSurf* s = m.offsets; s; s = s->next) {
            for (const SCentreTri& t : s->tris)
                m_tris.push_back({s->pts[size_t(t.v[0])], s->pts[size_t(t.v[1])], s->pts[size_t(t.v[2])]});
            for (const SCentreQuad& q : s->quads)
                quad(s->pts[size_t(q.v[0])], s->pts[size_t(q.v[1])], s->pts[size_t(q.v[2])], s->pts[size_t(q.v[3])]);
        }
        for (const SEdgeSurf* s = m.edges; s; s = s->next)
            for (int i = 0; i + 1 < s->rows; ++i)
                for (int j = 0; j + 1 < centre::kTubeColumns; ++j)
                    quad(s->At(i, j), s->At(i, j + 1), s->At(i + 1, j + 1), s->At(i + 1, j));
        m_vertices = m.vertices.v;
        const int nt = int(m_tris.size());
        m_index.Build(nt + int(m_vertices.size()), [&](int i, double* b) {
            if (i >= nt) {
                const Pnt3& v = m_vertices[size_t(i - nt)];
                b[0] = v[0] - m_r, b[1] = v[1] - m_r, b[2] = v[0] + m_r, b[3] = v[1] + m_r;
                return;
            }
            const auto& t = m_tris[size_t(i)];
            b[0] = std::min({t[0][0], t[1][0], t[2][0]}), b[1] = std::min({t[0][1], t[1][1], t[2][1]});
            b[2] = std::max({t[0][0], t[1][0], t[2][0]}), b[3] = std::max({t[0][1], t[1][1], t[2][1]});
        });
    }

    double operator()(double x, double y) const
    {
        double best = -1e12;
        const int nt = int(m_tris.size());
        m_index.Visit(x, y, x, y, [&](int i) {
            if (i >= nt) {
                const Pnt3& v = m_vertices[size_t(i - nt)];
                if (std::hypot(x - v[0], y - v[1]) <= m_r) {
                    const double p[3] = {x, y, 0};
                    best = std::max(best, m_tool.Zval_VertCC(v.data(), p));
                }
                return;
            }
            const auto& [a, b, c] = m_tris[size_t(i)];
            milltest::RaiseToTriangle(a, b, c, x, y, best);
        });
        return best;
    }

private:
    const CTool& m_tool;
    double m_r;
    std::vector<std::array<Pnt3, 3>> m_tris;
    std::vector<Pnt3> m_vertices;
    numerak::BoxCellIndex m_index;
};

std::vector<Polyline> LevelContours(CMillCenter& m, CProtectNet& net, double z, double tol)
{
    CIntLineSet set;
    set.plane = z;
    m.GenSameZLineSet(net, set);
    CIntCurveSet out;
    LevelLoopCurves(net, z, tol, set, out);
    std::vector<Polyline> res;
    for (const SIntCurve* c = out.first; c; c = c->next) {
        res.emplace_back();
        for (const SCurvePoint* p = c->first; p; p = p->next)
            res.back().push_back({p->u, p->v});
    }
    return res;
}

// The thinning of each record's piece, whatever the loop's.
constexpr double kPieceThin = 0.01;

// One level against the model's section over the model's box grown by 1, sample grid spacing h; tol:
// the contours' thinning. Contour points must lie within the contour tolerance of the section;
// the segments between them within the thinnings they went through: the pieces' and the
// loop's two (before and after its kinks are smoothed).
leveloracle::Report CheckLevel(CMillCenter& m, const PieceTop& top, CProtectNet& net, double z, double tol, double h)
{
    const std::vector<Polyline> contours = LevelContours(m, net, z, tol);
    const auto above = [&](double x, double y) { return top(x, y) > z; };
    const double box[4] = {m.box[0] - 1, m.box[1] - 1, m.box[3] + 1, m.box[4] + 1};
    return leveloracle::Check(contours, above, box, kContourTol, h, 2 * kContourTol, 0.2, kPieceThin + 2 * tol);
}

void ExpectFollows(const std::string& label, const leveloracle::Report& r)
{
    EXPECT_GT(r.points, 0) << label;
    EXPECT_GT(r.crossings, 0) << label;
    EXPECT_EQ(r.far, 0) << label << ": contour points farther than " << kContourTol
                        << " from the model's section, the farthest " << r.worstFar << " at (" << r.worstFarAt[0]
                        << ", " << r.worstFarAt[1] << ")";
    EXPECT_EQ(r.farBetween, 0) << label << ": points along the contours' segments farther than their thinnings"
                               << " from the model's section, the farthest " << r.worstBetween << " at ("
                               << r.worstBetweenAt[0] << ", " << r.worstBetweenAt[1] << ")";
    EXPECT_LE(r.worstMiss, 2 * kContourTol) << label << ": " << r.missed << " crossings of the model's section far from"
                                            << " the contours, the farthest at (" << r.worstMissAt[0] << ", "
                                            << r.worstMissAt[1] << ")";
}

void Print(const std::string& label, const leveloracle::Report& r)
{
    std::printf("%s: %d points, %d beyond tol (worst %.4f at %.3f %.3f); %d between, %d beyond their thinnings (worst "
                "%.4f at %.3f %.3f); %d crossings, %d missed (worst %.4f at %.3f %.3f)\n",
                label.c_str(), r.points, r.far, r.worstFar, r.worstFarAt[0], r.worstFarAt[1], r.between, r.farBetween,
                r.worstBetween, r.worstBetweenAt[0], r.worstBetweenAt[1], r.crossings, r.missed, r.worstMiss,
                r.worstMissAt[0], r.worstMissAt[1]);
}

std::unique_ptr<CProtectNet> Net(CMillCenter& m, double margin)
{
    auto net = std::make_unique<CProtectNet>();
    EXPECT_EQ(ProtectNetCreate(0.5, margin, 0, m.box, *net), 1);
    EXPECT_EQ(ProtectNetFill(*net, &m), 1);
    return net;
}

// The scanned figure, Y up turned to Z up, 40 times its size, at float vertices.
TriMesh Figure()
{
    TriMesh m;
    std::string error;
    EXPECT_TRUE(millkit::ReadStl("/usr/share/assimp/models/STL/Wuson.stl", m, &error)) << "Wuson.stl: " << error;
    for (auto& v : m.vertices)
        v = {40 * v[0], 40 * v[2], 40 * v[1]};
    return milltest::RoundToFloat(m);
}

void CheckFigure(double share)
{
    CTBall ball(2);
    ball.SetAidParam();
    const TriMesh figure = Figure();
    ASSERT_FALSE(figure.vertices.empty());
    milltest::Built b = milltest::Build({figure}, &ball);
    ASSERT_TRUE(b.model);
    auto net = Net(*b.model, 0);
    double zr[2] = {1e300, -1e300};
    for (const auto& v : figure.vertices)
        zr[0] = std::min(zr[0], v[2]), zr[1] = std::max(zr[1], v[2]);
    const double z = zr[0] + share * (zr[1] - zr[0]);
    const std::string label = "scanned figure at " + std::to_string(share) + " of its height";
    const leveloracle::Report r = CheckLevel(*b.model, PieceTop(*b.model), *net, z, kContourTol, 0.25);
    Print(label, r);
    ExpectFollows(label, r);
}

// Known fault: on the scanned figure the outline of the model's pieces runs in places along
// the edge of a facet lying above the level over empty space (a cliff), which gives no
// section, and the contour follows the sections inside it (e.g. (-17.86, -29.26) at a third
// of the height, 0.045; (7.11, 36.14) at 0.6, 0.014). At (-17.86, -29.26) the level lies 13
// under the whole of an edge surface (three rows), so its section is only the two skirt lines
// (its first and last columns); where the edge chain bends at the middle row, that row's
// cross-section bulges 0.045 beyond the last column's skirt line in XY, and the footprint's
// outline there is the row's arc, which no section gives: the contour follows the skirt line
// and a vertex circle inside it. Along the segments, at both heights a segment passes 0.054
// from the section at (8.913, -54.365), beyond the thinnings' 0.03 (not traced).
TEST(LevelSectionKnownFault, ScannedFigureAtAThird) { CheckFigure(0.3); }
TEST(LevelSectionKnownFault, ScannedFigureAt0_6) { CheckFigure(0.6); }

// Smooth scenes with a ball of 2 at some levels: a hemisphere on a plate, a torus (an outer
// contour and a hole) and a box of six face meshes (sides and corner arcs).
std::vector<TriMesh> SmoothScene(const std::string& name)
{
    if (name == "hemisphere")
        return {millkit::HemisphereOnPlate(4, 7, 96)};
    if (name == "torus")
        return {millkit::TorusMesh({0, 0, 0}, 6, 2, 96, 48)};
    return milltest::BoxFaces();
}

void CheckSmoothScene(const std::string& name, const std::vector<double>& levels)
{
    CTBall ball(2);
    ball.SetAidParam();
    milltest::Built b = milltest::Build(SmoothScene(name), &ball);
    ASSERT_TRUE(b.model) << name;
    auto net = Net(*b.model, 0);
    const PieceTop top(*b.model);
    for (double z : levels) {
        b.model->SetIntMinZ();
        ExpectFollows(name + " at z " + std::to_string(z), CheckLevel(*b.model, top, *net, z, kContourTol, 0.1));
    }
}

TEST(LevelSection, SmoothScenes)
{
    CheckSmoothScene("hemisphere", {0.3, 1.5, 2.9, 3.7});
    CheckSmoothScene("torus", {1.5, 0.5, -0.5});
    CheckSmoothScene("box of faces", {0.2, 0.7});
}

// Known fault: just under the box's top a crossing of the corner circle of a top vertex lies
// 0.021 from the contour, a little more than the two thinnings. At (4, -0.436), where the
// circle of the corner (4, 0) meets the side's edge surface: the circle's section is its
// chords at tolerance 0.01 (15 of them, 0.007 inside the circle there) and the edge surface's
// cell, a chord of the tube, is cut 0.018 inside the circle, at y -0.418; the contour lies a
// further 0.014 inside the chords. The bound counts the contours' two thinnings, not the
// chords of the circle under them.
TEST(LevelSectionKnownFault, BoxOfFacesUnderItsTop) { CheckSmoothScene("box of faces", {1.9}); }

// The waterline bench's terrain, 300 square in 224 steps each way.
double BenchTerrainHeight(double x, double y) { return 8 * std::sin(x * 0.05) * std::cos(y * 0.07); }

// A scene of the waterline bench (a ball of 2) with the strategy's net and contour thinning,
// its 50 levels descending as the strategy runs them.
void CheckBenchLevels(const std::string& name, const TriMesh& mesh)
{
    constexpr int kLevels = 50;
    CTBall ball(2);
    ball.SetAidParam();
    milltest::Built b = milltest::Build({milltest::RoundToFloat(mesh)}, &ball);
    ASSERT_TRUE(b.model) << name;
    CMillCenter& m = *b.model;
    m.SetIntMinZ();
    auto net = Net(m, 1);
    const PieceTop top(m);
    const double bottom = m.box[2], depth = m.box[5] - m.box[2];
    for (int i = kLevels - 1; i >= 0; --i) {
        const double z = bottom + i * (depth / kLevels);
        const std::string label = name + " level " + std::to_string(i) + " z " + std::to_string(z);
        const leveloracle::Report r = CheckLevel(m, top, *net, z, kContourTol / 2, 0.5);
        Print(label, r);
        ExpectFollows(label, r);
    }
}

// Known faults: the contours still leave the model's section at 10 of the 50 levels, at 9 of
// them beside the terrain's open edges (up to 0.018 for points, 0.027 for crossings; the
// tenth, level 25, misses a crossing by 0.0200 at (123.13, 104.5)), and on the scanned figure
// (see above). Where the level crosses an open edge, the offset facets' free edge stands over
// the edge surface's chords (by up to the radius times 1 - cos 7.5 degrees, 0.0086 here), so the
// region pokes out past the tube's section along that edge, 0.04 to 0.07 in XY: a cliff, which
// no section gives, and the contour can only bridge it from the facet's end without knowing its
// direction. The facet's section ends on the cliff and the tube's section runs on under the
// facet. A strip starting on the hidden part is cut at the neighbour's height, the cliff's
// direction where it runs along the strip (see TerrainPatchBesideItsOpenEdge); in a corner's
// diagonal frame it runs at 45 degrees and is not bridged: at level 24 (184.58, 300.11) the
// contour steps from the facet's end (184.554, 300.095) to the tube's vertex (184.615, 300.131)
// over the cliff's corner (184.592, 300.095), and kink smoothing puts their midpoint 0.017
// outside (likewise level 23 at (57.35, 300.15), 0.018, and levels 33 and 32 along x = 300,
// 0.013 and 0.012); at levels 16 (299.754, 123) and 30 (194, 299.84) the tube's section hidden
// under the facet lies above the facet's section in the corner's frame, so the envelope leaves
// out the facet's last part (0.027 and 0.026 missed); at level 3 (218.5, -0.012) the corner's
// piece ends on the hidden part cut at its side (0.015). At level 37 (106.0, 299.636) the
// facet's end pokes 0.022 past the tube's section as a spike of the outline, and kink smoothing
// puts the contour on the midpoint of the two, 0.011 off; at level 38 (211.5, 299.62) a strip's
// envelope keeps such a spike's tip and misses the tube's section beside it by 0.021.
// Along the segments, 22 levels have points beyond the thinnings' 0.02, mostly beside the open
// edges (up to 0.036, level 29 at (192.47, 299.70): segments over the same cliffs), and inside
// the terrain at levels 25 to 27 (0.024 at (123.20, 109.80), 0.022 at (180.90, 111.43); not
// traced).
TEST(LevelSectionKnownFault, BenchTerrainEveryLevel)
{
    CheckBenchLevels("bench terrain", millkit::TerrainMesh(BenchTerrainHeight, 0, 0, 300, 224));
}
// The waterline bench's torus, a closed mesh: at all 50 levels within the tolerances (long).
TEST(LevelSectionLong, BenchTorusEveryLevel)
{
    CheckBenchLevels("bench torus", millkit::TorusMesh({0, 0, 0}, 60, 20, 316, 158));
}
TEST(LevelSectionKnownFault, BenchFigureEveryLevel) { CheckBenchLevels("bench figure", Figure()); }

// A patch of the waterline bench's terrain (its facets as the bench has them) by its open edge
// y = 300, on a net of step 0.5 with nodes on the multiples of 0.5, as the bench's net has them.
// Where the level crosses the open edge, the offset facets' free edge stands over the edge
// surface's chords (up to the radius times 1 - cos 7.5 degrees), so the region pokes out past
// the tube's section along that edge: a cliff, which no section gives. The facet's section
// ends on the cliff; the tube's section beside it runs on under the facet up to its crest. A
// strip starting on that hidden part (cut at its cell's side, the facet's end taken by the
// corner before it) left the outline by 0.033 at (178, 300.167).
TEST(LevelSection, TerrainPatchBesideItsOpenEdge)
{
    struct Row {
        const char* label;
        double z;
    };
    const Row rows[] = {{"facet's end past the strip's side (bench level 20)", -2.199664008},
                        {"facet's end before the strip's side (bench level 23)", -1.179721827}};
    constexpr double kStep = 300.0 / 224;
    const TriMesh patch =
        milltest::RoundToFloat(millkit::TerrainMesh(BenchTerrainHeight, 128 * kStep, 214 * kStep, 10 * kStep, 10));
    CTBall ball(2);
    ball.SetAidParam();
    milltest::Built b = milltest::Build({patch}, &ball);
    ASSERT_TRUE(b.model);
    CMillCenter& m = *b.model;
    double box[6];
    std::copy(m.box, m.box + 6, box);
    box[0] = std::floor(box[0] * 2) / 2, box[1] = std::floor(box[1] * 2) / 2;
    auto net = std::make_unique<CProtectNet>();
    ASSERT_EQ(ProtectNetCreate(0.5, 1, 0, box, *net), 1);
    ASSERT_EQ(ProtectNetFill(*net, &m), 1);
    const PieceTop top(m);
    for (const Row& row : rows) {
        m.SetIntMinZ();
        ExpectFollows(row.label, CheckLevel(m, top, *net, row.z, kContourTol / 2, 0.1));
    }
}

// A box scene's level, its boxes at float vertices, with a ball of 2 on a net of step 0.5.
leveloracle::Report CheckBlockScene(const millkit::BlockScene& s)
{
    CTBall ball(2);
    ball.SetAidParam();
    std::vector<TriMesh> meshes;
    for (const TriMesh& mesh : s.meshes)
        meshes.push_back(milltest::RoundToFloat(mesh));
    milltest::Built b = milltest::Build(meshes, &ball);
    EXPECT_TRUE(b.model) << s.row;
    if (!b.model)
        return {};
    auto net = Net(*b.model, 0);
    const leveloracle::Report r = CheckLevel(*b.model, PieceTop(*b.model), *net, s.level, kContourTol, 0.1);
    ExpectFollows(s.row, r);
    return r;
}

void CheckBlockScenes(unsigned first, unsigned count)
{
    int checked = 0, failed = 0;
    leveloracle::Report all;
    for (unsigned seed = first; seed < first + count; ++seed) {
        const leveloracle::Report r = CheckBlockScene(millkit::MakeBlockScene(seed, 0.5, 1));
        checked += r.points > 0;
        failed += r.far > 0 || r.farBetween > 0 || r.worstMiss > 2 * kContourTol;
        all.points += r.points, all.far += r.far, all.crossings += r.crossings, all.missed += r.missed;
        all.between += r.between, all.farBetween += r.farBetween;
        if (r.worstFar > all.worstFar)
            all.worstFar = r.worstFar, all.worstFarAt = r.worstFarAt;
        if (r.worstBetween > all.worstBetween)
            all.worstBetween = r.worstBetween, all.worstBetweenAt = r.worstBetweenAt;
        if (r.worstMiss > all.worstMiss)
            all.worstMiss = r.worstMiss, all.worstMissAt = r.worstMissAt;
    }
    Print("box scenes from seed " + std::to_string(first) + ", " + std::to_string(count) + " (" +
              std::to_string(failed) + " failing)",
          all);
    EXPECT_EQ(checked, int(count));
}

// A box scene whose outline bulges round a vertex circle where a strip's end meets a corner:
// the end on the circle lies under the corner's piece in the corner's diagonal frame, yet on
// the outline.
TEST(LevelSection, BoxSceneWithACircleBesideACorner) { CheckBlockScenes(6, 1); }

// A box scene whose corner cell's envelope climbs a wall to the cell's side and drops there
// onto a second wall that leaves the first one's lower end: the drop looks like a fold of the
// outline, the first wall coming back to its own end. The contour keeps the first wall (when
// the level curve joined through that drop was hidden or kept as a whole, it left the wall,
// 0.02 off at (5.2, 3.476)).
TEST(LevelSection, BoxSceneWithAWedgeInACornerCell) { CheckBlockScenes(162, 1); }

// Two boxes, corners (min x, y), (max x, y) and top, at a level.
millkit::BlockScene TwoBoxes(const std::string& row, const std::array<double, 5>& a, const std::array<double, 5>& b,
                             double level)
{
    millkit::BlockScene s;
    for (const auto& k : {a, b})
        s.meshes.push_back(millkit::BoxMesh({k[0], k[1], 0}, {k[2], k[3], k[4]}));
    s.level = level;
    s.row = row;
    return s;
}

// Concave corners of the section just inside a column and under a row, where a corner's piece
// runs on along the inner wall past the end of the neighbouring strip's piece cut at the column:
// the contour must turn at the corner and not cut across it. The strip's piece ends a
// ten-thousandth or a hundredth (more than a thinning) from the wall.
TEST(LevelSection, BoxSceneWithACornerBesideACellSide)
{
    const millkit::BlockScene rows[] = {
        TwoBoxes("corner a ten-thousandth inside a column, 0.06 under a row", {1, 1, 1.9999, 5.25, 2},
                 {1.6999, 4.94, 3.9999, 6.25, 2}, 0.3449),
        TwoBoxes("corner a hundredth inside a column, 0.07 under a row", {1, 1, 4.9999, 5.75, 2.5},
                 {4.7099, 5.43, 7.0099, 6.75, 2.75}, 1.5899),
    };
    for (const millkit::BlockScene& s : rows)
        CheckBlockScene(s);
}

// A side 0.0007 past a column whose nodes the net counts below the level (they stand less than
// its 0.0001 above it): the section runs just outside the strip's cells along its whole length
// and past the corners' cells at its ends, neither within a cell nor crossing a cell's side.
// The cells beside it must take it, or the contour follows the top's inner section 0.25 inside
// (up to 0.5 missed at (7.5, 3)). The side beside row 2 lies 0.0007 past that row likewise.
TEST(LevelSection, BoxSceneWithASideJustPastAColumnOfNodesBelow)
{
    CheckBlockScene(TwoBoxes("side just past a column whose nodes lie below", {1, 1, 4.25, 2.5, 2.75},
                             {3.95, 2.25, 7.25, 4.5, 1.75}, 1.717));
}

// Known fault: corners beside cell sides where the section's own corners (a wall meeting the
// other box's corner circle at 41 degrees, at (6.476, 3.437) and (6.285, 5.080)) lie 0.014 from
// the outline of the model's pieces (their tube cells' both diagonals lie up to 0.01 outside
// the section there). The concave corner at (6.285, 5.080) folds in its corner cell's diagonal
// frame; the contour follows it (without the fold a crossing at (6.285, 5.2) was missed by 0.11).
TEST(LevelSectionKnownFault, BoxScenesWithCornersOnCellSides)
{
    CheckBlockScene(TwoBoxes("corner on a circle beside a cell side, corner along a cell's diagonal",
                             {1, 1, 5.5001, 4.5001, 2.75}, {7.1801, 3.9899, 8.4801, 7.4701, 2.5}, 1.9298));
}

// Known fault: two regions of the section parted by a channel narrower than a cell that lies
// between two rows of nodes: every node of the cells over the channel lies above the level,
// so the net's loop runs round both regions as one, each record keeps only its envelope of
// the two walls, and the channel's walls are missed over their whole length (no contour
// within 1 of (1.9, 5.72)).
TEST(LevelSectionKnownFault, BoxSceneWithAChannelInsideARowOfCells)
{
    CheckBlockScene(TwoBoxes("channel inside a row of cells", {1, 2.6999988, 3.4901, 4.9999988, 2},
                             {1, 6.6999988, 3.4401, 7.9999988, 2.25}, 1.6922));
}

// Known fault: the concave corner at the end of a notch one column wide: the notch's floor is
// the first box's corner circle, its walls the second box's side offset (x 5.83) and the
// third's (x 6.285). The floor's two corner cells lie side by side, so they are reconciled; in
// the right one's diagonal frame the circle's chord folds back past the wall, and the contour
// follows the fold to the corner (6.285, 5.080) (without it, it cut across from (5.95, 5.37) to
// (6.285, 5.5), 0.28 missed at (6.285, 5.2)). What is left is the fault of the corners on cell
// sides above: the section's own corners (6.285, 5.080) and (6.476, 3.437) lie 0.014 from the
// outline of the model's pieces.
TEST(LevelSectionKnownFault, BoxSceneWithANotchOneColumnWide)
{
    millkit::BlockScene s = TwoBoxes("notch one column wide ending on a corner circle", {1, 1, 5.5001, 4.5001, 2.75},
                                     {1, 3.9999, 5.4801, 7.5001, 2}, 1.9298);
    s.meshes.push_back(millkit::BoxMesh({7.1801, 3.9899, 0}, {8.4801, 7.4701, 2.5}));
    CheckBlockScene(s);
}

// Known fault: contours skip parts of the section (seed 19 and others: a channel narrower than a
// cell between two node lines, as above) and miss corners near cell sides (seed 118: the
// section's corners 0.014 from the pieces' outline, as above). Along the segments the worst
// passes 0.2 from the section at (6.150, 3.349), in a seed failing already; no seed fails by
// its segments alone.
TEST(LevelSectionKnownFault, BlockScenes) { CheckBlockScenes(1, 200); }

}  // namespace

