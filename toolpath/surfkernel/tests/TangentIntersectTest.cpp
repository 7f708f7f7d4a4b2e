// Surface/surface intersection on both sides of tangency, against the closed
// forms: a plane and a cylinder, a torus and a plane, a sphere in a cylinder
// and two parallel planes, the one moved into the other by depths from -1e-3
// to 1e-3 (1e-10 to 1e-7 among them). Every answer is either done (1) with
// every true curve within the point tolerance of a curve of the answer, or
// reported as not whole (-4); never done with a curve missing, and done
// wherever the depth is 1e-4 or more either way. Whatever the
// result, every point of the answer lies within the point tolerance of both
// surfaces, and no curve shorter than the chord tolerance repeats another.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "IntersectFixtures.h"
#include "framework/numerak/Point3D.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using surffix::SurfPtr;
using Point = std::array<double, 3>;
using Polyline = std::vector<Point>;
constexpr double kPi = std::numbers::pi;

double Len(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

double Dist(const double* a, const double* b) { return Len(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The bilinear record through the four corners: (u, v) = (0, 0), (1, 0),
// (0, 1), (1, 1).
SurfPtr Bilinear(const Point& p00, const Point& p10, const Point& p01, const Point& p11)
{
    SurfPtr s(BSRF_Create(2, 2, 2, 2));
    const Point* c[2][2] = {{&p00, &p01}, {&p10, &p11}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            for (int e = 0; e < 3; ++e)
                s->P[i][j][e] = (*c[i][j])[e];
            s->P[i][j][3] = 1.0;
        }
    return s;
}

SurfPtr Moved(SurfPtr s, double x, double y, double z)
{
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j) {
            const double w = s->P[i][j][3];
            s->P[i][j][0] += w * x;
            s->P[i][j][1] += w * y;
            s->P[i][j][2] += w * z;
        }
    return s;
}

// One pair of a tangent family at a depth: both records, the distance of a
// point from each true surface, and the true curves (dense polylines; none
// where the surfaces do not meet).
struct TangentCase {
    std::string label;
    SurfPtr a, b;
    std::function<double(const double*)> distA, distB;
    std::vector<Polyline> truth;
    bool overlap = false; // the surfaces share a piece of area: only -4 is sound
};

Polyline Circle(double radius, double z, int n = 2000)
{
    Polyline l;
    for (int k = 0; k <= n; ++k) {
        const double a = 2 * kPi * k / n;
        l.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return l;
}

Polyline Segment(const Point& p, const Point& q, int n = 1000)
{
    Polyline l;
    for (int k = 0; k <= n; ++k) {
        const double f = static_cast<double>(k) / n;
        l.push_back({p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1]), p[2] + f * (q[2] - p[2])});
    }
    return l;
}

// The cylinder of radius 1.7 about the vertical line through (0.3, -0.2)
// from z = 0 to 4, and the plane x = 2 - depth over y in [-3.1, 3.1], z in
// [-2.6, 2.4]: the lines y = -0.2 ± sqrt(1.7² - (1.7 - depth)²), z in [0, 2.4].
TangentCase PlaneCylinder(double depth)
{
    TangentCase c;
    const double x = 2.0 - depth;
    c.a = Moved(surffix::Cylinder(1.7, 4.0), 0.3, -0.2, 0.0);
    c.b = Bilinear({x, -3.1, -2.6}, {x, 3.1, -2.6}, {x, -3.1, 2.4}, {x, 3.1, 2.4});
    c.distA = [](const double* p) { return std::fabs(std::hypot(p[0] - 0.3, p[1] + 0.2) - 1.7); };
    c.distB = [x](const double* p) { return std::fabs(p[0] - x); };
    if (depth >= 0.0) {
        const double w = std::sqrt(depth * (3.4 - depth));
        for (double y : depth > 0.0 ? std::vector<double>{-0.2 - w, -0.2 + w} : std::vector<double>{-0.2})
            c.truth.push_back(Segment({x, y, 0.0}, {x, y, 2.4}));
    }
    return c;
}

// The torus of radii 3 and 1 about z and the plane z = 1 - depth over
// [-5, 5]²: the circles of radii 3 ± sqrt(1 - (1 - depth)²).
TangentCase TorusPlane(double depth)
{
    TangentCase c;
    const double z = 1.0 - depth;
    c.a = surffix::Torus(3.0, 1.0);
    c.b = Bilinear({-5, -5, z}, {5, -5, z}, {-5, 5, z}, {5, 5, z});
    c.distA = [](const double* p) { return std::fabs(std::hypot(std::hypot(p[0], p[1]) - 3.0, p[2]) - 1.0); };
    c.distB = [z](const double* p) { return std::fabs(p[2] - z); };
    if (depth >= 0.0) {
        const double w = std::sqrt(depth * (2.0 - depth));
        for (double r : depth > 0.0 ? std::vector<double>{3.0 - w, 3.0 + w} : std::vector<double>{3.0})
            c.truth.push_back(Circle(r, z));
    }
    return c;
}

// The sphere of radius 1 + depth about the origin inside the cylinder of
// radius 1 about z from z = -1.5 to 1.5: the circles of radius 1 at
// z = ± sqrt((1 + depth)² - 1).
TangentCase SphereInCylinder(double depth)
{
    TangentCase c;
    const double r = 1.0 + depth;
    c.a = intersectfix::NurbsSphere(r);
    c.b = intersectfix::CentredCylinder(1.0, 1.5);
    c.distA = [r](const double* p) { return std::fabs(Len(p[0], p[1], p[2]) - r); };
    c.distB = [](const double* p) { return std::fabs(std::hypot(p[0], p[1]) - 1.0); };
    if (depth >= 0.0) {
        const double h = std::sqrt(depth * (2.0 + depth));
        for (double z : depth > 0.0 ? std::vector<double>{-h, h} : std::vector<double>{0.0})
            c.truth.push_back(Circle(1.0, z));
    }
    return c;
}

// The plane z = 0 over [-1, 1]² and the plane z = depth over [-0.7, 1.3] ×
// [-0.6, 1.4]: no common point but where they coincide.
TangentCase ParallelPlanes(double depth)
{
    TangentCase c;
    c.a = intersectfix::CentredPlane(1.0, 1.0);
    c.b = Moved(intersectfix::CentredPlane(1.0, 1.0), 0.3, 0.4, depth);
    c.distA = [](const double* p) { return std::fabs(p[2]); };
    c.distB = [depth](const double* p) { return std::fabs(p[2] - depth); };
    c.overlap = depth == 0.0;
    return c;
}

// The uniform cubic B-spline of the knots 0, 1, 2, 3, 4 at t: largest (2/3)
// at t = 2, falling monotonically to 0 at 0 and 4.
double CubicBasis(double t)
{
    const double s = std::fabs(t - 2.0);
    if (s >= 2.0)
        return 0.0;
    return s < 1.0 ? (4.0 - 6.0 * s * s + 3.0 * s * s * s) / 6.0 : (2.0 - s) * (2.0 - s) * (2.0 - s) / 6.0;
}

// The bicubic bump: the 7 × 7 clamped net on the knots 0 (4), 1, 2, 3, 4 (4)
// at the Greville abscissae scaled by k = 0.125 (so x = k u, y = k v), all
// poles at z = 0 but the middle one at amplitude: z = amplitude ·
// B(x / k) · B(y / k), top amplitude · 4/9 at (0.25, 0.25). The plane at
// level · amplitude (half the top by default) cuts it in one closed curve,
// crossed there at about 3.5 · amplitude rad (0.035 rad at 1e-2), found on
// each ray from the top by bisection of the closed form (it falls along every
// ray, to below 0.002 within 2k of the top).
TangentCase BumpPlane(double amplitude, double level = 2.0 / 9.0)
{
    TangentCase c;
    constexpr double k = 0.125;
    const double greville[7] = {0.0, 1.0 / 3.0, 1.0, 2.0, 3.0, 11.0 / 3.0, 4.0};
    SurfPtr s(BSRF_Create(4, 7, 4, 7));
    const double knots[11] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    for (int i = 0; i < 11; ++i) {
        s->U[i] = knots[i];
        s->V[i] = knots[i];
    }
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            double* P = s->P[i][j];
            P[0] = k * greville[i];
            P[1] = k * greville[j];
            P[2] = i == 3 && j == 3 ? amplitude : 0.0;
            P[3] = 1.0;
        }
    c.a = std::move(s);
    const double z = level * amplitude;
    c.b = Bilinear({-0.1, -0.1, z}, {0.6, -0.1, z}, {-0.1, 0.6, z}, {0.6, 0.6, z});
    auto height = [](double x, double y) { return CubicBasis(x / k) * CubicBasis(y / k); };
    // Off the bump: vertical distance over the slope (at most 3.5 ·
    // amplitude, far below 1), close to the distance to the graph.
    c.distA = [=](const double* p) { return std::fabs(p[2] - amplitude * height(p[0], p[1])); };
    c.distB = [z](const double* p) { return std::fabs(p[2] - z); };
    Polyline l;
    constexpr int n = 2000;
    for (int m = 0; m <= n; ++m) {
        const double a = 2 * kPi * m / n, dx = std::cos(a), dy = std::sin(a);
        double lo = 0.0, hi = 2.0 * k;
        for (int it = 0; it < 80; ++it) {
            const double mid = 0.5 * (lo + hi);
            (height(2 * k + mid * dx, 2 * k + mid * dy) > level ? lo : hi) = mid;
        }
        const double r = 0.5 * (lo + hi);
        l.push_back({2 * k + r * dx, 2 * k + r * dy, z});
    }
    c.truth.push_back(l);
    return c;
}

// The curves of an answer.
struct Answer {
    int rc = 0;
    std::vector<const ECRV_INTCUR*> curves;
    int contacts = 0;
};

// The point of the curve at t.
bool At(const ECRV_INTCUR* c, double t, double* p) { return ECRV_IntersectionPoint(c, t, p) == 1; }

// Distance from q to the answer's curves: to the nearest sample, then along
// the curve on both sides of it (golden section on the curve's own points).
double DistanceToAnswer(const Answer& ans, const double* q)
{
    double best = 1e300;
    for (const ECRV_INTCUR* c : ans.curves) {
        const SSI_TRACE* tr = c->trace;
        int near = 0;
        double nearDist = 1e300;
        for (int i = 0; i < tr->n; ++i) {
            const double d = Dist(tr->s[i].p, q);
            if (d < nearDist) {
                nearDist = d;
                near = i;
            }
        }
        best = std::min(best, nearDist);
        // A closed curve's first and last samples are one point: the
        // intervals on both sides of it are looked at.
        const bool closed = tr->n > 2 && Dist(tr->s[0].p, tr->s[tr->n - 1].p) == 0.0;
        const int twin = closed && near == 0 ? tr->n - 1 : closed && near == tr->n - 1 ? 0 : near;
        for (const auto& [from, other] : {std::pair{near, near - 1}, std::pair{near, near + 1},
                                          std::pair{twin, twin - 1}, std::pair{twin, twin + 1}}) {
            if (other < 0 || other >= tr->n)
                continue;
            double lo = std::min(tr->s[from].t, tr->s[other].t), hi = std::max(tr->s[from].t, tr->s[other].t);
            auto f = [&](double t) {
                double p[3];
                return At(c, t, p) ? Dist(p, q) : 1e300;
            };
            const double g = 0.5 * (std::sqrt(5.0) - 1.0);
            for (int it = 0; it < 60; ++it) {
                const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
                if (f(m1) < f(m2))
                    hi = m2;
                else
                    lo = m1;
            }
            best = std::min(best, f(0.5 * (lo + hi)));
        }
    }
    return best;
}

// Distance from p to the samples' polyline of the curve.
double DistanceToSamples(const ECRV_INTCUR* c, const double* p)
{
    double best = 1e300;
    const SSI_TRACE* tr = c->trace;
    for (int i = 0; i + 1 < tr->n; ++i) {
        const double* a = tr->s[i].p;
        const double* b = tr->s[i + 1].p;
        double ab[3], ap[3];
        for (int e = 0; e < 3; ++e) {
            ab[e] = b[e] - a[e];
            ap[e] = p[e] - a[e];
        }
        const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
        const double f = l2 > 0 ? std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / l2, 0.0, 1.0) : 0.0;
        const double x[3] = {a[0] + f * ab[0], a[1] + f * ab[1], a[2] + f * ab[2]};
        best = std::min(best, Dist(p, x));
    }
    if (tr->n == 1)
        best = Dist(p, tr->s[0].p);
    return best;
}

// What a row came to, for the table printed at the end.
struct RowResult {
    std::string label;
    int rc;
    int curves, contacts;
    double missed;  // farthest true point from the answer (rc 1)
    double offSurf; // farthest answer point from either true surface
};

RowResult CheckCase(const TangentCase& k)
{
    SCOPED_TRACE(k.label);
    ESSI_ResetKernelState();
    const double eps = ESSI_GetPointTol();
    double r[3];
    ESSI_GetTraceTolerance(r);
    SURFACE* A = ESRF_NewNurbs(BSRF_Clone(k.a.get()));
    SURFACE* B = ESRF_NewNurbs(BSRF_Clone(k.b.get()));
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    Answer ans;
    ans.rc = ESSI_Intersect(A, B, nullptr, &sa, nullptr, &sb, &contacts, &curves);
    for (const SSI_CURVENODE* c = curves; c; c = c->next)
        ans.curves.push_back(c->curve);
    for (const SSI_POINT* p = contacts; p; p = p->next)
        ++ans.contacts;
    RowResult res{k.label, ans.rc, static_cast<int>(ans.curves.size()), ans.contacts, 0.0, 0.0};
    EXPECT_TRUE(ans.rc == 1 || ans.rc == kSsiIncomplete) << k.label << ": result " << ans.rc;
    if (k.overlap) {
        EXPECT_EQ(ans.rc, kSsiIncomplete) << k.label << ": coincident sheets answered as done";
    }
    // Every point of the answer, four per sample interval, on both surfaces.
    for (const ECRV_INTCUR* c : ans.curves) {
        const SSI_TRACE* tr = c->trace;
        for (int i = 0; i < tr->n; ++i)
            for (int q = 0; q < (i + 1 < tr->n ? 4 : 1); ++q) {
                double p[3];
                const double t = i + 1 < tr->n ? tr->s[i].t + 0.25 * q * (tr->s[i + 1].t - tr->s[i].t) : tr->s[i].t;
                if (!At(c, t, p)) {
                    ADD_FAILURE() << k.label << ": no point at " << t;
                    continue;
                }
                res.offSurf = std::max({res.offSurf, k.distA(p), k.distB(p)});
            }
    }
    for (const SSI_POINT* p = contacts; p; p = p->next)
        res.offSurf = std::max({res.offSurf, k.distA(p->p), k.distB(p->p)});
    EXPECT_LE(res.offSurf, eps) << k.label << ": answer off the surfaces";
    // No stub: a curve shorter than the chord tolerance lying along another.
    for (std::size_t i = 0; i < ans.curves.size(); ++i) {
        const SSI_TRACE* tr = ans.curves[i]->trace;
        if (!(tr->s[tr->n - 1].t - tr->s[0].t < r[2]))
            continue;
        for (std::size_t j = 0; j < ans.curves.size(); ++j) {
            if (j == i)
                continue;
            double far = 0.0;
            for (int s = 0; s < tr->n; ++s)
                far = std::max(far, DistanceToSamples(ans.curves[j], tr->s[s].p));
            EXPECT_GT(far, r[0]) << k.label << ": curve " << i << " is a stub along curve " << j;
        }
    }
    if (ans.rc == 1) {
        // These pairs touch nowhere in a single point: contact points are a
        // curve's scattered pieces.
        EXPECT_EQ(ans.contacts, 0) << k.label << ": contact points answered as done";
        for (const Polyline& l : k.truth)
            for (std::size_t s = 0; s < l.size(); s += 4)
                res.missed = std::max(res.missed, DistanceToAnswer(ans, l[s].data()));
        EXPECT_LE(res.missed, eps) << k.label << ": a true curve is missing from a done answer";
    }
    ESSI_FreePointList(contacts);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
    ENT_Free(A);
    ENT_Free(B);
    return res;
}

std::vector<double> Depths()
{
    std::vector<double> d;
    for (double m : {1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 3e-8, 1e-8, 5e-9, 3e-9, 1e-9, 5e-10, 1e-10}) {
        d.push_back(-m);
        d.push_back(m);
    }
    d.push_back(0.0);
    std::sort(d.begin(), d.end());
    return d;
}

struct Family {
    const char* name;
    TangentCase (*make)(double);
};

constexpr Family kFamilies[] = {{"plane x cylinder", PlaneCylinder},
                                {"torus x plane", TorusPlane},
                                {"sphere in cylinder", SphereInCylinder},
                                {"parallel planes", ParallelPlanes}};

// The depth from which every family's answer is whole (done).
constexpr double kWholeFrom = 1e-4;

TEST(TangentIntersect, DoneOnlyWithEveryTrueCurveNearTangency)
{
    std::vector<RowResult> table;
    for (const Family& f : kFamilies)
        for (double depth : Depths()) {
            TangentCase k = f.make(depth);
            char buf[64];
            std::snprintf(buf, sizeof buf, " at depth %.3g", depth);
            k.label = std::string(f.name) + buf;
            table.push_back(CheckCase(k));
            // From 1e-4 on either side the surfaces lie that far apart or
            // cross at more than the touching angle, each curve far from
            // any other: nothing there may be in doubt.
            if (std::fabs(depth) >= kWholeFrom) {
                EXPECT_EQ(table.back().rc, 1) << k.label << ": a whole answer reported as not whole";
            }
        }
    for (const RowResult& r : table)
        std::printf("%-36s rc %2d curves %3d contacts %4d missed %.3g off %.3g\n", r.label.c_str(), r.rc, r.curves,
                    r.contacts, r.missed, r.offSurf);
}

// A bicubic bump grazing a plane at each amplitude: one closed curve, whole
// where whole is set; else either that or reported as not whole (CheckCase:
// never done with the curve missing or off the true one).
void CheckBumpRows(std::initializer_list<double> amplitudes, bool whole)
{
    for (double amplitude : amplitudes) {
        TangentCase k = BumpPlane(amplitude);
        char buf[64];
        std::snprintf(buf, sizeof buf, "bump x plane at amplitude %.3g", amplitude);
        k.label = buf;
        const RowResult r = CheckCase(k);
        std::printf("%-36s rc %2d curves %3d contacts %4d missed %.3g off %.3g\n", r.label.c_str(), r.rc, r.curves,
                    r.contacts, r.missed, r.offSurf);
        if (!whole)
            continue;
        EXPECT_EQ(r.rc, 1) << k.label << ": a whole answer reported as not whole";
        EXPECT_EQ(r.curves, 1) << k.label;
    }
}

// Amplitudes 1e-2 to 2e-6: crossing at 0.035 to 7e-6 rad. Below 1e-4 the
// surfaces cross at less than the touching angle, and a point between the
// trace's points that lies within the point tolerance of both may lie far
// from the crossing across it (the gap over the angle): the curve's points
// there must still be the crossing's.
TEST(TangentIntersect, BumpGrazingAPlaneIsWhole)
{
    CheckBumpRows({1e-2, 3e-3, 1e-3, 1e-4, 1e-5, 5e-6, 3e-6, 2e-6}, true);
}

// Bumps of seeded random amplitudes (1e-8 to 1e-2, even in the logarithm) cut
// at random levels (0.01 to 0.43 of the amplitude, up to just below the top
// at 4/9), so that the curve meets the knot lines at ever other places and
// angles: each answer whole or reported as not whole (CheckCase).
TEST(TangentIntersect, BumpsAtRandomLevelsNeverDoneWithTheCurveOff)
{
    const unsigned seed = 20261213;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> exponent(-8.0, -2.0), level(0.01, 0.43);
    for (int row = 0; row < 12; ++row) {
        const double amplitude = std::pow(10.0, exponent(rng)), at = level(rng);
        TangentCase k = BumpPlane(amplitude, at);
        char buf[96];
        std::snprintf(buf, sizeof buf, "seed %u row %d: bump %.3g cut at %.3g", seed, row, amplitude, at);
        k.label = buf;
        const RowResult r = CheckCase(k);
        std::printf("%-48s rc %2d curves %3d contacts %4d missed %.3g off %.3g\n", r.label.c_str(), r.rc, r.curves,
                    r.contacts, r.missed, r.offSurf);
    }
}

// Amplitudes 1e-6 to 1e-8, crossing at 3.5e-6 to 3.5e-8 rad.
TEST(TangentIntersect, BumpBarelyGrazingAPlaneIsWholeOrNotDone) { CheckBumpRows({1e-6, 3e-7, 1e-7, 1e-8}, false); }

} // namespace
