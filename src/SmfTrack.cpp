// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfTrack.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Turns one track chunk of a Standard MIDI File into an array of packed events, each stamped with
// its absolute time in ticks. After a reset, the chunk header is read first: it sets the byte
// budget, the start position and the storage that decoding depends on. Decoding then alternates
// between a fast loop over runs of channel events and a general path that takes one event of
// whatever kind, with meta events steered by a table. The stream's position and the budget of
// bytes left must move together. An error code stays set and ends the decoding, while events
// stored before it remain.
int s_trackLogGate = 0;

// The largest value the four bytes of a standard variable-length quantity hold.
constexpr std::uint32_t MAX_VAR_LENGTH = 0x0FFFFFFF;
// 2^7: a beat of a 128th note. Beyond it a beat is shorter than a tick at usual resolutions.
constexpr int MAX_TIME_SIGNATURE_POWER = 7;

// The number of leading bytes of text that form whole UTF-8 sequences, for text cut
// at a buffer's end.
int wholeUtf8Prefix(const char *text, int length)
{
    // Steps back over at most four bytes to the one that starts the last sequence. With a text
    // ending in E2 82, the lead byte E2 needs three bytes and only two are there, so both are cut.
    // Four continuation bytes in a row belong to no valid sequence; the length then stays as it
    // is.
    int start = length;
    for (int back = 0; back < 4 && start > 0; ++back) {
        const unsigned char byte = static_cast<unsigned char>(text[start - 1]);
        --start;
        if ((byte & 0xC0) != 0x80) {
            const int needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length - start >= needed ? length : start;
        }
    }
    return length;
}

// The text ends at its first NUL, if it has one. Only without a NUL can a cut at the buffer's end
// have split a character, so only then is the tail trimmed.
QString decodeText(const char *text, int length, bool truncated)
{
    const char *nul = static_cast<const char *>(std::memchr(text, 0, static_cast<size_t>(length)));
    if (nul)
        length = static_cast<int>(nul - text);
    else if (truncated)
        length = wholeUtf8Prefix(text, length);
    const QByteArray bytes(text, length);
    QStringDecoder toUtf16(QStringDecoder::Utf8);
    // The decoder does its work when its result is converted to QString, so this must stay a
    // QString and not become auto: hasError below is only meaningful after the conversion.
    QString result = toUtf16(bytes);
    // Older files are written in an 8-bit code page; Latin-1 keeps them readable.
    if (toUtf16.hasError())
        result = QString::fromLatin1(bytes);
    return result;
}

} // namespace

// The stream cannot be copied, so the track keeps a reference to it and must not outlive it. Its
// position is common to all who read from it, which is why decodeChunk seeks before it reads.
CSmfTrack::CSmfTrack(CSmfStream &file, int trackNumber) : m_file(file), m_trackNumber(trackNumber) {}

// Forgets the lent storage but keeps the track's own block for reuse by reserveFor. Storage must
// therefore be lent after this call and before readChunkHeader, and a tempo switch turned off
// earlier is on again. A time of -1 means that no note or key has been seen yet.
void CSmfTrack::reset()
{
    m_chunkStart = 0;
    m_bytesLeft = 0;
    m_messages = nullptr;
    m_length = 0;
    m_capacity = 0;
    m_lent = nullptr;
    m_lentRoom = 0;
    m_runningStatus = 0;
    m_pendingDelta = 0;
    m_error = SMF_NO_ERROR;
    m_tempoApplies = true;
    m_trackName.clear();
    m_time = 0;
    m_noteChannels = 0;
    m_firstNoteTime = -1;
    m_keyTime = -1;
    m_key = CSmfKeySignature();
    m_textLength = 0;
    m_text[0] = '\0';
}

// The gate is shared by all tracks. Lines below it are dropped, so a higher gate logs less; above
// 2 it also lets decodeChunk use the fast loop, which logs nothing.
void CSmfTrack::setTrackLogLevel(int level)
{
    s_trackLogGate = level;
}

void CSmfTrack::trackLog(int level, const char *format, ...)
{
    if (level < s_trackLogGate)
        return;
    std::FILE *out = logOutput();
    // The length printed is what remains of the chunk at this moment, not its full size, so it
    // falls from line to line.
    std::fprintf(out, "Track %d length %5lu: ", m_trackNumber, static_cast<unsigned long>(m_bytesLeft));
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputc('\n', out);
    std::fflush(out);
}

void CSmfTrack::setError(int code)
{
    // Passing SMF_NO_ERROR clears an earlier error; with none set there is nothing to do. Any
    // other code replaces the one before, so callers that want to keep the first cause check
    // m_error themselves.
    if (code == SMF_NO_ERROR && m_error == SMF_NO_ERROR)
        return;
    m_error = code;
    if (code != SMF_NO_ERROR)
        logError("Error Fail %d", code);
}

// Gives 0 both at the end of the chunk, which is no error, and at the end of the file, which is
// one. Callers must look at m_error to tell a real 0 from a failed read. A chunk that ends after
// 90 3C thus yields velocity 0, a note off.
int CSmfTrack::readByte()
{
    if (m_bytesLeft == 0)
        return 0;
    const int c = m_file.get();
    --m_bytesLeft;
    if (c < 0) {
        if (m_error == SMF_NO_ERROR) {
            logError("Unexpected end of file");
            setError(SMF_READ_FAILURE);
        }
        // An emptied budget also ends the loop in decodeChunk and makes further reads return 0
        // without touching the stream.
        m_bytesLeft = 0;
        return 0;
    }
    return c;
}

std::uint32_t CSmfTrack::readVarLength()
{
    return continueVarLength(readByte());
}

// Takes the first byte as an argument because decodeEvent has already read it when a system event
// turns up. Each byte adds seven bits and its top bit announces another: 81 48 gives 1 * 128 + 72
// = 200.
std::uint32_t CSmfTrack::continueVarLength(int firstByte)
{
    // Five bytes carry up to 35 bits, so the sum needs 64 bits for the range check below to see an
    // overflow.
    std::uint64_t value = static_cast<std::uint32_t>(firstByte) & 0x7F;
    if (firstByte & 0x80) {
        for (int more = 1; more <= 4; ++more) {
            const int c = readByte();
            if (m_error != SMF_NO_ERROR)
                return 0;
            value = (value << 7) | static_cast<std::uint32_t>(c & 0x7F);
            if (!(c & 0x80))
                break;
            if (more == 4)
                value = UINT64_MAX; // a sixth byte would follow
        }
    }
    if (value > MAX_VAR_LENGTH) {
        logError("Variable length value too large");
        setError(SMF_READ_FAILURE);
        return 0;
    }
    if (value > 400)
        trackLog(2, "Large variable length data %d", static_cast<int>(value));
    return static_cast<std::uint32_t>(value);
}

void CSmfTrack::readBody(std::uint32_t length)
{
    // Cleared before any check, so that a caller logging m_text after a failure does not show the
    // text of an earlier event.
    m_textLength = 0;
    m_text[0] = '\0';
    if (m_error != SMF_NO_ERROR)
        return;
    // Checked up front because readByte would fill a body longer than the chunk with zeros and
    // report nothing.
    if (length > m_bytesLeft) {
        logError("Event length %lu past the end of the track", static_cast<unsigned long>(length));
        setError(SMF_READ_FAILURE);
        return;
    }
    const int kept = static_cast<int>(std::min<std::uint32_t>(length, sizeof(m_text) - 1));
    // Reads the whole body even when m_text holds only its beginning; otherwise the rest would be
    // decoded as events.
    for (std::uint32_t i = 0; i < length && m_error == SMF_NO_ERROR; ++i) {
        const int c = readByte();
        if (static_cast<int>(i) < kept)
            m_text[i] = static_cast<char>(c);
    }
    if (m_error != SMF_NO_ERROR)
        return;
    m_textLength = kept;
    m_text[kept] = '\0';
}

// Reads a length and then a big-endian number of that many bytes: 03 07 A1 20 gives 0x07A120, or
// 500000. A length other than the expected one is an error that ends the track. The result counts
// only while m_error is clear.
std::uint32_t CSmfTrack::readFixedValue(int bytes, bool mayBeEmpty)
{
    const std::uint32_t length = readVarLength();
    if (m_error != SMF_NO_ERROR || (length == 0 && mayBeEmpty))
        return 0;
    if (length != static_cast<std::uint32_t>(bytes)) {
        logError("Meta event of length %lu, %d expected", static_cast<unsigned long>(length), bytes);
        setError(SMF_BAD_FORMAT);
        return 0;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<std::uint32_t>(readByte());
    return value;
}

// Finds the next track chunk from the stream's position and leaves the stream at its first event.
// The result is the distance from the starting position to the chunk's declared end, or 0 on
// failure: a foreign chunk of 10 bytes before a track of 100 gives 18 + 8 + 100 = 126.
std::int64_t CSmfTrack::readChunkHeader()
{
    std::int64_t skipped = 0;
    for (;;) {
        // readByte returns 0 without reading when the budget is empty, so the length bytes below
        // need one. The id is read from the stream directly and does not use it up.
        m_bytesLeft = 8;
        char id[5] = {};
        bool printable = true;
        for (int i = 0; i < 4; ++i) {
            const int c = m_file.get();
            if (c < 0)
                printable = false;
            id[i] = static_cast<char>(c);
            printable = printable && c >= 0x20 && c < 0x7F;
        }
        const bool isTrack = printable && std::memcmp(id, "MTrk", 4) == 0;
        // The end of the file arrives here too, since get then returns -1. That is also how the
        // search ends when no track chunk follows.
        if (!printable) {
            logError("No valid Midi tracks");
            setError(SMF_BAD_FORMAT);
            return 0;
        }
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<std::uint32_t>(readByte());
        if (m_error != SMF_NO_ERROR)
            return 0;
        if (isTrack) {
            m_bytesLeft = length;
            trackLog(9, "Track Length %lu", static_cast<unsigned long>(length));
            m_chunkStart = m_file.position();
            // The declared length may exceed what the file holds; storage is sized by the bytes
            // really there.
            reserveFor(std::min<std::int64_t>(length, m_file.bytesAhead()));
            return skipped + 8 + length;
        }
        // Chunks of other types may stand between the tracks; they are not ours to read.
        logWarn("Skipping chunk \"%s\" of %lu bytes", id, static_cast<unsigned long>(length));
        // A length past the end of the file is harmless here: the next pass reads no id and
        // reports the error.
        m_file.seek(m_file.position() + length);
        skipped += 8 + static_cast<std::int64_t>(length);
    }
}

// Picks the storage before decoding: the lent block if it is large enough, else the track's own. A
// chunk of 3000 bytes asks for 3000 / 3 + 16 = 1016 events.
void CSmfTrack::reserveFor(std::int64_t chunkBytes)
{
    // A note under running status takes three bytes (a delta and two data bytes); fewer
    // only where program changes or pressures stand alone, and the storage then grows
    // once. One more for a message stored ahead of the chunk.
    const int wanted = static_cast<int>(std::min<std::int64_t>(MAX_TRACK_MESSAGES, chunkBytes / 3 + 16));
    if (m_lent && m_lentRoom >= wanted) {
        m_messages = m_lent;
        m_capacity = std::min<int>(m_lentRoom, MAX_TRACK_MESSAGES);
        // Own storage a larger song before needed is not kept meanwhile.
        if (m_ownCapacity > 4096) {
            m_own.reset();
            m_ownCapacity = 0;
        }
        return;
    }
    // Own storage of a far larger song before is given back; pages never written cost nothing.
    if (m_ownCapacity < wanted || m_ownCapacity > 4 * wanted + 4096) {
        m_own.reset(new CSmfEvent[static_cast<size_t>(wanted)]);
        m_ownCapacity = wanted;
    }
    m_messages = m_own.get();
    m_capacity = m_ownCapacity;
}

// Doubles the room, within 16 and MAX_TRACK_MESSAGES, and always moves the events to own storage,
// even from a lent block, which is left as it was.
void CSmfTrack::grow()
{
    const int grown = std::max(16, std::min<int>(MAX_TRACK_MESSAGES, 2 * m_capacity));
    std::unique_ptr<CSmfEvent[]> bigger(new CSmfEvent[static_cast<size_t>(grown)]);
    if (m_length > 0)
        std::memcpy(bigger.get(), m_messages, static_cast<size_t>(m_length) * sizeof(CSmfEvent));
    // Only after the copy: m_messages may point into the old own block, which this assignment
    // frees.
    m_own = std::move(bigger);
    m_ownCapacity = grown;
    m_messages = m_own.get();
    m_capacity = grown;
}

// Puts a message at time 0 ahead of all others by shifting the whole array, so it costs time in
// proportion to the events stored. The track's time and pending delta stay untouched.
void CSmfTrack::storeFirst(const CMidiMessage &message)
{
    if (m_length == m_capacity)
        grow();
    if (m_length > 0)
        std::memmove(m_messages + 1, m_messages, static_cast<size_t>(m_length) * sizeof(CSmfEvent));
    m_messages[0] = CSmfEvent::pack(0, message);
    ++m_length;
}

// Needs a successful readChunkHeader before it. The chunk's length ends the loop, not an End of
// Track event. Running out of room ends it as well, but sets no error code.
void CSmfTrack::decodeChunk()
{
    m_file.seek(m_chunkStart);
    // The same limit as a queue of MAX_TRACK_MESSAGES that keeps one slot free.
    const int room = MAX_TRACK_MESSAGES - 1;
    while (m_bytesLeft != 0) {
        // The fast loop writes no log lines. Those for channel events have levels 1 and 2, so it
        // may run only when the gate hides both. It stops at whatever it cannot handle, and
        // decodeEvent then takes that one event.
        if (s_trackLogGate > 2)
            decodeChannelEventsInPlace();
        if (m_bytesLeft == 0)
            break;
        if (m_length >= room) {
            logError("Out of Space");
            break;
        }
        decodeEvent();
        if (m_error != SMF_NO_ERROR)
            break;
    }
    m_chunkStart = m_file.position();
}

// Stamps the event with the absolute m_time; the delta inside the message is not kept. After an
// error nothing is stored, since the data bytes may be zeros from a failed read.
void CSmfTrack::store(CMidiMessage message)
{
    if (m_error != SMF_NO_ERROR)
        return;
    if (m_length == m_capacity)
        grow();
    m_messages[m_length++] = CSmfEvent::pack(static_cast<std::uint32_t>(m_time), message);
    m_pendingDelta = 0;
}

// Works on local copies of the track's state and writes them back at the end. An event is
// committed only when complete: leaving the loop earlier keeps p at the event's delta, so
// decodeEvent reads it again from there and does any growing or error reporting.
void CSmfTrack::decodeChannelEventsInPlace()
{
    // The longest channel event: a delta of four bytes, a status and two data bytes.
    constexpr int LONGEST = 7;
    const std::int64_t readable = std::min<std::int64_t>(m_bytesLeft, m_file.bytesAhead());
    if (readable < LONGEST)
        return;
    const unsigned char *const start = m_file.ahead();
    const unsigned char *p = start;
    // Every event that starts at or before the last one begins has all its bytes there.
    const unsigned char *const last = start + (readable - LONGEST);
    // The same room as decodeChunk's, or the end of the storage at hand.
    const int room = std::min<int>(m_capacity, MAX_TRACK_MESSAGES - 1);
    CSmfEvent *const out = m_messages;
    int length = m_length;
    std::int64_t time = m_time;
    int running = m_runningStatus;
    unsigned channels = m_noteChannels;
    while (p <= last && length < room) {
        const unsigned char *q = p;
        std::uint32_t delta = *q++;
        if (delta & 0x80) {
            delta &= 0x7F;
            int more = 0;
            for (;;) {
                const unsigned c = *q++;
                delta = (delta << 7) | (c & 0x7F);
                if (!(c & 0x80))
                    break;
                if (++more == 3)
                    goto done; // a fifth byte: too large, reported by decodeEvent
            }
        }
        if (time + delta > MAX_SONG_TICKS)
            break;
        int status = *q;
        if (status & 0x80) {
            if (status >= 0xF0)
                break;
            ++q;
        } else {
            if (running == 0)
                break;
            status = running;
        }
        // Set before a note on of velocity 0 is rewritten below, so the following data bytes still
        // count as note on. From here on nothing leaves the loop before the event is stored.
        running = status;
        const std::uint32_t data1 = *q++ & 0x7Fu;
        std::uint32_t data2 = 0;
        const int type = status & 0xF0;
        if (type != 0xC0 && type != 0xD0) {
            data2 = *q++ & 0x7Fu;
            if (type == 0x90) {
                if (data2 == 0) {
                    // Status 0x93 becomes 0x83: the same channel, with the type of a note off.
                    status -= 0x10; // a note off, velocity 0
                } else {
                    channels |= 1u << (status & 0x0F);
                    if (m_firstNoteTime < 0)
                        m_firstNoteTime = time + delta;
                }
            }
        }
        time += delta;
        // Must keep the layout of CSmfEvent::pack: status in the low byte, then the two data
        // bytes. Key 60 at velocity 100 with status 0x92 gives 0x643C92.
        out[length++] = {static_cast<std::uint32_t>(time),
                         static_cast<std::uint32_t>(status) | data1 << 8 | data2 << 16};
        p = q;
    }
done:
    if (p == start)
        return;
    // Stream and budget advance by the same count. The pending delta can be dropped because m_time
    // already contains it and every event taken here was stored.
    const auto used = static_cast<std::uint32_t>(p - start);
    m_file.skip(static_cast<int>(used));
    m_bytesLeft -= used;
    m_length = length;
    m_time = time;
    m_runningStatus = running;
    m_noteChannels = channels;
    m_pendingDelta = 0;
}

// Decodes one event of any kind, reading a byte ahead: after a status byte, data1 is the first
// data byte, the type of a meta event or the first byte of a system event's length.
void CSmfTrack::decodeEvent()
{
    const std::uint32_t delta = readVarLength();
    if (m_error != SMF_NO_ERROR)
        return;
    if (delta > static_cast<std::uint32_t>(INT_MAX - m_pendingDelta)) {
        logError("Delta time too large");
        setError(SMF_READ_FAILURE);
        return;
    }
    // Grows over events that store nothing, until store clears it: a text after 10 ticks and a
    // note 5 ticks later leave 15 for the note. m_time runs on regardless.
    m_pendingDelta += static_cast<int>(delta);
    m_time += delta;
    if (m_time > MAX_SONG_TICKS) {
        // Each delta fits, but the song's time would pass what its counters hold.
        logError("Song time past %d ticks", static_cast<int>(MAX_SONG_TICKS));
        setError(SMF_READ_FAILURE);
        return;
    }

    int status = readByte();
    int data1;
    if (status & 0x80) {
        // Meta and system-exclusive events leave a channel status in force: widely used
        // files go on with data bytes after them.
        if (status < 0xF0)
            m_runningStatus = status;
        data1 = readByte();
    } else {
        data1 = status;
        status = m_runningStatus;
    }
    if (m_error != SMF_NO_ERROR)
        return;
    if (status >= 0xF0) {
        decodeSystemEvent(status, data1);
        return;
    }

    const int channel = status & 0x0F;
    // Only after system events have branched off: their length needs the top bit of this byte.
    data1 &= 0x7F;
    CMidiMessage message;
    switch (status & 0xF0) {
    case 0x80:
        message.noteOffEvent(m_pendingDelta, channel, data1, readDataByte());
        trackLog(1, "Chan %d Note off", channel + 1);
        break;
    case 0x90: {
        const int velocity = readDataByte();
        if (velocity > 0) {
            message.noteOnEvent(m_pendingDelta, channel, data1, velocity);
            m_noteChannels |= 1u << channel;
            if (m_firstNoteTime < 0)
                m_firstNoteTime = m_time;
            trackLog(1, "Chan %d note on %d", channel + 1, data1);
        } else {
            message.noteOffEvent(m_pendingDelta, channel, data1, 0);
            trackLog(1, "Chan %d note OFF %d", channel + 1, data1);
        }
        break;
    }
    case 0xA0:
        message.keyPressureEvent(m_pendingDelta, channel, data1, readDataByte());
        trackLog(2, "Chan %d After touch", channel + 1);
        break;
    case 0xB0: {
        const int value = readDataByte();
        message.controlChangeEvent(m_pendingDelta, channel, data1, value);
        trackLog(2, "Chan %d Control Change %d %d", channel + 1, data1, value);
        break;
    }
    case 0xC0:
        message.programChangeEvent(m_pendingDelta, channel, data1);
        trackLog(2, "Chan %d Program change %d", channel + 1, data1 + 1);
        break;
    case 0xD0:
        message.channelPressureEvent(m_pendingDelta, channel, data1);
        trackLog(2, "Chan %d Channel Pressure", channel + 1);
        break;
    case 0xE0:
        message.pitchBendEvent(m_pendingDelta, channel, data1, readDataByte());
        trackLog(2, "Chan %d Pitch bend", channel + 1);
        break;
    default:
        // A data byte before any channel status: dropped, its delta carries over.
        return;
    }
    store(message);
}

// System-exclusive data is read past and not stored, so its delta stays pending. Other system
// statuses have their body skipped in the same way and then end the track with an error, unless
// reading the body already set one.
void CSmfTrack::decodeSystemEvent(int status, int argument)
{
    if (status == 0xFF) {
        decodeMetaEvent(argument);
        return;
    }
    if (status == 0xF0 || status == 0xF7) {
        trackLog(2, "SYSEXEVENT xx");
        readBody(continueVarLength(argument));
        return;
    }
    trackLog(99, "UNKNOWN");
    readBody(continueVarLength(argument));
    if (m_error == SMF_NO_ERROR)
        setError(SMF_UNKNOWN_EVENT);
}

// How each meta event is read, and what is logged of it or taken from it. Events not in
// the table are valid too: their length says where the next event is.
enum class CSmfTrack::MetaBody : int {
    TEXT,           // length-prefixed bytes, logged as text
    SKIPPED,        // length-prefixed bytes, not shown
    VALUE,          // a big-endian number of exactly `bytes` bytes
    VALUE_OR_EMPTY, // the same, or no bytes at all (read as 0)
};

// One row per known meta type. The byte count matters only for the two VALUE kinds, and the label
// and log level only for rows without a take method.
struct CSmfTrack::MetaRule
{
    int type;
    MetaBody body;
    int bytes;
    int logLevel;
    const char *label;
    // Takes the value (or the text's declared length) into the track; it logs for itself.
    void (CSmfTrack::*take)(std::uint32_t value);
};

const CSmfTrack::MetaRule CSmfTrack::s_metaRules[] = {
    // Files in the wild write the sequence number without its number too, which the format allows.
    {0x00, MetaBody::VALUE_OR_EMPTY, 2, 3, "Sequence Number", nullptr},
    {0x01, MetaBody::TEXT, 0, 2, "Text", nullptr},
    {0x02, MetaBody::TEXT, 0, 3, "Copyright", nullptr},
    {0x03, MetaBody::TEXT, 0, 3, "Seq/Track Name", &CSmfTrack::takeTrackName},
    {0x04, MetaBody::TEXT, 0, 2, "Instrument", nullptr},
    {0x05, MetaBody::TEXT, 0, 2, "Lyric", nullptr},
    {0x06, MetaBody::TEXT, 0, 2, "METAMARKER", nullptr},
    {0x07, MetaBody::TEXT, 0, 2, "METACUEPT", nullptr},
    {0x20, MetaBody::VALUE, 1, 2, "MIDI Channel Prefix", nullptr},
    {0x21, MetaBody::VALUE, 1, 2, "MIDI Port", nullptr},
    {0x2F, MetaBody::SKIPPED, 0, 2, "End of Track", nullptr}, // empty in a well-formed file
    {0x51, MetaBody::VALUE, 3, 2, "Set Tempo", &CSmfTrack::takeTempo},
    {0x54, MetaBody::TEXT, 0, 2, "SMPTE Offset", nullptr},
    {0x58, MetaBody::VALUE, 4, 4, "Time Signature", &CSmfTrack::takeTimeSignature},
    {0x59, MetaBody::VALUE, 2, 4, "Key Signature", &CSmfTrack::takeKeySignature},
    {0x7F, MetaBody::TEXT, 0, 2, "sequencer Specific", nullptr},
};

void CSmfTrack::decodeMetaEvent(int type)
{
    if (m_error != SMF_NO_ERROR)
        return;
    const MetaRule *rule = std::find_if(std::begin(s_metaRules), std::end(s_metaRules),
                                        [type](const MetaRule &r) { return r.type == type; });
    // An unknown type is no error: its text is read and logged, and decoding goes on after it.
    if (rule == std::end(s_metaRules)) {
        readText();
        trackLog(99, "UNKNOWN meta event 0x%02x %s", type, m_text);
        return;
    }
    std::uint32_t value = 0;
    if (rule->body == MetaBody::TEXT || rule->body == MetaBody::SKIPPED) {
        value = readVarLength();
        readBody(value);
    } else {
        value = readFixedValue(rule->bytes, rule->body == MetaBody::VALUE_OR_EMPTY);
    }
    // Called even when reading the body failed, so each take method has to check m_error before it
    // changes the track.
    if (rule->take)
        (this->*rule->take)(value);
    else if (rule->body == MetaBody::TEXT)
        trackLog(rule->logLevel, "%s %s", rule->label, m_text);
    else if (rule->body == MetaBody::SKIPPED)
        trackLog(rule->logLevel, "%s", rule->label);
    else
        trackLog(rule->logLevel, "%s %lu", rule->label, static_cast<unsigned long>(value));
}

// A later name replaces an earlier one. A declared length above the stored one tells decodeText
// that the text was cut.
void CSmfTrack::takeTrackName(std::uint32_t length)
{
    if (m_error == SMF_NO_ERROR)
        m_trackName = decodeText(m_text, m_textLength, length > static_cast<std::uint32_t>(m_textLength));
    trackLog(3, "Seq/Track Name %s", m_text);
}

// The value is in microseconds per quarter note, 500000 being 120 beats a minute. A tempo that is
// passed over stores nothing, and its delta goes to the next message.
void CSmfTrack::takeTempo(std::uint32_t value)
{
    if (m_error != SMF_NO_ERROR)
        return;
    const int tempo = static_cast<int>(value);
    if (tempo == 0) {
        // No time would pass in the song at all.
        logWarn("Tempo 0 skipped");
        return;
    }
    if (!m_tempoApplies) {
        trackLog(2, "Set Tempo %d passed over in a song timed in frames", tempo);
        return;
    }
    CMidiMessage message;
    message.metaEvent(m_pendingDelta, MSG_TEMPO, tempo, 0);
    store(message);
    trackLog(2, "Set Tempo %d", tempo);
}

// The four bytes are numerator, power of two, metronome and quarter: 06 03 gives 6 / 2^3, or 6/8.
// The last two are only logged.
void CSmfTrack::takeTimeSignature(std::uint32_t value)
{
    if (m_error != SMF_NO_ERROR)
        return;
    const int numerator = static_cast<int>(value >> 24);
    const int power = static_cast<int>((value >> 16) & 0xFF);
    const int metronome = static_cast<int>((value >> 8) & 0xFF);
    const int quarter = static_cast<int>(value & 0xFF);
    if (numerator == 0 || power > MAX_TIME_SIGNATURE_POWER) {
        logWarn("Time signature %d/2^%d skipped", numerator, power);
        return;
    }
    CMidiMessage message;
    // With the power limited to 7 the denominator is at most 128, which fits the eight bits that
    // pack keeps of it.
    message.metaEvent(m_pendingDelta, MSG_TIME_SIGNATURE, numerator, 1 << power);
    store(message);
    trackLog(4, "Time Signature %d/%d metronome %d quarter %d", numerator, 1 << power, metronome, quarter);
}

void CSmfTrack::takeKeySignature(std::uint32_t value)
{
    // The high byte is signed: 0xFD is -3, three flats.
    const int sharps = static_cast<signed char>(value >> 8);
    trackLog(4, "Key Signature %d %s", sharps, (value & 0xFF) ? "Minor" : "Major");
    // The first signature in range wins. One out of range leaves m_keyTime at -1, so a later one
    // can still be taken.
    if (m_error == SMF_NO_ERROR && m_keyTime < 0 && sharps >= -7 && sharps <= 7) {
        m_keyTime = m_time;
        m_key.known = true;
        m_key.sharps = sharps;
        m_key.minor = (value & 0xFF) != 0;
    }
}

// Packs a message into a time and one 32-bit word, the kind in the low byte and 24 bits of data
// above it. The caller supplies the absolute time, as the message's own delta is not stored.
CSmfEvent CSmfEvent::pack(std::uint32_t time, const CMidiMessage &message)
{
    const std::uint32_t kind = message.type() < 0xF0
                                   ? static_cast<std::uint32_t>(message.type() | message.channel())
                                   : static_cast<std::uint32_t>(message.type()) & KIND_MASK;
    std::uint32_t data;
    // A tempo needs all 24 data bits as one number: 500000 is 0x07A120 and would not survive being
    // cut to 8 bits. Other messages share the space between data1 and data2, eight bits each.
    if (message.type() == MSG_TEMPO)
        data = static_cast<std::uint32_t>(message.data1()) & 0xFFFFFF;
    else
        data = (static_cast<std::uint32_t>(message.data1()) & 0xFF) |
               (static_cast<std::uint32_t>(message.data2()) & 0xFF) << 8;
    return {time, kind | data << 8};
}
