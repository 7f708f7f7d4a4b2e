// The settings sheet (32837) with its guide-line, grid and system pages, run
// in-process with the dialogs answered by the scripted prompt.
#include "AppFixture.h"

#include "app/DlgSystemSet.h"
#include "app/GridSetDlg.h"
#include "app/KorvelIds.h"
#include "app/MainFrame.h"
#include "app/SettingsSheet.h"
#include "app/SystemSetDlg.h"
#include "framework/db/DbAidLine.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/QVGlobal.h"
#include "framework/panora/DesignCentral.h"
#include "framework/looker/WorkArea.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "platform/ui/Resources.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

using namespace korvel_test;

namespace {

constexpr int kGuidePage = 1, kGridPage = 2, kSystemPage = 3;

// Sends WM_COMMAND the way a control does: the low word of wParam holds the control id, the high
// word holds the notification code, and lParam holds the control's window handle. GetDlgItem(id)
// must find a control, because its result is used without a check.
void Notify(CDialog& dialog, UINT id, UINT code)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
}

// For a check box or radio button, sets the check state first and then sends BN_CLICKED, so a
// handler that reads the state sees the value after the click. Push buttons, and ids that are not
// a CButton, get only the notification.
void Click(CDialog& dialog, UINT id)
{
    if (auto* button = dynamic_cast<CButton*>(dialog.GetDlgItem(id)); button != nullptr &&
                                                                       button->GetButtonStyle() != BS_PUSHBUTTON)
        button->SetCheck(button->GetButtonStyle() == BS_AUTOCHECKBOX && button->GetCheck() ? BST_UNCHECKED : BST_CHECKED);
    Notify(dialog, id, BN_CLICKED);
}

class SettingsSheetTest : public AppTest {
protected:
    void SetUp() override
    {
        // Start() brings up the whole program in-process. An ASSERT in SetUp ends the test before
        // the body runs if start-up fails.
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        // The settings object that the pages read and write. The tests set its fields before
        // opening the sheet and check them after it closes.
        m_global = gGetQVGlobal();
        ASSERT_NE(m_global, nullptr);
    }

    // Opens the sheet through its command; each step runs on the sheet's page
    // and then presses the button (the next step follows when the sheet stays open).
    template <class Page>
    void RunSheet(int pageIndex, std::vector<std::pair<int, std::function<void(Page&)>>> steps)
    {
        // Each step becomes one scripted answer, and the answers are used in order by the dialogs
        // the prompt is asked to show.
        for (auto& [button, step] : steps) {
            // pageIndex and the std::function are copied into the answer, so it does not depend on
            // the loop's binding into steps.
            m_prompt.m_dialogAnswers.push_back({button, [pageIndex, step](CDialog& dialog) {
                                                    auto& sheet = dynamic_cast<CQvPropertySheet&>(dialog);
                                                    // The cast gives null when the page at that index is
                                                    // not of type Page. The ASSERT then ends only this
                                                    // answer's lambda, with a failure, before the null
                                                    // is used.
                                                    auto* page = dynamic_cast<Page*>(sheet.GetPage(pageIndex));
                                                    ASSERT_NE(page, nullptr);
                                                    // An empty step only presses the button.
                                                    if (step) step(*page);
                                                }});
        }
        // The dialog count lets the test expect exactly one new dialog, the sheet. If the command
        // opened nothing, the count is unchanged and the expectation fails.
        const size_t before = m_prompt.m_dialogs.size();
        // The command goes through the view's handlers as a menu pick would. The checks after each
        // RunSheet rely on the sheet having closed by the time this returns.
        View()->SendMessage(WM_COMMAND, korvel::ID_SYSTEM_SET, 0);
        EXPECT_EQ(m_prompt.m_dialogs.size(), before + 1);
        // Drops answers the sheet did not use, so they cannot answer a dialog opened by a later
        // RunSheet.
        m_prompt.m_dialogAnswers.clear();
    }
    // The last message shown since the mark, or empty.
    std::wstring MessageSince(size_t mark) const
    {
        // Only the newest message is returned, so when two messages arrive after the mark, the
        // caller sees the second one.
        return m_prompt.m_messages.size() > mark ? m_prompt.m_messages.back().GetString() : std::wstring();
    }
    static std::wstring Text(UINT id) { return AfxLoadString(id).GetString(); }
    // Walks every entity in the database and counts the guide lines whose orientation matches.
    // Other entity types fail the dynamic_cast and are skipped.
    static int AidLines(int orientation)
    {
        int n = 0;
        for (CDbEntity* e : CDBase::Instance()->GetEntities())
            if (auto* line = dynamic_cast<CDbAidLine*>(e); line != nullptr && line->GetOrientation() == orientation) ++n;
        return n;
    }

    CQVGlobal* m_global = nullptr;
};

TEST_F(SettingsSheetTest, SheetHoldsTheFourPagesAndOpensOnTheAboutPage)
{
    // The page layout is checked on the sheet handed to the callback.
    korvel::RunSettingsSheet([](CQvPropertySheet& sheet) {
        ASSERT_EQ(sheet.GetPageCount(), 4);
        EXPECT_EQ(sheet.GetPage(0)->GetTemplateID(), 111u);
        EXPECT_EQ(sheet.GetPage(kGuidePage)->GetTemplateID(), 495u);
        EXPECT_EQ(sheet.GetPage(kGridPage)->GetTemplateID(), 247u);
        EXPECT_EQ(sheet.GetPage(kSystemPage)->GetTemplateID(), 334u);
        EXPECT_EQ(std::wstring(sheet.GetPage(kSystemPage)->GetTitle().GetString()), Text(korvel::IDS_PAGE_SYSTEM));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
    });
    // The sheet shows one page at a time: the chosen one.
    m_prompt.m_dialogAnswers.push_back({IDCANCEL, [](CDialog& dialog) {
                                            auto& sheet = dynamic_cast<CQvPropertySheet&>(dialog);
                                            // Light switches the sheet to the grid page.
                                            // isVisibleTo compares each page with the sheet's own
                                            // widget, so the result does not depend on whether the
                                            // sheet is on screen.
                                            sheet.Light(kGridPage);
                                            for (int i = 0; i < sheet.GetPageCount(); ++i)
                                                EXPECT_EQ(sheet.GetPage(i)->GetWidget()->isVisibleTo(sheet.GetWidget()),
                                                          i == kGridPage) << "page " << i;
                                        }});
    // The answer above presses IDCANCEL, so nothing is written.
    View()->SendMessage(WM_COMMAND, korvel::ID_SYSTEM_SET, 0);
}

TEST_F(SettingsSheetTest, SystemPageValidatesWhatMoved)
{
    // The four texts are typed into the system page. message is the string expected as the last
    // message shown, and 0 means the values are accepted and written.
    struct Row {
        const char* label;
        float stored;          // settings precision before
        const wchar_t* precision;
        const wchar_t* angle;
        const wchar_t* medial;
        const wchar_t* interval;
        UINT message;          // 0: accepted
    };
    // The rows sit on both sides of each bound. Precision 0.0005 and 0.5001 are refused and 0.5 is
    // taken. Angle 119.99 is refused and 180 is taken. Medial 4 and 61 are refused, and 5 and 60
    // are taken. An empty interval is refused. The row that stores 0.0005 expects a typed 0.0009,
    // also below the lower bound, to be taken, so the precision check depends on the stored value
    // and not only on the typed text.
    const Row rows[] = {
        {"precision 0.0005", 0.01f, L"0.0005", L"170", L"30", L"10", korvel::IDS_SYSTEM_BAD_PRECISION},
        {"precision 0.5", 0.01f, L"0.5", L"170", L"30", L"10", 0},
        {"precision 0.5001", 0.01f, L"0.5001", L"170", L"30", L"10", korvel::IDS_SYSTEM_BAD_PRECISION},
        {"unmoved precision outside the range", 0.0005f, L"0.0009", L"170", L"30", L"10", 0},
        {"angle 119.99", 0.01f, L"0.01", L"119.99", L"30", L"10", korvel::IDS_SYSTEM_BAD_ANGLE},
        {"angle 180", 0.01f, L"0.01", L"180", L"30", L"10", 0},
        {"medial 4", 0.01f, L"0.01", L"170", L"4", L"10", korvel::IDS_SYSTEM_BAD_MEDIAL},
        {"medial 5", 0.01f, L"0.01", L"170", L"5", L"10", 0},
        {"medial 60", 0.01f, L"0.01", L"170", L"60", L"10", 0},
        {"medial 61", 0.01f, L"0.01", L"170", L"61", L"10", korvel::IDS_SYSTEM_BAD_MEDIAL},
        {"no interval", 0.01f, L"0.01", L"170", L"30", L"", korvel::IDS_SYSTEM_NO_INTERVAL},
    };
    for (const Row& row : rows) {
        // The stored values are reset for every row, so a value written by an accepted row never
        // becomes the before-value of the next row.
        m_global->m_fPrecision = row.stored;
        m_global->m_fDiscAngle = 170.0f;
        m_global->m_nMedialAngle = 30;
        // Messages from earlier rows are before the mark and are ignored.
        const size_t mark = m_prompt.m_messages.size();
        RunSheet<CDlgSystemSet>(kSystemPage, {{IDOK, [&row](CDlgSystemSet& page) {
                                                                          page.m_editPrecision.SetWindowText(row.precision);
                                                                          page.m_editAngle.SetWindowText(row.angle);
                                                                          page.SetDlgItemText(CDlgSystemSet::kMedial, row.medial);
                                                                          page.m_comboInterval.SetWindowText(row.interval);
                                                                      }}});
        if (row.message == 0) {
            EXPECT_EQ(MessageSince(mark), L"") << row.label;
            // The typed text is parsed and compared within 1e-7 because the setting is a float.
            // For example, "0.5" must leave about 0.5f.
            EXPECT_NEAR(m_global->m_fPrecision, std::wcstod(row.precision, nullptr), 1e-7) << row.label;
            EXPECT_EQ(m_global->m_nMedialAngle, std::wcstol(row.medial, nullptr, 10)) << row.label;
        } else {
            EXPECT_EQ(MessageSince(mark), Text(row.message)) << row.label;
            // A refused row writes nothing from the page: precision keeps the row's stored value
            // and the medial angle stays 30.
            EXPECT_FLOAT_EQ(m_global->m_fPrecision, row.stored) << row.label << ": nothing written";
            EXPECT_EQ(m_global->m_nMedialAngle, 30) << row.label;
        }
    }
}

TEST_F(SettingsSheetTest, SchemesAndHandPickedColours)
{
    // The complement flips each 8-bit channel. For example, 0xEB, 0xE6 and 0xE3 become
    // 0xFF-0xEB=0x14, 0x19 and 0x1C, giving 0x14191C. That is why each scheme's drawing colour
    // below is its background's complement.
    EXPECT_EQ(ComplementColour(0xFFFFFF), 0x000000u);
    EXPECT_EQ(ComplementColour(0xEBE6E3), 0x14191Cu);
    struct Row {
        const char* label;
        int scheme;
        COLORREF background, frame, drawing;
    };
    // Each row pairs a scheme index with the three colours it must write. The rows end on scheme
    // 0, which the hand-picked part below relies on as the stored scheme.
    const Row rows[] = {{"black", 4, 0x000000, 0xD2D2D2, 0xFFFFFF},
                        {"light blue", 3, 0xEBE6E3, 0xAAAAAA, 0x14191C},
                        {"white", 0, 0xFFFFFF, 0xDCDCDC, 0x000000}};
    for (const Row& row : rows) {
        RunSheet<CDlgSystemSet>(kSystemPage, {{IDOK, [&row](CDlgSystemSet& page) {
                                                   page.m_comboScheme.SetCurSel(row.scheme);
                                                   // SetCurSel raises no notification, so CBN_SELCHANGE
                                                   // is sent by hand to run the page's scheme handler.
                                                   Notify(page, CDlgSystemSet::kScheme, CBN_SELCHANGE);
                                               }}});
        EXPECT_EQ(m_global->m_crBackground, row.background) << row.label;
        EXPECT_EQ(m_global->m_crWorkFrame, row.frame) << row.label;
        EXPECT_EQ(m_global->m_crDrawing, row.drawing) << row.label;
        EXPECT_EQ(m_global->m_nColorScheme, row.scheme) << row.label;
        // The status bar's selected colour must follow the drawing colour the scheme wrote.
        EXPECT_EQ(Frame()->GetStatusBar().GetSelectedColor(), row.drawing) << row.label;
    }
    // A colour picked by hand makes the scheme custom; picking the stored pair does not.
    RunSheet<CDlgSystemSet>(kSystemPage, {{IDOK, [](CDlgSystemSet& page) {
                                               // 0xFFFFFF is the background that scheme 0 already
                                               // stored, so the combo stays on 0. RGB(10, 20, 30)
                                               // matches no stored pair, so it moves to
                                               // kCustomScheme, and OK writes that scheme.
                                               page.m_btnBackground.ChooseColor(0xFFFFFF);
                                               EXPECT_EQ(page.m_comboScheme.GetCurSel(), 0) << "stored colours";
                                               page.m_btnBackground.ChooseColor(RGB(10, 20, 30));
                                               EXPECT_EQ(page.m_comboScheme.GetCurSel(), kCustomScheme);
                                           }}});
    EXPECT_EQ(m_global->m_crBackground, RGB(10, 20, 30));
    EXPECT_EQ(m_global->m_nColorScheme, kCustomScheme);
}

TEST_F(SettingsSheetTest, IntervalKeepsDigitsOnly)
{
    // The sheet is cancelled, so only the combo's own key filtering is exercised and nothing is
    // written.
    RunSheet<CDlgSystemSet>(kSystemPage, {{IDCANCEL, [](CDlgSystemSet& page) {
                                               auto* combo = qobject_cast<QComboBox*>(page.m_comboInterval.GetWidget());
                                               ASSERT_NE(combo, nullptr);
                                               QLineEdit* line = combo->lineEdit();
                                               struct Row {
                                                   const char* typed;
                                                   const char* shown;
                                               };
                                               // A leading 0 is refused ("0" shows as empty).
                                               // Letters, '-' and '.' are dropped ("4-5" becomes
                                               // "45"). The cursor stays at the end after each
                                               // filtered key.
                                               for (const Row& row : {Row{"0", ""}, Row{"1a", "1"}, Row{"10", "10"},
                                                                      Row{"4-5", "45"}, Row{"2.", "2"}}) {
                                                   // Each row starts from an empty line so that its
                                                   // typed text is filtered on its own.
                                                   line->clear();
                                                   QTest::keyClicks(line, row.typed);
                                                   EXPECT_EQ(line->text().toStdString(), row.shown) << row.typed;
                                                   EXPECT_EQ(line->cursorPosition(), line->text().size()) << row.typed;
                                               }
                                           }}});
}

TEST_F(SettingsSheetTest, RestoreDefaultsAndTheAutosaveTimer)
{
    // Autosave on and a non-default background make the effect of the defaults button visible.
    m_global->m_bAutoSave = TRUE;
    m_global->m_crBackground = 0x123456;
    RunSheet<CDlgSystemSet>(kSystemPage, {{IDOK, [this](CDlgSystemSet& page) {
                                               Click(page, CDlgSystemSet::kDefaults);
                                               // The colours reach the settings at once.
                                               EXPECT_EQ(m_global->m_crBackground, 0xFFFFFFu);
                                               CString text;
                                               page.m_comboInterval.GetWindowText(text);
                                               // Defaults also refills the page's combos, here an
                                               // interval of 30 and a snap of 5. These reach the
                                               // settings only when OK is pressed.
                                               EXPECT_EQ(std::wstring(text.GetString()), L"30");
                                               page.m_comboSnap.GetWindowText(text);
                                               EXPECT_EQ(std::wstring(text.GetString()), L"5");
                                           }}});
    EXPECT_FLOAT_EQ(m_global->m_fPrecision, 0.005f);
    EXPECT_FLOAT_EQ(m_global->m_fDiscAngle, 176.0f);
    EXPECT_EQ(m_global->m_nMedialAngle, 20);
    EXPECT_EQ(m_global->m_nSnapPixels, 5);
    EXPECT_EQ(m_global->m_crWorkFrame, 0xDCDCDCu);
    EXPECT_EQ(m_global->m_nSchemeFlag, 10);
    // The timer period is the interval in minutes times 60000 ms: 30 minutes gives 1800000 ms.
    EXPECT_EQ(Frame()->GetTimerPeriod(korvel::kTimerAutoSave), 30u * 60000u);

    struct Row {
        const char* label;
        bool autosave;
        const wchar_t* interval;
        UINT period;
    };
    // 45 minutes gives 2700000 ms. Autosave off expects a period of 0. A huge interval is cut down
    // to kMaxIntervalMinutes before it is turned into milliseconds.
    const Row rows[] = {{"45 minutes", true, L"45", 45u * 60000u},
                        {"autosave off", false, L"45", 0},
                        {"too long for the timer", true, L"99999999",
                         static_cast<UINT>(CDlgSystemSet::kMaxIntervalMinutes) * 60000u}};
    for (const Row& row : rows) {
        RunSheet<CDlgSystemSet>(kSystemPage, {{IDOK, [&row](CDlgSystemSet& page) {
                                                   page.CheckDlgButton(CDlgSystemSet::kAutoSave, row.autosave);
                                                   page.m_comboInterval.SetWindowText(row.interval);
                                               }}});
        EXPECT_EQ(Frame()->GetTimerPeriod(korvel::kTimerAutoSave), row.period) << row.label;
        // The product is formed in long long so the check itself cannot overflow. The stored
        // minutes must fit a signed 32-bit millisecond count, 2147483647, which allows at most
        // 35791 whole minutes.
        EXPECT_LE(static_cast<long long>(m_global->m_nAutoSaveMinutes) * 60000, 0x7FFFFFFFLL) << row.label;
    }
}

TEST_F(SettingsSheetTest, UnitButtonsWriteAtOnceAndCancelKeepsThem)
{
    m_global->m_nUnit = kUnitMillimetre;
    RunSheet<CDlgSystemSet>(kSystemPage, {{IDCANCEL, [this](CDlgSystemSet& page) {
                                               // The unit is written as soon as the button is
                                               // clicked, and the settings keep the unit that was
                                               // set before it.
                                               Click(page, CDlgSystemSet::kUnitInch);
                                               EXPECT_EQ(m_global->m_nUnit, kUnitInch);
                                               EXPECT_EQ(m_global->GetUnitBefore(), kUnitMillimetre);
                                               // The precision edit shows the stored 0.01 mm in inches.
                                               EXPECT_NEAR(page.m_editPrecision.GetShown(), 0.01 / 25.4, 1e-9);
                                           }}});
    // Cancel does not undo a unit written by the button.
    EXPECT_EQ(m_global->m_nUnit, kUnitInch);
}

// A design-centre page that counts the unit changes the view passes on
// (the view's WM_USER+16 handler tells the pane's pages).
class UnitListener : public CWnd {
public:
    // Counts each WM_DC_UNIT_CHANGED the pane passes on. The parameters are ignored.
    LRESULT OnUnitChanged(WPARAM, LPARAM)
    {
        ++m_nChanges;
        return 0;
    }
    int m_nChanges = 0;

protected:
    DECLARE_MESSAGE_MAP()
};
// Routes the unit-change message to the counter.
BEGIN_MESSAGE_MAP(UnitListener, CWnd)
    ON_MESSAGE(WM_DC_UNIT_CHANGED, &UnitListener::OnUnitChanged)
END_MESSAGE_MAP()

TEST_F(SettingsSheetTest, UnitChangeReachesTheViewOnlyWhenTheUnitChanged)
{
    CDesignCentral* pane = gGetPaneDCenter();
    ASSERT_NE(pane, nullptr);
    UnitListener listener;
    // The listener is a child of the design-centre pane. Registering it as a command page lets the
    // pane pass it the view's unit notice.
    ASSERT_TRUE(listener.Create(nullptr, L"", WS_CHILD, RECT{0, 0, 10, 10}, pane, 0xE7));
    pane->AddCommandPage(&listener);
    struct Row {
        const char* label;
        UINT button;  // 0: none pressed
        int changes;
    };
    // Starts from millimetres, so the first two rows keep the unit unchanged.
    m_global->m_nUnit = kUnitMillimetre;
    // The rows run in order and share the stored unit, so the centimetre row must come last. A
    // second click on the current unit sends no notice.
    for (const Row& row : {Row{"same unit", 0, 0}, Row{"mm pressed again", CDlgSystemSet::kUnitMm, 0},
                           Row{"to cm", CDlgSystemSet::kUnitCm, 1}}) {
        const int before = listener.m_nChanges;
        RunSheet<CDlgSystemSet>(kSystemPage, {{IDOK, [&row](CDlgSystemSet& page) {
                                                   if (row.button != 0) Click(page, row.button);
                                               }}});
        EXPECT_EQ(listener.m_nChanges - before, row.changes) << row.label;
    }
    EXPECT_EQ(m_global->m_nUnit, kUnitCentimetre);
    // Unregisters the listener before it goes out of scope, and restores millimetres for the tests
    // that follow.
    pane->RemoveCommandAllPage();
    m_global->m_nUnit = kUnitMillimetre;
}

TEST_F(SettingsSheetTest, GuideLinesCancelLeavesDatabaseAndHistoryAsBefore)
{
    CActionManager* manager = CActionManager::Instance();
    // The undo count before the sheet is the baseline for both runs.
    const int undoBefore = manager->GetUndoCount();
    // Adds lines at 10 and 20 through the page. Each Add puts a line in the drawing immediately,
    // before the sheet closes.
    auto addTwo = [](CSystemSetDlg& page) {
        for (const wchar_t* pos : {L"10", L"20"}) {
            page.m_editPos.SetWindowText(pos);
            Click(page, CSystemSetDlg::kAdd);
        }
        EXPECT_EQ(page.m_list.GetCount(), 2);
        EXPECT_EQ(AidLines(0), 2) << "the lines are in the drawing at once";
    };
    // Cancel takes both lines back out and leaves the undo count as it was, with nothing to redo.
    RunSheet<CSystemSetDlg>(kGuidePage, {{IDCANCEL, addTwo}});
    EXPECT_EQ(AidLines(0), 0);
    EXPECT_EQ(manager->GetUndoCount(), undoBefore);
    EXPECT_EQ(manager->GetRedoCount(), 0) << "nothing to redo";

    // OK keeps both lines as two undo steps, one per line, so each undo below removes one.
    RunSheet<CSystemSetDlg>(kGuidePage, {{IDOK, addTwo}});
    EXPECT_EQ(AidLines(0), 2);
    EXPECT_EQ(manager->GetUndoCount(), undoBefore + 2);
    View()->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(AidLines(0), 1);
    View()->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(AidLines(0), 0);
}

TEST_F(SettingsSheetTest, GuideLinesListModifyAndClear)
{
    // Three vertical lines at 25.4, 50.8 and 76.2 mm go straight into the database. With the unit
    // set to inches, they are listed as 1.000, 2.000 and 3.000.
    CDBase::Instance()->AddTail(new CDbAidLine(25.4, CDbAidLine::kVertical));
    CDBase::Instance()->AddTail(new CDbAidLine(50.8, CDbAidLine::kVertical));
    CDBase::Instance()->AddTail(new CDbAidLine(76.2, CDbAidLine::kVertical));
    m_global->m_nUnit = kUnitInch;
    CActionManager* manager = CActionManager::Instance();
    RunSheet<CSystemSetDlg>(kGuidePage, {{IDOK, [manager](CSystemSetDlg& page) {
                                              // The page opens on the horizontal list, which is
                                              // empty here.
                                              EXPECT_EQ(page.m_list.GetCount(), 0) << "no horizontal lines";
                                              const int before = manager->GetUndoCount();
                                              Click(page, CSystemSetDlg::kClear);
                                              EXPECT_EQ(manager->GetUndoCount(), before) << "clear of an empty set";
                                              // Switches the list to the vertical lines.
                                              Click(page, CSystemSetDlg::kVertical);
                                              ASSERT_EQ(page.m_list.GetCount(), 3);
                                              EXPECT_EQ(std::wstring(page.m_list.GetText(0).GetString()), L"1.000");
                                              page.m_list.SetCurSel(1);
                                              // Selecting row 1 loads its position in inches: 50.8
                                              // / 25.4 = 2.0.
                                              Notify(page, CSystemSetDlg::kList, LBN_SELCHANGE);
                                              EXPECT_NEAR(page.m_dPos, 2.0, 1e-9);
                                              page.m_editPos.SetWindowText(L"5");
                                              // Modify replaces the selected line in place,
                                              // keeping the row count and the selection. 5 inches
                                              // is stored as 5 * 25.4 = 127 mm.
                                              Click(page, CSystemSetDlg::kModify);
                                              ASSERT_EQ(page.m_list.GetCount(), 3);
                                              EXPECT_EQ(std::wstring(page.m_list.GetText(1).GetString()), L"5.000");
                                              EXPECT_EQ(page.m_list.GetCurSel(), 1);
                                              EXPECT_NEAR(page.GetSet(1).GetLinePos(1), 5 * 25.4, 1e-9);
                                              Click(page, CSystemSetDlg::kClear);
                                              EXPECT_EQ(page.m_list.GetCount(), 0);
                                          }}});
    // Clear followed by OK leaves no vertical lines in the drawing.
    EXPECT_EQ(AidLines(1), 0);
    // Modify and delete without a selection only tell the user.
    const size_t mark = m_prompt.m_messages.size();
    RunSheet<CSystemSetDlg>(kGuidePage, {{IDCANCEL, [](CSystemSetDlg& page) {
                                              Click(page, CSystemSetDlg::kModify);
                                              Click(page, CSystemSetDlg::kDelete);
                                          }}});
    // Exactly one message each, and the last one asks the user to select a line.
    ASSERT_EQ(m_prompt.m_messages.size(), mark + 2);
    EXPECT_EQ(MessageSince(mark), Text(korvel::IDS_GUIDE_SELECT_ONE));
}

TEST_F(SettingsSheetTest, GridPageChecksTheChosenType)
{
    struct Row {
        const char* label;
        int type;
        const wchar_t *dx, *dy, *angle, *ring;
        UINT message;
    };
    // dx and dy must be above 1.0: 1.0 is refused and 1.0001 is taken. Angles 0 and 360 are
    // refused, and 1 and 359 are taken. A ring of 1.0 is refused. Type 0 picks the rectangular
    // radio button and type 1 the radial one.
    const Row rows[] = {
        {"dx 1.0", 0, L"1.0", L"10", L"10", L"10", korvel::IDS_GRID_BAD_DX},
        {"dx 1.0001", 0, L"1.0001", L"10", L"10", L"10", 0},
        {"dy 1.0", 0, L"10", L"1.0", L"10", L"10", korvel::IDS_GRID_BAD_DY},
        {"angle 0", 1, L"10", L"10", L"0", L"10", korvel::IDS_GRID_BAD_ANGLE},
        {"angle 360", 1, L"10", L"10", L"360", L"10", korvel::IDS_GRID_BAD_ANGLE},
        {"angle 1", 1, L"10", L"10", L"1", L"10", 0},
        {"angle 359", 1, L"10", L"10", L"359", L"10", 0},
        {"ring 1.0", 1, L"10", L"10", L"10", L"1.0", korvel::IDS_GRID_BAD_RING},
    };
    for (const Row& row : rows) {
        const size_t mark = m_prompt.m_messages.size();
        RunSheet<CGridSetDlg>(kGridPage, {{IDOK, [&row](CGridSetDlg& page) {
                                               // The grid type is chosen before the values are
                                               // typed, so the page checks the fields of that type.
                                               Click(page, row.type == 0 ? CGridSetDlg::kRectangular : CGridSetDlg::kRadial);
                                               page.m_editDx.SetWindowText(row.dx);
                                               page.m_editDy.SetWindowText(row.dy);
                                               page.SetDlgItemText(CGridSetDlg::kAngle, row.angle);
                                               page.m_editRing.SetWindowText(row.ring);
                                           }}});
        EXPECT_EQ(MessageSince(mark), row.message == 0 ? std::wstring() : Text(row.message)) << row.label;
        if (row.message == 0) {
            // The grid type is written only when the page is accepted.
            EXPECT_EQ(CWorkArea::Instance()->m_nGridType, row.type) << row.label;
        }
    }
    // The last accepted radial row is "angle 359". The refused "ring 1.0" row after it did not
    // overwrite that value.
    EXPECT_DOUBLE_EQ(CWorkArea::Instance()->GetSpaceAngle(), 359.0);

    // Radial leaves bad rectangular values unchecked and unwritten.
    CWorkArea::Instance()->SetSpaceDx(7.0);
    const size_t mark = m_prompt.m_messages.size();
    RunSheet<CGridSetDlg>(kGridPage, {{IDOK, [](CGridSetDlg& page) {
                                           page.m_editDx.SetWindowText(L"0.5");
                                           Click(page, CGridSetDlg::kRadial);
                                           EXPECT_FALSE(page.m_editDx.IsWindowEnabled());
                                           page.SetDlgItemText(CGridSetDlg::kAngle, L"30");
                                           page.m_editRing.SetWindowText(L"12");
                                           Click(page, CGridSetDlg::kShow);
                                       }}});
    EXPECT_EQ(MessageSince(mark), L"");
    EXPECT_DOUBLE_EQ(CWorkArea::Instance()->GetSpaceDx(), 7.0);
    EXPECT_DOUBLE_EQ(CWorkArea::Instance()->GetRadSpace(), 12.0);
    EXPECT_EQ(CWorkArea::Instance()->m_nGridType, CWorkArea::kGridRadial);
}

// The grid page's "show grid" and the status bar's grid button are one switch:
// after the sheet the button is down exactly while the grid is shown.
TEST_F(SettingsSheetTest, GridPageShowGridMovesTheStatusBarsGridButton)
{
    CQVStatusBar& bar = Frame()->GetStatusBar();
    ASSERT_NE(bar.GetGridButton(), nullptr);
    for (const bool show : {true, false, true}) {
        SCOPED_TRACE(show ? "shown" : "hidden");
        RunSheet<CGridSetDlg>(kGridPage, {{IDOK, [show](CGridSetDlg& page) {
                                               // Clicks only when the box differs from the wanted
                                               // state, so each pass leaves it at show. The
                                               // sequence true, false, true checks both directions.
                                               if (page.IsDlgButtonChecked(CGridSetDlg::kShow) != (show ? 1u : 0u))
                                                   Click(page, CGridSetDlg::kShow);
                                           }}});
        // The work area's grid flag and the status bar button must both follow the sheet's choice.
        EXPECT_EQ(CWorkArea::Instance()->m_bGridOn != FALSE, show);
        EXPECT_EQ(bar.IsGridPushed() != FALSE, show);
        EXPECT_EQ(bar.GetGridButton()->isDown(), show);
    }
}

}  // namespace
