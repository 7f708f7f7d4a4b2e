/*
 * Models a closed ellipse held as a centre, semi-axes m_dA and m_dB, rotation m_dRot and direction
 * flag m_nDir. The E2D_ helpers do the evaluation: when m_nDir is 0 the parameter is mirrored to 1
 * - t and first derivatives are negated, so callers always see t run from 0 to 1 along the stored
 * direction. Create, Serialize, Reverse and the transforms call geNoteGeometryChange before
 * editing, and Create and loading rebuild the display points through Discrete. Lengths come from
 * an AGM perimeter and adaptive Simpson, which EvParam inverts by bisection. Splitting works on a
 * thirteen-point spline or a discretised polyline, and shape-changing transforms hand over to that
 * spline.
 */
#include "geometry/shapes2d/GeEllipse.h"
#include "geometry/shapes2d/GeometryChange.h"

#include "framework/looker/Direct2DHandler.h"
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
#include "geometry/shapes2d/CurveBiArcFit.h"
#include "geometry/shapes2d/CurveListMerge.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeCombCurve.h"
#include "geometry/shapes2d/GeHit.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeometryConst.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cmath>

// Registers the class for MFC dynamic creation and serialisation with schema 2; VERSIONABLE_SCHEMA
// lets archives of other schema numbers load instead of throwing.
IMPLEMENT_SERIAL(CGeEllipse, CObject, 2 | VERSIONABLE_SCHEMA)

namespace {

using conic::kTwoPi;
constexpr double kPi = std::numbers::pi;

// Type code of a spline, compared with GetType in AsBezier; the ellipse itself reports 0x10.
constexpr int kBezierType = 0x20;
// Rotations this close to 0 or 2 pi count as axis-parallel for Scale.
constexpr double kAxisParallelTol = 1e-6;
// EvParam: lengths this close to 0 or the total give the ends; the bisection
// stops when its bracket is this narrow and the length this close, or after
// the round limit.
constexpr double kParamEndTol = 1e-6;
constexpr double kParamBracket = 0.003;
constexpr double kParamLengthTol = 0.01;
// Each round halves the bracket, so after 9 rounds it is 1/512 wide, under kParamBracket; the
// remaining rounds only serve the length test.
constexpr int kParamRounds = 33;
// Perpendicular foot: Newton convergence distance and round limit.
constexpr double kPerpEps = 0.002;
// A Newton step shorter than this in parameter also ends the perpendicular search.
constexpr double kPerpStepTol = 0.01;
// Partial arc lengths: adaptive Simpson to this fraction of the ellipse's size,
// starting from this many panels per unit of parameter.
constexpr double kArcRelTol = 1e-11;
// A full turn from 0 to 1 starts from 16 panels; each panel may halve up to kArcMaxDepth times.
constexpr int kArcPanels = 16;
constexpr int kArcMaxDepth = 40;
// ToBezier(t0, t1) and ToPolyline(t0, t1): parameters this close to the ends snap.
constexpr double kPartEndTol = 0.0001;

// Euclidean distance between two 2-D points.
double Dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Perimeter of the ellipse with semi-axes a and b from the arithmetic-geometric
// mean: P = 2 pi (a^2 - sum 2^(n-1) c_n^2) / AGM(a, b), c_0^2 = a^2 - b^2.
double Perimeter(double a, double b)
{
    a = std::fabs(a);
    b = std::fabs(b);
    // With a as the major semi-axis, the stop test below is relative to the larger size.
    if (a < b) std::swap(a, b);
    // Zero and NaN both fail this test, so either gives a perimeter of 0.
    if (!(a > 0.0)) return 0.0;
    if (!(b > 0.0)) return 4.0 * a;  // the flat ellipse: twice across and back
    // The sum starts with the c_0 term at weight 2^-1; each round doubles the weight before adding
    // the next c_n^2.
    double an = a, bn = b, weight = 0.5, sum = 0.5 * (a * a - b * b);
    for (int i = 0; i < 64; ++i) {
        const double cn = 0.5 * (an - bn);
        const double next = 0.5 * (an + bn);
        bn = std::sqrt(an * bn);
        an = next;
        weight *= 2.0;
        sum += weight * cn * cn;
        // AGM converges quadratically, so few rounds run; for a circle a = b = 1 the first cn is
        // 0, the sum stays 0 and the result is 2 pi * 1 / 1.
        if (!(std::fabs(cn) > 1e-17 * a)) break;
    }
    return kTwoPi * (a * a - sum) / an;
}

}  // namespace

// Only the closed flag is set; the geometry comes from Create or Serialize.
CGeEllipse::CGeEllipse() { m_bClosed = 1; }

CGeEllipse::CGeEllipse(const double* c, double a, double b, double rot, int dir) { Create(c, a, b, rot, dir); }

CGeEllipse::~CGeEllipse() = default;

// Semi-axes and rotation are stored as given, then the display points are rebuilt at the global
// curve tolerance.
void CGeEllipse::Create(const double* c, double a, double b, double rot, int dir)
{
    geNoteGeometryChange();
    m_ptCenter[0] = c[0];
    m_ptCenter[1] = c[1];
    m_dA = a;
    m_dB = b;
    m_dRot = rot;
    m_nDir = dir;
    m_bClosed = 1;
    Discrete(gGetCrvDiscTol());
}

void CGeEllipse::Create(CGeEllipse* other)
{
    geNoteGeometryChange();
    // A null source leaves the geometry as it was.
    if (other) Create(other->m_ptCenter, other->m_dA, other->m_dB, other->m_dRot, other->m_nDir);
}

int CGeEllipse::GetType() const { return 0x10; }

// The base class goes first, then six fields in a fixed order that loading must read back in the
// same order.
void CGeEllipse::Serialize(CArchive& ar)
{
    geNoteGeometryChange();
    CGeCurve::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptCenter[0] << m_ptCenter[1] << m_dA << m_dB << m_dRot << m_nDir;
        return;
    }
    ar >> m_ptCenter[0] >> m_ptCenter[1] >> m_dA >> m_dB >> m_dRot >> m_nDir;
    // An ellipse no drawing can hold is damage, not geometry.
    if (!gecon::IsCoordinateInRange(m_ptCenter[0]) || !gecon::IsCoordinateInRange(m_ptCenter[1]) ||
        !gecon::IsCoordinateInRange(m_dA) || !gecon::IsCoordinateInRange(m_dB) || !std::isfinite(m_dRot))
        AfxThrowArchiveException(CArchiveException::genericException);
    // The display points are rebuilt only after the loaded values pass the range checks.
    Discrete(gGetCrvDiscTol());
}

// The caller owns the new object; it keeps this ellipse's handle, and its constructor discretises
// it.
CGeCurve* CGeEllipse::Copy()
{
    auto* copy = new CGeEllipse(m_ptCenter, m_dA, m_dB, m_dRot, m_nDir);
    copy->m_nHandle = m_nHandle;
    return copy;
}

// ---------------------------------------------------------------------------
// Evaluation

void CGeEllipse::GetStartPoint(double* p) { E2D_EvPos(m_ptCenter, m_dA, m_dB, m_dRot, 0.0, p); }

// The curve is closed, so it ends where it starts.
void CGeEllipse::GetEndPoint(double* p) { GetStartPoint(p); }

void CGeEllipse::GetPointAt(double t, double* p, unsigned seg) { EvPos(t, p, seg); }

// With m_nDir 0, t = 0.25 is evaluated at 0.75 of the stored ellipse. The segment index is
// ignored.
void CGeEllipse::EvPos(double t, double* p, unsigned)
{
    E2D_EvPos(m_ptCenter, m_dA, m_dB, m_dRot, m_nDir == 0 ? 1.0 - t : t, p);
}

void CGeEllipse::Ev1Der(double t, double* p, double* d1, unsigned)
{
    E2D_Ev1Der(m_ptCenter, m_dA, m_dB, m_dRot, m_nDir == 0 ? 1.0 - t : t, p, d1);
    // The derivative of f(1 - t) is -f'(1 - t), so the tangent flips for the reversed direction.
    if (m_nDir == 0) {
        d1[0] = -d1[0];
        d1[1] = -d1[1];
    }
}

void CGeEllipse::Ev2Der(double t, double* p, double* d1, double* d2, unsigned)
{
    E2D_Ev2Der(m_ptCenter, m_dA, m_dB, m_dRot, m_nDir == 0 ? 1.0 - t : t, p, d1, d2);
    // Only the first derivative flips: the second derivative picks up two sign changes, which
    // cancel.
    if (m_nDir == 0) {
        d1[0] = -d1[0];
        d1[1] = -d1[1];
    }
}

void CGeEllipse::GetTanVecAt(double t, double* v, unsigned seg)
{
    double p[2];
    Ev1Der(t, p, v, seg);
}

int CGeEllipse::GetGCPoint(unsigned char kind, double* p, unsigned)
{
    // Only kind 4 is answered, with the centre; any other kind returns 0 and leaves p untouched.
    if (kind != 4) return 0;
    GetCenter(p);
    return 1;
}

int CGeEllipse::IsClosed(double) { return 1; }

// The area is signed by direction: a = 2 and b = 1 give 2 pi, or -2 pi when m_nDir is 0.
double CGeEllipse::EvArea()
{
    const double area = kPi * m_dA * m_dB;
    return m_nDir == 0 ? -area : area;
}

// ---------------------------------------------------------------------------
// Lengths

double CGeEllipse::EvArcLength(double t0, double t1, unsigned)
{
    // An empty or backwards range, or a NaN bound, has length 0.
    if (!(t1 > t0)) return 0.0;
    // An absolute tolerance scaled to the ellipse's size, so large and small ellipses get the same
    // relative accuracy.
    const double eps = kArcRelTol * (std::fabs(m_dA) + std::fabs(m_dB));
    // Speed along the parameter: the length of the tangent vector.
    auto speed = [this](double t) {
        double p[2], d[2];
        Ev1Der(t, p, d, 1);
        return std::hypot(d[0], d[1]);
    };
    // Adaptive Simpson; a NaN estimate ends the refinement like a converged one.
    auto simpson = [&](auto&& self, double a, double b, double fa, double fm, double fb, double whole, double tol,
                       int depth) -> double {
        const double m = 0.5 * (a + b);
        const double lm = 0.5 * (a + m), rm = 0.5 * (m + b);
        const double flm = speed(lm), frm = speed(rm);
        const double left = (m - a) / 6.0 * (fa + 4.0 * flm + fm);
        const double right = (b - m) / 6.0 * (fm + 4.0 * frm + fb);
        const double diff = left + right - whole;
        // The diff / 15 term is the Richardson correction of the two half-panel estimates.
        if (depth <= 0 || !(std::fabs(diff) > 15.0 * tol)) return left + right + diff / 15.0;
        return self(self, a, m, fa, flm, fm, left, 0.5 * tol, depth - 1) +
               self(self, m, b, fm, frm, fb, right, 0.5 * tol, depth - 1);
    };
    // For 0 to 1 this gives 16 panels of width 1/16; the clamp keeps at least 1 and at most 65536.
    // The tolerance is shared out as eps / panels.
    const int panels = std::clamp(static_cast<int>(std::ceil((t1 - t0) * kArcPanels)), 1, 1 << 16);
    const double h = (t1 - t0) / panels;
    double sum = 0.0, fa = speed(t0);
    for (int i = 0; i < panels; ++i) {
        // The last panel ends exactly at t1, so rounding in t0 + i * h cannot leave a sliver out.
        const double a = t0 + i * h, b = i + 1 == panels ? t1 : a + h;
        const double fm = speed(0.5 * (a + b)), fb = speed(b);
        const double whole = (b - a) / 6.0 * (fa + 4.0 * fm + fb);
        sum += simpson(simpson, a, b, fa, fm, fb, whole, eps / panels, kArcMaxDepth);
        // The right-end speed is reused as the next panel's left end, saving one evaluation per
        // panel.
        fa = fb;
    }
    return sum;
}

double CGeEllipse::EvTotalArcLength() { return Perimeter(m_dA, m_dB); }

int CGeEllipse::EvParam(double len, double& t, unsigned& seg, double total)
{
    seg = 1;
    // A total of 0 means none was passed, so it is computed here.
    if (total == 0.0) total = EvTotalArcLength();
    if (!(total > 0.0)) {
        t = 0.0;  // a degenerate ellipse has no length to walk
        return 1;
    }
    // Lengths past the total wrap round: with total 10, len 25 becomes 5, and len 20 wraps to 0
    // and is taken as 10, giving t = 1.
    if (len > total) {
        len = std::fmod(len, total);
        if (len == 0.0) len = total;
    }
    // Negative lengths land here too and give the start.
    if (len < kParamEndTol) {
        t = 0.0;
        return 1;
    }
    if (std::fabs(total - len) < kParamEndTol) {
        t = 1.0;
        return 1;
    }
    double lo = 0.0, hi = 1.0;
    // The first guess is proportional to length; after that each round halves the bracket [lo, hi]
    // that holds the answer.
    t = len / total;
    for (int round = 0; round < kParamRounds; ++round) {
        const double g = EvArcLength(0.0, t, 1);
        // Stopping needs both a narrow bracket and a close length; otherwise the round limit ends
        // the search. The result is 1 in every case.
        if (hi - lo < kParamBracket && std::fabs(g - len) < kParamLengthTol) break;
        if (len > g)
            lo = t;
        else
            hi = t;
        t = 0.5 * (lo + hi);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Discretisation

int CGeEllipse::GetDiscStep(double tol, double& step)
{
    // The step depends only on the larger semi-axis and the tolerance.
    step = conic::TurnDiscStep(std::max(m_dA, m_dB), tol);
    return 1;
}

void CGeEllipse::DiscreteInArray(double tol, CArray<tagPoint2d, tagPoint2d>* pts, double, bool)
{
    if (!pts) return;
    // Tolerances below the floor are raised to it, which bounds the point count.
    if (tol < conic::kMinDiscTol) tol = conic::kMinDiscTol;
    // No points for a tolerance above twice the larger semi-axis or a degenerate ellipse.
    const int count = conic::TurnCount(std::max(m_dA, m_dB), tol);
    if (count < 1) return;
    // A negative angle step walks the ellipse the other way for m_nDir 0.
    const double step = m_nDir == 0 ? -kTwoPi / count : kTwoPi / count;
    const double cr = std::cos(m_dRot), sr = std::sin(m_dRot);

    // Points are appended after any already in the array; an empty array grows by 50 on later
    // additions.
    const INT_PTR at = pts->GetSize();
    if (at == 0)
        pts->SetSize(count + 1, 50);
    else
        pts->SetSize(at + count + 1);
    tagPoint2d* out = pts->GetData() + at;
    // count + 1 points are written: count 8 gives 9 points a quarter pi apart, the last equal to
    // the first.
    for (int i = 0; i <= count; ++i) {
        const double th = i == count ? 0.0 : i * step;  // the last point closes exactly
        const double x = m_dA * std::cos(th), y = m_dB * std::sin(th);
        // Each local point (a cos th, b sin th) is rotated by m_dRot about the centre.
        out[i] = {m_ptCenter[0] + cr * x - sr * y, m_ptCenter[1] + sr * x + cr * y};
    }
}

// ---------------------------------------------------------------------------
// Nearest, tangent and perpendicular points

int CGeEllipse::GetNearestPoint(double* p, double* out, double& t, unsigned& seg, double& dist)
{
    seg = 1;
    // The helper returns the parameter in the stored direction, so it is mirrored for m_nDir 0.
    if (E2D_GetNearestPt(m_dA, m_dB, m_ptCenter, m_dRot, p, out, t, dist) != 1) return 0;
    if (m_nDir == 0) t = 1.0 - t;
    return 1;
}

int CGeEllipse::GetTanPt(double* p, double& t, int& seg, double* out)
{
    seg = 1;
    if (!SearchTanPt(p, t, 1, out)) return 0;
    // Settle the point exactly on the ellipse along the tangent line.
    double hits[4];
    int count = 0;
    // The line from p through the found point is cut with the ellipse; the first hit replaces the
    // point only when there are 1 or 2 hits, otherwise the search result stands.
    if (Isect_LineEllEx(p, out, m_ptCenter, m_dA, m_dB, m_dRot, gecon::kDegenerateTol, hits, &count) &&
        (count == 1 || count == 2)) {
        out[0] = hits[0];
        out[1] = hits[1];
        double u = 0.0;
        if (E2D_GetParamEx(m_ptCenter, m_dA, m_dB, m_dRot, out, u)) t = m_nDir == 0 ? 1.0 - u : u;
    }
    // This succeeds even when the refinement above does not.
    return 1;
}

int CGeEllipse::GetPerpPt(double* p, double* out, double& t, unsigned& seg)
{
    seg = 1;
    double d[2];
    // A Newton search for the foot of the perpendicular, starting from the caller's t.
    for (int round = 0; round < gecon::kNewtonMaxRounds; ++round) {
        Ev1Der(t, out, d, 1);
        const double e[2] = {p[0] - out[0], p[1] - out[1]};
        if (std::hypot(e[0], e[1]) < kPerpEps) return 1;
        const double len = std::hypot(d[0], d[1]);
        if (len < gecon::kDegenerateTol) return 0;
        // The error projected on the unit tangent; 0 means the error is perpendicular to the
        // curve.
        const double c = (d[0] * e[0] + d[1] * e[1]) / len;
        if (std::fabs(c) < kPerpEps) return 1;
        // A distance c along the tangent is c / len in parameter, because len is the speed.
        double s = t + c / len;
        // The curve is closed, so steps that leave [0, 1] wrap round.
        if (s < 0.0)
            s += 1.0;
        else if (s > 1.0)
            s -= 1.0;
        if (std::fabs(s - t) < kPerpStepTol) return 1;
        t = s;
    }
    // A degenerate tangent or running out of rounds gives 0; out holds the last point evaluated.
    return 0;
}

// ---------------------------------------------------------------------------
// Editing

void CGeEllipse::Reverse()
{
    geNoteGeometryChange();
    // Only the direction flag changes; centre, axes and rotation stay, and the base class then
    // reverses its own data.
    m_nDir = m_nDir == 1 ? 0 : 1;
    CGeCurve::Reverse();
}

CGeCurve* CGeEllipse::Offset(double) { return nullptr; }

// Four cubic quarter-spans sharing ends, 13 points, built axis-parallel about the centre from the
// +a end and then rotated by m_dRot. The caller owns the result, and failure gives null.
CGeBezier* CGeEllipse::ToBezier()
{
    const double k = gecon::kEllipseBezierKappa;
    const double cx = m_ptCenter[0], cy = m_ptCenter[1], a = m_dA, b = m_dB;
    const double ka = k * a, kb = k * b;
    double pts[13][2] = {
        {cx + a, cy},      {cx + a, cy + kb}, {cx + ka, cy + b}, {cx, cy + b},      {cx - ka, cy + b},
        {cx - a, cy + kb}, {cx - a, cy},      {cx - a, cy - kb}, {cx - ka, cy - b}, {cx, cy - b},
        {cx + ka, cy - b}, {cx + a, cy - kb}, {cx + a, cy},
    };
    // Reversing runs the spline the other way; first and last points are equal, so it still starts
    // at the +a end.
    if (m_nDir == 0) std::reverse(std::begin(pts), std::end(pts));
    P2D_Rot(m_ptCenter, std::cos(m_dRot), std::sin(m_dRot), 13, &pts[0][0]);
    auto* bez = new CGeBezier;
    if (!bez->CreateEx(13, pts)) {
        delete bez;
        return nullptr;
    }
    bez->SetClosedFlag(1);
    return bez;
}

void CGeEllipse::Split(double t, CGeCurve** out, int, int)
{
    // A t outside [0, 1] or NaN leaves out untouched.
    if (!(t >= 0.0 && t <= 1.0)) return;
    double p[2];
    GetPointAt(t, p, 1);
    CGeBezier* bez = ToBezier();
    if (!bez) return;
    // Spline and ellipse parameters differ, so the split point is found as the spline's nearest
    // point to the ellipse point at t.
    double near[2], u = 0.0, dist = gecon::kNoDistanceBound;
    unsigned seg = 1;
    if (bez->GetNearestPoint(p, near, u, seg, dist)) bez->Split(u, out, static_cast<int>(seg), 1);
    delete bez;
}

void CGeEllipse::SplitEx(double t, CGeCurve** out, int, int)
{
    if (!(t >= 0.0 && t <= 1.0)) return;
    double p[2];
    GetPointAt(t, p, 1);
    CArray<tagPoint2d, tagPoint2d> pts;
    DiscreteInArray(gGetCrvDiscTol(), &pts, gecon::kThinAngle170, true);
    CGePolyline poly;
    if (!poly.Create(&pts)) return;
    double near[2], u = 0.0, dist = gecon::kNoDistanceBound;
    unsigned seg = 1;
    if (!poly.GetNearestPoint(p, near, u, seg, dist)) return;
    // The outputs are cleared only once the polyline and its nearest point are found.
    out[0] = out[1] = nullptr;
    poly.Split(u, out, static_cast<int>(seg), 1);
}

namespace {

// A piece of a spline split, as a spline; anything else is deleted.
CGeBezier* AsBezier(CGeCurve* c)
{
    // Takes ownership: a spline is handed back, anything else is deleted.
    if (c && c->GetType() == kBezierType) return static_cast<CGeBezier*>(c);
    delete c;
    return nullptr;
}

}  // namespace

CGeBezier* CGeEllipse::ToBezier(double t0, double t1, CGeBezier*& rest)
{
    rest = nullptr;
    CGeCurve* parts[2] = {nullptr, nullptr};
    // A part starting at 0 is the first piece of one split at t1, and the rest is the second.
    if (std::fabs(t0) < kPartEndTol) {
        Split(t1, parts, 1, 1);
        rest = AsBezier(parts[1]);
        return AsBezier(parts[0]);
    }
    // A part ending at 1 is the second piece of one split at t0.
    if (std::fabs(t1 - 1.0) < kPartEndTol) {
        Split(t0, parts, 1, 1);
        rest = AsBezier(parts[0]);
        return AsBezier(parts[1]);
    }
    Split(t0, parts, 1, 1);
    CGeBezier* head = AsBezier(parts[0]);
    CGeBezier* tail = AsBezier(parts[1]);
    if (!tail) {
        delete head;
        return nullptr;
    }
    double p[2], near[2], u = 0.0, dist = gecon::kNoDistanceBound;
    unsigned seg = 1;
    GetPointAt(t1, p, 1);
    CGeCurve* pieces[2] = {nullptr, nullptr};
    // The tail is split again at the spline parameter nearest the ellipse point at t1; its first
    // piece is the part from t0 to t1.
    if (tail->GetNearestPoint(p, near, u, seg, dist)) tail->Split(u, pieces, static_cast<int>(seg), 1);
    delete tail;
    CGeBezier* middle = AsBezier(pieces[0]);
    // The rest runs from t1 round through the start to t0.
    CTypedPtrList<CObList, CGeCurve*> list;
    // The piece after t1 goes first and the head after it, so the merged rest runs on through the
    // start point without a gap.
    if (pieces[1]) list.AddTail(pieces[1]);
    if (head) list.AddTail(head);
    rest = geMergeBezier(&list);
    DeleteOwnedList(list);
    return middle;
}

// Same three cases as the spline version, but through SplitEx and geMergeLine, so the pieces are
// polylines.
CGeCurve* CGeEllipse::ToPolyline(double t0, double t1, CGeCurve*& rest)
{
    rest = nullptr;
    CGeCurve* parts[2] = {nullptr, nullptr};
    if (std::fabs(t0) < kPartEndTol) {
        SplitEx(t1, parts, 1, 1);
        rest = parts[1];
        return parts[0];
    }
    if (std::fabs(t1 - 1.0) < kPartEndTol) {
        SplitEx(t0, parts, 1, 1);
        rest = parts[0];
        return parts[1];
    }
    SplitEx(t0, parts, 1, 1);
    CGeCurve* head = parts[0];
    CGeCurve* tail = parts[1];
    if (!tail) {
        delete head;
        return nullptr;
    }
    double p[2], near[2], u = 0.0, dist = gecon::kNoDistanceBound;
    unsigned seg = 1;
    GetPointAt(t1, p, 1);
    CGeCurve* pieces[2] = {nullptr, nullptr};
    if (tail->GetNearestPoint(p, near, u, seg, dist)) tail->Split(u, pieces, static_cast<int>(seg), 1);
    delete tail;
    CTypedPtrList<CObList, CGeCurve*> list;
    if (pieces[1]) list.AddTail(pieces[1]);
    if (head) list.AddTail(head);
    rest = geMergeLine(&list);
    DeleteOwnedList(list);
    return pieces[0];
}

void CGeEllipse::BiArcAppx(double tol, CTypedPtrList<CObList, CGeCurve*>* out)
{
    // A null output list is ignored.
    if (!out) return;
    gebiarc::FitDiscretised(*this, tol, out);
}

// ---------------------------------------------------------------------------
// Transforms

void CGeEllipse::Translate(double* offset)
{
    geNoteGeometryChange();
    m_ptCenter[0] += offset[0];
    // Only the centre moves; axes and rotation are unchanged.
    m_ptCenter[1] += offset[1];
    CGeCurve::Translate(offset);
}

void CGeEllipse::Rotate(double* centre, double angle)
{
    geNoteGeometryChange();
    double s[2];
    GetStartPoint(s);
    // The rotation is read again from the rotated +a end relative to the rotated centre; the
    // semi-axes keep their lengths.
    P2D_Rot(centre, angle, s, s);
    P2D_Rot(centre, angle, m_ptCenter, m_ptCenter);
    const double v[2] = {s[0] - m_ptCenter[0], s[1] - m_ptCenter[1]};
    m_dRot = V2D_AngletoX(v);
    CGeCurve::Rotate(centre, angle);
}

void CGeEllipse::Mirror(double* p, double* q)
{
    geNoteGeometryChange();
    double s[2];
    GetStartPoint(s);
    P2D_Mirr(p, q, s, s);
    P2D_Mirr(p, q, m_ptCenter, m_ptCenter);
    const double v[2] = {s[0] - m_ptCenter[0], s[1] - m_ptCenter[1]};
    // The +a end fixes the new rotation, and the b axis lands on the other side, which the
    // direction flip below makes up for.
    m_dRot = V2D_AngletoX(v);
    m_nDir = m_nDir == 1 ? 0 : 1;  // a mirror image runs the other way round
    CGeCurve::Mirror(p, q);
}

CGeCurve* CGeEllipse::Scale(double* centre, double* factors)
{
    geNoteGeometryChange();
    // Unequal scaling of a tilted ellipse is not done on the fields; rotations near 0 or 2 pi
    // count as axis-parallel, and any other rotation goes through the spline, whose scaled result
    // passes through conic::Keep.
    if (!(std::fabs(m_dRot) < kAxisParallelTol || std::fabs(m_dRot - kTwoPi) < kAxisParallelTol)) {
        CGeBezier* bez = ToBezier();
        if (!bez) return nullptr;
        return conic::Keep(bez, bez->Scale(centre, factors));
    }
    double s[2], q[2];
    GetStartPoint(s);
    // The point a quarter of the parameter on, whose distance from the centre becomes the new b.
    GetPointAt(0.25, q, 1);
    auto scale = [&](double* p) {
        p[0] = centre[0] + (p[0] - centre[0]) * factors[0];
        p[1] = centre[1] + (p[1] - centre[1]) * factors[1];
    };
    scale(s);
    scale(q);
    scale(m_ptCenter);
    const double v[2] = {s[0] - m_ptCenter[0], s[1] - m_ptCenter[1]};
    m_dRot = V2D_AngletoX(v);
    // With centre at the origin, a = 2 and factors (3, 1) about the origin, the start (2, 0) maps
    // to (6, 0), so a becomes 6.
    m_dA = Dist(m_ptCenter, s);
    m_dB = Dist(m_ptCenter, q);
    // A scale with one negative factor is a mirror: the image runs the other way round.
    if (factors[0] * factors[1] < 0.0) m_nDir = m_nDir == 1 ? 0 : 1;
    CGeCurve::Scale(centre, factors);
    return this;
}

CGeCurve* CGeEllipse::Shear(double* base, double* factors)
{
    geNoteGeometryChange();
    // Shear is always done through the spline.
    CGeBezier* bez = ToBezier();
    if (!bez) return nullptr;
    return conic::Keep(bez, bez->Shear(base, factors));
}

CGeCurve* CGeEllipse::Transform(double m[3][3], unsigned flags)
{
    geNoteGeometryChange();
    // These matrices keep an ellipse an ellipse, so the fields are rebuilt from the images of the
    // start point, the quarter point and the centre.
    if (MAT33_IsTrans(m) || MAT33_IsRotate(m) || MAT33_IsEqScale(m)) {
        double s[2], q[2];
        GetStartPoint(s);
        GetPointAt(0.25, q, 1);
        MAT33_MultPt(s, s, m);
        MAT33_MultPt(q, q, m);
        MAT33_MultPt(m_ptCenter, m_ptCenter, m);
        const double v[2] = {s[0] - m_ptCenter[0], s[1] - m_ptCenter[1]};
        m_dRot = V2D_AngletoX(v);
        m_dA = Dist(m_ptCenter, s);
        m_dB = Dist(m_ptCenter, q);
        return CGeCurve::Transform(m, flags);
    }
    CGeBezier* bez = ToBezier();
    // If no spline can be built the ellipse is returned as it stands.
    if (!bez) return this;
    return conic::Keep(bez, bez->Transform(m, flags));
}

// ---------------------------------------------------------------------------
// Drawing, picking and snapping

void CGeEllipse::Draw(Direct2DHandler* handler, int)
{
    CLooker* looker = gGetLooker();
    if (!handler || !looker) return;
    double c[2];
    looker->WorldtoScreen2D(m_ptCenter, c);
    int ra = 0, rb = 0;
    // Radii are converted to whole screen units.
    looker->WorldtoScreen(m_dA, ra);
    looker->WorldtoScreen(m_dB, rb);
    D2DRenderTarget* target = handler->GetRenderTarget();
    if (!target) return;
    D2DEllipse e;
    e.point.x = static_cast<float>(c[0]);
    e.point.y = static_cast<float>(c[1]);
    e.radiusX = static_cast<float>(ra);
    e.radiusY = static_cast<float>(rb);
    // The target draws axis-parallel ellipses, so the rotation goes on its
    // transform, about the centre and ahead of whatever transform it has. The
    // angle is taken from the screen image of the a axis direction so the
    // view's flipped y axis turns it the right way.
    const double axis[2] = {m_ptCenter[0] + std::cos(m_dRot), m_ptCenter[1] + std::sin(m_dRot)};
    double s[2];
    looker->WorldtoScreen2D(axis, s);
    const double dx = s[0] - c[0], dy = s[1] - c[1];
    const double screenRot = (dx == 0.0 && dy == 0.0) ? 0.0 : std::atan2(dy, dx);
    D2DMatrix3x2 previous;
    target->GetTransform(&previous);
    // The rotation helper takes degrees.
    const float degrees = static_cast<float>(screenRot * 180.0 / kPi);
    target->SetTransform(D2DMatrix3x2::Rotation(degrees, e.point) * previous);
    handler->DrawEllipse(e, 1.0f, nullptr);
    // The earlier transform is restored so the rotation does not carry into later drawing.
    target->SetTransform(previous);
}

void CGeEllipse::Draw(CDC* dc, int)
{
    CLooker* looker = gGetLooker();
    if (!dc || !looker) return;
    // Cached display points are built here if missing; without them nothing is drawn.
    EnsureDisplay(gGetCrvDiscTol());
    if (!HasDisplay()) return;
    conic::DrawTurn(m_pSWPoint.get(), m_nSWPoint, std::max(m_dA, m_dB), dc, looker);
}

void CGeEllipse::DrawNode(CDC* dc, int, int)
{
    CLooker* looker = gGetLooker();
    if (!dc || !looker) return;
    double s[2], q[2];
    GetStartPoint(s);
    GetPointAt(0.25, q, 1);
    // The start gets its own mark; the centre and the quarter point get square marks.
    conic::DrawStartMark(dc, looker, s);
    conic::DrawSquareMark(dc, looker, m_ptCenter);
    conic::DrawSquareMark(dc, looker, q);
}

int CGeEllipse::Pick(CPickRay& ray, int bCheckType)
{
    if (bCheckType && (GetType() & ray.m_nTypeMask) == 0) return 0;
    // The type filter is done here, so the base is called with checking off.
    return CGeCurve::Pick(ray, 0);
}

int CGeEllipse::GetSnapPos(CSnapAt* snap, CSnapResult& result)
{
    if (!curvesnap::CanSnap(snap)) return 0;
    const int before = result.GetSize();
    const int mode = snap->m_nSnapMode;
    const CSnapBase& base = *snap->m_pBase;
    // A point is offered when it is within snap range or passes the axis test.
    auto offered = [snap](const double* p) { return snap->IsSnapPoint(p, 2) || curvesnap::PassesAxisTest(snap, p); };

    if ((mode & kSnapCen) && offered(m_ptCenter)) result.PushBackCen(curvesnap::At(m_ptCenter));
    if (mode & kSnapNear) {
        double out[2], t = 0.0, dist = gecon::kNoDistanceBound;
        unsigned seg = 1;
        // A nearest point is offered only inside the aperture.
        if (GetNearestPoint(snap->m_ptCursor, out, t, seg, dist) && dist < snap->m_dAperture)
            result.PushBackNear(curvesnap::At(out));
    }
    if (mode & kSnapQuad) {
        // Axis ends in the order +a, +b, -a, -b.
        const double ca = std::cos(m_dRot), sa = std::sin(m_dRot);
        // The a axis runs along (cos, sin) of the rotation and the b axis along the perpendicular
        // (-sin, cos).
        const double ax[2] = {m_dA * ca, m_dA * sa}, bx[2] = {-m_dB * sa, m_dB * ca};
        const double ends[4][2] = {{m_ptCenter[0] + ax[0], m_ptCenter[1] + ax[1]},
                                   {m_ptCenter[0] + bx[0], m_ptCenter[1] + bx[1]},
                                   {m_ptCenter[0] - ax[0], m_ptCenter[1] - ax[1]},
                                   {m_ptCenter[0] - bx[0], m_ptCenter[1] - bx[1]}};
        for (const auto& p : ends)
            if (offered(p)) result.PushBackQuad(curvesnap::At(p));
    }
    if ((mode & kSnapTan) && base.m_bHasBase) {
        double out[2], t = 0.0, dist = gecon::kNoDistanceBound;
        unsigned seg = 1;
        // The nearest-point parameter to the cursor is passed to GetTanPt as its t.
        if (GetNearestPoint(snap->m_ptCursor, out, t, seg, dist)) {
            double bp[2] = {base.m_ptBase[0], base.m_ptBase[1]};
            int tseg = 1;
            if (GetTanPt(bp, t, tseg, out) && snap->IsSnapPoint(out, 2)) result.PushBackTan(curvesnap::At(out));
        }
    }
    if ((mode & kSnapPerp) && base.m_bHasBase) {
        double bp[2] = {base.m_ptBase[0], base.m_ptBase[1]};
        double out[2], t = 0.0, dist = gecon::kNoDistanceBound;
        unsigned seg = 1;
        // The nearest point to the base point is taken as the perpendicular foot.
        if (GetNearestPoint(bp, out, t, seg, dist) == 1 && snap->IsSnapPoint(out, 2))
            result.PushBackPerp(curvesnap::At(out));
    }
    // The result is 1 only when this call added at least one snap.
    return result.GetSize() > before ? 1 : 0;
}
