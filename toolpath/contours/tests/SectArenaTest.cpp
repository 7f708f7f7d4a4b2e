/*
 * Checks that sections made while a smart::SectArena is in scope are counted by LiveInActive(),
 * and that sections made before any arena are not. Each test creates its arenas on the stack, so
 * the innermost arena in scope is the one that serves new sections. The tests also check that a
 * freed block goes to the next section of the same kind, that an inner arena serves before an
 * outer one, and that sections stay readable after their arena ends.
 */
#include "toolpath/contours/SectArena.h"
#include "toolpath/contours/SmartSect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Runs from (x, 0) to (x + 1, 1), so GetPoint(0) gives x and GetPoint(1) gives (x + 1, 1); the
// checks below rely on this.
std::unique_ptr<CSmartLine> Line(double x)
{
    const double a[2] = {x, 0}, b[2] = {x + 1, 1};
    return std::make_unique<CSmartLine>(a, b);
}

// Centred at the origin and starting at angle 0, so GetPoint(0) lies at (r, 0).
std::unique_ptr<CSmartArc> Arc(double r)
{
    const double c[2] = {0, 0};
    return std::make_unique<CSmartArc>(c, r, 0.0, 1.0);
}

TEST(SectArena, CountsTheSectionsOfTheActiveArenaOnly)
{
    EXPECT_EQ(smart::SectArena::LiveInActive(), 0u) << "no arena";
    auto heap = Line(0);  // made before any arena: from the heap
    {
        smart::SectArena arena;
        EXPECT_EQ(smart::SectArena::LiveInActive(), 0u) << "fresh arena";
        std::vector<std::unique_ptr<CSmartSect>> made;
        for (int i = 0; i < 100; ++i) {
            made.push_back(Line(i));
            made.push_back(Arc(i + 1));
        }
        EXPECT_EQ(smart::SectArena::LiveInActive(), 200u);
        heap.reset();  // a heap section deleted while an arena is active
        // A section that did not come from the arena leaves its count unchanged.
        EXPECT_EQ(smart::SectArena::LiveInActive(), 200u) << "heap section deleted";
        // Lines and arcs alternate, so the first 50 hold 25 of each: even i is Line(i / 2) and odd
        // i is Arc(i / 2 + 1). For example, i = 3 is Arc(2), whose start has x = 2.
        made.resize(50);
        EXPECT_EQ(smart::SectArena::LiveInActive(), 50u);
        // Every section keeps what was written into it.
        for (std::size_t i = 0; i < made.size(); ++i) {
            double p[2];
            made[i]->GetPoint(0, p);
            if (i % 2 == 0)
                EXPECT_EQ(p[0], double(i / 2)) << "line " << i;
            else
                EXPECT_NEAR(p[0], double(i / 2 + 1), 1e-12) << "arc " << i;
        }
        made.clear();
        EXPECT_EQ(smart::SectArena::LiveInActive(), 0u);
    }
    EXPECT_EQ(smart::SectArena::LiveInActive(), 0u) << "arena ended";
}

TEST(SectArena, ReusesFreedBlocksOfTheSameSize)
{
    smart::SectArena arena;
    auto a = Line(0);
    CSmartSect* first = a.get();
    a.reset();
    auto b = Line(1);
    EXPECT_EQ(b.get(), first) << "a line's block serves the next line";
    auto c = Arc(1);
    auto d = Line(2);
    // The pointers are compared as CSmartSect*; neither the arc nor the next line may land in the
    // reused block.
    EXPECT_NE(static_cast<CSmartSect*>(c.get()), first);
    EXPECT_NE(d.get(), first);
}

TEST(SectArena, NestedArenasServeInnerFirst)
{
    smart::SectArena outer;
    auto o = Line(0);
    {
        smart::SectArena inner;
        auto i = Line(1);
        EXPECT_EQ(smart::SectArena::LiveInActive(), 1u) << "inner";
        // A section of the outer arena deleted while the inner one serves.
        o.reset();
        // The outer arena's delete does not change the inner arena's count.
        EXPECT_EQ(smart::SectArena::LiveInActive(), 1u) << "inner after outer's delete";
    }
    // o was deleted, so the outer arena, active again, counts nothing.
    EXPECT_EQ(smart::SectArena::LiveInActive(), 0u) << "outer";
    auto p = Line(2);
    EXPECT_EQ(smart::SectArena::LiveInActive(), 1u) << "outer serves again";
}

TEST(SectArena, SectionsOutliveTheirArena)
{
    std::vector<std::unique_ptr<CSmartSect>> kept;
    {
        smart::SectArena arena;
        for (int i = 0; i < 10000; ++i)
            kept.push_back(Line(i));
    }
    // The blocks stay until the last section goes (a sanitizer run would report a read
    // of freed memory here).
    for (std::size_t i = 0; i < kept.size(); i += 997) {
        double p[2];
        kept[i]->GetPoint(1, p);
        EXPECT_EQ(p[0], double(i) + 1) << i;
        EXPECT_EQ(p[1], 1.0) << i;
    }
    kept.clear();
}

}  // namespace
