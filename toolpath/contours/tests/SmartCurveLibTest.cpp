/*
 * Tests of the curve pool: small hand-built cases of joining curves, forming loops, point-in-curve
 * tests and clipping checked against a Clipper union, then comparisons with the scans in namespace
 * plain. Those scans redo intersection search, splitting, loop walking and clipping by visiting
 * every pair of curves or sections. The pool must give the same records in the same order: kind,
 * ends, mark, index and points of every section. PoolCases builds the shared inputs. Each
 * comparison copies a case into two pools with TwoPools, runs the pool method on one and the plain
 * version on the other, compares Records, and frees the case with DeleteCase.
 */
#include "CurveFixtures.h"

#include "testing/ClipperPaths.h"
#include "testing/Shorelines.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using curvetest::P;

// Builds a line with its box defined, because the pool's searches compare boxes; the caller or the
// pool it is handed to owns it.
CSmartLine* Line(P a, P b)
{
    auto* l = new CSmartLine(a.data(), b.data());
    l->DefineBox();
    return l;
}

// An open polyline with the curve's box and every section's box set, so the box-based searches in
// the pool can find it.
CSmartCurve* Open(std::vector<P> pts)
{
    CSmartCurve* c = curvetest::Polyline(pts, false);
    c->DefineBox();
    for (CSmartSect* s = c->head; s; s = s->next)
        s->DefineBox();
    return c;
}

CSmartCurve* Closed(std::vector<P> pts)
{
    CSmartCurve* c = curvetest::Polyline(pts, true);
    for (CSmartSect* s = c->head; s; s = s->next)
        s->DefineBox();
    c->DefineBox();
    return c;
}

// Parameter 0 gives the curve's start point and 1 its end point.
void Ends(CSmartCurve* c, double* s, double* e)
{
    c->GetPoint(0, s);
    c->GetPoint(1, e);
}

// Counts loops along the next links; a null chain gives 0.
int Count(CSmartLoop* L)
{
    int n = 0;
    for (; L; L = L->next)
        ++n;
    return n;
}

void DeleteLoops(CSmartLoop* L) { CSmartLoop::DeleteLoopChain(L); }

TEST(SmartCurveLib, AppendSectBridgingTwoCurvesLeavesOne)
{
    CSmartCurveLib pool;
    pool.AddCurves(Open({{0, 0}, {1, 0}}));
    pool.AddCurves(Open({{2, 0}, {3, 0}}));
    // The line runs from the first curve's end (1,0) to the second's start (2,0), so one append
    // joins all three into a curve from x 0 to x 3.
    pool.AppendSect(Line({1, 0}, {2, 0}), -1);
    ASSERT_EQ(pool.count, 1);
    double s[2], e[2];
    Ends(pool.head, s, e);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(e[0], 3);
    EXPECT_EQ(pool.head->count, 3);
}

TEST(SmartCurveLib, AppendSectExAttachesToTheNearerEndOnly)
{
    CSmartCurveLib pool;
    pool.AddCurves(Open({{0, 0}, {10, 0}}));
    // Equally far (0.5) from the curve's end and its start: attached nowhere.
    pool.AppendSectEx(Line({10.5, 0}, {-0.5, 0}), 1);
    EXPECT_EQ(pool.count, 2);
    // This line starts 0.2 from the curve's end (10,0), so it is attached: the pool still holds
    // two curves, and its head now has two sections.
    pool.AppendSectEx(Line({10.2, 0}, {12, 0}), 1);
    EXPECT_EQ(pool.count, 2);
    EXPECT_EQ(pool.head->count, 2);
}

TEST(SmartCurveLib, ConnectCurveJoinsEndToStartNeverReversing)
{
    {
        CSmartCurveLib pool;
        pool.AddCurves(Open({{5, 0}, {10, 0}}));
        pool.AddCurves(Open({{0, 0}, {5, 0}}));
        // (0,0)-(5,0) ends where (5,0)-(10,0) starts, so they join from 0 to 10 even though the
        // pool got them in the other order.
        pool.ConnectCurve(0.01);
        ASSERT_EQ(pool.count, 1);
        double s[2], e[2];
        Ends(pool.head, s, e);
        EXPECT_EQ(s[0], 0);
        EXPECT_EQ(e[0], 10);
    }
    {
        CSmartCurveLib pool;
        pool.AddCurves(Open({{0, 0}, {5, 0}}));
        pool.AddCurves(Open({{0, 0}, {-5, 0}}));
        pool.ConnectCurve(0.01);
        EXPECT_EQ(pool.count, 2) << "start to start stays apart";
        // Both curves start at (0,0); only ConnectSingleCurve joins them, running from 5 through 0
        // to -5.
        pool.ConnectSingleCurve(0.01);
        ASSERT_EQ(pool.count, 1) << "joined by reversing the first";
        double s[2], e[2];
        Ends(pool.head, s, e);
        EXPECT_EQ(s[0], 5);
        EXPECT_EQ(e[0], -5);
    }
}

TEST(SmartCurveLib, ConnectSingleCurveRebuildsAGlyphContourFromShuffledPieces)
{
    // The glyph 'S' at size 50; its first contour is the whole curve the pieces must rebuild.
    glyphs::GlyphReader font;
    std::vector<glyphs::Contour> contours;
    ASSERT_TRUE(font.Char('S', 50, contours));
    std::unique_ptr<CSmartCurve> whole(curvetest::GlyphCurve(contours.front()));
    const double area = whole->CalcArea();
    // Pieces of three sections, shuffled, every other one reversed.
    std::vector<CSmartCurve*> pieces;
    // Pieces are cut from a copy so that whole keeps its sections for the count and area checks.
    std::unique_ptr<CSmartCurve> src(whole->CopyMyself());
    while (src->head) {
        auto* p = new CSmartCurve;
        for (int i = 0; i < 3 && src->head; ++i) {
            CSmartSect* s = src->head;
            src->RemoveSect(s);
            p->AddSect(s);
        }
        pieces.push_back(p);
    }
    // More than four pieces, so the shuffle really reorders them.
    ASSERT_GT(pieces.size(), 4u);
    // A fixed seed makes the shuffle, and so the test, repeatable.
    std::mt19937 rng(7);
    std::shuffle(pieces.begin(), pieces.end(), rng);
    CSmartCurveLib pool;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i % 2)
            pieces[i]->Reverse();
        pool.AddCurves(pieces[i]);
    }
    pool.ConnectSingleCurve(1e-6);
    ASSERT_EQ(pool.count, 1);
    EXPECT_EQ(pool.head->count, whole->count);
    // Absolute areas are compared because half the pieces were reversed, so the rebuilt curve's
    // direction can differ from the original's.
    EXPECT_NEAR(std::fabs(pool.head->CalcArea()), std::fabs(area), 1e-6 * std::fabs(area));
}

TEST(SmartCurveLib, FormLoopClosesWhatItCanAndHandsOnTheRest)
{
    CSmartCurveLib pool, rest;
    pool.AddCurves(Closed({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    pool.AddCurves(Open({{10, 0}, {12, 0}}));
    // The closed square becomes a loop; the open line is handed to rest.
    CSmartLoop* loops = pool.FormLoop(&rest);
    EXPECT_EQ(Count(loops), 1);
    // 32 is twice the square's area of 16: a loop's area holds the doubled shoelace sum, as the
    // clip test's division by 2 also shows.
    EXPECT_NEAR(loops->area, 32, 1e-12);
    EXPECT_EQ(pool.count, 0);
    ASSERT_EQ(rest.count, 1);
    // Curves handed to rest get depth 0.02, the kRestDepth of the plain walk.
    EXPECT_EQ(rest.head->depth, 0.02);
    DeleteLoops(loops);
    // Two open halves of a square close into one loop.
    pool.AddCurves(Open({{0, 0}, {4, 0}, {4, 4}}));
    pool.AddCurves(Open({{4, 4}, {0, 4}, {0, 0}}));
    // The halves meet at (4,4) and (0,0). With no rest pool, the plain walk deletes any open
    // leftover instead of handing it on.
    loops = pool.FormLoop(nullptr);
    EXPECT_EQ(Count(loops), 1);
    DeleteLoops(loops);
}

TEST(SmartCurveLib, PointInCurveDecidesInsideOnAndOutside)
{
    std::unique_ptr<CSmartCurve> sq(Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    const double centre[2] = {5, 5}, left[2] = {0, 5}, out[2] = {12, 5};
    // The results show 1 for inside, 2 for on the boundary and 0 for outside.
    EXPECT_EQ(PointInCurve(centre, sq.get()), 1);
    EXPECT_EQ(PointInCurve(left, sq.get()), 2);
    EXPECT_EQ(PointInCurve(out, sq.get()), 0);
}

TEST(SmartCurveLib, ClipAllCurveOfOverlappingLoopsMatchesClipperUnion)
{
    std::vector<clipperpaths::Polygon> polys;
    // Four 40-gons approximating ellipses of radii 10 and 6. Their centres step 7.3 in x and 1.1
    // in y, so each overlaps the next.
    for (int k = 0; k < 4; ++k) {
        clipperpaths::Polygon p;
        for (int i = 0; i < 40; ++i) {
            const double a = 0.05 + 2 * M_PI * i / 40;
            p.push_back({7.3 * k + 10 * std::cos(a), 1.1 * k + 6 * std::sin(a)});
        }
        polys.push_back(p);
    }
    CSmartCurveLib pool;
    for (const auto& p : polys) {
        std::vector<P> q(p.begin(), p.end());
        pool.AddCurves(Closed(q));
    }
    CSmartLoop* loops = pool.ClipAllCurve(nullptr);
    double area = 0;
    for (CSmartLoop* L = loops; L; L = L->next)
        area += L->area / 2;
    ClipperLib::Clipper c;
    c.AddPaths(clipperpaths::ToPaths(polys), ClipperLib::ptSubject, true);
    ClipperLib::Paths u;
    // A nonzero union of the same polygons; the pool must give one loop per union path and the
    // same total area.
    c.Execute(ClipperLib::ctUnion, u, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    EXPECT_EQ(Count(loops), int(u.size()));
    EXPECT_NEAR(area, clipperpaths::ModelArea(u), 1e-4);  // Clipper rounds to 1e-6
    DeleteLoops(loops);
}


// ---------------------------------------------------------------------------------------
// The pool's searches as plain scans of every pair (of curves, of sections), as the pool
// made them before its grids: the grids must give the same records in the same order.
namespace plain {

// kEndTol decides whether a walk has closed, kBoxTol widens section boxes, kSnapTol matches a
// walk's end with a flagged section's end, and kRestDepth is the depth given to curves handed to
// rest.
constexpr double kEndTol = 0.001, kBoxTol = 0.0001, kSnapTol = 1e-6, kRestDepth = 0.02;

double Dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Boxes are {min x, min y, max x, max y}, widened by tol, so boxes that only touch count as
// overlapping.
bool Overlap(const double* a, const double* b, double tol)
{
    return a[0] <= b[2] + tol && b[0] <= a[2] + tol && a[1] <= b[3] + tol && b[1] <= a[3] + tol;
}

// Visits every section of a against every section of b in list order; that order is the order of
// the AddIntPt calls the records compare. Each point goes on both sections. Returns 1 if any point
// was added.
int CurveCurveIntEx(CSmartCurve& a, CSmartCurve& b)
{
    int any = 0;
    for (CSmartSect* s = a.head; s; s = s->next)
        for (CSmartSect* t = b.head; t; t = t->next) {
            if (!Overlap(s->box, t->box, kBoxTol))
                continue;
            double x[2][2];
            // x receives up to two points; k tells how many are valid.
            const int k = SectSectIntersect(s, t, x);
            for (int i = 0; i < k; ++i) {
                s->AddIntPt(x[i]);
                t->AddIntPt(x[i]);
                any = 1;
            }
        }
    return any;
}

// Resets marks and empties point lists, so points left by an earlier search cannot cause splits.
void ClearMarks(CSmartCurve* c)
{
    for (CSmartSect* s = c->head; s; s = s->next) {
        s->mark = 0;
        if (s->points)
            s->points->ClearAll();
    }
}

bool HasPoints(CSmartCurve* c)
{
    for (CSmartSect* s = c->head; s; s = s->next)
        if (s->points && s->points->count > 0)
            return true;
    return false;
}

void AutoInteDepart(CSmartCurveLib& lib)
{
    for (CSmartCurve* c = lib.head; c; c = c->next) {
        ClearMarks(c);
        // First, each curve's crossings with itself; then, below, those of every unordered pair,
        // with c before d in pool order.
        c->AutoInters();
        c->DefineBox();
    }
    for (CSmartCurve* c = lib.head; c; c = c->next)
        for (CSmartCurve* d = c->next; d; d = d->next)
            CurveCurveIntEx(*c, *d);
    // The pool is emptied first, so the pieces added back are not visited again by this loop.
    CSmartCurve* chain = lib.RemoveAll();
    while (chain) {
        CSmartCurve* c = chain;
        chain = c->next;
        // AddCurves takes a whole chain, as the BreakCurve result shows, so c is cut loose to add
        // only itself.
        c->next = nullptr;
        if (!HasPoints(c)) {
            lib.AddCurves(c);
            continue;
        }
        // A curve with points is replaced by the chain BreakCurve returns and then deleted; a
        // curve without points goes back unchanged.
        lib.AddCurves(c->BreakCurve());
        delete c;
    }
}

void CurveEnds(CSmartCurve* c, double* s, double* e)
{
    c->GetPoint(0, s);
    c->GetPoint(1, e);
}

bool IsClosed(CSmartCurve* c, double tol)
{
    double s[2], e[2];
    CurveEnds(c, s, e);
    return Dist(s, e) < tol;
}

CSmartLoop* LoopOf(CSmartCurve* c)
{
    auto* L = new CSmartLoop;
    c->next = nullptr;
    // UpdateSect hands the curve to the loop; the value it returns is deleted.
    delete L->UpdateSect(c);
    // Joins the sections before the area and box are computed from them.
    c->ConnectAllSect();
    L->Area();
    L->DefineBox();
    // The z entries of both box corners take the loop's depth.
    L->box[0][2] = L->box[1][2] = L->depth;
    return L;
}

// Takes curves in pool order and walks each one to a close by appending the curve GetOptimalCurve
// picks at its end. Flag 0x08 marks a section end the walk has reached. When a picked curve ends
// at a flagged end already inside the walk, the stretch after that end closes with it into a
// separate loop, and the walk goes on from there. Returns the loops as a doubly linked chain;
// unclosed walks go to rest or are deleted.
CSmartLoop* FormLoop(CSmartCurveLib& lib, CSmartCurveLib* rest)
{
    CSmartLoop *first = nullptr, *last = nullptr;
    // Appends a loop to the chain kept by first and last, linking prev as well as next.
    auto keep = [&](CSmartCurve* c) {
        CSmartLoop* L = LoopOf(c);
        (last ? last->next : first) = L;
        if (last)
            L->prev = last;
        last = L;
    };
    auto reject = [&](CSmartCurve* c) {
        if (rest) {
            c->depth = kRestDepth;
            rest->AddCurves(c);
        } else {
            delete c;
        }
    };
    while (lib.head) {
        CSmartCurve* c = lib.head;
        lib.RemoveCurve(c);
        // A curve without sections forms no loop and is deleted.
        if (!c->head) {
            delete c;
            continue;
        }
        double cs[2], ce[2], t[2];
        CurveEnds(c, cs, ce);
        c->head->GetTangent(0, t);
        // An open curve is walked only if GetClosedCurve finds a way on from its start along its
        // start tangent; otherwise it is rejected at once.
        if (!(Dist(cs, ce) < kEndTol) && !lib.GetClosedCurve(cs, t)) {
            reject(c);
            continue;
        }
        // q and dir are where the walk stands and which way it faces; the tail's flag makes the
        // walk's first end a place a later curve can close at.
        double q[2] = {ce[0], ce[1]}, dir[2];
        c->tail->GetTangent(1, dir);
        c->tail->mark |= 0x08;
        // The guard caps the number of steps; a walk also stops when it closes or no curve fits.
        for (int guard = 0; guard < 1000000; ++guard) {
            CurveEnds(c, cs, ce);
            if (Dist(cs, ce) < kEndTol)
                break;
            CSmartCurve* o = lib.GetOptimalCurve(q, dir);
            if (!o)
                break;
            lib.RemoveCurve(o);
            o->tail->GetPoint(1, q);
            o->tail->GetTangent(1, dir);
            o->tail->mark |= 0x08;
            CSmartSect* b = nullptr;
            // Looks for the first flagged section in the walk whose end is within kSnapTol of o's
            // end.
            for (CSmartSect* s = c->head; s; s = s->next) {
                double e[2];
                s->GetPoint(1, e);
                if ((s->mark & 0x08) && Dist(e, q) < kSnapTol) {
                    b = s;
                    break;
                }
            }
            // o starts at c's end and ends at b's end, so o followed by the sections after b is
            // closed. It becomes a loop, c is cut back to end at b, and the walk resumes from b's
            // end and tangent.
            if (b) {
                while (b->next) {
                    CSmartSect* s = b->next;
                    c->RemoveSect(s);
                    o->AddSect(s);
                }
                keep(o);
                b->GetPoint(1, q);
                b->GetTangent(1, dir);
            } else {
                // No flagged end matches, so o simply extends the walk.
                c->AddCurve(o);
            }
        }
        CurveEnds(c, cs, ce);
        if (Dist(cs, ce) < kEndTol)
            keep(c);
        else
            reject(c);
    }
    return first;
}

CSmartLoop* ClipAllCurve(CSmartCurveLib& lib, CSmartCurveLib* rest)
{
    for (CSmartCurve* c = lib.head; c; c = c->next)
        ClearMarks(c);
    // Only pairs whose curve boxes overlap, with no tolerance, are scanned section by section.
    for (CSmartCurve* c = lib.head; c; c = c->next)
        for (CSmartCurve* d = c->next; d; d = d->next) {
            if (!Overlap(c->box, d->box, 0))
                continue;
            for (CSmartSect* s = c->head; s; s = s->next)
                for (CSmartSect* t = d->head; t; t = t->next) {
                    // Sections with index -1 take no points.
                    if (s->index == -1 || t->index == -1 || !Overlap(s->box, t->box, kBoxTol))
                        continue;
                    double x[2][2];
                    const int k = SectSectIntersect(s, t, x);
                    for (int i = 0; i < k; ++i) {
                        s->AddIntPt(x[i]);
                        t->AddIntPt(x[i]);
                    }
                }
        }
    // Pieces that survive are gathered here and then walked into loops.
    CSmartCurveLib work;
    for (CSmartCurve* c = lib.head; c; c = c->next) {
        for (CSmartCurve* p = c->BreakCurve(); p;) {
            CSmartCurve* next = p->next;
            p->next = nullptr;
            // A piece that closes on itself within 0.0001, or that holds a section with index -1,
            // is dropped.
            bool drop = IsClosed(p, 0.0001);
            for (CSmartSect* s = p->head; s && !drop; s = s->next)
                drop = s->index == -1;
            if (!drop) {
                double m[2];
                // The piece's midpoint decides whether it lies inside another curve; only curves
                // whose box holds that point are tested.
                p->GetPoint(0.5, m);
                p->DefineBox();
                for (CSmartCurve* o = lib.head; o && !drop; o = o->next) {
                    if (o == c || !(m[0] >= o->box[0] && m[0] <= o->box[2] && m[1] >= o->box[1] && m[1] <= o->box[3]))
                        continue;
                    // A piece is dropped when its midpoint is strictly inside another curve, or
                    // when PieceCrossesCut returns 0 for it.
                    drop = PointInCurve(m, o) == 1 || PieceCrossesCut(p, o) == 0;
                }
            }
            if (drop)
                delete p;
            else
                work.AddCurves(p);
            p = next;
        }
    }
    // Curves left open by the walk go to rest, or are deleted when rest is null.
    return FormLoop(work, rest);
}

}  // namespace plain

// Everything a section holds that the searches set: kind, ends, mark, index and points.
using SectRecord = std::tuple<int, double, double, double, double, int, int, std::vector<std::array<double, 3>>>;

// One record per section, in list order; a null curve gives no records.
std::vector<SectRecord> Records(CSmartCurve* c)
{
    std::vector<SectRecord> v;
    for (CSmartSect* s = c ? c->head : nullptr; s; s = s->next) {
        double a[2], b[2];
        s->GetPoint(0, a);
        s->GetPoint(1, b);
        v.emplace_back(s->type, a[0], a[1], b[0], b[1], s->mark, s->index, curvetest::PointsOf(s));
    }
    return v;
}

// Records of every curve, in pool order.
std::vector<std::vector<SectRecord>> Records(const CSmartCurveLib& lib)
{
    std::vector<std::vector<SectRecord>> v;
    for (CSmartCurve* c = lib.head; c; c = c->next)
        v.push_back(Records(c));
    return v;
}

// Records of each loop's contour, in chain order.
std::vector<std::vector<SectRecord>> Records(CSmartLoop* L)
{
    std::vector<std::vector<SectRecord>> v;
    for (; L; L = L->next)
        v.push_back(Records(L->contour));
    return v;
}

// Closed curves that overlap one another (each also shifted by a fraction of its size),
// open random chains, glyph contours and shoreline islands: the pools of the comparisons.
struct PoolCase {
    std::string name;
    std::vector<CSmartCurve*> curves;  // owned until handed to a pool
    bool runs = true;                  // FormLoop's comparison cuts the curves into runs
};

// Sets section boxes first and then the curve's box, and returns the same pointer so calls can be
// nested.
CSmartCurve* Boxed(CSmartCurve* c)
{
    for (CSmartSect* s = c->head; s; s = s->next)
        s->DefineBox();
    c->DefineBox();
    return c;
}

// A moved copy, so the original and its shifted twin overlap and cross.
CSmartCurve* Shifted(CSmartCurve* c, double dx, double dy)
{
    CSmartCurve* m = c->CopyMyself();
    m->MoveCurve(dx, dy);
    return Boxed(m);
}

// Builds five cases: eight random chains (seed 11), glyph contours of B, 8, @ and S, each shifted
// 25 along x per glyph and paired with a copy moved by (3.1, 2.3), shoreline islands paired with
// copies moved by (0.37, 0.21), a doubled clover, and a walk with flags preset. Section indices
// are numbered from 1, so they never equal the -1 that the clip test uses to mark cut sections.
std::vector<PoolCase> PoolCases()
{
    std::vector<PoolCase> out;
    std::mt19937 rng(11);
    PoolCase random{"random chains", {}};
    for (int k = 0; k < 8; ++k)
        random.curves.push_back(Boxed(curvetest::RandomChain(rng, 30, 40, k % 2 == 0)));
    out.push_back(std::move(random));
    glyphs::GlyphReader font;
    PoolCase glyph{"glyph contours", {}};
    int g = 0;
    // Characters the font cannot give are skipped.
    for (char ch : std::string("B8@S")) {
        std::vector<glyphs::Contour> contours;
        if (!font.Char(ch, 40, contours))
            continue;
        for (const auto& c : contours) {
            CSmartCurve* curve = Boxed(curvetest::GlyphCurve(c));
            curve->MoveCurve(25.0 * g, 0);
            Boxed(curve);
            glyph.curves.push_back(curve);
            glyph.curves.push_back(Shifted(curve, 3.1, 2.3));
        }
        ++g;
    }
    out.push_back(std::move(glyph));
    PoolCase shore{"shoreline islands", {}};
    for (const shorelines::Loop& l : shorelines::Read("aegean_islands")) {
        std::vector<P> pts(l.begin(), l.end());
        // Islands with fewer than eight points are left out.
        if (pts.size() < 8)
            continue;
        CSmartCurve* c = Boxed(curvetest::Polyline(pts, true));
        shore.curves.push_back(c);
        shore.curves.push_back(Shifted(c, 0.37, 0.21));
    }
    out.push_back(std::move(shore));
    // A clover passing its centre six times, twice over: walks meet several flagged ends
    // at one point and curves that start alike (equal turns, the pool's order decides).
    PoolCase clover{"clover twice", {}};
    // Each petal goes out from the origin and back, so all six pass through (0,0).
    std::vector<P> petals;
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3;
        petals.push_back({0, 0});
        petals.push_back({4 * std::cos(a - 0.4), 4 * std::sin(a - 0.4)});
        petals.push_back({4 * std::cos(a + 0.4), 4 * std::sin(a + 0.4)});
    }
    clover.curves.push_back(Boxed(curvetest::Polyline(petals, true)));
    clover.curves.push_back(Boxed(curvetest::Polyline(petals, true)));
    out.push_back(std::move(clover));
    // A walk holding several flagged sections that end at one point (flags set before the
    // walk, as AppendSect leaves them): the loop closes at the first of them.
    PoolCase flagged{"flagged walk", {}, false};
    flagged.curves.push_back(Boxed(curvetest::Polyline({{0, 0}, {2, 0}, {2, 2}, {0, 0}, {-2, 0}, {-2, -2}, {0, 0}, {0, 3}}, false)));
    for (CSmartSect* x = flagged.curves[0]->head; x; x = x->next)
        x->mark = 0x08;
    flagged.curves.push_back(Boxed(curvetest::Polyline({{0, 3}, {-1, 2}, {0, 0}}, false)));
    out.push_back(std::move(flagged));
    // Each curve's sections carry its number: records show which of two equal curves a
    // search took.
    for (PoolCase& pc : out)
        for (std::size_t k = 0; k < pc.curves.size(); ++k)
            for (CSmartSect* x = pc.curves[k]->head; x; x = x->next)
                x->index = static_cast<int>(k) + 1;
    return out;
}

// Two equal pools of copies of the case's curves (marks copied too).
CSmartCurve* Copy(CSmartCurve* c)
{
    // Marks are copied section by section, pairing sections in list order.
    CSmartCurve* m = Boxed(c->CopyMyself());
    for (CSmartSect *x = c->head, *y = m->head; x && y; x = x->next, y = y->next)
        y->mark = x->mark;
    return m;
}

// Both pools get equal copies in the same order; ties in the searches are settled by pool order,
// so the order must match.
void TwoPools(const PoolCase& pc, CSmartCurveLib& a, CSmartCurveLib& b)
{
    for (CSmartCurve* c : pc.curves) {
        a.AddCurves(Copy(c));
        b.AddCurves(Copy(c));
    }
}

// The pools got copies, so the case still owns its originals and frees them here.
void DeleteCase(PoolCase& pc)
{
    for (CSmartCurve* c : pc.curves)
        delete c;
    pc.curves.clear();
}

// Field 7 of a record is the section's list of points.
std::size_t PointCount(const std::vector<std::vector<SectRecord>>& v)
{
    std::size_t n = 0;
    for (const auto& c : v)
        for (const auto& s : c)
            n += std::get<7>(s).size();
    return n;
}

TEST(SmartCurveLib, CrossingsOfCurvePairsAsThePlainScan)
{
    std::size_t points = 0;
    for (PoolCase& pc : PoolCases()) {
        CSmartCurveLib fast, slow;
        TwoPools(pc, fast, slow);
        int anyFast = 0, anySlow = 0;
        // Walks both pools in step, pairing each curve with the next one in pool order.
        for (CSmartCurve *c = fast.head, *d = slow.head; c && c->next; c = c->next, d = d->next) {
            anyFast |= CSmartCurveLib::CurveCurveIntEx(*c, *c->next);
            anySlow |= plain::CurveCurveIntEx(*d, *d->next);
        }
        EXPECT_EQ(anyFast, anySlow) << pc.name;
        const auto a = Records(fast), b = Records(slow);
        EXPECT_TRUE(a == b) << pc.name;
        points += PointCount(b);
        DeleteCase(pc);
    }
    // Over 100 points in all shows that the comparisons had crossings to compare.
    EXPECT_GT(points, 100u) << "not vacuous";
}

TEST(SmartCurveLib, AutoInteDepartAsThePlainScan)
{
    for (PoolCase& pc : PoolCases()) {
        CSmartCurveLib fast, slow;
        TwoPools(pc, fast, slow);
        const int before = fast.count;
        fast.AutoInteDepart();
        plain::AutoInteDepart(slow);
        EXPECT_EQ(fast.count, slow.count) << pc.name;
        // Every case must have split into more curves than it started with.
        EXPECT_GT(slow.count, before) << "not vacuous: " << pc.name;
        EXPECT_TRUE(Records(fast) == Records(slow)) << pc.name;
        DeleteCase(pc);
    }
}

TEST(SmartCurveLib, ClipAllCurveAsThePlainScan)
{
    std::size_t loops = 0;
    for (PoolCase& pc : PoolCases()) {
        // Some sections cut (index -1): the pieces holding or meeting them are dropped.
        for (std::size_t k = 0; k < pc.curves.size(); k += 5)
            pc.curves[k]->head->index = -1;
        CSmartCurveLib fast, slow, fastRest, slowRest;
        TwoPools(pc, fast, slow);
        // The pool and the plain clip both get rest pools, so the curves left open are compared
        // too.
        CSmartLoop* a = fast.ClipAllCurve(&fastRest);
        CSmartLoop* b = plain::ClipAllCurve(slow, &slowRest);
        const auto ra = Records(a), rb = Records(b);
        EXPECT_EQ(ra.size(), rb.size()) << pc.name;
        EXPECT_TRUE(ra == rb) << pc.name;
        EXPECT_TRUE(Records(fastRest) == Records(slowRest)) << pc.name;
        loops += rb.size();
        DeleteLoops(a);
        DeleteLoops(b);
        DeleteCase(pc);
    }
    EXPECT_GT(loops, 20u) << "not vacuous";
}

TEST(SmartCurveLib, FormLoopAsThePlainWalk)
{
    std::size_t loops = 0;
    int rest = 0;
    for (PoolCase& pc : PoolCases()) {
        // The curves cut into runs of a few sections, shuffled: the walk joins them again;
        // a few runs are left out, so that some walks end open and go to the rest.
        std::vector<CSmartCurve*> runs;
        std::mt19937 rng(3);
        // Cases with runs false keep their curves whole.
        for (std::size_t k = 0; k < pc.curves.size() && pc.runs; ++k) {
            std::unique_ptr<CSmartCurve> src(pc.curves[k]->CopyMyself());
            for (bool first = true; src->head; first = false) {
                auto* r = new CSmartCurve;
                // Runs of 1 to 4 sections, their lengths drawn from the seeded generator.
                for (int i = 0, len = 1 + static_cast<int>(rng() % 4); i < len && src->head; ++i) {
                    CSmartSect* s = src->head;
                    src->RemoveSect(s);
                    r->AddSect(s);
                }
                // The first run of every third curve (k = 2, 5, …) is left out, so those walks
                // stay open.
                if (first && k % 3 == 2)
                    delete r;
                else
                    runs.push_back(Boxed(r));
            }
        }
        if (pc.runs) {
            std::shuffle(runs.begin(), runs.end(), rng);
            // The original curves are freed and the runs take their place, so DeleteCase frees the
            // runs.
            DeleteCase(pc);
            pc.curves = runs;
        }
        CSmartCurveLib fast, slow, fastRest, slowRest;
        TwoPools(pc, fast, slow);
        CSmartLoop* a = fast.FormLoop(&fastRest);
        CSmartLoop* b = plain::FormLoop(slow, &slowRest);
        const auto ra = Records(a), rb = Records(b);
        EXPECT_EQ(ra.size(), rb.size()) << pc.name;
        EXPECT_TRUE(ra == rb) << pc.name;
        EXPECT_TRUE(Records(fastRest) == Records(slowRest)) << pc.name;
        loops += rb.size();
        rest += slowRest.count;
        DeleteLoops(a);
        DeleteLoops(b);
        DeleteCase(pc);
    }
    EXPECT_GT(loops, 20u) << "not vacuous: loops closed";
    EXPECT_GT(rest, 20) << "not vacuous: walks left open";
}

}  // namespace
