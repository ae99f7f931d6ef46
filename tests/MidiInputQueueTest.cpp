// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiInputQueue.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <thread>
#include <vector>

namespace {

// A three-byte message whose bytes name its number, so order and content can be checked.
void numbered(int n, unsigned char *bytes)
{
    // The number is spread over 4 + 7 + 7 bits, so that the data bytes stay below 0x80 as MIDI
    // demands. For example 300 becomes 9C 12 00.
    bytes[0] = static_cast<unsigned char>(0x90 | (n & 0x0F));
    bytes[1] = static_cast<unsigned char>((n >> 4) & 0x7F);
    bytes[2] = static_cast<unsigned char>((n >> 11) & 0x7F);
}

int numberOf(const unsigned char *bytes)
{
    // Undoes numbered(): 9C 12 00 gives 12 | 18 << 4 = 300.
    return (bytes[0] & 0x0F) | bytes[1] << 4 | bytes[2] << 11;
}

bool readable(int descriptor)
{
    // A timeout of 0 makes poll() report the present state without blocking the test.
    pollfd watch{descriptor, POLLIN, 0};
    return poll(&watch, 1, 0) == 1 && (watch.revents & POLLIN);
}

} // namespace

TEST(MidiInputQueue, FillsToCapacityThenDropsTheNewestAndSaysSoOnce)
{
    CMidiInputQueue queue;
    unsigned char bytes[MIDI_INPUT_MESSAGE_BYTES];
    // All MIDI_INPUT_QUEUE_SIZE slots must be usable, with none given up to tell full from empty.
    for (int i = 0; i < MIDI_INPUT_QUEUE_SIZE; ++i) {
        numbered(i, bytes);
        ASSERT_TRUE(queue.push(bytes, 3)) << i;
    }
    EXPECT_FALSE(queue.takeDropped());
    numbered(MIDI_INPUT_QUEUE_SIZE, bytes);
    EXPECT_FALSE(queue.push(bytes, 3));
    EXPECT_FALSE(queue.push(bytes, 3));
    // Two pushes failed, yet there is one report: takeDropped() clears the mark as it reads it.
    EXPECT_TRUE(queue.takeDropped());
    EXPECT_FALSE(queue.takeDropped());

    // What was queued before it filled is all there, in order; the dropped ones are not.
    for (int i = 0; i < MIDI_INPUT_QUEUE_SIZE; ++i) {
        ASSERT_EQ(queue.pop(bytes), 3);
        ASSERT_EQ(numberOf(bytes), i);
    }
    EXPECT_EQ(queue.pop(bytes), 0);
    // One slot free takes one message again.
    numbered(7, bytes);
    EXPECT_TRUE(queue.push(bytes, 3));
    EXPECT_FALSE(queue.takeDropped());
}

TEST(MidiInputQueue, WrapsAroundTheRingManyTimesInOrder)
{
    CMidiInputQueue queue;
    unsigned char bytes[MIDI_INPUT_MESSAGE_BYTES];
    int pushed = 0;
    int popped = 0;
    // Uneven batches move the ends over the ring's edge at every place.
    for (int round = 0; round < 40; ++round) {
        // Between 1 and one less than the capacity, so no push of a batch meets a full queue.
        const int batch = 1 + (round * 397) % (MIDI_INPUT_QUEUE_SIZE - 1);
        for (int i = 0; i < batch; ++i) {
            numbered(pushed++, bytes);
            ASSERT_TRUE(queue.push(bytes, 3));
        }
        for (int i = 0; i < batch; ++i) {
            ASSERT_EQ(queue.pop(bytes), 3);
            ASSERT_EQ(numberOf(bytes), popped++);
        }
        ASSERT_EQ(queue.pop(bytes), 0);
    }
    // Guards the test itself: with fewer messages the ring would hardly have wrapped.
    EXPECT_GT(pushed, 10 * MIDI_INPUT_QUEUE_SIZE);
}

TEST(MidiInputQueue, KeepsLengthsAndCutsLongMessages)
{
    struct Case
    {
        std::vector<unsigned char> in;
        int kept;
    };
    const Case cases[] = {
        {{0xC0, 5}, 2},
        {{0x90, 60, 100}, 3},
        {{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7}, MIDI_INPUT_MESSAGE_BYTES},
        {{}, 0},
    };
    CMidiInputQueue queue;
    // All cases are queued before any is read, so a wrong length would also upset the messages
    // behind it.
    for (const Case &c : cases)
        ASSERT_TRUE(queue.push(c.in.data(), c.in.size()));
    for (const Case &c : cases) {
        unsigned char out[MIDI_INPUT_MESSAGE_BYTES] = {};
        // An empty message reads as an empty queue would; the next one follows it.
        const int length = queue.pop(out);
        ASSERT_EQ(length, c.kept);
        for (int i = 0; i < length; ++i)
            EXPECT_EQ(out[i], c.in[static_cast<size_t>(i)]);
    }
}

TEST(MidiInputQueue, WakesTheConsumerUntilAcknowledged)
{
    CMidiInputQueue queue;
    const int wake = queue.wakeDescriptor();
    ASSERT_GE(wake, 0);
    EXPECT_FALSE(readable(wake));
    const unsigned char note[] = {0x90, 60, 100};
    queue.push(note, 3);
    queue.push(note, 3);
    EXPECT_TRUE(readable(wake));
    // One acknowledgement covers both pushes, so the consumer has to pop until the queue is empty.
    queue.acknowledgeWake();
    EXPECT_FALSE(readable(wake));
    // The messages wait for the consumer whatever happened to the wake-up.
    unsigned char bytes[MIDI_INPUT_MESSAGE_BYTES];
    EXPECT_EQ(queue.pop(bytes), 3);
    EXPECT_EQ(queue.pop(bytes), 3);
    queue.acknowledgeWake(); // nothing pending: returns at once
    EXPECT_FALSE(readable(wake));
}

TEST(MidiInputQueue, AProducerThreadLosesNothingToAConsumerThatKeepsUp)
{
    CMidiInputQueue queue;
    const int total = 20 * MIDI_INPUT_QUEUE_SIZE;
    // total is a compile-time constant, so the lambda can use it without capturing it.
    std::thread producer([&queue] {
        unsigned char bytes[MIDI_INPUT_MESSAGE_BYTES];
        for (int i = 0; i < total; ++i) {
            numbered(i, bytes);
            // A push into a full queue is tried again with the same bytes, so the number is
            // delayed and not lost.
            while (!queue.push(bytes, 3))
                std::this_thread::yield();
        }
    });
    unsigned char bytes[MIDI_INPUT_MESSAGE_BYTES];
    int expected = 0;
    bool inOrder = true;
    while (expected < total) {
        if (queue.pop(bytes) == 0) {
            std::this_thread::yield();
            continue;
        }
        // Collected in a flag, because an ASSERT would leave the test with the thread still
        // joinable, and destroying it then ends the program.
        inOrder = inOrder && numberOf(bytes) == expected;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    // After the join nothing more can arrive, so an extra or doubled message would show here.
    EXPECT_EQ(queue.pop(bytes), 0);
}
