// The seed refinement's memo of evaluations and its refinement of pairs held
// on an edge of both clamp boxes.
#include "toolpath/surfkernel/SeedRefine.h"

#include "IntersectFixtures.h"
#include "KernelEntityFixtures.h"
#include "framework/numerak/Point3D.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using kernelfix::Dist;
using kernelfix::EntityPtr;
using namespace intersectfix;

constexpr double kPi = std::numbers::pi;
const double kYAxis[3] = {0, 1, 0};

struct SeedRefineTest : ::testing::Test {
    void SetUp() override { ESSI_ResetKernelState(); }
    void TearDown() override { ESSI_ResetKernelState(); }
};

// Every lookup gives bit for bit what a plain evaluation gives, whether the
// point was filed before or not, on either of two surfaces, and whether it
// counts as a point held on an edge or not.
TEST_F(SeedRefineTest, MemoGivesThePlainEvaluation)
{
    EntityPtr a(ESRF_NewNurbs(CentredCylinder(1, 3).release()));
    EntityPtr b(ESRF_NewNurbs(surffix::Wavy(12, true, 3).release()));
    double boxA[4], boxB[4];
    ASSERT_EQ(ESRF_GetUVBox(a.get(), boxA), 1);
    ASSERT_EQ(ESRF_GetUVBox(b.get(), boxB), 1);
    ssi::NormalMemo memo;
    ASSERT_TRUE(memo.Init());
    const struct {
        const char* name;
        const SURFACE* s;
        const double* box;
    } surfaces[] = {{"cylinder", a.get(), boxA}, {"wavy sheet", b.get(), boxB}};
    // Three rounds over the same grid: misses, then hits (unless two points
    // share a slot), then hits counted as edge lookups.
    for (int round = 0; round < 3; ++round)
        for (const auto& f : surfaces)
            for (int i = 0; i <= 6; ++i)
                for (int j = 0; j <= 6; ++j) {
                    const double uv[2] = {f.box[0] + (f.box[2] - f.box[0]) * i / 6,
                                          f.box[1] + (f.box[3] - f.box[1]) * j / 6};
                    double P[3], Su[3], Sv[3], N[3], p[3], su[3], sv[3], n[3];
                    ASSERT_EQ(ESSI_EvalUnitNormal(f.s, uv, P, Su, Sv, N), 1) << f.name;
                    ASSERT_TRUE(memo.Eval(f.s, uv, p, su, sv, n, round == 2)) << f.name;
                    EXPECT_EQ(std::memcmp(P, p, sizeof P), 0) << f.name << " round " << round;
                    EXPECT_EQ(std::memcmp(Su, su, sizeof Su), 0) << f.name << " round " << round;
                    EXPECT_EQ(std::memcmp(Sv, sv, sizeof Sv), 0) << f.name << " round " << round;
                    EXPECT_EQ(std::memcmp(N, n, sizeof N), 0) << f.name << " round " << round;
                }
    EXPECT_EQ(memo.edgeLookups, 2 * 49);
    EXPECT_GT(memo.edgeHits, 0);
    EXPECT_LE(memo.edgeHits, memo.edgeLookups);
}

// Edge lookups pay while a fair share of them finds the point; a search
// whose edge points never recur stops looking them up once the trial is
// over, and one whose points recur keeps on.
TEST_F(SeedRefineTest, EdgeLookupsPayWhileTheyFindTheirPoints)
{
    EntityPtr a(ESRF_NewNurbs(CentredCylinder(1, 3).release()));
    const struct {
        const char* name;
        int distinct; // distinct points among the lookups, in turn
        bool pays;
    } cases[] = {{"every point new", 1 << 20, false}, {"four points again and again", 4, true}};
    for (const auto& c : cases) {
        ssi::NormalMemo memo;
        ASSERT_TRUE(memo.Init());
        EXPECT_TRUE(memo.EdgesPay()) << c.name;
        for (long k = 0; k < 4 * ssi::NormalMemo::kEdgeTrial; ++k) {
            const double uv[2] = {static_cast<double>(k % c.distinct) / (1 << 20), 0.25};
            double P[3], Su[3], Sv[3], N[3];
            ASSERT_TRUE(memo.Eval(a.get(), uv, P, Su, Sv, N, true)) << c.name;
        }
        EXPECT_EQ(memo.EdgesPay(), c.pays) << c.name;
    }
}

// The apart test of a meeting pair answers alike whether the pair's patches
// are given (their corners then answer for pieces that meet) or not, for
// every meeting pair of three surface pairs. A patch whose corners are those
// of the other patch but for one coordinate that is not finite is not taken
// to meet it: a pair whose enclosures lie apart stays apart.
TEST_F(SeedRefineTest, CornersThatMeetAnswerAsTheEnclosuresDo)
{
    const double tol = 0.01 * ESSI_GetPointTol();
    double s[3];
    ESSI_GetSubdivTolerance(s);
    const double kNotFinite[] = {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL};
    for (NamedPair& c : PairsWithApartPieces()) {
        const SURFACE *a = c.a.get(), *b = c.b.get();
        double boxA[4], boxB[4];
        ASSERT_EQ(ESRF_GetUVBox(a, boxA), 1);
        ASSERT_EQ(ESRF_GetUVBox(b, boxB), 1);
        SSI_SUBDIV *sa = nullptr, *sb = nullptr;
        ASSERT_EQ(ESSI_Subdivide(a, boxA, s[0], s[1], s[2], &sa), 1) << c.name;
        ASSERT_EQ(ESSI_Subdivide(b, boxB, s[0], s[1], s[2], &sb), 1) << c.name;
        PatchPairs pairs;
        ASSERT_EQ(MeetingPatchPairs(sa, sb, 5 * s[0], &pairs), 1);
        ssi::NormalMemo withCorners, without;
        ASSERT_TRUE(withCorners.Init());
        ASSERT_TRUE(without.Init());
        int apart = 0, notFiniteTried = 0;
        for (const auto& [P, Q] : pairs) {
            const double clampA[4] = {P->c[0]->u, P->c[0]->v, P->c[3]->u, P->c[3]->v};
            const double clampB[4] = {Q->c[0]->u, Q->c[0]->v, Q->c[3]->u, Q->c[3]->v};
            const bool expected = ssi::PiecesApart(without, a, clampA, b, clampB, tol);
            EXPECT_EQ(ssi::PiecesApart(withCorners, a, clampA, b, clampB, tol, false, P, Q), expected) << c.name;
            apart += expected ? 1 : 0;
            if (!expected || notFiniteTried >= 4)
                continue;
            // Q's own corners stand for P's, one coordinate not finite.
            ++notFiniteTried;
            for (const double x : kNotFinite)
                for (int k = 0; k < 4; ++k)
                    for (int e = 0; e < 3; ++e) {
                        SSI_NODE nodes[4];
                        SSI_PATCH fake = *P;
                        for (int i = 0; i < 4; ++i) {
                            nodes[i] = *Q->c[i];
                            fake.c[i] = &nodes[i];
                        }
                        nodes[k].p[e] = x;
                        // A fresh memo: one that holds both enclosures tests them.
                        ssi::NormalMemo fresh;
                        ASSERT_TRUE(fresh.Init());
                        EXPECT_TRUE(ssi::PiecesApart(fresh, a, clampA, b, clampB, tol, true, &fake, Q))
                            << c.name << " corner " << k << " axis " << e << " " << x;
                    }
        }
        EXPECT_GT(apart, 0) << c.name;
        EXPECT_GT(notFiniteTried, 0) << c.name;
        ESSI_FreeSubdivision(sa);
        ESSI_FreeSubdivision(sb);
    }
}

// Two equal cylinders crossing at right angles, and the same with the second
// one moved along its axis: clamp boxes that each hold a common point X on
// one of their u edges, on the side where the curve through X runs into both
// of them, refined from their centres. The refinement converges inside both
// boxes to a point that both surfaces reach within the refinement tolerance
// at the parameters it returns.
TEST_F(SeedRefineTest, RefinementHeldOnAnEdgeOfEachBoxReachesBothSurfaces)
{
    const double tol = 0.01 * ESSI_GetPointTol();
    EntityPtr a(ESRF_NewNurbs(CentredCylinder(1, 3).release()));
    const struct {
        const char* name;
        double shift;    // of the second cylinder along its axis
        double start[4]; // (u, v) on each surface the common point is refined from
    } cases[] = {
        {"equal cylinders, near the touching point", 0.0, {0.7, 0.52, 0.7, 0.48}},
        {"equal cylinders, away from it", 0.0, {0.6, 0.63, 0.6, 0.37}},
        {"second one moved along its axis", 0.4, {0.62, 0.6, 0.6, 0.4}},
    };
    for (const auto& c : cases) {
        EntityPtr b(Placed(CentredCylinder(1, 3), Turn(kYAxis, kPi / 2, c.shift, 0, 0)));
        // The common point X, refined without clamp boxes, and the curve's
        // direction in both parameter planes there.
        double uvA[2] = {c.start[0], c.start[1]}, uvB[2] = {c.start[2], c.start[3]}, X[3];
        ASSERT_EQ(ESSI_RefineSeed(a.get(), nullptr, uvB, tol, ESSI_GetAngleTol(), b.get(), nullptr, uvA, X), 1)
            << c.name;
        double P[3], SuA[3], SvA[3], NA[3], SuB[3], SvB[3], NB[3], T[3], duvA[2], duvB[2];
        ASSERT_EQ(ESSI_EvalUnitNormal(a.get(), uvA, P, SuA, SvA, NA), 1);
        ASSERT_EQ(ESSI_EvalUnitNormal(b.get(), uvB, P, SuB, SvB, NB), 1);
        V3D_Cross(NA, NB, T);
        EQ_Decompose2(SvA, SuA, T, &duvA[0], &duvA[1]);
        EQ_Decompose2(SvB, SuB, T, &duvB[0], &duvB[1]);
        ASSERT_NE(duvA[0], 0.0) << c.name;
        ASSERT_NE(duvB[0], 0.0) << c.name;
        for (double w : {1.0 / 64, 1.0 / 256}) {
            // X on the lower u edge where the curve runs towards larger u.
            const double loA = duvA[0] > 0 ? uvA[0] : uvA[0] - 2 * w;
            const double loB = duvB[0] > 0 ? uvB[0] : uvB[0] - 2 * w;
            const double clampA[4] = {loA, uvA[1] - w, loA + 2 * w, uvA[1] + w};
            const double clampB[4] = {loB, uvB[1] - w, loB + 2 * w, uvB[1] + w};
            double a0[2] = {loA + w, uvA[1]}, b0[2] = {loB + w, uvB[1]}, point[3];
            ASSERT_EQ(ESSI_RefineSeed(a.get(), clampB, b0, tol, ESSI_GetAngleTol(), b.get(), clampA, a0, point), 1)
                << c.name << ", width " << w;
            for (const auto& [uv, box] : {std::pair{a0, clampA}, std::pair{b0, clampB}}) {
                EXPECT_TRUE(uv[0] >= box[0] && uv[0] <= box[2] && uv[1] >= box[1] && uv[1] <= box[3])
                    << c.name << ", width " << w;
            }
            double PA[3], PB[3];
            ASSERT_EQ(ESRF_EvalPoint(PA, a.get(), a0[0], a0[1]), 1);
            ASSERT_EQ(ESRF_EvalPoint(PB, b.get(), b0[0], b0[1]), 1);
            EXPECT_LE(Dist(PA, point), tol) << c.name << ", width " << w;
            EXPECT_LE(Dist(PB, point), tol) << c.name << ", width " << w;
        }
    }
}

} // namespace
