// Trimming bounds: points, ends, adaptive samples, model-space curves derived from
// the parameter curve, and transforms of the 3D curve.
#include "framework/numerak/Bsrf.h"
#include "framework/numerak/NurbsEditor.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes3d/GeArc3d.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "geometry/shapes3d/GeTrimBndDetail.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "geometry/shapes3d/GeTrimLoop.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "testing/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

double Dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double SegDist(const double* p, const double* a, const double* b)
{
    double ab[3], ap[3];
    for (int e = 0; e < 3; ++e) {
        ab[e] = b[e] - a[e];
        ap[e] = p[e] - a[e];
    }
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = len2 > 0.0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    double q[3];
    for (int e = 0; e < 3; ++e) q[e] = a[e] + t * ab[e];
    return Dist(p, q);
}

// Distance of p from the polyline of the display string.
double PolyDist(const double* p, const CStrP3D& s)
{
    double best = 1e300;
    for (int i = 1; i < s.m_nCount; ++i) best = std::fmin(best, SegDist(p, s.m_pPoints[i - 1], s.m_pPoints[i]));
    return best;
}

CGePolyline* Poly(const std::vector<std::array<double, 2>>& pts)
{
    auto* p = new CGePolyline;
    p->Create(static_cast<int>(pts.size()), reinterpret_cast<const double(*)[2]>(pts.data()));
    return p;
}

class GeTrimBndTest : public ::testing::Test {
protected:
    // A sphere patch of radius 2 with its pole at v = 1, over the unit square.
    CGeTrimSurf surf{surffix::Hemisphere(2.0).release(), BOX2<double>(0, 0, 1, 1)};
};

TEST_F(GeTrimBndTest, PointsAndEnds)
{
    CGeTrimBnd poly(Poly({{0.1, 0.1}, {0.5, 0.3}, {0.9, 0.1}}), nullptr, nullptr);
    struct Row {
        const char* label;
        double t, u, v;
    };
    for (const Row& row : {Row{"start", 0.0, 0.1, 0.1}, Row{"middle vertex", 0.5, 0.5, 0.3},
                           Row{"quarter", 0.25, 0.3, 0.2}, Row{"end", 1.0, 0.9, 0.1}}) {
        double out[5];
        ASSERT_EQ(poly.GetPoint(row.t, &surf, out), 1) << row.label;
        EXPECT_NEAR(out[3], row.u, 1e-12) << row.label;
        EXPECT_NEAR(out[4], row.v, 1e-12) << row.label;
        double want[3];
        surf.GetPoint(row.u, row.v, want);
        EXPECT_LT(Dist(out, want), 1e-12) << row.label;
    }
    double out[5];
    EXPECT_EQ(poly.GetPoint(0.5, nullptr, out), 0);
    CGeTrimBnd bare;
    EXPECT_EQ(bare.GetPoint(0.5, &surf, out), 0);

    // A line parameter curve is read through its own parameter.
    const double a[2] = {0.2, 0.4}, b[2] = {0.6, 0.8};
    CGeTrimBnd line(new CGeLine(a, b), nullptr, nullptr);
    ASSERT_EQ(line.GetPoint(0.75, &surf, out), 1);
    EXPECT_NEAR(out[3], 0.5, 1e-12);
    EXPECT_NEAR(out[4], 0.7, 1e-12);

    // Ends: uv preset to (-1, -1) at the start only.
    double p0[3] = {1, 2, 3}, p1[3] = {4, 5, 6};
    CGeTrimBnd only3d(nullptr, new CGeLine3d(p0, p1), nullptr);
    double xyz[3], uv[2] = {9, 9};
    ASSERT_EQ(only3d.GetStartPoint(xyz, uv), 1);
    EXPECT_EQ(uv[0], -1.0);
    EXPECT_EQ(uv[1], -1.0);
    EXPECT_LT(Dist(xyz, p0), 1e-12);
    uv[0] = uv[1] = 9;
    ASSERT_EQ(only3d.GetEndPoint(xyz, uv), 1);
    EXPECT_EQ(uv[0], 9.0);
    EXPECT_LT(Dist(xyz, p1), 1e-12);
    EXPECT_EQ(bare.GetStartPoint(xyz, uv), 0);
    EXPECT_EQ(bare.GetEndPoint(xyz, uv), 0);
    ASSERT_EQ(line.GetEndPoint(xyz, uv), 1);
    EXPECT_EQ(uv[0], 0.6);
    EXPECT_EQ(uv[1], 0.8);
}

// The iso shortcut is the surface's iso line cut to the range and run from v0 to v1.
TEST_F(GeTrimBndTest, IsoShortcutFollowsTheIsoLine)
{
    struct Row {
        const char* label;
        double u0, v0, u1, v1;
    };
    const Row rows[] = {{"constant u rising", 0.3, 0.25, 0.3, 0.8},
                        {"constant u falling", 0.3, 0.8, 0.3, 0.25},
                        {"constant v rising", 0.1, 0.6, 0.7, 0.6},
                        {"constant v falling", 0.9, 0.45, 0.05, 0.45},
                        {"up to the pole", 0.6, 0.1, 0.6, 1.0}};
    for (const Row& row : rows) {
        const double a[2] = {row.u0, row.v0}, b[2] = {row.u1, row.v1};
        CGeTrimBnd bnd(new CGeLine(a, b), nullptr, nullptr);
        bnd.UpdateEucCrv(surf.m_pSurface, 0.01);
        ASSERT_TRUE(bnd.m_pEucCrv) << row.label;
        ASSERT_EQ(bnd.m_pEucCrv->GetType(), 0x4000) << row.label;
        const BCRV* c = static_cast<CGeNrbCrv3d*>(bnd.m_pEucCrv)->GetCurve();
        for (int k = 0; k <= 100; ++k) {
            const double s = k / 100.0;
            double got[3], want[3];
            BCRV_EvPos(c, c->U[c->k - 1] + s * (c->U[c->n] - c->U[c->k - 1]), got);
            surf.GetPoint(row.u0 + s * (row.u1 - row.u0), row.v0 + s * (row.v1 - row.v0), want);
            ASSERT_LT(Dist(got, want), 1e-9) << row.label << " at " << s;
        }
    }
}

// The general path: points on the surface, chords within tol of the surface image
// of the parameter curve, a densifying step of 0.1 before refinement.
TEST_F(GeTrimBndTest, GeneralPathStaysOnTheSurface)
{
    struct Row {
        const char* label;
        std::vector<std::array<double, 2>> pts;
        double tol;
    };
    const std::vector<Row> rows = {{"zigzag", {{0.05, 0.1}, {0.5, 0.9}, {0.95, 0.2}, {0.3, 0.3}}, 0.01},
                                   {"slanted line", {{0.0, 0.0}, {1.0, 1.0}}, 0.001},
                                   {"around the pole", {{0.0, 0.95}, {0.5, 0.95}, {1.0, 0.95}}, 0.002}};
    for (const Row& row : rows) {
        CGeTrimBnd bnd(Poly(row.pts), nullptr, nullptr);
        bnd.UpdateEucCrv(surf.m_pSurface, row.tol);
        ASSERT_TRUE(bnd.m_pEucCrv) << row.label;
        ASSERT_EQ(bnd.m_pEucCrv->GetType(), 0x2000) << row.label;
        const CStrP3D& s = bnd.m_pEucCrv->m_strDisp;
        ASSERT_GE(s.m_nCount, 2) << row.label;
        for (int i = 0; i < s.m_nCount; ++i) {
            const double* q = s.m_pPoints[i];
            EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), 2.0, 1e-9) << row.label;
        }
        // Dense samples of the parameter polyline's image lie within tol of the 3D polyline.
        double worst = 0.0;
        for (size_t i = 1; i < row.pts.size(); ++i)
            for (int k = 0; k <= 400; ++k) {
                const double f = k / 400.0;
                double p[3];
                surf.GetPoint(row.pts[i - 1][0] + f * (row.pts[i][0] - row.pts[i - 1][0]),
                              row.pts[i - 1][1] + f * (row.pts[i][1] - row.pts[i - 1][1]), p);
                worst = std::fmax(worst, PolyDist(p, s));
            }
        EXPECT_LE(worst, row.tol * 1.05) << row.label;
        // At least the densified samples: ceil(d / 0.1) pieces per parameter edge.
        int atLeast = 1;
        for (size_t i = 1; i < row.pts.size(); ++i)
            atLeast += static_cast<int>(std::ceil(
                std::hypot(row.pts[i][0] - row.pts[i - 1][0], row.pts[i][1] - row.pts[i - 1][1]) / 0.1));
        EXPECT_GE(s.m_nCount, atLeast) << row.label;
    }
}

TEST_F(GeTrimBndTest, UpdateEucCrvEdgeCases)
{
    // A parameter curve of one display point leaves no 3D curve; the old one is gone.
    double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    const double a[2] = {0.2, 0.2};
    auto* single = new CGePolyline(1);
    single->SetPoint(0, a);
    CGeTrimBnd dot(single, new CGeLine3d(p0, p1), nullptr);
    dot.UpdateEucCrv(surf.m_pSurface, 0.01);
    EXPECT_EQ(dot.m_pEucCrv, nullptr);
    CGeTrimBnd bare(nullptr, new CGeLine3d(p0, p1), nullptr);
    bare.UpdateEucCrv(surf.m_pSurface, 0.01);
    EXPECT_EQ(bare.m_pEucCrv, nullptr);

    // A tolerance below what doubles resolve ends: the refinement stops at rounding
    // noise instead of running on (and out of memory).
    CGeTrimBnd tiny(Poly({{0.1, 0.2}, {0.3, 0.4}}), nullptr, nullptr);
    tiny.UpdateEucCrv(surf.m_pSurface, 1e-300);
    ASSERT_TRUE(tiny.m_pEucCrv);
    EXPECT_EQ(tiny.m_pEucCrv->GetType(), 0x2000);
    EXPECT_LT(tiny.m_pEucCrv->m_strDisp.m_nCount, 10'000'000);

    // GetNurbEucCrv: a line stays, a polyline becomes a NURBS curve near it.
    CGeTrimBnd line(nullptr, new CGeLine3d(p0, p1), nullptr);
    CGeCurve3d* before = line.m_pEucCrv;
    EXPECT_EQ(line.GetNurbEucCrv(), before);
    CGeTrimBnd poly(Poly({{0.1, 0.1}, {0.6, 0.4}, {0.9, 0.7}}), nullptr, nullptr);
    poly.UpdateEucCrv(surf.m_pSurface, 0.01);
    ASSERT_TRUE(poly.m_pEucCrv);
    CStrP3D pts;
    poly.m_pEucCrv->m_strDisp.CopyTo(pts);
    CGeCurve3d* nurbs = poly.GetNurbEucCrv();
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->GetType(), 0x4000);
    EXPECT_EQ(poly.m_pEucCrv, nurbs);
    const BCRV* c = static_cast<CGeNrbCrv3d*>(nurbs)->GetCurve();
    for (int i = 0; i < pts.m_nCount; ++i) {
        double best = 1e300;
        for (int k = 0; k <= 2000; ++k) {
            double q[3];
            BCRV_EvPos(c, c->U[c->k - 1] + k / 2000.0 * (c->U[c->n] - c->U[c->k - 1]), q);
            best = std::fmin(best, Dist(q, pts.m_pPoints[i]));
        }
        EXPECT_LE(best, 0.1 + 1e-3) << "point " << i;
    }
    CGeTrimBnd empty;
    EXPECT_EQ(empty.GetNurbEucCrv(), nullptr);
}

TEST_F(GeTrimBndTest, DiscreteBoundSamples)
{
    CGeTrimBnd bnd(Poly({{0.05, 0.1}, {0.5, 0.9}, {0.95, 0.2}}), nullptr, nullptr);
    struct Row {
        const char* label;
        double tol;
        int maxCount;
    };
    for (const Row& row : {Row{"loose", 0.1, 5000}, Row{"fine", 0.001, 5000}, Row{"capped", 0.0001, 7},
                           Row{"two", 0.0001, 2}}) {
        // A guard row after maxCount must stay untouched.
        std::vector<std::array<double, 5>> buf(static_cast<size_t>(row.maxCount) + 1, {7, 7, 7, 7, 7});
        int count = -1;
        const int n = bnd.DiscreteBound(&surf, row.tol, reinterpret_cast<double(*)[5]>(buf.data()), count,
                                        row.maxCount);
        ASSERT_EQ(n, count) << row.label;
        ASSERT_GE(count, 2) << row.label;
        ASSERT_LE(count, row.maxCount) << row.label;
        EXPECT_EQ(buf[row.maxCount][0], 7.0) << row.label << ": wrote past maxCount";
        EXPECT_NEAR(buf[0][3], 0.05, 1e-12) << row.label;
        EXPECT_NEAR(buf[count - 1][3], 0.95, 1e-12) << row.label;
        EXPECT_NEAR(buf[count - 1][4], 0.2, 1e-12) << row.label;
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(std::sqrt(buf[i][0] * buf[i][0] + buf[i][1] * buf[i][1] + buf[i][2] * buf[i][2]), 2.0, 1e-9)
                << row.label;
        if (row.maxCount == 5000) {
            // Chords within tol of the bound, checked on its dense image.
            CStrP3D s;
            s.Create(count, false, false);
            for (int i = 0; i < count; ++i)
                for (int e = 0; e < 3; ++e) s.m_pPoints[i][e] = buf[i][e];
            double worst = 0.0;
            for (int k = 0; k <= 1000; ++k) {
                double q[5];
                bnd.GetPoint(k / 1000.0, &surf, q);
                worst = std::fmax(worst, PolyDist(q, s));
            }
            // The routine tests its chords at the quarter points only, so between
            // them a chord may stray a little beyond tol.
            EXPECT_LE(worst, row.tol * 1.25) << row.label;
        }
    }
    int count = 42;
    double buf[4][5];
    CGeTrimBnd bare;
    EXPECT_EQ(bare.DiscreteBound(&surf, 0.1, buf, count, 4), 0);
    EXPECT_EQ(count, 42);
}

TEST_F(GeTrimBndTest, TransformsMoveOnlyTheModelCurve)
{
    double c[3] = {1, 0, 0};
    auto* arc = new CGeArc3d;
    ASSERT_EQ(arc->CreateCricleXY(c, 1.0), 1);
    const double a[2] = {0.1, 0.1}, b[2] = {0.9, 0.1};
    CGeTrimBnd bnd(new CGeLine(a, b), arc, nullptr);
    // A non-uniform scale turns the arc into a NURBS curve, which the bound adopts.
    double centre[3] = {0, 0, 0}, f[3] = {2, 1, 1};
    EXPECT_EQ(bnd.Scale3D(centre, f), &bnd);
    ASSERT_TRUE(bnd.m_pEucCrv);
    EXPECT_EQ(bnd.m_pEucCrv->GetType(), 0x4000) << "the replacing curve was not adopted";
    BOX3<double> box;
    bnd.GetBox(&box);
    EXPECT_NEAR(box.xmin, 0.0, 1e-6);
    EXPECT_NEAR(box.xmax, 4.0, 1e-6);
    // The parameter curve stays.
    double s[2];
    bnd.m_pUVCrv->GetStartPoint(s);
    EXPECT_EQ(s[0], 0.1);
    double v[3] = {0, 0, 5};
    bnd.Translate3D(v);
    bnd.GetBox(&box);
    EXPECT_NEAR(box.zmin, 5.0, 1e-9);

    CGeTrimBnd bare;
    bare.m_box = box;
    bare.Translate3D(v);
    bare.CalcBox();
    EXPECT_EQ(bare.m_box.zmin, box.zmin) << "a bound without 3D curve keeps its box";

    // Copies hold copies of both curves and the same loop.
    CGeTrimLoop loop;
    bnd.m_pLoop = &loop;
    std::unique_ptr<CGeTrimBnd> copy(static_cast<CGeTrimBnd*>(bnd.Copy()));
    EXPECT_EQ(copy->m_pLoop, &loop);
    ASSERT_TRUE(copy->m_pUVCrv && copy->m_pEucCrv);
    EXPECT_NE(copy->m_pUVCrv, bnd.m_pUVCrv);
    EXPECT_NE(copy->m_pEucCrv, bnd.m_pEucCrv);
}

// Surfaces for the chord shortcut: polynomial ones of several knot layouts, and
// ones the bend bound must refuse (weights that differ, a crease).
struct BendCase {
    const char* label;
    surffix::SurfPtr surf;
    bool bounded;  // the bound applies
};

std::vector<BendCase> BendCases()
{
    std::vector<BendCase> cases;
    cases.push_back({"wavy bicubic", surffix::Wavy(8, false), true});
    cases.push_back(
        {"on a shifted, stretched domain", surffix::Reknotted(*surffix::Wavy(8, false), 2, 2.5, -3, 7), true});
    surffix::SurfPtr uneven = surffix::Wavy(8, false);
    const double inner[4] = {0.1, 0.1, 0.55, 0.8};  // a double knot: still C1
    for (int k = 0; k < 4; ++k) uneven->U[4 + k] = uneven->V[4 + k] = inner[k];
    cases.push_back({"uneven knots, a double one", std::move(uneven), true});
    surffix::SurfPtr heavy = surffix::Wavy(8, false);
    for (int i = 0; i < heavy->nu; ++i)
        for (int j = 0; j < heavy->nv; ++j)
            for (int e = 0; e < 4; ++e) heavy->P[i][j][e] *= 2.0;
    cases.push_back({"all weights 2", std::move(heavy), true});
    cases.push_back({"bilinear plane", surffix::Plane(10, 10), true});
    cases.push_back({"rational", surffix::Wavy(8, true), false});
    surffix::SurfPtr crease = surffix::Wavy(8, false);
    const double triple[4] = {0.3, 0.3, 0.3, 0.7};  // a triple knot: a crease along u = 0.3
    for (int k = 0; k < 4; ++k) crease->U[4 + k] = triple[k];
    cases.push_back({"triple knot", std::move(crease), false});
    surffix::SurfPtr folded(BSRF_Create(2, 3, 2, 2));  // linear, bent along its inner knot
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            double* P = folded->P[i][j];
            P[0] = 5.0 * i, P[1] = 4.0 * j, P[2] = i == 1 ? 3.0 : 0.0, P[3] = 1.0;
        }
    cases.push_back({"folded bilinear", std::move(folded), false});
    return cases;
}

// Maps (a, b) in [0, 1]² onto the surface's domain.
std::array<double, 2> InDomain(const _nurbs_surface* s, double a, double b)
{
    const double u0 = s->U[s->ku - 1], u1 = s->U[s->nu], v0 = s->V[s->kv - 1], v1 = s->V[s->nv];
    return {u0 + a * (u1 - u0), v0 + b * (v1 - v0)};
}

// Whenever the bound says a parameter segment's image stays within half a limit
// of its chord, densely sampled points of it do, measured from the points that
// divide the chord in the same ratio (which are never nearer than the chord).
TEST(GeTrimBndChords, BendBoundHoldsOnDenseSamples)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at(0.0, 1.0), len(-12.0, -1.0);
    for (const BendCase& c : BendCases()) {
        const trimbnd::ChordBound bound(c.surf.get());
        EXPECT_EQ(bound.valid, c.bounded) << c.label;
        int within = 0;
        for (int k = 0; k < 300; ++k) {
            const double a0 = at(rng), b0 = at(rng), step = std::exp2(len(rng)), angle = 6.283185307179586 * at(rng);
            const double a1 = std::fmin(1.0, std::fmax(0.0, a0 + step * std::cos(angle)));
            const double b1 = std::fmin(1.0, std::fmax(0.0, b0 + step * std::sin(angle)));
            const auto p = InDomain(c.surf.get(), a0, b0), q = InDomain(c.surf.get(), a1, b1);
            double P[3], Q[3];
            ASSERT_EQ(BSRF_EvPos(c.surf.get(), p[0], p[1], P), 1);
            ASSERT_EQ(BSRF_EvPos(c.surf.get(), q[0], q[1], Q), 1);
            double worst = 0.0;
            for (int i = 1; i < 64; ++i) {
                const double t = i / 64.0;
                double X[3], L[3];
                ASSERT_EQ(BSRF_EvPos(c.surf.get(), p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), X), 1);
                for (int e = 0; e < 3; ++e) L[e] = P[e] + t * (Q[e] - P[e]);
                worst = std::fmax(worst, Dist(X, L));
            }
            // The least limit of a ladder the bound accepts.
            for (double limit = 1e-9; limit < 1e3; limit *= 1.25)
                if (bound.Within(p[0], p[1], q[0], q[1], limit)) {
                    EXPECT_LE(worst, 0.5 * limit) << c.label << " segment " << k;
                    ++within;
                    break;
                }
        }
        if (c.bounded) EXPECT_GT(within, 250) << c.label;
        else EXPECT_EQ(within, 0) << c.label;
    }
    // Ends outside the domain (the evaluator clamps there) are never within.
    const trimbnd::ChordBound wavy(surffix::Wavy(8, false).get());
    EXPECT_FALSE(wavy.Within(-0.01, 0.5, 0.01, 0.5, 1e3));
    EXPECT_FALSE(wavy.Within(0.5, 0.5, 0.5, 1.0 + 1e-12, 1e3));
    EXPECT_TRUE(wavy.Within(0.5, 0.5, 0.5, 1.0, 1e3));
}

// The refinement with the shortcut gives the points of the plain refinement, bit
// for bit: dense trace-like polylines, coarse ones that refine a lot, and ones
// running out of the domain, at a loose and a fine tolerance.
TEST(GeTrimBndChords, ShortcutMatchesThePlainRefinement)
{
    struct Path {
        const char* label;
        std::vector<std::array<double, 2>> unit;  // in [0, 1]², mapped onto the domain
    };
    std::vector<Path> paths;
    Path trace{"dense trace", {}};
    for (int i = 0; i <= 3000; ++i) {
        const double s = i / 3000.0;
        trace.unit.push_back({0.05 + 0.9 * s, 0.5 + 0.3 * std::sin(6.0 * s)});
    }
    paths.push_back(std::move(trace));
    paths.push_back({"coarse zigzag", {{0.05, 0.1}, {0.5, 0.9}, {0.95, 0.2}, {0.3, 0.3}, {0.31, 0.9}}});
    paths.push_back({"out of the domain", {{-0.2, 0.5}, {0.4, 0.45}, {0.6, 1.3}, {1.2, 1.1}, {0.7, -0.1}}});
    // Repeated points and gaps about the refinement's smallest gap.
    paths.push_back({"stutter", {{0.2, 0.2}, {0.2, 0.2}, {0.2 + 1e-10, 0.2}, {0.2 + 1e-10, 0.2 + 2e-9}, {0.6, 0.7},
                                 {0.6 + 7e-10, 0.7 + 7e-10}, {0.9, 0.1}}});
    int points = 0;
    for (const BendCase& c : BendCases())
        for (const Path& path : paths) {
            std::vector<double> uv;
            for (const auto& a : path.unit) {
                const auto p = InDomain(c.surf.get(), a[0], a[1]);
                uv.insert(uv.end(), {p[0], p[1]});
            }
            const auto* pts = reinterpret_cast<const double(*)[2]>(uv.data());
            const int n = static_cast<int>(path.unit.size());
            for (double tol : {0.02, 0.0005}) {
                const std::vector<double> fast = trimbnd::ChordPolyline(c.surf.get(), pts, n, tol, true);
                const std::vector<double> plain = trimbnd::ChordPolyline(c.surf.get(), pts, n, tol, false);
                ASSERT_FALSE(plain.empty()) << c.label << ", " << path.label;
                EXPECT_EQ(fast, plain) << c.label << ", " << path.label << ", tol " << tol;
                // Points handed in for every other vertex (as evaluating gives them)
                // stand for the evaluated ones.
                int asked = 0;
                const std::vector<double> known = trimbnd::ChordPolyline(
                    c.surf.get(), pts, n, tol, true, [&](int i, const double* q, double* xyz) {
                        EXPECT_EQ(q, pts[i]);
                        ++asked;
                        return i % 2 == 0 && BSRF_EvPos(c.surf.get(), q[0], q[1], xyz) != 0;
                    });
                EXPECT_EQ(known, plain) << c.label << ", " << path.label << ", tol " << tol;
                EXPECT_EQ(asked, n);
                points += static_cast<int>(plain.size() / 3);
            }
        }
    EXPECT_GT(points, 50000);
}

}  // namespace
