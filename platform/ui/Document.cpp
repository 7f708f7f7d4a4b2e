/*
 * Holds the document side of the document/view model: the path and title, a modified flag, and the
 * list of attached views. Views join and leave through AddView and RemoveView, which keep each
 * view's m_pDocument in step with the list, and are walked with POSITION values that encode list
 * indexes. Loading and saving open a CFile, wrap it in a CArchive and call Serialize. Failures
 * become a message built from the exception. The save commands go through DoFileSave and DoSave,
 * which asks for a name when there is none. Closing destroys the views' frames before the document
 * may delete itself, and commands not handled here are passed on to the document template.
 */
#include "platform/ui/Document.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
  ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

CString FileNameOf(const CString& path) {
  // The name is whatever follows the last forward or back slash, so "C:\docs\a.txt" gives "a.txt"
  // and a path with no slash is returned whole.
  const int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

// Indexes are stored plus one so that index 0 is not a null POSITION, which marks the end: index 0
// becomes 1 and back.
POSITION ToPosition(size_t index) { return reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(index + 1)); }
size_t FromPosition(POSITION pos) { return static_cast<size_t>(reinterpret_cast<std::uintptr_t>(pos)) - 1; }

}  // namespace

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Views still attached lose their document.
  for (CView* pView : m_viewList) pView->m_pDocument = nullptr;
  if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
  m_strTitle = lpszTitle;
  // Changing the title refreshes the title of every frame that shows one of this document's views.
  UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  m_strPathName = lpszPathName;
  // The title becomes the path's file name. The path goes to the recent-file list only when asked
  // for and when an application object exists.
  SetTitle(FileNameOf(m_strPathName));
  if (bAddToMRU) {
    if (CWinApp* pApp = AfxGetApp()) pApp->AddToRecentFileList(m_strPathName);
  }
}

void CDocument::UpdateFrameCounts() {
  for (CView* pView : m_viewList) {
    if (CFrameWnd* pFrame = pView->GetParentFrame()) pFrame->OnUpdateFrameTitle(TRUE);
  }
}

BOOL CDocument::IsModified() { return m_bModified; }
void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified; }

void CDocument::AddView(CView* pView) {
  // A null or already attached view is ignored. A view attached to another document is first
  // removed from that one.
  if (pView == nullptr || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) return;
  if (pView->m_pDocument != nullptr && pView->m_pDocument != this) pView->m_pDocument->RemoveView(pView);
  m_viewList.push_back(pView);
  pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
  if (it == m_viewList.end()) return;
  m_viewList.erase(it);
  pView->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.empty() ? nullptr : ToPosition(0); }

CView* CDocument::GetNextView(POSITION& rPosition) const {
  const size_t index = FromPosition(rPosition);
  // A null position returns null. The wrapped index from null never reaches the list because the
  // null test comes first.
  if (rPosition == nullptr || index >= m_viewList.size()) {
    rPosition = nullptr;
    return nullptr;
  }
  // Returns the view at the position and advances it: with two views, the first call returns view
  // 0 and sets the position to 2, the second returns view 1 and sets it to null.
  rPosition = index + 1 < m_viewList.size() ? ToPosition(index + 1) : nullptr;
  return m_viewList[index];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  // A copy is walked so that OnUpdate may attach or detach views without breaking the loop.
  const auto views = m_viewList;
  for (CView* pView : views) {
    if (pView != pSender) pView->OnUpdate(pSender, lHint, pHint);
  }
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

CFile* CDocument::GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // The caller owns the returned file and hands it back through ReleaseFile. On failure the reason
  // is left in pError.
  auto* pFile = new CFile;
  if (!pFile->Open(lpszFileName, nOpenFlags, pError)) {
    delete pFile;
    return nullptr;
  }
  return pFile;
}

void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort) {
  if (pFile == nullptr) return;
  // Abort is used on failed loads and saves, Close on successful ones; the object is deleted
  // either way.
  if (bAbort) {
    pFile->Abort();
  } else {
    pFile->Close();
  }
  delete pFile;
}

namespace {

// The reason a load or save failed, in the user's words; empty when the
// exception tells nothing.
CString FailureReason(const CException* e, BOOL bSaving) {
  if (const auto* file = dynamic_cast<const CFileException*>(e)) {
    switch (file->m_cause) {
      case CFileException::fileNotFound: return L"The file does not exist.";
      case CFileException::badPath: return L"The path does not name a file.";
      case CFileException::accessDenied:
      case CFileException::sharingViolation:
      case CFileException::lockViolation:
        return bSaving ? L"The file cannot be written: access is denied." : L"The file cannot be read: access is denied.";
      case CFileException::diskFull: return L"The disk is full.";
      case CFileException::endOfFile: return L"The file ends early: it is truncated.";
      // Any other file cause falls back to a plain read or write message.
      default: return bSaving ? L"The file could not be written." : L"The file could not be read.";
    }
  }
  if (const auto* archive = dynamic_cast<const CArchiveException*>(e)) {
    switch (archive->m_cause) {
      case CArchiveException::endOfFile: return L"The file ends early: it is truncated.";
      case CArchiveException::badClass: return L"The file is not a document of this program.";
      default: return L"The file is damaged.";
    }
  }
  return CString();
}

}  // namespace

// The text is the default message, then the path and then the reason, each on its own line. The
// path line is dropped when the path is empty, and the reason line when the exception has none.
CString AfxSaveLoadFailureText(LPCTSTR lpszPathName, const CException* e, BOOL bSaving, UINT nIDPDefault) {
  CString text = AfxLoadString(nIDPDefault);
  if (lpszPathName != nullptr && lpszPathName[0] != 0) text += L"\n" + CString(lpszPathName);
  const CString reason = FailureReason(e, bSaving);
  if (!reason.IsEmpty()) text += L"\n" + reason;
  return text;
}

void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving, UINT nIDPDefault) {
  AfxMessageBox(AfxSaveLoadFailureText(lpszPathName, e, bSaving, nIDPDefault), MB_ICONEXCLAMATION);
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  CFileException fe;
  CFile* pFile = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
  if (pFile == nullptr) {
    ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE);  // dirty while loading
  try {
    CArchive loadArchive(pFile, CArchive::load | CArchive::bNoFlushOnDelete);
    loadArchive.m_pDocument = this;
    // An empty file is not serialized, so it opens as an empty document.
    if (pFile->GetLength() != 0) Serialize(loadArchive);
    loadArchive.Close();
  } catch (const CException& e) {
    ReleaseFile(pFile, TRUE);
    // What was read so far is dropped: the document is empty rather than half loaded.
    DeleteContents();
    ReportSaveLoadException(lpszPathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  ReleaseFile(pFile, FALSE);
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
  CFileException fe;
  // modeCreate empties an existing file before writing. If the file cannot be opened, the modified
  // flag stays as it was.
  CFile* pFile = GetFile(lpszPathName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
  if (pFile == nullptr) {
    ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  try {
    CArchive saveArchive(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
    saveArchive.m_pDocument = this;
    Serialize(saveArchive);
    saveArchive.Close();
  } catch (const CException& e) {
    ReleaseFile(pFile, TRUE);
    ReportSaveLoadException(lpszPathName, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  ReleaseFile(pFile, FALSE);
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Destroying the frames must not delete the document under us.
  const BOOL bAutoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;
  while (!m_viewList.empty()) {
    CView* pView = m_viewList.front();
    CFrameWnd* pFrame = pView->GetParentFrame();
    if (pFrame != nullptr) {
      pFrame->DestroyWindow();
    } else {
      pView->DestroyWindow();
    }
    // A view that outlived its window is detached here so that the loop ends.
    if (!m_viewList.empty() && m_viewList.front() == pView) RemoveView(pView);
  }
  // The saved flag is restored only after all views are gone. delete this comes last, so nothing
  // touches members afterwards.
  m_bAutoDelete = bAutoDelete;
  DeleteContents();
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : FileNameOf(m_strPathName);
  CString prompt = AfxLoadString(AFX_IDP_ASK_TO_SAVE);
  prompt.Replace(L"%1", name);
  // Yes returns whether the save succeeded, No returns TRUE without saving, and Cancel returns
  // FALSE to stop the close. The %1 in the prompt becomes the file name, or the title for a
  // document with no path.
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoFileSave();
    default:
      return TRUE;
  }
}

BOOL CDocument::DoFileSave() {
  CFileStatus status;
  // A path whose file has the read-only attribute is treated like no path, so the user is asked
  // for a new name.
  const bool bReadOnly = !m_strPathName.IsEmpty() && CFile::GetStatus(m_strPathName, status) &&
                         (status.m_attribute & CFile::readOnly) != 0;
  if (m_strPathName.IsEmpty() || bReadOnly) return DoSave(nullptr);
  return DoSave(m_strPathName);
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
  CString newName = lpszPathName != nullptr ? CString(lpszPathName) : CString();
  if (newName.IsEmpty()) {
    CString defExt;
    CString filter;
    if (m_pDocTemplate != nullptr) {
      m_pDocTemplate->GetDocString(defExt, CDocTemplate::filterExt);
      m_pDocTemplate->GetDocString(filter, CDocTemplate::filterName);
    }
    CString proposed = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    // The default extension is added only when the proposal has no dot: "Report" with ".txt"
    // becomes "Report.txt". The filter then reads, for example, "Text Files|*.txt||".
    if (!defExt.IsEmpty() && proposed.Find(L'.') < 0) proposed += defExt;
    CFileDialog dlg(FALSE, defExt.IsEmpty() ? nullptr : defExt.GetString(), proposed, 0,
                    filter.IsEmpty() ? nullptr : (filter + L"|*" + defExt + L"||").GetString());
    if (dlg.DoModal() != IDOK) return FALSE;
    newName = dlg.GetPathName();
  }
  if (!OnSaveDocument(newName)) {
    if (lpszPathName == nullptr) CFile::Remove(newName);  // no half-written file under a new name
    return FALSE;
  }
  // With bReplace FALSE the file is written, but the document keeps its old path and title.
  if (bReplace) SetPathName(newName);
  return TRUE;
}

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }
void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // Commands not handled by the document's own map go to its template, if it has one.
  return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
