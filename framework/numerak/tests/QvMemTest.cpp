#include "framework/numerak/QvMem.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(QvMemTest, HookFailsTheChosenAllocationOnce)
{
    QV_MemResetCount();
    const long live = QV_MemLiveCount();
    QV_MemFailAfter(2);
    void* a = QV_MemAlloc(8);
    void* b = QV_MemAlloc(8);
    void* c = QV_MemAlloc(8);
    void* d = QV_MemAlloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr) << "third allocation fails";
    EXPECT_NE(d, nullptr) << "the hook fires once";
    EXPECT_EQ(QV_MemAllocCount(), 3);
    EXPECT_EQ(QV_MemLiveCount(), live + 3);
    for (void* p : {a, b, c, d})
        QV_MemFree(p);
    EXPECT_EQ(QV_MemLiveCount(), live);
    EXPECT_EQ(QV_MemAlloc(0), nullptr) << "zero bytes";
}

} // namespace

// Scratch blocks count like allocations while taken, the hook reaches them,
// and a large block given back is handed out again for a request it holds;
// its storage stays usable throughout.
TEST(QvMemTest, ScratchBlocksAreCountedAndReused)
{
    QV_MemResetCount();
    const long live = QV_MemLiveCount();
    QV_MemFailAfter(0);
    EXPECT_EQ(QV_ScratchAlloc(1 << 20), nullptr) << "the hook fires on a scratch block";
    EXPECT_EQ(QV_ScratchAlloc(0), nullptr) << "zero bytes";
    struct Case {
        std::size_t first, second;
    };
    const Case cases[] = {
        {1 << 20, 1 << 19}, // a smaller request takes the kept block
        {1 << 20, 1 << 20}, // and one of the same size
    };
    for (const Case& c : cases) {
        auto* a = static_cast<unsigned char*>(QV_ScratchAlloc(c.first));
        ASSERT_NE(a, nullptr);
        a[0] = 1;
        a[c.first - 1] = 2;
        EXPECT_EQ(QV_MemLiveCount(), live + 1);
        QV_ScratchFree(a);
        EXPECT_EQ(QV_MemLiveCount(), live);
        auto* b = static_cast<unsigned char*>(QV_ScratchAlloc(c.second));
        ASSERT_NE(b, nullptr);
        b[c.second - 1] = 3;
        EXPECT_EQ(a, b) << c.first << " then " << c.second;
        QV_ScratchFree(b);
    }
    EXPECT_EQ(QV_MemAllocCount(), 4);
    EXPECT_EQ(QV_MemLiveCount(), live);
    QV_ScratchFree(nullptr);
}
