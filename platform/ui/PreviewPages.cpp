/*
 * Shows print-preview pages in a scroll area: a canvas paints each page on white paper with a
 * shadow, stacked vertically on a grey desk. The zoom is either set directly or, in fit mode,
 * recomputed from the viewport width on every resize. ShownPage scales each page the first time it
 * is painted and caches it for the current zoom; a zoom change or new pages empty the cache. Below
 * zoom 1, ShrinkKeepingLines keeps thin dark lines visible; at 1 or more pages are scaled by
 * nearest pixel. PaperRect and ShownPageRect supply the geometry for painting, sizing the canvas
 * and page navigation.
 */
#include "platform/ui/PreviewPages.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

int ShownLength(int length, double zoom) {
  if (length <= 0) return 0;
  if (zoom >= 1.0) return static_cast<int>(std::ceil(length * zoom));
  // Below zoom 1 this is one more than the last index floor(x * zoom) reaches, e.g. length 10 at
  // zoom 0.25 gives floor(2.25) + 1 = 3, so ShrinkKeepingLines never writes past the image; at 1.5
  // a length of 10 gives 15.
  return static_cast<int>(std::floor((length - 1) * zoom)) + 1;
}

// Each output pixel becomes the per-channel minimum, the darkest, of all source pixels that fall
// on it, so a one-pixel black line survives where averaging would fade it. A null page, a scale of
// 1 or more, and a scale that is not positive (NaN included) return the page unchanged.
QImage ShrinkKeepingLines(const QImage& page, double scale) {
  if (page.isNull() || !(scale > 0.0) || scale >= 1.0) return page;
  // RGB32 makes every scan line an array of QRgb that can be read directly.
  const QImage source = page.convertToFormat(QImage::Format_RGB32);
  const int w = source.width(), h = source.height();
  const int ow = ShownLength(w, scale), oh = ShownLength(h, scale);
  std::vector<int> column(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) column[static_cast<size_t>(x)] = static_cast<int>(std::floor(x * scale));
  QImage shown(ow, oh, QImage::Format_RGB32);
  // White is the neutral start for a minimum, so untouched pixels stay paper-coloured.
  shown.fill(Qt::white);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(shown.scanLine(static_cast<int>(std::floor(y * scale))));
    for (int x = 0; x < w; ++x) {
      QRgb& o = out[column[static_cast<size_t>(x)]];
      const QRgb p = in[x];
      o = qRgb(std::min(qRed(o), qRed(p)), std::min(qGreen(o), qGreen(p)), std::min(qBlue(o), qBlue(p)));
    }
  }
  return shown;
}

// The scrolled widget: grey desk, white paper with a shadow, the shown pages.
class CPreviewPages::Canvas : public QWidget {
public:
  explicit Canvas(CPreviewPages* pOwner) : QWidget(nullptr), m_pOwner(pOwner) { setAutoFillBackground(false); }

protected:
  void paintEvent(QPaintEvent* pEvent) override {
    QPainter painter(this);
    painter.fillRect(pEvent->rect(), QColor(128, 128, 128));
    for (int i = 0; i < m_pOwner->PageCount(); ++i) {
      const QRect paper = m_pOwner->PaperRect(i);
      // The extra 4 pixels cover the shadow drawn 3 pixels off, so a page whose shadow alone meets
      // the dirty area is still painted.
      if (!paper.adjusted(0, 0, 4, 4).intersects(pEvent->rect())) continue;
      painter.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
      painter.fillRect(paper, Qt::white);
      const QRect printable = m_pOwner->ShownPageRect(i);
      // Whole pixels, no smoothing: the shown page already has the screen's size.
      painter.drawImage(printable, m_pOwner->ShownPage(i));
    }
  }

private:
  CPreviewPages* m_pOwner;
};

CPreviewPages::CPreviewPages(QWidget* pParent) : QScrollArea(pParent), m_pCanvas(new Canvas(this)) {
  setWidget(m_pCanvas);
  // The canvas is not resized by the scroll area; Relayout sizes it to the pages.
  setWidgetResizable(false);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void CPreviewPages::SetPages(std::vector<QImage> pages, QSize paper, QPoint printableAt) {
  m_pages = std::move(pages);
  m_paper = paper;
  m_printableAt = printableAt;
  m_shown.clear();
  // A zoom of 0 never matches a real zoom, so ShownPage rebuilds its cache on the next paint.
  m_shownZoom = 0.0;
  if (m_bFit) FitToWidth();
  else Relayout();
}

void CPreviewPages::SetZoom(double zoom) {
  // An explicit zoom ends fit mode, so later resizes keep this zoom.
  m_bFit = false;
  m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  Relayout();
}

void CPreviewPages::FitToWidth() {
  m_bFit = true;
  const int paperWidth = std::max(1, m_paper.width());
  const int room = std::max(1, viewport()->width() - 2 * kGap);
  // Viewport width less a gap on each side, divided by the paper width; both are kept at least 1
  // so an empty paper or narrow viewport cannot divide by zero.
  m_zoom = std::clamp(static_cast<double>(room) / paperWidth, kMinZoom, kMaxZoom);
  Relayout();
}

void CPreviewPages::resizeEvent(QResizeEvent* pEvent) {
  QScrollArea::resizeEvent(pEvent);
  if (m_bFit) FitToWidth();
}

QImage CPreviewPages::ShownPage(int index) const {
  if (index < 0 || index >= PageCount()) return QImage();
  // A changed zoom or page count drops every cached page at once.
  if (m_shownZoom != m_zoom || m_shown.size() != m_pages.size()) {
    m_shown.assign(m_pages.size(), QImage());
    m_shownZoom = m_zoom;
  }
  QImage& shown = m_shown[static_cast<size_t>(index)];
  if (shown.isNull()) {
    const QImage& page = m_pages[static_cast<size_t>(index)];
    shown = m_zoom < 1.0 ? ShrinkKeepingLines(page, m_zoom)
                         : page.scaled(ShownPageRect(index).size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return shown;
}

QRect CPreviewPages::PaperRect(int index) const {
  // At least 1 pixel each way, so even a tiny zoom leaves visible paper.
  const int width = std::max(1, static_cast<int>(std::ceil(m_paper.width() * m_zoom)));
  const int height = std::max(1, static_cast<int>(std::ceil(m_paper.height() * m_zoom)));
  // Pages are stacked with one gap between them: page i starts at kGap + i * (height + kGap).
  return QRect(kGap, kGap + index * (height + kGap), width, height);
}

QRect CPreviewPages::ShownPageRect(int index) const {
  if (index < 0 || index >= PageCount()) return QRect();
  const QImage& page = m_pages[static_cast<size_t>(index)];
  const QPoint at(static_cast<int>(std::floor(m_printableAt.x() * m_zoom)),
                  static_cast<int>(std::floor(m_printableAt.y() * m_zoom)));
  const QSize size(ShownLength(page.width(), m_zoom), ShownLength(page.height(), m_zoom));
  return QRect(PaperRect(index).topLeft() + at, size);
}

void CPreviewPages::Relayout() {
  const QRect last = PageCount() > 0 ? PaperRect(PageCount() - 1) : QRect(0, 0, 0, 0);
  // The canvas is just large enough for the last paper plus a gap; with no pages it is kGap
  // square, as right() and bottom() of the empty rectangle are -1.
  m_pCanvas->resize(last.right() + 1 + kGap, last.bottom() + 1 + kGap);
  m_pCanvas->update();
}

int CPreviewPages::CurrentPage() const {
  if (PageCount() == 0) return 0;
  const int top = verticalScrollBar()->value();
  // PaperRect does not check its index, so the pitch is known even with a single page.
  const int pitch = PaperRect(1).top() - PaperRect(0).top();
  // Adding half a pitch rounds to the nearest page, and the clamp keeps the result within the
  // pages.
  return std::clamp((top + pitch / 2) / std::max(1, pitch), 0, PageCount() - 1);
}

void CPreviewPages::SetCurrentPage(int index) {
  if (PageCount() == 0) return;
  index = std::clamp(index, 0, PageCount() - 1);
  // Scrolls so one gap of desk shows above the paper; for page 0 the value is 0.
  verticalScrollBar()->setValue(PaperRect(index).top() - kGap);
}
