#include "toolpath/surfkernel/EdTrimSurf.h"

#include "framework/numerak/Bsrf.h"
#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/tests/TrimEditFixtures.h"
#include "testing/SurfaceFixtures.h"
#include "testing/TrimSurfFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using trimedit::MakeBound;
using trimedit::Polygon;
using trimedit::UV;

class EdTrimSurfTest : public ::testing::Test {
protected:
    void SetUp() override { ESSI_ResetKernelState(); }
};

std::vector<CEdTrimLoop*> Loops(CEdTrimLoop* head)
{
    std::vector<CEdTrimLoop*> out;
    for (CEdTrimLoop* l = head; l; l = l->next) out.push_back(l);
    return out;
}

// The distinct corners of a loop polygon (collinear points between them left out).
Polygon Corners(const Polygon& p)
{
    Polygon out;
    for (size_t k = 0; k < p.size(); ++k) {
        const UV& a = p[(k + p.size() - 1) % p.size()];
        const UV& b = p[k];
        const UV& c = p[(k + 1) % p.size()];
        if (std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) > 1e-12) out.push_back(b);
    }
    return out;
}

Polygon CirclePolygon(double cu, double cv, double r, int n, bool clockwise = false)
{
    Polygon p;
    for (int k = 0; k <= n; ++k) {
        const double a = (clockwise ? -2 : 2) * std::numbers::pi * (k % n) / n;
        p.push_back({cu + r * std::cos(a), cv + r * std::sin(a)});
    }
    return p;
}

TEST_F(EdTrimSurfTest, RebuildsOfTheUnitSquare)
{
    auto surf = trimedit::SquarePlane();
    struct Row {
        const char* label;
        std::vector<std::vector<UV>> curves;
        int extend;
        bool intersectFirst;
        std::vector<double> areas;  // of the rebuilt loops in order
        std::vector<int> islands;
    } rows[] = {
        {"the square alone", {}, 0, false, {1.0}, {0}},
        {"cut once, crossings found first", {{{0.5, 0}, {0.5, 1}}}, 0, true, {0.5, 0.5}, {0, 0}},
        {"cut once, crossings found by the extension", {{{0.5, 0}, {0.5, 1}}}, 1, false, {0.5, 0.5}, {0, 0}},
        {"a free piece extended both ways", {{{0.5, 0.3}, {0.5, 0.6}}}, 1, false, {0.5, 0.5}, {0, 0}},
        {"a piece extended at its free end", {{{0.25, 0}, {0.25, 0.5}}}, 1, false, {0.75, 0.25}, {0, 0}},
        {"a dangling piece is dropped", {{{0.5, 0}, {0.5, 0.5}}}, 0, true, {1.0}, {0}},
        {"a dangling piece without crossings", {{{0.5, 0.2}, {0.5, 0.5}}}, 0, true, {1.0}, {0}},
        {"a closed curve", {CirclePolygon(0.5, 0.5, 0.25, 64)}, 0, true, {1.0, 0.0}, {1, 0}},
    };
    for (const Row& r : rows) {
        CEdTrimSurf edit;
        ASSERT_EQ(edit.InitSurfBound(surf.get()), 1) << r.label;
        for (const auto& c : r.curves) EXPECT_EQ(edit.AddCurve(MakeBound(c)), 1) << r.label;
        if (r.intersectFirst) edit.AutoIntersect(true);
        EXPECT_EQ(edit.TrimSurface(r.extend), 1) << r.label;
        const std::vector<CEdTrimLoop*> loops = Loops(edit.resultHead);
        ASSERT_EQ(loops.size(), r.areas.size()) << r.label;
        const double disc = std::numbers::pi * 0.25 * 0.25;
        for (size_t k = 0; k < loops.size(); ++k) {
            // Every rebuilt loop runs counter-clockwise; a closed curve's disc is
            // rebuilt as its polygon (area below the circle's).
            const double expect = r.areas[k] == 0.0 ? trimedit::SignedArea(CirclePolygon(0.5, 0.5, 0.25, 64)) : r.areas[k];
            EXPECT_NEAR(loops[k]->area, expect, 1e-12) << r.label << " loop " << k;
            EXPECT_NEAR(loops[k]->CalcLoopArea(), loops[k]->area, 1e-12) << r.label;
            EXPECT_EQ(Loops(loops[k]->islandHead).size(), static_cast<size_t>(r.islands[k])) << r.label;
            for (CEdTrimLoop* h : Loops(loops[k]->islandHead)) EXPECT_NEAR(h->area, -loops[1]->area, 1e-12) << r.label;
        }
        (void)disc;
    }

    // Cut once: the two halves, each using the cut once in one of its directions.
    CEdTrimSurf edit;
    edit.InitSurfBound(surf.get());
    edit.AddCurve(MakeBound({{0.5, 0}, {0.5, 1}}));
    edit.AutoIntersect(true);
    edit.TrimSurface(0);
    const std::vector<CEdTrimLoop*> halves = Loops(edit.resultHead);
    ASSERT_EQ(halves.size(), 2u);
    std::vector<Polygon> corners;
    std::vector<int> cutDirections;
    for (CEdTrimLoop* l : halves) {
        Polygon c = Corners(trimedit::LoopPolygon(*l));
        std::sort(c.begin(), c.end());
        corners.push_back(c);
        for (CEdTrimBound* b = l->boundHead; b; b = b->next)
            if (b->kind == BND_CURVE) cutDirections.push_back(b->id > 0 ? 1 : -1);
    }
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(corners[0], (Polygon{{0, 0}, {0, 1}, {0.5, 0}, {0.5, 1}}));
    EXPECT_EQ(corners[1], (Polygon{{0.5, 0}, {0.5, 1}, {1, 0}, {1, 1}}));
    std::sort(cutDirections.begin(), cutDirections.end());
    EXPECT_EQ(cutDirections, (std::vector<int>{-1, 1}));
}

TEST_F(EdTrimSurfTest, LoopFormingAndSortingEdgeRows)
{
    CEdTrimSurf edit;
    CEdTrimBound* none = nullptr;
    EXPECT_EQ(edit.FormLoop(none, 1e-8), nullptr);
    EXPECT_EQ(edit.BuildTrimLoop(nullptr), nullptr);
    // A single loop comes back even when it runs clockwise.
    CEdTrimLoop* cw = trimedit::PolygonLoop({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    EXPECT_EQ(edit.BuildTrimLoop(cw), cw);
    delete cw;
    // A clockwise loop in no counter-clockwise loop is dropped; loops without area go;
    // the rest come largest first.
    CEdTrimLoop* a = trimedit::PolygonLoop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    CEdTrimLoop* b = trimedit::PolygonLoop({{2, 0}, {4, 0}, {4, 2}, {2, 2}});
    CEdTrimLoop* lost = trimedit::PolygonLoop({{5, 5}, {5, 6}, {6, 6}, {6, 5}});
    CEdTrimLoop* hole = trimedit::PolygonLoop({{3, 1}, {3, 1.5}, {3.5, 1.5}, {3.5, 1}});
    CEdTrimLoop* flat = trimedit::PolygonLoop({{0, 0}, {1, 1}, {2, 2}});
    a->next = lost, lost->next = b, b->next = flat, flat->next = hole;
    CEdTrimLoop* sorted = edit.BuildTrimLoop(a);
    const std::vector<CEdTrimLoop*> out = Loops(sorted);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[1], a);
    EXPECT_EQ(b->islandHead, hole);
    EXPECT_EQ(a->islandHead, nullptr);
    delete a;
    delete b;

    // The walk turns as far left as it can: at a star of four pieces from the origin
    // it leaves along the leftmost piece.
    CEdTrimBound* in = MakeBound({{-1, 0}, {0, 0}});
    CEdTrimBound* right = MakeBound({{0, 0}, {0, -1}});
    CEdTrimBound* ahead = MakeBound({{0, 0}, {1, 0}});
    CEdTrimBound* left = MakeBound({{0, 0}, {0, 1}});
    in->next = right, right->next = ahead, ahead->next = left;
    double e[2] = {0, 0}, d[2] = {1, 0};
    for (CEdTrimBound* x : {in, right, ahead, left}) x->state = BND_FREE;
    EXPECT_EQ(edit.FindNextBound(in, e, d, 1e-8), left);
    EXPECT_EQ(left->state, BND_IN_PATH);
    EXPECT_EQ(e[1], 1.0);
    // The twin of a piece on the path is not a candidate.
    ahead->id = 7, right->id = -7, ahead->state = BND_IN_PATH;
    EXPECT_EQ(edit.IsReverseBnd(in, right), 1);
    left->state = BND_FREE;
    double e2[2] = {0, 0}, d2[2] = {0, 1};
    EXPECT_EQ(edit.FindNextBound(in, e2, d2, 1e-8), left);
    left->state = BND_DEAD;
    double e3[2] = {0, 0}, d3[2] = {-1, 0};
    EXPECT_EQ(edit.FindNextBound(in, e3, d3, 1e-8), nullptr);
    for (CEdTrimBound* x : {in, right, ahead, left}) delete x;

    // UnlinkBound: head, middle, the only one, one not in the chain.
    CEdTrimBound* p = MakeBound({{0, 0}, {1, 0}});
    CEdTrimBound* q = MakeBound({{0, 0}, {1, 0}});
    CEdTrimBound* s = MakeBound({{0, 0}, {1, 0}});
    p->next = q, q->prev = p, q->next = s, s->prev = q;
    CEdTrimBound* head = UnlinkBound(p, q);
    EXPECT_EQ(head, p);
    EXPECT_EQ(p->next, s);
    EXPECT_EQ(s->prev, p);
    EXPECT_EQ(q->next, nullptr);
    head = UnlinkBound(head, p);
    EXPECT_EQ(head, s);
    EXPECT_EQ(UnlinkBound(head, s), nullptr);
    q->next = p;
    EXPECT_EQ(UnlinkBound(nullptr, q), nullptr);
    EXPECT_EQ(q->next, nullptr);
    delete p, delete q, delete s;
}

TEST_F(EdTrimSurfTest, EndsSnapOnlyWhenTheyMeetInBothSpaces)
{
    struct Row {
        const char* label;
        double size;  // of the plane: (u, v) distances scale by it into 3D
        bool moves;
    } rows[] = {{"0.05 apart, 0.01 in 3D", 0.2, true}, {"0.05 apart, 0.03 in 3D", 0.6, false}};
    for (const Row& r : rows) {
        auto surf = trimedit::SquarePlane(r.size);
        CEdTrimSurf edit;
        edit.InitSurfBound(surf.get());
        CEdTrimBound* b = MakeBound({{0.3, 0.3}, {0.6, 0.6}});
        CEdTrimBound* c = MakeBound({{0.9, 0.1}, {0.3, 0.35}});
        b->id = 1, c->id = 2;
        b->next = c;
        edit.PretreatBnd(b, 0.08);
        EXPECT_EQ(trimedit::Points(*c).back(), (r.moves ? UV{0.3, 0.3} : UV{0.3, 0.35})) << r.label;
        EXPECT_EQ(trimedit::Points(*b).front(), (UV{0.3, 0.3})) << r.label;
        EXPECT_EQ(b->startFixed, r.moves ? 1 : 0) << r.label;
        EXPECT_EQ(c->endFixed, r.moves ? 1 : 0) << r.label;
        delete b, delete c;
    }
    // A bound whose own ends nearly meet closes on itself; its twin is never snapped to it.
    auto surf = trimedit::SquarePlane(0.2);
    CEdTrimSurf edit;
    edit.InitSurfBound(surf.get());
    CEdTrimBound* ring = MakeBound({{0.2, 0.2}, {0.6, 0.2}, {0.4, 0.6}, {0.22, 0.21}});
    CEdTrimBound* twin = ring->CopyMyself();
    twin->ReverseDirect();
    ring->id = 4, twin->id = -4;
    ring->next = twin;
    edit.PretreatBnd(ring, 0.08);
    EXPECT_EQ(trimedit::Points(*ring).back(), (UV{0.2, 0.2}));
    EXPECT_EQ(trimedit::Points(*twin).front(), (UV{0.22, 0.21}));
    delete ring, delete twin;

    // A loop's edge shorter than both tolerances keeps its joints: its ends are
    // already joined to its neighbours, so neither is snapped onto the other.
    CGeTrimSurf plain(surffix::Plane(1.0, 1.0).release(), BOX2<double>(0, 0, 1, 1));
    CEdTrimSurf shortEdge;
    shortEdge.InitSurfBound(&plain);
    auto* loop = new CEdTrimLoop;
    for (const std::vector<UV>& pts : std::vector<std::vector<UV>>{
             {{1, 1}, {0, 1}, {0, 0}}, {{0, 0}, {1, 0}}, {{1, 0}, {1, 0.5}, {1, 0.9995}}, {{1, 0.9995}, {1, 1}}})
        loop->AddBound(MakeBound(pts, BND_LOOP));
    shortEdge.AddLoop(loop);
    shortEdge.TrimSurface(0);
    ASSERT_NE(shortEdge.resultHead, nullptr);
    EXPECT_EQ(shortEdge.resultHead->BoundCount(), 4);
    EXPECT_EQ(trimedit::LoopPolygon(*shortEdge.resultHead),
              (Polygon{{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 0.5}, {1, 0.9995}}));
}

TEST_F(EdTrimSurfTest, PolylinesSplitAtPeriodicSeams)
{
    auto cylinder = surffix::Cylinder(1.0, 2.0);
    CGeTrimSurf surf(BSRF_Clone(cylinder.get()), BOX2<double>(0, 0, 1, 1));
    surf.AddLoop(surf.GenRectTrimLoop(0, 1, 0, 1));
    CEdTrimSurf edit;
    ASSERT_EQ(edit.InitSurfBound(&surf), 1);
    EXPECT_EQ(edit.uPeriodic, 1);
    EXPECT_EQ(edit.vPeriodic, 0);
    double pts[3][2] = {{0.9, 0.5}, {0.95, 0.6}, {0.02, 0.55}};
    ASSERT_EQ(edit.AddCurve(pts, 3), 1);
    ASSERT_NE(edit.curveHead, nullptr);
    ASSERT_NE(edit.curveHead->next, nullptr);
    EXPECT_EQ(edit.curveHead->next->next, nullptr);
    const std::vector<UV> first = trimedit::Points(*edit.curveHead), second = trimedit::Points(*edit.curveHead->next);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0][0], 0.9);
    EXPECT_EQ(first[1][0], 0.95);
    EXPECT_NEAR(first[2][0], 1.0001, 1e-15);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NEAR(second[0][0], -0.0001, 1e-15);
    EXPECT_EQ(second[1][0], 0.02);
    EXPECT_EQ(edit.curveHead->kind, BND_CURVE);
    // The other way across the seam, and the periodic point test.
    double back[2][2] = {{0.05, 0.3}, {0.97, 0.3}};
    edit.AddCurve(back, 2);
    EXPECT_NEAR(trimedit::Points(*edit.curveTail).front()[0], 1.0001, 1e-15);
    const double wrapped[2] = {1.5, 0.5};
    EXPECT_EQ(edit.IsPointIn(wrapped), 0);

    // Bad input and a surface without loops.
    EXPECT_EQ(edit.AddCurve(static_cast<double(*)[2]>(nullptr), 3), 0);
    EXPECT_EQ(edit.AddCurve(pts, 1), 0);
    CGeTrimSurf bare(BSRF_Clone(cylinder.get()), BOX2<double>(0, 0, 1, 1));
    CEdTrimSurf empty;
    empty.InitSurfBound(&bare);
    const double mid[2] = {0.5, 0.5};
    EXPECT_EQ(empty.IsPointIn(mid), 1);
    CEdTrimSurf unset;
    EXPECT_EQ(unset.InitSurfBound(nullptr), 0);
    EXPECT_EQ(unset.IsPointIn(mid), 1);
    EXPECT_EQ(unset.GetMinCloseTol(), 0.01);
    EXPECT_EQ(edit.GetMinCloseTol(), 0.02);
}

TEST_F(EdTrimSurfTest, SurfacePointsAgainstItsLoopsWithHoles)
{
    auto plane = surffix::Plane(10, 10);
    auto surf = trimfix::Holed(plane.get(), {{0.3, 0.3, 0.1}, {0.7, 0.6, 0.15}});
    CEdTrimSurf edit;
    ASSERT_EQ(edit.InitSurfBound(surf.get()), 1);
    std::vector<Polygon> polys;
    int index = 0;
    for (CEdTrimLoop* l = edit.loopHead; l; l = l->next, ++index) {
        polys.push_back(trimedit::LoopPolygon(*l));
        EXPECT_EQ(l->owner, &edit);
        EXPECT_EQ(l->boundHead->loopIndex, index);
    }
    ASSERT_EQ(polys.size(), 3u);
    EXPECT_LT(edit.loopHead->next->area, 0.0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(-0.05, 1.05);
    int counted[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        const UV p{unit(rng), unit(rng)};
        double nearest = 1e300;
        for (const Polygon& poly : polys) nearest = std::fmin(nearest, trimedit::PolygonDistance(poly, p));
        if (nearest < 1e-4) continue;
        const bool in = trimedit::CrossingInside(polys[0], p) && !trimedit::CrossingInside(polys[1], p) &&
                        !trimedit::CrossingInside(polys[2], p);
        const int expect = in ? 0 : 1;
        EXPECT_EQ(edit.IsPointIn(p.data()), expect) << p[0] << ", " << p[1];
        ++counted[expect];
    }
    EXPECT_GT(counted[0], 1000);
    EXPECT_GT(counted[1], 300);
    // On a hole's edge and on a vertex of a hole: on the boundary, not outside.
    for (const Polygon& poly : {polys[1], polys[2]}) {
        const UV mid{0.5 * (poly[3][0] + poly[4][0]), 0.5 * (poly[3][1] + poly[4][1])};
        EXPECT_EQ(edit.IsPointIn(mid.data()), 2);
        EXPECT_EQ(edit.IsPointIn(poly[7].data()), 2);
    }
    const UV edge{0.5, 0.0};
    EXPECT_EQ(edit.IsPointIn(edge.data()), 2);

    // Rebuilding without curves gives the loops back: the outer loop with both holes.
    edit.TrimSurface(0);
    const std::vector<CEdTrimLoop*> out = Loops(edit.resultHead);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0]->area, 1.0, 1e-12);
    const std::vector<CEdTrimLoop*> holes = Loops(out[0]->islandHead);
    ASSERT_EQ(holes.size(), 2u);
    double holeArea = 0.0;
    for (CEdTrimLoop* h : holes) holeArea += h->area;
    EXPECT_NEAR(holeArea, edit.loopHead->next->area + edit.loopHead->next->next->area, 1e-12);
    EXPECT_EQ(edit.DeleteAllCurve(), 1);
    EXPECT_EQ(edit.loopHead, nullptr);
    EXPECT_EQ(edit.surf, nullptr);
}

// Chords across the unit square, in general position, with the crossings among them.
struct Chord {
    UV a, b;
};

int Orient(const UV& p, const UV& q, const UV& r)
{
    const double d = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    return (d > 0) - (d < 0);
}

UV OnSquare(double s)
{
    s = std::fmod(s, 4.0);
    if (s < 1) return {s, 0};
    if (s < 2) return {1, s - 1};
    if (s < 3) return {3 - s, 1};
    return {0, 4 - s};
}

// n chords whose ends lie on different sides and whose crossings lie well apart,
// inside the square and at angles not too small; the crossing count in `crossings`.
std::vector<Chord> RandomChords(int n, std::mt19937& rng, int& crossings)
{
    std::uniform_real_distribution<double> perimeter(0.0, 4.0);
    while (true) {
        std::vector<Chord> chords;
        std::vector<UV> points;
        while (static_cast<int>(chords.size()) < n) {
            const double s = perimeter(rng), t = perimeter(rng);
            if (std::floor(s) == std::floor(t)) continue;
            chords.push_back({OnSquare(s), OnSquare(t)});
            points.push_back(chords.back().a);
            points.push_back(chords.back().b);
        }
        crossings = 0;
        bool general = true;
        for (int i = 0; i < n && general; ++i)
            for (int j = i + 1; j < n && general; ++j) {
                const Chord &c = chords[i], &d = chords[j];
                if (Orient(c.a, c.b, d.a) * Orient(c.a, c.b, d.b) >= 0 || Orient(d.a, d.b, c.a) * Orient(d.a, d.b, c.b) >= 0)
                    continue;
                const double den = (c.b[0] - c.a[0]) * (d.b[1] - d.a[1]) - (c.b[1] - c.a[1]) * (d.b[0] - d.a[0]);
                const double t = ((d.a[0] - c.a[0]) * (d.b[1] - d.a[1]) - (d.a[1] - c.a[1]) * (d.b[0] - d.a[0])) / den;
                const double len = std::hypot(c.b[0] - c.a[0], c.b[1] - c.a[1]) * std::hypot(d.b[0] - d.a[0], d.b[1] - d.a[1]);
                if (std::fabs(den) < 0.05 * len) general = false;  // nearly parallel
                points.push_back({c.a[0] + t * (c.b[0] - c.a[0]), c.a[1] + t * (c.b[1] - c.a[1])});
                ++crossings;
            }
        for (size_t i = 0; i < points.size() && general; ++i)
            for (size_t j = i + 1; j < points.size() && general; ++j)
                if (std::hypot(points[i][0] - points[j][0], points[i][1] - points[j][1]) < 2e-3) general = false;
        for (size_t i = 2 * n; i < points.size() && general; ++i)
            if (std::fmin(std::fmin(points[i][0], 1 - points[i][0]), std::fmin(points[i][1], 1 - points[i][1])) < 2e-3)
                general = false;
        if (general) return chords;
    }
}

struct Disc {
    double u, v, r;
};

// Rebuilds the unit square cut by the chords, with the discs' circles as closed curves,
// and checks the faces against the chords' side signatures.
void CheckArrangement(const std::vector<Chord>& chords, int crossings, const std::vector<Disc>& discs,
                      const std::string& label, std::mt19937& rng)
{
    // A plane of 1000 mm: the 3D distance of 0.02 of the end snapping is 2e-5 in (u, v),
    // far below the distances between crossings.
    auto surf = trimedit::SquarePlane(1000.0);
    CEdTrimSurf edit;
    ASSERT_EQ(edit.InitSurfBound(surf.get()), 1);
    for (const Chord& c : chords) edit.AddCurve(MakeBound({c.a, c.b}));
    for (const Disc& d : discs) edit.AddCurve(MakeBound(CirclePolygon(d.u, d.v, d.r, 48)));
    edit.AutoIntersect(true);
    edit.TrimSurface(0);
    const std::vector<CEdTrimLoop*> loops = Loops(edit.resultHead);
    const size_t faces = 1 + chords.size() + crossings + discs.size();
    ASSERT_EQ(loops.size(), faces) << label;
    double total = 0.0;
    std::vector<Polygon> outer;
    std::vector<std::vector<Polygon>> islands;
    size_t islandCount = 0;
    for (CEdTrimLoop* l : loops) {
        EXPECT_GT(l->area, 0.0) << label;
        total += l->area;
        outer.push_back(trimedit::LoopPolygon(*l));
        islands.emplace_back();
        for (CEdTrimLoop* h : Loops(l->islandHead)) {
            EXPECT_LT(h->area, 0.0) << label;
            total += h->area;
            islands.back().push_back(trimedit::LoopPolygon(*h));
            ++islandCount;
        }
    }
    EXPECT_EQ(islandCount, discs.size()) << label;
    EXPECT_NEAR(total, 1.0, 1e-9) << label;

    // Each sample lies in exactly one face, and the faces group the samples exactly
    // as their sides of every chord (and of every circle) do.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::map<std::vector<int>, int> faceOfSignature;
    std::map<int, std::vector<int>> signatureOfFace;
    int used = 0;
    for (int i = 0; i < 4000; ++i) {
        const UV p{unit(rng), unit(rng)};
        bool near = false;
        std::vector<int> signature;
        for (const Chord& c : chords) {
            near |= trimedit::SegmentDistance(p, c.a, c.b) < 1e-6;
            signature.push_back(Orient(c.a, c.b, p));
        }
        for (const Disc& d : discs) {
            const double r = std::hypot(p[0] - d.u, p[1] - d.v);
            near |= std::fabs(r - d.r) < 0.01 * d.r;
            signature.push_back(r < d.r ? 1 : 0);
        }
        if (near) continue;
        int face = -1, hits = 0;
        for (size_t f = 0; f < outer.size(); ++f) {
            if (!trimedit::CrossingInside(outer[f], p)) continue;
            bool inIsland = false;
            for (const Polygon& h : islands[f]) inIsland |= trimedit::CrossingInside(h, p);
            if (inIsland) continue;
            face = static_cast<int>(f);
            ++hits;
        }
        ASSERT_EQ(hits, 1) << label << " at " << p[0] << ", " << p[1];
        auto [it, fresh] = faceOfSignature.emplace(signature, face);
        EXPECT_EQ(it->second, face) << label << ": one signature in two faces";
        auto [jt, freshFace] = signatureOfFace.emplace(face, signature);
        EXPECT_EQ(jt->second, signature) << label << ": two signatures in one face";
        ++used;
    }
    EXPECT_GT(used, 3000) << label;
}

TEST_F(EdTrimSurfTest, RandomChordsRebuildIntoTheirArrangement)
{
    std::mt19937 rng(4811);
    int cases = 0, totalCrossings = 0;
    for (int n : {1, 2, 3, 5, 8, 12}) {
        for (int rep = 0; rep < 4; ++rep) {
            int crossings = 0;
            const std::vector<Chord> chords = RandomChords(n, rng, crossings);
            totalCrossings += crossings;
            const std::string label = std::to_string(n) + " chords, case " + std::to_string(rep);
            CheckArrangement(chords, crossings, {}, label, rng);

            // The same with small circles that meet no chord as islands.
            std::vector<Disc> discs;
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            for (int tries = 0; tries < 2000 && discs.size() < 3; ++tries) {
                const Disc d{0.05 + 0.9 * unit(rng), 0.05 + 0.9 * unit(rng), 0.01 + 0.02 * unit(rng)};
                bool clear = d.u - d.r > 0.01 && d.u + d.r < 0.99 && d.v - d.r > 0.01 && d.v + d.r < 0.99;
                for (const Chord& c : chords) clear &= trimedit::SegmentDistance({d.u, d.v}, c.a, c.b) > d.r + 0.005;
                for (const Disc& e : discs) clear &= std::hypot(d.u - e.u, d.v - e.v) > d.r + e.r + 0.005;
                if (clear) discs.push_back(d);
            }
            CheckArrangement(chords, crossings, discs, label + " with islands", rng);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 24);
    EXPECT_GT(totalCrossings, 100);
}

// The walk as written with the plain search: FindNextBound over the whole chain at
// every step and the closing test over the whole path. FormLoop must make the same
// loops from the same pieces.
CEdTrimLoop* PlainFormLoop(CEdTrimSurf& edit, CEdTrimBound*& chain, double tol)
{
    int count = 0;
    for (CEdTrimBound* b = chain; b; b = b->next) ++count;
    std::vector<CEdTrimBound*> path(count + 1, nullptr);
    CEdTrimLoop* result = nullptr;
    const auto near = [&](const CEdTrimBound* b, const double* e) {
        return std::hypot(b->Point(0)[0] - e[0], b->Point(0)[1] - e[1]) < tol;
    };
    while (chain) {
        for (CEdTrimBound* b = chain; b; b = b->next)
            if (b->state == BND_IN_PATH) b->state = BND_FREE;
        while (chain && chain->state == BND_DEAD) {
            CEdTrimBound* dead = chain;
            chain = UnlinkBound(chain, dead);
            delete dead;
        }
        if (!chain) break;
        path[0] = chain;
        chain->state = BND_IN_PATH;
        double E[2], D[2];
        chain->GetTangent(1, E, D);
        if (chain->nLast >= 2 && near(chain, E)) {
            edit.CreateLoop(result, chain, path.data(), 0, 0);
            continue;
        }
        int j = 1;
        while (true) {
            if (CEdTrimBound* n = edit.FindNextBound(chain, E, D, tol)) {
                path[j] = n;
                int k = -1;
                for (int i = 0; i <= j && k < 0; ++i)
                    if (near(path[i], E)) k = i;
                if (k < 0) {
                    ++j;
                    continue;
                }
                edit.CreateLoop(result, chain, path.data(), k, j);
                if (k == 0) break;
                path[k - 1]->GetTangent(1, E, D);
                j = k;
            } else {
                path[j - 1]->state = BND_DEAD;
                if (j == 1) break;
                --j;
                path[j - 1]->GetTangent(1, E, D);
            }
        }
    }
    return result;
}

// BuildTrimLoop by the plain search: holes (clockwise loops) in ascending area, each
// placed in the first outer loop by ascending area that holds its midpoint, the
// outer loops returned largest first; loops without area dropped.
CEdTrimLoop* PlainBuildTrimLoop(CEdTrimLoop* chain)
{
    if (chain == nullptr || chain->next == nullptr) return chain;
    std::vector<CEdTrimLoop*> holes, outers;
    while (chain) {
        CEdTrimLoop* l = chain;
        chain = chain->next;
        l->next = nullptr;
        l->area = l->CalcLoopArea();
        if (std::fabs(l->area) < 1e-12) {
            delete l;
            continue;
        }
        (l->area < 0.0 ? holes : outers).push_back(l);
    }
    const auto byArea = [](CEdTrimLoop* a, CEdTrimLoop* b) { return a->area < b->area; };
    std::stable_sort(holes.begin(), holes.end(), byArea);
    std::stable_sort(outers.begin(), outers.end(), byArea);
    for (CEdTrimLoop* hole : holes) {
        double mid[2] = {0.0, 0.0};
        if (hole->boundHead) hole->boundHead->GetMidPoint(mid);
        auto holder = std::find_if(outers.begin(), outers.end(), [&](CEdTrimLoop* o) { return o->IsPointIn(mid) == 0; });
        if (holder == outers.end())
            delete hole;
        else
            (*holder)->AddIsland(hole);
    }
    CEdTrimLoop* head = nullptr;
    for (CEdTrimLoop* o : outers) o->next = head, head = o;
    return head;
}

// Loops, their islands and every bound's points, box and state, in order.
void ExpectSameLoops(CEdTrimLoop* fastHead, CEdTrimLoop* plainHead, const std::string& label)
{
    const std::vector<CEdTrimLoop*> fast = Loops(fastHead), plain = Loops(plainHead);
    ASSERT_EQ(fast.size(), plain.size()) << label;
    for (size_t k = 0; k < fast.size(); ++k) {
        const std::string at = label + " loop " + std::to_string(k);
        EXPECT_EQ(trimedit::LoopPolygon(*fast[k]), trimedit::LoopPolygon(*plain[k])) << at;
        EXPECT_EQ(fast[k]->area, plain[k]->area) << at;
        EXPECT_EQ(fast[k]->uvBox.xmin, plain[k]->uvBox.xmin) << at;
        EXPECT_EQ(fast[k]->uvBox.ymax, plain[k]->uvBox.ymax) << at;
        for (CEdTrimBound *a = fast[k]->boundHead, *b = plain[k]->boundHead; a && b; a = a->next, b = b->next) {
            EXPECT_EQ(a->id, b->id) << at;
            EXPECT_EQ(a->state, b->state) << at;
        }
        ExpectSameLoops(fast[k]->islandHead, plain[k]->islandHead, at + " island");
    }
}

// Cutting curves of the comparison rows.
std::vector<std::vector<UV>> WalkRowCurves(int kind, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<UV>> curves;
    if (kind == 0) {
        // Chords, short segments that end inside faces (dead ends), and a closed ring.
        int crossings = 0;
        for (const Chord& c : RandomChords(6 + static_cast<int>(rng() % 6), rng, crossings)) curves.push_back({c.a, c.b});
        for (int k = 0; k < 8; ++k) {
            const UV a{0.1 + 0.8 * unit(rng), 0.1 + 0.8 * unit(rng)};
            curves.push_back({a, {a[0] + 0.2 * unit(rng) - 0.1, a[1] + 0.2 * unit(rng) - 0.1}});
        }
        curves.push_back(CirclePolygon(0.3 + 0.4 * unit(rng), 0.3 + 0.4 * unit(rng), 0.15, 40));
    } else {
        // A grid of lines along u and v across the square: the pieces of one line all
        // start at one u (or v), and short pieces along the lines end in cells.
        const int lines = 7 + static_cast<int>(rng() % 5);
        for (int k = 1; k <= lines; ++k) {
            const double t = static_cast<double>(k) / (lines + 1);
            curves.push_back({{t, 0}, {t, 1}});
            curves.push_back({{0, t}, {1, t}});
        }
        for (int k = 0; k < 10; ++k) {
            const double t = static_cast<double>(1 + rng() % lines) / (lines + 1), a = 0.8 * unit(rng) + 0.1;
            curves.push_back(k % 2 ? std::vector<UV>{{t, a}, {t, a + 0.05}} : std::vector<UV>{{a, t}, {a + 0.05, t}});
        }
        curves.push_back(CirclePolygon(0.5, 0.5, 0.33, 48));
    }
    return curves;
}

TEST_F(EdTrimSurfTest, IndexedWalkMakesThePlainWalksLoops)
{
    std::mt19937 rng(77);
    const auto square = trimedit::SquarePlane(1000.0);
    const auto plane = surffix::Plane(10, 10);
    const auto holed = trimfix::Holed(plane.get(), {{0.3, 0.3, 0.1}, {0.7, 0.6, 0.15}, {0.25, 0.75, 0.08}});
    struct Row {
        const char* label;
        CGeTrimSurf* surf;
        int curves;    // WalkRowCurves kind
        bool spreadIds;  // ids far apart (the walk's sorted id slots)
        bool jitter;     // starts moved by up to 0.9 of the tolerance, so joints are not exact
        bool fewIds;     // ids folded onto -3 .. 3: many bounds share an id and its twins
        bool onPath;     // every fifth bound handed in on a path
        double scale;    // points scaled: 1000 spreads them over more tolerance columns than 2^32
    } rows[] = {
        {"random chords", square.get(), 0, false, false, false, false, 1},
        {"grid lines sharing u and v", square.get(), 1, false, false, false, false, 1},
        {"random chords, ids far apart", square.get(), 0, true, false, false, false, 1},
        {"random chords, starts off their joints", square.get(), 0, false, true, false, false, 1},
        {"grid lines, starts off their joints", square.get(), 1, false, true, false, false, 1},
        {"face with holes cut by chords", holed.get(), 0, false, false, false, false, 1},
        {"face with holes cut by grid lines", holed.get(), 1, true, true, false, false, 1},
        {"random chords, few ids", square.get(), 0, false, false, true, false, 1},
        {"grid lines, few ids", square.get(), 1, false, false, true, false, 1},
        {"random chords, some handed in on a path", square.get(), 0, false, false, false, true, 1},
        {"grid lines scaled by 1000, starts off their joints", square.get(), 1, false, true, false, false, 1000},
    };
    for (const Row& row : rows)
        for (int rep = 0; rep < 3; ++rep) {
            const std::string label = std::string(row.label) + ", case " + std::to_string(rep);
            const std::vector<std::vector<UV>> curves = WalkRowCurves(row.curves, rng);
            CEdTrimLoop* loops[2];
            for (int way = 0; way < 2; ++way) {
                CEdTrimSurf edit;
                edit.InitSurfBound(row.surf);
                for (const auto& c : curves) edit.AddCurve(MakeBound(c));
                edit.AutoIntersect(true);
                CEdTrimBound* chain = edit.BreakAllBound();
                if (row.spreadIds)
                    for (CEdTrimBound* b = chain; b; b = b->next) b->id *= 1000003;
                if (row.fewIds)
                    for (CEdTrimBound* b = chain; b; b = b->next) b->id = (b->id > 0 ? 1 : -1) * (1 + std::abs(b->id) % 3);
                if (row.scale != 1)
                    for (CEdTrimBound* b = chain; b; b = b->next)
                        for (int k = 0; k <= b->nLast; ++k) b->Point(k)[0] *= row.scale, b->Point(k)[1] *= row.scale;
                int position = 0;
                if (row.onPath)
                    for (CEdTrimBound* b = chain; b; b = b->next)
                        if (position++ % 5 == 0) b->state = BND_IN_PATH;
                std::mt19937 jrng(rep);
                std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
                if (row.jitter)
                    for (CEdTrimBound* b = chain; b; b = b->next) {
                        const double a = angle(jrng);
                        b->Point(0)[0] += 0.9e-8 * std::cos(a);
                        b->Point(0)[1] += 0.9e-8 * std::sin(a);
                    }
                CEdTrimLoop* formed = way == 0 ? edit.FormLoop(chain, 1e-8) : PlainFormLoop(edit, chain, 1e-8);
                EXPECT_EQ(chain, nullptr) << label;
                loops[way] = way == 0 ? edit.BuildTrimLoop(formed) : PlainBuildTrimLoop(formed);
            }
            // Few ids shut many pieces out of paths (a twin of each is on the path).
            EXPECT_GT(Loops(loops[0]).size(), row.fewIds ? 1u : 10u) << label;
            ExpectSameLoops(loops[0], loops[1], label);
            for (CEdTrimLoop*& head : loops) DeleteChain(head);
        }
}

// PretreatBnd as written with the plain search: each bound's ends against both ends
// of every later bound of the chain, and an end's joints looked for among every end.
void PlainPretreatBnd(CEdTrimSurf& edit, CEdTrimBound* chain, double tol)
{
    constexpr double kXyzMeet = 0.02, kForm = 1e-8;
    const auto dist2 = [](const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); };
    const auto dist3 = [](const double* a, const double* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    const auto world = [&](const double* uv, double* xyz) {
        if (!edit.surf->GetPoint(uv[0], uv[1], xyz)) xyz[0] = xyz[1] = xyz[2] = 0.0;
    };
    const auto usable = [](const CEdTrimBound* b) { return b->pts != nullptr && b->nLast >= 1; };
    const auto mayMove = [&](CEdTrimBound* c, int atEnd, const double* target) {
        const double* p = atEnd ? c->Point(c->nLast) : c->Point(0);
        if (dist2(p, target) < kForm) return true;
        for (CEdTrimBound* e = chain; e; e = e->next)
            if (e != c && e->id != -c->id && usable(e) && (dist2(p, e->Point(0)) < kForm || dist2(p, e->Point(e->nLast)) < kForm))
                return false;
        return true;
    };
    const auto move = [](CEdTrimBound* b, int atEnd, const double* to) {
        if (atEnd)
            b->SetEndPoint(to[0], to[1]);
        else
            b->SetStartPoint(to[0], to[1]);
    };
    for (CEdTrimBound* b = chain; b; b = b->next) {
        if (b->state == BND_DEAD || !usable(b)) continue;
        double S[2] = {b->Point(0)[0], b->Point(0)[1]}, E[2] = {b->Point(b->nLast)[0], b->Point(b->nLast)[1]};
        double S3[3], E3[3];
        world(S, S3);
        world(E, E3);
        bool moved = false;
        for (CEdTrimBound* c = b->next; c; c = c->next) {
            if (c->state == BND_DEAD || c->id == -b->id || !usable(c)) continue;
            for (int end = 0; end < 2; ++end) {
                const double* P = end ? E : S;
                const double* P3 = end ? E3 : S3;
                double CS3[3], CE3[3];
                world(c->Point(0), CS3);
                world(c->Point(c->nLast), CE3);
                double bestUV = tol, best3 = kXyzMeet;
                const bool meetsStart = dist2(P, c->Point(0)) < tol && dist3(P3, CS3) < kXyzMeet;
                if (meetsStart) bestUV = dist2(P, c->Point(0)), best3 = dist3(P3, CS3);
                int moveEnd = -1;
                if (dist2(P, c->Point(c->nLast)) < bestUV && dist3(P3, CE3) < best3 && mayMove(c, 1, P))
                    moveEnd = 1;
                else if (meetsStart && mayMove(c, 0, P))
                    moveEnd = 0;
                if (moveEnd < 0) continue;
                move(c, moveEnd, P);
                (end ? b->endFixed : b->startFixed) = 1;
                moved = true;
            }
        }
        if (!moved && dist2(S, E) < tol && dist3(S3, E3) < kXyzMeet && mayMove(b, 1, S)) {
            move(b, 1, S);
            b->startFixed = b->endFixed = 1;
        }
    }
}

// The pieces of cutting curves with their ends moved where snapping decides: by
// nothing, by less than the walk's tolerance, near, at and just beyond the snapping
// tolerance, on planes where those distances are under and over the 3D tolerance, some
// pieces dead and ids folded so that twins meet. The grid's snapping moves the same ends
// to the same places as the plain search, bit for bit.
TEST_F(EdTrimSurfTest, IndexedSnappingMovesTheEndsOfThePlainSearch)
{
    std::mt19937 rng(5150);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double kTol = 0.08;
    const double offsets[] = {0.0, 0.5e-8, 0.01, 0.05, kTol * (1 - 1e-12), kTol, kTol * (1 + 1e-12), 0.12};
    struct Row {
        const char* label;
        double size;  // of the plane: (u, v) distances times size are 3D distances
        int curves;   // WalkRowCurves kind
        bool fewIds;
    } rows[] = {
        {"chords on a small plane", 0.2, 0, false},
        {"grid lines on a small plane", 0.2, 1, false},
        {"chords where the snapping tolerance is over the 3D one", 0.5, 0, false},
        {"grid lines, few ids", 0.2, 1, true},
        {"chords on a plane where both tolerances matter", 0.25, 0, true},
    };
    for (const Row& row : rows)
        for (int rep = 0; rep < 3; ++rep) {
            const std::string label = std::string(row.label) + ", case " + std::to_string(rep);
            const auto surf = trimedit::SquarePlane(row.size);
            CEdTrimSurf edit;
            edit.InitSurfBound(surf.get());
            for (const auto& c : WalkRowCurves(row.curves, rng)) edit.AddCurve(MakeBound(c));
            edit.AutoIntersect(true);
            CEdTrimBound* chain = edit.BreakAllBound();
            std::vector<CEdTrimBound*> fast, plain;
            for (CEdTrimBound* b = chain; b; b = b->next) {
                if (row.fewIds) b->id = (b->id > 0 ? 1 : -1) * (1 + std::abs(b->id) % 3);
                if (rng() % 9 == 0) b->state = BND_DEAD;
                for (int atEnd = 0; atEnd < 2; ++atEnd) {
                    if (rng() % 3 == 0) continue;
                    const double d = offsets[rng() % 8], a = 2 * std::numbers::pi * unit(rng);
                    double* p = atEnd ? b->Point(b->nLast) : b->Point(0);
                    p[0] += d * std::cos(a), p[1] += d * std::sin(a);
                }
                fast.push_back(b);
            }
            for (CEdTrimBound* b : fast) {
                CEdTrimBound* copy = b->CopyMyself();
                copy->id = b->id, copy->state = b->state, copy->kind = b->kind;
                copy->startFixed = b->startFixed, copy->endFixed = b->endFixed;
                if (!plain.empty()) plain.back()->next = copy;
                plain.push_back(copy);
            }
            ASSERT_GT(fast.size(), 40u) << label;
            edit.PretreatBnd(chain, kTol);
            PlainPretreatBnd(edit, plain.front(), kTol);
            int fixed = 0;
            for (size_t k = 0; k < fast.size(); ++k) {
                EXPECT_EQ(trimedit::Points(*fast[k]), trimedit::Points(*plain[k])) << label << ", piece " << k;
                EXPECT_EQ(fast[k]->startFixed, plain[k]->startFixed) << label << ", piece " << k;
                EXPECT_EQ(fast[k]->endFixed, plain[k]->endFixed) << label << ", piece " << k;
                fixed += fast[k]->startFixed + fast[k]->endFixed;
            }
            EXPECT_GT(fixed, 10) << label << ": ends snapped";
            DeleteChain(chain);
            DeleteChain(plain.front());
        }
}

// Nested rings: squares inside squares, each ring an outer loop and the reversed
// square inside it a hole, with small loops of both turns scattered over them: many
// holes (placed through the box sweep) and a few (each outer's box read once).
TEST_F(EdTrimSurfTest, IndexedNestingPlacesHolesAsThePlainSearch)
{
    const auto square = [](double cu, double cv, double h, bool clockwise) {
        Polygon p{{cu - h, cv - h}, {cu + h, cv - h}, {cu + h, cv + h}, {cu - h, cv + h}};
        if (clockwise) std::reverse(p.begin(), p.end());
        return p;
    };
    struct Row {
        int rings, scattered;
        int minOuters, minIslands;
    };
    for (const Row& row : {Row{12, 200, 400, 200}, Row{8, 12, 20, 12}}) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        int outers = 0, islands = 0;
        for (int rep = 0; rep < 4; ++rep) {
            std::vector<Polygon> polys;
            for (int k = 0; k < row.rings; ++k) {
                polys.push_back(square(0.5, 0.5, 0.5 - 0.04 * k, k % 2 == 1));
                // Rings sharing a side with the next one: a midpoint on an outer's edge.
                if (k == 5) polys.push_back(square(0.5, 0.5 - 0.02, 0.5 - 0.04 * k - 0.02, true));
            }
            for (int k = 0; k < row.scattered; ++k)
                polys.push_back(square(unit(rng), unit(rng), 0.002 + 0.01 * unit(rng), rng() % 3 == 0));
            CEdTrimLoop* loops[2];
            for (int way = 0; way < 2; ++way) {
                CEdTrimSurf edit;
                CEdTrimLoop* chain = nullptr;
                for (const Polygon& p : polys) {
                    CEdTrimLoop* l = trimedit::PolygonLoop(p);
                    l->next = chain;
                    chain = l;
                }
                loops[way] = way == 0 ? edit.BuildTrimLoop(chain) : PlainBuildTrimLoop(chain);
            }
            const std::string label = "rings " + std::to_string(row.rings) + " case " + std::to_string(rep);
            ExpectSameLoops(loops[0], loops[1], label);
            for (CEdTrimLoop* l : Loops(loops[0])) {
                ++outers;
                islands += static_cast<int>(Loops(l->islandHead).size());
            }
            for (CEdTrimLoop*& head : loops) DeleteChain(head);
        }
        EXPECT_GT(outers, row.minOuters) << row.rings;
        EXPECT_GT(islands, row.minIslands) << row.rings;
    }
}

TEST_F(EdTrimSurfTest, CrossingsCloserThanAnyToleranceKeepTheirFaces)
{
    // Three chords through nearly one point: each pair crosses within 1e-7 of the
    // others. The seven faces less the tiny triangle in the middle come back, all
    // counter-clockwise, covering the square. Merging the two near crossings on one
    // chord only (while the others keep both) lost a face.
    auto surf = trimedit::SquarePlane(1000.0);
    for (double gap : {5e-8, 2e-9}) {
        CEdTrimSurf edit;
        edit.InitSurfBound(surf.get());
        edit.AddCurve(MakeBound({{0, 0.5}, {1, 0.5}}));
        edit.AddCurve(MakeBound({{0.3, 0}, {0.7, 1}}));
        edit.AddCurve(MakeBound({{0.7 + 2 * gap, 0}, {0.3, 1}}));
        edit.AutoIntersect(true);
        edit.TrimSurface(0);
        const std::vector<CEdTrimLoop*> loops = Loops(edit.resultHead);
        EXPECT_EQ(loops.size(), 6u) << gap;
        double total = 0.0;
        for (CEdTrimLoop* l : loops) {
            EXPECT_GT(l->area, 1e-3) << gap;
            total += l->area;
        }
        EXPECT_NEAR(total, 1.0, 1e-9) << gap;
    }
}

}  // namespace
