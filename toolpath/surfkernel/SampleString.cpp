/*
 * Builds and queries sample strings, which are arrays of points with optional vectors, parameters
 * and an extra array, and runs point-to-segment tests for polylines and single segments.
 * PTSTRING_NearestCandidates scores every place of a string with SegmentValue and keeps the
 * parameters of each place within tol of the least distance. PTSTRING_BuildIndex fills the extra
 * array with a box for each run of 32 segments. PTSTRING_NearestCandidatesIndexed reads those
 * boxes to skip runs that cannot hold the minimum, so the index must be built first.
 * PLINE_IsOverlap calls PLINE_FindNearSegment, which calls PLINE_PointNearSegment, for every
 * vertex of both polylines.
 */
#include "toolpath/surfkernel/SampleString.h"

#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Allocates n zeroed records into out; on failure out is null and the result is false.
template <class T> bool allocArray(T*& out, int n)
{
    out = static_cast<T*>(QV_MemAlloc(sizeof(T) * static_cast<std::size_t>(n)));
    if (out)
        std::memset(static_cast<void*>(out), 0, sizeof(T) * static_cast<std::size_t>(n));
    return out != nullptr;
}

double dist3(const double* a, const double* b)
{
    double d[3];
    V3D_Sub(a, b, d);
    return V3D_Len(d);
}

// Value of place i of the string for the nearest candidates: for segment i
// (points i - 1, i) minus the distance of the point to the segment's line when
// its foot lies inside, else the distance to point i; f the foot's fraction.
double SegmentValue(const PTSTRING* s, int i, const double* point, double& f)
{
    const double* p0 = s->pnts[i - 1];
    const double* p1 = s->pnts[i];
    double seg[3], q0[3], q1[3];
    V3D_Sub(p1, p0, seg);
    V3D_Sub(point, p0, q0);
    V3D_Sub(p1, point, q1);
    const double len = V3D_Len(seg);
    // The foot lies strictly inside only when both the offset from p0 and the offset to p1 project
    // positively on seg; a point beyond p0 falls to the end-point branch and is scored by its
    // distance to p1.
    if (V3D_Dot(q0, seg) > 1e-12 && V3D_Dot(q1, seg) > 1e-12) {
        const double along = V3D_Dot(q0, seg) / len;
        f = len < 1e-12 ? 0.5 : along / len;
        return -std::sqrt(std::max(0.0, V3D_Dot(q0, q0) - along * along));
    }
    f = 1.0;
    return dist3(point, p1);
}

// A negative value (a foot inside segment i) interpolates the two end parameters by f, so params 2
// and 4 with f = 0.25 give 2.5. A non-negative value takes params[i], which is how place 0 reads
// only params[0].
double CandidateParam(const PTSTRING* s, int i, double v, double f)
{
    return v < 0.0 ? (1.0 - f) * s->params[i - 1] + f * s->params[i] : s->params[i];
}

// Segments per run of the index, and the shortest string that gets one.
constexpr int kRun = 32;
constexpr int kIndexedCount = 4 * kRun;

// Number of runs for n points, that is n - 1 segments rounded up to whole runs: n = 128 gives 127
// segments and 4 runs.
int RunCount(int n) { return (n - 1 + kRun - 1) / kRun; }

// Distance of the point to run r's box (the box of its points).
double RunBound(const PTSTRING* s, int r, const double* point)
{
    const double* b = s->extra + 6 * r;
    double g2 = 0.0;
    for (int e = 0; e < 3; ++e) {
        // Per axis, the gap to the box's minimum b[e] or maximum b[e + 3], zero inside that slab;
        // the sum of squares is the distance to the box.
        const double g = point[e] < b[e] ? b[e] - point[e] : (point[e] > b[e + 3] ? point[e] - b[e + 3] : 0.0);
        g2 += g * g;
    }
    return std::sqrt(g2);
}

} // namespace

PTSTRING* PTSTRING_New(int n, int flags)
{
    if (n <= 0)
        return nullptr;
    auto* s = static_cast<PTSTRING*>(QV_MemAlloc(sizeof(PTSTRING)));
    if (!s)
        return nullptr;
    // Zeroing leaves the arrays that were not asked for null, and lets PTSTRING_Free run on a
    // partly built record.
    std::memset(s, 0, sizeof *s);
    s->n = n;
    const bool ok = (!(flags & PTSTRING_POINTS) || allocArray(s->pnts, n)) &&
                    (!(flags & PTSTRING_VECTORS) || allocArray(s->vecs, n)) &&
                    (!(flags & PTSTRING_PARAMS) || allocArray(s->params, n)) &&
                    (!(flags & PTSTRING_EXTRA) || allocArray(s->extra, n));
    if (!ok) {
        PTSTRING_Free(s);
        return nullptr;
    }
    return s;
}

void PTSTRING_Free(PTSTRING* s)
{
    if (!s)
        return;
    QV_MemFree(s->pnts);
    QV_MemFree(s->vecs);
    QV_MemFree(s->params);
    QV_MemFree(s->extra);
    QV_MemFree(s);
}

int PTSTRING_NearestCandidates(int* count, double* params, const PTSTRING* s, const double* point, double* nearest,
                               double tol)
{
    if (!count || !params || !s || !point || !nearest || !s->pnts || !s->params || s->n < 1)
        return 0;
    const int n = s->n;
    // Signed values: negative for the distance to a segment's inside, positive
    // for the distance to its end point.
    auto* v = static_cast<double*>(QV_MemAlloc(sizeof(double) * static_cast<std::size_t>(n)));
    auto* f = static_cast<double*>(QV_MemAlloc(sizeof(double) * static_cast<std::size_t>(n)));
    if (!v || !f) {
        QV_MemFree(v);
        QV_MemFree(f);
        return -1;
    }
    // Place 0 is the first point alone. Every later segment's end-point branch covers point i, so
    // each point is scored once.
    v[0] = dist3(point, s->pnts[0]);
    f[0] = 1.0;
    for (int i = 1; i < n; ++i)
        v[i] = SegmentValue(s, i, point, f[i]);
    double d = std::fabs(v[0]);
    for (int i = 1; i < n; ++i)
        d = std::min(d, std::fabs(v[i]));
    int m = 0;
    for (int i = 0; i < n; ++i) {
        // The test is on absolute values, so segment insides and end points within tol of the
        // least distance are all kept, in the string's order. At most n parameters are written.
        if (!(std::fabs(d - std::fabs(v[i])) < tol))
            continue;
        params[m++] = CandidateParam(s, i, v[i], f[i]);
    }
    *count = m;
    *nearest = d;
    QV_MemFree(v);
    QV_MemFree(f);
    return 1;
}

int PTSTRING_BuildIndex(PTSTRING* s)
{
    // Strings below kIndexedCount points, or with an extra array already present, are refused with
    // 0 and left as they are.
    if (!s || !s->pnts || !s->params || s->extra || s->n < kIndexedCount)
        return 0;
    if (!allocArray(s->extra, s->n))
        return -1;
    // Run r holds segments 1 + r·kRun … (r + 1)·kRun, so points r·kRun on.
    for (int r = 0; r < RunCount(s->n); ++r) {
        double* b = s->extra + 6 * r;
        // Neighbouring runs share their end point, so every segment of run r lies inside its box.
        // Six doubles per run fit in the n-double array because runs is about n / 32.
        const int first = r * kRun, last = std::min(s->n - 1, (r + 1) * kRun);
        for (int e = 0; e < 3; ++e) {
            b[e] = s->pnts[first][e];
            b[e + 3] = s->pnts[first][e];
        }
        for (int i = first + 1; i <= last; ++i)
            for (int e = 0; e < 3; ++e) {
                b[e] = std::min(b[e], s->pnts[i][e]);
                b[e + 3] = std::max(b[e + 3], s->pnts[i][e]);
            }
    }
    return 1;
}

int PTSTRING_NearestCandidatesIndexed(int* count, double* params, const PTSTRING* s, const double* point,
                                      double* nearest, double tol)
{
    if (!count || !params || !s || !point || !nearest || !s->pnts || !s->params || s->n < 1)
        return 0;
    if (!s->extra || s->n < kIndexedCount)
        return PTSTRING_NearestCandidates(count, params, s, point, nearest, tol);
    const int n = s->n, runs = RunCount(n);
    std::vector<double> bound(static_cast<size_t>(runs));
    int first = 0;
    for (int r = 0; r < runs; ++r) {
        bound[r] = RunBound(s, r, point);
        if (bound[r] < bound[first])
            first = r;
    }
    // Every value of a run is at least its box's distance: the least value
    // comes from the runs whose box is nearer than the least found so far,
    // the nearest box's run first.
    double d = dist3(point, s->pnts[0]), f = 0.0;
    // The bound test happens at the call, not in the scan. Because d only shrinks as runs are
    // scanned, scanning the nearest box's run first lets the later bound[r] <= d tests skip more
    // runs. f is scratch here.
    auto scan = [&](int r) {
        for (int i = 1 + r * kRun; i <= std::min(n - 1, (r + 1) * kRun); ++i)
            d = std::min(d, std::fabs(SegmentValue(s, i, point, f)));
    };
    scan(first);
    for (int r = 0; r < runs; ++r)
        if (r != first && bound[r] <= d)
            scan(r);
    // The candidates, in the string's order, lie in runs nearer than d + tol.
    int m = 0;
    // Point 0 belongs to no run and is checked on its own, as in the unindexed search.
    if (std::fabs(d - dist3(point, s->pnts[0])) < tol)
        params[m++] = s->params[0];
    for (int r = 0; r < runs; ++r) {
        // Any place whose value is within tol of d lies at least its run's box distance away, so
        // runs with bound >= d + tol cannot hold a candidate.
        if (!(bound[r] < d + tol))
            continue;
        for (int i = 1 + r * kRun; i <= std::min(n - 1, (r + 1) * kRun); ++i) {
            const double v = SegmentValue(s, i, point, f);
            if (std::fabs(d - std::fabs(v)) < tol)
                params[m++] = CandidateParam(s, i, v, f);
        }
    }
    *count = m;
    *nearest = d;
    return 1;
}

int PLINE_PointNearSegment(double tol, const double* point, const double* b, const double* a)
{
    // A point outside the segment's box grown by tol on any axis is rejected before any distance
    // is computed.
    for (int i = 0; i < 3; ++i)
        if (point[i] < std::min(a[i], b[i]) - tol || point[i] > std::max(a[i], b[i]) + tol)
            return 0;
    if (dist3(point, a) < tol || dist3(point, b) < tol)
        return 1;
    double s[3], q[3];
    V3D_Sub(b, a, s);
    V3D_Sub(point, a, q);
    const double len = V3D_Len(s);
    // A segment shorter than 1e-12 is only near when the end-point test above has already returned
    // 1.
    if (len < 1e-12)
        return 0;
    const double r = V3D_Dot(q, s) / len;
    // Only a foot strictly between a and b counts. Points off either end were already handled by
    // the end-point test.
    if (r > 0.0 && r < len)
        return std::sqrt(std::max(0.0, V3D_Dot(q, q) - r * r)) < tol ? 1 : 0;
    return 0;
}

int PLINE_FindNearSegment(const PLINE* pl, const double* point, int* segment, int* found, double tol)
{
    if (!pl || !point || !segment || !found || !pl->pnts)
        return 0;
    const int last = pl->n - 2;
    int start = *segment;
    if (start < 0 || start > last)
        start = 0;
    *segment = -1;
    *found = 0;
    // The search alternates between segment fwd, running from start up to last (n - 2), and
    // segment back, running down from start - 1, so segments nearest the hint are tried first. The
    // result is 1 even when nothing is found.
    for (int fwd = start, back = start - 1; fwd <= last || back >= 0; ++fwd, --back) {
        if (fwd <= last && PLINE_PointNearSegment(tol, point, pl->pnts[fwd + 1], pl->pnts[fwd])) {
            *segment = fwd;
            *found = 1;
            return 1;
        }
        if (back >= 0 && PLINE_PointNearSegment(tol, point, pl->pnts[back + 1], pl->pnts[back])) {
            *segment = back;
            *found = 1;
            return 1;
        }
    }
    return 1;
}

int PLINE_IsOverlap(const PLINE* a, const PLINE* b, int* flag, double tol)
{
    if (!a || !b || !flag || !a->pnts || !b->pnts)
        return 0;
    *flag = 0;
    // seg is shared across calls, so each vertex's search starts at the segment found for the
    // previous vertex.
    int seg = 0;
    auto allNear = [&](const PLINE* from, const PLINE* onto) {
        for (int i = 0; i < from->n; ++i) {
            int found = 0;
            PLINE_FindNearSegment(onto, from->pnts[i], &seg, &found, tol);
            if (!found)
                return false;
        }
        return true;
    };
    // The two polylines overlap only when every vertex of each one is near some segment of the
    // other.
    if (allNear(a, b) && allNear(b, a))
        *flag = 1;
    return 1;
}

int SEG2_IsFar(double tol, const double* a, const double* b, const double* point)
{
    // A point outside the segment's box grown by tol is far at once.
    for (int i = 0; i < 2; ++i)
        if (point[i] < std::min(a[i], b[i]) - tol || point[i] > std::max(a[i], b[i]) + tol)
            return 1;
    const double sx = b[0] - a[0], sy = b[1] - a[1];
    const double qx = point[0] - a[0], qy = point[1] - a[1];
    const double ss = sx * sx + sy * sy;
    double d;
    // A segment with squared length below 1e-20 is treated as the point a.
    if (ss < 1e-20) {
        d = std::hypot(qx, qy);
    } else {
        const double g = (qx * sx + qy * sy) / ss;
        if (g <= 0.0)
            d = std::hypot(qx, qy);
        else if (g >= 1.0)
            d = std::hypot(point[0] - b[0], point[1] - b[1]);
        else
            d = std::hypot(qx - g * sx, qy - g * sy);
    }
    return d >= tol ? 1 : 0;
}

double SEG3_Distance(const double* a, const double* b, const double* point, double* param)
{
    double s[3], q[3];
    V3D_Sub(b, a, s);
    V3D_Sub(a, point, q);
    const double ss = V3D_Dot(s, s);
    double g = 0.0;
    // q runs from the point to a, so -q·s / ss is the foot's fraction along a-b. For a = (0,0,0),
    // b = (2,0,0) and point (3,1,0) the fraction is 1.5, which is clamped to 1, so the foot is b
    // and the distance is 1.
    if (ss > 1e-20)
        g = std::clamp(-V3D_Dot(q, s) / ss, 0.0, 1.0);
    if (param)
        *param = g;
    double foot[3];
    for (int i = 0; i < 3; ++i)
        foot[i] = a[i] + g * s[i];
    return dist3(foot, point);
}
