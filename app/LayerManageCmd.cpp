/*
 * Runs the layer operations as one command whose mode, passed to StartUp, picks the operation.
 * Edit and move-to-picked keep the command running with a page in the design-centre pane. The
 * other modes act at once on the layer bar and the selection, then end through Cancel. Cancel
 * takes a page down and parks it in m_pEnded, and the next StartUp or the command's destruction
 * frees it. OnLayerChosen moves the selection to a layer given by its bar position. New-document
 * messages reload the bar and refill an open manager page.
 */
#include "app/LayerManageCmd.h"

#include "app/DlgLayer.h"
#include "app/KorvelIds.h"
#include "app/LayerBarWnd.h"
#include "app/MainFrame.h"
#include "framework/looker/AppSlots.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Selector.h"
#include "geometry/shapes2d/Layer.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"

IMPLEMENT_DYNAMIC(CLayerManageCmd, CCommand)

namespace {

// Mode-name string IDs indexed by m_nSubCmd, so their order must follow the mode numbers.
constexpr UINT kModeNames[] = {korvel::IDS_LAYER_EDIT,           korvel::IDS_LAYER_SHOW_ALL,
                               korvel::IDS_LAYER_SHOW_ONE,       korvel::IDS_LAYER_HIDE_OF_OBJECT,
                               korvel::IDS_LAYER_MOVE_TO_PICKED, korvel::IDS_LAYER_MOVE_TO_CURRENT,
                               korvel::IDS_LAYER_CURRENT_OF_OBJECT};

// Shows the text in an OK-only message box that carries the layer caption as its title.
void Tell(UINT text)
{
    AfxGetPromptService()->MessageBox(AfxLoadString(text), AfxLoadString(korvel::IDS_LAYER_CAPTION), MB_OK);
}

// Empties the selection and repaints the whole view; each step is skipped when its object does not
// exist.
void ClearSelection()
{
    if (CSelector* selector = gGetSelector()) selector->ClearAll();
    if (CView* view = gGetView()) view->Invalidate(TRUE);
}

// Counts as zero when there is no selector, so callers need no null check.
int SelectedCount()
{
    CSelector* selector = gGetSelector();
    return selector != nullptr ? selector->GetSize() : 0;
}

}  // namespace

// The third argument is ignored, and the base always receives 0.
CLayerManageCmd::CLayerManageCmd(int first, LPCTSTR name, int) : CCommand(first, name, 0) {}

CLayerManageCmd::~CLayerManageCmd() = default;

CString CLayerManageCmd::GetModeName() const
{
    // Any mode outside the table yields an empty name rather than reading past the array.
    if (m_nSubCmd < 0 || m_nSubCmd >= static_cast<int>(std::size(kModeNames))) return CString();
    return AfxLoadString(kModeNames[m_nSubCmd]);
}

// Passes the base answer on, normalised to exactly TRUE or FALSE.
BOOL CLayerManageCmd::IsEnable() { return CCommand::IsEnable() ? TRUE : FALSE; }

// Null when the main frame is missing or is not a CMainFrame; every caller then gives up.
CQvLayerBarWnd* CLayerManageCmd::LayerBar()
{
    auto* frame = dynamic_cast<CMainFrame*>(gGetMainFrame());
    return frame != nullptr ? &frame->GetLayerBar() : nullptr;
}

// The base start-up runs first, then the mode is stored for Cancel and ShowPage. Only edit, and
// move-to-picked with a selection, return 1 and stay running. Every other path, unknown modes
// included, ends through Cancel.
int CLayerManageCmd::StartUp(int mode)
{
    CCommand::StartUp(mode);
    m_nSubCmd = mode;
    // Frees the page that the previous run's Cancel parked; that page's handler has long since
    // returned.
    m_pEnded.reset();
    CQvLayerBarWnd* bar = LayerBar();
    if (bar == nullptr) return Cancel();
    switch (mode) {
    case kEdit:
        ShowPage();
        ClearSelection();
        bar->RefreshLayerBar(1);
        return 1;
    case kMoveToPicked:
        // Moving to a picked layer needs a selection; without one the user is told, and the
        // command ends before any page exists.
        if (SelectedCount() == 0) {
            Tell(korvel::IDS_LAYER_MOVE_TO_PICKED);
            return Cancel();
        }
        ShowPage();
        return 1;
    case kShowAll: ShowAll(bar); break;
    case kShowOne: ShowOne(bar); break;
    case kHideOfObject: HideOfObject(bar); break;
    case kMoveToCurrent: MoveToCurrent(bar); break;
    case kCurrentOfObject: CurrentOfObject(bar); break;
    default: break;
    }
    // Immediate modes finish here. Cancel leaves the pane alone for them, because their mode is
    // neither edit nor move-to-picked.
    return Cancel();
}

// Builds the mode's page and hands it the command: the manager page for edit, the layer-choice
// page for every other mode. Nothing is built without a pane. If the pane has no window yet, the
// page is only initialised. Otherwise it is created from its template as the pane's child and
// becomes the pane's only command page.
void CLayerManageCmd::ShowPage()
{
    CDesignCentral* pane = gGetPaneDCenter();
    if (pane == nullptr) return;
    pane->ShowDCenter();
    if (m_nSubCmd == kEdit) {
        // Assigning to m_pDialog destroys any page it held before.
        auto page = std::make_unique<CDlgLayerManager>();
        page->SetCmd(this);
        m_pDialog = std::move(page);
    } else {
        auto page = std::make_unique<CDlgLayerSel>();
        page->SetCmd(this);
        m_pDialog = std::move(page);
    }
    if (pane->GetSafeHwnd() == nullptr) {
        m_pDialog->OnInitDialog();
        return;
    }
    // A failed Create leaves the pane's existing pages in place and the page without a window.
    if (!m_pDialog->Create(m_nSubCmd == kEdit ? CDlgLayerManager::kTemplate : CDlgLayerSel::kTemplate, pane)) return;
    pane->RemoveCommandAllPage();
    pane->AddCommandPage(m_pDialog.get());
    pane->LoadCommandPage(m_pDialog.get());
    m_pDialog->ShowWindow(SW_SHOW);
}

// A right click ends the command in any mode.
int CLayerManageCmd::OnRButtonDown(UINT, Position&) { return Cancel(); }

int CLayerManageCmd::Cancel()
{
    // Only the page modes changed the pane, so only they restore its default page and its state.
    if (m_nSubCmd == kEdit || m_nSubCmd == kMoveToPicked) {
        if (CDesignCentral* pane = gGetPaneDCenter()) {
            pane->RemoveCommandAllPage();
            pane->RecoverDefaultPage();
            pane->RestoreDCenter();
        }
        // The page may be ending from its own handler: it goes out of sight now
        // and is deleted at the next run or with the command.
        if (m_pDialog) {
            // The manager's rows are reset before the page is hidden and parked.
            if (auto* manager = dynamic_cast<CDlgLayerManager*>(m_pDialog.get())) manager->ResetRows();
            if (m_pDialog->GetSafeHwnd() != nullptr) m_pDialog->ShowWindow(SW_HIDE);
            m_pEnded = std::move(m_pDialog);
        }
    }
    return CCommand::Cancel();
}

int CLayerManageCmd::OnMessage(QMessage* message)
{
    if (message == nullptr) return 0;
    // Only new-document messages act; every non-null message is answered with 1.
    if (message->m_nType == QMessage::kNewDocument) {
        if (CQvLayerBarWnd* bar = LayerBar()) bar->ReloadLayers();
        // An open layer manager shows the new drawing's layers.
        if (auto* manager = dynamic_cast<CDlgLayerManager*>(m_pDialog.get());
            manager != nullptr && manager->GetSafeHwnd() != nullptr)
            manager->Refill();
    }
    return 1;
}

// Makes every layer whose info can be read visible, skipping the indexes that fail, and then
// leaves single-layer mode.
void CLayerManageCmd::ShowAll(CQvLayerBarWnd* bar)
{
    for (int i = 0; i < bar->GetLayerCount(); ++i) {
        CLayer info;
        if (bar->GetLayerInfo(i, &info) < 0) continue;
        info.SetVisible();
        bar->SetLayerInfo(i, &info);
    }
    bar->SetSingleLayerMode(0);
    ClearSelection();
    bar->RefreshLayerBar(1);
}

// Shows only the current index and hides the rest. For example, with four layers and current index
// 2, layers 0, 1 and 3 are hidden and 2 is shown. Then turns single-layer mode on.
void CLayerManageCmd::ShowOne(CQvLayerBarWnd* bar)
{
    const int current = bar->GetCurLayerIndex();
    for (int i = 0; i < bar->GetLayerCount(); ++i) {
        CLayer info;
        if (bar->GetLayerInfo(i, &info) < 0) continue;
        if (i == current) info.SetVisible();
        else info.SetInVisible();
        bar->SetLayerInfo(i, &info);
    }
    bar->SetSingleLayerMode(1);
    ClearSelection();
    bar->RefreshLayerBar(1);
}

// Needs exactly one selected object. Its layer is hidden unless it is the current layer, which is
// found by mapping the bar's current index to an id through the database.
void CLayerManageCmd::HideOfObject(CQvLayerBarWnd* bar)
{
    CSelector* selector = gGetSelector();
    if (selector == nullptr || selector->GetSize() != 1) {
        Tell(korvel::IDS_LAYER_SELECT_ONE);
        return;
    }
    const int layerId = selector->GetEntity(0)->GetLayerID();
    if (layerId == CDBase::Instance()->GetLayerIDByIndex(bar->GetCurLayerIndex())) {
        Tell(korvel::IDS_LAYER_HIDE_CURRENT);
        return;
    }
    ClearSelection();
    // The layer id is mapped back to a bar index. A failed read stops here, after the selection
    // has already been cleared.
    const int index = bar->GetHelper().LayerIdToIndex(layerId);
    CLayer info;
    if (bar->GetLayerInfo(index, &info) < 0) return;
    info.SetInVisible();
    if (bar->SetLayerInfo(index, &info) >= 0) {
        ClearSelection();
        bar->RefreshLayerBar(1);
    }
}

// The position is a bar index. An out-of-range position or an empty selection changes nothing;
// otherwise every selected entity gets the layer id at that index.
void CLayerManageCmd::OnLayerChosen(int position)
{
    CQvLayerBarWnd* bar = LayerBar();
    CSelector* selector = gGetSelector();
    if (bar == nullptr || selector == nullptr) return;
    if (position < 0 || position >= bar->GetLayerCount() || selector->GetSize() == 0) return;
    const int id = CDBase::Instance()->GetLayerIDByIndex(position);
    for (int i = 0; i < selector->GetSize(); ++i) selector->GetEntity(i)->SetLayerID(id);
    ClearSelection();
    bar->RefreshLayerBar(1);
}

// Needs at least one selected entity; all of them get the current layer's id.
void CLayerManageCmd::MoveToCurrent(CQvLayerBarWnd* bar)
{
    CSelector* selector = gGetSelector();
    if (selector == nullptr || selector->GetSize() == 0) {
        Tell(korvel::IDS_LAYER_MOVE_TO_CURRENT);
        return;
    }
    const int id = CLayer::GetCurrentLayerID();
    for (int i = 0; i < selector->GetSize(); ++i) selector->GetEntity(i)->SetLayerID(id);
    ClearSelection();
    bar->RefreshLayerBar(1);
}

// Needs exactly one selected object. If its layer is already current, nothing changes and the
// selection stays.
void CLayerManageCmd::CurrentOfObject(CQvLayerBarWnd* bar)
{
    CSelector* selector = gGetSelector();
    if (selector == nullptr || selector->GetSize() != 1) {
        Tell(korvel::IDS_LAYER_CURRENT_OF_OBJECT);
        return;
    }
    const int layerId = selector->GetEntity(0)->GetLayerID();
    if (layerId == CLayer::GetCurrentLayerID()) return;
    ClearSelection();
    bar->SetCurrentLayer(bar->GetHelper().LayerIdToIndex(layerId));
    bar->RefreshLayerBar(1);
}
