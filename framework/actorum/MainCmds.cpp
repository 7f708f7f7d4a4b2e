/*
 * Carries out the main commands. The select tool picks entities with the database's rough pick
 * around the click, its aperture turned from screen into world units, and changes the shared
 * selector; the node and text commands record the messages, characters and requests they receive.
 * The scan command checks a packed bitmap in SetBitmap and keeps it, and StartUp hands it to a new
 * image entity added as one undo action, then ends. The notes dialog shows its text through one
 * editor function shared by every dialog and installed by SetEditor.
 */
#include "framework/actorum/MainCmds.h"

#include "framework/db/DbImage.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Dib.h"
#include "framework/looker/Looker.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Selector.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <cstring>

IMPLEMENT_DYNAMIC(CToolCmd, CCommand)
IMPLEMENT_DYNAMIC(CToolNodeCmd, CCommand)
IMPLEMENT_DYNAMIC(CTextMainCmd, CCommand)
IMPLEMENT_DYNAMIC(CImageScanCmd, CCommand)
IMPLEMENT_DYNAMIC(CTextInputCmd, CGenericCmd)
IMPLEMENT_DYNAMIC(CGraphLibCmd, CGenericCmd)

int CToolNodeCmd::OnMessage(QMessage* message)
{
    // Only node-edit messages are taken and their codes kept; anything else answers 0.
    if (message == nullptr || message->m_nType != QMessage::kNodeEdit) return 0;
    m_nodeCodes.push_back(message->m_nCode);
    return 1;
}

void CToolNodeCmd::OnUpdateMessageUI(QMessage* message, CCmdUI* cmdUI)
{
    // Items of node-edit messages follow m_bOperationsEnabled; other items are left as they are.
    if (message != nullptr && message->m_nType == QMessage::kNodeEdit && cmdUI != nullptr)
        cmdUI->Enable(m_bOperationsEnabled);
}

int CTextMainCmd::OnChar(UINT nChar, UINT, UINT)
{
    m_chars.push_back(nChar);
    // Every character is recorded in m_chars, but only values from 0x20 to 0xFFFF reach the text:
    // control characters and values past 16 bits are left out.
    if (nChar >= 0x20 && nChar < 0x10000) m_strText += static_cast<wchar_t>(nChar);
    return 1;
}

namespace {
// One editor shared by every CDlgNotes, empty until SetEditor installs one.
CDlgNotes::Editor g_notesEditor;
// The answer of DoModal without an editor, the value of IDCANCEL.
constexpr int kIdCancel = 2;
}  // namespace

// Selecting works in 3D, and the view may go back to 2D while it runs.
CToolCmd::CToolCmd(int first, LPCTSTR name) : CCommand(first, name, 0) { m_nStyle = kCmdStyle3D | kCmdStyleAllow2D; }

int CToolCmd::OnLButtonDown(UINT flags, Position& pos)
{
    CSelector* selector = gGetSelector();
    if (selector == nullptr || !CDBase::IsLiving()) return 0;
    double aperture = 0.0;
    // kApertureX screen units become the aperture in world units; without a view object it stays
    // 0.
    if (CLooker* looker = gGetLooker()) looker->ScreentoWorld(kApertureX, aperture);
    CDbEntityList hits;
    const double p[2] = {pos.x, pos.y};
    CDBase::Instance()->RoughPick(p, aperture, hits);
    // The last drawn lies on top; entities the base-type filter refuses are passed over.
    CDbEntity* hit = nullptr;
    // Takes the last hit that IsPickable accepts, walking back from the tail.
    for (POSITION p = hits.GetTailPosition(); p != nullptr && hit == nullptr;) {
        CDbEntity* e = hits.GetPrev(p);
        if (IsPickable(e)) hit = e;
    }
    if (flags & kShift) {
        // Remove fails when the entity is not selected, and then it is added, so Shift toggles;
        // Shift on nothing changes nothing.
        if (hit != nullptr && !selector->Remove(hit)) selector->Add(hit);
    } else {
        selector->ClearAll();
        if (hit != nullptr) selector->Add(hit);
    }
    // The selection shows in the next drawing of the view.
    if (CView* view = gGetView()) view->Invalidate(TRUE);
    return 1;
}

int CToolCmd::OnMessage(QMessage* message)
{
    if (message != nullptr && message->m_nType == QMessage::kNewDocument) {
        // Answers 1, handled, even when there is no selector.
        if (CSelector* selector = gGetSelector()) selector->RemoveAll();
        return 1;
    }
    return 0;
}

CImageScanCmd::~CImageScanCmd()
{
    if (m_pDib != nullptr) m_pDib->Release();
}

BOOL CImageScanCmd::SetBitmap(void* hDib, int bitsPerPixel, int length, int width)
{
    // The old bitmap goes first, so a failed call leaves the command holding none.
    if (m_pDib != nullptr) m_pDib->Release();
    m_pDib = nullptr;
    const std::size_t size = GlobalSize(hDib);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(hDib));
    if (bytes == nullptr || size < 16) return FALSE;
    std::int32_t headerWidth = 0;
    std::uint16_t headerBits = 0;
    // A packed bitmap begins with its info header: the width at byte 4 and the bits per pixel at
    // byte 14. The 16-byte minimum keeps both reads inside the block.
    std::memcpy(&headerWidth, bytes + 4, 4);
    std::memcpy(&headerBits, bytes + 14, 2);
    auto* dib = new CDib;
    const bool matches = headerWidth == width && headerBits == bitsPerPixel;
    // Any negative length, such as -1, skips the height check.
    if (!matches || !dib->CreateFromPackedDib(bytes, size) || (length >= 0 && dib->GetHeight() != length)) {
        GlobalUnlock(hDib);
        dib->Release();
        return FALSE;
    }
    GlobalUnlock(hDib);
    m_pDib = dib;
    return TRUE;
}

int CImageScanCmd::StartUp(int subCommand)
{
    CCommand::StartUp(subCommand);
    if (m_pDib != nullptr && CDBase::IsLiving()) {
        const double origin[2] = {0.0, 0.0};
        auto* image = new CDbImage(m_pDib, origin);  // takes the command's reference
        // Cleared after the hand-over, so the destructor does not release the reference the image
        // now holds.
        m_pDib = nullptr;
        image->SetLayerID(CLayer::GetCurrentLayerID());
        image->CreateNewHandle();
        auto* action = new CAction(1, GetCmdName());
        action->AddNewEnt(image);
        qvInsertActionIntoManager(action, 0);
        if (CView* view = gGetView()) view->Invalidate(TRUE);
    }
    // Ends the command on every run, with or without a bitmap.
    return Cancel();
}

int CDlgNotes::DoModal() { return g_notesEditor ? g_notesEditor(m_strText) : kIdCancel; }

void CDlgNotes::SetEditor(Editor editor) { g_notesEditor = std::move(editor); }

void CTextMainCmd::OnUpdateEditCopy(CCmdUI* cmdUI)
{
    // Always disabled, since the text is not kept here.
    if (cmdUI != nullptr) cmdUI->Enable(FALSE);
}

void CTextMainCmd::OnUpdateEditCut(CCmdUI* cmdUI)
{
    if (cmdUI != nullptr) cmdUI->Enable(FALSE);
}

void CTextMainCmd::OnUpdateEditPaste(CCmdUI* cmdUI)
{
    if (cmdUI != nullptr) cmdUI->Enable(FALSE);
}
