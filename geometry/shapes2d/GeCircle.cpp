/*
 * Models a full circle by its centre, radius and a direction flag. The parameter t in [0,1] maps
 * to the angle 2πt when m_nDir is nonzero and to 2π(1−t) when it is 0, so both directions start
 * and end at centre + (r, 0). Create, loading and uniform scaling rebuild the display polyline
 * through Discrete. A transform that keeps the shape round only moves the centre and radius; any
 * other transform, and every shear, hands back an ellipse or a 13-point Bézier in its place.
 * Picking and snapping measure distance to the outline, and snapping gathers centre, nearest,
 * quadrant, tangent and perpendicular candidates into the caller's result.
 */
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeometryChange.h"

#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Conic2D.h"
#include "framework/numerak/Intersect2D.h"
#include "framework/numerak/Matrix33.h"
#include "framework/numerak/Point2D.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/shapes2d/ConicCommon.h"
#include "geometry/shapes2d/CurveSnap.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeEllipse.h"
#include "geometry/shapes2d/GeHit.h"
#include "geometry/shapes2d/GeometryConst.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cmath>

// Registers the class for creation by name from an archive; VERSIONABLE_SCHEMA lets the loader see
// the stored schema number.
IMPLEMENT_SERIAL(CGeCircle, CObject, 2 | VERSIONABLE_SCHEMA)

namespace {

using conic::kTwoPi;

// A point this far off the circle is not on it.
constexpr double kOnCircleTol = 0.01;
// Transform keeps a circle while the images of its quadrant points stay this
// close to one distance from the image of the centre.
constexpr double kKeepCircleTol = 0.01;
// Radii at or below this are degenerate (offsets).
constexpr double kMinRadius = 1e-6;
// Projection tolerances of the nearest point and the perpendicular.
constexpr double kProjectRadiusTol = 1e-6;
constexpr double kProjectCentreTol = 0.001;

// Euclidean distance between two points stored as two-element arrays; std::hypot avoids overflow
// when squaring large differences.
double Dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

}  // namespace

// Only the closed flag is set here; Create must still supply the centre, radius and display
// points.
CGeCircle::CGeCircle() { m_bClosed = 1; }

// Goes through Create, so a circle built this way already has its display polyline and box.
CGeCircle::CGeCircle(const double* c, double r, int dir) { Create(c, r, dir); }

CGeCircle::~CGeCircle() = default;

// dir nonzero runs counterclockwise, following GetPointAt. All fields must be stored before
// Discrete and CalcBox2d run, because both read them.
void CGeCircle::Create(const double* c, double r, int dir)
{
    geNoteGeometryChange();
    m_ptCenter[0] = c[0];
    m_ptCenter[1] = c[1];
    m_dRadius = r;
    m_nDir = dir;
    m_bClosed = 1;
    Discrete(gGetCrvDiscTol());
    CalcBox2d();
}

// A null source leaves this circle as it was; the source's handle is not taken over.
void CGeCircle::Create(CGeCircle* other)
{
    geNoteGeometryChange();
    if (other) Create(other->m_ptCenter, other->m_dRadius, other->m_nDir);
}

// Type bit 0x8. Pick tests it against a ray's type mask with &, and the composite code compares it
// with its own kTypeCircle.
int CGeCircle::GetType() const { return 0x8; }

// The base class goes first, so the base data stays ahead of centre x, centre y, radius and
// direction in both storing and loading.
void CGeCircle::Serialize(CArchive& ar)
{
    geNoteGeometryChange();
    CGeCurve::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptCenter[0] << m_ptCenter[1] << m_dRadius << m_nDir;
        return;
    }
    ar >> m_ptCenter[0] >> m_ptCenter[1] >> m_dRadius >> m_nDir;
    // A circle no drawing can hold is damage; its display polyline would take the most
    // points there are.
    if (!gecon::IsCoordinateInRange(m_ptCenter[0]) || !gecon::IsCoordinateInRange(m_ptCenter[1]) ||
        !gecon::IsCoordinateInRange(m_dRadius))
        AfxThrowArchiveException(CArchiveException::genericException);
    // The display polyline is not stored, so it is rebuilt once the loaded values have passed the
    // range check.
    Discrete(gGetCrvDiscTol());
}

CGeCurve* CGeCircle::Copy()
{
    // The constructor gives the copy its own display points. The handle is then copied, so the
    // copy carries the same identity. The caller owns the new object.
    auto* copy = new CGeCircle(m_ptCenter, m_dRadius, m_nDir);
    copy->m_nHandle = m_nHandle;
    return copy;
}

// ---------------------------------------------------------------------------
// Evaluation

void CGeCircle::GetStartPoint(double* p)
{
    // t = 0 gives angle 0 in one direction and 2π in the other, so the start point is always at
    // (cx + r, cy).
    p[0] = m_ptCenter[0] + m_dRadius;
    p[1] = m_ptCenter[1];
}

void CGeCircle::GetEndPoint(double* p) { GetStartPoint(p); }

void CGeCircle::GetPointAt(double t, double* p, unsigned)
{
    // Example: t = 0.25 with dir 1 gives a = π/2, the point (cx, cy + r). With dir 0 it gives a =
    // 3π/2, the point (cx, cy − r).
    const double a = m_nDir ? kTwoPi * t : kTwoPi * (1.0 - t);
    p[0] = m_ptCenter[0] + m_dRadius * std::cos(a);
    p[1] = m_ptCenter[1] + m_dRadius * std::sin(a);
}

void CGeCircle::EvPos(double t, double* p, unsigned seg) { GetPointAt(t, p, seg); }

void CGeCircle::Ev1Der(double t, double* p, double* d1, unsigned seg)
{
    // The second derivative goes into a local array and is discarded.
    double d2[2];
    Ev2Der(t, p, d1, d2, seg);
}

void CGeCircle::Ev2Der(double t, double* p, double* d1, double* d2, unsigned)
{
    const double a = m_nDir ? kTwoPi * t : kTwoPi * (1.0 - t);
    // w is da/dt, and its sign carries the direction. So d1 = w·(−r sin a, r cos a), of length
    // 2πr, and d2 = −w²·(r cos a, r sin a), which points at the centre.
    const double w = m_nDir ? kTwoPi : -kTwoPi;
    const double c = m_dRadius * std::cos(a), s = m_dRadius * std::sin(a);
    p[0] = m_ptCenter[0] + c;
    p[1] = m_ptCenter[1] + s;
    d1[0] = -w * s;
    d1[1] = w * c;
    d2[0] = -w * w * c;
    d2[1] = -w * w * s;
}

void CGeCircle::GetTanVecAt(double t, double* v, unsigned seg)
{
    double p[2];
    GetPointAt(t, p, seg);
    // The radius vector is turned a quarter turn left for dir nonzero and right for dir 0. The
    // result has length r, unlike Ev1Der's 2πr. Example: at t = 0 with dir 1, r = (R, 0) gives v =
    // (0, R).
    const double r[2] = {p[0] - m_ptCenter[0], p[1] - m_ptCenter[1]};
    if (m_nDir) {
        v[0] = -r[1];
        v[1] = r[0];
    } else {
        v[0] = r[1];
        v[1] = -r[0];
    }
}

int CGeCircle::GetGCPoint(unsigned char kind, double* p, unsigned)
{
    // Only kind 4 is answered, with the centre. Other kinds return 0 and leave p untouched.
    if (kind != 4) return 0;
    GetCenter(p);
    return 1;
}

int CGeCircle::IsPointOn(const double* p, double& t) const
{
    // An absolute band of 0.01 around the radius, whatever the circle's size.
    if (std::fabs(Dist(p, m_ptCenter) - m_dRadius) > kOnCircleTol) return 0;
    const double v[2] = {p[0] - m_ptCenter[0], p[1] - m_ptCenter[1]};
    // Dividing V2D_AngletoX's angle by 2π, then taking 1 − t for dir 0, mirrors the angle mapping
    // in GetPointAt.
    t = V2D_AngletoX(v) / kTwoPi;
    if (!m_nDir) t = 1.0 - t;
    return 1;
}

int CGeCircle::IsClosed(double) { return 1; }

double CGeCircle::EvArcLength(double t0, double t1, unsigned)
{
    // Length is linear in the parameter, so the order of t0 and t1 does not matter and seg is
    // ignored. Example: r = 2, t from 0 to 0.5 gives 2π.
    return std::fabs((t0 - t1) * m_dRadius * kTwoPi);
}

double CGeCircle::EvTotalArcLength() { return EvArcLength(0.0, 1.0, 1); }

double CGeCircle::EvArea()
{
    const double area = std::numbers::pi * m_dRadius * m_dRadius;
    // Signed area: positive for dir nonzero, negative for dir 0.
    return m_nDir ? area : -area;
}

int CGeCircle::EvParam(double len, double& t, unsigned& seg, double total)
{
    // A total of 0 means "measure it here"; a total below kDegenerateTol fails with 0.
    if (total == 0.0) total = EvTotalArcLength();
    if (total < gecon::kDegenerateTol) return 0;
    if (len > total) {
        // Whole turns come off; a whole multiple ends at the end point.
        len = std::fmod(len, total);
        // Example: total 10 and len 25 wrap to 5, so t = 0.5. A len of 20 wraps to 0 and is lifted
        // back to 10, so t = 1, the end point.
        if (len == 0.0) len = total;
    }
    t = len / total;
    seg = 1;
    return 1;
}

int CGeCircle::GetDiscStep(double tol, double& step)
{
    // The radius's absolute value goes to the shared conic step; this always succeeds.
    step = conic::TurnDiscStep(std::fabs(m_dRadius), tol);
    return 1;
}

void CGeCircle::DiscreteInArray(double tol, CArray<tagPoint2d, tagPoint2d>* pts, double, bool)
{
    // Written as !(tol <= r), this also rejects a NaN tolerance. It also rejects a tolerance
    // larger than the radius, and nothing is appended then.
    if (!pts || !(tol <= m_dRadius)) return;
    if (tol < conic::kMinDiscTol) tol = conic::kMinDiscTol;
    // With tol <= radius a turn has at least 4 chords.
    const int count = conic::TurnCount(m_dRadius, tol);
    if (count <= 0) return;
    // The step's sign follows the direction, so the points come out in parameter order.
    const double step = m_nDir ? kTwoPi / count : -kTwoPi / count;
    const double cs = std::cos(step), sn = std::sin(step);

    INT_PTR at = pts->GetSize();
    // The points are appended after any the caller already has. An empty array is also given a
    // grow-by of 50.
    if (at == 0) pts->SetSize(count + 1, 50);
    else pts->SetSize(at + count + 1);
    tagPoint2d* out = pts->GetData() + at;
    double dx = m_dRadius, dy = 0.0;
    out[0] = {m_ptCenter[0] + dx, m_ptCenter[1]};
    for (int i = 1; i < count; ++i) {
        // Rotating the previous offset costs no sine or cosine per point.
        const double nx = dx * cs - dy * sn;
        dy = dx * sn + dy * cs;
        dx = nx;
        out[i] = {m_ptCenter[0] + dx, m_ptCenter[1] + dy};
    }
    // The closing point is a copy of the first, not a rotated value, so the loop closes exactly
    // even after rounding has drifted over the rotations.
    out[count] = out[0];
}

void CGeCircle::CalcBox2d()
{
    // The absolute value keeps the box well ordered even for a negative radius.
    const double r = std::fabs(m_dRadius);
    m_box.xmin = m_ptCenter[0] - r;
    m_box.xmax = m_ptCenter[0] + r;
    m_box.ymin = m_ptCenter[1] - r;
    m_box.ymax = m_ptCenter[1] + r;
}

// ---------------------------------------------------------------------------
// Nearest, perpendicular and tangent points

int CGeCircle::GetNearestPoint(double* p, double* out, double& t, unsigned& seg, double& dist)
{
    seg = 1;
    // The projection is left to C2D_PrjPnt with the radius and centre tolerances. If it fails,
    // nothing after it runs and out, dist and t keep their old values.
    if (!C2D_PrjPnt(m_ptCenter, m_dRadius, p, out, kProjectRadiusTol, kProjectCentreTol)) return 0;
    dist = Dist(p, out);
    // t is taken from the direction of p from the centre, not from out.
    const double v[2] = {p[0] - m_ptCenter[0], p[1] - m_ptCenter[1]};
    t = V2D_AngletoX(v) / kTwoPi;
    if (!m_nDir) t = 1.0 - t;
    return 1;
}

int CGeCircle::GetPerpPt(double* p, double* out, double& t, unsigned& seg)
{
    seg = 1;
    double dir[2];
    // Fails when p is within kDegenerateTol of the centre, since no direction can be formed.
    if (!V2D_GenUnit(m_ptCenter, p, gecon::kDegenerateTol, dir)) return 0;
    double hits[4];
    // The line runs through the centre along dir, and its hits come back as x, y pairs in hits.
    const int n = Isect_LineCir(m_ptCenter, dir, m_ptCenter, m_dRadius, gecon::kDegenerateTol, hits);
    if (n <= 0) return 0;
    int pick = 0;
    // On entry out is a hint: of two hits, the one nearer the old out is kept.
    if (n == 2 && Dist(hits + 2, out) < Dist(hits, out)) pick = 1;
    out[0] = hits[2 * pick];
    out[1] = hits[2 * pick + 1];
    // The result comes from IsPointOn, which also fills t for the chosen point.
    return IsPointOn(out, t);
}

int CGeCircle::GetTanPt(double* p, double& t, int& seg, double* out)
{
    double t1[2], t2[2];
    // On entry t is a hint: of the two tangent points from p, the one whose parameter is closer to
    // it is chosen. Example: hint 0.3 with parameters 0.2 and 0.7 picks 0.2.
    if (!C2D_GetTanPt(m_ptCenter, m_dRadius, p, t1, t2)) return 0;
    seg = 1;
    double u1 = 0.0, u2 = 0.0;
    IsPointOn(t1, u1);
    IsPointOn(t2, u2);
    t = std::fabs(u1 - t) <= std::fabs(u2 - t) ? u1 : u2;
    // out is recomputed from the chosen parameter, so it lies exactly on the circle.
    GetPointAt(t, out, 1);
    return 1;
}

// ---------------------------------------------------------------------------
// Editing and conversion

void CGeCircle::Reverse()
{
    geNoteGeometryChange();
    // Any value other than 1 becomes 1. The start point stays where it is; only the sense of
    // travel flips.
    m_nDir = m_nDir == 1 ? 0 : 1;
    CGeCurve::Reverse();
}

CGeCurve* CGeCircle::Offset(double d)
{
    // A positive d moves to the left of travel: inward for dir 1, outward otherwise. Example: r =
    // 5, d = 2 gives 3 for dir 1 and 7 for dir 0. A radius of 1e-6 or less gives null. The caller
    // owns the new circle.
    const double r = m_nDir == 1 ? m_dRadius - d : m_dRadius + d;
    if (r <= kMinRadius) return nullptr;
    return new CGeCircle(m_ptCenter, r, m_nDir);
}

void CGeCircle::Split(double t, CGeCurve** out, int, int)
{
    // A parameter outside [0, 1], or NaN, leaves out untouched.
    if (!(t >= 0.0 && t <= 1.0)) return;
    double p[2], s[2];
    GetPointAt(t, p, 1);
    GetStartPoint(s);
    // A cut at the start leaves nothing to split: no empty or doubled full turns.
    if (Dist(p, s) < gecon::kDegenerateTol) {
        out[0] = out[1] = nullptr;
        return;
    }
    const int ccw = m_nDir == 1 ? 1 : 0;
    // The two arcs run start→p and p→start around the centre in the circle's own sense, so
    // together they cover the turn. An arc that fails to build comes back as null. The caller owns
    // both arcs.
    auto* first = new CGeArc;
    if (!first->CreateCSE(m_ptCenter, s, p, ccw)) {
        delete first;
        first = nullptr;
    }
    auto* second = new CGeArc;
    if (!second->CreateCSE(m_ptCenter, p, s, ccw)) {
        delete second;
        second = nullptr;
    }
    out[0] = first;
    out[1] = second;
}

CGeArc* CGeCircle::ToArc()
{
    auto* arc = new CGeArc;
    // A full sweep from angle 0, signed by direction. Null is returned if the arc will not build.
    if (!arc->CreateCSEAngle(m_ptCenter, m_dRadius, 0.0, m_nDir == 1 ? kTwoPi : -kTwoPi)) {
        delete arc;
        return nullptr;
    }
    return arc;
}

CGeEllipse* CGeCircle::ToEllipse() { return new CGeEllipse(m_ptCenter, m_dRadius, m_dRadius, 0.0, 1); }

CGeBezier* CGeCircle::ToBezier()
{
    const double k = gecon::kCircleBezierKappa;
    const double cx = m_ptCenter[0], cy = m_ptCenter[1], r = m_dRadius;
    // Four cubic quarters share their end points: 1 + 4·3 = 13 control points. Each inner control
    // point sits k·r along the tangent at a quadrant point, and the quarters run counterclockwise
    // from (cx + r, cy).
    double pts[13][2] = {
        {cx + r, cy},         {cx + r, cy + k * r}, {cx + k * r, cy + r}, {cx, cy + r},
        {cx - k * r, cy + r}, {cx - r, cy + k * r}, {cx - r, cy},         {cx - r, cy - k * r},
        {cx - k * r, cy - r}, {cx, cy - r},         {cx + k * r, cy - r}, {cx + r, cy - k * r},
        {cx + r, cy},
    };
    // Reversing the points runs the curve clockwise. Because the first and last points are equal,
    // the start point does not move.
    if (m_nDir == 0) std::reverse(std::begin(pts), std::end(pts));
    auto* bez = new CGeBezier;
    if (!bez->CreateEx(13, pts)) {
        delete bez;
        return nullptr;
    }
    bez->SetClosedFlag(1);
    return bez;
}

// ---------------------------------------------------------------------------
// Transforms

void CGeCircle::Translate(double* offset)
{
    // Translation leaves the radius and direction alone, so only the centre moves here.
    geNoteGeometryChange();
    m_ptCenter[0] += offset[0];
    m_ptCenter[1] += offset[1];
    CGeCurve::Translate(offset);
}

void CGeCircle::Rotate(double* centre, double angle)
{
    geNoteGeometryChange();
    // The centre is rotated in place, since the input and output arrays are the same; the radius
    // is unchanged.
    P2D_Rot(centre, angle, m_ptCenter, m_ptCenter);
    CGeCurve::Rotate(centre, angle);
}

void CGeCircle::Mirror(double* p, double* q)
{
    geNoteGeometryChange();
    // The turning sense is kept: a mirrored circle keeps the sign of its area.
    P2D_Mirr(p, q, m_ptCenter, m_ptCenter);
    CGeCurve::Mirror(p, q);
}

CGeCurve* CGeCircle::Scale(double* centre, double* factors)
{
    geNoteGeometryChange();
    CGeCurve::Scale(centre, factors);
    const double c[2] = {centre[0] + (m_ptCenter[0] - centre[0]) * factors[0],
                         centre[1] + (m_ptCenter[1] - centre[1]) * factors[1]};
    // Equal factors keep a circle: its radius is scaled by |factor| and this circle is returned.
    // Example: (2, 2) with r = 3 gives r = 6. Unequal factors return a new axis-aligned ellipse;
    // (2, 1) gives semi-axes 6 and 3.
    if (std::fabs(factors[0] - factors[1]) < gecon::kDegenerateTol) {
        m_ptCenter[0] = c[0];
        m_ptCenter[1] = c[1];
        m_dRadius = std::fabs(factors[0]) * m_dRadius;
        Discrete(gGetCrvDiscTol());
        return this;
    }
    // Semi-axes are lengths: a negative factor mirrors, it does not make them negative.
    return new CGeEllipse(c, std::fabs(m_dRadius * factors[0]), std::fabs(m_dRadius * factors[1]), 0.0, 1);
}

CGeCurve* CGeCircle::Shear(double* base, double* factors)
{
    geNoteGeometryChange();
    CGeCurve::Shear(base, factors);
    // A shear never keeps a circle. The Bézier copy is sheared, and conic::Keep's choice between
    // it and the shear's result is returned. Null is returned if the conversion fails.
    CGeBezier* bez = ToBezier();
    if (!bez) return nullptr;
    return conic::Keep(bez, bez->Shear(base, factors));
}

CGeCurve* CGeCircle::Transform(double m[3][3], unsigned flags)
{
    geNoteGeometryChange();
    double c[2];
    MAT33_MultPt(m_ptCenter, c, m);
    double r0 = 0.0;
    // The quadrant points t = 0, 0.25, 0.5, 0.75 are mapped, and their distances from the mapped
    // centre are compared with the first. Example: a uniform scale by 2 of r = 1 gives 2 four
    // times, so the shape stays a circle with radius 2. A 2-by-1 scale gives 2 and 1, so it
    // becomes a Bézier.
    for (int i = 0; i < 4; ++i) {
        double p[2];
        GetPointAt(0.25 * i, p, 1);
        MAT33_MultPt(p, p, m);
        const double r = Dist(c, p);
        if (i == 0) {
            r0 = r;
        } else if (std::fabs(r - r0) > kKeepCircleTol) {
            CGeBezier* bez = ToBezier();
            // If the Bézier cannot be built, the circle comes back unchanged.
            if (!bez) return this;
            return conic::Keep(bez, bez->Transform(m, flags));
        }
    }
    m_ptCenter[0] = c[0];
    m_ptCenter[1] = c[1];
    // The direction flag is kept as it is.
    m_dRadius = r0;
    return CGeCurve::Transform(m, flags);
}

// ---------------------------------------------------------------------------
// Drawing, picking and snapping

void CGeCircle::Draw(Direct2DHandler*, int) {}

void CGeCircle::Draw(CDC* dc, int)
{
    // Needs both a device context and the global looker. EnsureDisplay builds the display points
    // when they are missing; with none even then, nothing is drawn.
    CLooker* looker = gGetLooker();
    if (!dc || !looker) return;
    EnsureDisplay(gGetCrvDiscTol());
    if (!HasDisplay()) return;
    conic::DrawTurn(m_pSWPoint.get(), m_nSWPoint, m_dRadius, dc, looker);
}

void CGeCircle::DrawNode(CDC* dc, int, int)
{
    CLooker* looker = gGetLooker();
    if (!dc || !looker) return;
    double s[2];
    GetStartPoint(s);
    // Marks the start point and the centre.
    conic::DrawStartMark(dc, looker, s);
    conic::DrawSquareMark(dc, looker, m_ptCenter);
}

int CGeCircle::Pick(CPickRay& ray, int bCheckType)
{
    // bCheckType applies the ray's type mask. A non-2D ray falls back to the generic curve pick.
    if (bCheckType && (GetType() & ray.m_nTypeMask) == 0) return 0;
    if (!ray.m_b2D) return CGeCurve::Pick(ray, 0);
    // Distance to the outline, not the disc, so a cursor deep inside does not pick. Example: r =
    // 10, cursor 9.5 from the centre, aperture 1 gives d = 0.5, a pick.
    const double d = std::fabs(Dist(ray.m_pt, m_ptCenter) - m_dRadius);
    if (!(d < ray.m_dAperture)) return 0;
    // m_dDist keeps the smallest distance among all shapes tried with the same ray.
    ray.m_dDist = std::min(d, ray.m_dDist);
    return 1;
}

int CGeCircle::GetSnapPos(CSnapAt* snap, CSnapResult& result)
{
    // Each mode bit can add candidates. The return is 1 only when the result has grown.
    if (!curvesnap::CanSnap(snap)) return 0;
    const int before = result.GetSize();
    const int mode = snap->m_nSnapMode;
    const double ap = snap->m_dAperture;
    const CSnapBase& base = *snap->m_pBase;

    if (mode & kSnapCen) {
        bool pushed = false;
        // When the centre passes the axis test it is taken at once; otherwise it needs either
        // IsSnapPoint or the band test below.
        if (curvesnap::PassesAxisTest(snap, m_ptCenter)) {
            result.PushBackCen(curvesnap::At(m_ptCenter));
            pushed = true;
        }
        if (!pushed) {
            bool take = snap->IsSnapPoint(m_ptCenter, 2) != 0;
            if (!take) {
                // The cursor just inside the circle also offers the centre.
                double out[2], t = 0.0, dist = gecon::kNoDistanceBound;
                unsigned seg = 1;
                const double d = Dist(snap->m_ptCursor, m_ptCenter);
                // The band is strictly between r − 2·ap and r − ap from the centre. Example: r =
                // 10, ap = 1 takes a cursor 8.5 away but not one 9.5 away.
                take = GetNearestPoint(snap->m_ptCursor, out, t, seg, dist) && m_dRadius - ap > d &&
                       d > m_dRadius - 2.0 * ap;
            }
            if (take) result.PushBackCen(curvesnap::At(m_ptCenter));
        }
    }
    if (mode & kSnapNear) {
        double out[2], t = 0.0, dist = gecon::kNoDistanceBound;
        unsigned seg = 1;
        // Only a nearest point strictly inside the aperture is offered.
        if (GetNearestPoint(snap->m_ptCursor, out, t, seg, dist) && dist < ap)
            result.PushBackNear(curvesnap::At(out));
    }
    if (mode & kSnapQuad) {
        double q[4][2];
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            // The quadrant points come in parameter order. If none is near the cursor, those
            // passing the axis test are offered instead.
            GetPointAt(0.25 * i, q[i], 1);
            if (snap->IsSnapPoint(q[i], 2)) {
                result.PushBackQuad(curvesnap::At(q[i]));
                any = true;
            }
        }
        if (!any)
            for (const auto& p : q)
                if (curvesnap::PassesAxisTest(snap, p)) result.PushBackQuad(curvesnap::At(p));
    }
    if ((mode & kSnapTan) && base.m_bHasBase) {
        double t1[2], t2[2];
        // Both tangent points from the base point are offered, each one only if it is near the
        // cursor.
        if (C2D_GetTanPt(m_ptCenter, m_dRadius, base.m_ptBase, t1, t2)) {
            if (snap->IsSnapPoint(t1, 2)) result.PushBackTan(curvesnap::At(t1));
            if (snap->IsSnapPoint(t2, 2)) result.PushBackTan(curvesnap::At(t2));
        }
    }
    if ((mode & kSnapPerp) && base.m_bHasBase) {
        double foot[2];
        // The perpendicular foot is the base point projected onto the circle, with the same
        // tolerances as GetNearestPoint.
        if (C2D_PrjPnt(m_ptCenter, m_dRadius, base.m_ptBase, foot, kProjectRadiusTol, kProjectCentreTol) &&
            snap->IsSnapPoint(foot, 2))
            result.PushBackPerp(curvesnap::At(foot));
    }
    return result.GetSize() > before ? 1 : 0;
}
