// SPDX-License-Identifier: GPL-3.0-or-later
// Hands queued bytes to a JACK output client on a thread of its own, so that RtMidi's
// unbounded wait for room in its buffer never holds up the user-interface thread. One
// producer (the user-interface thread) and one consumer (this thread).
#pragma once

#include "MidiOutputEncoder.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class RtMidiOut;

enum : int {
    MIDI_OUTPUT_QUEUE_SIZE = 1024, // messages on their way to a JACK output
};

class CMidiOutputThread
{
public:
    explicit CMidiOutputThread(RtMidiOut *midiOut);
    CMidiOutputThread(const CMidiOutputThread &) = delete;
    CMidiOutputThread &operator=(const CMidiOutputThread &) = delete;

    // False when the queue is full: the server has stopped taking messages.
    bool push(const unsigned char *bytes, int count);
    // Waits until every queued message has been handed to RtMidi, so that the client may
    // be used again on this thread. False when that takes longer than timeoutMs.
    bool waitUntilIdle(int timeoutMs);
    // Ends the thread. False when it is stuck inside RtMidi: it is then left running,
    // detached, and neither this object nor the client may ever be deleted.
    bool finish(int timeoutMs);

private:
    struct Slot
    {
        int length;
        unsigned char bytes[SYSEX_BUFFER_SIZE];
    };

    void run();

    RtMidiOut *m_midiOut;
    Slot m_slots[MIDI_OUTPUT_QUEUE_SIZE];
    std::atomic<unsigned> m_head{0}; // written by the user-interface thread
    std::atomic<unsigned> m_tail{0}; // written by this thread, after the message is sent
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // guarded by m_mutex
    std::atomic<bool> m_finished{false};
    std::thread m_thread; // last: starts once everything above is built
};
