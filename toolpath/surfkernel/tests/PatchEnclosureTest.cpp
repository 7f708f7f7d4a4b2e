// Bounds of a surface over a parameter rectangle, checked against the points
// the records evaluate to: dense samples lie in the box, the centre of every
// sampled sub-rectangle lies within grow / 2 of its corners' mean, and every
// patch box the subdivision makes inside the rectangle lies in the box grown
// by grow. Random polynomial and rational NURBS of several spans (some with a
// crease), exact cylinders and spheres, and offsets of them.
#include "toolpath/surfkernel/PatchEnclosure.h"

#include "IntersectFixtures.h"
#include "KernelEntityFixtures.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/CurveEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using kernelfix::Dist;
using kernelfix::EntityPtr;
using surffix::SurfPtr;

// Clamped knots on [0, 1] with random inner knots; with crease, one inner
// knot repeated to the degree (a corner line).
void RandomKnots(double* U, int k, int n, bool crease, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    std::vector<double> inner(n - k);
    for (double& x : inner)
        x = unit(rng);
    std::sort(inner.begin(), inner.end());
    if (crease && n - k >= k - 1)
        for (int i = 1; i < k - 1; ++i)
            inner[i] = inner[0];
    for (int i = 0; i < k; ++i) {
        U[i] = 0.0;
        U[n + i] = 1.0;
    }
    for (int i = 0; i < n - k; ++i)
        U[k + i] = inner[i];
}

// An order ku × kv surface with n × n points on a bumpy sheet over
// [0, 10]² (a height field, so Su × Sv never vanishes), weights in [0.3, 3]
// when rational.
SurfPtr RandomSheet(int ku, int kv, int n, bool rational, bool crease, unsigned seed)
{
    std::mt19937 rng(seed);
    SurfPtr s(BSRF_Create(ku, n, kv, n));
    RandomKnots(s->U, ku, n, crease, rng);
    RandomKnots(s->V, kv, n, false, rng);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2), height(-2.0, 2.0), weight(0.3, 3.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double w = rational ? weight(rng) : 1.0;
            const double p[3] = {10.0 * i / (n - 1) + jitter(rng), 10.0 * j / (n - 1) + jitter(rng), height(rng)};
            for (int e = 0; e < 3; ++e)
                s->P[i][j][e] = w * p[e];
            s->P[i][j][3] = w;
        }
    return s;
}

// A bilinear sheet of two spans in u over [0, 4] × [0, 3]: a roof of two
// flat faces meeting at a ridge, or with twist, the second span's far corner
// raised so that the span is a saddle.
SurfPtr Roof(double twist)
{
    SurfPtr s(BSRF_Create(2, 3, 2, 2));
    const double U[5] = {0.0, 0.0, 0.4, 1.0, 1.0}, V[4] = {0.0, 0.0, 1.0, 1.0};
    std::copy(U, U + 5, s->U);
    std::copy(V, V + 4, s->V);
    const double x[3] = {0.0, 1.5, 4.0}, z[3] = {0.0, 1.2, 0.3};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            const double p[4] = {x[i], 3.0 * j, z[i] + (i == 2 && j == 1 ? twist : 0.0), 1.0};
            std::copy(p, p + 4, s->P[i][j]);
        }
    return s;
}

// A parallelogram O + u·A + v·B over [0, 1]², tilted against every axis, of
// two spans each way and one weight w throughout: every span is flat.
SurfPtr TiltedParallelogram(double w)
{
    SurfPtr s(BSRF_Create(2, 3, 2, 3));
    const double U[5] = {0.0, 0.0, 0.3, 1.0, 1.0}, V[5] = {0.0, 0.0, 0.65, 1.0, 1.0};
    std::copy(U, U + 5, s->U);
    std::copy(V, V + 5, s->V);
    const double O[3] = {1.0, -2.0, 0.5}, A[3] = {3.1, 0.9, -1.7}, B[3] = {-0.6, 2.3, 1.9};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            for (int e = 0; e < 3; ++e)
                s->P[i][j][e] = w * (O[e] + U[i + 1] * A[e] + V[j + 1] * B[e]);
            s->P[i][j][3] = w;
        }
    return s;
}

// A cubic wave in u swept along a slanted vector in v (linear in v), one
// weight w throughout; with twist the last top point is moved off the sweep.
SurfPtr SweptWave(double w, double twist)
{
    constexpr int n = 6;
    SurfPtr s(BSRF_Create(4, n, 2, 2));
    const double U[n + 4] = {0.0, 0.0, 0.0, 0.0, 0.3, 0.55, 1.0, 1.0, 1.0, 1.0}, V[4] = {0.0, 0.0, 1.0, 1.0};
    std::copy(U, U + n + 4, s->U);
    std::copy(V, V + 4, s->V);
    const double y[n] = {0.0, 1.4, -0.8, 1.1, -1.3, 0.4}, D[3] = {0.7, -0.4, 2.5};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 2; ++j) {
            const double p[3] = {2.0 * i + j * D[0], y[i] + j * D[1], j * D[2] + (i == n - 1 && j == 1 ? twist : 0.0)};
            for (int e = 0; e < 3; ++e)
                s->P[i][j][e] = w * p[e];
            s->P[i][j][3] = w;
        }
    return s;
}

struct Rect {
    std::string label;
    double uv[4];
};

// Rectangles of a record's box: the whole box, one inside a knot span, one
// across spans, a tiny one, one ending on an inner knot and a parameter line.
std::vector<Rect> Rects(const _nurbs_surface& s, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double* U = s.U;
    const double* V = s.V;
    const double u0 = U[s.ku - 1], u1 = U[s.nu], v0 = V[s.kv - 1], v1 = V[s.nv];
    // The widest inner span of each direction.
    auto widest = [](const double* K, int k, int n) {
        int best = k - 1;
        for (int i = k - 1; i < n; ++i)
            if (K[i + 1] - K[i] > K[best + 1] - K[best])
                best = i;
        return best;
    };
    const int su = widest(U, s.ku, s.nu), sv = widest(V, s.kv, s.nv);
    const double a = unit(rng), b = unit(rng);
    std::vector<Rect> rects;
    rects.push_back({"whole", {u0, v0, u1, v1}});
    rects.push_back({"in a span",
                     {U[su] + 0.2 * (U[su + 1] - U[su]), V[sv] + 0.1 * (V[sv + 1] - V[sv]),
                      U[su] + 0.7 * (U[su + 1] - U[su]), V[sv] + 0.45 * (V[sv + 1] - V[sv])}});
    rects.push_back({"across spans",
                     {u0 + 0.3 * a * (u1 - u0), v0 + 0.3 * b * (v1 - v0), u0 + (0.4 + 0.6 * b) * (u1 - u0),
                      v0 + (0.5 + 0.5 * a) * (v1 - v0)}});
    const double cu = u0 + a * (u1 - u0), cv = v0 + b * (v1 - v0), t = 1e-6;
    rects.push_back({"tiny", {std::max(u0, cu - t), std::max(v0, cv - t), std::min(u1, cu + t), std::min(v1, cv + t)}});
    rects.push_back({"ends on a knot", {u0 + 0.5 * (U[su] - u0), V[sv], U[su], V[sv + 1]}});
    rects.push_back({"parameter line", {u0 + 0.25 * (u1 - u0), cv, u0 + 0.75 * (u1 - u0), cv}});
    return rects;
}

double Diagonal3(const double* box)
{
    return Dist(box, box + 3);
}

// The largest coordinate of a box, the scale of its rounding.
double Scale(const double* box)
{
    double m = 0.0;
    for (int e = 0; e < 6; ++e)
        m = std::max(m, std::fabs(box[e]));
    return m;
}

bool Inside(const double* box, const double* p, double grow = 0.0)
{
    for (int e = 0; e < 3; ++e)
        if (!(box[e] - grow <= p[e] && p[e] <= box[e + 3] + grow))
            return false;
    return true;
}

// Dense samples of the record over the rectangle (a grid with its edges,
// then random points) must lie in the box; the largest sampled extent goes
// to extent (min x, y, z, max x, y, z).
void ExpectSamplesInside(const SURFACE* s, const double* uv, const double* box, std::mt19937& rng,
                         const std::string& label, double* extent = nullptr)
{
    double seen[6];
    for (int e = 0; e < 3; ++e) {
        seen[e] = std::numeric_limits<double>::infinity();
        seen[e + 3] = -seen[e];
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int kGrid = 24;
    int outside = 0;
    for (int k = 0; k < kGrid * kGrid + 400; ++k) {
        const double fu = k < kGrid * kGrid ? (k / kGrid) / double(kGrid - 1) : unit(rng);
        const double fv = k < kGrid * kGrid ? (k % kGrid) / double(kGrid - 1) : unit(rng);
        const double u = fu == 1.0 ? uv[2] : uv[0] + fu * (uv[2] - uv[0]);
        const double v = fv == 1.0 ? uv[3] : uv[1] + fv * (uv[3] - uv[1]);
        double P[3];
        ASSERT_EQ(ESRF_EvalPoint(P, s, u, v), 1) << label;
        for (int e = 0; e < 3; ++e) {
            seen[e] = std::min(seen[e], P[e]);
            seen[e + 3] = std::max(seen[e + 3], P[e]);
        }
        if (!Inside(box, P) && ++outside <= 3)
            ADD_FAILURE() << label << ": (" << u << ", " << v << ") evaluates outside the box";
    }
    if (extent)
        std::copy(seen, seen + 6, extent);
}

// 2 |centre - mean of corners| over random sub-rectangles of every size
// (halvings of the rectangle as the subdivision makes them, and random ones)
// must stay within grow; the largest sampled value goes to worst.
void ExpectWideningWithin(const SURFACE* s, const double* uv, double grow, std::mt19937& rng,
                          const std::string& label, double* worst = nullptr)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double most = 0.0;
    int over = 0;
    for (int k = 0; k < 600; ++k) {
        double r[4];
        if (k < 200) {
            // A node of the halving tree: level k % 10, random branch.
            std::copy(uv, uv + 4, r);
            for (int level = 0; level < k % 10; ++level) {
                const int dir = (k + level) & 1;
                const double mid = 0.5 * (r[dir] + r[dir + 2]);
                (unit(rng) < 0.5 ? r[dir] : r[dir + 2]) = mid;
            }
        } else {
            const double scale = std::pow(10.0, -4.0 * unit(rng));
            for (int d = 0; d < 2; ++d) {
                const double w = (uv[d + 2] - uv[d]) * scale * unit(rng);
                r[d] = uv[d] + (uv[d + 2] - uv[d] - w) * unit(rng);
                r[d + 2] = std::min(uv[d + 2], r[d] + w);
            }
        }
        double C[3], c[4][3];
        ASSERT_EQ(ESRF_EvalPoint(C, s, 0.5 * (r[0] + r[2]), 0.5 * (r[1] + r[3])), 1) << label;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(ESRF_EvalPoint(c[i], s, r[(i & 1) * 2], r[1 + (i >> 1) * 2]), 1) << label;
        double mean[3];
        for (int e = 0; e < 3; ++e)
            mean[e] = 0.25 * (c[0][e] + c[1][e] + c[2][e] + c[3][e]);
        const double widening = 2.0 * Dist(C, mean);
        most = std::max(most, widening);
        if (!(widening <= grow) && ++over <= 3)
            ADD_FAILURE() << label << ": widening " << widening << " over grow " << grow << " on [" << r[0] << ", "
                          << r[2] << "] x [" << r[1] << ", " << r[3] << "]";
    }
    if (worst)
        *worst = most;
}

struct Surface {
    std::string label;
    SURFACE* record;
};

std::vector<Surface> NurbsRecords()
{
    using namespace intersectfix;
    std::vector<Surface> rows;
    const int orders[2] = {3, 4};
    unsigned seed = 11;
    for (int k : orders)
        for (bool rational : {false, true})
            for (bool crease : {false, true}) {
                const std::string label = std::string(k == 4 ? "bicubic" : "biquadratic") +
                                          (rational ? " rational" : " polynomial") + (crease ? " creased" : "");
                rows.push_back({label, ESRF_NewNurbs(RandomSheet(k, k, 7, rational, crease, seed++).release())});
            }
    rows.push_back({"linear by quartic, creased", ESRF_NewNurbs(RandomSheet(2, 5, 8, true, false, 3).release())});
    rows.push_back({"cylinder", ESRF_NewNurbs(CentredCylinder(2.0, 3.0).release())});
    rows.push_back({"sphere", ESRF_NewNurbs(NurbsSphere(5.0).release())});
    rows.push_back({"far cylinder", Placed(CentredCylinder(0.5, 1.0), Shift(1e4, -2e4, 3e3))});
    return rows;
}

const _nurbs_surface& SurfaceOf(const SURFACE* s) { return *reinterpret_cast<const ESRF_NURBS*>(s)->surface; }

TEST(PatchEnclosure, NurbsBoxHoldsTheSurfaceAndGrowTheWidening)
{
    std::mt19937 rng(5);
    for (const Surface& row : NurbsRecords()) {
        EntityPtr owner(row.record);
        ASSERT_NE(row.record, nullptr) << row.label;
        for (const Rect& rect : Rects(SurfaceOf(row.record), rng)) {
            const std::string label = row.label + ", " + rect.label;
            double box[6], grow = -1.0;
            ASSERT_EQ(ESSI_PatchEnclosure(row.record, rect.uv, box, &grow), 1) << label;
            ASSERT_GE(grow, 0.0) << label;
            double extent[6];
            ExpectSamplesInside(row.record, rect.uv, box, rng, label, extent);
            ExpectWideningWithin(row.record, rect.uv, grow, rng, label);
            // Small rectangles inside a span: the restricted nets hug the
            // surface and the widening bound is of second order.
            if (rect.label == "tiny") {
                const double side = Diagonal3(box), seen = Diagonal3(extent), round = 1e-12 * Scale(box);
                EXPECT_LT(side, 1.01 * seen + round) << label;
                EXPECT_LT(grow, 1e-3 * seen + round) << label;
            }
        }
    }
}

// The extent of a record along a direction holds every evaluated point's
// projection (a 21 × 21 grid and random points over the rectangle).
TEST(PatchEnclosure, ExtentAlongHoldsTheSurface)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Surface& row : NurbsRecords()) {
        EntityPtr owner(row.record);
        ASSERT_NE(row.record, nullptr) << row.label;
        for (const Rect& rect : Rects(SurfaceOf(row.record), rng))
            for (int d = 0; d < 3; ++d) {
                const std::string label = row.label + ", " + rect.label + ", direction " + std::to_string(d);
                double N[3] = {gauss(rng), gauss(rng), gauss(rng)};
                const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
                for (double& x : N)
                    x /= len;
                double lo = 0.0, hi = -1.0, box[6], grow = 0.0;
                ASSERT_EQ(ESSI_PatchExtentAlong(row.record, rect.uv, N, &lo, &hi), 1) << label;
                ASSERT_EQ(ESSI_PatchEnclosure(row.record, rect.uv, box, &grow), 1) << label;
                double seenLo = std::numeric_limits<double>::infinity(), seenHi = -seenLo;
                auto sample = [&](double a, double b) {
                    const double u = rect.uv[0] + a * (rect.uv[2] - rect.uv[0]);
                    const double v = rect.uv[1] + b * (rect.uv[3] - rect.uv[1]);
                    double P[3];
                    ASSERT_EQ(ESRF_EvalPoint(P, row.record, u, v), 1) << label;
                    const double x = N[0] * P[0] + N[1] * P[1] + N[2] * P[2];
                    seenLo = std::min(seenLo, x);
                    seenHi = std::max(seenHi, x);
                };
                for (int i = 0; i <= 20; ++i)
                    for (int j = 0; j <= 20; ++j)
                        sample(i / 20.0, j / 20.0);
                for (int k = 0; k < 200; ++k)
                    sample(unit(rng), unit(rng));
                EXPECT_LE(lo, seenLo) << label;
                EXPECT_GE(hi, seenHi) << label;
                // No wider than the box's own projection (the hull the box
                // is made from, widened alike).
                const double boxLo = std::min(N[0] * box[0], N[0] * box[3]) + std::min(N[1] * box[1], N[1] * box[4]) +
                                     std::min(N[2] * box[2], N[2] * box[5]);
                const double boxHi = std::max(N[0] * box[0], N[0] * box[3]) + std::max(N[1] * box[1], N[1] * box[4]) +
                                     std::max(N[2] * box[2], N[2] * box[5]);
                EXPECT_LE(hi - lo, (boxHi - boxLo) * (1.0 + 1e-12) + 1e-12 * Scale(box)) << label;
            }
    }
}


// Every patch the subdivision accepts inside a rectangle has its box (corners
// and centre, widened) inside the rectangle's box grown by grow, and inside
// the grown box of the patch's own rectangle: the bound a lazy descent uses
// at every node.
void ExpectPatchBoxesInside(const SURFACE* s, const double* uv, const double* tol, const std::string& label)
{
    double box[6], grow;
    ASSERT_EQ(ESSI_PatchEnclosure(s, uv, box, &grow), 1) << label;
    SSI_SUBDIV* sub = nullptr;
    ASSERT_EQ(ESSI_Subdivide(s, uv, tol[0], tol[1], tol[2], &sub), 1) << label;
    int patches = 0, outside = 0;
    for (const SSI_PATCH* p = sub->patches; p; p = p->next, ++patches) {
        const double own[4] = {p->c[0]->u, p->c[0]->v, p->c[3]->u, p->c[3]->v};
        double ownBox[6], ownGrow;
        ASSERT_EQ(ESSI_PatchEnclosure(s, own, ownBox, &ownGrow), 1) << label;
        const bool inRect = Inside(box, p->box, grow) && Inside(box, p->box + 3, grow);
        const bool inOwn = Inside(ownBox, p->box, ownGrow) && Inside(ownBox, p->box + 3, ownGrow);
        if ((!inRect || !inOwn) && ++outside <= 3)
            ADD_FAILURE() << label << ": the box of the patch [" << own[0] << ", " << own[2] << "] x [" << own[1]
                          << ", " << own[3] << "] leaves the grown box of " << (inRect ? "its own rectangle" : "the rectangle");
    }
    EXPECT_GT(patches, 20) << label;
    ESSI_FreeSubdivision(sub);
}

TEST(PatchEnclosure, SubdivisionPatchBoxesLieInTheGrownBox)
{
    std::mt19937 rng(9);
    const double tol[3] = {0.005, 0.2, 0.2};
    for (const Surface& row : NurbsRecords()) {
        EntityPtr owner(row.record);
        // The normal test never accepts a patch across a crease.
        if (row.label.find("creased") != std::string::npos)
            continue;
        for (const Rect& rect : Rects(SurfaceOf(row.record), rng))
            if (rect.label == "whole" || rect.label == "across spans" || rect.label == "in a span")
                ExpectPatchBoxesInside(row.record, rect.uv, tol, row.label + ", " + rect.label);
    }
}

// The box of the points a record evaluates to at a rectangle's corners,
// grown by g.
void CornerBox(const SURFACE* s, const double* uv, double g, double* box)
{
    for (int k = 0; k < 4; ++k) {
        double P[3];
        ASSERT_EQ(ESRF_EvalPoint(P, s, uv[k & 1 ? 2 : 0], uv[k & 2 ? 3 : 1]), 1);
        for (int e = 0; e < 3; ++e) {
            box[e] = k == 0 ? P[e] : std::min(box[e], P[e]);
            box[e + 3] = k == 0 ? P[e] : std::max(box[e + 3], P[e]);
        }
    }
    for (int e = 0; e < 3; ++e) {
        box[e] -= g;
        box[e + 3] += g;
    }
}

// The stray noted over a rectangle bounds, for the rectangle and any
// rectangle inside it, how far the points stray from the box of the corners'
// points; three times it also holds every patch box the subdivision makes
// inside (the bound a lazy descent gives each node when it is made): for the
// rectangle's corners and for each patch's own.
TEST(PatchEnclosure, StrayHoldsSamplesAndPatchBoxes)
{
    std::mt19937 rng(13);
    const double tol[3] = {0.005, 0.2, 0.2};
    for (const Surface& row : NurbsRecords()) {
        EntityPtr owner(row.record);
        const SURFACE* s = row.record;
        for (const Rect& rect : Rects(SurfaceOf(s), rng)) {
            const std::string label = row.label + ", " + rect.label;
            PatchStray k;
            ASSERT_TRUE(ESSI_PatchStray(s, rect.uv, &k)) << label;
            const double* uv = rect.uv;
            const double quarter[4] = {uv[0], uv[1], 0.5 * (uv[0] + uv[2]), 0.5 * (uv[1] + uv[3])};
            for (const double* r : {uv, quarter}) {
                double box[6];
                CornerBox(s, r, ESSI_StrayOver(k, r), box);
                ExpectSamplesInside(s, r, box, rng, label);
            }
            // The normal test never accepts a patch across a crease.
            if (row.label.find("creased") != std::string::npos ||
                !(rect.label == "whole" || rect.label == "across spans" || rect.label == "in a span"))
                continue;
            SSI_SUBDIV* sub = nullptr;
            ASSERT_EQ(ESSI_Subdivide(s, uv, tol[0], tol[1], tol[2], &sub), 1) << label;
            double whole[6];
            CornerBox(s, uv, 3.0 * ESSI_StrayOver(k, uv), whole);
            int patches = 0, outside = 0;
            for (const SSI_PATCH* p = sub->patches; p; p = p->next, ++patches) {
                const double own[4] = {p->c[0]->u, p->c[0]->v, p->c[3]->u, p->c[3]->v};
                const double d = 3.0 * ESSI_StrayOver(k, own);
                double ownBox[6];
                for (int e = 0; e < 3; ++e) {
                    ownBox[e] = std::min({p->c[0]->p[e], p->c[1]->p[e], p->c[2]->p[e], p->c[3]->p[e]}) - d;
                    ownBox[e + 3] = std::max({p->c[0]->p[e], p->c[1]->p[e], p->c[2]->p[e], p->c[3]->p[e]}) + d;
                }
                const bool inWhole = Inside(whole, p->box) && Inside(whole, p->box + 3);
                const bool inOwn = Inside(ownBox, p->box) && Inside(ownBox, p->box + 3);
                if ((!inWhole || !inOwn) && ++outside <= 3)
                    ADD_FAILURE() << label << ": the box of the patch [" << own[0] << ", " << own[2] << "] x ["
                                  << own[1] << ", " << own[3] << "] leaves the stray box of "
                                  << (inWhole ? "its own corners" : "the rectangle's corners");
            }
            EXPECT_GT(patches, 20) << label;
            ESSI_FreeSubdivision(sub);
        }
    }
}

// Offsets at both sides of sheets (one creased), cylinders, a sphere with
// its poles, a plane and bilinear roofs (two flat faces; a face beside a
// saddle). Where the normal bound cannot be made (large rectangles, poles)
// the box falls back to the base's grown by |d|, which still holds the points.
TEST(PatchEnclosure, OffsetBoxHoldsTheOffsetSurface)
{
    using namespace intersectfix;
    std::mt19937 rng(13);
    struct Row {
        std::string label;
        SURFACE* base;
        double d;
    };
    std::vector<Row> rows = {
        {"bicubic rational", ESRF_NewNurbs(RandomSheet(4, 4, 7, true, false, 21).release()), 0.4},
        {"bicubic polynomial creased", ESRF_NewNurbs(RandomSheet(4, 4, 7, false, true, 22).release()), -0.7},
        {"biquadratic rational", ESRF_NewNurbs(RandomSheet(3, 3, 6, true, false, 23).release()), -0.3},
        {"cylinder outwards", ESRF_NewNurbs(CentredCylinder(2.0, 3.0).release()), 0.5},
        {"cylinder inwards", ESRF_NewNurbs(CentredCylinder(2.0, 3.0).release()), -1.0},
        {"sphere", ESRF_NewNurbs(NurbsSphere(5.0).release()), 1.5},
        {"plane", ESRF_NewNurbs(surffix::Plane(3.0, 2.0).release()), 0.25},
        {"roof", ESRF_NewNurbs(Roof(0.0).release()), 0.6},
        {"roof with a saddle", ESRF_NewNurbs(Roof(1.5).release()), -0.8},
        {"tilted parallelogram", ESRF_NewNurbs(TiltedParallelogram(2.5).release()), -0.9},
        {"swept wave", ESRF_NewNurbs(SweptWave(1.0, 0.0).release()), 0.45},
        {"weighted swept wave", ESRF_NewNurbs(SweptWave(1.7, 0.0).release()), -0.6},
        {"twisted swept wave", ESRF_NewNurbs(SweptWave(1.0, 3.0).release()), 0.45},
    };
    for (const Row& row : rows) {
        EntityPtr base(row.base);
        EntityPtr offset(ESRF_NewOffset(row.base, row.d));
        const _nurbs_surface& s = SurfaceOf(row.base);
        for (const Rect& rect : Rects(s, rng)) {
            const std::string label = row.label + ", " + rect.label;
            double box[6], grow;
            ASSERT_EQ(ESSI_PatchEnclosure(offset.get(), rect.uv, box, &grow), 1) << label;
            double extent[6];
            ExpectSamplesInside(offset.get(), rect.uv, box, rng, label, extent);
            ExpectWideningWithin(offset.get(), rect.uv, grow, rng, label);
            // The plane z = 0 moves to z = d, flat (but for the rounding of
            // the normal bound, which grows as the rectangle shrinks).
            if (row.label == "plane") {
                const double flat = 0.01 * Diagonal3(extent) + 1e-12;
                EXPECT_NEAR(box[2], row.d, flat) << label;
                EXPECT_NEAR(box[5], row.d, flat) << label;
                EXPECT_LT(grow, flat) << label;
            }
            // Inside one flat face the offset is that face moved: the box is
            // its hull and grow is rounding.
            if ((row.label == "roof" || row.label == "tilted parallelogram") && rect.label == "in a span") {
                const double round = 1e-12 * Scale(box);
                EXPECT_LT(Diagonal3(box), Diagonal3(extent) * (1.0 + 1e-9) + round) << label;
                EXPECT_LT(grow, round) << label;
            }
            // Small rectangles: the box hugs the points and the widening
            // bound is well below the box (rounding keeps it from vanishing).
            if (rect.label == "tiny") {
                const double side = Diagonal3(box), seen = Diagonal3(extent), round = 1e-12 * Scale(box);
                EXPECT_LT(side, 1.05 * seen + round) << label;
                EXPECT_LT(grow, 0.1 * seen + round) << label;
            }
        }
    }
}

// The subdivision of offsets: patch boxes inside the grown boxes of the
// rectangle and of their own rectangles.
TEST(PatchEnclosure, OffsetSubdivisionPatchBoxesLieInTheGrownBox)
{
    using namespace intersectfix;
    const double tol[3] = {0.01, 0.3, 0.3};
    EntityPtr sheet(ESRF_NewNurbs(RandomSheet(4, 4, 6, true, false, 31).release()));
    EntityPtr cylinder(ESRF_NewNurbs(CentredCylinder(2.0, 3.0).release()));
    EntityPtr overSheet(ESRF_NewOffset(sheet.get(), -0.5));
    EntityPtr overCylinder(ESRF_NewOffset(cylinder.get(), 0.75));
    EntityPtr saddle(ESRF_NewNurbs(Roof(1.5).release()));
    EntityPtr overSaddle(ESRF_NewOffset(saddle.get(), -0.8));
    const double inSaddle[4] = {0.45, 0.05, 0.95, 0.9};
    ExpectPatchBoxesInside(overSaddle.get(), inSaddle, tol, "saddle offset");
    EntityPtr wave(ESRF_NewNurbs(SweptWave(1.0, 0.0).release()));
    EntityPtr overWave(ESRF_NewOffset(wave.get(), 0.45));
    const double inWave[4] = {0.2, 0.1, 0.5, 0.8};
    ExpectPatchBoxesInside(overWave.get(), inWave, tol, "swept wave offset");
    const double inSheet[4] = {0.3, 0.35, 0.6, 0.55}, inCylinder[4] = {0.1, 0.0, 0.6, 1.0};
    ExpectPatchBoxesInside(overSheet.get(), inSheet, tol, "sheet offset");
    ExpectPatchBoxesInside(overCylinder.get(), inCylinder, tol, "cylinder offset");
}

// Sphere records in a tilted frame: rectangles over the whole sphere, a
// quarter through a pole, one across the seam, narrow and tiny ones.
TEST(PatchEnclosure, SphereRecordBoxHoldsTheSphere)
{
    std::mt19937 rng(17);
    const _rect_fm3d frame = kernelfix::Tilted();
    EntityPtr sphere(ESRF_NewSphere(&frame, 2.5));
    const double pi = std::acos(-1.0);
    const Rect rects[] = {
        {"whole", {0.0, -0.5 * pi, 2.0 * pi, 0.5 * pi}},
        {"through a pole", {0.3, 0.2, 0.3 + 0.5 * pi, 0.5 * pi}},
        {"across the seam", {-0.4, -0.3, 0.4, 0.1}},
        {"narrow band", {1.0, -0.001, 5.0, 0.001}},
        {"tiny", {2.1, 0.7, 2.1 + 1e-6, 0.7 + 1e-6}},
    };
    for (const Rect& rect : rects) {
        const std::string label = "sphere record, " + rect.label;
        double box[6], grow;
        ASSERT_EQ(ESSI_PatchEnclosure(sphere.get(), rect.uv, box, &grow), 1) << label;
        double extent[6];
        ExpectSamplesInside(sphere.get(), rect.uv, box, rng, label, extent);
        ExpectWideningWithin(sphere.get(), rect.uv, grow, rng, label);
        const double side = Diagonal3(box), seen = Diagonal3(extent), round = 1e-12 * Scale(box);
        // The whole sphere's box is the ball's; small ones hug the points.
        if (rect.label == "whole")
            for (int e = 0; e < 3; ++e) {
                EXPECT_NEAR(box[e], frame.O[e] - 2.5, 1e-9) << label;
                EXPECT_NEAR(box[e + 3], frame.O[e] + 2.5, 1e-9) << label;
            }
        if (rect.label == "tiny") {
            EXPECT_LT(side, 1.01 * seen + round) << label;
            EXPECT_LT(grow, 1e-3 * seen + round) << label;
        }
    }
    const double tol[3] = {0.01, 0.3, 0.3};
    ExpectPatchBoxesInside(sphere.get(), rects[2].uv, tol, "sphere record, across the seam");
}

// Bounds as they were before the per-span bounds were kept with the record
// (PatchEnclosureRecorded.inc): every box now lies inside the recorded one
// and grow is no larger, over halving-tree rectangles of every depth,
// parameter lines and knot-aligned rectangles of NURBS records of orders 2 to
// 5, polynomial and rational, and offsets of them; dense samples still lie in
// every box. Rewrite the recording (only from code whose bounds are trusted) with
//   KORVEL_RECORD_ENCLOSURES=toolpath/surfkernel/tests/PatchEnclosureRecorded.inc
//   build/default/bin/carvex_surfkernel_tests --gtest_filter='*NoLooserThanRecorded'
// (one command line).
struct RecordedEnclosure {
    int record;
    double uv[4], box[6], grow;
};

const RecordedEnclosure kRecorded[] = {
#include "PatchEnclosureRecorded.inc"
};

// The records of the recording, by index: bases first, each offset after its
// base.
std::vector<Surface> RecordedRecords()
{
    std::vector<Surface> rows;
    auto add = [&](const std::string& label, SurfPtr s, double d) {
        SURFACE* base = ESRF_NewNurbs(s.release());
        rows.push_back({label, base});
        rows.push_back({label + " offset", ESRF_NewOffset(base, d)});
    };
    add("wavy polynomial", surffix::Wavy(20, false), 0.3);
    add("wavy rational", surffix::Wavy(20, true), -0.3);
    add("biquadratic creased", RandomSheet(3, 3, 7, false, true, 41), 0.4);
    add("linear by quartic rational", RandomSheet(2, 5, 8, true, false, 3), -0.2);
    add("swept wave", SweptWave(1.0, 0.0), 0.45);
    add("tilted parallelogram", TiltedParallelogram(2.5), -0.9);
    return rows;
}

// Halving-tree nodes of depths 0 to 12 over the knot range, parameter lines
// in u and in v, and a rectangle from knot to knot.
std::vector<std::array<double, 4>> RecordedRects(const _nurbs_surface& s, std::mt19937& rng)
{
    const double u0 = s.U[s.ku - 1], u1 = s.U[s.nu], v0 = s.V[s.kv - 1], v1 = s.V[s.nv];
    std::vector<std::array<double, 4>> rects;
    for (int depth = 0; depth <= 12; ++depth)
        for (int k = 0; k < 8; ++k) {
            std::array<double, 4> r = {u0, v0, u1, v1};
            for (int l = 0; l < depth; ++l) {
                const int d = (l + k) & 1;
                const double mid = 0.5 * (r[d] + r[d + 2]);
                (rng() & 1 ? r[d] : r[d + 2]) = mid;
            }
            rects.push_back(r);
        }
    const std::array<double, 4> node = rects[5 * 8 + 3];
    rects.push_back({node[0], node[1], node[2], node[1]});
    rects.push_back({node[0], node[1], node[0], node[3]});
    rects.push_back({s.U[s.ku], s.V[s.kv - 1], s.U[s.nu - 1], s.V[s.kv]});
    return rects;
}

TEST(PatchEnclosure, NoLooserThanRecorded)
{
    const std::vector<Surface> records = RecordedRecords();
    std::vector<EntityPtr> owners;
    for (const Surface& row : records)
        owners.emplace_back(row.record);
    std::mt19937 rng(23);
    const char* path = std::getenv("KORVEL_RECORD_ENCLOSURES");
    if (path != nullptr) {
        std::FILE* f = std::fopen(path, "w");
        ASSERT_NE(f, nullptr) << path;
        std::fprintf(f, "// record, uv, box, grow: written by the test NoLooserThanRecorded (PatchEnclosureTest.cpp).\n");
        for (int i = 0; i < static_cast<int>(records.size()); ++i) {
            const _nurbs_surface& s = SurfaceOf(records[i & ~1].record);
            for (const auto& r : RecordedRects(s, rng)) {
                double box[6], grow;
                ASSERT_EQ(ESSI_PatchEnclosure(records[i].record, r.data(), box, &grow), 1) << records[i].label;
                std::fprintf(f, "{%d, {%a, %a, %a, %a}, {%a, %a, %a, %a, %a, %a}, %a},\n", i, r[0], r[1], r[2], r[3],
                             box[0], box[1], box[2], box[3], box[4], box[5], grow);
            }
        }
        std::fclose(f);
        return;
    }
    int count = 0;
    for (const RecordedEnclosure& rec : kRecorded) {
        ASSERT_LT(rec.record, static_cast<int>(records.size()));
        const Surface& row = records[rec.record];
        const std::string label = row.label + " over [" + std::to_string(rec.uv[0]) + ", " + std::to_string(rec.uv[2]) +
                                  "] x [" + std::to_string(rec.uv[1]) + ", " + std::to_string(rec.uv[3]) + "]";
        double box[6], grow;
        ASSERT_EQ(ESSI_PatchEnclosure(row.record, rec.uv, box, &grow), 1) << label;
        for (int e = 0; e < 3; ++e) {
            EXPECT_GE(box[e], rec.box[e]) << label << ", axis " << e;
            EXPECT_LE(box[e + 3], rec.box[e + 3]) << label << ", axis " << e;
        }
        EXPECT_LE(grow, rec.grow) << label;
        ExpectSamplesInside(row.record, rec.uv, box, rng, label);
        ++count;
    }
    EXPECT_EQ(count, static_cast<int>(records.size()) * (13 * 8 + 3));
}

// The bounds kept between calls (whole span patches with the record, cut ones
// in a per-thread memo) change no result: every node of a descent bounded in
// the descent's order, in the reverse order on a new record, and from four
// threads at once on one record, each thread in its own order, gives the
// same box and grow bit for bit.
TEST(PatchEnclosure, SameBoundsWhateverCameBefore)
{
    std::vector<std::array<double, 4>> rects;
    std::vector<std::array<double, 4>> todo = {{0.0, 0.0, 1.0, 1.0}};
    while (!todo.empty() && rects.size() < 255) {
        const std::array<double, 4> r = todo.back();
        todo.pop_back();
        rects.push_back(r);
        const int d = rects.size() % 2;
        const double mid = 0.5 * (r[d] + r[d + 2]);
        std::array<double, 4> lo = r, hi = r;
        lo[d + 2] = mid;
        hi[d] = mid;
        todo.push_back(hi);
        todo.push_back(lo);
    }
    rects.push_back({0.25, 0.5, 0.75, 0.5}); // a parameter line
    for (const bool offset : {false, true}) {
        using Result = std::array<double, 7>;
        auto bound = [&](const SURFACE* s, const std::array<double, 4>& r) {
            Result out;
            EXPECT_EQ(ESSI_PatchEnclosure(s, r.data(), out.data(), &out[6]), 1);
            return out;
        };
        EntityPtr firstBase(ESRF_NewNurbs(surffix::Wavy(12, true).release()));
        EntityPtr secondBase(ESRF_NewNurbs(surffix::Wavy(12, true).release()));
        EntityPtr firstOffset(ESRF_NewOffset(firstBase.get(), 0.25));
        EntityPtr secondOffset(ESRF_NewOffset(secondBase.get(), 0.25));
        const SURFACE* first = offset ? firstOffset.get() : firstBase.get();
        const SURFACE* second = offset ? secondOffset.get() : secondBase.get();
        std::vector<Result> expected;
        for (const auto& r : rects)
            expected.push_back(bound(first, r));
        const std::string label = offset ? "offset" : "NURBS";
        for (std::size_t k = rects.size(); k-- > 0;)
            EXPECT_EQ(bound(second, rects[k]), expected[k]) << label << ", reverse order, node " << k;
        std::vector<std::vector<Result>> got(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t k = 0; k < rects.size(); ++k)
                    got[t].push_back(bound(second, rects[(k * (2 * t + 1) + 7 * t) % rects.size()]));
            });
        for (std::thread& th : threads)
            th.join();
        for (int t = 0; t < 4; ++t)
            for (std::size_t k = 0; k < rects.size(); ++k)
                EXPECT_EQ(got[t][k], expected[(k * (2 * t + 1) + 7 * t) % rects.size()])
                    << label << ", thread " << t << ", call " << k;
    }
}

TEST(PatchEnclosure, UnsupportedRecordsAndRectanglesGiveNothing)
{
    using namespace intersectfix;
    EntityPtr sheet(ESRF_NewNurbs(RandomSheet(4, 4, 6, true, false, 1).release()));
    EntityPtr sphere(ESRF_NewSphere(nullptr, 2.0));
    const double dir[3] = {0, 0, 1};
    EntityPtr extrusion(ESRF_NewExtrusion(ECRV_NewCircle(nullptr, 1.0), dir));
    EntityPtr overSphere(ESRF_NewOffset(sphere.get(), 0.5));
    EntityPtr overSheet(ESRF_NewOffset(sheet.get(), 0.5));
    EntityPtr overOffset(ESRF_NewOffset(overSheet.get(), 0.5));
    EntityPtr empty(ESRF_NewNurbs(nullptr));
    // A zero and a negative weight at corners of the net (the record is made
    // first: its Bezier patches are made on first use).
    EntityPtr zeroWeight(ESRF_NewNurbs(RandomSheet(3, 3, 5, false, false, 2).release()));
    EntityPtr negativeWeight(ESRF_NewNurbs(RandomSheet(4, 4, 5, true, false, 3).release()));
    SurfaceOf(zeroWeight.get()).P[0][0][3] = 0.0;
    SurfaceOf(negativeWeight.get()).P[4][4][3] = -0.5;
    for (int e = 0; e < 3; ++e)
        SurfaceOf(negativeWeight.get()).P[4][4][e] *= -1.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* label;
        const SURFACE* s;
        double uv[4];
    } rows[] = {
        {"extrusion", extrusion.get(), {0, 0, 1, 1}},
        {"offset of a sphere record", overSphere.get(), {0, 0, 1, 1}},
        {"offset of an offset", overOffset.get(), {0.2, 0.2, 0.3, 0.3}},
        {"record without a surface", empty.get(), {0, 0, 1, 1}},
        {"zero weight", zeroWeight.get(), {0, 0, 0.1, 0.1}},
        {"negative weight", negativeWeight.get(), {0.9, 0.9, 1, 1}},
        {"below the range", sheet.get(), {-0.1, 0, 0.5, 0.5}},
        {"beyond the range", sheet.get(), {0.5, 0.5, 1, 1.001}},
        {"upside down", sheet.get(), {0.5, 0.5, 0.4, 0.6}},
        {"not a number", sheet.get(), {0.2, nan, 0.4, 0.6}},
        {"null record", nullptr, {0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        double box[6] = {7, 7, 7, 7, 7, 7}, grow = 7;
        EXPECT_EQ(ESSI_PatchEnclosure(row.s, row.uv, box, &grow), 0) << row.label;
        for (double x : box)
            EXPECT_EQ(x, 7.0) << row.label << ": the box changed";
        EXPECT_EQ(grow, 7.0) << row.label;
    }
    double box[6], grow;
    const double uv[4] = {0, 0, 1, 1};
    EXPECT_EQ(ESSI_PatchEnclosure(sheet.get(), nullptr, box, &grow), 0);
    EXPECT_EQ(ESSI_PatchEnclosure(sheet.get(), uv, nullptr, &grow), 0);
    EXPECT_EQ(ESSI_PatchEnclosure(sheet.get(), uv, box, nullptr), 0);
    EXPECT_EQ(ESSI_PatchEnclosure(sheet.get(), uv, box, &grow), 1);
}

} // namespace
