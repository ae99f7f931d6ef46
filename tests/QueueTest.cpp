// SPDX-License-Identifier: GPL-3.0-or-later
#include "Queue.h"

#include <gtest/gtest.h>

// Exercises a fixed-capacity first-in, first-out queue through filling, wrapping, clearing and
// misuse. Space and length always add up to the capacity here, and index(0) is the oldest entry.
TEST(Queue, FillsWrapsAndKeepsArrivalOrder)
{
    CQueue<int> queue(3);
    EXPECT_EQ(queue.length(), 0);
    EXPECT_EQ(queue.space(), 3);
    for (int i = 1; i <= 3; ++i)
        queue.push(i);
    EXPECT_EQ(queue.space(), 0);
    EXPECT_EQ(queue.index(0), 1);
    EXPECT_EQ(queue.index(2), 3);

    EXPECT_EQ(queue.pop(), 1);
    queue.push(4); // the write index wraps to the first slot
    EXPECT_EQ(queue.length(), 3);
    EXPECT_EQ(queue.index(2), 4);
    EXPECT_EQ(queue.pop(), 2);
    EXPECT_EQ(queue.pop(), 3);
    EXPECT_EQ(queue.pop(), 4);
    EXPECT_EQ(queue.length(), 0);
}

TEST(Queue, ClearEmptiesAFullQueue)
{
    CQueue<int> queue(2);
    queue.push(7);
    queue.push(8);
    queue.clear();
    EXPECT_EQ(queue.length(), 0);
    EXPECT_EQ(queue.space(), 2);
    // A push after clearing must be the next value popped, not the old 7 or 8.
    queue.push(9);
    EXPECT_EQ(queue.pop(), 9);
}

TEST(QueueDeathTest, ViolatedPreconditionsEndTheProcess)
{
    CQueue<int> queue(1);
    // Each death statement runs in a child process, so this queue stays empty until the real push
    // below fills its single slot.
    EXPECT_DEATH(queue.pop(), "Assertion failed: length\\(\\) > 0, src/Queue.h");
    EXPECT_DEATH(queue.index(0), "Assertion failed: i >= 0 && i < length\\(\\), src/Queue.h");
    queue.push(1);
    EXPECT_DEATH(queue.push(2), "Assertion failed: space\\(\\) > 0, src/Queue.h");
}
