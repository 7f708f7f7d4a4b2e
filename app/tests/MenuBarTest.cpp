// The main frame's menus as a user reaches them, in-process on the offscreen
// platform: clicks and keys enter through Qt's window-system interface and reach
// whatever widget lies under the point.
#include "AppFixture.h"

#include "testing/ui/MenuBarProbe.h"

#include "framework/db/DbCurve.h"
#include "framework/relayon/DBase.h"
#include "geometry/shapes2d/GeLine.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

using namespace korvel_test;

namespace {

class MenuBarTest : public AppTest {};

TEST_F(MenuBarTest, EveryMenuOpensByClickAndMnemonic)
{
    ASSERT_TRUE(Start());
    ExpectMenusReachable(*ui_probe::MakeQtInput(Frame()->GetMainWindow()));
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

}  // namespace
