// The main frame's bars as a user meets them: tool-bar buttons, the two UI
// modes, the bar-area menus, bar toggles and the snap and unit switches.
#include "ViewInput.h"

#include "app/KorvelIds.h"
#include "app/LayerTab.h"
#include "app/MeaDistCmd.h"
#include "framework/db/DbAidLine.h"
#include "framework/db/DbPathGroup.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/WorkArea.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/panora/DesignCentral.h"
#include "framework/widgra/ui/UIToolBarMgr.h"
#include "framework/relayon/Selector.h"
#include "platform/core/RecordingDC.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/FrameWndEx.h"
#include "platform/ui/Print.h"
#include "platform/ui/Resources.h"

#include <QAbstractButton>
#include <QAction>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <cmath>

#include <string>
#include <vector>

using namespace korvel_test;

namespace {

// Pairs each snap command id with the single mask bit it owns in m_nSnapMask. The ids skip 33026
// and the bits skip 0x200, so the tests use 0x200 as a bit no snap command touches. ORing all
// eleven bits gives 0xDFF.
constexpr std::pair<UINT, int> kSnapBits[] = {{33016, 0x1},   {33017, 0x2},   {33018, 0x4},   {33019, 0x10},
                                              {33020, 0x8},   {33021, 0x20},  {33022, 0x40},  {33023, 0x80},
                                              {33024, 0x100}, {33025, 0x400}, {33027, 0x800}};

// A design-centre page that notes each unit-change notice and the previous
// unit the settings held when it came.
class UnitProbe : public CWnd {
public:
    // Records the settings' previous unit at the moment the notice arrives. A test can then tell
    // whether the frame stored the old unit before or after it sent the notice.
    LRESULT OnUnitNotice(WPARAM, LPARAM)
    {
        m_unitBefore.push_back(gGetQVGlobal()->GetUnitBefore());
        return 0;
    }
    // Holds one entry per unit-change notice, in arrival order; it stays empty if no notice came.
    std::vector<int> m_unitBefore;
    DECLARE_MESSAGE_MAP()
};

// Routes WM_DC_UNIT_CHANGED to OnUnitNotice, so the probe only records notices that are sent to
// its own window.
BEGIN_MESSAGE_MAP(UnitProbe, CWnd)
    ON_MESSAGE(WM_DC_UNIT_CHANGED, &UnitProbe::OnUnitNotice)
END_MESSAGE_MAP()

class FrameBarsTest : public ViewInputTest {
protected:
    // Runs the base setup, then starts the view, then caches the global settings object that every
    // test below reads and writes directly.
    void SetUp() override
    {
        ViewInputTest::SetUp();
        StartView();
        m_global = gGetQVGlobal();
    }

    // Sends the command synchronously with the id in wParam and lParam 0, the way a menu item or
    // tool-bar button would. The handler has finished by the time this returns.
    void Command(UINT id) { Frame()->SendMessage(WM_COMMAND, id, 0); }
    // Packs the screen point into lParam as two 16-bit halves, x low and y high. A point off every
    // bar, such as (-500, -500), asks for the frame's general tool-bar menu.
    void MenuAt(POINT screen)
    {
        Frame()->SendMessage(AFX_WM_TOOLBARMENU, 0,
                             MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    }
    // The texts and check marks of the last popup shown.
    std::vector<std::pair<std::wstring, bool>> LastMenu() const
    {
        // Reads the most recent popup the prompt stub recorded, or returns an empty list if none
        // was shown. Each row keeps its text and whether MF_CHECKED was set.
        std::vector<std::pair<std::wstring, bool>> items;
        if (m_prompt.m_menus.empty()) return items;
        for (const CMenuChoiceItem& item : m_prompt.m_menus.back())
            items.emplace_back(item.strText.GetString(), (item.nFlags & MF_CHECKED) != 0);
        return items;
    }
    // GetWindowRect yields screen coordinates, so the midpoint can be passed straight to MenuAt.
    // Integer division truncates odd sums, for example (0 + 11) / 2 = 5.
    static POINT CentreOf(const CWnd& wnd)
    {
        RECT rect{};
        wnd.GetWindowRect(&rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // The bar's window text is what the bar menus show as a row, so tests compare menu rows
    // against it.
    std::wstring Title(UINT barId) const
    {
        CString title;
        Frame()->GetToolBar(barId)->GetWindowText(title);
        return title.GetString();
    }
    // Reports whether the frame currently shows the bar with this id.
    bool Shown(UINT barId) const { return Frame()->GetToolBar(barId)->IsVisible() != FALSE; }

    CQVGlobal* m_global = nullptr;
};

// For every table entry, the mask starts from two bits outside the table. With 0x1200 as the
// start, command 33019 must give 0x1210, and a second 33019 must give 0x1200 again.
TEST_F(FrameBarsTest, EachSnapCommandFlipsItsBitAndItsButtonOnly)
{
    CQVStatusBarSnap& snap = Frame()->GetSnapBar();
    for (const auto& [id, bit] : kSnapBits) {
        // Neither 0x200 nor 0x1000 is a table bit, so the expectations show that a snap command
        // never clears bits it does not own.
        const int others = 0x200 | 0x1000;
        m_global->m_nSnapMask = others;
        Command(id);
        EXPECT_EQ(m_global->m_nSnapMask, others | bit) << "command " << id;
        // The previous pass turned its own button back off, so at this point the only button that
        // may be checked is the one just commanded.
        for (const auto& [other, otherBit] : kSnapBits)
            EXPECT_EQ(snap.GetCheck(other) != FALSE, other == id) << "command " << id << ", button " << other;
        Command(id);
        EXPECT_EQ(m_global->m_nSnapMask, others) << "command " << id << " twice";
        EXPECT_FALSE(snap.GetCheck(id)) << "command " << id << " twice";
    }
}

// Starts with two table bits set (0x1 and 0x800) and two bits outside the table, with the
// all-snaps state marked as pushed.
TEST_F(FrameBarsTest, AllSnapsSetsTheMissingBitsThenClearsTheElevenOnly)
{
    CQVStatusBarSnap& snap = Frame()->GetSnapBar();
    m_global->m_nSnapMask = 0x1 | 0x800 | 0x200 | 0x4000;
    snap.SetAllPushed(TRUE);
    Command(korvel::ID_SNAP_ALL);
    // 0xDFF is the OR of the eleven table bits, so the expected mask is 0xDFF | 0x200 | 0x4000 =
    // 0x4FFF. Bits 0x1 and 0x800, which were already set, stay set.
    EXPECT_EQ(m_global->m_nSnapMask, 0xDFF | 0x200 | 0x4000);
    for (const auto& [id, bit] : kSnapBits) EXPECT_TRUE(snap.GetCheck(id)) << "button " << id;
    // After the first all-snaps command the pushed state reads false, so the next all-snaps
    // command takes the clearing branch.
    EXPECT_FALSE(snap.IsAllPushed());
    Command(korvel::ID_SNAP_ALL);
    // Only the eleven table bits are cleared, which leaves 0x4200.
    EXPECT_EQ(m_global->m_nSnapMask, 0x200 | 0x4000) << "bit 0x200 and those above 0x800 stay";
    for (const auto& [id, bit] : kSnapBits) EXPECT_FALSE(snap.GetCheck(id)) << "button " << id;
}

// One button, 33017, is set by hand to match mask bit 0x2. Neither the extra snap nor the empty
// snap may change that button or any other.
TEST_F(FrameBarsTest, ExtraSnapAndTheEmptySnapTouchNoButton)
{
    CQVStatusBarSnap& snap = Frame()->GetSnapBar();
    m_global->m_nSnapMask = 0x2;
    snap.SetCheck(33017, TRUE);
    m_global->m_bSnapExtra = FALSE;
    Command(korvel::ID_SNAP_EXTRA);
    EXPECT_TRUE(m_global->m_bSnapExtra);
    // Leaves both the mask (0x2) and the extra flag as they were; the test only shows that this
    // command changes no state visible here.
    Command(korvel::ID_SNAP_NONE);
    EXPECT_EQ(m_global->m_nSnapMask, 0x2);
    EXPECT_TRUE(m_global->m_bSnapExtra);
    for (const auto& [id, bit] : kSnapBits) EXPECT_EQ(snap.GetCheck(id) != FALSE, id == 33017) << "button " << id;
}

// Checks the button path rather than WM_COMMAND: the click alone must turn bit 0x20 on in an empty
// mask and leave the button checked.
TEST_F(FrameBarsTest, SnapButtonClickRunsItsCommand)
{
    m_global->m_nSnapMask = 0;
    QAbstractButton* button = Frame()->GetSnapBar().GetButton(33021);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(m_global->m_nSnapMask, 0x20);
    EXPECT_TRUE(button->isChecked());
    // Runs the frame's update handler for 33021 the way the UI would, so m_nCheck shows the state
    // a menu item would display.
    CTestCmdUI state;
    state.m_nID = 33021;
    state.DoUpdate(Frame(), TRUE);
    EXPECT_EQ(state.m_nCheck, 1) << "the item shows the radio mark";
}

TEST_F(FrameBarsTest, UnitSwitchRemembersThePreviousUnitBeforeTheNotice)
{
    // Created as a child of the design-centre pane and registered as a command page, so the pane
    // forwards unit notices to it.
    UnitProbe probe;
    CDesignCentral& pane = Frame()->GetDesignCentral();
    ASSERT_TRUE(probe.Create(nullptr, L"", WS_CHILD, RECT{0, 0, 10, 10}, &pane, 4711));
    pane.AddCommandPage(&probe);
    // Sets a previous unit (foot) different from the current one (millimetre). This way a wrongly
    // updated previous unit would show up.
    m_global->m_nUnit = kUnitMillimetre;
    m_global->SetUnitBefore(kUnitFoot);
    // Picks the unit that is already current, so no notice is sent and the previous unit stays at
    // foot.
    Command(korvel::ID_UNIT_MM);
    EXPECT_TRUE(probe.m_unitBefore.empty()) << "the current unit only repaints";
    EXPECT_EQ(m_global->GetUnitBefore(), kUnitFoot);
    // One past ID_UNIT_MM is centimetre and two past is inch, following the unit order mm, cm,
    // inch, foot.
    Command(korvel::ID_UNIT_MM + 2);
    EXPECT_EQ(m_global->m_nUnit, kUnitInch);
    ASSERT_EQ(probe.m_unitBefore.size(), 1u);
    EXPECT_EQ(probe.m_unitBefore[0], kUnitMillimetre) << "the previous unit is set before the view hears";
    // Sending ID_UNIT_FIRST leaves the unit at inch.
    Command(korvel::ID_UNIT_FIRST);
    EXPECT_EQ(m_global->m_nUnit, kUnitInch) << "189 changes no unit";
    // Unregisters the probe before the stack-allocated probe goes out of scope at the end of the
    // test.
    pane.RemoveCommandAllPage();
}

TEST_F(FrameBarsTest, RulerMenuChecksTheCurrentUnitAndChoosesAnother)
{
    // Events are processed after the show message so the rulers are laid out and have real window
    // rectangles before their centres are taken.
    Frame()->SendMessage(korvel::WM_KV_SHOW_RULERS);
    QApplication::processEvents();
    ASSERT_TRUE(Frame()->GetHorzRuler().IsVisible());
    // For units 0 to 3, the ruler menu has four rows and only the row whose index equals the
    // current unit is checked.
    for (int unit = 0; unit < 4; ++unit) {
        m_global->m_nUnit = unit;
        // Queues 0 as the answer of the next popup, which is no command id, so the loop only
        // inspects the menu.
        m_prompt.m_menuChoices.push_back(0);
        MenuAt(CentreOf(Frame()->GetHorzRuler()));
        const auto items = LastMenu();
        ASSERT_EQ(items.size(), 4u) << "unit " << unit;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i].second, i == unit) << "unit " << unit << ", item " << i;
    }
    // This time the popup answers with the centimetre command. The point lies on the vertical
    // ruler, so both rulers are covered.
    m_prompt.m_menuChoices.push_back(korvel::ID_UNIT_MM + 1);
    MenuAt(CentreOf(Frame()->GetVertRuler()));
    QApplication::processEvents();
    EXPECT_EQ(m_global->m_nUnit, kUnitCentimetre) << "the chosen item reaches the unit switch";
}

TEST_F(FrameBarsTest, HiddenRulerFallsThroughToTheToolBarMenu)
{
    Frame()->SendMessage(korvel::WM_KV_SHOW_RULERS);
    QApplication::processEvents();
    // Records a point inside the horizontal ruler while it is still shown. Once the ruler is
    // hidden, the same point no longer hits a ruler.
    const POINT inRuler = CentreOf(Frame()->GetHorzRuler());
    Frame()->SendMessage(korvel::WM_KV_HIDE_RULERS);
    QApplication::processEvents();
    m_prompt.m_menuChoices.push_back(0);
    MenuAt(inRuler);
    const auto items = LastMenu();
    ASSERT_EQ(items.size(), 1u);
    // The fallback menu has exactly one row, and its text must equal bar 237's title.
    EXPECT_EQ(items[0].first, Title(237)) << "mode 16 lists the view bar only";
}

TEST_F(FrameBarsTest, TabModeMenuListsTheViewBarAndIgnoresBarToggles)
{
    // UI mode flag 0 is tab mode, which the tests start in. Classic mode reads 1.
    ASSERT_EQ(Frame()->GetUIModeFlag(), 0);
    const bool viewBar = Shown(237);
    m_prompt.m_menuChoices.push_back(0);
    // A point far off-screen hits no bar, so the frame's general bar menu opens. In tab mode that
    // menu has a single row, for bar 237.
    MenuAt(POINT{-500, -500});
    const auto items = LastMenu();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].second, viewBar);
    std::vector<bool> before;
    // Records every bar's visibility so the whole range of bar-toggle commands can be shown to
    // change nothing in tab mode.
    for (UINT id : CMainFrame::kBarIDs) before.push_back(Shown(id));
    for (UINT id = korvel::ID_BAR_TOGGLE_FIRST; id <= korvel::ID_BAR_TOGGLE_LAST; ++id) Command(id);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Shown(CMainFrame::kBarIDs[i]), before[i]) << "bar " << CMainFrame::kBarIDs[i];
    // Unlike the toggle range, IDR_VIEWBAR_TAB does work in tab mode and flips bar 237.
    Command(korvel::IDR_VIEWBAR_TAB);
    EXPECT_NE(Shown(237), viewBar) << "item 237 flips the view bar";
}

TEST_F(FrameBarsTest, TabToolBarTabsRunTheirMainCommandAndShowTheirBarsButtons)
{
    ASSERT_EQ(Frame()->GetUIModeFlag(), 0);
    CTabToolBar& tabBar = Frame()->GetTabToolBar();
    EXPECT_TRUE(tabBar.IsVisible());
    QTabBar* tabs = tabBar.GetTabBar();
    ASSERT_NE(tabs, nullptr);
    // The tab tool bar's widget is one QToolBar whose first action holds the tab strip. The
    // buttons for the current tab follow that first action.
    auto* strip = qobject_cast<QToolBar*>(tabBar.GetWidget());
    ASSERT_NE(strip, nullptr);
    // The buttons a tab shows: those of its bars, in their order.
    auto buttonsOf = [this](const std::vector<UINT>& bars) {
        std::vector<UINT> ids;
        for (UINT barId : bars) {
            CMFCToolBar* bar = Frame()->GetToolBar(barId);
            for (int i = 0; i < bar->GetCount(); ++i)
                if (bar->GetItemID(i) != 0) ids.push_back(bar->GetItemID(i));
        }
        return ids;
    };
    // Walks the strip's actions in order and keeps those that are the shared action of a button on
    // any of the seven bars. The break stops a command that sits on two bars from being counted
    // twice for one action.
    auto shownButtons = [&] {
        std::vector<UINT> ids;
        for (QAction* action : strip->actions())
            for (UINT id : buttonsOf({606, 604, 605, 607, 608, 393, 427}))
                if (action == Frame()->GetToolAction(id)) {
                    ids.push_back(id);
                    break;
                }
        return ids;
    };
    // There are six tabs, and index 1 is current at start. That tab shows the buttons of bars 604
    // and 605, in that order.
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(shownButtons(), buttonsOf({604, 605})) << "the drawing tab at start";

    CRelayon* hub = gGetRelayon();
    const struct {
        int tab;
        UINT mainCmd;
        std::vector<UINT> bars;
    } cases[] = {{5, korvel::ID_MAIN_NODE, {427}}, {2, korvel::ID_MAIN_SELECT, {607}},
                 {3, korvel::ID_MAIN_SELECT, {608}}, {4, korvel::ID_MAIN_SELECT, {393}},
                 {0, korvel::ID_MAIN_SELECT, {606}}, {1, korvel::ID_MAIN_SELECT, {604, 605}}};
    for (const auto& c : cases) {
        // Setting the index fires the tab change itself, so no other call is needed before
        // checking the main command and buttons.
        tabs->setCurrentIndex(c.tab);
        EXPECT_EQ(tabBar.GetCurTab(), c.tab);
        ASSERT_NE(hub->GetCurMainCmd(), nullptr);
        EXPECT_EQ(hub->GetCurMainCmd()->GetID(), c.mainCmd) << "tab " << c.tab;
        EXPECT_EQ(shownButtons(), buttonsOf(c.bars)) << "tab " << c.tab;
        EXPECT_EQ(strip->widgetForAction(strip->actions().front()), tabs) << "the strip stays first";
    }
    // Switching tabs leaves no stray separators behind.
    const qsizetype count = strip->actions().size();
    tabs->setCurrentIndex(5);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(strip->actions().size(), count);
}

TEST_F(FrameBarsTest, ClassicModeMenuListsItsBarsInRecordOrderAndTogglesThem)
{
    // Switching to classic mode hides the tab tool bar and bar 237, and shows a default set of six
    // bars while three stay hidden.
    Command(korvel::ID_UI_CLASSIC);
    QApplication::processEvents();
    ASSERT_EQ(Frame()->GetUIModeFlag(), 1);
    EXPECT_FALSE(Frame()->GetTabToolBar().IsVisible());
    EXPECT_FALSE(Shown(237));
    for (UINT id : {602u, 606u, 603u, 604u, 605u, 393u}) EXPECT_TRUE(Shown(id)) << "bar " << id;
    for (UINT id : {427u, 607u, 608u}) EXPECT_FALSE(Shown(id)) << "bar " << id;

    m_prompt.m_menuChoices.push_back(0);
    MenuAt(POINT{-500, -500});
    const auto items = LastMenu();
    // Classic-mode menu rows in display order. The bar-toggle command ID_BAR_TOGGLE_FIRST + i acts
    // on row i.
    const std::vector<UINT> classic = {602, 606, 603, 604, 605, 427, 607, 608, 393};
    ASSERT_EQ(items.size(), classic.size());
    for (size_t i = 0; i < classic.size(); ++i) {
        EXPECT_EQ(items[i].first, Title(classic[i])) << "row " << i;
        EXPECT_EQ(items[i].second, Shown(classic[i])) << "row " << i;
    }
    // Item 5 + 7 names the transform bar.
    Command(korvel::ID_BAR_TOGGLE_FIRST + 7);
    EXPECT_TRUE(Shown(608));
    Command(korvel::ID_BAR_TOGGLE_FIRST + 7);
    EXPECT_FALSE(Shown(608));
    // Items past the listed bars name nothing.
    std::vector<bool> before;
    for (UINT id : CMainFrame::kBarIDs) before.push_back(Shown(id));
    // Only nine rows exist, so toggle ids from offset 9 to ID_BAR_TOGGLE_LAST must leave every bar
    // as it was.
    for (UINT id = korvel::ID_BAR_TOGGLE_FIRST + 9; id <= korvel::ID_BAR_TOGGLE_LAST; ++id) Command(id);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Shown(CMainFrame::kBarIDs[i]), before[i]) << "bar " << CMainFrame::kBarIDs[i];

    // Going back to tab mode shows bar 237 and hides all nine classic bars, whatever their classic
    // state was.
    Command(korvel::ID_UI_TAB);
    QApplication::processEvents();
    EXPECT_EQ(Frame()->GetUIModeFlag(), 0);
    EXPECT_TRUE(Shown(237));
    for (UINT id : classic) EXPECT_FALSE(Shown(id)) << "bar " << id;
}

TEST_F(FrameBarsTest, NextRunStartsWithTheBarSetAndModeTheLastOneLeft)
{
    Command(korvel::ID_UI_CLASSIC);
    // Changes the classic defaults in both directions, 608 shown and 393 hidden, so the restart
    // must restore user choices rather than defaults.
    Frame()->ShowPane(Frame()->GetToolBar(608), TRUE, FALSE, TRUE);
    Frame()->ShowPane(Frame()->GetToolBar(393), FALSE, FALSE, TRUE);
    QApplication::processEvents();
    ASSERT_TRUE(Shown(608));
    ASSERT_FALSE(Shown(393));
    // Closes the frame and starts a new view, so what is read next comes from the stored settings.
    Close();
    StartView();
    EXPECT_EQ(Frame()->GetUIModeFlag(), 1);
    EXPECT_FALSE(Frame()->GetTabToolBar().IsVisible());
    EXPECT_TRUE(Shown(608));
    EXPECT_FALSE(Shown(393));
    for (UINT id : {602u, 606u, 603u, 604u, 605u}) EXPECT_TRUE(Shown(id)) << "bar " << id;

    // Switching writes the mode with its bar set at once, so a run that ends
    // without closing its frame leaves no classic set beside the tab mode.
    Command(korvel::ID_UI_TAB);
    CWinApp* app = AfxGetApp();
    // Tab mode is stored as 16 under "UIMode". The pane entries default to -1, which as UINT is
    // the largest value, so a missing entry fails both the 1 and the 0 expectations.
    EXPECT_EQ(app->GetProfileInt(CFrameWndEx::kStateSection, L"UIMode", 0), 16u);
    const CBasePane& tab = Frame()->GetTabToolBar();
    EXPECT_EQ(app->GetProfileInt(CFrameWndEx::kStateSection, CFrameWndEx::PaneStateEntry(&tab), -1), 1u);
    for (UINT id : {237u, 602u, 608u})
        EXPECT_EQ(app->GetProfileInt(CFrameWndEx::kStateSection, CFrameWndEx::PaneStateEntry(Frame()->GetToolBar(id)), -1),
                  id == 237 ? 1u : 0u)
            << "bar " << id;
}

TEST_F(FrameBarsTest, BarPaneCommandsEnterSelectModeAndFlipTheirBar)
{
    Command(korvel::ID_UI_CLASSIC);
    QApplication::processEvents();
    CRelayon* hub = gGetRelayon();
    // DoUpdate must report that a handler ran. The helper returns the check mark that the handler
    // set.
    auto checked = [this](UINT id) {
        CTestCmdUI state;
        state.m_nID = id;
        EXPECT_TRUE(state.DoUpdate(Frame(), TRUE)) << "command " << id;
        return state.m_nCheck;
    };
    const std::pair<UINT, UINT> panes[] = {{korvel::ID_PANE_ALIGNBAR, 393},
                                           {korvel::ID_PANE_EDITBAR, 607},
                                           {korvel::ID_PANE_DRAWBAR, 604},
                                           {korvel::ID_PANE_TRANSFORMBAR, 608}};
    for (const auto& [id, bar] : panes) {
        // Node edit with a running command: the bar command leaves both behind.
        hub->RunMainCmd(korvel::ID_MAIN_NODE);
        ASSERT_EQ(hub->RunAppCmd(CMeaDistCmd::kId, 0), 1);
        const bool before = Shown(bar);
        // Outside select mode the pane command shows no check, whatever the bar's visibility.
        EXPECT_EQ(checked(id), 0) << "command " << id << ": not checked outside select";
        Command(id);
        // The pane command ends the running command and switches the main command to select before
        // flipping its bar.
        EXPECT_EQ(hub->GetCurCmd(), nullptr) << "command " << id;
        ASSERT_NE(hub->GetCurMainCmd(), nullptr);
        EXPECT_EQ(hub->GetCurMainCmd()->GetID(), korvel::ID_MAIN_SELECT) << "command " << id;
        EXPECT_NE(Shown(bar), before) << "command " << id;
        // Once select mode is active, the check mark follows the bar's visibility: 1 when shown, 0
        // when hidden.
        EXPECT_EQ(checked(id), Shown(bar) ? 1 : 0) << "command " << id;
        Command(id);
        EXPECT_EQ(Shown(bar), before) << "command " << id;
        EXPECT_EQ(checked(id), before ? 1 : 0) << "command " << id;
    }
}

TEST_F(FrameBarsTest, PreviewHidesTheListedBarsAndLeavingRestoresTheUsersSet)
{
    // The nine bars the preview hides. Bar 393 is the one bar of kBarIDs not listed.
    const std::vector<UINT> listed = {602, 606, 237, 603, 607, 608, 604, 427, 605};
    for (UINT mode : {korvel::ID_UI_TAB, korvel::ID_UI_CLASSIC}) {
        Command(mode);
        QApplication::processEvents();
        // The user's own choice: the editing bar shown, the file bar hidden.
        if (mode == korvel::ID_UI_CLASSIC) {
            // In classic mode, the user's choice departs from the defaults: 607 shown and 606
            // hidden. The restore must return exactly these.
            Frame()->ShowPane(Frame()->GetToolBar(607), TRUE, FALSE, TRUE);
            Frame()->ShowPane(Frame()->GetToolBar(606), FALSE, FALSE, TRUE);
        }
        std::vector<bool> before;
        for (UINT id : CMainFrame::kBarIDs) before.push_back(Shown(id));
        const bool tabBar = Frame()->GetTabToolBar().IsVisible() != FALSE;

        Frame()->OnSetPreviewMode(TRUE);
        for (UINT id : listed) EXPECT_FALSE(Shown(id)) << "mode " << mode << ", bar " << id;
        // before.back() is taken as bar 393's state, which holds only while 393 is the last id in
        // kBarIDs.
        EXPECT_EQ(Shown(393), before.back()) << "mode " << mode << ": the alignment bar is left alone";
        // Entering the preview leaves the tab tool bar's visibility as it was.
        EXPECT_EQ(Frame()->GetTabToolBar().IsVisible() != FALSE, tabBar) << "mode " << mode;

        // Leaving the preview must restore every bar of kBarIDs to its state from before the
        // preview, in either mode.
        Frame()->OnSetPreviewMode(FALSE);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(Shown(CMainFrame::kBarIDs[i]), before[i]) << "mode " << mode << ", bar " << CMainFrame::kBarIDs[i];
    }
}

// File > Print Preview, then the preview's Close: every bar, of either mode and
// however the user showed it, is shown again exactly as before, the settings
// keep that, and so does the next run.
TEST_F(FrameBarsTest, LeavingThePreviewShowsExactlyTheBarsShownBefore)
{
    // One scenario per row: the UI mode to enter and the commands the user runs before opening the
    // preview.
    struct Row {
        const char* label;
        UINT mode;
        std::vector<UINT> commands;  // what the user chose before the preview
    };
    const Row rows[] = {
        {"tab mode, View > Tool Bar Panes > Alignment", korvel::ID_UI_TAB, {korvel::ID_PANE_ALIGNBAR}},
        {"tab mode, editing and drawing bars, view bar hidden", korvel::ID_UI_TAB,
         {korvel::ID_PANE_EDITBAR, korvel::ID_PANE_DRAWBAR, korvel::IDR_VIEWBAR_TAB}},
        {"classic mode, transform bar shown, alignment hidden", korvel::ID_UI_CLASSIC,
         {korvel::ID_PANE_TRANSFORMBAR, korvel::ID_PANE_ALIGNBAR}},
    };
    // The application object of the run at hand (each row starts a new run).
    const auto savedShown = [](const CBasePane* bar) {
        // A missing entry reads as the UINT form of -1, which is not 1, so an unwritten bar counts
        // as not shown.
        return AfxGetApp()->GetProfileInt(CFrameWndEx::kStateSection, CFrameWndEx::PaneStateEntry(bar), -1) == 1;
    };
    for (const Row& row : rows) {
        Command(row.mode);
        for (UINT id : row.commands) Command(id);
        QApplication::processEvents();
        std::vector<bool> before;
        for (UINT id : CMainFrame::kBarIDs) before.push_back(Shown(id));
        const bool tabBar = Frame()->GetTabToolBar().IsVisible() != FALSE;

        // The real preview path, including its Close action, is used rather than OnSetPreviewMode.
        Command(ID_FILE_PRINT_PREVIEW);
        CPreviewView* preview = AfxGetPreviewView();
        ASSERT_NE(preview, nullptr) << row.label;
        QAction* close = nullptr;
        // Matches the action text with ampersands removed, so "&Close" is found too. If several
        // match, the last one found is used.
        for (QAction* action : preview->GetWidget()->findChildren<QAction*>())
            if (action->text().remove('&') == "Close") close = action;
        ASSERT_NE(close, nullptr) << row.label;
        close->trigger();
        QApplication::processEvents();

        for (size_t i = 0; i < before.size(); ++i) {
            const UINT id = CMainFrame::kBarIDs[i];
            EXPECT_EQ(Shown(id), before[i]) << row.label << ", bar " << id;
            // Closing the preview must already have written each bar's state to the settings, not
            // only shown it.
            EXPECT_EQ(savedShown(Frame()->GetToolBar(id)), before[i]) << row.label << ": settings of bar " << id;
        }
        EXPECT_EQ(Frame()->GetTabToolBar().IsVisible() != FALSE, tabBar) << row.label;

        // The program's exit writes the same, and the next run shows it.
        Close();
        StartView();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(Shown(CMainFrame::kBarIDs[i]), before[i]) << row.label << ", next run, bar " << CMainFrame::kBarIDs[i];
        // The next row starts from the bars as a new user has them.
        Command(korvel::ID_UI_TAB);
        // Resets to tab mode with only bar 237 shown, so no row inherits the bars of the row
        // before.
        for (UINT id : CMainFrame::kBarIDs) Frame()->ShowPane(Frame()->GetToolBar(id), id == 237, FALSE, TRUE);
    }
}

// Every tool-bar button shows a picture of its command, not the lettered
// tile that stands in for a missing one (the tile's light blue fills most of
// the button; no picture uses that colour).
TEST_F(FrameBarsTest, ToolBarButtonsShowPicturesNotLetteredTiles)
{
    int pictures = 0;
    for (UINT barId : CMainFrame::kBarIDs) {
        CMFCToolBar* bar = Frame()->GetToolBar(barId);
        for (int i = 0; i < bar->GetCount(); ++i) {
            const UINT id = bar->GetItemID(i);
            if (id == 0) continue;
            QAction* action = bar->GetButtonAction(i);
            ASSERT_NE(action, nullptr) << "bar " << barId << ", button " << i;
            // Each icon is rendered at 32 by 32 and converted to ARGB32 so that pixel() returns
            // comparable ARGB values.
            const QImage image = action->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(32, 32)) << "bar " << barId << ", command " << id;
            int tile = 0, ink = 0;
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    const QRgb c = image.pixel(x, y);
                    // qRgb sets alpha to 255, so only fully opaque pixels of exactly that colour
                    // count as tile pixels.
                    tile += c == qRgb(220, 230, 245) ? 1 : 0;
                    ink += qAlpha(c) > 128 ? 1 : 0;
                }
            }
            // Under 100 tile pixels out of 1024 is about a tenth of the button, well short of most
            // of it.
            EXPECT_LT(tile, 100) << "bar " << barId << ", command " << id << " ("
                                 << action->toolTip().toStdString() << ") shows a lettered tile";
            // More than 20 pixels with alpha over 128 means the picture draws something visible.
            EXPECT_GT(ink, 20) << "bar " << barId << ", command " << id << ": the picture shows something";
            ++pictures;
        }
    }
    // Guards against bars with no buttons making the loop pass without checking any icon.
    EXPECT_GT(pictures, 50);
}

TEST_F(FrameBarsTest, ToolBarButtonsAreNamedCommandActions)
{
    for (UINT barId : CMainFrame::kBarIDs) {
        CMFCToolBar* bar = Frame()->GetToolBar(barId);
        // Each bar's widget must be a QToolBar so its action list can be checked for each button's
        // action.
        auto* toolBar = qobject_cast<QToolBar*>(bar->GetWidget());
        ASSERT_NE(toolBar, nullptr) << "bar " << barId;
        int buttons = 0;
        for (int i = 0; i < bar->GetCount(); ++i) {
            // Id 0 marks a separator, which has no action to check.
            if (bar->GetItemID(i) == 0) continue;
            ++buttons;
            QAction* action = bar->GetButtonAction(i);
            ASSERT_NE(action, nullptr) << "bar " << barId << ", button " << i;
            EXPECT_TRUE(toolBar->actions().contains(action)) << "bar " << barId << ", button " << i;
            EXPECT_FALSE(action->toolTip().isEmpty()) << "bar " << barId << ", button " << i;
            EXPECT_FALSE(action->icon().isNull()) << "bar " << barId << ", button " << i;
        }
        EXPECT_GT(buttons, 0) << "bar " << barId;
    }
    // The same command shares one action across bars; its name comes from the menu.
    QAction* zoomIn = Frame()->GetToolAction(korvel::ID_VIEW_ZOOM_IN);
    EXPECT_EQ(zoomIn->toolTip(), QStringLiteral("Zoom In"));
    // The action runs the command: the rulers switch flips.
    const BOOL rulers = m_global->m_bShowRulers;
    // Triggering the shared action must run the command; the change is read from the global rulers
    // flag.
    Frame()->GetToolAction(korvel::ID_VIEW_RULERS)->trigger();
    QApplication::processEvents();
    EXPECT_NE(m_global->m_bShowRulers, rulers);
}

TEST_F(FrameBarsTest, StatusBarGridButtonAndColourSelectorReachTheFrame)
{
    CQVStatusBar& status = Frame()->GetStatusBar();
    CWorkArea* area = CWorkArea::Instance();
    const BOOL grid = area->m_bGridOn;
    ASSERT_NE(status.GetGridButton(), nullptr);
    // The click must flip the work area's grid flag. The button's pushed state and its down look
    // must then match the new flag.
    status.GetGridButton()->click();
    EXPECT_NE(area->m_bGridOn, grid);
    EXPECT_EQ(status.IsGridPushed(), area->m_bGridOn);
    EXPECT_EQ(status.GetGridButton()->isDown(), area->m_bGridOn != FALSE);

    // Queues one colour as the dialog's answer. The second click finds the queue empty and acts as
    // a cancelled dialog.
    m_prompt.m_colours.push_back(RGB(10, 20, 30));
    ASSERT_NE(status.GetColourButton(), nullptr);
    status.GetColourButton()->click();
    EXPECT_EQ(status.GetSelectedColor(), RGB(10, 20, 30));
    EXPECT_EQ(gGetCurColor(), RGB(10, 20, 30)) << "WM_USER+2 reached the frame";
    status.GetColourButton()->click();
    // Two dialogs were shown, but only the first returned a colour.
    EXPECT_EQ(m_prompt.m_nColourDialogs, 2);
    EXPECT_EQ(status.GetSelectedColor(), RGB(10, 20, 30)) << "a cancelled dialog keeps the colour";
}

TEST_F(FrameBarsTest, PathsCommandHidesSelectedPathsOrSwitchesAllPaths)
{
    // A path group that counts the times the database draws it.
    struct CountedPath : CDbPathGroup {
        int draws = 0;
        void Draw(CDC*, int) override { ++draws; }
    };
    CDBase* db = CDBase::Instance();
    CRelayon* hub = gGetRelayon();
    auto update = [this] {
        CTestCmdUI state;
        state.m_nID = korvel::ID_VIEW_PATHS;
        state.DoUpdate(Frame(), TRUE);
        return state.m_bEnabled;
    };
    // Draws every unselected entity into a recording DC and reports whether this path's draw count
    // rose.
    auto drawn = [db](CountedPath* path) {
        RecordingDC dc;
        const int before = path->draws;
        db->DrawAllUnSel(&dc, 0, 0, 1);
        return path->draws > before;
    };
    // With no paths in the drawing, the update handler disables the command.
    EXPECT_FALSE(update()) << "no paths in the drawing";

    auto* first = new CountedPath;
    auto* second = new CountedPath;
    db->AddTail(first);
    db->AddTail(second);
    ASSERT_TRUE(update());
    const QAbstractButton* button = Frame()->GetStatusBar().GetPathsButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Paths Shown"));

    // Shown with one path selected: only that one hides.
    gGetSelector()->Add(first);
    Command(korvel::ID_VIEW_PATHS);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_EQ(gGetSelector()->GetSize(), 0);
    EXPECT_TRUE(db->GetDbPathVisible());
    EXPECT_FALSE(drawn(first));
    EXPECT_TRUE(drawn(second));

    // Nothing selected: all paths switch off, and on again.
    Command(korvel::ID_VIEW_PATHS);
    EXPECT_FALSE(db->GetDbPathVisible());
    EXPECT_FALSE(drawn(second));
    // The button text changes only through the update handler, so it is called before the text is
    // checked.
    update();
    EXPECT_EQ(button->text(), QStringLiteral("Paths Hidden"));
    gGetSelector()->Add(second);  // hidden paths: a selected one switches all back on
    Command(korvel::ID_VIEW_PATHS);
    EXPECT_TRUE(db->GetDbPathVisible());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_EQ(gGetSelector()->GetSize(), 0);
    EXPECT_TRUE(drawn(second));
    update();
    EXPECT_EQ(button->text(), QStringLiteral("Paths Shown"));

    // A drawing loaded with its paths hidden: the first switch shows them.
    db->SetDbPathVisible(FALSE);
    update();
    EXPECT_EQ(button->text(), QStringLiteral("Paths Hidden"));
    Command(korvel::ID_VIEW_PATHS);
    EXPECT_TRUE(db->GetDbPathVisible());

    // The update handler disables the command while node editing runs.
    hub->RunMainCmd(korvel::ID_MAIN_NODE);
    EXPECT_FALSE(update()) << "node editing";
}

TEST_F(FrameBarsTest, PathsUpdateEnablesTheStripButtonsExactlyWhileNoCommandRuns)
{
    CQvWndTab* tab = Frame()->GetLayerBar().GetTab();
    ASSERT_NE(tab, nullptr);
    auto update = [this] {
        CTestCmdUI state;
        state.m_nID = korvel::ID_VIEW_PATHS;
        state.DoUpdate(Frame(), TRUE);
    };
    CRelayon* hub = gGetRelayon();
    // The strip's buttons change only when the ID_VIEW_PATHS update handler runs, so each state is
    // followed by an update.
    ASSERT_EQ(hub->RunAppCmd(CMeaDistCmd::kId, 0), 1);
    update();
    EXPECT_FALSE(tab->AreButtonsEnabled()) << "a command runs";
    hub->CancelCurCmd();
    update();
    EXPECT_TRUE(tab->AreButtonsEnabled()) << "no command runs";
}

class RulerTest : public FrameBarsTest {
protected:
    void SetUp() override
    {
        FrameBarsTest::SetUp();
        // Shows the rulers and gives a scale of 2.7 and an origin of (13, -4), so ticks lie away
        // from the trivial positions of scale 1 and origin 0.
        Frame()->SendMessage(korvel::WM_KV_SHOW_RULERS);
        QApplication::processEvents();
        m_looker = gGetLooker();
        ASSERT_NE(m_looker, nullptr);
        m_looker->SetScale(2.7);
        m_looker->SetOrgPoint(13.0, -4.0);
    }
    // The view's pixel (along the ruler) of a strip pixel, through the widgets' own geometry.
    static int ViewPixelOf(const CQVRulerBar& ruler, double stripPixel)
    {
        QWidget* strip = ruler.GetStrip();
        QWidget* view = gGetView()->GetWidget();
        const int p = static_cast<int>(std::lround(stripPixel));
        const QPoint at = view->mapFromGlobal(strip->mapToGlobal(ruler.IsHorizontal() ? QPoint(p, 0) : QPoint(0, p)));
        return ruler.IsHorizontal() ? at.x() : at.y();
    }
    CLooker* m_looker = nullptr;
};

TEST_F(RulerTest, TicksLieOnTheViewPixelsOfTheirValuesInEveryUnit)
{
    // Units per millimetre, written out.
    const double unitsPerMm[4] = {1.0, 0.1, 1.0 / 25.4, 1.0 / 304.8};
    const char* names[4] = {"mm", "cm", "inch", "foot"};
    for (int unit = 0; unit < 4; ++unit) {
        m_global->m_nUnit = unit;
        // Feet are drawn at scale 0.05 instead of 2.7.
        m_looker->SetScale(unit == 3 ? 0.05 : 2.7);
        for (CQVRulerBar* ruler : {static_cast<CQVRulerBar*>(&Frame()->GetHorzRuler()),
                                   static_cast<CQVRulerBar*>(&Frame()->GetVertRuler())}) {
            const auto ticks = ruler->MajorTicks();
            ASSERT_GE(ticks.size(), 2u) << names[unit];
            for (const auto& tick : ticks) {
                // Converts the tick value back to millimetres. A 2-inch tick gives 2 / (1 / 25.4)
                // = 50.8 mm.
                const double mm = tick.value / unitsPerMm[unit];
                // Puts the value on the ruler's own axis and 0 on the other, so the looker's
                // conversion yields the expected pixel along the ruler.
                const double world[2] = {ruler->IsHorizontal() ? mm : 0.0, ruler->IsHorizontal() ? 0.0 : mm};
                double pixel[2] = {0, 0};
                m_looker->WorldtoScreen2D(world, pixel);
                const double expected = ruler->IsHorizontal() ? pixel[0] : pixel[1];
                EXPECT_NEAR(ViewPixelOf(*ruler, tick.pixel), expected, 1.0)
                    << names[unit] << (ruler->IsHorizontal() ? " horizontal" : " vertical") << " tick " << tick.value;
            }
            // The first two major ticks must be at least 60 pixels apart. The 1e-9 allows for
            // floating-point rounding.
            const double gap = ticks[1].pixel - ticks[0].pixel;
            EXPECT_GE(std::abs(gap), 60.0 - 1e-9) << names[unit];
        }
    }
}

TEST_F(RulerTest, StripsRepaintWhenTheViewAloneIsResized)
{
    // A bar docked beside the view narrows it without touching the rulers'
    // strips; the scale moves with the view's centre, so the strips repaint.
    struct PaintCounter : QObject {
        int paints = 0;
        // Counts paint events. Returning false lets each paint go through as usual.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    };
    QWidget* view = gGetView()->GetWidget();
    QWidget* horz = Frame()->GetHorzRuler().GetStrip();
    QWidget* vert = Frame()->GetVertRuler().GetStrip();
    // Layouts and repaints already asked for run first, so that only the resize's count.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintCounter horzPaints, vertPaints;
    horz->installEventFilter(&horzPaints);
    vert->installEventFilter(&vertPaints);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(horzPaints.paints + vertPaints.paints, 0) << "the strips were still repainting before the resize";
    const QSize stripSizes[2] = {horz->size(), vert->size()};
    // Only the view is resized, 40 pixels narrower and 30 lower. The strip size check below shows
    // the strips were not resized, yet they must repaint within ten seconds.
    view->setFixedSize(view->width() - 40, view->height() - 30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return horzPaints.paints > 0 && vertPaints.paints > 0; }, 10000));
    EXPECT_EQ(horz->size(), stripSizes[0]);
    EXPECT_GT(horzPaints.paints, 0);
    EXPECT_GT(vertPaints.paints, 0);
    horz->removeEventFilter(&horzPaints);
    vert->removeEventFilter(&vertPaints);
}

TEST_F(RulerTest, GuideLineDraggedFromEachRulerLandsAtTheDropPoint)
{
    CDBase* db = CDBase::Instance();
    CActionManager* undo = CActionManager::Instance();
    QWidget* view = gGetView()->GetWidget();
    // The drop point is given in view coordinates and is mapped into the strip for the release, so
    // a single point tests both rulers.
    const QPoint drop(230, 170);
    for (CQVRulerBar* ruler : {static_cast<CQVRulerBar*>(&Frame()->GetHorzRuler()),
                               static_cast<CQVRulerBar*>(&Frame()->GetVertRuler())}) {
        const char* label = ruler->IsHorizontal() ? "horizontal" : "vertical";
        QWidget* strip = ruler->GetStrip();
        const int entities = db->GetCount();
        const int steps = undo->GetUndoCount();
        // Pressing inside the strip and releasing over the view is the drag that creates a guide
        // line.
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, strip->mapFromGlobal(view->mapToGlobal(drop)));
        // Each drag adds exactly one entity and one undo step. The new line is the database's tail
        // entity.
        ASSERT_EQ(db->GetCount(), entities + 1) << label;
        EXPECT_EQ(undo->GetUndoCount(), steps + 1) << label;
        auto* line = dynamic_cast<CDbAidLine*>(db->GetEntities().GetTail());
        ASSERT_NE(line, nullptr) << label;
        double world[2] = {0, 0};
        // Converts the drop point to world coordinates. A horizontal line takes the world y and a
        // vertical line takes the world x.
        m_looker->ScreentoWorld2D(CPoint(drop.x(), drop.y()), world);
        EXPECT_EQ(line->GetOrientation(), ruler->IsHorizontal() ? CDbAidLine::kHorizontal : CDbAidLine::kVertical);
        EXPECT_DOUBLE_EQ(line->GetPosition(), ruler->IsHorizontal() ? world[1] : world[0]) << label;
    }
    // While a command runs the drop is ignored.
    CRelayon* hub = gGetRelayon();
    // With a measure-distance command running, the same drag must add no entity. Cancelling the
    // command afterwards leaves no command running when the test ends.
    ASSERT_EQ(hub->RunAppCmd(CMeaDistCmd::kId, 0), 1);
    const int entities = db->GetCount();
    QWidget* strip = Frame()->GetHorzRuler().GetStrip();
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, strip->mapFromGlobal(view->mapToGlobal(drop)));
    EXPECT_EQ(db->GetCount(), entities);
    hub->CancelCurCmd();
}

}  // namespace
