// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiDevice.h"

#include "LibraryLog.h"
#include "MicrophoneInput.h"
#include "MidiDeviceRt.h"
#include "MidiDeviceSynth.h"
#include "EchoJudge.h"

#include <memory>
#include <utility>

namespace {

// Sends each MIDI operation to one of three owned devices: the RtMidi ports, the built-in
// synthesizer or the microphone. Opening a port by name picks the chosen input or output; played
// messages and polling go through separate active pointers, which the test setters can redirect.
// Every played message also updates the record of sounding notes, so they can be ended before the
// output changes or the object goes. Whenever an active pointer may have changed, the echo route
// is worked out again.
bool beginsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// The comma expression sets up the log routing before RtMidi is constructed, so messages from its
// start-up are already caught. The RtMidi device must also exist before the microphone, which
// takes its wake descriptor.
CMidiDevice::CMidiDevice()
    : m_rtDevice((routeLibraryMessagesToLog(), std::make_unique<CMidiDeviceRt>())),
      m_synthDevice(std::make_unique<CMidiDeviceSynth>()),
      m_microphone(std::make_unique<CMicrophoneInput>(m_rtDevice->inputWakeDescriptor())),
      m_chosenInput(m_rtDevice.get()), m_chosenOutput(m_rtDevice.get()), m_outputDevice(m_rtDevice.get()),
      m_inputDevice(m_rtDevice.get())
{
    updateEchoRoute();
}

CMidiDevice::~CMidiDevice()
{
    // Held keys and notes whose note off never came would sound on after the program.
    endSoundingNotes();
}

void CMidiDevice::playMessage(const CMidiMessage &message)
{
    m_outputDevice->playMessage(message);
    m_sounding.follow(message);
}

void CMidiDevice::endSoundingNotes()
{
    // Each note off goes through playMessage, which updates the record too, so the count falls and
    // the channel loop stops early once nothing sounds.
    for (int channel = 0; m_sounding.count() > 0 && channel < MAX_MIDI_CHANNELS; ++channel) {
        for (int note = 0; note < CSoundingNotes::NOTES; ++note) {
            if (!m_sounding.isSounding(channel, note))
                continue;
            CMidiMessage noteOff;
            noteOff.noteOffEvent(0, channel, note, 0);
            playMessage(noteOff);
        }
    }
}

int CMidiDevice::pollInput()
{
    // A MIDI keyboard left open while the microphone listens is not heard, nor kept.
    if (m_chosenInput == m_microphone.get())
        while (m_rtDevice->pollInput() > 0)
            m_rtDevice->readInput();
    return m_inputDevice->pollInput();
}

CMidiMessage CMidiDevice::readInput()
{
    return m_inputDevice->readInput();
}

bool CMidiDevice::takeInputVerdict(CEchoVerdict *verdict)
{
    return m_inputDevice->takeInputVerdict(verdict);
}

void CMidiDevice::publishEchoSnapshot(const CEchoSnapshot &snapshot)
{
    m_rtDevice->publishEchoSnapshot(snapshot);
}

void CMidiDevice::updateEchoRoute()
{
    // Both ends must be the RtMidi device: with the synthesizer as output, an echo from the
    // callback would go to a port that is not the chosen one.
    m_rtDevice->setEchoRoute(m_outputDevice == m_rtDevice.get() && m_inputDevice == m_rtDevice.get());
}

std::string CMidiDevice::portNameAt(int direction, int index)
{
    std::string name = m_rtDevice->portNameAt(direction, index);
    const bool known = direction == MIDI_DIRECTION_OUTPUT || direction == MIDI_DIRECTION_INPUT;
    if (!name.empty() || !known || index < 0)
        return name;
    // The extra port takes the first index past the RtMidi list. With two RtMidi ports, index 2 is
    // empty but index 1 is not, so 2 names the extra port; index 3 finds 2 empty too and stays
    // empty, which ends a listing.
    if (index == 0 || !m_rtDevice->portNameAt(direction, index - 1).empty())
        return direction == MIDI_DIRECTION_OUTPUT ? m_synthDevice->portNameAt(direction, 0)
                                                  : m_microphone->portNameAt(direction, 0);
    return name;
}

bool CMidiDevice::rtPortBeginsWith(int direction, const std::string &name)
{
    std::string portName;
    for (int i = 0; !(portName = m_rtDevice->portNameAt(direction, i)).empty(); ++i)
        if (beginsWith(portName, name))
            return true;
    return false;
}

bool CMidiDevice::openPortByName(int direction, std::string name)
{
    const bool output = direction == MIDI_DIRECTION_OUTPUT && !name.empty();
    const bool rtMatch = output && rtPortBeginsWith(direction, name);
    const bool input = direction == MIDI_DIRECTION_INPUT && !name.empty();
    if (input && !rtPortBeginsWith(direction, name) &&
        beginsWith(m_microphone->portNameAt(direction, 0), name)) {
        if (!m_microphone->openPortByName(direction, std::move(name)))
            return false;
        m_chosenInput = m_inputDevice = m_microphone.get();
        // Clears the wanted name, so that watchPorts does not open an RtMidi input again by
        // itself.
        m_rtDevice->forgetPort(direction);
        updateEchoRoute();
        return true;
    }
    if (output && !rtMatch && beginsWith(m_synthDevice->portNameAt(direction, 0), name)) {
        // Must come before m_outputDevice changes, as the note offs go wherever it points.
        endSoundingNotes();
        if (!m_synthDevice->openPortByName(direction, std::move(name)))
            return false;
        m_chosenOutput = m_outputDevice = m_synthDevice.get();
        m_rtDevice->forgetPort(direction);
        updateEchoRoute();
        return true;
    }
    // The port open before is closed once a match is found, so its notes end first.
    if (rtMatch)
        endSoundingNotes();
    // Without a match the RtMidi device still remembers the name, and watchPorts can open the port
    // when it appears.
    const bool opened = m_rtDevice->openPortByName(direction, std::move(name));
    if (opened && direction == MIDI_DIRECTION_OUTPUT) {
        m_chosenOutput = m_outputDevice = m_rtDevice.get();
        m_synthDevice->close();
    }
    if (opened && direction == MIDI_DIRECTION_INPUT) {
        // Compared before m_chosenInput changes: a device set through setInputDevice differs from
        // it and stays in place.
        if (m_inputDevice == m_chosenInput)
            m_inputDevice = m_rtDevice.get();
        m_chosenInput = m_rtDevice.get();
        m_microphone->close();
    }
    updateEchoRoute();
    return opened;
}

void CMidiDevice::keepPresets(const std::vector<int> &presets)
{
    m_synthDevice->keepPresets(presets);
}

int CMidiDevice::watchPorts()
{
    int bits = m_rtDevice->watchPorts();
    if (m_chosenInput == m_microphone.get()) {
        // The RtMidi input is not the one heard: what it found about its input is no news.
        bits &= ~(PORT_INPUT_GONE | PORT_INPUT_BACK);
        if (m_microphone->takeVanished())
            bits |= PORT_INPUT_GONE;
    }
    return bits;
}

bool CMidiDevice::microphoneListens() const
{
    return m_chosenInput == m_microphone.get() && m_microphone->isOpen();
}

void CMidiDevice::listenFor(const int *pitches, int count)
{
    m_microphone->listenFor(pitches, count);
}

void CMidiDevice::setOutputDevice(CMidiDeviceBase *device)
{
    m_outputDevice = device ? device : m_chosenOutput;
    updateEchoRoute();
}

void CMidiDevice::setInputDevice(CMidiDeviceBase *device)
{
    m_inputDevice = device ? device : m_chosenInput;
    updateEchoRoute();
}

int CMidiDevice::inputWakeDescriptor() const
{
    return m_rtDevice->inputWakeDescriptor();
}

void CMidiDevice::acknowledgeInputWake()
{
    m_rtDevice->acknowledgeInputWake();
}
