// The view's utility commands: hiding and showing objects, selecting all and
// inverting the selection, the node-edit operations, the recent commands, the
// surface display modes, the design-centre pages, the cursor and the key-up.
#include "app/KorvelView.h"

#include "app/KorvelIds.h"
#include "app/ViewCmds.h"
#include "app/ViewCommandTable.h"
#include "framework/actorum/MainCmds.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Menu.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <map>
#include <vector>

namespace {

// Constraint kinds whose entities hide and show with their entity.
constexpr int kConstraintFilter = 0x2200;
// Surface display modes of the 3D view.
constexpr int kSurfaceModeSmooth = 20;
constexpr int kSurfaceModeMesh = 21;

// Yields null when there is no hub or the hub has no current main command, so callers need only
// one null check.
CCommand* MainCommand(CRelayon* hub) { return hub != nullptr ? hub->GetCurMainCmd() : nullptr; }

// Yields 0 when there is no hub or no main command, so a caller can compare host kinds without its
// own null checks.
int MainHostType(CRelayon* hub)
{
    CCommand* main = MainCommand(hub);
    return main != nullptr ? main->HostType() : 0;
}

// Sends only when the design-centre pane exists and has a window, with both message parameters 0;
// with no pane, nothing is sent.
void NotifyDesignCentre(UINT message)
{
    CDesignCentral* pane = gGetPaneDCenter();
    if (pane != nullptr && pane->GetSafeHwnd() != nullptr) pane->SendMessage(message, 0, 0);
}

// An entity select all and invert selection may take: selectable, not a
// guide line, and of no base type the database's filter leaves out.
bool TakesPart(const CDBase& db, CDbEntity* entity)
{
    // An entity drops out when its base type shares any bit with the database's selection filter
    // mask, so a zero mask excludes nothing by that test.
    return db.IsSelectable(entity) && entity->GetType() != kDbTypeAidLine && (entity->GetBaseType() & db.GetSelFilterMask()) == 0;
}

// Sets the visibility of the entity and of the entities tied to it by constraints.
void SetVisibleWithConstraints(CDBase& db, CDbEntity* entity, BOOL visible)
{
    // Only one level of constraints is followed: each entity tied to this one under
    // kConstraintFilter gets the same visibility, but their own ties are not walked.
    entity->SetVisible(visible);
    CDbEntityList related;
    db.GetRelatedConstraint(entity, kConstraintFilter, related);
    for (CDbEntity* e : related) e->SetVisible(visible);
}

}  // namespace

// Hides each selected entity together with its constraint-tied entities, tells the design centre,
// then clears the selection, which still held the now hidden entities, and repaints; an absent or
// empty selector does nothing.
void CKorvelView::OnHideObjects()
{
    CSelector* selector = gGetSelector();
    if (selector == nullptr || selector->IsEmpty()) return;
    CDBase* db = CDBase::Instance();
    for (int i = 0; i < selector->GetSize(); ++i) SetVisibleWithConstraints(*db, selector->GetEntity(i), FALSE);
    NotifyDesignCentre(korvel::WM_KV_OBJECTS_HIDDEN);
    qvClearSelSet();
    Invalidate(TRUE);
}

void CKorvelView::OnShowObjects()
{
    CDBase* db = CDBase::Instance();
    bool shown = false;
    // The hidden entities are gathered first, which fixes the set to those hidden at the start
    // before any constraint entity is shown.
    std::vector<CDbEntity*> hidden;
    for (CDbEntity* e : db->GetEntities())
        if (!e->IsVisible()) hidden.push_back(e);
    // Constraint entities come back with their entity, as they went with it.
    for (CDbEntity* e : hidden) {
        SetVisibleWithConstraints(*db, e, TRUE);
        shown = true;
    }
    // The design centre is told only when at least one entity was hidden; the view repaints either
    // way.
    if (shown) NotifyDesignCentre(korvel::WM_KV_OBJECTS_SHOWN);
    Invalidate(TRUE);
}

void CKorvelView::OnUpdateShowObjects(CCmdUI* pCmdUI)
{
    // With no living database the count is 0 and the item is disabled.
    const int count = CDBase::IsLiving() ? CDBase::Instance()->GetInvisibleEntSelfCount() : 0;
    pCmdUI->Enable(count > 0 ? TRUE : FALSE);
    if (pCmdUI->m_pMenu == nullptr) return;
    // The menu's own caption is read once and kept in m_strShowObjectsText, so each update appends
    // the count to the bare caption and not to a text that already carries one; a caption "Show"
    // with 3 hidden entities reads "Show(3)".
    if (m_strShowObjectsText.IsEmpty()) pCmdUI->m_pMenu->GetMenuString(pCmdUI->m_nID, m_strShowObjectsText, MF_BYCOMMAND);
    CString text;
    text.Format(L"%s(%d)", m_strShowObjectsText.GetString(), count);
    pCmdUI->SetText(text);
}

void CKorvelView::OnHideShowRange(UINT nID)
{
    // The id 32844 goes to hide and every other id in the range goes to show.
    if (nID == 32844) OnHideObjects();
    else OnShowObjects();
}

void CKorvelView::OnUpdateHideShowRange(CCmdUI* pCmdUI)
{
    // Same id split as OnHideShowRange, so each item's state comes from the handler it runs.
    if (pCmdUI->m_nID == 32844) OnUpdateHideObjects(pCmdUI);
    else OnUpdateShowObjects(pCmdUI);
}

void CKorvelView::OnSelectAll()
{
    CRelayon* hub = gGetRelayon();
    // The handling depends on the current main command's kind: select mode refills the entity
    // selection, node and text modes forward to the command's own select-all, and any other kind
    // does nothing.
    switch (MainHostType(hub)) {
    case kHostSelect: {
        CSelector* selector = gGetSelector();
        if (selector == nullptr) return;
        // The selection is emptied before filling, so an entity that TakesPart refuses leaves the
        // selection even if it was selected.
        selector->ClearAll();
        CDBase* db = CDBase::Instance();
        bool any = false;
        for (CDbEntity* e : db->GetEntities())
            if (TakesPart(*db, e)) any = selector->Add(e) || any;
        if (any) Invalidate(TRUE);
        break;
    }
    case kHostNode:
        // The dynamic_cast guards against a main command whose host kind does not match its class;
        // a mismatch does nothing.
        if (auto* node = dynamic_cast<CToolNodeCmd*>(MainCommand(hub))) node->SelectAllNode();
        break;
    case kHostText:
        if (auto* text = dynamic_cast<CTextMainCmd*>(MainCommand(hub))) text->SelectAll();
        break;
    default: break;
    }
}

void CKorvelView::OnInvertSelection()
{
    CRelayon* hub = gGetRelayon();
    const int host = MainHostType(hub);
    // Node mode flips the node selection; only select mode inverts entities, and any other mode
    // returns.
    if (host == kHostNode) {
        if (auto* node = dynamic_cast<CToolNodeCmd*>(MainCommand(hub))) node->FlipSelectNode();
        return;
    }
    if (host != kHostSelect) return;
    CSelector* selector = gGetSelector();
    if (selector == nullptr) return;
    std::vector<CDbEntity*> before;
    // The old selection is copied before ClearAll empties it; with A, B and C all admitted and
    // only A selected, B and C are selected afterwards.
    for (int i = 0; i < selector->GetSize(); ++i) before.push_back(selector->GetEntity(i));
    selector->ClearAll();
    CDBase* db = CDBase::Instance();
    for (CDbEntity* e : db->GetEntities())
        if (TakesPart(*db, e) && std::find(before.begin(), before.end(), e) == before.end()) selector->Add(e);
    // Repaints even when nothing ended up selected.
    Invalidate(TRUE);
}

void CKorvelView::OnUpdateInvertSelection(CCmdUI* pCmdUI)
{
    const CSelector* selector = gGetSelector();
    // Enabled only when a selector exists and holds at least one entity, whatever the mode.
    pCmdUI->Enable(selector != nullptr && !selector->IsEmpty() ? TRUE : FALSE);
}

void CKorvelView::OnNodeEditOperation(UINT nID)
{
    if (gGetRelayon() == nullptr) return;
    // The menu id is turned into a node-edit code and sent as a node-edit message; without a hub
    // nothing is sent.
    QMessage message(QMessage::kNodeEdit, korvel::NodeEditCodeOf(nID));
    qvSendMessage(&message);
}

void CKorvelView::OnUpdateNodeEditOperation(CCmdUI* pCmdUI)
{
    CCommand* main = MainCommand(gGetRelayon());
    // Disabled unless the current main command is the node tool; otherwise the same node-edit
    // message goes out together with pCmdUI.
    if (main == nullptr || main->GetID() != korvel::ID_MAIN_NODE) {
        pCmdUI->Enable(FALSE);
        return;
    }
    QMessage message(QMessage::kNodeEdit, korvel::NodeEditCodeOf(pCmdUI->m_nID));
    qvSendMessage(&message, pCmdUI);
}

void CKorvelView::OnRecentCommand(UINT nID)
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) return;
    // Any running command is cancelled before the list of previous commands is read and an entry
    // is run.
    hub->CancelCurCmd();
    std::vector<UINT> ids;
    hub->GetPrevCmd(ids);
    // The entry's index is the id's offset from ID_EDIT_REPEAT_LAST_COMMAND, so that id plus 2
    // runs ids[2]; an id below the base wraps the unsigned difference to a large value that the
    // size check rejects.
    const size_t index = nID - korvel::ID_EDIT_REPEAT_LAST_COMMAND;
    if (index >= ids.size()) return;
    // An id whose command the hub no longer finds is skipped.
    if (CCommand* cmd = hub->GetCmd(ids[index])) hub->RunAppCmd(cmd, cmd->GetSubCmd(), TRUE);
}

void CKorvelView::OnUpdateRecentCommand(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    std::vector<UINT> ids;
    if (hub != nullptr) hub->GetPrevCmd(ids);
    const size_t index = pCmdUI->m_nID - korvel::ID_EDIT_REPEAT_LAST_COMMAND;
    CCommand* cmd = hub != nullptr && index < ids.size() ? hub->GetCmd(ids[index]) : nullptr;
    // Same index rule as OnRecentCommand; enabled only when the entry exists and its command
    // reports itself enabled, and the item is never checked.
    pCmdUI->Enable(cmd != nullptr && cmd->IsEnable() ? TRUE : FALSE);
    pCmdUI->SetCheck(0);
}

void CKorvelView::OnSurfaceMode(UINT nID)
{
    CLooker* looker = gGetLooker();
    if (looker == nullptr) return;
    // ID_VIEW_SMOOTH_SURFACES picks smooth and any other id picks mesh; choosing the mode already
    // in use returns before anything is reset.
    const int mode = nID == korvel::ID_VIEW_SMOOTH_SURFACES ? kSurfaceModeSmooth : kSurfaceModeMesh;
    if (looker->GetSrfShowMode() == mode) return;
    looker->SetSrfShowMode(mode);
    // The database's list-done state is reset to 0 only when the mode really changes, and a full
    // repaint follows.
    CDBase::Instance()->SetListDone(0);
    Invalidate(TRUE);
}

void CKorvelView::OnSelectByConditions()
{
    CDesignCentral* pane = gGetPaneDCenter();
    CRelayon* hub = gGetRelayon();
    if (pane == nullptr || hub == nullptr) return;
    pane->ShowDCenter();
    CWnd* defaultPage = pane->GetDefaultPage();
    // When another page is current, a running command with flag 1 is cancelled, or else the select
    // main command is started if it is not the current one; a missing select or main command ends
    // the handler.
    if (pane->GetCurrentPage() != defaultPage) {
        if (hub->CurCmdFlag() == 1) {
            hub->CancelCurCmd();
        } else {
            CCommand* select = hub->GetMainCmdOnType(kHostSelect);
            CCommand* main = hub->GetCurMainCmd();
            if (select == nullptr || main == nullptr) return;
            if (main != select) hub->RunMainCmd(select->GetID());
        }
    }
    // The current page is read again after the command changes above, and the default page is
    // switched to only when it is current but its window is hidden.
    if (pane->GetCurrentPage() == defaultPage && defaultPage != nullptr && !defaultPage->IsWindowVisible())
        pane->SwitchPage(pane->GetChildDlgIndex(defaultPage));
}

void CKorvelView::OnUpdateSelectByConditions(CCmdUI* pCmdUI)
{
    const CDesignCentral* pane = gGetPaneDCenter();
    const bool entities = CDBase::IsLiving() && CDBase::Instance()->GetCount() > 0;
    // Needs a living database with at least one entity and a pane that allows selection by
    // conditions.
    pCmdUI->Enable(entities && pane != nullptr && pane->CanSelectByConditions() ? TRUE : FALSE);
}

void CKorvelView::OnAttributes()
{
    CDesignCentral* pane = gGetPaneDCenter();
    if (pane == nullptr) return;
    const bool hidden = pane->GetSafeHwnd() == nullptr || !pane->IsWindowVisible();
    // Anything other than a visible pane on its attribute page is brought there by hiding and
    // reshowing the pane and then switching to the attribute dialog; a pane already on attributes
    // is left as it is.
    if (hidden || pane->GetAttrDlg() == nullptr || pane->GetCurrentPage() != pane->GetAttrDlg()) {
        pane->HideDCenter();
        pane->ShowDCenter();
        pane->SwitchAttrDlg();
    }
}

void CKorvelView::OnUpdateAttributes(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    const CSelector* selector = gGetSelector();
    // Enabled only in select mode, with no running command and exactly one selected entity.
    pCmdUI->Enable(MainHostType(hub) == kHostSelect && hub->GetCurCmd() == nullptr && selector != nullptr &&
                           selector->GetSize() == 1
                       ? TRUE
                       : FALSE);
}

void CKorvelView::OnRedraw() { Invalidate(TRUE); }

LRESULT CKorvelView::OnSelectionMessage(WPARAM, LPARAM)
{
    // Sends a message of type 1 through qvSendMessage; the window message's parameters are
    // ignored.
    QMessage message(1);
    qvSendMessage(&message);
    return 0;
}

LRESULT CKorvelView::OnMainCommandMessage(WPARAM, LPARAM)
{
    CRelayon* hub = gGetRelayon();
    CCommand* main = MainCommand(hub);
    CDesignCentral* pane = gGetPaneDCenter();
    if (main == nullptr || pane == nullptr) return 0;
    const int host = main->HostType();
    // Only select and node main commands are handled: the hub gets a message of type 0x40B, select
    // mode also calls the pane's SwitchSelChange, and the return is 1 only then.
    if (host != kHostSelect && host != kHostNode) return 0;
    QMessage message(0x40B);
    hub->OnMessage(&message);
    if (host == kHostSelect) pane->SwitchSelChange();
    return 1;
}

BOOL CKorvelView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    CRelayon* hub = gGetRelayon();
    // With no hub, or with a non-zero dynamic cursor in the hub, FALSE is returned and no cursor
    // is set here.
    if (hub == nullptr || hub->GetDynCursor() != 0) return FALSE;
    // The running command picks the cursor, or the main command when none runs; a pick of 0 leaves
    // the choice to the base view.
    CCommand* cmd = hub->GetCurCmd() != nullptr ? hub->GetCurCmd() : hub->GetCurMainCmd();
    const int cursor = cmd != nullptr ? cmd->OnSetCursor() : 0;
    if (cursor == 0) return CGLView::OnSetCursor(pWnd, nHitTest, message);
    ::SetCursor(CommandCursor(cursor));
    return TRUE;
}

void CKorvelView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The hub sees the key first, and the base view's handling runs in every case.
    if (CRelayon* hub = gGetRelayon()) hub->OnKeyUp(nChar, nRepCnt, nFlags);
    CGLView::OnKeyUp(nChar, nRepCnt, nFlags);
}

namespace {

// The cursor pictures: 32 x 32, black lines with a white outline so that they
// show on the black and the white drawing backgrounds.
QImage CursorPicture(int cursor)
{
    // Each path is stroked 4 wide in white and then 2 wide in black on the same line, which leaves
    // a white rim 1 pixel wide on each side of the black.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A lens of radius 8 centred at (12, 12), with a handle from (18, 18) to (28, 28).
    auto magnifier = [&path] {
        path.addEllipse(QPointF(12, 12), 8, 8);
        path.moveTo(18, 18);
        path.lineTo(28, 28);
    };
    // Four fingers at x 9, 13, 17 and 21 rise from y 18, the outer two stopping 4 pixels lower;
    // they reach y 4 for the open hand and y 12 for the closed one, above a rounded palm 18 by 12
    // placed at (7, 16).
    auto hand = [&path](bool closed) {
        const int top = closed ? 12 : 4;
        for (int x = 9; x <= 21; x += 4) {
            path.moveTo(x, 18);
            path.lineTo(x, top + (x == 9 || x == 21 ? 4 : 0));
        }
        path.addRoundedRect(QRectF(7, 16, 18, 12), 4, 4);
    };
    switch (cursor) {
    case korvel::kCursorRegion:
        magnifier();
        path.addRect(QRectF(8, 9, 8, 6));
        break;
    case korvel::kCursorPan: hand(false); break;
    case korvel::kCursorGrab: hand(true); break;
    case korvel::kCursorRotate:
        // A 300-degree arc from 30 degrees on a circle of diameter 20 centred at (16, 16) leaves a
        // gap, and the arrowhead sits near (25, 8).
        path.arcMoveTo(QRectF(6, 6, 20, 20), 30);
        path.arcTo(QRectF(6, 6, 20, 20), 30, 300);
        path.moveTo(25, 8);
        path.lineTo(26, 14);
        path.lineTo(20, 13);
        break;
    case korvel::kCursorZoomDyn:
        magnifier();
        path.moveTo(8, 12), path.lineTo(16, 12);
        path.moveTo(12, 8), path.lineTo(12, 16);
        break;
    case korvel::kCursorArea:
        path.moveTo(16, 2), path.lineTo(16, 30);
        path.moveTo(2, 16), path.lineTo(30, 16);
        path.addRect(QRectF(20, 20, 8, 8));
        break;
    // An unknown id returns a null image, which CommandCursor turns into the stock cross cursor.
    default: return {};
    }
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return image;
}

}  // namespace

HCURSOR CKorvelView::CommandCursor(int cursor)
{
    // Each id's cursor is made once and kept in this function-local map for the rest of the
    // process, the stock-cross fallback included.
    static std::map<int, HCURSOR> made;
    if (const auto it = made.find(cursor); it != made.end()) return it->second;
    const QImage picture = CursorPicture(cursor);
    // The hot spot: the crossing for the area cursor, the lens centre for
    // the magnifiers, the middle otherwise.
    const bool lens = cursor == korvel::kCursorRegion || cursor == korvel::kCursorZoomDyn;
    HCURSOR handle = picture.isNull() ? ::LoadCursor(nullptr, IDC_CROSS) : AfxCreateCursor(picture, lens ? 12 : 16, lens ? 12 : 16);
    made.emplace(cursor, handle);
    return handle;
}
