// Start-up and shutdown of the whole program, in-process.
#include "AppFixture.h"

#include "app/KorvelIds.h"
#include "app/LayerBarWnd.h"
#include "app/SplashWnd.h"
#include "app/StartupLog.h"
#include "framework/extendra/PlugInApp.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/MemoryStatus.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "geometry/shapes2d/GeShape2d.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QTest>

#include <algorithm>
#include <cstdint>

using namespace korvel_test;

namespace {

// Position of each step in the log; -1 when it is missing.
std::vector<int> PositionsOf(const std::vector<std::string>& steps)
{
    // The log is searched for the first occurrence of each step.
    const std::vector<std::string>& log = korvel::GetStepLog();
    std::vector<int> positions;
    for (const std::string& step : steps) {
        auto it = std::find(log.begin(), log.end(), step);
        // -1 marks a step that never appeared.
        positions.push_back(it == log.end() ? -1 : static_cast<int>(it - log.begin()));
    }
    return positions;
}

// Every step must appear, and each must come after the one before it. Order is compared only when
// both steps were found, so a missing step gives one failure and not two.
void ExpectInOrder(const std::vector<std::string>& steps)
{
    const std::vector<int> positions = PositionsOf(steps);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(positions[i], 0) << "missing step: " << steps[i];
        if (i > 0 && positions[i] >= 0 && positions[i - 1] >= 0) {
            EXPECT_LT(positions[i - 1], positions[i]) << steps[i - 1] << " before " << steps[i];
        }
    }
}

class StartupTest : public AppTest {};

TEST_F(StartupTest, StartsInOrderWithANewDocument)
{
    ASSERT_TRUE(Start());
    // The command file is read twice, once before the plug-ins load and once after.
    ExpectInOrder({"app: settings", "app: command hub", "app: registry profile", "app: document template",
                   "app: plug-in framework", "app: shell command", "document: create", "frame: create",
                   "view: register commands", "frame: read Command-chs.cfg (first)", "frame: load plug-ins",
                   "frame: read Command-chs.cfg (second)", "frame: created", "document: new",
                   "document: splash hidden", "app: splash close timer", "app: design centre", "app: started"});

    // The registry base is the program's version name followed by the settings suffix.
    EXPECT_EQ(m_app->GetRegistryBase(), gGetAppVerName() + L" CHS Settings");
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(gGetDocument(), Doc());
    EXPECT_EQ(gGetView(), View());
    EXPECT_EQ(gGetMainFrame(), Frame());
    EXPECT_EQ(gGetPaneDCenter(), &Frame()->GetDesignCentral());
    // A fresh document starts with entity and shape handles at 0.
    EXPECT_EQ(CDbEntity::GetMaxHandle(), 0u);
    EXPECT_EQ(CGeShape2d::GetMaxHandle(), 0u);
    EXPECT_EQ(Doc()->GetTitle(), L"untitled");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(gGetQVGlobal()->m_nFrameReady, 1);

    // The command registry: all 88 application commands, select current.
    CRelayon* hub = gGetRelayon();
    ASSERT_NE(hub, nullptr);
    for (UINT id : {57637u, 32848u, 32776u, 32801u, 32947u, 33314u, 32849u}) EXPECT_NE(hub->GetCmd(id), nullptr) << id;
    ASSERT_NE(hub->GetCurMainCmd(), nullptr);
    EXPECT_EQ(hub->GetCurMainCmd()->GetID(), 32853u);
    EXPECT_EQ(hub->CurCmdFlag(), 0);
    CCommand* mirror = hub->GetCmd(32801);
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(mirror->HasAccel());
    // FindAccel returns the sub-command that the key and modifier select. 'H' gives 0 and 'V'
    // gives 1.
    EXPECT_EQ(mirror->FindAccel('H', 0x10), 0) << "H with Alt mirrors with sub-command 0";
    EXPECT_EQ(mirror->FindAccel('V', 0x10), 1) << "V with Alt mirrors with sub-command 1";
    ASSERT_NE(hub->GetCmd(32776), nullptr);
    EXPECT_EQ(hub->GetCmd(32776)->FindAccel('P', 0), 0);

    // The plug-in modules beside the executable were loaded (ilvane among them).
    ASSERT_NE(GetPlugInApp(), nullptr);
    EXPECT_GE(GetPlugInApp()->GetPlugInCount(), 1) << "ilvane.so lies beside the test program";

    // The splash window closes itself shortly after start-up.
    CDlgSplash* splash = Frame()->GetSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->HasWindow());
    EXPECT_FALSE(splash->IsWindowVisible()) << "hidden by the new document";
    // qWaitFor keeps processing events for up to 10000 ms until the splash window is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash->HasWindow(); }, 10000)) << "the splash window closes itself";
}

TEST_F(StartupTest, ViewToolBarIsTrimmedOnce)
{
    ASSERT_TRUE(Start());
    CMFCToolBar* bar = Frame()->GetToolBar(603);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetCount(), 7) << "positions 8 and 7 of nine buttons go; 9 is past the end";
    EXPECT_EQ(Frame()->GetTrimCount(), 1);
    // Trimming again and a resize remove no more buttons, and the trim count stays at 1.
    Frame()->TrimViewToolBar();
    Frame()->SendMessage(WM_SIZE, 0, MAKELPARAM(800, 600));
    EXPECT_EQ(bar->GetCount(), 7);
    EXPECT_EQ(Frame()->GetTrimCount(), 1);
}

TEST_F(StartupTest, LibraryMessagesShowTheProgramsTextWithTheirValue)
{
    ASSERT_TRUE(Start());
    // The message list is cleared, so the front entry is the one this call shows.
    m_prompt.m_messages.clear();
    // What the relief canvas reports after raising its step for lack of memory.
    looker::ShowResourceMessage(korvel::IDS_CANVAS_STEP_RAISED, 0.7);
    ASSERT_EQ(m_prompt.m_messages.size(), 1u);
    const CString& text = m_prompt.m_messages.front();
    EXPECT_NE(text.Find(L"relief canvas"), -1) << text.ToUtf8();
    EXPECT_NE(text.Find(L"0.7"), -1) << text.ToUtf8();
    // After Close, the same call reaches no prompt, because the message hook was removed with the
    // program.
    Close();
    m_prompt.m_messages.clear();
    looker::ShowResourceMessage(korvel::IDS_CANVAS_STEP_RAISED, 0.7);
    EXPECT_TRUE(m_prompt.m_messages.empty()) << "the hook goes with the program";
}

TEST_F(StartupTest, ShutdownWritesTheCommandConfigurationInOrder)
{
    ASSERT_TRUE(Start());
    const std::string config = AppDataDir() + "Command-chs.cfg";
    EXPECT_FALSE(Exists(config)) << "first start: nothing to read";
    Frame()->GetLayerBar().ToggleTab();  // strip hidden from now on
    // Start-up entries are cleared from the log, so only the shutdown steps are ordered.
    korvel::ClearStepLog();
    Close();
    ExpectInOrder({"frame: close", "document: close", "frame: destroy", "frame: write Command-chs.cfg",
                   "frame: managers cleared", "document: delete contents", "app: exit"});
    ASSERT_TRUE(Exists(config));
    const std::vector<unsigned char> bytes = ReadBytes(config);
    ASSERT_GE(bytes.size(), 8u);
    std::int32_t head[2];
    // The first 8 bytes are read as two 32-bit integers in host byte order.
    std::memcpy(head, bytes.data(), 8);
    EXPECT_EQ(head[0], 1) << "reserved value";
    EXPECT_EQ(head[1], 1) << "strip hidden";

    // The next start reads the file back: the strip stays hidden.
    ASSERT_TRUE(Start());
    // The second start reads the flag back from the file written at exit.
    EXPECT_FALSE(Frame()->GetLayerBar().IsTabVisible());
}

TEST_F(StartupTest, ConfigurationIsNotWrittenBeforeTheFrameFinishedCreating)
{
    ASSERT_TRUE(Start());
    // With the ready flag cleared, shutdown treats the frame as unfinished and skips writing the
    // file.
    gGetQVGlobal()->m_nFrameReady = 0;
    Close();
    EXPECT_FALSE(Exists(AppDataDir() + "Command-chs.cfg"));
}

TEST_F(StartupTest, DamagedConfigurationIsSkipped)
{
    std::filesystem::create_directories(AppDataDir());
    // Three bytes are fewer than the 8-byte head. The file is passed over and the strip keeps its
    // default, visible state.
    WriteBytes(AppDataDir() + "Command-chs.cfg", {0x01, 0x00, 0x00});
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame()->GetLayerBar().IsTabVisible());
    Close();
    // Shutdown writes a full file over the damaged one.
    EXPECT_GE(ReadBytes(AppDataDir() + "Command-chs.cfg").size(), 8u) << "rewritten at exit";
}

}  // namespace
