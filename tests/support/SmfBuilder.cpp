// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfBuilder.h"

#include <QFile>

namespace {

// Builds Standard MIDI Files in memory. The track builder's calls append to one body in the order
// they are made, each event as a variable-length delta time followed by its bytes, and return the
// builder for chaining. SmfBuilder::bytes() then joins the header, the track chunks and any raw
// trailer. Ids, lengths and the track count can be set apart from the real content, and values are
// cut to their field's width rather than checked, so malformed files can be built too. Nothing is
// added on its own, not even an end-of-track event.
void appendBigEndian(SmfBytes &out, std::uint32_t value, int bytes)
{
    // Highest byte first: 500000 is 0x07A120, so three bytes give 07 A1 20. Bits above the
    // requested width are dropped.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendId(SmfBytes &out, const std::string &id)
{
    // An id is exactly four bytes: "MT" is padded with two blanks, and a longer one is cut.
    for (int i = 0; i < 4; ++i)
        out.push_back(i < static_cast<int>(id.size()) ? static_cast<std::uint8_t>(id[i]) : ' ');
}

} // namespace

// ---- SmfTrackBuilder

void SmfTrackBuilder::channelEvent(std::uint32_t delta, int status, int data1, int data2, bool twoDataBytes)
{
    SmfBuilder::appendVarLength(m_body, delta);
    status &= 0xFF;
    // Running status leaves the status byte out when it equals the previous one. Note 60 and then,
    // 96 ticks later, note 64, both on channel 0 with velocity 64, give 00 90 3C 40 60 40 40.
    if (m_mode == RunningStatus::Off || status != m_lastStatus)
        m_body.push_back(static_cast<std::uint8_t>(status));
    m_lastStatus = status;
    // Data bytes are not masked to 7 bits, so a value above 127 reaches the file as it is.
    m_body.push_back(static_cast<std::uint8_t>(data1));
    if (twoDataBytes)
        m_body.push_back(static_cast<std::uint8_t>(data2));
}

void SmfTrackBuilder::cancelRunningStatus()
{
    // A meta or sysex event normally ends running status. Zero equals no channel status, so the
    // next channel event writes its own. AcrossMeta keeps the old status, and the next event may
    // omit it.
    if (m_mode != RunningStatus::AcrossMeta)
        m_lastStatus = 0;
}

SmfTrackBuilder &SmfTrackBuilder::noteOn(std::uint32_t delta, int channel, int note, int velocity)
{
    // Channels count from 0 and only the low four bits are used, so 16 becomes 0.
    channelEvent(delta, 0x90 | (channel & 0x0F), note, velocity, true);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::noteOff(std::uint32_t delta, int channel, int note, int velocity)
{
    channelEvent(delta, 0x80 | (channel & 0x0F), note, velocity, true);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::keyPressure(std::uint32_t delta, int channel, int note, int pressure)
{
    channelEvent(delta, 0xA0 | (channel & 0x0F), note, pressure, true);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::controlChange(std::uint32_t delta, int channel, int controller, int value)
{
    channelEvent(delta, 0xB0 | (channel & 0x0F), controller, value, true);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::programChange(std::uint32_t delta, int channel, int program)
{
    // Program change has a single data byte; the 0 is a filler that is not written.
    channelEvent(delta, 0xC0 | (channel & 0x0F), program, 0, false);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::channelPressure(std::uint32_t delta, int channel, int pressure)
{
    channelEvent(delta, 0xD0 | (channel & 0x0F), pressure, 0, false);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::pitchBend(std::uint32_t delta, int channel, int lsb, int msb)
{
    // The low seven bits go first: the centre position 0x2000 is lsb 0x00 and msb 0x40.
    channelEvent(delta, 0xE0 | (channel & 0x0F), lsb, msb, true);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::meta(std::uint32_t delta, int type, const SmfBytes &data)
{
    SmfBuilder::appendVarLength(m_body, delta);
    m_body.push_back(0xFF);
    m_body.push_back(static_cast<std::uint8_t>(type));
    // The length is a variable-length number as well, so data of 128 bytes or more needs two or
    // more length bytes.
    SmfBuilder::appendVarLength(m_body, static_cast<std::uint32_t>(data.size()));
    m_body.insert(m_body.end(), data.begin(), data.end());
    cancelRunningStatus();
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter)
{
    SmfBytes data;
    // The field has three bytes, so a tempo above 0xFFFFFF loses its top bits.
    appendBigEndian(data, microsecondsPerQuarter, 3);
    return meta(delta, 0x51, data);
}

SmfTrackBuilder &SmfTrackBuilder::timeSignature(std::uint32_t delta, int numerator, int denominatorPower,
                                                int clocksPerClick, int thirtySecondsPerQuarter)
{
    // The denominator is stored as a power of two: 6/8 is numerator 6 with power 3.
    return meta(delta, 0x58,
                {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(denominatorPower),
                 static_cast<std::uint8_t>(clocksPerClick),
                 static_cast<std::uint8_t>(thirtySecondsPerQuarter)});
}

SmfTrackBuilder &SmfTrackBuilder::keySignature(std::uint32_t delta, int sharps, bool minor)
{
    // Flats are negative and stored in two's complement: three flats, -3, become 0xFD.
    return meta(delta, 0x59, {static_cast<std::uint8_t>(sharps), static_cast<std::uint8_t>(minor ? 1 : 0)});
}

SmfTrackBuilder &SmfTrackBuilder::trackName(std::uint32_t delta, const std::string &name)
{
    return textMeta(delta, 0x03, name);
}

SmfTrackBuilder &SmfTrackBuilder::textMeta(std::uint32_t delta, int type, const std::string &text)
{
    // The text has no terminator; the length written by meta() marks its end.
    return meta(delta, type, SmfBytes(text.begin(), text.end()));
}

SmfTrackBuilder &SmfTrackBuilder::endOfTrack(std::uint32_t delta)
{
    // Gives the delta followed by FF 2F 00. Later calls still append after it.
    return meta(delta, 0x2F, {});
}

SmfTrackBuilder &SmfTrackBuilder::sysex(std::uint32_t delta, const SmfBytes &body)
{
    SmfBuilder::appendVarLength(m_body, delta);
    m_body.push_back(0xF0);
    // The length counts the bytes after F0, so a closing F7 has to be part of `body`.
    SmfBuilder::appendVarLength(m_body, static_cast<std::uint32_t>(body.size()));
    m_body.insert(m_body.end(), body.begin(), body.end());
    cancelRunningStatus();
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::delta(std::uint32_t delta)
{
    // Writes a delta time alone, for an event whose bytes follow through raw().
    SmfBuilder::appendVarLength(m_body, delta);
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::raw(const SmfBytes &bytes)
{
    // The remembered status is not touched, so with running status on, the next channel event is
    // compared with the last one written by channelEvent(), whatever the raw bytes were.
    m_body.insert(m_body.end(), bytes.begin(), bytes.end());
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::setRunningStatus(RunningStatus mode)
{
    m_mode = mode;
    // Forgetting the status makes the first channel event after the switch carry its own.
    m_lastStatus = 0;
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::setChunkId(const std::string &id)
{
    m_chunkId = id;
    return *this;
}

SmfTrackBuilder &SmfTrackBuilder::setDeclaredLength(std::uint32_t length)
{
    // A flag is needed because every length, 0 included, is a value that can be declared.
    m_lengthOverridden = true;
    m_declaredLength = length;
    return *this;
}

SmfBytes SmfTrackBuilder::chunk() const
{
    SmfBytes out;
    appendId(out, m_chunkId);
    // An overriding length changes these four bytes only; the body is still written in full.
    appendBigEndian(out, m_lengthOverridden ? m_declaredLength : static_cast<std::uint32_t>(m_body.size()),
                    4);
    out.insert(out.end(), m_body.begin(), m_body.end());
    return out;
}

// ---- SmfBuilder

SmfBuilder::SmfBuilder(int division, int format) : m_format(format), m_division(division) {}

SmfTrackBuilder &SmfBuilder::addTrack()
{
    m_tracks.emplace_back();
    return m_tracks.back();
}

SmfBuilder &SmfBuilder::setFormat(int format)
{
    m_format = format;
    return *this;
}

SmfBuilder &SmfBuilder::setDivision(int division)
{
    m_division = division;
    return *this;
}

SmfBuilder &SmfBuilder::setDeclaredTrackCount(int count)
{
    m_declaredTrackCount = count;
    return *this;
}

SmfBuilder &SmfBuilder::setHeaderLength(std::uint32_t length)
{
    m_headerLength = length;
    return *this;
}

SmfBuilder &SmfBuilder::setHeaderId(const std::string &id)
{
    m_headerId = id;
    return *this;
}

SmfBuilder &SmfBuilder::appendRaw(const SmfBytes &bytes)
{
    m_trailer.insert(m_trailer.end(), bytes.begin(), bytes.end());
    return *this;
}

SmfBytes SmfBuilder::bytes() const
{
    SmfBytes out;
    appendId(out, m_headerId);
    // The header length is written as set, but six bytes follow in any case: format, track count
    // and division.
    appendBigEndian(out, m_headerLength, 4);
    appendBigEndian(out, static_cast<std::uint32_t>(m_format), 2);
    // A negative value means that no count was declared, so the real number of tracks is used; a
    // declared 0 is written as 0.
    const int count = m_declaredTrackCount >= 0 ? m_declaredTrackCount : trackCount();
    appendBigEndian(out, static_cast<std::uint32_t>(count), 2);
    // A negative division is written as the low 16 bits of its two's complement.
    appendBigEndian(out, static_cast<std::uint32_t>(m_division), 2);
    for (const SmfTrackBuilder &track : m_tracks) {
        const SmfBytes chunk = track.chunk();
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    // Raw bytes end up behind all tracks, even those added after appendRaw() was called.
    out.insert(out.end(), m_trailer.begin(), m_trailer.end());
    return out;
}

bool SmfBuilder::writeTo(const QString &path) const
{
    return writeBytes(path, bytes());
}

SmfBytes SmfBuilder::varLength(std::uint32_t value)
{
    SmfBytes out;
    appendVarLength(out, value);
    return out;
}

void SmfBuilder::appendVarLength(SmfBytes &out, std::uint32_t value)
{
    int groups = 1;
    // Counts the 7-bit groups needed, at least one, so 0 is written as a single 00. Five groups
    // cover 32 bits, and testing the limit first keeps the shift at 28 or less; a shift by 35
    // would be undefined.
    while (groups < 5 && (value >> (7 * groups)) != 0)
        ++groups;
    for (int i = groups - 1; i >= 0; --i) {
        // Groups go out highest first, and all but the last have the top bit set: 200 splits into
        // 1 and 72, which gives 81 48.
        std::uint8_t byte = (value >> (7 * i)) & 0x7F;
        if (i > 0)
            byte |= 0x80;
        out.push_back(byte);
    }
}

bool writeBytes(const QString &path, const SmfBytes &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 size = static_cast<qint64>(bytes.size());
    // The flush pushes buffered bytes out now, so that an error in writing them shows in the
    // result; a short write gives false as well.
    return file.write(reinterpret_cast<const char *>(bytes.data()), size) == size && file.flush();
}
