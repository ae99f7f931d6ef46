// SPDX-License-Identifier: GPL-3.0-or-later
// Hands queued bytes to a JACK output client on a thread of its own, so that RtMidi's
// unbounded wait for room in its buffer never holds up the user-interface thread.
//
// Two queues, each with one producer, this thread the consumer of both:
// - push: the user-interface thread's messages (the song, programs, volumes).
// - pushEcho: the echoes of the pianist's keys, from the MIDI input's callback, which
//   must never wait: no lock, no allocation, only a write to an eventfd. Echoes are sent
//   before anything else that waits, so a burst of song messages cannot delay them.
// Both wake the thread through the same eventfd; without one the thread looks every
// millisecond.
#pragma once

#include "MidiOutputEncoder.h"

#include <atomic>
#include <thread>

class RtMidiOut;

enum : int {
    MIDI_OUTPUT_QUEUE_SIZE = 1024, // messages on their way to a JACK output
    MIDI_ECHO_QUEUE_SIZE = 1024,   // echoes on their way; a power of two
};

class CMidiOutputThread
{
public:
    explicit CMidiOutputThread(RtMidiOut *midiOut);
    ~CMidiOutputThread();
    CMidiOutputThread(const CMidiOutputThread &) = delete;
    CMidiOutputThread &operator=(const CMidiOutputThread &) = delete;

    // False when the queue is full: the server has stopped taking messages.
    bool push(const unsigned char *bytes, int count);
    // Three bytes of an echo. False when its queue is full. The echo producer only.
    bool pushEcho(const unsigned char *bytes);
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
    struct EchoSlot
    {
        unsigned char bytes[3];
    };

    void run();
    void wake();
    void send(const unsigned char *bytes, int count);

    RtMidiOut *m_midiOut;
    int m_wakeDescriptor = -1;
    Slot m_slots[MIDI_OUTPUT_QUEUE_SIZE];
    std::atomic<unsigned> m_head{0}; // written by the user-interface thread
    std::atomic<unsigned> m_tail{0}; // written by this thread, after the message is sent
    static_assert((MIDI_ECHO_QUEUE_SIZE & (MIDI_ECHO_QUEUE_SIZE - 1)) == 0, "a power of two");
    EchoSlot m_echoSlots[MIDI_ECHO_QUEUE_SIZE];
    std::atomic<unsigned> m_echoHead{0}; // written by the echo producer
    std::atomic<unsigned> m_echoTail{0}; // written by this thread
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread; // last: starts once everything above is built
};
