/*
 * Holds a 3D polyline in CStrP3D with optional per-point parameters and normals. Each lives in its
 * own std::vector, reached through the raw m_pPoints, m_pParams and m_pNormals views, which
 * Create, CreateMemNormal and Clear keep in step with those vectors. The bounding box is cached:
 * Create and Clear reset it and CalcBox rebuilds it, but writing through m_pPoints does not, so
 * CalcBox must follow any change before GetBox. Picking, projection and length work segment by
 * segment between consecutive points, some in x and y only. Area and box picking pass flattened x,
 * y pairs to the 2D point-string routines.
 */
#include "framework/numerak/PointString3D.h"

#include "framework/numerak/Matrix33.h"
#include "framework/numerak/PointString.h"

#include <algorithm>
#include <cmath>

namespace {

inline double Dist(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
inline double Dist2D(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }
inline double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Sub(const double* a, const double* b, double* out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
// out = a + t·(b - a).
inline void Lerp(const double* a, const double* b, double t, double* out)
{
    out[0] = a[0] + t * (b[0] - a[0]);
    out[1] = a[1] + t * (b[1] - a[1]);
    out[2] = a[2] + t * (b[2] - a[2]);
}
inline void Copy(const double* a, double* out) { std::copy_n(a, 3, out); }
// A NaN or infinite coordinate makes the sum non-finite.
inline bool Finite3(const double* p) { return std::isfinite(p[0] + p[1] + p[2]); }

} // namespace

CStrP3D::CStrP3D() { m_box.InitEmpty(); }

CStrP3D::~CStrP3D() = default;

int CStrP3D::Create(int n, bool withParams, bool withNormals)
{
    if (n < 1) {
        Clear();
        return 0;
    }
    const auto count = static_cast<std::size_t>(n);
    // A string made again at about its old size (a curve discretised again after a
    // reversal) keeps its storage; a much larger one, or one no longer wanted, goes.
    const auto fill = [](std::vector<double>& v, std::size_t size, bool wanted) -> double* {
        // Example: 1000 old points leave 3000 doubles of capacity. 500 new points (1500 doubles)
        // keep it, since 3000 <= 3064, while 100 points (300 doubles, limit 664) free it.
        if (!wanted || v.capacity() > 2 * size + 64) {
            v.clear();
            v.shrink_to_fit();
        }
        if (!wanted) return nullptr;
        // assign zero-fills, so reused storage also starts clean.
        v.assign(size, 0.0);
        return v.data();
    };
    m_pPoints = reinterpret_cast<double(*)[3]>(fill(m_points, 3 * count, true));
    m_pParams = fill(m_params, count, withParams);
    m_pNormals = reinterpret_cast<double(*)[3]>(fill(m_normals, 3 * count, withNormals));
    m_nCount = n;
    // The box restarts empty, so CalcBox must follow once the points are filled.
    m_box.InitEmpty();
    return 1;
}

int CStrP3D::CreateMemNormal(int n)
{
    // Adds zeroed normals, and only to existing points whose count is exactly n.
    if (n < 1 || n != m_nCount || !m_pPoints) return 0;
    m_normals.assign(3 * static_cast<std::size_t>(n), 0.0);
    m_pNormals = reinterpret_cast<double(*)[3]>(m_normals.data());
    return 1;
}

void CStrP3D::Clear()
{
    m_points.clear();
    m_points.shrink_to_fit();
    m_normals.clear();
    m_normals.shrink_to_fit();
    m_params.clear();
    m_params.shrink_to_fit();
    m_pPoints = nullptr;
    m_pNormals = nullptr;
    m_pParams = nullptr;
    m_nCount = 0;
    m_box.InitEmpty();
}

void CStrP3D::CopyTo(CStrP3D& other) const
{
    if (&other == this) return;
    // Clearing first means an empty source leaves the target empty.
    other.Clear();
    if (!m_pPoints || m_nCount < 1) return;
    other.Create(m_nCount, m_pParams != nullptr, m_pNormals != nullptr);
    std::copy_n(&m_pPoints[0][0], 3 * m_nCount, &other.m_pPoints[0][0]);
    if (m_pParams) std::copy_n(m_pParams, m_nCount, other.m_pParams);
    if (m_pNormals) std::copy_n(&m_pNormals[0][0], 3 * m_nCount, &other.m_pNormals[0][0]);
    // The box is copied as it stands, not recomputed.
    other.m_box = m_box;
}

void CStrP3D::Reverse()
{
    if (!m_pPoints || m_nCount < 2) return;
    std::reverse(m_pPoints, m_pPoints + m_nCount);
    if (m_pNormals) std::reverse(m_pNormals, m_pNormals + m_nCount);
    if (m_pParams) {
        std::reverse(m_pParams, m_pParams + m_nCount);
        // Parameters map t -> 1 - t so they rise again from the new start, e.g. {0, 0.3, 1}
        // becomes {0, 0.7, 1}; normals only change order.
        for (int i = 0; i < m_nCount; ++i) m_pParams[i] = 1.0 - m_pParams[i];
    }
}

void CStrP3D::Truncate(int n)
{
    // Only shrinks: storage and box stay as they are, and n = 0 frees everything through Clear.
    if (n < 0 || n >= m_nCount) return;
    m_nCount = n;
    if (n == 0) Clear();
}

void CStrP3D::CalcBox()
{
    m_box.InitEmpty();
    if (!m_pPoints) return;
    for (int i = 0; i < m_nCount; ++i) m_box.Extend(m_pPoints[i]);
}

void CStrP3D::GetBox(BOX3<double>* box) const
{
    if (box) *box = m_box;
}

int CStrP3D::Pick(const double* pt, double aperture, double& d) const
{
    if (!m_pPoints || m_nCount < 2 || !std::isfinite(pt[0] + pt[1])) return 0;
    double best = INFINITY;
    for (int i = 1; i < m_nCount; ++i) {
        const double* a = m_pPoints[i - 1];
        const double* b = m_pPoints[i];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double len2 = dx * dx + dy * dy;
        // Works in x and y only, clamped to the segment; a zero-length segment uses its start.
        // Example: segment (0,0)-(2,0) and pt (1,1) give u = 0.5 and distance 1.
        double u = len2 > 0.0 ? ((pt[0] - a[0]) * dx + (pt[1] - a[1]) * dy) / len2 : 0.0;
        u = std::clamp(u, 0.0, 1.0);
        best = std::fmin(best, std::hypot(pt[0] - (a[0] + u * dx), pt[1] - (a[1] + u * dy)));
    }
    if (!(best < aperture)) return 0;
    d = best;
    return 1;
}

int CStrP3D::Pick3d(const double* origin, const double* dir, double aperture, double& depth, double& t,
                    int& seg) const
{
    const double dd = Dot(dir, dir);
    // dir may have any positive finite length; each projection divides by dd.
    if (!m_pPoints || m_nCount < 2 || !(dd > 0.0) || !std::isfinite(dd) || !Finite3(origin)) return 0;
    // Perpendicular part of a vector with respect to the ray.
    auto perp = [&](const double* v, double* out) {
        const double s = Dot(v, dir) / dd;
        for (int i = 0; i < 3; ++i) out[i] = v[i] - s * dir[i];
    };
    int bestSeg = 0;
    double bestDepth = 0.0, bestU = 0.0;
    for (int k = 1; k < m_nCount; ++k) {
        const double* a = m_pPoints[k - 1];
        const double* b = m_pPoints[k];
        if (!Finite3(a) || !Finite3(b)) continue;
        double w[3], e[3], wp[3], ep[3];
        Sub(a, origin, w);
        Sub(b, a, e);
        perp(w, wp);
        perp(e, ep);
        // The squared distance of a + u·e from the ray line is convex in u: minimise on [0, 1].
        const double ee = Dot(ep, ep);
        // A segment parallel to the ray projects to a point (ee = 0) and is measured at its start.
        const double u = ee > 0.0 ? std::clamp(-Dot(wp, ep) / ee, 0.0, 1.0) : 0.0;
        const double r[3] = {wp[0] + u * ep[0], wp[1] + u * ep[1], wp[2] + u * ep[2]};
        if (!(std::sqrt(Dot(r, r)) < aperture)) continue;
        const double q[3] = {w[0] + u * e[0], w[1] + u * e[1], w[2] + u * e[2]};
        // depth is the dot of the offset with dir, so it scales with |dir| and is negative behind
        // origin. The smallest depth wins, and seg is the index of the segment's end point.
        const double s = Dot(q, dir);
        if (bestSeg == 0 || s < bestDepth) {
            bestSeg = k;
            bestDepth = s;
            bestU = u;
        }
    }
    if (bestSeg == 0) return 0;
    depth = bestDepth;
    t = bestU;
    seg = bestSeg;
    return 1;
}

namespace {

// x and y of the points, one pair after another.
std::vector<double> FlatXY(const double (*pts)[3], int n, const _rect_fm3d* frame)
{
    std::vector<double> flat(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double q[3];
        if (frame)
            RF_TransWorldP3D(frame, pts[i], q);
        else
            Copy(pts[i], q);
        // z is dropped, after RF_TransWorldP3D when a frame is given.
        flat[2 * i] = q[0];
        flat[2 * i + 1] = q[1];
    }
    return flat;
}

}  // namespace

int CStrP3D::PickBox(const _rect_fm3d* frame, const BOX2<double>* box) const
{
    if (!m_pPoints || m_nCount < 1 || !box) return 0;
    const std::vector<double> flat = FlatXY(m_pPoints, m_nCount, frame);
    // Only x and y reach SP2D_PickBox, so z plays no part in the box test.
    return SP2D_PickBox(flat.data(), m_nCount, nullptr, box);
}

double CStrP3D::EvArea() const
{
    if (!m_pPoints || m_nCount < 3) return 0.0;
    const std::vector<double> flat = FlatXY(m_pPoints, m_nCount, nullptr);
    // Area of the x-y projection.
    return SP2D_EvArea(flat.data(), m_nCount);
}

double SP3D_EvLength(const double (*pts)[3], int n)
{
    if (!pts || n < 2) return 0.0;
    double len = 0.0;
    for (int i = 1; i < n; ++i) len += Dist(pts[i - 1], pts[i]);
    return len;
}

double SP3D_EvLength2D(const double (*pts)[3], int n)
{
    if (!pts || n < 2) return 0.0;
    double len = 0.0;
    // Plan length: z is ignored in every segment.
    for (int i = 1; i < n; ++i) len += Dist2D(pts[i - 1], pts[i]);
    return len;
}

int SP3D_PrjPnt(const double (*pts)[3], int n, const double* p, double* out, double& t, unsigned int& seg)
{
    if (!pts || n < 2 || !std::isfinite(p[0] + p[1] + p[2])) return 0;
    double best = INFINITY, bestT = 0.0, bestPt[3] = {0.0, 0.0, 0.0};
    int bestSeg = 0;
    for (int i = 1; i < n; ++i) {
        double d[3], v[3];
        Sub(pts[i], pts[i - 1], d);
        Sub(p, pts[i - 1], v);
        const double dd = Dot(d, d);
        double u = dd > 0.0 ? Dot(v, d) / dd : 0.0;
        u = std::clamp(u, 0.0, 1.0);
        double q[3];
        Lerp(pts[i - 1], pts[i], u, q);
        const double dist = Dist(p, q);
        // The strict < keeps the first of equal distances, so a point nearest a shared vertex
        // reports the earlier segment at t = 1.
        if (dist < best) {
            best = dist;
            bestT = u;
            bestSeg = i;
            Copy(q, bestPt);
        }
    }
    // bestSeg stays 0 only when no distance falls below infinity, e.g. with NaN points.
    if (bestSeg == 0) return 0;
    Copy(bestPt, out);
    t = bestT;
    seg = static_cast<unsigned int>(bestSeg);
    return 1;
}
