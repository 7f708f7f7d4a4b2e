// The view's menu commands: items that run a registered command (alone, by
// pointer, or as a family of variants of one command), the main commands,
// the direct actions and their update handlers.
#include "app/KorvelView.h"

#include "app/KorvelIds.h"
#include "app/ViewCommandTable.h"
#include "framework/actorum/FontServer.h"
#include "framework/actorum/MainCmds.h"
#include "framework/command/BoolCmd.h"
#include "framework/command/InterPackCmd.h"
#include "framework/looker/AppSlots.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "framework/widgra/ui/UIToolBarMgr.h"

#include <QProcess>
#include <QStandardPaths>

using korvel::CancelBefore;
using korvel::CommandFamily;
using korvel::FamilyUpdate;

namespace {

// Base types of the selection that the trim-by-boundary, loop-from-boundary
// and mirror items look for.
constexpr int kBaseTrimmable = 26;
constexpr int kBaseBoundary = 10;
constexpr int kBaseNoMirror = 0x120;
// The hub holds the interactive nesting command under this id; the nesting operation items act on
// that command.
constexpr UINT kNestingCmd = 33000;

// Null when there is no hub or no command is running.
CCommand* RunningCommand(CRelayon* hub) { return hub != nullptr ? hub->GetCurCmd() : nullptr; }

bool IsMainCommand(CRelayon* hub, UINT id)
{
    // False when there is no hub or no main command.
    return hub != nullptr && hub->GetCurMainCmd() != nullptr && hub->GetCurMainCmd()->GetID() == id;
}

// The command a family item runs: the family's, the id's own, or the
// fallback for an id without a command of its own.
CCommand* FamilyCommand(CRelayon* hub, const CommandFamily& family, UINT id)
{
    if (hub == nullptr) return nullptr;
    CCommand* cmd = hub->GetCmd(korvel::FamilyTarget(family, id));
    // A fallback of 0 means the family has none, and the item stays without a command.
    if (cmd == nullptr && family.fallback != 0) cmd = hub->GetCmd(family.fallback);
    return cmd;
}

// Checked while the target runs the item's variant (any variant for items
// that keep the target's current one).
bool RunsVariant(CRelayon* hub, CCommand* target, int sub)
{
    // kCurrentSub matches any variant; any other sub must equal the running command's own sub.
    return target != nullptr && RunningCommand(hub) == target && (sub == korvel::kCurrentSub || target->GetSubCmd() == sub);
}

void EnableAs(CCmdUI* pCmdUI, BOOL enabled)
{
    pCmdUI->Enable(enabled);
    // A disabled item is also unchecked, so an item that cannot be chosen never shows as checked.
    if (!enabled) pCmdUI->SetCheck(0);
}

// The first program of the list found on PATH; empty when none is.
QString FindProgram(korvel::DesktopTool tool)
{
    // Names are tried in the list's order, and the first one found on PATH wins.
    for (const char* name : korvel::DesktopToolPrograms(tool)) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

// Texts of the desktop tools' prompts (the program's own).
constexpr UINT IDS_NO_CALCULATOR = 34002;
constexpr UINT IDS_NO_TEXT_EDITOR = 34003;
constexpr UINT IDS_NO_PAINT = 34004;

}  // namespace

void CKorvelView::OnRunByPointer(UINT nID)
{
    CRelayon* hub = gGetRelayon();
    // When there is no hub or no command for nID, nothing happens.
    if (CCommand* cmd = hub != nullptr ? hub->GetCmd(nID) : nullptr) hub->RunAppCmd(cmd, 0, TRUE);
}

void CKorvelView::OnFamilyCommand(UINT nID)
{
    const CommandFamily* family = korvel::FindCommandFamily(nID);
    CRelayon* hub = gGetRelayon();
    if (family == nullptr || hub == nullptr) return;
    // CancelBefore::First always cancels the current command. IfBusy cancels it only while the
    // hub's flag reads 1. Any other setting leaves the current command alone.
    if (family->cancel == CancelBefore::First || (family->cancel == CancelBefore::IfBusy && hub->CurCmdFlag() == 1))
        hub->CancelCurCmd();
    CCommand* cmd = FamilyCommand(hub, *family, nID);
    if (cmd == nullptr) return;
    const int sub = korvel::FamilySub(*family, nID);
    // Items that keep the current variant rerun the command at its own sub: a command at sub 3
    // starts again at 3.
    hub->RunAppCmd(cmd, sub == korvel::kCurrentSub ? cmd->GetSubCmd() : sub, TRUE);
}

void CKorvelView::OnUpdateFamily(CCmdUI* pCmdUI)
{
    const UINT id = pCmdUI->m_nID;
    const CommandFamily* family = korvel::FindCommandFamily(id);
    CRelayon* hub = gGetRelayon();
    CCommand* cmd = family != nullptr ? FamilyCommand(hub, *family, id) : nullptr;
    // An id with no family, or a family with no command for it, gives a disabled and unchecked
    // item.
    if (cmd == nullptr) {
        EnableAs(pCmdUI, FALSE);
        return;
    }
    const int sub = korvel::FamilySub(*family, id);
    switch (family->update) {
    case FamilyUpdate::Checked:
    case FamilyUpdate::Named:
        // For Checked and Named items, a disabled command disables the item. Named also retitles
        // the item for its variant. The item is checked while that variant runs.
        if (!cmd->IsEnable()) {
            EnableAs(pCmdUI, FALSE);
            return;
        }
        if (family->update == FamilyUpdate::Named) cmd->SetSubCmdName(pCmdUI, sub);
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(RunsVariant(hub, cmd, sub) ? 1 : 0);
        return;
    case FamilyUpdate::Align:
        // Align retitles the item and enables it, but never sets a check.
        cmd->SetSubCmdName(pCmdUI, sub);
        pCmdUI->Enable(cmd->IsEnable());
        return;
    case FamilyUpdate::Enable: pCmdUI->Enable(cmd->IsEnable()); return;
    case FamilyUpdate::Boolean: {
        cmd->SetSubCmdName(pCmdUI, sub);
        auto* boolean = dynamic_cast<CBoolCmd*>(cmd);
        // Boolean items need a CBoolCmd that accepts the item's operation; a command of any other
        // class disables the item.
        if (boolean == nullptr || !boolean->IsEnable(korvel::BooleanOperationOf(id))) {
            EnableAs(pCmdUI, FALSE);
            return;
        }
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(RunsVariant(hub, cmd, sub) ? 1 : 0);
        return;
    }
    case FamilyUpdate::Mirror: {
        // This path only greys the item and leaves its check as it was.
        if (!cmd->IsEnable()) {
            pCmdUI->Enable(FALSE);
            return;
        }
        const CSelector* selector = gGetSelector();
        // While the selection holds any entity of the no-mirror base type, only the family's last
        // item is disabled; the others stay enabled.
        if (selector != nullptr && selector->GetSizeOfBType(kBaseNoMirror) > 0)
            pCmdUI->Enable(id != family->last ? TRUE : FALSE);
        else
            pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(RunsVariant(hub, cmd, sub) ? 1 : 0);
        return;
    }
    case FamilyUpdate::SetSub:
    case FamilyUpdate::SetSubHub:
    case FamilyUpdate::SetSubOne:
        // Each of these updates stores the item's sub in the command before naming the item, so
        // the command's sub follows whichever item was updated last.
        cmd->SetSubCmd(sub);
        cmd->SetSubCmdName(pCmdUI, sub);
        // SetSubHub leaves enabling to the hub's update. SetSubOne enables only when IsEnable
        // returns exactly 1. Plain SetSub accepts any nonzero result.
        if (family->update == FamilyUpdate::SetSubHub) OnUpdateCommandUIByHub(pCmdUI);
        else if (family->update == FamilyUpdate::SetSubOne) pCmdUI->Enable(cmd->IsEnable() == 1 ? TRUE : FALSE);
        else pCmdUI->Enable(cmd->IsEnable());
        return;
    case FamilyUpdate::Hub: OnUpdateCommandUIByHub(pCmdUI); return;
    }
}

void CKorvelView::OnUpdateTrimByBoundary(CCmdUI* pCmdUI)
{
    const CSelector* selector = gGetSelector();
    // Enabled only when a selector exists and holds at least one entity of the trimmable base
    // type.
    pCmdUI->Enable(selector != nullptr && selector->GetSizeOfBType(kBaseTrimmable) > 0 ? TRUE : FALSE);
}

void CKorvelView::OnUpdateLoopFromBoundary(CCmdUI* pCmdUI)
{
    const CSelector* selector = gGetSelector();
    // Enabled only when a selector exists and holds at least one entity of the boundary base type.
    pCmdUI->Enable(selector != nullptr && selector->GetSizeOfBType(kBaseBoundary) > 0 ? TRUE : FALSE);
}

void CKorvelView::OnUpdateCurveMap3d(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    CCommand* cmd = hub != nullptr ? hub->GetCmd(pCmdUI->m_nID) : nullptr;
    pCmdUI->Enable(cmd != nullptr && cmd->IsEnable() ? TRUE : FALSE);
}

void CKorvelView::OnSelectMode() { EnterSelectMode(); }

void CKorvelView::OnUpdateSelectMode(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    const bool select = IsMainCommand(hub, korvel::ID_MAIN_SELECT);
    // Checked only while select is the main command and no other command runs over it. The
    // toolbar's current-command button follows the main command even when one does.
    pCmdUI->SetCheck(select && RunningCommand(hub) == nullptr ? 1 : 0);
    if (select) CUIToolBarMgr::UpdateBarUI_CurCmd(korvel::ID_MAIN_SELECT);
}

void CKorvelView::OnTextMode()
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) return;
    // Choosing the text item while text mode is on switches back to select mode.
    if (IsMainCommand(hub, korvel::ID_MAIN_TEXT)) {
        EnterSelectMode();
        return;
    }
    // A new text starts without half a double-byte character.
    m_nPendingBytes = 0;
    hub->RunMainCmd(korvel::ID_MAIN_TEXT);
}

void CKorvelView::OnUpdateTextMode(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    // Enabled by the text command's own IsEnable, and checked whenever text is the main command.
    CCommand* command = hub != nullptr ? hub->GetMainCmd(korvel::ID_MAIN_TEXT) : nullptr;
    pCmdUI->Enable(command != nullptr && command->IsEnable() ? TRUE : FALSE);
    const bool text = IsMainCommand(hub, korvel::ID_MAIN_TEXT);
    pCmdUI->SetCheck(text ? 1 : 0);
    if (text) CUIToolBarMgr::UpdateBarUI_CurCmd(korvel::ID_MAIN_TEXT);
}

void CKorvelView::OnUpdateNodeEdit(CCmdUI* pCmdUI)
{
    const bool node = IsMainCommand(gGetRelayon(), korvel::ID_MAIN_NODE);
    pCmdUI->SetCheck(node ? 1 : 0);
    if (node) CUIToolBarMgr::UpdateBarUI_CurCmd(korvel::ID_MAIN_NODE);
}

void CKorvelView::OnHubCommand()
{
    if (CRelayon* hub = gGetRelayon()) hub->OnCommand(korvel::ID_TOOLS_COMMAND_OPERATION);
}

void CKorvelView::OnUpdateHubCommand(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    // Enabled only when the hub reports that it takes the operation command.
    pCmdUI->Enable(hub != nullptr && hub->TakesCommand(korvel::ID_TOOLS_COMMAND_OPERATION) ? TRUE : FALSE);
}

void CKorvelView::OnShapeLibrary()
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) return;
    CCommand* running = hub->GetCurCmd();
    // The item toggles: if command 32849 is running it is cancelled, otherwise it is started.
    if (running != nullptr && running->GetID() == 32849) hub->CancelCurCmd();
    else hub->RunAppCmd(32849, 0);
}

void CKorvelView::OnInsertSign()
{
    CRelayon* hub = gGetRelayon();
    if (!IsMainCommand(hub, korvel::ID_MAIN_TEXT)) return;
    // The cast guards against a text main command of another class; with no match, nothing starts.
    if (auto* text = dynamic_cast<CTextMainCmd*>(hub->GetCurMainCmd())) text->StartInsSign();
}

void CKorvelView::OnUpdateInsertSign(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    auto* text = IsMainCommand(hub, korvel::ID_MAIN_TEXT) ? dynamic_cast<CTextMainCmd*>(hub->GetCurMainCmd()) : nullptr;
    // Enabled only in text mode and only while the text command holds some text.
    pCmdUI->Enable(text != nullptr && text->HasText() ? TRUE : FALSE);
}

void CKorvelView::OnDesktopTool(UINT nID)
{
    // Any id other than the two below opens the calculator.
    korvel::DesktopTool tool = korvel::DesktopTool::Calculator;
    UINT missing = IDS_NO_CALCULATOR;
    if (nID == 32901) tool = korvel::DesktopTool::TextEditor, missing = IDS_NO_TEXT_EDITOR;
    else if (nID == 32972) tool = korvel::DesktopTool::Paint, missing = IDS_NO_PAINT;
    const QString program = FindProgram(tool);
    // A program that is missing and a program that fails to start both give the same message.
    if (program.isEmpty() || !QProcess::startDetached(program, {})) AfxMessageBox(AfxLoadString(missing), MB_ICONINFORMATION);
}

void CKorvelView::OnAppDataFolder()
{
    const CString folder = gGetAppDataDir();
    if (!AfxOpenWithDesktop(folder)) ReportDesktopFailure(korvel::IDS_NO_FOLDER_VIEWER, folder);
}

const wchar_t* CKorvelView::WebPageAddress() { return L"https://www.korvel.example/wspx.asp"; }

void CKorvelView::OnWebPage()
{
    constexpr INT_PTR kShellDone = 32;  // larger results report success
    if (ShellExecuteW(m_hWnd, L"open", WebPageAddress(), nullptr, nullptr, SW_SHOWNORMAL) <= kShellDone)
        ReportDesktopFailure(korvel::IDS_NO_WEB_BROWSER, WebPageAddress());
}

void CKorvelView::ReportDesktopFailure(UINT textId, const CString& target)
{
    CString text = AfxLoadString(textId);
    // Every %1 in the loaded text is replaced by the target, such as the folder path or the web
    // address.
    text.Replace(L"%1", target);
    AfxMessageBox(text, MB_ICONINFORMATION);
}

void CKorvelView::OnUpdateNestingOperation(CCmdUI* pCmdUI)
{
    // The operations act on the part being placed: only while interactive nesting runs.
    CRelayon* hub = gGetRelayon();
    CCommand* nesting = hub != nullptr ? hub->GetCmd(kNestingCmd) : nullptr;
    pCmdUI->Enable(nesting != nullptr && RunningCommand(hub) == nesting && nesting->IsEnable() ? TRUE : FALSE);
}

void CKorvelView::OnNestingOperation(UINT nID)
{
    CRelayon* hub = gGetRelayon();
    auto* nesting = hub != nullptr ? dynamic_cast<CInterPackCmd*>(hub->GetCmd(kNestingCmd)) : nullptr;
    if (nesting == nullptr) return;
    // The mirror and rotate operations each end with SetDownPart(1); ids not listed are ignored.
    switch (nID) {
    case 33006: EnterSelectMode(); break;
    case 33007: nesting->AddStock(); break;
    case 33008: nesting->AddPart(); break;
    case 33009: nesting->RemovePart(); break;
    case 33010:
        nesting->MirrorPart(1);
        nesting->SetDownPart(1);
        break;
    case 33011:
        nesting->MirrorPart(2);
        nesting->SetDownPart(1);
        break;
    case 33012:
        nesting->RotatePart90();
        nesting->SetDownPart(1);
        break;
    default: break;
    }
}

void CKorvelView::OnUpdateFillDisplay(CCmdUI* pCmdUI)
{
    const CSelector* selector = gGetSelector();
    // Asks the selector about the three base-type bits at once; enabled when it counts more than
    // zero.
    pCmdUI->Enable(selector != nullptr && selector->GetSizeOfBType(0x2 | 0x4 | 0x8) > 0 ? TRUE : FALSE);
}

void CKorvelView::OnUpdateHideObjects(CCmdUI* pCmdUI)
{
    const CSelector* selector = gGetSelector();
    // Disabled only when a selector exists and is empty; with no selector the item stays enabled.
    pCmdUI->Enable(selector != nullptr && selector->IsEmpty() ? FALSE : TRUE);
}

LRESULT CKorvelView::OnCommandMessage(WPARAM wParam, LPARAM lParam)
{
    // Passes wParam and lParam to the hub with 0 between them, and returns 1 whether or not a hub
    // exists.
    if (CRelayon* hub = gGetRelayon()) hub->OnUserMessage(wParam, 0, lParam);
    return 1;
}

LRESULT CKorvelView::OnAddReliefLayerPage(WPARAM, LPARAM)
{
    const CSelector* selector = gGetSelector();
    CDesignCentral* pane = gGetPaneDCenter();
    // The relief layer page is added only while nothing is selected or there is no selector; the
    // work area page is refreshed along with it.
    if (pane != nullptr && (selector == nullptr || selector->IsEmpty())) {
        pane->AddRlfLayerManagerDlg();
        pane->UpdateWorkareaDlg();
    }
    return 0;
}

LRESULT CKorvelView::OnDelReliefLayerPage(WPARAM, LPARAM)
{
    if (CDesignCentral* pane = gGetPaneDCenter()) pane->DelRlfLayerManagerDlg();
    return 0;
}

LRESULT CKorvelView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // IME characters go only to the text command. In any other mode they are consumed (1 is
    // returned) and never reach CGLView.
    if (message == WM_IME_CHAR) {
        CRelayon* hub = gGetRelayon();
        if (hub == nullptr) return 0;
        if (IsMainCommand(hub, korvel::ID_MAIN_TEXT)) {
            CFontServer* fonts = CFontServer::Instance();
            const CFontEntry* font = fonts->GetSelFontEntry();
            UINT ch = static_cast<UINT>(wParam);
            // For double-byte fonts the character is converted to code-page bytes, and the first
            // two are packed into one value by ToDbcsChar; a shorter result keeps the character as
            // it arrived.
            if (font != nullptr && font->type == kFontTypeDbcs) {
                // These fonts index their glyphs by the code page's two bytes.
                const std::string bytes = fonts->ToCodePage(ch);
                if (bytes.size() >= 2)
                    ch = CFontServer::ToDbcsChar(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
            }
            hub->GetCurMainCmd()->OnChar(ch, 1, 0);
        }
        return 1;
    }
    if (message == WM_INPUTLANGCHANGE) {
        CRelayon* hub = gGetRelayon();
        if (hub == nullptr) return 0;
        CFontServer* fonts = CFontServer::Instance();
        // At each input language change the font server takes the thread's current locale.
        fonts->SetLocale(GetThreadLocale());
        // wParam carries the character set of the new input language.
        const int charset = static_cast<int>(wParam);
        const CFontEntry* selected = fonts->GetSelFontEntry();
        // A selected font that already uses this set is kept. Otherwise the first font with the
        // set is chosen, and if none has it, a default face is set for the two sets named below.
        if (selected == nullptr || selected->charset != charset) {
            const auto& list = fonts->GetFonts();
            const auto it = std::find_if(list.begin(), list.end(), [charset](const CFontEntry& f) { return f.charset == charset; });
            if (it != list.end()) fonts->SetSelFont(static_cast<int>(it - list.begin()));
            else if (charset == kCharsetGB2312) fonts->SetDefaultFace(L"宋体");
            else if (charset == kCharsetAnsi) fonts->SetDefaultFace(L"Arial");
        }
        // The font combo is set up again only while text mode is on.
        if (IsMainCommand(hub, korvel::ID_MAIN_TEXT)) CFontCombo::Initialize();
    }
    // Input language changes and all other messages continue to CGLView; only WM_IME_CHAR stops
    // here.
    return CGLView::WindowProc(message, wParam, lParam);
}
