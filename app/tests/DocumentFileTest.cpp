// The document file: new, open, save, save as, export, autosave and the
// handling of unwritable targets and damaged files.
#include "AppFixture.h"

#include "app/DlgLayer.h"
#include "app/KorvelIds.h"
#include "app/LayerBarWnd.h"
#include "app/LayerManageCmd.h"
#include "app/NotesDlg.h"
#include "app/StartupLog.h"
#include "app/ViewCmds.h"
#include "framework/db/DbCurve.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "framework/looker/AppSlots.h"
#include "geometry/shapes2d/GeCurve.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeShape2d.h"
#include "geometry/shapes2d/Layer.h"
#include "platform/core/Archive.h"
#include "platform/core/Exception.h"

#include <QApplication>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

using namespace korvel_test;

// An entity whose record cannot be written: its Serialize fails half-way
// through the stream, as a full disk would.
class CFailingEntity : public CDbEntity {
    DECLARE_SERIAL(CFailingEntity)
public:
    void Serialize(CArchive& ar) override
    {
        CDbEntity::Serialize(ar);
        if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::genericException);
    }
};
IMPLEMENT_SERIAL(CFailingEntity, CDbEntity, 1)

namespace {

struct Snapshot {
    std::uint32_t handle;
    int layer;
    COLORREF colour;
    int type;
    std::uint32_t curveHandle;
    std::vector<unsigned char> record;
};

std::vector<Snapshot> SnapshotDatabase()
{
    std::vector<Snapshot> out;
    for (CDbEntity* entity : CDBase::Instance()->GetEntities()) {
        Snapshot s{entity->GetHandle(), entity->GetLayerID(), entity->GetColor(), entity->GetType(), 0, {}};
        if (auto* curve = dynamic_cast<CDbCurve*>(entity); curve != nullptr && curve->GetCurve() != nullptr) {
            s.curveHandle = curve->GetCurve()->GetHandle();
            s.record = RecordOf(curve->GetCurve());
        }
        out.push_back(std::move(s));
    }
    return out;
}

void ExpectSameDatabase(const std::vector<Snapshot>& expected, const char* label)
{
    const std::vector<Snapshot> actual = SnapshotDatabase();
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].handle, expected[i].handle) << label << " entity " << i;
        EXPECT_EQ(actual[i].layer, expected[i].layer) << label << " entity " << i;
        EXPECT_EQ(actual[i].colour, expected[i].colour) << label << " entity " << i;
        EXPECT_EQ(actual[i].type, expected[i].type) << label << " entity " << i;
        EXPECT_EQ(actual[i].curveHandle, expected[i].curveHandle) << label << " entity " << i;
        EXPECT_EQ(actual[i].record, expected[i].record) << label << " curve record of entity " << i;
    }
}

class DocumentTest : public AppTest {
protected:
    // A document with a curve of every kind, saved as name.
    std::vector<Snapshot> SaveEveryCurve(const char* name)
    {
        AddCurveEntities(MakeEveryCurve());
        Doc()->SetModifiedFlag(TRUE);
        m_prompt.m_paths.push_back(CPathOf(name));
        Doc()->OnFileSaveAs();
        return SnapshotDatabase();
    }
};

TEST_F(DocumentTest, EveryCurveKindSurvivesSaveAndOpen)
{
    ASSERT_TRUE(Start());
    const std::vector<Snapshot> saved = SaveEveryCurve("every.zdc");
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetTitle(), CPathOf("every.zdc")) << "the title is the full path";
    EXPECT_TRUE(m_prompt.m_messages.empty());

    // New document, then open the file again.
    m_app->OnFileNew();
    EXPECT_EQ(CDBase::Instance()->GetCount(), 0);
    m_prompt.m_paths.push_back(CPathOf("every.zdc"));
    Doc()->OnFileOpen();
    ExpectSameDatabase(saved, "after open");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetTitle(), CPathOf("every.zdc"));

    // Save as a second file: the same bytes after the preview block.
    Doc()->SetModifiedFlag(TRUE);
    m_prompt.m_paths.push_back(CPathOf("again.zdc"));
    Doc()->OnFileSaveAs();
    EXPECT_EQ(ReadBytes(PathOf("again.zdc")), ReadBytes(PathOf("every.zdc")));
}

TEST_F(DocumentTest, LoadingRaisesTheHandleCountersPastLoadedHandles)
{
    ASSERT_TRUE(Start());
    const std::vector<Snapshot> saved = SaveEveryCurve("handles.zdc");
    std::uint32_t maxEntity = 0, maxCurve = 0;
    for (const Snapshot& s : saved) maxEntity = std::max(maxEntity, s.handle), maxCurve = std::max(maxCurve, s.curveHandle);
    ASSERT_GT(maxCurve, 0u);

    m_app->OnFileNew();
    EXPECT_EQ(CGeShape2d::GetMaxHandle(), 0u);
    EXPECT_EQ(CDbEntity::GetMaxHandle(), 0u);
    m_prompt.m_paths.push_back(CPathOf("handles.zdc"));
    Doc()->OnFileOpen();
    EXPECT_GE(CGeShape2d::GetMaxHandle(), maxCurve);
    EXPECT_GE(CDbEntity::GetMaxHandle(), maxEntity);
    const double p[2] = {0, 0}, q[2] = {1, 1};
    CGeLine fresh(p, q);
    fresh.CreateNewHandle();
    for (const Snapshot& s : saved) EXPECT_NE(fresh.GetHandle(), s.curveHandle);
}

TEST_F(DocumentTest, StartWithADocumentPathOpensIt)
{
    ASSERT_TRUE(Start());
    const std::vector<Snapshot> saved = SaveEveryCurve("start.zdc");
    Close();
    ASSERT_TRUE(Start({"korvel", PathOf("start.zdc")}));
    ExpectSameDatabase(saved, "opened at start");
    const auto& log = korvel::GetStepLog();
    EXPECT_EQ(std::find(log.begin(), log.end(), "document: new"), log.end()) << "no new document";
    EXPECT_EQ(Doc()->GetPathName(), CPathOf("start.zdc"));
}

// Each way of opening a file reads the document's stream once: the read that
// checks the file gives the database that is put in place. A refused file is
// read once as well and leaves the document as it was.
TEST_F(DocumentTest, OpeningReadsTheDocumentOnce)
{
    enum class Way { kFileOpen, kProgram };
    struct Route {
        const char* label;
        Way way;
        const char* file;  // opened in place of the saved document when given
        bool opens;
    };
    const Route routes[] = {
        {"File > Open", Way::kFileOpen, nullptr, true},
        {"open through the program (recent files, shell)", Way::kProgram, nullptr, true},
        {"File > Open of a damaged file", Way::kFileOpen, "damaged.zdc", false},
        {"open of a damaged file through the program", Way::kProgram, "damaged.zdc", false},
    };
    ASSERT_TRUE(Start());
    const std::vector<Snapshot> saved = SaveEveryCurve("once.zdc");
    std::vector<unsigned char> damaged = ReadBytes(PathOf("once.zdc"));
    damaged.resize(damaged.size() / 2);
    WriteBytes(PathOf("damaged.zdc"), damaged);
    const int savedLayer = CLayer::GetCurrentLayerID();
    for (const Route& route : routes) {
        m_app->OnFileNew();
        const std::vector<Snapshot> before = SnapshotDatabase();
        m_prompt.m_messages.clear();
        const long readsBefore = CKorvelDoc::GetStreamReads();
        const CString path = CPathOf(route.file != nullptr ? route.file : "once.zdc");
        if (route.way == Way::kFileOpen) {
            m_prompt.m_paths.push_back(path);
            Doc()->OnFileOpen();
        } else {
            m_app->OpenDocumentFile(path);
        }
        EXPECT_EQ(CKorvelDoc::GetStreamReads() - readsBefore, 1) << route.label;
        ExpectSameDatabase(route.opens ? saved : before, route.label);
        EXPECT_EQ(m_prompt.m_messages.empty(), route.opens) << route.label << ": a refusal is reported";
        if (!route.opens) continue;
        EXPECT_FALSE(Doc()->IsModified()) << route.label;
        EXPECT_EQ(CLayer::GetCurrentLayerID(), savedLayer) << route.label;
        for (const Snapshot& s : saved) {
            EXPECT_GE(CDbEntity::GetMaxHandle(), s.handle) << route.label;
            EXPECT_GE(CGeShape2d::GetMaxHandle(), s.curveHandle) << route.label;
        }
    }
}

TEST_F(DocumentTest, SaveWithoutChangesWritesNothing)
{
    ASSERT_TRUE(Start());
    SaveEveryCurve("same.zdc");
    std::filesystem::remove(PathOf("same.zdc"));
    Doc()->OnFileSave();
    EXPECT_FALSE(Exists(PathOf("same.zdc")));
    // Once changed, save writes to the document's path.
    Doc()->SetModifiedFlag(TRUE);
    Doc()->OnFileSave();
    EXPECT_TRUE(Exists(PathOf("same.zdc")));
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(DocumentTest, SaveOnANewDocumentAsksForAPath)
{
    ASSERT_TRUE(Start());
    AddCurveEntities(MakeEveryCurve());
    Doc()->SetModifiedFlag(TRUE);
    Doc()->OnFileSave();  // cancelled dialog: nothing written
    ASSERT_EQ(m_prompt.m_fileRequests.size(), 1u);
    EXPECT_FALSE(m_prompt.m_fileRequests[0].bOpen);
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(DocumentTest, ReadOnlyTargets)
{
    ASSERT_TRUE(Start());
    const std::string other = PathOf("locked.zdc");
    WriteBytes(other, {1, 2, 3});
    ::chmod(other.c_str(), 0444);
    AddCurveEntities(MakeEveryCurve());
    Doc()->SetModifiedFlag(TRUE);

    // Save as over a read-only file is refused and reported.
    m_prompt.m_paths.push_back(CPathOf("locked.zdc"));
    Doc()->OnFileSaveAs();
    EXPECT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_EQ(ReadBytes(other), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetTitle(), L"untitled") << "the document keeps its name";

    // Saving the document's own read-only file clears the attribute and writes.
    m_prompt.m_paths.push_back(CPathOf("mine.zdc"));
    Doc()->OnFileSaveAs();
    ::chmod(PathOf("mine.zdc").c_str(), 0444);
    Doc()->SetModifiedFlag(TRUE);
    Doc()->OnFileSave();
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(m_prompt.m_messages.size(), 1u);
}

TEST_F(DocumentTest, AWriteThatFailsHalfWayKeepsTheOldFile)
{
    ASSERT_TRUE(Start());
    SaveEveryCurve("keep.zdc");
    const std::vector<unsigned char> before = ReadBytes(PathOf("keep.zdc"));
    ASSERT_FALSE(before.empty());
    CDBase::Instance()->AddTail(new CFailingEntity);
    Doc()->SetModifiedFlag(TRUE);
    Doc()->OnFileSave();
    EXPECT_EQ(ReadBytes(PathOf("keep.zdc")), before);
    EXPECT_EQ(m_prompt.m_messages.size(), 1u) << "the failure is reported";
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(CountFilesContaining(m_dir.path().toStdString(), ".tmp"), 0) << "no temporary file is left";
    EXPECT_TRUE(gGetQVGlobal()->m_bAutoSave) << "the autosave switch is restored";
}

TEST_F(DocumentTest, AutosaveWritesOnlyWithEntitiesAndPendingChanges)
{
    ASSERT_TRUE(Start());
    const std::string backup = AppDataDir() + "backup.zdc";
    // Empty database: nothing is written, even with the flag set.
    Doc()->SetModifiedFlag(TRUE);
    Frame()->SendMessage(WM_TIMER, 0, 0);
    EXPECT_FALSE(Exists(backup));
    EXPECT_EQ(Doc()->GetBackupPending(), 1);

    AddCurveEntities(MakeEveryCurve());
    Doc()->SetModifiedFlag(FALSE);
    Frame()->SendMessage(WM_TIMER, 0, 0);
    EXPECT_FALSE(Exists(backup)) << "no change since the last copy";

    Doc()->SetModifiedFlag(TRUE);
    Frame()->SendMessage(WM_TIMER, 0, 0);
    ASSERT_TRUE(Exists(backup));
    EXPECT_EQ(Doc()->GetBackupPending(), 0);
    EXPECT_TRUE(Doc()->IsModified()) << "the document itself stays modified";
    EXPECT_TRUE(CKorvelDoc::CheckDocumentBytes(ReadBytes(backup)));

    // With autosave off the tick stops the timer and writes nothing.
    std::filesystem::remove(backup);
    Doc()->SetModifiedFlag(TRUE);
    gGetQVGlobal()->m_bAutoSave = FALSE;
    Frame()->SendMessage(WM_TIMER, 0, 0);
    EXPECT_FALSE(Exists(backup));
}

TEST_F(DocumentTest, ExportWritesTheSelectionOnly)
{
    ASSERT_TRUE(Start());
    AddCurveEntities(MakeEveryCurve());
    EXPECT_FALSE(Doc()->SaveSelectionToFile(CPathOf("none.zdc"))) << "empty selection";
    EXPECT_FALSE(Exists(PathOf("none.zdc")));
    CDbEntity* first = CDBase::Instance()->GetEntities().GetHead();
    gGetSelector()->Add(first);
    ASSERT_TRUE(Doc()->SaveSelectionToFile(CPathOf("part.zdc")));
    m_app->OnFileNew();
    m_prompt.m_paths.push_back(CPathOf("part.zdc"));
    Doc()->OnFileOpen();
    EXPECT_EQ(CDBase::Instance()->GetCount(), 1);
}

struct DamagedCase {
    const char* label;
    std::vector<unsigned char> (*make)(const std::vector<unsigned char>& good);
};

const DamagedCase kDamaged[] = {
    {"truncated", [](const std::vector<unsigned char>& good) {
         return std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
     }},
    {"cut in the preview", [](const std::vector<unsigned char>& good) {
         return std::vector<unsigned char>(good.begin(), good.begin() + 11);
     }},
    {"random", [](const std::vector<unsigned char>& good) {
         std::mt19937 random(7);
         std::vector<unsigned char> bytes(good.size());
         for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
         return bytes;
     }},
    {"entity list damaged", [](const std::vector<unsigned char>& good) {
         std::vector<unsigned char> bytes = good;
         for (size_t i = bytes.size() - bytes.size() / 3; i < bytes.size(); ++i) bytes[i] ^= 0x5A;
         return bytes;
     }},
};

// Hostile documents found by fuzzing the trial load (see data/hostile/README.md).
const char* const kHostileFixtures[] = {
    "archive_F1_DbCurve_deletes_backref_self.bin",
    "archive_F1b_DbCurve_delete_then_ObList_catch.bin",
    "archive_F2_DBase_catch_double_delete.bin",
    "archive_F2b_DBase_catch_owned_member.bin",
    "archive_F3a_DBase284_delete_owned_IsKindOf.bin",
    "archive_F3b_DBase271_delete_owned_IsKindOf.bin",
    "archive_F3c_postload_CalcBox2d_uaf.bin",
    "archive_F3d_postload_GetBox_uaf.bin",
    "archive_F4_duplicate_entity_dbDelEntList.bin",
    "archive_F5_bezier_discretise_hang.bin",
    "archive_F6_arc_display_million_points.bin",
    "archive_F6b_arc3d_display_million_points.bin",
    "archive_F7_old_layer_id_at_the_largest_int.bin",
    "archive_F8_reference_to_a_freed_object.bin",
    "counts_bezier_count.zdc",
    "counts_canvas_in_entity_list.zdc",
    "counts_composite_count.zdc",
    "counts_composite3d_count.zdc",
    "counts_entity_count.zdc",
    "counts_group_count.zdc",
    "counts_layer_count.zdc",
    "counts_layer_name_length.zdc",
    "counts_mesh_in_entity_list.zdc",
    "counts_note_length.zdc",
    "counts_nurbs_count.zdc",
    "counts_offset3d_count.zdc",
    "counts_picture_size.zdc",
    "counts_polyline3d_count.zdc",
    "counts_polyline_count.zdc",
    "counts_preview_size.zdc",
    "counts_region_count.zdc",
    "line_inf.zdc",
    "line_nan.zdc",
    "line_dblmax.zdc",
    "polyline_nan.zdc",
    "polyline_dblmax.zdc",
};

struct DamagedFile {
    std::string label;
    std::vector<unsigned char> bytes;
};

// Every damaged file: the ones made from a good document, then the hostile fixtures.
std::vector<DamagedFile> DamagedFiles(const std::vector<unsigned char>& good)
{
    std::vector<DamagedFile> out;
    for (const DamagedCase& row : kDamaged) out.push_back({row.label, row.make(good)});
    for (const char* name : kHostileFixtures) {
        out.push_back({name, ReadBytes(std::filesystem::path(KORVEL_TEST_DATA) / "hostile" / name)});
        EXPECT_FALSE(out.back().bytes.empty()) << name << " is missing";
    }
    return out;
}

TEST_F(DocumentTest, DamagedFilesAreReportedAndKeepTheDocument)
{
    ASSERT_TRUE(Start());
    const std::vector<Snapshot> saved = SaveEveryCurve("good.zdc");
    for (const DamagedFile& row : DamagedFiles(ReadBytes(PathOf("good.zdc")))) {
        WriteBytes(PathOf("bad.zdc"), row.bytes);
        m_prompt.m_messages.clear();
        m_prompt.m_paths.push_back(CPathOf("bad.zdc"));
        Doc()->OnFileOpen();
        EXPECT_EQ(m_prompt.m_messages.size(), 1u) << row.label;
        ExpectSameDatabase(saved, row.label.c_str());
        EXPECT_EQ(Doc()->GetPathName(), CPathOf("good.zdc")) << row.label;
        EXPECT_FALSE(Doc()->IsModified()) << row.label;
    }
}

TEST_F(DocumentTest, DamagedFileOnTheCommandLineStartsWithAnEmptyDocument)
{
    ASSERT_TRUE(Start());
    SaveEveryCurve("good.zdc");
    const std::vector<DamagedFile> damaged = DamagedFiles(ReadBytes(PathOf("good.zdc")));
    Close();
    for (const DamagedFile& row : damaged) {
        WriteBytes(PathOf("bad.zdc"), row.bytes);
        m_prompt.m_messages.clear();
        ASSERT_TRUE(Start({"korvel", PathOf("bad.zdc")})) << row.label;
        EXPECT_EQ(m_prompt.m_messages.size(), 1u) << row.label;
        ASSERT_NE(Doc(), nullptr) << row.label;
        EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << row.label;
        EXPECT_EQ(Doc()->GetTitle(), L"untitled") << row.label;
        Close();
    }
}

// The check that a written backup copy reads back refuses every damaged file
// and leaves the document in hand alone.
TEST_F(DocumentTest, BackupCheckRefusesDamagedFiles)
{
    ASSERT_TRUE(Start());
    const std::vector<Snapshot> saved = SaveEveryCurve("good.zdc");
    const std::string backup = AppDataDir() + "backup.zdc";
    for (const DamagedFile& row : DamagedFiles(ReadBytes(PathOf("good.zdc")))) {
        WriteBytes(backup, row.bytes);
        EXPECT_FALSE(CKorvelDoc::CheckDocumentBytes(ReadBytes(backup))) << row.label;
        ExpectSameDatabase(saved, row.label.c_str());
    }
}

// A document whose curves are about as large as the coordinate range allows
// (arcs, circles, ellipses of radius 8e8, Bezier splines with nodes at 4e8) opens as
// it stands, each curve's display polyline within a few thousand points: before
// the chord tolerance had a floor relative to the curve's size, each 70-byte
// record took up to 2^20 points (16 MB).
TEST_F(DocumentTest, CurvesAtTheCoordinateLimitOpenWithBoundedDisplay)
{
    ASSERT_TRUE(Start());
    WriteBytes(PathOf("limit.zdc"),
               ReadBytes(std::filesystem::path(KORVEL_TEST_DATA) / "hostile" / "archive_F6c_curves_at_the_coordinate_limit.bin"));
    m_prompt.m_paths.push_back(CPathOf("limit.zdc"));
    Doc()->OnFileOpen();
    EXPECT_TRUE(m_prompt.m_messages.empty()) << (m_prompt.m_messages.empty() ? "" : m_prompt.m_messages[0].ToUtf8());
    ASSERT_EQ(CDBase::Instance()->GetCount(), 8);
    for (CDbEntity* entity : CDBase::Instance()->GetEntities()) {
        auto* holder = dynamic_cast<CDbCurve*>(entity);
        ASSERT_NE(holder, nullptr);
        CGeCurve* curve = holder->GetCurve();
        ASSERT_NE(curve, nullptr);
        EXPECT_TRUE(curve->HasDisplay()) << "curve type " << curve->GetType();
        // A full turn at a millionth of the radius; two Bezier segments of about a thousand each.
        EXPECT_LE(curve->GetSWPointCount(), 4500) << "curve type " << curve->GetType();
    }
}

// Documents found on the program's road (data/hostile/README.md): each opened
// through File > Open, repainted in 2D, shown whole and saved (the preview
// block, then the database), the saved file opened and saved again to the
// same bytes; those whose coordinates lie beyond the drawing's range are
// refused as damaged. Under the sanitizers none may compute undefined values.
TEST_F(DocumentTest, DocumentsFoundOnTheProgramsRoadOpenDrawAndSave)
{
    struct Row {
        const char* name;
        int entities;  // 0: refused as damaged
    };
    const Row rows[] = {
        {"two_arcs.zdc", 2},       // arcs and no line: the packed repaint's line store is empty
        {"flat_lines.zdc", 2},     // 1000 mm lines 1e-17 mm apart: the grid index's aspect ratio
        {"boxgrid_crash.zdc", 0},  // extents near 1e77
        // A 3D arc whose frame's Y axis is -3.2e237 long: read, then saved with
        // a box beyond the range, a file the reader refused.
        {"arc3d_axis_beyond_range.zdc", 0},
    };
    ASSERT_TRUE(Start());
    for (const Row& row : rows) {
        Doc()->SetModifiedFlag(FALSE);
        m_app->OnFileNew();
        WriteBytes(PathOf("road.zdc"), ReadBytes(std::filesystem::path(KORVEL_TEST_DATA) / "hostile" / row.name));
        m_prompt.m_messages.clear();
        m_prompt.m_paths.push_back(CPathOf("road.zdc"));
        Doc()->OnFileOpen();
        if (row.entities == 0) {
            EXPECT_EQ(m_prompt.m_messages.size(), 1u) << row.name;
            EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << row.name;
            continue;
        }
        EXPECT_TRUE(m_prompt.m_messages.empty()) << row.name;
        ASSERT_EQ(CDBase::Instance()->GetCount(), row.entities) << row.name;
        View()->RedrawScreen();
        Frame()->SendMessage(WM_COMMAND, korvel::ID_VIEW_ALL, 0);
        Frame()->KillTimer(korvel::kTimerViewCommand);
        for (int tick = 0; tick < 12; ++tick) Frame()->SendMessage(WM_TIMER, korvel::kTimerViewCommand, 0);
        View()->RedrawScreen();

        const std::vector<Snapshot> opened = SnapshotDatabase();
        Doc()->SetModifiedFlag(TRUE);
        m_prompt.m_paths.push_back(CPathOf("saved.zdc"));
        Doc()->OnFileSaveAs();
        EXPECT_TRUE(m_prompt.m_messages.empty()) << row.name;
        const std::vector<unsigned char> saved = ReadBytes(PathOf("saved.zdc"));
        EXPECT_TRUE(CKorvelDoc::CheckDocumentBytes(saved)) << row.name;
        m_prompt.m_paths.push_back(CPathOf("saved.zdc"));
        Doc()->OnFileOpen();
        ExpectSameDatabase(opened, row.name);
        View()->RedrawScreen();
        Doc()->SetModifiedFlag(TRUE);
        m_prompt.m_paths.push_back(CPathOf("again.zdc"));
        Doc()->OnFileSaveAs();
        EXPECT_EQ(ReadBytes(PathOf("again.zdc")), saved) << row.name;
    }
}

TEST_F(DocumentTest, ZeroLengthFileOpensAsAnEmptyDocument)
{
    ASSERT_TRUE(Start());
    WriteBytes(PathOf("empty.zdc"), {});
    m_prompt.m_paths.push_back(CPathOf("empty.zdc"));
    Doc()->OnFileOpen();
    EXPECT_TRUE(m_prompt.m_messages.empty());
    EXPECT_EQ(CDBase::Instance()->GetCount(), 0);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetTitle(), CPathOf("empty.zdc"));
}

TEST_F(DocumentTest, CancellingTheSaveQuestionCancelsTheOpen)
{
    ASSERT_TRUE(Start());
    SaveEveryCurve("first.zdc");
    Doc()->SetModifiedFlag(TRUE);
    m_prompt.m_answers.push_back(IDCANCEL);
    m_prompt.m_paths.push_back(CPathOf("first.zdc"));
    const size_t requests = m_prompt.m_fileRequests.size();
    Doc()->OnFileOpen();
    EXPECT_EQ(m_prompt.m_fileRequests.size(), requests) << "no open dialog";
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(CDBase::Instance()->GetCount(), 10);

    // Yes with a save that does not happen (dialog cancelled on a new
    // document) must not drop the drawing either.
    Doc()->SetModifiedFlag(FALSE);
    m_app->OnFileNew();
    AddCurveEntities(MakeEveryCurve());
    Doc()->SetModifiedFlag(TRUE);
    m_prompt.m_paths.clear();
    m_prompt.m_answers.push_back(IDYES);
    Doc()->OnFileOpen();
    EXPECT_EQ(CDBase::Instance()->GetCount(), 10);
}

}  // namespace

namespace {

// A failed open names the file and the reason.
TEST_F(DocumentTest, OpenFailureNamesTheFileAndTheReason)
{
    ASSERT_TRUE(Start());
    SaveEveryCurve("good.zdc");
    const std::vector<unsigned char> good = ReadBytes(PathOf("good.zdc"));
    WriteBytes(PathOf("truncated.zdc"), std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2));
    const std::string text = "%!PS-Adobe-3.0\nnot a drawing of this program\n";
    WriteBytes(PathOf("other.zdc"), std::vector<unsigned char>(text.begin(), text.end()));
    std::filesystem::create_directory(PathOf("folder.zdc"));
    const struct {
        const char* name;
        const char* reason;
    } rows[] = {
        {"missing.zdc", "does not exist"},
        {"truncated.zdc", "truncated"},
        {"other.zdc", "not a document of this program"},
        {"folder.zdc", "does not name a file"},
    };
    for (const auto& row : rows) {
        m_prompt.m_messages.clear();
        m_prompt.m_paths.push_back(CPathOf(row.name));
        Doc()->OnFileOpen();
        ASSERT_EQ(m_prompt.m_messages.size(), 1u) << row.name;
        const std::string message = m_prompt.m_messages[0].ToUtf8();
        EXPECT_NE(message.find(PathOf(row.name)), std::string::npos) << row.name << ": " << message;
        EXPECT_NE(message.find(row.reason), std::string::npos) << row.name << ": " << message;
        EXPECT_EQ(Doc()->GetPathName(), CPathOf("good.zdc")) << row.name;
    }
}

// File > New, and File > Open of a file of no bytes, start an empty drawing
// with the default layer only and no note: renamed and added layers of the
// drawing before are gone from the database, the layer bar, its strip and the
// open layer manager.
TEST_F(DocumentTest, NewAndZeroByteDocumentsHaveOnlyTheDefaultLayer)
{
    ASSERT_TRUE(Start());
    WriteBytes(PathOf("empty.zdc"), {});
    const struct {
        const char* label;
        UINT command;
    } rows[] = {{"File > New", ID_FILE_NEW}, {"File > Open of a zero-byte file", ID_FILE_OPEN}};
    for (const auto& row : rows) {
        CQvLayerBarWnd& bar = Frame()->GetLayerBar();
        ASSERT_EQ(bar.RenameLayer(0, L"renamed"), 0) << row.label;
        ASSERT_GE(bar.AddLayer(L"Parts"), 0) << row.label;
        ASSERT_GE(bar.AddLayer(L"Page1"), 0) << row.label;
        ASSERT_EQ(CDBase::Instance()->GetLayerCnt(), 3) << row.label;
        CDBase::Instance()->SetNote(L"the last drawing's note");
        // The layer manager open in the design centre.
        Frame()->SendMessage(WM_COMMAND, korvel::ID_LAYER_MANAGE, 0);
        auto* layers = dynamic_cast<CLayerManageCmd*>(gGetRelayon()->GetMainCmd(korvel::ID_LAYER_MANAGE));
        ASSERT_NE(layers, nullptr);
        auto* manager = dynamic_cast<CDlgLayerManager*>(layers->GetCmdDlg());
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->GetList().GetItemCount(), 3) << row.label;
        Doc()->SetModifiedFlag(FALSE);
        m_prompt.m_paths.push_back(CPathOf("empty.zdc"));
        Frame()->SendMessage(WM_COMMAND, row.command, 0);
        EXPECT_TRUE(m_prompt.m_messages.empty()) << row.label;
        ASSERT_EQ(CDBase::Instance()->GetLayerCnt(), 1) << row.label;
        EXPECT_EQ(CDBase::Instance()->GetLayer(0)->GetName(), CString(L"0")) << row.label;
        EXPECT_EQ(CDBase::Instance()->GetLayer(0)->GetID(), CLayer::GetCurrentLayerID()) << row.label;
        EXPECT_TRUE(CDBase::Instance()->GetNote().IsEmpty()) << row.label;
        EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << row.label;
        EXPECT_FALSE(Doc()->IsModified()) << row.label;
        EXPECT_EQ(bar.GetLayerCount(), 1) << row.label;
        CLayer info;
        ASSERT_EQ(bar.GetLayerInfo(0, &info), 0) << row.label;
        EXPECT_EQ(info.GetName(), CString(L"0")) << row.label;
        EXPECT_EQ(manager->GetList().GetItemCount(), 1) << row.label << ": the open layer manager shows the layer";
        m_prompt.m_paths.clear();
    }
}

// File > Notes shows the document's note in the notes dialog; OK keeps the
// edited text, Cancel the old one.
TEST_F(DocumentTest, NotesEditTheDocumentNote)
{
    ASSERT_TRUE(Start());
    CDBase::Instance()->SetNote(L"first note");
    const struct {
        const char* label;
        int button;
        const wchar_t* typed;
        const wchar_t* shown;
        const wchar_t* kept;
    } rows[] = {{"OK", IDOK, L"edited, OK", L"first note", L"edited, OK"},
                {"Cancel", IDCANCEL, L"edited, cancelled", L"edited, OK", L"edited, OK"}};
    for (const auto& row : rows) {
        CString shown;
        m_prompt.m_dialogAnswers.push_back({row.button, [&shown, &row](CDialog& dialog) {
                                                dialog.GetDlgItemText(CNotesDlg::kText, shown);
                                                dialog.SetDlgItemText(CNotesDlg::kText, row.typed);
                                            }});
        Frame()->SendMessage(WM_COMMAND, korvel::ID_NOTES, 0);
        EXPECT_EQ(shown, CString(row.shown)) << row.label << ": the dialog shows the note";
        EXPECT_EQ(CDBase::Instance()->GetNote(), CString(row.kept)) << row.label;
    }
}

// A changed note is a change of the document: it is marked modified, Exit asks
// whether to save it, and Yes writes the new note into the file. OK without a
// change and Cancel leave the document unmodified.
TEST_F(DocumentTest, EditedNotesMarkTheDocumentModifiedAndExitSavesThem)
{
    ASSERT_TRUE(Start());
    CDBase::Instance()->SetNote(L"old note");
    SaveEveryCurve("notes.zdc");
    ASSERT_FALSE(Doc()->IsModified());
    const struct {
        const char* label;
        int button;
        const wchar_t* typed;
        bool modified;
    } rows[] = {{"OK, text unchanged", IDOK, L"old note", false},
                {"Cancel, text changed", IDCANCEL, L"changed note", false},
                {"OK, text changed", IDOK, L"changed note", true}};
    for (const auto& row : rows) {
        m_prompt.m_dialogAnswers.push_back(
            {row.button, [&row](CDialog& dialog) { dialog.SetDlgItemText(CNotesDlg::kText, row.typed); }});
        Frame()->SendMessage(WM_COMMAND, korvel::ID_NOTES, 0);
        EXPECT_EQ(Doc()->IsModified() != FALSE, row.modified) << row.label;
    }

    // File > Exit: the save question, answered Yes.
    m_prompt.m_messages.clear();
    m_prompt.m_answers.push_back(IDYES);
    Frame()->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
    QApplication::processEvents();
    ASSERT_EQ(m_prompt.m_messages.size(), 1u) << "Exit asks whether to save the changed note";
    EXPECT_NE(m_prompt.m_messages[0].ToUtf8().find("notes.zdc"), std::string::npos) << m_prompt.m_messages[0].ToUtf8();
    CString note;
    CTypedPtrList<CObList, CDbEntity*> entities;
    ASSERT_TRUE(CKorvelDoc::ReadDocumentEntities(ReadBytes(PathOf("notes.zdc")), note, entities));
    EXPECT_EQ(note, CString(L"changed note")) << "the file keeps the new note";
    EXPECT_EQ(entities.GetCount(), 10);
    dbDelEntList(&entities);
}

}  // namespace
