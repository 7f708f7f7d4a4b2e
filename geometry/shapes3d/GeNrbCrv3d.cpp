/*
 * Wraps a rational B-spline record (order k, n homogeneous control points P[i][0..3], knots U) as
 * a 3D curve shape that owns that record. The creators, the edit operations and loading each build
 * a new record and pass it to TakeRecord. TakeRecord frees the old record and rebuilds the display
 * polyline through Discrete. Discrete gives each knot span a chord count from a bound on its
 * second derivative, then caps that count per span, per curve and by the document's shared budget.
 * Transforms change the control points in place and then forward to CGeCurve3d. Nearest-point
 * queries read the display polyline.
 */
#include "geometry/shapes3d/GeNrbCrv3d.h"

#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Bcrv.h"
#include "framework/numerak/Knot.h"
#include "framework/numerak/Matrix33.h"
#include "framework/numerak/NurbsBasis.h"
#include "framework/numerak/NurbsEditor.h"
#include "framework/numerak/Point2D.h"
#include "framework/numerak/Point3D.h"
#include "geometry/shapes3d/PointOps.h"
#include "framework/numerak/Matrix44.h"
#include "geometry/shapes3d/Shapes3dConst.h"
#include "platform/core/Archive.h"
#include "platform/core/DC.h"
#include "geometry/shapes2d/DisplayBudget.h"
#include "geometry/shapes2d/GeometryConst.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdint>
#include <vector>

IMPLEMENT_SERIAL(CGeNrbCrv3d, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Upper bound of display points per curve, a guard behind the chord tolerance
// and the document's budget (gecon::DisplayBudgetScope).
constexpr double kMaxDisplayPoints = 1e6;
// ... and per knot span, so that a short record (a few control points with
// uneven knots or weights) cannot ask for the whole upper bound.
constexpr double kMaxSpanDisplayPoints = 4096;
// Display tolerances below this are raised to it (as for the other curve kinds).
constexpr double kMinDisplayTol = 1e-6;
// Samples of the second derivative across one knot span.
constexpr int kSpanSamples = 8;
// A C1 piece that one or two chords would show takes this many (a step above
// half the piece becomes a tenth of it).
constexpr int kFlatPieceChords = 10;

// One knot span [start, end] = [U[index], U[index + 1]] and its chords.
struct SpanChords {
    // Knot span index i, taken from k-1 up to n-1, so that control points i-k+1..i shape the span.
    int index;
    double start, end;
    // Chords across the span, from 1 up to kMaxSpanDisplayPoints. Discrete may lower it to fit the
    // budget.
    int count;
};

// The point at s of knot span `span` (U[span] <= s <= U[span + 1]): its basis
// functions taken on that span, so that no search finds it again for each of
// the span's display points.
void SpanPoint(const BCRV& c, int span, double s, double* p)
{
    // Only k basis values are nonzero on a span. They weight control points span-k+1..span; for k
    // = 4 and span 5 these are points 2..5. The basis array holds at most kMaxOrder entries.
    double basis[numerak::nurbs::kMaxOrder];
    numerak::nurbs::BasisFuns(span, s, c.k - 1, c.U, basis);
    double h[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < c.k; ++j) {
        const double* q = c.P[span - c.k + 1 + j];
        for (int e = 0; e < 4; ++e) h[e] += basis[j] * q[e];
    }
    // The homogeneous sum is divided by its weight coordinate to give the Cartesian point.
    for (int e = 0; e < 3; ++e) p[e] = h[e] / h[3];
}

// Larger side of the box of the control points that shape knot span `span`.
double SpanExtent(const BCRV& c, int span)
{
    double lo[3], hi[3];
    for (int i = span - c.k + 1; i <= span; ++i)
        for (int j = 0; j < 3; ++j) {
            const double v = c.P[i][j] / c.P[i][3];
            // The first control point of the span seeds lo and hi, so neither needs an initial
            // value.
            lo[j] = i == span - c.k + 1 ? v : std::min(lo[j], v);
            hi[j] = i == span - c.k + 1 ? v : std::max(hi[j], v);
        }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// Largest length of the second derivative sampled across [a, b] (ends just
// inside, so that a joint is seen from this span's side).
double SpanBend(const BCRV& c, double a, double b)
{
    double most = 0.0;
    for (int s = 0; s <= kSpanSamples; ++s) {
        // Samples at tenths of eighths of the span, with both ends pulled in by 1e-9 of its width.
        // Samples whose evaluation fails are skipped, and if all fail the bend is 0, which leads
        // to one chord.
        const double f = s == 0 ? 1e-9 : (s == kSpanSamples ? 1.0 - 1e-9 : static_cast<double>(s) / kSpanSamples);
        double d[3][3];
        if (!BCRV_EvDers(&c, a + f * (b - a), 2, d)) continue;
        most = std::max(most, std::sqrt(d[2][0] * d[2][0] + d[2][1] * d[2][1] + d[2][2] * d[2][2]));
    }
    return most;
}

// The knot spans of positive width with their chord counts at tolerance tol:
// a chord of parameter width h sags at most M h^2 / 8 from a curve whose second
// derivative stays within M, so a span takes ceil(w sqrt(M / (8 tol))) chords,
// tol being no finer than gecon::kMinRelDiscTol of the extent of the span's
// control points (as a Bezier segment's). A C1 piece that would take one or two
// chords takes kFlatPieceChords, shared by its spans.
std::vector<SpanChords> ChordCounts(const BCRV& c, double tol)
{
    // The C1 breaks split the curve into pieces. breaks[0] is taken as the start of the first
    // piece and each later break closes one piece.
    const std::vector<double> breaks = CNurbsEditor::C1Breaks(&c);
    std::vector<SpanChords> spans;
    std::size_t pieceFirst = 0, nextBreak = 1;
    double pieceChords = 0.0;
    double pieceStart = breaks.empty() ? 0.0 : breaks[0];
    const auto closePiece = [&](double pieceEnd) {
        // A piece that already has more than two chords, or has no spans, keeps its counts.
        // Otherwise its ten chords are shared by width: spans of width 0.25 and 0.75 in a piece of
        // width 1 get ceil(2.5) = 3 and ceil(7.5) = 8. The -1e-9 keeps an exact share such as 5
        // from rounding up to 6.
        if (pieceChords > 2.0 || spans.size() == pieceFirst) return;
        const double width = pieceEnd - pieceStart;
        for (std::size_t j = pieceFirst; j < spans.size(); ++j)
            spans[j].count = std::max(
                spans[j].count,
                static_cast<int>(std::ceil(kFlatPieceChords * (spans[j].end - spans[j].start) / width - 1e-9)));
    };
    for (int i = c.k - 1; i < c.n; ++i) {
        const double a = c.U[i], b = c.U[i + 1];
        // Skips zero-width spans left by repeated knots; the negated test also skips NaN knots.
        if (!(a < b)) continue;
        const double spanTol = gecon::FloorDiscTol(tol, SpanExtent(c, i));
        const double bend = SpanBend(c, a, b);
        // Worked example: width 0.5, bend 32 and tol 0.01 give 0.5 * sqrt(32 / 0.08) = 10 chords.
        // Each chord then has width 0.05 and sags at most 32 * 0.0025 / 8 = 0.01.
        const double chords = std::ceil((b - a) * std::sqrt(bend / (8.0 * spanTol)) - 1e-9);
        // A count that is not finite becomes one chord; otherwise it is clamped to
        // 1..kMaxSpanDisplayPoints.
        const int count = std::isfinite(chords) ? static_cast<int>(std::clamp(chords, 1.0, kMaxSpanDisplayPoints)) : 1;
        spans.push_back({i, a, b, count});
        pieceChords += count;
        // The piece closes once a span's end reaches the next break, and the next piece starts at
        // that knot.
        if (nextBreak < breaks.size() && b >= breaks[nextBreak]) {
            closePiece(b);
            pieceStart = b;
            pieceFirst = spans.size();
            pieceChords = 0.0;
            ++nextBreak;
        }
    }
    // The last piece closes at the end of the last span.
    closePiece(spans.empty() ? pieceStart : spans.back().end);
    return spans;
}

// Pens of the control polygon (0x00BBGGRR): dotted, blue in a plan view, yellow in 3D.
constexpr COLORREF kPolygonColour2D = 0xFF0000;
constexpr COLORREF kPolygonColour3D = 0x00FFFF;

// Lets a record made by BCRV_New be freed on every early return until release() hands it to
// TakeRecord.
struct BcrvDeleter {
    void operator()(BCRV* c) const { BCRV_Free(c); }
};
using BcrvPtr = std::unique_ptr<BCRV, BcrvDeleter>;

// Chord-length averaged knots for the control points of rec (Cartesian points
// pts); 0 when the points cannot give them (all coincide).
int KnotsFromPoints(BCRV& rec, const std::vector<double>& pts)
{
    // pts must hold 3n doubles. When it returns 0, rec's knots may be partly written, so callers
    // drop the record.
    const int n = rec.n;
    std::vector<double> params(static_cast<std::size_t>(n));
    if (!KNOT_CalAccumChord(n, reinterpret_cast<const double(*)[3]>(pts.data()), params.data())) return 0;
    // Repeated points can average to a knot of more than k at an end: no curve.
    return KNOT_CalByAC(rec.k, n, params.data(), rec.U) && BCRV_IsValid(&rec) ? 1 : 0;
}

// The curve's domain runs from U[k-1] to U[n]; for k = 4 and n = 6 that is U[3]..U[6].
double DomainStart(const BCRV* c) { return c->U[c->k - 1]; }
double DomainEnd(const BCRV* c) { return c->U[c->n]; }

}  // namespace

CGeNrbCrv3d::CGeNrbCrv3d() = default;

CGeNrbCrv3d::CGeNrbCrv3d(BCRV* curve) { SetCurve(curve); }

CGeNrbCrv3d::~CGeNrbCrv3d() { BCRV_Free(m_pCurve); }

// A null record is ignored. Otherwise the curve takes ownership, displays it at the global show
// tolerance and updates its box.
void CGeNrbCrv3d::SetCurve(BCRV* curve)
{
    if (!curve) return;
    TakeRecord(curve, gGetCrvShowDiscTol());
    CalcBox();
}

void CGeNrbCrv3d::TakeRecord(BCRV* rec, double tol)
{
    // Guards against freeing the record that is about to be held when the same pointer is passed
    // again.
    if (rec != m_pCurve) BCRV_Free(m_pCurve);
    m_pCurve = rec;
    m_strDisp.Clear();
    // Discrete adds no points for an invalid record, so the display then stays empty.
    Discrete(tol, m_strDisp);
}

int CGeNrbCrv3d::CreateInterp(double (*pts)[3], int n, int degree, double tol)
{
    // Interpolation with degree d needs more than d points.
    if (!pts || degree >= n) return 0;
    BCRV* rec = CNurbsEditor::GlobalInterp(pts, n, degree);
    if (!rec) return 0;
    TakeRecord(rec, tol);
    return 1;
}

int CGeNrbCrv3d::CreateInterp(double (*pts)[2], int n, int degree, double tol)
{
    if (!pts || n < 2) return 0;
    BCRV* rec = nullptr;
    // Two points always become a straight line, whatever the degree. Three or more points need a
    // degree below n.
    if (n == 2) {
        const double p0[3] = {pts[0][0], pts[0][1], 0.0}, p1[3] = {pts[1][0], pts[1][1], 0.0};
        BCRV_GenLine(p0, p1, &rec);
    } else if (degree < n) {
        rec = CNurbsEditor::GlobalInterp(pts, n, degree);
    }
    if (!rec) return 0;
    TakeRecord(rec, tol);
    return 1;
}

int CGeNrbCrv3d::CreateCtrlPt(double (*pts)[3], int n, int degree, double tol)
{
    if (!pts || n < 2) return 0;
    // The degree is lowered to what the points allow. Two points give degree 1, and three points
    // with degree 3 give degree 2 (order 3). Every weight is 1.
    if (n == 2)
        degree = 1;
    else if (n == 3 && degree > 2)
        degree = 2;
    BcrvPtr rec(BCRV_New(degree + 1, n));
    if (!rec) return 0;
    std::vector<double> xyz(&pts[0][0], &pts[0][0] + 3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        if (!rec->SetCtrlPt(i, &xyz[3 * i], 1.0)) return 0;
    if (!KnotsFromPoints(*rec, xyz)) return 0;
    TakeRecord(rec.release(), tol);
    return 1;
}

int CGeNrbCrv3d::DelCtrlPt(unsigned int index)
{
    if (!m_pCurve) return 0;
    const int n = m_pCurve->n;
    // At least three points must exist. With m remaining, two points make a line (order 2) and
    // otherwise the order is kept below m. For n = 4 and k = 4, m = 3 and the order becomes 2.
    if (n <= 2 || index >= static_cast<unsigned int>(n)) return 0;
    const int m = n - 1;
    int order = m_pCurve->k;
    if (m == 2)
        order = 2;
    else if (order >= m)
        order = m - 1;
    BcrvPtr rec(BCRV_New(order, m));
    if (!rec) return 0;
    std::vector<double> xyz;
    xyz.reserve(3 * static_cast<std::size_t>(m));
    for (int i = 0, j = 0; i < n; ++i) {
        if (i == static_cast<int>(index)) continue;
        // The homogeneous point, weight included, is copied, while the knots are recomputed from
        // the Cartesian positions.
        std::copy_n(m_pCurve->P[i], 4, rec->P[j++]);
        double p[3];
        if (!m_pCurve->GetCtrlPt(i, p)) return 0;
        xyz.insert(xyz.end(), p, p + 3);
    }
    if (!KnotsFromPoints(*rec, xyz)) return 0;
    TakeRecord(rec.release(), gGetCrvShowDiscTol());
    return 1;
}

int CGeNrbCrv3d::DelCtrlPt(unsigned int* indices, int count)
{
    if (!m_pCurve || !indices) return 0;
    const int n = m_pCurve->n;
    // At least two points must be left unlisted. Listed indices that appear twice still leave
    // fewer, which the k < 2 check catches.
    if (n <= 2 || count >= n - 1) return 0;
    const bool closed = IsClosed(ge3con::kClosedTol) != 0;
    const std::vector<unsigned int> listed(indices, indices + std::max(count, 0));
    const auto atEnd = [n](unsigned int i) { return i == 0 || i == static_cast<unsigned int>(n - 1); };
    const bool bothEnds = std::count_if(listed.begin(), listed.end(), atEnd) == 2;
    std::vector<double> kept;
    for (int i = 0; i < n; ++i) {
        if (std::find(listed.begin(), listed.end(), static_cast<unsigned int>(i)) != listed.end()) continue;
        double p[3];
        if (m_pCurve->GetCtrlPt(i, p)) kept.insert(kept.end(), p, p + 3);
    }
    int k = static_cast<int>(kept.size() / 3);
    // The polygon of a closed curve that lost both ends closes again on its new first point.
    if (closed && bothEnds && k != 2 && k > 0) {
        kept.insert(kept.end(), kept.begin(), kept.begin() + 3);
        ++k;
    }
    if (k < 2) return 0;
    // The curve is rebuilt from the kept Cartesian points with all weights 1, asking for degree 3.
    // CreateCtrlPt lowers that for two or three points.
    return CreateCtrlPt(reinterpret_cast<double(*)[3]>(kept.data()), k, 3, gGetCrvShowDiscTol());
}

int CGeNrbCrv3d::AddNode(double t)
{
    // Only a parameter strictly inside (0, 1) is accepted.
    if (!m_pCurve || !(t > 0.0 && t < 1.0)) return 0;
    BCRV* rec = CNurbsEditor::AddKnot(m_pCurve, t, m_pCurve->k - 1);
    if (!rec) return 0;
    TakeRecord(rec, gGetCrvShowDiscTol());
    return 1;
}

// Stored layout: base data, a has-record flag, k, n, then n homogeneous points of four doubles,
// then n + k knots.
void CGeNrbCrv3d::Serialize(CArchive& ar)
{
    CGeCurve3d::Serialize(ar);
    if (ar.IsStoring()) {
        const int has = m_pCurve ? 1 : 0;
        ar << has;
        if (!has) return;
        ar << m_pCurve->k << m_pCurve->n;
        for (int i = 0; i < m_pCurve->n; ++i)
            for (int j = 0; j < 4; ++j) ar << m_pCurve->P[i][j];
        for (int i = 0; i < m_pCurve->n + m_pCurve->k; ++i) ar << m_pCurve->U[i];
        return;
    }
    int has = 0;
    ar >> has;
    // A stored empty curve frees any current record and clears the display.
    if (has == 0) {
        BCRV_Free(m_pCurve);
        m_pCurve = nullptr;
        m_strDisp.Clear();
        return;
    }
    int k = 0, n = 0;
    ar >> k >> n;
    // Sizes are checked against what the archive still holds before anything is allocated.
    if (has != 1 || k < 2 || k > kBcrvMaxOrder || n < k) AfxThrowArchiveException(CArchiveException::generic);
    // n control points of four doubles and n + k knots.
    ar.RequireCount(5 * static_cast<ULONGLONG>(n) + static_cast<ULONGLONG>(k), sizeof(double));
    BcrvPtr rec(BCRV_New(k, n));
    if (!rec) AfxThrowArchiveException(CArchiveException::generic);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 4; ++j) ar >> rec->P[i][j];
    for (int i = 0; i < n + k; ++i) ar >> rec->U[i];
    // The record must be structurally valid before its coordinates are checked.
    if (!BCRV_IsValid(rec.get())) AfxThrowArchiveException(CArchiveException::generic);
    // Control points no drawing can hold are damage, not geometry.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j)
            if (!gecon::IsCoordinateInRange(rec->P[i][j] / rec->P[i][3])) AfxThrowArchiveException(CArchiveException::generic);
    TakeRecord(rec.release(), gGetCrvShowDiscTol());
}

// Draws the dotted control polygon and a square at each control point after the first. The first
// point gets the start mark when drawStart is set. The last square appears only with drawEnd on an
// open curve, since a closed curve's last point lies on its start.
void CGeNrbCrv3d::DrawNode(CDC* dc, int drawStart, int drawEnd, unsigned int half)
{
    CLooker* looker = gGetLooker();
    if (!m_pCurve || !dc || !looker) return;
    const bool plan = CLooker::IsView2D() != 0;
    CPen polygonPen(PS_DOT, 1, plan ? kPolygonColour2D : kPolygonColour3D);
    const bool open = !IsClosed(ge3con::kClosedTol);
    const int n = m_pCurve->n;
    CPoint prev;
    for (int i = 0; i < n; ++i) {
        double p[3];
        if (!m_pCurve->GetCtrlPt(i, p)) continue;
        CPoint s;
        looker->WorldtoScreen(p, s, 3);
        if (i == 0) {
            if (drawStart) DrawStartMark(dc, *looker, p, half);
        } else {
            // The polygon pen is selected for each segment and the previous pen is restored at
            // once.
            CPen* old = dc->SelectObject(&polygonPen);
            dc->MoveTo(prev.x, prev.y);
            dc->LineTo(s.x, s.y);
            if (old) dc->SelectObject(old);
            if (i < n - 1 || (drawEnd && open)) dc->Rectangle(NodeSquare(*looker, p, half));
        }
        prev = s;
    }
}

int CGeNrbCrv3d::Pick(CPickRay& ray, int useMask)
{
    // The type mask is consulted only when useMask is set. A 3D hit is converted to a length
    // fraction.
    if (useMask && !(ge3con::kTypeNrbCrv3d & ray.m_nTypeMask)) return 0;
    if (!PickDisplay(ray)) return 0;
    if (!ray.m_b2D) HitToLengthFraction(ray);
    return 1;
}

int CGeNrbCrv3d::GetType() const { return ge3con::kTypeNrbCrv3d; }

// With no record there is nothing to copy. The copy owns the clone and gets the base data and the
// closed flag.
CGeShape3d* CGeNrbCrv3d::Copy()
{
    if (!m_pCurve) return nullptr;
    BCRV* clone = m_pCurve->Clone();
    if (!clone) return nullptr;
    auto* copy = new CGeNrbCrv3d;
    copy->m_pCurve = clone;
    CopyBaseTo(*copy);
    copy->m_bClosed = m_bClosed;
    return copy;
}

// Forwards the global angle, but the other overload does not read the angle.
void CGeNrbCrv3d::Discrete(double tol, CStrP3D& str) { Discrete(tol, gGetCrvDiscAng(), str); }

void CGeNrbCrv3d::Discrete(double tol, double, CStrP3D& str)
{
    const BCRV* c = m_pCurve;
    if (!c || !BCRV_IsValid(c)) return;

    // For order 2 each control point's parameter is U[i+1], capped at 1. Knots {0, 0, 0.5, 1, 1}
    // for three points give 0, 0.5 and 1.
    if (c->k == 2) {
        // A polyline record: its control points are the display points.
        str.Create(c->n, true, false);
        for (int i = 0; i < c->n; ++i) {
            const double w = c->P[i][3];
            P3D_Set(str.m_pPoints[i], c->P[i][0] / w, c->P[i][1] / w, c->P[i][2] / w);
            str.m_pParams[i] = std::min(c->U[i + 1], 1.0);
        }
        str.CalcBox();
        return;
    }

    // Every knot span evenly at its own chord count, so that a corner (a C1
    // break sits on a knot) is itself a display point. The parameters stay the
    // curve's own (the nearest point and the offset curve read them).
    std::vector<SpanChords> spans = ChordCounts(*c, tol >= kMinDisplayTol ? tol : kMinDisplayTol);
    if (spans.empty()) return;
    // Neighbouring spans share an end point, so the points are one more than the sum of chords.
    double total = 1.0;
    for (const SpanChords& span : spans) total += span.count;
    // The document's budget, then the cap of one curve: at least one chord a span.
    const double least = 1.0 + static_cast<double>(spans.size());
    const double cap = std::min(kMaxDisplayPoints, kMaxSpanDisplayPoints * static_cast<double>(spans.size()));
    const double granted = static_cast<double>(gecon::TakeDisplayPoints(static_cast<std::int64_t>(std::min(total, cap)),
                                                                        static_cast<std::int64_t>(least)));
    // Each span keeps one chord and the remaining chords shrink in proportion. Spans of 9 and 5
    // chords (15 points) granted 9 points: least = 3 and extra = 6 / 12 = 0.5, so the counts
    // become 5 and 3, giving 9 points.
    if (total > granted) {
        // Each span keeps one chord; the chords beyond those are shared in proportion.
        const double extra = (granted - least) / (total - least);
        total = 1.0;
        for (SpanChords& span : spans) {
            span.count = 1 + static_cast<int>((span.count - 1) * extra);
            total += span.count;
        }
    }
    if (!str.Create(static_cast<int>(total), true, false)) return;
    int idx = 0;
    for (std::size_t j = 0; j < spans.size(); ++j) {
        const double p0 = spans[j].start, p1 = spans[j].end;
        const int m = spans[j].count;
        // Every span after the first skips its start, which is the previous span's end. The points
        // written then add up to total.
        for (int i = (j == 0 ? 0 : 1); i <= m; ++i) {
            // The last point takes the knot exactly, so a corner on a knot is hit without
            // rounding.
            const double s = i == m ? p1 : p0 + (p1 - p0) * i / m;
            SpanPoint(*c, spans[j].index, s, str.m_pPoints[idx]);
            str.m_pParams[idx] = s;
            ++idx;
        }
    }
    str.CalcBox();
}

template <class Op>
void CGeNrbCrv3d::ForEachCtrlPt(Op op)
{
    // Each Cartesian point is mapped and written back with its own weight. A point that cannot be
    // read is left as it is.
    if (!m_pCurve) return;
    for (int i = 0; i < m_pCurve->n; ++i) {
        double p[3], w = 1.0;
        if (!m_pCurve->GetCtrlPt(i, p, &w)) continue;
        op(p);
        m_pCurve->SetCtrlPt(i, p, w);
    }
}

void CGeNrbCrv3d::Translate(double* v)
{
    if (!m_pCurve) return;
    // A plan move shifts only x and y.
    const double d[3] = {v[0], v[1], 0.0};
    m_pCurve->Move(d);
    CGeCurve3d::Translate(v);
}

void CGeNrbCrv3d::Translate3D(double* v)
{
    if (!m_pCurve) return;
    m_pCurve->Move(v);
    CGeCurve3d::Translate3D(v);
}

void CGeNrbCrv3d::Rotate(double* centre, double angle)
{
    // A plan rotation is a 3D rotation about the vertical axis through the centre at z = 0.
    double p[3] = {centre[0], centre[1], 0.0};
    double axis[3] = {0.0, 0.0, 1.0};
    Rotate3D(p, axis, angle);
}

void CGeNrbCrv3d::Rotate3D(double* point, double* axis, double angle)
{
    if (!m_pCurve) return;
    m_pCurve->Rotate(point, axis, angle);
    CGeCurve3d::Rotate3D(point, axis, angle);
}

CGeShape3d* CGeNrbCrv3d::Twist(double* point, double* axis, double angle)
{
    if (!m_pCurve) return this;
    m_pCurve->Twist(point, axis, angle);
    return CGeCurve3d::Twist(point, axis, angle);
}

CGeShape3d* CGeNrbCrv3d::Taper(double* point, double* axis, double angle)
{
    if (!m_pCurve) return this;
    m_pCurve->Taper(point, axis, angle);
    return CGeCurve3d::Taper(point, axis, angle);
}

void CGeNrbCrv3d::Mirror(double* p, double* q)
{
    if (!m_pCurve) return;
    ForEachCtrlPt(pointop::Mirror(p, q));
    CGeCurve3d::Mirror(p, q);
}

CGeShape3d* CGeNrbCrv3d::Shear(double* base, double* factors)
{
    if (!m_pCurve) return this;
    m_pCurve->Shear(base, factors);
    return CGeCurve3d::Shear(base, factors);
}

CGeShape3d* CGeNrbCrv3d::Scale(double* centre, double* factors)
{
    if (!m_pCurve) return this;
    // A plan scale keeps z: its centre z is 0 and its z factor is 1.
    const double c[3] = {centre[0], centre[1], 0.0};
    const double f[3] = {factors[0], factors[1], 1.0};
    m_pCurve->Scale(c, f);
    return CGeCurve3d::Scale(centre, factors);
}

CGeShape3d* CGeNrbCrv3d::Scale3D(double* centre, double* factors)
{
    if (!m_pCurve) return this;
    m_pCurve->Scale(centre, factors);
    return CGeCurve3d::Scale3D(centre, factors);
}

CGeShape3d* CGeNrbCrv3d::Shear3D(double* point, double* dir, double* normal)
{
    if (!m_pCurve) return this;
    m_pCurve->Shear(point, dir, normal);
    return CGeCurve3d::Shear3D(point, dir, normal);
}

void CGeNrbCrv3d::Mirror3D(double* point, double* normal)
{
    if (!m_pCurve) return;
    ForEachCtrlPt(pointop::Mirror3D(point, normal));
    CGeCurve3d::Mirror3D(point, normal);
}

void CGeNrbCrv3d::Transform(_rect_fm3d* frame)
{
    if (!m_pCurve || !frame) return;
    ForEachCtrlPt(pointop::ToFrame(frame));
    CGeCurve3d::Transform(frame);
}

CGeShape3d* CGeNrbCrv3d::Transform(double m[4][4], unsigned int flags)
{
    if (!m_pCurve) return this;
    ForEachCtrlPt(pointop::Matrix44(m));
    return CGeCurve3d::Transform(m, flags);
}

CGeShape3d* CGeNrbCrv3d::Transform(double m[3][3], unsigned int flags)
{
    if (!m_pCurve) return this;
    ForEachCtrlPt(pointop::Matrix33(m));
    return CGeCurve3d::Transform(m, flags);
}

void CGeNrbCrv3d::TransformLocal(_rect_fm3d* frame)
{
    if (!m_pCurve || !frame) return;
    ForEachCtrlPt(pointop::FromFrame(frame));
    CGeCurve3d::TransformLocal(frame);
}

int CGeNrbCrv3d::GetNodeBox(BOX3<double>* box)
{
    if (!m_pCurve || !box) return 0;
    box->InitEmpty();
    for (int i = 0; i < m_pCurve->n; ++i) {
        double p[3];
        if (m_pCurve->GetCtrlPt(i, p)) box->Extend(p);
    }
    return 1;
}

int CGeNrbCrv3d::GetSnapPos(CSnapAt* snap, CSnapResult& result)
{
    if (!m_pCurve || !snap || !snap->m_pLooker || !snap->m_pBase) return 0;
    const int before = result.GetSize();
    const double g = snap->m_dAperture;
    const double px = snap->m_ptCursor[0], py = snap->m_ptCursor[1];
    // In alignment mode a point counts when its x or its y lies within the aperture of the
    // cursor's.
    auto aligned = [&](const double* p) { return std::fabs(px - p[0]) < g || std::fabs(py - p[1]) < g; };

    if (snap->m_nSnapMode & kSnapEnd) {
        double s[3], e[3];
        GetStartPoint(s);
        GetEndPoint(e);
        // Alignment mode can add both ends. Otherwise the start wins over the end and at most one
        // end is added.
        if (snap->m_bAlign) {
            if (aligned(s)) result.PushBackEnd(s[0], s[1], s[2]);
            if (aligned(e)) result.PushBackEnd(e[0], e[1], e[2]);
        } else if (snap->IsSnapPoint(s, 3)) {
            result.PushBackEnd(s[0], s[1], s[2]);
        } else if (snap->IsSnapPoint(e, 3)) {
            result.PushBackEnd(e[0], e[1], e[2]);
        }
    }
    if (snap->m_nSnapMode & kSnapControl) {
        for (int i = 0; i < m_pCurve->n; ++i) {
            double p[3];
            if (!m_pCurve->GetCtrlPt(i, p)) continue;
            if (snap->m_bAlign ? aligned(p) : snap->IsSnapPoint(p, 3) != 0) result.PushBackEnd(p[0], p[1], p[2]);
        }
    }
    // Returns 1 only when this curve added at least one snap result.
    return result.GetSize() != before ? 1 : 0;
}

int CGeNrbCrv3d::GetNearestPoint3D(double* pt, double* nearest, double& t, unsigned int& seg, double& dist)
{
    const int n = m_strDisp.m_nCount;
    const auto* v = m_strDisp.m_pPoints;
    // Works on the display polyline, not on the record.
    if (!v || n < 2) return 0;
    double u = 0.0;
    unsigned int s = 0;
    if (SP3D_PrjPnt(v, n, pt, nearest, u, s)) {
        const double* p = m_strDisp.m_pParams;
        // The parameter is interpolated between the display parameters at s-1 and s: values 0.2
        // and 0.4 with u = 0.25 give 0.25. Without stored parameters u is used as it is.
        t = p ? p[s - 1] + (p[s] - p[s - 1]) * u : u;
    } else if (P3D_Dist(pt, v[n - 1]) <= P3D_Dist(pt, v[0])) {
        P3D_Copy(v[n - 1], nearest);
        t = 1.0;
    } else {
        P3D_Copy(v[0], nearest);
        t = 0.0;
    }
    seg = 1;
    dist = P3D_Dist(pt, nearest);
    return 1;
}

int CGeNrbCrv3d::IsPlanar(double tol, double* origin, double* vec)
{
    return m_pCurve ? m_pCurve->IsPlanar(tol, origin, vec) : 0;
}

int CGeNrbCrv3d::GetDiscStep(double tol, double& step)
{
    if (!m_pCurve) return 0;
    const int ok = BCRV_GetMaxiStepLin(m_pCurve, tol, step);
    // Caps the step at 0.125, so that [0, 1] takes at least eight steps. The returned flag ignores
    // the cap.
    step = std::min(step, 0.125);
    return ok;
}

void CGeNrbCrv3d::GetStartPoint(double* p)
{
    if (m_pCurve) BCRV_EvPos(m_pCurve, DomainStart(m_pCurve), p);
}

void CGeNrbCrv3d::GetEndPoint(double* p)
{
    if (m_pCurve) BCRV_EvPos(m_pCurve, DomainEnd(m_pCurve), p);
}

void CGeNrbCrv3d::GetPointAt(double t, double* p, int)
{
    if (m_pCurve) BCRV_EvPos(m_pCurve, t, p);
}

void CGeNrbCrv3d::GetStartTanVec(double* v)
{
    if (!m_pCurve) return;
    double p[3], d2[3];
    // The second output of the evaluation is the tangent, made unit with tolerance 1e-6. The point
    // and second derivative are scratch.
    BCRV_Ev2Der(m_pCurve, DomainStart(m_pCurve), p, v, d2);
    V3D_Unit(v, 1e-6);
}

void CGeNrbCrv3d::GetEndTanVec(double* v)
{
    if (!m_pCurve) return;
    double p[3], d2[3];
    BCRV_Ev2Der(m_pCurve, DomainEnd(m_pCurve), p, v, d2);
    V3D_Unit(v, 1e-6);
}

void CGeNrbCrv3d::GetTanVecAt(double t, double* p, double* tan, int)
{
    if (!m_pCurve) return;
    double d2[3];
    BCRV_Ev2Der(m_pCurve, t, p, tan, d2);
    V3D_Unit(tan, 1e-6);
}

void CGeNrbCrv3d::Ev2Der(double t, double* p, double* d1, double* d2, unsigned int)
{
    if (!m_pCurve) return;
    // Parameters within 1e-10 of an end are snapped exactly to 0 or 1.
    if (t <= 1e-10) t = 0.0;
    if (t >= 0.9999999999) t = 1.0;
    BCRV_Ev2Der(m_pCurve, t, p, d1, d2);
}

void CGeNrbCrv3d::Reverse()
{
    if (m_pCurve) m_pCurve->Reverse();
    CGeCurve3d::Reverse();
}

double CGeNrbCrv3d::EvTotalArcLength() { return m_pCurve ? CGeCurve3d::EvTotalArcLength() : 0.0; }

double CGeNrbCrv3d::EvArcLength(double t0, double t1, double tol)
{
    if (!m_pCurve) return 0.0;
    return CNurbsEditor::LengthIn(m_pCurve, t0, t1, tol);
}

int CGeNrbCrv3d::EvParam(double len, double& t, unsigned int&, double)
{
    // Bisects [0, 1] for up to 32 rounds until the length from 0 is within 0.02 of len. Lengths
    // beyond the curve drive t towards 1. It returns 1 whatever the outcome.
    double lo = 0.0, hi = 1.0;
    for (int round = 0; round < 32; ++round) {
        t = 0.5 * (lo + hi);
        const double l = EvArcLength(0.0, t, 0.02);
        if (std::fabs(l - len) < 0.02) break;
        if (l < len)
            lo = t;
        else
            hi = t;
    }
    return 1;
}

void CGeNrbCrv3d::Split(double t, CGeCurve3d** out, int)
{
    if (!out) return;
    // Near either end no cut is made: one side gets a copy of the whole curve and the other gets
    // null.
    if (t < ge3con::kSplitEndTol) {
        out[0] = nullptr;
        out[1] = static_cast<CGeCurve3d*>(Copy());
        return;
    }
    if (t > 1.0 - ge3con::kSplitEndTol) {
        out[0] = static_cast<CGeCurve3d*>(Copy());
        out[1] = nullptr;
        return;
    }
    if (!m_pCurve) return;
    BCRV* pieces[2] = {nullptr, nullptr};
    CNurbsEditor::Split(t, m_pCurve, pieces);
    // Each piece goes through SetCurve, which builds its display and box, and takes this curve's
    // flags. A missing piece leaves its out slot untouched.
    for (int i = 0; i < 2; ++i) {
        if (!pieces[i]) continue;
        auto* curve = new CGeNrbCrv3d;
        curve->SetCurve(pieces[i]);
        curve->m_nFlags = m_nFlags;
        out[i] = curve;
    }
}
