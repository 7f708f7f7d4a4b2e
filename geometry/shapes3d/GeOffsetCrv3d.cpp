/*
 * Offsets a base 3D curve that it owns: each base point moves by m_dDistance along the unit cross
 * product of m_dDirection and the base's tangent there, and stays put where that tangent is
 * parallel to the direction. Point evaluation asks the base for a point and tangent and hands both
 * to Shift; Ev2Der also corrects the first derivative for the turning offset vector. Discrete
 * re-evaluates the base's display points as offset points and splits intervals until chord and
 * angle tolerances hold. Transforms move the base, turn m_dDirection as a free vector and negate
 * the distance where the offset side would flip; loading rejects an offset whose display box could
 * not be stored.
 */
#include "geometry/shapes3d/GeOffsetCrv3d.h"

#include "framework/looker/QVGlobal.h"
#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Line2D.h"
#include "framework/numerak/Point2D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/shapes3d/PointOps.h"
#include "geometry/shapes3d/Shapes3dConst.h"
#include "platform/core/Archive.h"
#include "platform/core/OwnedListArchive.h"
#include "geometry/shapes2d/GeometryConst.h"

#include <cmath>
#include <vector>

IMPLEMENT_SERIAL(CGeOffsetCrv3d, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Below this the base's tangent counts as parallel to the direction.
constexpr double kParallelTol = 1e-6;
// Angle tolerance of the refinement's midpoint angle; angles up to kFlatAngle count as
// a straight continuation.
constexpr double kAngleTol = 1e-6;
constexpr double kFlatAngle = 0.001;
constexpr double kPi = 3.141592653589793;
// The refinement stops splitting an interval narrower than this in parameter, and
// adds no points beyond the budget.
constexpr double kMinParamGap = 1e-9;
// 1 << 16 is 65536 points; the count includes right ends still pending, so splitting stops there
// and only seeds and already pending points are added after that.
constexpr int kPointBudget = 1 << 16;

// One point of the offset display with the base parameter it was evaluated at, so a midpoint can
// be taken in parameter rather than in space.
struct Sample {
    double p[3];
    double t;
};

}  // namespace

CGeOffsetCrv3d::CGeOffsetCrv3d() = default;

// The offset takes ownership of base, which the destructor deletes; m_dDirection is copied only
// when direction is not null.
CGeOffsetCrv3d::CGeOffsetCrv3d(CGeCurve3d* base, double distance, double* direction)
    : m_pBase(base), m_dDistance(distance)
{
    if (direction) P3D_Copy(direction, m_dDirection);
}

CGeOffsetCrv3d::~CGeOffsetCrv3d() { delete m_pBase; }

int CGeOffsetCrv3d::GetType() const { return ge3con::kTypeOffsetCrv3d; }

void CGeOffsetCrv3d::Serialize(CArchive& ar)
{
    CGeCurve3d::Serialize(ar);
    // The base goes out as a list of zero or one curves, so an offset without a base round-trips
    // as an empty list.
    if (ar.IsStoring()) {
        CObList list;
        if (m_pBase) list.AddTail(m_pBase);
        list.Serialize(ar);
        ar << m_dDistance << m_dDirection[0] << m_dDirection[1] << m_dDirection[2];
        return;
    }
    CGeCurve3dList list;
    try {
        archive::LoadOwnedList(ar, list);
    } catch (...) {
        // Objects the archive holds are freed by it.
        if (!ar.IsHoldingNewObjects())
            while (!list.IsEmpty()) delete list.RemoveHead();
        throw;
    }
    // The old base is freed only once the list has loaded, so a failed list load keeps it; any
    // curves after the first are deleted.
    delete m_pBase;
    m_pBase = list.IsEmpty() ? nullptr : list.RemoveHead();
    while (!list.IsEmpty()) delete list.RemoveHead();
    ar >> m_dDistance >> m_dDirection[0] >> m_dDirection[1] >> m_dDirection[2];
    // The distance must be a coordinate in range and each direction component finite, or the
    // record counts as damaged.
    if (!gecon::IsCoordinateInRange(m_dDistance) || !std::isfinite(m_dDirection[0]) ||
        !std::isfinite(m_dDirection[1]) || !std::isfinite(m_dDirection[2]))
        AfxThrowArchiveException(CArchiveException::genericException);
    // A base within the range shifted by a distance within it may still reach
    // past the range; the display's box is the box a save writes, so an offset
    // whose display the reader would refuse is damage here.
    CStrP3D display;
    // Runs after every field is read, since Discrete uses the new base, distance and direction,
    // with the same display tolerance a drawing would use.
    Discrete(gGetCrvShowDiscTol(), display);
    BOX3<double> box;
    box.InitEmpty();
    // An empty display leaves the box empty for IsBoxStorable to judge.
    if (display.m_nCount > 0) display.GetBox(&box);
    if (!IsBoxStorable(box)) AfxThrowArchiveException(CArchiveException::genericException);
}

CGeShape3d* CGeOffsetCrv3d::Copy()
{
    // Returns null without a base or when the base's copy is not a curve; the new offset owns the
    // copied base and copies the direction through its constructor.
    if (!m_pBase) return nullptr;
    auto* base = dynamic_cast<CGeCurve3d*>(m_pBase->Copy());
    if (!base) return nullptr;
    auto* copy = new CGeOffsetCrv3d(base, m_dDistance, m_dDirection);
    CopyBaseTo(*copy);
    copy->m_bClosed = m_bClosed;
    return copy;
}

// ---------------------------------------------------------------------------
// Evaluation

void CGeOffsetCrv3d::Shift(const double* basePoint, const double* tangent, double* out) const
{
    // Example: direction (0,0,1) and tangent (1,0,0) give side (0,1,0), so base point (2,0,0) with
    // distance 3 lands at (2,3,0); the tangent's length does not matter because side is
    // normalised.
    double side[3];
    V3D_Cross(m_dDirection, tangent, side);
    // When V3D_Unit does not report 1 (tangent parallel to the direction or zero), the point is
    // left unshifted rather than moved along an undefined side.
    if (V3D_Unit(side, kParallelTol) != 1) {
        P3D_Copy(basePoint, out);
        return;
    }
    for (int i = 0; i < 3; ++i) out[i] = basePoint[i] + m_dDistance * side[i];
}

// Without a base the offset counts as one segment.
int CGeOffsetCrv3d::GetSegmentCount() { return m_pBase ? m_pBase->GetSegmentCount() : 1; }

int CGeOffsetCrv3d::IsPlanar(double tol, double* point, double* normal)
{
    return m_pBase ? m_pBase->IsPlanar(tol, point, normal) : 0;
}

void CGeOffsetCrv3d::GetStartPoint(double* p)
{
    // Without a base p is left untouched, as in every evaluation method here; the end points use
    // the base's end tangents.
    if (!m_pBase) return;
    double b[3] = {0.0, 0.0, 0.0}, t[3] = {0.0, 0.0, 0.0};
    m_pBase->GetStartPoint(b);
    m_pBase->GetStartTanVec(t);
    Shift(b, t, p);
}

void CGeOffsetCrv3d::GetEndPoint(double* p)
{
    if (!m_pBase) return;
    double b[3] = {0.0, 0.0, 0.0}, t[3] = {0.0, 0.0, 0.0};
    m_pBase->GetEndPoint(b);
    m_pBase->GetEndTanVec(t);
    Shift(b, t, p);
}

void CGeOffsetCrv3d::GetPointAt(double t, double* p, int seg)
{
    if (!m_pBase) return;
    double b[3] = {0.0, 0.0, 0.0}, tan[3] = {0.0, 0.0, 0.0};
    // The base's GetTanVecAt supplies both the base point and its tangent; the tangent only serves
    // Shift and is then dropped.
    m_pBase->GetTanVecAt(t, b, tan, seg);
    Shift(b, tan, p);
}

void CGeOffsetCrv3d::GetTanVecAt(double t, double* p, double* tan, int seg)
{
    if (!m_pBase) return;
    double b[3] = {0.0, 0.0, 0.0};
    // tan is returned as the base's tangent; only the point is offset.
    m_pBase->GetTanVecAt(t, b, tan, seg);
    Shift(b, tan, p);
}

void CGeOffsetCrv3d::GetStartTanVec(double* v)
{
    if (!m_pBase) return;
    double p[3];
    // The offset's start tangent is the base's tangent at parameter 0 of segment 1.
    m_pBase->GetTanVecAt(0.0, p, v, 1);
}

void CGeOffsetCrv3d::GetEndTanVec(double* v)
{
    if (!m_pBase) return;
    double p[3];
    m_pBase->GetTanVecAt(1.0, p, v, 1);
}

void CGeOffsetCrv3d::Ev2Der(double t, double* p, double* d1, double* d2, unsigned int seg)
{
    if (!m_pBase) return;
    // p, d1 and d2 start as the base's values; d2 stays the base's second derivative.
    m_pBase->Ev2Der(t, p, d1, d2, seg);
    double c[3];
    V3D_Cross(m_dDirection, d1, c);
    const double len = V3D_Len(c);
    // The negated test also stops on a NaN length; p and d1 then stay the base's, matching Shift's
    // unshifted fallback.
    if (!(len >= kParallelTol)) return;
    double n[3], g[3];
    for (int i = 0; i < 3; ++i) n[i] = c[i] / len;
    V3D_Cross(m_dDirection, d2, g);
    // k is the part of c' along n, removed below so only the turning of n enters d1.
    const double k = V3D_Dot(n, g);
    for (int i = 0; i < 3; ++i) {
        p[i] += m_dDistance * n[i];
        // d/dt of unit(c): (c' - (n · c') n) / |c|, with c' = direction × d2.
        d1[i] += (m_dDistance / len) * g[i] - (m_dDistance * k / len) * n[i];
    }
}

void CGeOffsetCrv3d::Reverse()
{
    if (!m_pBase) return;
    // Reversing the base flips its tangents and so the side direction × tangent; negating the
    // distance keeps every offset point where it was.
    m_pBase->Reverse();
    m_dDistance = -m_dDistance;
    CGeCurve3d::Reverse();
}

// No arc-length lookup: returns 0 and leaves t and seg untouched.
int CGeOffsetCrv3d::EvParam(double, double&, unsigned int&, double) { return 0; }

void CGeOffsetCrv3d::Split(double, CGeCurve3d** out, int)
{
    if (!out) return;
    // No pieces are produced: both slots are set to null.
    out[0] = nullptr;
    out[1] = nullptr;
}

// The offset offers no snap points.
int CGeOffsetCrv3d::GetSnapPos(CSnapAt*, CSnapResult&) { return 0; }

int CGeOffsetCrv3d::Pick(CPickRay& ray, int useMask)
{
    // With useMask set, the ray's type mask must include the offset type; the hit test itself runs
    // on the display.
    if (useMask && !(ge3con::kTypeOffsetCrv3d & ray.m_nTypeMask)) return 0;
    return PickDisplay(ray);
}

// ---------------------------------------------------------------------------
// Display string

void CGeOffsetCrv3d::Discrete(double tol, CStrP3D& str)
{
    // Without a base str is left as it was.
    if (!m_pBase) return;
    // str first holds the base's points and parameters; each seed is replaced by its offset point
    // and str is rebuilt at the end.
    m_pBase->Discrete(tol, str);
    if (str.m_nCount < 1 || !str.m_pPoints) return;

    std::vector<Sample> seeds(static_cast<std::size_t>(str.m_nCount));
    for (int i = 0; i < str.m_nCount; ++i) {
        Sample& s = seeds[static_cast<std::size_t>(i)];
        // A string without parameters evaluates every seed at parameter 0.
        s.t = str.m_pParams ? str.m_pParams[i] : 0.0;
        P3D_Copy(str.m_pPoints[i], s.p);
        GetPointAt(s.t, s.p, 0);
    }

    // Tolerances come from the global display settings: d bounds the chord distance, alpha the
    // angle at a midpoint.
    const double d = gGetCrvShowDiscTol(), alpha = gGetCrvDiscAng();
    auto needsSplit = [&](const Sample& a, const Sample& b, Sample& mid) {
        // A parameter gap below kMinParamGap, or a NaN gap, is never split, which ends the
        // refinement on degenerate intervals.
        if (!(std::fabs(b.t - a.t) >= kMinParamGap)) return false;
        mid.t = 0.5 * (a.t + b.t);
        P3D_Copy(a.p, mid.p);
        GetPointAt(mid.t, mid.p, 0);
        // Split when the midpoint lies more than d from the chord through a and b.
        if (L3D_DistToPntEx(mid.p, a.p, b.p) > d) return true;
        double u[3], v[3];
        V3D_Sub(a.p, mid.p, u);
        V3D_Sub(b.p, mid.p, v);
        // Otherwise split on a bend. Example: a = (0,0,0), b = (2,0,0), mid = (1,0.1,0) give beta
        // about 2.94 rad, so the interval is split only if alpha exceeds that; a straight run
        // gives pi.
        double beta = V3D_GetAngle(u, v, kAngleTol);
        // An angle at or below kFlatAngle is treated as pi, so it never forces a split.
        if (beta <= kFlatAngle) beta = kPi;
        return beta < alpha;
    };
    std::vector<Sample> out;
    out.reserve(seeds.size());
    out.push_back(seeds.front());
    std::vector<Sample> pending;  // right ends still to reach, nearest last
    // Depth-first refinement per seed interval: out.back() is the left end and pending.back() the
    // nearest right end; a split pushes the midpoint as the new nearest target, otherwise the
    // target is emitted and becomes the left end, so out stays ordered by parameter.
    for (std::size_t k = 1; k < seeds.size(); ++k) {
        pending.assign(1, seeds[k]);
        while (!pending.empty()) {
            Sample mid;
            // out plus pending is the number of points that will be written, so once it reaches
            // kPointBudget the remaining targets are emitted unsplit.
            const bool room = out.size() + pending.size() < static_cast<std::size_t>(kPointBudget);
            if (room && needsSplit(out.back(), pending.back(), mid)) {
                pending.push_back(mid);
            } else {
                out.push_back(pending.back());
                pending.pop_back();
            }
        }
    }
    const int n = static_cast<int>(out.size());
    // str is rebuilt for n points with parameter storage, which the loop fills; if Create fails,
    // the method returns without filling it.
    if (!str.Create(n, true, false)) return;
    for (int i = 0; i < n; ++i) {
        P3D_Copy(out[static_cast<std::size_t>(i)].p, str.m_pPoints[i]);
        str.m_pParams[i] = out[static_cast<std::size_t>(i)].t;
    }
    str.CalcBox();
}

// ---------------------------------------------------------------------------
// Transforms

template <class Op>
void CGeOffsetCrv3d::TransformBase(Op op)
{
    // op either changes the base in place and returns it, or returns a new shape; a new curve
    // replaces and frees the old base, a result that is not a curve is freed and the base kept,
    // and null keeps the base. Only the base changes here.
    if (!m_pBase) return;
    CGeShape3d* result = op(m_pBase);
    if (result && result != m_pBase) {
        if (auto* curve = dynamic_cast<CGeCurve3d*>(result)) {
            delete m_pBase;
            m_pBase = curve;
        } else {
            delete result;
        }
    }
}

// Applying op to the origin and to the direction's tip and subtracting keeps only op's linear
// part, so the direction is turned as a vector, not moved as a point. Example: a 90 degree turn
// about z through (1,0,0) takes the origin to (1,-1,0) and leaves tip (1,0,0) in place, giving
// (0,1,0).
template <class Op>
void CGeOffsetCrv3d::TurnDirection(Op op)
{
    double origin[3] = {0.0, 0.0, 0.0};
    op(origin);
    op(m_dDirection);
    V3D_Sub(m_dDirection, origin, m_dDirection);
}

void CGeOffsetCrv3d::Translate(double* v)
{
    // The 2D shift reaches the base as a 3D shift with z 0; a translation leaves the direction
    // vector as it is.
    double v3[3] = {v[0], v[1], 0.0};
    if (m_pBase) m_pBase->Translate3D(v3);
    CGeCurve3d::Translate(v);
}

void CGeOffsetCrv3d::Translate3D(double* v)
{
    if (m_pBase) m_pBase->Translate3D(v);
    CGeCurve3d::Translate3D(v);
}

void CGeOffsetCrv3d::Rotate(double* centre, double angle)
{
    // A 2D rotation is a 3D rotation about the z axis through (centre x, centre y, 0).
    double c[3] = {centre[0], centre[1], 0.0}, axis[3] = {0.0, 0.0, 1.0};
    Rotate3D(c, axis, angle);
}

void CGeOffsetCrv3d::Rotate3D(double* point, double* axis, double angle)
{
    if (m_pBase) m_pBase->Rotate3D(point, axis, angle);
    TurnDirection(pointop::Rotate3D(point, axis, angle));
    CGeCurve3d::Rotate3D(point, axis, angle);
}

CGeShape3d* CGeOffsetCrv3d::Twist(double* point, double* axis, double angle)
{
    TransformBase([&](CGeCurve3d* b) { return b->Twist(point, axis, angle); });
    CGeCurve3d::Twist(point, axis, angle);
    return this;
}

CGeShape3d* CGeOffsetCrv3d::Taper(double* point, double* axis, double angle)
{
    TransformBase([&](CGeCurve3d* b) { return b->Taper(point, axis, angle); });
    CGeCurve3d::Taper(point, axis, angle);
    return this;
}

void CGeOffsetCrv3d::Mirror(double* p, double* q)
{
    if (m_pBase) m_pBase->Mirror(p, q);
    TurnDirection(pointop::Mirror(p, q));
    // A reflection reverses handedness, so direction × tangent of the mirrored curve points to the
    // other side; negating the distance keeps each offset point the mirror image of the old one.
    m_dDistance = -m_dDistance;
    CGeCurve3d::Mirror(p, q);
}

void CGeOffsetCrv3d::Mirror3D(double* point, double* normal)
{
    if (m_pBase) m_pBase->Mirror3D(point, normal);
    TurnDirection(pointop::Mirror3D(point, normal));
    // Same sign flip as in Mirror.
    m_dDistance = -m_dDistance;
    CGeCurve3d::Mirror3D(point, normal);
}

CGeShape3d* CGeOffsetCrv3d::Shear(double* base, double* factors)
{
    TransformBase([&](CGeCurve3d* b) { return b->Shear(base, factors); });
    CGeCurve3d::Shear(base, factors);
    return this;
}

CGeShape3d* CGeOffsetCrv3d::Shear3D(double* point, double* dir, double* normal)
{
    TransformBase([&](CGeCurve3d* b) { return b->Shear3D(point, dir, normal); });
    CGeCurve3d::Shear3D(point, dir, normal);
    return this;
}

CGeShape3d* CGeOffsetCrv3d::Scale(double* centre, double* factors)
{
    TransformBase([&](CGeCurve3d* b) { return b->Scale(centre, factors); });
    CGeCurve3d::Scale(centre, factors);
    return this;
}

CGeShape3d* CGeOffsetCrv3d::Scale3D(double* centre, double* factors)
{
    TransformBase([&](CGeCurve3d* b) { return b->Scale3D(centre, factors); });
    CGeCurve3d::Scale3D(centre, factors);
    return this;
}

void CGeOffsetCrv3d::Transform(_rect_fm3d* frame)
{
    if (!frame) return;
    if (m_pBase) m_pBase->Transform(frame);
    TurnDirection(pointop::ToFrame(frame));
    CGeCurve3d::Transform(frame);
}

void CGeOffsetCrv3d::TransformLocal(_rect_fm3d* frame)
{
    if (!frame) return;
    if (m_pBase) m_pBase->TransformLocal(frame);
    TurnDirection(pointop::FromFrame(frame));
    CGeCurve3d::TransformLocal(frame);
}

CGeShape3d* CGeOffsetCrv3d::Transform(double m[4][4], unsigned int flags)
{
    TransformBase([&](CGeCurve3d* b) { return b->Transform(m, flags); });
    CGeCurve3d::Transform(m, flags);
    return this;
}

CGeShape3d* CGeOffsetCrv3d::Transform(double m[3][3], unsigned int flags)
{
    TransformBase([&](CGeCurve3d* b) { return b->Transform(m, flags); });
    CGeCurve3d::Transform(m, flags);
    return this;
}
