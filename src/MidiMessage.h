// SPDX-License-Identifier: GPL-3.0-or-later
// One MIDI message, or one of the program's internal messages, with its delta time in
// song ticks. A small value type copied whole.
#pragma once

// Every message holds the same five integers, and the type decides what data1 and data2 mean. The
// event methods go through one private setter that overwrites every field, so a reused message
// keeps nothing from its last use. Channel messages use the MIDI status byte with a zero channel
// nibble as their type, while the internal types lie above 0xFF, so the two groups cannot collide.
// Values are stored as given, without range checks.
enum : int {
    MSG_NOTE_OFF = 0x80,
    MSG_NOTE_ON = 0x90,
    MSG_KEY_PRESSURE = 0xA0,
    MSG_CONTROL_CHANGE = 0xB0,
    MSG_PROGRAM_CHANGE = 0xC0,
    MSG_CHANNEL_PRESSURE = 0xD0,
    MSG_PITCH_BEND = 0xE0,

    MSG_NONE = 0xFF0,
    MSG_END_OF_SONG = 0xFF2,
    MSG_CHORD_MARKER = 0xFF3,
    MSG_TEMPO = 0xFF4,
    MSG_TIME_SIGNATURE = 0xFF5,
    MSG_SYSEX_BYTE = 0xFF6,
    MSG_SYSEX_END = 0xFF7,
};

enum : int {
    MAX_MIDI_CHANNELS = 16,
};

class CMidiMessage
{
public:
    CMidiMessage() = default;

    void noteOnEvent(int delta, int channel, int note, int velocity)
    {
        set(MSG_NOTE_ON, delta, channel, note, velocity);
    }
    void noteOffEvent(int delta, int channel, int note, int velocity)
    {
        set(MSG_NOTE_OFF, delta, channel, note, velocity);
    }
    void keyPressureEvent(int delta, int channel, int note, int pressure)
    {
        set(MSG_KEY_PRESSURE, delta, channel, note, pressure);
    }
    void controlChangeEvent(int delta, int channel, int controller, int value)
    {
        set(MSG_CONTROL_CHANGE, delta, channel, controller, value);
    }
    void programChangeEvent(int delta, int channel, int program)
    {
        set(MSG_PROGRAM_CHANGE, delta, channel, program, 0);
    }
    void channelPressureEvent(int delta, int channel, int pressure)
    {
        set(MSG_CHANNEL_PRESSURE, delta, channel, pressure, 0);
    }
    void pitchBendEvent(int delta, int channel, int first, int second)
    {
        set(MSG_PITCH_BEND, delta, channel, first, second);
    }
    void metaEvent(int delta, int type, int data1, int data2) { set(type, delta, 0, data1, data2); }
    // Takes only the channel from the other message. The delta time is 0 because the marker is
    // queued ahead of that message, which still carries its own delta; copying it would count the
    // time twice.
    void chordMarkerEvent(const CMidiMessage &other) { set(MSG_CHORD_MARKER, 0, other.m_channel, 0, 0); }
    void clear() { *this = CMidiMessage(); }

    void setDeltaTime(int ticks) { m_deltaTime = ticks; }
    void addDeltaTime(int ticks) { m_deltaTime += ticks; }
    void setType(int type) { m_type = type; }
    void setChannel(int channel) { m_channel = channel; }
    void setVelocity(int value) { m_data2 = value; }
    // Adds to data1 whatever the type is, without clamping, so the caller must know it holds a
    // note: on a control change this would move the controller number.
    void transpose(int semitones) { m_data1 += semitones; }

    int type() const { return m_type; }
    int deltaTime() const { return m_deltaTime; }
    int channel() const { return m_channel; }
    int data1() const { return m_data1; }
    int data2() const { return m_data2; }
    int note() const { return m_data1; }
    int program() const { return m_data1; }
    int velocity() const { return m_data2; }

private:
    void set(int type, int delta, int channel, int data1, int data2)
    {
        m_type = type;
        m_deltaTime = delta;
        m_channel = channel;
        m_data1 = data1;
        m_data2 = data2;
    }

    int m_type = MSG_NONE;
    int m_deltaTime = 0;
    int m_channel = 0;
    int m_data1 = 0;
    int m_data2 = 0;
};
