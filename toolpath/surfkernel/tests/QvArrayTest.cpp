// The seed search's scratch array: records kept in order through growth, and storage
// kept when it already has the room asked for.
#include "toolpath/surfkernel/QvArray.h"

#include <gtest/gtest.h>

namespace {

TEST(QvArray, RecordsStayInOrderThroughGrowth)
{
    ssi::QvArray<int> a;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(a.Push(i));
    const int more[3] = {-1, -2, -3};
    ASSERT_TRUE(a.Append(more, 3));
    ASSERT_EQ(a.n, 1003);
    ASSERT_GE(a.room, a.n);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(a.at[i], i);
    EXPECT_EQ(a.Pop(), -3);
    EXPECT_EQ(a.n, 1002);
}

// Asking again for room it has neither moves nor enlarges the storage: a caller that
// makes sure of its room before every write stays at the size it needs.
TEST(QvArray, GrowWithRoomKeepsTheStorage)
{
    ssi::QvArray<double> a;
    ASSERT_TRUE(a.Grow(300));
    const double* at = a.at;
    const long room = a.room;
    EXPECT_GE(room, 300);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(a.Grow(300));
    EXPECT_EQ(a.at, at);
    EXPECT_EQ(a.room, room);
    ASSERT_TRUE(a.Grow(room + 1));
    EXPECT_GT(a.room, room);
}

}  // namespace
