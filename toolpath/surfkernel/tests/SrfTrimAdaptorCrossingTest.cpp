// The trimming adaptor on height fields that cross in several branches:
// IntersectAll and Trim succeed, every curve point lies on both surfaces,
// every crossing that dense sampling of the height difference finds lies on
// a kept curve, and the pieces split the surface by the sign of that
// difference. Fixtures (the benchmark's pair and the smallest pairs that
// were left without curves) and seeded generated pairs.
#include "toolpath/surfkernel/SrfTrimAdaptor.h"

#include "framework/looker/QVGlobal.h"
#include "framework/numerak/Bsrf.h"
#include "testing/CrossingHeightFields.h"
#include "testing/HeightFieldCrossings.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/EdInterCurve.h"
#include "toolpath/surfkernel/EdTrimSurf.h"
#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"
#include "toolpath/surfkernel/TouchingSeeds.h"
#include "toolpath/surfkernel/tests/TrimAdaptorFixtures.h"
#include "toolpath/surfkernel/tests/TrimEditFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class SrfTrimAdaptorCrossingTest : public ::testing::Test {
protected:
    void SetUp() override { ESSI_ResetKernelState(); }
    void TearDown() override
    {
        ESSI_ResetKernelState();
        looker::testing::ResetQVGlobal();
    }
};

// The same checks, heavier seeds.
using SrfTrimAdaptorCrossingLong = SrfTrimAdaptorCrossingTest;

// Sampling steps of the oracles over A's parameter square: the crossings'
// grid and the grid whose nodes the pieces must hold.
constexpr int kCrossingGrid = 200;
constexpr int kPieceGrid = 60;
// Nodes nearer a piece's loop than this (in parameters) are not asked to
// lie inside it: the cut follows the true curve within r0 (0.0005), and a
// thousandth of the parameter range is about 0.01 on these 10-unit surfaces.
constexpr double kLoopMargin = 1e-3;

double Dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

struct CutResult {
    int intersect = 0, trim = 0, pieces = 0, curves = 0;
    size_t crossings = 0;
    double leastCross = 1.0; // smallest |NA × NB| at the oracle's crossings
};

// The curve points of c as (point, (u, v) on a, (u, v) on b).
struct CurvePoint {
    double p[3], uvA[2], uvB[2];
};

std::vector<CurvePoint> PointsOf(const CEdInterCurve* c, bool aFirst)
{
    std::vector<CurvePoint> out;
    for (int i = 0; i <= c->nLast; ++i) {
        const double* q = c->pts[i];
        const int ka = aFirst ? kCoordA : kCoordB, kb = aFirst ? kCoordB : kCoordA;
        out.push_back({{q[0], q[1], q[2]}, {q[ka], q[ka + 1]}, {q[kb], q[kb + 1]}});
    }
    return out;
}

// Every curve point within the point tolerance of both surfaces at its own
// (u, v); every chord's middle within the trace's deviation tolerance r0 of
// both (foot points found from the chord ends' parameters).
void CheckOnBoth(const _nurbs_surface* a, const _nurbs_surface* b, const std::vector<CurvePoint>& pts,
                 const std::string& label)
{
    double r[3];
    ESSI_GetTraceTolerance(r);
    const double eps = ESSI_GetPointTol();
    double worstPoint = 0.0, worstChord = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
        double P[3], Q[3];
        ASSERT_EQ(BSRF_EvPos(a, pts[i].uvA[0], pts[i].uvA[1], P), 1) << label;
        ASSERT_EQ(BSRF_EvPos(b, pts[i].uvB[0], pts[i].uvB[1], Q), 1) << label;
        worstPoint = std::max({worstPoint, Dist(P, pts[i].p), Dist(Q, pts[i].p)});
        if (i == 0) continue;
        const CurvePoint &s = pts[i - 1], &t = pts[i];
        double mid[3], uvA[2], uvB[2];
        for (int e = 0; e < 3; ++e) mid[e] = 0.5 * (s.p[e] + t.p[e]);
        for (int e = 0; e < 2; ++e) uvA[e] = 0.5 * (s.uvA[e] + t.uvA[e]), uvB[e] = 0.5 * (s.uvB[e] + t.uvB[e]);
        worstChord = std::max({worstChord, heightcross::SurfaceDistance(a, mid, uvA), heightcross::SurfaceDistance(b, mid, uvB)});
    }
    EXPECT_LE(worstPoint, eps) << label << ": a curve point off a surface";
    EXPECT_LE(worstChord, r[0]) << label << ": a chord's middle off a surface";
}

// Every node of a grid over A that lies clear of the pieces' loops lies in
// exactly one piece. Where B spans all of A (every branch then ends on A's
// sides or closes), each piece's nodes have one sign of the height
// difference: the pieces split A along every branch.
void CheckPieces(const _nurbs_surface* a, const _nurbs_surface* b, std::vector<CGeTrimSurf*>& pieces,
                 const std::string& label)
{
    std::vector<std::vector<trimedit::Polygon>> loops;
    for (CGeTrimSurf* p : pieces) loops.push_back(trimadapt::LoopPolygons(*p));
    const std::vector<heightcross::Sample> grid = heightcross::SampleGrid(a, b, kPieceGrid);
    const bool spans = std::all_of(grid.begin(), grid.end(), [](const heightcross::Sample& s) { return s.valid; });
    std::vector<int> sign(pieces.size(), 0);
    int asked = 0, outside = 0, twice = 0, mixed = 0;
    for (const heightcross::Sample& s : grid) {
        const trimedit::UV uv = {s.uv[0], s.uv[1]};
        bool clear = true;
        for (const auto& piece : loops)
            for (const auto& poly : piece) clear = clear && trimedit::PolygonDistance(poly, uv) >= kLoopMargin;
        if (!clear) continue;
        ++asked;
        int holders = 0;
        for (size_t k = 0; k < loops.size(); ++k) {
            bool in = false;
            for (const auto& poly : loops[k]) in ^= trimedit::CrossingInside(poly, uv);
            if (!in) continue;
            ++holders;
            if (!spans) continue;
            const int sg = s.gap > 0 ? 1 : -1;
            if (sign[k] == 0) sign[k] = sg;
            mixed += sign[k] != sg;
        }
        outside += holders == 0;
        twice += holders > 1;
    }
    EXPECT_GT(asked, kPieceGrid * kPieceGrid / 2) << label << ": too few nodes clear of the cuts to judge";
    EXPECT_EQ(outside, 0) << label << ": nodes in no piece";
    EXPECT_EQ(twice, 0) << label << ": nodes in two pieces";
    EXPECT_EQ(mixed, 0) << label << ": nodes on both sides of a branch in one piece";
}

// Trims A by B with the adaptor and checks the cut against the oracles.
// Where the surfaces cross at `promised` or more (|NA x NB| at every
// crossing the oracle finds) the intersection has to succeed; closer to
// touching it may also say that it failed (IntersectAll 0), but what it
// keeps must be whole.
CutResult CheckCut(const _nurbs_surface* a, const _nurbs_surface* b, const std::string& label, double promised)
{
    CutResult res;
    const std::vector<heightcross::Crossing> crossings = heightcross::Crossings(a, b, kCrossingGrid);
    res.crossings = crossings.size();
    for (const auto& c : crossings) res.leastCross = std::min(res.leastCross, c.cross);
    const bool mustCut = res.leastCross >= promised;
    trimadapt::Surf target = trimadapt::Trimmed(surffix::SurfPtr(BSRF_Clone(a)));
    trimadapt::Surf tool = trimadapt::Trimmed(surffix::SurfPtr(BSRF_Clone(b)));
    CSrfTrimAdaptor ad;
    EXPECT_EQ(ad.AddSurface(target.get(), 0), 1) << label;
    EXPECT_EQ(ad.AddSurface(tool.get(), 1), 1) << label;
    res.intersect = ad.IntersectAll();
    if (mustCut && !crossings.empty()) {
        EXPECT_EQ(res.intersect, 1) << label << ": no curve kept where the surfaces cross";
    }
    if (res.intersect != 1) return res;
    std::vector<std::vector<CurvePoint>> curves;
    for (const CEdInterCurve* c = ad.curveHead; c; c = c->next) {
        const bool aFirst = c->surfA && c->surfA->surf == target.get();
        curves.push_back(PointsOf(c, aFirst));
        CheckOnBoth(a, b, curves.back(), label + ", curve " + std::to_string(res.curves));
        ++res.curves;
    }
    // No branch missed: every crossing within r0 of a kept curve.
    double r[3];
    ESSI_GetTraceTolerance(r);
    int missed = 0;
    double worst = 0.0;
    for (const auto& x : crossings) {
        double best = 1e300;
        for (const auto& c : curves)
            for (size_t i = 1; i < c.size(); ++i)
                best = std::min(best, trimedit::SegmentDistance3(x.p.data(), c[i - 1].p, c[i].p));
        worst = std::max(worst, best);
        if (best > r[0] && missed++ < 3)
            ADD_FAILURE() << label << ": crossing at (" << x.p[0] << ", " << x.p[1] << ", " << x.p[2] << ") |NA x NB| "
                          << x.cross << " is " << best << " from every curve";
    }
    EXPECT_EQ(missed, 0) << label << " (" << crossings.size() << " crossings, worst " << worst << ")";
    res.trim = ad.Trim(0);
    EXPECT_EQ(res.trim, 1) << label;
    CObList out;
    EXPECT_EQ(ad.CollectResults(&out), 1) << label;
    ad.ReleaseKernelData();
    std::vector<CGeTrimSurf*> pieces = trimadapt::Take(out);
    res.pieces = static_cast<int>(pieces.size());
    CheckPieces(a, b, pieces, label);
    for (CGeTrimSurf* p : pieces) delete p;
    return res;
}

// The benchmark's pair, and the smallest nets of the same family that
// IntersectAll left without curves (the seed search did not show its answer
// whole: the part search of patch pairs crossing at small angles ran out of
// its budget, and a branch predicted beside a grazing seed counted as
// missed where the height difference merely bent less than predicted).
TEST_F(SrfTrimAdaptorCrossingTest, CrossingWavesAreCutAlongEveryBranch)
{
    struct Row {
        const char* label;
        surffix::SurfPtr a, b;
    };
    Row rows[] = {
        {"rational 20 x 20 wave and a leaned 20 x 20 wave (the benchmark's pair)", surffix::Wavy(20, true),
         surffix::LeanedWavy(20, 11)},
        {"polynomial 5 x 5 waves", surffix::Wavy(5, false), surffix::LeanedWavy(5, 11)},
        {"rational 6 x 6 wave and a leaned polynomial one", surffix::Wavy(6, true), surffix::LeanedWavy(6, 11)},
        {"polynomial 20 x 20 waves", surffix::Wavy(20, false), surffix::LeanedWavy(20, 11)},
        {"rational 20 x 20 wave, seed 3, and a leaned one", surffix::Wavy(20, true, 3), surffix::LeanedWavy(20, 11)},
    };
    for (Row& row : rows) {
        ASSERT_TRUE(heightcross::IsHeightField(row.b.get(), 200)) << row.label << ": the oracle needs B a height field";
        const CutResult r = CheckCut(row.a.get(), row.b.get(), row.label, 0.0);
        EXPECT_GT(r.crossings, 100u) << row.label << ": the pair must cross";
    }
}

// The kernel's answer for the smallest pair itself, at the adaptor's
// tolerances: done (1), not "not whole" (-4).
TEST_F(SrfTrimAdaptorCrossingTest, SmallestPairIsAnsweredWhole)
{
    double pre[3], tra[3];
    ZDC_Get_gp_pre(pre);
    ZDC_Get_gp_tra(tra);
    ESSI_SetSubdivTolerance(pre[0], pre[1], pre[2]);
    ESSI_SetTraceTolerance(tra[0], tra[1], tra[2]);
    SURFACE* A = ESRF_NewNurbs(surffix::Wavy(5, false).release());
    SURFACE* B = ESRF_NewNurbs(surffix::LeanedWavy(5, 11).release());
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    const double box[4] = {0, 0, 1, 1};
    EXPECT_EQ(ESSI_Intersect(A, B, box, &sa, box, &sb, &contacts, &curves), 1);
    int n = 0;
    for (const SSI_CURVENODE* c = curves; c; c = c->next) ++n;
    EXPECT_GE(n, 1);
    ESSI_FreePointList(contacts);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
    ENT_Free(A);
    ENT_Free(B);
}

// Generated pairs (testing/CrossingHeightFields.h): several branches, a
// branch through a knot corner, branches crossed at small angles. Where the
// surfaces cross at kTouchingStart or more everywhere the adaptor must cut
// them; below, closer to touching, it may say that it failed instead, but
// never keep a cut that misses a branch.
void CheckGenerated(unsigned first, unsigned last)
{
    int cut = 0, declined = 0;
    for (unsigned seed = first; seed <= last; ++seed) {
        ESSI_ResetKernelState();
        crossfix::Pair p = crossfix::CrossingPair(seed);
        ASSERT_TRUE(p.a && p.b) << p.row;
        const CutResult r = CheckCut(p.a.get(), p.b.get(), p.row, ssi::kTouchingStart);
        cut += r.intersect == 1;
        declined += r.intersect != 1 && r.crossings > 0;
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "first failing row: " << p.row << " (least |NA x NB| " << r.leastCross << ")";
            return;
        }
    }
    // The generator must give pairs that cross, and mostly clearly.
    EXPECT_GT(cut, static_cast<int>(last - first + 1) / 2) << declined << " declined";
}

TEST_F(SrfTrimAdaptorCrossingTest, GeneratedCrossingPairsAreCutWhole) { CheckGenerated(1, 9); }

TEST_F(SrfTrimAdaptorCrossingLong, GeneratedCrossingPairsAreCutWhole) { CheckGenerated(10, 150); }

}  // namespace
