/*
 * Draws a preview image of the drawing as entity bounding-box outlines on the background colour.
 * The entities come from the current selection or from the whole database. The image is stored in
 * an archive as a size-prefixed block, and reading the block checks every size word before
 * replacing the image. A prompt service supplies the file name for opening or saving.
 */
#include "framework/panora/ZdcFilePreview.h"

#include "framework/looker/AppSlots.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Selector.h"
#include "platform/core/Archive.h"
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels are 4 bytes in B, G, R, A order, row-major, with alpha always 255. Callers keep x and y
// within the image.
void Put(std::vector<BYTE>& pixels, int width, int x, int y, COLORREF c)
{
    BYTE* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c), p[3] = 255;
}

}  // namespace

void CZdcFilePreview::GenBitmap(int mode)
{
    const CQVGlobal* global = gGetQVGlobal();
    // Without the global settings, the image falls back to white ink on black.
    const COLORREF background = global != nullptr ? global->m_crBackground : RGB(0, 0, 0);
    const COLORREF ink = global != nullptr ? global->m_crDrawing : RGB(255, 255, 255);
    m_nWidth = kPreviewWidth;
    m_nHeight = kPreviewHeight;
    // The image size is reset to the preview size before painting, so an empty result is still a
    // full background.
    m_pixels.assign(static_cast<size_t>(m_nWidth) * m_nHeight * 4, 0);
    for (int y = 0; y < m_nHeight; ++y)
        for (int x = 0; x < m_nWidth; ++x) Put(m_pixels, m_nWidth, x, y, background);

    std::vector<CDbEntity*> entities;
    // Mode 0 takes the selection. Any other mode takes every database entity, but only while the
    // database exists.
    if (mode == 0) {
        if (CSelector* sel = gGetSelector())
            for (int i = 0; i < sel->GetSize(); ++i) entities.push_back(sel->GetEntity(i));
    } else if (CDBase::IsLiving()) {
        for (CDbEntity* e : CDBase::Instance()->GetEntities()) entities.push_back(e);
    }
    BOX2<double> all;
    all.InitEmpty();
    std::vector<BOX2<double>> boxes;
    for (CDbEntity* e : entities) {
        BOX2<double> b;
        // Entities that report no box are left out of both the list and the union.
        if (e->GetBox(&b)) boxes.push_back(b), all.Union(b);
    }
    if (boxes.empty()) return;
    // The larger side of the union is scaled onto width - 5 pixels, starting 2 pixels in. The 1e-9
    // floor avoids dividing by zero when all boxes shrink to one point.
    const double span = std::max({all.xmax - all.xmin, all.ymax - all.ymin, 1e-9});
    const double scale = (kPreviewWidth - 5) / span;
    // Offsets are clamped as doubles before the cast: a point outside the box (or a
    // NaN) must not make an int of a value beyond its range.
    const auto offset = [](double v) { return v > -1e6 ? static_cast<int>(std::min(v, 1e6)) : -1000000; };
    auto px = [&](double x) { return std::clamp(offset(2 + (x - all.xmin) * scale), 0, m_nWidth - 1); };
    // Rows run downward, so y = ymin maps to row height - 3 and larger y values rise.
    auto py = [&](double y) { return std::clamp(m_nHeight - 3 - offset((y - all.ymin) * scale), 0, m_nHeight - 1); };
    for (const BOX2<double>& b : boxes) {
        // ymax gives the upper row, so y0 ≤ y1 for the outline loops.
        const int x0 = px(b.xmin), x1 = px(b.xmax), y0 = py(b.ymax), y1 = py(b.ymin);
        for (int x = x0; x <= x1; ++x) Put(m_pixels, m_nWidth, x, y0, ink), Put(m_pixels, m_nWidth, x, y1, ink);
        for (int y = y0; y <= y1; ++y) Put(m_pixels, m_nWidth, x0, y, ink), Put(m_pixels, m_nWidth, x1, y, ink);
    }
}

void CZdcFilePreview::BitmapSerialize(CArchive& ar)
{
    // The size word counts the width and height words (8 bytes) plus the pixels. An empty image is
    // stored as a lone 0.
    if (ar.IsStoring()) {
        if (m_pixels.empty()) {
            ar << std::int32_t{0};
            return;
        }
        ar << static_cast<std::int32_t>(8 + m_pixels.size()) << std::int32_t{m_nWidth} << std::int32_t{m_nHeight};
        ar.Write(m_pixels.data(), static_cast<UINT>(m_pixels.size()));
        return;
    }
    std::int32_t size = 0;
    ar >> size;
    if (size == 0) {
        m_nWidth = m_nHeight = 0;
        m_pixels.clear();
        return;
    }
    // Any non-zero block must at least hold the width and height.
    if (size < 8) AfxThrowArchiveException(CArchiveException::genericException);
    // The block's bytes: a size word for the width and the height, then pixels.
    ar.RequireCount(static_cast<ULONGLONG>(size), 1);
    std::int32_t width = 0, height = 0;
    ar >> width >> height;
    // The sizes must agree: for example, a 2 by 3 image needs a size of 8 + 2·3·4 = 32. The
    // product is taken in 64 bits so that large sides cannot wrap.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<ULONGLONG>(size) != 8 + static_cast<ULONGLONG>(width) * height * 4)
        AfxThrowArchiveException(CArchiveException::genericException);
    // Pixels are read into a local vector and committed only after the full read, so a throw
    // leaves the old image in place.
    std::vector<BYTE> pixels(static_cast<size_t>(size) - 8);
    if (ar.Read(pixels.data(), static_cast<UINT>(pixels.size())) != pixels.size())
        AfxThrowArchiveException(CArchiveException::endOfFile);
    m_nWidth = width;
    m_nHeight = height;
    m_pixels = std::move(pixels);
}

BOOL CZdcFilePreview::GetCADName(int mode, CString& path)
{
    CFileDialogRequest request;
    // Mode 1 asks for a file to open, and any other mode asks where to save. On cancel, path keeps
    // its value and FALSE is returned.
    request.bOpen = mode == 1 ? TRUE : FALSE;
    request.strDefExt = L"zdc";
    request.strFilter = L"Dalvex File(*.zdc)|*.zdc||";
    request.strFileName = path;
    CString chosen;
    if (!AfxGetPromptService()->ChooseFile(request, chosen)) return FALSE;
    path = chosen;
    return TRUE;
}
