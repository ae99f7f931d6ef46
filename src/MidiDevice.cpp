// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiDevice.h"

#include "LibraryLog.h"
#include "MidiDeviceRt.h"
#include "MidiDeviceSynth.h"

#include <utility>

namespace {

bool beginsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CMidiDevice::CMidiDevice()
    : m_rtDevice((routeLibraryMessagesToLog(), new CMidiDeviceRt)), m_synthDevice(new CMidiDeviceSynth),
      m_chosenOutput(m_rtDevice), m_outputDevice(m_rtDevice), m_inputDevice(m_rtDevice)
{}

CMidiDevice::~CMidiDevice()
{
    delete m_synthDevice;
    delete m_rtDevice;
}

void CMidiDevice::playMessage(const CMidiMessage &message)
{
    m_outputDevice->playMessage(message);
}

int CMidiDevice::pollInput()
{
    return m_inputDevice->pollInput();
}

CMidiMessage CMidiDevice::readInput()
{
    return m_inputDevice->readInput();
}

std::string CMidiDevice::portNameAt(int direction, int index)
{
    std::string name = m_rtDevice->portNameAt(direction, index);
    if (!name.empty() || direction != MIDI_DIRECTION_OUTPUT || index < 0)
        return name;
    if (index == 0 || !m_rtDevice->portNameAt(direction, index - 1).empty())
        return m_synthDevice->portNameAt(direction, 0);
    return name;
}

bool CMidiDevice::rtOutputBeginsWith(const std::string &name)
{
    std::string portName;
    for (int i = 0; !(portName = m_rtDevice->portNameAt(MIDI_DIRECTION_OUTPUT, i)).empty(); ++i)
        if (beginsWith(portName, name))
            return true;
    return false;
}

bool CMidiDevice::openPortByName(int direction, std::string name)
{
    if (direction == MIDI_DIRECTION_OUTPUT && !name.empty() && !rtOutputBeginsWith(name) &&
        beginsWith(m_synthDevice->portNameAt(direction, 0), name)) {
        if (!m_synthDevice->openPortByName(direction, std::move(name)))
            return false;
        m_chosenOutput = m_outputDevice = m_synthDevice;
        return true;
    }
    const bool opened = m_rtDevice->openPortByName(direction, std::move(name));
    if (opened && direction == MIDI_DIRECTION_OUTPUT) {
        m_chosenOutput = m_outputDevice = m_rtDevice;
        m_synthDevice->close();
    }
    return opened;
}

void CMidiDevice::setOutputDevice(CMidiDeviceBase *device)
{
    m_outputDevice = device ? device : m_chosenOutput;
}

void CMidiDevice::setInputDevice(CMidiDeviceBase *device)
{
    m_inputDevice = device ? device : m_rtDevice;
}
