// SPDX-License-Identifier: GPL-3.0-or-later
// The device the engine sees: owns the RtMidi device, the built-in synthesizer and the
// microphone, and forwards every operation. The synthesizer is one more output port,
// listed after the RtMidi ports; while it is the chosen output, played messages go to
// it. The microphone is one more input port in the same way. The song object
// derives from this class (through the conductor), so it is at once the engine and the
// device. User-interface thread only.
#pragma once

#include "MidiDeviceBase.h"
#include "SoundingNotes.h"

#include <memory>

struct CEchoSnapshot;
#include <vector>

class CMidiDeviceRt;
class CMidiDeviceSynth;
class CMicrophoneInput;

class CMidiDevice : public CMidiDeviceBase
{
public:
    CMidiDevice();
    ~CMidiDevice() override;

    void initDevice() override {}
    void playMessage(const CMidiMessage &message) override;
    int pollInput() override;
    CMidiMessage readInput() override;
    bool takeInputVerdict(CEchoVerdict *verdict) override;
    // The RtMidi ports, and after the last of them the synthesizer for the output and
    // the microphone for the input.
    std::string portNameAt(int direction, int index) override;
    // Opens the first port in that order whose name begins with `name`. Choosing the
    // synthesizer starts it; choosing an RtMidi output port stops it again. Before an
    // output is opened, every note sounding on the one before is ended. The microphone
    // and an RtMidi input replace each other in the same way.
    bool openPortByName(int direction, std::string name) override;

    // Looks whether the RtMidi ports went away or came back (CMidiDeviceRt::watchPorts);
    // returns the PORT_ bits. While the synthesizer is the output, only the input is watched.
    // A microphone that went away reports PORT_INPUT_GONE once.
    int watchPorts();

    // The microphone, to set its device and calibration before it is opened.
    CMicrophoneInput *microphone() { return m_microphone.get(); }
    // Whether the microphone is the input and listening.
    bool microphoneListens() const;
    // The sounding pitches the engine waits for now, for the microphone to listen for.
    void listenFor(const int *pitches, int count);

    // The notes sent to the output that have not ended yet.
    const CSoundingNotes &soundingNotes() const { return m_sounding; }
    // Sends a note off for every sounding note; the device ends them all on closing.
    void endSoundingNotes();

    // Readable whenever MIDI input has arrived since it was last read (see CMidiDeviceRt);
    // -1 when there is none to watch.
    int inputWakeDescriptor() const;
    // Empties the descriptor once it was seen readable; the messages wait for pollInput.
    void acknowledgeInputWake();

    // The presets the built-in synthesizer holds in memory, chosen or not (see
    // CMidiDeviceSynth::keepPresets).
    void keepPresets(const std::vector<int> &presets);

    // What the MIDI input's callback judges keys against from now on (EchoJudge.h).
    void publishEchoSnapshot(const CEchoSnapshot &snapshot);
    // An echo the input's callback sent on its own: it sounds on the output like one
    // played here.
    void followEcho(const CMidiMessage &echo) { m_sounding.follow(echo); }

    // The built-in synthesizer, to set its SoundFont before it is opened.
    CMidiDeviceSynth *synthDevice() { return m_synthDevice.get(); }

    // For tests of the engine: played messages go to `device` (not owned) instead of the
    // chosen output; nullptr restores the chosen output. Opening an output port by name
    // afterwards chooses that port again. The device must be set back to nullptr, or
    // outlive this object, which ends its sounding notes when it is deleted.
    void setOutputDevice(CMidiDeviceBase *device);
    // For tests of the engine: pollInput and readInput are taken from `device` (not owned)
    // instead of the chosen input; nullptr restores it. Listing and opening ports always
    // go to the RtMidi device.
    void setInputDevice(CMidiDeviceBase *device);

private:
    // The input's callback echoes keys itself only while the engine reads the RtMidi
    // input and plays to the RtMidi output.
    void updateEchoRoute();
    bool rtPortBeginsWith(int direction, const std::string &name);

    std::unique_ptr<CMidiDeviceRt> m_rtDevice;
    std::unique_ptr<CMidiDeviceSynth> m_synthDevice;
    std::unique_ptr<CMicrophoneInput> m_microphone;
    CMidiDeviceBase *m_chosenInput;  // the RtMidi device or the microphone; not owned
    CMidiDeviceBase *m_chosenOutput; // the RtMidi device or the synthesizer; not owned
    CMidiDeviceBase *m_outputDevice; // receives played messages; not owned
    CMidiDeviceBase *m_inputDevice;  // is polled for input; not owned
    CSoundingNotes m_sounding;       // on m_outputDevice
};
