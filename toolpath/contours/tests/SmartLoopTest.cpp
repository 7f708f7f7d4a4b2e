// CSmartLoop: area, containment against a winding-number oracle, the loop tree and bad input.
#include "LoopOracle.h"

#include "testing/Shorelines.h"

#include "toolpath/contours/LoopChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace looptest;
using curvetest::Polyline;

std::vector<P> Square(double x0, double y0, double x1, double y1, bool ccw)
{
    std::vector<P> v{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (!ccw)
        std::reverse(v.begin(), v.end());
    return v;
}

// A row label from its parts (streamed: g++ 12 warns on some string concatenations).
template <class... T>
std::string Label(const T&... parts)
{
    std::ostringstream s;
    (s << ... << parts);
    return s.str();
}

std::vector<glyphs::Contour> Glyph(unsigned long code, double scale)
{
    glyphs::GlyphReader r;
    std::vector<glyphs::Contour> out;
    if (r.Ok())
        r.Char(code, scale, out);
    return out;
}

TEST(SmartLoop, AreaRows)
{
    CSmartLoop rect;
    rect.SetHeight(3);
    const double p1[2] = {0, 0}, p2[2] = {2, 1};
    ASSERT_EQ(rect.CreateLoop(p1, p2), 1);
    EXPECT_DOUBLE_EQ(rect.area, 4) << "CreateLoop((0,0),(2,1))";
    const double box[2][3] = {{0, 0, 3}, {2, 1, 3}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(rect.box[i][k], box[i][k]) << "box corner " << i << " coordinate " << k;

    std::unique_ptr<CSmartLoop> cw(PolygonLoop(Square(0, 0, 1, 1, false)));
    EXPECT_DOUBLE_EQ(cw->Area(), -2) << "clockwise unit square";

    CSmartLoop empty;
    EXPECT_EQ(empty.Area(), 0) << "no contour";
    CSmartLoop open;
    delete open.UpdateSect(Polyline({{0, 0}, {5, 0}, {5, 5}}, false));
    open.contour->tail->TrimEnd(1, std::array<double, 2>{5, 4}.data(), 1);
    EXPECT_EQ(open.Area(), 0) << "open contour";
}

// Arcs and glyph outlines against the shoelace of a dense polygon of the same contour:
// the chords (at most 50 per arc, chord error 0.01) cut at most 2 x error x length.
TEST(SmartLoop, AreaOfArcsAndGlyphsWithinChordError)
{
    struct Row {
        std::string label;
        CSmartCurve* curve;
    };
    std::vector<Row> rows;
    const double c[2] = {3, -2};
    for (double r : {0.5, 5.0, 200.0}) {
        auto* circle = new CSmartCurve;
        circle->AddSect(new CSmartArc(c, r, 0.3, 0.3 + 6.283185307179586));
        rows.push_back({Label("circle r ", r), circle});
        auto* cwCircle = new CSmartCurve;
        cwCircle->AddSect(new CSmartArc(c, r, 1.0, 1.0 - 6.283185307179586));
        rows.push_back({Label("clockwise circle r ", r), cwCircle});
    }
    for (unsigned long ch : {'S', 'g', '&', '@'}) {
        const auto contours = Glyph(ch, 0.05);
        ASSERT_FALSE(contours.empty()) << "glyph " << static_cast<char>(ch);
        for (std::size_t k = 0; k < contours.size(); ++k)
            rows.push_back({Label("glyph ", static_cast<char>(ch), " contour ", k), curvetest::GlyphCurve(contours[k])});
    }
    int arcs = 0;
    for (Row& row : rows) {
        CSmartLoop L;
        delete L.UpdateSect(row.curve);
        // Each chord cuts off at most its sag times its length (twice the area: 2x); the
        // sag is 0.01 unless the arc needs more than 50 chords.
        double bound = 1e-9;
        for (CSmartSect* s = L.contour->head; s; s = s->next) {
            if (!s->IsSectArc())
                continue;
            ++arcs;
            auto* a = static_cast<CSmartArc*>(s);
            const double sag = a->radius * (1 - std::cos(std::fabs(a->endAngle - a->startAngle) / 100));
            bound += 2 * std::max(0.0101, sag * 1.01) * s->GetLength();
        }
        const std::vector<P> dense = curvetest::Flatten(*L.contour);
        const double want = Shoelace(dense);
        EXPECT_NEAR(L.area, want, bound) << row.label;
        if (row.label.find("circle") == 0 || row.label.find("clockwise") == 0) {
            EXPECT_GT(std::fabs(L.area - want), 0.05 * bound) << row.label << ": the bound is not vacuous";
        }
        EXPECT_EQ(L.area > 0, want > 0) << row.label;
    }
    EXPECT_GT(arcs, 20) << "the glyph rows must contain arcs";
}

TEST(SmartLoop, SectionAccessors)
{
    CSmartLoop one;
    auto* c = new CSmartCurve;
    const double ctr[2] = {0, 0};
    c->AddSect(new CSmartArc(ctr, 1, 0, 6.283185307179586));
    delete one.UpdateSect(c);
    EXPECT_EQ(one.GetSectMid(), one.GetSectHead()) << "one section";
    std::unique_ptr<CSmartLoop> four(PolygonLoop(Square(0, 0, 1, 1, true)));
    EXPECT_EQ(four->GetSectMid(), four->GetSectHead()->next) << "four sections: index 1";
    std::unique_ptr<CSmartLoop> five(PolygonLoop({{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}}));
    EXPECT_EQ(five->GetSectMid(), five->GetSectHead()->next) << "five sections: index 1";
    CSmartLoop none;
    EXPECT_EQ(none.GetSectMid(), nullptr);
    EXPECT_EQ(none.GetSectHead(), nullptr);
}

// Every point of a table of polygons against the exact winding number: a grid, every
// vertex, the midpoint of every edge (on the contour), points 1e-9 off every edge on both
// sides, and rows along nearly horizontal sections.
TEST(SmartLoop, IsPointInMatchesWindingOracle)
{
    Orientation o;
    struct Row {
        std::string label;
        std::vector<P> poly;
    };
    std::vector<Row> rows;
    for (const char* name : {"iceland_fjords", "aegean_islands"}) {
        const auto loops = shorelines::Read(name);
        ASSERT_FALSE(loops.empty()) << name;
        rows.push_back({Label(name, " largest"), loops.front()});
        if (loops.size() > 3)
            rows.push_back({Label(name, " fourth"), loops[3]});
    }
    for (unsigned long ch : {'W', 'g', '&'}) {
        const auto contours = Glyph(ch, 0.05);
        for (std::size_t k = 0; k < contours.size(); ++k)
            rows.push_back({Label("glyph polygon ", static_cast<char>(ch), k), glyphs::Sample(contours[k], 6)});
    }
    // Sections with a y extent below 0.002 (nearly horizontal) in both directions.
    rows.push_back({"nearly horizontal", {{0, 0}, {10, 0.001}, {10, 5}, {5, 5.0015}, {0, 5}}});
    int onCount = 0, insideCount = 0, midCount = 0;
    for (const Row& row : rows) {
        std::unique_ptr<CSmartLoop> L(PolygonLoop(row.poly));
        const std::size_t n = row.poly.size();
        std::vector<P> probes, midpoints;
        const double x0 = L->box[0][0], y0 = L->box[0][1], x1 = L->box[1][0], y1 = L->box[1][1];
        // Grid steps that are no simple fraction of the box, so grid points do not fall on
        // edges by rounding.
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j)
                probes.push_back({x0 - 1 + (x1 - x0 + 2) * (i + 0.3183) / 41.3, y0 - 1 + (y1 - y0 + 2) * (j + 0.2718) / 41.3});
        for (std::size_t i = 0; i < n; ++i) {
            const P& a = row.poly[i];
            const P& b = row.poly[(i + 1) % n];
            probes.push_back(a);
            midpoints.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2});
            const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
            if (len < 1e-6)
                continue;
            const double nx = -(b[1] - a[1]) / len, ny = (b[0] - a[0]) / len;
            const P m{a[0] + (b[0] - a[0]) * 0.37, a[1] + (b[1] - a[1]) * 0.37};
            probes.push_back({m[0] + 1e-9 * nx, m[1] + 1e-9 * ny});
            probes.push_back({m[0] - 1e-9 * nx, m[1] - 1e-9 * ny});
            probes.push_back({m[0] + 1e-6 * nx, m[1] + 1e-6 * ny});
        }
        for (const P& p : probes) {
            const int w = o.Winding(row.poly, p);
            const int want = w == 2 ? 2 : (w != 0 ? 1 : 0);
            onCount += want == 2;
            insideCount += want == 1;
            ASSERT_EQ(L->IsPointIn(p.data()), want) << row.label << " at (" << p[0] << ", " << p[1] << ")";
        }
        // Edge midpoints lie on the contour up to the rounding of the halving: 2, or the
        // exact side when the crossing found lies more than 1e-10 from the rounded point.
        for (const P& p : midpoints) {
            const int w = o.Winding(row.poly, p);
            const int exact = w == 2 ? 2 : (w != 0 ? 1 : 0);
            const int got = L->IsPointIn(p.data());
            onCount += got == 2;
            ++midCount;
            ASSERT_TRUE(got == 2 || got == exact) << row.label << " edge midpoint (" << p[0] << ", " << p[1] << ")";
        }
    }
    EXPECT_GT(onCount, 1000) << "points on edges must be exercised";
    EXPECT_GT(onCount, midCount * 9 / 10) << "edge midpoints are nearly all on the contour";
    EXPECT_GT(insideCount, 1000);
}

TEST(SmartLoop, FlatSectionRows)
{
    // A section of y extent 0.001: a point exactly on it is on the contour; 1e-6 above
    // or below it the winding sum decides.
    std::unique_ptr<CSmartLoop> L(PolygonLoop({{0, 0}, {10, 0.001}, {10, 5}, {0, 5}}));
    const double on[2] = {5, 0.0005}, above[2] = {5, 0.0005 + 1e-6}, below[2] = {5, 0.0005 - 1e-6};
    EXPECT_EQ(L->IsPointIn(on), 2) << "on the flat section";
    EXPECT_EQ(L->IsPointIn(above), 1) << "just inside";
    EXPECT_EQ(L->IsPointIn(below), 0) << "just outside";
    const double far[2] = {10.02, 2};
    EXPECT_EQ(L->IsPointIn(far), 0) << "outside the box margin";
}

// A 30 x 10 block with two round notches (radius 2, centres (5, 0) and (25, 0)) bitten
// from its bottom, each notch an arc or two arcs meeting at its top: a horizontal line at
// y = 2 touches both notches' tops without crossing them.
CSmartLoop* NotchedBlock(bool split)
{
    auto* c = new CSmartCurve;
    auto line = [&](P a, P b) { c->AddSect(new CSmartLine(a.data(), b.data())); };
    auto notch = [&](double x) {
        const double centre[2] = {x, 0};
        if (split) {
            c->AddSect(new CSmartArc(centre, 2, std::numbers::pi, std::numbers::pi / 2));
            c->AddSect(new CSmartArc(centre, 2, std::numbers::pi / 2, 0));
        } else {
            c->AddSect(new CSmartArc(centre, 2, std::numbers::pi, 0));
        }
    };
    line({0, 0}, {3, 0});
    notch(5);
    line({7, 0}, {23, 0});
    notch(25);
    line({27, 0}, {30, 0});
    line({30, 0}, {30, 10});
    line({30, 10}, {0, 10});
    line({0, 10}, {0, 0});
    auto* L = new CSmartLoop;
    delete L->UpdateSect(c);
    return L;
}

// Points level with the notches' tops: the probe touches two arcs (the count of its
// crossings keeps its parity on both sides), so the winding sum decides; the tops
// themselves lie on the contour. Scan lines there meet the block's sides alone.
TEST(SmartLoop, ProbesTouchingArcsAtTheirTops)
{
    for (bool split : {false, true}) {
        const std::string label = split ? "notches of two arcs" : "notches of one arc";
        std::unique_ptr<CSmartLoop> L(NotchedBlock(split));
        const struct {
            P p;
            int want;
        } rows[] = {{{15, 2}, 1}, {{1, 2}, 1}, {{29, 2}, 1}, {{5, 2}, 2}, {{25, 2}, 2}, {{5, 1.9}, 0}, {{-1, 2}, 0}, {{31, 2}, 0}};
        for (const auto& r : rows)
            EXPECT_EQ(L->IsPointIn(r.p.data()), r.want) << label << " at " << r.p[0] << ", " << r.p[1];
        double pts[8][2];
        ASSERT_EQ(L->GetYLineIntContour(2, pts, 8), 2u) << label;
        EXPECT_NEAR(pts[0][0], 0, 1e-12) << label;
        EXPECT_NEAR(pts[1][0], 30, 1e-12) << label;
    }
}

// Glyph loops with islands: IsPtOnContour and IsOnContour against the winding of all
// contours, for grid points clear of the contours by more than the chord error.
TEST(SmartLoop, IslandContainmentOnGlyphs)
{
    Orientation o;
    int inHole = 0, inSolid = 0;
    for (unsigned long ch : {'B', 'g', '8', 'O'}) {
        const auto contours = Glyph(ch, 0.05);
        ASSERT_GE(contours.size(), 2u) << static_cast<char>(ch);
        std::unique_ptr<CSmartLoop> L(GlyphLoop(contours));
        std::vector<std::vector<P>> polys{curvetest::Flatten(*L->contour)};
        for (CSmartLoop* i = L->islands; i; i = i->next)
            polys.push_back(curvetest::Flatten(*i->contour));
        for (int i = 0; i <= 50; ++i)
            for (int j = 0; j <= 50; ++j) {
                const P p{L->box[0][0] + (L->box[1][0] - L->box[0][0]) * i / 50.0,
                          L->box[0][1] + (L->box[1][1] - L->box[0][1]) * j / 50.0};
                if (L->MinDistPoint(p.data()) < 0.02)
                    continue;
                bool clear = true;
                for (CSmartLoop* isl = L->islands; isl; isl = isl->next)
                    clear = clear && isl->MinDistPoint(p.data()) >= 0.02;
                if (!clear)
                    continue;
                int w = 0;
                for (const auto& poly : polys)
                    w += o.Winding(poly, p);
                const bool inOuter = o.Winding(polys[0], p) != 0;
                const std::string at = Label(static_cast<char>(ch), " at (", p[0], ", ", p[1], ")");
                EXPECT_EQ(L->IsPtOnContour(p.data()), w != 0 ? 1 : 0) << at;
                EXPECT_EQ(L->IsOnContour(L.get(), p.data()), w != 0 ? 1 : 0) << at;
                inHole += inOuter && w == 0;
                inSolid += w != 0;
            }
        // On an island's contour: 2.
        double q[2];
        L->islands->contour->head->GetPoint(0.5, q);
        EXPECT_EQ(L->IsOnContour(L.get(), q), 2) << static_cast<char>(ch) << " on an island";
        L->contour->head->GetPoint(0.5, q);
        EXPECT_EQ(L->IsOnContour(L.get(), q), 2) << static_cast<char>(ch) << " on the outer contour";
        EXPECT_EQ(L->IsOnContour(L->islands, q), 1) << "an island is not an outer loop";
        EXPECT_EQ(L->IsOnContour(nullptr, q), 0);
    }
    EXPECT_GT(inHole, 20);
    EXPECT_GT(inSolid, 200);
}

TEST(SmartLoop, IsLoopOnRows)
{
    std::unique_ptr<CSmartLoop> outer(PolygonLoop(Square(0, 0, 10, 10, true)));
    const std::vector<P> crossing{{1, 1}, {3, 1}, {7, 9}, {1, 9}};  // mid section's middle (5, 5)
    std::unique_ptr<CSmartLoop> L(PolygonLoop(crossing));
    EXPECT_EQ(outer->IsLoopOn(L.get()), 1) << "no island";
    outer->AddIsland(PolygonLoop(Square(4, 4, 6, 6, false)));
    EXPECT_EQ(outer->IsLoopOn(L.get()), 0) << "middle point in an island";
    std::unique_ptr<CSmartLoop> beside(PolygonLoop(Square(1, 1, 2, 2, true)));
    EXPECT_EQ(outer->IsLoopOn(beside.get()), 1) << "beside the island";
    std::unique_ptr<CSmartLoop> out(PolygonLoop(Square(11, 1, 12, 2, true)));
    EXPECT_EQ(outer->IsLoopOn(out.get()), 0) << "outside";
    CSmartLoop empty;
    EXPECT_EQ(outer->IsLoopOn(&empty), 0) << "no contour";
    EXPECT_EQ(outer->IsLoopOn(nullptr), 0);
}

// Three nested squares: A (outer) holds island B, which holds the outer loop C.
struct Nested {
    CSmartLoop* a = PolygonLoop(Square(0, 0, 10, 10, true));
    CSmartLoop* b = PolygonLoop(Square(2, 2, 8, 8, false));
    CSmartLoop* c = PolygonLoop(Square(4, 4, 6, 6, true));
    Nested()
    {
        b->AddIsland(c);
        a->AddIsland(b);
    }
};

std::vector<CSmartLoop*> Chain(CSmartLoop* head)
{
    std::vector<CSmartLoop*> v;
    for (CSmartLoop* L = head; L; L = L->next) {
        if (L->next) {
            EXPECT_EQ(L->next->prev, L) << "chain links";
        }
        v.push_back(L);
    }
    return v;
}

TEST(SmartLoop, ExtractContourOfThreeNestedSquares)
{
    {
        Nested n;
        CSmartLoop* head = n.a->ExtractContour(0);
        EXPECT_EQ(Chain(head), (std::vector<CSmartLoop*>{n.c, n.a})) << "keepAll 0: C becomes an outer loop before A";
        EXPECT_EQ(n.a->islands, n.b) << "A keeps its island";
        EXPECT_EQ(n.b->islands, nullptr) << "B's islands are cleared";
        CSmartLoop::DeleteLoopChain(head);
    }
    {
        Nested n;
        CSmartLoop* head = n.a->ExtractContour(1);
        EXPECT_EQ(Chain(head), (std::vector<CSmartLoop*>{n.c, n.b, n.a})) << "keepAll 1: every loop";
        EXPECT_EQ(n.a->islands, nullptr);
        EXPECT_EQ(n.b->islands, nullptr);
        CSmartLoop::DeleteLoopChain(head);
        EXPECT_EQ(head, nullptr);
    }
}

TEST(SmartLoop, ResortContourModes)
{
    auto chainOf = [](std::vector<CSmartLoop*> v) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i]->prev = i ? v[i - 1] : nullptr;
            v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
        }
        return v.front();
    };
    auto areas = [](CSmartLoop* head) {
        std::vector<double> a;
        for (CSmartLoop* L = head; L; L = L->next)
            a.push_back(L->area);
        return a;
    };
    // Separate loops: A (200), B (-72), C (8), and a far square D (2).
    auto make = [&] {
        return std::vector<CSmartLoop*>{PolygonLoop(Square(0, 0, 10, 10, true)), PolygonLoop(Square(2, 2, 8, 8, false)),
                                        PolygonLoop(Square(4, 4, 6, 6, true)), PolygonLoop(Square(20, 0, 21, 1, true))};
    };
    {
        CSmartLoop* head = CSmartLoop::ResortContour(chainOf(make()), 3, 0);
        EXPECT_EQ(areas(head), (std::vector<double>{2, 8, -72, 200})) << "mode 3: ascending |area|";
        CSmartLoop::DeleteLoopChain(head);
    }
    {
        CSmartLoop* head = CSmartLoop::ResortContour(chainOf(make()), 4, 0);
        EXPECT_EQ(areas(head), (std::vector<double>{200, -72, 8, 2})) << "mode 4: descending |area|";
        CSmartLoop::DeleteLoopChain(head);
    }
    for (int mode : {1, 2}) {
        std::vector<CSmartLoop*> v = make();
        CSmartLoop* head = CSmartLoop::ResortContour(chainOf(v), mode, 1);
        const std::vector<CSmartLoop*> got = Chain(head);
        ASSERT_EQ(got.size(), 4u) << "mode " << mode << " keep 1: every loop flattened";
        std::vector<CSmartLoop*> want{v[3], v[2], v[1], v[0]};  // D, then C, B, A flattened
        // The outer chain [A, D] is ordered by start points before flattening.
        std::vector<CSmartLoop*> alt{v[2], v[1], v[0], v[3]};
        if (mode == 2) {
            std::reverse(want.begin(), want.end());
            std::reverse(alt.begin(), alt.end());
        }
        EXPECT_TRUE(got == want || got == alt) << "mode " << mode;
        for (CSmartLoop* L : got)
            EXPECT_EQ(L->islands, nullptr) << "mode " << mode;
        CSmartLoop::DeleteLoopChain(head);
    }
    {
        // keep 0: C nests in island B of A; B stays A's island after flattening.
        std::vector<CSmartLoop*> v = make();
        v[0]->AddIsland(v[1]);
        std::vector<CSmartLoop*> top{v[0], v[2], v[3]};
        CSmartLoop* head = CSmartLoop::ResortContour(chainOf(top), 1, 0);
        const std::vector<CSmartLoop*> got = Chain(head);
        EXPECT_EQ(got.size(), 3u) << "C, A and D";
        EXPECT_NE(std::find(got.begin(), got.end(), v[2]), got.end()) << "C is an outer loop of its own";
        EXPECT_EQ(v[0]->islands, v[1]) << "A keeps B";
        CSmartLoop::DeleteLoopChain(head);
    }
    {
        std::vector<CSmartLoop*> v = make();
        CSmartLoop* head = CSmartLoop::ResortContour(chainOf(v), 0, 0);
        std::vector<CSmartLoop*> got = Chain(head);
        std::sort(got.begin(), got.end());
        std::sort(v.begin(), v.end());
        EXPECT_EQ(got, v) << "mode 0 reorders only";
        CSmartLoop::DeleteLoopChain(head);
    }
    EXPECT_EQ(CSmartLoop::ResortContour(nullptr, 1, 1), nullptr);
}

// ResortContour's nesting as a plain scan of every larger loop, as it was before its
// grid of loop reaches (modes other than 0, 3 and 4).
CSmartLoop* PlainResortContour(CSmartLoop* chain, int mode, int keep)
{
    std::vector<CSmartLoop*> loops = smart::ChainToVector(chain);
    for (CSmartLoop* L : loops)
        L->next = L->prev = nullptr;
    std::stable_sort(loops.begin(), loops.end(),
                     [](const CSmartLoop* a, const CSmartLoop* b) { return std::fabs(a->area) < std::fabs(b->area); });
    std::vector<bool> nested(loops.size(), false);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        double m[2];
        CSmartSect* h = loops[i]->GetSectHead();
        if (!h || !h->GetPoint(0.5, m))
            continue;
        for (std::size_t j = i + 1; j < loops.size() && !nested[i]; ++j) {
            if (nested[j])
                continue;
            CSmartLoop* big = loops[j];
            for (CSmartLoop* isl = big->islands; isl && !nested[i]; isl = isl->next)
                if (isl->IsPointIn(m)) {
                    isl->AddIsland(loops[i]);
                    nested[i] = true;
                }
            if (!nested[i] && keep && big->IsPointIn(m)) {
                big->AddIsland(loops[i]);
                nested[i] = true;
            }
        }
    }
    std::vector<CSmartLoop*> rest;
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (!nested[i])
            rest.push_back(loops[i]);
    for (CSmartLoop* L : rest)
        L->ResortIsland(nullptr);
    CSmartLoop* head = smart::LinkChain(rest);
    if (rest.size() >= 2)
        head = CSmartLoop::SortByDist(head);
    std::vector<CSmartLoop*> out;
    for (CSmartLoop* L : smart::ChainToVector(head)) {
        L->next = L->prev = nullptr;
        const std::vector<CSmartLoop*> part = smart::ChainToVector(L->ExtractContour(keep));
        out.insert(out.end(), part.begin(), part.end());
        if (std::find(part.begin(), part.end(), L) == part.end())
            delete L;
    }
    if (mode == 2)
        std::reverse(out.begin(), out.end());
    return smart::LinkChain(out);
}

// The loops of a chain with their islands, depth first: area and first point of each.
void TreeRecord(CSmartLoop* L, int depth, std::vector<std::array<double, 4>>& out)
{
    if (depth > 100 || out.size() > 100000) {
        out.push_back({-1, 0, 0, 0});  // a cycle in the links
        return;
    }
    for (; L && out.size() <= 100000; L = L->next) {
        double p[2] = {0, 0};
        if (L->GetSectHead())
            L->GetSectHead()->GetPoint(0, p);
        out.push_back({static_cast<double>(depth), L->area, p[0], p[1]});
        TreeRecord(L->islands, depth + 1, out);
    }
}

// Shoreline islands (both senses), rings about one centre, squares in squares and loops
// already holding islands: the chain handed to ResortContour.
CSmartLoop* ResortInput()
{
    std::vector<CSmartLoop*> v;
    int k = 0;
    for (const shorelines::Loop& l : shorelines::Read("aegean_islands")) {
        std::vector<P> pts(l.begin(), l.end());
        if (pts.size() < 4)
            continue;
        if (k++ % 2)
            std::reverse(pts.begin(), pts.end());
        v.push_back(PolygonLoop(pts));
    }
    for (int r = 1; r <= 30; ++r) {
        std::vector<P> ring;
        for (int i = 0; i < 24; ++i)
            ring.push_back({900 + r * std::cos(2 * M_PI * i / 24), 900 + r * std::sin(2 * M_PI * i / 24)});
        if (r % 2)
            std::reverse(ring.begin(), ring.end());
        v.push_back(PolygonLoop(ring));
    }
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const double x = -200 + 12 * i, y = -200 + 12 * j;
            CSmartLoop* outer = PolygonLoop(Square(x, y, x + 10, y + 10, true));
            if ((i + j) % 3 == 0)
                outer->AddIsland(PolygonLoop(Square(x + 1, y + 1, x + 9, y + 9, false)));
            v.push_back(outer);
            v.push_back(PolygonLoop(Square(x + 4, y + 4, x + 6, y + 6, (i + j) % 2 == 0)));
        }
    // Loops that reach out of the box of the loop they nest in: a strip whose middle lies
    // in a square but which runs out of it, and a loop whose middle lies in that outer
    // part, nested into the strip once the strip is the square's island.
    v.push_back(PolygonLoop({{-497, 4}, {-485, 4}, {-485, 6}, {-497, 6}}));
    v.push_back(PolygonLoop(Square(-500, 0, -490, 10, true)));
    v.push_back(PolygonLoop({{-486, 5}, {-489, 5}, {-489, 30}, {-486, 30}}));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i]->prev = i ? v[i - 1] : nullptr;
        v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
    }
    return v.front();
}

TEST(SmartLoop, ResortContourNestsAsThePlainScan)
{
    for (int mode : {1, 2, 5})
        for (int keep : {0, 1}) {
            CSmartLoop* fast = CSmartLoop::ResortContour(ResortInput(), mode, keep);
            CSmartLoop* slow = PlainResortContour(ResortInput(), mode, keep);
            std::vector<std::array<double, 4>> a, b;
            TreeRecord(fast, 0, a);
            TreeRecord(slow, 0, b);
            EXPECT_EQ(a.size(), b.size()) << Label("mode ", mode, " keep ", keep);
            EXPECT_TRUE(a == b) << Label("mode ", mode, " keep ", keep);
            // Not vacuous: with keep 0 loops stay nested; with keep 1 the nesting orders the
            // flattened chain otherwise than by area.
            const auto nestedLoops = std::count_if(b.begin(), b.end(), [](const auto& r) { return r[0] > 0; });
            const bool byArea = std::is_sorted(b.begin(), b.end(), [mode](const auto& x, const auto& y) {
                return mode == 2 ? std::fabs(x[1]) > std::fabs(y[1]) : std::fabs(x[1]) < std::fabs(y[1]);
            });
            EXPECT_TRUE(keep ? !byArea : nestedLoops > 20) << Label("not vacuous: mode ", mode, " keep ", keep);
            CSmartLoop::DeleteLoopChain(fast);
            CSmartLoop::DeleteLoopChain(slow);
        }
}

// A loop that counts the loops alive, so that a test sees loops deleted twice or lost.
struct CountedLoop : CSmartLoop {
    static inline int alive = 0;
    explicit CountedLoop(const std::vector<P>& poly)
    {
        ++alive;
        delete UpdateSect(curvetest::Polyline(poly, true));
    }
    ~CountedLoop() override { --alive; }
};

// Whether the chain from head and every island chain below it form one tree: each loop met
// once (no cycle, no loop in two places), next/prev agree, each island's parent is the loop
// holding it, the top loops' parent is `top`. The loops met go into `seen`.
std::string TreeFault(CSmartLoop* head, CSmartLoop* top, std::set<CSmartLoop*>& seen)
{
    std::vector<std::pair<CSmartLoop*, CSmartLoop*>> work{{head, top}};  // chain head, its holder
    while (!work.empty()) {
        auto [L, holder] = work.back();
        work.pop_back();
        if (L && L->prev)
            return "a chain head with a predecessor";
        for (; L; L = L->next) {
            if (!seen.insert(L).second)
                return "a loop met twice";
            if (L->parent != holder)
                return "a parent that does not hold the loop";
            if (L->next && L->next->prev != L)
                return "next and prev disagree";
            if (L->islands)
                work.push_back({L->islands, L});
        }
    }
    return "";
}

// ResortContour of loops holding islands of either sense, also islands reaching out of
// their loop and loops nesting into such islands, in every mode: the result is one tree
// that holds every loop the flattening keeps (keep 1: all; keep 0: every outer loop), and
// the loops it does not hold are deleted, once.
TEST(SmartLoop, ResortContourKeepsOneTreeOfAllLoops)
{
    struct Loop {
        std::vector<P> poly;
        std::vector<std::vector<P>> islands;
    };
    struct Row {
        std::string label;
        std::vector<Loop> loops;
    };
    const std::vector<Row> rows{
        {"counter-clockwise island inside", {{Square(0, 0, 10, 10, true), {Square(2, 2, 4, 4, true)}}}},
        {"counter-clockwise island reaching out", {{Square(7, 5, 10, 6, true), {Square(5, 5, 9, 7, true)}}}},
        {"a loop nesting into an island that reaches out",
         {{Square(2, 2, 10, 8, true), {Square(0, 0, 6, 4, true)}}, {Square(0, 1, 9, 2, true), {}}}},
        {"clockwise island reaching out, a loop nesting into it",
         {{Square(2, 2, 10, 8, true), {Square(0, 0, 6, 4, false)}}, {Square(0, 1, 9, 2, true), {}}}},
        {"clockwise loop holding a counter-clockwise island",
         {{Square(1, 8, 2, 11, false), {Square(1, 2, 8, 3, true)}}, {Square(2, 8, 7, 11, true), {Square(0, 3, 7, 6, false)}},
          {Square(5, 8, 6, 12, true), {}}}},
        {"valid pocket: outer loop, hole, a loop in the hole",
         {{Square(0, 0, 10, 10, true), {Square(2, 2, 8, 8, false)}}, {Square(4, 4, 6, 6, true), {}}}},
    };
    for (const Row& row : rows)
        for (int mode : {0, 1, 2, 3, 4, 5})
            for (int keep : {0, 1}) {
                const std::string label = Label(row.label, ": mode ", mode, " keep ", keep);
                std::vector<CSmartLoop*> top;
                std::set<CSmartLoop*> all;
                for (const Loop& l : row.loops) {
                    auto* L = new CountedLoop(l.poly);
                    all.insert(L);
                    for (const auto& i : l.islands) {
                        auto* I = new CountedLoop(i);
                        all.insert(I);
                        L->AddIsland(I);
                    }
                    top.push_back(L);
                }
                // What the flattening keeps at least, read from the input: every loop in
                // modes 0, 3 and 4 and with keep 1, the counter-clockwise ones with keep 0
                // (which keep some clockwise islands too).
                std::set<CSmartLoop*> kept;
                for (CSmartLoop* L : all)
                    if (mode == 0 || mode == 3 || mode == 4 || keep || L->area > 0)
                        kept.insert(L);
                const int before = CountedLoop::alive;
                CSmartLoop* head = CSmartLoop::ResortContour(smart::LinkChain(top), mode, keep);
                std::set<CSmartLoop*> seen;
                const std::string fault = TreeFault(head, nullptr, seen);
                EXPECT_EQ(fault, "") << label;
                if (!fault.empty())
                    continue;  // freeing a broken tree would fault; its loops leak
                for (CSmartLoop* L : kept) {
                    EXPECT_EQ(seen.count(L), 1u) << label << ": a loop the flattening keeps is lost";
                }
                EXPECT_EQ(before - CountedLoop::alive, static_cast<int>(all.size() - seen.size()))
                    << label << ": the loops not held are deleted";
                CSmartLoop::DeleteLoopChain(head);
                EXPECT_EQ(CountedLoop::alive, before - static_cast<int>(all.size())) << label << ": all freed once";
            }
}

// Random small pockets (rectangles of either sense with islands of either sense, some
// holding islands of their own) in every mode: one tree of the loops kept, and in the
// nesting modes the same tree as the plain scan.
TEST(SmartLoop, ResortContourRandomPocketsStayOneTree)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 12), count(1, 6), coin(0, 1);
    const auto rect = [&] {
        const int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
        return Square(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + (x0 == x1), std::max(y0, y1) + (y0 == y1),
                      coin(rng));
    };
    int reshaped = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        struct Shape {
            std::vector<P> loop;
            std::vector<std::pair<std::vector<P>, std::vector<P>>> islands;  // island, its island (may be empty)
        };
        std::vector<Shape> shapes(static_cast<std::size_t>(count(rng)));
        for (Shape& sh : shapes) {
            sh.loop = rect();
            for (int k = coin(rng) + coin(rng); k > 0; --k)
                sh.islands.push_back({rect(), coin(rng) && coin(rng) ? rect() : std::vector<P>{}});
        }
        const auto build = [&](std::set<CSmartLoop*>& all) {
            std::vector<CSmartLoop*> top;
            for (const Shape& sh : shapes) {
                CSmartLoop* L = PolygonLoop(sh.loop);
                all.insert(L);
                for (const auto& [i, ii] : sh.islands) {
                    CSmartLoop* I = PolygonLoop(i);
                    all.insert(I);
                    if (!ii.empty()) {
                        I->AddIsland(PolygonLoop(ii));
                        all.insert(I->islands);
                    }
                    L->AddIsland(I);
                }
                top.push_back(L);
            }
            return smart::LinkChain(top);
        };
        const int mode = trial % 6, keep = (trial / 6) % 2;
        const std::string label = Label("trial ", trial, " mode ", mode, " keep ", keep);
        std::set<CSmartLoop*> all;
        CSmartLoop* chain = build(all);
        std::vector<CSmartLoop*> kept;
        for (CSmartLoop* L : all)
            if (mode == 0 || mode == 3 || mode == 4 || keep || L->area > 0)
                kept.push_back(L);
        CSmartLoop* head = CSmartLoop::ResortContour(chain, mode, keep);
        std::set<CSmartLoop*> seen;
        const std::string fault = TreeFault(head, nullptr, seen);
        ASSERT_EQ(fault, "") << label;
        for (CSmartLoop* L : kept) {
            EXPECT_EQ(seen.count(L), 1u) << label << ": a loop the flattening keeps is lost";
        }
        reshaped += smart::ChainToVector(head).size() != shapes.size();
        if (mode == 1 || mode == 2 || mode == 5) {
            std::set<CSmartLoop*> plainAll;
            CSmartLoop* plain = PlainResortContour(build(plainAll), mode, keep);
            std::vector<std::array<double, 4>> a, b;
            TreeRecord(head, 0, a);
            TreeRecord(plain, 0, b);
            EXPECT_TRUE(a == b) << label << ": as the plain scan";
            CSmartLoop::DeleteLoopChain(plain);
        }
        CSmartLoop::DeleteLoopChain(head);
    }
    EXPECT_GT(reshaped, 300) << "not vacuous: loops nested into others or flattened out of them";
}

// 100000 concentric squares of alternating sense (half-size k, counter-clockwise for even
// k), nested as deep as they go: as loose loops nested by keep 1, and as a given tree of
// islands flattened with keep 0. Ring k must come back at its place in the flattened
// order with nothing lost.
TEST(SmartLoop, ResortContourOfDeeplyNestedRings)
{
    constexpr int n = 100000;
    const auto ring = [](int k) { return PolygonLoop(Square(-k, -k, k, k, k % 2 == 0)); };
    const auto halfSize = [](const CSmartLoop* L) { return static_cast<int>(std::lround(L->box[1][0])); };
    for (int mode : {1, 2}) {
        std::vector<CSmartLoop*> v;
        for (int k = 1; k <= n; ++k)
            v.push_back(ring(k));
        CSmartLoop* head = CSmartLoop::ResortContour(smart::LinkChain(v), mode, 1);
        std::set<CSmartLoop*> seen;
        ASSERT_EQ(TreeFault(head, nullptr, seen), "") << "keep 1, mode " << mode;
        const std::vector<CSmartLoop*> got = smart::ChainToVector(head);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(n)) << "keep 1, mode " << mode << ": every ring, flat";
        for (int k = 1; k <= n; ++k) {
            const CSmartLoop* L = got[static_cast<std::size_t>(mode == 1 ? k - 1 : n - k)];
            if (halfSize(L) != k || L->islands) {
                ADD_FAILURE() << "keep 1, mode " << mode << ": ring " << k << " out of place";
                break;
            }
        }
        CSmartLoop::DeleteLoopChain(head);
    }
    CSmartLoop* tree = ring(1);
    for (int k = 2; k <= n; ++k) {
        CSmartLoop* outer = ring(k);
        outer->AddIsland(tree);
        tree = outer;
    }
    CSmartLoop* head = CSmartLoop::ResortContour(tree, 1, 0);
    std::set<CSmartLoop*> seen;
    ASSERT_EQ(TreeFault(head, nullptr, seen), "") << "keep 0";
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(n)) << "keep 0: every ring";
    const std::vector<CSmartLoop*> got = smart::ChainToVector(head);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(n / 2)) << "keep 0: the counter-clockwise rings";
    for (int k = 2; k <= n; k += 2) {
        const CSmartLoop* L = got[static_cast<std::size_t>(k / 2 - 1)];
        if (halfSize(L) != k || !L->islands || halfSize(L->islands) != k - 1 || L->islands->next || L->islands->islands) {
            ADD_FAILURE() << "keep 0: ring " << k << " without its hole alone";
            break;
        }
    }
    CSmartLoop::DeleteLoopChain(head);
}

// Long and deep trees: 100000 islands side by side, 100000 offset children side by side,
// and a nest 100000 deep alternating islands and children, each loop with a sibling.
// Copies keep the islands' order; deleting frees every loop once (the count of loops
// alive), without recursion through the tree.
TEST(SmartLoop, LongAndDeepTreesAreCopiedAndDeleted)
{
    constexpr int n = 100000;
    CountedLoop::alive = 0;
    const auto square = [](double x, double y) { return new CountedLoop(Square(x, y, x + 0.5, y + 0.5, false)); };
    {
        auto* L = new CountedLoop(Square(0, 0, 1000, 1000, true));
        CSmartLoop* lastIsland = nullptr;
        CSmartLoop* lastChild = nullptr;
        for (int k = 0; k < n; ++k) {
            smart::AppendIsland(L, square(k % 1000, k / 1000 * 2), lastIsland);
            smart::AppendChild(L, square(k % 1000, k / 1000 * 2 + 1), lastChild);
        }
        std::unique_ptr<CSmartLoop> copy(L->CopyContour());
        int k = 0;
        bool inOrder = true;
        for (CSmartLoop *i = copy->islands, *j = L->islands; i || j; i = i->next, j = j->next, ++k)
            if (!i || !j || i->box[0][0] != j->box[0][0] || i->box[0][1] != j->box[0][1] || i->parent != copy.get()) {
                inOrder = false;
                break;
            }
        EXPECT_TRUE(inOrder) << "the copy's islands in order, island " << k;
        EXPECT_EQ(k, n);
        EXPECT_EQ(CountedLoop::alive, 2 * n + 1);
        delete L;
        EXPECT_EQ(CountedLoop::alive, 0) << "side by side";
    }
    {
        auto* root = square(0, 0);
        CSmartLoop* at = root;
        for (int k = 1; k < n; ++k) {
            CSmartLoop* below = square(0, k);
            CSmartLoop* last = nullptr;
            if (k % 2) {
                smart::AppendIsland(at, below, last);
                smart::AppendIsland(at, square(1, k), last);
            } else {
                smart::AppendChild(at, below, last);
                smart::AppendChild(at, square(1, k), last);
            }
            at = below;
        }
        EXPECT_EQ(CountedLoop::alive, 2 * n - 1);
        delete root;
        EXPECT_EQ(CountedLoop::alive, 0) << "nested";
    }
}

// Loops flattened out of a tree stand where the tree stood: their parent is the tree's
// parent, not the island that held them, so that they can be used and freed after the
// tree they left (and the islands that held them) is gone. The same for the loops a
// Boolean's regrouping returns, whatever held them before.
TEST(SmartLoop, ExtractedLoopsOutliveTheTreeTheyLeft)
{
    const auto use = [](CSmartLoop* L, const char* label) {
        int up = 0;
        for (CSmartLoop* a = L->parent; a && up < 10; a = a->parent)
            ++up;
        const double p[2] = {5, 5};
        EXPECT_EQ(L->IsPointIn(p), 1) << label;
        std::unique_ptr<CSmartLoop> copy(L->CopyContour());
        EXPECT_EQ(copy->area, L->area) << label;
        return up;
    };
    for (int keepAll : {0, 1}) {
        const std::string label = "keepAll " + std::to_string(keepAll);
        Nested n;
        CSmartLoop holder;  // A's parent
        holder.AddIsland(n.a);
        holder.RemoveIsland(n.a);
        std::vector<CSmartLoop*> flat = Chain(n.a->ExtractContour(keepAll));
        ASSERT_EQ(flat.front(), n.c) << label;
        for (CSmartLoop* L : flat)
            EXPECT_EQ(L->parent, &holder) << label << ": the tree's parent";
        for (CSmartLoop* L : flat)
            L->next = L->prev = nullptr;
        for (CSmartLoop* L : flat)
            if (L != n.c)
                delete L;  // the source, with B when A still holds it
        EXPECT_EQ(use(n.c, label.c_str()), 1) << label;
        delete n.c;
    }
    {
        // B was an island of a loop since deleted; B holds C: the regrouping returns C and
        // A holding B, all three at the top or held by the loop holding them.
        Nested n;
        n.b->islands = nullptr;
        n.a->islands = nullptr;
        auto* gone = new CSmartLoop;
        gone->AddIsland(n.b);
        gone->islands = nullptr;
        delete gone;
        CSmartLoop* head = CSmartLoop::BuildContour(smart::LinkChain({n.c, n.b, n.a}));
        std::set<CSmartLoop*> seen;
        EXPECT_EQ(TreeFault(head, nullptr, seen), "") << "regrouped";
        EXPECT_EQ(seen.size(), 3u);
        std::vector<CSmartLoop*> tops = Chain(head);
        ASSERT_EQ(tops.size(), 2u);
        CSmartLoop* inner = tops[0]->islands ? tops[1] : tops[0];
        CSmartLoop* outer = tops[0]->islands ? tops[0] : tops[1];
        inner->next = inner->prev = outer->next = outer->prev = nullptr;
        delete outer;
        EXPECT_EQ(use(inner, "regrouped"), 0);
        delete inner;
    }
}

TEST(SmartLoop, InsertNewLoopAndLinks)
{
    std::unique_ptr<CSmartLoop> root(PolygonLoop(Square(0, 0, 100, 100, true)));
    CSmartLoop* small = PolygonLoop(Square(10, 10, 20, 20, true));
    CSmartLoop* other = PolygonLoop(Square(60, 60, 70, 70, true));
    EXPECT_EQ(root->InsertNewLoop(small), 1);
    EXPECT_EQ(root->InsertNewLoop(other), 1);
    EXPECT_EQ(Chain(root->children), (std::vector<CSmartLoop*>{small, other}));
    CSmartLoop* mid = PolygonLoop(Square(5, 5, 30, 30, true));
    EXPECT_EQ(root->InsertNewLoop(mid), 1);
    EXPECT_EQ(Chain(root->children), (std::vector<CSmartLoop*>{other, mid})) << "mid takes the small square";
    EXPECT_EQ(Chain(mid->children), (std::vector<CSmartLoop*>{small}));
    EXPECT_EQ(small->parent, mid);
    CSmartLoop* inner = PolygonLoop(Square(12, 12, 14, 14, true));
    EXPECT_EQ(root->InsertNewLoop(inner), 1);
    EXPECT_EQ(inner->parent, small) << "offered to the children first";
    std::unique_ptr<CSmartLoop> outside(PolygonLoop(Square(200, 0, 210, 10, true)));
    EXPECT_EQ(root->InsertNewLoop(outside.get()), 0);
    EXPECT_EQ(root->InsertNewLoop(nullptr), 0);
    EXPECT_EQ(root->DeleteChild(other), 1);
    EXPECT_EQ(Chain(root->children), (std::vector<CSmartLoop*>{mid}));

    CArray<CSmartLoop*, CSmartLoop*> arr;
    CSmartLoop* isl1 = PolygonLoop(Square(40, 40, 45, 45, false));
    CSmartLoop* isl2 = PolygonLoop(Square(50, 40, 55, 45, false));
    root->AddIsland(isl1);
    root->AddIsland(isl2);
    root->ExtractAllLoop(2, arr);
    root->ExtractAllLoop(0, arr);
    const std::vector<CSmartLoop*> want{root.get(), isl1, isl2, isl1, isl2, root.get()};
    ASSERT_EQ(arr.GetSize(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(arr[i], want[static_cast<std::size_t>(i)]) << "entry " << i;
    EXPECT_EQ(root->RemoveIsland(isl1), 1);
    EXPECT_EQ(Chain(root->islands), (std::vector<CSmartLoop*>{isl2}));
    delete isl1;

    // Deep copies: changing the original leaves the copy alone.
    std::unique_ptr<CSmartLoop> copy(root->CopyContour());
    EXPECT_EQ(copy->area, root->area);
    ASSERT_NE(copy->islands, nullptr);
    EXPECT_EQ(copy->islands->parent, copy.get());
    EXPECT_EQ(copy->children, nullptr);
    root->ReverseContour(1);
    EXPECT_EQ(copy->area, 20000);
    EXPECT_EQ(root->area, -20000);
    EXPECT_EQ(isl2->area, 50) << "islands reversed too";
    const double p[2] = {50, 1};
    EXPECT_EQ(copy->IsPointIn(p), 1);
}

TEST(SmartLoop, RotateSetInfoAndBuffers)
{
    std::unique_ptr<CSmartLoop> L(PolygonLoop(Square(0, 0, 4, 2, true)));
    L->AddIsland(PolygonLoop(Square(1, 0.5, 2, 1.5, false)));
    L->RotateContour(1.5707963267948966);
    EXPECT_NEAR(L->box[0][0], -2, 1e-12);
    EXPECT_NEAR(L->box[1][1], 4, 1e-12);
    EXPECT_NEAR(L->Area(), 16, 1e-9) << "rotation keeps the area";
    L->SetContourInfo(7, 0);
    EXPECT_EQ(L->depth, 7);
    EXPECT_EQ(L->islands->depth, 7);
    EXPECT_EQ(L->contour->head->number, 2);
    EXPECT_EQ(L->islands->contour->tail->number, 3);
    L->SetBoundInfo(1);
    EXPECT_EQ(L->islands->contour->head->mark, 0x80);
    L->SetBoundInfo(0);
    EXPECT_EQ(L->contour->head->mark, 0x40);
    const double q[2] = {0.5, 0.5};
    L->contour->head->AddIntPt(q);
    EXPECT_EQ(L->InitBuffer(), 1);
    EXPECT_EQ(L->contour->head->points, nullptr);
    L->islands->AddIsland(new CSmartLoop);
    EXPECT_EQ(L->islands->InitBuffer(), 0) << "an island without contour";
}

// Loops without contour or sections, degenerate and NaN sections: the null results, no
// crash, no hang.
TEST(SmartLoop, BadInput)
{
    CSmartLoop empty;
    const double p[2] = {0, 0};
    double pts[8][2];
    CSmartSect* sects[8];
    EXPECT_EQ(empty.IsPointIn(p), 0);
    EXPECT_EQ(empty.IsPtOnContour(p), 0);
    EXPECT_EQ(empty.MinDistPoint(p), 1e12);
    EXPECT_EQ(empty.GetYLineInt(0, pts, sects, 8), 0u);
    EXPECT_EQ(empty.GetYLineIntContour(0, pts, 8), 0u);
    EXPECT_EQ(empty.GetLineInt(p, p, pts, sects, 8), 0u);
    EXPECT_EQ(empty.LoopLoopInt(&empty), 0);
    EXPECT_EQ(empty.ContourContourInt(nullptr), 0);
    EXPECT_EQ(empty.InitBuffer(), 0);
    EXPECT_EQ(empty.AddIsland(nullptr), 0);
    EXPECT_EQ(empty.AddChild(nullptr), 0);
    EXPECT_EQ(CSmartLoop::SortByDist(static_cast<CSmartLoop*>(nullptr)), nullptr);
    CSmartLoop* none = nullptr;
    CSmartLoop::DeleteLoopChain(none);
    CSmartCurve* detour = reinterpret_cast<CSmartCurve*>(1);
    CSmartLine seg(p, p);
    EXPECT_EQ(empty.LineIntCurve(seg, detour), 0);
    EXPECT_EQ(detour, nullptr);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::unique_ptr<CSmartLoop> bad(PolygonLoop({{0, 0}, {10, 0}, {nan, 5}, {0, 10}}));
    const double in[2] = {2, 2};
    bad->IsPointIn(in);
    bad->GetYLineIntContour(3, pts, 8);
    std::unique_ptr<CSmartLoop> zero(PolygonLoop({{1, 1}, {1, 1}, {1, 1}}));
    EXPECT_EQ(zero->area, 0);
    EXPECT_EQ(zero->IsPointIn(in), 0);
    const double at[2] = {1, 1};
    EXPECT_EQ(zero->IsPointIn(at), 2) << "the degenerate loop's own point";
}

}  // namespace
