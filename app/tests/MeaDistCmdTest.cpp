// The distance and angle measures: the values in their tips, the 45-degree
// constraint, the arc direction, the move threshold, the erase of their previews and
// their state while the area measure runs.
#include "AppFixture.h"
#include "ViewInput.h"

#include "app/KorvelIds.h"
#include "app/MeaAreaCmd.h"
#include "app/MeaDistCmd.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/Relayon.h"
#include "framework/db/DbCurve.h"
#include "geometry/shapes2d/GeCircle.h"

#include <QImage>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

using namespace korvel_test;

namespace {

// A world point with its pixel on the view.
Position At(double x, double y)
{
    // The pixel comes from the looker's world-to-screen transform at the moment of the call, so a
    // Position made before the view changes keeps its old pixel.
    Position p(x, y);
    const double w[2] = {x, y};
    gGetLooker()->WorldtoScreen2D(w, p.m_ptScreen);
    return p;
}

// A null tip gives an empty string, so the substring checks that use it fail instead of
// dereferencing null.
std::string Text(const CDragString* tip) { return tip != nullptr ? tip->GetText().ToUtf8() : std::string(); }

class MeaDistCmdTest : public AppTest {
protected:
    // Start must succeed before the commands are fetched; both measures are looked up in the
    // relayon by id and must cast to their own classes, or every test stops here.
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        m_hub = gGetRelayon();
        m_dist = dynamic_cast<CMeaDistCmd*>(m_hub->GetCmd(CMeaDistCmd::kId));
        m_ang = dynamic_cast<CMeaAngCmd*>(m_hub->GetCmd(CMeaAngCmd::kId));
        ASSERT_NE(m_dist, nullptr);
        ASSERT_NE(m_ang, nullptr);
    }

    // Click and Move call the command's handlers directly, without the view's message routing;
    // flags carries modifier bits such as CMeaDistCmd::kShift.
    void Click(CCommand* cmd, Position p, UINT flags = 0) { cmd->OnLButtonDown(flags, p); }
    void Move(CCommand* cmd, Position p, UINT flags = 0) { cmd->OnMouseMove(flags, p); }

    CRelayon* m_hub = nullptr;
    CMeaDistCmd* m_dist = nullptr;
    CMeaAngCmd* m_ang = nullptr;
};

// Points (0,0) and (30,40) give a length of sqrt(30*30 + 40*40) = 50 with components 30 and 40; in
// unit 1 each expected value is a tenth of that, shown with four decimals.
TEST_F(MeaDistCmdTest, DistanceTipShowsLengthAndComponentsInTheUnit)
{
    const struct {
        int unit;
        const char* expected[3];
    } rows[] = {{0, {"50.0000", "30.0000", "40.0000"}}, {1, {"5.0000", "3.0000", "4.0000"}}};
    for (const auto& row : rows) {
        gGetQVGlobal()->m_nUnit = row.unit;
        ASSERT_EQ(m_hub->RunAppCmd(CMeaDistCmd::kId, 0), 1);
        Click(m_dist, At(0, 0));
        Click(m_dist, At(30, 40));
        const std::string text = Text(m_dist->Tip());
        for (const char* value : row.expected) EXPECT_NE(text.find(value), std::string::npos) << text << " unit " << row.unit;
        // Cancelling ends the measure, so the next row's RunAppCmd starts again from its first
        // point.
        m_hub->CancelCurCmd();
    }
    // m_nUnit is global state shared with later tests, so it is put back to 0.
    gGetQVGlobal()->m_nUnit = 0;
}

TEST_F(MeaDistCmdTest, ShiftConstrainsTheSecondPointButNotTheTip)
{
    ASSERT_EQ(m_hub->RunAppCmd(CMeaDistCmd::kId, 0), 1);
    const Position first = At(0, 0), cursor = At(30, 26);
    Click(m_dist, first);
    Click(m_dist, cursor, CMeaDistCmd::kShift);
    // For the cursor (30,26) the nearest allowed direction is the diagonal, and projecting onto it
    // gives x = y = (30 + 26) / 2 = 28.
    const Position q = GetPosIn45(first, cursor);
    EXPECT_DOUBLE_EQ(m_dist->SecondPoint().x, q.x);
    EXPECT_DOUBLE_EQ(m_dist->SecondPoint().y, q.y);
    EXPECT_NEAR(q.x, q.y, 1e-9) << "nearest direction is 45 degrees";
    EXPECT_NEAR(q.x, (30 + 26) / 2.0, 1e-9) << "projection onto the diagonal";
    ASSERT_NE(m_dist->Tip(), nullptr);
    // The tip's left edge is 7 pixels right of the raw cursor pixel and its bottom 7 pixels less
    // in y, so the tip follows the cursor, not the constrained point.
    EXPECT_EQ(m_dist->Tip()->GetRect().left, cursor.m_ptScreen.x + 7);
    EXPECT_EQ(m_dist->Tip()->GetRect().bottom, cursor.m_ptScreen.y - 7);
}

// Each row clicks the vertex (0,0), then the end of the first arm, then the end of the second. The
// angle is unsigned, so the arm at 270 degrees measures 90. Only the direction flag tells it apart
// from the +y arm: 1 for +y, 0 for 270 degrees.
TEST_F(MeaDistCmdTest, AngleAndArcDirectionOfArms)
{
    // The cosine of 3*pi/2 is only close to zero, which is one reason the angles are compared with
    // a tolerance.
    const double r270 = 3 * std::numbers::pi / 2;
    const struct {
        const char* label;
        double a[2], b[2];
        double angle;
        int direction;
        bool arc;
    } rows[] = {
        {"+x then +y", {10, 0}, {0, 10}, 90, 1, true},
        {"+x then 270 degrees", {10, 0}, {10 * std::cos(r270), 10 * std::sin(r270)}, 90, 0, true},
        {"+x then -x", {10, 0}, {-5, 0}, 180, 0, true},
        {"second arm on the vertex", {10, 0}, {0, 0}, 0, 0, false},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(m_hub->RunAppCmd(CMeaAngCmd::kId, 0), 1) << row.label;
        Click(m_ang, At(0, 0));
        Click(m_ang, At(row.a[0], row.a[1]));
        Click(m_ang, At(row.b[0], row.b[1]));
        EXPECT_NEAR(m_ang->Angle(), row.angle, 1e-9) << row.label;
        // Direction is checked only strictly between 0 and 180 degrees, where the two arms give a
        // distinct turn.
        if (row.angle > 0 && row.angle < 180) {
            EXPECT_EQ(m_ang->Direction(), row.direction) << row.label;
        }
        // A second arm of zero length gives an angle of 0 and no arc preview.
        EXPECT_EQ(m_ang->Arc() != nullptr, row.arc) << row.label;
        m_hub->CancelCurCmd();
    }
}

TEST_F(MeaDistCmdTest, ArmAngleMatchesAtan2OfCrossAndDot)
{
    // A fixed seed makes the 500 random triples the same on every run, so a failing case number
    // can be replayed.
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> coord(-100, 100);
    for (int i = 0; i < 500; ++i) {
        const double v[2] = {coord(rng), coord(rng)}, a[2] = {coord(rng), coord(rng)}, b[2] = {coord(rng), coord(rng)};
        const double ux = a[0] - v[0], uy = a[1] - v[1], wx = b[0] - v[0], wy = b[1] - v[1];
        // The absolute cross product with the dot product gives an unsigned angle in [0, 180]: for
        // u = (1,0) and w = (0,-1), cross is -1, abs 1, dot 0, and atan2(1,0) is 90 degrees.
        const double expected = std::atan2(std::fabs(ux * wy - uy * wx), ux * wx + uy * wy) * 180 / std::numbers::pi;
        EXPECT_NEAR(MeasureArmAngle(v, a, b), expected, 1e-9) << "case " << i;
    }
}

TEST_F(MeaDistCmdTest, MovesOfTwoPixelsAreIgnoredAndThreeRedraw)
{
    ASSERT_EQ(m_hub->RunAppCmd(CMeaDistCmd::kId, 0), 1);
    Position first = At(0, 0);
    Click(m_dist, first);
    Position p = At(20, 10);
    Move(m_dist, p);
    // The first move sets the baseline second point. Every row also shifts the world x by 1, so
    // SecondPoint changes only when the move is taken.
    const double x0 = m_dist->SecondPoint().x;
    const struct {
        const char* label;
        int dx, dy;
        bool redraws;
    } rows[] = {{"2 px both ways", 2, 2, false}, {"3 px in x", 3, 0, true}, {"3 px in y", 0, -3, true}};
    for (const auto& row : rows) {
        Position q = p;
        q.m_ptScreen.x += row.dx;
        q.m_ptScreen.y += row.dy;
        q.x += 1;  // a different world point: a redraw takes it
        Move(m_dist, q);
        EXPECT_EQ(m_dist->SecondPoint().x != x0, row.redraws) << row.label;
        // Moving back to p is 3 pixels from a taken move, which resets the second point to x0
        // before the next row. After an ignored move, p is still the last point taken.
        Move(m_dist, p);
    }
}

// Going from A to B and back to A must give the screen of A byte for byte: every
// erased line, arc and tip leaves nothing behind.
TEST_F(MeaDistCmdTest, ErasedPreviewsAndTipLeaveTheScreenAsItWas)
{
    const struct {
        const char* label;
        UINT id;
        int clicks;
    } rows[] = {{"distance", CMeaDistCmd::kId, 1}, {"angle", CMeaAngCmd::kId, 2}};
    for (const auto& row : rows) {
        View()->RedrawScreen();
        // copy() gives a deep copy, so later drawing into the view's image cannot change the
        // snapshot.
        const QImage clean = View()->GetScreenImage().copy();
        ASSERT_EQ(m_hub->RunAppCmd(row.id, 0), 1) << row.label;
        CCommand* cmd = m_hub->GetCmd(row.id);
        Click(cmd, At(0, 0));
        if (row.clicks == 2) Click(cmd, At(30, 0));
        Move(cmd, At(20, 10));
        const QImage atA = View()->GetScreenImage().copy();
        EXPECT_NE(atA, clean) << row.label << ": previews and tip drawn";
        Move(cmd, At(5, 35));
        EXPECT_NE(View()->GetScreenImage(), atA) << row.label << ": moved";
        Move(cmd, At(20, 10));
        // Equality at A after the detour through B shows that erasing B's line, arc and tip
        // restored every pixel they covered.
        EXPECT_TRUE(View()->GetScreenImage() == atA) << row.label;
        m_hub->CancelCurCmd();
    }
}

TEST_F(MeaDistCmdTest, DisabledWhileTheAreaMeasureRuns)
{
    EXPECT_TRUE(m_dist->IsEnable());
    EXPECT_TRUE(m_ang->IsEnable());
    // Starting the area measure disables both; cancelling it re-enables the distance measure.
    ASSERT_EQ(m_hub->RunAppCmd(CMeaAreaCmd::kId, 0), 1);
    EXPECT_FALSE(m_dist->IsEnable());
    EXPECT_FALSE(m_ang->IsEnable());
    m_hub->CancelCurCmd();
    EXPECT_TRUE(m_dist->IsEnable());
}

}  // namespace

namespace {

// The Measure menu's items reach the commands through the view.
TEST_F(MeaDistCmdTest, MeasureMenuItemsStartTheirCommands)
{
    const struct {
        const char* label;
        UINT id;
    } rows[] = {{"distance", CMeaDistCmd::kId}, {"angle", CMeaAngCmd::kId}, {"area", CMeaAreaCmd::kId}};
    for (const auto& row : rows) {
        // Sending WM_COMMAND to the frame must leave the command with that id current in the
        // relayon.
        Frame()->SendMessage(WM_COMMAND, row.id, 0);
        ASSERT_NE(m_hub->GetCurCmd(), nullptr) << row.label;
        EXPECT_EQ(m_hub->GetCurCmd()->GetID(), row.id) << row.label;
        m_hub->CancelCurCmd();
    }
}

}  // namespace

namespace {

// Object snaps switched on in the snap bar reach the points the distance
// measure takes from clicks on the view.
class MeaDistSnapTest : public ViewInputTest {};

TEST_F(MeaDistSnapTest, ClicksNearSnapPointsMeasureBetweenTheSnapPoints)
{
    StartView();
    // Rectangle corners (10,10) and (40,20), and circles centred at (60,15) and (90,35), are the
    // snap targets the rows measure between.
    const double lo[2] = {10, 10}, hi[2] = {40, 20};
    CDBase::Instance()->AddTail(dbGenRect(lo, hi));
    const double c1[2] = {60, 15}, c2[2] = {90, 35};
    CDBase::Instance()->AddTail(new CDbCurve(new CGeCircle(c1, 5.0, 1)));
    CDBase::Instance()->AddTail(new CDbCurve(new CGeCircle(c2, 6.0, 1)));
    const struct {
        const char* label;
        UINT snap;  // snap bar command, 0: no snap
        double a[2], b[2];
        bool exact;
    } rows[] = {
        {"end points", 33016, {10, 10}, {40, 20}, true},
        {"centres", 33019, {60, 15}, {90, 35}, true},
        {"no snap", 0, {10, 10}, {40, 20}, false},
    };
    for (const auto& row : rows) {
        // The snap mask is cleared for each row, so only that row's snap bar command, if any,
        // turns a snap on.
        gGetQVGlobal()->m_nSnapMask = 0;
        if (row.snap != 0) Frame()->SendMessage(WM_COMMAND, row.snap, 0);
        Frame()->SendMessage(WM_COMMAND, korvel::ID_MEASURE_DISTANCE, 0);
        auto* dist = dynamic_cast<CMeaDistCmd*>(gGetRelayon()->GetCurCmd());
        ASSERT_NE(dist, nullptr) << row.label;
        CPoint pa, pb;
        gGetLooker()->WorldtoScreen2D(row.a, pa);
        gGetLooker()->WorldtoScreen2D(row.b, pb);
        // Five pixels off each point, within the snap precision of 10 pixels.
        Click(QPoint(pa.x + 4, pa.y - 3));
        Click(QPoint(pb.x - 3, pb.y + 4));
        // The length is taken from the points the command stored, not from the rows' points.
        const double measured = std::hypot(dist->SecondPoint().x - dist->FirstPoint().x,
                                           dist->SecondPoint().y - dist->FirstPoint().y);
        // The exact lengths are hypot(30,10), about 31.62, and hypot(30,20), about 36.06.
        const double exact = std::hypot(row.b[0] - row.a[0], row.b[1] - row.a[1]);
        if (row.exact) {
            EXPECT_NEAR(measured, exact, 1e-9) << row.label;
            EXPECT_NEAR(dist->FirstPoint().x, row.a[0], 1e-9) << row.label;
            EXPECT_NEAR(dist->FirstPoint().y, row.a[1], 1e-9) << row.label;
        } else {
            // Without a snap, the pixel offsets become world offsets, so the length must differ
            // from the exact one by more than 1e-3.
            EXPECT_GT(std::fabs(measured - exact), 1e-3) << row.label << ": the cursor's own points";
        }
        gGetRelayon()->CancelCurCmd();
    }
}

}  // namespace
