// SPDX-License-Identifier: GPL-3.0-or-later
// One track chunk of a Standard MIDI File decoded into its messages, kept packed until
// the reader's merge hands them out. UI thread only.
#pragma once

#include "Log.h"
#include "MidiMessage.h"
#include "SmfStream.h"

#include <QString>

#include <cstdint>
#include <memory>

enum : int {
    MAX_SMF_TRACKS = 40,
    MAX_TRACK_MESSAGES = 100000,
    // No song time may pass what a signed tick counter holds.
    MAX_SONG_TICKS = 0x7FFFFFFF,

    SMF_NO_ERROR = 0,
    SMF_BAD_FORMAT = 2,
    SMF_UNKNOWN_EVENT = 3,
    SMF_READ_FAILURE = 5,
};

// The song's key as its first key-signature event states it.
struct CSmfKeySignature
{
    bool known = false;
    int sharps = 0; // flats negative, -7 .. 7
    bool minor = false;
};

// A decoded message as a track keeps it until the merge hands it out: its time from the
// track's start, and the status (or the internal type's low byte) with its data.
struct CSmfEvent
{
    std::uint32_t time;
    std::uint32_t packed; // kind in bits 0..7, then data1 and data2, or a 24-bit value

    static constexpr std::uint32_t KIND_MASK = 0xFF;

    static CSmfEvent pack(std::uint32_t time, const CMidiMessage &message);
    CMidiMessage unpack(int delta) const;
};

// Inline: the merge unpacks every message of the song.
inline CMidiMessage CSmfEvent::unpack(int delta) const
{
    const int kind = static_cast<int>(packed & KIND_MASK);
    const int data1 = static_cast<int>((packed >> 8) & 0xFF);
    const int data2 = static_cast<int>((packed >> 16) & 0xFF);
    CMidiMessage message;
    if (kind < 0xF0) {
        // Every channel message has the same fields; data2 was stored as 0 where it has none.
        message.noteOnEvent(delta, kind & 0x0F, data1, data2);
        message.setType(kind & 0xF0);
    } else if (kind == (MSG_TEMPO & 0xFF)) {
        message.metaEvent(delta, MSG_TEMPO, static_cast<int>(packed >> 8), 0);
    } else {
        message.metaEvent(delta, 0xF00 | kind, data1, data2);
    }
    return message;
}

// Decodes one track chunk of the file into its messages.
class CSmfTrack
{
public:
    CSmfTrack(CSmfStream &file, int trackNumber);
    CSmfTrack(const CSmfTrack &) = delete;
    CSmfTrack &operator=(const CSmfTrack &) = delete;

    // Storage the song lends for this track's messages, room messages long, in place of
    // its own; taken by the next readChunkHeader when the chunk's messages fit in it.
    void lendStorage(CSmfEvent *storage, int room)
    {
        m_lent = storage;
        m_lentRoom = room;
    }
    // Whether the messages are in the lent storage, from messages() on.
    bool usesLentStorage() const { return m_messages != nullptr && m_messages == m_lent; }
    // Reads the chunk header at the file's current position, skipping chunks of other
    // types, and makes room for as many messages as the chunk can hold. Returns the bytes
    // from that position to the end of this track's chunk (its length + 8 when no other
    // chunk came first), or 0 on failure.
    std::int64_t readChunkHeader();
    // Back to the state of a new decoder, keeping the messages' storage.
    void reset();
    // A message before everything the chunk holds (at time 0).
    void storeFirst(const CMidiMessage &message);
    // In a song timed in frames, tempo events have no meaning and are passed over.
    void setTempoEventsApply(bool apply) { m_tempoApplies = apply; }
    void decodeChunk();

    int error() const { return m_error; }
    const QString &trackName() const { return m_trackName; }
    // Channels with note-ons in this track, one bit each (bit 0 = channel 0).
    unsigned noteChannels() const { return m_noteChannels; }
    // Ticks from the track's start to its first note-on and to its first key
    // signature (-1 without one), and that key.
    std::int64_t firstNoteTime() const { return m_firstNoteTime; }
    std::int64_t keyTime() const { return m_keyTime; }
    const CSmfKeySignature &key() const { return m_key; }
    int length() const { return m_length; }
    const CSmfEvent *messages() const { return m_messages; }

    // Track log lines are printed when their level reaches the gate (process-wide, 0 at start).
    static void setTrackLogLevel(int level);

private:
    int readByte();
    int readDataByte() { return readByte() & 0x7F; }
    std::uint32_t readVarLength();
    std::uint32_t continueVarLength(int firstByte);
    // Reads a length-prefixed body whose length is already read: keeps up to the size
    // of m_text in it, skips the rest.
    void readBody(std::uint32_t length);
    void readText() { readBody(readVarLength()); }
    // A meta event of exactly `bytes` bytes, big-endian; with mayBeEmpty a length of 0 reads as 0.
    std::uint32_t readFixedValue(int bytes, bool mayBeEmpty = false);
    void setError(int code);
    void reserveFor(std::int64_t chunkBytes);
    void grow();
    void store(CMidiMessage message);
    // Channel events decoded straight from memory, one after the other, as long as the
    // whole of each is there, it is stored in the room at hand and nothing is to be
    // logged; what it stops at is left as it was for decodeEvent.
    void decodeChannelEventsInPlace();
    void decodeEvent();
    void decodeSystemEvent(int status, int argument);
    void decodeMetaEvent(int type);
    enum class MetaBody : int;
    struct MetaRule;
    static const MetaRule s_metaRules[];
    void takeTrackName(std::uint32_t length);
    void takeTempo(std::uint32_t value);
    void takeTimeSignature(std::uint32_t value);
    void takeKeySignature(std::uint32_t value);
    void trackLog(int level, const char *format, ...) KV_PRINTF_FORMAT(3, 4);

    CSmfStream &m_file;
    int m_trackNumber;
    std::int64_t m_chunkStart = 0;
    std::uint32_t m_bytesLeft = 0;
    CSmfEvent *m_messages = nullptr; // the lent storage or the own
    int m_length = 0;
    int m_capacity = 0;
    CSmfEvent *m_lent = nullptr;
    int m_lentRoom = 0;
    std::unique_ptr<CSmfEvent[]> m_own;
    int m_ownCapacity = 0;
    int m_runningStatus = 0;
    int m_pendingDelta = 0;
    int m_error = SMF_NO_ERROR;
    bool m_tempoApplies = true;
    QString m_trackName;
    std::int64_t m_time = 0; // ticks since the track's start
    unsigned m_noteChannels = 0;
    std::int64_t m_firstNoteTime = -1;
    std::int64_t m_keyTime = -1;
    CSmfKeySignature m_key;
    char m_text[256] = {};
    int m_textLength = 0;
};
