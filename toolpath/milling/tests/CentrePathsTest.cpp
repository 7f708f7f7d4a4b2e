// Paths shared by the tool-centre strategies: entities as strings, groups projected onto the
// model (against the model's drop), loop offsets with retries, loops as combines and the
// curves of a waterline level moved onto the meshes.
#include "toolpath/milling/CentrePaths.h"

#include "testing/ExactCutter.h"

#include "framework/looker/Tool.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/contours/tests/CurveFixtures.h"
#include "toolpath/milling/IntCurveSet.h"
#include "toolpath/milling/tests/CentreFixtures.h"
#include "toolpath/milling/tests/MillFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<Pnt3> PolyPoints(const CPathEntity* e)
{
    std::vector<Pnt3> out;
    const auto* pl = static_cast<const CPathPLine3D*>(e);
    for (int i = 0; i < pl->PointCount(); ++i)
        out.push_back({pl->points[i][0], pl->points[i][1], pl->points[i][2]});
    return out;
}

// An axis-parallel square loop, counter-clockwise (outer) or clockwise (island).
CSmartLoop* Square(double x0, double y0, double side, bool outer = true)
{
    std::vector<curvetest::P> pts = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (!outer)
        std::reverse(pts.begin(), pts.end());
    auto* L = new CSmartLoop;
    delete L->UpdateSect(curvetest::Polyline(pts, true));
    return L;
}

CPathArc3D* QuarterArc()
{
    auto* arc = new CPathArc3D;
    arc->centre[0] = 1, arc->centre[1] = 1, arc->centre[2] = 3;
    arc->radius = 2;
    arc->startAngle = 0, arc->endAngle = M_PI / 2;
    return arc;
}

TEST(CentrePaths, EntitiesAsStrings)
{
    const double s[3] = {0, 1, 2}, e[3] = {4, 5, 6};
    CPathLine3D line(s, e);
    std::unique_ptr<CPathArc3D> arc(QuarterArc());
    CPathPLine3D pl;
    const double pts[3][3] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}};
    SetPathPLinePoints(&pl, 2, pts[0]);

    CNcPline string;
    EntityToPline(&line, string);
    EntityToPline(arc.get(), string);
    EntityToPline(&pl, string);
    EntityToPline(nullptr, string);
    ASSERT_EQ(string.GetCount(), 2 + 6 + 3);
    std::vector<const CNcPoint*> p;
    for (POSITION pos = string.GetHeadPosition(); pos;)
        p.push_back(string.GetNext(pos));
    for (const CNcPoint* q : p) {
        EXPECT_EQ(q->contact, 0);
        EXPECT_EQ(q->w, q->z);
    }
    EXPECT_EQ((Pnt3{p[0]->x, p[0]->y, p[0]->z}), (Pnt3{0, 1, 2}));
    EXPECT_EQ((Pnt3{p[1]->x, p[1]->y, p[1]->z}), (Pnt3{4, 5, 6}));
    // The arc at t = 0, 0.2, ..., 1: angles of a tenth of pi apart on the circle.
    for (int i = 0; i <= 5; ++i) {
        const CNcPoint* q = p[size_t(2 + i)];
        EXPECT_NEAR(q->x, 1 + 2 * std::cos(i * M_PI / 10), 1e-12) << i;
        EXPECT_NEAR(q->y, 1 + 2 * std::sin(i * M_PI / 10), 1e-12) << i;
        EXPECT_NEAR(q->z, 3, 1e-12) << i;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((Pnt3{p[size_t(8 + i)]->x, p[size_t(8 + i)]->y, p[size_t(8 + i)]->z}),
                  (Pnt3{pts[i][0], pts[i][1], pts[i][2]}))
            << i;
}

TEST(CentrePaths, GroupsProjectedOntoTheModel)
{
    CTBall ball(2);
    ball.SetAidParam();
    const auto bump = [](double x, double y) { return 3 * std::exp(-(x * x + y * y) / 8); };
    milltest::Built b = milltest::Build({millkit::TerrainMesh(bump, -10, -10, 20, 40)}, &ball);
    ASSERT_TRUE(b.model);
    CMillCenter& m = *b.model;

    CPathGroup source(302);
    auto* c = new CPathCombine(3);
    const double s[3] = {-8, 0.3, -50}, e[3] = {8, 0.3, -50};
    PathCombineAppend(new CPathLine3D(s, e), c);
    PathCombineAppend(QuarterArc(), c);
    PathGroupAppend(0, &source, c);
    PathGroupAppend(0, &source, new CPathCombine(3));  // empty: gives nothing

    CPathGroup out(302);
    VerifyGroupOnCentre(&m, out, source);
    ASSERT_TRUE(out.head);
    EXPECT_EQ(out.head, out.tail);
    EXPECT_EQ(out.head->op, 8);
    ASSERT_TRUE(out.head->head && out.head->head->next);
    EXPECT_EQ(out.head->head->next->next, nullptr);
    // Every point on the model's drop, the ends where the entities end in XY.
    for (const CPathEntity* en = out.head->head; en; en = en->next) {
        const auto pts = PolyPoints(en);
        ASSERT_GE(pts.size(), 2u);
        for (const Pnt3& q : pts) {
            const double pane[2][2] = {{q[0], q[1]}, {q[0], q[1]}};
            m.DefineMarkedPane(pane, 0.0001);
            double d[3] = {q[0], q[1], m.box[2] - 10};
            m.ProjPntOnMdl(d);
            EXPECT_NEAR(q[2], d[2], 1e-9);
        }
        if (en == out.head->head) {
            EXPECT_GT(pts.size(), 4u);  // the bump between the ends
            EXPECT_EQ(pts.front()[0], -8);
            EXPECT_EQ(pts.back()[0], 8);
        }
    }
    // The source stays as it was.
    EXPECT_EQ(static_cast<CPathLine3D*>(source.head->head)->start[2], -50);
    CPathGroup none(302);
    VerifyGroupOnCentre(nullptr, none, source);
    EXPECT_EQ(none.head, nullptr);
}

TEST(CentrePaths, OffsetsSkipLoopsWithoutResult)
{
    DVN_CornerType corner{4, 170, 5};
    // A 10 square, a 1 square (nothing inside 1 at any retry) and a 6 square, chained.
    std::unique_ptr<CSmartLoop> big(Square(0, 0, 10));
    CSmartLoop* tiny = Square(20, 0, 1);
    CSmartLoop* mid = Square(30, 0, 6);
    big->next = tiny;
    tiny->next = mid;
    CSmartLoop* r = OffsetLoopsRetry(big.get(), 1, 1, corner);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->next);
    EXPECT_EQ(r->next->next, nullptr);
    // Twice the signed areas of the 8 and 4 squares, in chain order.
    EXPECT_NEAR(r->area, 2 * 64, 1e-6);
    EXPECT_NEAR(r->next->area, 2 * 16, 1e-6);
    CSmartLoop::DeleteLoopChain(r);
    big->next = nullptr;
    tiny->next = nullptr;
    CSmartLoop* none = OffsetLoopsRetry(tiny, 1, 1, corner);
    EXPECT_EQ(none, nullptr);
    CSmartLoop::DeleteLoopChain(none);
    delete tiny;
    delete mid;
    EXPECT_EQ(OffsetLoopsRetry(nullptr, 1, 1, corner), nullptr);
    // A 2 square offset by 1 closes up; the retry at 0.99 leaves a 0.02 square.
    std::unique_ptr<CSmartLoop> two(Square(40, 0, 2));
    CSmartLoop* retried = OffsetLoopsRetry(two.get(), 1, 1, corner);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->next, nullptr);
    EXPECT_NEAR(retried->area, 2 * 0.02 * 0.02, 1e-9);
    CSmartLoop::DeleteLoopChain(retried);
}

TEST(CentrePaths, LoopsAsCombinesAtAHeight)
{
    std::unique_ptr<CSmartLoop> a(Square(0, 0, 10));
    a->AddIsland(Square(3, 3, 2, false));
    CSmartLoop* second = Square(20, 0, 4);
    a->next = second;
    CPathGroup g(302);
    LoopsToPathGroup(a.get(), g, 2.5);
    a->next = nullptr;
    delete second;
    ASSERT_TRUE(g.head && g.head->next);
    EXPECT_EQ(g.head->next, g.tail);
    struct Want {
        double x0, x1;  // XY box of each entity in x
    };
    const std::vector<std::vector<Want>> want = {{{0, 10}, {3, 5}}, {{20, 24}}};
    size_t ci = 0;
    for (const CPathCombine* c = g.head; c; c = c->next, ++ci) {
        EXPECT_EQ(c->op, 8);
        size_t ei = 0;
        for (const CPathEntity* e = c->head; e; e = e->next, ++ei) {
            ASSERT_LT(ei, want[ci].size()) << ci;
            const auto pts = PolyPoints(e);
            double lo = 1e300, hi = -1e300;
            for (const Pnt3& q : pts) {
                EXPECT_EQ(q[2], 2.5);
                lo = std::min(lo, q[0]);
                hi = std::max(hi, q[0]);
            }
            EXPECT_NEAR(lo, want[ci][ei].x0, 1e-12) << ci << " " << ei;
            EXPECT_NEAR(hi, want[ci][ei].x1, 1e-12) << ci << " " << ei;
            EXPECT_EQ(pts.front(), pts.back()) << ci << " " << ei;
        }
        EXPECT_EQ(ei, want[ci].size()) << ci;
    }
}

// A level curve round a 64-sided prism of radius 3 (walls from z = 0 to 4), at height 1
// under a ball of radius 1, moved onto the meshes with a pull reach of 0.5: a circle
// inside the prism's waterline is pushed out, circles standing off within reach are pulled
// in: every point of the result and the middle of every move touches the prism within
// 0.002 in 3D (the exact cutter's clearance), and no point cuts it by more than the clear
// tolerance (0.005; the moves are left to the check of whole paths); a circle beyond reach
// stays where it is.
TEST(CentrePaths, LevelCurvesMoveOntoTheWaterline)
{
    CTBall ball(2);
    ball.SetAidParam();
    const millkit::TriMesh prism = milltest::RoundToFloat(millkit::VerticalCylinderMesh({0, 0, 0}, 3, 4, 64));
    milltest::Built b = milltest::Build({prism}, &ball);
    ASSERT_TRUE(b.model);
    const millkit::ExactCutter cutter(prism);
    const auto oracle = millkit::ToolProfileOracle::MakeBall(2);
    struct Case {
        const char* what;
        double radius;
        bool moved;
    };
    const Case cases[] = {
        {"inside", 3.9, true},
        {"0.05 off", 4.05, true},
        {"0.3 off", 4.3, true},
        {"beyond reach", 5, false},
    };
    constexpr double kTouch = 0.002, kDeep = 0.005;
    for (const Case& t : cases) {
        CIntCurveSet set;
        set.height = 1;
        auto c = std::make_unique<SIntCurve>();
        for (int i = 0; i <= 50; ++i) {
            const double a = 2 * M_PI * (i % 50) / 50 + 0.01;
            const double p[2] = {t.radius * std::cos(a), t.radius * std::sin(a)};
            CurveAppendPoint(p, *c);
        }
        c->height = 1;
        CurveSetAppend(set, std::move(c));
        ClearLevelOfMeshes(b.model.get(), set, 0.5);
        ASSERT_TRUE(set.first) << t.what;
        std::vector<Pnt3> pts;
        for (const SCurvePoint* q = set.first->first; q; q = q->next)
            pts.push_back({q->u, q->v, 1});
        ASSERT_GE(pts.size(), 51u) << t.what;
        if (!t.moved) {
            for (const Pnt3& q : pts)
                EXPECT_NEAR(std::hypot(q[0], q[1]), t.radius, 1e-12) << t.what;
            continue;
        }
        for (size_t i = 0; i < pts.size(); ++i) {
            const millkit::Vec3 tip = {pts[i][0], pts[i][1], 1};
            EXPECT_LE(cutter.Clearance(oracle, tip, 1), kTouch) << t.what << " at " << tip[0] << ", " << tip[1];
            EXPECT_LE(cutter.Depth(oracle, tip), kDeep) << t.what << " at " << tip[0] << ", " << tip[1];
            if (i + 1 == pts.size())
                continue;
            // A middle that cuts is left to the check of the moves.
            const millkit::Vec3 mid = {(pts[i][0] + pts[i + 1][0]) / 2, (pts[i][1] + pts[i + 1][1]) / 2, 1};
            EXPECT_LE(cutter.Clearance(oracle, mid, 1), kTouch) << t.what << " at " << mid[0] << ", " << mid[1];
        }
    }
}

// A level move along the straight edge of a flat square plate (z = 0, 20 by 20), at
// height -3 under a ball of radius 1: there the tool's shank meets the plate, and the
// waterline lies 1 off the plate in XY (2D distance to the square). The move starts on the
// arc round the corner, 8 degrees short of the edge, and ends 1 off the far corner, so it
// leaves the waterline at a slant and cuts 0.005 into the plate's reach at its middle.
// Moved onto the meshes with a pull reach of 0.5: every point lies within the settling's
// band (0.002) of the waterline, the move is split, and every level move longer than 32
// spacings of the final check (0.2 for this ball: 6.4) has its middle within the band too,
// so that the final check does not push such a move sample by sample.
TEST(CentrePaths, LongLevelMovesLeavingTheWaterlineAreSplitOntoIt)
{
    CTBall ball(2);
    ball.SetAidParam();
    const millkit::TriMesh plate = millkit::TerrainMesh([](double, double) { return 0.0; }, 0, 0, 20, 8);
    milltest::Built b = milltest::Build({plate}, &ball);
    ASSERT_TRUE(b.model);
    // Sideways depth of the tool's reach at (x, y): 1 less the distance to the square.
    const auto depth = [](double x, double y) {
        const double dx = std::max({0.0 - x, 0.0, x - 20}), dy = std::max({0.0 - y, 0.0, y - 20});
        return 1 - std::hypot(dx, dy);
    };
    constexpr double kBand = 0.002, kLevel = -3, kLong = 32 * 0.2;
    const double a = 8 * M_PI / 180;
    const double ends[2][2] = {{-std::cos(a), -std::sin(a)}, {-1, 20}};
    CIntCurveSet set;
    set.height = kLevel;
    auto c = std::make_unique<SIntCurve>();
    for (const auto& p : ends)
        CurveAppendPoint(p, *c);
    c->height = kLevel;
    CurveSetAppend(set, std::move(c));
    ClearLevelOfMeshes(b.model.get(), set, 0.5);
    ASSERT_TRUE(set.first);
    std::vector<std::array<double, 2>> pts;
    for (const SCurvePoint* q = set.first->first; q; q = q->next)
        pts.push_back({q->u, q->v});
    EXPECT_GT(pts.size(), 2u);
    int longMoves = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_LE(std::fabs(depth(pts[i][0], pts[i][1])), kBand) << "at " << pts[i][0] << ", " << pts[i][1];
        if (i + 1 == pts.size() || std::hypot(pts[i + 1][0] - pts[i][0], pts[i + 1][1] - pts[i][1]) <= kLong)
            continue;
        ++longMoves;
        const double mx = (pts[i][0] + pts[i + 1][0]) / 2, my = (pts[i][1] + pts[i + 1][1]) / 2;
        EXPECT_LE(std::fabs(depth(mx, my)), kBand) << "middle at " << mx << ", " << my;
    }
    EXPECT_GE(longMoves, 1);
}

// Level moves of a waterline lying in the box's walls along much of their length, both
// ends clear (a fitted line from corner to corner of the offset, a line meeting the wall at
// a shallow angle near its end, a line cutting across a corner, out around the face and the
// corner's edge in turn) go sideways out of the walls point by point, however many
// checks along them cut, and stay on their level: no point rises, and no point of the
// cleared moves sinks into the box by more than the finishing tolerance (0.01), in 3D by
// the exact cutter, sampled every 0.01.
TEST(CentrePaths, LevelMovesAlongAWallGoSideways)
{
    CTBall ball(2);
    ball.SetAidParam();
    std::vector<millkit::TriMesh> faces = milltest::BoxFaces();
    millkit::TriMesh box;
    for (millkit::TriMesh& f : faces) {
        f = milltest::RoundToFloat(f);
        const int base = int(box.vertices.size());
        box.vertices.insert(box.vertices.end(), f.vertices.begin(), f.vertices.end());
        for (const auto& t : f.triangles)
            box.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    }
    milltest::Built b = milltest::Build(faces, &ball);
    ASSERT_TRUE(b.model);
    const millkit::ExactCutter cutter(box);
    const auto oracle = millkit::ToolProfileOracle::MakeBall(2);
    constexpr double kLevel = 0.9, kSinkTol = 0.01;
    struct Case {
        const char* what;
        Pnt3 a, b;
    };
    const Case cases[] = {
        {"corner to corner, 0.0083 in the wall", {-0.991686, -0.136187, kLevel}, {-0.991686, 3.136188, kLevel}},
        {"meeting the wall near its end", {4.000029, -1.000001, kLevel}, {-0.068254, -0.998669, kLevel}},
        {"across a corner, 0.65 in it", {-1.05, 0.6, kLevel}, {0.6, -1.05, kLevel}},
    };
    for (const Case& t : cases) {
        CPathGroup group(302);
        auto* comb = new CPathCombine(8);
        PathCombineAppend(PolylineOf({t.a, t.b}).release(), comb);
        PathGroupAppend(0, &group, comb);
        ClearGroupOfMeshes(b.model.get(), group, {kLevel});
        std::vector<Pnt3> pts;
        for (CPathEntity* e = group.head->head; e; e = e->next)
            for (const Pnt3& q : PolyPoints(e))
                if (pts.empty() || q != pts.back())
                    pts.push_back(q);
        ASSERT_GE(pts.size(), 2u) << t.what;
        EXPECT_EQ(pts.front(), t.a) << t.what;
        EXPECT_EQ(pts.back(), t.b) << t.what;
        double deepest = -1;
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i][2], kLevel) << t.what << " at " << pts[i][0] << ", " << pts[i][1];
            if (i + 1 == pts.size())
                continue;
            const int n = int(std::ceil(std::hypot(pts[i + 1][0] - pts[i][0], pts[i + 1][1] - pts[i][1]) / 0.01));
            for (int k = 0; k < n; ++k) {
                const double u = double(k) / n;
                const millkit::Vec3 tip = {pts[i][0] + u * (pts[i + 1][0] - pts[i][0]),
                                           pts[i][1] + u * (pts[i + 1][1] - pts[i][1]), kLevel};
                deepest = std::max(deepest, cutter.Depth(oracle, tip));
            }
        }
        EXPECT_LE(deepest, kSinkTol) << t.what;
    }
}

}  // namespace
