// SPDX-License-Identifier: GPL-3.0-or-later
// The device the engine sees: owns the RtMidi device and forwards every operation to it.
// The song object derives from it (through the conductor), so it is at once the engine and
// the device. User-interface thread only.
#pragma once

#include "MidiDeviceBase.h"

class CMidiDeviceRt;

class CMidiDevice : public CMidiDeviceBase
{
  public:
    CMidiDevice();
    ~CMidiDevice() override;

    void initDevice() override {}
    void playMessage(const CMidiMessage &message) override;
    int pollInput() override;
    CMidiMessage readInput() override;
    std::string portNameAt(int direction, int index) override;
    bool openPortByName(int direction, std::string name) override;

    // For tests of the engine: played messages go to `device` (not owned) instead of the
    // chosen output; nullptr restores the RtMidi device. Opening an output port by name
    // afterwards chooses that port again.
    void setOutputDevice(CMidiDeviceBase *device);
    // For tests of the engine: pollInput and readInput are taken from `device` (not owned)
    // instead of the RtMidi device; nullptr restores it. Listing and opening ports always
    // go to the RtMidi device.
    void setInputDevice(CMidiDeviceBase *device);

  private:
    CMidiDeviceRt *m_rtDevice;
    CMidiDeviceBase *m_outputDevice; // receives played messages; not owned
    CMidiDeviceBase *m_inputDevice;  // is polled for input; not owned
};
