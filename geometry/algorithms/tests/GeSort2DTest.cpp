// Nearest-distance ordering. Oracles: a direct transcription of the plain
// pairwise scan of the greedy insertion (and, for the larger sets, the same
// choices found by a plain scan of every remaining curve's best placed curve), travel lengths summed here from the
// curves' own end points, and the exact optimum by enumeration on small sets.
#include "LoopFixtures.h"

#include "geometry/algorithms/GeSort2D.h"
#include "testing/GlyphLoops.h"
#include "testing/Shorelines.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>

namespace {

using namespace looptest;

// Opens the protected greedy insertion to the tests.
struct SortProbe : CGeSort2D {
    using CGeSort2D::SortList;
};

struct Ends {
    double s[2], l[2];
};

Ends EndsOf(CGeCurve* c, bool linkAtStart)
{
    Ends e{};
    c->GetStartPoint(e.s);
    if (linkAtStart) {
        e.l[0] = e.s[0];
        e.l[1] = e.s[1];
    } else {
        c->GetEndPoint(e.l);
    }
    return e;
}

double Gap(CGeCurve* a, CGeCurve* b, bool linkAtStart)
{
    return P2D_Dist(EndsOf(a, linkAtStart).l, EndsOf(b, linkAtStart).s);
}

double Travel(const std::vector<CGeCurve*>& v, bool linkAtStart)
{
    double t = 0.0;
    for (std::size_t i = 1; i < v.size(); ++i) t += Gap(v[i - 1], v[i], linkAtStart);
    return t;
}

std::vector<CGeCurve*> ToVector(CurveList& list)
{
    std::vector<CGeCurve*> v;
    for (CGeCurve* c : list) v.push_back(c);
    return v;
}


// The plain rule, step by step: the smallest gap over every (placed,
// remaining) pair, placed curves scanned in order and remaining ones inside,
// strictly smaller replacing from 1e12; the winner goes after its placed
// curve when that travels strictly less, else before it.
void ReferenceSortList(std::vector<CGeCurve*>& source, std::vector<CGeCurve*>& result, bool linkAtStart)
{
    auto gap = [linkAtStart](CGeCurve* a, CGeCurve* b) { return Gap(a, b, linkAtStart); };
    while (!source.empty()) {
        double best = 1e12;
        std::ptrdiff_t qi = -1, mi = -1;
        for (std::size_t q = 0; q < result.size(); ++q) {
            for (std::size_t m = 0; m < source.size(); ++m) {
                const double d = gap(result[q], source[m]);
                if (d < best) {
                    best = d;
                    qi = static_cast<std::ptrdiff_t>(q);
                    mi = static_cast<std::ptrdiff_t>(m);
                }
            }
        }
        if (qi < 0) return;
        CGeCurve* m = source[static_cast<std::size_t>(mi)];
        source.erase(source.begin() + mi);
        if (result.size() == 1) {
            result.insert(result.begin() + 1, m);
            continue;
        }
        CGeCurve* q = result[static_cast<std::size_t>(qi)];
        CGeCurve* r = qi > 0 ? result[static_cast<std::size_t>(qi - 1)] : nullptr;
        CGeCurve* s = static_cast<std::size_t>(qi) + 1 < result.size() ? result[static_cast<std::size_t>(qi + 1)] : nullptr;
        double after = 0.0, before = 0.0;
        if (r) {
            after = gap(r, q) + gap(q, m);
            before = gap(r, m) + gap(m, q);
            if (s) {
                after += gap(m, s);
                before += gap(q, s);
            }
        } else {
            after = gap(q, m) + gap(m, s);
            before = gap(m, q) + gap(q, s);
        }
        result.insert(result.begin() + qi + (before > after ? 1 : 0), m);
    }
}

// The choices of ReferenceSortList in O(n^2): every remaining curve keeps its
// best placed curve (the earlier one in the ordering on equal gaps), updated
// as curves join; a step takes the smallest kept gap, the earlier placed curve
// and then the earlier remaining curve winning ties.
void QuadraticSortList(std::vector<CGeCurve*>& source, std::vector<CGeCurve*>& result, bool linkAtStart)
{
    // Curves by index: the placed ones first, then the source.
    std::vector<CGeCurve*> all = result;
    all.insert(all.end(), source.begin(), source.end());
    auto gap = [&](std::size_t a, std::size_t b) { return Gap(all[a], all[b], linkAtStart); };
    std::vector<std::size_t> order(result.size()), rank(all.size(), 0);
    std::iota(order.begin(), order.end(), 0);
    std::iota(rank.begin(), rank.begin() + static_cast<std::ptrdiff_t>(order.size()), 0);
    const std::size_t none = all.size();
    std::vector<double> bestGap(all.size(), 1e12);
    std::vector<std::size_t> bestAt(all.size(), none), rest;
    for (std::size_t i = result.size(); i < all.size(); ++i) {
        rest.push_back(i);
        for (const std::size_t q : order) {
            const double d = gap(q, i);
            if (d < bestGap[i]) {
                bestGap[i] = d;
                bestAt[i] = q;
            }
        }
    }
    while (!rest.empty()) {
        std::size_t pick = rest.size();
        for (std::size_t k = 0; k < rest.size(); ++k) {
            const std::size_t i = rest[k];
            if (bestAt[i] == none) continue;
            const std::size_t p = pick == rest.size() ? i : rest[pick];
            if (pick == rest.size() || bestGap[i] < bestGap[p] ||
                (bestGap[i] == bestGap[p] && rank[bestAt[i]] < rank[bestAt[p]]))
                pick = k;
        }
        if (pick == rest.size()) break;
        const std::size_t m = rest[pick], q = bestAt[m], qi = rank[q];
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(pick));
        std::size_t at = order.size();
        if (order.size() > 1) {
            const bool hasR = qi > 0, hasS = qi + 1 < order.size();
            double after = 0.0, before = 0.0;
            if (hasR) {
                const std::size_t r = order[qi - 1];
                after = gap(r, q) + gap(q, m);
                before = gap(r, m) + gap(m, q);
                if (hasS) {
                    after += gap(m, order[qi + 1]);
                    before += gap(q, order[qi + 1]);
                }
            } else {
                after = gap(q, m) + gap(m, order[qi + 1]);
                before = gap(m, q) + gap(q, order[qi + 1]);
            }
            at = qi + (before > after ? 1 : 0);
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), m);
        for (std::size_t k = at; k < order.size(); ++k) rank[order[k]] = k;
        for (const std::size_t j : rest) {
            const double d = gap(m, j);
            if (d < bestGap[j] || (d == bestGap[j] && bestAt[j] != none && rank[m] < rank[bestAt[j]])) {
                bestGap[j] = d;
                bestAt[j] = m;
            }
        }
    }
    result.clear();
    for (const std::size_t i : order) result.push_back(all[i]);
    for (const std::size_t i : rest) result.push_back(all[i]);
    source.clear();
}

// The greedy order SortInNearDistance starts from: the curve starting
// nearest to p, then the plain rule.
using SortListRule = void (*)(std::vector<CGeCurve*>&, std::vector<CGeCurve*>&, bool);

std::vector<CGeCurve*> ReferenceGreedy(const std::vector<CGeCurve*>& curves, const double* p, bool linkAtStart,
                                       SortListRule sortList = ReferenceSortList)
{
    std::vector<CGeCurve*> source = curves;
    std::size_t first = 0;
    double best = 1e12;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const double d = P2D_Dist(p, EndsOf(source[i], linkAtStart).s);
        if (d < best) {
            best = d;
            first = i;
        }
    }
    std::vector<CGeCurve*> result{source[first]};
    source.erase(source.begin() + static_cast<std::ptrdiff_t>(first));
    sortList(source, result, linkAtStart);
    return result;
}

// The plain division rule, step by step: the greedy order from p, split at
// its largest gap (the first of equals above 0, not before the last curve),
// the curve of the second part starting nearest to the first part's end moved
// over, both parts sorted again from p and from that curve's link point, and
// the first of (first part as it was + second sorted, both sorted, first sorted
// + second as it was) within 0.0001 of the shortest, greedy included.
std::vector<CGeCurve*> ReferenceSortNear(const std::vector<CGeCurve*>& curves, const double* p, bool linkAtStart,
                                         SortListRule sortList = ReferenceSortList)
{
    if (curves.size() <= 2) return curves;
    std::vector<CGeCurve*> result = ReferenceGreedy(curves, p, linkAtStart, sortList);
    const double greedy = Travel(result, linkAtStart);
    double largest = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 1; i < result.size(); ++i) {
        const double g = Gap(result[i - 1], result[i], linkAtStart);
        if (g > largest) {
            largest = g;
            at = i;
        }
    }
    if (at == 0 || at + 1 == result.size()) return result;
    std::vector<CGeCurve*> a(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(at));
    std::vector<CGeCurve*> b(result.begin() + static_cast<std::ptrdiff_t>(at), result.end());
    const Ends last = EndsOf(a.back(), linkAtStart);
    std::size_t k = 0;
    double best = 1e12;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double d = P2D_Dist(last.l, EndsOf(b[i], linkAtStart).s);
        if (d < best) {
            best = d;
            k = i;
        }
    }
    a.push_back(b[k]);
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(k));
    if (b.empty()) return result;
    const Ends moved = EndsOf(a.back(), linkAtStart);
    const std::vector<CGeCurve*> as = ReferenceSortNear(a, p, linkAtStart, sortList),
                                 bs = ReferenceSortNear(b, moved.l, linkAtStart, sortList);
    auto join = [](std::vector<CGeCurve*> x, const std::vector<CGeCurve*>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    const std::vector<CGeCurve*> candidates[3] = {join(a, bs), join(as, bs), join(as, b)};
    double shortest = greedy;
    for (const auto& c : candidates) shortest = std::min(shortest, Travel(c, linkAtStart));
    for (const auto& c : candidates)
        if (Travel(c, linkAtStart) - shortest <= 0.0001) return c;
    return result;
}

// Short segments scattered over a sheet, each pointing its own way.
void ScatterParts(CurveList& list, std::mt19937& rng, int n, double sheet, double part)
{
    std::uniform_real_distribution<double> at(0.0, sheet), angle(0.0, 6.283185307179586);
    for (int i = 0; i < n; ++i) {
        const double x = at(rng), y = at(rng), a = angle(rng);
        list.AddTail(Line(x, y, x + part * std::cos(a), y + part * std::sin(a)));
    }
}

// Equally spaced equal parts: every gap has many equals.
void GridParts(CurveList& list, int cols, int rows, double pitch)
{
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) list.AddTail(Line(i * pitch, j * pitch, i * pitch + 1, j * pitch));
}

class GeSort2DTest : public LoopTest {};

// SortList and the division steps of SortInNearDistance make the choices of
// the plain rules, ties included.
TEST_F(GeSort2DTest, SortingsMakeTheChoicesOfThePlainRules)
{
    struct Case {
        const char* label;
        int random;  // parts scattered at random; 0: a grid of equal parts (all ties)
    };
    const Case cases[] = {{"grid 6x5", 0}, {"random 40", 40}, {"random 120", 120}, {"random 7", 7}, {"random 300", 300}};
    for (const Case& c : cases) {
        for (const bool linkAtStart : {false, true}) {
            OwnedCurves parts;
            std::mt19937 rng(17u + static_cast<unsigned>(c.random));
            if (c.random)
                ScatterParts(parts.list, rng, c.random, 100.0, 3.0);
            else
                GridParts(parts.list, 6, 5, 4.0);
            std::vector<CGeCurve*> all = ToVector(parts.list);
            std::shuffle(all.begin() + 1, all.end(), rng);

            std::vector<CGeCurve*> refSource(all.begin() + 1, all.end()), refResult{all.front()};
            ReferenceSortList(refSource, refResult, linkAtStart);

            SortProbe probe;
            probe.m_bLinkAtStart = linkAtStart;
            CurveList source, result;
            result.AddTail(all.front());
            for (std::size_t i = 1; i < all.size(); ++i) {
                source.AddTail(all[i]);
                if (i % 5 == 0) source.AddTail(static_cast<CGeCurve*>(nullptr));  // dropped
            }
            EXPECT_EQ(probe.SortList(&source, &result), 1) << c.label;
            EXPECT_TRUE(source.IsEmpty()) << c.label;
            EXPECT_EQ(ToVector(result), refResult) << c.label << (linkAtStart ? ", link at start" : ", link at end");
            std::vector<CGeCurve*> quadSource(all.begin() + 1, all.end()), quadResult{all.front()};
            QuadraticSortList(quadSource, quadResult, linkAtStart);
            EXPECT_EQ(quadResult, refResult) << c.label << ": the quadratic oracle of the larger sets";

            const double p[2] = {-1.0, 2.0};
            const std::vector<CGeCurve*> want = ReferenceSortNear(all, p, linkAtStart);
            CGeSort2D sort;
            sort.m_bLinkAtStart = linkAtStart;
            CurveList list;
            for (CGeCurve* curve : all) list.AddTail(curve);
            double q[2] = {p[0], p[1]};
            sort.SortInNearDistance(q, &list);
            EXPECT_EQ(ToVector(list), want) << c.label << (linkAtStart ? ", link at start" : ", link at end")
                                            << ": SortInNearDistance";
        }
    }
}

// Parts in clusters around a few centres, every tenth one twice (the same
// ends), and parts no gap reaches: non-finite or farther than 1e12.
void ClusteredParts(CurveList& list, std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> centre(0.0, 500.0), angle(0.0, 6.283185307179586);
    std::normal_distribution<double> spread(0.0, 3.0);
    double centres[12][2];
    for (auto& c : centres) c[0] = centre(rng), c[1] = centre(rng);
    for (int i = 0; i < n; ++i) {
        const double* c = centres[static_cast<std::size_t>(i) % 12];
        const double x = c[0] + spread(rng), y = c[1] + spread(rng), a = angle(rng);
        list.AddTail(Line(x, y, x + 0.5 * std::cos(a), y + 0.5 * std::sin(a)));
        if (i % 10 == 0) list.AddTail(Line(x, y, x + 0.5 * std::cos(a), y + 0.5 * std::sin(a)));
    }
    const double nan = std::nan(""), inf = HUGE_VAL;
    list.AddTail(Line(nan, 0, 1, 1));
    list.AddTail(Line(0, 0, inf, 1));
    list.AddTail(Line(3e12, 0, 3e12, 1));
}

// Every member of the glyph outlines of the test page: arcs and lines whose
// ends meet exactly, so zero gaps tie everywhere.
void GlyphMembers(CurveList& list)
{
    glyphs::GlyphReader font;
    ASSERT_TRUE(font.Ok()) << glyphs::kDejaVuSans;
    CTypedPtrList<CObList, CGeLoop*> loops;
    glyphs::GlyphPageLoops(font, loops);
    for (CGeLoop* loop : loops)
        for (CGeCurve* c : loop->GetCurveList()) list.AddTail(c->Copy());
    geDelGeLoopList(&loops, false);
}

// The edges of the Aegean islands' shorelines as separate segments.
void ShorelineEdges(CurveList& list)
{
    const std::vector<shorelines::Loop> loops = shorelines::Read("aegean_islands");
    ASSERT_FALSE(loops.empty());
    for (const shorelines::Loop& loop : loops)
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const shorelines::Pt& a = loop[i];
            const shorelines::Pt& b = loop[(i + 1) % loop.size()];
            list.AddTail(Line(a[0], a[1], b[0], b[1]));
        }
}

// Sets of thousands of curves: the sortings make the choices of the plain
// scan, ties and unreachable curves included.
TEST_F(GeSort2DTest, LargeSetsMakeTheChoicesOfThePlainScan)
{
    struct Case {
        const char* label;
        void (*make)(CurveList&, std::mt19937&);
    };
    const Case cases[] = {
        {"random 2000", [](CurveList& l, std::mt19937& rng) { ScatterParts(l, rng, 2000, 400.0, 3.0); }},
        {"clustered 1500", [](CurveList& l, std::mt19937& rng) { ClusteredParts(l, rng, 1500); }},
        {"grid 40x40", [](CurveList& l, std::mt19937&) { GridParts(l, 40, 40, 4.0); }},
        {"equal starts 1200",
         [](CurveList& l, std::mt19937& rng) {
             // Spokes from three hubs: hundreds of curves start at the same point.
             for (int i = 0; i < 900; ++i) {
                 const double hub = 10.0 * (i % 3), a = 0.007 * i;
                 l.AddTail(Line(hub, hub, hub + 2.0 * std::cos(a), hub + 2.0 * std::sin(a)));
             }
             ScatterParts(l, rng, 300, 40.0, 2.0);
         }},
        {"glyph outline members", [](CurveList& l, std::mt19937&) { GlyphMembers(l); }},
        {"shoreline edges", [](CurveList& l, std::mt19937&) { ShorelineEdges(l); }},
    };
    for (const Case& c : cases) {
        for (const bool linkAtStart : {false, true}) {
            const std::string label = std::string(c.label) + (linkAtStart ? ", link at start" : ", link at end");
            OwnedCurves parts;
            std::mt19937 rng(5u);
            c.make(parts.list, rng);
            std::vector<CGeCurve*> all = ToVector(parts.list);
            ASSERT_GT(all.size(), 1000u) << label;
            std::shuffle(all.begin(), all.end(), rng);

            std::vector<CGeCurve*> refSource(all.begin() + 1, all.end()), refResult{all.front()};
            QuadraticSortList(refSource, refResult, linkAtStart);
            SortProbe probe;
            probe.m_bLinkAtStart = linkAtStart;
            CurveList source, result;
            result.AddTail(all.front());
            for (std::size_t i = 1; i < all.size(); ++i) source.AddTail(all[i]);
            EXPECT_EQ(probe.SortList(&source, &result), 1) << label;
            EXPECT_TRUE(ToVector(result) == refResult) << label << ": SortList";

            const double p[2] = {-1.0, 2.0};
            const std::vector<CGeCurve*> want = ReferenceSortNear(all, p, linkAtStart, QuadraticSortList);
            CGeSort2D sort;
            sort.m_bLinkAtStart = linkAtStart;
            CurveList list;
            for (CGeCurve* curve : all) list.AddTail(curve);
            double q[2] = {p[0], p[1]};
            sort.SortInNearDistance(q, &list);
            EXPECT_TRUE(ToVector(list) == want) << label << ": SortInNearDistance";
        }
    }
}

TEST_F(GeSort2DTest, SortListRefusesMissingLists)
{
    SortProbe probe;
    OwnedCurves parts;
    parts.list.AddTail(Line(0, 0, 1, 0));
    CurveList empty;
    EXPECT_EQ(probe.SortList(nullptr, &parts.list), 0);
    EXPECT_EQ(probe.SortList(&parts.list, nullptr), 0);
    EXPECT_EQ(probe.SortList(&parts.list, &empty), 0);
    EXPECT_EQ(parts.list.GetCount(), 1);
}

TEST_F(GeSort2DTest, KeepsEveryCurveAndNeverTravelsFartherThanTheGreedyOrder)
{
    std::mt19937 rng(2024);
    int divided = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = 3 + round % 40;
        const bool linkAtStart = round % 3 == 0;
        OwnedCurves parts;
        ScatterParts(parts.list, rng, n, 50.0 + round, 2.0);
        if (round % 4 == 1) parts.list.AddHead(static_cast<CGeCurve*>(nullptr));
        std::vector<CGeCurve*> input = ToVector(parts.list);
        input.erase(std::remove(input.begin(), input.end(), nullptr), input.end());
        double p[2] = {0.0, 0.0};

        const std::vector<CGeCurve*> greedy = ReferenceGreedy(input, p, linkAtStart);
        CGeSort2D sort;
        sort.m_bLinkAtStart = linkAtStart;
        sort.SortInNearDistance(p, &parts.list);
        std::vector<CGeCurve*> out = ToVector(parts.list);

        const std::string label = "round " + std::to_string(round);
        std::vector<CGeCurve*> a = out, b = input;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b) << label << ": not a permutation of the input";
        const double t = Travel(out, linkAtStart), g = Travel(greedy, linkAtStart);
        EXPECT_LE(t, g + 0.0001) << label;
        if (t < g - 1e-9) ++divided;
    }
    // The splitting step must have improved on the greedy order somewhere, or
    // the bound above was only ever checked against the greedy order itself.
    EXPECT_GT(divided, 0);
}

TEST_F(GeSort2DTest, StandsBesideTheExactOptimumOnSmallSets)
{
    std::mt19937 rng(99);
    double worst = 0.0, sum = 0.0;
    int sets = 0;
    for (int n = 3; n <= 8; ++n) {
        for (int round = 0; round < 25; ++round) {
            OwnedCurves parts;
            ScatterParts(parts.list, rng, n, 20.0, 2.0);
            std::vector<CGeCurve*> input = ToVector(parts.list);
            double p[2] = {0.0, 0.0};
            CGeSort2D sort;
            sort.SortInNearDistance(p, &parts.list);
            const double t = Travel(ToVector(parts.list), false);

            std::vector<std::size_t> perm(input.size());
            std::iota(perm.begin(), perm.end(), 0);
            double optimum = 1e300;
            std::vector<CGeCurve*> v(input.size());
            do {
                for (std::size_t i = 0; i < perm.size(); ++i) v[i] = input[perm[i]];
                optimum = std::min(optimum, Travel(v, false));
            } while (std::next_permutation(perm.begin(), perm.end()));
            ASSERT_GE(t, optimum - 1e-9) << "n " << n << " round " << round;
            const double ratio = t / optimum;
            worst = std::max(worst, ratio);
            sum += ratio;
            ++sets;
        }
    }
    std::printf("travel / optimum over %d sets of 3 to 8 parts: mean %.4f, worst %.4f\n", sets, sum / sets, worst);
    EXPECT_LT(sum / sets, 1.2);
    EXPECT_LT(worst, 2.0);
}

TEST_F(GeSort2DTest, CasesOfThePlainRule)
{
    double p[2] = {0.0, 0.0};
    {
        SCOPED_TRACE("two curves stay as they are");
        OwnedCurves parts;
        parts.list.AddTail(Line(10, 0, 11, 0));
        parts.list.AddTail(Line(0, 0, 1, 0));
        const std::vector<CGeCurve*> before = ToVector(parts.list);
        CGeSort2D().SortInNearDistance(p, &parts.list);
        EXPECT_EQ(ToVector(parts.list), before);
    }
    {
        SCOPED_TRACE("three collinear segments given 3, 1, 2");
        OwnedCurves parts;
        CGeLine* s3 = Line(2, 0, 3, 0);
        CGeLine* s1 = Line(0, 0, 1, 0);
        CGeLine* s2 = Line(1, 0, 2, 0);
        for (CGeCurve* c : {static_cast<CGeCurve*>(s3), static_cast<CGeCurve*>(s1), static_cast<CGeCurve*>(s2)})
            parts.list.AddTail(c);
        CGeSort2D().SortInNearDistance(p, &parts.list);
        EXPECT_EQ(ToVector(parts.list), (std::vector<CGeCurve*>{s1, s2, s3}));
    }
    {
        SCOPED_TRACE("a chained ordering is not divided");
        OwnedCurves parts;
        std::vector<CGeCurve*> chain;
        for (int i = 0; i < 6; ++i) chain.push_back(Line(i, i % 2, i + 1, (i + 1) % 2));
        for (int i : {4, 0, 5, 2, 1, 3}) parts.list.AddTail(chain[static_cast<std::size_t>(i)]);
        CGeSort2D().SortInNearDistance(p, &parts.list);
        EXPECT_EQ(ToVector(parts.list), chain);
    }
    {
        SCOPED_TRACE("null list and null point");
        CGeSort2D().SortInNearDistance(p, nullptr);
        OwnedCurves parts;
        for (int i = 0; i < 3; ++i) parts.list.AddTail(Line(3 - i, 0, 3.5 - i, 0));
        const std::vector<CGeCurve*> before = ToVector(parts.list);
        CGeSort2D().SortInNearDistance(nullptr, &parts.list);
        EXPECT_EQ(ToVector(parts.list), before);
    }
}

}  // namespace
