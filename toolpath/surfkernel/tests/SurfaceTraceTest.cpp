// Bookkeeping of the surface/surface intersection that its answers do not
// show: the seeds a trace and its steps consume, the points a joined walk
// holds, and the patch pairs of subdivisions with and without their kept index.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "IntersectFixtures.h"
#include "KernelEntityFixtures.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using kernelfix::EntityPtr;

struct SurfaceTraceTest : ::testing::Test {
    void SetUp() override { ESSI_ResetKernelState(); }
    void TearDown() override { ESSI_ResetKernelState(); }
};

// Two bicubic height fields crossing in several branches (about 15 units).
std::pair<EntityPtr, EntityPtr> CrossingWaves()
{
    return {EntityPtr(ESRF_NewNurbs(surffix::Wavy(20, true).release())),
            EntityPtr(ESRF_NewNurbs(surffix::LeanedWavy(20, 11).release()))};
}

// The whole UV boxes of A and B and the seeds of their intersection, the
// subdivisions made in sa and sb; null (a failure noted) when the search fails.
SSI_POINT* SeedsOf(SURFACE* A, SURFACE* B, double* boxA, double* boxB, SSI_SUBDIV** sa, SSI_SUBDIV** sb)
{
    SSI_POINT* seeds = nullptr;
    const bool found = ESRF_GetUVBox(A, boxA) == 1 && ESRF_GetUVBox(B, boxB) == 1 &&
                       ESSI_FindSeeds(boxA, boxB, A, sa, B, sb, &seeds) == 1;
    EXPECT_TRUE(found);
    return seeds;
}

SSI_POINT* CopyList(const SSI_POINT* head)
{
    SSI_POINT *out = nullptr, *last = nullptr;
    for (const SSI_POINT* p = head; p; p = p->next) {
        SSI_POINT* c = ESSI_CopyPoint(p);
        c->prev = last;
        c->next = nullptr;
        (last ? last->next : out) = c;
        last = c;
    }
    return out;
}

std::vector<std::array<double, 3>> Points(const SSI_POINT* head)
{
    std::vector<std::array<double, 3>> out;
    for (const SSI_POINT* p = head; p; p = p->next)
        out.push_back({p->p[0], p->p[1], p->p[2]});
    std::sort(out.begin(), out.end());
    return out;
}

// A trace consumes the seeds once it is done (through a grid of the steps
// when there are many); it must leave the same seeds as consuming after
// every step, replayed here along the traced points.
TEST_F(SurfaceTraceTest, TraceConsumesTheSeedsOfEveryStep)
{
    ESSI_SetSubdivTolerance(0.0015, 0.2, 0.015);
    ESSI_SetTraceTolerance(0.00075, 0.1, 0.0075);
    auto [A, B] = CrossingWaves();
    double boxA[4], boxB[4];
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* seeds = SeedsOf(A.get(), B.get(), boxA, boxB, &sa, &sb);
    ASSERT_NE(seeds, nullptr);
    SSI_POINT* start = seeds;
    seeds = ESSI_UnlinkPoint(seeds, start);
    const size_t before = Points(seeds).size();

    SSI_WALK* traced = ESSI_NewWalk(boxA, A.get(), B.get(), boxB, CopyList(seeds), start);
    ASSERT_EQ(ESSI_TraceFromSeed(traced, 1000000), 1);
    std::vector<const SSI_POINT*> steps;
    for (const SSI_POINT* p = traced->points; p; p = p->next)
        steps.push_back(p);
    std::reverse(steps.begin(), steps.end());
    // Enough step and seed tests for the grid, and seeds on both sides.
    ASSERT_GT(steps.size() * before, 100000u);

    SSI_WALK* replay = ESSI_NewWalk(boxA, A.get(), B.get(), boxB, CopyList(seeds), start);
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        replay->n0 = *steps[i];
        replay->n1 = *steps[i + 1];
        ASSERT_EQ(ESSI_ConsumeSeeds(replay), 1);
    }
    const auto left = Points(traced->seeds), replayed = Points(replay->seeds);
    EXPECT_TRUE(left == replayed) << left.size() << " seeds left, " << replayed.size() << " by the replay";
    EXPECT_LT(left.size(), before);
    EXPECT_GT(left.size(), 0u);

    ESSI_FreePointList(traced->seeds);
    ESSI_FreePointList(replay->seeds);
    ESSI_FreeWalk(traced);
    ESSI_FreeWalk(replay);
    ESSI_FreePoint(start);
    ESSI_FreePointList(seeds);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
}

// A step consumes a seed when the point on the traced curve in the plane
// through the seed, refined from a start the step gives, is the seed. The
// consumption starts that refinement on the cubics through the step's ends in
// the parameter planes, ESSI_PointOnStep on their chord: both must take the
// same seeds, those whose tangent does not head across the step. Every step
// of a traced curve against every seed near it, on crossing waves and on
// crossing cylinders of equal radii (whose curves run through touching
// points).
TEST_F(SurfaceTraceTest, StepsConsumeTheSeedsTheirChordStartFinds)
{
    ESSI_SetSubdivTolerance(0.001, 0.2, 0.1);
    ESSI_SetTraceTolerance(0.0005, 0.1, 0.05);
    auto waves = CrossingWaves();
    const double kY[3] = {0, 1, 0};
    const struct {
        const char* name;
        EntityPtr a, b;
    } cases[] = {
        {"crossing waves", std::move(waves.first), std::move(waves.second)},
        {"crossing cylinders", EntityPtr(ESRF_NewNurbs(intersectfix::CentredCylinder(1, 3).release())),
         EntityPtr(intersectfix::Placed(intersectfix::CentredCylinder(1, 3),
                                        intersectfix::Turn(kY, std::numbers::pi / 2)))},
    };
    for (const auto& c : cases) {
        SURFACE *A = c.a.get(), *B = c.b.get();
        double boxA[4], boxB[4];
        SSI_SUBDIV *sa = nullptr, *sb = nullptr;
        SSI_POINT* seeds = SeedsOf(A, B, boxA, boxB, &sa, &sb);
        ASSERT_NE(seeds, nullptr) << c.name;
        SSI_POINT* start = seeds;
        seeds = ESSI_UnlinkPoint(seeds, start);
        SSI_WALK* traced = ESSI_NewWalk(boxA, A, B, boxB, nullptr, start);
        ASSERT_EQ(ESSI_TraceFromSeed(traced, 1000000), 1) << c.name;
        std::vector<const SSI_POINT*> steps;
        for (const SSI_POINT* p = traced->points; p; p = p->next)
            steps.push_back(p);
        std::reverse(steps.begin(), steps.end());
        SSI_WALK* w = ESSI_NewWalk(boxA, A, B, boxB, nullptr, start);
        const double r0 = w->r[0], r1 = w->r[1];
        int tested = 0, consumed = 0;
        for (size_t i = 0; i + 1 < steps.size(); ++i) {
            w->n0 = *steps[i];
            w->n1 = *steps[i + 1];
            for (const SSI_POINT* s = seeds; s; s = s->next) {
                bool near = true;
                for (int e = 0; e < 3; ++e)
                    near = near && s->p[e] >= std::min(w->n0.p[e], w->n1.p[e]) - r0 &&
                           s->p[e] <= std::max(w->n0.p[e], w->n1.p[e]) + r0;
                if (!near)
                    continue;
                ++tested;
                w->seeds = ESSI_CopyPoint(s);
                w->seeds->prev = w->seeds->next = nullptr;
                ASSERT_EQ(ESSI_ConsumeSeeds(w), 1);
                const bool taken = w->seeds == nullptr;
                ESSI_FreePointList(w->seeds);
                w->seeds = nullptr;
                double uvA[2], uvB[2], step[3], cr[3];
                bool onStep = ESSI_PointOnStep(w, s->p, uvA, uvB, nullptr) == 1;
                V3D_Sub(w->n1.p, w->n0.p, step);
                V3D_Unit(step, 1e-20);
                V3D_Cross(s->tan, step, cr);
                onStep = onStep && !(V3D_Len(s->tan) > 0.0 && V3D_Len(cr) > r1);
                EXPECT_EQ(taken, onStep) << c.name << ", step " << i << ", seed at " << s->p[0] << " " << s->p[1]
                                         << " " << s->p[2];
                consumed += taken;
            }
        }
        EXPECT_GT(consumed, 10) << c.name << ", " << tested << " tested";
        ESSI_FreeWalk(w);
        ESSI_FreePointList(traced->seeds);
        ESSI_FreeWalk(traced);
        ESSI_FreePoint(start);
        ESSI_FreePointList(seeds);
        ESSI_FreeSubdivision(sa);
        ESSI_FreeSubdivision(sb);
    }
}

// A curve traced from its seed both ways and joined: the joined walk holds
// the points of both traces, so that freeing the trace first leaves the
// retrace whole (the plane x = 0.5 meets the cylinder of radius 1 about z in
// lines parallel to z: every point on x = 0.5 and x^2 + y^2 = 1, z running
// one way along the joined list), and no memory stays taken.
TEST_F(SurfaceTraceTest, JoinedWalkHoldsThePointsOfBoth)
{
    // Blocks that freed record pools keep are given back before each count.
    ESSI_ReleaseRecordCache();
    const long live = QV_MemLiveCount();
    {
        const double kY[3] = {0, 1, 0};
        EntityPtr cylinder(ESRF_NewNurbs(intersectfix::CentredCylinder(1, 1).release()));
        EntityPtr plane(intersectfix::Placed(intersectfix::CentredPlane(2, 2),
                                             intersectfix::Turn(kY, std::numbers::pi / 2, 0.5, 0, 0)));
        SURFACE *A = cylinder.get(), *B = plane.get();
        double boxA[4], boxB[4];
        SSI_SUBDIV *sa = nullptr, *sb = nullptr;
        SSI_POINT* seeds = SeedsOf(A, B, boxA, boxB, &sa, &sb);
        ASSERT_NE(seeds, nullptr);
        SSI_POINT* start = seeds;
        seeds = ESSI_UnlinkPoint(seeds, start);
        SSI_WALK* trace = ESSI_NewWalk(boxA, A, B, boxB, seeds, start);
        ASSERT_EQ(ESSI_TraceFromSeed(trace, 1000000), 1);
        ESSI_ReversePoint(start);
        SSI_WALK* retrace = ESSI_NewWalk(boxA, A, B, boxB, trace->seeds, start);
        trace->seeds = nullptr;
        ASSERT_EQ(ESSI_TraceFromSeed(retrace, 1000000), 1);
        const int counts[2] = {trace->count, retrace->count};
        ASSERT_GE(counts[0], 3);
        ASSERT_GE(counts[1], 3);
        ASSERT_EQ(ESSI_JoinWalks(retrace, trace), 1);
        // The shared start is kept once.
        EXPECT_EQ(retrace->count, counts[0] + counts[1] - 1);
        ESSI_FreeWalk(trace);

        const double eps = ESSI_GetPointTol();
        auto check = [&](const char* when) {
            int n = 0;
            double sense = 0.0;
            for (const SSI_POINT* p = retrace->points; p; p = p->next, ++n) {
                EXPECT_NEAR(p->p[0], 0.5, eps) << when << ", point " << n;
                EXPECT_NEAR(std::hypot(p->p[0], p->p[1]), 1.0, eps) << when << ", point " << n;
                if (p->next) {
                    EXPECT_EQ(p->next->prev, p) << when << ", point " << n;
                    const double dz = p->next->p[2] - p->p[2];
                    if (sense == 0.0)
                        sense = dz;
                    EXPECT_GT(dz * sense, 0.0) << when << ", point " << n;
                }
            }
            EXPECT_EQ(n, retrace->count) << when;
        };
        check("joined");
        ASSERT_EQ(ESSI_DropLastPoint(retrace), 1);
        EXPECT_EQ(retrace->count, counts[0] + counts[1] - 2);
        check("last point dropped");

        ESSI_FreePointList(retrace->seeds);
        ESSI_FreeWalk(retrace);
        ESSI_FreePoint(start);
        ESSI_FreeSubdivision(sa);
        ESSI_FreeSubdivision(sb);
    }
    ESSI_ReleaseRecordCache();
    EXPECT_EQ(QV_MemLiveCount(), live);
}

// A subdivision that comes without its index (made by hand) gets one for the
// search: the same pairs as through the kept indexes.
TEST_F(SurfaceTraceTest, PatchPairsWithoutTheKeptIndex)
{
    auto [A, B] = CrossingWaves();
    const double box[4] = {0, 0, 1, 1};
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    ASSERT_EQ(ESSI_Subdivide(A.get(), box, 0.05, 0.5, 0.5, &sa), 1);
    ASSERT_EQ(ESSI_Subdivide(B.get(), box, 0.05, 0.5, 0.5, &sb), 1);
    using Pairs = std::vector<std::pair<const SSI_PATCH*, const SSI_PATCH*>>;
    auto collect = [](void* ctx, const SSI_PATCH* P, const SSI_PATCH* Q) {
        static_cast<Pairs*>(ctx)->push_back({P, Q});
        return 1;
    };
    Pairs kept, made;
    ASSERT_EQ(ESSI_ForEachPatchPair(sa, sb, 0.1, collect, &kept), 1);
    ESSI_FreePatchIndex(sb->index);
    sb->index = nullptr;
    ASSERT_EQ(ESSI_ForEachPatchPair(sa, sb, 0.1, collect, &made), 1);
    std::sort(kept.begin(), kept.end());
    std::sort(made.begin(), made.end());
    EXPECT_GT(kept.size(), 10u);
    EXPECT_EQ(kept, made);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
}

} // namespace
