// Composite curves: the parameter convention, ownership when adding,
// flattening and separating, transforms, linking and stitching, refining,
// splitting and the archive record.
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/SnapRecords.h"
#include "framework/numerak/Box2D.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/CurveListMerge.h"
#include "geometry/shapes2d/GeCombCurve.h"
#include "geometry/shapes2d/GeHit.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/RecordingDC.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using CurveList = CTypedPtrList<CObList, CGeCurve*>;

// Returns a line the caller owns until it is handed to a composite or list. Every member built by
// these helpers comes from new, so the composite that takes it must be the only one to delete it.
CGeLine* Line(double x1, double y1, double x2, double y2)
{
    const double p[2] = {x1, y1}, q[2] = {x2, y2};
    return new CGeLine(p, q);
}

// The points are copied into a CArray because Create takes an array pointer. A failed Create is
// reported as a test failure, but the half-built polyline is still returned, so the calling test
// goes on running.
CGePolyline* Poly(std::vector<tagPoint2d> pts)
{
    CArray<tagPoint2d, tagPoint2d> a;
    for (const tagPoint2d& p : pts) a.Add(p);
    auto* poly = new CGePolyline;
    EXPECT_EQ(poly->Create(&a), 1);
    return poly;
}

// A two-segment spline from its seven nodes.
CGeBezier* Bezier(std::vector<tagPoint2d> nodes)
{
    // Interleaves the nodes as x0,y0,x1,y1,… so that the buffer can be viewed as an array of
    // double[2]. Each cubic segment takes three new nodes after the first: seven nodes give two
    // segments sharing node 4, and four nodes give one.
    std::vector<double> flat;
    for (const tagPoint2d& p : nodes) {
        flat.push_back(p.x);
        flat.push_back(p.y);
    }
    auto* bez = new CGeBezier;
    // The cast only reinterprets the contiguous vector. It is valid only while flat is alive,
    // which holds because CreateEx runs before flat goes out of scope.
    EXPECT_EQ(bez->CreateEx(static_cast<unsigned>(nodes.size()), reinterpret_cast<double(*)[2]>(flat.data())), 1);
    return bez;
}

// Quarter circle of radius r about the origin from angle a0, counter-clockwise.
CGeArc* Arc(double r, double a0, double sweep)
{
    // The arc runs from angle a0 to a0 + sweep, so the sweep decides how much of the circle it
    // covers. It is discretised at 0.001 right away, so every arc reaches a composite with its
    // point string already built.
    const double c[2] = {0.0, 0.0};
    auto* arc = new CGeArc;
    EXPECT_EQ(arc->CreateCSEAngle(c, r, a0, a0 + sweep), 1);
    arc->Discrete(0.001);
    return arc;
}

std::unique_ptr<CGeCombCurve> Comb(std::vector<CGeCurve*> members)
{
    // Members go in with the second argument 0, which the box test below treats as calcBox off. A
    // single CalcBox2d at the end then gives the box, so each helper-built composite starts with a
    // measured box.
    auto comb = std::make_unique<CGeCombCurve>();
    for (CGeCurve* m : members) comb->AddTail(m, 0);
    comb->CalcBox2d();
    return comb;
}

double Dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Closed-form cubic Bézier point of segment k (1-based) of a node list.
void BezierPoint(const std::vector<tagPoint2d>& n, unsigned k, double t, double* p)
{
    // Segment k starts at node 3(k-1): segment 1 uses nodes 0..3 and segment 2 uses nodes 3..6.
    // The weights are the cubic Bernstein terms, so t = 1 on segment 1 gives node 3, (-3, 4).
    const tagPoint2d* q = &n[3 * (k - 1)];
    const double u = 1.0 - t;
    const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    p[0] = p[1] = 0.0;
    for (int i = 0; i < 4; ++i) {
        p[0] += w[i] * q[i].x;
        p[1] += w[i] * q[i].y;
    }
}

// The first node is (0, 4), the polyline's last vertex, so the three kinds link end to start.
const std::vector<tagPoint2d> kBezNodes = {{0, 4}, {-1, 5}, {-2, 5}, {-3, 4}, {-4, 3}, {-4, 2}, {-3, 1}};

// Line (0,0)-(4,0); polyline (4,0),(4,4),(0,4); the two-segment spline from (0,4).
std::unique_ptr<CGeCombCurve> ThreeKinds()
{
    // Member lengths are 4 for the line and 8 for the polyline (two edges of 4), plus the spline's
    // own length.
    return Comb({Line(0, 0, 4, 0), Poly({{4, 0}, {4, 4}, {0, 4}}), Bezier(kBezNodes)});
}

TEST(GeCombCurveTest, ParameterConvention)
{
    // The parameter x on a member counts edges or segments. Its integer part selects the piece and
    // its fraction the position on that piece. On a one-piece line only the fraction counts, so x
    // = 2.5 gives (2, 0), while x = 1 is the line's end but the start of the polyline's edge 2.
    auto comb = ThreeKinds();
    ASSERT_EQ(comb->GetSegmentCount(), 3);
    struct Row {
        const char* label;
        unsigned member;
        double x;
        double expect[2];
    };
    // The expected spline points come from the closed form rather than from the class, so a fault
    // in its evaluator cannot cancel out.
    double b025[2], b1[2], b25[2];
    BezierPoint(kBezNodes, 1, 0.25, b025);
    BezierPoint(kBezNodes, 1, 1.0, b1);
    BezierPoint(kBezNodes, 2, 0.5, b25);
    const Row rows[] = {
        {"line x=0", 1, 0.0, {0, 0}},
        {"line x=0.25", 1, 0.25, {1, 0}},
        {"line x=1 is its end", 1, 1.0, {4, 0}},
        {"line x=2.5 is 0.5 on it", 1, 2.5, {2, 0}},
        {"polyline x=0", 2, 0.0, {4, 0}},
        {"polyline x=0.25 on edge 1", 2, 0.25, {4, 1}},
        {"polyline x=1 is the start of edge 2", 2, 1.0, {4, 4}},
        {"polyline x=2.5 is 0.5 on edge 2", 2, 2.5, {2, 4}},
        {"bezier x=0", 3, 0.0, {0, 4}},
        {"bezier x=0.25 on segment 1", 3, 0.25, {b025[0], b025[1]}},
        {"bezier x=1 is the start of segment 2", 3, 1.0, {b1[0], b1[1]}},
        {"bezier x=2.5 is 0.5 on segment 2", 3, 2.5, {b25[0], b25[1]}},
    };
    for (const Row& r : rows) {
        // Both outputs start at -99 so that a call that writes nothing fails the comparison
        // instead of passing by chance.
        double p[2] = {-99, -99}, q[2] = {-99, -99};
        comb->GetPointAt(r.x, p, r.member);
        EXPECT_NEAR(p[0], r.expect[0], 1e-9) << r.label;
        EXPECT_NEAR(p[1], r.expect[1], 1e-9) << r.label;
        comb->EvPos(r.x, q, r.member);
        EXPECT_NEAR(Dist(p, q), 0.0, 1e-9) << r.label << " (EvPos)";
        // The derivative evaluations address the same point.
        double d[2], e[2] = {-99, -99};
        // Ev1Der writes the position into e and the derivative into d. Only the position is
        // compared, to show that all three evaluators read x with the same convention.
        comb->Ev1Der(r.x, e, d, r.member);
        EXPECT_NEAR(Dist(p, e), 0.0, 1e-9) << r.label << " (Ev1Der)";
    }
    double p[2] = {-99, -99};
    // There are only three members, so member 4 must leave p untouched at -99.
    comb->GetPointAt(0.5, p, 4);
    EXPECT_EQ(p[0], -99) << "a member index past the end writes nothing";
}

TEST(GeCombCurveTest, ArcLengthFollowsTheParameterConvention)
{
    // Line of length 4, polyline edges of length 4 and 4, spline.
    auto comb = ThreeKinds();
    // The spline's length is taken from the member itself, so the whole-composite row is 4 + 8 +
    // bez.
    const double bez = comb->GetSubCurve(3)->EvTotalArcLength();
    struct Row {
        const char* label;
        double x1;
        unsigned k1;
        double x2;
        unsigned k2;
        double expect;
    };
    // Worked example: from x = 1.0 on the line (position 4) to x = 2.5 on the polyline is all of
    // edge 1 (4) plus half of edge 2 (2), giving 6. Reversed positions, members out of order, an
    // out-of-range member and a negative parameter each give 0.
    const Row rows[] = {
        {"within the line", 0.25, 1, 0.75, 1, 2.0},
        {"line end to polyline edge 2 middle", 1.0, 1, 2.5, 2, 6.0},
        {"half the line to a quarter of polyline edge 1", 0.5, 1, 0.25, 2, 3.0},
        {"polyline edge 1 middle to edge 2 middle", 0.5, 2, 2.5, 2, 4.0},
        {"whole composite", 0.0, 1, 3.0, 3, 12.0 + bez},
        {"reversed positions", 0.75, 1, 0.25, 1, 0.0},
        {"k2 before k1", 0.0, 2, 1.0, 1, 0.0},
        {"member out of range", 0.0, 1, 1.0, 4, 0.0},
        {"negative parameter", -0.5, 1, 1.0, 2, 0.0},
    };
    for (const Row& r : rows) EXPECT_NEAR(comb->EvArcLength(r.x1, r.k1, r.x2, r.k2), r.expect, 1e-6) << r.label;

    // Two unit lines: t1 counts on member 1, so half of each line is 1.
    auto two = Comb({Line(0, 0, 1, 0), Line(1, 0, 2, 0)});
    EXPECT_NEAR(two->EvArcLength(0.5, 1, 0.5, 2), 1.0, 1e-12);
    EXPECT_NEAR(two->EvArcLength(0.5, 0.5, 2), 1.0, 1e-12) << "three-argument form starts on member 1";
    EXPECT_NEAR(two->EvTotalArcLength(), 2.0, 1e-12);
}

TEST(GeCombCurveTest, NearestPointAndParamAnswerWithTheMemberIndex)
{
    auto comb = ThreeKinds();
    // The nearest point to (4.2, 2.5) lies on the polyline's edge 1 along x = 4, at distance 0.2.
    // The return value is the member (2), seg is the edge (1), and t is local to the edge: 2.5 / 4
    // = 0.625.
    double p[2] = {4.2, 2.5}, q[2];
    double t = 0.0, dist = 0.0;
    unsigned seg = 0;
    EXPECT_EQ(comb->GetNearestPoint(p, q, t, seg, dist), 2);
    EXPECT_EQ(seg, 1u);
    EXPECT_NEAR(t, 0.625, 1e-9);
    EXPECT_NEAR(dist, 0.2, 1e-9);

    // A length of 6 passes the line (4) and 2 of the polyline's first edge, so the result is
    // member 2 at t = 2 / 4 = 0.5. A length of 1 stays on the line at t = 0.25.
    EXPECT_EQ(comb->EvParam(6.0, t, seg, 0.0), 2) << "6 along: edge 1 of the polyline";
    EXPECT_EQ(seg, 1u);
    EXPECT_NEAR(t, 0.5, 1e-9);
    EXPECT_EQ(comb->EvParam(1.0, t, seg, 0.0), 1);
    EXPECT_NEAR(t, 0.25, 1e-9);
    EXPECT_EQ(CGeCombCurve().EvParam(1.0, t, seg, 0.0), 0) << "empty";

    // Lengths outside the curve: a closed square wraps, an open chain clamps,
    // a huge length ends at once.
    auto square = Comb({Line(0, 0, 1, 0), Line(1, 0, 1, 1), Line(1, 1, 0, 1), Line(0, 1, 0, 0)});
    struct Row {
        const char* label;
        double len;
        int member;
        double t;
    };
    const Row rows[] = {
        {"one and a half turns", 6.5, 3, 0.5},
        {"negative wraps", -0.25, 4, 0.75},
        {"huge negative", -1e300, -1, 0.0},
    };
    for (const Row& r : rows) {
        t = -1.0;
        const int k = square->EvParam(r.len, t, seg, 0.0);
        // For -1e300 the rows only ask for a non-negative member back, not a position.
        if (r.member < 0) {
            EXPECT_GE(k, 0) << r.label;
            continue;
        }
        EXPECT_EQ(k, r.member) << r.label;
        EXPECT_NEAR(t, r.t, 1e-9) << r.label;
    }
}

TEST(GeCombCurveTest, CreateFromListChecksLinking)
{
    // The inner gap is about 0.01 and the closing gap 0.015. Create accepts this chain and marks
    // it closed, while the 0.5 gap below is refused.
    CurveList closed;
    closed.AddTail(Line(0, 0, 1, 0));
    closed.AddTail(Line(1.01, 0, 0, 1));
    closed.AddTail(Line(0, 1, 0, 0.015));
    std::unique_ptr<CGeCombCurve> comb(CGeCombCurve::Create(&closed));
    ASSERT_TRUE(comb);
    EXPECT_EQ(comb->GetSegmentCount(), 3);
    EXPECT_EQ(comb->GetClosedFlag(), 1);
    // RemoveAll only clears the list's pointers. The curves are deleted once, by the composite.
    closed.RemoveAll();  // the composite owns the curves now

    CurveList gap;
    gap.AddTail(Line(0, 0, 1, 0));
    gap.AddTail(Line(1.5, 0, 2, 0));
    // On refusal the list still owns its curves, so they are deleted through the list.
    EXPECT_EQ(CGeCombCurve::Create(&gap), nullptr);
    DeleteOwnedList(gap);

    EXPECT_EQ(CGeCombCurve::Create(static_cast<CurveList*>(nullptr)), nullptr);
    EXPECT_EQ(CGeCombCurve::Create(static_cast<CGeCurve*>(nullptr)), nullptr);
    CGeCombCurve inner;
    // Wrapping a composite in a composite is refused with null.
    EXPECT_EQ(CGeCombCurve::Create(&inner), nullptr) << "a composite is not wrapped";
}

TEST(GeCombCurveTest, AddingKeepsOrderAndTakesOwnership)
{
    CGeLine* a = Line(0, 0, 1, 0);
    CGeLine* b = Line(1, 0, 2, 0);
    CGeLine* x = Line(5, 5, 6, 6);
    auto comb = Comb({x});
    CurveList list;
    list.AddTail(a);
    list.AddTail(b);
    // With a list, AddHead puts each element in at the head in turn, so the list comes out
    // reversed: b, then a, then the existing x. The list is cleared next because the composite now
    // owns both lines.
    comb->AddHead(&list, 1);
    list.RemoveAll();
    ASSERT_EQ(comb->GetSegmentCount(), 3);
    EXPECT_EQ(comb->GetSubCurve(1), b) << "AddHead of a list reverses it";
    EXPECT_EQ(comb->GetSubCurve(2), a);
    EXPECT_EQ(comb->GetSubCurve(3), x);

    // A composite element hands over its members in order; its shell is deleted.
    CGeLine* c = Line(6, 6, 7, 6);
    CGeLine* d = Line(7, 6, 8, 6);
    auto* inner = new CGeCombCurve;
    inner->AddTail(c, 0);
    inner->AddTail(d, 0);
    // A composite argument hands over its members in order, and its shell is deleted. The empty
    // composite and the null curve after it add nothing, so the count stays 5.
    comb->AddTail(inner, 1);
    comb->AddTail(new CGeCombCurve, 1);  // an empty composite is taken over and deleted
    comb->AddTail(static_cast<CGeCurve*>(nullptr), 1);
    ASSERT_EQ(comb->GetSegmentCount(), 5);
    EXPECT_EQ(comb->GetCurveList().GetCount(), 5) << "no null entry is stored";
    EXPECT_EQ(comb->GetSubCurve(4), c);
    EXPECT_EQ(comb->GetSubCurve(5), d);

    auto* head = new CGeCombCurve;
    CGeLine* e = Line(-2, 0, -1, 0);
    CGeLine* f = Line(-1, 0, 0, 0);
    head->AddTail(e, 0);
    head->AddTail(f, 0);
    // Added at the head, a composite keeps its members' order, unlike a list. With the second
    // argument 1 the box grows to cover x from -2 to 8.
    comb->AddHead(head, 1);
    EXPECT_EQ(comb->GetSubCurve(1), e) << "a composite's members keep their order at the head";
    EXPECT_EQ(comb->GetSubCurve(2), f);
    BOX2<double> box;
    comb->GetBox2d(&box);
    EXPECT_DOUBLE_EQ(box.xmin, -2);
    EXPECT_DOUBLE_EQ(box.xmax, 8);
}

// Adding with calcBox gives the box a full measure of every member gives, bit for bit,
// whatever came before: random runs of single curves, composites and lists added at
// either end of a loop, between them the composite's own changes (moves, turns, end
// edits, reversal) and edits of the handed-out list, which the box must follow.
TEST(GeCombCurveTest, AddingWithCalcBoxGivesTheFullMeasureOfEveryMember)
{
    // The seed is fixed and printed in every label, so a failing step can be reproduced exactly.
    const unsigned seed = 9901;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    // pick chooses the action. 0–3 add a single curve at the tail and 4–5 at the head; 6–7 add a
    // three-member composite; 8–9 add a three-curve list; 10 moves, turns, edits the end or
    // reverses the loop; 11 replaces the last member in the handed-out list. The curve kind comes
    // from pick % 4: a polyline, an arc or, twice as often, a line.
    std::uniform_int_distribution<int> pick(0, 11);
    const auto curve = [&]() -> CGeCurve* {
        const double x = coord(rng), y = coord(rng);
        switch (pick(rng) % 4) {
        case 0: return Poly({{x, y}, {x + 1, y + coord(rng) / 10}, {coord(rng), coord(rng)}});
        case 1: {
            auto* arc = Arc(1.0 + std::fabs(coord(rng)) / 10, coord(rng) / 10, 1.0);
            double off[2] = {x, y};
            arc->Translate(off);
            return arc;
        }
        default: return Line(x, y, coord(rng), coord(rng));
        }
    };
    // The reference box recomputes every member's own box and unions them, with no help from the
    // composite's stored box.
    const auto fullMeasure = [](CGeCombCurve& comb) {
        BOX2<double> box;
        box.InitEmpty();
        // std::as_const selects the const GetCurveList, so measuring does not go through the list
        // handed out for editing.
        for (CGeCurve* m : std::as_const(comb).GetCurveList()) {
            m->CalcBox2d();
            BOX2D_Union(box, m->StoredBox2d());
        }
        return box;
    };
    for (int run = 0; run < 20; ++run) {
        CGeLoop loop;
        for (int step = 0; step < 60; ++step) {
            const std::string label = "seed " + std::to_string(seed) + " run " + std::to_string(run) + " step " +
                                      std::to_string(step);
            const int what = pick(rng);
            // About a third of adds (what % 3 == 0) skip the box update. Only adds with calcBox
            // are checked, so a stale box must be corrected by the next measuring add.
            const int calcBox = what % 3 != 0;
            if (what < 4) {
                loop.AddTail(curve(), calcBox);
            } else if (what < 6) {
                loop.AddHead(curve(), calcBox);
            } else if (what < 8) {
                auto* inner = new CGeCombCurve;
                for (int k = 0; k < 3; ++k) inner->AddTail(curve(), 0);
                if (what == 6)
                    loop.AddTail(inner, calcBox);
                else
                    loop.AddHead(inner, calcBox);
            } else if (what < 10) {
                CurveList list;
                for (int k = 0; k < 3; ++k) list.AddTail(curve());
                if (what == 8)
                    loop.AddTail(&list, calcBox);
                else
                    loop.AddHead(&list, calcBox);
                // The loop owns the list's curves now, and the list is only cleared. The branch
                // continues because list adds are not checked here.
                list.RemoveAll();
                continue;
            } else if (what == 10 && !loop.IsEmpty()) {
                // The composite's own changes, each leaving the box measured.
                double by[2] = {coord(rng), coord(rng)}, at[2] = {0.0, 0.0};
                // step % 4 selects the change, so over 60 steps each kind of change is exercised.
                switch (step % 4) {
                case 0: loop.Translate(by); break;
                case 1: loop.Rotate(at, 0.3); break;
                case 2: loop.ModifyEndPoint(by); break;
                default: loop.Reverse(true); break;
                }
                continue;
            } else if (!loop.IsEmpty()) {
                // The list handed out for editing: its last member replaced by one of a
                // different box, the member count unchanged.
                CurveList& members = loop.GetCurveList();
                // The removed member is deleted here because it left the loop's ownership with
                // RemoveTail.
                delete members.RemoveTail();
                members.AddTail(curve());
                continue;
            }
            // On an empty loop, actions 10 and 11 fall through to here. Their calcBox (10 % 3 and
            // 11 % 3 are both nonzero) then checks the box of whatever was added before.
            if (!calcBox) continue;
            const BOX2<double> want = fullMeasure(loop);
            const BOX2<double>& got = loop.StoredBox2d();
            // These are exact comparisons, not NEAR, because the claim is a bit-for-bit match with
            // the full measure.
            ASSERT_EQ(got.xmin, want.xmin) << label;
            ASSERT_EQ(got.ymin, want.ymin) << label;
            ASSERT_EQ(got.xmax, want.xmax) << label;
            ASSERT_EQ(got.ymax, want.ymax) << label;
        }
    }
}

TEST(GeCombCurveTest, NestedCompositesAreFlattened)
{
    // As after loading: composite members put straight into the list.
    auto* c2 = new CGeCombCurve;
    // Filling the lists directly bypasses AddTail's unpacking, so the composite holds a composite
    // that holds another composite.
    c2->GetCurveList().AddTail(Line(1, 0, 2, 0));
    c2->GetCurveList().AddTail(Line(2, 0, 3, 0));
    auto* c1 = new CGeCombCurve;
    c1->GetCurveList().AddTail(Line(0, 0, 1, 0));
    c1->GetCurveList().AddTail(c2);
    CGeCombCurve comb;
    comb.GetCurveList().AddTail(c1);
    comb.GetCurveList().AddTail(Line(3, 0, 4, 0));

    CArray<tagPoint2d, tagPoint2d> pts;
    // After discretising, the nested members are expected to be spread into four plain lines (type
    // 2). Their five points 0..4 show each joint emitted only once.
    comb.DiscreteInArray(0.01, &pts, 3.0, false);
    ASSERT_EQ(comb.GetSegmentCount(), 4);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(comb.GetSubCurve(k)->GetType(), 2) << "member " << k;
    ASSERT_EQ(pts.GetSize(), 5) << "joints counted once";
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(pts[i].x, i);
}

TEST(GeCombCurveTest, DiscreteInArrayClosesOnlyItsOwnRun)
{
    // The closing gap is 0.005, small enough that the run is closed exactly.
    auto square = Comb({Line(0, 0, 1, 0), Line(1, 0, 1, 1), Line(1, 1, 0, 1), Line(0, 1, 0, 0.005)});
    CArray<tagPoint2d, tagPoint2d> pts;
    pts.Add(tagPoint2d{-7, -7});
    pts.Add(tagPoint2d{-8, -8});
    // The two points already in the array precede the square's own five, so the closure must pair
    // index 2 with index 6 and not touch indices 0 and 1.
    square->DiscreteInArray(0.01, &pts, 3.0, false);
    ASSERT_EQ(pts.GetSize(), 7);
    EXPECT_EQ(pts[0].x, -7) << "the caller's points stay";
    EXPECT_EQ(pts[1].x, -8);
    EXPECT_DOUBLE_EQ(pts[2].x, pts[6].x) << "the run's first point is its last";
    EXPECT_DOUBLE_EQ(pts[2].y, pts[6].y);

    // The polyline the composite converts to (type 0x40) must also start and end at exactly the
    // same point.
    std::unique_ptr<CGeCurve> poly(square->ToPLine(0.01, 3.0));
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->GetType(), 0x40);
    double s[2], e[2];
    poly->GetStartPoint(s);
    poly->GetEndPoint(e);
    EXPECT_EQ(Dist(s, e), 0.0);
}

TEST(GeCombCurveTest, ScaleAndTransformReplaceMembers)
{
    struct Row {
        const char* label;
        bool viaMatrix;
    };
    for (const Row& r : {Row{"Scale", false}, Row{"Transform", true}}) {
        // A line from (-1, 0) to (1, 0) and a quarter arc from (1, 0) to (0, 1). Scaling x by 2
        // and y by 1 cannot keep a circle, so the arc is expected to come back as a spline (type
        // 0x20) from (2, 0) to (0, 1). The line is expected to remain the same object.
        auto comb = Comb({Line(-1, 0, 1, 0), Arc(1.0, 0.0, M_PI / 2)});
        CGeCurve* line = comb->GetSubCurve(1);
        double c[2] = {0, 0}, f[2] = {2.0, 1.0};
        CGeCurve* result = nullptr;
        if (r.viaMatrix) {
            // The matrix diag(2, 1, 1) is the same scaling as factors (2, 1) about the origin, so
            // both rows expect the same result.
            double m[3][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            result = comb->Transform(m, 0);
        } else {
            result = comb->Scale(c, f);
        }
        EXPECT_EQ(result, comb.get()) << r.label;
        ASSERT_EQ(comb->GetSegmentCount(), 2) << r.label;
        EXPECT_EQ(comb->GetSubCurve(1), line) << r.label << ": the line stays itself";
        EXPECT_EQ(comb->GetSubCurve(2)->GetType(), 0x20) << r.label << ": the arc became a spline";
        double p[2];
        comb->GetSubCurve(2)->GetEndPoint(p);
        EXPECT_NEAR(p[0], 0.0, 1e-6) << r.label;
        EXPECT_NEAR(p[1], 1.0, 1e-6) << r.label;
        comb->GetSubCurve(2)->GetStartPoint(p);
        EXPECT_NEAR(p[0], 2.0, 1e-6) << r.label;
        BOX2<double> box;
        comb->GetBox2d(&box);
        EXPECT_NEAR(box.xmax, 2.0, 1e-6) << r.label;
        EXPECT_NEAR(box.xmin, -2.0, 1e-6) << r.label;
    }

    // An arc that cannot be scaled (factor 0) drops out: no null member is stored.
    auto comb = Comb({Line(-1, 0, 1, 0), Arc(1.0, 0.0, M_PI / 2)});
    double c[2] = {0, 0}, zero[2] = {0.0, 0.0};
    // A factor of 0 leaves the arc with no replacement. The list is then checked for count
    // agreement and for the absence of null entries.
    comb->Scale(c, zero);
    EXPECT_EQ(comb->GetSegmentCount(), static_cast<int>(comb->GetCurveList().GetCount()));
    for (CGeCurve* m : comb->GetCurveList()) EXPECT_NE(m, nullptr);
}

TEST(GeCombCurveTest, TinyTranslateChangesNothing)
{
    auto comb = Comb({Line(0, 0, 1, 0)});
    // A shift of 0.00005 must leave the start at exactly 0, while the shift of (1, 2) below moves
    // it.
    double v[2] = {0.00005, 0.0};
    comb->Translate(v);
    double p[2];
    comb->GetStartPoint(p);
    EXPECT_EQ(p[0], 0.0);
    double w[2] = {1.0, 2.0};
    comb->Translate(w);
    comb->GetStartPoint(p);
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    EXPECT_DOUBLE_EQ(p[1], 2.0);
}

TEST(GeCombCurveTest, ReverseAndReDirection)
{
    // The middle line runs backwards, so the chain is not linked until ReDirection turns it round.
    // Reverse then swaps the ends and keeps the chain linked.
    auto comb = Comb({Line(0, 0, 1, 0), Line(2, 0, 1, 0), Line(2, 0, 3, 0)});
    EXPECT_EQ(comb->IsLinked(0.01), 0);
    comb->ReDirection();
    EXPECT_EQ(comb->IsLinked(0.01), 1);
    comb->Reverse();
    double s[2], e[2];
    comb->GetStartPoint(s);
    comb->GetEndPoint(e);
    EXPECT_EQ(s[0], 3.0);
    EXPECT_EQ(e[0], 0.0);
    EXPECT_EQ(comb->IsLinked(0.01), 1);
}

TEST(GeCombCurveTest, StitchRepairs)
{
    // Arcs of radius 10: the second one starts 0.05 (or 0.2) past the first's end.
    auto arcPair = [](double gap) {
        CGeArc* first = Arc(10.0, 0.0, 0.5);
        double e[2];
        first->GetEndPoint(e);
        const double c[2] = {0.0, 0.0};
        auto* second = new CGeArc;
        const double a1 = 0.5 + gap / 10.0;
        second->CreateCSEAngle(c, 10.0, a1, a1 + 0.5);
        second->Discrete(0.001);
        return Comb({first, second});
    };
    {
        // 0.05 is below kStitchMoveLimit (0.1), so an end is moved. Member 2 keeps type 4 and the
        // count stays 2.
        auto comb = arcPair(0.05);
        comb->Stitch(0.001);
        EXPECT_EQ(comb->GetSegmentCount(), 2) << "gap 0.05: an end is moved";
        EXPECT_EQ(comb->IsLinked(1e-6), 1);
        EXPECT_EQ(comb->GetSubCurve(2)->GetType(), 4);
    }
    {
        // 0.2 is at or above the limit, so a line (type 2) is inserted between the arcs as member
        // 2.
        auto comb = arcPair(0.2);
        comb->Stitch(0.001);
        ASSERT_EQ(comb->GetSegmentCount(), 3) << "gap 0.2: a bridge line";
        EXPECT_EQ(comb->GetSubCurve(2)->GetType(), 2);
        EXPECT_EQ(comb->IsLinked(1e-9), 1);
    }
    {
        // Closing gap 0.02 lies above the 0.01 limit: not closed.
        auto comb = Comb({Line(0, 0, 1, 0), Line(1, 0, 0, 1), Line(0, 1, 0, 0.02)});
        comb->Stitch(0.001);
        double s[2], e[2];
        comb->GetStartPoint(s);
        comb->GetEndPoint(e);
        EXPECT_NEAR(Dist(s, e), 0.02, 1e-12);
        // 0.005 is closed by moving the first line's start.
        auto near = Comb({Line(0, 0, 1, 0), Line(1, 0, 0, 1), Line(0, 1, 0, 0.005)});
        near->Stitch(0.001);
        near->GetStartPoint(s);
        near->GetEndPoint(e);
        EXPECT_EQ(Dist(s, e), 0.0);
    }
}

TEST(GeCombCurveTest, StitchExCounts)
{
    // Inner gaps 0.005 (repaired, not counted), 0.05 (counted), 0.2 (bridge, counted);
    // the open ends are more than 0.5 apart.
    auto comb = Comb({Line(0, 0, 1, 0), Line(1.005, 0, 2, 0), Line(2.05, 0, 3, 0), Line(3.2, 0, 4, 0)});
    EXPECT_EQ(comb->StitchEx(0.5), 2);
    EXPECT_EQ(comb->GetSegmentCount(), 5);
    EXPECT_EQ(comb->IsLinked(1e-9), 1);

    // Closing gap 0.3 below tol: a closing line is appended and counted.
    auto open = Comb({Line(0, 0, 1, 0), Line(1, 0, 1, 1), Line(1, 1, 0, 0.3)});
    EXPECT_EQ(open->StitchEx(0.5), 1);
    EXPECT_EQ(open->GetSegmentCount(), 4);
    EXPECT_EQ(open->IsClosed(1e-9), 1);
    EXPECT_EQ(CGeCombCurve().StitchEx(1.0), 0);
}

TEST(GeCombCurveTest, CreateLinkedComCurveMovesMembersIntoPieces)
{
    CGeLine* a = Line(0, 0, 1, 0);
    CGeLine* b = Line(2, 0, 3, 0);
    CGeLine* c = Line(3, 0, 4, 0);
    auto* comb = new CGeCombCurve;
    for (CGeLine* l : {a, b, c}) comb->AddTail(l, 0);
    CTypedPtrList<CObList, CGeCombCurve*> pieces;
    // a ends at x = 1 and b starts at x = 2, so the chain splits into {a} and {b, c}. The members
    // themselves move into the pieces, which become their only owner.
    comb->CreateLinkedComCurve(0.01, pieces);
    ASSERT_EQ(pieces.GetCount(), 2);
    EXPECT_EQ(pieces.GetHead()->GetSegmentCount(), 1);
    EXPECT_EQ(pieces.GetHead()->GetSubCurve(1), a);
    EXPECT_EQ(pieces.GetTail()->GetSegmentCount(), 2);
    EXPECT_EQ(pieces.GetTail()->GetSubCurve(1), b);
    EXPECT_EQ(pieces.GetTail()->GetSubCurve(2), c);
    EXPECT_EQ(comb->IsEmpty(), 1) << "each member has one owner";
    // The emptied composite owns nothing, so deleting it leaves the pieces' members alive.
    delete comb;  // deleting the emptied composite leaves the pieces intact
    EXPECT_EQ(pieces.GetTail()->EvTotalArcLength(), 2.0);
    DeleteOwnedList(pieces);

    // Already linked: a copy, the original unchanged.
    auto linked = Comb({Line(0, 0, 1, 0), Line(1, 0, 2, 0)});
    // A chain that is already linked comes back as a single piece that is a deep copy: a new
    // composite with new members.
    linked->CreateLinkedComCurve(0.01, pieces);
    ASSERT_EQ(pieces.GetCount(), 1);
    EXPECT_NE(pieces.GetHead(), linked.get());
    EXPECT_NE(pieces.GetHead()->GetSubCurve(1), linked->GetSubCurve(1));
    EXPECT_EQ(linked->GetSegmentCount(), 2);
    DeleteOwnedList(pieces);
}

TEST(GeCombCurveTest, RefineMergesRuns)
{
    // Both splines end and start at (5, 0), and the arc is moved so that its start sits on (8, 0).
    // This keeps all five members linked.
    const std::vector<tagPoint2d> b1 = {{2, 0}, {3, 1}, {4, 1}, {5, 0}};
    const std::vector<tagPoint2d> b2 = {{5, 0}, {6, -1}, {7, -1}, {8, 0}};
    CGeArc* arc = Arc(1.0, 0.0, M_PI / 2);
    double as[2];
    arc->GetStartPoint(as);
    arc->Translate(std::array<double, 2>{8 - as[0], 0 - as[1]}.data());
    auto comb = Comb({Line(0, 0, 1, 0), Line(1, 0, 2, 0), Bezier(b1), Bezier(b2), arc});
    // Refine is expected to join the two lines into one polyline of 3 vertices and the two
    // one-segment splines into one spline of 7 nodes. The arc is left as the same object.
    comb->Refine();
    ASSERT_EQ(comb->GetSegmentCount(), 3);
    CGeCurve* straight = comb->GetSubCurve(1);
    ASSERT_EQ(straight->GetType(), 0x40);
    EXPECT_EQ(straight->GetSWPointCount(), 3);
    ASSERT_EQ(comb->GetSubCurve(2)->GetType(), 0x20);
    auto* bez = static_cast<CGeBezier*>(comb->GetSubCurve(2));
    ASSERT_EQ(bez->GetNodeCount(), 7u) << "the shared node once";
    EXPECT_EQ(bez->GetNodes()[3].x, 5.0);
    EXPECT_EQ(bez->GetNodes()[6].x, 8.0);
    EXPECT_EQ(comb->GetSubCurve(3), arc) << "the arc stays itself";
    EXPECT_EQ(comb->IsLinked(1e-9), 1);

    // A single line between two arcs stays the same object.
    CGeArc* a1 = Arc(1.0, 0.0, M_PI / 2);  // ends at (0, 1)
    CGeLine* mid = Line(0, 1, -1, 1);
    CGeArc* a2 = Arc(1.0, M_PI / 2, M_PI / 2);
    a2->Translate(std::array<double, 2>{-1, 0}.data());
    auto lone = Comb({a1, mid, a2});
    lone->Refine();
    ASSERT_EQ(lone->GetSegmentCount(), 3);
    EXPECT_EQ(lone->GetSubCurve(2), mid);
}

TEST(GeCombCurveTest, MergeSubCurveAndLean)
{
    const std::vector<tagPoint2d> b1 = {{2, 0}, {3, 1}, {4, 1}, {5, 0}};
    const std::vector<tagPoint2d> b2 = {{5, 0}, {6, -1}, {7, -1}, {8, 0}};
    // The arc runs from (0, -1) to (1, 0) about the origin, so the shift of (8, 1) makes it start
    // at (8, 0), the second spline's end.
    CGeArc* arc = Arc(1.0, -M_PI / 2, M_PI / 2);  // from (0, -1) to (1, 0)
    arc->Translate(std::array<double, 2>{8, 1}.data());
    auto comb = Comb({Line(0, 0, 1, 0), Line(1, 0, 2, 0), Bezier(b1), Bezier(b2), arc});
    const double length = comb->EvTotalArcLength();
    comb->MergeSubCurve();
    ASSERT_EQ(comb->GetSegmentCount(), 3);
    // The mask test passes only when member 1's type has no bits besides 0x2 and 0x40, that is,
    // when it is a line or a polyline.
    EXPECT_EQ(comb->GetSubCurve(1)->GetType() & (0x2 | 0x40), comb->GetSubCurve(1)->GetType());
    EXPECT_EQ(comb->GetSubCurve(2)->GetType(), 0x20);
    EXPECT_EQ(comb->GetSubCurve(2)->GetSegmentCount(), 2);
    EXPECT_EQ(comb->GetSubCurve(3), arc);
    EXPECT_NEAR(comb->EvTotalArcLength(), length, 1e-6) << "merging keeps the shape";

    // Lean: each run of lines and polylines becomes one thinned polyline.
    CGeArc* mid = Arc(1.0, -M_PI / 2, M_PI / 2);
    // The arc runs from (2, 0) to (3, 1), splitting the straight members into a run before it and
    // a lone line after it.
    mid->Translate(std::array<double, 2>{2, 1}.data());  // (2, 0) to (3, 1)
    auto lean = Comb({Line(0, 0, 1, 0), Poly({{1, 0}, {1.5, 0}, {2, 0}}), mid, Line(3, 1, 3, 2)});
    // The angle is kThinAngle170, 170 degrees. The run (0,0)-(1,0)-(1.5,0)-(2,0) is collinear, so
    // it thins to its two ends, and even the lone last line comes back as a polyline.
    lean->Lean(0.01, 2.9670597283898);
    ASSERT_EQ(lean->GetSegmentCount(), 3);
    ASSERT_EQ(lean->GetSubCurve(1)->GetType(), 0x40);
    EXPECT_EQ(lean->GetSubCurve(1)->GetSWPointCount(), 2) << "collinear points thinned";
    EXPECT_EQ(lean->GetSubCurve(2), mid);
    EXPECT_EQ(lean->GetSubCurve(3)->GetType(), 0x40);
    EXPECT_EQ(lean->IsLinked(1e-9), 1);
}

// Lean as the plain composition of its steps: each run of straight members
// merged by geCurveListToPolyLine and thinned by CGePolyline::Lean; a run that
// does not merge stays. Works on copies; the result owns its members.
std::vector<std::unique_ptr<CGeCurve>> ReferenceLean(CGeCombCurve& comb, double tol, double angle)
{
    // Every member is copied first, so the composite under test is left untouched for the real
    // Lean to run on afterwards.
    std::vector<std::unique_ptr<CGeCurve>> out;
    CurveList run;
    auto flush = [&]() {
        // An empty run adds nothing. When the run merges, its copies are deleted because the new
        // polyline replaces them, and the second loop then finds the run empty. When it does not
        // merge, the copies move to the result unchanged.
        if (run.IsEmpty()) return;
        if (CGePolyline* poly = geCurveListToPolyLine(&run, tol, angle)) {
            poly->Lean(tol);
            out.emplace_back(poly);
            while (!run.IsEmpty()) delete run.RemoveHead();
        }
        while (!run.IsEmpty()) out.emplace_back(run.RemoveHead());
    };
    for (int k = 1; k <= comb.GetSegmentCount(); ++k) {
        CGeCurve* m = comb.GetSubCurve(k)->Copy();
        // Only lines (0x2) and polylines (0x40) join a run. Any other member ends the run and is
        // kept as it is.
        if (m->GetType() == 0x2 || m->GetType() == 0x40) {
            run.AddTail(m);
            continue;
        }
        flush();
        out.emplace_back(m);
    }
    flush();
    return out;
}

std::vector<double> Vertices(CGeCurve* c)
{
    // The vertices are flattened into 2 × count doubles so that two polylines can be compared
    // exactly, coordinate by coordinate.
    const auto* pts = c->GetSWPoint();
    return std::vector<double>(&pts[0][0], &pts[0][0] + 2 * static_cast<size_t>(c->GetSWPointCount()));
}

TEST(GeCombCurveTest, LeanEqualsMergingThenThinningEachStraightRun)
{
    // Random chains of lines, zigzag polylines with nearly straight stretches
    // and splines, with gaps that leave some runs unmerged.
    std::mt19937 rng(57);
    // Lines drift in y by up to ±0.2 (jitter × 50). Polylines rise 0.2 every third point and
    // otherwise wobble by at most 0.004, giving zigzags with nearly straight stretches. A 10%
    // chance of a 0.05 gap, well beyond the 0.01 tolerance passed to Lean, leaves some runs
    // unmerged.
    std::uniform_real_distribution<double> jitter(-0.004, 0.004), step(0.2, 1.5), gapPick(0.0, 1.0);
    int merged = 0, kept = 0;
    for (int round = 0; round < 200; ++round) {
        const std::string label = "round " + std::to_string(round);
        std::vector<CGeCurve*> members;
        tagPoint2d at{0.0, 0.0};
        const int count = 1 + static_cast<int>(rng() % 9);
        for (int k = 0; k < count; ++k) {
            if (gapPick(rng) < 0.1) at.x += 0.05;  // a gap beyond the merging tolerance
            const tagPoint2d from = at;
            switch (rng() % 3) {
                case 0:
                    at = {at.x + step(rng), at.y + jitter(rng) * 50};
                    members.push_back(Line(from.x, from.y, at.x, at.y));
                    break;
                case 1: {
                    std::vector<tagPoint2d> pts{from};
                    const int n = 2 + static_cast<int>(rng() % 8);
                    for (int i = 0; i < n; ++i) {
                        at = {at.x + step(rng) * 0.3, at.y + (i % 3 == 0 ? 0.2 : jitter(rng))};
                        pts.push_back(at);
                    }
                    members.push_back(Poly(pts));
                    break;
                }
                default: {
                    const double d = step(rng);
                    // The nodes make a one-segment spline from from to from + (d, 0), so the next
                    // member starts at its end.
                    std::vector<tagPoint2d> nodes{from,
                                                  {from.x + d / 3, from.y + 0.5},
                                                  {from.x + 2 * d / 3, from.y - 0.5},
                                                  {from.x + d, from.y}};
                    at = nodes.back();
                    members.push_back(Bezier(nodes));
                }
            }
        }
        auto comb = Comb(members);
        auto expected = ReferenceLean(*comb, 0.01, 2.9670597283898);
        comb->Lean(0.01, 2.9670597283898);
        // Member counts and types must agree first. Only polylines are then compared vertex by
        // vertex and by closed flag, and lines left as type 2 are counted as unmerged runs.
        ASSERT_EQ(comb->GetSegmentCount(), static_cast<int>(expected.size())) << label;
        for (int k = 1; k <= comb->GetSegmentCount(); ++k) {
            CGeCurve* got = comb->GetSubCurve(k);
            CGeCurve* want = expected[static_cast<size_t>(k - 1)].get();
            ASSERT_EQ(got->GetType(), want->GetType()) << label << " member " << k;
            if (got->GetType() == 0x2) ++kept;
            if (got->GetType() != 0x40) continue;
            ++merged;
            EXPECT_EQ(Vertices(got), Vertices(want)) << label << " member " << k << ": bit for bit";
            EXPECT_EQ(got->GetClosedFlag(), want->GetClosedFlag()) << label << " member " << k;
        }
        BOX2<double> box;
        comb->GetBox2d(&box);
        double p[2];
        comb->GetStartPoint(p);
        // The start point must lie inside the box in x, which holds only if the box was remeasured
        // after Lean replaced members.
        EXPECT_TRUE(box.xmin <= p[0] && p[0] <= box.xmax) << label << ": the box follows the new members";
    }
    // The thresholds make sure the random mix really exercised both the merging path and the path
    // that leaves a run as it was.
    EXPECT_GT(merged, 100) << "runs merged";
    EXPECT_GT(kept, 5) << "runs left as they were";
}

TEST(GeCombCurveTest, HitAnswersWithTheMember)
{
    auto comb = ThreeKinds();
    // (4.05, 3) lies 0.05 from the polyline's edge 1 along x = 4, within the aperture of 0.1, at 3
    // / 4 of the edge. The hit therefore reports that member, segment 1 and parameter 0.75.
    CPickRay ray;
    ray.m_pt[0] = 4.05;
    ray.m_pt[1] = 3.0;
    ray.m_dAperture = 0.1;
    CGeHit hit;
    ASSERT_EQ(comb->Hit(ray, hit), 1);
    EXPECT_EQ(hit.m_pCurve, comb->GetSubCurve(2)) << "the member, not the composite";
    EXPECT_EQ(hit.m_nSegment, 1);
    EXPECT_NEAR(hit.m_dParam, 0.75, 1e-9);
    // With a mask of 0x2 the composite itself is not hit-tested, even though its member 1 is a
    // line. The mask is reset to -1 before the next probe.
    ray.m_nTypeMask = 0x2;
    EXPECT_EQ(comb->Hit(ray, hit), 0) << "the composite's own type must be in the mask";
    ray.m_nTypeMask = -1;
    ray.m_pt[0] = 2.0;
    ray.m_pt[1] = 2.0;
    EXPECT_EQ(comb->Hit(ray, hit), 0) << "inside the box but farther than the aperture";
}

TEST(GeCombCurveTest, DrawingThinsRoundMembersToPixels)
{
    // The looker is installed globally for drawing and reset to null at the end, because it is a
    // local that dies with the test.
    CLooker looker;  // one pixel per world unit
    gSetLooker(&looker);
    CGeArc* big = Arc(100.0, 0.0, M_PI / 2);
    big->Discrete(0.0001);
    const int arcPoints = big->GetSWPointCount();
    auto comb = Comb({Line(200, 100, 100, 0), big});
    RecordingDC dc;
    comb->Draw(&dc, 1);
    EXPECT_EQ(dc.Count(DCRecord::MoveTo), 1u) << "one pen path";
    // About one point per pixel of sagitta: acos(99/100) per step over a quarter turn.
    const int steps = static_cast<int>((M_PI / 2) / std::acos(0.99));
    const auto lines = static_cast<int>(dc.Count(DCRecord::LineTo));
    EXPECT_LT(lines, arcPoints) << "the arc is thinned";
    EXPECT_GE(lines, steps) << "but keeps about one point per step";

    // An arc smaller than a pixel draws its first point only.
    auto tiny = Comb({Arc(0.5, 0.0, M_PI)});
    dc.Clear();
    tiny->Draw(&dc, 1);
    EXPECT_EQ(dc.Count(DCRecord::MoveTo), 1u);
    EXPECT_EQ(dc.Count(DCRecord::LineTo), 0u);
    gSetLooker(nullptr);
}

TEST(GeCombCurveTest, SplitPartKinds)
{
    auto three = Comb({Line(0, 0, 1, 0), Line(1, 0, 2, 0), Line(2, 0, 3, 0)});
    CGeCurve* out[2] = {nullptr, nullptr};
    // Splitting member 2 at 0.5 gives two parts of length 1.5. Each holds two members, so both
    // come back as type 0x80.
    three->Split(0.5, out, 1, 2);
    ASSERT_TRUE(out[0] && out[1]);
    EXPECT_EQ(out[0]->GetType(), 0x80);
    EXPECT_EQ(out[0]->GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(out[0]->EvTotalArcLength(), 1.5);
    EXPECT_EQ(out[1]->GetType(), 0x80);
    EXPECT_EQ(out[1]->GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(out[1]->EvTotalArcLength(), 1.5);
    delete out[0];
    delete out[1];

    auto two = Comb({Line(0, 0, 1, 0), Line(1, 0, 2, 0)});
    out[0] = out[1] = nullptr;
    two->Split(0.5, out, 1, 1);
    ASSERT_TRUE(out[0] && out[1]);
    EXPECT_EQ(out[0]->GetType(), 2) << "a one-member part is the member itself";
    EXPECT_EQ(out[1]->GetType(), 0x80);
    delete out[0];
    delete out[1];

    out[0] = out[1] = nullptr;
    // Member 3 does not exist and -0.5 is a bad parameter, so both calls must leave out null.
    two->Split(0.5, out, 1, 3);
    two->Split(-0.5, out, 1, 1);
    EXPECT_FALSE(out[0] || out[1]) << "bad member index or parameter";

    // SplitEx: both parts always composites; polyline vertex positions.
    auto withPoly = Comb({Line(-1, 0, 0, 0), Poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}})});
    struct Row {
        const char* label;
        double x;
        double firstLength;  // -1: no first part
        double secondLength; // -1: no second part
    };
    // x = 2.5 is the middle of edge 2: 1 + 1.5 before and 1.5 after. At x = 4.0 the whole polyline
    // goes into the first part, and there is no second part.
    const Row rows[] = {
        {"x below 1.000001: whole member after", 0.5, 1.0, 3.0},
        {"x = 2.5: middle of edge 2", 2.5, 2.5, 1.5},
        {"x = K: whole member before", 4.0, 4.0, -1},
    };
    for (const Row& r : rows) {
        CGeCurve* parts[2] = {nullptr, nullptr};
        withPoly->SplitEx(r.x, parts, 2);
        for (int i = 0; i < 2; ++i) {
            const double want = i == 0 ? r.firstLength : r.secondLength;
            if (want < 0) {
                EXPECT_EQ(parts[i], nullptr) << r.label << " part " << i;
                continue;
            }
            ASSERT_TRUE(parts[i]) << r.label << " part " << i;
            EXPECT_EQ(parts[i]->GetType(), 0x80) << r.label << " part " << i;
            EXPECT_NEAR(parts[i]->EvTotalArcLength(), want, 1e-9) << r.label << " part " << i;
            delete parts[i];
        }
    }
    CGeCurve* parts[2] = {nullptr, nullptr};
    // Unlike Split, SplitEx wraps even a one-member first part in a composite.
    three->SplitEx(0.25, parts, 1);
    ASSERT_TRUE(parts[0] && parts[1]);
    EXPECT_EQ(parts[0]->GetType(), 0x80) << "a one-member part stays a composite";
    EXPECT_EQ(parts[0]->GetSegmentCount(), 1);
    delete parts[0];
    delete parts[1];
}

TEST(GeCombCurveTest, SplitBetweenRecords)
{
    // The IntPnt records name a member (seg1), an edge within it (subSeg1) and a local parameter
    // (para1). From member 1 at 0 to member 3 at 1 spans the whole length of 4, and the result
    // must be a new object.
    auto comb = Comb({Line(0, 0, 1, 0), Poly({{1, 0}, {2, 0}, {3, 0}}), Line(3, 0, 4, 0)});
    IntPnt a, b;
    a.seg1 = 1;
    a.subSeg1 = 1;
    a.para1 = 0.0;
    b.seg1 = 3;
    b.subSeg1 = 1;
    b.para1 = 1.0;
    std::unique_ptr<CGeCurve> whole(comb->Split(a, b));
    ASSERT_TRUE(whole);
    EXPECT_NE(whole.get(), comb.get());
    EXPECT_DOUBLE_EQ(whole->EvTotalArcLength(), 4.0);

    // From 0.5 on the first line to the middle of the polyline's second edge.
    a.para1 = 0.5;
    // pt[0] is set to match each record's parameter: 0.5 on the first line, and 2.5 at the middle
    // of the polyline's edge 2. The piece between them is then 0.5 + 1 + 0.5 = 2 long.
    a.pt[0] = 0.5;
    b.seg1 = 2;
    b.subSeg1 = 2;
    b.para1 = 0.5;
    b.pt[0] = 2.5;
    std::unique_ptr<CGeCurve> mid(comb->Split(a, b));
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->EvTotalArcLength(), 2.0, 1e-9);
    double s[2], e[2];
    mid->GetStartPoint(s);
    mid->GetEndPoint(e);
    EXPECT_NEAR(s[0], 0.5, 1e-9);
    EXPECT_NEAR(e[0], 2.5, 1e-9);
    // An empty composite has no members to split, so the result must be null.
    EXPECT_EQ(CGeCombCurve().Split(a, b), nullptr);
}

TEST(GeCombCurveTest, ToBezierAlwaysReturnsANewComposite)
{
    auto comb = Comb({Line(0, 0, 3, 0), Bezier({{3, 0}, {4, 1}, {5, 1}, {6, 0}}), Poly({{6, 0}, {7, 0}, {7, 1}})});
    // ToBezier(k) converts member k. Member 1, the line, becomes a spline while the total length
    // stays the same.
    std::unique_ptr<CGeCombCurve> lineAsBez(comb->ToBezier(1));
    ASSERT_TRUE(lineAsBez);
    ASSERT_EQ(lineAsBez->GetSegmentCount(), 3);
    EXPECT_EQ(lineAsBez->GetSubCurve(1)->GetType(), 0x20);
    EXPECT_NEAR(lineAsBez->EvTotalArcLength(), comb->EvTotalArcLength(), 1e-6);

    std::unique_ptr<CGeCombCurve> same(comb->ToBezier(2));
    ASSERT_TRUE(same);
    EXPECT_NE(same.get(), comb.get()) << "a spline member: still a new object";
    EXPECT_EQ(same->GetSegmentCount(), 3);

    // Member 3, the polyline, is expected to stay as it is. The new composite still has 3 linked
    // members, and k = 4 is out of range, which gives null.
    std::unique_ptr<CGeCombCurve> poly(comb->ToBezier(3));
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->GetSegmentCount(), 3) << "a member that cannot convert is kept";
    EXPECT_EQ(poly->IsLinked(1e-9), 1);
    EXPECT_EQ(comb->ToBezier(4), nullptr);
}

TEST(GeCombCurveTest, ClosedAndLinkedTestsDiffer)
{
    // Gap exactly 0.01 between members: not linked at 0.01 (strict), linked at 0.0100001.
    auto comb = Comb({Line(0, 0, 1, 0), Line(1, 0.01, 1, 1), Line(1, 1, 0, 0)});
    EXPECT_EQ(comb->IsLinked(0.01), 0);
    EXPECT_EQ(comb->IsLinked(0.0101), 1);
    EXPECT_EQ(comb->IsClosed(0.0101), 1);
    EXPECT_EQ(comb->IsClosed(0.005), 0);
    EXPECT_EQ(CGeCombCurve().IsLinked(0.01), 1) << "empty composite is linked";
    EXPECT_EQ(CGeCombCurve().IsClosed(0.01), 0);
}

// ---------------------------------------------------------------------------
// Archive

// Archives are written and read under a settings object of the current document version.
struct SettingsScope {
    // The settings object lives only as long as the scope, so its destructor clears the global
    // before the object dies.
    CQVGlobal settings;
    SettingsScope() { gSetQVGlobal(&settings); }
    ~SettingsScope() { gSetQVGlobal(nullptr); }
};

// The archive is closed in its own block so that everything is written before the file's length is
// read. The bytes are then copied out from the start of the file.
std::vector<BYTE> Store(CObject* ob)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << ob;
        ar.Close();
    }
    const auto size = static_cast<std::size_t>(file.GetLength());
    std::vector<BYTE> bytes(size);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(size));
    return bytes;
}

// The memory file reads the caller's buffer, so bytes must stay alive during the load. The caller
// owns the object returned.
CObject* Load(std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CObject* ob = nullptr;
    ar >> ob;
    return ob;
}

TEST(GeCombCurveTest, ArchiveRoundTrip)
{
    SettingsScope scope;
    auto comb = Comb({Line(0, 0, 1, 0), Poly({{1, 0}, {2, 1}, {3, 0}})});
    // After the round trip, member types and length must match, and GetBox2d must give the box
    // again from the loaded members.
    std::vector<BYTE> bytes = Store(comb.get());
    std::unique_ptr<CObject> back(Load(bytes));
    auto* loaded = dynamic_cast<CGeCombCurve*>(back.get());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetSegmentCount(), 2);
    EXPECT_EQ(loaded->GetSubCurve(1)->GetType(), 2);
    EXPECT_EQ(loaded->GetSubCurve(2)->GetType(), 0x40);
    EXPECT_NEAR(loaded->EvTotalArcLength(), comb->EvTotalArcLength(), 1e-12);
    BOX2<double> box;
    loaded->GetBox2d(&box);
    EXPECT_EQ(box.xmax, 3.0) << "the box is rebuilt on request";
}

TEST(GeCombCurveTest, ArchiveRefusesSharedMembers)
{
    // Storing the same member twice writes a back-reference the second time,
    // as a hostile archive would; a composite in its own list likewise.
    struct Row {
        const char* label;
        bool self;
    };
    SettingsScope scope;
    for (const Row& r : {Row{"member twice", false}, Row{"composite inside itself", true}}) {
        // The list gets either the same line twice or the composite itself. It is cleared after
        // storing so that neither the line nor the composite is deleted through it, and the line
        // is then deleted once by hand.
        CGeCombCurve comb;
        CGeLine* line = Line(0, 0, 1, 0);
        comb.GetCurveList().AddTail(line);
        comb.GetCurveList().AddTail(r.self ? static_cast<CGeCurve*>(&comb) : line);
        std::vector<BYTE> bytes = Store(&comb);
        comb.GetCurveList().RemoveAll();
        delete line;
        bool refused = false;
        try {
            // Loading either archive must throw CArchiveException rather than return an object in
            // which one curve has two owners.
            std::unique_ptr<CObject> back(Load(bytes));
        } catch (CArchiveException&) {
            refused = true;
        }
        EXPECT_TRUE(refused) << r.label;  // the sanitizer build checks for leaks and double deletes
    }
}

}  // namespace
