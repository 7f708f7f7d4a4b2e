// Cutting curves that end a rounding short of a trim bound, or just past it, on a
// surface whose bounds bend away from the chords between their corners, also
// after crossing that bound or another one elsewhere or leaving through a corner,
// and 3D point strings that leave the region's parameter box: every way a curve
// is handed to the trimming adaptor (parameter polyline, 3D point string,
// one-surface intersection record) must split the trimmed surface along the
// curve. Oracles independent of the trimming engine: every node of a grid over
// the parameter square that lies clear of the cuts is in exactly one piece when it
// is inside the trimmed region and in none outside; every piece holds nodes of one
// side of the curve only; the pieces' areas sum to the region's. Fixtures
// (testing/NearBoundCurves.h) and seeded generated cases.
#include "toolpath/surfkernel/SrfTrimAdaptor.h"

#include "framework/looker/QVGlobal.h"
#include "framework/numerak/Bsrf.h"
#include "framework/numerak/PointString3D.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes3d/GeTrimBnd.h"
#include "geometry/shapes3d/GeTrimLoop.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "testing/NearBoundCurves.h"
#include "toolpath/surfkernel/EdInterCurve.h"
#include "toolpath/surfkernel/KernelRecords.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"
#include "toolpath/surfkernel/tests/TrimAdaptorFixtures.h"
#include "toolpath/surfkernel/tests/TrimEditFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using nearbound::Form;
using nearbound::UV;

class SrfTrimAdaptorNearBoundTest : public ::testing::Test {
protected:
    void SetUp() override { ESSI_ResetKernelState(); }
    void TearDown() override
    {
        ESSI_ResetKernelState();
        looker::testing::ResetQVGlobal();
    }
};

// The same checks over more seeds.
using SrfTrimAdaptorNearBoundLong = SrfTrimAdaptorNearBoundTest;

// Nodes of the oracle's grid over the parameter square, and how far (in
// parameters) a node must lie from every loop and from the curve to be asked:
// the pieces' loops follow the curve and the region's sides exactly, except
// where the rebuild joins ends within its closing tolerance (0.02 in 3D, under
// 1e-3 in parameters on these surfaces of width 5 and more).
constexpr int kGrid = 60;
constexpr double kMargin = 1e-3;
// The rebuild may move the ends of a cut by up to the closing tolerance.
constexpr double kCloseTol = 0.02;

// A copy of s over the unit square trimmed by the polygon: one line bound per
// side, or one closed polyline bound (oneBound).
std::unique_ptr<CGeTrimSurf> TrimmedBy(const _nurbs_surface* s, const std::vector<UV>& corners, bool oneBound)
{
    auto surf = std::make_unique<CGeTrimSurf>(BSRF_Clone(s), BOX2<double>(0, 0, 1, 1));
    auto* loop = new CGeTrimLoop;
    if (oneBound) {
        std::vector<UV> closed = corners;
        closed.push_back(corners.front());
        auto* poly = new CGePolyline;
        poly->Create(static_cast<int>(closed.size()), reinterpret_cast<const double(*)[2]>(closed.data()));
        loop->AddBound(new CGeTrimBnd(poly, nullptr, loop));
    } else {
        for (size_t k = 0; k < corners.size(); ++k) {
            const UV& p = corners[k];
            const UV& q = corners[(k + 1) % corners.size()];
            loop->AddBound(new CGeTrimBnd(new CGeLine(p.data(), q.data()), nullptr, loop));
        }
    }
    loop->CalcUVBox();
    surf->AddLoop(loop);
    surf->CalcUVBox();
    return surf;
}

// Hands the curve to the adaptor in the given form; the curve made, or null.
CEdInterCurve* AddCurve(CSrfTrimAdaptor& ad, CEdTrimSurf* e, Form form, const std::vector<UV>& uv)
{
    const int n = static_cast<int>(uv.size());
    const _nurbs_surface* s = e->surf->m_pSurface;
    if (form == Form::UVCurve) {
        std::vector<UV> copy = uv;
        return ad.AddUVCurve(reinterpret_cast<double(*)[2]>(copy.data()), n, e, false, false);
    }
    if (form == Form::PointString) {
        CStrP3D str;
        str.Create(n, false, false);
        for (int k = 0; k < n; ++k) BSRF_EvPos(s, uv[k][0], uv[k][1], str.m_pPoints[k]);
        CEdInterCurve* before = ad.curveTail;
        ad.AddPointString(&str, e);
        return ad.curveTail != before ? ad.curveTail : nullptr;
    }
    SSI_TRACE* trace = ESSI_NewTraceArray(n, nullptr);
    for (int k = 0; k < n; ++k) {
        SSI_SAMPLE& sm = trace->s[k];
        sm.uvA[0] = uv[k][0], sm.uvA[1] = uv[k][1];
        sm.uvB[0] = sm.uvB[1] = 0.0;
        BSRF_EvPos(s, uv[k][0], uv[k][1], sm.p);
        sm.t = k;
    }
    auto* rec = static_cast<SURFACE*>(e->surf->m_pKernelSurf);
    ECRV_INTCUR* record = ECRV_NewIntersection(rec, rec, trace);
    CEdInterCurve* c = ad.AddInterCurve(record, e, nullptr);
    ECRV_FreeIntersection(record);
    return c;
}

double PolylineDistance(const std::vector<UV>& line, const UV& p)
{
    double best = 1e300;
    for (size_t k = 1; k < line.size(); ++k) best = std::min(best, trimedit::SegmentDistance(p, line[k - 1], line[k]));
    return best;
}

// v of the curve (a graph over u) at u, its end heights beyond its ends.
double CurveHeight(const std::vector<UV>& curve, double u)
{
    if (u <= curve.front()[0]) return curve.front()[1];
    for (size_t k = 1; k < curve.size(); ++k)
        if (u <= curve[k][0]) {
            const double r = (u - curve[k - 1][0]) / (curve[k][0] - curve[k - 1][0]);
            return curve[k - 1][1] + r * (curve[k][1] - curve[k - 1][1]);
        }
    return curve.back()[1];
}

double CurveLength3d(const _nurbs_surface* s, const std::vector<UV>& curve)
{
    double len = 0.0, P[3], Q[3];
    BSRF_EvPos(s, curve[0][0], curve[0][1], P);
    for (size_t k = 1; k < curve.size(); ++k) {
        BSRF_EvPos(s, curve[k][0], curve[k][1], Q);
        len += std::hypot(Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]);
        std::copy(Q, Q + 3, P);
    }
    return len;
}

// Trims the surface of c by its curve, handed over as c.form, and checks the
// pieces against the oracles; the adaptor makes `curves` curves of it.
void CheckSplit(const nearbound::Case& c, const std::string& label, int curves = 1)
{
    std::unique_ptr<CGeTrimSurf> surf = TrimmedBy(c.surface.get(), c.loop, c.oneBound);
    const double whole = trimadapt::TrimmedArea(*surf, 200);
    CSrfTrimAdaptor ad;
    ASSERT_EQ(ad.AddSurface(surf.get(), 0), 1) << label;
    CEdTrimSurf* e = ad.FindEdSurf(surf.get());
    ASSERT_NE(AddCurve(ad, e, c.form, c.curve), nullptr) << label << ": no curve made";
    int made = 0;
    for (const CEdInterCurve* k = ad.curveHead; k; k = k->next) ++made;
    EXPECT_EQ(made, curves) << label << ": curves made";
    EXPECT_EQ(ad.Trim(0), 1) << label;
    CObList out;
    EXPECT_EQ(ad.CollectResults(&out), 1) << label;
    ad.ReleaseKernelData();
    std::vector<CGeTrimSurf*> pieces = trimadapt::Take(out);
    std::vector<std::vector<trimedit::Polygon>> loops;
    for (CGeTrimSurf* p : pieces) loops.push_back(trimadapt::LoopPolygons(*p));

    int asked = 0, wrong = 0, mixed = 0;
    std::vector<int> side(pieces.size(), 0);
    std::string first;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            const UV uv = {(i + 0.5) / kGrid, (j + 0.5) / kGrid};
            bool clear = trimedit::PolygonDistance(c.loop, uv) >= kMargin && PolylineDistance(c.curve, uv) >= kMargin;
            for (const auto& piece : loops)
                for (const auto& poly : piece) clear = clear && trimedit::PolygonDistance(poly, uv) >= kMargin;
            if (!clear) continue;
            ++asked;
            const bool inside = trimedit::CrossingInside(c.loop, uv);
            const int sg = uv[1] > CurveHeight(c.curve, uv[0]) ? 1 : -1;
            int holders = 0;
            for (size_t k = 0; k < loops.size(); ++k) {
                bool in = false;
                for (const auto& poly : loops[k]) in ^= trimedit::CrossingInside(poly, uv);
                if (!in) continue;
                ++holders;
                if (side[k] == 0) side[k] = sg;
                mixed += side[k] != sg;
            }
            if (holders != (inside ? 1 : 0) && wrong++ == 0)
                first = "(" + std::to_string(uv[0]) + ", " + std::to_string(uv[1]) + ") in " + std::to_string(holders);
        }
    EXPECT_GT(asked, kGrid * kGrid / 2) << label << ": too few nodes clear of the cuts to judge";
    EXPECT_EQ(wrong, 0) << label << ": nodes not in exactly the pieces the region gives them, first " << first;
    EXPECT_EQ(mixed, 0) << label << ": a piece holds nodes on both sides of the curve (" << pieces.size()
                        << " pieces)";
    double sum = 0.0;
    for (CGeTrimSurf* p : pieces) sum += trimadapt::TrimmedArea(*p, 200);
    EXPECT_NEAR(sum, whole, kCloseTol * CurveLength3d(c.surface.get(), c.curve)) << label << ": areas of the pieces";
    for (CGeTrimSurf* p : pieces) delete p;
}

// The smallest case: an arch of height 2 over a 10 × 10 square, trimmed by the
// fixture trapezoid, a five-point curve across it whose end segments are 1e-3
// long, both ends the row's gap from their sides (short of them, or past them
// when negative). The crossing search accepts a crossing up to 1e-8 of a
// segment beyond its end, 1e-5 in parameters on these end segments; beyond
// that only the near search sees the ends, and the sides' chords lie 2 away
// from their edges where the curve ends.
TEST_F(SrfTrimAdaptorNearBoundTest, CurvesEndingAtABentBoundSplitTheSurface)
{
    const double gaps[] = {1e-13, 1e-11, 1e-9, 1e-7, -1e-13, -1e-9};
    for (const Form form : {Form::UVCurve, Form::PointString, Form::Record})
        for (const double gap : gaps) {
            nearbound::Case c;
            c.form = form;
            c.surface = nearbound::Arch(10.0, 2.0, 0.0);
            c.loop = nearbound::kTrapezoid;
            c.gapStart = c.gapEnd = gap;
            c.curve = nearbound::Across(c.loop, 0.5, 0.5, gap, gap, 1e-3, {0.55});
            const std::string label = std::string(nearbound::FormName(form)) + ", ends " +
                                      nearbound::Num(std::fabs(gap)) + (gap > 0 ? " short of" : " past") + " the sides";
            CheckSplit(c, label);
        }
}

// Curves that cross one side of the fixture trapezoid clearly at one end and end
// the row's gap short of (or past) the opposite side at the other, on a flat and
// on an arched surface: the crossing search finds the crossing, only the near
// search sees the other end. With a line bound per side the two ends meet
// different bounds; with the loop as one polyline bound the crossed bound is the
// one the other end stops at.
TEST_F(SrfTrimAdaptorNearBoundTest, CurvesCrossingOneBoundAndEndingAtABoundSplitTheSurface)
{
    const double gaps[] = {1e-13, 1e-11, 1e-9, 1e-7, -1e-13, -1e-9};
    for (const double arch : {0.0, 2.0})
        for (const bool oneBound : {false, true})
            for (const bool atStart : {true, false})
                for (const Form form : {Form::UVCurve, Form::PointString, Form::Record})
                    for (const double gap : gaps) {
                        nearbound::Case c;
                        c.form = form;
                        c.surface = nearbound::Arch(10.0, arch, 0.0);
                        c.loop = nearbound::kTrapezoid;
                        c.oneBound = oneBound;
                        c.gapStart = c.gapEnd = gap;
                        c.curve = nearbound::Across(c.loop, 0.5, 0.5, gap, gap, 1e-3, {0.55});
                        nearbound::CrossAtEnd(c, atStart);
                        const std::string label =
                            std::string(nearbound::FormName(form)) + (arch > 0 ? ", arched" : ", flat") + ", " +
                            nearbound::BoundsName(oneBound) + ", crosses at its " + (atStart ? "start" : "end") +
                            ", other end " + nearbound::Num(std::fabs(gap)) + (gap > 0 ? " short of" : " past") +
                            " its side";
                        CheckSplit(c, label);
                    }
}

// Curves that cross the left side clearly and leave the fixture trapezoid through
// its bottom right corner, a rounding beside it on either side, or a thousandth
// away: the end segment runs from inside out past the corner, so the curve
// crosses one of the two sides at the corner and passes a rounding from the
// other. The crossing and a near point of the other side, if one is made, lie
// within the near distance of each other; the surface must still be split in
// two along the curve. The curve's end lies outside the trimmed region's
// parameter box, which a point string must not drop.
TEST_F(SrfTrimAdaptorNearBoundTest, CurvesLeavingThroughACornerSplitTheSurface)
{
    const std::vector<UV>& t = nearbound::kTrapezoid;
    const UV corner = t[1];
    // Unit directions from the corner along the right side (up) and the bottom (left).
    const double rl = std::hypot(t[2][0] - corner[0], t[2][1] - corner[1]);
    const UV up = {(t[2][0] - corner[0]) / rl, (t[2][1] - corner[1]) / rl}, left = {-1.0, 0.0};
    const double offsets[] = {0.0, 1e-13, 1e-11, 1e-9, 1e-7, 1e-3};
    for (const double arch : {0.0, 2.0})
        for (const bool oneBound : {false, true})
            for (const Form form : {Form::UVCurve, Form::PointString, Form::Record})
                for (const bool alongRight : {true, false})
                    for (const double off : offsets) {
                        if (off == 0.0 && !alongRight) continue;
                        const UV dir = alongRight ? up : left;
                        const UV exit = {corner[0] + off * dir[0], corner[1] + off * dir[1]};
                        // Inside at (0.7, 0.25); out past the exit by 0.05 along the same line.
                        const UV in = {0.7, 0.25};
                        const double len = std::hypot(exit[0] - in[0], exit[1] - in[1]);
                        const UV out = {exit[0] + 0.05 * (exit[0] - in[0]) / len,
                                        exit[1] + 0.05 * (exit[1] - in[1]) / len};
                        nearbound::Case c;
                        c.form = form;
                        c.surface = nearbound::Arch(10.0, arch, 0.0);
                        c.loop = t;
                        c.oneBound = oneBound;
                        const UV start = {nearbound::SideAt(t[0], t[3], 0.5) - nearbound::kCrossingEnd, 0.5};
                        c.curve = {start, {0.3, 0.5}, {0.5, 0.45}, in, out};
                        const std::string label =
                            std::string(nearbound::FormName(form)) + (arch > 0 ? ", arched" : ", flat") + ", " +
                            nearbound::BoundsName(oneBound) + ", leaves " + nearbound::Num(off) + " from the corner " +
                            (alongRight ? "up the right side" : "along the bottom");
                        CheckSplit(c, label);
                    }
}

// 3D point strings whose points lie on the surface but outside the trimmed
// region's parameter box (the trapezoid's box, u 0.1..0.9, v 0.05..0.95): the cut
// must run to where the string leaves the box, and an excursion out of the box and
// back must not be joined by a chord across the region. Each string is a graph
// over u; the excursion row leaves through the top and comes back, parting the
// top of the region in two.
TEST_F(SrfTrimAdaptorNearBoundTest, PointStringsLeavingTheRegionsBoxCutWhereTheyLeave)
{
    const struct {
        const char* row;
        std::vector<UV> curve;
        int curves;  // one for each run inside the box
    } rows[] = {
        {"one segment from outside the box to outside it", {{0.02, 0.5}, {0.98, 0.55}}, 1},
        {"ends outside the box on both sides", {{0.02, 0.5}, {0.3, 0.52}, {0.6, 0.45}, {0.98, 0.5}}, 1},
        {"out through the top and back", {{0.02, 0.5}, {0.3, 0.5}, {0.5, 0.99}, {0.7, 0.5}, {0.98, 0.5}}, 2},
    };
    for (const double arch : {0.0, 2.0})
        for (const auto& r : rows) {
            nearbound::Case c;
            c.form = Form::PointString;
            c.surface = nearbound::Arch(10.0, arch, 0.0);
            c.loop = nearbound::kTrapezoid;
            c.curve = r.curve;
            CheckSplit(c, std::string(r.row) + (arch > 0 ? ", arched" : ", flat"), r.curves);
        }
}

template <class MakeCase>
void CheckGenerated(unsigned first, unsigned last, MakeCase make)
{
    for (unsigned seed = first; seed <= last; ++seed) {
        ESSI_ResetKernelState();
        const nearbound::Case c = make(seed);
        CheckSplit(c, c.row);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "first failing row: " << c.row;
            return;
        }
    }
}

TEST_F(SrfTrimAdaptorNearBoundTest, GeneratedCurvesEndingAtBentBoundsSplitTheSurface)
{
    CheckGenerated(1, 60, nearbound::CurveCase);
}

TEST_F(SrfTrimAdaptorNearBoundLong, GeneratedCurvesEndingAtBentBoundsSplitTheSurface)
{
    CheckGenerated(61, 1000, nearbound::CurveCase);
}

TEST_F(SrfTrimAdaptorNearBoundTest, GeneratedCurvesCrossingABoundAndEndingAtABoundSplitTheSurface)
{
    CheckGenerated(1, 40, nearbound::CrossingCase);
}

TEST_F(SrfTrimAdaptorNearBoundLong, GeneratedCurvesCrossingABoundAndEndingAtABoundSplitTheSurface)
{
    CheckGenerated(41, 600, nearbound::CrossingCase);
}

}  // namespace
