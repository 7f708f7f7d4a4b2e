// CEdInterCurve: creation from a kernel curve or (u, v) points, the listed points
// and the curve's points at a parameter. The crossings are in EdInterCross.cpp, the
// near points in EdInterNear.cpp, the valid pieces in EdInterPieces.cpp.
#include "toolpath/surfkernel/EdInterCurve.h"

#include "framework/numerak/Point2D.h"
#include "toolpath/surfkernel/EdInterPairs.h"
#include "toolpath/surfkernel/EdInterShared.h"
#include "toolpath/surfkernel/EdTrimBound.h"
#include "toolpath/surfkernel/EdTrimSurf.h"
#include "toolpath/surfkernel/KernelRecords.h"
#include "toolpath/surfkernel/SampleString.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using namespace edinter;

namespace {

constexpr double kDupT = 0.00001;        // listed points this close in t are one
constexpr double kDupSpan = 1.0;         // ... and within this t span when 3D within kDupDist
constexpr double kDupDist = 0.02;
constexpr double kPeriodicSettled = 1e-6;

}  // namespace

void CEdInterPoint::Get(double* out) const
{
    // The order here is the seven-double point layout.
    out[0] = x, out[1] = y, out[2] = z, out[3] = uA, out[4] = vA, out[5] = uB, out[6] = vB;
}

void CEdInterPoint::Set(const double* in)
{
    x = in[0], y = in[1], z = in[2], uA = in[3], vA = in[4], uB = in[5], vB = in[6];
}

double PeriodicShift(double x, double period, double lo, double hi)
{
    // A non-positive or NaN period, or a non-finite value, gives no shift.
    if (!(period > 0.0) || !std::isfinite(x) || !std::isfinite(period)) return 0.0;
    // Whole periods at once, then the rule's steps for the last one (same sums).
    double s = 0.0;
    // For example, x = -2.5, period 1, lo 0: the floor step adds 2, the loop adds 1 more, and the
    // shift is 3, which puts x at 0.5.
    if (x < lo) s = std::floor((lo - x) / period) * period;
    while (x + s < lo) s += period;
    if (x + s > hi) s -= std::floor((x + s - hi) / period) * period;
    while (x + s > hi) s -= period;
    return s;
}

CEdInterCurve::CEdInterCurve() = default;

CEdInterCurve::~CEdInterCurve()
{
    // The point list is freed first, then the point array and the cache.
    Reset();
    FreePoints();
}

void CEdInterCurve::BeginSegmentCache() { segments = std::make_unique<SegmentCache>(); }

void CEdInterCurve::EndSegmentCache() { segments.reset(); }

void CEdInterCurve::FreePoints()
{
    // The cache describes these points' segments, so it goes with them.
    segments.reset();
    delete[] pts;
    pts = nullptr;
    nLast = 0;
    pointsOn = nullptr;
}

void CEdInterCurve::Reset()
{
    DeleteChain(pointHead);
    pointTail = nullptr;
    state = 0;
}

int CEdInterCurve::PointCount() const
{
    int n = 0;
    for (const CEdInterPoint* p = pointHead; p; p = p->next) ++n;
    return n;
}

void CEdInterCurve::CalcBox()
{
    // Needs pts set, and it covers points 0 to nLast.
    for (int c = 0; c < 7; ++c) minBox[c] = maxBox[c] = pts[0][c];
    for (int i = 1; i <= nLast; ++i)
        for (int c = 0; c < 7; ++c) {
            minBox[c] = std::min(minBox[c], pts[i][c]);
            maxBox[c] = std::max(maxBox[c], pts[i][c]);
        }
}

bool CEdInterCurve::SettlePeriodic(const double (*range)[2])
{
    bool moved = false;
    for (int f = 0; f < 4; ++f) {
        if (!periodic[f]) continue;
        // Range row f and flag f belong to coordinate 3 + f.
        const int c = 3 + f;
        const double lo = range[f][0], hi = range[f][1];
        // The shift is chosen so the smallest value lies in range. With range [0, 1] and a box of
        // 1.3 to 1.8, h = -1 and the box becomes 0.3 to 0.8.
        const double h = PeriodicShift(minBox[c], hi - lo, lo, hi);
        minBox[c] += h;
        maxBox[c] += h;
        // A box that ends below hi does not cross the seam, so the coordinate is treated as
        // non-periodic from then on.
        if (maxBox[c] < hi) periodic[f] = 0;
        // Shifts at or below kPeriodicSettled move only the box, not the points, and do not count
        // as moving.
        if (std::fabs(h) > kPeriodicSettled) {
            for (int i = 0; i <= nLast; ++i) pts[i][c] += h;
            moved = true;
        }
    }
    return moved;
}

int CEdInterCurve::Create(ECRV_INTCUR* record, CEdTrimSurf* a, CEdTrimSurf* b)
{
    FreePoints();
    if (record == nullptr || record->trace == nullptr || record->trace->n < 2 || record->trace->s == nullptr)
        return 0;
    // With a given, a must have a surface, and so must b if it is given. With a null, b must have
    // one.
    if (a != nullptr ? (!HasSurface(a) || (b != nullptr && !HasSurface(b))) : !HasSurface(b)) return 0;
    const SSI_TRACE& trace = *record->trace;
    pts = new (std::nothrow) double[trace.n][7];
    if (pts == nullptr) return 0;
    nLast = trace.n - 1;
    surfA = a;
    surfB = b;
    double range[4][2] = {};
    CEdTrimSurf* surfs[2] = {a, b};
    for (int s = 0; s < 2; ++s) {
        // Flags of an absent surface are cleared, and its range stays zero.
        periodic[2 * s] = periodic[2 * s + 1] = 0;
        if (surfs[s] == nullptr) continue;
        periodic[2 * s] = surfs[s]->uPeriodic;
        periodic[2 * s + 1] = surfs[s]->vPeriodic;
        BoxRange(surfs[s], 0, range[2 * s][0], range[2 * s][1]);
        BoxRange(surfs[s], 1, range[2 * s + 1][0], range[2 * s + 1][1]);
    }
    // With one surface the 3D points come from it and the other (u, v) is unknown.
    const CEdTrimSurf* only = (a == nullptr) != (b == nullptr) ? (a != nullptr ? a : b) : nullptr;
    bool evaluated = only != nullptr;
    // k holds the only surface's (u, v). other is the pair that is set to zero.
    const int k = a != nullptr ? kCoordA : kCoordB, other = a != nullptr ? kCoordB : kCoordA;
    const int f = k - 3;
    // One pass over the samples: copied, evaluated, and taken into the box (CalcBox's
    // sums in its order).
    for (int i = 0; i <= nLast; ++i) {
        const SSI_SAMPLE& s = trace.s[i];
        double* q = pts[i];
        const double p[7] = {s.p[0], s.p[1], s.p[2], s.uvA[0], s.uvA[1], s.uvB[0], s.uvB[1]};
        std::memcpy(q, p, sizeof p);
        if (only != nullptr) {
            // The 3D point is replaced by the surface's. evaluated stays true only if every sample
            // evaluates.
            evaluated &= EvalWrapped(only->surf, q[k], q[k + 1], periodic + f, range + f, q);
            q[other] = q[other + 1] = 0.0;
        }
        for (int c = 0; c < 7; ++c) {
            // Sample 0 starts the box.
            minBox[c] = i == 0 ? q[c] : std::min(minBox[c], q[c]);
            maxBox[c] = i == 0 ? q[c] : std::max(maxBox[c], q[c]);
        }
    }
    // The points were evaluated with the surface's own periodic flags and box, as a
    // piece's world points are; they stay valid while no coordinate moves.
    if (!SettlePeriodic(range) && evaluated) pointsOn = only;
    // Sides are kept only for a surface with a kernel surface, else 0.
    sideA = a != nullptr && a->surf->m_pKernelSurf != nullptr ? record->side[0] : 0;
    sideB = b != nullptr && b->surf->m_pKernelSurf != nullptr ? record->side[1] : 0;
    return 1;
}

int CEdInterCurve::Create(double (*uv)[2], int n, CEdTrimSurf* E)
{
    FreePoints();
    if (uv == nullptr || n <= 1 || !HasSurface(E)) return 0;
    pts = new (std::nothrow) double[n][7];
    if (pts == nullptr) return 0;
    nLast = n - 1;
    surfA = E;
    surfB = nullptr;
    double range[4][2] = {};
    periodic[0] = periodic[1] = periodic[2] = periodic[3] = 0;
    _param U, V;
    // The kernel domain gives the periods: closure 2 marks a coordinate periodic. Without a
    // domain, the flags and range stay zero.
    if (const auto* kernel = static_cast<const SURFACE*>(E->surf->m_pKernelSurf);
        kernel != nullptr && ESRF_GetDomain(kernel, &U, &V) == 1) {
        periodic[0] = U.closure == 2 ? 1 : 0;
        periodic[1] = V.closure == 2 ? 1 : 0;
        range[0][0] = U.start, range[0][1] = U.end;
        range[1][0] = V.start, range[1][1] = V.end;
    }
    // The domain's periods are not the surface's flags that a piece is evaluated
    // with: the points count as the piece's only where neither wraps.
    bool plain = !periodic[0] && !periodic[1] && !E->uPeriodic && !E->vPeriodic;
    for (int i = 0; i < n; ++i) {
        double* p = pts[i];
        p[0] = p[1] = p[2] = 0.0;
        // Any failed evaluation keeps pointsOn unset.
        if (!EvalWrapped(E->surf, uv[i][0], uv[i][1], periodic, range, p)) plain = false;
        // The (u, v) is stored as given, and surface B's is zero.
        p[3] = uv[i][0], p[4] = uv[i][1], p[5] = p[6] = 0.0;
    }
    CalcBox();
    if (!SettlePeriodic(range) && plain) pointsOn = E;
    return 1;
}

int CEdInterCurve::AddNewPoint(CEdInterPoint* p)
{
    if (p == nullptr) return 0;
    // The links are cleared before p is linked or deleted.
    p->next = p->prev = nullptr;
    const double xyz[3] = {p->x, p->y, p->z};
    for (CEdInterPoint* q = pointHead; q; q = q->next) {
        const double dt = std::fabs(q->t - p->t);
        const double qxyz[3] = {q->x, q->y, q->z};
        // For example, a listed t = 3.2 and a new t = 3.9 give dt = 0.7. With 3D points 0.01
        // apart, the two are merged.
        if (dt <= kDupT || (dt <= kDupSpan && P3D_Dist(qxyz, xyz) < kDupDist)) {
            // The new flags are added only when they share no bit with the listed point's.
            if ((q->flags & p->flags) == 0) q->flags |= p->flags;
            // A single-surface crossing or near point also hands its surface to the kept point.
            if (p->flags == IP_CURVE_ONE || p->flags == IP_NEAR_ONE) q->surf = p->surf;
            delete p;
            return 0;
        }
    }
    CEdInterPoint* at = pointHead;
    while (at != nullptr && at->t < p->t) at = at->next;
    if (at != nullptr && at->t == p->t) {
        delete p;
        return 0;
    }
    // With no later point, p is appended at the tail. Otherwise it goes before the first point
    // whose t is not smaller.
    if (at == nullptr) {
        p->prev = pointTail;
        (pointTail ? pointTail->next : pointHead) = p;
        pointTail = p;
    } else {
        p->next = at;
        p->prev = at->prev;
        (at->prev ? at->prev->next : pointHead) = p;
        at->prev = p;
    }
    return 1;
}

CEdInterPoint* CEdInterCurve::NewPointAt(double t, int flags, CEdTrimSurf* E) const
{
    // The caller owns the point, usually by handing it to AddNewPoint.
    auto* p = new CEdInterPoint;
    double c[7];
    GetPoint(t, c);
    p->Set(c);
    p->t = t;
    p->flags = flags;
    p->surf = E;
    return p;
}

void CEdInterCurve::AddEndPoint()
{
    if (pts == nullptr) return;
    // With nLast 0 both ends are one point, so the second is merged.
    for (const int i : {0, nLast}) {
        auto* p = new CEdInterPoint;
        p->Set(pts[i]);
        p->t = i;
        p->flags = IP_END;
        AddNewPoint(p);
    }
}

int CEdInterCurve::GetPoint(double t, double* out) const
{
    // A single-point curve (nLast 0) gives 0.
    if (pts == nullptr || nLast == 0 || out == nullptr) return 0;
    // Before the start (also within the first segment's negative side) is the first point.
    if (!(t >= 0.0)) {
        std::memcpy(out, pts[0], sizeof pts[0]);
        return 1;
    }
    const double f = std::floor(t);
    // With nLast 5 and t = 2.75, segment 2 is interpolated at 0.75. A t of 5 or more gives the
    // last point.
    if (f < nLast) {
        const int i = static_cast<int>(f);
        Lerp(pts[i], pts[i + 1], t - i, 7, out);
    } else {
        std::memcpy(out, pts[nLast], sizeof pts[0]);
    }
    return 1;
}

int CEdInterCurve::GetTanVecAt(int atEnd, double* out) const
{
    if (pts == nullptr || nLast < 1 || out == nullptr) return 0;
    // The vector points from the end towards its neighbour, that is, into the curve.
    const double* from = atEnd ? pts[nLast] : pts[0];
    const double* to = atEnd ? pts[nLast - 1] : pts[1];
    for (int c = 0; c < 3; ++c) out[c] = to[c] - from[c];
    return 1;
}

int CEdInterCurve::IsOverlap(CEdInterCurve* other)
{
    if (other == nullptr || pts == nullptr || other->pts == nullptr || nLast != other->nLast) return 0;
    // Only x, y, z are copied, packed three per point for the PLINE calls.
    std::vector<double> a(3 * (nLast + 1)), b(3 * (nLast + 1));
    for (int i = 0; i <= nLast; ++i)
        for (int c = 0; c < 3; ++c) a[3 * i + c] = pts[i][c], b[3 * i + c] = other->pts[i][c];
    PLINE pa{nLast + 1, reinterpret_cast<double(*)[3]>(a.data())};
    PLINE pb{nLast + 1, reinterpret_cast<double(*)[3]>(b.data())};
    int flag = 0;
    // Both a result of 1 and a flag of 1 are needed, with tolerance 0.05.
    return PLINE_IsOverlap(&pa, &pb, &flag, 0.05) == 1 && flag == 1 ? 1 : 0;
}
