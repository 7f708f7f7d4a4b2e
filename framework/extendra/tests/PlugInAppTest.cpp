// Plug-in table layout, loading of plug-in modules and import dispatch.
#include "framework/extendra/PIDoc.h"
#include "framework/extendra/PlugInApp.h"
#include "platform/ui/CmdUI.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The plug-in folder is fixed at build time by the test's compile definition.
const CString kPlugInDir = CString::FromUtf8(KORVEL_TEST_PLUGIN_DIR);

// Measures each field's byte offset from the start of the record, so a layout change that moves
// the 32-bit descriptor fields fails here.
TEST(PlugInTableTest, ThirtyTwoBitFieldsKeepTheirRecordOffsets)
{
    PlugInRecord record;
    auto offset = [&record](const void* field) {
        return static_cast<const char*>(field) - reinterpret_cast<const char*>(&record);
    };
    EXPECT_EQ(offset(&record.m_desc.m_nBlock0), 20);
    EXPECT_EQ(offset(&record.m_desc.m_nKind), 24);
    EXPECT_EQ(offset(&record.m_desc.m_nValue8), 28);
    EXPECT_EQ(offset(&record.m_desc.m_nValue12), 32);
    // 40 is 20 bytes past m_nBlock0 at offset 20, which is the block byte the message names.
    EXPECT_EQ(offset(&record.m_desc.m_strDate), 40) << "the date text is block byte 20";
    // The wide fields keep their order.
    EXPECT_LT(offset(&record.m_desc.m_strExtension), offset(&record.m_desc.m_strDescription));
    EXPECT_LT(offset(&record.m_desc.m_strDescription), offset(&record.m_pfnImport));
    EXPECT_LT(offset(&record.m_pfnImport), offset(&record.m_pfnExport));
}

class PlugInAppTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_dataFile); }
    // The name includes the process id so that parallel test runs do not share a data file;
    // TearDown deletes it after each test.
    std::string m_dataFile = (std::filesystem::temp_directory_path() / ("extendra_import_test-" + std::to_string(::getpid()) + ".tst")).string();
};

TEST_F(PlugInAppTest, LoadsTheModuleAndDispatchesImportByExtension)
{
    CPlugInApp app;
    // Constructing the app makes it the object GetPlugInApp returns.
    EXPECT_EQ(GetPlugInApp(), &app);
    ASSERT_EQ(app.LoadPlugInDLLs(kPlugInDir), 1);
    // The returned count is of newly loaded modules, so a second scan of the same folder yields 0.
    EXPECT_EQ(app.LoadPlugInDLLs(kPlugInDir), 0) << "a module is loaded once";
    ASSERT_EQ(app.GetPlugInCount(), 1);
    const PlugInRecord* record = app.GetPlugInRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetKind(), kPlugInKindFile);
    EXPECT_EQ(record->m_desc.m_nValue8, 0xFFFF);
    EXPECT_EQ(record->GetExtension(), CString(L"TST")) << "extensions are kept upper case";
    EXPECT_EQ(record->GetDescription(), CString(L"Test file(*.tst)"));
    EXPECT_NE(record->m_pfnImport, nullptr);
    EXPECT_EQ(record->m_pfnExport, nullptr);
    // The module handle can be found again from the plug-in's path.
    EXPECT_EQ(app.GetPlugHInstance(record->m_strPath), record->m_hModule);
    EXPECT_EQ(app.GetPlugInRecord(1), nullptr);

    { std::ofstream(m_dataFile) << "one\ntwo\n"; }
    // After each case, the imported items are released through the module's own exported function.
    auto freeImported = reinterpret_cast<void (*)(CPtrList*)>(dlsym(record->m_hModule, "FreeImported"));
    ASSERT_NE(freeImported, nullptr);
    const CString path = CString::FromUtf8(m_dataFile);
    struct Case {
        const wchar_t* extension;
        int expected;
        INT_PTR count;
    } cases[] = {{L"TST", 1, 2}, {L"tst", 1, 2}, {L"AI", 0, 0}, {L"", 0, 0}};
    for (const Case& c : cases) {
        CPtrList list;
        EXPECT_EQ(app.ImportFile(path, c.extension, &list), c.expected) << CString(c.extension).ToUtf8();
        EXPECT_EQ(list.GetCount(), c.count) << CString(c.extension).ToUtf8();
        freeImported(&list);
    }
    CPtrList list;
    EXPECT_EQ(app.ImportFile(CString(L"/nonexistent/file.tst"), L"TST", &list), 0)
        << "a plug-in that appends nothing reports failure";
    // A null output list also returns 0.
    EXPECT_EQ(app.ImportFile(path, L"TST", nullptr), 0);
}

TEST_F(PlugInAppTest, MissingFolderLoadsNothing)
{
    CPlugInApp app;
    // A folder that does not exist loads no modules, so later imports have nothing to dispatch to.
    EXPECT_EQ(app.LoadPlugInDLLs(CString(L"/nonexistent/folder/")), 0);
    EXPECT_EQ(app.GetPlugInCount(), 0);
    CPtrList list;
    EXPECT_EQ(app.ImportFile(CString(L"x.tst"), L"TST", &list), 0);
}

TEST_F(PlugInAppTest, ReplaceDocManagerInstallsTheFrameworksManager)
{
    CPlugInApp app;
    app.ReplaceDocManager();
    // ReplaceDocManager installs a CPIDocManager as the app's document manager.
    EXPECT_NE(dynamic_cast<CPIDocManager*>(app.m_pDocManager), nullptr);
}

TEST_F(PlugInAppTest, PlugInCommandsAreRoutedByTheFrameFirst)
{
    CPlugInApp app;
    int runs = 0;
    // The command is registered on the app before the frame exists, and the frame still finds it
    // when routing.
    app.AddPlugInCommand(40000, [&runs]() { ++runs; });
    CPISMainFrame frame;
    EXPECT_TRUE(frame.OnCmdMsg(40000, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(runs, 1);
    CTestCmdUI ui;
    ui.m_nID = 40000;
    ui.m_bEnabled = FALSE;
    // The update pass enables a plug-in command's UI even though it started disabled, while an id
    // that was never registered is not handled.
    EXPECT_TRUE(frame.OnCmdMsg(40000, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_FALSE(frame.OnCmdMsg(40001, CN_COMMAND, nullptr, nullptr));
}

}  // namespace
