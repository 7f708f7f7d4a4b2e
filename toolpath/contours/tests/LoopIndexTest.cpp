// The loop Booleans' searches against plain scans: the section crossings of one box sweep
// against ContourContourInt of every loop pair, and the loops a point index offers against
// every loop whose widened box holds the point; the regrouping of loops that lie apart
// against the full weld; the nesting of loops into outer loops and islands against a
// plain scan of every pair and of every island.
#include "OffsetOracle.h"

#include "testing/GeLoopPaths.h"
#include "testing/GlyphLoops.h"
#include "testing/Shorelines.h"
#include "toolpath/contours/LoopChain.h"
#include "toolpath/contours/SectIntersect.h"
#include "toolpath/contours/SmartConst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using offsettest::Pocket;
using smart::ChainToVector;
using smart::LinkChain;
using smart::TakeChain;

std::vector<CSmartLoop*> RandomLoops(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> u(0, 120);
    std::vector<CSmartLoop*> loops;
    for (int i = 0; i < n; ++i) {
        Pocket k = offsettest::RandomPocket(rng, 6 + i % 9, i % 3);
        for (auto& p : k.outer)
            p = {p[0] + u(rng), p[1] + u(rng) * 0.3};
        CSmartLoop* L = offsettest::PocketLoop(k);
        // Islands stay where the pocket put them; moving the outer makes them cross it.
        loops.push_back(L);
    }
    return loops;
}

std::vector<std::array<double, 3>> AllPoints(CSmartLoop* L)
{
    std::vector<std::array<double, 3>> v;
    for (CSmartLoop* x = L; x; x = x == L ? L->islands : x->next)
        for (CSmartSect* s = x->contour->head; s; s = s->next) {
            v.push_back({-1, -1, -1});
            if (s->points)
                for (CSmartPoint* p = s->points->head; p; p = p->next)
                    v.push_back({p->x, p->y, p->t});
        }
    return v;
}

TEST(LoopIndex, SweepFindsThePlainPairsCrossings)
{
    // Loops admitted by a rule, and by groups: two runs (the operands of a Boolean) and
    // groups that interleave.
    const auto parity = [](int i, int j) { return (i + j) % 2 == 1; };
    const auto runs = [](int i) { return i < 5 ? 0 : 1; };
    const auto thirds = [](int i) { return i % 3; };
    for (int variant = 0; variant < 3; ++variant) {
        std::mt19937 rng(3);
        int points = 0;
        for (int round = 0; round < 6; ++round) {
            std::vector<CSmartLoop*> a = RandomLoops(rng, 12), b;
            for (CSmartLoop* L : a)
                b.push_back(L->CopyContour());
            std::vector<int> group;
            for (int i = 0; i < static_cast<int>(a.size()); ++i)
                group.push_back(variant == 1 ? runs(i) : thirds(i));
            const auto admit = [&](int i, int j) {
                return variant == 0 ? parity(i, j) : group[static_cast<std::size_t>(i)] != group[static_cast<std::size_t>(j)];
            };
            if (variant == 0)
                smart::CrossLoops(a, parity);
            else
                smart::CrossLoops(a, group);
            for (std::size_t i = 0; i < b.size(); ++i)
                for (std::size_t j = i + 1; j < b.size(); ++j)
                    if (admit(static_cast<int>(i), static_cast<int>(j)))
                        b[i]->ContourContourInt(b[j]);
            for (std::size_t i = 0; i < a.size(); ++i) {
                const auto pa = AllPoints(a[i]), pb = AllPoints(b[i]);
                ASSERT_EQ(pa.size(), pb.size()) << "variant " << variant << " round " << round << " loop " << i;
                for (std::size_t k = 0; k < pa.size(); ++k)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(pa[k][static_cast<std::size_t>(c)], pb[k][static_cast<std::size_t>(c)], 1e-9)
                            << "variant " << variant << " round " << round << " loop " << i;
                points += static_cast<int>(pa.size());
            }
            for (CSmartLoop* L : a)
                delete L;
            for (CSmartLoop* L : b)
                delete L;
        }
        EXPECT_GT(points, 1000) << "variant " << variant;
    }
}

TEST(LoopIndex, PointIndexOffersEveryLoopWhoseBoxHoldsThePoint)
{
    std::mt19937 rng(4);
    std::vector<CSmartLoop*> loops = RandomLoops(rng, 40);
    smart::LoopPointIndex index(loops, 0.01);
    std::uniform_real_distribution<double> u(-50, 170);
    int offered = 0;
    for (int k = 0; k < 5000; ++k) {
        const double p[2] = {u(rng), u(rng) * 0.5};
        std::vector<int> plain;
        for (std::size_t i = 0; i < loops.size(); ++i) {
            const CSmartLoop& L = *loops[i];
            if (p[0] >= L.box[0][0] - 0.01 && p[0] <= L.box[1][0] + 0.01 && p[1] >= L.box[0][1] - 0.01 &&
                p[1] <= L.box[1][1] + 0.01)
                plain.push_back(static_cast<int>(i));
        }
        ASSERT_EQ(index.At(p), plain) << p[0] << ", " << p[1];
        offered += static_cast<int>(plain.size());
    }
    EXPECT_GT(offered, 1000);

    // Boxes that cannot be placed (not finite, inverted) are offered at every point, in
    // ascending order among the others.
    const std::vector<int> loose = {5, 23, 31};
    loops[5]->box[0][0] = std::numeric_limits<double>::quiet_NaN();
    loops[23]->box[1][1] = std::numeric_limits<double>::infinity();
    std::swap(loops[31]->box[0][1], loops[31]->box[1][1]);
    loops[31]->box[0][1] += 1;
    smart::LoopPointIndex withLoose(loops, 0.01);
    for (int k = 0; k < 2000; ++k) {
        const double p[2] = {u(rng), u(rng) * 0.5};
        std::vector<int> want = loose;
        for (std::size_t i = 0; i < loops.size(); ++i) {
            const CSmartLoop& L = *loops[i];
            if (std::find(loose.begin(), loose.end(), static_cast<int>(i)) == loose.end() && p[0] >= L.box[0][0] - 0.01 &&
                p[0] <= L.box[1][0] + 0.01 && p[1] >= L.box[0][1] - 0.01 && p[1] <= L.box[1][1] + 0.01)
                want.push_back(static_cast<int>(i));
        }
        std::sort(want.begin(), want.end());
        ASSERT_EQ(withLoose.At(p), want) << p[0] << ", " << p[1];
    }
    for (CSmartLoop* L : loops)
        delete L;
}

// A loop on a full circle split into `parts` arcs from angle a0, clockwise when `cw`.
CSmartLoop* CircleLoop(double x, double y, double r, double a0, int parts, bool cw)
{
    auto* c = new CSmartCurve;
    const double step = 2 * std::numbers::pi / parts * (cw ? -1 : 1);
    const double centre[2] = {x, y};
    for (int i = 0; i < parts; ++i)
        c->AddSect(new CSmartArc(centre, r, a0 + i * step, a0 + (i + 1) * step));
    auto* L = new CSmartLoop;
    delete L->UpdateSect(c);
    return L;
}

CSmartLoop* SquareLoop(double x0, double y0, double x1, double y1, bool cw)
{
    std::vector<looptest::P> q = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (cw)
        std::reverse(q.begin(), q.end());
    return looptest::PolygonLoop(q);
}

// Regions of one list that lie apart although their boxes overlap: a comb whose gaps hold
// discs, framed squares with round holes and discs inside those holes; discs inside the
// comb's teeth (holes once built), loops given either way round, circles starting
// anywhere.
std::vector<CSmartLoop*> ApartRegions(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    const int teeth = 3 + static_cast<int>(u(rng) * 5);
    std::vector<looptest::P> comb = {{0, 0}, {teeth * 20.0, 0}};
    for (int k = teeth - 1; k >= 0; --k) {
        const double x = k * 20.0;
        comb.push_back({x + 10, 60 + u(rng) * 20});
        comb.push_back({x, 60 + u(rng) * 20});
        if (k > 0) {
            comb.push_back({x, 10});
            comb.push_back({x - 10, 10});
        }
    }
    std::vector<CSmartLoop*> loops;
    loops.push_back(looptest::PolygonLoop(comb));
    for (int k = 0; k < teeth; ++k) {
        const double x = k * 20.0;
        const bool cw = u(rng) < 0.3;
        if (u(rng) < 0.5)  // a disc in the tooth: a hole once built
            loops.push_back(CircleLoop(x + 5, 30 + u(rng) * 20, 2 + u(rng) * 2, u(rng) * 6, 1 + k % 3, cw));
        if (k + 1 == teeth)
            continue;
        const double gx = x + 10;  // the gap between this tooth and the next
        const double kind = u(rng);
        if (kind < 0.3) {
            loops.push_back(CircleLoop(gx + 5, 20 + u(rng) * 40, 1 + u(rng) * 3, u(rng) * 6, 1 + k % 2, cw));
        } else if (kind < 0.8) {
            const double y = 15 + u(rng) * 30;
            CSmartLoop* frame = SquareLoop(gx + 0.5, y, gx + 9.5, y + 9, false);
            CSmartLoop* hole = CircleLoop(gx + 5, y + 4.5, 3.5, u(rng) * 6, 2, true);
            frame->AddIsland(hole);
            loops.push_back(frame);
            if (u(rng) < 0.6)  // a region inside the hole
                loops.push_back(CircleLoop(gx + 5, y + 4.5, 1 + u(rng), u(rng) * 6, 1, cw));
        }
    }
    std::shuffle(loops.begin(), loops.end(), rng);
    return loops;
}

std::vector<CSmartLoop*> Built(const std::vector<CSmartLoop*>& loops)
{
    std::vector<CSmartLoop*> copies;
    for (CSmartLoop* L : loops)
        copies.push_back(L->CopyLoop());
    return TakeChain(CSmartLoop::BuildContour(LinkChain(copies)));
}

void ExpectSameLoop(CSmartLoop* a, CSmartLoop* b)
{
    ASSERT_EQ(a->area, b->area);
    ASSERT_EQ(a->contour->count, b->contour->count);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(a->box[0][k], b->box[0][k]);
        ASSERT_EQ(a->box[1][k], b->box[1][k]);
    }
    for (CSmartSect *s = a->contour->head, *t = b->contour->head; s; s = s->next, t = t->next) {
        ASSERT_EQ(s->type, t->type);
        ASSERT_EQ(s->mark, t->mark);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(s->box[k], t->box[k]);
        double p[2], q[2];
        for (double at : {0.0, 0.5, 1.0}) {
            s->GetPoint(at, p);
            t->GetPoint(at, q);
            ASSERT_EQ(p[0], q[0]);
            ASSERT_EQ(p[1], q[1]);
        }
    }
}

// Inside the regions: inside a top-level loop and none of its islands.
bool InRegions(CSmartLoop* chain, const double* p)
{
    for (CSmartLoop* L = chain; L; L = L->next)
        if (L->IsPointIn(p) == 1) {
            bool hole = false;
            for (CSmartLoop* i = L->islands; i; i = i->next)
                hole = hole || i->IsPointIn(p) == 1;
            if (!hole)
                return true;
        }
    return false;
}

TEST(LoopIndex, LoopsApartRegroupAsTheWeldWould)
{
    std::mt19937 rng(7);
    int islands = 0, tops = 0;
    for (int round = 0; round < 30; ++round) {
        std::vector<CSmartLoop*> input = ApartRegions(rng);
        std::vector<CSmartLoop*> direct = Built(input), welded = Built(input);
        ASSERT_FALSE(smart::LoopsMeet(direct)) << "round " << round;
        CSmartLoop* a = smart::WeldApartRegions(direct);
        CSmartLoop* b = CSmartLoop::WeldContours(LinkChain(welded));
        // Same loops in the same order with the same start sections, islands likewise.
        std::vector<CSmartLoop*> la = ChainToVector(a), lb = ChainToVector(b);
        ASSERT_EQ(la.size(), lb.size()) << "round " << round;
        for (std::size_t k = 0; k < la.size(); ++k) {
            ExpectSameLoop(la[k], lb[k]);
            std::vector<CSmartLoop*> ia = ChainToVector(la[k]->islands), ib = ChainToVector(lb[k]->islands);
            ASSERT_EQ(ia.size(), ib.size()) << "round " << round << " loop " << k;
            for (std::size_t i = 0; i < ia.size(); ++i) {
                ExpectSameLoop(ia[i], ib[i]);
                EXPECT_EQ(ia[i]->parent, la[k]);
            }
            islands += static_cast<int>(ia.size());
        }
        tops += static_cast<int>(la.size());
        // The same point set on a grid over the input.
        for (double x = -2.25; x < 162; x += 1.5)
            for (double y = -2.25; y < 82; y += 1.5) {
                const double p[2] = {x, y};
                ASSERT_EQ(InRegions(a, p), InRegions(b, p)) << "round " << round << " at " << x << ", " << y;
            }
        CSmartLoop::DeleteLoopChain(a);
        CSmartLoop::DeleteLoopChain(b);
        for (CSmartLoop* L : input)
            delete L;
    }
    EXPECT_GT(islands, 60);
    EXPECT_GT(tops, 60);
}

TEST(LoopIndex, LoopsThatMeetAreWelded)
{
    // Crossing squares, squares sharing an edge, a disc touching a square from outside, and
    // a contour whose test point (the middle of its third side) lies 1e-7 off another.
    const std::vector<std::vector<CSmartLoop*>> cases = {
        {SquareLoop(0, 0, 10, 10, false), SquareLoop(5, 5, 15, 15, false)},
        {SquareLoop(0, 0, 10, 10, false), SquareLoop(10, 0, 20, 10, false)},
        {SquareLoop(0, 0, 10, 10, false), CircleLoop(13, 5, 3, 1, 1, false)},
        {SquareLoop(0, 0, 10, 10, false), looptest::PolygonLoop({{20, 2}, {20, 8}, {10 + 1e-7, 8}, {10 + 1e-7, 2}})},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<CSmartLoop*> direct = Built(cases[c]), welded = Built(cases[c]);
        EXPECT_TRUE(smart::LoopsMeet(direct)) << "case " << c;
        CSmartLoop* a = smart::WeldApartRegions(direct);
        CSmartLoop* b = CSmartLoop::WeldContours(LinkChain(welded));
        std::vector<CSmartLoop*> la = ChainToVector(a), lb = ChainToVector(b);
        ASSERT_EQ(la.size(), lb.size()) << "case " << c;
        for (std::size_t k = 0; k < la.size(); ++k)
            ExpectSameLoop(la[k], lb[k]);
        CSmartLoop::DeleteLoopChain(a);
        CSmartLoop::DeleteLoopChain(b);
        for (CSmartLoop* L : cases[c])
            delete L;
    }
}

// The meeting rule of LoopsMeet tested over every pair: sections of different loops
// (each with its islands) whose boxes meet within 0.0001 and cross, or a contour's test
// point (the middle of its middle section) within 1e-6 of another loop's section.
bool PlainMeet(const std::vector<CSmartLoop*>& loops)
{
    std::vector<std::vector<CSmartSect*>> sects(loops.size());
    std::vector<std::vector<std::array<double, 2>>> probes(loops.size());
    for (std::size_t k = 0; k < loops.size(); ++k)
        for (CSmartLoop* x = loops[k]; x; x = x == loops[k] ? loops[k]->islands : x->next) {
            for (CSmartSect* s = x->contour->head; s; s = s->next)
                sects[k].push_back(s);
            CSmartSect* m = x->contour->head;
            for (int i = x->contour->count / 2; i > 0 && m->next; --i)
                m = m->next;
            std::array<double, 2> p;
            m->GetPoint(0.5, p.data());
            probes[k].push_back(p);
        }
    for (std::size_t k = 0; k < loops.size(); ++k)
        for (std::size_t m = 0; m < loops.size(); ++m) {
            if (m == k)
                continue;
            for (CSmartSect* t : sects[m]) {
                for (CSmartSect* s : sects[k]) {
                    double x[2][2];
                    if (k < m && BoxesOverlap(0.0001, s->box, t->box) && SectSectIntersect(s, t, x) > 0)
                        return true;
                }
                for (const auto& p : probes[k]) {
                    const double pb[4] = {p[0], p[1], p[0], p[1]};
                    double f[2];
                    if (BoxesOverlap(0.0001, pb, t->box) && t->MinDistPoint(p.data(), f) < 1e-6)
                        return true;
                }
            }
        }
    return false;
}

TEST(LoopIndex, LoopsMeetByThePlainRule)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0, 1);
    int met = 0, apart = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<CSmartLoop*> input = ApartRegions(rng);
        // One more square or disc anywhere over the comb: crossing it, touching it, in a
        // gap or in a hole.
        const double x = u(rng) * 100, y = u(rng) * 80, r = 0.2 + u(rng) * 6;
        input.push_back(round % 2 ? SquareLoop(x, y, x + r, y + r, false) : CircleLoop(x, y, r, u(rng) * 6, 2, false));
        std::vector<CSmartLoop*> built = Built(input);
        const bool meet = PlainMeet(built);
        EXPECT_EQ(smart::LoopsMeet(built), meet) << "round " << round;
        ++(meet ? met : apart);
        for (CSmartLoop* L : built)
            delete L;
        for (CSmartLoop* L : input)
            delete L;
    }
    EXPECT_GT(met, 5);
    EXPECT_GT(apart, 5);
}

// BuildContour by plain scans: every pair of loops whose boxes overlap within the
// nesting's margin (0.001), smaller area first, and the plain IsLoopOn, which walks every
// island the outer loop holds so far.
CSmartLoop* PlainBuildContour(const std::vector<CSmartLoop*>& all)
{
    std::vector<CSmartLoop*> loops;
    for (CSmartLoop* L : all) {
        if (L->area < 0)
            L->ReverseLoop(1);
        if (L->area >= smart::kMinLoopArea)
            loops.push_back(L);
        else
            delete L;
    }
    std::stable_sort(loops.begin(), loops.end(), [](const CSmartLoop* a, const CSmartLoop* b) { return a->area < b->area; });
    std::vector<bool> adopted(loops.size(), false);
    for (std::size_t i = 0; i < loops.size(); ++i)
        for (std::size_t j = i + 1; j < loops.size(); ++j) {
            const auto a = smart::LoopBox2(*loops[i]), b = smart::LoopBox2(*loops[j]);
            if (adopted[i] || !BoxesOverlap(0.001, a.data(), b.data()) || !loops[j]->IsLoopOn(loops[i]))
                continue;
            loops[i]->ReverseContour(1);
            loops[j]->AddIsland(loops[i]);
            adopted[i] = true;
        }
    std::vector<CSmartLoop*> top;
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (!adopted[i])
            top.push_back(loops[i]);
    for (CSmartLoop* L : top)
        L->ResortIsland(nullptr);
    CSmartLoop* head = LinkChain(top);
    if (top.size() >= 2)
        head = CSmartLoop::SortByDist(head);
    std::vector<CSmartLoop*> out;
    for (CSmartLoop* L : TakeChain(head))
        for (CSmartLoop* x : TakeChain(L->ExtractContour(0)))
            out.push_back(x);
    return LinkChain(out);
}

// Same loops in the same order, their islands and children likewise, each held by its own.
void ExpectSameTree(CSmartLoop* a, CSmartLoop* b, int& islands)
{
    std::vector<CSmartLoop*> la = ChainToVector(a), lb = ChainToVector(b);
    ASSERT_EQ(la.size(), lb.size());
    for (std::size_t k = 0; k < la.size(); ++k) {
        SCOPED_TRACE("loop " + std::to_string(k));
        ExpectSameLoop(la[k], lb[k]);
        for (bool island : {true, false}) {
            std::vector<CSmartLoop*> ia = ChainToVector(island ? la[k]->islands : la[k]->children);
            std::vector<CSmartLoop*> ib = ChainToVector(island ? lb[k]->islands : lb[k]->children);
            ASSERT_EQ(ia.size(), ib.size()) << (island ? "islands" : "children");
            for (std::size_t i = 0; i < ia.size(); ++i) {
                ExpectSameLoop(ia[i], ib[i]);
                ASSERT_EQ(ia[i]->parent, la[k]);
                ASSERT_EQ(ib[i]->parent, lb[k]);
                ASSERT_EQ(ia[i]->islands == nullptr, ib[i]->islands == nullptr);
            }
            islands += island ? static_cast<int>(ia.size()) : 0;
        }
    }
}

// A plate of n x n round holes at pitch 5 (circles of two arcs from varied angles), a disc
// in every seventh hole, a square across every eleventh and a row of squares below.
std::vector<CSmartLoop*> HolePlate(int n)
{
    std::vector<CSmartLoop*> loops;
    loops.push_back(SquareLoop(0, 0, 5.0 * n, 5.0 * n, false));
    int k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j, ++k) {
            const double x = 5 * (i + 0.5), y = 5 * (j + 0.5);
            loops.push_back(CircleLoop(x, y, 1.5, 0.1 * (k % 60), 2, k % 3 == 0));
            if (k % 7 == 0)
                loops.push_back(CircleLoop(x, y, 0.5, 0, 1, false));
            // A square across the hole, larger than it, whose second side's middle (its
            // test point) lies in the hole: not the plate's island, as that point is in
            // one of the plate's islands.
            if (k % 11 == 5)
                loops.push_back(SquareLoop(x - 3, y - 1.5, x, y + 1.5, false));
        }
    for (int i = 0; i < n; ++i)
        loops.push_back(SquareLoop(5.0 * i, -5, 5.0 * i + 4, -1, i % 2 == 0));
    return loops;
}

std::vector<CSmartLoop*> PolygonLoops(const std::vector<std::vector<looptest::P>>& polys)
{
    std::vector<CSmartLoop*> loops;
    for (const auto& p : polys)
        loops.push_back(looptest::PolygonLoop(p));
    return loops;
}

TEST(LoopIndex, NestingMatchesThePlainScans)
{
    std::vector<std::vector<looptest::P>> coast, glyphPage;
    for (const shorelines::Loop& l : shorelines::Read("iceland_fjords"))
        coast.push_back(l);
    ASSERT_GT(coast.size(), 10u);
    glyphs::GlyphReader font;
    ASSERT_TRUE(font.Ok());
    CTypedPtrList<CObList, CGeLoop*> glyphLoops;
    ASSERT_GT(glyphs::GlyphPageLoops(font, glyphLoops), 100);
    while (!glyphLoops.IsEmpty()) {
        CGeLoop* g = glyphLoops.RemoveHead();
        glyphPage.push_back(geloops::Flatten(g));
        delete g;
    }
    struct Row {
        const char* label;
        std::function<std::vector<CSmartLoop*>()> make;
        int minIslands;
    };
    const Row rows[] = {
        {"plate 40x40", [] { return HolePlate(40); }, 1600},
        // Each shoreline both ways round: a band about it, each loop the other's island.
        {"coast", [&] {
             std::vector<CSmartLoop*> v = PolygonLoops(coast);
             for (CSmartLoop* L : PolygonLoops(coast)) {
                 L->ReverseLoop(1);
                 v.push_back(L);
             }
             return v;
         }, 10},
        {"glyph page", [&] { return PolygonLoops(glyphPage); }, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        CSmartLoop* fast = CSmartLoop::BuildContour(LinkChain(row.make()));
        CSmartLoop* plain = PlainBuildContour(row.make());
        int islands = 0;
        ExpectSameTree(fast, plain, islands);
        EXPECT_GE(islands, row.minIslands) << row.label;
        CSmartLoop::DeleteLoopChain(fast);
        CSmartLoop::DeleteLoopChain(plain);
    }
}

// The band nesting by a plain scan: every outer loop against every loop, box test first.
std::vector<CSmartLoop*> PlainNestBandLoops(const std::vector<CSmartLoop*>& loops, std::vector<bool>& taken)
{
    taken.assign(loops.size(), false);
    std::vector<CSmartLoop*> outers;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (taken[i] || loops[i]->area < 0)
            continue;
        CSmartLoop* o = loops[i];
        taken[i] = true;
        const auto ob = smart::LoopBox2(*o);
        for (std::size_t j = 0; j < loops.size(); ++j) {
            if (taken[j] || loops[j]->area > 0)
                continue;
            const auto ib = smart::LoopBox2(*loops[j]);
            if (BoxesOverlap(0, ob.data(), ib.data()) && o->IsLoopOn(loops[j])) {
                o->AddIsland(loops[j]);
                taken[j] = true;
            }
        }
        outers.push_back(o);
    }
    return outers;
}

// Loops of either sense nested at random: rings of concentric circles and squares (each
// ring's loops alternating in sense or not), loose circles and squares, some crossing
// others, some sharing their area with another.
std::vector<CSmartLoop*> RandomNests(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<CSmartLoop*> loops;
    for (int k = 0; k < 60; ++k) {
        const double x = u(rng) * 200, y = u(rng) * 200, r0 = 0.5 + u(rng) * 3;
        const int rings = 1 + static_cast<int>(u(rng) * 6);
        const bool alternate = u(rng) < 0.7;
        for (int m = 0; m < rings; ++m) {
            const double r = r0 + 1.5 * m;
            const bool cw = alternate ? m % 2 == 1 : u(rng) < 0.5;
            if (u(rng) < 0.5)
                loops.push_back(CircleLoop(x, y, r, u(rng) * 6, 1 + m % 3, cw));
            else
                loops.push_back(SquareLoop(x - r, y - r, x + r, y + r, cw));
        }
        if (u(rng) < 0.2)  // the same square again, the other way round
            loops.push_back(SquareLoop(x - r0, y - r0, x + r0, y + r0, u(rng) < 0.5));
    }
    std::shuffle(loops.begin(), loops.end(), rng);
    return loops;
}

// NestBandLoops against the plain scan on loops as a band's loop forming leaves them
// (either sense, ascending area, order kept on ties): the same outer loops, each with the
// same islands in the same order, the same loops left over.
TEST(LoopIndex, BandNestingMatchesThePlainScan)
{
    std::vector<std::vector<looptest::P>> coast, glyphPage;
    for (const shorelines::Loop& l : shorelines::Read("iceland_fjords"))
        coast.push_back(l);
    ASSERT_GT(coast.size(), 10u);
    glyphs::GlyphReader font;
    ASSERT_TRUE(font.Ok());
    CTypedPtrList<CObList, CGeLoop*> glyphLoops;
    ASSERT_GT(glyphs::GlyphPageLoops(font, glyphLoops), 100);
    while (!glyphLoops.IsEmpty()) {
        CGeLoop* g = glyphLoops.RemoveHead();
        glyphPage.push_back(geloops::Flatten(g));
        delete g;
    }
    struct Row {
        std::string label;
        std::function<std::vector<CSmartLoop*>()> make;
        int minIslands;
    };
    std::vector<Row> rows = {
        {"plate 40x40", [] { return HolePlate(40); }, 200},
        // Each shoreline both ways round: a band about it, each loop the other's island.
        {"coast", [&] {
             std::vector<CSmartLoop*> v = PolygonLoops(coast);
             for (CSmartLoop* L : PolygonLoops(coast)) {
                 L->ReverseLoop(1);
                 v.push_back(L);
             }
             return v;
         }, 10},
        // Glyph outlines run clockwise about their fill, as a band's loops do before
        // they are turned: turned, as the band's are.
        {"glyph page", [&] {
             std::vector<CSmartLoop*> v = PolygonLoops(glyphPage);
             for (CSmartLoop* L : v)
                 L->ReverseLoop(1);
             return v;
         }, 30},
    };
    for (unsigned seed = 1; seed <= 8; ++seed)
        rows.push_back({"random nests " + std::to_string(seed), [seed] { return RandomNests(seed); }, 20});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<CSmartLoop*> a = row.make(), b = row.make();
        for (auto* v : {&a, &b})
            smart::StableSortByArea(*v);
        std::map<const CSmartLoop*, std::size_t> indexA, indexB;
        for (std::size_t k = 0; k < a.size(); ++k) {
            indexA[a[k]] = k;
            indexB[b[k]] = k;
        }
        std::vector<bool> takenA, takenB;
        const std::vector<CSmartLoop*> fast = smart::NestBandLoops(a, takenA);
        const std::vector<CSmartLoop*> plain = PlainNestBandLoops(b, takenB);
        EXPECT_EQ(takenA, takenB) << row.label << ": loops taken";
        ASSERT_EQ(fast.size(), plain.size()) << row.label << ": outer loops";
        int islands = 0;
        for (std::size_t k = 0; k < fast.size(); ++k) {
            ASSERT_EQ(indexA[fast[k]], indexB[plain[k]]) << row.label << ": outer loop " << k;
            std::vector<std::size_t> ia, ib;
            for (CSmartLoop* i = fast[k]->islands; i; i = i->next) {
                EXPECT_EQ(i->parent, fast[k]) << row.label;
                ia.push_back(indexA[i]);
            }
            for (CSmartLoop* i = plain[k]->islands; i; i = i->next)
                ib.push_back(indexB[i]);
            EXPECT_EQ(ia, ib) << row.label << ": islands of outer loop " << k;
            islands += static_cast<int>(ia.size());
        }
        EXPECT_GE(islands, row.minIslands) << row.label << ": not vacuous";
        for (auto* v : {&a, &b}) {
            for (CSmartLoop* L : *v)
                L->islands = nullptr;  // every loop is deleted once, from the array
            for (CSmartLoop* L : *v)
                delete L;
        }
    }
}

// The band's loops in ascending area: loops of equal area in the order given (four equal
// keys a, b, c, d stay a, b, c, d), NaN areas last in theirs.
TEST(LoopIndex, BandLoopsSortStablyByArea)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* label;
        std::vector<double> areas;
        std::vector<int> order;  // input positions, in sorted order
    } rows[] = {
        {"four equal", {2, 2, 2, 2}, {0, 1, 2, 3}},
        {"ties among others", {3, 1, -2, 1, 3, 1, -2}, {2, 6, 1, 3, 5, 0, 4}},
        {"NaN last", {nan, 1, nan, -1, 0}, {3, 4, 1, 0, 2}},
        {"one", {5}, {0}},
    };
    for (const auto& r : rows) {
        std::vector<CSmartLoop> loops(r.areas.size());
        std::vector<CSmartLoop*> v;
        for (std::size_t k = 0; k < loops.size(); ++k) {
            loops[k].area = r.areas[k];
            v.push_back(&loops[k]);
        }
        smart::StableSortByArea(v);
        std::vector<int> got;
        for (CSmartLoop* L : v)
            got.push_back(static_cast<int>(L - loops.data()));
        EXPECT_EQ(got, r.order) << r.label;
    }
}

}  // namespace
