// SPDX-License-Identifier: GPL-3.0-or-later
#include "Queue.h"

#include <gtest/gtest.h>

// Runs a queue of fixed capacity through filling, wrapping, clearing and emptying, and checks
// arrival order, length and free space. The death tests expect misuse to end the process with the
// text of the failed assertion. The last test stores Counted elements, whose shared static count
// shows how many are alive after each step.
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
    // index() counts from the oldest element, not from a slot: with 2, 3, 4 queued, index 2 is the
    // 4 in the first slot.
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
    queue.push(9);
    EXPECT_EQ(queue.pop(), 9);
}

TEST(QueueDeathTest, ViolatedPreconditionsEndTheProcess)
{
    CQueue<int> queue(1);
    // The statement runs in a child process, so this queue stays empty for the next check.
    EXPECT_DEATH(queue.pop(), "Assertion failed: length\\(\\) > 0, src/Queue.h");
    EXPECT_DEATH(queue.index(0), "Assertion failed: i >= 0 && i < length\\(\\), src/Queue.h");
    queue.push(1);
    EXPECT_DEATH(queue.push(2), "Assertion failed: space\\(\\) > 0, src/Queue.h");
}

namespace {

// Counts the elements alive, to show which ones the queue constructs and destroys.
struct Counted
{
    static int alive;
    int value = 0;
    explicit Counted(int v = 0) : value(v) { ++alive; }
    // Copies must count too, since each one's destructor subtracts one.
    Counted(const Counted &other) : value(other.value) { ++alive; }
    Counted &operator=(const Counted &) = default;
    ~Counted() { --alive; }
};
int Counted::alive = 0;

} // namespace

TEST(Queue, ConstructsOnlyTheElementsQueued)
{
    struct Step
    {
        const char *what;
        int pushes, pops;
        bool clearAfter;
        int length, alive; // within the queue
    };
    // Each step continues from the last: 3 in, 2 out and 4 in leave 5, the full capacity.
    const Step steps[] = {
        {"nothing queued yet", 0, 0, false, 0, 0},
        {"three in", 3, 0, false, 3, 3},
        {"two out", 0, 2, false, 1, 1},
        {"wrapped past the end", 4, 0, false, 5, 5},
        {"cleared", 0, 0, true, 0, 0},
        {"filled after clearing", 5, 0, false, 5, 5},
        {"emptied", 0, 5, false, 0, 0},
    };
    Counted::alive = 0;
    {
        CQueue<Counted> queue(5);
        int next = 0;
        int expected = 0;
        for (const Step &step : steps) {
            for (int i = 0; i < step.pushes; ++i)
                queue.push(Counted(next++));
            for (int i = 0; i < step.pops; ++i)
                EXPECT_EQ(queue.pop().value, expected++) << step.what;
            if (step.clearAfter) {
                queue.clear();
                // Clearing drops the values 2 to 6, so the next one out is 7.
                expected = next;
            }
            EXPECT_EQ(queue.length(), step.length) << step.what;
            EXPECT_EQ(Counted::alive, step.alive) << step.what;
            if (queue.length() > 0) {
                EXPECT_EQ(queue.index(0).value, expected) << step.what;
            }
        }
        // One element stays queued so that the destructor has something to destroy.
        queue.push(Counted(next));
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0) << "the queue's destructor ends the queued elements";
}
