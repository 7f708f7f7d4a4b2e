/*
 * CGeLine holds a straight 2D segment as two end points, m_ptStart and m_ptEnd, and derives a
 * two-point display polyline and a bounding box from them. The parameter t runs linearly from 0 at
 * the start to 1 at the end over one segment, numbered 1. Evaluation, arc length, nearest point,
 * offset and splitting therefore reduce to L2D_* helpers applied to the two ends. Every mutator
 * calls geNoteGeometryChange before touching the ends. Transforms move both ends and then call the
 * CGeCurve method of the same name. Picking and snapping test the cursor against the segment, its
 * ends and its midpoint.
 */
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeometryChange.h"

#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Line2D.h"
#include "framework/numerak/Matrix33.h"
#include "framework/numerak/Point2D.h"
#include "framework/numerak/PointString.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/shapes2d/CurvePoint.h"
#include "geometry/shapes2d/CurveSnap.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeHit.h"
#include "geometry/shapes2d/GeometryConst.h"
#include "platform/core/Archive.h"
#include "platform/core/DC.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

// Registers CGeLine for archive creation at schema 2. VERSIONABLE_SCHEMA lets loading accept other
// schemas instead of failing on a mismatch.
IMPLEMENT_SERIAL(CGeLine, CObject, 2 | VERSIONABLE_SCHEMA)

namespace {

// Tolerance of Create's discretisation (a line ignores it).
constexpr double kCreateDiscTol = 0.01;
// Discretisation step of a line.
constexpr double kLineDiscStep = 0.25;
// Node marks in pixels: circle radius around the start, half side of the end's square.
constexpr int kStartMarkRadius = 4;
constexpr int kEndMarkHalf = 3;

using curvept::Copy2;

}  // namespace

CGeLine::CGeLine() = default;

// Builds the display points and box right away, so a new line can be drawn and picked. Discrete
// ignores the tolerance passed in, so the choice of tolerance here has no effect.
CGeLine::CGeLine(const double* p, const double* q)
{
    Copy2(m_ptStart, p);
    Copy2(m_ptEnd, q);
    m_bClosed = 0;
    Discrete(gGetCrvShowDiscTol());
}

CGeLine::~CGeLine() = default;

// Notes the change here and again in the four-double overload it forwards to.
void CGeLine::Create(const double* p, const double* q) { geNoteGeometryChange(); Create(p[0], p[1], q[0], q[1]); }

void CGeLine::Create(double x1, double y1, double x2, double y2)
{
    geNoteGeometryChange();
    m_ptStart[0] = x1;
    m_ptStart[1] = y1;
    m_ptEnd[0] = x2;
    m_ptEnd[1] = y2;
    m_bClosed = 0;
    Discrete(kCreateDiscTol);
}

// The base curve data is handled first, then the four coordinates in the order start x, start y,
// end x, end y. Loading must read them in that same order.
void CGeLine::Serialize(CArchive& ar)
{
    geNoteGeometryChange();
    CGeCurve::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptStart[0] << m_ptStart[1] << m_ptEnd[0] << m_ptEnd[1];
        return;
    }
    ar >> m_ptStart[0] >> m_ptStart[1] >> m_ptEnd[0] >> m_ptEnd[1];
    // Coordinates no drawing can hold are damage, not geometry.
    for (double v : {m_ptStart[0], m_ptStart[1], m_ptEnd[0], m_ptEnd[1]})
        if (!gecon::IsCoordinateInRange(v)) AfxThrowArchiveException(CArchiveException::genericException);
    // Runs only after the range check has passed, so a damaged archive throws before any display
    // points are built.
    Discrete(gGetCrvShowDiscTol());
}

// 0x2 is the bit that Pick tests in ray.m_nTypeMask.
int CGeLine::GetType() const { return 0x2; }

CGeCurve* CGeLine::Copy()
{
    // Going through the constructor rebuilds the copy's display points and box instead of copying
    // them.
    auto* line = new CGeLine(m_ptStart, m_ptEnd);
    line->PastetHandle(this);
    return line;
}

// ---------------------------------------------------------------------------
// Display polyline and box

void CGeLine::CalcBox2d()
{
    BOX2<double> box;
    box.Init(m_ptStart, m_ptEnd);
    StoreBox2d(box);
}

void CGeLine::GetBox2d(BOX2<double>* out) { CGeShape2d::GetBox2d(out); }

// The tolerance is ignored because a segment is exactly its two ends. ModifyStartPoint and
// ModifyEndPoint rely on this leaving exactly two display points.
void CGeLine::Discrete(double)
{
    geNoteGeometryChange();
    AllocSWMem(2);
    Copy2(m_pSWPoint[0], m_ptStart);
    Copy2(m_pSWPoint[1], m_ptEnd);
    CalcBox2d();
}

void CGeLine::Discrete(double tol, double) { geNoteGeometryChange(); Discrete(tol); }

// Appends both ends without clearing what the array already holds. The tolerance, angle and refine
// flag are ignored, and a null array does nothing.
void CGeLine::DiscreteInArray(double, CArray<tagPoint2d, tagPoint2d>* pts, double, bool)
{
    if (!pts) return;
    pts->Add(tagPoint2d{m_ptStart[0], m_ptStart[1]});
    pts->Add(tagPoint2d{m_ptEnd[0], m_ptEnd[1]});
}

// Reports a fixed step of 0.25 whatever tolerance is asked for, and always succeeds.
int CGeLine::GetDiscStep(double, double& step)
{
    step = kLineDiscStep;
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

void CGeLine::DrawGL(COpenGLDC*, int)
{
    glBegin(GL_LINE_STRIP);
    glVertex2f(static_cast<float>(m_ptStart[0]), static_cast<float>(m_ptStart[1]));
    glVertex2f(static_cast<float>(m_ptEnd[0]), static_cast<float>(m_ptEnd[1]));
    glEnd();
}

// The start gets a circle 8 pixels across, drawn with a pen whose width and colour depend on
// whether the view is 3D. The end gets a 6-pixel square drawn with whatever pen the DC already
// holds.
void CGeLine::DrawNode(CDC* dc, int bStart, int bEnd)
{
    CLooker* looker = gGetLooker();
    if (!dc || !looker) return;
    if (bStart) {
        CPoint s;
        looker->WorldtoScreen(m_ptStart, s, 2);
        const bool view3d = CLooker::IsView3D() != 0;
        CPen pen(PS_SOLID, view3d ? 2 : 1, view3d ? RGB(195, 0, 170) : RGB(0, 125, 0));
        CPen* old = dc->SelectObject(&pen);
        dc->Ellipse(s.x - kStartMarkRadius, s.y - kStartMarkRadius, s.x + kStartMarkRadius, s.y + kStartMarkRadius);
        // Restores the previous pen before the local CPen is destroyed, so the DC is never left
        // holding a deleted object.
        dc->SelectObject(old);
    }
    if (bEnd) {
        CPoint e;
        looker->WorldtoScreen(m_ptEnd, e, 2);
        dc->Rectangle(e.x - kEndMarkHalf, e.y - kEndMarkHalf, e.x + kEndMarkHalf, e.y + kEndMarkHalf);
    }
}

// ---------------------------------------------------------------------------
// Evaluation

void CGeLine::GetStartPoint(double* p) { Copy2(p, m_ptStart); }

void CGeLine::GetEndPoint(double* p) { Copy2(p, m_ptEnd); }

// GetPointAt and EvPos ignore seg because a line has only one segment.
void CGeLine::GetPointAt(double t, double* p, unsigned) { L2D_GetPnt(m_ptStart, m_ptEnd, t, p); }

void CGeLine::EvPos(double t, double* p, unsigned) { L2D_GetPnt(m_ptStart, m_ptEnd, t, p); }

// d1 is end minus start, the same for every t and as long as the segment. For example, (0,0)-(3,4)
// gives d1 = (3,4).
void CGeLine::Ev1Der(double t, double* p, double* d1, unsigned)
{
    L2D_GetPnt(m_ptStart, m_ptEnd, t, p);
    d1[0] = m_ptEnd[0] - m_ptStart[0];
    d1[1] = m_ptEnd[1] - m_ptStart[1];
}

void CGeLine::Ev2Der(double t, double* p, double* d1, double* d2, unsigned seg)
{
    Ev1Der(t, p, d1, seg);
    d2[0] = d2[1] = 0.0;
}

void CGeLine::GetTanVecAt(double, double* v, unsigned)
{
    v[0] = m_ptEnd[0] - m_ptStart[0];
    v[1] = m_ptEnd[1] - m_ptStart[1];
}

// Kind 1 gives the start, kind 2 the end and kind 3 the midpoint. Any other kind returns 0 and
// leaves p untouched.
int CGeLine::GetGCPoint(unsigned char kind, double* p, unsigned)
{
    switch (kind) {
    case 1: Copy2(p, m_ptStart); return 1;
    case 2: Copy2(p, m_ptEnd); return 1;
    case 3: L2D_GetPnt(m_ptStart, m_ptEnd, 0.5, p); return 1;
    default: return 0;
    }
}

// Always returns 1, with seg set to 1. For example, on (0,0)-(10,0) the point p = (12,3) projects
// to u = 1.2, which is outside the segment. The nearer end (10,0) is then used, at distance about
// 3.61.
int CGeLine::GetNearestPoint(double* p, double* out, double& t, unsigned& seg, double& dist)
{
    seg = 1;
    double foot[2];
    if (L2D_PrjPntEx(p, m_ptStart, m_ptEnd, foot)) {
        const double u = L2D_GetParam(foot, m_ptStart, m_ptEnd);
        if (u >= 0.0 && u <= 1.0) {
            Copy2(out, foot);
            t = u;
            dist = P2D_Dist(p, foot);
            return 1;
        }
    }
    // Beyond the ends: the nearer end point, the end winning a tie.
    curvept::NearerEnd(p, m_ptStart, m_ptEnd, out, t, dist);
    return 1;
}

// out and t are written even when the foot lies off the segment, so callers must check the return
// value. It is 1 only for 0 ≤ t ≤ 1.
int CGeLine::GetPerpPt(double* p, double* out, double& t, unsigned& seg)
{
    seg = 1;
    if (!L2D_PrjPntEx(p, m_ptStart, m_ptEnd, out)) return 0;
    t = L2D_GetParam(out, m_ptStart, m_ptEnd);
    return t >= 0.0 && t <= 1.0 ? 1 : 0;
}

// len is measured from the start along the unit direction and is not clamped. On a segment of
// length 10, len 4 maps to t = 0.4. A degenerate segment returns 0 and leaves t untouched.
int CGeLine::EvParam(double len, double& t, unsigned& seg, double)
{
    double dir[2];
    if (!V2D_GenUnit(m_ptStart, m_ptEnd, gecon::kDegenerateTol, dir)) return 0;
    const double p[2] = {m_ptStart[0] + len * dir[0], m_ptStart[1] + len * dir[1]};
    t = L2D_GetParam(p, m_ptStart, m_ptEnd);
    seg = 1;
    return 1;
}

// Measured as the straight distance between the two evaluated points, so swapping t0 and t1 gives
// the same length.
double CGeLine::EvArcLength(double t0, double t1, unsigned)
{
    double a[2], b[2];
    L2D_GetPnt(m_ptStart, m_ptEnd, t0, a);
    L2D_GetPnt(m_ptStart, m_ptEnd, t1, b);
    return P2D_Dist(a, b);
}

double CGeLine::EvTotalArcLength() { return EvArcLength(0.0, 1.0, 1); }

// A line reports open even when its ends coincide, whatever the tolerance.
int CGeLine::IsClosed(double) { return 0; }

// ---------------------------------------------------------------------------
// Editing

void CGeLine::Reverse()
{
    geNoteGeometryChange();
    P2D_Swap(m_ptStart, m_ptEnd);
    CGeCurve::Reverse();
}

// A positive d moves the copy to the left of the start-to-end direction. For example, (0,0)-(10,0)
// with d = 2 gives (0,2)-(10,2). The caller owns the new line, and a degenerate segment gives
// nullptr.
CGeCurve* CGeLine::Offset(double d)
{
    double dir[2];
    if (!V2D_GenUnit(m_ptStart, m_ptEnd, gecon::kDegenerateTol, dir)) return nullptr;
    double normal[2];
    V2D_Rot(1.5707963267948966, dir, normal);  // left of the direction
    const double p[2] = {m_ptStart[0] + d * normal[0], m_ptStart[1] + d * normal[1]};
    const double q[2] = {m_ptEnd[0] + d * normal[0], m_ptEnd[1] + d * normal[1]};
    return new CGeLine(p, q);
}

// out must have room for two pointers, and both pieces are new curves owned by the caller. t
// outside [0,1] leaves out untouched. Near either end, one slot is null and the other holds a full
// copy. Otherwise, on (0,0)-(8,0) with t = 0.25, the pieces are (0,0)-(2,0) and (2,0)-(8,0).
void CGeLine::Split(double t, CGeCurve** out, int, int)
{
    if (t < 0.0 || t > 1.0) return;
    if (t <= gecon::kParamSnapTol) {
        out[0] = nullptr;
        out[1] = new CGeLine(m_ptStart, m_ptEnd);
        return;
    }
    if (t >= 1.0 - gecon::kParamSnapTol) {
        out[0] = new CGeLine(m_ptStart, m_ptEnd);
        out[1] = nullptr;
        return;
    }
    double p[2];
    L2D_GetPnt(m_ptStart, m_ptEnd, t, p);
    out[0] = new CGeLine(m_ptStart, p);
    out[1] = new CGeLine(p, m_ptEnd);
}

// Inner control points at the thirds make the cubic trace the segment at a uniform speed, so
// Bezier parameters match line parameters. The caller owns the result.
CGeBezier* CGeLine::ToBezier()
{
    double pts[4][2];
    Copy2(pts[0], m_ptStart);
    L2D_GetPnt(m_ptStart, m_ptEnd, 1.0 / 3.0, pts[1]);
    L2D_GetPnt(m_ptStart, m_ptEnd, 2.0 / 3.0, pts[2]);
    Copy2(pts[3], m_ptEnd);
    auto* bez = new CGeBezier;
    bez->CreateEx(4, pts);
    return bez;
}

void CGeLine::ModifyStartPoint(double* p)
{
    geNoteGeometryChange();
    Copy2(m_ptStart, p);
    // A two-point display polyline is patched in place. Any other state is rebuilt through
    // Discrete, which also rebuilds the box.
    if (m_pSWPoint && m_nSWPoint == 2)
        Copy2(m_pSWPoint[0], m_ptStart);
    else
        Discrete(kCreateDiscTol);
    CalcBox2d();
}

void CGeLine::ModifyEndPoint(double* p)
{
    geNoteGeometryChange();
    Copy2(m_ptEnd, p);
    if (m_pSWPoint && m_nSWPoint == 2)
        Copy2(m_pSWPoint[1], m_ptEnd);
    else
        Discrete(kCreateDiscTol);
    CalcBox2d();
}

// ---------------------------------------------------------------------------
// Transforms

void CGeLine::Translate(double* offset)
{
    geNoteGeometryChange();
    m_ptStart[0] += offset[0];
    m_ptStart[1] += offset[1];
    m_ptEnd[0] += offset[0];
    m_ptEnd[1] += offset[1];
    CGeCurve::Translate(offset);
}

void CGeLine::Rotate(double* centre, double angle)
{
    geNoteGeometryChange();
    const double c = std::cos(angle), s = std::sin(angle);
    P2D_Rot(centre, c, s, m_ptStart, m_ptStart);
    P2D_Rot(centre, c, s, m_ptEnd, m_ptEnd);
    CGeCurve::Rotate(centre, angle);
}

void CGeLine::Mirror(double* p, double* q)
{
    geNoteGeometryChange();
    P2D_Mirr(p, q, m_ptStart, m_ptStart);
    P2D_Mirr(p, q, m_ptEnd, m_ptEnd);
    CGeCurve::Mirror(p, q);
}

// Each axis is scaled about centre by its own factor. With centre (0,0) and factors (2,1), the
// point (3,4) becomes (6,4). Returns this, not a new curve.
CGeCurve* CGeLine::Scale(double* centre, double* factors)
{
    geNoteGeometryChange();
    for (double* pt : {m_ptStart, m_ptEnd}) {
        pt[0] = centre[0] + (pt[0] - centre[0]) * factors[0];
        pt[1] = centre[1] + (pt[1] - centre[1]) * factors[1];
    }
    CGeCurve::Scale(centre, factors);
    return this;
}

CGeCurve* CGeLine::Shear(double* base, double* factors)
{
    geNoteGeometryChange();
    P2D_Shear(base, m_ptStart, factors, m_ptStart);
    P2D_Shear(base, m_ptEnd, factors, m_ptEnd);
    CGeCurve::Shear(base, factors);
    return this;
}

CGeCurve* CGeLine::Transform(double m[3][3], unsigned flags)
{
    geNoteGeometryChange();
    MAT33_MultPt(m_ptStart, m_ptStart, m);
    MAT33_MultPt(m_ptEnd, m_ptEnd, m);
    // The box is rebuilt before the base call so that it matches the transformed ends.
    CalcBox2d();
    CGeCurve::Transform(m, flags);
    return this;
}

// ---------------------------------------------------------------------------
// Picking and snapping

int CGeLine::Pick(CPickRay& ray, int bCheckType)
{
    // With bCheckType set, a ray whose type mask lacks the line bit 0x2 never picks the line.
    if (bCheckType && (ray.m_nTypeMask & 0x2) == 0) return 0;
    if (!ray.m_b2D) {
        const double pts[4] = {m_ptStart[0], m_ptStart[1], m_ptEnd[0], m_ptEnd[1]};
        double second[3];
        ray.GetSecondPoint(second);
        double a = 0.0, b = 0.0;
        int seg = -1;
        // In 3D the segment is treated as a two-point string. Depth and parameter are written
        // whenever SP2D_Pick3d reports a hit.
        if (!SP2D_Pick3d(pts, 2, ray.m_pt, second, ray.m_dAperture, &a, &b, &seg)) return 0;
        ray.m_dDepth = a;
        ray.m_dParam = b;
        return 1;
    }
    BOX2<double> box;
    GetBox2d(&box);
    // Quick rejection: a cursor away from the box, allowing for the aperture, skips the distance
    // tests.
    if (!looker::QPoint(ray.m_pt).IsInBox(box, ray.m_dAperture)) return 0;

    // The line accepts a distance equal to the aperture.
    auto accept = [&ray](double d) {
        if (d > ray.m_dAperture) return false;
        ray.m_dDist = std::min(d, ray.m_dDist);
        return true;
    };
    double foot[2];
    if (L2D_PrjPntEx(ray.m_pt, m_ptStart, m_ptEnd, foot)) {
        const double u = L2D_GetParam(foot, m_ptStart, m_ptEnd);
        if (u >= 0.0 && u <= 1.0) return accept(P2D_Dist(ray.m_pt, foot)) ? 1 : 0;
    }
    // When the foot falls off the segment, the start is tried before the end. If both are within
    // the aperture, m_dDist takes the start distance.
    if (accept(P2D_Dist(ray.m_pt, m_ptStart))) return 1;
    return accept(P2D_Dist(ray.m_pt, m_ptEnd)) ? 1 : 0;
}

// Pushes every candidate that the enabled snap modes produce and returns 1 only if the result
// grew. An end point can be pushed twice, once by the axis test and once by IsSnapPoint, and
// IsSnapPoint prefers the start over the end.
int CGeLine::GetSnapPos(CSnapAt* snap, CSnapResult& result)
{
    using namespace curvesnap;
    if (!CanSnap(snap)) return 0;
    const int before = result.GetSize();
    const int mode = snap->m_nSnapMode;

    if (mode & kSnapEnd) {
        if (PassesAxisTest(snap, m_ptStart)) result.PushBackEnd(At(m_ptStart));
        if (PassesAxisTest(snap, m_ptEnd)) result.PushBackEnd(At(m_ptEnd));
        if (IsSnapPoint(snap, m_ptStart))
            result.PushBackEnd(At(m_ptStart));
        else if (IsSnapPoint(snap, m_ptEnd))
            result.PushBackEnd(At(m_ptEnd));
    }
    if (mode & kSnapNear) {
        double foot[2];
        if (L2D_PrjPntEx(snap->m_ptCursor, m_ptStart, m_ptEnd, foot)) {
            const double u = L2D_GetParam(foot, m_ptStart, m_ptEnd);
            // Near snaps require the foot to lie within the segment and strictly inside the
            // aperture.
            if (u >= 0.0 && u <= 1.0 && P2D_Dist(foot, snap->m_ptCursor) < snap->m_dAperture)
                result.PushBackNear(At(foot));
        }
    }
    if (mode & kSnapMid) {
        double mid[2];
        L2D_GetPnt(m_ptStart, m_ptEnd, 0.5, mid);
        if (PassesAxisTest(snap, mid)) result.PushBackMid(At(mid));
        if (IsSnapPoint(snap, mid)) result.PushBackMid(At(mid));
    }
    if (mode & kSnapPerp) {
        double foot[2];
        if (const double* base = BasePoint(snap); base && L2D_PrjPntEx(base, m_ptStart, m_ptEnd, foot)) {
            // Position along the line, measured on the axis where it extends further.
            const int axis = std::fabs(m_ptEnd[0] - m_ptStart[0]) > std::fabs(m_ptEnd[1] - m_ptStart[1]) ? 0 : 1;
            // Here u is 0 at the end and 1 at the start. For start (0,0), end (10,2) and a foot at
            // x = 4, the x axis dominates and u = (4-10)/(0-10) = 0.6.
            const double u = (foot[axis] - m_ptEnd[axis]) / (m_ptStart[axis] - m_ptEnd[axis]);
            if (u >= 0.0 && u <= 1.0 && IsSnapPoint(snap, foot)) result.PushBackPerp(At(foot));
        }
    }
    return result.GetSize() > before ? 1 : 0;
}
