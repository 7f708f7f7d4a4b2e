/*
 * Exercises the surface-intersection kernel's record helpers. These are linked trace-point lists
 * and duplicate removal, sampled trace arrays with periodic segment lookup and closure, and patch
 * acceptance and splitting. They also cover record pools with their cached blocks, subdivision
 * boxes and facet tables. Several tests compare results with plain reference searches
 * (plainSurvivors, PlainTraceSegment) on random data drawn from fixed seeds, so any failure
 * repeats. Memory is checked with QV_MemLiveCount and QV_MemAllocCount. QV_MemFailAfter and
 * walkAllocFailures force allocation failures so each entry point is seen to report them and leave
 * nothing allocated. Tests that count live blocks first call ESSI_ReleaseRecordCache, so blocks
 * kept from earlier pools do not skew the counts.
 */
#include "toolpath/surfkernel/KernelRecords.h"

#include "AllocFailureWalk.h"
#include "IntersectFixtures.h"
#include "KernelEntityFixtures.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Walks the list through next and checks that each node's prev is the node before it, null for the
// head. It returns the nodes in order, so a whole list can be compared in one EXPECT_EQ.
std::vector<SSI_POINT*> listOf(SSI_POINT* head)
{
    std::vector<SSI_POINT*> out;
    const SSI_POINT* prev = nullptr;
    for (SSI_POINT* n = head; n; n = n->next) {
        EXPECT_EQ(n->prev, prev) << "back link of node " << out.size();
        prev = n;
        out.push_back(n);
    }
    return out;
}

TEST(KernelRecordsTest, TracePointListsLinkAndUnlink)
{
    SSI_POINT* head = nullptr;
    const double pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // Each push puts the new node at the head, so pushing from index 3 down to 0 leaves node i at
    // position i. The four numbers fill uvA and then uvB, as the checks on uvA[0] and uvB[1] show.
    for (int i = 3; i >= 0; --i)
        ASSERT_NE(ESSI_PushPoint(i, 0, 0, i, pts[i], &head), nullptr);
    EXPECT_EQ(ESSI_PushPoint(0, 0, 0, 0, nullptr, nullptr), nullptr) << "null head pointer";
    auto nodes = listOf(head);
    ASSERT_EQ(nodes.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nodes[i]->p[0], i);
        EXPECT_EQ(nodes[i]->uvA[0], i);
        EXPECT_EQ(nodes[i]->uvB[1], i);
        EXPECT_EQ(nodes[i]->tan[0], 0.0) << "tangent cleared";
    }
    // Unlinking returns the head of what remains. Removing the head gives nodes[1], and the
    // removed node's next is cleared so it no longer reaches the list.
    head = ESSI_UnlinkPoint(head, nodes[0]);
    EXPECT_EQ(head, nodes[1]) << "unlinking the head";
    EXPECT_EQ(nodes[0]->next, nullptr);
    head = ESSI_UnlinkPoint(head, nodes[2]);
    EXPECT_EQ(listOf(head), (std::vector<SSI_POINT*>{nodes[1], nodes[3]}));
    // ESSI_LinkBefore does not return a head, so the new head is set by hand before appending.
    ESSI_LinkBefore(nodes[2], head);
    head = nodes[2];
    head = ESSI_AppendList(head, nodes[0]);
    EXPECT_EQ(listOf(head), (std::vector<SSI_POINT*>{nodes[2], nodes[1], nodes[3], nodes[0]}));
    // Appending to an empty list returns the appended list itself. Freeing returns null, so a
    // caller can write head = ESSI_FreePointList(head).
    EXPECT_EQ(ESSI_AppendList(nullptr, head), head);
    EXPECT_EQ(ESSI_FreePointList(head), nullptr);
}

TEST(KernelRecordsTest, ReverseCopyAndClearAPoint)
{
    const double p[3] = {1, 2, 3}, t[3] = {0, 1, 0};
    SSI_POINT* n = ESSI_NewPoint(0.1, 0.2, 0.3, 0.4, p, t);
    ASSERT_NE(n, nullptr);
    n->duvA[0] = 1;
    n->duvB[1] = -2;
    n->step = 0.5;
    n->sign = 3;
    // Reversal negates the tangent, both parameter derivatives and sign. It leaves the step length
    // and the point itself as they were.
    ESSI_ReversePoint(n);
    EXPECT_EQ(n->tan[1], -1.0);
    EXPECT_EQ(n->duvA[0], -1.0);
    EXPECT_EQ(n->duvB[1], 2.0);
    EXPECT_EQ(n->sign, -3.0);
    EXPECT_EQ(n->step, 0.5) << "the step keeps its sign";
    EXPECT_EQ(n->p[2], 3.0);
    SSI_POINT other{};
    n->next = &other;
    // The copy is a fresh node whose next is null even though the source links to other, so a copy
    // never shares the source's list.
    SSI_POINT* c = ESSI_CopyPoint(n);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(c->uvB[1], 0.4);
    // ESSI_ClearPoint zeroes the record in place without freeing it; the node is still freed
    // below.
    ESSI_ClearPoint(c);
    EXPECT_EQ(c->uvB[1], 0.0);
    EXPECT_EQ(c->p[0], 0.0);
    ESSI_FreePoint(c);
    ESSI_FreePoint(n);
}

TEST(KernelRecordsTest, RemoveDuplicatesKeepsTheFirstOfCoincidentNodes)
{
    SSI_POINT* head = nullptr;
    // Nodes 2 and 3 lie 1e-9 from node 0, and node 4 lies 1e-9 from node 1. At distance 1e-6 each
    // of them falls to an earlier survivor, so only nodes 0 and 1 remain, in list order.
    const double pts[5][3] = {{0, 0, 0}, {1, 0, 0}, {1e-9, 0, 0}, {0, 1e-9, 0}, {1, 1e-9, 0}};
    for (int i = 4; i >= 0; --i)
        ESSI_PushPoint(i, 0, 0, 0, pts[i], &head);
    ESSI_RemoveDuplicates(&head, 1e-6);
    const auto nodes = listOf(head);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->uvA[0], 0.0);
    EXPECT_EQ(nodes[1]->uvA[0], 1.0);
    ESSI_FreePointList(head);
    // Three coincident nodes only, the head among them.
    head = nullptr;
    // Pushing in increasing order leaves node 2 at the head. All three coincide, so the head stays
    // and the two behind it are freed.
    for (int i = 0; i < 3; ++i)
        ESSI_PushPoint(i, 0, 0, 0, pts[0], &head);
    ESSI_RemoveDuplicates(&head, 1e-6);
    ASSERT_EQ(listOf(head).size(), 1u);
    EXPECT_EQ(head->uvA[0], 2.0) << "the first node stays";
    ESSI_FreePointList(head);
}

// The survivors by the plain rule: a node stays unless it lies nearer than
// dist to an earlier node that stays.
std::vector<int> plainSurvivors(const std::vector<std::array<double, 3>>& pts, double dist)
{
    std::vector<int> kept;
    for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
        bool near = false;
        for (int k : kept) {
            const double dx = pts[i][0] - pts[k][0], dy = pts[i][1] - pts[k][1], dz = pts[i][2] - pts[k][2];
            // A comparison with NaN is false, so a point with a NaN coordinate is never near
            // anything and always survives. Two {inf, 0, 0} points give inf - inf = NaN, so both
            // survive too. A squared difference that overflows to infinity never counts as near
            // either.
            near = near || std::sqrt(dx * dx + dy * dy + dz * dz) < dist;
        }
        if (!near)
            kept.push_back(i);
    }
    return kept;
}

TEST(KernelRecordsTest, RemoveDuplicatesEqualsThePlainSearch)
{
    // Clusters, a dense straight run, exact repeats, cell borders, far and
    // non-finite points, for several distances; also with the cell memory
    // failing, when every earlier node is compared instead.
    std::mt19937 rng(5);
    // Forty clusters of 25 points, each spread at most 0.02 per axis around its centre, fill the
    // first 1000 entries.
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::array<double, 3>> pts;
    for (int c = 0; c < 40; ++c) {
        const std::array<double, 3> centre = {10 * u(rng), 10 * u(rng), 10 * u(rng)};
        for (int k = 0; k < 25; ++k)
            pts.push_back({centre[0] + 0.02 * u(rng), centre[1] + 0.02 * u(rng), centre[2] + 0.02 * u(rng)});
    }
    // A straight run with points 0.003 apart, so at small distances which ones survive depends on
    // the order the shuffle gives them.
    for (int k = 0; k < 300; ++k)
        pts.push_back({0.003 * k, 5.0, -2.0});
    // Exact copies of cluster points 0, 7, ... 343. They come after their originals, so each copy
    // is removed at every distance tried, since 0 < dist.
    for (int k = 0; k < 50; ++k)
        pts.push_back(pts[static_cast<std::size_t>(k * 7)]);
    // Points along a near-diagonal whose coordinates land just off multiples of 0.01.
    for (int k = -20; k <= 20; ++k)
        pts.push_back({0.01 * k, 0.0099999999 * k, 0.0});
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    pts.push_back({nan, 0, 0});
    pts.push_back({inf, 0, 0});
    pts.push_back({inf, 0, 0});
    pts.push_back({0, -inf, 1e300});
    // Finite points beyond 1e300, near each other and near ordinary ones at
    // the largest distance.
    pts.push_back({1e305, 0, 0});
    pts.push_back({1e305, 0, 0});
    pts.push_back({-1.2e300, 5, 5});
    pts.push_back({-0.9e300, 5, 5});
    // Only the entries after the clusters are shuffled, mixing the run, the repeats, the diagonal
    // and the extreme points.
    std::shuffle(pts.begin() + 1000, pts.end(), rng);
    // Pairs 2 apart across cell coordinates 2^45 and 2^46 at distance 3
    // (cells 24 wide), where the cell search gives way to comparing all, the
    // node beyond first.
    for (double c : {0x1p45, 0x1p46})
        for (double d : {1.0, -1.0})
            pts.push_back({24.0 * c + d, 0, 0});
    for (double dist : {1e-6, 0.005, 0.01, 0.05, 3.0, 1e300}) {
        const std::vector<int> want = plainSurvivors(pts, dist);
        // fail = -1 means no forced failure. Values 0 to 3 make an allocation inside
        // ESSI_RemoveDuplicates fail at a different point, and the survivors must still equal the
        // plain rule's.
        for (int fail = -1; fail < 4; ++fail) {
            SSI_POINT* head = nullptr;
            for (int i = static_cast<int>(pts.size()) - 1; i >= 0; --i)
                ASSERT_NE(ESSI_PushPoint(i, 0, 0, 0, pts[static_cast<std::size_t>(i)].data(), &head), nullptr);
            // Every removed node must be freed and nothing else may stay allocated. The live count
            // must therefore drop by exactly the number of points the plain rule drops.
            const long live = QV_MemLiveCount() - static_cast<long>(pts.size() - want.size());
            QV_MemFailAfter(fail);
            ESSI_RemoveDuplicates(&head, dist);
            // Failures are switched off before the list is read and freed, so only
            // ESSI_RemoveDuplicates sees them.
            QV_MemFailAfter(-1);
            std::vector<int> got;
            for (const SSI_POINT* n : listOf(head))
                got.push_back(static_cast<int>(n->uvA[0]));
            EXPECT_EQ(got, want) << "distance " << dist << ", failing allocation " << fail;
            EXPECT_EQ(QV_MemLiveCount(), live) << "distance " << dist << ", failing allocation " << fail;
            ESSI_FreePointList(head);
        }
    }
}

// Builds an n-sample arc of the unit circle from angle 0 to sweep, with unit tangents and
// parameter t = 2 + angle. The parameter span therefore equals the sweep. n must be at least 2
// because of the division by n - 1.
SSI_TRACE* circleTrace(int n, double sweep)
{
    SSI_TRACE* t = ESSI_NewTraceArray(n, nullptr);
    for (int i = 0; i < n; ++i) {
        const double a = sweep * i / (n - 1);
        SSI_SAMPLE& s = t->s[i];
        s.p[0] = std::cos(a);
        s.p[1] = std::sin(a);
        s.tan[0] = -std::sin(a);
        s.tan[1] = std::cos(a);
        s.t = 2.0 + a;
    }
    return t;
}

TEST(KernelRecordsTest, TraceArraysStoreTolerancesAndCopyTruly)
{
    // With no tolerances given, the defaults 0.0001, 0.1 and 0.001 are stored, and a zero-length
    // array has no sample storage.
    SSI_TRACE* d = ESSI_NewTraceArray(0, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->n, 0);
    EXPECT_EQ(d->s, nullptr);
    EXPECT_EQ(d->tol[0], 0.0001);
    EXPECT_EQ(d->tol[1], 0.1);
    EXPECT_EQ(d->tol[2], 0.001);
    ESSI_FreeTraceArray(d);
    // Freeing a null trace array still returns 1.
    EXPECT_EQ(ESSI_FreeTraceArray(nullptr), 1);

    const double triple[3] = {1, 2, 3};
    // A given triple is stored with its last two values swapped, so {1, 2, 3} becomes tol {1, 3,
    // 2}. The copy keeps that stored order and does not swap again.
    SSI_TRACE* t = ESSI_NewTraceArray(5, triple);
    EXPECT_EQ(t->tol[0], 1.0);
    EXPECT_EQ(t->tol[1], 3.0) << "third value stored second";
    EXPECT_EQ(t->tol[2], 2.0);
    for (int i = 0; i < 5; ++i)
        t->s[i].t = i;
    SSI_TRACE* c = ESSI_CopyTraceArray(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->n, 5);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(c->tol[k], t->tol[k]) << "copy keeps the stored order, tolerance " << k;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c->s[i].t, i);
    // The copy owns its own sample array instead of pointing at the source's.
    EXPECT_NE(c->s, t->s);
    ESSI_FreeTraceArray(c);
    ESSI_FreeTraceArray(t);
}

TEST(KernelRecordsTest, TraceSegmentWrapsByThePeriod)
{
    SSI_TRACE* t = circleTrace(9, 2 * kPi); // t from 2 to 2 + 2 pi, steps of pi/4
    const double period = 2 * kPi, step = kPi / 4;
    // The period is 2 pi and the step pi/4. For example, 2 + period + period/2 + 0.1 wraps back
    // one period to 2 + pi + 0.1, just past sample 4 at 2 + pi, so its segment is 4. The last
    // sample maps to the last segment, 7, and not to 8.
    const struct { const char* label; double t; int seg; } rows[] = {
        {"first sample", 2.0, 0},
        {"inside segment 3", 2.0 + 3.5 * step, 3},
        {"on sample 4", 2.0 + 4 * step, 4},
        {"last sample", 2.0 + period, 7},
        {"half a period beyond the end", 2.0 + period + period / 2 + 0.1, 4},
        {"three periods before", 2.0 + 1.5 * step - 3 * period, 1},
        {"far beyond", 2.0 + 0.5 * step + 1e6 * period, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ESSI_TraceSegment(r.t, t), r.seg) << r.label;
    // A NaN parameter matches no segment and gives -1.
    EXPECT_EQ(ESSI_TraceSegment(NAN, t), -1);
    // The closure result is 0 for a closed, smooth trace, 1 for a closed trace whose end tangents
    // disagree, and 2 for an open trace. A null trace counts as open. Sample 8 sits on sample 0 at
    // (1, 0), so turning its tangent to (1, 0) against sample 0's (0, 1) makes a corner.
    EXPECT_EQ(ESSI_TraceClosure(t, 1e-6, 0.01), 0) << "full circle";
    t->s[8].tan[0] = 1.0;
    t->s[8].tan[1] = 0.0;
    EXPECT_EQ(ESSI_TraceClosure(t, 1e-6, 0.01), 1) << "closed with a corner";
    ESSI_FreeTraceArray(t);
    SSI_TRACE* arc = circleTrace(5, kPi);
    EXPECT_EQ(ESSI_TraceClosure(arc, 1e-6, 0.01), 2) << "half circle";
    EXPECT_EQ(ESSI_TraceClosure(nullptr, 1e-6, 0.01), 2);
    ESSI_FreeTraceArray(arc);
    // The untouched samples of a new array are expected to give a zero period, for which the
    // lookup returns -1.
    SSI_TRACE* flat = ESSI_NewTraceArray(3, nullptr);
    EXPECT_EQ(ESSI_TraceSegment(0.0, flat), -1) << "zero period";
    ESSI_FreeTraceArray(flat);
}

// The segment as the plain scan finds it: after the same wrapping, the first
// i with t_i <= t < t_(i+1).
int PlainTraceSegment(double t, const SSI_TRACE* tr)
{
    const int n = tr->n;
    const double t0 = tr->s[0].t, tn = tr->s[n - 1].t, period = tn - t0;
    // Only parameters more than 1e-12 outside [t0, tn] are wrapped by whole periods. The loops
    // then correct rounding that leaves t just outside.
    if (t < t0 - 1e-12 || t > tn + 1e-12)
        t -= std::floor((t - t0) / period) * period;
    while (t < t0 - 1e-12)
        t += period;
    while (t > tn + 1e-12)
        t -= period;
    // Parameters within 1e-12 of either end snap to the first or last segment, so the last sample
    // yields n - 2 and never n - 1.
    if (t < t0 + 1e-12)
        return 0;
    if (t > tn - 1e-12)
        return n - 2;
    // Where two samples share a parameter, no t satisfies t_i <= t < t_(i+1), so the scan passes
    // that zero-length segment to the next one.
    for (int i = 0; i + 1 < n; ++i)
        if (tr->s[i].t <= t && t < tr->s[i + 1].t)
            return i;
    // Reached when no segment brackets t, as can happen once the parameters are out of order.
    return -1;
}

// On a long trace with uneven steps and repeated parameters, the segment of
// sample parameters, of points between and around them and of wrapped ones
// is the plain scan's; on a trace whose parameters are out of order it is a
// segment that holds the parameter.
TEST(KernelRecordsTest, TraceSegmentIsThePlainScansOnALongTrace)
{
    const int n = 20000;
    SSI_TRACE* tr = ESSI_NewTraceArray(n, nullptr);
    ASSERT_NE(tr, nullptr);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> step(0.0, 0.01);
    double t = -3.0;
    for (int i = 0; i < n; ++i) {
        tr->s[i].t = t;
        // When i % 97 == 5 the next sample gets the same parameter, which makes segment i
        // zero-length.
        t += i % 97 == 5 ? 0.0 : step(rng); // some samples share a parameter
    }
    const double t0 = tr->s[0].t, period = tr->s[n - 1].t - t0;
    std::vector<double> queries;
    // For every seventh sample, the queries are its parameter and the nearest doubles on each
    // side. They also include a point 1e-13 above it, inside the 1e-12 snapping window, and copies
    // shifted one period forward and three back that must wrap onto it.
    for (int i = 0; i < n; i += 7) {
        const double a = tr->s[i].t;
        queries.insert(queries.end(), {a, std::nextafter(a, -1e300), std::nextafter(a, 1e300), a + 1e-13, a + period,
                                       a - 3 * period});
    }
    std::uniform_real_distribution<double> anywhere(t0 - 2 * period, t0 + 3 * period);
    for (int i = 0; i < 5000; ++i)
        queries.push_back(anywhere(rng));
    for (double q : queries)
        ASSERT_EQ(ESSI_TraceSegment(q, tr), PlainTraceSegment(q, tr)) << "t = " << q;
    // Out of order: a segment that holds t wherever the plain scan finds one.
    std::swap(tr->s[100].t, tr->s[5000].t);
    for (int i = 0; i < 2000; ++i) {
        const double q = anywhere(rng);
        const int plain = PlainTraceSegment(q, tr), got = ESSI_TraceSegment(q, tr);
        if (plain < 0) {
            EXPECT_EQ(got, -1) << "out of order, t = " << q;
            continue;
        }
        ASSERT_GE(got, 0) << "out of order, t = " << q;
        double w = q;
        // This is the same wrapping as the scan's first step. Near either end both sides snap to
        // the end segments, so there the exact answer is required.
        if (w < t0 - 1e-12 || w > t0 + period + 1e-12)
            w -= std::floor((w - t0) / period) * period;
        if (w > t0 + 1e-12 && w < t0 + period - 1e-12)
            EXPECT_TRUE(tr->s[got].t <= w && w < tr->s[got + 1].t) << "out of order, t = " << q;
        else
            EXPECT_EQ(got, plain) << "out of order, t = " << q;
    }
    ESSI_FreeTraceArray(tr);
}

// Corner nodes of a patch over [u0, u1] x [v0, v1] of z = curvature/2 (x² + y²).
struct PatchFixture {
    // The corners are (0,0), (0,size), (size,0) and (size,size), so c[0] to c[1] runs along v and
    // c[0] to c[2] along u. Normals are the unit upward normals (-gx, -gy, 1)/l of the paraboloid.
    // The corner nodes live in the fixture, and the destructor frees only the patch record.
    SSI_NODE nodes[4]{};
    SSI_PATCH* patch = nullptr;
    PatchFixture(double size, double curvature)
    {
        const double uv[4][2] = {{0, 0}, {0, size}, {size, 0}, {size, size}};
        for (int i = 0; i < 4; ++i) {
            const double x = uv[i][0], y = uv[i][1];
            nodes[i].u = x;
            nodes[i].v = y;
            nodes[i].p[0] = x;
            nodes[i].p[1] = y;
            nodes[i].p[2] = 0.5 * curvature * (x * x + y * y);
            const double gx = curvature * x, gy = curvature * y, l = std::sqrt(1 + gx * gx + gy * gy);
            nodes[i].n[0] = -gx / l;
            nodes[i].n[1] = -gy / l;
            nodes[i].n[2] = 1 / l;
        }
        patch = ESSI_NewPatch(&nodes[0], &nodes[1], &nodes[2], &nodes[3]);
    }
    ~PatchFixture() { QV_MemFree(patch); }
};

TEST(KernelRecordsTest, AcceptPatchDecidesFlatnessAndSplitDirection)
{
    const double up[3] = {0, 0, 1};
    {
        PatchFixture f(1.0, 0.0);
        // A new patch's box spans -1e12 to 1e12 until ESSI_AcceptPatch replaces it with the
        // corners' box.
        EXPECT_EQ(f.patch->box[0], -1e12);
        EXPECT_EQ(f.patch->box[5], 1e12);
        const double centre[3] = {0.5, 0.5, 0.0};
        int dir = -1;
        // The three numbers are the plane, normal and edge tolerances, in that order. The flat
        // unit square has edges of length 1, which pass an edge tolerance of 2.0; accepting it
        // sets the box and the patch normal.
        EXPECT_EQ(ESSI_AcceptPatch(up, &dir, 0.01, 0.1, 2.0, centre, f.patch), 1) << "flat square";
        EXPECT_EQ(f.patch->box[0], 0.0);
        EXPECT_EQ(f.patch->box[4], 1.0);
        EXPECT_EQ(f.patch->n[2], 1.0);
        // Edges of length 1 exceed 0.9, so the patch is refused and dir reports split direction 1.
        EXPECT_EQ(ESSI_AcceptPatch(up, &dir, 0.01, 0.1, 0.9, centre, f.patch), 0) << "edges too long";
        EXPECT_EQ(dir, 1);
    }
    {
        // Curved: corners leave the plane, and the normals differ along u.
        PatchFixture f(1.0, 0.5);
        double centre[3];
        ESSI_PatchCentre(f.patch, centre);
        int dir = -1;
        // With curvature 0.5 the corner (1,1) rises to z = 0.5. The corners then stray from the
        // plane through the centre by more than 0.01.
        EXPECT_EQ(ESSI_AcceptPatch(up, &dir, 0.01, 0.1, 2.0, centre, f.patch), 0) << "off the plane";
        EXPECT_EQ(ESSI_AcceptPatch(up, &dir, 1.0, 0.1, 2.0, centre, f.patch), 0) << "normals differ";
        EXPECT_EQ(dir, 0) << "n0 and n2 differ first";
        // All edges below a tenth of the edge tolerance: normals are not compared.
        EXPECT_EQ(ESSI_AcceptPatch(up, &dir, 1.0, 0.1, 20.0, centre, f.patch), 1) << "small patch";
        double mean[3];
        ESSI_PatchCentre(f.patch, mean);
        // The box runs over the corners' heights, from z = 0 at the origin to 0.5 at (1,1).
        EXPECT_EQ(f.patch->box[2], 0.0);
        EXPECT_EQ(f.patch->box[5], 0.5) << "exactly the corners when the centre is their mean";
    }
}

// Where the edge test alone rejects a patch, the acceptance test rejects it
// the same way whatever the centre and normal: the subdivision then skips
// evaluating the centre.
TEST(KernelRecordsTest, EdgeSplitAgreesWithTheAcceptanceTest)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    int rejected = 0, passed = 0;
    // Random corners in [-1, 1]^3 with upward normals, a random centre and an edge tolerance from
    // 0.5 to 3.0. These give both outcomes often, as the counts at the end require.
    for (int trial = 0; trial < 2000; ++trial) {
        SSI_NODE nodes[4]{};
        for (SSI_NODE& n : nodes) {
            for (double& x : n.p)
                x = coord(rng);
            n.n[2] = 1.0;
        }
        SSI_PATCH* patch = ESSI_NewPatch(&nodes[0], &nodes[1], &nodes[2], &nodes[3]);
        const double edgeTol = 0.5 + std::fabs(coord(rng)) * 2.5;
        const int dir = ESSI_EdgeSplit(patch, edgeTol);
        double centre[3] = {coord(rng), coord(rng), coord(rng)}, normal[3] = {0, 0, 1};
        int acceptDir = -1;
        // Generous plane and normal tolerances: only the edges can reject.
        const int accepted = ESSI_AcceptPatch(normal, &acceptDir, 100.0, 100.0, edgeTol, centre, patch);
        // A direction of 0 or more from ESSI_EdgeSplit must match the acceptance test's refusal
        // and split direction. -1 means the edges pass, so with the plane and normal tolerances at
        // 100 the patch must be accepted.
        if (dir >= 0) {
            ++rejected;
            EXPECT_EQ(accepted, 0) << trial;
            EXPECT_EQ(acceptDir, dir) << trial;
        } else {
            ++passed;
            EXPECT_EQ(accepted, 1) << trial;
        }
        QV_MemFree(patch);
    }
    EXPECT_GT(rejected, 100);
    EXPECT_GT(passed, 100);
}

TEST(KernelRecordsTest, SplitPatchHalvesTheParameterRange)
{
    // On the flat 2 by 2 patch, dir 1 halves v: new nodes sit at (0,1) and (2,1), and the old
    // patch keeps the lower half while the new one takes corner 1. dir 0 halves u at u = 1. Either
    // way the new patch is linked before the old one through next.
    for (int dir : {0, 1}) {
        PatchFixture f(2.0, 0.0);
        SSI_NODE *a = nullptr, *b = nullptr;
        SSI_PATCH* np = ESSI_SplitPatch(&a, f.patch, dir, &b);
        ASSERT_NE(np, nullptr) << dir;
        EXPECT_EQ(np->next, f.patch) << dir;
        if (dir == 1) {
            EXPECT_EQ(a->u, 0.0);
            EXPECT_EQ(a->v, 1.0);
            EXPECT_EQ(b->u, 2.0);
            EXPECT_EQ(b->v, 1.0);
            EXPECT_EQ(np->c[1], &f.nodes[1]);
            EXPECT_EQ(f.patch->c[1], a);
            EXPECT_EQ(f.patch->c[3], b);
        } else {
            EXPECT_EQ(a->u, 1.0);
            EXPECT_EQ(a->v, 0.0);
            EXPECT_EQ(b->u, 1.0);
            EXPECT_EQ(b->v, 2.0);
            EXPECT_EQ(np->c[2], &f.nodes[2]);
            EXPECT_EQ(f.patch->c[2], a);
        }
        // The new nodes' points are not evaluated here. Without a pool, the caller frees the nodes
        // and the new patch with QV_MemFree.
        EXPECT_EQ(a->p[0], 0.0) << "point left for the caller";
        QV_MemFree(a);
        QV_MemFree(b);
        QV_MemFree(np);
    }
}

// A pool hands out zeroed records that never overlap, also across its
// blocks, takes a released node back for the next one and frees everything
// with itself; a subdivision that owns a pool frees its lists with it.
TEST(KernelRecordsTest, RecordPoolHoldsSubdivisionRecords)
{
    ESSI_ReleaseRecordCache();
    const long live = QV_MemLiveCount();
    SSI_RECORDPOOL* pool = ESSI_NewRecordPool();
    ASSERT_NE(pool, nullptr);
    PatchFixture f(2.0, 0.0);
    std::vector<std::pair<const char*, const char*>> spans; // [begin, end) of every record
    SSI_PATCH* work = f.patch;
    for (int i = 0; i < 3000; ++i) {
        SSI_NODE *a = nullptr, *b = nullptr;
        // Passing a pool makes the split take its two nodes and the new patch from the pool.
        SSI_PATCH* np = ESSI_SplitPatch(&a, work, i % 2, &b, pool);
        ASSERT_NE(np, nullptr);
        // Every record must come zeroed. Its byte span is saved so the sorted spans can show that
        // no two of the 9000 records overlap.
        for (const void* r : {static_cast<const void*>(a), static_cast<const void*>(b)}) {
            const auto* node = static_cast<const SSI_NODE*>(r);
            EXPECT_TRUE(node->p[0] == 0.0 && node->n[2] == 0.0 && node->next == nullptr);
            spans.emplace_back(static_cast<const char*>(r), static_cast<const char*>(r) + sizeof(SSI_NODE));
        }
        EXPECT_EQ(np->box[0], -1e12);
        spans.emplace_back(reinterpret_cast<const char*>(np), reinterpret_cast<const char*>(np) + sizeof(SSI_PATCH));
        work = np; // keeps splitting the new half, nodes of all sizes of halves
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        ASSERT_LE(spans[i - 1].second, spans[i].first) << "records overlap";
    // A released node is handed out again by the next request, re-initialised with the new u and v
    // and a zeroed point.
    SSI_NODE* n = ESSI_NewNode(1, 2, pool);
    n->p[0] = 5.0;
    ESSI_ReleaseNode(n, pool);
    SSI_NODE* again = ESSI_NewNode(3, 4, pool);
    EXPECT_EQ(again, n) << "a released node is handed out again";
    EXPECT_TRUE(again->u == 3 && again->v == 4 && again->p[0] == 0.0);
    EXPECT_GT(QV_MemLiveCount(), live + 2) << "records come in several blocks";
    ESSI_FreeRecordPool(pool);
    ESSI_FreeRecordPool(nullptr);
    // Owned by a subdivision: its lists go with the pool.
    SSI_SUBDIV* s = ESSI_NewSubdivision(nullptr, 1, 1, 1);
    s->pool = ESSI_NewRecordPool();
    for (int i = 0; i < 100; ++i) {
        SSI_NODE* x = ESSI_NewNode(i, 0, s->pool);
        x->next = s->nodes;
        s->nodes = x;
        SSI_PATCH* p = ESSI_NewPatch(x, x, x, x, s->pool);
        p->next = s->patches;
        s->patches = p;
    }
    ESSI_FreeSubdivision(s);
    ESSI_ReleaseRecordCache();
    // The fixture's patch is freed by its destructor only after this check, so it is the one live
    // record left.
    EXPECT_EQ(QV_MemLiveCount(), live + 1) << "only the fixture's own patch is left";
}

// The blocks of a freed pool serve the next pool on the thread: the same
// memory comes back zeroed with no new allocation, repeated pools do not
// grow the live count, and releasing the kept blocks gives all back. Blocks
// beyond 64 MB go back at once.
TEST(KernelRecordsTest, FreedPoolBlocksServeTheNextPool)
{
    ESSI_ReleaseRecordCache();
    const long live = QV_MemLiveCount();
    // Returns false at the first node the pool cannot supply, so a failed fill stops the test.
    auto fill = [](SSI_RECORDPOOL* pool, std::size_t count, std::vector<SSI_NODE*>* nodes) {
        for (std::size_t i = 0; i < count; ++i) {
            SSI_NODE* n = ESSI_NewNode(1, 2, pool);
            if (!n) return false;
            if (nodes) nodes->push_back(n);
        }
        return true;
    };
    std::vector<SSI_NODE*> first, second;
    SSI_RECORDPOOL* a = ESSI_NewRecordPool();
    ASSERT_TRUE(fill(a, 5000, &first));
    for (SSI_NODE* n : first) {
        // The records are dirtied, so the next pool must hand them out zeroed again.
        n->p[0] = 7.0;
        n->next = n;
    }
    ESSI_FreeRecordPool(a);
    // kept counts the blocks the cache holds after the pool is freed.
    const long kept = QV_MemLiveCount() - live;
    EXPECT_GT(kept, 4) << "the freed pool's blocks are kept";
    for (int round = 0; round < 3; ++round) {
        QV_MemResetCount();
        SSI_RECORDPOOL* b = ESSI_NewRecordPool();
        second.clear();
        ASSERT_TRUE(fill(b, 5000, &second));
        // The counter is reset each round, so one allocation means only the pool record is new;
        // all nodes come from cached blocks.
        EXPECT_EQ(QV_MemAllocCount(), 1) << "only the pool record is new";
        std::vector<SSI_NODE*> x = first, y = second;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        EXPECT_EQ(x, y) << "the same memory serves again";
        for (SSI_NODE* n : second) ASSERT_TRUE(n->p[0] == 0.0 && n->next == nullptr && n->u == 1 && n->v == 2);
        ESSI_FreeRecordPool(b);
        // Freeing the pool returns its blocks to the cache, so the live count matches the first
        // round's every time.
        EXPECT_EQ(QV_MemLiveCount(), live + kept) << "round " << round;
    }
    ESSI_ReleaseRecordCache();
    EXPECT_EQ(QV_MemLiveCount(), live);

    // 70 MB of records: the largest blocks are 64 KB, and 1024 of them fill the cache.
    SSI_RECORDPOOL* big = ESSI_NewRecordPool();
    ASSERT_TRUE(fill(big, (std::size_t{70} << 20) / sizeof(SSI_NODE), nullptr));
    // The pool record itself is subtracted. 70 MB in 64 KB blocks is 1120 blocks, hence more than
    // 1100.
    const long blocks = QV_MemLiveCount() - live - 1;
    ESSI_FreeRecordPool(big);
    const long cached = QV_MemLiveCount() - live;
    EXPECT_GT(blocks, 1100);
    // The cache keeps at most 1024 blocks, 64 MB of 64 KB blocks, and frees the rest when the pool
    // goes.
    EXPECT_LE(cached, 1024);
    EXPECT_GE(cached, 1020);
    ESSI_ReleaseRecordCache();
    EXPECT_EQ(QV_MemLiveCount(), live);
}

TEST(KernelRecordsTest, SubdivisionBoxIsTheUnionOfPatchBoxes)
{
    SSI_SUBDIV* s = ESSI_NewSubdivision(nullptr, 0.01, 0.1, 1.0);
    ASSERT_NE(s, nullptr);
    // With no uv range given, the range starts inverted, with lower ends at the largest double and
    // upper ends at its negative.
    EXPECT_EQ(s->uv[0], 1.7976931348623157e308);
    EXPECT_EQ(s->uv[2], -1.7976931348623157e308);
    for (int i = 0; i < 2; ++i) {
        SSI_PATCH* p = ESSI_NewPatch(nullptr, nullptr, nullptr, nullptr);
        for (int k = 0; k < 3; ++k) {
            // Patch i's box runs from (i, i+1, i+2) to (i+1, i+2, i+3). The union of i = 0 and 1
            // is (0, 1, 2) to (2, 3, 4), as checked below.
            p->box[k] = i + k;
            p->box[k + 3] = i + k + 1;
        }
        p->next = s->patches;
        s->patches = p;
    }
    ESSI_SubdivisionBox(s);
    EXPECT_EQ(s->box[0], 0.0);
    EXPECT_EQ(s->box[2], 2.0);
    EXPECT_EQ(s->box[3], 2.0);
    EXPECT_EQ(s->box[5], 4.0);
    // Freeing returns 1, also for a null subdivision.
    EXPECT_EQ(ESSI_FreeSubdivision(s), 1);
    EXPECT_EQ(ESSI_FreeSubdivision(nullptr), 1);
    const double uv[4] = {0, 0, 1, 2};
    // The uv range is {u0, v0, u1, v1}, and the last of the three numbers becomes tolEdge.
    s = ESSI_NewSubdivision(uv, 1, 2, 3);
    EXPECT_EQ(s->uv[3], 2.0);
    EXPECT_EQ(s->tolEdge, 3.0);
    ESSI_FreeSubdivision(s);
    // A box that is no box (an extrusion's unbounded range, not finite) is
    // refused; one just inside the unbounded range is taken.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Row {
        const char* label;
        double uv[4];
        bool taken;
    } rows[] = {{"extrusion range", {0, -1e20, 1, 1e20}, false}, {"upper end only", {0, 0, 1, 1e20}, false},
                {"infinite", {-inf, 0, 1, 1}, false},           {"not a number", {0, 0, nan, 1}, false},
                {"large", {0, -9.9e19, 1, 9.9e19}, true}};
    // A refused range returns null and leaves nothing allocated. The limit lies between 9.9e19,
    // which is taken, and 1e20, which is refused.
    const long live = QV_MemLiveCount();
    for (const Row& r : rows) {
        s = ESSI_NewSubdivision(r.uv, 1, 2, 3);
        EXPECT_EQ(s != nullptr, r.taken) << r.label;
        ESSI_FreeSubdivision(s);
    }
    EXPECT_EQ(QV_MemLiveCount(), live);
}

TEST(KernelRecordsTest, FacetTablesHoldTheirArrays)
{
    // With zero counts no arrays are made. FACET_Free returns 1 for a table but 0 for null, unlike
    // the subdivision's free.
    _facet* f = FACET_New(0, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nodes, nullptr);
    EXPECT_EQ(f->tri, nullptr);
    EXPECT_EQ(f->quad, nullptr);
    EXPECT_EQ(FACET_Free(f), 1);
    EXPECT_EQ(FACET_Free(nullptr), 0);
    f = FACET_New(4, 2, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nn, 4);
    // Each write goes to the last element of its array, so the arrays must be sized by the counts
    // 4, 2 and 1.
    f->tri[1][2] = 3;
    f->quad[0][3] = 2;
    f->nodes[3].b = 1.0;
    FACET_Free(f);
}

TEST(KernelRecordsTest, EveryAllocationFailureIsReportedWithoutLeaks)
{
    // Each callback reports true only when the whole operation succeeded, and it frees whatever it
    // obtained either way.
    walkAllocFailures("FACET_New", [] {
        _facet* f = FACET_New(3, 2, 2);
        return f && FACET_Free(f);
    });
    walkAllocFailures("ESSI_NewTraceArray", [] {
        SSI_TRACE* t = ESSI_NewTraceArray(4, nullptr);
        return t && ESSI_FreeTraceArray(t);
    });
    // The source array is built outside the walk, so only the copy's allocations are failed.
    SSI_TRACE* t = ESSI_NewTraceArray(4, nullptr);
    walkAllocFailures("ESSI_CopyTraceArray", [t] {
        SSI_TRACE* c = ESSI_CopyTraceArray(t);
        return c && ESSI_FreeTraceArray(c);
    });
    ESSI_FreeTraceArray(t);
    walkAllocFailures("ESSI_PushPoint and ESSI_CopyPoint", [] {
        SSI_POINT* head = nullptr;
        // The second push and the copy run only after the earlier steps succeeded. Partial lists
        // are still freed.
        bool ok = ESSI_PushPoint(0, 0, 0, 0, nullptr, &head) && ESSI_PushPoint(1, 0, 0, 0, nullptr, &head);
        SSI_POINT* c = ok ? ESSI_CopyPoint(head) : nullptr;
        ok = ok && c;
        ESSI_FreePoint(c);
        ESSI_FreePointList(head);
        return ok;
    });
    walkAllocFailures("ESSI_SplitPatch", [] {
        PatchFixture f(1.0, 0.0);
        if (!f.patch)
            return false;
        SSI_NODE *a = nullptr, *b = nullptr;
        SSI_PATCH* np = ESSI_SplitPatch(&a, f.patch, 1, &b);
        if (!np) {
            // A failed split leaves the patch's corners as they were.
            EXPECT_EQ(f.patch->c[1], &f.nodes[1]) << "patch unchanged on failure";
            return false;
        }
        QV_MemFree(a);
        QV_MemFree(b);
        QV_MemFree(np);
        return true;
    });
    walkAllocFailures("ESSI_SplitPatch from a pool", [] {
        PatchFixture f(1.0, 0.0);
        SSI_RECORDPOOL* pool = f.patch ? ESSI_NewRecordPool() : nullptr;
        bool ok = pool != nullptr;
        // Enough splits to need a second block.
        for (int i = 0; ok && i < 40; ++i) {
            SSI_NODE *a = nullptr, *b = nullptr;
            ok = ESSI_SplitPatch(&a, f.patch, i % 2, &b, pool) != nullptr;
        }
        ESSI_FreeRecordPool(pool);
        return ok;
    });
    walkAllocFailures("ESSI_NewSubdivision", [] {
        SSI_SUBDIV* s = ESSI_NewSubdivision(nullptr, 1, 1, 1);
        return s && ESSI_FreeSubdivision(s);
    });
    // Two surfaces subdivided on demand, their split trees grown by the pair
    // search: a failure there frees the tree and empties its slot. With the
    // test's enclosure every node is enclosed; with the plain one nodes are
    // bounded by their corners' stray, and on the cylinder examined to be
    // tightened, where a failure must stop the search too (the search must
    // not go on with the node's bound from before).
    using namespace intersectfix;
    const double axis[3] = {1, 0, 0};
    kernelfix::EntityPtr plane(Placed(CentredPlane(0.06, 0.06), Motion()));
    kernelfix::EntityPtr turned(Placed(CentredPlane(0.06, 0.06), Turn(axis, 1.0)));
    // Large enough that pool blocks are taken while nodes are tightened.
    kernelfix::EntityPtr wide(Placed(CentredPlane(0.6, 0.6), Motion()));
    kernelfix::EntityPtr cylinder(Placed(CentredCylinder(0.5, 0.6), Turn(axis, 1.0)));
    const struct {
        const SURFACE* a;
        const SURFACE* b;
        SSI_ENCLOSURE enclosure;
        const char* label;
    } searches[] = {
        {plane.get(), turned.get(), ControlNetEnclosure, "two planes, test enclosure"},
        {plane.get(), turned.get(), nullptr, "two planes"},
        {wide.get(), cylinder.get(), nullptr, "plane and cylinder"},
    };
    for (const auto& c : searches) {
        // A null enclosure selects the plain one. It is set back to null after the loop so later
        // code sees the plain enclosure.
        ESSI_SetEnclosureForTests(c.enclosure);
        walkAllocFailures(std::string("on-demand subdivisions grown by the pair search: ") + c.label, [&] {
            const double box[4] = {0, 0, 1, 1};
            SSI_SUBDIV *sa = nullptr, *sb = nullptr;
            double uvB[4];
            // The second surface is subdivided over its own uv box, the first over the unit
            // square.
            ESRF_GetUVBox(c.b, uvB);
            int pairs = 0;
            // Counts each meeting pair and returns 1 to go on with the search.
            auto count = [](void* n, const SSI_PATCH*, const SSI_PATCH*) {
                ++*static_cast<int*>(n);
                return 1;
            };
            // Each stage runs only when the previous one returned 1.
            bool ok = ESSI_SubdivideOnDemand(c.a, box, 0.005, 1.0, 0.05, &sa) == 1 &&
                      ESSI_SubdivideOnDemand(c.b, uvB, 0.005, 1.0, 0.05, &sb) == 1 &&
                      ESSI_MeetingPatchPairs(c.a, &sa, c.b, &sb, 0.005, count, &pairs) == 1;
            // A full success must leave both subdivisions with split trees and at least one
            // meeting pair.
            EXPECT_TRUE(!ok || (sa && sb && sa->tree && sb->tree && pairs > 0));
            ESSI_FreeSubdivision(sa);
            ESSI_FreeSubdivision(sb);
            return ok;
        });
    }
    ESSI_SetEnclosureForTests(nullptr);
    walkAllocFailures("split-tree records from a pool", [] {
        SSI_RECORDPOOL* pool = ESSI_NewRecordPool();
        // The split tree and its nodes are drawn from the pool, and freeing the pool frees them
        // all.
        bool ok = pool && ESSI_NewSplitTree(pool);
        for (int i = 0; ok && i < 100; ++i)
            ok = ESSI_NewSplitNode(pool) != nullptr;
        ESSI_FreeRecordPool(pool);
        return ok;
    });
}

} // namespace
