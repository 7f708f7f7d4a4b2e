/*
 * CGePoint stores a single position in x and y and fits it into the CGeCurve interface. Its start,
 * its end and every GC point are that position, and its box is the degenerate box at it. Each
 * transform edits x and y through a point helper and then rebuilds the box, without calling the
 * base transform. Loading reads coordinates only from schema 3 on.
 */
#include "geometry/shapes2d/GePoint.h"
#include "geometry/shapes2d/GeometryChange.h"

#include "framework/numerak/Matrix33.h"
#include "framework/numerak/Point2D.h"
#include "platform/core/Archive.h"
#include "geometry/shapes2d/GeometryConst.h"

#include <cmath>

// Schema 3 marks archives that hold the coordinates. VERSIONABLE_SCHEMA lets older archives still
// load.
IMPLEMENT_SERIAL(CGePoint, CObject, 3 | VERSIONABLE_SCHEMA)

namespace {

// The first schema that stores the coordinates.
constexpr UINT kSchemaWithCoordinates = 3;

}  // namespace

CGePoint::CGePoint() = default;

CGePoint::CGePoint(const double* p) : x(p[0]), y(p[1]) {}

CGePoint::~CGePoint() = default;

// Storing writes the base data, then x and y. Loading reads x and y only from schema 3 on; older
// archives leave them as they were. Either way the range check runs before the box is rebuilt.
void CGePoint::Serialize(CArchive& ar)
{
    geNoteGeometryChange();
    if (ar.IsStoring()) {
        CGeCurve::Serialize(ar);
        ar << x << y;
        return;
    }
    // Ask for the schema before the base parts are read: it is handed out once.
    const UINT schema = ar.GetObjectSchema();
    CGeCurve::Serialize(ar);
    if (schema >= kSchemaWithCoordinates) ar >> x >> y;
    if (!gecon::IsCoordinateInRange(x) || !gecon::IsCoordinateInRange(y)) AfxThrowArchiveException(CArchiveException::genericException);
    CalcBox2d();
}

int CGePoint::GetType() const { return 0x1; }

// The copy gets the closed flag, and its box is rebuilt rather than copied.
CGeCurve* CGePoint::Copy()
{
    auto* point = new CGePoint;
    point->x = x;
    point->y = y;
    point->m_bClosed = m_bClosed;
    point->PastetHandle(this);
    point->CalcBox2d();
    return point;
}

void CGePoint::CalcBox2d()
{
    const double p[2] = {x, y};
    m_box.Init(p, p);
}

// Rebuilds the box on every call, so it stays current after a direct change to x or y. A null out
// only refreshes the box.
void CGePoint::GetBox2d(BOX2<double>* out)
{
    CalcBox2d();
    if (out) *out = m_box;
}

void CGePoint::Translate(double* offset)
{
    geNoteGeometryChange();
    x += offset[0];
    y += offset[1];
    CalcBox2d();
}

void CGePoint::Rotate(double* centre, double angle)
{
    geNoteGeometryChange();
    double p[2] = {x, y};
    P2D_Rot(centre, std::cos(angle), std::sin(angle), p, p);
    x = p[0];
    y = p[1];
    CalcBox2d();
}

void CGePoint::Mirror(double* a, double* b)
{
    geNoteGeometryChange();
    double p[2] = {x, y};
    P2D_Mirr(a, b, p, p);
    x = p[0];
    y = p[1];
    CalcBox2d();
}

CGeCurve* CGePoint::Scale(double* centre, double* factors)
{
    geNoteGeometryChange();
    x = centre[0] + (x - centre[0]) * factors[0];
    y = centre[1] + (y - centre[1]) * factors[1];
    CalcBox2d();
    return this;
}

CGeCurve* CGePoint::Shear(double* base, double* factors)
{
    geNoteGeometryChange();
    double p[2] = {x, y};
    P2D_Shear(base, p, factors, p);
    x = p[0];
    y = p[1];
    CalcBox2d();
    return this;
}

CGeCurve* CGePoint::Transform(double m[3][3], unsigned)
{
    geNoteGeometryChange();
    double p[2] = {x, y};
    MAT33_MultPt(p, p, m);
    x = p[0];
    y = p[1];
    CalcBox2d();
    return this;
}

void CGePoint::GetStartPoint(double* p)
{
    p[0] = x;
    p[1] = y;
}

void CGePoint::GetEndPoint(double* p)
{
    p[0] = x;
    p[1] = y;
}

// Every kind and segment yields the single position, and the call always succeeds.
int CGePoint::GetGCPoint(unsigned char, double* p, unsigned)
{
    p[0] = x;
    p[1] = y;
    return 1;
}
