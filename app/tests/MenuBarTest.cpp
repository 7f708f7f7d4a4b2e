// The main frame's menus as a user reaches them, in-process on the offscreen
// platform: clicks and keys enter through Qt's window-system interface and reach
// whatever widget lies under the point.
#include "AppFixture.h"

#include "testing/ui/MenuBarProbe.h"

#include "app/KorvelIds.h"
#include "app/ViewCommandTable.h"
#include "framework/command/GenericCmd.h"
#include "framework/db/DbCurve.h"
#include "framework/looker/AppSlots.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/DBase.h"
#include "geometry/shapes2d/GeLine.h"
#include "platform/ui/Shell.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace korvel_test;

namespace {

class MenuBarTest : public AppTest {};

TEST_F(MenuBarTest, EveryMenuOpensByClickAndMnemonic)
{
    ASSERT_TRUE(Start());
    ExpectMenusReachable(*ui_probe::MakeQtInput(Frame()->GetMainWindow()));
}

// The mnemonic of a menu text: the letter after a single '&' (lower case),
// or 0 when the text has none.
QChar MnemonicOf(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

// In the menu bar and in every menu under it, no two visible items share a
// mnemonic: Alt and the letter (or the letter in an open menu) reaches one
// item, never the first of several.
TEST_F(MenuBarTest, MnemonicsAreUniqueInEveryMenu)
{
    ASSERT_TRUE(Start());
    QMenuBar* bar = Frame()->GetMainWindow()->menuBar();
    std::vector<std::pair<std::string, QList<QAction*>>> menus{{"menu bar", bar->actions()}};
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        Frame()->UpdateMenuActions(menu);
        Q_EMIT menu->aboutToShow();
        menus.emplace_back(menu->title().toStdString(), menu->actions());
    }
    int mnemonics = 0;
    for (const auto& [title, actions] : menus) {
        std::map<QChar, std::string> seen;
        for (QAction* action : actions) {
            if (!action->isVisible() || action->isSeparator()) continue;
            const QChar key = MnemonicOf(action->text());
            if (key.isNull()) continue;
            ++mnemonics;
            const auto [at, added] = seen.emplace(key, action->text().toStdString());
            EXPECT_TRUE(added) << title << ": \"" << action->text().toStdString() << "\" and \"" << at->second
                               << "\" share the mnemonic " << QString(key).toStdString();
        }
    }
    EXPECT_GT(menus.size(), 20u) << "every menu and submenu walked";
    EXPECT_GT(mnemonics, 150) << "the items carry mnemonics";
}

// The File menu lists the recent files (four places, kept in the settings),
// most recent first; an entry opens its file.
TEST_F(MenuBarTest, FileMenuListsRecentFilesThatOpen)
{
    const auto entries = [this] {
        QMenu* file = Frame()->GetMainWindow()->menuBar()->actions().at(0)->menu();
        Q_EMIT file->aboutToShow();
        std::vector<std::string> texts;
        for (QAction* action : file->actions())
            if (action->isVisible() && (action->text().startsWith('&') && action->text().size() > 2 && action->text()[1].isDigit()))
                texts.push_back(action->text().toStdString());
        return texts;
    };
    const auto entryAction = [this](int n) -> QAction* {
        QMenu* file = Frame()->GetMainWindow()->menuBar()->actions().at(0)->menu();
        for (QAction* action : file->actions())
            if (action->isVisible() && action->text().startsWith(QString("&%1 ").arg(n))) return action;
        return nullptr;
    };
    ASSERT_TRUE(Start());
    EXPECT_TRUE(entries().empty()) << "no recent files yet";
    const double a[2] = {0, 0}, b[2] = {10, 10};
    CDBase::Instance()->AddTail(new CDbCurve(new CGeLine(a, b)));
    for (const char* name : {"one.zdc", "two.zdc", "three.zdc", "four.zdc", "five.zdc"}) {
        Doc()->SetModifiedFlag(TRUE);
        m_prompt.m_paths.push_back(CPathOf(name));
        Frame()->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
    }
    const std::vector<std::string> expected{"&1 " + PathOf("five.zdc"), "&2 " + PathOf("four.zdc"),
                                            "&3 " + PathOf("three.zdc"), "&4 " + PathOf("two.zdc")};
    EXPECT_EQ(entries(), expected);

    QAction* second = entryAction(2);
    ASSERT_NE(second, nullptr);
    second->trigger();
    EXPECT_EQ(Doc()->GetPathName(), CPathOf("four.zdc"));

    // Kept for the next run.
    Close();
    ASSERT_TRUE(Start());
    EXPECT_EQ(entries(), (std::vector<std::string>{"&1 " + PathOf("four.zdc"), "&2 " + PathOf("five.zdc"),
                                                   "&3 " + PathOf("three.zdc"), "&4 " + PathOf("two.zdc")}));
}

// Commands that are stand-ins here (they would do nothing) show greyed out in
// menus and tool bars, and neither their items nor their keys run them.
TEST_F(MenuBarTest, NoEnabledItemRunsAStandIn)
{
    ASSERT_TRUE(Start());
    CRelayon* hub = gGetRelayon();
    const auto standInOf = [hub](UINT id) -> CGenericCmd* {
        UINT target = id;
        if (const korvel::CommandFamily* family = korvel::FindCommandFamily(id)) {
            const UINT command = korvel::FamilyTarget(*family, id);
            if (command != 0) target = command;
        }
        return dynamic_cast<CGenericCmd*>(hub->GetCmd(target));
    };
    Frame()->UpdateCommandActions();
    for (QMenu* menu : Frame()->GetMainWindow()->menuBar()->findChildren<QMenu*>()) Frame()->UpdateMenuActions(menu);
    int standIns = 0;
    for (const auto& [id, action] : Frame()->GetCommandActions()) {
        if (standInOf(id) == nullptr) continue;
        ++standIns;
        EXPECT_FALSE(action->isEnabled()) << id << " " << action->text().toStdString();
    }
    EXPECT_GT(standIns, 50) << "the drawing, editing and nesting items are stand-ins";

    // The node operations, also while node editing is the main command.
    Frame()->SendMessage(WM_COMMAND, korvel::ID_MAIN_NODE, 0);
    ASSERT_EQ(hub->GetCurMainCmd()->GetID(), korvel::ID_MAIN_NODE);
    Frame()->UpdateCommandActions();
    int nodeItems = 0;
    for (const auto& [id, action] : Frame()->GetCommandActions()) {
        if (korvel::NodeEditCodeOf(id) < 0) continue;
        ++nodeItems;
        EXPECT_FALSE(action->isEnabled()) << id << " " << action->text().toStdString();
    }
    EXPECT_GT(nodeItems, 10);
    Frame()->SendMessage(WM_COMMAND, korvel::ID_MAIN_SELECT, 0);

    // Draw > Line, then two clicks; the Delete key.
    CGenericCmd* line = standInOf(32774);
    CGenericCmd* erase = standInOf(32818);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(erase, nullptr);
    Frame()->SendMessage(WM_COMMAND, 32774, 0);
    QTest::keyClick(View()->GetWidget(), Qt::Key_Delete);
    EXPECT_EQ(line->GetRunCount(), 0);
    EXPECT_EQ(erase->GetRunCount(), 0);
    EXPECT_EQ(hub->GetCurCmd(), nullptr);
}

// Items whose command could not act here grey out in menus and tool bars,
// with entities in the drawing and in select mode; choosing them through the
// frame (as a click or key does) runs nothing and changes nothing.
TEST_F(MenuBarTest, ItemsThatCannotActHereAreGreyedOut)
{
    ASSERT_TRUE(Start());
    const double a[2] = {0, 0}, b[2] = {10, 10};
    CDBase::Instance()->AddTail(new CDbCurve(new CGeLine(a, b)));
    const struct {
        UINT id;
        const char* label;
    } rows[] = {
        {33006, "Nesting > Cancel Nesting"},
        {33007, "Nesting > Add Stock"},
        {33008, "Nesting > Add Part"},
        {33009, "Nesting > Remove Part"},
        {33010, "Nesting > Mirror Part Horizontally"},
        {33011, "Nesting > Mirror Part Vertically"},
        {33012, "Nesting > Rotate Part 90"},
        {korvel::ID_DRAW_SHAPE_LIBRARY, "Draw > Shape Library"},
        {korvel::ID_TEXT_INPUT, "Draw > Text > Text"},
        {korvel::ID_MAIN_TEXT, "Edit > Text"},
        {korvel::ID_EDIT_SELECT_BY_CONDITIONS, "Edit > Select by Conditions"},
        {korvel::ID_TOOLS_COMMAND_OPERATION, "Tools > Command Operation"},
    };
    CRelayon* hub = gGetRelayon();
    CDesignCentral* pane = gGetPaneDCenter();
    ASSERT_NE(pane, nullptr);
    for (const auto& row : rows) {
        Frame()->UpdateCommandActions();
        for (QMenu* menu : Frame()->GetMainWindow()->menuBar()->findChildren<QMenu*>()) Frame()->UpdateMenuActions(menu);
        int items = 0;
        for (const auto& [id, action] : Frame()->GetCommandActions()) {
            if (id != row.id) continue;
            ++items;
            EXPECT_FALSE(action->isEnabled()) << row.label;
        }
        EXPECT_GE(items, 1) << row.label << ": the item is in a menu";

        pane->HideDCenter();
        CWnd* page = pane->GetCurrentPage();
        Frame()->SendMessage(WM_COMMAND, row.id, 0);
        EXPECT_EQ(hub->GetCurCmd(), nullptr) << row.label << ": no command runs";
        ASSERT_NE(hub->GetCurMainCmd(), nullptr);
        EXPECT_EQ(hub->GetCurMainCmd()->GetID(), korvel::ID_MAIN_SELECT) << row.label;
        EXPECT_FALSE(pane->IsShown()) << row.label << ": the design centre stays hidden";
        EXPECT_EQ(pane->GetCurrentPage(), page) << row.label;
    }
    // The nesting operations act while interactive nesting runs.
    auto* nesting = dynamic_cast<CGenericCmd*>(hub->GetCmd(33000));
    ASSERT_NE(nesting, nullptr);
    nesting->SetEnabled(TRUE);
    ASSERT_EQ(hub->RunAppCmd(33000, 0), 1);
    Frame()->UpdateCommandActions();
    for (const auto& [id, action] : Frame()->GetCommandActions()) {
        if (id >= 33006 && id <= 33012) {
            EXPECT_TRUE(action->isEnabled()) << id << " while nesting runs";
        }
    }
}

// Handing the application-data folder and the web page to the desktop says so
// in a message when the desktop takes neither, as the desktop tools do.
TEST_F(MenuBarTest, DesktopHandOversThatFailSaySo)
{
    ASSERT_TRUE(Start());
    const CDesktopOpener previous = AfxSetDesktopOpener([](const CString&) { return false; });
    const struct {
        UINT id;
        std::string names;
    } rows[] = {{korvel::ID_TOOLS_APPLICATION_DATA_FOLDER, gGetAppDataDir().ToUtf8()},
                {korvel::ID_HELP_KORVEL_ON_THE_WEB, "wspx.asp"}};
    for (const auto& row : rows) {
        m_prompt.m_messages.clear();
        Frame()->SendMessage(WM_COMMAND, row.id, 0);
        ASSERT_EQ(m_prompt.m_messages.size(), 1u) << row.id;
        EXPECT_NE(m_prompt.m_messages[0].ToUtf8().find(row.names), std::string::npos) << m_prompt.m_messages[0].ToUtf8();
    }
    AfxSetDesktopOpener([](const CString&) { return true; });
    m_prompt.m_messages.clear();
    for (const auto& row : rows) Frame()->SendMessage(WM_COMMAND, row.id, 0);
    EXPECT_TRUE(m_prompt.m_messages.empty()) << "a hand-over the desktop takes shows nothing";
    AfxSetDesktopOpener(previous);
}

// A submenu is greyed out exactly when every item in it is (Draw > Rectangle
// holds stand-ins only; View > Tool Bar Panes holds working switches).
TEST_F(MenuBarTest, SubmenusOfDisabledItemsAreGreyedOut)
{
    ASSERT_TRUE(Start());
    std::map<std::string, bool> submenus;
    for (QAction* title : Frame()->GetMainWindow()->menuBar()->actions()) {
        QMenu* menu = title->menu();
        if (menu == nullptr) continue;
        Q_EMIT menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            QMenu* sub = item->menu();
            if (sub == nullptr) continue;
            bool anyEnabled = false;
            for (const QAction* subItem : sub->actions())
                anyEnabled = anyEnabled || (!subItem->isSeparator() && subItem->isVisible() && subItem->isEnabled());
            EXPECT_EQ(item->isEnabled(), anyEnabled) << menu->title().toStdString() << " > " << item->text().toStdString();
            submenus[item->text().remove('&').toStdString()] = item->isEnabled();
        }
    }
    ASSERT_EQ(submenus.count("Rectangle"), 1u);
    EXPECT_FALSE(submenus["Rectangle"]);
    ASSERT_EQ(submenus.count("Tool Bar Panes"), 1u);
    EXPECT_TRUE(submenus["Tool Bar Panes"]);
}

// Menu items show a check mark only while checked, never an empty box.
TEST_F(MenuBarTest, MenuItemsShowAMarkOnlyWhileChecked)
{
    ASSERT_TRUE(Start());
    int checked = 0, items = 0;
    for (QMenu* menu : Frame()->GetMainWindow()->menuBar()->findChildren<QMenu*>()) {
        Frame()->UpdateMenuActions(menu);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->menu() != nullptr) continue;
            ++items;
            checked += action->isChecked() ? 1 : 0;
            EXPECT_TRUE(!action->isCheckable() || action->isChecked()) << action->text().toStdString();
        }
    }
    EXPECT_GT(items, 100);
    EXPECT_GT(checked, 0) << "checked items still show their mark";
}

}  // namespace
