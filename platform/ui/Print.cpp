/*
 * Prints through Qt by having a view's print hooks draw each page into an image (CPrinterDC),
 * which is then stretched onto the printer's page or, for a preview, kept in a vector and shown by
 * CPreviewPages. A job runs StartDoc, then StartPage and EndPage for each page, then EndDoc; a
 * context given KeepPages before StartDoc opens no printer and collects the images instead.
 * CPrintInfo carries the page range that CPrintDialog reads back from the system QPrintDialog,
 * which can show a dialog template as an option tab. CPreviewView runs the same hooks on the
 * application's printer, so its pages match what a print sends. AfxGetPreviewView returns it from
 * SetPrintView until it closes or is destroyed.
 */
#include "platform/ui/Print.h"

#include "platform/ui/FrameWnd.h"
#include "platform/ui/PreviewPages.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WndWidget.h"

#include <QAction>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Printer context

CPrinterDC::CPrinterDC(QPrinter* pPrinter) : m_pPrinter(pPrinter) { SetPrinting(TRUE); }

// Ends any drawing on an unfinished page image first, then closes the printer painter if a job was
// left open without EndDoc.
CPrinterDC::~CPrinterDC() {
  End();
  if (m_pOut != nullptr && m_pOut->isActive()) m_pOut->end();
}

// A null printer fails even in keep mode. The page count restarts so that GetPageCount counts this
// job only.
BOOL CPrinterDC::StartDoc() {
  if (m_pPrinter == nullptr) return FALSE;
  m_nPages = 0;
  // Keep mode returns here with no painter, so the printer or its output file is never opened.
  if (m_pKept != nullptr) return TRUE;
  m_pOut = std::make_unique<QPainter>();
  // On failure the painter is dropped, so StartPage and EndPage then fail because neither output
  // exists.
  if (!m_pOut->begin(m_pPrinter)) {
    m_pOut.reset();
    return FALSE;
  }
  // Line drawings must not go through lossy compression (PDF output would
  // otherwise store the pages as JPEG).
  m_pOut->setRenderHint(QPainter::LosslessImageRendering);
  m_nPages = 0;
  return TRUE;
}

// A page can start only after StartDoc has opened an output or KeepPages has set the vector.
BOOL CPrinterDC::StartPage() {
  if (m_pOut == nullptr && m_pKept == nullptr) return FALSE;
  // Closes the painter on the previous page image, if any, before that image is replaced.
  End();
  // The printer advances only between pages: the first page uses the page begun by
  // QPainter::begin, and keep mode never advances.
  if (m_pOut != nullptr && m_nPages > 0 && !m_pPrinter->newPage()) return FALSE;
  int dpi = 0;
  m_page = QImage(PageSize(&dpi), QImage::Format_RGB32);
  // White figures print black (CQtDC::Ink), so the paper can start white.
  m_page.fill(Qt::white);
  // The image records its resolution so that GetDeviceCaps on it gives the same dpi: 300 / 0.0254
  // = 11811.02, stored as 11811 dots per metre, which reads back as about 300 dpi.
  const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
  m_page.setDotsPerMeterX(dotsPerMetre);
  m_page.setDotsPerMeterY(dotsPerMetre);
  // An RGB32 image at pixel ratio 1, so CQtDC can draw plain lines straight into its pixels.
  Begin(&m_page);
  return TRUE;
}

// Worked case: a 600 dpi printer with a printable area of 4800 x 6600 device pixels gives dpi 300
// and an image of 2400 x 3300. A resolution of 0 is treated as 1, and each side is at least 1
// pixel.
QSize CPrinterDC::PageSize(int* dpi) const {
  // The printable area at the printer's resolution, drawn at no more than kMaxPrintDpi.
  const int resolution = std::max(m_pPrinter->resolution(), 1);
  *dpi = std::min(resolution, kMaxPrintDpi);
  const QRectF area = m_pPrinter->pageRect(QPrinter::DevicePixel);
  return QSize(std::max(1, static_cast<int>(std::lround(area.width() * *dpi / resolution))),
               std::max(1, static_cast<int>(std::lround(area.height() * *dpi / resolution))));
}

// While a page image is active, the base class answers from the image itself. Before the first
// page and between pages, the answer comes from the printer through PageSize. Indexes other than
// size and dpi give 0.
int CPrinterDC::GetDeviceCaps(int nIndex) const {
  if (!m_page.isNull() || m_pPrinter == nullptr) return CQtDC::GetDeviceCaps(nIndex);
  int dpi = 0;
  const QSize size = PageSize(&dpi);
  switch (nIndex) {
    case HORZRES: return size.width();
    case VERTRES: return size.height();
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    default: return 0;
  }
}

BOOL CPrinterDC::EndPage() {
  // Fails without an output or without a started page, so a second EndPage for the same page does
  // nothing.
  if ((m_pOut == nullptr && m_pKept == nullptr) || m_page.isNull()) return FALSE;
  // The painter must end before the image is stored or drawn, so its pixels are complete.
  End();
  if (m_pKept != nullptr) {
    // The image shares its pixels with the vector's entry. Clearing m_page also makes
    // GetDeviceCaps fall back to the printer.
    m_pKept->push_back(m_page);
    m_page = QImage();
    ++m_nPages;
    return TRUE;
  }
  const QRectF area = m_pPrinter->pageRect(QPrinter::DevicePixel);
  // The reduced image is stretched back to the printable area's device size; for example, 2400 x
  // 3300 becomes 4800 x 6600 on a 600 dpi printer.
  m_pOut->drawImage(QRectF(0, 0, area.width(), area.height()), m_page);
  m_page = QImage();
  ++m_nPages;
  return TRUE;
}

// Keep mode only ends the last page's drawing. Otherwise closing the printer painter finishes the
// document or file, and its result is returned.
BOOL CPrinterDC::EndDoc() {
  End();
  if (m_pKept != nullptr) return TRUE;
  if (m_pOut == nullptr) return FALSE;
  const bool ended = m_pOut->end();
  m_pOut.reset();
  return ended ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Print job state

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {}

// The info owns its dialog, so a view that replaces m_pPD hands over ownership of the new dialog.
CPrintInfo::~CPrintInfo() { delete m_pPD; }

void CPrintInfo::SetMaxPage(UINT nMaxPage) {
  // The record holds WORDs, so larger counts are clamped to 0xFFFF instead of wrapping around.
  if (m_pPD != nullptr) m_pPD->m_pd.nMaxPage = static_cast<WORD>(std::min<UINT>(nMaxPage, 0xFFFF));
}
UINT CPrintInfo::GetMaxPage() const { return m_pPD != nullptr ? m_pPD->m_pd.nMaxPage : 0xFFFF; }
void CPrintInfo::SetMinPage(UINT nMinPage) {
  if (m_pPD != nullptr) m_pPD->m_pd.nMinPage = static_cast<WORD>(std::min<UINT>(nMinPage, 0xFFFF));
}
UINT CPrintInfo::GetMinPage() const { return m_pPD != nullptr ? m_pPD->m_pd.nMinPage : 1; }

// Without PD_PAGENUMS the whole range applies. Otherwise the request is bounded by the limits:
// with min 1 and max 5, a range of 0 to 9 gives 1 to 5.
UINT CPrintInfo::GetFromPage() const {
  if (m_pPD == nullptr || (m_pPD->m_pd.Flags & PD_PAGENUMS) == 0) return GetMinPage();
  return std::max<UINT>(m_pPD->m_pd.nFromPage, GetMinPage());
}

UINT CPrintInfo::GetToPage() const {
  if (m_pPD == nullptr || (m_pPD->m_pd.Flags & PD_PAGENUMS) == 0) return GetMaxPage();
  return std::min<UINT>(m_pPD->m_pd.nToPage, GetMaxPage());
}

// ---------------------------------------------------------------------------
// Print dialog

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CDialog(0, pParentWnd), m_bPrintSetupOnly(bPrintSetupOnly) {
  // A setup-only dialog carries PD_PRINTSETUP in its flags.
  m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
}

QPrinter* CPrintDialog::GetPrinter() const {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->GetPrinter() : nullptr;
}

BOOL CPrintDialog::GetDefaults() {
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->GetPrinterDeviceDefaults(&m_pd);
}

CPrinterDC* CPrintDialog::CreatePrinterDC() {
  QPrinter* printer = GetPrinter();
  return printer != nullptr ? new CPrinterDC(printer) : nullptr;
}

// Without an application printer nothing is shown. The template is used only if it is both enabled
// and found; m_nIDTemplate 0 is what RunModalLoop checks to skip the option tab.
INT_PTR CPrintDialog::DoModal() {
  if (GetPrinter() == nullptr) return IDCANCEL;
  const bool withTemplate = (m_pd.Flags & PD_ENABLEPRINTTEMPLATE) != 0 &&
                            AfxFindDialogTemplate(m_pd.nPrintTemplate) != nullptr;
  m_nIDTemplate = withTemplate ? m_pd.nPrintTemplate : 0;
  return CDialog::DoModal();
}

// Returns IDCANCEL when there is no printer or the dialog's widget is not a QDialog. Returns the
// stored result when the dialog ended before the loop started.
INT_PTR CPrintDialog::RunModalLoop() {
  QPrinter* printer = GetPrinter();
  auto* page = qobject_cast<QDialog*>(GetWidget());
  if (printer == nullptr || page == nullptr) return IDCANCEL;
  if (IsEnded()) return GetModalResult();

  QPrintDialog dialog(printer, page->parentWidget());
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setMinMax(m_pd.nMinPage, m_pd.nMaxPage);
  // setOptionTabs reparents the page, so its parent and window flags are saved here to be restored
  // afterwards.
  QWidget* const oldParent = page->parentWidget();
  const Qt::WindowFlags oldFlags = page->windowFlags();
  if (m_nIDTemplate != 0) {
    if (const CDialogTemplateDesc* desc = AfxFindDialogTemplate(m_nIDTemplate); desc && desc->lpszCaption)
      page->setWindowTitle(ToQString(CString(desc->lpszCaption)));
    dialog.setOptionTabs({page});
    page->show();
  }
  // A button of the option tab that ends the dialog (EndDialog) ends the system dialog too.
  QObject::connect(page, &QDialog::finished, &dialog, [&dialog](int result) {
    // The connection's context is the local system dialog, so it is dropped when that dialog goes
    // out of scope at return.
    if (dialog.isVisible()) dialog.done(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
  });
  const int result = dialog.exec();
  // The page goes back to its own parent before the system dialog (its parent now) goes.
  page->setParent(oldParent, oldFlags);
  if (result == QDialog::Accepted) {
    if (printer->printRange() == QPrinter::PageRange) {
      m_pd.Flags |= PD_PAGENUMS;
      // Values are raised to at least 1, so a range never reaches the record as page 0.
      m_pd.nFromPage = static_cast<WORD>(std::max(printer->fromPage(), 1));
      m_pd.nToPage = static_cast<WORD>(std::max(printer->toPage(), 1));
    } else {
      m_pd.Flags &= ~PD_PAGENUMS;
    }
    m_pd.nCopies = static_cast<WORD>(std::max(printer->copyCount(), 1));
  }
  // Ends this dialog's own modal state with the matching button, unless the option tab already
  // ended it.
  if (!IsEnded()) SendMessage(WM_COMMAND, result == QDialog::Accepted ? IDOK : IDCANCEL, 0);
  return IsEnded() ? GetModalResult() : IDCANCEL;
}

// ---------------------------------------------------------------------------
// Preview window

namespace {
// The preview AfxGetPreviewView returns: set when a preview's window is created, and cleared when
// it closes or is destroyed.
CPreviewView* g_pPreview = nullptr;
}

CPreviewView* AfxGetPreviewView() { return g_pPreview; }

IMPLEMENT_DYNCREATE(CPreviewView, CWnd)

BEGIN_MESSAGE_MAP(CPreviewView, CWnd)
  ON_COMMAND(AFX_ID_PREVIEW_CLOSE, &CPreviewView::OnPreviewClose)
  ON_COMMAND(AFX_ID_PREVIEW_PRINT, &CPreviewView::OnPreviewPrint)
  ON_COMMAND(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnNextPage)
  ON_COMMAND(AFX_ID_PREVIEW_PREV, &CPreviewView::OnPrevPage)
  ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnZoomIn)
  ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnZoomOut)
END_MESSAGE_MAP()

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView() {
  if (g_pPreview == this) g_pPreview = nullptr;
}

QWidget* CPreviewView::CreateWidget(QWidget* pParent) {
  auto* window = new CWndWidget<QWidget>(this, pParent, Qt::Window);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(window);
  const struct {
    const char* text;
    UINT nID;
  } buttons[] = {{"&Print...", AFX_ID_PREVIEW_PRINT}, {"&Next Page", AFX_ID_PREVIEW_NEXT},
                 {"Pre&v Page", AFX_ID_PREVIEW_PREV},  {"Zoom &In", AFX_ID_PREVIEW_ZOOMIN},
                 {"Zoom &Out", AFX_ID_PREVIEW_ZOOMOUT}, {"&Close", AFX_ID_PREVIEW_CLOSE}};
  // The window's handle is its widget (m_hWnd is set once this returns).
  const HWND hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(window));
  for (const auto& button : buttons) {
    QAction* action = bar->addAction(QString::fromUtf8(button.text));
    const UINT nID = button.nID;
    // The window's handle is checked before sending, so an action fired after the window has gone,
    // or after its handle maps to another window, sends nothing.
    QObject::connect(action, &QAction::triggered, window, [this, hWnd, nID] {
      if (CWnd::FromHandle(hWnd) == this) SendMessage(WM_COMMAND, nID, 0);
    });
  }
  layout->addWidget(bar);
  m_pPages = new CPreviewPages(window);
  layout->addWidget(m_pPages, 1);
  return window;
}

BOOL CPreviewView::SetPrintView(CView* pPrintView, CFrameWnd* pFrame, CPrintPreviewState* pState) {
  // Fails when a window already exists, so a preview object is set up only once.
  if (pPrintView == nullptr || m_hWnd != nullptr) return FALSE;
  CWinApp* app = AfxGetApp();
  if (app == nullptr || app->GetPrinter() == nullptr) return FALSE;
  m_pPrintView = pPrintView;
  m_pFrame = pFrame;
  m_pState = pState;
  m_pInfo = std::make_unique<CPrintInfo>();
  m_pInfo->m_bPreview = TRUE;
  // The view can refuse in OnPreparePrinting. In that case no window is created and SetPrintView
  // returns FALSE.
  if (!pPrintView->OnPreparePrinting(m_pInfo.get())) return FALSE;
  RECT rect{0, 0, 900, 700};
  if (pFrame != nullptr && pFrame->GetWidget() != nullptr) pFrame->GetWindowRect(&rect);
  if (!Create(nullptr, L"Print Preview", WS_OVERLAPPEDWINDOW, rect, pFrame, 0)) return FALSE;
  g_pPreview = this;
  ShowWindow(SW_SHOW);
  PaintPages(app->GetPrinter());
  return TRUE;
}

int CPreviewView::GetPageCount() const { return m_pPages != nullptr ? m_pPages->PageCount() : 0; }

// Keep mode gives the same page images a print would send, without opening the printer.
void CPreviewView::PaintPages(QPrinter* pPrinter) {
  if (m_pPrintView == nullptr || m_pInfo == nullptr || pPrinter == nullptr || m_pPages == nullptr) return;
  std::vector<QImage> pages;
  CPrinterDC dc(pPrinter);
  dc.KeepPages(&pages);
  if (!dc.StartDoc()) return;
  m_pInfo->m_bContinuePrinting = TRUE;
  m_pPrintView->OnBeginPrinting(&dc, m_pInfo.get());
  m_pPrintView->PrintPages(&dc, m_pInfo.get());
  m_pPrintView->OnEndPrinting(&dc, m_pInfo.get());
  dc.EndDoc();
  // The paper and the printable area on it, in the page images' pixels.
  const int dpi = std::max(1, dc.GetDeviceCaps(LOGPIXELSX));
  const QPageLayout layout = pPrinter->pageLayout();
  m_pPages->SetPages(std::move(pages), layout.fullRectPixels(dpi).size(), layout.paintRectPixels(dpi).topLeft());
}

void CPreviewView::OnPreviewClose() {
  if (g_pPreview == this) g_pPreview = nullptr;
  if (GetWidget() != nullptr) GetWidget()->hide();
  // m_pPrintView is cleared after the hook, so a second close does not call OnEndPrintPreview
  // again.
  if (m_pPrintView != nullptr) m_pPrintView->OnEndPrintPreview(nullptr, m_pInfo.get(), POINT{0, 0}, this);
  m_pPrintView = nullptr;
  // The window goes once the command that closed it has returned.
  const HWND hWnd = m_hWnd;
  if (GetWidget() != nullptr) {
    // PostNcDestroy deletes this object, so destroying the window inside the command handler would
    // free it while the handler still runs. The handle check skips windows that are already gone.
    QTimer::singleShot(0, [this, hWnd] {
      if (CWnd::FromHandle(hWnd) == this) DestroyWindow();
    });
  }
}

void CPreviewView::OnPreviewPrint() {
  OnPreviewClose();
  // Posted rather than sent, so the print command runs after the preview has closed and this
  // handler has returned.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_FILE_PRINT, 0);
}

void CPreviewView::OnNextPage() {
  if (m_pPages != nullptr) m_pPages->SetCurrentPage(m_pPages->CurrentPage() + 1);
}

void CPreviewView::OnPrevPage() {
  if (m_pPages != nullptr) m_pPages->SetCurrentPage(m_pPages->CurrentPage() - 1);
}

void CPreviewView::OnZoomIn() {
  if (m_pPages != nullptr) m_pPages->ZoomIn();
}

void CPreviewView::OnZoomOut() {
  if (m_pPages != nullptr) m_pPages->ZoomOut();
}

// The pages widget goes with the window's widget, so the pointer is cleared before the object
// deletes itself.
void CPreviewView::PostNcDestroy() {
  m_pPages = nullptr;
  // Preview windows are made on the heap by DoPrintPreview and go with their window.
  delete this;
}
