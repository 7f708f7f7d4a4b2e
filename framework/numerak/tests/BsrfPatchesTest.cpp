#include "framework/numerak/Bsrf.h"
#include "framework/numerak/BcrvDetail.h"
#include "framework/numerak/NurbsBasis.h"
#include "testing/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using surffix::SurfPtr;

struct PatchesFreer {
    void operator()(BSRF_PATCHES* t) const { BSRF_FreePatches(t); }
};
using PatchesPtr = std::unique_ptr<BSRF_PATCHES, PatchesFreer>;

double Norm(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Knots of one direction: clamped (ends repeated k times) or uniform and
// unclamped (the form of a periodic surface), with some inner knots repeated
// up to the degree, or to the order (a break).
std::vector<double> RandomKnots(std::mt19937& rng, int k, int n, bool clamped, bool breaks)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> U(static_cast<std::size_t>(n + k));
    if (!clamped) {
        const double step = 0.25 + unit(rng);
        for (int i = 0; i < n + k; ++i)
            U[i] = -1.0 + step * i;
        return U;
    }
    const int inner = n - k;
    std::vector<double> values;
    for (int i = 0; i < inner; ++i)
        values.push_back(unit(rng));
    std::sort(values.begin(), values.end());
    // Repeat some inner values in place of their successors.
    const int maxRun = breaks ? k : k - 1;
    for (int i = 0; i + 1 < inner; ++i)
        if (unit(rng) < 0.3)
            for (int r = 1; r < maxRun && i + 1 < inner; ++r, ++i)
                values[i + 1] = values[i];
    int at = 0;
    for (int i = 0; i < k; ++i)
        U[at++] = 0.0;
    for (double x : values)
        U[at++] = x;
    for (int i = 0; i < k; ++i)
        U[at++] = 1.0;
    return U;
}

struct Case {
    std::string label;
    SurfPtr s;
    double scale; // largest control point
};

Case RandomSurface(std::mt19937& rng, int ku, int kv, bool rational, bool clamped, double scale)
{
    std::uniform_int_distribution<int> extra(0, 5);
    std::uniform_real_distribution<double> coord(-scale, scale), weight(0.3, 3.0), unit(0.0, 1.0);
    const int nu = ku + extra(rng), nv = kv + extra(rng);
    _nurbs_surface* s = BSRF_Create(ku, nu, kv, nv);
    const bool breaks = unit(rng) < 0.3;
    const std::vector<double> U = RandomKnots(rng, ku, nu, clamped, breaks);
    const std::vector<double> V = RandomKnots(rng, kv, nv, clamped, breaks);
    std::copy(U.begin(), U.end(), s->U);
    std::copy(V.begin(), V.end(), s->V);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double w = rational ? weight(rng) : 1.0;
            for (int e = 0; e < 3; ++e)
                s->P[i][j][e] = w * coord(rng);
            s->P[i][j][3] = w;
        }
    std::string label = "order " + std::to_string(ku) + "x" + std::to_string(kv) + (rational ? " rational" : "") +
                        (clamped ? " clamped" : " unclamped") + (breaks ? " breaks" : "") + " scale " +
                        std::to_string(scale);
    return {label, SurfPtr(s), scale};
}

// Parameters to sample in one direction: every knot in the domain, points just
// beside them, random ones, and a little outside (clamped by both).
std::vector<double> Samples(std::mt19937& rng, const double* U, int k, int n)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double lo = U[k - 1], hi = U[n];
    std::vector<double> t = {lo - 0.1, hi + 0.1};
    for (int i = k - 1; i <= n; ++i)
        for (double x : {U[i], std::nextafter(U[i], lo - 1.0), std::nextafter(U[i], hi + 1.0)})
            if (x >= lo && x <= hi)
                t.push_back(x);
    for (int i = 0; i < 12; ++i)
        t.push_back(lo + unit(rng) * (hi - lo));
    return t;
}

// f(c) for random surfaces of orders 2 to 6 each way, rational or not, clamped
// or not, and at a large scale.
template <class F>
void ForEachRandomSurface(std::mt19937& rng, F f)
{
    for (int ku = 2; ku <= 6; ++ku)
        for (int kv = 2; kv <= 6; ++kv)
            for (int variant = 0; variant < 4; ++variant)
                f(RandomSurface(rng, ku, kv, variant & 1, !(variant & 2), variant == 3 ? 1000.0 : 1.0));
}

// Smallest non-empty span of a direction.
double ShortestSpan(const double* U, int k, int n)
{
    double h = 1e300;
    for (int i = k - 1; i < n; ++i)
        if (U[i] < U[i + 1])
            h = std::min(h, U[i + 1] - U[i]);
    return h;
}

TEST(BsrfPatches, AgreeWithTheBasisFunctionEvaluators)
{
    std::mt19937 rng(4711);
    int compared = 0;
    double worst = 0.0;
    for (int ku = 2; ku <= 6; ++ku)
        for (int kv = 2; kv <= 6; ++kv)
            for (int variant = 0; variant < 4; ++variant) {
                const bool rational = variant & 1, clamped = !(variant & 2);
                const double scale = (ku + kv + variant) % 3 == 0 ? 1000.0 : 1.0;
                Case c = RandomSurface(rng, ku, kv, rational, clamped, scale);
                const _nurbs_surface* s = c.s.get();
                ASSERT_EQ(BSRF_IsValid(s), 1) << c.label;
                PatchesPtr table(BSRF_NewPatches(s));
                ASSERT_NE(table, nullptr) << c.label;
                // A derivative of order m is measured against the size a control
                // net of this extent can give it: scale·(degree / shortest span)^m,
                // grown by the spread of the weights.
                double wmin = 1e300, wmax = 0.0;
                for (int i = 0; i < s->nu; ++i)
                    for (int j = 0; j < s->nv; ++j) {
                        wmin = std::min(wmin, s->P[i][j][3]);
                        wmax = std::max(wmax, s->P[i][j][3]);
                    }
                const double spread = wmax / wmin;
                const double fu = (ku - 1) / ShortestSpan(s->U, ku, s->nu) * spread;
                const double fv = (kv - 1) / ShortestSpan(s->V, kv, s->nv) * spread;
                const double size[6] = {c.scale, c.scale * fu, c.scale * fv, c.scale * fu * fu, c.scale * fu * fv,
                                        c.scale * fv * fv};
                for (double u : Samples(rng, s->U, ku, s->nu))
                    for (double v : Samples(rng, s->V, kv, s->nv)) {
                        double ref[6][3], got[6][3];
                        ASSERT_EQ(BSRF_Ev2Der(s, u, v, ref[0], ref[1], ref[2], ref[3], ref[4], ref[5]), 1);
                        ASSERT_EQ(
                            BSRF_EvPatches(table.get(), s, u, v, 2, got[0], got[1], got[2], got[3], got[4], got[5]), 1)
                            << c.label;
                        double first[3][3], pos[3];
                        ASSERT_EQ(BSRF_EvPatches(table.get(), s, u, v, 1, first[0], first[1], first[2], nullptr,
                                                 nullptr, nullptr),
                                  1);
                        ASSERT_EQ(BSRF_EvPatches(table.get(), s, u, v, 0, pos, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr),
                                  1);
                        for (int q = 0; q < 6; ++q) {
                            double diff[3];
                            for (int e = 0; e < 3; ++e)
                                diff[e] = got[q][e] - ref[q][e];
                            const double rel = Norm(diff) / std::max(Norm(ref[q]), size[q]);
                            worst = std::max(worst, rel);
                            ASSERT_LE(rel, 1e-12) << c.label << " u " << u << " v " << v << " output " << q;
                        }
                        // Lower orders give the same values as the full evaluation.
                        for (int e = 0; e < 3; ++e) {
                            ASSERT_EQ(pos[e], got[0][e]) << c.label;
                            ASSERT_EQ(first[0][e], got[0][e]) << c.label;
                            ASSERT_EQ(first[1][e], got[1][e]) << c.label;
                            ASSERT_EQ(first[2][e], got[2][e]) << c.label;
                        }
                        ++compared;
                    }
            }
    EXPECT_GT(compared, 10000);
    std::ostringstream text;
    text << worst;
    RecordProperty("worst_relative_error", text.str());
}

// The order of evaluation changes nothing: a table keeps the spans and the
// patch it last used, which must never stand in for the right ones. Points on
// and beside the knots (breaks among them, where the two sides' derivatives
// differ), visited in a shuffled order and back and forth through one table,
// give bit for bit what a fresh table gives for each point alone, and so do
// the table's entries for first partials (BSRF_EvFirstDers) and for the point
// (BSRF_EvPoint) in between.
TEST(BsrfPatches, OrderOfEvaluationChangesNothing)
{
    std::mt19937 rng(90);
    int withBreaks = 0;
    for (int round = 0; round < 40; ++round) {
        const int ku = 2 + round % 4, kv = 2 + (round / 4) % 4;
        Case c = RandomSurface(rng, ku, kv, round % 2 == 1, round % 5 != 4, 1.0);
        withBreaks += c.label.find("breaks") != std::string::npos;
        const _nurbs_surface* s = c.s.get();
        ASSERT_EQ(BSRF_IsValid(s), 1) << c.label;
        std::vector<std::pair<double, double>> points;
        for (double u : Samples(rng, s->U, ku, s->nu))
            for (double v : Samples(rng, s->V, kv, s->nv))
                points.emplace_back(u, v);
        std::shuffle(points.begin(), points.end(), rng);
        const std::size_t count = points.size();
        for (std::size_t i = 0; i < count; ++i)
            points.push_back(points[count - 1 - i]);
        PatchesPtr shared(BSRF_NewPatches(s));
        for (const auto& [u, v] : points) {
            PatchesPtr fresh(BSRF_NewPatches(s));
            double got[6][3], ref[6][3];
            ASSERT_EQ(BSRF_EvPatches(shared.get(), s, u, v, 2, got[0], got[1], got[2], got[3], got[4], got[5]), 1);
            ASSERT_EQ(BSRF_EvPatches(fresh.get(), s, u, v, 2, ref[0], ref[1], ref[2], ref[3], ref[4], ref[5]), 1);
            for (int q = 0; q < 6; ++q)
                for (int e = 0; e < 3; ++e)
                    ASSERT_EQ(got[q][e], ref[q][e]) << c.label << " u " << u << " v " << v << " output " << q;
            double first[3][3], firstRef[3][3];
            ASSERT_EQ(BSRF_EvFirstDers(shared.get(), u, v, first[0], first[1], first[2]), 1);
            PatchesPtr other(BSRF_NewPatches(s));
            ASSERT_EQ(BSRF_EvPatches(other.get(), s, u, v, 1, firstRef[0], firstRef[1], firstRef[2], nullptr, nullptr,
                                     nullptr),
                      1);
            for (int q = 0; q < 3; ++q)
                for (int e = 0; e < 3; ++e)
                    ASSERT_EQ(first[q][e], firstRef[q][e]) << c.label << " u " << u << " v " << v << " first " << q;
            double point[3], pointRef[3];
            ASSERT_EQ(BSRF_EvPoint(shared.get(), u, v, point), 1);
            ASSERT_EQ(BSRF_EvPatches(other.get(), s, u, v, 0, pointRef, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
            for (int e = 0; e < 3; ++e)
                ASSERT_EQ(point[e], pointRef[e]) << c.label << " u " << u << " v " << v << " point";
        }
    }
    EXPECT_GT(withBreaks, 5);
}

// At a collapsed edge (the pole of a hemisphere) the partial along the edge must
// stay as small as the basis functions give it, since callers find poles by
// that partial vanishing.
TEST(BsrfPatches, KeepPolesCollapsed)
{
    for (double r : {1.0, 1000.0}) {
        SurfPtr sphere = surffix::Hemisphere(r);
        PatchesPtr table(BSRF_NewPatches(sphere.get()));
        ASSERT_NE(table, nullptr);
        const _nurbs_surface* s = sphere.get();
        for (double v : {s->V[s->kv - 1], s->V[s->nv]})
            for (int i = 0; i <= 16; ++i) {
                const double u = s->U[s->ku - 1] + (s->U[s->nu] - s->U[s->ku - 1]) * i / 16.0;
                double P[3], Su[3], Sv[3], RP[3], RSu[3], RSv[3];
                ASSERT_EQ(BSRF_EvPatches(table.get(), s, u, v, 1, P, Su, Sv, nullptr, nullptr, nullptr), 1);
                ASSERT_EQ(BSRF_Ev1Der(s, u, v, RP, RSu, RSv), 1);
                const double reference = Norm(RSu);
                EXPECT_LE(Norm(Su), std::max(4.0 * reference, 1e-15 * r)) << "r " << r << " u " << u << " v " << v;
            }
    }
}

// A table serves only its surface; without one, or for another surface, the
// basis-function evaluators answer.
TEST(BsrfPatches, OtherSurfacesAndBadInput)
{
    SurfPtr a = surffix::Cylinder(1.0, 2.0), b = surffix::Cylinder(3.0, 1.0);
    PatchesPtr table(BSRF_NewPatches(a.get()));
    ASSERT_NE(table, nullptr);
    double P[3], Su[3], Sv[3], R[3], RSu[3], RSv[3];
    ASSERT_EQ(BSRF_EvPatches(table.get(), b.get(), 0.3, 0.6, 1, P, Su, Sv, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(BSRF_Ev1Der(b.get(), 0.3, 0.6, R, RSu, RSv), 1);
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(P[e], R[e]);
        EXPECT_EQ(Su[e], RSu[e]);
    }
    ASSERT_EQ(BSRF_EvPatches(nullptr, b.get(), 0.3, 0.6, 0, P, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(P[0], R[0]);
    EXPECT_EQ(BSRF_EvPatches(table.get(), a.get(), 0.3, 0.6, 1, P, nullptr, Sv, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(BSRF_EvPatches(table.get(), a.get(), std::nan(""), 0.6, 0, P, nullptr, nullptr, nullptr, nullptr,
                             nullptr),
              0);
    double Q[3], Qu[3], Qv[3];
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_EQ(BSRF_EvFirstDers(table.get(), bad, 0.6, Q, Qu, Qv), 0);
        EXPECT_EQ(BSRF_EvFirstDers(table.get(), 0.3, bad, Q, Qu, Qv), 0);
        EXPECT_EQ(BSRF_EvPoint(table.get(), bad, 0.6, Q), 0);
        EXPECT_EQ(BSRF_EvPoint(table.get(), 0.3, bad, Q), 0);
    }
    EXPECT_EQ(BSRF_NewPatches(nullptr), nullptr);
    BSRF_FreePatches(nullptr);
}

// Threads evaluating through one fresh table make its patches at the same
// time; every thread gets what a single thread gets.
TEST(BsrfPatches, ThreadsShareOneTable)
{
    SurfPtr s = surffix::Torus(3.0, 1.0);
    PatchesPtr table(BSRF_NewPatches(s.get()));
    ASSERT_NE(table, nullptr);
    constexpr int kGrid = 40, kThreads = 4;
    std::vector<double> results[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i <= kGrid; ++i)
                for (int j = 0; j <= kGrid; ++j) {
                    double P[3], Su[3], Sv[3];
                    BSRF_EvPatches(table.get(), s.get(), static_cast<double>(i) / kGrid,
                                   static_cast<double>(j) / kGrid, 1, P, Su, Sv, nullptr, nullptr, nullptr);
                    results[t].insert(results[t].end(), {P[0], P[1], P[2], Su[0], Su[1], Su[2], Sv[0], Sv[1], Sv[2]});
                }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(results[t], results[0]) << "thread " << t;
}

} // namespace

namespace {

// Bit patterns equal (zeros keep their sign); any NaN matches any NaN, since
// which operand's payload survives is the compiler's choice.
bool SameBits(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// A homogeneous table with values of any size and sign, exact zeros of both
// signs, and now and then an infinity or NaN in the coordinates or the
// weight derivatives (the weight itself stays finite and non-zero, else both
// forms refuse).
void RandomHomogeneous(std::mt19937& rng, double (*Aw)[3][4])
{
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 40), pick(0, 19);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            for (int e = 0; e < 4; ++e) {
                const int kind = pick(rng);
                double x = std::ldexp(mantissa(rng), exponent(rng));
                if (kind < 3)
                    x = 0.0;
                else if (kind < 6)
                    x = -0.0;
                else if (kind == 6 && (k + l > 0 || e < 3))
                    x = std::numeric_limits<double>::infinity();
                else if (kind == 7 && (k + l > 0 || e < 3))
                    x = std::numeric_limits<double>::quiet_NaN();
                Aw[k][l][e] = x;
            }
    if (Aw[0][0][3] == 0.0)
        Aw[0][0][3] = 0.75;
}

} // namespace

// The written-out rational quotients (lanes of two, fewer divisions, none
// at a weight of exactly 1) give the plain loops' values bit for bit at every
// order, also when their outputs overwrite the table they read, and refuse
// the same weights.
TEST(BsrfPatches, RationalQuotientMatchesThePlainLoops)
{
    std::mt19937 rng(2718);
    for (int trial = 0; trial < 40000; ++trial) {
        double Aw[3][3][4];
        RandomHomogeneous(rng, Aw);
        if (trial % 2 == 1)
            Aw[0][0][3] = 1.0; // a non-rational net's weight sum, most often
        for (int d = 0; d <= 2; ++d) {
            double fast[3][3][3], plain[3][3][3];
            std::memset(fast, 0, sizeof fast);
            std::memset(plain, 0, sizeof plain);
            ASSERT_TRUE(numerak::nurbs::detail::RationalDers(Aw, d, fast));
            ASSERT_TRUE(numerak::nurbs::detail::RationalDersByLoops(Aw, d, plain));
            for (int k = 0; k <= d; ++k)
                for (int l = 0; k + l <= d; ++l)
                    for (int e = 0; e < 3; ++e)
                        ASSERT_TRUE(SameBits(fast[k][l][e], plain[k][l][e]))
                            << "trial " << trial << " d " << d << " k " << k << " l " << l << " e " << e << ": "
                            << fast[k][l][e] << " vs " << plain[k][l][e];
            if (Aw[0][0][3] == 1.0) {
                // The same without the divisions.
                std::memset(fast, 0, sizeof fast);
                namespace nd = numerak::nurbs::detail;
                if (d < 2)
                    nd::FirstDersOver(Aw, d, nd::OverUnitWeight{}, fast[0][0], fast[1][0], fast[0][1]);
                else
                    nd::SecondDersOver(Aw, nd::OverUnitWeight{}, fast[0][0], fast[1][0], fast[0][1], fast[2][0],
                                       fast[1][1], fast[0][2]);
                for (int k = 0; k <= d; ++k)
                    for (int l = 0; k + l <= d; ++l)
                        for (int e = 0; e < 3; ++e)
                            ASSERT_TRUE(SameBits(fast[k][l][e], plain[k][l][e]))
                                << "unit weight, trial " << trial << " d " << d << " k " << k << " l " << l;
            }
            if (d < 2)
                continue;
            // In place: the outputs laid over the table's own rows.
            double table[3][3][4];
            std::memcpy(table, Aw, sizeof table);
            ASSERT_TRUE(numerak::nurbs::detail::RationalSecondDers(table, table[0][0], table[1][0], table[0][1],
                                                                   table[2][0], table[1][1], table[0][2]));
            const int at[6][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}};
            for (const auto& kl : at)
                for (int e = 0; e < 3; ++e)
                    ASSERT_TRUE(SameBits(table[kl[0]][kl[1]][e], plain[kl[0]][kl[1]][e])) << "trial " << trial;
        }
    }
    double Aw[3][3][4] = {};
    double out[3][3][3];
    for (double w : {0.0, -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        Aw[0][0][3] = w;
        for (int d = 0; d <= 2; ++d) {
            EXPECT_FALSE(numerak::nurbs::detail::RationalDers(Aw, d, out)) << w;
            EXPECT_FALSE(numerak::nurbs::detail::RationalDersByLoops(Aw, d, out)) << w;
        }
    }
}

// The table sums its patches in lanes of two, with the degrees fixed at
// compile time up to 3, and skips the divisions by a weight sum of exactly 1
// of bilinear non-rational nets: every output, at every order, is bit for bit
// the plain scalar sums' and quotients' (degrees 1 to 5, rational or not, at
// knots, beside them and outside the domain), and so are the outputs of the
// table's entries for the point and the first partials.
TEST(BsrfPatches, LaneSumsMatchThePlainSums)
{
    std::mt19937 rng(1618);
    int compared = 0;
    ForEachRandomSurface(rng, [&](const Case& c) {
        const _nurbs_surface* s = c.s.get();
        PatchesPtr table(BSRF_NewPatches(s));
        ASSERT_NE(table, nullptr) << c.label;
        for (double u : Samples(rng, s->U, s->ku, s->nu))
            for (double v : Samples(rng, s->V, s->kv, s->nv))
                for (int d = 0; d <= 2; ++d) {
                    double fast[6][3] = {}, plain[6][3] = {};
                    ASSERT_EQ(BSRF_EvPatches(table.get(), s, u, v, d, fast[0], fast[1], fast[2], fast[3], fast[4],
                                             fast[5]),
                              1);
                    ASSERT_EQ(numerak::nurbs::detail::EvPatchesPlain(table.get(), s, u, v, d, plain[0], plain[1],
                                                                     plain[2], plain[3], plain[4], plain[5]),
                              1);
                    // The table's entries for the point and the first partials
                    // answer alike.
                    double entry[6][3] = {};
                    if (d == 0) {
                        ASSERT_EQ(BSRF_EvPoint(table.get(), u, v, entry[0]), 1);
                    } else if (d == 1) {
                        ASSERT_EQ(BSRF_EvFirstDers(table.get(), u, v, entry[0], entry[1], entry[2]), 1);
                    }
                    for (int q = 0; q < 6; ++q)
                        for (int e = 0; e < 3; ++e) {
                            ASSERT_TRUE(SameBits(fast[q][e], plain[q][e]))
                                << c.label << " d " << d << " u " << u << " v " << v << " output " << q;
                            if (q <= 2 * d && d <= 1) {
                                ASSERT_TRUE(SameBits(entry[q][e], plain[q][e]))
                                    << c.label << " entry, d " << d << " u " << u << " v " << v << " output " << q;
                            }
                        }
                    ++compared;
                }
    });
    EXPECT_GT(compared, 30000);
}

// The evaluators without a table fix degrees 1 to 3 at compile time and sum
// in lanes of two: their basis values and derivatives, points and partials
// are, bit for bit, those of the plain loops (degrees 1 to 5, rational or not,
// at knots, beside them and outside the domain).
TEST(BsrfPatches, EvaluatorsWithoutTableMatchThePlainLoops)
{
    std::mt19937 rng(4242);
    int compared = 0;
    ForEachRandomSurface(rng, [&](const Case& c) {
        const _nurbs_surface* s = c.s.get();
        const std::vector<double> us = Samples(rng, s->U, s->ku, s->nu), vs = Samples(rng, s->V, s->kv, s->nv);
        for (int dir = 0; dir < 2; ++dir) {
            const double* K = dir == 0 ? s->U : s->V;
            const int k = dir == 0 ? s->ku : s->kv, n = dir == 0 ? s->nu : s->nv;
            for (double t : dir == 0 ? us : vs) {
                const double x = std::clamp(t, K[k - 1], K[n]);
                const int span = numerak::nurbs::FindSpan(n, k - 1, x, K);
                double fast[numerak::nurbs::kMaxOrder] = {}, plain[numerak::nurbs::kMaxOrder] = {};
                numerak::nurbs::BasisFuns(span, x, k - 1, K, fast);
                numerak::nurbs::BasisFunsByLoops(span, x, k - 1, K, plain);
                for (int i = 0; i < k; ++i)
                    ASSERT_TRUE(SameBits(fast[i], plain[i])) << c.label << " dir " << dir << " at " << x;
                for (int nd = 0; nd <= 4; ++nd) {
                    double dFast[5][numerak::nurbs::kMaxOrder] = {}, dPlain[5][numerak::nurbs::kMaxOrder] = {};
                    numerak::nurbs::DersBasisFuns(span, x, k - 1, nd, K, dFast);
                    numerak::nurbs::DersBasisFunsByLoops(span, x, k - 1, nd, K, dPlain);
                    for (int q = 0; q <= nd; ++q)
                        for (int i = 0; i < k; ++i)
                            ASSERT_TRUE(SameBits(dFast[q][i], dPlain[q][i]))
                                << c.label << " dir " << dir << " at " << x << " derivative " << q;
                }
            }
        }
        for (double u : us)
            for (double v : vs) {
                double fast[3] = {}, plain[3] = {};
                ASSERT_EQ(BSRF_EvPos(s, u, v, fast), 1) << c.label;
                ASSERT_EQ(numerak::nurbs::detail::EvPosPlain(s, u, v, plain), 1) << c.label;
                for (int e = 0; e < 3; ++e)
                    ASSERT_TRUE(SameBits(fast[e], plain[e])) << c.label << " u " << u << " v " << v;
                double first[3][3], second[6][3], SKL[2][3][3][3];
                ASSERT_EQ(BSRF_Ev1Der(s, u, v, first[0], first[1], first[2]), 1) << c.label;
                ASSERT_EQ(BSRF_Ev2Der(s, u, v, second[0], second[1], second[2], second[3], second[4], second[5]), 1);
                ASSERT_TRUE(numerak::nurbs::detail::EvDersPlain(s, u, v, 1, SKL[0])) << c.label;
                ASSERT_TRUE(numerak::nurbs::detail::EvDersPlain(s, u, v, 2, SKL[1])) << c.label;
                const int at[6][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}};
                for (int q = 0; q < 6; ++q)
                    for (int e = 0; e < 3; ++e) {
                        const auto [ku, kv] = at[q];
                        ASSERT_TRUE(SameBits(second[q][e], SKL[1][ku][kv][e]))
                            << c.label << " u " << u << " v " << v << " second order, output " << q;
                        if (q < 3) {
                            ASSERT_TRUE(SameBits(first[q][e], SKL[0][ku][kv][e]))
                                << c.label << " u " << u << " v " << v << " first order, output " << q;
                        }
                    }
                ++compared;
            }
    });
    EXPECT_GT(compared, 10000);
}
