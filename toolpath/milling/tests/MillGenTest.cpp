// The strategy frame's helpers: building the model, linking strings into zigzags,
// writing composites, and the raster angle.
#include "framework/looker/QVGlobal.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes3d/GeCombCurve3d.h"
#include "geometry/shapes3d/GeGroup3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "toolpath/milling/MsFinishSweepLine.h"
#include "toolpath/milling/tests/MillFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A string along X at height 0 on scan line `line`, from x0 to x1 (contact on a facet).
CNcPline* Pass(int line, double x0, double x1, double y)
{
    // Builds the points 1 apart along X, with the last one clamped to x1. For x0 = 5.021 and x1 =
    // 9 this gives 5.021, 6.021, 7.021, 8.021 and 9. When x1 is not above x0, the string has the
    // single point x1. The caller owns the returned string.
    auto* s = new CNcPline;
    for (double x = x0;; x += 1) {
        auto* p = new CNcPoint(std::min(x, x1), y, 0);
        p->contact = kContactTriangle;
        s->AddTail(p);
        if (x >= x1) break;
    }
    // The scan line is recorded, and the box is computed only after all points are added, because
    // linking and GrowArea read lineId and box.
    s->lineId = line;
    s->CalcBox();
    return s;
}

// A level plate at height 0 with a cylindrical tool, built into a check model that the linking
// tests pass to LinkAreaStrings.
struct FlatModel {
    millkit::TriMesh plate = millkit::TerrainMesh([](double, double) { return 0.0; }, -5, -5, 30, 6);
    CTCylindrical tool{1};
    std::unique_ptr<CCheckModel> model;
    FlatModel()
    {
        tool.SetAidParam();
        model = milltest::MakeModel({plate}, &tool, 0.5);
        model->SetMillDepth(0, -1);
    }
};

// Collects the x of every point of each string in group order, so a test can see where each linked
// zigzag starts, turns and ends.
std::vector<std::vector<double>> EndXs(CNcPlineGrp& area)
{
    std::vector<std::vector<double>> out;
    for (CNcPline* s : area) {
        std::vector<double> xs;
        for (POSITION pos = s->GetHeadPosition(); pos;) xs.push_back(s->GetNext(pos)->x);
        out.push_back(xs);
    }
    return out;
}

TEST(MillFrame, LinkingMakesOneZigzagOfPassesOneMillimetreApart)
{
    FlatModel f;
    CNcPlineGrp area;
    // Four passes from x 0 to 10 on lines y = 0 to 3, one per scan line.
    for (int line = 0; line < 4; ++line) area.AddTail(Pass(line, 0, 10, line));
    LinkAreaStrings(f.model.get(), area, 10);
    ASSERT_EQ(area.GetCount(), 1) << "every pass joined to the next";
    CNcPline* z = area.GetHead();
    // The passes alternate: along +X, back along -X, ...
    double y = -1, xAtLineStart = 0;
    int turns = 0;
    for (POSITION pos = z->GetHeadPosition(); pos;) {
        const CNcPoint* p = z->GetNext(pos);
        EXPECT_NEAR(p->z, 0, 1e-12) << "the connectors stay on the plate";
        // A point at a whole-number y that differs from the current pass's y marks the start of
        // the next pass.
        if (std::fabs(p->y - std::round(p->y)) < 1e-12 && p->y != y && std::round(p->y) == p->y) {
            if (y >= 0) ++turns;
            y = p->y;
            xAtLineStart = p->x;
            // Even lines start at x = 0 and odd lines at x = 10, which is the zigzag.
            EXPECT_EQ(xAtLineStart, int(y) % 2 == 0 ? 0.0 : 10.0) << "pass " << y << " starts at its near end";
        }
    }
    // Four passes joined give three turns.
    EXPECT_EQ(turns, 3);
}

TEST(MillFrame, AStringBetweenInXBlocksTheLinkAndTiesGoToTheLaterString)
{
    FlatModel f;
    {
        CNcPlineGrp area;
        // The second string lies on the same line between the first and the far side, so the first
        // pass has nothing it can join.
        area.AddTail(Pass(0, 0, 4, 0));
        area.AddTail(Pass(0, 6, 10, 0));
        area.AddTail(Pass(1, 6, 10, 1));
        LinkAreaStrings(f.model.get(), area, 10);
        const auto xs = EndXs(area);
        ASSERT_EQ(xs.size(), 2u) << "the first pass is not linked past the second";
        EXPECT_EQ(xs[0].front(), 0);
        EXPECT_EQ(xs[0].back(), 4);
        EXPECT_EQ(xs[1].front(), 6) << "the second pass links to the line above";
        // The second string's group runs 6 to 10 along y = 0, then 10 back to 6 along y = 1, so it
        // starts and ends at x = 6.
        EXPECT_EQ(xs[1].back(), 6) << "...which it runs back along";
    }
    {
        CNcPlineGrp area;
        area.AddTail(Pass(0, 0, 10, 0));
        area.AddTail(Pass(1, 2, 8, 1));
        area.AddTail(Pass(1, 11, 12, 1));  // its end (12, 1) is as far from (10, 0) as (8, 1)
        LinkAreaStrings(f.model.get(), area, 10);
        const auto xs = EndXs(area);
        ASSERT_EQ(xs.size(), 2u);
        // Both candidate ends lie sqrt(5) from (10, 0). The later string (11 to 12) wins, so the
        // zigzag enters it at 12 and ends at 11.
        EXPECT_EQ(xs[0].back(), 11) << "the later of two equally near strings is linked";
    }
}

// Random short strings on 40 scan lines 1 apart, tagged with their index.
void RandomStrings(CNcPlineGrp& out, unsigned seed)
{
    // A fixed seed makes two calls produce identical groups, which the comparison test depends on.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0, 60), len(0.2, 4);
    std::uniform_int_distribution<int> line(0, 39);
    for (int i = 0; i < 400; ++i) {
        const int l = line(rng);
        const double x = ux(rng);
        CNcPline* s = Pass(l, x, x + len(rng), l);
        // The tag is the creation index, so the two walks can be compared string by string.
        s->tag = i;
        out.AddTail(s);
    }
}

std::vector<int> Tags(CNcPlineList& list)
{
    std::vector<int> t;
    for (CNcPline* s : list) t.push_back(s->tag);
    return t;
}

TEST(MillFrame, GrowingAreasByLineEqualsThePlainWalk)
{
    CTBall ball(1);
    ball.SetAidParam();
    for (unsigned seed : {1u, 2u, 3u}) {
        CMillGen gen;
        gen.stepOver = 1;
        CNcPlineGrp fast, plain;
        RandomStrings(fast, seed);
        RandomStrings(plain, seed);
        int areas = 0;
        // Each round seeds an area from the head of each group and grows it. The two areas and the
        // two remainders must then match in order.
        while (!fast.IsEmpty()) {
            ++areas;
            CNcPlineGrp a, b;
            a.AddTail(fast.RemoveHead());
            b.AddTail(plain.RemoveHead());
            BOX3<double> boxA = a.GetHead()->box, boxB = b.GetHead()->box;
            gen.GrowArea(boxA, a, fast, &ball);
            // The plain walk: passes over the rest, each string tested against the
            // whole area by IsNearArea and inserted by walking from the head.
            const double tol = 2 * std::max(2 * gen.stepOver, 1.5 * ball.GetDia());
            // Passes repeat until one adds nothing, because each added string widens boxB and can
            // bring strings skipped earlier into reach.
            for (bool moved = true; moved && !plain.IsEmpty();) {
                moved = false;
                for (POSITION pos = plain.GetHeadPosition(); pos;) {
                    // The position is saved before GetNext advances pos, so RemoveAt takes out the
                    // string just read.
                    const POSITION cur = pos;
                    CNcPline* s = plain.GetNext(pos);
                    // The box test runs first as the cheap filter, and IsNearArea is called only
                    // for strings that pass it.
                    if (!boxB.IsIntersect(s->box, tol) || !gen.IsNearArea(b, &ball, s)) continue;
                    boxB.Union(s->box);
                    POSITION at = b.GetHeadPosition();
                    while (at && b.GetAt(at)->lineId < s->lineId) b.GetNext(at);
                    if (at)
                        b.InsertBefore(at, s);
                    else
                        b.AddTail(s);
                    plain.RemoveAt(cur);
                    moved = true;
                }
            }
            ASSERT_EQ(Tags(a), Tags(b)) << "seed " << seed << " area " << areas;
            ASSERT_EQ(Tags(fast), Tags(plain)) << "seed " << seed << " area " << areas;
        }
        EXPECT_GT(areas, 3) << "seed " << seed << ": several areas";
        EXPECT_LT(areas, 300) << "seed " << seed << ": areas that grew";
    }
}

TEST(MillFrame, CompositesJoinPolylinesWhoseEndsMeetWithin002)
{
    // The gaps sit just either side of the 0.02 threshold.
    for (double gap : {0.019, 0.021}) {
        CNcPlineList strings;
        strings.AddTail(Pass(0, 0, 5, 0));
        strings.AddTail(Pass(1, 5 + gap, 9, 0));
        CGeGroup3d out;
        PlinesToGroup3d(strings, &out);
        EXPECT_EQ(out.m_listCurve.GetCount(), gap < 0.02 ? 1 : 2) << "gap " << gap;
        DeleteNcPlineList(&strings);
    }
}

TEST(MillFrame, OnlyAllowancesAbove001OffsetTheMeshes)
{
    // A ball resting on the hemisphere's apex (0, 0, 2) rises by the allowance when the
    // meshes are offset, on planar and on turned (rotary) models alike.
    auto mesh = milltest::ToGeMesh(millkit::HemisphereOnPlate(2, 4, 12));
    CGeMeshList list;
    list.AddTail(mesh.get());
    // The top vertex's height is kept to show that building an offset model leaves the caller's
    // mesh unchanged.
    const float callerTop = mesh->vertices.back().z;
    CTBall ball(2);
    ball.SetAidParam();
    for (bool rotary : {false, true})
        for (double allowance : {0.01, 0.011}) {
            CMillGen gen;
            ASSERT_EQ(rotary ? gen.BuildRotaryCheckModel(&list, allowance) : gen.BuildCheckModel(&list, allowance), 1);
            gen.model->SetTool(&ball);
            // The point starts at z = -10, below the model, so the computed height replaces it.
            CNcPoint p(0, 0, -10);
            if (rotary) {
                gen.model->DefineRHeight(p);
            } else {
                // The planar model is marked over a pane round the point before LiftZ; the rotary
                // model uses DefineRHeight instead.
                gen.model->Mark_Box2D(BOX2<double>(-5, -5, 5, 5));
                gen.model->LiftZ(p);
            }
            const std::string label = std::to_string(allowance) + (rotary ? " rotary" : "");
            // An allowance of 0.01 leaves the apex at 2, while 0.011 raises it to 2.011.
            EXPECT_NEAR(p.z, allowance > 0.01 ? 2.011 : 2.0, 1e-6) << label;
            EXPECT_EQ(mesh->vertices.back().z, callerTop) << label << ": the caller's mesh is untouched";
        }
    CMillGen gen;
    // A null or empty mesh list builds nothing and returns 0.
    EXPECT_EQ(gen.BuildCheckModel(nullptr, 0), 0);
    CGeMeshList empty;
    EXPECT_EQ(gen.BuildCheckModel(&empty, 0), 0);
}

// Direction of the longest straight run of the written paths, in degrees [0, 180).
double PassDirection(CGeGroup3d& out)
{
    double best = 0, dir = 0;
    for (CGeCurve3d* c : out.m_listCurve)
        for (CGeCurve3d* m : static_cast<CGeCombCurve3d*>(c)->m_listCurve) {
            auto* pl = static_cast<CGePolyline3d*>(m);
            const auto* p = pl->GetCtrlPt();
            const double dx = p[pl->GetCount() - 1][0] - p[0][0], dy = p[pl->GetCount() - 1][1] - p[0][1];
            // Only the end-to-end chord of each polyline is measured, and the longest one decides
            // the direction.
            if (std::hypot(dx, dy) > best) best = std::hypot(dx, dy), dir = std::atan2(dy, dx) * 180 / 3.14159265358979;
        }
    // Adding 360 makes the atan2 result positive before folding by 180, so -150 becomes 210 and
    // then 30. A pass and its reverse therefore agree.
    return std::fmod(dir + 360, 180);
}

TEST(MillFrame, RasterAngleTurnsModelAndRegionsAndTheOutputBack)
{
    gNewQVGlobal();
    auto mesh = milltest::ToGeMesh(millkit::TerrainMesh([](double, double) { return 0.0; }, 0, 0, 20, 4));
    CGeMeshList list;
    list.AddTail(mesh.get());
    CTBall ball(2);
    ball.SetAidParam();
    struct Row {
        int angle;
        double direction;
    };
    for (const Row& r : {Row{0, 0}, Row{-30, 0}, Row{30, 30}}) {
        CParamSrfFinish p;
        p.m_nAngle = r.angle;
        // A step over of 50 with one-way passes.
        p.m_nStepOver = 50;
        p.m_bOneWay = 1;
        CMsFinishSweepLine finish(p);
        CGeGroup3d out;
        finish.GenPath(&list, nullptr, &p, &ball, &out);
        ASSERT_FALSE(out.IsEmpty()) << "angle " << r.angle;
        const double d = PassDirection(out);
        // The difference is taken modulo 180, so readings of 179.9 and 0.1 count as 0.2 apart.
        EXPECT_NEAR(std::min(std::fabs(d - r.direction), 180 - std::fabs(d - r.direction)), 0, 1e-6) << "angle " << r.angle;
    }
    // A cancel at the run's last poll: whatever was written lies at 30 degrees too.
    {
        CParamSrfFinish p;
        p.m_nAngle = 30;
        p.m_nStepOver = 50;
        p.m_bOneWay = 1;
        // The first run only counts polls. The second run cancels at the poll before that count,
        // which is the run's last poll.
        widgra::testing::Reset();
        {
            CMsFinishSweepLine finish(p);
            CGeGroup3d out;
            finish.GenPath(&list, nullptr, &p, &ball, &out);
        }
        const std::int64_t polls = widgra::testing::PollCount();
        ASSERT_GT(polls, 1);
        widgra::testing::Reset();
        widgra::testing::CancelAfterPolls(polls - 1);
        CMsFinishSweepLine finish(p);
        CGeGroup3d out;
        finish.GenPath(&list, nullptr, &p, &ball, &out);
        widgra::testing::Reset();
        // A cancelled run may write nothing, and then there is no direction to check.
        if (!out.IsEmpty()) {
            const double d = PassDirection(out);
            EXPECT_NEAR(std::min(std::fabs(d - 30), 180 - std::fabs(d - 30)), 0, 1e-6) << "cancel at the last poll";
        }
    }
    // Curves already in the group are not turned.
    CParamSrfFinish p;
    p.m_nAngle = 30;
    p.m_nStepOver = 50;
    CMsFinishSweepLine finish(p);
    CGeGroup3d out;
    // A composite already in the output group: one line from (0, 0) to (5, 0).
    auto* before = new CGeCombCurve3d;
    auto* line = new CGePolyline3d(2, 0);
    line->GetCtrlPt()[0][0] = 0, line->GetCtrlPt()[0][1] = 0, line->GetCtrlPt()[0][2] = 0;
    line->GetCtrlPt()[1][0] = 5, line->GetCtrlPt()[1][1] = 0, line->GetCtrlPt()[1][2] = 0;
    before->AddTail(line);
    out.m_listCurve.AddTail(before);
    finish.GenPath(&list, nullptr, &p, &ball, &out);
    EXPECT_GT(out.m_listCurve.GetCount(), 1);
    // A 30 degree turn would move the end at (5, 0) off y = 0.
    EXPECT_EQ(line->GetCtrlPt()[1][1], 0) << "the caller's curve keeps its place";
}

}  // namespace
