#pragma once
// The pages of a print preview as a user sees them: the printed page images
// one under the other on their paper, at a zoom the user chooses or that fits
// the window's width.
//
// Pages shown smaller than printed are reduced so that every line survives:
// each screen pixel takes the darkest value, channel by channel, of the page
// pixels it covers, so a line one printed pixel wide stays as dark on screen
// as it prints. Each page is drawn at whole pixels, without further scaling.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QSize>

#include <vector>

// The page reduced to scale (0 < scale < 1): page pixel (x, y) falls in the
// result's pixel (floor(x * scale), floor(y * scale)), and each pixel of the
// result holds, per colour channel, the minimum over the page pixels that fall
// in it. A scale of 1 or more returns the page unchanged.
QImage ShrinkKeepingLines(const QImage& page, double scale);
// Pixels a length of the page takes on screen at the zoom: ShrinkKeepingLines'
// size below 1, the length scaled and rounded up from 1 on.
int ShownLength(int length, double zoom);

class CPreviewPages : public QScrollArea {
public:
  explicit CPreviewPages(QWidget* pParent = nullptr);

  // The printed pages (images of the printable area), the paper in the pages'
  // pixels and where the printable area lies on it.
  void SetPages(std::vector<QImage> pages, QSize paper, QPoint printableAt);
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  const QImage& PrintedPage(int index) const { return m_pages[static_cast<size_t>(index)]; }

  // Screen pixels per printed pixel. Setting it ends fitting to the width.
  double Zoom() const { return m_zoom; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(m_zoom * kZoomStep); }
  void ZoomOut() { SetZoom(m_zoom / kZoomStep); }
  // The zoom follows the window's width (the start).
  void FitToWidth();

  // The page as shown at the current zoom, and where its printable area lies
  // in the pages widget (widget() of the scroll area).
  QImage ShownPage(int index) const;
  QRect ShownPageRect(int index) const;
  int CurrentPage() const;  // 0-based: the page at the top of the window
  void SetCurrentPage(int index);

  static constexpr double kZoomStep = 1.25;
  static constexpr double kMinZoom = 0.02;
  static constexpr double kMaxZoom = 4.0;
  static constexpr int kGap = 12;  // pixels around and between pages

protected:
  void resizeEvent(QResizeEvent* pEvent) override;

private:
  class Canvas;
  void Relayout();
  QRect PaperRect(int index) const;

  std::vector<QImage> m_pages;
  mutable std::vector<QImage> m_shown;  // reduced pages of m_shownZoom
  mutable double m_shownZoom = 0.0;
  QSize m_paper;
  QPoint m_printableAt;
  double m_zoom = 1.0;
  bool m_bFit = true;
  Canvas* m_pCanvas;
};
