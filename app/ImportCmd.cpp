/*
 * Command that reads one or more files, whether the program's own .zdc documents, picture files or
 * any format a loaded file plug-in imports, and puts the result into the drawing. StartUp picks
 * the files, reads them into m_entities (own documents go straight into the database instead),
 * computes their joint bounding box, and either scales an oversized result onto the page and hands
 * it over at once, or waits for a click. While waiting, OnMouseMove drags a rectangle outline of
 * the box and Place moves the entities so the box's lower-left corner lands at the click. Cancel
 * deletes whatever is still in m_entities, so HandToDatabase empties the list before calling it.
 */
#include "app/ImportCmd.h"

#include "app/DocumentFile.h"
#include "app/KorvelDoc.h"
#include "app/KorvelIds.h"
#include "app/TransformCheck.h"
#include "framework/db/DbCurve.h"
#include "framework/db/DbImage.h"
#include "framework/extendra/PlugInApp.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Dib.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/WorkArea.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "platform/core/Archive.h"
#include "platform/core/Exception.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"
#include "platform/ui/View.h"

#include <cmath>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CImportCmd, CCommand)

namespace {

// Picture extensions read by the program itself (upper case).
constexpr const wchar_t* kImageExtensions[] = {L"BMP", L"JPG", L"JPEG", L"GIF", L"PNG", L"TIF"};

bool IsImageExtension(const CString& upper)
{
    for (const wchar_t* ext : kImageExtensions)
        if (upper == ext) return true;
    return false;
}

// Whether a loaded plug-in imports files of the extension.
bool PlugInReads(const CPlugInApp& app, const CString& extension)
{
    for (int i = 0; i < app.GetPlugInCount(); ++i) {
        const PlugInRecord* record = app.GetPlugInRecord(i);
        if (record != nullptr && record->GetKind() == kPlugInKindFile && record->m_pfnImport != nullptr &&
            record->GetExtension().CompareNoCase(extension) == 0)
            return true;
    }
    return false;
}

}  // namespace

// The box starts empty so that a later IsValid test fails until entities were measured.
CImportCmd::CImportCmd(int first, LPCTSTR name) : CCommand(first, name, 0) { m_box.InitEmpty(); }

CImportCmd::~CImportCmd()
{
    // The outline rectangle and any entities not handed to the database are owned by the command.
    delete m_pOutline;
    dbDelEntList(&m_entities);
}

// Returns the text after the last dot, or the whole path when there is no dot; "a.b/c" gives
// "b/c".
CString CImportCmd::GetFileExtension(const CString& path)
{
    const int dot = path.ReverseFind(L'.');
    return dot >= 0 ? path.Mid(dot + 1) : path;
}

// Builds an open-dialog filter: one pair per importing plug-in, then pictures, then own documents,
// ended by the double bar the dialog expects.
CString CImportCmd::BuildOpenFilter()
{
    CString filter;
    if (const CPlugInApp* app = GetPlugInApp()) {
        for (int i = 0; i < app->GetPlugInCount(); ++i) {
            const PlugInRecord* record = app->GetPlugInRecord(i);
            if (record == nullptr || record->GetKind() != kPlugInKindFile || record->m_pfnImport == nullptr) continue;
            filter += record->GetDescription() + L"|*." + record->GetExtension() + L"|";
        }
    }
    filter += AfxLoadString(korvel::IDS_IMAGE_FILTER) + L"|*.BMP;*.JPG;*.JPEG;*.GIF;*.PNG;*.TIF|";
    filter += L"Dalvex File(*.zdc)|*.zdc";
    filter += L"||";
    return filter;
}

// Returns 1 while waiting for a placement click; every other end goes through Cancel or
// HandToDatabase.
int CImportCmd::StartUp(int subCommand)
{
    m_nSubCmd = subCommand;
    if (CDesignCentral* pane = gGetPaneDCenter()) pane->HideDCenter();
    CPlugInApp* app = GetPlugInApp();
    if (app == nullptr) return 0;
    m_posLast = Position();
    m_box.InitEmpty();

    const CString filter = BuildOpenFilter();
    // Other sub-commands reuse the file list kept from an earlier run.
    if (subCommand == 0) {
        CFileDialog dialog(TRUE, nullptr, m_strFilePattern,
                           OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, filter, nullptr);
        dialog.SetTitle(GetCmdName());
        m_fileList.RemoveAll();
        if (dialog.DoModal() != IDOK) return Cancel();
        for (const CString& path : dialog.GetPathNames()) m_fileList.Add(path);
        // The last file's extension becomes the default pattern next time, e.g. "plan.dxf" gives
        // "*.DXF".
        CString last = GetFileExtension(m_fileList[m_fileList.GetSize() - 1]);
        last.MakeUpper();
        m_strFilePattern = L"*." + last;
        // The area under the dialog is drawn again before reading starts.
        if (CView* view = gGetView()) {
            view->Invalidate(TRUE);
            view->UpdateWindow();
        }
    }

    int success = 0;
    for (INT_PTR i = 0; i < m_fileList.GetSize(); ++i) {
        m_strPath = m_fileList[i];
        m_strExtension = GetFileExtension(m_strPath);
        m_strExtension.MakeUpper();
        if (m_strExtension == L"ZDC") {
            // Own documents go into the database directly and do not set success.
            ImportOwnDocument(m_strPath);
        } else if (IsImageExtension(m_strExtension)) {
            if (!ReadImage(m_strPath)) {
                AfxMessageBox(korvel::IDS_IMAGE_UNREADABLE, MB_ICONERROR | MB_OK);
                // Files after it are not read, and what was read goes.
                return Cancel();
            }
            success = 1;
        } else if (PlugInReads(*app, m_strExtension)) {
            // success holds the outcome of the last file that was not a .zdc document.
            success = app->ImportFile(m_strPath, m_strExtension, &m_entities);
        } else {
            // Nothing would read it: say so rather than end silently.
            CString text;
            text.Format(AfxLoadString(korvel::IDS_NO_READER).GetString(), m_strPath.GetString());
            AfxMessageBox(text, MB_ICONEXCLAMATION | MB_OK);
            success = 0;
        }
    }
    // Nothing to place, e.g. only .zdc documents were read.
    if (m_entities.IsEmpty()) return Cancel();

    bool first = true;
    // Entities without a box are left out of the joint box.
    for (CDbEntity* entity : m_entities) {
        BOX2<double> box;
        if (entity == nullptr || !entity->GetBox(&box)) continue;
        if (first) {
            m_box = box;
            first = false;
        } else {
            m_box.Union(box);
        }
    }
    const double width = std::fabs(m_box.xmax - m_box.xmin);
    const double height = std::fabs(m_box.ymax - m_box.ymin);
    if ((width > kMaxDrawingSide || height > kMaxDrawingSide) &&
        AfxMessageBox(korvel::IDS_LARGE_DRAWING, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        float pageWidth = 0.0f, pageHeight = 0.0f;
        if (CWorkArea* area = CWorkArea::Instance()) area->GetPageSize(pageWidth, pageHeight);
        // The longer side is scaled to the page's matching side: a 20000 by 5000 drawing on a page
        // 297 wide gets factor 297 / 20000 = 0.01485.
        const double factor = width > height ? pageWidth / width : pageHeight / height;
        const double centre[2] = {(m_box.xmin + m_box.xmax) * 0.5, (m_box.ymin + m_box.ymax) * 0.5};
        const double origin[2] = {0.0, 0.0};
        const double factors[2] = {factor, factor};
        const auto scaleOntoPage = [&](CDbEntity& entity) {
            // Moving the centre to the origin first makes the scale shrink around the centre,
            // leaving the drawing centred on the origin.
            entity.Move(centre, origin);
            entity.Scale(origin, factors);
        };
        // The transform is tested first and applied below only when the test passes, so a refusal
        // leaves the entities untouched before Cancel deletes them.
        if (!korvel::EditKeepsEntitiesStorable(m_entities, scaleOntoPage)) {
            AfxMessageBox(korvel::IDS_IMPORT_SCALE_OUT_OF_RANGE, MB_ICONEXCLAMATION | MB_OK);
            return Cancel();
        }
        for (CDbEntity* entity : m_entities) scaleOntoPage(*entity);
        // A scaled drawing is handed over without a placement click.
        return HandToDatabase();
    }
    if (success == 0) return Cancel();
    Prompt(AfxLoadString(korvel::IDS_PLACE_PROMPT));
    m_nStep = 1;
    m_bRunning = TRUE;
    return 1;
}

// Reads one picture file into a new image entity at the origin.
BOOL CImportCmd::ReadImage(const CString& path)
{
    CWaitCursor wait;
    auto* dib = new CDib;
    if (!dib->ReadFile(path)) {
        // On failure the bitmap is released rather than deleted.
        dib->Release();
        return FALSE;
    }
    const double origin[2] = {0.0, 0.0};
    // The image entity takes the bitmap's one reference.
    m_entities.AddTail(new CDbImage(dib, origin));
    return TRUE;
}

void CImportCmd::ImportOwnDocument(const CString& path)
{
    auto* doc = dynamic_cast<CKorvelDoc*>(gGetDocument());
    if (doc == nullptr || gGetQVGlobal() == nullptr) return;
    // The document counts as modified even when reading then fails.
    doc->SetModifiedFlag(TRUE);
    std::vector<unsigned char> bytes;
    int fileCause = CFileException::none;
    if (!korvel::ReadWholeFile(path, bytes, &fileCause)) {
        CKorvelDoc::ReportOpenFailure(doc, path, CFileException(fileCause));
        return;
    }
    if (!bytes.empty()) {
        CWaitCursor wait;
        // The whole document is read before anything of it enters the drawing,
        // each record under the format version the document was written with.
        CString note;
        CTypedPtrList<CObList, CDbEntity*> read;
        int archiveCause = CArchiveException::none;
        if (!CKorvelDoc::CheckDocumentBytes(bytes, &archiveCause) || !CKorvelDoc::ReadDocumentEntities(bytes, note, read)) {
            CKorvelDoc::ReportOpenFailure(doc, path, CArchiveException(archiveCause));
            return;
        }
        CDBase* db = CDBase::Instance();
        db->GetNote() += note;
        db->UpdateHandle();
        // Loaded handles are shifted past the current highest one: with base 120, handle 3 becomes
        // 123 and a reference to 5 becomes 125.
        const std::uint32_t base = CDbEntity::GetMaxHandle();
        if (!read.IsEmpty()) {
            const int layer = CLayer::GetCurrentLayerID();
            while (!read.IsEmpty()) {
                CDbEntity* entity = read.RemoveHead();
                entity->SetHandle(entity->GetHandle() + base);
                for (int i = 0; i < entity->GetRefHandleCount(); ++i) {
                    const std::uint32_t ref = entity->GetRefHandle(i);
                    // A reference of 0 means none and stays 0.
                    if (ref != 0) entity->SetRefHandle(i, ref + base);
                }
                entity->SetLayerID(layer);
                db->AddTail(entity);
            }
            db->UpdateHandle();
            // New shapes must never take a handle that a merged one holds.
            RaiseHandleCountersPastLoaded();
            // Tells the hub that the drawing contents were replaced wholesale.
            QMessage message(QMessage::kNewDocument);
            if (CRelayon* hub = gGetRelayon()) hub->OnMessage(&message);
        }
    }
    doc->SetModifiedFlag(TRUE);
    if (CView* view = gGetView()) view->Invalidate(TRUE);
}

// Removes the dragged outline from the screen and frees it; with a null dc a device context is
// taken and released here.
void CImportCmd::EraseOutline(CDC* dc)
{
    if (m_pOutline == nullptr) return;
    CDC* target = dc != nullptr ? dc : GetDC();
    // Drawing in rubber mode over the old outline takes it off the screen.
    if (target != nullptr) m_pOutline->Draw(target, kDrawRubber);
    if (dc == nullptr && target != nullptr) ReleaseDC(target);
    delete m_pOutline;
    m_pOutline = nullptr;
}

void CImportCmd::Sleep() { EraseOutline(nullptr); }

void CImportCmd::WakeUp() { EraseOutline(nullptr); }

int CImportCmd::OnMouseMove(UINT, Position& pos)
{
    // Moves smaller than kOutlineStep on both axes leave the outline where it is.
    if (std::abs(pos.m_ptScreen.x - m_posLast.m_ptScreen.x) < kOutlineStep &&
        std::abs(pos.m_ptScreen.y - m_posLast.m_ptScreen.y) < kOutlineStep)
        return 0;
    if (gGetLooker() == nullptr) return 0;
    CDC* dc = GetDC();
    if (dc == nullptr) return 0;
    EraseOutline(dc);
    if (m_box.IsValid()) {
        const double lo[2] = {m_box.xmin, m_box.ymin}, hi[2] = {m_box.xmax, m_box.ymax};
        m_pOutline = dbGenRect(lo, hi);
        if (m_pOutline != nullptr) {
            const double to[2] = {pos.x, pos.y};
            // The outline's lower-left corner follows the cursor, matching where Place puts the
            // entities.
            m_pOutline->Move(lo, to);
            m_pOutline->Draw(dc, kDrawRubber);
        }
    }
    ReleaseDC(dc);
    m_posLast = pos;
    return 1;
}

// Moves the entities so the box's lower-left corner lands at pos and hands them over.
int CImportCmd::Place(const Position& pos)
{
    EraseOutline(nullptr);
    if (m_entities.IsEmpty()) return Cancel();
    const double from[2] = {m_box.xmin, m_box.ymin}, to[2] = {pos.x, pos.y};
    const auto move = [&](CDbEntity& entity) { entity.Move(from, to); };
    // Placed beyond the drawing's range, the entities would make the saved
    // document unreadable: the user is told and picks another point.
    if (!korvel::EditKeepsEntitiesStorable(m_entities, move)) {
        AfxMessageBox(korvel::IDS_IMPORT_PLACE_OUT_OF_RANGE, MB_ICONEXCLAMATION | MB_OK);
        // Returning 1 keeps the command running for another click.
        return 1;
    }
    for (CDbEntity* entity : m_entities) move(*entity);
    return HandToDatabase();
}

int CImportCmd::HandToDatabase()
{
    // What is read belongs to the current layer, so that the layer's
    // visibility, lock and deletion act on it.
    const int layer = CLayer::GetCurrentLayerID();
    for (CDbEntity* entity : m_entities) entity->SetLayerID(layer);
    qvEntListToManager(&m_entities, nullptr, GetCmdName());
    if (CView* view = gGetView()) view->Invalidate(TRUE);
    // The entities now belong to the database; the list is emptied so Cancel does not delete them.
    m_entities.RemoveAll();
    return Cancel();
}

int CImportCmd::OnLButtonDown(UINT, Position& pos) { return Place(pos); }

// Sub-command 2 also places on button release.
int CImportCmd::OnLButtonUp(UINT, Position& pos) { return m_nSubCmd == 2 ? Place(pos) : 1; }

void CImportCmd::DeleteEntitiesRead() { dbDelEntList(&m_entities); }

// Ends the command: restores the design pane, deletes unplaced entities, erases the outline and
// resets the state.
int CImportCmd::Cancel()
{
    if (CDesignCentral* pane = gGetPaneDCenter()) pane->RestoreDCenter();
    DeleteEntitiesRead();
    EraseOutline(nullptr);
    m_nSubCmd = 0;
    m_strPath.Empty();
    const int result = CCommand::Cancel();
    // The step is reset after the base Cancel has run.
    m_nStep = 0;
    return result;
}

// Only the file pattern is kept between sessions.
void CImportCmd::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strFilePattern;
    } else {
        ar >> m_strFilePattern;
    }
}
