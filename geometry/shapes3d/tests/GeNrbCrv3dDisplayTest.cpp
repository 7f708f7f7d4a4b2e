// Display points of NURBS curves: every chord between two display points stays
// within the chord tolerance of the curve (the display tolerance, no finer
// than gecon::kMinRelDiscTol of the curve's extent), and the curves of one
// document take their points from its budget.
#include "framework/looker/QVGlobal.h"
#include "framework/numerak/Bcrv.h"
#include "framework/numerak/Point3D.h"
#include "geometry/shapes2d/DisplayBudget.h"
#include "geometry/shapes2d/GeometryConst.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "testing/ZigzagNurbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Samples between two display points checked against their chord.
constexpr int kChordSamples = 16;

double SegmentDistance(const double* p, const double* a, const double* b)
{
    double ab[3], ap[3];
    for (int j = 0; j < 3; ++j) ab[j] = b[j] - a[j], ap[j] = p[j] - a[j];
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = len2 > 0.0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double d2 = 0.0;
    for (int j = 0; j < 3; ++j) d2 += (ap[j] - t * ab[j]) * (ap[j] - t * ab[j]);
    return std::sqrt(d2);
}

// Larger side of the box of the control points.
double ControlExtent(const BCRV& c)
{
    double lo[3], hi[3];
    for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < 3; ++j) {
            const double v = c.P[i][j] / c.P[i][3];
            lo[j] = i == 0 ? v : std::min(lo[j], v);
            hi[j] = i == 0 ? v : std::max(hi[j], v);
        }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// The largest distance of the curve, sampled densely between each pair of
// display points, from their chord.
double WorstChordDistance(const CGeNrbCrv3d& curve)
{
    const CStrP3D& s = curve.m_strDisp;
    double worst = 0.0;
    for (int i = 0; i + 1 < s.m_nCount; ++i)
        for (int k = 1; k < kChordSamples; ++k) {
            const double t = s.m_pParams[i] + (s.m_pParams[i + 1] - s.m_pParams[i]) * k / kChordSamples;
            double p[3];
            BCRV_EvPos(curve.GetCurve(), t, p);
            worst = std::max(worst, SegmentDistance(p, s.m_pPoints[i], s.m_pPoints[i + 1]));
        }
    return worst;
}

// The display string starts and ends at the curve's ends, its parameters rise,
// and every chord lies within the chord tolerance of the curve.
void ExpectDisplayWithinChordTolerance(const CGeNrbCrv3d& curve, double tol, const std::string& label)
{
    const CStrP3D& s = curve.m_strDisp;
    ASSERT_GE(s.m_nCount, 2) << label;
    const BCRV& c = *curve.GetCurve();
    EXPECT_EQ(s.m_pParams[0], c.U[c.k - 1]) << label;
    EXPECT_EQ(s.m_pParams[s.m_nCount - 1], c.U[c.n]) << label;
    for (int i = 0; i + 1 < s.m_nCount; ++i) ASSERT_LT(s.m_pParams[i], s.m_pParams[i + 1]) << label << " point " << i;
    const double chordTol = gecon::FloorDiscTol(tol, ControlExtent(c));
    // Rounding of the distance computation only.
    EXPECT_LE(WorstChordDistance(curve), chordTol * (1.0 + 1e-9)) << label << " chord tolerance " << chordTol;
}

// A curve of 250 control points zig-zagging 1 mm, 1 m and 1 km (the first
// two within the display tolerance's own reach, the last at the floor relative
// to its extent), and the 1 km curve scaled by 1000: at the floor the chord
// counts no longer grow with the size. A cubic span is a Bezier segment, held
// like one: at the floor it takes at most sqrt(3 / (2 kMinRelDiscTol)), about
// 1225, chords when its knot intervals are even, the second derivative being
// at most 6 x 2 extent / width^2.
TEST(GeNrbCrv3dDisplayTest, ZigzagCurvesKeepTheChordToleranceAtEveryScale)
{
    const double tol = gGetCrvShowDiscTol();
    struct Row {
        const char* label;
        double amplitude, step;
    };
    const Row rows[] = {
        {"1 mm", 1.0, 10.0},
        {"1 m", 1e3, 10.0},
        {"1 km", 1e6, 10.0},
        {"1000 km, steps of 10 m", 1e9, 1e4},
    };
    const double perSpan = std::sqrt(3.0 / (2.0 * gecon::kMinRelDiscTol));
    std::vector<int> counts;
    for (const Row& row : rows) {
        std::unique_ptr<CGeNrbCrv3d> curve(korvel_testing::NewZigzagNurbs(250, row.amplitude, 0.0, row.step));
        ASSERT_NE(curve->GetCurve(), nullptr) << row.label;
        ExpectDisplayWithinChordTolerance(*curve, tol, row.label);
        const int spans = curve->GetCurve()->n - curve->GetCurve()->k + 1;
        EXPECT_LE(curve->m_strDisp.m_nCount, 1 + spans * static_cast<int>(std::ceil(perSpan))) << row.label;
        counts.push_back(curve->m_strDisp.m_nCount);
    }
    EXPECT_EQ(counts[3], counts[2]) << "the same shape 1000 times larger, both at the floor";
}

// Random cubic and quadratic curves at scales from a micrometre to the
// coordinate range, some with corners (a knot of multiplicity k - 1) and
// repeated control points: every chord within the chord tolerance.
TEST(GeNrbCrv3dDisplayTest, RandomCurvesKeepTheChordTolerance)
{
    const unsigned seed = 20261213;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double scales[] = {1e-3, 1.0, 37.5, 1e4, 1e6, 4e8};
    for (int row = 0; row < 60; ++row) {
        const double scale = scales[row % std::size(scales)];
        const int n = 4 + static_cast<int>(random() % 30);
        std::vector<double> xyz(3 * n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < 3; ++j) xyz[3 * i + j] = scale * unit(random) + (j == 0 ? scale * i : 0.0);
            if (i > 0 && random() % 8 == 0)
                for (int j = 0; j < 3; ++j) xyz[3 * i + j] = xyz[3 * (i - 1) + j];  // a repeated point
        }
        CGeNrbCrv3d curve;
        const int degree = 2 + static_cast<int>(random() % 2);
        if (!curve.CreateCtrlPt(reinterpret_cast<double(*)[3]>(xyz.data()), n, degree, gGetCrvShowDiscTol())) continue;
        if (random() % 3 == 0) curve.AddNode(0.25 + 0.5 * (random() % 100) / 100.0);  // a corner of the knots
        const std::string label = "seed " + std::to_string(seed) + " row " + std::to_string(row) + " scale " +
                                  std::to_string(scale) + " n " + std::to_string(n);
        ExpectDisplayWithinChordTolerance(curve, gGetCrvShowDiscTol(), label);
    }
}

// Within a document's budget the curves together take no more than the budget
// and, past it, each its least (one chord a knot span); each keeps its ends
// and its parameters in order. Outside a budget a curve takes its full count.
TEST(GeNrbCrv3dDisplayTest, CurvesOfOneDocumentShareItsBudget)
{
    std::unique_ptr<CGeNrbCrv3d> alone(korvel_testing::NewZigzagNurbs(250, 1e6));
    const int full = alone->m_strDisp.m_nCount;
    const int spans = alone->GetCurve()->n - alone->GetCurve()->k + 1;
    ASSERT_GT(full, 4 * (spans + 1));

    struct Row {
        const char* label;
        std::int64_t budget;
    };
    const Row rows[] = {
        {"room for two and a half curves", full * 5 / 2},
        {"room for none", 0},
        {"room for forty", static_cast<std::int64_t>(full) * 40},
    };
    for (const Row& row : rows) {
        std::vector<std::unique_ptr<CGeNrbCrv3d>> curves;
        std::int64_t total = 0;
        {
            const gecon::DisplayBudgetScope budget(row.budget);
            for (int i = 0; i < 40; ++i) {
                curves.emplace_back(korvel_testing::NewZigzagNurbs(250, 1e6));
                total += curves.back()->m_strDisp.m_nCount;
            }
        }
        EXPECT_LE(total, std::max<std::int64_t>(row.budget, 0) + 40 * (spans + 1)) << row.label;
        for (const auto& curve : curves) {
            const CStrP3D& s = curve->m_strDisp;
            ASSERT_GE(s.m_nCount, spans + 1) << row.label;
            EXPECT_EQ(s.m_pParams[0], curve->GetCurve()->U[3]) << row.label;
            EXPECT_EQ(s.m_pParams[s.m_nCount - 1], curve->GetCurve()->U[curve->GetCurve()->n]) << row.label;
            for (int i = 0; i + 1 < s.m_nCount; ++i) ASSERT_LT(s.m_pParams[i], s.m_pParams[i + 1]) << row.label;
        }
        if (row.budget >= static_cast<std::int64_t>(full) * 40) {
            for (const auto& curve : curves) EXPECT_EQ(curve->m_strDisp.m_nCount, full) << row.label;
        }
    }
    std::unique_ptr<CGeNrbCrv3d> after(korvel_testing::NewZigzagNurbs(250, 1e6));
    EXPECT_EQ(after->m_strDisp.m_nCount, full) << "no budget once the scope has ended";
}

}  // namespace
