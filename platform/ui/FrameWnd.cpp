/*
 * Runs a top-level frame window on a QMainWindow. Create records the title and a pending menu id;
 * OnCreate then builds the menu and the client view, and RecalcLayout makes the AFX_IDW_PANE_FIRST
 * child the central widget. The frame keeps its own copy of a CMenu and rebuilds the Qt menu bar
 * from it, turning each command item into a QAction that sends WM_COMMAND back through OnCommand.
 * OnCommand first runs the command's update route, then routes the command to the active view, the
 * frame and the application. Closing goes through the active document, and PostNcDestroy deletes
 * the frame, quitting the event loop when it was the main window.
 */
#include "platform/ui/FrameWnd.h"

#include "platform/ui/CmdUI.h"
#include "platform/ui/Document.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/RecentFileList.h"
#include "platform/ui/Resources.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WndWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <functional>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

const RECT CFrameWnd::rectDefault = {0, 0, 0, 0};

namespace {
// The size CreateWidget gives a new QMainWindow; rectDefault is all zeros and carries no size of
// its own.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
}  // namespace

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

// GetMainWindow casts this widget back to QMainWindow, and menu building, AddMenu and RecalcLayout
// all return early when that cast yields null.
QWidget* CFrameWnd::CreateWidget(QWidget* pParent) {
  auto* pWindow = new CWndWidget<QMainWindow>(this, pParent);
  pWindow->resize(kDefaultWidth, kDefaultHeight);
  return pWindow;
}

QMainWindow* CFrameWnd::GetMainWindow() const { return qobject_cast<QMainWindow*>(GetWidget()); }

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD, CCreateContext* pContext) {
  // A title that LoadFrame or the caller has already set is kept, so the window name only fills an
  // empty title.
  if (lpszWindowName != nullptr && m_strTitle.IsEmpty()) m_strTitle = lpszWindowName;
  // A menu is named by its resource id (MAKEINTRESOURCE).
  const auto nMenu = reinterpret_cast<ULONG_PTR>(lpszMenuName);
  // Only values from 1 to 0xFFFF count as a menu id: null and real string pointers (which lie
  // above that range) are ignored. The menu is only loaded in OnCreate, because the widget it
  // fills does not exist yet.
  if (nMenu != 0 && nMenu <= 0xFFFF) m_nIDMenuPending = static_cast<UINT>(nMenu);
  // WS_CHILD is stripped so the frame is always top-level, even when the caller passes a child
  // style.
  return CWnd::Create(lpszClassName, lpszWindowName != nullptr ? lpszWindowName : m_strTitle.GetString(),
                      dwStyle & ~WS_CHILD, rect, pParentWnd, 0, pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  if (m_strTitle.IsEmpty()) {
    // The title is the first part of the frame's document string.
    CString strFull;
    if (AfxLoadString(nIDResource, strFull)) {
      int iStart = 0;
      // Tokenize from position 0 returns the text before the first newline, e.g. "Editor\nDoc\n"
      // gives "Editor"; a string without a newline is taken whole.
      m_strTitle = strFull.Tokenize(L"\n", iStart);
    }
  }
  // The id goes to Create as a resource-id pointer only when a menu is registered for it, so
  // Create records no pending menu otherwise.
  const LPCTSTR lpszMenu = AfxHasMenu(nIDResource) ? reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(nIDResource))
                                                   : nullptr;
  if (!Create(nullptr, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd, lpszMenu, 0, pContext)) return FALSE;
  // A missing accelerator table does not fail LoadFrame; m_hAccelTable just keeps its earlier
  // value.
  LoadAccelTable(nIDResource);
  return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(UINT nIDResource) {
  HACCEL hAccel = AfxLoadAccelerators(nIDResource);
  if (hAccel == nullptr) return FALSE;
  m_hAccelTable = hAccel;
  return TRUE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (pMsg == nullptr) return FALSE;
  // With a table loaded, the result of TranslateAccelerator is returned directly for every key
  // message, and CWnd::PreTranslateMessage is not consulted for keys.
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable != nullptr) {
    return TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg) != 0;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

namespace {
// Rebuilds from's items in to, recursively, keeping text, id and only the separator, checked,
// grayed and disabled bits; popups keep only grayed and disabled. Detach hands the new popup to
// the parent menu, so destroying the local CMenu does not destroy it.
void CopyMenuItems(CMenu& to, const CMenu& from) {
  for (int i = 0; i < from.GetMenuItemCount(); ++i) {
    CString text;
    from.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    const UINT state = from.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
    if (CMenu* pSub = from.GetSubMenu(i)) {
      CMenu popup;
      popup.CreatePopupMenu();
      CopyMenuItems(popup, *pSub);
      to.AppendMenu(MF_POPUP | (state & (MF_GRAYED | MF_DISABLED)), reinterpret_cast<UINT_PTR>(popup.Detach()), text);
    } else {
      to.AppendMenu(state & (MF_SEPARATOR | MF_CHECKED | MF_GRAYED | MF_DISABLED), from.GetMenuItemID(i), text);
    }
  }
}
}  // namespace

// The copy lets callers pass a temporary menu, as OnCreate does. Passing the frame's own menu
// skips the copy and only redraws, which is how changes made to GetMenu's items become visible.
BOOL CFrameWnd::SetMenu(CMenu* pMenu) {
  if (pMenu == nullptr) {
    m_pMenu.reset();
  } else if (pMenu != m_pMenu.get()) {
    auto copy = std::make_unique<CMenu>();
    copy->CreateMenu();
    CopyMenuItems(*copy, *pMenu);
    m_pMenu = std::move(copy);
  }
  DrawMenuBar();
  return TRUE;
}

void CFrameWnd::DrawMenuBar() {
  QMainWindow* pWindow = GetMainWindow();
  if (pWindow == nullptr) return;
  // Deleting the menus deletes their actions, which leave the command list.
  for (QMenu* pMenu : m_menuBarMenus) delete pMenu;
  m_menuBarMenus.clear();
  pWindow->menuBar()->clear();
  if (m_pMenu == nullptr) return;
  // A std::function, so the lambda can call itself for nested popups.
  std::function<void(QMenu*, const CMenu&)> fill = [&](QMenu* pQMenu, const CMenu& menu) {
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      CString text;
      menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
      const UINT state = menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
      if (CMenu* pSub = menu.GetSubMenu(i)) {
        fill(pQMenu->addMenu(ToQString(text)), *pSub);
      } else if ((state & MF_SEPARATOR) != 0) {
        pQMenu->addSeparator();
      } else if (menu.GetMenuItemID(i) == ID_FILE_MRU_FILE1) {
        // The recent-file placeholder stands for one entry per place of the list.
        CWinApp* pApp = AfxGetApp();
        // The list's size (its number of places), not its count of files, so there is an action
        // for every place and UpdateRecentFileActions hides the unused ones; without an
        // application or list, one place.
        const int places = pApp != nullptr && pApp->GetRecentFileList() != nullptr ? pApp->GetRecentFileList()->GetSize() : 1;
        // At least one entry even when the list reports size 0; e.g. size 4 makes ids
        // ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE1 + 3.
        for (int k = 0; k < std::max(places, 1); ++k) {
          QAction* pAction = CreateCommandAction(ID_FILE_MRU_FILE1 + static_cast<UINT>(k), text);
          // CreateCommandAction parents the action to the frame's widget; reparenting to the menu
          // is what lets UpdateAction tell menu items from tool-bar buttons.
          pAction->setParent(pQMenu);
          pQMenu->addAction(pAction);
        }
        UpdateRecentFileActions();
      } else {
        QAction* pAction = CreateCommandAction(menu.GetMenuItemID(i), text);
        pAction->setParent(pQMenu);
        pAction->setCheckable((state & MF_CHECKED) != 0);
        pAction->setChecked((state & MF_CHECKED) != 0);
        pAction->setEnabled((state & (MF_GRAYED | MF_DISABLED)) == 0);
        pQMenu->addAction(pAction);
      }
    }
  };
  for (int i = 0; i < m_pMenu->GetMenuItemCount(); ++i) {
    CString text;
    m_pMenu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    CMenu* pSub = m_pMenu->GetSubMenu(i);
    if (pSub == nullptr) continue;  // the bar shows popups only
    // AddMenu wires aboutToShow, so every menu built here refreshes its items just before it
    // opens.
    QMenu* pQMenu = AddMenu(text);
    m_menuBarMenus.push_back(pQMenu);
    fill(pQMenu, *pSub);
  }
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // The menu is loaded only now that the widget exists; clearing the pending id stops a later
  // OnCreate from loading it again. SetMenu copies the local menu before it goes out of scope.
  if (m_nIDMenuPending != 0) {
    CMenu menu;
    if (menu.LoadMenu(m_nIDMenuPending)) SetMenu(&menu);
    m_nIDMenuPending = 0;
  }
  // The create context travels in lpCreateParams; without a CREATESTRUCT there is no context and
  // no view.
  auto* pContext = lpcs != nullptr ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
  // A failing client makes OnCreate return -1, which fails creation of the whole window.
  if (!OnCreateClient(lpcs, pContext)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  // With no view class in the context the frame simply has no client, which is not a failure.
  if (pContext != nullptr && pContext->m_pNewViewClass != nullptr) {
    if (CreateView(pContext, AFX_IDW_PANE_FIRST) == nullptr) return FALSE;
  }
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  if (pContext == nullptr || pContext->m_pNewViewClass == nullptr) return nullptr;
  CObject* pObject = pContext->m_pNewViewClass->CreateObject();
  if (pObject == nullptr) return nullptr;
  // An object that is no CWnd cannot be a child window; it is deleted here so it does not leak.
  if (!pObject->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete pObject;
    return nullptr;
  }
  auto* pView = static_cast<CWnd*>(pObject);
  // A view that fails to create has deleted itself on its way down.
  if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 0, 0}, this, nID, pContext))
    return nullptr;
  // Makes the new pane the central widget at once, when it has id AFX_IDW_PANE_FIRST.
  RecalcLayout();
  return pView;
}

void CFrameWnd::OnSetPreviewMode(BOOL, CPrintPreviewState*) {}

void CFrameWnd::RecalcLayout(BOOL) {
  QMainWindow* pWindow = GetMainWindow();
  if (pWindow == nullptr) return;
  CWnd* pClient = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
  // The check avoids setting the same widget again; QMainWindow deletes its previous central
  // widget when it is replaced.
  if (pClient != nullptr && pWindow->centralWidget() != pClient->GetWidget()) {
    pWindow->setCentralWidget(pClient->GetWidget());
  }
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* pViewOld = m_pViewActive;
  // Setting the active view again does nothing and sends no notifications.
  if (pViewOld == pViewNew) return;
  m_pViewActive = pViewNew;
  if (!bNotify) return;
  // The old view hears of the change before the new one, and both get the same (new, old) pair.
  if (pViewOld != nullptr) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
  if (pViewNew != nullptr) pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument() {
  return m_pViewActive != nullptr ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  if (pDoc != nullptr) {
    std::vector<CView*> views;
    POSITION pos = pDoc->GetFirstViewPosition();
    while (pos != nullptr) {
      CView* pView = pDoc->GetNextView(pos);
      // A document may have views in other frames; only this frame's views are activated and
      // updated.
      if (pView->GetParentFrame() == this) views.push_back(pView);
    }
    // The first view becomes active, without notification, before any OnInitialUpdate runs, so the
    // views already find an active document.
    if (m_pViewActive == nullptr && !views.empty()) SetActiveView(views.front(), FALSE);
    for (CView* pView : views) pView->OnInitialUpdate();
  }
  if (bMakeVisible) ActivateFrame();
  // Called last, so the title shows the document that has just become active.
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  // -1 keeps a visible frame as it is and shows a hidden one normally.
  if (nCmdShow == -1) nCmdShow = IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL;
  ShowWindow(nCmdShow);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CDocument* pDoc = GetActiveDocument();
  if (bAddToTitle && pDoc != nullptr && !pDoc->GetTitle().IsEmpty()) {
    // E.g. document "a.txt" in frame "Editor" gives "a.txt - Editor"; a document without a title
    // leaves only the frame title.
    SetWindowText(pDoc->GetTitle() + L" - " + m_strTitle);
  } else {
    SetWindowText(m_strTitle);
  }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // Active view first (it passes on to its document), then the frame, then the application.
  if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* pApp = AfxGetApp();
  return pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The command id is the low word of wParam; with lParam 0 the high word is not used.
  const UINT nID = LOWORD(static_cast<DWORD>(wParam));
  // Notifications of the frame's own controls go the plain window way.
  if (lParam != 0) return CWnd::OnCommand(wParam, lParam);
  if (lParam == 0) {
    // A command whose item its update handler has disabled does not run.
    CTestCmdUI state;
    state.m_nID = nID;
    // The update pass takes the same route as the command, so a handler that disables the item
    // also blocks its accelerator or tool-bar button. Returning TRUE reports the command as
    // handled, so it goes nowhere else.
    OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
    if (!state.m_bEnabled) return TRUE;
  }
  return OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
}

QMenu* CFrameWnd::AddMenu(LPCTSTR lpszTitle) {
  QMainWindow* pWindow = GetMainWindow();
  if (pWindow == nullptr) return nullptr;
  QMenu* pMenu = pWindow->menuBar()->addMenu(ToQString(lpszTitle));
  // The menu is the connection's context, so the handler goes with the menu. The handle check
  // makes a menu that outlives its frame do nothing once the frame is gone.
  QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [this, hWnd = m_hWnd, pMenu] {
    if (CWnd::FromHandle(hWnd) == this) UpdateMenuActions(pMenu);
  });
  return pMenu;
}

QAction* CFrameWnd::CreateCommandAction(UINT nID, LPCTSTR lpszText) {
  // Null before the widget exists, so callers that run before creation get no action.
  if (GetWidget() == nullptr) return nullptr;
  auto* pAction = new QAction(ToQString(lpszText), GetWidget());
  QObject::connect(pAction, &QAction::triggered, pAction, [this, hWnd = m_hWnd, nID] {
    // The menu or tool bar that triggered the action is still handling its
    // event: a window the command destroys (the frame, on Exit) is deleted later.
    wnd_bridge::DispatchScope scope;
    if (CWnd::FromHandle(hWnd) == this) SendMessage(WM_COMMAND, nID, 0);
  });
  // Every action is recorded, and this list is what the update passes and UpdateRecentFileActions
  // walk.
  m_commandActions.emplace_back(nID, pAction);
  // The widget, and with it the action, may outlive the frame (a frame closed
  // from its own menu is deleted before its widget): only a live frame is touched.
  QObject::connect(pAction, &QObject::destroyed, GetWidget(), [this, hWnd = m_hWnd, pAction] {
    if (CWnd::FromHandle(hWnd) != this) return;
    // Entries are removed as their actions die, so the update passes never touch a deleted
    // QAction.
    std::erase_if(m_commandActions, [pAction](const auto& entry) { return entry.second == pAction; });
  });
  return pAction;
}

void CFrameWnd::UpdateAction(UINT nID, QAction* pAction) {
  CCmdUI state;
  state.m_nID = nID;
  state.m_pAction = pAction;
  // Items of the menu bar are parented to their menu; buttons to their bar.
  if (pAction != nullptr && qobject_cast<QMenu*>(pAction->parent()) != nullptr) state.m_pMenu = m_pMenu.get();
  state.DoUpdate(this, m_bAutoMenuEnable);
}

void CFrameWnd::UpdateCommandActions() {
  // Copied: an update handler may add or remove items.
  const auto actions = m_commandActions;
  for (const auto& [nID, pAction] : actions) UpdateAction(nID, pAction);
}

void CFrameWnd::UpdateRecentFileActions() {
  CWinApp* pApp = AfxGetApp();
  const int count = pApp != nullptr && pApp->GetRecentFileList() != nullptr ? pApp->GetRecentFileList()->GetCount() : 0;
  for (const auto& [nID, pAction] : m_commandActions) {
    // Only the ids ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16 are recent-file entries.
    if (nID < ID_FILE_MRU_FILE1 || nID > ID_FILE_MRU_FILE16) continue;
    // The first entry stays, as "Recent File", when the list is empty.
    const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    // E.g. with 2 files, entries 0 and 1 show and the rest hide; with no files only entry 0 shows.
    pAction->setVisible(index < count || index == 0);
  }
}

void CFrameWnd::UpdateMenuActions(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  // Runs first, so the check on submenus below already sees unused recent-file entries as hidden.
  UpdateRecentFileActions();
  const auto actions = m_commandActions;
  for (const auto& [nID, pAction] : actions) {
    // The copy guards against handlers changing m_commandActions; only actions sitting directly in
    // this menu are updated.
    if (pMenu->actions().contains(pAction)) UpdateAction(nID, pAction);
  }
  // A submenu whose items are all disabled is disabled itself, so that it is
  // greyed out like they are instead of opening on nothing that runs.
  for (QAction* pItem : pMenu->actions()) {
    QMenu* pSub = pItem->menu();
    if (pSub == nullptr) continue;
    // Submenus are updated before their own item is judged, so the check reads fresh states.
    UpdateMenuActions(pSub);
    const QList<QAction*> items = pSub->actions();
    pItem->setEnabled(std::any_of(items.begin(), items.end(), [](const QAction* pSubItem) {
      return !pSubItem->isSeparator() && pSubItem->isVisible() && pSubItem->isEnabled();
    }));
  }
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) { CWnd::OnSize(nType, cx, cy); }

void CFrameWnd::OnClose() {
  CDocument* pDocument = GetActiveDocument();
  // The document may refuse, for instance when asking to save ends in cancel, and the frame then
  // stays open.
  if (pDocument != nullptr && !pDocument->CanCloseFrame(this)) return;
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->m_pMainWnd == this) {
    // With no active document there was no CanCloseFrame question, so the application's
    // SaveAllModified asks instead.
    if (pDocument == nullptr && !pApp->SaveAllModified()) return;
    // Closing the documents destroys their frames, this one among them (and may delete it).
    const HWND hWnd = m_hWnd;
    pApp->CloseAllDocuments(FALSE);
    // The frame is looked up again by its handle because this may already be deleted; no member is
    // touched after CloseAllDocuments.
    if (CWnd* pStill = CWnd::FromHandle(hWnd)) pStill->DestroyWindow();
    return;
  }
  if (pDocument != nullptr && pDocument->m_bAutoDelete) {
    // OnCloseDocument destroys the document's frames, this one included, so nothing follows it
    // here.
    pDocument->OnCloseDocument();
    return;
  }
  // Otherwise only the frame goes; the document stays alive.
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  // Emptying the lists means later signal handlers find nothing; the Qt objects themselves belong
  // to the widget.
  m_commandActions.clear();
  m_menuBarMenus.clear();  // the widget deletes them
  CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy() {
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->m_pMainWnd == this) {
    // Cleared before the quit, so nothing reaches the deleted frame through m_pMainWnd.
    pApp->m_pMainWnd = nullptr;
    QCoreApplication::quit();
  }
  // Frames are created on the heap by their templates and go with their window.
  delete this;
}
