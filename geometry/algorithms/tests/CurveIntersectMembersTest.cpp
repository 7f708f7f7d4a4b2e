// Member intersection of two composites and of two loops against the plain
// search over every pair of members: the same records in the same order, on
// random members of every class and on glyph outlines.
#include "geometry/algorithms/CurveIntersect.h"

#include "geometry/algorithms/tests/CurveIntersectFixtures.h"
#include "geometry/shapes2d/CurveList.h"
#include "geometry/shapes2d/GeLoop.h"
#include "testing/GlyphLoops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace QVN_GeCC_Inter;
using namespace ccfix;

namespace {

std::vector<CGeCurve*> Members(CGeCombCurve* comb)
{
    std::vector<CGeCurve*> out;
    for (CGeCurve* m : comb->GetCurveList())
        if (m) out.push_back(m);
    return out;
}

// ComCurveComCurve as a walk over every pair of members, the first composite's
// members outermost; member numbers name the members, their segments move to
// the sub-segments.
void PlainComCurveComCurve(CGeCombCurve* c1, CGeCombCurve* c2, Records* out)
{
    const std::vector<CGeCurve*> first = Members(c1), second = Members(c2);
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = 0; j < second.size(); ++j) {
            Records found;
            CurveCurve(first[i], second[j], &found, 0);
            for (INT_PTR r = 0; r < found.GetSize(); ++r) {
                IntPnt rec = found[r];
                rec.subSeg1 = rec.seg1;
                rec.subSeg2 = rec.seg2;
                rec.seg1 = int(i) + 1;
                rec.seg2 = int(j) + 1;
                out->Add(rec);
            }
        }
}

// LoopLoop as a walk over every pair of members: the members' own records.
void PlainLoopLoop(CGeLoop* l1, CGeLoop* l2, Records* out)
{
    for (CGeCurve* m1 : Members(l1))
        for (CGeCurve* m2 : Members(l2)) CurveCurve(m1, m2, out, 0);
}

// Records equal field by field, bit for bit, in the same order.
void ExpectSameRecords(const Records& got, const Records& want, const std::string& label)
{
    ASSERT_EQ(got.GetSize(), want.GetSize()) << label;
    for (INT_PTR i = 0; i < want.GetSize(); ++i) {
        const IntPnt &g = got[i], &w = want[i];
        const bool same = g.seg1 == w.seg1 && g.seg2 == w.seg2 && g.subSeg1 == w.subSeg1 && g.subSeg2 == w.subSeg2 &&
                          std::memcmp(g.pt, w.pt, sizeof g.pt) == 0 &&
                          std::memcmp(&g.para1, &w.para1, sizeof g.para1) == 0 &&
                          std::memcmp(&g.para2, &w.para2, sizeof g.para2) == 0;
        ASSERT_TRUE(same) << label << " record " << i;
    }
}

// Random members of every class (composites among them), each scaled down and
// scattered over a square of the given side, so that most member boxes miss.
template <class Comb>
std::unique_ptr<Comb> Scatter(int members, double side, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto comb = std::make_unique<Comb>();
    for (int i = 0; i < members; ++i) {
        const Kind kind = Kind(rng() % kKinds);
        const Frame f{0.1 + 0.3 * u(rng), 6.3 * u(rng), side * u(rng), side * u(rng)};
        comb->AddTail(Build(RandomSpec(kind, rng), f).release(), 0);
    }
    comb->CalcBox2d();
    return comb;
}

TEST(CurveIntersectMembers, RandomMembersAsThePlainSearch)
{
    struct Row {
        const char* label;
        int members1, members2;
        double side;
    };
    const Row rows[] = {
        {"one member each", 1, 1, 2.0},
        {"one against many", 1, 300, 10.0},
        {"dense", 40, 40, 3.0},
        {"sparse", 400, 300, 40.0},
    };
    std::mt19937 rng(11);
    long records = 0;
    for (const Row& row : rows) {
        auto c1 = Scatter<CGeCombCurve>(row.members1, row.side, rng);
        auto c2 = Scatter<CGeCombCurve>(row.members2, row.side, rng);
        Records want;
        PlainComCurveComCurve(c1.get(), c2.get(), &want);
        records += long(want.GetSize());
        for (int parallel = 0; parallel <= 1; ++parallel) {
            Records got;
            ComCurveComCurve(c1.get(), c2.get(), &got, parallel);
            ExpectSameRecords(got, want, std::string(row.label) + (parallel ? " parallel" : " sequential"));
        }
        auto l1 = Scatter<CGeLoop>(row.members1, row.side, rng);
        auto l2 = Scatter<CGeLoop>(row.members2, row.side, rng);
        Records wantLoops, gotLoops;
        PlainLoopLoop(l1.get(), l2.get(), &wantLoops);
        LoopLoop(l1.get(), l2.get(), &gotLoops);
        ExpectSameRecords(gotLoops, wantLoops, std::string(row.label) + " loops");
        records += long(wantLoops.GetSize());
    }
    EXPECT_GT(records, 500) << "the cases must cross";
}

// The loops of two lines of text, the second shifted a fraction of a stroke,
// each loop of one line against every loop of the other.
TEST(CurveIntersectMembers, GlyphOutlinesAsThePlainSearch)
{
    glyphs::GlyphReader font;
    ASSERT_TRUE(font.Ok()) << glyphs::kDejaVuSans;
    CTypedPtrList<CObList, CGeLoop*> a, b;
    glyphs::GlyphLineLoops(font, "Korvel 8&@%", 20.0, 0.0, a);
    glyphs::GlyphLineLoops(font, "Korvel 8&@%", 20.0, 0.37, b);
    long records = 0;
    int pair = 0;
    for (CGeLoop* la : a)
        for (CGeLoop* lb : b) {
            const std::string label = "loop pair " + std::to_string(pair++);
            Records want, got;
            PlainLoopLoop(la, lb, &want);
            LoopLoop(la, lb, &got);
            ExpectSameRecords(got, want, label);
            Records wantComb, gotComb;
            PlainComCurveComCurve(la, lb, &wantComb);
            ComCurveComCurve(la, lb, &gotComb, 0);
            ExpectSameRecords(gotComb, wantComb, label + " as composites");
            records += long(want.GetSize());
        }
    EXPECT_GT(records, 50) << "the outlines must cross";
    geDelGeLoopList(&a, false);
    geDelGeLoopList(&b, false);
}

}  // namespace
