#pragma once
// Internal to the CEdInterCurve files: a curve's segment boxes and lengths, the
// searches for segment pairs whose boxes meet (with another polyline, across
// periodic seams, and within the curve itself), and the segment cache that keeps
// the boxes and lengths while the searches run.

#include "framework/numerak/Box.h"
#include "toolpath/surfkernel/EdInterCurve.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace edinter {

inline BOX2<double> SegmentBox(const double* p, const double* q)
{
    return BOX2<double>(std::min(p[0], q[0]), std::min(p[1], q[1]), std::max(p[0], q[0]), std::max(p[1], q[1]));
}

inline BOX2<double> Grown(BOX2<double> b, double d)
{
    b.xmin -= d, b.ymin -= d, b.xmax += d, b.ymax += d;
    return b;
}

inline bool Overlap(const BOX2<double>& a, const BOX2<double>& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

inline BOX3<double> SegmentBox3(const double* p, const double* q, double grow = 0.0)
{
    BOX3<double> b;
    b.Init(p, q);
    b.xmin -= grow, b.ymin -= grow, b.zmin -= grow, b.xmax += grow, b.ymax += grow, b.zmax += grow;
    return b;
}

std::vector<BOX3<double>> SegmentBoxes3(const double* pts, int stride, int nLast, double grow = 0.0);

// Cumulative 3D lengths: cum[i] is the length of segments 0 .. i - 1.
std::vector<double> CumulativeLength(const double (*pts)[7], int nLast);

// The curve from segment i + 1 through segment j: long enough for segments i and j to
// meet as parts of the curve rather than as neighbours.
inline double ArcBetween(const std::vector<double>& cum, int i, int j) { return cum[j + 1] - cum[i + 1]; }

std::vector<BOX2<double>> SegmentBoxesUV(const double (*pts)[7], int nLast, int k);

// Segment pairs (a, b), in the plain scan's order, whose 3D boxes meet within tol.
std::vector<std::pair<int, int>> NearSegmentPairs(const std::vector<BOX3<double>>& a,
                                                  const std::vector<BOX3<double>>& b, double tol);

// boxsweep::PeriodicPairs(a, b, period, tol), b's boxes apart from a's in the
// coordinates without a period left out first.
std::vector<std::pair<int, int>> PeriodicSegmentPairs(const std::vector<BOX2<double>>& a,
                                                      const std::vector<BOX2<double>>& b, const double period[2],
                                                      double tol);

// The pairs that may cross (InterWithSelf): boxes grown by kBoxGrow within
// kSelfLineTol (at least kSelfPointTol).
std::vector<std::pair<int, int>> SelfCrossPairs(const std::vector<double>& cum, const std::vector<BOX3<double>>& boxes);

// The pairs that may give a self near point (CreateNearPoint): a pair is recorded
// only within kSelfNearTol, which its boxes then meet; pairs farther apart change no
// recorded best.
std::vector<std::pair<int, int>> SelfNearPairs(const std::vector<double>& cum, const std::vector<BOX3<double>>& boxes);

// SelfCrossPairs and SelfNearPairs from one sweep.
void SelfPairsBoth(const std::vector<double>& cum, const std::vector<BOX3<double>>& boxes,
                   std::vector<std::pair<int, int>>& cross, std::vector<std::pair<int, int>>& near);

// SelfPairsBoth for a curve running along u, its segment boxes made as needed
// instead of kept; false, with nothing done, for any other curve.
bool SelfPairsBothAlong(const std::vector<double>& cum, const double (*pts)[7], int nLast,
                        std::vector<std::pair<int, int>>& cross, std::vector<std::pair<int, int>>& near);

}  // namespace edinter

// The segments' lengths and boxes, each built on first use while the cache is held.
struct CEdInterCurve::SegmentCache {
    std::vector<double> cum;
    std::vector<BOX3<double>> boxes3;
    std::vector<BOX2<double>> boxesUV[2];  // at kCoordA, kCoordB
    bool haveCum = false, haveBoxes3 = false, haveUV[2] = {false, false};

    // Cumulative lengths (CumulativeLength): the cache's, else built into local.
    static const std::vector<double>& Lengths(const CEdInterCurve& c, std::vector<double>& local)
    {
        SegmentCache* s = c.segments.get();
        if (!s) return local = edinter::CumulativeLength(c.pts, c.nLast);
        if (!s->haveCum) s->cum = edinter::CumulativeLength(c.pts, c.nLast), s->haveCum = true;
        return s->cum;
    }
    // The 3D segment boxes, not grown.
    static const std::vector<BOX3<double>>& Boxes3(const CEdInterCurve& c, std::vector<BOX3<double>>& local)
    {
        SegmentCache* s = c.segments.get();
        if (!s) return local = edinter::SegmentBoxes3(&c.pts[0][0], 7, c.nLast);
        if (!s->haveBoxes3) s->boxes3 = edinter::SegmentBoxes3(&c.pts[0][0], 7, c.nLast), s->haveBoxes3 = true;
        return s->boxes3;
    }
    // The (u, v) segment boxes in the coordinates at k, not grown.
    static const std::vector<BOX2<double>>& BoxesUV(const CEdInterCurve& c, int k, std::vector<BOX2<double>>& local)
    {
        SegmentCache* s = c.segments.get();
        if (!s) return local = edinter::SegmentBoxesUV(c.pts, c.nLast, k);
        const int f = k == kCoordA ? 0 : 1;
        if (!s->haveUV[f]) s->boxesUV[f] = edinter::SegmentBoxesUV(c.pts, c.nLast, k), s->haveUV[f] = true;
        return s->boxesUV[f];
    }
};
