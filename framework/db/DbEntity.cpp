/*
 * Implements the base entity: storing and loading the shared attributes, handles from one atomic
 * counter, setters that note a geometry change, empty defaults of the virtual operations, a pen
 * guard for normal, selected and exclusive-or drawing, deletion of entity lists and fitting the
 * view to a box with a pixel margin.
 */
#include "framework/db/DbEntity.h"

#include "framework/looker/Looker.h"
#include "geometry/shapes2d/GeometryChange.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CDbEntity, CObject, 1)

std::atomic<std::uint32_t> CDbEntity::m_nMaxHandle{0};

CDbEntity::CDbEntity() = default;
CDbEntity::~CDbEntity() = default;

void CDbEntity::Serialize(CArchive& ar)
{
    geNoteGeometryChange();
    if (ar.IsStoring()) {
        ar << m_nHandle << m_nLayerID << m_crColor << m_bFill << m_bVisible;
    } else {
        ar >> m_nHandle >> m_nLayerID >> m_crColor >> m_bFill >> m_bVisible;
        // Loading keeps the low 24 colour bits, makes any nonzero flag TRUE and clears the
        // selection, which is never stored.
        m_crColor &= 0xFFFFFFu;
        m_bFill = m_bFill ? TRUE : FALSE;
        m_bVisible = m_bVisible ? TRUE : FALSE;
        m_bSelected = FALSE;
    }
}

CDbEntity* CDbEntity::Copy() { return nullptr; }

void CDbEntity::CreateNewHandle()
{
    // fetch_add returns the value before the increment, so counter 0 gives handle 1; an entity
    // that already has a handle keeps it and leaves the counter alone.
    if (m_nHandle == 0) m_nHandle = m_nMaxHandle.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CDbEntity::SetSelected(BOOL selected)
{
    geNoteGeometryChange();
    m_bSelected = selected ? TRUE : FALSE;
}

void CDbEntity::SetLayerID(int layerId)
{
    geNoteGeometryChange();
    m_nLayerID = layerId;
}

void CDbEntity::SetColor(COLORREF colour)
{
    geNoteGeometryChange();
    m_crColor = colour & 0xFFFFFFu;
}

void CDbEntity::SetVisible(BOOL visible)
{
    geNoteGeometryChange();
    m_bVisible = visible ? TRUE : FALSE;
}
int CDbEntity::GetType() const { return 0; }
int CDbEntity::GetBaseType() const { return 0; }
void CDbEntity::Draw(CDC*, int) {}
BOOL CDbEntity::GetBox(BOX2<double>*) { return FALSE; }
void CDbEntity::Move(const double*, const double*) {}
void CDbEntity::Scale(const double*, const double*) {}
void CDbEntity::DrawGL(COpenGLDC*, int) {}

std::uint32_t CDbEntity::GetMaxHandle() { return m_nMaxHandle.load(std::memory_order_relaxed); }
void CDbEntity::SetMaxHandle(std::uint32_t handle) { m_nMaxHandle.store(handle, std::memory_order_relaxed); }

void CDbEntity::CopyAttributesTo(CDbEntity& other) const
{
    other.m_nLayerID = m_nLayerID;
    other.m_crColor = m_crColor;
    other.m_bFill = m_bFill;
    other.m_bVisible = m_bVisible;
}

CDbEntity::PenGuard::PenGuard(CDC* dc, const CDbEntity& entity, int mode) : m_dc(dc)
{
    const bool rubber = mode == kDrawRubber || mode == kDrawRubberFast;
    // White with the exclusive-or pen inverts what lies under the line, so drawing it again
    // restores the screen; selected entities draw dashed.
    const COLORREF colour = rubber ? RGB(255, 255, 255) : entity.m_crColor;
    m_pen.CreatePen(mode == kDrawSelected ? PS_DASH : PS_SOLID, 1, colour);
    m_oldPen = dc->SelectObject(&m_pen);
    m_oldRop = dc->SetROP2(rubber ? R2_XORPEN : R2_COPYPEN);
}

CDbEntity::PenGuard::~PenGuard()
{
    m_dc->SetROP2(m_oldRop);
    // The old pen is selected back only when SelectObject returned one.
    if (m_oldPen != nullptr) m_dc->SelectObject(m_oldPen);
}

void dbDelEntList(CDbEntityList* list)
{
    if (list == nullptr) return;
    while (!list->IsEmpty()) delete list->RemoveHead();
}

void dbDelEntList(CTypedPtrList<CObList, CDbEntity*>* list)
{
    if (list == nullptr) return;
    while (!list->IsEmpty()) delete list->RemoveHead();
}

BOOL dbSetViewRange(const BOX2<double>& box)
{
    CLooker* looker = gGetLooker();
    if (looker == nullptr || !box.IsValid()) return FALSE;
    // An exact fit would put the box's lower and right edges on the first
    // pixels past the view: the box grows by the margin at the scale it gets.
    const CRect& rect = looker->GetViewRect();
    const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
    const double roomX = rect.Width() - 2.0 * kViewFitMargin, roomY = rect.Height() - 2.0 * kViewFitMargin;
    BOX2<double> grown = box;
    // Example: a 524 × 324 pixel view leaves 500 × 300; a box over x 0..100 and 50 high gets scale
    // min(5, 6) = 5 and margin 12 / 5 = 2.4, so x runs -2.4 to 102.4. A flat box fits by its other
    // side; a box of no size, or a view without room, is zoomed ungrown.
    if (roomX > 0.0 && roomY > 0.0 && (w > 0.0 || h > 0.0)) {
        const double scale = std::min(w > 0.0 ? roomX / w : HUGE_VAL, h > 0.0 ? roomY / h : HUGE_VAL);
        const double margin = kViewFitMargin / scale;
        grown.xmin -= margin, grown.xmax += margin;
        grown.ymin -= margin, grown.ymax += margin;
    }
    return looker->ZoomBox(grown);
}

BOOL CDbEntity::GetBox3D(BOX3<double>* box)
{
    BOX2<double> b;
    if (box == nullptr || !GetBox(&b)) return FALSE;
    box->xmin = b.xmin, box->ymin = b.ymin, box->zmin = 0.0;
    box->xmax = b.xmax, box->ymax = b.ymax, box->zmax = 0.0;
    return TRUE;
}
