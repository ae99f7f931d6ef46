// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiDevice.h"

#include "MidiDeviceRt.h"

#include <utility>

CMidiDevice::CMidiDevice()
    : m_rtDevice(new CMidiDeviceRt), m_outputDevice(m_rtDevice), m_inputDevice(m_rtDevice)
{
}

CMidiDevice::~CMidiDevice()
{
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
    return m_rtDevice->portNameAt(direction, index);
}

bool CMidiDevice::openPortByName(int direction, std::string name)
{
    const bool opened = m_rtDevice->openPortByName(direction, std::move(name));
    if (opened && direction == MIDI_DIRECTION_OUTPUT)
        m_outputDevice = m_rtDevice;
    return opened;
}

void CMidiDevice::setOutputDevice(CMidiDeviceBase *device)
{
    m_outputDevice = device ? device : m_rtDevice;
}

void CMidiDevice::setInputDevice(CMidiDeviceBase *device)
{
    m_inputDevice = device ? device : m_rtDevice;
}
