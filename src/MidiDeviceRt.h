// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's MIDI ports through RtMidi: one input and one output client, at most one
// open port per direction. This is the only unit that talks to RtMidi and the only one that
// catches its errors. Called on the user-interface thread; RtMidi's input callback only
// copies each message into the device's fixed queue, which pollInput drains, and counts it
// on an event descriptor that the user-interface thread can watch to read it at once.
//
// RtMidi's JACK output waits without bound for room in its buffer, which the JACK server
// empties once per period; a server that stops or stalls would hang the window. So with
// JACK the bytes reach RtMidi from a thread of the device's own, through a fixed queue:
// when the server stops taking them, the queue fills and messages are dropped (logged
// once) instead. Every other back end sends at once on the calling thread.
//
// With the JACK output thread, and the engine reading this device's input and playing to
// its output (setEchoRoute), the input callback judges each key against the snapshot the
// engine published last and queues its echo for the output thread at once: the echo
// never waits for the user-interface thread. The callback reads the snapshot through a
// triple buffer and the output through an atomic pointer that the user-interface thread
// clears, and waits out, before an output thread goes away.
#pragma once

#include "EchoJudge.h"

#include "JackWatch.h"
#include "MidiDeviceBase.h"
#include "MidiInputQueue.h"
#include "MidiOutputEncoder.h"
#include "MidiOutputThread.h"
#include "TripleBuffer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class RtMidi;
class RtMidiIn;
class RtMidiOut;

class CMidiDeviceRt : public CMidiDeviceBase
{
public:
    // Uses the platform's default MIDI system, then JACK. With neither, or with JACK and no
    // JACK server, there are no ports and one warning says so; a JACK server started later
    // is found when a listing begins (portNameAt with index 0) or a port is opened, at
    // most twice a second.
    CMidiDeviceRt();
    ~CMidiDeviceRt() override;

    void initDevice() override {}
    void playMessage(const CMidiMessage &message) override;
    int pollInput() override;
    CMidiMessage readInput() override;
    bool takeInputVerdict(CEchoVerdict *verdict) override;
    std::string portNameAt(int direction, int index) override;
    // As the interface says; when the driver refuses the matching port, the port open
    // before is closed already: the direction is left closed and false is returned.
    bool openPortByName(int direction, std::string name) override;

    // The message that `count` received bytes stand for, delta time 0: note on (with
    // velocity 0 it is a note off), note off and control change; anything else, or too
    // few bytes for the status, is MSG_NONE.
    static CMidiMessage messageFromBytes(const unsigned char *bytes, int count);

    // Whether a MIDI system has answered.
    bool hasMidiSystem() const { return m_hasMidiSystem; }
    // Whether the clients of a JACK server that went away are still being closed, on a
    // thread of their own; no new clients are made meanwhile.
    bool closingOldClients() const { return m_retired && !m_retired->load(); }

    // Readable (an eventfd counter) whenever input has arrived since it was last read;
    // -1 when the system gives none. The device owns it for its whole life.
    int inputWakeDescriptor() const { return m_inputQueue.wakeDescriptor(); }
    // Empties the descriptor's count once it was seen readable; the messages stay queued
    // until pollInput takes them.
    void acknowledgeInputWake() { m_inputQueue.acknowledgeWake(); }

    // What the input callback judges keys against from now on. User-interface thread.
    void publishEchoSnapshot(const CEchoSnapshot &snapshot) { m_snapshots.publish(snapshot); }
    // Whether the engine reads this device's input and plays to its output, so that the
    // callback may judge and echo keys itself.
    void setEchoRoute(bool route);
    // The input callback's work for one received message, at `now` (echoClockNow):
    // judged and echoed when it may be, then queued for pollInput. RtMidi's thread; tests.
    void receive(const unsigned char *bytes, std::size_t count, std::int64_t now);

    // Looks at the ports, meant for about once a second: an open port that is no longer
    // listed is closed; while a direction is closed, a port beginning with the name last
    // asked for that was not listed at the last look is opened. After the JACK server went
    // away, the clients are made anew once a server answers. Logs each change; returns the
    // PORT_ bits of what changed.
    int watchPorts();
    // No port is opened again in that direction until a port is asked for by name.
    void forgetPort(int direction);

private:
    friend class CRtMidiErrorHandler;

    bool createClients(int api, std::string *reason);
    bool openPort(int direction, const std::string &name);
    int watchPortsOnce();
    bool findMidiSystem();
    void deleteClients();
    void retireClients();
    bool outputIsIdle();
    RtMidi *client(int direction) const;
    void libraryError(bool warning, const std::string &text);
    bool isListed(int direction, const std::string &name, bool whole);
    static void received(double, std::vector<unsigned char> *bytes, void *device);
    // The echo output as the ports and the route allow, or none.
    void refreshEcho();
    // The callback no longer echoes to the old output, nor is still doing so.
    void setEchoOutput(CMidiOutputThread *output);

    CMidiInputQueue m_inputQueue; // filled by RtMidi's callback, drained by pollInput
    std::unique_ptr<RtMidiOut> m_midiOut;
    std::unique_ptr<RtMidiIn> m_midiIn;
    int m_openPort[2] = {-1, -1};
    std::vector<unsigned char> m_inputBytes;
    CMidiOutputEncoder m_encoder;                      // holds the system-exclusive message being collected
    std::unique_ptr<CMidiOutputThread> m_outputThread; // JACK only, from the first open output on
    bool m_outputBlocked = false;                      // the last message found the output queue full

    // The judging of keys on the input callback's thread.
    CTripleBuffer<CEchoSnapshot> m_snapshots; // the user-interface thread writes
    CEchoJudge m_echoJudge;                   // the callback's own
    std::atomic<CMidiOutputThread *> m_echoOutput{nullptr};
    std::atomic<bool> m_echoBusy{false}; // the callback may be using m_echoOutput
    bool m_echoRoute = false;
    bool m_lastJudged = false; // of the message the last pollInput fetched
    CEchoVerdict m_lastVerdict;

    std::string m_openName[2]; // the full name of the open port
    std::string m_wanted[2];   // the name last asked for, opened again when it comes back
    bool m_wantedListed[2] = {false, false};
    CJackWatch m_jackWatch; // with JACK clients only

    bool m_hasMidiSystem = false;
    // Set by the thread that closes the clients of a server that went away, once it has.
    std::shared_ptr<std::atomic<bool>> m_retired;
    std::chrono::steady_clock::time_point m_retiredAt;
    std::chrono::steady_clock::time_point m_lastSearch; // for a MIDI system, while none answers
    bool m_libraryReported = false; // RtMidi reported a warning or an error since the flag was cleared
    std::string m_lastReport;       // the last text logged, so a repeated report is logged once
};
