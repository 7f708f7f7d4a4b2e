/*
 * An entity that places a shared bitmap on the drawing as an axis-aligned rectangle, given by a
 * world origin (the lower-left corner when the size is positive) and a size. The entity holds one
 * reference to its CDib. It takes that reference over from the constructor's caller and gives it
 * back in the destructor. Copy adds a reference so both entities share the pixels. Serialize
 * stores the rectangle and the raw BGRA rows, and on load builds a new bitmap for the entity,
 * while the geometry edits touch only origin and size.
 */
#include "framework/db/DbImage.h"

#include "framework/looker/Dib.h"
#include "framework/looker/Looker.h"
#include "platform/core/Archive.h"
#include "geometry/shapes2d/GeometryConst.h"

#include <cmath>

IMPLEMENT_SERIAL(CDbImage, CDbEntity, 1)

CDbImage::CDbImage() = default;

// The constructor takes over the caller's reference to dib rather than adding one; a null origin
// keeps the default origin.
CDbImage::CDbImage(CDib* dib, const double* origin) : m_pDib(dib)
{
    if (origin != nullptr) m_origin[0] = origin[0], m_origin[1] = origin[1];
    // The picture's physical size: its pixels at the resolution the file records.
    if (dib != nullptr)
        m_size[0] = dib->GetWidth() * dib->GetPixelSize()[0], m_size[1] = dib->GetHeight() * dib->GetPixelSize()[1];
}

CDbImage::~CDbImage()
{
    // Gives back the one reference this entity holds; the bitmap goes only when no other holder
    // remains.
    if (m_pDib != nullptr) m_pDib->Release();
}

void CDbImage::Serialize(CArchive& ar)
{
    CDbEntity::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_origin[0] << m_origin[1] << m_size[0] << m_size[1];
        // An entity without a bitmap stores width and height 0 and no pixel bytes, which loading
        // reads back as no bitmap.
        const int w = m_pDib != nullptr ? m_pDib->GetWidth() : 0;
        const int h = m_pDib != nullptr ? m_pDib->GetHeight() : 0;
        ar << w << h;
        if (w > 0 && h > 0) ar.Write(m_pDib->GetBits().data(), static_cast<UINT>(m_pDib->GetBits().size()));
        return;
    }
    ar >> m_origin[0] >> m_origin[1] >> m_size[0] >> m_size[1];
    // A rectangle value outside the drawing's coordinate range aborts the load with an archive
    // exception.
    for (double v : {m_origin[0], m_origin[1], m_size[0], m_size[1]})
        if (!gecon::IsCoordinateInRange(v)) AfxThrowArchiveException(CArchiveException::genericException);
    int w = 0, h = 0;
    ar >> w >> h;
    // Any bitmap held before is dropped first, so a failed read below leaves the entity with none
    // rather than a stale one.
    if (m_pDib != nullptr) m_pDib->Release();
    m_pDib = nullptr;
    if (w == 0 && h == 0) return;
    if (w < 0 || h < 0 || w > CDib::kMaxSide || h > CDib::kMaxSide)
        AfxThrowArchiveException(CArchiveException::genericException);
    // Four bytes a pixel.
    const ULONGLONG n = static_cast<ULONGLONG>(w) * static_cast<ULONGLONG>(h) * 4;
    ar.RequireCount(static_cast<ULONGLONG>(w) * static_cast<ULONGLONG>(h), 4);
    // The byte count is w x h x 4 in 64-bit arithmetic: 100 x 50 gives 20000, and the 16384 side
    // limit caps it at 1 GiB.
    std::vector<BYTE> bits(static_cast<std::size_t>(n));
    // A short read means the archive ended inside the pixel data.
    if (ar.Read(bits.data(), static_cast<UINT>(n)) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
    auto* dib = new CDib;
    dib->Create(w, h, bits.data());
    m_pDib = dib;
}

CDbEntity* CDbImage::Copy()
{
    // The extra reference belongs to the copy. Its constructor also derives a size from the
    // pixels, which the next line replaces with this entity's possibly scaled size.
    if (m_pDib != nullptr) m_pDib->AddRef();
    auto* copy = new CDbImage(m_pDib, m_origin);
    copy->m_size[0] = m_size[0], copy->m_size[1] = m_size[1];
    CopyAttributesTo(*copy);
    return copy;
}

void CDbImage::Draw(CDC* dc, int mode)
{
    CLooker* looker = gGetLooker();
    if (dc == nullptr || looker == nullptr) return;
    const double x0 = m_origin[0], y0 = m_origin[1];
    const double x1 = x0 + m_size[0], y1 = y0 + m_size[1];
    // Rubber-band modes draw only the outline and kDrawNormal only the bitmap; any other mode
    // draws both. A missing or empty bitmap leaves just the outline, even in normal mode.
    const bool rubber = mode == kDrawRubber || mode == kDrawRubberFast;
    if (!rubber && m_pDib != nullptr && !m_pDib->IsEmpty()) {
        // World y grows upwards, so the top row of the bitmap is at y1.
        const double topLeft[2] = {x0, y1}, bottomRight[2] = {x1, y0};
        CPoint a, b;
        looker->WorldtoScreen2D(topLeft, a);
        looker->WorldtoScreen2D(bottomRight, b);
        const RECT dest{a.x, a.y, b.x, b.y};
        dc->StretchDIBits(&dest, m_pDib->GetWidth(), m_pDib->GetHeight(), m_pDib->GetBits().data());
        if (mode == kDrawNormal) return;
    }
    // Rubber-band drawing and the selection mark show the image's rectangle.
    const double outline[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    PenGuard guard(dc, *this, mode);
    looker->DrawPolyline(outline, 5, dc);
}

BOOL CDbImage::GetBox(BOX2<double>* box)
{
    if (box == nullptr) return FALSE;
    const double p[2] = {m_origin[0], m_origin[1]};
    const double q[2] = {m_origin[0] + m_size[0], m_origin[1] + m_size[1]};
    box->Init(p, q);
    return TRUE;
}

void CDbImage::Move(const double* from, const double* to)
{
    // Shifts by the vector from "from" to "to"; the size is unchanged.
    m_origin[0] += to[0] - from[0];
    m_origin[1] += to[1] - from[1];
}

void CDbImage::Scale(const double* base, const double* factors)
{
    for (int i = 0; i < 2; ++i) {
        const double a = base[i] + (m_origin[i] - base[i]) * factors[i];
        const double b = base[i] + (m_origin[i] + m_size[i] - base[i]) * factors[i];
        // Both corners are scaled about base and reordered, so a negative factor mirrors the image
        // and still keeps the size non-negative. For example, origin 2, size 3, base 0 and factor
        // -2 give corners -4 and -10, so the origin becomes -10 and the size 6.
        m_origin[i] = std::fmin(a, b);
        m_size[i] = std::fabs(b - a);
    }
}
