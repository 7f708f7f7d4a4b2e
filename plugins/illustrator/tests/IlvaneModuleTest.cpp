// The built plug-in module loaded as the program loads it: its description,
// its import through the plug-in framework, and its failure report.
#include "framework/extendra/PlugInApp.h"
#include "plugins/illustrator/Ilvane.h"
#include "plugins/illustrator/IlvaneConst.h"
#include "plugins/illustrator/tests/IlvaneTestUtil.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <random>

namespace {

using namespace ilvane::test;

const std::string kModulePath = ILVANE_MODULE_PATH;
const std::string kData = ILVANE_TEST_DATA;

// Reports received through the replaceable reporter.
struct Report {
    unsigned id;
    CString text;
    unsigned style;
};
std::vector<Report> g_reports;
void RecordReport(unsigned id, const wchar_t* text, unsigned style) { g_reports.push_back({id, CString(text), style}); }

class IlvaneModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every undefined symbol of the module at load, so a missing dependency
        // fails this ASSERT with dlerror's text instead of failing at the first call into the
        // module.
        m_module = dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_module, nullptr) << dlerror();
        m_init = reinterpret_cast<PlugInInitFn>(dlsym(m_module, kPlugInInitName));
        m_import = reinterpret_cast<PlugInImportFn>(dlsym(m_module, kPlugInImportName));
        // The setter's result is the reporter it replaces; tests that install RecordReport keep
        // that value and hand it back at their end so later tests see the module's own reporter.
        m_setReporter = reinterpret_cast<IlvaneReportFn (*)(IlvaneReportFn)>(dlsym(m_module, "IlvaneSetReporter"));
        ASSERT_NE(m_init, nullptr);
        ASSERT_NE(m_import, nullptr);
        ASSERT_NE(m_setReporter, nullptr);
        // Clearing here means that reports recorded in an earlier test never count towards this
        // one.
        g_reports.clear();
    }
    void TearDown() override
    {
        // If dlopen failed, the ASSERT in SetUp left m_module null, yet TearDown still runs, so it
        // checks before closing.
        if (m_module != nullptr) dlclose(m_module);
    }

    // Every element is deleted as a CDbEntity, so this only suits lists that hold nothing but
    // imported entities; the append test holds an int marker and deletes its entity by hand
    // instead.
    static void FreeList(CPtrList& list)
    {
        while (!list.IsEmpty()) delete static_cast<CDbEntity*>(list.RemoveHead());
    }

    // Each shown message text is collected in m_messages, which the failure test reads in place of
    // a dialog.
    CScriptedPrompt m_prompt;  // no test may block on a real message box
    void* m_module = nullptr;
    PlugInInitFn m_init = nullptr;
    PlugInImportFn m_import = nullptr;
    IlvaneReportFn (*m_setReporter)(IlvaneReportFn) = nullptr;
};

TEST_F(IlvaneModuleTest, InitialiseDLLFillsTheDescriptionBlock)
{
    m_init(nullptr, nullptr);  // a null block is ignored

    PlugInRecord record;
    // These are distinct nonzero sentinels in fields the plug-in does not own; the checks below
    // expect them unchanged after init.
    record.m_desc.m_nFramework = 7;
    record.m_desc.m_nBlock0 = 11;
    record.m_desc.m_nBlock16 = 13;
    m_init(nullptr, &record.m_desc);
    EXPECT_EQ(record.GetKind(), kPlugInKindFile);
    EXPECT_EQ(record.m_desc.m_nValue8, 0xFFFF);
    EXPECT_EQ(record.m_desc.m_nValue12, 1);
    EXPECT_EQ(record.m_desc.m_strDate, CString(L"2003/09/29"));
    EXPECT_EQ(record.GetExtension(), CString(L"AI"));
    EXPECT_FALSE(record.GetDescription().IsEmpty()) << "the plug-in's own wording without a program text";
    EXPECT_EQ(record.m_desc.m_nFramework, 7) << "fields the plug-in does not own stay";
    EXPECT_EQ(record.m_desc.m_nBlock0, 11);
    EXPECT_EQ(record.m_desc.m_nBlock16, 13);
    EXPECT_EQ(record.m_pfnImport, nullptr) << "the framework fills the function addresses";

    // The second init must pick up this string, so the description is read from the resources at
    // each init call.
    AfxSetResourceString(ilvane::kIdsDescription, L"Illustrator(*.ai)");
    m_init(nullptr, &record.m_desc);
    EXPECT_EQ(record.GetDescription(), CString(L"Illustrator(*.ai)")) << "the program's resource text wins";
}

TEST_F(IlvaneModuleTest, FrameworkLoadsTheModuleAndImportsByExtension)
{
    CPlugInApp app;
    const CString folder = CString::FromUtf8(std::filesystem::path(kModulePath).parent_path().string());
    // The loader scans the module's whole folder, and other plug-ins there may load too, hence at
    // least one and the search by extension below.
    ASSERT_GE(app.LoadPlugInDLLs(folder), 1);
    const PlugInRecord* record = nullptr;
    // If several records had extension AI, the last one found would be the one checked.
    for (int i = 0; i < app.GetPlugInCount(); ++i)
        if (app.GetPlugInRecord(i)->GetExtension() == CString(L"AI")) record = app.GetPlugInRecord(i);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->m_pfnImport, nullptr);
    EXPECT_EQ(record->m_pfnExport, nullptr) << "the plug-in only imports";

    CPtrList list;
    // The lowercase "ai" is expected to select the record registered as "AI"; the result 1 and one
    // entity in the list mean the import succeeded.
    EXPECT_EQ(app.ImportFile(CString::FromUtf8(kData + "cairo_hole.eps"), L"ai", &list), 1);
    ASSERT_EQ(list.GetCount(), 1);
    auto* entity = static_cast<CDbEntity*>(list.GetHead());
    EXPECT_EQ(entity->GetType(), kDbTypeUnion);
    // cairo_hole holds an outer rectangle and a hole, which arrive as two curves under one union.
    EXPECT_EQ(CurvesOf(entity).size(), 2u);
    FreeList(list);
}

TEST_F(IlvaneModuleTest, FileImportAppendsAfterWhatTheListHolds)
{
    CPtrList list;
    // The marker is an int, not an entity, so this list is never passed to FreeList; only the tail
    // entity is deleted.
    int marker = 0;
    list.AddTail(&marker);
    m_import(CString::FromUtf8(kData + "gs_rect.ai"), &list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetHead(), &marker);
    auto* entity = static_cast<CDbEntity*>(list.GetTail());
    EXPECT_EQ(entity->GetType(), kDbTypeCurve);
    delete entity;
    EXPECT_TRUE(g_reports.empty());

    // With a null list the valid file is not imported at all and the call must return without
    // effect.
    m_import(CString::FromUtf8(kData + "gs_rect.ai"), nullptr);  // nothing, and no report
}

// The failure message names the file: in place of "%1" where the message
// has it, else on a line after the message.
TEST_F(IlvaneModuleTest, FailureShowsTheMessageBoxNamingTheFileAndAppendsNothing)
{
    CScriptedPrompt& prompt = m_prompt;
    TempDir dir;
    // The file has a setup gate and a colour operator but no path, so import fails and shows the
    // message naming this path.
    const CString path = CString::FromUtf8(dir.Write("none.ai", "%%EndSetup\n0 0 0 1 k\n"));
    const struct {
        const char* label;
        const wchar_t* message;  // null: the plug-in's own wording
        CString shown;
    } rows[] = {
        {"message without %1", L"Cannot import this file.", CString(L"Cannot import this file.\n") + path},
        {"message with %1", L"Cannot import %1, sorry.", CString(L"Cannot import ") + path + L", sorry."},
        {"the plug-in's own wording", nullptr, CString()},
    };
    for (const auto& row : rows) {
        // An empty resource string makes the plug-in use its own wording; for that row only the
        // file name and the absence of a leftover "%1" are checked.
        if (row.message != nullptr) AfxSetResourceString(ilvane::kIdsImportFailed, row.message);
        else AfxSetResourceString(ilvane::kIdsImportFailed, L"");
        // Cleared per row, so a size of 1 means exactly one box for this failed import.
        prompt.m_messages.clear();
        CPtrList list;
        m_import(path, &list);
        EXPECT_TRUE(list.IsEmpty()) << row.label;
        ASSERT_EQ(prompt.m_messages.size(), 1u) << row.label;
        const std::wstring shown = prompt.m_messages[0].GetString();
        EXPECT_NE(shown.find(path.GetString()), std::wstring::npos) << row.label << ": the file is named";
        // Without %1 the message is followed by a newline and the path; with %1 the path replaces
        // it, e.g. "Cannot import " + path + ", sorry.".
        if (row.message != nullptr) EXPECT_EQ(prompt.m_messages[0], row.shown) << row.label;
        else EXPECT_EQ(shown.find(L"%1"), std::wstring::npos) << row.label;
    }

    // ok.ai holds a valid stroked line, but the list is null, so nothing is imported and the count
    // stays at the one box left from the last row.
    m_import(CString::FromUtf8(dir.Write("ok.ai", "%%EndSetup\n0 0 m 1 1 l S\n")), nullptr);
    EXPECT_EQ(prompt.m_messages.size(), 1u) << "a null list shows nothing";
}

// Files that hold nothing to import, however large or malformed: the failure
// is reported once, nothing is appended and nothing crashes.
TEST_F(IlvaneModuleTest, BadFilesReportTheFailure)
{
    const IlvaneReportFn previous = m_setReporter(RecordReport);
    TempDir dir;
    // A fixed seed makes the megabyte of random bytes identical on every run.
    std::mt19937 random(12345);
    std::string garbage(1 << 20, '\0');
    for (char& ch : garbage) ch = static_cast<char>(random() & 0xFF);
    std::string noOperators = "%!PS-Adobe-3.0\n%%EndSetup\n";
    // 2000 lines of style operators, each with a parenthesised string containing m and l text, so
    // path words inside a string must not be taken as paths.
    for (int i = 0; i < 2000; ++i) noOperators += "0.25 0.5 0.75 1 k 1 w 4 M [3 2] 0 d (text 1 2 m 3 4 l) Tx\n";
    // One whitespace-free word of 1 MiB between the gate and the final newline.
    std::string longGarbage = "%%EndSetup\n" + std::string(1 << 20, 'x') + "\n";
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"binary garbage", garbage},
        {"binary garbage after the gate", "%%EndSetup\n" + garbage},
        {"no path operators", noOperators},
        {"one 1 MB word", longGarbage},
        {"unclosed string", "%%EndSetup\n(0 0 m 10 10 l S\n0 0 m 5 5 l S\n"},
    };
    for (const auto& [label, content] : cases) {
        g_reports.clear();
        CPtrList list;
        // Every case overwrites the same bad.ai in the temporary folder.
        const std::string path = dir.Write("bad.ai", content);
        m_import(CString::FromUtf8(path), &list);
        EXPECT_TRUE(list.IsEmpty()) << label;
        ASSERT_EQ(g_reports.size(), 1u) << label;
        // Every case expects the same report id, as does the hostile-file test below.
        EXPECT_EQ(g_reports[0].id, 31832u) << label;
        EXPECT_NE(std::wstring(g_reports[0].text.GetString()).find(CString::FromUtf8(path).GetString()), std::wstring::npos)
            << label << ": the message names the file";
        EXPECT_EQ(g_reports[0].style, static_cast<unsigned>(MB_ICONERROR)) << label;
        FreeList(list);
    }
    g_reports.clear();
    CPtrList list;
    // A path that cannot be opened still yields exactly one report and an empty list.
    m_import(CString(L"/nonexistent/file.ai"), &list);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(g_reports.size(), 1u) << "missing file";
    m_setReporter(previous);
}

// Files found by fuzzing whose Bezier flattening ran without bound (a
// coordinate of 1e12 or 1e20 points): refused as damaged, reported once,
// nothing appended.
TEST_F(IlvaneModuleTest, HostileFilesAreReportedAsDamaged)
{
    const IlvaneReportFn previous = m_setReporter(RecordReport);
    for (const char* name : {"eps_F5_bezier_discretise_hang.eps", "eps_F5b_bezier_discretise_hang.eps"}) {
        const std::string path = kData + "hostile/" + name;
        // A missing fixture would also give one report and an empty list, so its existence is
        // checked first to keep the test meaningful.
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        g_reports.clear();
        CPtrList list;
        m_import(CString::FromUtf8(path), &list);
        EXPECT_TRUE(list.IsEmpty()) << name;
        ASSERT_EQ(g_reports.size(), 1u) << name;
        EXPECT_EQ(g_reports[0].id, 31832u) << name;
        FreeList(list);
    }
    m_setReporter(previous);
}

// 10 MB of path text with one line of 1 MB: nothing is cut, every subpath
// arrives.
TEST_F(IlvaneModuleTest, LargeFileWithAMegabyteLine)
{
    TempDir dir;
    std::string text = "%!PS-Adobe-3.0\n%%EndSetup\n";
    int expected = 0;
    auto triangle = [&expected](std::string& out, int i, const char* sep) {
        // Triangles lie on a 3-point grid of 1000 per row: for i = 1234, x = 702 and y = 3, giving
        // vertices (702.5, 3.25), (704, 3.25) and (702.5, 5).
        const int x = (i % 1000) * 3, y = (i / 1000) * 3;
        out += std::to_string(x) + ".5 " + std::to_string(y) + ".25 m" + sep + std::to_string(x + 2) + " " +
               std::to_string(y) + ".25 l" + sep + std::to_string(x) + ".5 " + std::to_string(y + 2) + " l" + sep +
               "f" + sep;
        // Every triangle ends with the fill operator f, and each call counts one expected closed
        // curve.
        ++expected;
    };
    // A filler line sets colours, width, miter and dash and ends in a comment, so it adds bytes
    // but no path.
    const std::string filler = "0.25 0.5 0.75 1 k 0 0 0 1 K 1 w 4 M [] 0 d % filler without paths\n";
    int i = 0;
    // About 4.5 MB of filler around 1.5 MB of one-line-per-operator paths.
    while (text.size() < 4'500'000) text += filler;
    // These 50,000 triangles are written with each operator on its own line.
    for (int n = 0; n < 50'000; ++n) triangle(text, i++, "\n");
    // Triangles are appended with spaces as separators until this single line reaches 1 MiB; it
    // ends with the one newline added below.
    std::string line;
    while (line.size() < (1u << 20)) triangle(line, i++, " ");
    text += line + "\n";
    while (text.size() < 10'000'000) text += filler;

    CPtrList list;
    m_import(CString::FromUtf8(dir.Write("large.ai", text)), &list);
    // All subpaths of the file must arrive in a single entity.
    ASSERT_EQ(list.GetCount(), 1);
    const std::vector<Curve> curves = CurvesOf(static_cast<CDbEntity*>(list.GetHead()));
    ASSERT_EQ(static_cast<int>(curves.size()), expected);
    // The first, middle and last triangles are checked; the last lies at the end of the megabyte
    // line, so a cut line would lose it.
    for (int k : {0, expected / 2, expected - 1}) {
        const int x = (k % 1000) * 3, y = (k / 1000) * 3;
        EXPECT_TRUE(curves[static_cast<size_t>(k)].closed) << k;
        EXPECT_EQ(SegmentCount(curves[static_cast<size_t>(k)]), 3) << k;
        const Pt start = StartOf(curves[static_cast<size_t>(k)]);
        // The start is the moveto point, e.g. (0.5, 0.25) points for k = 0, converted to
        // millimetres.
        const Pt want = Mm(x + 0.5, y + 0.25);
        EXPECT_NEAR(start[0], want[0], 1e-9) << k;
        EXPECT_NEAR(start[1], want[1], 1e-9) << k;
    }
    EXPECT_TRUE(g_reports.empty());
    FreeList(list);
}

}  // namespace
