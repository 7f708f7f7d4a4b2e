// Sections of the tool-centre model by Z and Y planes, drops onto it, marking of the
// candidates of a rectangle, rotation, and the checks of cutting and connecting moves.
#include "framework/looker/Tool.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartSect.h"
#include "toolpath/milling/IntLineSet.h"
#include "toolpath/milling/CentreCheck.h"
#include "toolpath/milling/CentreConst.h"
#include "toolpath/milling/CentrePaneIndex.h"
#include "toolpath/milling/MillCenter.h"
#include "toolpath/milling/MillSection.h"
#include "toolpath/milling/ProtectNet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

constexpr double kPlaneTol = 0.0001;   // a facet or box this close to the plane meets it
constexpr double kZSame = 0.01;        // Z section: crossings this close are one
constexpr double kYSame = 0.0001;      // Y section: crossings this close are one
constexpr double kThinSurf = 0.01;     // offset surfaces thinner in z get no Z section
constexpr double kNetAbove = 5.1;      // a segment this far under the net's minimum is buried
constexpr double kLinkTol = 0.0001;    // chaining of tiny section segments
constexpr int kCircleSamples = 40;     // vertex circles: most points
constexpr double kCircleChord = 0.01;  // vertex circles: chord tolerance
constexpr double kMinCircle = 0.001;   // smaller compensated radii give no circle
constexpr double kYSampleStep = 0.1;   // Y section of a vertex of a general tool: sample step
constexpr double kYSampleDeep = 10;    // samples deeper than r + this under the vertex are none
constexpr double kDropTop = 0.01;      // drops: facets whose top is not this far above p are passed
// Drops: p this close beyond a chord end takes its height (a point on a facet's edge whose
// crossing rounds off the chord). Less than the reach of the marks (kMarkTol): every
// element that can raise a point is marked for it however narrow the pane, so a drop does
// not depend on the marking, and a point beyond a steep skirt is not raised to its top.
constexpr double kDropSnap = 0.00005;
constexpr double kSameX = 1e-6;        // drops: crossings this close are one
constexpr int kMaxCorners = 4;         // facets and cells have at most four corners
constexpr double kMoveMin = 0.01;      // moves shorter in XY are not checked
constexpr double kMoveStep = 0.2;      // step of projected and checked moves
constexpr double kProjThin = 0.05;     // thinning of projected connecting moves
constexpr double kMarkTol = 0.0001;    // marks of one move segment
constexpr double kGouge = 0.05;        // a connector point this far under the model gouges
constexpr int kTubeCells = centre::kTubeColumns - 1;
// Markings by scan before the model is indexed: building the index costs about as much
// as 20-25 scans, so a model marked only a few times is at most twice as costly to mark as
// with the better choice known beforehand.
constexpr int kScansBeforeIndex = 24;

// Sides of a polygon lying in a section plane: their ends (coordinates 0 and `keep`).
struct SLyingSides {
    int count = 0;
    double side[kMaxCorners][2][2];
};

// Section of polygon pts[idx[0..n-1]] by the plane where coordinate `axis` equals v; the
// crossings (coordinates 0 and `keep`) go to out, and with at their places on the boundary
// (edge k, from corner k - 1 to corner k, spans [k, k + 1]). Returns their count; an edge lying
// in the plane is the whole result (2). With lying (polygons of at most four corners) the ends of
// every edge lying in the plane are crossings, those edges go to lying, and the edges not lying
// in it are visited too (a polygon notched in XY may cross the plane elsewhere as well), except
// the neighbours of a lying edge: a straight edge with one end in the plane meets it only there,
// and its crossing, computed from an end up to the plane tolerance off the plane, lies off that
// end along the edge (far off for an edge steep in the kept coordinate or nearly along the
// plane). When every crossing is an end of the first lying edge, that edge is the whole result
// (2) as without lying, so that facets sharing the edge give its corners exactly.
int SectionFacet(const Pnt3* pts, const int* idx, int n, double (*out)[2], double v, int axis, int keep, double same,
                 double* at = nullptr, SLyingSides* lying = nullptr)
{
    if (n < 1)
        return 0;
    const auto ends = [&](int k, const Pnt3*& p, const Pnt3*& q) {
        p = &pts[idx[k == 0 ? n - 1 : k - 1]];
        q = &pts[idx[k]];
        const bool turned = (*p)[size_t(axis)] > (*q)[size_t(axis)];
        if (turned)
            std::swap(p, q);
        return turned;
    };
    // 0: misses the plane, 1: crosses it, 2: lies in it.
    const auto meets = [&](int k) {
        const Pnt3 *p, *q;
        ends(k, p, q);
        const double pv = (*p)[size_t(axis)], qv = (*q)[size_t(axis)];
        if (qv < v - kPlaneTol || pv > v + kPlaneTol)
            return 0;
        return qv - pv < kPlaneTol && pv > v - kPlaneTol ? 2 : 1;
    };
    const auto lies = [&](int k) { return meets((k + n) % n) == 2; };
    int found = 0, firstLying = -1;
    const auto put = [&](double x, double w, double place) {
        for (int i = 0; i < found; ++i)
            if (std::hypot(out[i][0] - x, out[i][1] - w) < same)
                return;
        out[found][0] = x, out[found][1] = w;
        if (at)
            at[found] = place;
        ++found;
    };
    // With lying the lying edges go first (pass 0), their ends taken as they are, so that they
    // are the crossings kept where another crossing merges with one.
    for (int pass = lying ? 0 : 1, k = 0; pass < 2; k = (k + 1) % n, pass += k == 0) {
        const int meet = meets(k);
        if (meet == 2 && firstLying < 0)
            firstLying = k;
        if (meet == 0 || (pass == 0) != (lying && meet == 2) || (lying && meet == 1 && (lies(k - 1) || lies(k + 1))))
            continue;
        const Pnt3 *p, *q;
        const bool turned = ends(k, p, q);
        if (meet == 2 && !lying)
            break;
        if (meet == 2) {
            put((*p)[0], (*p)[size_t(keep)], k + (turned ? 1 : 0));
            put((*q)[0], (*q)[size_t(keep)], k + (turned ? 0 : 1));
            auto& side = lying->side[lying->count];
            side[0][0] = (*p)[0], side[0][1] = (*p)[size_t(keep)];
            side[1][0] = (*q)[0], side[1][1] = (*q)[size_t(keep)];
            lying->count += std::hypot(side[1][0] - side[0][0], side[1][1] - side[0][1]) >= same;
            continue;
        }
        const double pv = (*p)[size_t(axis)], qv = (*q)[size_t(axis)];
        const double f = qv - pv > 0 ? (v - pv) / (qv - pv) : 0;
        put((*p)[0] + f * ((*q)[0] - (*p)[0]), (*p)[size_t(keep)] + f * ((*q)[size_t(keep)] - (*p)[size_t(keep)]),
            k + (turned ? 1 - f : f));
    }
    if (firstLying < 0)
        return found;
    const Pnt3 *p, *q;
    ends(firstLying, p, q);
    const auto atEnd = [&](const double* c) {
        for (const Pnt3* e : {p, q})
            if (std::hypot(c[0] - (*e)[0], c[1] - (*e)[size_t(keep)]) < same)
                return true;
        return false;
    };
    for (int i = 0; lying && i < found; ++i)
        if (!atEnd(out[i]))
            return found;
    out[0][0] = (*p)[0], out[0][1] = (*p)[size_t(keep)];
    out[1][0] = (*q)[0], out[1][1] = (*q)[size_t(keep)];
    return 2;
}

// Distance in XY from (x, y) to the polygon, 0 inside its outline, in either lobe of a polygon
// folded in XY (the winding number by the upward vertical through the point: an edge counts when
// its ends lie on either side, half open, so a vertex on the vertical counts once).
double FacetDistanceXY(const Pnt3* pts, const int* idx, int n, double x, double y)
{
    int winding = 0;
    for (int k = 0; k < n; ++k) {
        const Pnt3& a = pts[idx[k]];
        const Pnt3& b = pts[idx[(k + 1) % n]];
        if ((a[0] <= x) != (b[0] <= x) && a[1] + (x - a[0]) / (b[0] - a[0]) * (b[1] - a[1]) > y)
            winding += b[0] > a[0] ? 1 : -1;
    }
    if (winding != 0)
        return 0;
    const double p[2] = {x, y};
    double d = 1e300;
    for (int k = 0; k < n; ++k)
        d = std::min(d, PointSegmentDistance(p, pts[idx[k]].data(), pts[idx[(k + 1) % n]].data()));
    return d;
}

// True when (x, y) lies inside the polygon's XY outline or within near of it.
bool OnFacetXY(const Pnt3* pts, const int* idx, int n, double x, double y, double near)
{
    return FacetDistanceXY(pts, idx, n, x, y) <= near;
}

// Crossings (x, second coordinate) along the line y of a polygon, sorted by x in place: the
// consecutive pairs (k, k + 1) whose middle lies on the polygon (within near), set in span[k].
void SpansOnFacet(const Pnt3* pts, const int* idx, int n, double y, std::array<double, 2>* c, int m, bool* span,
                  double near)
{
    std::sort(c, c + m, [](const auto& a, const auto& b) { return a[0] < b[0]; });
    for (int k = 0; k + 1 < m; ++k)
        span[k] = OnFacetXY(pts, idx, n, (c[k][0] + c[k + 1][0]) / 2, y, near);
}

// Height over x of the chord a-b (x, z): strictly between its ends interpolated, else within
// kDropSnap of an end that end's height.
bool ChordHeight(const std::array<double, 2>& a, const std::array<double, 2>& b, double x, double* z)
{
    const double f = (x - a[0]) / (b[0] - a[0]);
    if (f > 0 && f < 1) {
        *z = a[1] + f * (b[1] - a[1]);
        return true;
    }
    for (const auto* e : {&a, &b})
        if (std::fabs(x - (*e)[0]) <= kDropSnap) {
            *z = (*e)[1];
            return true;
        }
    return false;
}

bool ZAccept(const CProtectNet& net, double plane, const double* a, const double* b)
{
    const double box[4] = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
    return ProtectNetMinHeight(box, net) < plane + kNetAbove;
}

bool YAccept(const CProtectNet& net, double plane, const double* a, const double* b)
{
    const double box[4] = {std::min(a[0], b[0]), plane, std::max(a[0], b[0]), plane};
    return std::max(a[1], b[1]) + kNetAbove > ProtectNetMinHeight(box, net);
}

using Accept = bool (*)(const CProtectNet&, double, const double*, const double*);

// Offers the segment a-b with net acceptance (a tiny one to side); 1 when accepted.
int OfferSegment(const CProtectNet& net, CIntLineSet& set, Accept accept, const double* a, const double* b,
                 CIntLineSet* side)
{
    if (!accept(net, set.plane, a, b))
        return 0;
    LineSetAddSegment(set, a, b, side);
    return 1;
}

// Offers the section of one facet: a lone segment (its tiny one to oneSide) or the segments of
// more crossings (tiny ones to pairSide). The number accepted.
int OfferSection(const CProtectNet& net, CIntLineSet& set, Accept accept, const SFacetSection& cut,
                 CIntLineSet* oneSide, CIntLineSet* pairSide)
{
    int accepted = 0;
    for (int i = 0; i < cut.segments; ++i)
        accepted += OfferSegment(net, set, accept, cut.seg[i][0], cut.seg[i][1], cut.points == 2 ? oneSide : pairSide);
    return accepted;
}

// Chains the tiny segments set aside (two or more) and appends the chains to set.
void FlushSide(CIntLineSet& side, CIntLineSet& set)
{
    if (side.count >= 2) {
        LinkSegments(kLinkTol, side);
        while (side.head)
            LineSetAppend(set, LineSetUnlink(side, side.head));
    }
    LineSetClear(side);
}

// Samples the arc (centre, radius, from a0 to a1) into at most 40 points at chord 0.01 and
// offers every chord; the number accepted.
int OfferArc(const CProtectNet& net, CIntLineSet& set, Accept accept, const double* centre, double radius, double a0,
             double a1)
{
    CSmartArc arc(centre, radius, a0, a1);
    double pts[kCircleSamples][2];
    const int n = DiscretizeArcSect(pts, kCircleSamples, kCircleChord, &arc);
    int accepted = 0;
    for (int i = 0; i < n; ++i)
        accepted += OfferSegment(net, set, accept, pts[i], pts[i + 1], nullptr);
    return accepted;
}

const int* CellCorners(int row, int col, int* c)
{
    const int base = row * centre::kTubeColumns + col;
    c[0] = base, c[1] = base + 1, c[2] = base + centre::kTubeColumns + 1, c[3] = base + centre::kTubeColumns;
    return c;
}

void FacetRanges(const SOffsetSurf& s, int axis, std::vector<double>& lo, std::vector<double>& hi)
{
    lo.clear(), hi.clear();
    for (const SCentreTri& t : s.tris)
        lo.push_back(t.box[axis]), hi.push_back(t.box[axis + 3]);
    for (const SCentreQuad& q : s.quads)
        lo.push_back(q.box[axis]), hi.push_back(q.box[axis + 3]);
}

void CellRanges(const SEdgeSurf& s, std::vector<double>& lo, std::vector<double>& hi)
{
    lo.clear(), hi.clear();
    for (int i = 0; i + 1 < s.rows; ++i)
        for (int j = 0; j < kTubeCells; ++j) {
            int c[4];
            CellCorners(i, j, c);
            double a = 1e300, b = -1e300;
            for (int k : c)
                a = std::min(a, s.grid[size_t(k)][2]), b = std::max(b, s.grid[size_t(k)][2]);
            lo.push_back(a), hi.push_back(b);
        }
}

}  // namespace

int FacetDropPoint(const Pnt3* pts, const int* idx, int n, const double* p, double* z)
{
    if (n < 3 || n > kMaxCorners)
        return false;
    std::array<double, 2> c[2 * kMaxCorners];  // crossings (x, z), at most two per edge
    int found = 0;
    const auto add = [&](double px, double pz) {
        for (int i = 0; i < found; ++i)
            if (std::fabs(c[i][0] - px) < kSameX)
                return;
        c[found][0] = px, c[found][1] = pz, ++found;
    };
    for (int k = 0; k < n; ++k) {
        const Pnt3& a = pts[idx[k]];
        const Pnt3& b = pts[idx[(k + 1) % n]];
        if (std::fabs(a[1] - b[1]) < kSameX) {
            if (std::fabs(a[1] - p[1]) < kSameX) {
                add(a[0], a[2]);
                add(b[0], b[2]);
            }
            continue;
        }
        const double t = (p[1] - a[1]) / (b[1] - a[1]);
        if (t < 0 || t > 1)
            continue;
        add(a[0] + t * (b[0] - a[0]), a[2] + t * (b[2] - a[2]));
    }
    if (found < 2)
        return false;
    // The chord's middle lies on the facet unless the line touches two corners of a facet
    // notched in XY, across the notch. An edge taken whole lies within 2 kSameX of the line.
    if (found == 2)
        return OnFacetXY(pts, idx, n, (c[0][0] + c[1][0]) / 2, p[1], 2 * kSameX) && ChordHeight(c[0], c[1], p[0], z);
    // A facet folded or notched in XY: the line crosses it more than twice, and its chords are
    // the spans between crossings next in x whose middle lies on the facet; the highest holding
    // p is the drop.
    bool span[2 * kMaxCorners];
    SpansOnFacet(pts, idx, n, p[1], c, found, span, 2 * kSameX);
    bool any = false;
    for (int k = 0; k + 1 < found; ++k) {
        double h;
        if (span[k] && ChordHeight(c[k], c[k + 1], p[0], &h) && (!any || h > *z))
            *z = h, any = true;
    }
    return any;
}

namespace {

// Height of the polygon's boundary over v (coordinate axis) at boundary place s (SectionFacet).
double BoundaryLift(const Pnt3* pts, const int* idx, int n, double s, int axis, double v)
{
    const double whole = std::floor(s);
    const int k = ((int(whole) % n) + n) % n;
    const double a = pts[idx[k == 0 ? n - 1 : k - 1]][size_t(axis)], b = pts[idx[k]][size_t(axis)];
    return a + (s - whole) * (b - a) - v;
}

// True when the polygon's boundary between the places from and to (from < to <= from + n) runs
// under v: by its corner farthest from v, or by its middle when no corner lies off v.
bool RunsUnder(const Pnt3* pts, const int* idx, int n, double from, double to, int axis, double v)
{
    double far = 0;
    for (int j = 0; j < n; ++j)
        for (const double place : {double(j + 1) - n, double(j + 1), double(j + 1) + n})
            if (from < place && place < to) {
                const double d = pts[idx[j]][size_t(axis)] - v;
                if (std::fabs(d) > std::fabs(far))
                    far = d;
            }
    if (far == 0)
        far = BoundaryLift(pts, idx, n, (from + to) / 2, axis, v);
    return far < 0;
}

void AddSegment(SFacetSection& cut, const double* a, const double* b)
{
    cut.seg[cut.segments][0][0] = a[0], cut.seg[cut.segments][0][1] = a[1];
    cut.seg[cut.segments][1][0] = b[0], cut.seg[cut.segments][1][1] = b[1];
    ++cut.segments;
}

}  // namespace

SFacetSection ZSectionSegments(const Pnt3* pts, const int* idx, int n, double z)
{
    SFacetSection cut;
    if (n < 3 || n > kMaxCorners)
        return cut;
    double c[kMaxCorners][2], at[kMaxCorners];
    const int m = cut.points = SectionFacet(pts, idx, n, c, z, 2, 1, kZSame, at);
    if (m == 2)
        AddSegment(cut, c[0], c[1]);
    if (m <= 2)
        return cut;
    // Crossings in their order round the boundary; each run of the boundary under the plane
    // between two of them is cut off by their chord, so what rises above the plane stays joined
    // across the facet (the higher of a twisted facet's two diagonal splits).
    int order[kMaxCorners] = {0, 1, 2, 3};
    for (int i = 1; i < m; ++i)
        for (int j = i; j > 0 && at[order[j]] < at[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    for (int i = 0; i < m; ++i) {
        const int a = order[i], b = order[(i + 1) % m];
        if (RunsUnder(pts, idx, n, at[a], i + 1 < m ? at[b] : at[b] + n, 2, z))
            AddSegment(cut, c[a], c[b]);
    }
    // Touches only (no run under the plane): the crossings in boundary order.
    for (int i = 0; cut.segments == 0 && i + 1 < m; ++i)
        AddSegment(cut, c[order[i]], c[order[i + 1]]);
    return cut;
}

SFacetSection YSectionSegments(const Pnt3* pts, const int* idx, int n, double y)
{
    SFacetSection cut;
    if (n < 3 || n > kMaxCorners)
        return cut;
    double c[2 * kMaxCorners][2];
    SLyingSides lying;
    const int m = cut.points = SectionFacet(pts, idx, n, c, y, 1, 2, kYSame, nullptr, &lying);
    // The spans of the line y on the facet, as the drops take them: two crossings span the facet
    // unless the line touches two corners of a facet notched in XY, across the notch, where the
    // chord's middle lies farther off the facet than its ends do. (A convex facet's never does:
    // crossings computed from a corner up to the plane tolerance off the plane lie off the facet
    // along its sides, and the chord between them no farther.) An edge lying in the plane is its
    // own span (it lies within twice the plane tolerance of the line).
    const auto off = [&](const double* e) { return FacetDistanceXY(pts, idx, n, e[0], y); };
    if (m == 2) {
        const double middle[2] = {(c[0][0] + c[1][0]) / 2, 0};
        if (off(middle) <= std::max(off(c[0]), off(c[1])) + 2 * kPlaneTol)
            AddSegment(cut, c[0], c[1]);
    }
    if (m <= 2)
        return cut;
    // More: every side lying in the plane is section (of a facet lying in the plane, the top
    // side too, which spans of crossings sorted by x, joined in their order at equal x, can
    // pass by), and so is every span whose middle lies on the facet.
    const auto isSide = [&](const double* a, const double* b) {
        for (int i = 0; i < lying.count; ++i)
            for (int e = 0; e < 2; ++e)
                if (lying.side[i][e][0] == a[0] && lying.side[i][e][1] == a[1] && lying.side[i][1 - e][0] == b[0] &&
                    lying.side[i][1 - e][1] == b[1])
                    return true;
        return false;
    };
    for (int i = 0; i < lying.count; ++i)
        AddSegment(cut, lying.side[i][0], lying.side[i][1]);
    std::array<double, 2> sorted[2 * kMaxCorners];
    for (int i = 0; i < m; ++i)
        sorted[i] = {c[i][0], c[i][1]};
    bool span[2 * kMaxCorners];
    SpansOnFacet(pts, idx, n, y, sorted, m, span, 2 * kPlaneTol);
    for (int k = 0; k + 1 < m; ++k)
        if (span[k] && !isSide(sorted[k].data(), sorted[k + 1].data()))
            AddSegment(cut, sorted[k].data(), sorted[k + 1].data());
    return cut;
}

int ZSectionFacet(const Pnt3* pts, const int* idx, int n, double (*out)[2], double z)
{
    return SectionFacet(pts, idx, n, out, z, 2, 1, kZSame);
}

int YSectionFacet(const Pnt3* pts, const int* idx, int n, double (*out)[2], double y)
{
    return SectionFacet(pts, idx, n, out, y, 1, 2, kYSame);
}

namespace {

void Rotate(Pnt3& p, double c, double s)
{
    const double x = p[0] * c - p[1] * s, y = p[0] * s + p[1] * c;
    p[0] = x, p[1] = y;
}

void PointBox(const std::vector<Pnt3>& pts, double* box)
{
    box[0] = box[1] = box[2] = 1e300;
    box[3] = box[4] = box[5] = -1e300;
    for (const Pnt3& p : pts)
        for (int c = 0; c < 3; ++c)
            box[c] = std::min(box[c], p[size_t(c)]), box[c + 3] = std::max(box[c + 3], p[size_t(c)]);
}

}  // namespace

// Height order ---------------------------------------------------------------------

void SHeightOrder::Build(const double* lo, const double* hi, size_t n)
{
    ids.resize(n);
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(), [lo](int a, int b) { return lo[a] < lo[b]; });
    minZ.resize(n), maxZ.resize(n);
    span = 0;
    for (size_t i = 0; i < n; ++i) {
        minZ[i] = lo[ids[i]], maxZ[i] = hi[ids[i]];
        span = std::max(span, maxZ[i] - minZ[i]);
    }
    built = n;
}

void SHeightOrder::Find(double z, double t, std::vector<int>& out) const
{
    out.clear();
    // Only elements starting within the largest extent under the plane can reach it.
    const auto first = std::lower_bound(minZ.begin(), minZ.end(), z - t - span);
    const auto last = std::upper_bound(minZ.begin(), minZ.end(), z + t);
    for (auto i = size_t(first - minZ.begin()), end = size_t(last - minZ.begin()); i < end; ++i)
        if (maxZ[i] >= z - t)
            out.push_back(ids[i]);
    std::sort(out.begin(), out.end());
}

// Sections -------------------------------------------------------------------------

namespace {

void OffsetSurfZSection(SOffsetSurf& s, const CProtectNet& net, CIntLineSet& set)
{
    const double z = set.plane;
    if (s.box[5] - s.box[2] < kThinSurf || s.box[2] > z + kPlaneTol || s.box[5] < z - kPlaneTol)
        return;
    if (s.zOrder.built != s.tris.size() + s.quads.size()) {
        std::vector<double> lo, hi;
        FacetRanges(s, 2, lo, hi);
        s.zOrder.Build(lo.data(), hi.data(), lo.size());
    }
    std::vector<int> ids;
    s.zOrder.Find(z, kPlaneTol, ids);
    CIntLineSet side;
    const int nt = int(s.tris.size());
    const auto corners = [&](int id) { return id < nt ? s.tris[size_t(id)].v : s.quads[size_t(id - nt)].v; };
    for (size_t k = 0; k < ids.size(); ++k) {
        // The facets met lie far apart in the arrays: their corners are fetched a few
        // facets ahead (the facet's indices further ahead still), so that the misses overlap.
        if (k + 16 < ids.size())
            __builtin_prefetch(corners(ids[k + 16]));
        if (k + 8 < ids.size())
            for (int c = 0, corner = ids[k + 8] < nt ? 3 : 4; c < corner; ++c)
                __builtin_prefetch(&s.pts[size_t(corners(ids[k + 8])[c])]);
        const int id = ids[k];
        OfferSection(net, set, ZAccept, ZSectionSegments(s.pts.data(), corners(id), id < nt ? 3 : 4, z), nullptr,
                     &side);
    }
    FlushSide(side, set);
}

void OffsetSurfYSection(const SOffsetSurf& s, const CProtectNet& net, CIntLineSet& set)
{
    const double y = set.plane;
    if (s.box[1] > y + kPlaneTol || s.box[4] < y - kPlaneTol)
        return;
    CIntLineSet side;
    const auto one = [&](const int* v, int n, const double* box) {
        if (box[1] > y + kPlaneTol || box[4] < y - kPlaneTol)
            return;
        OfferSection(net, set, YAccept, YSectionSegments(s.pts.data(), v, n, y), &side, &side);
    };
    for (const SCentreTri& t : s.tris)
        one(t.v, 3, t.box);
    for (const SCentreQuad& q : s.quads)
        one(q.v, 4, q.box);
    FlushSide(side, set);
}

void EdgeSurfZSection(SEdgeSurf& s, const CProtectNet& net, CIntLineSet& set)
{
    const double z = set.plane;
    if (s.rows < 2 || s.box[5] - kPlaneTol < z)
        return;
    if (z > s.box[2] + kPlaneTol) {
        if (s.zOrder.built != size_t(s.rows - 1) * kTubeCells) {
            std::vector<double> lo, hi;
            CellRanges(s, lo, hi);
            s.zOrder.Build(lo.data(), hi.data(), lo.size());
        }
        std::vector<int> ids;
        s.zOrder.Find(z, kPlaneTol, ids);
        for (int id : ids) {
            int c[4];
            OfferSection(net, set, ZAccept, ZSectionSegments(s.grid.data(), CellCorners(id / kTubeCells, id % kTubeCells, c), 4, z),
                         nullptr, nullptr);
        }
        return;
    }
    if (!(z > s.floorZ))
        return;
    // Under the tube: its two skirt outlines, until the net rejects them all.
    int accepted = 0;
    for (int i = 0; i + 1 < s.rows; ++i)
        for (int col : {0, centre::kTubeColumns - 1}) {
            accepted += OfferSegment(net, set, ZAccept, s.At(i, col).data(), s.At(i + 1, col).data(), nullptr);
        }
    if (accepted == 0)
        s.floorZ = z;
}

void EdgeSurfYSection(const SEdgeSurf& s, const CProtectNet& net, CIntLineSet& set)
{
    const double y = set.plane;
    if (s.rows < 2 || s.box[1] > y + kPlaneTol || s.box[4] < y - kPlaneTol)
        return;
    for (int i = 0; i + 1 < s.rows; ++i)
        for (int j = 0; j < kTubeCells; ++j) {
            int c[4];
            OfferSection(net, set, YAccept, YSectionSegments(s.grid.data(), CellCorners(i, j, c), 4, y), nullptr, nullptr);
        }
}

}  // namespace

void CMillCenter::GenSameZLineSet(CProtectNet& net, CIntLineSet& set)
{
    for (SOffsetSurf* s = offsets; s; s = s->next)
        OffsetSurfZSection(*s, net, set);
    for (SEdgeSurf* s = edges; s; s = s->next)
        EdgeSurfZSection(*s, net, set);
    if (!tool || vertices.v.empty())
        return;
    const double z = set.plane;
    const double r = tool->GetDia() / 2.0;
    SHeightOrder& order = vertices.zOrder;
    if (order.built != vertices.v.size()) {
        std::vector<double> h;
        for (const Pnt3& v : vertices.v)
            h.push_back(v[2]);
        order.Build(h.data(), h.data(), h.size());
    }
    // The floors are the vertices' own heights or -1e12: only vertices above the plane.
    std::vector<int> ids(order.ids.begin() + (std::lower_bound(order.minZ.begin(), order.minZ.end(), z + kPlaneTol) -
                                              order.minZ.begin()),
                         order.ids.end());
    std::sort(ids.begin(), ids.end());
    for (int i : ids) {
        if (vertices.floorZ[size_t(i)] - kPlaneTol < z)
            continue;
        const Pnt3& v = vertices.v[size_t(i)];
        const double h = v[2] - z;
        if (r > h) {
            const double rad = tool->GetRadiusComp(h, 0);
            if (rad >= kMinCircle)
                OfferArc(net, set, ZAccept, v.data(), rad, 0, 2 * M_PI);
        } else if (OfferArc(net, set, ZAccept, v.data(), r, 0, 2 * M_PI) == 0) {
            vertices.floorZ[size_t(i)] = -1e12;
        }
    }
}

void CMillCenter::GenSameYLineSet(CProtectNet& net, CIntLineSet& set)
{
    for (SOffsetSurf* s = offsets; s; s = s->next)
        OffsetSurfYSection(*s, net, set);
    for (SEdgeSurf* s = edges; s; s = s->next)
        EdgeSurfYSection(*s, net, set);
    if (!tool)
        return;
    const double y = set.plane;
    const double dia = tool->GetDia(), r = dia / 2.0;
    const auto* ball = tool->Type() == 1 ? dynamic_cast<const CTBall*>(tool) : nullptr;
    for (const Pnt3& v : vertices.v) {
        const double dy = y - v[1];
        if (!(std::fabs(dy) <= r - kPlaneTol))
            continue;
        if (ball) {
            const double R = ball->m_R, R2 = ball->m_R2;
            const double c[2] = {v[0], v[2] - R};
            OfferArc(net, set, YAccept, c, std::sqrt(std::max(0.0, R2 - dy * dy)), 0, M_PI);
        } else if (tool->Type() == 2) {
            // The flat end: level at the vertex over the chord of radius r.
            const double b = std::sqrt(r * r - dy * dy);
            const double a[2] = {v[0] - b, v[2]}, e[2] = {v[0] + b, v[2]};
            OfferSegment(net, set, YAccept, a, e, nullptr);
        } else {
            const int n = int(dia / kYSampleStep);
            if (n < 1)
                continue;
            double prev[2] = {0, -1e300};
            for (int k = 0; k <= n; ++k) {
                const double p[3] = {v[0] - r + k * dia / n, y, 0};
                const double cur[2] = {p[0], tool->Zval_VertCC(v.data(), p)};
                const double deep = v[2] - r - kYSampleDeep;
                if (k > 0 && prev[1] > deep && cur[1] > deep) {
                    OfferSegment(net, set, YAccept, prev, cur, nullptr);
                }
                prev[0] = cur[0], prev[1] = cur[1];
            }
        }
    }
}

void CMillCenter::SetIntMinZ()
{
    for (SEdgeSurf* s = edges; s; s = s->next)
        s->floorZ = -1e12;
    for (size_t i = 0; i < vertices.v.size(); ++i)
        vertices.floorZ[i] = vertices.v[i][2];
}

// Marks and drops ------------------------------------------------------------------

void CMillCenter::DefineMarkedPane(const double pane[2][2], double tol)
{
    if (m_paneIndex && !m_paneIndex->Fits(*this))
        m_paneIndex.reset(), m_scanMarks = 0;
    if (!m_paneIndex) {
        if (++m_scanMarks <= kScansBeforeIndex) {
            CCentrePaneIndex::MarkByScan(*this, pane, tol);
            return;
        }
        m_paneIndex = std::make_unique<CCentrePaneIndex>(*this);
    }
    m_paneIndex->Mark(*this, pane, tol);
}

void CMillCenter::ProjPntOnMdl(double p[3])
{
    // The model's pieces approximate the cutter surface and lie under it in places
    // (vertex-normal offsets, tubes of chords round the edges): the exact drop onto the
    // meshes the model was built from, where the model has them, holds the point on or
    // above the true surface.
    if (check)
        p[2] = check->Drop(p[0], p[1], p[2]);
    const auto raise = [&](const Pnt3* pts, const int* idx, int n) {
        double z;
        if (FacetDropPoint(pts, idx, n, p, &z) && z > p[2])
            p[2] = z;
    };
    const auto holds = [&](const double* box) {
        return box[0] <= p[0] && p[0] <= box[3] && box[1] <= p[1] && p[1] <= box[4] && box[5] - kDropTop > p[2];
    };
    for (SOffsetSurf* s = offsets; s; s = s->next) {
        for (const SCentreTri* t : s->candTri)
            if (holds(t->box))
                raise(s->pts.data(), t->v, 3);
        for (const SCentreQuad* q : s->candQuad)
            if (holds(q->box))
                raise(s->pts.data(), q->v, 4);
    }
    for (SEdgeSurf* s = edges; s; s = s->next)
        for (const auto& cell : s->cells) {
            int c[4];
            CellCorners(cell[0], cell[1], c);
            double top = -1e300;
            for (int k : c)
                top = std::max(top, s->grid[size_t(k)][2]);
            if (top > p[2])
                raise(s->grid.data(), c, 4);
        }
    if (!tool)
        return;
    const double r = tool->GetDia() / 2.0;
    for (int i : vertices.cand) {
        const Pnt3& v = vertices.v[size_t(i)];
        const double dx = p[0] - v[0], dy = p[1] - v[1];
        // The band round the rim reaches past r along the axes too.
        if (!(v[2] > p[2]) || std::fabs(dx) > r + kPlaneTol || std::fabs(dy) > r + kPlaneTol)
            continue;
        const double d = std::hypot(dx, dy);
        if (d > r + kPlaneTol)
            continue;
        // In the band round the rim the tool's own height at the rim, for every kind.
        double q[3] = {p[0], p[1], p[2]};
        if (d > r)
            q[0] = v[0] + dx * r / d, q[1] = v[1] + dy * r / d;
        const double z = tool->Zval_VertCC(v.data(), q);
        if (z > p[2])
            p[2] = z;
    }
}

void CMillCenter::RotateModel(double angle)
{
    m_paneIndex.reset(), m_scanMarks = 0;
    const double c = std::cos(angle), s = std::sin(angle);
    for (SOffsetSurf* o = offsets; o; o = o->next) {
        for (Pnt3& p : o->pts)
            Rotate(p, c, s);
        o->DefineBoxes();
    }
    for (SEdgeSurf* e = edges; e; e = e->next) {
        for (Pnt3& p : e->grid)
            Rotate(p, c, s);
        if (!e->grid.empty())
            PointBox(e->grid, e->box);
    }
    for (Pnt3& p : vertices.v)
        Rotate(p, c, s);
    if (!vertices.v.empty()) {
        PointBox(vertices.v, vertices.box);
        if (tool) {
            const double r = tool->GetDia() / 2.0;
            vertices.box[0] -= r, vertices.box[1] -= r, vertices.box[2] -= r;
            vertices.box[3] += r, vertices.box[4] += r;
        }
    }
    DefineBox();
    if (check)
        check->Turn(angle);
}

// Move checks ----------------------------------------------------------------------

void CMillCenter::ProjCutPath(CNcPline* string, CNcPoint* a, CNcPoint* b, double)
{
    const double d = std::hypot(b->x - a->x, b->y - a->y);
    if (d < kMoveMin)
        return;
    const int n = int(5 * d + 1);
    const double ux = (b->x - a->x) / d, uy = (b->y - a->y) / d;
    std::vector<Pnt3> pts;
    pts.push_back({a->x, a->y, a->z});
    for (int i = 1; i < n; ++i) {
        double p[3] = {a->x + i * kMoveStep * ux, a->y + i * kMoveStep * uy, box[2] - centre::kBelowFloor};
        ProjPntOnMdl(p);
        pts.push_back({p[0], p[1], p[2]});
    }
    if (n > 1)
        pts.back() = {b->x, b->y, b->z};
    else
        pts.push_back({b->x, b->y, b->z});
    ThinPolyline(pts, kProjThin);
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        auto* q = new CNcPoint(pts[i][0], pts[i][1], pts[i][2]);
        q->contact = 0;
        string->InsertBefore(q, b);
    }
}

void CMillCenter::CheckCutPath(CNcPline* string, CNcPoint* a, CNcPoint* b, double tol)
{
    // Depth first with an explicit stack: the first half of a split move is checked
    // before the second, so points are inserted as a recursion would insert them.
    std::vector<std::pair<CNcPoint*, CNcPoint*>> stack = {{a, b}};
    while (!stack.empty()) {
        auto [p, q] = stack.back();
        stack.pop_back();
        const double d = std::hypot(q->x - p->x, q->y - p->y);
        if (d < kMoveMin)
            continue;
        const int k = d <= 1 ? 5 : int(d / kMoveStep + 0.5);
        for (int i = 1; i < k; ++i) {
            const double t = double(i) / k;
            double s[3] = {p->x + t * (q->x - p->x), p->y + t * (q->y - p->y), p->z + t * (q->z - p->z)};
            const double line = s[2];
            ProjPntOnMdl(s);
            if (s[2] - line > tol) {
                auto* m = new CNcPoint(s[0], s[1], s[2]);
                m->contact = 0;
                string->InsertBefore(m, q);
                stack.push_back({m, q});
                stack.push_back({p, m});
                break;
            }
        }
    }
}

void CMillCenter::VerifyCutPath(CNcPline* string, double tol, bool project)
{
    if (!string || string->IsEmpty())
        return;
    POSITION pos = string->GetHeadPosition();
    CNcPoint* a = string->GetNext(pos);
    const auto mark = [&](const CNcPoint* p, const CNcPoint* q) {
        const double pane[2][2] = {{std::min(p->x, q->x), std::min(p->y, q->y)},
                                   {std::max(p->x, q->x), std::max(p->y, q->y)}};
        DefineMarkedPane(pane, kMarkTol);
    };
    const auto drop = [&](CNcPoint* p) {
        if (project)
            p->z = box[2] - centre::kBelowFloor;
        double xyz[3] = {p->x, p->y, p->z};
        ProjPntOnMdl(xyz);
        p->z = xyz[2];
    };
    mark(a, a);
    drop(a);
    while (pos) {
        CNcPoint* b = string->GetNext(pos);
        mark(a, b);
        drop(b);
        if (project)
            ProjCutPath(string, a, b, tol);
        else
            CheckCutPath(string, a, b, tol);
        a = b;
    }
}

void CMillCenter::CheckPntString(CNcPline*& string)
{
    if (!string || string->IsEmpty())
        return;
    POSITION pos = string->GetHeadPosition();
    string->GetNext(pos);
    while (pos) {
        CNcPoint* p = string->GetNext(pos);
        if (!pos)
            break;  // the last point
        const double pane[2][2] = {{p->x, p->y}, {p->x, p->y}};
        DefineMarkedPane(pane, kMarkTol);
        double xyz[3] = {p->x, p->y, p->z};
        ProjPntOnMdl(xyz);
        const double rise = xyz[2] - p->z;
        p->z = xyz[2];
        if (rise > kGouge) {
            delete string;
            string = nullptr;
            return;
        }
    }
}

// Display copies ------------------------------------------------------------------

namespace {

constexpr std::uint16_t kDisplayOp = 8;
constexpr int kTubeCrest = (centre::kTubeColumns - 1) / 2;

void AppendPolyline(CPathCombine* c, const std::vector<Pnt3>& pts)
{
    if (auto pl = PolylineOf(pts))
        PathCombineAppend(pl.release(), c);
}

}  // namespace

CPathCombine* CMillCenter::CreateEdgeComb() const
{
    auto* c = new CPathCombine(kDisplayOp);
    for (const SEdgeSurf* s = edges; s; s = s->next) {
        std::vector<Pnt3> crest;
        for (int i = 0; i < s->rows; ++i)
            crest.push_back(s->At(i, kTubeCrest));
        AppendPolyline(c, crest);
    }
    return c;
}

CPathCombine* CMillCenter::CreateOffsetSurfComb() const
{
    auto* c = new CPathCombine(kDisplayOp);
    const auto closed = [&](const SOffsetSurf& s, const int* v, int n) {
        std::vector<Pnt3> pts;
        for (int k = 0; k <= n; ++k)
            pts.push_back(s.pts[size_t(v[k % n])]);
        AppendPolyline(c, pts);
    };
    for (const SOffsetSurf* s = offsets; s; s = s->next) {
        for (const SCentreTri& t : s->tris)
            closed(*s, t.v, 3);
        for (const SCentreQuad& q : s->quads)
            closed(*s, q.v, 4);
    }
    return c;
}

CPathCombine* CMillCenter::CreateBoundSurfComb() const
{
    auto* c = new CPathCombine(kDisplayOp);
    for (const SEdgeSurf* s = edges; s; s = s->next) {
        for (int i = 0; i < s->rows; ++i)
            AppendPolyline(c, std::vector<Pnt3>(s->grid.begin() + i * centre::kTubeColumns,
                                                s->grid.begin() + (i + 1) * centre::kTubeColumns));
        for (int j = 0; j < centre::kTubeColumns; ++j) {
            std::vector<Pnt3> column;
            for (int i = 0; i < s->rows; ++i)
                column.push_back(s->At(i, j));
            AppendPolyline(c, column);
        }
    }
    return c;
}
