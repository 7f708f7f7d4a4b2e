/*
 * Keeps a 3D polyline in m_strDisp, the same point string it hands out as its display, with
 * optional per-vertex normals. The Create overloads rebuild that string from copied input and
 * refresh the box; vertex deletion, splitting by nodes and Split at a parameter all build new
 * point arrays and go back through Create. A position is a segment number from 1 with t in 0..1
 * along it, and EvParam maps an arc length to that pair. Serialization writes a count, the
 * vertices and optional normals, and loading checks counts against the bytes left and every
 * coordinate's range.
 */
#include "geometry/shapes3d/GePolyline3d.h"

#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Bcrv.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "geometry/shapes3d/GeTool3D.h"
#include "framework/numerak/Point3D.h"
#include "geometry/shapes3d/Shapes3dConst.h"
#include "platform/core/Archive.h"
#include "geometry/shapes2d/GeometryConst.h"

#include <algorithm>
#include <cmath>
#include <vector>

IMPLEMENT_SERIAL(CGePolyline3d, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Fitting of long polylines into NURBS pieces: degree 2 within 0.2, cut at corners
// sharper than 150 degrees.
constexpr int kFitDegree = 2;
constexpr double kFitTol = 0.2;
// 2.617993877991 rad is the 150 degrees above.
constexpr double kFitAngle = 2.617993877991;
// Fitting runs only for more than 15 vertices.
constexpr int kFitMinVertices = 15;
// The document version from which polyline records carry normals.
constexpr int kDocVersionNormals = 12;
// Each point or normal is three doubles, 24 bytes, in a record.
constexpr ULONGLONG kVertexBytes = 3 * sizeof(double);

// n points of 3 doubles: every double through the archive (little-endian).
void StorePoints(CArchive& ar, const double (*pts)[3], int n)
{
    for (int i = 0; i < n; ++i) ar << pts[i][0] << pts[i][1] << pts[i][2];
}
// Points or normals of a record; coordinates no drawing can hold are damage.
void LoadPoints(CArchive& ar, double (*pts)[3], int n)
{
    for (int i = 0; i < n; ++i) {
        ar >> pts[i][0] >> pts[i][1] >> pts[i][2];
        for (int k = 0; k < 3; ++k)
            if (!gecon::IsCoordinateInRange(pts[i][k])) AfxThrowArchiveException(CArchiveException::genericException);
    }
}
// A count read from a record: negative or needing more bytes than are left is damage.
void CheckCount(CArchive& ar, int n)
{
    // A negative count is thrown as endOfFile; RequireCount then checks n vertices of 24 bytes
    // against what is left.
    if (n < 0) AfxThrowArchiveException(CArchiveException::endOfFile);
    ar.RequireCount(static_cast<ULONGLONG>(n), kVertexBytes);
}

}  // namespace

CGePolyline3d::CGePolyline3d() = default;

// Makes the string for n vertices, with normal storage when withNormals is set; no box is
// computed.
CGePolyline3d::CGePolyline3d(int n, int withNormals)
{
    if (withNormals)
        m_strDisp.CreateNormal(n);
    else
        m_strDisp.Create(n, false, false);
}

CGePolyline3d::~CGePolyline3d() { m_strDisp.Clear(); }

int CGePolyline3d::Create(int n)
{
    // Fewer than two vertices is refused and the string is left as it was.
    if (n < 2) return 0;
    return m_strDisp.Create(n, false, false);
}

int CGePolyline3d::Create(int n, double (*pts)[3])
{
    if (!pts || n < 2) return 0;
    // The source may be this polyline's own vertices.
    std::vector<double> copy(&pts[0][0], &pts[0][0] + 3 * static_cast<std::size_t>(n));
    // Created only after the copy, so rebuilding the string cannot lose the source.
    if (!m_strDisp.Create(n, false, false)) return 0;
    std::copy(copy.begin(), copy.end(), &m_strDisp.m_pPoints[0][0]);
    CalcBox();
    return 1;
}

int CGePolyline3d::Create(int n, double (*pts)[2])
{
    if (!pts || n < 2) return 0;
    std::vector<double> copy(&pts[0][0], &pts[0][0] + 2 * static_cast<std::size_t>(n));
    if (!m_strDisp.Create(n, false, false)) return 0;
    // Each 2D vertex gets z 0.
    for (int i = 0; i < n; ++i) P3D_Set(m_strDisp.m_pPoints[i], copy[2 * i], copy[2 * i + 1], 0.0);
    CalcBox();
    return 1;
}

int CGePolyline3d::Create(CArray<tagPoint3d, tagPoint3d>& a)
{
    const int n = static_cast<int>(a.GetSize());
    // Fewer than two vertices is refused.
    if (n <= 1) return 0;
    if (!m_strDisp.Create(n, false, false)) return 0;
    for (int i = 0; i < n; ++i) {
        const tagPoint3d& p = a.GetAt(i);
        P3D_Set(m_strDisp.m_pPoints[i], p.x, p.y, p.z);
    }
    CalcBox();
    return 1;
}

int CGePolyline3d::GetType() const { return ge3con::kTypePolyline3d; }

void CGePolyline3d::Serialize(CArchive& ar)
{
    CGeCurve3d::Serialize(ar);
    const CQVGlobal* global = gGetQVGlobal();
    // Without a global, nothing past the base-class part is written or read.
    if (!global) return;
    if (ar.IsStoring()) {
        // A polyline without usable points is cleared so it stores a count of 0.
        if (!HasPoints()) m_strDisp.Clear();
        const int n = m_strDisp.m_nCount;
        ar << n;
        StorePoints(ar, m_strDisp.m_pPoints, n);
        // The normals flag is always written; normals follow only when the string has them and n >
        // 0.
        const int hasNormals = n > 0 && m_strDisp.m_pNormals ? 1 : 0;
        ar << hasNormals;
        if (hasNormals) StorePoints(ar, m_strDisp.m_pNormals, n);
        return;
    }
    m_strDisp.Clear();
    int n = 0;
    ar >> n;
    // Checked before Create, so a damaged count cannot allocate beyond what the record could hold.
    CheckCount(ar, n);
    if (n > 0) {
        m_strDisp.Create(n, false, false);
        LoadPoints(ar, m_strDisp.m_pPoints, n);
    }
    // Older documents carry no normals flag; the version comes from the global document, not from
    // the archive.
    if (global->GetVersion() >= kDocVersionNormals) {
        int hasNormals = 0;
        ar >> hasNormals;
        // A flag other than 1 reads no normals; the count is checked again against the bytes left
        // for the normals.
        if (hasNormals == 1 && n > 0) {
            CheckCount(ar, n);
            m_strDisp.CreateMemNormal(n);
            LoadPoints(ar, m_strDisp.m_pNormals, n);
        }
    }
    CalcBox();
}

void CGePolyline3d::DelCtrlPt(unsigned int i)
{
    const int n = m_strDisp.m_nCount;
    auto* v = m_strDisp.m_pPoints;
    // Fewer than three vertices, no points or an index out of range leave the polyline unchanged.
    if (n <= 2 || !v || i >= static_cast<unsigned int>(n)) return;
    const int at = static_cast<int>(i);
    if (IsClosed(ge3con::kClosedTol)) {
        // On a closed polyline the first and last vertex are the closing point, so neither is
        // deleted.
        if (at == 0 || at == n - 1) return;
        if (n == 4) {
            // A closed triangle: what is left of it is the segment to its other corner.
            double seg[2][3];
            P3D_Copy(v[0], seg[0]);
            // Example: from v0, v1, v2, v0, deleting v1 keeps v0, v2 and deleting v2 keeps v0, v1.
            P3D_Copy(v[at == 1 ? 2 : 1], seg[1]);
            Create(2, seg);
            return;
        }
    }
    std::vector<double> kept;
    kept.reserve(3 * static_cast<std::size_t>(n - 1));
    for (int j = 0; j < n; ++j)
        if (j != at) kept.insert(kept.end(), v[j], v[j] + 3);
    // All other vertices are kept in order and the polyline is rebuilt through Create.
    Create(n - 1, reinterpret_cast<double(*)[3]>(kept.data()));
}

void CGePolyline3d::DelCtrlPt(unsigned int* list, int k)
{
    const int n = m_strDisp.m_nCount;
    auto* v = m_strDisp.m_pPoints;
    // k must stay below n - 1, so at most n - 2 indices are listed.
    if (n <= 2 || !v || !list || k >= n - 1) return;
    const bool closed = IsClosed(ge3con::kClosedTol) != 0;
    std::vector<char> drop(static_cast<std::size_t>(n), 0);
    int ends = 0;
    for (int j = 0; j < k; ++j) {
        // ends counts listed indices naming the first or last vertex; indices at or beyond n drop
        // nothing.
        if (list[j] == 0 || list[j] == static_cast<unsigned int>(n - 1)) ++ends;
        if (list[j] < static_cast<unsigned int>(n)) drop[list[j]] = 1;
    }
    std::vector<double> kept;
    kept.reserve(3 * static_cast<std::size_t>(n + 1));
    for (int j = 0; j < n; ++j)
        if (!drop[j]) kept.insert(kept.end(), v[j], v[j] + 3);
    const std::size_t count = kept.size() / 3;
    // When a closed polyline loses both its first and last vertex, the first kept vertex is
    // appended to close it again, which is why n + 1 slots were reserved, except when only two
    // remain. Example: v0..v4 with v4 = v0, dropping {0,4}, gives v1, v2, v3, v1. Fewer than two
    // kept vertices make Create refuse, leaving the polyline as it was.
    if (closed && ends == 2 && count != 2 && count > 0) kept.insert(kept.end(), kept.begin(), kept.begin() + 3);
    Create(static_cast<int>(kept.size() / 3), reinterpret_cast<double(*)[3]>(kept.data()));
}

void CGePolyline3d::SplitInNode(int* nodes, int k, CGeCurve3dList& list)
{
    const int n = m_strDisp.m_nCount;
    auto* v = m_strDisp.m_pPoints;
    if (!v || n < 2) return;
    // Each piece runs from one cut vertex to the next inclusive, so neighbouring pieces share
    // their cut vertex; a one-vertex piece is skipped. Example: n = 6 with nodes {2,4} gives
    // vertices 0-2, 2-4 and 4-5.
    auto piece = [&](int from, int to) {
        if (to - from + 1 < 2) return;
        auto* pl = new CGePolyline3d;
        pl->Create(to - from + 1, v + from);
        list.AddTail(pl);
    };
    int j = 0;
    for (int i = 0; nodes && i < k; ++i) {
        const int node = nodes[i];
        // Nodes out of order or beyond the last vertex cut nothing.
        if (node <= j || node >= n) continue;
        piece(j, node);
        j = node;
    }
    // The last piece ends at the last vertex; a node at n - 1 leaves it with one vertex, so
    // nothing more is added.
    piece(j, n - 1);
}

void CGePolyline3d::DrawNode(CDC* dc, int drawFirst, int drawLast, unsigned int half)
{
    CLooker* looker = gGetLooker();
    const int n = m_strDisp.m_nCount;
    const auto* v = m_strDisp.m_pPoints;
    if (!dc || !looker || !v) return;
    // Squares go on vertices 1 to last - 1: an open polyline with drawLast reaches its last
    // vertex, otherwise the loop stops before it, which on a closed polyline repeats the first.
    const int last = !IsClosed(ge3con::kClosedTol) && drawLast ? n : n - 1;
    if (drawFirst) DrawStartMark(dc, *looker, v[0], half);
    for (int i = 1; i < last; ++i) dc->Rectangle(NodeSquare(*looker, v[i], half));
}

CGeShape3d* CGePolyline3d::Copy()
{
    auto* copy = new CGePolyline3d;
    // Only a polyline with points gets vertices; box, flags and closed state are copied either
    // way.
    if (HasPoints()) {
        copy->m_strDisp.Create(m_strDisp.m_nCount, false, false);
        std::copy_n(&m_strDisp.m_pPoints[0][0], 3 * m_strDisp.m_nCount, &copy->m_strDisp.m_pPoints[0][0]);
        copy->m_strDisp.CalcBox();
    }
    copy->m_box = m_box;
    copy->m_nFlags = m_nFlags;
    copy->m_bClosed = m_bClosed;
    return copy;
}

int CGePolyline3d::GetSnapPos(CSnapAt* snap, CSnapResult& result)
{
    if (!snap || !snap->m_pBase || !snap->m_pLooker || !HasPoints()) return 0;
    const int before = result.GetSize();
    const double a = snap->m_dAperture;
    const double cx = snap->m_ptCursor[0], cy = snap->m_ptCursor[1];
    const int n = m_strDisp.m_nCount;
    const auto* v = m_strDisp.m_pPoints;

    if (snap->m_nSnapMode & kSnapEnd) {
        for (int i = 0; i < n; ++i) {
            // Align mode takes a vertex whose x or y lies within the aperture of the cursor's;
            // otherwise IsSnapPoint decides.
            const bool take = snap->m_bAlign ? (std::fabs(cx - v[i][0]) < a || std::fabs(cy - v[i][1]) < a)
                                             : snap->IsSnapPoint(v[i], 3) != 0;
            if (take) result.PushBackEnd(v[i][0], v[i][1], v[i][2]);
        }
    }
    if (snap->m_nSnapMode & kSnapMid) {
        for (int i = 1; i < n; ++i) {
            double m[3];
            P3D_Lerp(v[i - 1], v[i], 0.5, m);
            // Each segment's midpoint is offered.
            if (snap->IsSnapPoint(m, 3)) result.PushBackMid(m[0], m[1], m[2]);
        }
    }
    if ((snap->m_nSnapMode & kSnapPerp) && snap->m_pBase->m_bHasBase) {
        for (int i = 1; i < n; ++i) {
            double d[3], w[3];
            V3D_Sub(v[i], v[i - 1], d);
            V3D_Sub(snap->m_pBase->m_ptBase, v[i - 1], w);
            const double dd = V3D_Dot(d, d);
            if (!(dd > 0.0)) continue;
            // u places the foot of the perpendicular from the base point along the segment.
            // Example: segment (0,0,0)-(4,0,0) and base (1,3,0) give u = 4/16 = 0.25 and foot
            // (1,0,0); feet outside the segment and zero-length segments are skipped.
            const double u = V3D_Dot(w, d) / dd;
            double f[3];
            P3D_Lerp(v[i - 1], v[i], u, f);
            if (u >= 0.0 && u <= 1.0 && snap->IsSnapPoint(f, 3)) result.PushBackPerp(f[0], f[1], f[2]);
        }
    }
    // Returns 1 only when this call added at least one result.
    return result.GetSize() != before ? 1 : 0;
}

int CGePolyline3d::IsPlanar(double tol, double* origin, double* vec)
{
    const int n = m_strDisp.m_nCount;
    const auto* v = m_strDisp.m_pPoints;
    // Results: 3 when all vertices lie within tol of v0, 2 on a line with vec its direction, 1 on
    // a plane with vec its unit normal, 0 when not planar; origin is always v0.
    if (!v || n < 2) return 0;
    P3D_Copy(v[0], origin);
    if (n == 2) {
        V3D_GenUnit(v[0], v[1], 1e-6, vec);
        // Two vertices: vec is the direction from v0 to v1, and the result is 3 if they coincide
        // within tol, else 2.
        return P3D_Dist(v[0], v[1]) <= tol ? 3 : 2;
    }
    int state = 0;
    // State 0 looks for the first vertex farther than tol to fix a line direction, state 1 for the
    // first vertex whose direction from v0 is not parallel to it to fix the normal, state 2 checks
    // each later vertex's distance from that plane; state 3 ends the scan.
    for (int i = 1; i < n && state < 3; ++i) {
        const double dist = P3D_Dist(v[i], v[0]);
        if (state == 0) {
            if (dist > tol) {
                V3D_GenUnit(v[0], v[i], 1e-6, vec);
                state = 1;
            }
        } else if (state == 1) {
            double dir[3];
            if (dist > tol && V3D_GenUnit(v[0], v[i], 1e-6, dir)) {
                double c[3];
                V3D_Cross(vec, dir, c);
                // Not parallel within 0.01: the two directions span the plane.
                if (V3D_Len(c) > 0.01 && V3D_Unit(c, 1e-12)) {
                    P3D_Copy(c, vec);
                    state = 2;
                }
            }
        } else {
            double w[3];
            V3D_Sub(v[i], v[0], w);
            if (std::fabs(V3D_Dot(w, vec)) > tol) state = 3;
        }
    }
    static constexpr int kResult[4] = {3, 2, 1, 0};
    return kResult[state];
}

void CGePolyline3d::Discrete(double, CStrP3D& str)
{
    // The vertices are the display, so tol is not needed; copying onto itself or from a string of
    // under two points is skipped, leaving str as it was.
    if (&str != &m_strDisp && m_strDisp.m_nCount >= 2) m_strDisp.CopyTo(str);
}

void CGePolyline3d::DiscreteToElement(CGeCurve3dList* list, bool fit)
{
    const int n = m_strDisp.m_nCount;
    auto* v = m_strDisp.m_pPoints;
    if (!list || !v || n < 2) return;
    // Long polylines are fitted into degree-2 NURBS pieces, each BCRV wrapped in its own
    // CGeNrbCrv3d; otherwise each segment becomes a CGeLine3d, n - 1 in all.
    if (n > kFitMinVertices && fit) {
        std::vector<BCRV*> pieces;
        CGeTool3D tool;
        tool.GlobalInterp(v, n, kFitDegree, kFitTol, kFitAngle, pieces);
        for (BCRV* piece : pieces) {
            auto* curve = new CGeNrbCrv3d;
            curve->SetCurve(piece);
            list->AddTail(curve);
        }
        return;
    }
    for (int i = 1; i < n; ++i) list->AddTail(new CGeLine3d(v[i - 1], v[i]));
}

int CGePolyline3d::GetDiscStep(double, double& step)
{
    // One step per vertex: 10 vertices give 0.1, and an empty string gives 1.
    step = m_strDisp.m_nCount > 0 ? 1.0 / m_strDisp.m_nCount : 1.0;
    return 1;
}

// An empty string gives -1.
int CGePolyline3d::GetSegmentCount() { return m_strDisp.m_nCount - 1; }

int CGePolyline3d::EvParam(double len, double& t, unsigned int& seg, double total)
{
    const int n = m_strDisp.m_nCount;
    const auto* v = m_strDisp.m_pPoints;
    // A total of 0 means the length is measured here.
    if (total == 0.0) total = EvTotalArcLength();
    if (IsClosed(ge3con::kClosedTol)) {
        // fmod instead of repeated subtraction: a closed polyline of length 0 would never end.
        if (total > 0.0 && len > total) {
            // Example: total 10 turns len 25 into 5, and len 20 into 0, which is mapped to 10, the
            // end rather than the start.
            len = std::fmod(len, total);
            if (len == 0.0) len = total;
        }
    } else if (len > total) {
        // Open polylines clamp len at the end.
        len = total;
    }
    if (!v) return 1;
    double a = 0.0;
    for (int i = 1; i < n; ++i) {
        const double c = P3D_Dist(v[i - 1], v[i]);
        // Segment i is chosen when len lies in [a, a + c + snap); within snap of its end t is 1,
        // so a zero-length segment gives t = 1 instead of dividing by 0. Example: lengths 3 and 4
        // with len 5 give seg 2, t = (5 - 3) / 4 = 0.5. If no segment matches, t and seg keep
        // their values; the result is always 1.
        if (len >= a && len - ge3con::kPolylineVertexSnap < a + c) {
            t = std::fabs(a + c - len) <= ge3con::kPolylineVertexSnap ? 1.0 : (len - a) / c;
            seg = static_cast<unsigned int>(i);
            break;
        }
        a += c;
    }
    return 1;
}

void CGePolyline3d::Split(double t, CGeCurve3d** out, int seg)
{
    const int n = m_strDisp.m_nCount;
    const auto* v = m_strDisp.m_pPoints;
    // An out-of-range seg or t writes nothing to out.
    if (!out || !v || seg < 1 || seg > n - 1 || t < -1e-6 || t > 1.000001) return;
    // A cut at the very start of segment 1 yields no first piece and a full copy as the second;
    // the next test mirrors this at the end.
    if (t < ge3con::kSplitEndTol && seg == 1) {
        out[0] = nullptr;
        out[1] = static_cast<CGeCurve3d*>(Copy());
        return;
    }
    if (t > 1.0 - ge3con::kSplitEndTol && seg == n - 1) {
        out[0] = static_cast<CGeCurve3d*>(Copy());
        out[1] = nullptr;
        return;
    }
    double p[3];
    // p is the cut point on segment seg.
    P3D_Lerp(v[seg - 1], v[seg], t, p);
    std::vector<double> buf;
    buf.reserve(3 * static_cast<std::size_t>(n + 1));
    auto push = [&buf](const double* q) { buf.insert(buf.end(), q, q + 3); };
    auto make = [&](CGeCurve3d*& slot) {
        const int count = static_cast<int>(buf.size() / 3);
        slot = nullptr;
        // A piece of fewer than two vertices leaves its slot null; each piece takes this
        // polyline's flags.
        if (count < 2) return;
        auto* piece = new CGePolyline3d;
        piece->Create(count, reinterpret_cast<double(*)[3]>(buf.data()));
        piece->m_nFlags = m_nFlags;
        slot = piece;
    };
    for (int i = 0; i < seg; ++i) push(v[i]);
    // p is added only when it differs from v[seg - 1], and below only when it differs from v[seg].
    // Example: n = 4, seg 2, t = 0.5 give v0, v1, p and p, v2, v3.
    if (t > 1e-6) push(p);
    make(out[0]);
    buf.clear();
    if (t < 0.999999) push(p);
    for (int i = seg; i < n; ++i) push(v[i]);
    make(out[1]);
}

int CGePolyline3d::GetSplitParam(double*& params)
{
    const int n = m_strDisp.m_nCount;
    const auto* v = m_strDisp.m_pPoints;
    if (!v || n < 2) {
        // The caller gets a new[] array and its length; fewer than two vertices give {0, 1}.
        params = new double[2]{0.0, 1.0};
        return 2;
    }
    params = new double[static_cast<std::size_t>(n)];
    params[0] = 0.0;
    for (int i = 1; i < n; ++i) params[i] = params[i - 1] + P3D_Dist(v[i - 1], v[i]);
    const double total = params[n - 1];
    // A polyline of zero length spreads its parameters evenly instead of dividing by 0.
    for (int i = 1; i < n; ++i) params[i] = total > 0.0 ? params[i] / total : double(i) / (n - 1);
    // Forced to 1 against rounding in the division.
    params[n - 1] = 1.0;
    return n;
}
