// SPDX-License-Identifier: GPL-3.0-or-later
// An acoustic piano heard through a microphone, as a MIDI input: the one input port
// "Microphone (acoustic piano)", listed after the RtMidi ports by the facade. The engine
// says which notes it waits for (listenFor); the detector hears which of them, or of
// their neighbours, are struck, and each verdict reaches the engine as the note on or
// note off a MIDI keyboard would have sent, through pollInput and readInput.
//
// Threads: the capture's real-time callback only copies samples into a fixed ring; the
// analysis runs on a thread of its own, which hands the notes over through a fixed
// queue and wakes the user-interface thread through the descriptor given. Everything
// else, the engine's calls included, is on the user-interface thread. A device that fails
// while listening closes the input with a message; nothing else changes.
#pragma once

#include "AudioCapture.h"
#include "AudioRing.h"
#include "MidiDeviceBase.h"
#include "NoteDetector.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CMicrophoneInput : public CMidiDeviceBase
{
public:
    static const char *const PORT_NAME; // "Microphone (acoustic piano)"
    enum : int {
        RING_SAMPLES = 1 << 19, // 2.7 s at 192 kHz: the analysis may fall that far behind
        NOTE_QUEUE_SIZE = 512,  // verdicts on their way to the engine
        MAX_LISTEN = CNoteDetector::MAX_EXPECTED,
    };

    // Verdicts wake `wakeDescriptor` (an eventfd; -1: none, the engine polls).
    explicit CMicrophoneInput(int wakeDescriptor = -1);
    ~CMicrophoneInput() override;

    void initDevice() override {}
    void playMessage(const CMidiMessage &) override {}
    // A verdict taken from the queue: 3 bytes' worth, as a MIDI note message.
    int pollInput() override;
    CMidiMessage readInput() override;
    // PORT_NAME for input index 0, else empty.
    std::string portNameAt(int direction, int index) override;
    // open() when `name` is a non-empty leading part of PORT_NAME and the direction is
    // the input; false otherwise.
    bool openPortByName(int direction, std::string name) override;

    // Starts the capture and the analysis. False, with the reason logged, when no sound
    // system gives a microphone. Opening it again while open starts it afresh.
    bool open();
    void close();
    bool isOpen() const { return m_detector != nullptr; }
    // True once after the input closed itself because the device went away.
    bool takeVanished();

    // Take effect at the next open(): the device (see CAudioCapture::open) and the
    // back ends to try.
    void setDevice(const std::string &device) { m_device = device; }
    void setBackends(const std::vector<int> &backends) { m_capture.setBackends(backends); }
    // The room's noise from a calibration, in dB below full scale; at once.
    void setNoiseFloor(float dbfs);

    // The sounding pitches the engine waits for now (more than MAX_LISTEN are cut).
    void listenFor(const int *pitches, int count);

    // The loudest sample since the last call (0 .. 1; 0 while closed).
    float takePeak() { return m_capture.takePeak(); }
    // The samples' root mean square since the last call (0 while closed).
    double takeLevel() { return m_capture.takeLevel(); }
    int sampleRate() const { return m_capture.sampleRate(); }
    const char *backendName() const { return CAudioCapture::backendName(m_capture.backend()); }

private:
    struct Verdict
    {
        int pitch;
        int velocity; // 0: note off
    };

    void analyse();
    bool readListening(int *pitches, int *count);
    bool pushVerdict(const CDetectedNote &note);

    const int m_wakeDescriptor;
    CAudioRing m_ring;
    CAudioCapture m_capture;
    std::unique_ptr<CNoteDetector> m_detector;
    std::thread m_analysis;
    std::atomic<bool> m_stop{false};
    std::string m_device;
    std::atomic<float> m_noiseFloor{-75.0f};
    bool m_vanished = false;

    // What to listen for, from the user-interface thread: a sequence lock, odd while written.
    std::atomic<unsigned> m_listenSequence{0};
    std::atomic<int> m_listenCount{0};
    std::atomic<int> m_listen[MAX_LISTEN];
    int m_lastListen[MAX_LISTEN] = {};
    int m_lastListenCount = -1;

    // Verdicts: written by the analysis thread, read by the user-interface thread.
    Verdict m_verdicts[NOTE_QUEUE_SIZE];
    std::atomic<unsigned> m_verdictHead{0};
    std::atomic<unsigned> m_verdictTail{0};
    std::atomic<int> m_verdictsDropped{0};
    Verdict m_current{0, 0};
};
