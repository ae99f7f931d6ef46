// SPDX-License-Identifier: GPL-3.0-or-later
// A device for tests of the engine: records every message played into it, and hands out
// input messages queued by the test, as if the pianist had played them. Plug it into the
// facade with CMidiDevice::setOutputDevice and CMidiDevice::setInputDevice.
#pragma once

#include "MidiDeviceBase.h"

#include <deque>
#include <vector>

class CMidiRecorder : public CMidiDeviceBase
{
public:
    void initDevice() override {}
    void playMessage(const CMidiMessage &message) override { m_played.push_back(message); }
    // 3 (the length of a short message) while queued input is pending, else 0.
    int pollInput() override;
    CMidiMessage readInput() override;
    std::string portNameAt(int, int) override { return std::string(); }
    bool openPortByName(int, std::string) override { return false; }

    const std::vector<CMidiMessage> &played() const { return m_played; }
    // The played messages of one type, in order.
    std::vector<CMidiMessage> played(int type) const;
    void clearPlayed() { m_played.clear(); }

    // Queues a message for pollInput/readInput; its delta time is set to 0 as the device's is.
    void queueInput(const CMidiMessage &message);

private:
    std::vector<CMidiMessage> m_played;
    std::deque<CMidiMessage> m_input;
    CMidiMessage m_polled;
    bool m_hasPolled = false;
};
