// Moving around the drawing in 2D: mouse, wheel, keys and the scroll bar reach
// the command hub; the view commands pan, zoom and animate through timer 3.
#include "ViewInput.h"

#include "app/KorvelIds.h"
#include "app/ViewCmds.h"
#include "framework/command/GenericCmd.h"
#include "framework/db/DbCurve.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/WorkArea.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "geometry/shapes2d/GeLine.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Input.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace korvel_test;

namespace {

// Records every mouse operation the hub hands it.
class RecordingCmd : public CCommand {
public:
    // One captured call: the operation name the test rows compare against, the MK flag word, and a
    // by-value copy of the Position the hub passed in.
    struct Event {
        std::string kind;
        UINT flags;
        Position pos;
    };
    static constexpr UINT kId = 40001;
    // The id is set after the base constructor runs, so RegAppCmd files the recorder under kId and
    // RunAppCmd(kId) can start it.
    RecordingCmd() : CCommand(1, L"recorder", 0) { SetID(kId); }
    // Every mouse override goes through Note, so each delivered operation leaves exactly one Event
    // whose kind matches the handler.
    int OnLButtonDown(UINT f, Position& p) override { return Note("ldown", f, p); }
    int OnLButtonUp(UINT f, Position& p) override { return Note("lup", f, p); }
    int OnLButtonDblClk(UINT f, Position& p) override { return Note("ldbl", f, p); }
    int OnRButtonDown(UINT f, Position& p) override { return Note("rdown", f, p); }
    int OnRButtonUp(UINT f, Position& p) override { return Note("rup", f, p); }
    int OnRButtonDblClk(UINT f, Position& p) override { return Note("rdbl", f, p); }
    int OnMouseMove(UINT f, Position& p) override { return Note("move", f, p); }
    // Public so a test can clear it before each gesture and scan what arrived; nothing trims it
    // between calls.
    std::vector<Event> m_events;

private:
    // Copies the Position into the event, so later changes to the hub's Position do not alter what
    // was recorded.
    int Note(const char* kind, UINT flags, Position& pos)
    {
        m_events.push_back(Event{kind, flags, pos});
        return 1;
    }
};

// Fixture that caches the view, looker and command hub after start-up, and drives them the way the
// user does: menu commands, timer ticks, wheel events and coordinate checks.
class ViewNavigationTest : public ViewInputTest {
protected:
    // Must run first in each test, since every helper below reads the cached pointers it fills.
    void StartView()
    {
        ViewInputTest::StartView();
        // A fatal failure inside the base helper only returns from that helper, so without this
        // check the test would go on with an unset view.
        if (HasFatalFailure()) return;
        m_view = View();
        m_looker = gGetLooker();
        m_hub = gGetRelayon();
        ASSERT_NE(m_looker, nullptr);
        ASSERT_NE(m_hub, nullptr);
        // Refreshes the looker's view rectangle, which GetViewRect and the pixel checks read
        // later.
        m_looker->UpdateViewRect();
        m_view->RedrawScreen();  // measures a frame rate, so that changes animate
        // At four frames a change is one jump (see the test with four frames), so five is the
        // lowest rate at which the twelve-tick animation tests hold.
        ASSERT_GE(m_view->GetFrameRate(), 5);
        gGetQVGlobal()->m_bViewAnimation = TRUE;
    }

    // Three line entities whose joint box spans x from -40 to 160 and y from 10 to 250. That gives
    // Show All a target and makes the drawing non-empty for the double-click and Escape tests.
    void AddLines()
    {
        const double pts[][4] = {{10, 10, 120, 40}, {30, 200, 160, 250}, {-40, 60, 20, 90}};
        for (const auto& p : pts) {
            const double a[2] = {p[0], p[1]}, b[2] = {p[2], p[3]};
            CDBase::Instance()->AddTail(new CDbCurve(new CGeLine(a, b)));
        }
    }

    // Runs a view command as its menu item does.
    void Menu(UINT id)
    {
        // SendMessage runs the handler before returning, so the command has started and armed its
        // timer by the time the timer is killed.
        Frame()->SendMessage(WM_COMMAND, id, 0);
        // The ticks are sent by hand below.
        Frame()->KillTimer(korvel::kTimerViewCommand);
    }

    // The default drives the view-command timer; passing kTimerViewAnimation reaches the frame's
    // other timer handler instead.
    void Tick(UINT_PTR id = korvel::kTimerViewCommand) { Frame()->SendMessage(WM_TIMER, id, 0); }

    // Returns a snapshot, so later looker changes do not affect a saved value used for comparison.
    CViewPara Para() const
    {
        CViewPara p;
        m_looker->GetViewPara(&p);
        return p;
    }

    // Where the world point shows now (unrounded pixel).
    QPointF PixelOf(double x, double y) const
    {
        // Unrounded, so callers can require the point to land within half a pixel of the expected
        // one, i.e. on the same pixel.
        const double w[2] = {x, y};
        double p[2];
        m_looker->WorldtoScreen2D(w, p);
        return {p[0], p[1]};
    }

    // Builds a pure vertical angle delta with no pixel delta, at local and global positions, and
    // delivers it synchronously. A negative delta is a turn towards the user.
    void Wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(QPointF(at), QPointF(m_widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_widget, &event);
    }

    // All three are null until StartView sets them.
    CKorvelView* m_view = nullptr;
    CLooker* m_looker = nullptr;
    CRelayon* m_hub = nullptr;
};

// Compares origin, centre and scale exactly and ignores every other field. Tests therefore build
// expected values with the same arithmetic the code uses, such as LerpView.
bool SamePara(const CViewPara& a, const CViewPara& b)
{
    return a.m_org[0] == b.m_org[0] && a.m_org[1] == b.m_org[1] && a.m_center[0] == b.m_center[0] &&
           a.m_center[1] == b.m_center[1] && a.m_dScale == b.m_dScale;
}

// The recorder is started as the running command, so the hub passes every mouse operation to it. A
// scale of 3.7 makes the screen-to-world mapping non-trivial to undo.
TEST_F(ViewNavigationTest, MouseEventsReachTheRunningCommandWithTheirWorldPointAndFlags)
{
    StartView();
    auto* recorder = new RecordingCmd;
    ASSERT_TRUE(m_hub->RegAppCmd(recorder));
    ASSERT_EQ(m_hub->RunAppCmd(RecordingCmd::kId, 0), 1);
    m_looker->SetScale(3.7);

    struct Row {
        const char* kind;
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        UINT flags;  // MK bits that must be set
    };
    // Flags list only the bits that must be set; releases expect the released button's bit to be
    // absent, and extra bits are tolerated.
    const Row rows[] = {
        {"ldown", {101, 203}, Qt::ShiftModifier, MK_LBUTTON | MK_SHIFT},
        {"lup", {101, 203}, Qt::ShiftModifier, MK_SHIFT},
        {"ldbl", {150, 77}, Qt::ControlModifier, MK_LBUTTON | MK_CONTROL},
        {"rdown", {333, 444}, Qt::NoModifier, MK_RBUTTON},
        {"rup", {333, 444}, Qt::NoModifier, 0},
        {"rdbl", {12, 13}, Qt::NoModifier, MK_RBUTTON},
        {"move", {401, 302}, Qt::NoModifier, 0},
    };
    // Events are cleared per row, so a match can only come from this row's gesture.
    for (const Row& row : rows) {
        recorder->m_events.clear();
        const std::string kind = row.kind;
        // The first letter of the kind picks the button, e.g. "rdbl" gives the right button.
        const Qt::MouseButton button = kind[0] == 'r' ? Qt::RightButton : Qt::LeftButton;
        if (kind == "ldown" || kind == "rdown") QTest::mousePress(m_widget, button, row.modifiers, row.at);
        else if (kind == "lup" || kind == "rup") QTest::mouseRelease(m_widget, button, row.modifiers, row.at);
        else if (kind == "ldbl" || kind == "rdbl") QTest::mouseDClick(m_widget, button, row.modifiers, row.at);
        else Move(row.at);
        // A press, release or double click can deliver several operations, so the list is searched
        // for the row's kind and the last match kept.
        const RecordingCmd::Event* found = nullptr;
        for (const auto& e : recorder->m_events)
            if (e.kind == kind) found = &e;
        ASSERT_NE(found, nullptr) << kind;
        EXPECT_EQ(found->flags & row.flags, row.flags) << kind;
        // The screen point must arrive exactly. The world point is checked by mapping it back to
        // within half a pixel of the click.
        EXPECT_EQ(found->pos.m_ptScreen, CPoint(row.at.x(), row.at.y())) << kind;
        const QPointF back = PixelOf(found->pos.x, found->pos.y);
        EXPECT_NEAR(back.x(), row.at.x(), 0.5) << kind;
        EXPECT_NEAR(back.y(), row.at.y(), 0.5) << kind;
    }
}

// The x and y panes follow the current unit: millimetres with three decimals, inches with four.
// The z pane is filled only in 3D.
TEST_F(ViewNavigationTest, MouseMoveShowsTheCursorInTheStatusBarInTheCurrentUnit)
{
    StartView();
    m_looker->SetScale(2.0);
    CQVStatusBar& bar = Frame()->GetStatusBar();
    struct Row {
        int unit;
        const wchar_t* format;
    };
    for (const Row& row : {Row{kUnitMillimetre, L"%0.3f"}, Row{kUnitInch, L"%0.4f"}}) {
        gGetQVGlobal()->m_nUnit = row.unit;
        Move(QPoint(250, 180));
        // The expected text is built from the view's own last position, so this checks unit
        // conversion and formatting rather than the pixel-to-world mapping.
        const Position& pos = m_view->GetLastPosition();
        CString x, y;
        x.Format((std::wstring(L"x ") + row.format).c_str(), MM2CUR(pos.x));
        y.Format((std::wstring(L"y ") + row.format).c_str(), MM2CUR(pos.y));
        EXPECT_EQ(bar.GetPaneText(1), x) << row.unit;
        EXPECT_EQ(bar.GetPaneText(2), y) << row.unit;
        EXPECT_EQ(bar.GetPaneText(3), CString(L"")) << "no z in 2D";
    }
    // The z pane empties on the way back to 2D, before any move over the view.
    gGetQVGlobal()->m_nUnit = kUnitMillimetre;
    // ID_VIEW_3D toggles: this send enters 3D and the second one returns to 2D.
    Frame()->SendMessage(WM_COMMAND, korvel::ID_VIEW_3D, 0);
    ASSERT_TRUE(CLooker::IsView3D());
    Move(QPoint(250, 180));
    EXPECT_TRUE(bar.GetPaneText(3).Left(2) == CString(L"z ")) << bar.GetPaneText(3).ToUtf8();
    Frame()->SendMessage(WM_COMMAND, korvel::ID_VIEW_3D, 0);
    ASSERT_TRUE(CLooker::IsView2D());
    EXPECT_EQ(bar.GetPaneText(3), CString(L""));
    Move(QPoint(250, 180));
    // The horizontal ruler's mark is shifted by its m_nOffset, while the vertical mark equals the
    // pixel row.
    EXPECT_EQ(Frame()->GetHorzRuler().GetMouseMark(), 250 + Frame()->GetHorzRuler().m_nOffset);
    EXPECT_EQ(Frame()->GetVertRuler().GetMouseMark(), 180);
}

// A turn towards the user multiplies the scale by 1.2 and a turn away divides it back. The world
// point under the cursor stays on its pixel. Shift and Ctrl turn the wheel into a pan by a tenth
// of the view.
TEST_F(ViewNavigationTest, WheelZoomsAboutTheLastMousePositionAndPansWithShiftOrCtrl)
{
    StartView();
    m_looker->SetScale(1.5);
    const QPoint at(610, 95);
    // The zoom anchors on the last mouse position, so the move comes before the wheel.
    Move(at);
    const Position under = m_view->GetLastPosition();
    const double s = m_looker->GetScale();
    Wheel(at, -120);  // towards the user
    EXPECT_DOUBLE_EQ(m_looker->GetScale(), s * 1.2);
    QPointF p = PixelOf(under.x, under.y);
    EXPECT_NEAR(p.x(), at.x(), 0.5);
    EXPECT_NEAR(p.y(), at.y(), 0.5);
    // Dividing s * 1.2 by 1.2 must give s back to DOUBLE_EQ precision.
    Wheel(at, 120);
    EXPECT_DOUBLE_EQ(m_looker->GetScale(), s);
    p = PixelOf(under.x, under.y);
    EXPECT_NEAR(p.x(), at.x(), 0.5);
    EXPECT_NEAR(p.y(), at.y(), 0.5);

    struct Row {
        Qt::KeyboardModifiers modifiers;
        int delta;
        double dx, dy;  // in tenths of the view's width and height
    };
    // Example: with a view box 800 world units wide, Shift towards the user moves xmin right by
    // 80; Ctrl moves ymin by a tenth of the height instead.
    for (const Row& row : {Row{Qt::ShiftModifier, -120, 1, 0}, Row{Qt::ShiftModifier, 120, -1, 0},
                           Row{Qt::ControlModifier, -120, 0, 1}, Row{Qt::ControlModifier, 120, 0, -1}}) {
        // The tolerance scales with the box size, so the check holds at any zoom.
        const BOX2<double> before = m_looker->GetViewBox();
        const double w = before.xmax - before.xmin, h = before.ymax - before.ymin;
        Wheel(at, row.delta, row.modifiers);
        const BOX2<double> after = m_looker->GetViewBox();
        EXPECT_NEAR(after.xmin - before.xmin, row.dx * w / 10, 1e-5 * w) << row.delta;
        EXPECT_NEAR(after.ymin - before.ymin, row.dy * h / 10, 1e-5 * h) << row.delta;
        EXPECT_DOUBLE_EQ(m_looker->GetScale(), s) << "panning keeps the scale";
    }
}

// PageUp multiplies by 0.618 and PageDown divides back. A step that would drop the scale below
// 1e-6 resets it to 1.0.
TEST_F(ViewNavigationTest, PageKeysZoomAndGuardTheSmallestScale)
{
    StartView();
    m_looker->SetScale(2.0);
    QTest::keyClick(m_widget, Qt::Key_PageUp);
    // The factor is applied in float precision, so the expected value is built as a float product
    // widened to double.
    EXPECT_DOUBLE_EQ(m_looker->GetScale(), static_cast<double>(2.0f * 0.618f));
    QTest::keyClick(m_widget, Qt::Key_PageDown);
    EXPECT_NEAR(m_looker->GetScale(), 2.0, 1e-6);
    // 1.5e-6 * 0.618 is about 9.27e-7, under the 1e-6 floor, so PageUp takes the reset branch.
    m_looker->SetScale(1.5e-6);  // below 1e-6 / 0.618
    QTest::keyClick(m_widget, Qt::Key_PageUp);
    EXPECT_EQ(m_looker->GetScale(), 1.0);
}

// Only a thumb-position message moves the view; thumb tracking leaves both the picture and the
// scroll position unchanged.
TEST_F(ViewNavigationTest, ScrollBarThumbTrackingDoesNothingThumbPositionMoves)
{
    StartView();
    // FALSE asks for no redraw while the range and position are set up.
    m_view->SetScrollRange(SB_VERT, 0, 100, FALSE);
    m_view->SetScrollPos(SB_VERT, 10, FALSE);
    m_looker->SetScale(2.0);
    const CViewPara before = Para();
    m_view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50), 0);
    EXPECT_TRUE(SamePara(Para(), before));
    EXPECT_EQ(m_view->GetScrollPos(SB_VERT), 10);
    // The thumb moves from 10 to 50, a delta of 40, and the origin's y drops by that same 40 at
    // scale 2.
    m_view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50), 0);
    EXPECT_EQ(m_view->GetScrollPos(SB_VERT), 50);
    EXPECT_NEAR(Para().m_org[1], before.m_org[1] - 40.0, 1e-9) << "the picture moves by the thumb's 40";
    EXPECT_EQ(Para().m_org[0], before.m_org[0]);
}

// During a pan, each move keeps the world point grabbed at the press within a pixel of the cursor.
// Moves under 3 pixels do nothing, the left button leaves the pan running and the right button
// ends it.
TEST_F(ViewNavigationTest, PanKeepsTheGrabbedPointUnderTheCursor)
{
    StartView();
    m_looker->SetScale(2.37);
    Menu(korvel::ID_VIEW_PAN);
    ASSERT_NE(m_hub->GetCurCmd(), nullptr);
    ASSERT_EQ(m_hub->GetCurCmd()->GetID(), korvel::ID_VIEW_PAN);
    QPoint at(300, 300);
    QTest::mousePress(m_widget, Qt::LeftButton, Qt::NoModifier, at);
    const Position grabbed = m_view->GetLastPosition();
    const QPoint steps[] = {{7, 3}, {13, -9}, {-4, 21}, {30, 30}, {-50, 5}};
    for (const QPoint& step : steps) {
        at += step;
        Move(at);
        const QPointF p = PixelOf(grabbed.x, grabbed.y);
        EXPECT_NEAR(p.x(), at.x(), 1.0) << at.x() << "," << at.y();
        EXPECT_NEAR(p.y(), at.y(), 1.0) << at.x() << "," << at.y();
    }
    const CViewPara held = Para();
    // A move of 2 pixels on each axis falls under the threshold, so the parameters must stay
    // exactly as held.
    Move(at + QPoint(2, -2));
    EXPECT_TRUE(SamePara(Para(), held)) << "moves under 3 pixels are ignored";
    QTest::mouseRelease(m_widget, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NE(m_hub->GetCurCmd(), nullptr) << "the left button leaves the pan running";
    QTest::mouseClick(m_widget, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr) << "the right button ends it";
}

// Pressing the middle button pushes a pan with sub-command 1 over the running recorder. Its
// release ends the pan and gives up mouse capture.
TEST_F(ViewNavigationTest, MiddleButtonPansDuringAnotherCommandAndEndsOnRelease)
{
    StartView();
    auto* recorder = new RecordingCmd;
    ASSERT_TRUE(m_hub->RegAppCmd(recorder));
    ASSERT_EQ(m_hub->RunAppCmd(RecordingCmd::kId, 0), 1);
    QPoint at(200, 200);
    QTest::mousePress(m_widget, Qt::MiddleButton, Qt::NoModifier, at);
    ASSERT_NE(m_hub->GetCurCmd(), nullptr);
    EXPECT_EQ(m_hub->GetCurCmd()->GetID(), korvel::ID_VIEW_PAN);
    EXPECT_EQ(m_hub->GetCurCmd()->m_nSubCmd, 1);
    const Position grabbed = m_view->GetLastPosition();
    at += QPoint(40, -25);
    Move(at);
    const QPointF p = PixelOf(grabbed.x, grabbed.y);
    EXPECT_NEAR(p.x(), at.x(), 1.0);
    EXPECT_NEAR(p.y(), at.y(), 1.0);
    QTest::mouseRelease(m_widget, Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// Show All and Show Page move in twelve ticks. Tick k sets the view to LerpView(start, target,
// k/12) exactly, and the command ends on the twelfth.
TEST_F(ViewNavigationTest, AnimatedChangesReachTheirTargetAtTheTwelfthTick)
{
    StartView();
    AddLines();
    BOX2<double> all;
    ASSERT_TRUE(CDBase::Instance()->GetBox2D(&all));
    for (UINT id : {korvel::ID_VIEW_ALL, korvel::ID_VIEW_PAGE}) {
        // Reset on each pass so both commands start from the same view, far from their targets.
        m_looker->SetScale(0.3);
        m_looker->SetOrgPoint(-500.0, 40.0);
        const CViewPara start = Para();
        Menu(id);
        auto* cmd = dynamic_cast<CViewAnimatedCmd*>(m_hub->GetCurCmd());
        ASSERT_NE(cmd, nullptr) << id;
        const CViewPara target = cmd->GetAnimation().m_target;
        EXPECT_TRUE(SamePara(cmd->GetAnimation().m_start, start)) << id;
        // The command must still be current before every tick, so it cannot end early.
        for (int k = 1; k <= 12; ++k) {
            ASSERT_EQ(m_hub->GetCurCmd(), cmd) << id << " tick " << k;
            Tick();
            CViewPara expected;
            // The expected view uses the same lerp and fraction, which lets the exact SamePara
            // comparison hold.
            CLooker::LerpView(start, target, k * (1.0 / 12.0), expected);
            EXPECT_TRUE(SamePara(Para(), expected)) << id << " tick " << k;
        }
        EXPECT_TRUE(SamePara(Para(), target)) << id;
        EXPECT_EQ(m_hub->GetCurCmd(), nullptr) << id << " ends after the last step";
        // The target shows the whole box with the fit margin to spare on every
        // side, and exactly the margin on the axis that limits the scale: an
        // edge on the view's last pixel row would be cut off.
        const BOX2<double> box = id == korvel::ID_VIEW_ALL ? all : CWorkArea::Instance()->GetPageSize();
        const CRect rect = m_looker->GetViewRect();
        const QPointF low = PixelOf(box.xmin, box.ymin), high = PixelOf(box.xmax, box.ymax);
        // Spare room per side: left, right, top and bottom. Screen y grows downwards, so the box's
        // ymax maps to the upper pixel and is measured from rect.top.
        const double spare[4] = {low.x() - rect.left, rect.right - high.x(), high.y() - rect.top, rect.bottom - low.y()};
        for (double s : spare) EXPECT_GE(s, kViewFitMargin - 1e-6) << id;
        const double tightest = std::min(std::min(spare[0], spare[1]), std::min(spare[2], spare[3]));
        EXPECT_NEAR(tightest, kViewFitMargin, 1e-6) << id;
    }
}

// With animation off, or with animation on at only four frames, a single tick reaches the target
// and ends the command.
TEST_F(ViewNavigationTest, WithoutAnimationOrAtFourFramesAChangeIsOneJump)
{
    StartView();
    AddLines();
    for (int row = 0; row < 2; ++row) {
        // Row 0 has animation off at 100 frames; row 1 has animation on at 4 frames.
        gGetQVGlobal()->m_bViewAnimation = row == 0 ? FALSE : TRUE;
        m_view->m_nFrameRate = row == 0 ? 100 : 4;
        m_looker->SetScale(0.3);
        Menu(korvel::ID_VIEW_ALL);
        auto* cmd = dynamic_cast<CViewAnimatedCmd*>(m_hub->GetCurCmd());
        ASSERT_NE(cmd, nullptr) << row;
        const CViewPara target = cmd->GetAnimation().m_target;
        // One tick is enough in both rows; no further ticks are sent.
        Tick();
        EXPECT_TRUE(SamePara(Para(), target)) << row;
        EXPECT_EQ(m_hub->GetCurCmd(), nullptr) << row;
    }
}

// Previous View after a finished Show All animates back over twelve ticks to exactly the earlier
// parameters, then ends.
TEST_F(ViewNavigationTest, PreviousViewAfterShowAllReturnsToTheEarlierView)
{
    StartView();
    AddLines();
    m_looker->SetScale(0.77);
    m_looker->SetOrgPoint(12.5, -3.25);
    const CViewPara earlier = Para();
    Menu(korvel::ID_VIEW_ALL);
    for (int k = 0; k < 12; ++k) Tick();
    // Guards against a trivial pass: if Show All had not changed the view, returning to it would
    // prove nothing.
    ASSERT_FALSE(SamePara(Para(), earlier));
    Menu(korvel::ID_VIEW_PREV);
    ASSERT_NE(m_hub->GetCurCmd(), nullptr);
    for (int k = 0; k < 12; ++k) Tick();
    EXPECT_TRUE(SamePara(Para(), earlier));
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
}

// All four gestures over the same rectangle must produce identical views: two clicks, a drag, and
// drags from either other corner. The command then keeps running for the next window.
TEST_F(ViewNavigationTest, ZoomWindowByClicksOrDragInAnyCornerOrderZoomsAlike)
{
    StartView();
    // Animation off, so the single tick after each gesture applies the whole zoom.
    gGetQVGlobal()->m_bViewAnimation = FALSE;
    m_looker->SetScale(1.25);
    const CViewPara start = Para();
    struct Gesture {
        const char* name;
        bool clicks;
        QPoint a, b;
    };
    const Gesture gestures[] = {{"click, move, click", true, {100, 120}, {340, 260}},
                                {"press, drag, release", false, {100, 120}, {340, 260}},
                                {"drag from the other corner", false, {340, 260}, {100, 120}},
                                {"drag along the other diagonal", false, {100, 260}, {340, 120}}};
    std::vector<CViewPara> results;
    for (const Gesture& g : gestures) {
        // Every gesture starts from the same view, so the results can be compared exactly.
        m_looker->SetViewPara(start);
        Menu(korvel::ID_VIEW_REGION);
        ASSERT_NE(m_hub->GetCurCmd(), nullptr) << g.name;
        if (g.clicks) {
            QTest::mouseClick(m_widget, Qt::LeftButton, Qt::NoModifier, g.a);
            Move(g.b);
            QTest::mouseClick(m_widget, Qt::LeftButton, Qt::NoModifier, g.b);
        } else {
            QTest::mousePress(m_widget, Qt::LeftButton, Qt::NoModifier, g.a);
            // The drag passes through an intermediate point; QPoint division rounds it to whole
            // pixels.
            Move((g.a + g.b) / 2);
            Move(g.b);
            QTest::mouseRelease(m_widget, Qt::LeftButton, Qt::NoModifier, g.b);
        }
        // The finished window may arm the timer again, so it is killed and one tick is sent by
        // hand.
        Frame()->KillTimer(korvel::kTimerViewCommand);
        Tick();
        EXPECT_FALSE(SamePara(Para(), start)) << g.name;
        results.push_back(Para());
        // The region command stays current after zooming, so it is cancelled before the next
        // gesture.
        EXPECT_NE(m_hub->GetCurCmd(), nullptr) << g.name << ": the command waits for the next window";
        m_hub->CancelCurCmd();
    }
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_TRUE(SamePara(results[i], results[0]))
            << gestures[i].name << " " << results[i].m_org[0] << " " << results[i].m_org[1] << " "
            << results[i].m_dScale << " vs " << results[0].m_org[0] << " " << results[0].m_org[1] << " "
            << results[0].m_dScale;

    // A drag of 20 x 20 pixels is a click: no zoom, the band stays.
    m_looker->SetViewPara(start);
    Menu(korvel::ID_VIEW_REGION);
    // The concrete type is needed to ask whether the rubber band is still shown.
    auto* region = dynamic_cast<CViewRegionCmd*>(m_hub->GetCurCmd());
    ASSERT_NE(region, nullptr);
    QTest::mousePress(m_widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    Move(QPoint(220, 220));
    QTest::mouseRelease(m_widget, Qt::LeftButton, Qt::NoModifier, QPoint(220, 220));
    Tick();
    EXPECT_TRUE(SamePara(Para(), start));
    EXPECT_TRUE(region->HasRubberBand());
    m_hub->CancelCurCmd();
}

// The band is drawn into the screen image while dragging, and ending the command restores the
// image pixel for pixel.
TEST_F(ViewNavigationTest, TheRubberBandLeavesTheScreenImageAsItWas)
{
    StartView();
    AddLines();
    m_view->RedrawScreen();
    // copy() detaches the snapshot from the live image, so drawing the band cannot change the
    // reference.
    const QImage before = m_view->GetScreenImage().copy();
    Menu(korvel::ID_VIEW_REGION);
    QTest::mousePress(m_widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    for (const QPoint& p : {QPoint(120, 90), QPoint(300, 310), QPoint(90, 400)}) {
        Move(p);
        EXPECT_NE(m_view->GetScreenImage(), before) << "the band shows";
    }
    QTest::mouseClick(m_widget, Qt::RightButton, Qt::NoModifier, QPoint(90, 400));
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
    // An exact image comparison: every band drawn must have been undone.
    EXPECT_TRUE(m_view->GetScreenImage() == before) << "erased by drawing it again";
}

// Escape acts by state, in this order: node edit returns to select; a running command ends; idle
// select clears the selection. Each case starts from the state the previous one left.
TEST_F(ViewNavigationTest, EscapeEndsNodeEditTheRunningCommandOrTheSelection)
{
    StartView();
    AddLines();
    m_hub->RunMainCmd(korvel::ID_MAIN_NODE);
    // After this, select is the main command, which the next two cases require.
    QTest::keyClick(m_widget, Qt::Key_Escape);
    EXPECT_EQ(m_hub->GetCurMainCmd()->GetID(), korvel::ID_MAIN_SELECT) << "node edit returns to select";

    ASSERT_EQ(m_hub->RunAppCmd(korvel::ID_VIEW_PAN, 0), 1);
    QTest::keyClick(m_widget, Qt::Key_Escape);
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr) << "select with a command: the command ends";

    // GetHead is one of the lines from AddLines, so the selection is not empty.
    CSelector* selector = gGetSelector();
    selector->Add(CDBase::Instance()->GetEntities().GetHead());
    ASSERT_FALSE(selector->IsEmpty());
    QTest::keyClick(m_widget, Qt::Key_Escape);
    EXPECT_TRUE(selector->IsEmpty()) << "idle select: the selection is cleared";
}

// A left double click on an empty drawing asks for a file once; with entities present, the double
// click goes to select and no new request is made.
TEST_F(ViewNavigationTest, DoubleClickOnAnEmptyDrawingAsksForAFile)
{
    StartView();
    ASSERT_TRUE(m_prompt.m_fileRequests.empty());
    // m_prompt records file requests rather than showing a dialog.
    QTest::mouseDClick(m_widget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_EQ(m_prompt.m_fileRequests.size(), 1u);
    AddLines();
    QTest::mouseDClick(m_widget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_EQ(m_prompt.m_fileRequests.size(), 1u) << "with entities the double click goes to select";
}

// Alt+H runs the command with sub-command 0 and Alt+V with sub-command 1; a plain H does not run
// it.
TEST_F(ViewNavigationTest, AltHAndVRunTheMirrorCommand)
{
    StartView();
    // GetCmd returns the base type, so the cast gives access to the run count and last
    // sub-command.
    auto* mirror = dynamic_cast<CGenericCmd*>(m_hub->GetCmd(32801));
    ASSERT_NE(mirror, nullptr);
    mirror->SetEnabled(TRUE);  // a stand-in, disabled in the program: the key's route is followed here
    QTest::keyClick(m_widget, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(mirror->GetRunCount(), 1);
    EXPECT_EQ(mirror->GetLastSub(), 0);
    QTest::keyClick(m_widget, Qt::Key_H);
    EXPECT_EQ(mirror->GetRunCount(), 1) << "H alone is not the mirror's key";
    // Alt+V is also the View menu's key, which the menu bar takes first; the
    // command's own table still maps it.
    EXPECT_TRUE(m_hub->TranslateAccel('V', CCommand::kAccelAlt));
    // TranslateAccel is called directly, bypassing key delivery, and the count rises to 2.
    EXPECT_EQ(mirror->GetRunCount(), 2);
    EXPECT_EQ(mirror->GetLastSub(), 1);
}

// Zoom in and out each scale by 1.2 in one step, end at once and push the view stack once. Dynamic
// zoom scales per qualifying vertical move.
TEST_F(ViewNavigationTest, ZoomStepsAndDynamicZoom)
{
    StartView();
    m_looker->SetScale(1.7);
    const int stack = m_looker->GetViewStackSize();
    Menu(korvel::ID_VIEW_ZOOM_IN);
    EXPECT_DOUBLE_EQ(m_looker->GetScale(), 1.7 * 1.2);
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr) << "zoom in ends at once";
    Menu(korvel::ID_VIEW_ZOOM_OUT);
    EXPECT_DOUBLE_EQ(m_looker->GetScale(), 1.7) << "x 1.2 then / 1.2";
    // Two steps give two pushes: one for zoom in and one for zoom out.
    EXPECT_EQ(m_looker->GetViewStackSize(), stack + 2) << "each step pushes once";

    // Dynamic zoom: 40 pixels up in 4-pixel steps shrink by 0.98 ten times;
    // 3-pixel moves do nothing; down enlarges.
    Menu(korvel::ID_VIEW_ZOOM_DYN);
    // Dynamic zoom acts while the left button is held from this press.
    QPoint at(400, 400);
    QTest::mousePress(m_widget, Qt::LeftButton, Qt::NoModifier, at);
    // Three pixels is under the threshold, so the scale stays exactly 1.7.
    Move(at + QPoint(0, -3));
    EXPECT_DOUBLE_EQ(m_looker->GetScale(), 1.7);
    for (int i = 0; i < 10; ++i) {
        at += QPoint(0, -4);
        Move(at);
    }
    EXPECT_NEAR(m_looker->GetScale(), 1.7 * std::pow(0.98, 10), 1e-12);
    // One 8-pixel move downwards applies 1.02 once, not twice, so the factor is per move past the
    // threshold rather than per pixel.
    at += QPoint(0, 8);
    Move(at);
    EXPECT_NEAR(m_looker->GetScale(), 1.7 * std::pow(0.98, 10) * 1.02, 1e-12);
    QTest::mouseRelease(m_widget, Qt::LeftButton, Qt::NoModifier, at);
    // Releasing the button also gives up the mouse capture.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// The Previous View item is enabled only while the 2D view stack holds entries, and the Pan item
// is checked while pan runs.
TEST_F(ViewNavigationTest, PreviousViewItemFollowsTheViewStack)
{
    StartView();
    // Empties the stack so the disabled case is certain, whatever start-up pushed.
    while (m_looker->PopViewPara()) {
    }
    CTestCmdUI ui;
    ui.m_nID = korvel::ID_VIEW_PREV;
    m_view->OnUpdateViewCommand(&ui);
    EXPECT_FALSE(ui.m_bEnabled) << "empty 2D view stack";
    // Zoom in pushes once, which is enough to enable the item.
    Menu(korvel::ID_VIEW_ZOOM_IN);
    m_view->OnUpdateViewCommand(&ui);
    EXPECT_TRUE(ui.m_bEnabled);
    // The same CCmdUI object is reused; only the id changes.
    ui.m_nID = korvel::ID_VIEW_PAN;
    ASSERT_EQ(m_hub->RunAppCmd(korvel::ID_VIEW_PAN, 0), 1);
    m_view->OnUpdateViewCommand(&ui);
    EXPECT_EQ(ui.m_nCheck, 1) << "checked while it runs";
}

TEST_F(ViewNavigationTest, TimerElevenInTwoDimensionsDisarmsTheDirectionChange)
{
    StartView();
    // While m_nAnimStep is -1, redraw requests paint nothing.
    Frame()->m_nAnimStep = -1;  // armed, as a direction command leaves it
    const int paints = m_view->GetPaintCount();
    m_view->RedrawScreen();
    EXPECT_EQ(m_view->GetPaintCount(), paints) << "paints wait while armed";
    // In 2D, a tick of this timer resets the step to 0, which lets paints go through again.
    Tick(korvel::kTimerViewAnimation);
    EXPECT_EQ(Frame()->m_nAnimStep, 0);
    m_view->RedrawScreen();
    EXPECT_GT(m_view->GetPaintCount(), paints) << "2D paints go on";
}

// A view-command tick that finds no looker ends the command instead of stepping it.
TEST_F(ViewNavigationTest, AnAnimationTickWithoutItsObjectsEndsTheCommand)
{
    StartView();
    AddLines();
    Menu(korvel::ID_VIEW_ALL);
    ASSERT_NE(m_hub->GetCurCmd(), nullptr);
    CLooker* looker = gGetLooker();
    // The global looker is cleared only around the tick and restored at once, so later checks and
    // teardown see it again.
    gSetLooker(nullptr);
    Tick();
    gSetLooker(looker);
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
}

// The period is minutes times 60000 ms, capped at 35791 minutes. Zero minutes gives one minute.
TEST(AutoSavePeriodTest, MinutesAreCappedSoThatThePeriodFitsTheTimer)
{
    EXPECT_EQ(CMainFrame::AutoSavePeriod(10), 600000u);
    // The timer takes a signed 32-bit period: 35791 minutes is the longest that fits.
    EXPECT_EQ(CMainFrame::AutoSavePeriod(35791), 35791u * 60000u);
    // 35791 * 60000 is 2,147,460,000, which fits under INT_MAX (2,147,483,647); 35792 minutes
    // would be 2,147,520,000, which does not.
    EXPECT_EQ(CMainFrame::AutoSavePeriod(35792), 35791u * 60000u) << "35792 minutes overflow 31 bits";
    EXPECT_EQ(CMainFrame::AutoSavePeriod(INT_MAX), 35791u * 60000u);
    // Zero minutes gives 60000, so the period is never zero.
    EXPECT_EQ(CMainFrame::AutoSavePeriod(0), 60000u);
}

}  // namespace
