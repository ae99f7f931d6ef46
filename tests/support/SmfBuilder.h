// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the bytes of a Standard MIDI File in code, for tests: well-formed songs as well
// as hostile files (wrong header fields, false chunk lengths, raw garbage).
//
//   SmfBuilder smf(480);                       // format 1, division 480
//   SmfTrackBuilder &right = smf.addTrack();
//   right.trackName(0, "Right hand").tempo(0, 500000).timeSignature(0, 4, 2);
//   right.noteOn(0, 2, 60, 80).noteOff(480, 2, 60);
//   right.endOfTrack();
//   SmfTrackBuilder &left = smf.addTrack();
//   left.noteOn(0, 3, 48, 70).noteOff(960, 3, 48).endOfTrack();
//   smf.writeTo(dir.filePath("song.mid"));
//
// Every event call takes the delta time (ticks since the previous event of the track)
// first, then the event's fields, and returns the track for chaining. Values are written
// as given, without range checks, so that out-of-range data can be produced on purpose.
// Nothing is added implicitly: call endOfTrack() where the track should have one.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

using SmfBytes = std::vector<std::uint8_t>;

class SmfTrackBuilder
{
public:
    enum class RunningStatus {
        Off,        // every channel event carries its status byte (the default)
        On,         // repeated channel statuses are left out; meta and sysex cancel it
        AcrossMeta, // as On, but meta and sysex events do not cancel it
    };

    // Channel events: channel 0..15, data bytes as given.
    SmfTrackBuilder &noteOn(std::uint32_t delta, int channel, int note, int velocity);
    SmfTrackBuilder &noteOff(std::uint32_t delta, int channel, int note, int velocity = 64);
    SmfTrackBuilder &keyPressure(std::uint32_t delta, int channel, int note, int pressure);
    SmfTrackBuilder &controlChange(std::uint32_t delta, int channel, int controller, int value);
    SmfTrackBuilder &programChange(std::uint32_t delta, int channel, int program);
    SmfTrackBuilder &channelPressure(std::uint32_t delta, int channel, int pressure);
    // lsb first, as the bytes stand in the file
    SmfTrackBuilder &pitchBend(std::uint32_t delta, int channel, int lsb, int msb);

    // Meta events. timeSignature takes the denominator as a power of two (2 = quarter).
    SmfTrackBuilder &tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter);
    SmfTrackBuilder &timeSignature(std::uint32_t delta, int numerator, int denominatorPower,
                                   int clocksPerClick = 24, int thirtySecondsPerQuarter = 8);
    SmfTrackBuilder &keySignature(std::uint32_t delta, int sharps, bool minor);
    SmfTrackBuilder &trackName(std::uint32_t delta, const std::string &name);
    // Any text-like meta (0x01..0x07, 0x7F, or an unknown type) of any length.
    SmfTrackBuilder &textMeta(std::uint32_t delta, int type, const std::string &text);
    // Any meta event: FF type, variable-length length of data, data.
    SmfTrackBuilder &meta(std::uint32_t delta, int type, const SmfBytes &data);
    SmfTrackBuilder &endOfTrack(std::uint32_t delta = 0);

    // System exclusive: F0, variable-length length of body, body (end it with F7 yourself).
    SmfTrackBuilder &sysex(std::uint32_t delta, const SmfBytes &body);

    // Hostile or hand-made data: a delta time alone, or bytes appended unchanged.
    SmfTrackBuilder &delta(std::uint32_t delta);
    SmfTrackBuilder &raw(const SmfBytes &bytes);

    SmfTrackBuilder &setRunningStatus(RunningStatus mode);
    // Chunk id other than "MTrk" (four bytes are written, padded or cut).
    SmfTrackBuilder &setChunkId(const std::string &id);
    // Chunk length written instead of the true length of the body.
    SmfTrackBuilder &setDeclaredLength(std::uint32_t length);

    const SmfBytes &body() const { return m_body; }
    // The whole chunk: id, length, body.
    SmfBytes chunk() const;

private:
    void channelEvent(std::uint32_t delta, int status, int data1, int data2, bool twoDataBytes);
    void cancelRunningStatus();

    SmfBytes m_body;
    RunningStatus m_mode = RunningStatus::Off;
    int m_lastStatus = 0;
    std::string m_chunkId = "MTrk";
    bool m_lengthOverridden = false;
    std::uint32_t m_declaredLength = 0;
};

class SmfBuilder
{
public:
    explicit SmfBuilder(int division = 96, int format = 1);

    // References stay valid while the builder lives.
    SmfTrackBuilder &addTrack();
    SmfTrackBuilder &track(int index) { return m_tracks.at(index); }
    int trackCount() const { return static_cast<int>(m_tracks.size()); }

    // Header fields; by default the track count is the number of tracks added.
    SmfBuilder &setFormat(int format);
    SmfBuilder &setDivision(int division);
    SmfBuilder &setDeclaredTrackCount(int count);
    SmfBuilder &setHeaderLength(std::uint32_t length); // 6 unless overridden
    SmfBuilder &setHeaderId(const std::string &id);    // "MThd" unless overridden
    // Bytes appended after the last track chunk.
    SmfBuilder &appendRaw(const SmfBytes &bytes);

    SmfBytes bytes() const;
    bool writeTo(const QString &path) const;

    // The variable-length quantity of value: 7 bits per byte, most significant first,
    // top bit set on all but the last; values above 0x0FFFFFFF take five bytes.
    static SmfBytes varLength(std::uint32_t value);
    static void appendVarLength(SmfBytes &out, std::uint32_t value);

private:
    std::deque<SmfTrackBuilder> m_tracks;
    int m_format;
    int m_division;
    int m_declaredTrackCount = -1;
    std::uint32_t m_headerLength = 6;
    std::string m_headerId = "MThd";
    SmfBytes m_trailer;
};

// Writes bytes to path; false if the file cannot be written.
bool writeBytes(const QString &path, const SmfBytes &bytes);
