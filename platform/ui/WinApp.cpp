/*
 * Implements the application object. The newest CWinApp becomes the process-wide instance, and its
 * destructor hands that role back to the one it replaced. Profile values live in QSettings, which
 * is opened afresh and synced on each read or write. The recent-file list and its File-menu
 * commands are kept here, and the command line is parsed and turned into a new or opened document
 * through the document manager. A printer is made on first use and kept. AfxWinMain builds the
 * QApplication, stores argc and argv before InitApplication so the name can fall back on argv[0],
 * and then calls InitInstance followed by Run, or ExitInstance when start-up fails.
 */
#include "platform/ui/WinApp.h"

#include "platform/ui/CmdUI.h"
#include "platform/ui/DocManager.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/QtApp.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/RecentFileList.h"
#include "platform/ui/Resources.h"

#include "platform/ui/Print.h"
#include "platform/ui/Prompt.h"

#include <QApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QFileInfo>
#include <QSettings>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
  ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile)
  ON_UPDATE_COMMAND_UI_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace {
// The current application object. Each constructor makes itself current, and a destructor restores
// its predecessor only while it is still current, so objects destroyed in reverse order of
// construction leave the chain intact.
CWinApp* g_pApp = nullptr;

// QSettings key "section/entry"; for example ("Settings", "Width") gives "Settings/Width", with
// the section acting as a QSettings group.
QString ProfileKey(LPCTSTR lpszSection, LPCTSTR lpszEntry) {
  return ToQString(lpszSection) + QLatin1Char('/') + ToQString(lpszEntry);
}
}  // namespace

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr; }

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName != nullptr) SetAppName(lpszAppName);
  m_pPreviousApp = g_pApp;
  g_pApp = this;
}

CWinApp::~CWinApp() {
  delete m_pDocManager;
  delete m_pRecentFileList;
  if (g_pApp == this) g_pApp = m_pPreviousApp;
}

// m_pszAppName is taken from m_strAppName only after the assignment, so every change of name goes
// through here to keep the two in step.
void CWinApp::SetAppName(const CString& name) {
  m_strAppName = name;
  m_pszAppName = m_strAppName.GetString();
}

BOOL CWinApp::InitApplication() {
  // Fallbacks in order: the title string resource, then argv[0] without its directory and last
  // suffix ("/opt/bin/tool.x" gives "tool"), then a fixed name. The argv[0] fallback only works
  // once AfxWinMain has stored the arguments.
  if (m_strAppName.IsEmpty()) {
    CString title;
    if (AfxLoadString(AFX_IDS_APP_TITLE, title)) {
      SetAppName(title);
    } else if (m_argc > 0 && m_argv != nullptr && m_argv[0] != nullptr) {
      SetAppName(FromQString(QFileInfo(QString::fromLocal8Bit(m_argv[0])).completeBaseName()));
    } else {
      SetAppName(CString(L"Korvel"));
    }
  }
  return TRUE;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  // The profile name copies the application name at this moment, so a later change of name does
  // not move the profile.
  if (m_strAppName.IsEmpty()) InitApplication();
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey.GetString();
  m_strProfileName = m_strAppName;
  m_pszProfileName = m_strProfileName.GetString();
}

std::unique_ptr<QSettings> CWinApp::OpenProfile() const {
  // QSettings needs a Qt application object, so one is ensured first.
  if (QCoreApplication::instance() == nullptr) AfxEnsureQtApplication();
  const QString app = ToQString(m_strProfileName.IsEmpty() ? m_strAppName : m_strProfileName);
  // Without a registry key the profile is a file named after the program.
  const QString organization = m_strRegistryKey.IsEmpty() ? app : ToQString(m_strRegistryKey);
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization, app);
}

// A stored value that is not an integer, such as "abc", yields nDefault. A negative result wraps
// in the UINT, so -1 is returned as 4294967295.
UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  bool ok = false;
  const int value = OpenProfile()->value(ProfileKey(lpszSection, lpszEntry), nDefault).toInt(&ok);
  return static_cast<UINT>(ok ? value : nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  auto settings = OpenProfile();
  settings->setValue(ProfileKey(lpszSection, lpszEntry), nValue);
  // sync writes through at once, so the returned status reports whether the value reached storage
  // rather than merely the in-memory settings.
  settings->sync();
  return settings->status() == QSettings::NoError;
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  const QVariant value = OpenProfile()->value(ProfileKey(lpszSection, lpszEntry));
  // Only a missing key gives the default; a stored empty string comes back empty.
  if (!value.isValid()) return CString(lpszDefault);
  return FromQString(value.toString());
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  auto settings = OpenProfile();
  if (lpszEntry == nullptr) {
    // Removing the section's own key removes every entry in that group.
    settings->remove(ToQString(lpszSection));
  } else if (lpszValue == nullptr) {
    settings->remove(ProfileKey(lpszSection, lpszEntry));
  } else {
    settings->setValue(ProfileKey(lpszSection, lpszEntry), ToQString(lpszValue));
  }
  settings->sync();
  return settings->status() == QSettings::NoError;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  // Each call discards the in-memory list and rereads it. The size is capped at 16, the number of
  // command IDs from ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16, so a request for 20 gives 16.
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (nMaxMRU == 0) return;
  m_pRecentFileList = new CRecentFileList(ID_FILE_MRU_FILE1, L"Recent File List", L"File%d",
                                          static_cast<int>(std::min<UINT>(nMaxMRU, 16)));
  m_pRecentFileList->ReadList(*this);
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList != nullptr) m_pRecentFileList->WriteList(*this);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName) {
  if (m_pRecentFileList == nullptr) return;
  m_pRecentFileList->Add(lpszPathName);
  // Written at once, so that the list survives a run that does not end normally.
  m_pRecentFileList->WriteList(*this);
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  if (m_pDocManager == nullptr) m_pDocManager = new CDocManager;
  m_pDocManager->AddDocTemplate(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  return m_pDocManager != nullptr ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  // Starts at 1 to skip the program name. A lone "-" is taken as a file name, because a flag needs
  // more than one character: "-p" is passed as flag "p", while "-" is passed unchanged as a
  // parameter.
  for (int i = 1; i < m_argc && m_argv != nullptr; ++i) {
    const CString param = CString::FromUtf8(m_argv[i] != nullptr ? m_argv[i] : "");
    const BOOL bLast = i + 1 == m_argc;
    if (param.GetLength() > 1 && param[0] == L'-') {
      rCmdInfo.ParseParam(param.Mid(1), TRUE, bLast);
    } else {
      rCmdInfo.ParseParam(param, FALSE, bLast);
    }
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      // Through the message map, so that an application's own handler runs.
      if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      // Succeeds only when the document opens and a main window exists afterwards.
      return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr && m_pMainWnd != nullptr;
    case CCommandLineInfo::FileNothing:
      return TRUE;
    default:
      return FALSE;
  }
}

void CWinApp::OnFileNew() {
  if (m_pDocManager != nullptr) m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
  if (m_pDocManager != nullptr) m_pDocManager->OnFileOpen();
}

void CWinApp::OnOpenRecentFile(UINT nID) {
  if (m_pRecentFileList == nullptr) return;
  // The command ID picks the entry; ID_FILE_MRU_FILE1 + 2 gives index 2. IDs beyond the current
  // count do nothing.
  const int index = static_cast<int>(nID) - static_cast<int>(ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return;
  const CString path = (*m_pRecentFileList)[index];
  if (OpenDocumentFile(path) == nullptr) {
    // The open failure has been reported; an entry that does not open goes.
    for (int i = 0; i < m_pRecentFileList->GetCount(); ++i) {
      if ((*m_pRecentFileList)[i] == path) {
        m_pRecentFileList->Remove(i);
        break;
      }
    }
    m_pRecentFileList->WriteList(*this);
  }
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
  if (pCmdUI == nullptr) return;
  const int index = static_cast<int>(pCmdUI->m_nID) - static_cast<int>(ID_FILE_MRU_FILE1);
  const int count = m_pRecentFileList != nullptr ? m_pRecentFileList->GetCount() : 0;
  if (index >= 0 && index < count) {
    CString text;
    // "&1 path": the number becomes the entry's mnemonic.
    text.Format(L"&%d %ls", index + 1, (*m_pRecentFileList)[index].GetString());
    pCmdUI->SetText(text);
    pCmdUI->Enable(TRUE);
  } else {
    // Entries past the end keep their text and are only disabled; index 0 gets a placeholder so an
    // empty list still shows one item.
    if (index == 0) pCmdUI->SetText(L"Recent File");
    pCmdUI->Enable(FALSE);
  }
}

// Printer choice happens in the print dialog itself on this platform.
void CWinApp::OnFilePrintSetup() {
  if (QPrinter* printer = GetPrinter()) AfxGetPromptService()->PageSetup(printer);
}

QPrinter* CWinApp::GetPrinter() {
  if (m_pPrinter == nullptr) {
    // When no Qt application can be had, null is returned and creation is tried again on the next
    // call.
    if (!AfxEnsureQtApplication()) return nullptr;
    m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Without an installed printer the output goes to a PDF file.
    if (QPrinterInfo::defaultPrinter().isNull()) m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
    m_pPrinter->setPageOrientation(QPageLayout::Portrait);
  }
  return m_pPrinter.get();
}

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg) {
  QPrinter* printer = GetPrinter();
  if (printer == nullptr || pPrintDlg == nullptr) return FALSE;
  // Only the copy count is filled in, and at least 1 is reported.
  pPrintDlg->nCopies = static_cast<WORD>(std::max(printer->copyCount(), 1));
  return TRUE;
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
}

BOOL CWinApp::SaveAllModified() { return m_pDocManager == nullptr || m_pDocManager->SaveAllModified(); }

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  if (m_pDocManager != nullptr) m_pDocManager->CloseAllDocuments(bEndSession);
}

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return 0;
}

int CWinApp::Run() { return CWinThread::Run(); }

int AfxWinMain(int argc, char** argv) {
  // QApplication keeps a reference to argc, so the count lives in a static that outlasts the
  // application object.
  static int s_argc = argc;
  QApplication qtApp(s_argc, argv);
  CWinApp* pApp = AfxGetApp();
  if (pApp == nullptr) return -1;
  pApp->m_argc = argc;
  pApp->m_argv = argv;
  if (!pApp->InitApplication() || !pApp->InitInstance()) {
    // Start-up failed: end at once, without the event loop.
    const int nCode = pApp->ExitInstance();
    // An ExitInstance code of 0 is turned into -1, so a failed start never reports success.
    return nCode != 0 ? nCode : -1;
  }
  return pApp->Run();
}
