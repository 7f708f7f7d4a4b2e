/*
 * The document reads, writes and edits the drawing held in the database singleton. Opening reads
 * the whole file into a separate trial database while a guard keeps the program's global state
 * (format version, current layer, handle counters) and puts it back; only a file that reads whole
 * replaces the content, bringing the trial's database and the state its read left. Save, Save As,
 * selection export and backup write through WriteArchiveFile. Copy and cut pack the selected
 * entities with a base point into shared memory under the program's clipboard format, and paste
 * reads them back with range checks. After each load the handle counters are raised past every
 * loaded handle.
 */
#include "app/KorvelDoc.h"

#include "app/DocumentFile.h"
#include "app/KorvelIds.h"
#include "app/LayerBarWnd.h"
#include "app/LayerTab.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "app/StartupLog.h"
#include "framework/actorum/MainCmds.h"
#include "framework/db/DbCurve.h"
#include "framework/db/DbUnion.h"
#include "framework/looker/AppSettings.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/WorkArea.h"
#include "framework/panora/DesignCentral.h"
#include "framework/panora/ZdcFilePreview.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "geometry/shapes2d/DisplayBudget.h"
#include "geometry/shapes2d/GeCombCurve.h"
#include "geometry/shapes2d/GeGroup.h"
#include "geometry/shapes2d/GeOffsetCrv.h"
#include "geometry/shapes2d/GeRegion.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GeShape2d.h"
#include "geometry/shapes2d/GeometryConst.h"
#include "geometry/shapes3d/GeShape3d.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/OwnedListArchive.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>

IMPLEMENT_DYNCREATE(CKorvelDoc, CPIDoc)

BEGIN_MESSAGE_MAP(CKorvelDoc, CPIDoc)
    ON_COMMAND(korvel::ID_FILE_IMPORT, &CKorvelDoc::OnFileImport)
    ON_COMMAND(ID_FILE_OPEN, &CKorvelDoc::OnFileOpen)
    ON_COMMAND(ID_FILE_SAVE, &CKorvelDoc::OnFileSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CKorvelDoc::OnUpdateFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, &CKorvelDoc::OnFileSaveAs)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CKorvelDoc::OnUpdateFileSave)
    ON_COMMAND(korvel::ID_EXPORT_SELECTION, &CKorvelDoc::OnExportSelection)
    ON_UPDATE_COMMAND_UI(korvel::ID_EXPORT_SELECTION, &CKorvelDoc::OnUpdateExportSelection)
    ON_COMMAND(korvel::ID_NOTES, &CKorvelDoc::OnNotes)
    ON_COMMAND(ID_EDIT_COPY, &CKorvelDoc::OnEditCopy)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CKorvelDoc::OnUpdateEditCopy)
    ON_COMMAND(ID_EDIT_CUT, &CKorvelDoc::OnEditCut)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CKorvelDoc::OnUpdateEditCut)
    ON_COMMAND(ID_EDIT_PASTE, &CKorvelDoc::OnEditPaste)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CKorvelDoc::OnUpdateEditPaste)
END_MESSAGE_MAP()

namespace {

// Null when there is no frame or it is not the program's main frame.
CMainFrame* MainFrame() { return dynamic_cast<CMainFrame*>(gGetMainFrame()); }

void CancelRunningCommand()
{
    if (CRelayon* hub = gGetRelayon()) hub->CancelCurCmd();
}

void MarkTabWidthsDirty()
{
    // Layer tab widths are recomputed later, after the layers have changed.
    if (CMainFrame* frame = MainFrame()) {
        if (CQvWndTab* tab = frame->GetLayerBar().GetTab()) tab->m_bWidthsDirty = 1;
    }
}

// The highest 2D handle in a curve and the curves it holds.
void CollectCurveHandles(CGeCurve* curve, std::uint32_t& max2d, int depth)
{
    // Curves nest only a few levels; the bound keeps a damaged structure from
    // recursing without end.
    if (curve == nullptr || depth > 64) return;
    // Example: a region with handle 7 holding loops 9 and 4 leaves max2d at 9 when it started
    // below that.
    max2d = std::max(max2d, curve->GetHandle());
    // Only combined curves, groups, regions and offset curves are looked into; any other curve
    // counts its own handle alone.
    if (auto* comb = dynamic_cast<CGeCombCurve*>(curve)) {
        for (CGeCurve* member : comb->GetCurveList()) CollectCurveHandles(member, max2d, depth + 1);
    } else if (auto* group = dynamic_cast<CGeGroup*>(curve)) {
        for (CGeCurve* member : group->GetCurveList()) CollectCurveHandles(member, max2d, depth + 1);
    } else if (auto* region = dynamic_cast<CGeRegion*>(curve)) {
        for (CGeLoop* loop : region->GetLoopList()) CollectCurveHandles(loop, max2d, depth + 1);
    } else if (auto* offset = dynamic_cast<CGeOffsetCrv*>(curve)) {
        CollectCurveHandles(offset->GetBase(), max2d, depth + 1);
    }
}

void CollectEntityHandles(CDbEntity* entity, std::uint32_t& maxEntity, std::uint32_t& max2d, int depth)
{
    if (entity == nullptr || depth > 64) return;
    // Entity handles and 2D curve handles are counted apart; each curve tree starts its own depth
    // at 0.
    maxEntity = std::max(maxEntity, entity->GetHandle());
    if (auto* curve = dynamic_cast<CDbCurve*>(entity)) {
        CollectCurveHandles(curve->GetCurve(), max2d, 0);
    } else if (auto* unionEntity = dynamic_cast<CDbUnion*>(entity)) {
        for (CDbEntity* member : unionEntity->GetMembers()) CollectEntityHandles(member, maxEntity, max2d, depth + 1);
    }
}

// State of the program that reading a document touches: the format version,
// the current layer and the handle counters.
struct ReadState {
    static ReadState Now()
    {
        // Without a settings object the version falls back to the current document version.
        return {gGetQVGlobal() != nullptr ? gGetQVGlobal()->GetVersion() : kDocVersionCurrent,
                CLayer::GetCurrentLayerID(), CDbEntity::GetMaxHandle(), CGeShape2d::GetMaxHandle(),
                CGeShape3d::GetMaxHandle()};
    }
    // Puts every value back exactly, lowering the handle counters too if they have risen since.
    void Apply() const
    {
        if (CQVGlobal* global = gGetQVGlobal()) global->SetVersion(version);
        CLayer::SetCurrentLayerID(layer);
        CDbEntity::SetMaxHandle(entity);
        CGeShape2d::SetMaxHandle(shape2d);
        CGeShape3d::SetMaxHandle(shape3d);
    }
    // As reading the document left it, except that a handle counter that has
    // moved on since is not taken back.
    void Resume() const
    {
        if (CQVGlobal* global = gGetQVGlobal()) global->SetVersion(version);
        CLayer::SetCurrentLayerID(layer);
        CDbEntity::SetMaxHandle(std::max(entity, CDbEntity::GetMaxHandle()));
        CGeShape2d::SetMaxHandle(std::max(shape2d, CGeShape2d::GetMaxHandle()));
        CGeShape3d::SetMaxHandle(std::max(shape3d, CGeShape3d::GetMaxHandle()));
    }

    std::int32_t version;
    int layer;
    std::uint32_t entity;
    std::uint32_t shape2d;
    unsigned int shape3d;
};

// Keeps the program's state across a trial read.
class TrialReadGuard {
public:
    // The state is captured on construction and restored on destruction, also on an exception or
    // early return, so a trial read that fails changes no version, layer or counter.
    TrialReadGuard() : m_before(ReadState::Now()) {}
    ~TrialReadGuard() { m_before.Apply(); }
    TrialReadGuard(const TrialReadGuard&) = delete;
    TrialReadGuard& operator=(const TrialReadGuard&) = delete;

private:
    ReadState m_before;
};

// Reads of a document stream into a database, for tests.
long gStreamReads = 0;

CString LowerTitle(const CString& title)
{
    CString lower = title;
    lower.MakeLower();
    return lower;
}

}  // namespace

void RaiseHandleCountersPastLoaded()
{
    // Nothing is done while no database exists.
    if (!CDBase::IsLiving()) return;
    // Starting from the current counters means they are only ever raised, never lowered.
    std::uint32_t maxEntity = CDbEntity::GetMaxHandle();
    std::uint32_t max2d = CGeShape2d::GetMaxHandle();
    for (CDbEntity* entity : CDBase::Instance()->GetEntities()) CollectEntityHandles(entity, maxEntity, max2d, 0);
    CDbEntity::SetMaxHandle(maxEntity);
    CGeShape2d::SetMaxHandle(max2d);
    // No entity kind of the database holds 3D shapes; every 3D shape made while
    // reading took a new handle from the counter, so it is already past them.
}

CKorvelDoc::CKorvelDoc()
{
    korvel::LogStep("document: create");
    // The document is published globally before the managers and plug-ins are created.
    gSetDocument(this);
    qvCreateAllManager();
    InitialisePlugIns();
}

CKorvelDoc::~CKorvelDoc()
{
    // Cleared only while the slot still points at this document.
    if (gGetDocument() == this) gSetDocument(nullptr);
}

void CKorvelDoc::SetModifiedFlag(BOOL bModified)
{
    CPIDoc::SetModifiedFlag(bModified);
    // The backup flag follows every change of the modified flag; a successful BackupSave clears it
    // again.
    m_nBackupPending = bModified ? 1 : 0;
}

void CKorvelDoc::DeleteContents()
{
    korvel::LogStep("document: delete contents");
    // The undo history is emptied along with the entities, so no action outlives the drawing it
    // was made for.
    CActionManager::Uninstance();
    if (CDBase::IsLiving()) CDBase::Instance()->DelAllEnt();
    CPIDoc::DeleteContents();
}

void CKorvelDoc::OnCloseDocument()
{
    korvel::LogStep("document: close");
    CancelRunningCommand();
    CPIDoc::OnCloseDocument();
}

void CKorvelDoc::NotifyDocumentReplaced()
{
    // Tells the running command hub that the drawing has been replaced.
    QMessage message(QMessage::kNewDocument);
    if (CRelayon* hub = gGetRelayon()) hub->OnMessage(&message);
}

BOOL CKorvelDoc::OnNewDocument()
{
    CancelRunningCommand();
    if (!CPIDoc::OnNewDocument()) return FALSE;
    // The new drawing starts with the default layer only and no note, and the entity and 2D handle
    // counters restart at 0; the 3D counter is left as it is.
    StartEmptyDrawing();
    CDbEntity::SetMaxHandle(0);
    CGeShape2d::SetMaxHandle(0);
    NotifyDocumentReplaced();
    korvel::LogStep("document: new");
    if (CMainFrame* frame = MainFrame()) {
        if (CDlgSplash* splash = frame->GetSplash(); splash != nullptr && splash->HasWindow()) {
            splash->HideSplash();
            korvel::LogStep("document: splash hidden");
        }
        // Sent synchronously, so the frame reacts before this returns.
        frame->SendMessage(korvel::WM_KV_DOCUMENT_READY, 0, 0);
    }
    return TRUE;
}

void CKorvelDoc::Serialize(CArchive& ar)
{
    CZdcFilePreview preview;
    // The file holds a preview bitmap first and then the database stream; storing makes the bitmap
    // before writing it.
    if (ar.IsStoring()) preview.GenBitmap(1);
    preview.BitmapSerialize(ar);
    if (ar.IsLoading()) ++gStreamReads;
    CDBase::Instance()->Serialize(ar);
    SettleContent(ar.IsLoading());
}

void CKorvelDoc::SettleContent(BOOL bLoaded)
{
    CDBase* db = CDBase::Instance();
    // Both saving and loading reinitialise the layers and mark the tab widths dirty.
    db->InitLayer();
    MarkTabWidthsDirty();
    if (bLoaded) {
        // New shapes must never take a handle that a loaded one holds.
        RaiseHandleCountersPastLoaded();
        // The hub is told only when the load brought entities.
        if (db->GetCount() > 0) NotifyDocumentReplaced();
        if (CDesignCentral* pane = gGetPaneDCenter()) pane->UpdateWorkareaDlg();
    }
}

namespace {

// Whether the bytes begin like a preview block: none (size 0), or a size that
// matches the pixels of its width and height.
bool PreviewHeadPlausible(const std::vector<unsigned char>& bytes)
{
    const auto word = [&bytes](std::size_t at) {
        std::int32_t v = 0;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    };
    // Each size check comes before the word it guards is read. Example: width 2 and height 3 need
    // a size of 8 + 2*3*4 = 32; the 64-bit values keep the product from overflowing.
    if (bytes.size() < 4) return false;
    const std::int64_t size = word(0);
    if (size == 0) return true;
    if (bytes.size() < 12) return false;
    const std::int64_t width = word(4), height = word(8);
    return width > 0 && height > 0 && width <= CZdcFilePreview::kMaxSide && height <= CZdcFilePreview::kMaxSide &&
           size == 8 + width * height * 4;
}

// Reads a whole document (preview block, then the database stream) into a
// database of its own; the archive's failure cause, CArchiveException::none
// when it reads whole. A file that does not even begin with a preview block is
// not a document (badClass). The caller keeps the program's state with a
// TrialReadGuard.
int ReadIntoTrial(const std::vector<unsigned char>& bytes, CDBase& trial)
{
    // Tells whether a failure happened in the preview block or in the database stream behind it.
    bool previewRead = false;
    ++gStreamReads;
    try {
        // The memory file reads the caller's bytes in place; the cast is needed only because its
        // constructor takes a non-const buffer.
        CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
        ar.m_bForceFlat = TRUE;
        ar.SetLoadParams(6144);
        CZdcFilePreview preview;
        preview.BitmapSerialize(ar);
        previewRead = true;
        trial.Serialize(ar);
        ar.Close();
    } catch (const CArchiveException& e) {
        // A failure inside a preview block whose head does not look like one means the file is no
        // document at all; otherwise the archive's own cause is kept, and a cause of none becomes
        // a generic failure so a failed read never reports success.
        if (!previewRead && !PreviewHeadPlausible(bytes)) return CArchiveException::badClass;
        return e.m_cause == CArchiveException::none ? CArchiveException::genericException : e.m_cause;
    } catch (const CException&) {
        return previewRead || PreviewHeadPlausible(bytes) ? CArchiveException::genericException
                                                          : CArchiveException::badClass;
    }
    return CArchiveException::none;
}

}  // namespace

// A document file read whole into a database of its own, with the state of
// the program its reading left, to be put in place of the content without
// reading the file again.
struct CKorvelDoc::CheckedDocument {
    std::unique_ptr<CDBase> db;  // null for a file of no bytes (an empty drawing)
    // The state the read left, applied with Resume when the content is replaced.
    ReadState after{};
};

namespace {

// Reads a document into a database of its own and puts back the program's
// state; the archive's failure cause, CArchiveException::none when it reads
// whole. With kept, a document that reads is handed out instead of dropped.
int ReadChecked(const std::vector<unsigned char>& bytes, CKorvelDoc::CheckedDocument* kept)
{
    // An empty file counts as an empty drawing: it succeeds with no database and touches no state.
    if (bytes.empty()) return CArchiveException::none;
    // The guard restores the old state on return even after a good read, so the state the read
    // left is snapshotted into kept before that.
    TrialReadGuard guard;
    auto trial = std::make_unique<CDBase>();
    const int cause = ReadIntoTrial(bytes, *trial);
    if (cause == CArchiveException::none && kept != nullptr) {
        kept->after = ReadState::Now();
        kept->db = std::move(trial);
    }
    return cause;
}

}  // namespace

// The number of database stream reads since start, from both Serialize and trial reads.
long CKorvelDoc::GetStreamReads() { return gStreamReads; }

BOOL CKorvelDoc::CheckDocumentBytes(const std::vector<unsigned char>& bytes, int* archiveCause)
{
    // Validates without keeping anything; the cause is handed out only when asked for.
    const int cause = ReadChecked(bytes, nullptr);
    if (archiveCause != nullptr) *archiveCause = cause;
    return cause == CArchiveException::none ? TRUE : FALSE;
}

BOOL CKorvelDoc::ReadCheckedDocument(const CString& path, std::vector<unsigned char>& bytes, CDocument* reporter)
{
    return ReadDocumentFile(path, bytes, reporter, nullptr);
}

// File errors are reported with the file's cause and read errors with the archive's cause; bytes
// keeps the file's contents for the caller either way.
BOOL CKorvelDoc::ReadDocumentFile(const CString& path, std::vector<unsigned char>& bytes, CDocument* reporter,
                                  CheckedDocument* kept)
{
    int fileCause = CFileException::none;
    if (!korvel::ReadWholeFile(path, bytes, &fileCause)) {
        CFileException error(fileCause);
        ReportOpenFailure(reporter, path, error);
        return FALSE;
    }
    const int archiveCause = ReadChecked(bytes, kept);
    if (archiveCause != CArchiveException::none) {
        CArchiveException error(archiveCause);
        ReportOpenFailure(reporter, path, error);
        return FALSE;
    }
    return TRUE;
}

void CKorvelDoc::ReportOpenFailure(CDocument* reporter, const CString& path, const CException& error)
{
    // Without a reporter or a current document, as at startup before the document exists, the
    // failure text goes to a plain message box.
    CDocument* doc = reporter != nullptr ? reporter : gGetDocument();
    if (doc != nullptr) {
        doc->ReportSaveLoadException(path, &error, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    } else {
        AfxMessageBox(AfxSaveLoadFailureText(path, &error, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC), MB_ICONEXCLAMATION);
    }
}

BOOL CKorvelDoc::ReadDocumentEntities(const std::vector<unsigned char>& bytes, CString& note,
                                      CTypedPtrList<CObList, CDbEntity*>& entities)
{
    CheckedDocument read;
    // The guard has already put the program's state back, so these entities keep the handles the
    // file gave them.
    if (ReadChecked(bytes, &read) != CArchiveException::none) return FALSE;
    // An empty file yields TRUE with no entities and the note left as it was.
    if (read.db == nullptr) return TRUE;
    note = read.db->GetNote();
    entities.AddTail(&read.db->GetEntities());
    // The database's list is emptied so the entities are held by the caller's list alone.
    read.db->GetEntities().RemoveAll();
    return TRUE;
}

void CKorvelDoc::StartEmptyDrawing()
{
    // An empty drawing has the default layer only and no note, none of the last one's.
    CDBase* db = CDBase::Instance();
    db->DelAllLayers();
    db->InitLayer();
    db->SetNote(CString());
    // The frame reloads its layer list to match the emptied layers.
    if (CMainFrame* frame = MainFrame()) frame->SendMessage(korvel::WM_KV_RELOAD_LAYERS, 0, 0);
}

void CKorvelDoc::ReplaceContent(CheckedDocument& read)
{
    // The old content goes first; the version, layer and counters are then set as the read left
    // them, never lowering a counter, before the loaded entities move into the live database.
    DeleteContents();
    // The content counts as changed here; callers that open a file clear the flag afterwards.
    SetModifiedFlag(TRUE);
    if (read.db == nullptr) {
        // A file of no bytes holds an empty drawing.
        StartEmptyDrawing();
        NotifyDocumentReplaced();
        return;
    }
    // The program is left as reading the file into the database leaves it.
    read.after.Resume();
    CDBase::Instance()->TakeLoaded(*read.db);
    read.db.reset();
    // The trial database is dropped before settling, which raises the counters past every loaded
    // handle and tells the hub when entities arrived.
    SettleContent(TRUE);
}

BOOL CKorvelDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    const CString path(lpszPathName);
    std::vector<unsigned char> bytes;
    CheckedDocument read;
    // The file is read whole before the running command is cancelled, so a failed open leaves the
    // drawing and the command as they were.
    if (!ReadDocumentFile(path, bytes, this, &read)) return FALSE;
    CancelRunningCommand();
    ReplaceContent(read);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CKorvelDoc::DrawSceneGDI(CDC* pDC)
{
    const CLooker* looker = gGetLooker();
    const bool animate = looker != nullptr && looker->IsAnimateView();
    // Unselected entities are drawn first, then the selection, then the running command's own
    // drawing on top.
    if (CDBase::IsLiving()) {
        if (animate) {
            CDBase::Instance()->DrawAllUnSel(pDC, 8, 0, 1);
        } else {
            CDBase::Instance()->DrawAllUnSel(pDC, 0, 1, 1);
        }
    }
    if (CSelector* selector = gGetSelector()) selector->Draw(pDC, animate ? 8 : 1);
    if (CRelayon* hub = gGetRelayon()) hub->OnDraw(pDC, 0);
}

void CKorvelDoc::DrawSceneGL(COpenGLDC* pDC, int mode)
{
    if (CDBase::IsLiving()) CDBase::Instance()->DrawAllUnSel(pDC, mode);
    // The selection is drawn only when it holds entities.
    if (CSelector* selector = gGetSelector(); selector != nullptr && selector->GetSize() > 0) {
        const CLooker* looker = gGetLooker();
        selector->DrawGL(pDC, looker != nullptr && looker->IsAnimateView() ? mode : 1);
    }
    if (CRelayon* hub = gGetRelayon()) hub->OnDraw(pDC, mode);
}

void CKorvelDoc::OnFileImport()
{
    if (CRelayon* hub = gGetRelayon()) hub->RunAppCmd(korvel::ID_FILE_IMPORT, 0);
}

void CKorvelDoc::OnFileOpen()
{
    // The running command is cancelled before any question, even when the open is then abandoned.
    CancelRunningCommand();
    // The user is asked to save only for a modified drawing that holds entities; No drops the
    // changes.
    if (IsModified() == TRUE && CDBase::IsLiving() && CDBase::Instance()->GetCount() > 0) {
        switch (AfxMessageBox(korvel::IDS_ASK_SAVE_BEFORE_OPEN, MB_YESNOCANCEL | MB_ICONQUESTION)) {
            case IDCANCEL:
                return;
            case IDYES:
                if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
                // A save that was cancelled or failed must not lose the drawing.
                if (IsModified()) return;
                break;
            default:
                break;
        }
    }
    CString path;
    if (!CZdcFilePreview::GetCADName(1, path)) return;

    // The document in hand goes only once the new one has read whole.
    std::vector<unsigned char> bytes;
    CheckedDocument read;
    if (!ReadDocumentFile(path, bytes, this, &read)) return;
    // Path, title and recent-file entry change only after the new document has replaced the old.
    m_strPathName = path;
    ReplaceContent(read);
    SetTitle(path);
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
    SetModifiedFlag(FALSE);
    if (CDesignCentral* pane = gGetPaneDCenter()) pane->UpdateWorkareaDlg();
    // The view range is set from the work area's page size.
    dbSetViewRange(CWorkArea::Instance()->GetPageSize());
    if (CMainFrame* frame = MainFrame()) frame->SendMessage(korvel::WM_KV_DOCUMENT_READY, 0, 0);
    if (CView* view = gGetView()) view->Invalidate(TRUE);
}

void CKorvelDoc::ReportWriteFailure(const CString& path)
{
    // Every failing write is reported with the access-denied cause, whatever stopped it.
    CFileException error(CFileException::accessDenied);
    ReportSaveLoadException(path, &error, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
}

BOOL CKorvelDoc::WriteDocument(const CString& path, BOOL bReplaceReadOnly)
{
    CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr) return FALSE;
    // The autosave timer must not write while the document is being saved.
    const BOOL autoSave = global->m_bAutoSave;
    // The flag is restored after the write returns, whether or not it succeeded.
    global->m_bAutoSave = FALSE;
    const korvel::WriteResult result =
        korvel::WriteArchiveFile(path, this, bReplaceReadOnly, [this](CArchive& ar) { Serialize(ar); });
    global->m_bAutoSave = autoSave;
    if (result != korvel::WriteResult::kDone) {
        ReportWriteFailure(path);
        return FALSE;
    }
    return TRUE;
}

void CKorvelDoc::OnFileSave()
{
    CancelRunningCommand();
    const CString title = LowerTitle(GetTitle());
    // A document still under either default title, or with no path, goes to Save As instead.
    if (title == L"untitled" || title == L"无标题" || m_strPathName.IsEmpty()) {
        OnFileSaveAs();
        return;
    }
    if (!IsModified()) return;
    CFileStatus status;
    // A read-only attribute on the file is cleared before it is overwritten.
    if (CFile::GetStatus(m_strPathName, status) && (status.m_attribute & CFile::readOnly) != 0) {
        status.m_attribute = static_cast<BYTE>(status.m_attribute & ~CFile::readOnly);
        CFile::SetStatus(m_strPathName, status);
    }
    if (WriteDocument(m_strPathName, TRUE)) SetModifiedFlag(FALSE);
}

void CKorvelDoc::OnFileSaveAs()
{
    CancelRunningCommand();
    CString path;
    if (!CZdcFilePreview::GetCADName(2, path)) return;
    // A failed write leaves the path and title as they were.
    if (!WriteDocument(path, FALSE)) return;
    SetPathName(path, FALSE);
    SetTitle(path);
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
    SetModifiedFlag(FALSE);
}

void CKorvelDoc::OnExportSelection()
{
    CString path;
    if (CZdcFilePreview::GetCADName(2, path)) SaveSelectionToFile(path);
}

BOOL CKorvelDoc::SaveSelectionToFile(const CString& path)
{
    CSelector* selector = gGetSelector();
    // Without a selection or a work area nothing is written and FALSE is returned.
    if (selector == nullptr || selector->GetSize() < 1 || CWorkArea::Instance() == nullptr) return FALSE;
    const korvel::WriteResult result = korvel::WriteArchiveFile(path, this, FALSE, [](CArchive& ar) {
        CZdcFilePreview preview;
        // The preview is made in mode 0 here, where a full save uses mode 1.
        preview.GenBitmap(0);
        preview.BitmapSerialize(ar);
        CDBase::Instance()->SaveSelected(ar);
    });
    if (result != korvel::WriteResult::kDone) {
        ReportWriteFailure(path);
        return FALSE;
    }
    return TRUE;
}

BOOL CKorvelDoc::BackupSave()
{
    if (!CDBase::IsLiving() || CDBase::Instance()->GetCount() < 1) return FALSE;
    const CString path = gGetAppDataDir() + korvel::kBackupFile;
    const korvel::WriteResult result =
        korvel::WriteArchiveFile(path, this, TRUE, [this](CArchive& ar) { Serialize(ar); });
    // A backup file that cannot be opened fails quietly; other failures are reported.
    if (result == korvel::WriteResult::kCannotOpen) return FALSE;
    if (result != korvel::WriteResult::kDone) {
        ReportWriteFailure(path);
        return FALSE;
    }
    // The pending flag clears only after a backup that wrote whole.
    m_nBackupPending = 0;
    return TRUE;
}

void CKorvelDoc::OnNotes()
{
    if (!CDBase::IsLiving()) return;
    CDlgNotes dialog;
    dialog.SetParam(CDBase::Instance()->GetNote());
    // Cancelling, or keeping the same text, leaves the drawing unmodified.
    if (dialog.DoModal() != IDOK || dialog.GetParam() == CDBase::Instance()->GetNote()) return;
    CDBase::Instance()->SetNote(dialog.GetParam());
    // The note is saved with the drawing: a changed note is a change to keep.
    SetModifiedFlag(TRUE);
}

void CKorvelDoc::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    const CRelayon* hub = gGetRelayon();
    // Saving is disabled while a command is running.
    pCmdUI->Enable(hub == nullptr || hub->CurCmdFlag() == 0);
}

void CKorvelDoc::OnUpdateExportSelection(CCmdUI* pCmdUI)
{
    const CRelayon* hub = gGetRelayon();
    const CSelector* selector = gGetSelector();
    pCmdUI->Enable((hub == nullptr || hub->CurCmdFlag() == 0) && selector != nullptr && selector->GetSize() > 0);
}

namespace {

CTextMainCmd* EditingText(CRelayon* hub)
{
    CCommand* main = hub != nullptr ? hub->GetCurMainCmd() : nullptr;
    // Only a main command whose host type is text counts as editing text.
    return main != nullptr && main->HostType() == kHostText ? dynamic_cast<CTextMainCmd*>(main) : nullptr;
}

// The clipboard payload is written and read under the program's own format
// version, so that two processes with documents of different versions open
// still exchange entities.
class PayloadVersion {
public:
    PayloadVersion()
    {
        // Without a settings object nothing is changed, and the destructor restores nothing that
        // matters.
        if (CQVGlobal* global = gGetQVGlobal()) {
            m_saved = global->GetVersion();
            global->SetVersion(kDocVersionCurrent);
        }
    }
    ~PayloadVersion()
    {
        if (CQVGlobal* global = gGetQVGlobal()) global->SetVersion(m_saved);
    }
    PayloadVersion(const PayloadVersion&) = delete;
    PayloadVersion& operator=(const PayloadVersion&) = delete;

private:
    std::int32_t m_saved = kDocVersionCurrent;
};

}  // namespace

void CKorvelDoc::CollectSelectedEntities(CObList& list)
{
    CSelector* selector = gGetSelector();
    // Null entries of the selection are skipped.
    if (selector == nullptr || selector->IsEmpty() || selector->GetSize() <= 0) return;
    for (int i = 0; i < selector->GetSize(); ++i)
        if (CDbEntity* entity = selector->GetEntity(i)) list.AddTail(entity);
}

HGLOBAL CKorvelDoc::PackSelectionToClipboard(CObList& list)
{
    CSelector* selector = gGetSelector();
    if (selector == nullptr || list.IsEmpty()) return nullptr;
    BOX2<double> box;
    box.InitEmpty();
    if (!selector->GetBox(&box)) return nullptr;
    // The base point is the centre of the selection's box. Example: x from 0 to 10 and y from 2 to
    // 6 give (5, 4).
    const double base[2] = {(box.xmin + box.xmax) / 2.0, (box.ymin + box.ymax) / 2.0};
    CSharedFile file(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, 4096);
    if (!StorePayload(file, base, list)) return nullptr;
    // An empty file yields null; otherwise the memory block is detached and handed to the caller.
    return file.GetLength() != 0 ? file.Detach() : nullptr;
}

BOOL CKorvelDoc::StorePayload(CFile& file, const double* base, CObList& list)
{
    try {
        PayloadVersion version;
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, 4096);
        // Payload layout: the two base coordinates, then the serialized entity list.
        ar << base[0] << base[1];
        list.Serialize(ar);
        ar.Close();
    } catch (const CException&) {
        return FALSE;
    }
    return TRUE;
}

// A store-then-read round trip of the list; the copies read back are deleted, and only the success
// matters.
BOOL CKorvelDoc::EntitiesReadBack(CObList& list)
{
    CMemFile file;
    const double origin[2] = {0.0, 0.0};
    if (!StorePayload(file, origin, list)) return FALSE;
    const ULONGLONG length = file.GetLength();
    BYTE* data = file.Detach();
    const std::vector<BYTE> bytes(data, data + length);
    std::free(data);
    double base[2] = {0.0, 0.0};
    CTypedPtrList<CObList, CDbEntity*> read;
    if (!ReadClipboardPayload(bytes, base, read)) return FALSE;
    while (!read.IsEmpty()) delete read.RemoveHead();
    return TRUE;
}

BOOL CKorvelDoc::ReadClipboardPayload(const std::vector<BYTE>& bytes, double* base,
                                      CTypedPtrList<CObList, CDbEntity*>& entities)
{
    // An empty payload is refused before any reading.
    if (bytes.empty()) return FALSE;
    CTypedPtrList<CObList, CDbEntity*> read;
    double x = 0.0, y = 0.0;
    try {
        PayloadVersion version;
        CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
        ar.m_bForceFlat = TRUE;
        ar.SetLoadParams(6144);
        // Until the list has read whole, the archive owns what it created.
        CArchive::CLoadHold hold(ar);
        // The pasted curves take their display points from one budget, as a document's do.
        const gecon::DisplayBudgetScope displayBudget;
        ar >> x >> y;
        // The base point is where the entities move from: one no drawing can
        // hold would carry them beyond the range a document keeps.
        if (!gecon::IsCoordinateInRange(x) || !gecon::IsCoordinateInRange(y))
            AfxThrowArchiveException(CArchiveException::genericException);
        // Entities load into a local list and reach the caller only after the whole payload has
        // read, so a failure leaves the caller's list and base point untouched.
        archive::LoadOwnedList(ar, read);
        hold.Release();
        ar.Close();
    } catch (const CException&) {
        return FALSE;
    }
    base[0] = x;
    base[1] = y;
    entities.AddTail(&read);
    return TRUE;
}

void CKorvelDoc::DeleteSelectionWithUndo(CObList& list)
{
    // All deleted entities go into one undoable action, so one undo brings back the whole cut.
    auto* action = new CAction(1, AfxLoadString(korvel::IDS_CUT_ACTION));
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        auto* entity = static_cast<CDbEntity*>(list.GetNext(pos));
        if (entity != nullptr) action->AddDelEnt(entity);
    }
    qvInsertActionIntoManager(action, 0);
    // The selection is cleared, since its entities have been removed from the drawing.
    if (CSelector* selector = gGetSelector()) selector->ClearAll();
}

BOOL CKorvelDoc::CopySelectionToClipboard(int mode, HGLOBAL* handle)
{
    CObList list(10);
    CollectSelectedEntities(list);
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        // One entity of the no-copy kind refuses the whole copy or cut, with the message for mode
        // 1 (copy) or the cut one otherwise.
        if (static_cast<CDbEntity*>(list.GetNext(pos))->GetType() == kDbTypeNoCopy) {
            AfxMessageBox(mode == 1 ? korvel::IDS_COPY_REFUSED : korvel::IDS_CUT_REFUSED, MB_OK);
            return FALSE;
        }
    }
    *handle = PackSelectionToClipboard(list);
    if (mode == 2) DeleteSelectionWithUndo(list);
    // Only the pointers are dropped; the entities stay in the drawing or in the undo action.
    list.RemoveAll();
    return TRUE;
}

void CKorvelDoc::CopyOrCut(int mode)
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) return;
    // While the text tool is editing text, it handles copy and cut itself.
    if (CTextMainCmd* text = EditingText(hub)) {
        if (mode == 1) {
            text->OnEditCopy();
        } else {
            text->OnEditCut();
        }
        return;
    }
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr || main->GetSafeHwnd() == nullptr) return;
    const CQVGlobal* global = gGetQVGlobal();
    // Without a settings object the default clipboard format is used.
    const UINT format = global != nullptr ? global->GetClipboardFormat() : CQVAppSettings::kClipboardFormat;
    HGLOBAL handle = nullptr;
    if (!CopySelectionToClipboard(mode, &handle)) return;
    OpenClipboard(main->GetSafeHwnd());
    EmptyClipboard();
    // When the clipboard does not take the block, it is freed here, since it still belongs to this
    // process.
    if (SetClipboardData(format, handle) == nullptr && handle != nullptr) GlobalFree(handle);
    CloseClipboard();
    // After a cut the views are redrawn without the removed entities.
    if (mode == 2) UpdateAllViews(nullptr, 0, nullptr);
}

void CKorvelDoc::OnEditCopy() { CopyOrCut(1); }

void CKorvelDoc::OnEditCut() { CopyOrCut(2); }

void CKorvelDoc::OnEditPaste()
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) return;
    // Text being edited takes the paste; otherwise the paste command runs through the hub.
    if (CTextMainCmd* text = EditingText(hub)) {
        text->OnEditPaste();
        return;
    }
    hub->RunAppCmd(ID_EDIT_PASTE, 0);
}

namespace {

// The edit items' state: nothing without a hub; the text tool's own while it
// edits text; otherwise whether the item can act.
template <class CanAct>
void UpdateEditItem(CCmdUI* pCmdUI, void (CTextMainCmd::*textUpdate)(CCmdUI*), CanAct canAct)
{
    CRelayon* hub = gGetRelayon();
    // Without a hub the item's state is left untouched.
    if (hub == nullptr) return;
    if (CTextMainCmd* text = EditingText(hub)) {
        (text->*textUpdate)(pCmdUI);
        return;
    }
    pCmdUI->Enable(canAct(hub) ? TRUE : FALSE);
}

// The hub parameter is unused; it only matches the callable that UpdateEditItem expects.
bool HasSelection(CRelayon*)
{
    const CSelector* selector = gGetSelector();
    return selector != nullptr && !selector->IsEmpty();
}

}  // namespace

void CKorvelDoc::OnUpdateEditCopy(CCmdUI* pCmdUI) { UpdateEditItem(pCmdUI, &CTextMainCmd::OnUpdateEditCopy, HasSelection); }

void CKorvelDoc::OnUpdateEditCut(CCmdUI* pCmdUI) { UpdateEditItem(pCmdUI, &CTextMainCmd::OnUpdateEditCut, HasSelection); }

void CKorvelDoc::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    UpdateEditItem(pCmdUI, &CTextMainCmd::OnUpdateEditPaste, [](CRelayon* hub) {
        // Paste is enabled only while the paste command exists and says it can act.
        CCommand* paste = hub->GetCmd(ID_EDIT_PASTE);
        return paste != nullptr && paste->IsEnable();
    });
}
