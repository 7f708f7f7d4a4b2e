/*
 * Holds a trimming bound as a polyline in a surface's (u, v) plane, three doubles per point with
 * the point's index in the third, plus optional world points and a link back to the curve points
 * it was copied from. Bounds are made from a boundary curve, a point string or a piece of another
 * bound, and CalcBox must run before BoundBoundInt, which tests boxes first. Crossings with other
 * bounds and with the bound itself are kept in a list ordered by position (segment index plus
 * fraction), and BreakBound then cuts the bound at them into pieces through GetSubBound. Extend
 * lengthens open ends and records the old ends as crossings, and TrimIntBound then drops all but
 * the nearest crossing on each added segment.
 */
#include "toolpath/surfkernel/EdTrimBound.h"

#include "framework/numerak/Box2D.h"
#include "framework/numerak/Intersect2D.h"
#include "framework/numerak/Line2D.h"
#include "framework/numerak/PointString3D.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/shapes2d/GeCurve.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes3d/GeTrimBnd.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "toolpath/surfkernel/BoxSweep.h"
#include "toolpath/surfkernel/ChordThinning.h"
#include "toolpath/surfkernel/EdTrimSurf.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int kCurveSamples = 100;        // a general parameter curve gives 101 points
constexpr double kBoxMeetTol = 1e-8;      // boxes of crossing segments
constexpr double kSegmentRange = 1e-8;    // crossings this far beyond a segment still count
constexpr double kSharedEndTol = 1e-6;    // segments sharing an end cross there
constexpr double kSelfEndTol = 1e-8;      // the same for self-crossings
// The same crossing found twice (on the two segments that share the vertex it lies
// on) differs only by rounding. Two crossings with different bounds may lie closer
// than any modelling tolerance; merging them on one bound while the other bounds
// keep both would leave a piece that continues nowhere, and a face would be lost.
constexpr double kDupT = 1e-6, kDupUV = 1e-12;
constexpr double kOnPointTol = 1e-8;      // a position on a point, not between two
// Tolerance the pieces from GetSubBound are refined with.
constexpr double kSubRefineTol = 1e-6;
constexpr double kUnitTol = 1e-6;

// Plane distance between the first two coordinates of two points.
double Dist2(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The boxes of a bound's segments.
std::vector<BOX2<double>> SegmentBoxes(const CEdTrimBound& b)
{
    // One box per segment; a bound with fewer than two points has none.
    std::vector<BOX2<double>> boxes(b.nLast > 0 ? b.nLast : 0);
    for (int i = 0; i < b.nLast; ++i) boxes[i].Init(b.Point(i), b.Point(i + 1));
    return boxes;
}

// E.g. s = 1 + 5e-9 still counts as on the segment.
bool InSegmentRange(double s) { return s >= -kSegmentRange && s <= 1.0 + kSegmentRange; }

}  // namespace

CEdTrimBound::CEdTrimBound()
{
    // Empty boxes, so CalcBox and Extend start from nothing.
    uvBox.InitEmpty();
    worldBox.InitEmpty();
}

CEdTrimBound::~CEdTrimBound()
{
    // The inline store ownPts_ belongs to the object and is never freed.
    if (pts != ownPts_) delete[] pts;
    delete[] worldPts;
    ClearIntPoint();
}

// Takes ownership of newPts (count points of three doubles each) and renumbers their third slot.
// It drops the world points and the source link, which described the old points.
void CEdTrimBound::SetPoints(double* newPts, int count)
{
    srcPts = nullptr;  // new points: their source is set by the caller
    if (pts != newPts && pts != ownPts_) delete[] pts;
    pts = newPts;
    nLast = count - 1;
    for (int k = 0; k < count; ++k) pts[3 * k + 2] = k;
    delete[] worldPts;
    worldPts = nullptr;
}

double* CEdTrimBound::PointStore(int count)
{
    // The inline store is handed out only while pts is not using it, so a store being filled never
    // overlaps points that are still being read from pts.
    if (count <= kOwnPoints && pts != ownPts_) return ownPts_;
    // Null on allocation failure; every caller checks.
    return new (std::nothrow) double[3 * static_cast<size_t>(count)];
}

// Fills the bound from the boundary's (u, v) curve: a type 2 curve gives its two end points, a
// type 64 polyline gives its vertices, and any other curve gives 101 samples at steps of 0.01.
// Returns 0 when nothing can be stored.
int CEdTrimBound::Create(CGeTrimBnd* bnd)
{
    if (bnd == nullptr || bnd->m_pUVCrv == nullptr) return 0;
    CGeCurve* c = bnd->m_pUVCrv;
    std::vector<double> uv;
    if (c->GetType() == 2) {
        double p[2], q[2];
        c->GetStartPoint(p);
        c->GetEndPoint(q);
        uv = {p[0], p[1], q[0], q[1]};
    } else if (c->GetType() == 64) {
        auto* poly = static_cast<CGePolyline*>(c);
        const int count = poly->GetSegmentCount() + 1;
        for (int i = 0; i < count; ++i) {
            double p[2];
            poly->GetPoint(i, p);
            uv.insert(uv.end(), {p[0], p[1]});
        }
    } else {
        for (int i = 0; i <= kCurveSamples; ++i) {
            double p[3] = {0, 0, 0};
            c->GetPointAt(i * 0.01, p, 1);
            uv.insert(uv.end(), {p[0], p[1]});
        }
    }
    const int count = static_cast<int>(uv.size() / 2);
    if (count < 1) return 0;
    double* np = PointStore(count);
    if (np == nullptr) return 0;
    for (int k = 0; k < count; ++k) np[3 * k] = uv[2 * k], np[3 * k + 1] = uv[2 * k + 1];
    SetPoints(np, count);
    kind = BND_LOOP;
    CalcBox();
    return 1;
}

// Copies the string's x and y as (u, v). Returns 1 even when nothing is copied, and leaves the
// boxes as they were, so box tests need CalcBox after it.
int CEdTrimBound::Create(CStrP3D* str, BOX2<double>)
{
    if (str == nullptr || str->m_pPoints == nullptr || str->m_nCount < 1) return 1;
    double* np = PointStore(str->m_nCount);
    if (np == nullptr) return 1;
    for (int k = 0; k < str->m_nCount; ++k) np[3 * k] = str->m_pPoints[k][0], np[3 * k + 1] = str->m_pPoints[k][1];
    SetPoints(np, str->m_nCount);
    kind = BND_LOOP;
    return 1;
}

void CEdTrimBound::CalcBox()
{
    uvBox.InitEmpty();
    if (pts)
        for (int k = 0; k <= nLast; ++k) uvBox.Extend(Point(k));
    worldBox.InitEmpty();
    if (worldPts)
        for (int k = 0; k <= nLast; ++k) worldBox.Extend(worldPts + 3 * k);
}

// Thins a plane polyline with ThinChords at a tenth of tol and moves the kept points to the front.
// count gets the number kept; on bad input the function returns 0 with count unchanged.
int RemoveCollinearPoints(double (*pts)[2], int n, double tol, int& count)
{
    if (pts == nullptr || n < 2 || !(tol > 0.0)) return 0;
    const std::vector<int> kept = ThinChords(&pts[0][0], n, 2, ChordThinRule{tol / 10.0, 0.0});
    count = static_cast<int>(kept.size());
    // Points are rewritten only when some were dropped.
    if (count >= 1 && count < n)
        for (int k = 0; k < count; ++k) pts[k][0] = pts[kept[k]][0], pts[k][1] = pts[kept[k]][1];
    return 1;
}

void CEdTrimBound::Refine(double tol)
{
    // At least three points are needed for any to be dropped.
    if (pts == nullptr || nLast < 2) return;
    std::vector<double> uv(2 * static_cast<size_t>(nLast + 1));
    for (int k = 0; k <= nLast; ++k) uv[2 * k] = pts[3 * k], uv[2 * k + 1] = pts[3 * k + 1];
    int count = nLast + 1;
    RemoveCollinearPoints(reinterpret_cast<double(*)[2]>(uv.data()), nLast + 1, tol, count);
    // The bound is replaced only when points were dropped and two or more remain; SetPoints then
    // clears the world points and the source link.
    if (count < 2 || count >= nLast + 1) return;
    double* np = PointStore(count);
    if (np == nullptr) return;
    for (int k = 0; k < count; ++k) np[3 * k] = uv[2 * k], np[3 * k + 1] = uv[2 * k + 1];
    SetPoints(np, count);
}

// Reverses the point order; the third slot stays as it is, since index k stays at slot k.
void CEdTrimBound::ReverseDirect()
{
    if (pts)
        for (int k = 0, m = nLast; k < m; ++k, --m) {
            std::swap(pts[3 * k], pts[3 * m]);
            std::swap(pts[3 * k + 1], pts[3 * m + 1]);
        }
    // New point k was old point nLast - k, so its source is base + step * nLast - step * k. E.g.
    // base 2, step 1, nLast 3 give base 5, step -1.
    if (srcPts) srcBase += srcStep * nLast, srcStep = -srcStep;
    // Sides 0 and 1 swap; any other value stays.
    if (side == 0)
        side = 1;
    else if (side == 1)
        side = 0;
}

// Fraction of p along a to b, taken from the coordinate that changes more, so the division is by
// the larger difference.
double SegmentParam(const double* a, const double* b, const double* p)
{
    const double du = b[0] - a[0], dv = b[1] - a[1];
    return std::fabs(dv) < std::fabs(du) ? (p[0] - a[0]) / du : (p[1] - a[1]) / dv;
}

// Writes (u, v, third) of the crossing of two segments and returns 1. Returns 0 when the boxes
// miss, the lines do not meet, the crossing lies off either segment, or it lies outside the unit
// square.
int CEdTrimBound::LineLineInt(const double* a0, const double* a1, const double* b0, const double* b1, double* out)
{
    BOX2<double> ba, bb;
    ba.Init(a0, a1);
    bb.Init(b0, b1);
    if (ba.xmax < bb.xmin || bb.xmax < ba.xmin || ba.ymax < bb.ymin || bb.ymax < ba.ymin) return 0;
    double x[3];
    // Segments with ends within kSharedEndTol cross at that end; copying three doubles carries
    // that end's third value along.
    if (Dist2(a0, b0) < kSharedEndTol || Dist2(a0, b1) < kSharedEndTol) {
        std::memcpy(x, a0, sizeof x);
    } else if (Dist2(a1, b0) < kSharedEndTol || Dist2(a1, b1) < kSharedEndTol) {
        std::memcpy(x, a1, sizeof x);
    } else {
        double p[2];
        if (Isect_LineLineEx(a0, a1, b0, b1, 1e-12, 1e-8, p) != 1) return 0;
        x[0] = p[0], x[1] = p[1], x[2] = 0.0;
    }
    const double s = SegmentParam(a0, a1, x), r = SegmentParam(b0, b1, x);
    if (!(s >= 0.0 && s <= 1.0 && r >= 0.0 && r <= 1.0)) return 0;
    if (!(x[0] >= 0.0 && x[0] <= 1.0 && x[1] >= 0.0 && x[1] <= 1.0)) return 0;
    std::memcpy(out, x, sizeof x);
    return 1;
}

// Records crossings with other on each bound of nonzero kind (on both when forceBoth), at segment
// index plus fraction; e.g. segment 3 at 0.25 gives 3.25. Returns 1 when any segment pair crosses,
// even if nothing was recorded. The uvBox of both bounds must be current.
int CEdTrimBound::BoundBoundInt(CEdTrimBound* other, bool forceBoth)
{
    if (other == nullptr || pts == nullptr || other->pts == nullptr) return 0;
    if (!BOX2D_IsInt(uvBox, other->uvBox, kBoxMeetTol)) return 0;
    const bool keepHere = kind != 0 || forceBoth, keepThere = other->kind != 0 || forceBoth;
    int accepted = 0;
    const auto visit = [&](int i, int j) {
        const double *a0 = Point(i), *a1 = Point(i + 1), *b0 = other->Point(j), *b1 = other->Point(j + 1);
        double x[2];
        if (Isect_LineLineEx(a0, a1, b0, b1, 1e-12, 1e-8, x) != 1) return;
        const double s = SegmentParam(a0, a1, x), r = SegmentParam(b0, b1, x);
        // Crossings a little past a segment end are taken; AddIntPoint clamps their position into
        // range.
        if (!InSegmentRange(s) || !InSegmentRange(r)) return;
        ++accepted;
        if (keepHere) {
            double here[3] = {x[0], x[1], i + s};
            AddIntPoint(here);
        }
        if (keepThere) {
            double there[3] = {x[0], x[1], j + r};
            other->AddIntPoint(there);
        }
    };
    if (nLast == 1 && other->nLast == 1) {
        // One segment each (most pieces): the sweep's one test, without its arrays.
        BOX2<double> a, b;
        a.Init(Point(0), Point(1));
        b.Init(other->Point(0), other->Point(1));
        if (boxsweep::PairMeets(a, b, kBoxMeetTol)) visit(0, 0);
    } else {
        boxsweep::Pairs(SegmentBoxes(*this), SegmentBoxes(*other), kBoxMeetTol, visit);
    }
    return accepted > 0 ? 1 : 0;
}

int CEdTrimBound::BoundSelfInt()
{
    // A self-crossing needs two non-adjacent segments, so at least four points.
    if (pts == nullptr || nLast < 3) return 1;
    boxsweep::SelfPairs(SegmentBoxes(*this), 0.0, [&](int i, int j) {
        // Adjacent segments share a vertex and are skipped.
        if (j < i + 2) return;
        const double *a0 = Point(i), *a1 = Point(i + 1), *b0 = Point(j), *b1 = Point(j + 1);
        double x[2];
        if (Dist2(a0, b0) < kSelfEndTol || Dist2(a0, b1) < kSelfEndTol) {
            x[0] = a0[0], x[1] = a0[1];
        } else if (Dist2(a1, b0) < kSelfEndTol || Dist2(a1, b1) < kSelfEndTol) {
            x[0] = a1[0], x[1] = a1[1];
        } else if (Isect_LineLineEx(a0, a1, b0, b1, 1e-8, 1e-8, x) != 1) {
            return;
        }
        const double s = SegmentParam(a0, a1, x), r = SegmentParam(b0, b1, x);
        if (!(s >= 0.0 && s <= 1.0 && r >= 0.0 && r <= 1.0)) return;
        // The crossing is recorded at both of its positions along the bound.
        double first[3] = {x[0], x[1], i + s}, second[3] = {x[0], x[1], j + r};
        AddIntPoint(first);
        AddIntPoint(second);
    });
    return 1;
}

// Inserts a crossing into the list, which is kept ascending by position, and clamps the position
// into 0..nLast in the caller's array. Returns 0 for a duplicate within kDupT and kDupUV, or on
// allocation failure.
int CEdTrimBound::AddIntPoint(double* uvt)
{
    if (uvt[2] < 0.0) uvt[2] = 0.0;
    if (uvt[2] > nLast) uvt[2] = nLast;
    CEdIntNode* before = nullptr;
    CEdIntNode* at = intHead;
    if (intTail != nullptr && intTail->next == nullptr && intTail->t < uvt[2] &&
        !(std::fabs(intTail->t - uvt[2]) < kDupT)) {
        // Past the last crossing by more than a duplicate's span (and so past every
        // one): it goes at the tail, as the walk below would find checking every node.
        before = intTail;
        at = nullptr;
    }
    for (; at != nullptr; before = at, at = at->next) {
        if (std::fabs(at->t - uvt[2]) < kDupT && Dist2(&at->u, uvt) < kDupUV) return 0;
        // Equal positions that are not duplicates go after those already there.
        if (at->t > uvt[2]) break;
    }
    auto* node = new (std::nothrow) CEdIntNode{uvt[0], uvt[1], uvt[2], at};
    if (node == nullptr) return 0;
    (before ? before->next : intHead) = node;
    // The tail is tracked for the fast path above.
    if (at == nullptr) intTail = node;
    return 1;
}

int CEdTrimBound::IntCount() const
{
    int n = 0;
    for (CEdIntNode* c = intHead; c; c = c->next) ++n;
    return n;
}

// Cuts the bound at its crossings into a chain of pieces, or copies it whole when there are none.
CEdTrimBound* CEdTrimBound::BreakBound(bool refine)
{
    if (intHead == nullptr) return CopyMyself();
    if (pts == nullptr) return nullptr;
    // Ends that were not extended become cut points. An extended end's cut is the old end that
    // Extend recorded (extendMode 1 is start, 2 is end, 3 is both).
    if (extendMode == 0 || extendMode == 2) {
        double first[3] = {pts[0], pts[1], 0.0};
        AddIntPoint(first);
    }
    if (extendMode == 0 || extendMode == 1) {
        double last[3] = {Point(nLast)[0], Point(nLast)[1], static_cast<double>(nLast)};
        AddIntPoint(last);
    }
    CEdTrimBound *head = nullptr, *tail = nullptr;
    // Each pair of consecutive crossings gives one piece; pieces that fail are skipped.
    for (CEdIntNode* c = intHead; c && c->next; c = c->next) {
        const double from[3] = {c->u, c->v, c->t}, to[3] = {c->next->u, c->next->v, c->next->t};
        CEdTrimBound* piece = GetSubBound(from, to, refine);
        if (piece == nullptr) continue;
        piece->prev = tail;
        AppendChain(head, tail, piece);
    }
    return head;
}

// Copies the stretch between positions from and to: from's (u, v), the points strictly after it up
// to the whole index at or below to, then to's (u, v). E.g. from at 1.4 and to at 3.0 give from,
// point 2, to; from at 1.4 and to at 1.7 give from and to.
CEdTrimBound* CEdTrimBound::GetSubBound(const double* from, const double* to, bool refine)
{
    if (pts == nullptr) return nullptr;
    const int a = static_cast<int>(to[2]), b = static_cast<int>(from[2]);
    if (a - b + 1 <= 0 || a > nLast || b < 0) return nullptr;
    const bool fromOnPoint = std::fabs(from[2] - b) < kOnPointTol;
    const int first = fromOnPoint ? b : b + 1;
    const int slot0 = fromOnPoint ? 0 : 1;
    const bool toOnPoint = std::fabs(to[2] - a) < kOnPointTol;
    int count = slot0 + (a >= first ? a - first + 1 : 0);
    if (count < 1) count = 1;  // slot 0 alone
    if (!toOnPoint) ++count;
    auto* piece = new (std::nothrow) CEdTrimBound;
    if (piece == nullptr) return nullptr;
    double* np = piece->PointStore(count);
    if (np == nullptr) {
        delete piece;
        return nullptr;
    }
    int k = slot0;
    for (int i = first; i <= a; ++i, ++k) np[3 * k] = Point(i)[0], np[3 * k + 1] = Point(i)[1];
    if (k == 0) k = 1;  // nothing copied: slot 0 stands for the start
    // Slot 0 always takes from's exact (u, v), also when from lies on a point.
    np[0] = from[0], np[1] = from[1];
    if (toOnPoint) {
        // When to lies on point a, it replaces that copied point rather than adding one.
        np[3 * (k - 1)] = to[0], np[3 * (k - 1) + 1] = to[1];
    } else {
        np[3 * k] = to[0], np[3 * k + 1] = to[1];
        ++k;
    }
    piece->SetPoints(np, k);
    // Runs after SetPoints, which cleared the link: slot slot0 maps to this bound's point first.
    piece->TakeSource(*this, first, slot0);
    piece->kind = kind;
    piece->side = side;
    // When from and to lie on the same point only one point is left, which is no piece.
    if (piece->nLast <= 0) {
        delete piece;
        return nullptr;
    }
    piece->CalcBox();
    if (refine) piece->Refine(kSubRefineTol);
    return piece;
}

// Copies the points, uv box, kind, side and source link. World points and crossings are not
// carried over, and a bound of one point yields a copy with no points.
CEdTrimBound* CEdTrimBound::CopyMyself()
{
    auto* copy = new (std::nothrow) CEdTrimBound;
    if (copy == nullptr) return nullptr;
    if (pts != nullptr && nLast != 0) {
        copy->pts = copy->PointStore(nLast + 1);
        if (copy->pts == nullptr) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->pts, pts, sizeof(double) * 3 * static_cast<size_t>(nLast + 1));
        copy->nLast = nLast;
    }
    copy->TakeSource(*this, 0, 0);
    copy->uvBox = uvBox;
    copy->kind = kind;
    copy->side = side;
    return copy;
}

void CEdTrimBound::GetMidPoint(double* uv)
{
    if (pts == nullptr || nLast < 1) return;
    // Middle of the middle segment by index, not by length: with nLast 3, of points 1 and 2.
    const int i = nLast / 2;
    uv[0] = 0.5 * (Point(i)[0] + Point(i + 1)[0]);
    uv[1] = 0.5 * (Point(i)[1] + Point(i + 1)[1]);
}

// Gives the point at the chosen end and the unit direction of travel there, taken from the end
// segment.
int CEdTrimBound::GetTangent(int atEnd, double* point, double* dir)
{
    if (pts == nullptr || nLast < 1) return 0;
    const double* p = atEnd == 0 ? Point(0) : Point(nLast);
    const double* q = atEnd == 0 ? Point(1) : Point(nLast - 1);
    point[0] = p[0], point[1] = p[1];
    dir[0] = atEnd == 0 ? q[0] - p[0] : p[0] - q[0];
    dir[1] = atEnd == 0 ? q[1] - p[1] : p[1] - q[1];
    V2D_Unit(dir, kUnitTol);
    return 1;
}

int CEdTrimBound::GetEndPoint(double* start, double* end)
{
    if (pts == nullptr || nLast < 1) return 0;
    start[0] = pts[0], start[1] = pts[1];
    end[0] = Point(nLast)[0], end[1] = Point(nLast)[1];
    return 1;
}

void CEdTrimBound::SetStartPoint(double u, double v)
{
    if (pts == nullptr || nLast < 1) return;
    pts[0] = u, pts[1] = v;
    // A fixed end is not extended: GetExTendFlag reads this.
    startFixed = 1;
}

void CEdTrimBound::SetEndPoint(double u, double v)
{
    if (pts == nullptr || nLast < 1) return;
    Point(nLast)[0] = u, Point(nLast)[1] = v;
    endFixed = 1;
}

double CEdTrimBound::GetLength()
{
    // Length in (u, v), not in space.
    if (pts == nullptr || nLast < 1) return 0.0;
    double len = 0.0;
    for (int k = 0; k < nLast; ++k) len += Dist2(Point(k), Point(k + 1));
    return len;
}

// Each end is to be extended unless it is fixed or its point's IsPointIn result is nonzero. With
// no points both flags stay true, and a null surface leaves the flags untouched.
void CEdTrimBound::GetExTendFlag(bool& start, bool& end, CEdTrimSurf* surf)
{
    if (surf == nullptr) return;
    start = end = true;
    if (pts == nullptr) return;
    if (startFixed || surf->IsPointIn(Point(0)) != 0) start = false;
    if (endFixed || surf->IsPointIn(Point(nLast)) != 0) end = false;
}

void CEdTrimBound::ClearIntPoint()
{
    DeleteChain(intHead);
    intTail = nullptr;
}

// Lengthens the chosen ends along their end segments by the diagonal of the surface's (u, v) box.
// If the bound already closes, the start is snapped onto the end instead and 0 is returned.
int CEdTrimBound::Extend(CEdTrimSurf* surf, bool atStart, bool atEnd)
{
    if (surf == nullptr || surf->surf == nullptr || pts == nullptr) return 0;
    const double closeTol = surf->GetMinCloseTol();
    BOX2<double> box;
    surf->surf->GetUVBox(&box);
    const double diag = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
    // Closure: the start-only extension judges it in 3D (and only with world points).
    bool closes = false;
    if (atStart && !atEnd) {
        if (worldPts) {
            const double* w0 = worldPts;
            const double* w1 = worldPts + 3 * nLast;
            closes = std::sqrt((w0[0] - w1[0]) * (w0[0] - w1[0]) + (w0[1] - w1[1]) * (w0[1] - w1[1]) +
                               (w0[2] - w1[2]) * (w0[2] - w1[2])) < closeTol;
        }
    } else {
        // Every other choice of ends judges closure in (u, v).
        closes = Dist2(Point(0), Point(nLast)) < closeTol;
    }
    if (closes) {
        pts[0] = Point(nLast)[0], pts[1] = Point(nLast)[1];
        return 0;
    }
    if (nLast < 1) return 0;
    double n0[2] = {0, 0}, n1[2] = {0, 0};
    if (atStart) {
        double d[2] = {Point(0)[0] - Point(1)[0], Point(0)[1] - Point(1)[1]};
        if (!V2D_Unit(d, kUnitTol)) return 0;
        // The new start lies diag from point 1, not from point 0. E.g. points (0.5, 0.5), (0.6,
        // 0.5) and diag 1.414 give (-0.814, 0.5).
        n0[0] = Point(1)[0] + diag * d[0], n0[1] = Point(1)[1] + diag * d[1];
    }
    if (atEnd) {
        double d[2] = {Point(nLast)[0] - Point(nLast - 1)[0], Point(nLast)[1] - Point(nLast - 1)[1]};
        if (!V2D_Unit(d, kUnitTol)) return 0;
        n1[0] = Point(nLast - 1)[0] + diag * d[0], n1[1] = Point(nLast - 1)[1] + diag * d[1];
    }
    const int oldCount = nLast + 1, count = oldCount + (atStart ? 1 : 0) + (atEnd ? 1 : 0);
    double* np = PointStore(count);
    if (np == nullptr) return 0;
    const int shift = atStart ? 1 : 0;
    for (int k = 0; k < oldCount; ++k) np[3 * (k + shift)] = pts[3 * k], np[3 * (k + shift) + 1] = pts[3 * k + 1];
    if (atStart) np[0] = n0[0], np[1] = n0[1];
    if (atEnd) np[3 * (count - 1)] = n1[0], np[3 * (count - 1) + 1] = n1[1];
    const int oldLast = nLast;
    // SetPoints drops the world points and the source link.
    SetPoints(np, count);
    kind = BND_EXTENDED;
    extendMode = atStart && atEnd ? 3 : (atStart ? 1 : 2);
    // The old ends are recorded as crossings, at 1 and oldLast + shift, so that BreakBound and
    // TrimIntBound can cut there.
    if (atStart) {
        double c[3] = {Point(1)[0], Point(1)[1], 1.0};
        AddIntPoint(c);
    }
    if (atEnd) {
        double c[3] = {Point(oldLast + shift)[0], Point(oldLast + shift)[1], static_cast<double>(oldLast + shift)};
        AddIntPoint(c);
    }
    return 1;
}

int CEdTrimBound::ExtendBoundBegin(CEdTrimSurf* surf) { return Extend(surf, true, false); }
int CEdTrimBound::ExtendBoundEnd(CEdTrimSurf* surf) { return Extend(surf, false, true); }
int CEdTrimBound::ExtendBoundBoth(CEdTrimSurf* surf) { return Extend(surf, true, true); }

// On each added segment, keeps only the crossing nearest the old end.
void CEdTrimBound::TrimIntBound()
{
    if (kind != BND_EXTENDED || intHead == nullptr) return;
    if (extendMode == 1 || extendMode == 3) {
        // Of the crossings on the added start segment only the last (nearest the old start) stays.
        CEdIntNode* lastBelow = nullptr;
        // The old start sits at exactly 1, so positions below 1 lie on the added segment.
        for (CEdIntNode* c = intHead; c && c->t < 1.0; c = c->next) lastBelow = c;
        if (lastBelow)
            while (intHead != lastBelow) {
                CEdIntNode* n = intHead->next;
                delete intHead;
                intHead = n;
            }
    }
    if (extendMode == 2 || extendMode == 3) {
        CEdIntNode* first = nullptr;
        for (CEdIntNode* c = intHead; c; c = c->next)
            if (c->t > nLast - 1) {
                first = c;
                break;
            }
        if (first) {
            // intTail follows the cut, so AddIntPoint's fast path sees the new last node.
            DeleteChain(first->next);
            intTail = first;
        }
    }
}

// Evaluates each point on the surface, and a point that fails becomes the origin. Replaces the
// world points and refreshes both boxes.
void CEdTrimBound::CalWorldPoint(CGeTrimSurf* surf)
{
    if (surf == nullptr || pts == nullptr) return;
    auto* w = new (std::nothrow) double[3 * static_cast<size_t>(nLast + 1)];
    if (w == nullptr) return;
    for (int k = 0; k <= nLast; ++k)
        if (!surf->GetPoint(Point(k)[0], Point(k)[1], w + 3 * k)) w[3 * k] = w[3 * k + 1] = w[3 * k + 2] = 0.0;
    delete[] worldPts;
    worldPts = w;
    CalcBox();
}

const std::vector<EdgePoint>& CEdTrimBound::Edge(CGeTrimSurf* surf, double tol)
{
    if (worldPts == nullptr) CalWorldPoint(surf);
    // The edge goes through the world points: they are part of what it is made from.
    std::vector<double> key;
    if (pts && worldPts) {
        key.reserve(5 * static_cast<size_t>(nLast + 1));
        for (int k = 0; k <= nLast; ++k) {
            const double* w = worldPts + 3 * k;
            key.insert(key.end(), {Point(k)[0], Point(k)[1], w[0], w[1], w[2]});
        }
    }
    // Recomputed when the surface, the tolerance (compared exactly) or the key changes, or when an
    // empty result is cached for a bound that has points.
    if (surf != edgeSurf_ || tol != edgeTol_ || key != edgeKey_ || (edge_.empty() && pts && worldPts)) {
        edge_ = FollowEdge(surf, pts, worldPts, nLast, tol);
        edgeKey_ = std::move(key);
        edgeSurf_ = surf;
        edgeTol_ = tol;
    }
    // The reference stays valid until the next recomputation.
    return edge_;
}

// Copies the source curve point's x, y, z for point k, mapped as srcBase + srcStep * k. False when
// there is no link, when k or the mapped index is out of range, or when the (u, v) differ.
bool CEdTrimBound::SourcePoint(int k, double* xyz) const
{
    if (srcPts == nullptr || pts == nullptr || k < 0 || k > nLast) return false;
    const int j = srcBase + srcStep * k;
    if (j < 0 || j > srcLast) return false;
    const double* q = srcPts[j];
    // Bit for bit: a point moved by any amount, or a signed zero turned, is evaluated.
    if (std::memcmp(q + srcK, Point(k), 2 * sizeof(double)) != 0) return false;
    std::memcpy(xyz, q, 3 * sizeof(double));
    return true;
}

void CEdTrimBound::TakeSource(const CEdTrimBound& b, int first, int slot0)
{
    srcPts = b.srcPts;
    if (srcPts == nullptr) return;
    srcK = b.srcK;
    srcStep = b.srcStep;
    // Slot slot0 of this bound is the parent's point first, so the base shifts by first - slot0
    // steps. E.g. parent base 2, step 1, first 2, slot0 1 give base 3.
    srcBase = b.srcBase + b.srcStep * (first - slot0);
    srcLast = b.srcLast;
}
