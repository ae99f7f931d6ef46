// SPDX-License-Identifier: GPL-3.0-or-later
// The one interface through which the engine reaches MIDI: every message that is to sound
// leaves through playMessage, and the pianist's keyboard is read by polling. Called on the
// user-interface thread only.
//
// Port names are 8-bit strings as the platform's MIDI services give them, which on Linux
// (ALSA, JACK) means UTF-8. They cross to the window and the settings store as QString
// through QString::fromStdString and QString::toStdString, both UTF-8, so a name with
// non-ASCII letters survives the way list -> settings -> open.
#pragma once

#include "MidiMessage.h"

#include <string>

struct CEchoVerdict;

enum : int {
    MIDI_DIRECTION_INPUT = 0,
    MIDI_DIRECTION_OUTPUT = 1,
};

// What a watch of the ports found: the open port of a direction went away, or the port
// asked for came (back) and was opened.
enum : int {
    PORT_INPUT_GONE = 1,
    PORT_INPUT_BACK = 2,
    PORT_OUTPUT_GONE = 4,
    PORT_OUTPUT_BACK = 8,
};

class CMidiDeviceBase
{
public:
    CMidiDeviceBase() = default;
    CMidiDeviceBase(const CMidiDeviceBase &) = delete;
    CMidiDeviceBase &operator=(const CMidiDeviceBase &) = delete;

    // Set-up hook called once when the engine attaches its score.
    virtual void initDevice() = 0;
    // Sends one message to the open output at once; its delta time is ignored. Without an
    // open output, or for a type that has no MIDI bytes, nothing happens.
    virtual void playMessage(const CMidiMessage &message) = 0;
    // Fetches the oldest pending input message into the device's buffer and returns its
    // length in bytes; 0 when no input is open or nothing is pending.
    virtual int pollInput() = 0;
    // The message fetched by the last pollInput() (which returned more than 0), with delta
    // time 0: note on, note off and control change; any other input is MSG_NONE.
    virtual CMidiMessage readInput() = 0;
    // Whether the message fetched by the last pollInput() was judged and echoed already
    // as it arrived (EchoJudge.h), and then its verdict. Devices that do not: false.
    virtual bool takeInputVerdict(CEchoVerdict *) { return false; }
    // The name of port `index` of that direction, in the platform's order; empty past the
    // last port or for an invalid direction. Callers list ports by counting up from 0.
    virtual std::string portNameAt(int direction, int index) = 0;
    // Opens the first port, in index order, whose name begins with `name` (byte-wise,
    // case-sensitive), closing the port open in that direction first. Returns false, and
    // leaves an open port open, for an invalid direction, an empty name or no match.
    virtual bool openPortByName(int direction, std::string name) = 0;

    virtual ~CMidiDeviceBase() = default;
};
