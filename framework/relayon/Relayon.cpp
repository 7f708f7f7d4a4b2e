/*
 * Keeps the registered application and main commands, each owned in its own list with an id
 * registered once per list, and routes view input, key-ins, messages and menu updates to them. At
 * most one application command is current; starting another either cancels it or puts it to sleep
 * on a stack, and Settle wakes the newest sleeper once the current command stops running.
 * Forwarded events are followed by Settle, so a command that ends inside a handler hands control
 * back without another call. The stream holds a head (magic, format, two display flags, main
 * command id) and then one length-prefixed block per command that writes settings, so an unknown
 * or damaged block is passed over without losing the rest.
 */
#include "framework/relayon/Relayon.h"

#include "framework/looker/AppSlots.h"
#include "framework/relayon/Snapper.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/FrameWnd.h"

#include <QAction>

#include <algorithm>
#include <utility>

namespace {

bool HasId(const std::vector<std::unique_ptr<CCommand>>& list, UINT id)
{
    return std::any_of(list.begin(), list.end(), [id](const auto& c) { return c->GetID() == id; });
}

CCommand* FindId(const std::vector<std::unique_ptr<CCommand>>& list, UINT id)
{
    for (const auto& c : list)
        if (c->GetID() == id) return c.get();
    return nullptr;
}

// Turns a menu caption into a command name: reading stops at the first tab, a single & is dropped,
// && becomes one &, and the ends are trimmed; "&Line\tCtrl+L" gives "Line" and "Save && Close"
// gives "Save & Close".
CString MenuTextToName(const CString& text)
{
    CString name;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\t') break;
        if (ch == L'&') {
            if (i + 1 < text.GetLength() && text[i + 1] == L'&') name += L'&', ++i;
            continue;
        }
        name += ch;
    }
    return name.Trim();
}

}  // namespace

CRelayon::CRelayon() = default;

CRelayon::~CRelayon()
{
    // Commands may look at the hub while they end; end them before the lists go.
    m_sleeping.clear();
    m_pCurCmd = nullptr;
    m_pMainCmd = nullptr;
}

// The command is owned from the first line, so one with id 0 or an id already in the application
// list is deleted when owned goes out of scope and FALSE is returned.
BOOL CRelayon::RegAppCmd(CCommand* cmd)
{
    std::unique_ptr<CCommand> owned(cmd);
    if (!owned || owned->GetID() == 0 || HasId(m_appCmds, owned->GetID())) return FALSE;
    m_appCmds.push_back(std::move(owned));
    return TRUE;
}

// Same rules against the main list; the two lists are checked apart, so one id may be registered
// in both.
BOOL CRelayon::RegMainCmd(CCommand* cmd)
{
    std::unique_ptr<CCommand> owned(cmd);
    if (!owned || owned->GetID() == 0 || HasId(m_mainCmds, owned->GetID())) return FALSE;
    m_mainCmds.push_back(std::move(owned));
    return TRUE;
}

CCommand* CRelayon::GetCmd(UINT id) const { return FindId(m_appCmds, id); }

// Exact match on the stored name, among application commands only.
CCommand* CRelayon::GetCmd(LPCTSTR name) const
{
    if (name == nullptr) return nullptr;
    for (const auto& c : m_appCmds)
        if (c->GetCmdName() == name) return c.get();
    return nullptr;
}

CCommand* CRelayon::GetMainCmd(UINT id) const { return FindId(m_mainCmds, id); }

// The first main command with that host type, in registration order.
CCommand* CRelayon::GetMainCmdOnType(int hostType) const
{
    for (const auto& c : m_mainCmds)
        if (c->HostType() == hostType) return c.get();
    return nullptr;
}

int CRelayon::RunAppCmd(UINT id, int subCommand) { return RunAppCmd(GetCmd(id), subCommand, TRUE); }

// A null or disabled command gives 0 and changes nothing. Starting the current command again
// always cancels it; another current command is cancelled when bCancelRunning is set and otherwise
// sleeps until the new one settles.
int CRelayon::RunAppCmd(CCommand* cmd, int subCommand, BOOL bCancelRunning)
{
    if (cmd == nullptr || !cmd->IsEnable()) return 0;
    if (m_pCurCmd != nullptr) {
        if (bCancelRunning || m_pCurCmd == cmd) {
            CancelCurCmd();
        } else {
            m_pCurCmd->Sleep();
            m_sleeping.push_back(m_pCurCmd);
            m_pCurCmd = nullptr;
        }
    }
    // The id is remembered even when StartUp then returns 0.
    RememberRun(cmd->GetID());
    m_pCurCmd = cmd;
    // A dialog inside StartUp runs the event loop, and the view's resize or
    // mouse events then reach the command before it says it waits for input:
    // it must not be settled away while it is still starting.
    CCommand* const outer = std::exchange(m_pStartingCmd, cmd);
    const int result = cmd->StartUp(subCommand);
    m_pStartingCmd = outer;
    // StartUp's result decides whether the command waits for input; an
    // override need not call the base StartUp.
    if (m_pCurCmd == cmd) {
        // Only while StartUp left this command current; a StartUp that started or cancelled
        // another command has already moved m_pCurCmd on.
        cmd->m_bRunning = result != 0 ? TRUE : FALSE;
        Settle();
    }
    return result;
}

int CRelayon::RunAppCmdMutil(CCommand* cmd, int subCommand) { return RunAppCmd(cmd, subCommand, TRUE); }

// All application commands, sleepers included, are cancelled first; the main command's StartUp
// result is returned without any settling.
int CRelayon::RunMainCmd(UINT id, int subCommand)
{
    CCommand* cmd = GetMainCmd(id);
    if (cmd == nullptr) return 0;
    CancelCurCmd();
    m_pMainCmd = cmd;
    return cmd->StartUp(subCommand);
}

// Switches the main command without calling StartUp; FALSE for an unknown id.
BOOL CRelayon::SetCurMainCmd(UINT id)
{
    CCommand* cmd = GetMainCmd(id);
    if (cmd == nullptr) return FALSE;
    m_pMainCmd = cmd;
    return TRUE;
}

void CRelayon::CancelCurCmd()
{
    // Sleeping commands are ended too: waking them after a cancel would resume
    // work the user meant to stop.
    std::vector<CCommand*> sleeping;
    // The stack is taken before any Cancel runs, so a Cancel that starts or settles commands sees
    // an empty stack.
    sleeping.swap(m_sleeping);
    if (CCommand* cmd = m_pCurCmd) {
        // Cleared before Cancel so that a Settle reached from inside Cancel finds no current
        // command.
        m_pCurCmd = nullptr;
        cmd->Cancel();
    }
    // Newest sleeper first, the reverse of the order they went to sleep.
    for (auto it = sleeping.rbegin(); it != sleeping.rend(); ++it) (*it)->Cancel();
    m_pKeyInCmd = nullptr;
    m_nKeyInKind = 0;
}

void CRelayon::Settle()
{
    // Nothing happens while no command is current, while it is still inside StartUp, or while it
    // still runs.
    if (m_pCurCmd == nullptr || m_pCurCmd == m_pStartingCmd || m_pCurCmd->IsRunning()) return;
    if (m_pKeyInCmd == m_pCurCmd) m_pKeyInCmd = nullptr, m_nKeyInKind = 0;
    m_pCurCmd = nullptr;
    // The newest sleeper resumes: if A slept for B and B for C, C stopping wakes B, and B stopping
    // wakes A.
    if (!m_sleeping.empty()) {
        m_pCurCmd = m_sleeping.back();
        m_sleeping.pop_back();
        m_pCurCmd->WakeUp();
    }
}

void CRelayon::RememberRun(UINT id)
{
    // Most recent first, without repeats: [5, 7, 9] after running 7 becomes [7, 5, 9], then the
    // list is cut to kMaxPrevCmd entries.
    m_prevCmds.erase(std::remove(m_prevCmds.begin(), m_prevCmds.end(), id), m_prevCmds.end());
    m_prevCmds.insert(m_prevCmds.begin(), id);
    if (m_prevCmds.size() > static_cast<size_t>(kMaxPrevCmd)) m_prevCmds.resize(kMaxPrevCmd);
}

void CRelayon::GetPrevCmd(std::vector<UINT>& ids) const { ids = m_prevCmds; }

// Names only commands still without a name; an id present in both lists names both commands.
void CRelayon::SetCmdName(const std::vector<std::pair<UINT, CString>>& items)
{
    for (const auto& [id, text] : items) {
        for (auto* list : {&m_appCmds, &m_mainCmds}) {
            CCommand* cmd = FindId(*list, id);
            if (cmd != nullptr && cmd->GetCmdName().IsEmpty()) cmd->SetCmdName(MenuTextToName(text));
        }
    }
}

// Uses the captions of the frame's non-null command actions, converted from UTF-8.
void CRelayon::SetCmdName(CFrameWnd* frame)
{
    if (frame == nullptr) return;
    std::vector<std::pair<UINT, CString>> items;
    for (const auto& [id, action] : frame->GetCommandActions())
        if (action != nullptr) items.emplace_back(id, CString::FromUtf8(action->text().toStdString()));
    SetCmdName(items);
}

void CRelayon::Prompt(LPCTSTR text)
{
    m_strPrompt = text;
    if (m_pStatusCtrl != nullptr) m_pStatusCtrl->SetWindowText(m_strPrompt);
}

void CRelayon::AskForKeyIn(CCommand* cmd, int kind)
{
    m_pKeyInCmd = cmd;
    // A null command clears the kind too, so the kind is 0 whenever no command waits for key-in.
    m_nKeyInKind = cmd != nullptr ? kind : 0;
}

// The first application command, in registration order, with an accelerator for this key and
// modifier runs with that sub-command, cancelling the current one.
BOOL CRelayon::TranslateAccel(UINT key, UINT modifier)
{
    for (const auto& c : m_appCmds) {
        const int sub = c->FindAccel(key, modifier);
        if (sub >= 0) {
            RunAppCmd(c.get(), sub, TRUE);
            return TRUE;
        }
    }
    return FALSE;
}

// ok stays false when the magic or format word differs, and the flags are then not read. A main id
// of 0 keeps the current main command, and SetCurMainCmd passes over an unknown id.
void CRelayon::ReadHead(CArchive& ar, bool* ok)
{
    *ok = false;
    DWORD magic = 0;
    int format = 0;
    ar >> magic;
    if (magic != kStreamMagic) return;
    ar >> format;
    if (format != kStreamFormat) return;
    int showCoord = 0, jumpToEnd = 0;
    DWORD mainId = 0;
    ar >> showCoord >> jumpToEnd >> mainId;
    m_bShowCoord = showCoord ? TRUE : FALSE;
    m_bJumpToEnd = jumpToEnd ? TRUE : FALSE;
    if (mainId != 0) SetCurMainCmd(mainId);
    *ok = true;
}

// The head only; on load a mismatching head is passed over without an error.
void CRelayon::Serialize1(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kStreamMagic << kStreamFormat << static_cast<int>(m_bShowCoord) << static_cast<int>(m_bJumpToEnd)
           << static_cast<DWORD>(m_pMainCmd != nullptr ? m_pMainCmd->GetID() : 0);
        return;
    }
    bool ok = false;
    ReadHead(ar, &ok);
}

void CRelayon::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        Serialize1(ar);
        // Each command writes into its own memory file first so its length is known; files keeps
        // them alive because blocks holds raw pointers. Commands that write nothing get no block.
        std::vector<std::pair<UINT, CMemFile*>> blocks;
        std::vector<std::unique_ptr<CMemFile>> files;
        for (auto* list : {&m_appCmds, &m_mainCmds}) {
            for (const auto& c : *list) {
                auto file = std::make_unique<CMemFile>();
                {
                    CArchive inner(file.get(), CArchive::store);
                    c->Serialize(inner);
                    inner.Close();
                }
                if (file->GetLength() == 0) continue;
                blocks.emplace_back(c->GetID(), file.get());
                files.push_back(std::move(file));
            }
        }
        ar << static_cast<int>(blocks.size());
        for (const auto& [id, file] : blocks) {
            const auto length = static_cast<DWORD>(file->GetLength());
            ar << static_cast<DWORD>(id) << length;
            ar.Write(file->GetData(), length);
        }
        return;
    }
    bool ok = false;
    ReadHead(ar, &ok);
    if (!ok) return;
    int count = 0;
    ar >> count;
    // A negative count is damage and ends the load with an archive exception.
    if (count < 0) AfxThrowArchiveException(CArchiveException::genericException);
    // Each block takes at least its id and length words.
    ar.RequireCount(static_cast<ULONGLONG>(count), 2 * sizeof(DWORD));
    for (int i = 0; i < count; ++i) {
        DWORD id = 0, length = 0;
        ar >> id >> length;
        // Like the count above, the length goes through RequireCount before a buffer of that size
        // is made.
        ar.RequireCount(length, 1);
        std::vector<BYTE> bytes(length);
        // A short read ends the whole load, unlike damage inside one block's contents.
        if (length > 0 && ar.Read(bytes.data(), length) != length) AfxThrowArchiveException(CArchiveException::endOfFile);
        // Application commands are looked up before main ones; a block with an unknown id has
        // already been read, so the next block stays aligned.
        CCommand* cmd = GetCmd(id);
        if (cmd == nullptr) cmd = GetMainCmd(id);
        if (cmd == nullptr || length == 0) continue;
        // A command whose own settings are damaged keeps its defaults; the
        // blocks after it are still read.
        CMemFile file(bytes.data(), length);
        try {
            CArchive inner(&file, CArchive::load);
            cmd->Serialize(inner);
        } catch (const CException&) {
        }
    }
}

void CRelayon::OnDraw(CDC* dc, int mode)
{
    if (CCommand* cmd = Target()) cmd->OnDraw(dc, mode);
}

void CRelayon::OnDraw(COpenGLDC* dc, int mode)
{
    if (CCommand* cmd = Target()) cmd->OnDraw(dc, mode);
}

// Returns 0 when there is no target; settles afterwards only when the target is the current
// command, since its handler may have ended it.
#define KORVEL_HUB_FORWARD(call)        \
    CCommand* cmd = Target();           \
    if (cmd == nullptr) return 0;       \
    const int result = cmd->call;       \
    if (cmd == m_pCurCmd) Settle();     \
    return result;

// A running command that asks for snapped input gets the snap point in
// place of the cursor position.
#define KORVEL_HUB_SNAP(pos) \
    if (m_pCurCmd != nullptr && qvCommandSnaps(m_pCurCmd)) qvSnapPosition(pos);

int CRelayon::OnLButtonDown(UINT flags, Position& pos)
{
    KORVEL_HUB_SNAP(pos)
    KORVEL_HUB_FORWARD(OnLButtonDown(flags, pos))
}
int CRelayon::OnLButtonUp(UINT flags, Position& pos)
{
    KORVEL_HUB_SNAP(pos)
    KORVEL_HUB_FORWARD(OnLButtonUp(flags, pos))
}
int CRelayon::OnLButtonDblClk(UINT flags, Position& pos)
{
    KORVEL_HUB_SNAP(pos)
    KORVEL_HUB_FORWARD(OnLButtonDblClk(flags, pos))
}
// Right and middle buttons and the wheel get the raw position, without snapping.
int CRelayon::OnRButtonDown(UINT flags, Position& pos) { KORVEL_HUB_FORWARD(OnRButtonDown(flags, pos)) }
int CRelayon::OnRButtonUp(UINT flags, Position& pos) { KORVEL_HUB_FORWARD(OnRButtonUp(flags, pos)) }
int CRelayon::OnRButtonDblClk(UINT flags, Position& pos) { KORVEL_HUB_FORWARD(OnRButtonDblClk(flags, pos)) }
int CRelayon::OnMButtonDown(UINT flags, Position& pos) { KORVEL_HUB_FORWARD(OnMButtonDown(flags, pos)) }
int CRelayon::OnMButtonUp(UINT flags, Position& pos) { KORVEL_HUB_FORWARD(OnMButtonUp(flags, pos)) }
int CRelayon::OnMouseMove(UINT flags, Position& pos)
{
    KORVEL_HUB_SNAP(pos)
    KORVEL_HUB_FORWARD(OnMouseMove(flags, pos))
}
int CRelayon::OnMouseWheel(UINT flags, short delta, Position& pos) { KORVEL_HUB_FORWARD(OnMouseWheel(flags, delta, pos)) }
int CRelayon::OnReturn() { KORVEL_HUB_FORWARD(OnReturn()) }
int CRelayon::OnKeyDown(UINT nChar, UINT nRepCnt, UINT flags) { KORVEL_HUB_FORWARD(OnKeyDown(nChar, nRepCnt, flags)) }
int CRelayon::OnKeyUp(UINT nChar, UINT nRepCnt, UINT flags) { KORVEL_HUB_FORWARD(OnKeyUp(nChar, nRepCnt, flags)) }
int CRelayon::OnChar(UINT nChar, UINT nRepCnt, UINT flags) { KORVEL_HUB_FORWARD(OnChar(nChar, nRepCnt, flags)) }
int CRelayon::OnSize(UINT type, int cx, int cy) { KORVEL_HUB_FORWARD(OnSize(type, cx, cy)) }
int CRelayon::OnTimer(UINT_PTR id) { KORVEL_HUB_FORWARD(OnTimer(id)) }
int CRelayon::OnKeyInP2D(double* p) { KORVEL_HUB_FORWARD(OnKeyInP2D(p)) }
int CRelayon::OnKeyInDouble(double value) { KORVEL_HUB_FORWARD(OnKeyInDouble(value)) }
int CRelayon::OnKeyInInt(int value) { KORVEL_HUB_FORWARD(OnKeyInInt(value)) }
int CRelayon::OnKeyInString(const CString& text) { KORVEL_HUB_FORWARD(OnKeyInString(text)) }
int CRelayon::OnKeyInBool(BOOL value) { KORVEL_HUB_FORWARD(OnKeyInBool(value)) }

#undef KORVEL_HUB_FORWARD
#undef KORVEL_HUB_SNAP

int CRelayon::OnMessage(QMessage* message)
{
    if (message == nullptr) return 0;
    int result = 0;
    // The current command is taken before the call, so the main command still gets the message
    // even when the current one ends or changes while handling it.
    CCommand* running = m_pCurCmd;
    if (running != nullptr) {
        result |= running->OnMessage(message);
        if (running == m_pCurCmd) Settle();
    }
    // Results are OR-ed; the main command is skipped when it is the command that already got the
    // message.
    if (m_pMainCmd != nullptr && m_pMainCmd != running) result |= m_pMainCmd->OnMessage(message);
    return result;
}

int CRelayon::OnCommand(UINT id)
{
    CCommand* cmd = Target();
    return cmd != nullptr ? cmd->OnCommandId(id) : 0;
}

BOOL CRelayon::TakesCommand(UINT id) const
{
    CCommand* cmd = Target();
    return cmd != nullptr && cmd->TakesCommandId(id) ? TRUE : FALSE;
}

int CRelayon::OnUserMessage(WPARAM wParam, UINT message, LPARAM lParam)
{
    CCommand* cmd = Target();
    return cmd != nullptr ? cmd->OnUserMessage(wParam, message, lParam) : 0;
}

BOOL CRelayon::OnUpdateCmdUI(CCmdUI* cmdUI)
{
    if (cmdUI == nullptr) return FALSE;
    CCommand* cmd = GetCmd(cmdUI->m_nID);
    if (cmd == nullptr) cmd = GetMainCmd(cmdUI->m_nID);
    if (cmd == nullptr) return FALSE;
    // A command's own nonzero OnUpdateCmdUI wins; otherwise enable follows IsEnable and the check
    // marks the current or main command.
    if (cmd->OnUpdateCmdUI(cmdUI)) return TRUE;
    cmdUI->Enable(cmd->IsEnable());
    cmdUI->SetCheck(cmd == m_pCurCmd || cmd == m_pMainCmd ? 1 : 0);
    return TRUE;
}

int hubGetMainCmdID()
{
    CRelayon* hub = gGetRelayon();
    // 0 when there is no hub or no main command.
    return hub != nullptr && hub->GetCurMainCmd() != nullptr ? static_cast<int>(hub->GetCurMainCmd()->GetID()) : 0;
}

void hubRunMainCmd(int id)
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr || id <= 0) return;
    // The main command already set is not restarted; ids of 0 or less are ignored above.
    if (hub->GetCurMainCmd() != nullptr && hub->GetCurMainCmd()->GetID() == static_cast<UINT>(id)) return;
    hub->RunMainCmd(static_cast<UINT>(id));
}
