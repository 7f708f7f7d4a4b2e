/*
 * Shows and hides the main frame's toolbars and switches between the tab-panel and classic UI
 * modes. OnInitDialog creates the list control by hand, checks the radio button that matches the
 * frame's mode, and fills the list with one row per bar, checked while that bar is visible.
 * Ticking a row shows or hides the bar with that title. The two mode buttons switch the frame and
 * refill the list; m_nPanel records the mode shown, so clicking the button already chosen does
 * nothing. F1 and help requests go to the view as a WM_HELP message that carries the dialog's
 * topic.
 */
#include "app/ToolBarSetDlg.h"

#include "app/KorvelIds.h"
#include "app/MainFrame.h"
#include "framework/extendra/PlugInApp.h"
#include "framework/looker/AppSlots.h"
#include "framework/widgra/ui/UIToolBarMgr.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"

IMPLEMENT_DYNAMIC(CToolBarSetDlg, CDialog)

BEGIN_MESSAGE_MAP(CToolBarSetDlg, CDialog)
    ON_CONTROL(LBN_SELCHANGE, CToolBarSetDlg::IDC_BARS, &CToolBarSetDlg::OnListClick)
    ON_BN_CLICKED(CToolBarSetDlg::IDC_PANEL, &CToolBarSetDlg::OnPanel)
    ON_BN_CLICKED(CToolBarSetDlg::IDC_STANDARD, &CToolBarSetDlg::OnStandard)
    ON_WM_HELPINFO()
END_MESSAGE_MAP()

namespace {

CMainFrame* MainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// The list's place in the template (dialog units).
constexpr RECT kListRect{7, 20, 175, 104};

}  // namespace

CToolBarSetDlg::CToolBarSetDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

CToolBarSetDlg::~CToolBarSetDlg()
{
    // The list is created in OnInitDialog and is destroyed here only if its window still exists.
    if (m_list.GetSafeHwnd() != nullptr) m_list.DestroyWindow();
}

void CToolBarSetDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CToolBarSetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CMainFrame* frame = MainFrame();
    // Without a main frame the list is never created and the dialog shows only its template
    // controls.
    if (frame == nullptr) return FALSE;
    RECT r = kListRect;
    // Turns the dialog-unit rectangle into pixels for this dialog's font before the list is
    // created.
    MapDialogRect(&r);
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, r, this, IDC_BARS);
    const int flag = frame->GetUIModeFlag();
    // Flag 0 shows the panel choice and flag 1 the standard one. Any other flag checks neither
    // button, leaves m_nPanel unset here, and lists the bars of mode 0.
    if (flag == 0) {
        CheckDlgButton(IDC_PANEL, 1);
        m_nPanel = 1;
        FillList(CUIToolBarMgr::kModeTab);
    } else if (flag == 1) {
        CheckDlgButton(IDC_STANDARD, 1);
        m_nPanel = 0;
        FillList(CUIToolBarMgr::kModeClassic);
    } else {
        FillList(0);
    }
    return TRUE;
}

void CToolBarSetDlg::FillList(int mode)
{
    // The list is cleared first, so refilling after a mode switch leaves no rows from the earlier
    // mode.
    m_list.RemoveAllCategories();
    // Every bar, the mode's own first: a bar of the other mode that is shown
    // (or was lost) can be shown and hidden here as well.
    const std::vector<CMainFrame::TitledBar> bars =
        mode == CUIToolBarMgr::kModeTab || mode == CUIToolBarMgr::kModeClassic ? CMainFrame::AllBars(mode)
                                                                               : CMainFrame::BarsOfMode(mode);
    for (const CMainFrame::TitledBar& entry : bars) {
        m_list.AddCategory(entry.title);
        // Each check mirrors the bar's visibility at the moment the list is filled.
        m_list.SetCategoryCheck(entry.title, entry.bar->IsVisible());
    }
}

void CToolBarSetDlg::OnListClick()
{
    const int row = m_list.GetCurIndex();
    CMainFrame* frame = MainFrame();
    // A selection of -1 (no row) or a missing frame changes nothing.
    if (row < 0 || frame == nullptr) return;
    const CString name = m_list.GetCategoryName(row, TRUE);
    // The bar is shown or hidden to match the row's check as it stands after the click.
    frame->ShowBarByTitle(name, m_list.IsCategoryChecked(name));
}

void CToolBarSetDlg::OnPanel()
{
    CMainFrame* frame = MainFrame();
    // m_nPanel 0 means classic mode is shown; only then does the panel button switch modes.
    if (m_nPanel != 0 || frame == nullptr) return;
    frame->SwitchUIMode(CUIToolBarMgr::kModeTab);
    FillList(CUIToolBarMgr::kModeTab);
    m_nPanel = 1;
}

void CToolBarSetDlg::OnStandard()
{
    CMainFrame* frame = MainFrame();
    if (m_nPanel != 1 || frame == nullptr) return;
    frame->SwitchUIMode(CUIToolBarMgr::kModeClassic);
    FillList(CUIToolBarMgr::kModeClassic);
    m_nPanel = 0;
    // Only the switch to classic mode also asks the plug-in app to update its toolbar.
    if (CPlugInApp* app = GetPlugInApp()) app->UpdateToolBar();
}

BOOL CToolBarSetDlg::PreTranslateMessage(MSG* pMsg)
{
    // F1 anywhere in the dialog asks for its help topic.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1) {
        HELPINFO info{};
        info.cbSize = sizeof(info);
        // OnHelpInfo ignores the request it receives and builds its own, so this id does not reach
        // the view.
        info.iCtrlId = GetDlgCtrlID();
        OnHelpInfo(&info);
        // Returning TRUE keeps F1 from being dispatched any further.
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CToolBarSetDlg::OnHelpInfo(HELPINFO*)
{
    HELPINFO info{};
    info.cbSize = sizeof(info);
    // The topic is passed as the negated kHelpTopic in iCtrlId.
    info.iCtrlId = -kHelpTopic;
    // SendMessage returns only after the view has handled the message, so info stays valid while
    // the view reads it; with no view the request is dropped.
    if (CView* view = gGetView()) view->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return TRUE;
}
