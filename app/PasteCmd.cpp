/*
 * Runs the paste interaction. StartUp copies the clipboard bytes in the program's format and reads
 * them into owned entities and a base point. Each mouse move redraws moved copies as a rubber-band
 * preview. A click or typed point checks the move against the drawing's range, moves the entities
 * themselves, hands them to the database as one action, and ends the run through Cancel.
 * m_entities and m_preview both belong to the command and are emptied at StartUp, at Cancel and on
 * destruction.
 */
#include "app/PasteCmd.h"

#include "app/KorvelDoc.h"
#include "app/KorvelIds.h"
#include "app/TransformCheck.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"

IMPLEMENT_DYNAMIC(CPasteCmd, CCommand)

namespace {

// Falls back to the settings' constant format when there is no global object, so IsEnable and
// StartUp ask for the same format either way.
UINT PayloadFormat()
{
    const CQVGlobal* global = gGetQVGlobal();
    return global != nullptr ? global->GetClipboardFormat() : CQVAppSettings::kClipboardFormat;
}

// The list owns its entries: each is deleted as it is removed, and the list ends empty.
void DeleteEntities(CObList& list)
{
    while (!list.IsEmpty()) delete static_cast<CDbEntity*>(list.RemoveHead());
}

}  // namespace

CPasteCmd::CPasteCmd(int first, LPCTSTR name) : CCommand(first, name, 0)
{
    m_nFlags |= 1;
    // -1 marks a command that has not started; StartUp and Cancel both set the step to 0.
    m_nStep = -1;
    m_nCursor = kCursor;
}

CPasteCmd::~CPasteCmd()
{
    // Both lists can still hold entities when the command is destroyed in the middle of a run.
    DeleteEntities(m_entities);
    dbDelEntList(&m_preview);
}

BOOL CPasteCmd::IsEnable()
{
    if (!CCommand::IsEnable()) return FALSE;
    return IsClipboardFormatAvailable(PayloadFormat());
}

int CPasteCmd::StartUp(int subCommand)
{
    m_nSubCmd = subCommand;
    m_nStep = 0;
    // Anything left from an earlier run is dropped before the clipboard is read again.
    dbDelEntList(&m_preview);
    DeleteEntities(m_entities);
    Prompt(AfxLoadString(korvel::IDS_PASTE_PROMPT));
    AskForKeyIn(kKeyInPoint2D);
    CWnd* main = AfxGetMainWnd();
    // Without a window to own the clipboard there is nothing to paste.
    if (main == nullptr || main->GetSafeHwnd() == nullptr) return Cancel();
    std::vector<BYTE> bytes;
    if (OpenClipboard(main->GetSafeHwnd())) {
        if (HGLOBAL handle = GetClipboardData(PayloadFormat())) {
            const auto* data = static_cast<const BYTE*>(GlobalLock(handle));
            if (data != nullptr) bytes.assign(data, data + GlobalSize(handle));
            GlobalUnlock(handle);
        }
        CloseClipboard();
    }
    // No data, a failed lock or a clipboard that would not open all leave the bytes empty, and the
    // run still starts with nothing to place; only bytes that fail to read cancel it.
    if (!bytes.empty() && !ReadClipboard(m_entities, bytes)) return Cancel();
    m_bRunning = TRUE;
    return 1;
}

BOOL CPasteCmd::ReadClipboard(CObList& list, const std::vector<BYTE>& bytes)
{
    double base[2] = {0.0, 0.0};
    CTypedPtrList<CObList, CDbEntity*> read;
    // The reader fills a local list, so on failure nothing is added to the caller's list and
    // m_posBase keeps its value.
    if (!CKorvelDoc::ReadClipboardPayload(bytes, base, read)) {
        AfxMessageBox(korvel::IDS_PASTE_UNREADABLE, MB_ICONERROR | MB_OK);
        return FALSE;
    }
    // Every entity is later moved by the vector from this base point to the chosen position.
    m_posBase = Position(base[0], base[1]);
    while (!read.IsEmpty()) list.AddTail(read.RemoveHead());
    return TRUE;
}

void CPasteCmd::DeletePreview(CDC* dc)
{
    // Each copy is drawn once more in rubber-band mode, which takes it off the screen as in
    // PasteAt; with no DC the copies are only deleted.
    for (CDbEntity* copy : m_preview) {
        if (dc != nullptr) copy->Draw(dc, kDrawRubberFast);
        delete copy;
    }
    m_preview.RemoveAll();
}

int CPasteCmd::OnMouseMove(UINT, Position& pos)
{
    CDC* dc = GetDC();
    // Without a DC the old preview stays as it is and no new copies are made.
    if (dc == nullptr) return 0;
    DeletePreview(dc);
    // Only the copies move: with a base of (10,10) and the cursor at (15,20), each copy shifts by
    // (5,10), while m_entities stay at their clipboard positions.
    const double from[2] = {m_posBase.x, m_posBase.y}, to[2] = {pos.x, pos.y};
    for (POSITION p = m_entities.GetHeadPosition(); p != nullptr;) {
        auto* entity = static_cast<CDbEntity*>(m_entities.GetNext(p));
        CDbEntity* copy = entity->Copy();
        // An entity that cannot be copied is left out of the preview, but it is still pasted.
        if (copy == nullptr) continue;
        copy->Move(from, to);
        copy->Draw(dc, kDrawRubberFast);
        m_preview.AddTail(copy);
    }
    m_posLast = pos;
    ReleaseDC(dc);
    return 0;
}

int CPasteCmd::OnLButtonDown(UINT, Position& pos)
{
    PasteAt(pos);
    // Returns 1 whether or not the point was accepted; a refused point keeps the run going.
    return 1;
}

int CPasteCmd::OnKeyInP2D(double* p)
{
    if (p == nullptr) return 0;
    PasteAt(Position(p[0], p[1]));
    return 1;
}

// A right click ends the run and drops the clipboard entities without pasting them.
int CPasteCmd::OnRButtonDown(UINT, Position&) { return Cancel(); }

bool CPasteCmd::StaysInRange(const Position& pos)
{
    const double from[2] = {m_posBase.x, m_posBase.y}, to[2] = {pos.x, pos.y};
    // The lambda applies the same from-to move that PasteAt applies, so the check and the
    // placement agree.
    return korvel::EditKeepsEntitiesStorable(m_entities, [&](CDbEntity& entity) { entity.Move(from, to); });
}

int CPasteCmd::PasteAt(const Position& pos)
{
    // A document keeps coordinates within the drawing's range only: objects
    // placed beyond it would make the saved file unreadable.
    if (!StaysInRange(pos)) {
        AfxMessageBox(korvel::IDS_PASTE_OUT_OF_RANGE, MB_ICONEXCLAMATION | MB_OK);
        // The run and its preview stay, so another point can be picked.
        return 1;
    }
    CDC* dc = GetDC();
    // The preview is taken off the screen before the entities are drawn for good.
    DeletePreview(dc);
    const double from[2] = {m_posBase.x, m_posBase.y}, to[2] = {pos.x, pos.y};
    for (POSITION p = m_entities.GetHeadPosition(); p != nullptr;)
        static_cast<CDbEntity*>(m_entities.GetNext(p))->Move(from, to);
    // The view draws the placed entities when it repaints.
    AddPastedEntities(m_entities);
    if (dc != nullptr) ReleaseDC(dc);
    return Cancel();
}

void CPasteCmd::AddPastedEntities(CObList& list)
{
    // With no main frame the entities stay in the list, and Cancel deletes them; an empty list
    // creates no action.
    if (gGetMainFrame() == nullptr || list.IsEmpty()) return;
    auto* action = new CAction(1, GetCmdName());
    const int layer = CLayer::GetCurrentLayerID();
    while (!list.IsEmpty()) {
        auto* entity = static_cast<CDbEntity*>(list.RemoveHead());
        entity->SetLayerID(layer);
        entity->SetSelected(FALSE);
        // Handles and reference handles are cleared before a new handle is made, so a pasted
        // entity neither reuses a copied handle nor refers to entities of the drawing it was
        // copied from.
        entity->SetHandle(0);
        for (int i = 0; i < entity->GetRefHandleCount(); ++i) entity->SetRefHandle(i, 0);
        entity->CreateNewHandle();
        action->AddNewEnt(entity);
    }
    qvInsertActionIntoManager(action, 0);
    if (CView* view = gGetView()) view->Invalidate(TRUE);
}

void CPasteCmd::Sleep()
{
    // Setting the command aside removes only the preview; the clipboard entities stay for when it
    // resumes.
    CDC* dc = GetDC();
    DeletePreview(dc);
    if (dc != nullptr) ReleaseDC(dc);
}

int CPasteCmd::Cancel()
{
    DeleteEntities(m_entities);
    dbDelEntList(&m_preview);
    const int result = CCommand::Cancel();
    // The step is set after the base call, so it reads 0 whatever the base Cancel does.
    m_nStep = 0;
    return result;
}
