#include "toolpath/surfkernel/EdInterPairs.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Point2D.h"
#include "toolpath/surfkernel/BoxSweep.h"
#include "toolpath/surfkernel/EdInterShared.h"

#include <cmath>
#include <type_traits>

namespace edinter {

namespace {

BOX3<double> Grown3(BOX3<double> b, double d)
{
    b.xmin -= d, b.ymin -= d, b.zmin -= d, b.xmax += d, b.ymax += d, b.zmax += d;
    return b;
}

// Box b reaches box r within tol in coordinate c: the sweep's test for two boxes.
bool ReachesIn(double bmin, double bmax, double rmin, double rmax, double tol)
{
    return bmin <= rmax + tol && rmin <= bmax + tol;
}

// The indices of the boxes that can meet a box inside reach within tol (in the
// coordinates flagged in use), for the sweeps below: a box apart from the union of
// the other set's boxes meets none of them, and the sweeps' pairs are decided box
// by box. Empty with all set when a box is not finite, which the sweeps' order
// would not treat box by box.
template <class Box>
std::vector<int> BoxesNear(const std::vector<Box>& boxes, const Box& reach, const bool* use, double tol, bool& all)
{
    all = false;
    std::vector<int> keep;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        const Box& b = boxes[i];
        if (!boxsweep::Finite(b)) {
            all = true;
            return {};
        }
        bool in = (!use[0] || ReachesIn(b.xmin, b.xmax, reach.xmin, reach.xmax, tol)) &&
                  (!use[1] || ReachesIn(b.ymin, b.ymax, reach.ymin, reach.ymax, tol));
        if constexpr (std::is_same_v<Box, BOX3<double>>)
            in = in && (!use[2] || ReachesIn(b.zmin, b.zmax, reach.zmin, reach.zmax, tol));
        if (in) keep.push_back(i);
    }
    return keep;
}

// The union of a nonempty set of boxes; false when a box is not finite.
template <class Box>
bool UnionOf(const std::vector<Box>& boxes, Box& u)
{
    u = boxes.front();
    for (const Box& b : boxes) {
        if (!boxsweep::Finite(b)) return false;
        u.xmin = std::min(u.xmin, b.xmin), u.xmax = std::max(u.xmax, b.xmax);
        u.ymin = std::min(u.ymin, b.ymin), u.ymax = std::max(u.ymax, b.ymax);
        if constexpr (std::is_same_v<Box, BOX3<double>>)
            u.zmin = std::min(u.zmin, b.zmin), u.zmax = std::max(u.zmax, b.zmax);
    }
    return true;
}

// The boxes of b that can meet a box of a within tol (in the coordinates flagged in
// use); false (keep unset) when the sets are to be swept whole: a box not finite,
// or a set empty.
template <class Box>
bool NearOnly(const std::vector<Box>& a, const std::vector<Box>& b, const bool* use, double tol,
              std::vector<int>& keep)
{
    Box reach;
    if (a.empty() || b.empty() || !UnionOf(a, reach)) return false;
    bool all = false;
    keep = BoxesNear(b, reach, use, tol, all);
    return !all;
}

// boxsweep::SelfPairs(boxes, tol, f) less pairs with no more than kSelfMinArc of
// curve between them, which f must refuse.
// The rule of segments i < j with more than kSelfMinArc of curve between them.
auto Distant(const std::vector<double>& cum)
{
    return [&cum](int i, int j) { return j >= i + 2 && ArcBetween(cum, i, j) > kSelfMinArc; };
}

template <class F>
void DistantSelfPairs(const std::vector<double>& cum, const std::vector<BOX3<double>>& boxes, double tol, F f)
{
    boxsweep::SelfPairsApart(boxes, tol, Distant(cum), f);
}

// The segment pairs, sorted, whose boxes meet within tol with enough curve between
// them. On a dense curve every segment's box meets dozens of its neighbours', which
// are left out before sorting.
std::vector<std::pair<int, int>> DistantPairsWithin(const std::vector<double>& cum,
                                                    const std::vector<BOX3<double>>& boxes, double tol)
{
    std::vector<std::pair<int, int>> cand;
    DistantSelfPairs(cum, boxes, tol, [&](int i, int j) {
        if (j >= i + 2 && ArcBetween(cum, i, j) > kSelfMinArc && BOX3D_IsInt(&boxes[i], &boxes[j], tol))
            cand.emplace_back(i, j);
    });
    std::sort(cand.begin(), cand.end());
    return cand;
}

// The sweep's test for two boxes (boxsweep::SelfPairs pairs a box with a later one
// in the order of lower u whose lower u lies within tol of its upper u).
bool SweepMeets(const BOX3<double>& a, const BOX3<double>& b, double tol)
{
    return (a.xmin <= b.xmin ? b.xmin <= a.xmax + tol : a.xmin <= b.xmax + tol) && boxsweep::MeetInV(a, b, tol);
}

// SelfCrossPairs and SelfNearPairs from one sweep: boxes grown by kBoxGrow that come
// within kSelfLineTol come within kSelfNearTol, unless rounding of coordinates beyond
// kSharedSweepMax eats the difference.
constexpr double kSharedSweepMax = 1e6;
static_assert(kSelfLineTol + 1e-3 < kSelfNearTol && kBoxGrow < 1e-6);

bool SharedSweepFits(const BOX3<double>& b)
{
    return std::fmax(std::fabs(b.xmin), std::fabs(b.xmax)) <= kSharedSweepMax &&
           std::fmax(std::fabs(b.ymin), std::fabs(b.ymax)) <= kSharedSweepMax &&
           std::fmax(std::fabs(b.zmin), std::fabs(b.zmax)) <= kSharedSweepMax && boxsweep::Finite(b);
}

// A pair (i, j) of the shared sweep (boxes a and b, not grown) into the lists it
// belongs to.
void OfferShared(const std::vector<double>& cum, int i, int j, const BOX3<double>& a, const BOX3<double>& b,
                 std::vector<std::pair<int, int>>& cross, std::vector<std::pair<int, int>>& near)
{
    if (j < i + 2 || !(ArcBetween(cum, i, j) > kSelfMinArc)) return;
    if (BOX3D_IsInt(&a, &b, kSelfNearTol)) near.emplace_back(i, j);
    const BOX3<double> ga = Grown3(a, kBoxGrow), gb = Grown3(b, kBoxGrow);
    if (SweepMeets(ga, gb, kSelfLineTol) && BOX3D_IsInt(&ga, &gb, kSelfLineTol)) cross.emplace_back(i, j);
}

}  // namespace

std::vector<BOX3<double>> SegmentBoxes3(const double* pts, int stride, int nLast, double grow)
{
    std::vector<BOX3<double>> boxes;
    boxes.reserve(nLast > 0 ? nLast : 0);
    for (int i = 0; i < nLast; ++i) boxes.push_back(SegmentBox3(pts + stride * i, pts + stride * (i + 1), grow));
    return boxes;
}

std::vector<double> CumulativeLength(const double (*pts)[7], int nLast)
{
    std::vector<double> cum(nLast + 1, 0.0);
    for (int i = 0; i < nLast; ++i) cum[i + 1] = cum[i] + P3D_Dist(pts[i], pts[i + 1]);
    return cum;
}

std::vector<BOX2<double>> SegmentBoxesUV(const double (*pts)[7], int nLast, int k)
{
    std::vector<BOX2<double>> boxes;
    boxes.reserve(nLast > 0 ? nLast : 0);
    for (int i = 0; i < nLast; ++i) boxes.push_back(SegmentBox(pts[i] + k, pts[i + 1] + k));
    return boxes;
}

std::vector<std::pair<int, int>> NearSegmentPairs(const std::vector<BOX3<double>>& a,
                                                  const std::vector<BOX3<double>>& b, double tol)
{
    std::vector<std::pair<int, int>> out;
    const bool use[3] = {true, true, true};
    std::vector<int> keep;
    if (NearOnly(a, b, use, tol, keep)) {
        std::vector<BOX3<double>> near;
        near.reserve(keep.size());
        for (int j : keep) near.push_back(b[j]);
        boxsweep::Pairs(a, near, tol, [&](int i, int j) {
            if (BOX3D_IsInt(&a[i], &near[j], tol)) out.emplace_back(i, keep[j]);
        });
    } else {
        boxsweep::Pairs(a, b, tol, [&](int i, int j) {
            if (BOX3D_IsInt(&a[i], &b[j], tol)) out.emplace_back(i, j);
        });
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<int, int>> PeriodicSegmentPairs(const std::vector<BOX2<double>>& a,
                                                      const std::vector<BOX2<double>>& b, const double period[2],
                                                      double tol)
{
    const bool use[2] = {!(period[0] > 0), !(period[1] > 0)};
    std::vector<int> keep;
    if (!(use[0] || use[1]) || !NearOnly(a, b, use, tol, keep)) return boxsweep::PeriodicPairs(a, b, period, tol);
    std::vector<BOX2<double>> near;
    near.reserve(keep.size());
    for (int j : keep) near.push_back(b[j]);
    std::vector<std::pair<int, int>> out = boxsweep::PeriodicPairs(a, near, period, tol);
    for (auto& pair : out) pair.second = keep[pair.second];  // in order: keep rises
    return out;
}

std::vector<std::pair<int, int>> SelfCrossPairs(const std::vector<double>& cum, const std::vector<BOX3<double>>& boxes)
{
    std::vector<BOX3<double>> grown(boxes);
    for (BOX3<double>& b : grown) b = Grown3(b, kBoxGrow);
    return DistantPairsWithin(cum, grown, kSelfLineTol);
}

std::vector<std::pair<int, int>> SelfNearPairs(const std::vector<double>& cum, const std::vector<BOX3<double>>& boxes)
{
    return DistantPairsWithin(cum, boxes, kSelfNearTol);
}

void SelfPairsBoth(const std::vector<double>& cum, const std::vector<BOX3<double>>& boxes,
                   std::vector<std::pair<int, int>>& cross, std::vector<std::pair<int, int>>& near)
{
    if (!std::all_of(boxes.begin(), boxes.end(), SharedSweepFits)) {
        cross = SelfCrossPairs(cum, boxes);
        near = SelfNearPairs(cum, boxes);
        return;
    }
    DistantSelfPairs(cum, boxes, kSelfNearTol,
                     [&](int i, int j) { OfferShared(cum, i, j, boxes[i], boxes[j], cross, near); });
    std::sort(cross.begin(), cross.end());
    std::sort(near.begin(), near.end());
}

bool SelfPairsBothAlong(const std::vector<double>& cum, const double (*pts)[7], int nLast,
                        std::vector<std::pair<int, int>>& cross, std::vector<std::pair<int, int>>& near)
{
    auto at = [pts](int i) { return SegmentBox3(pts[i], pts[i + 1]); };
    for (int i = 0; i < nLast; ++i)
        if (!SharedSweepFits(at(i))) return false;
    if (!boxsweep::SelfPairsApartAlong(nLast, at, kSelfNearTol, Distant(cum),
                                       [&](int i, int j) { OfferShared(cum, i, j, at(i), at(j), cross, near); }))
        return false;
    std::sort(cross.begin(), cross.end());
    std::sort(near.begin(), near.end());
    return true;
}

}  // namespace edinter
