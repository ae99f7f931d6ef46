// SPDX-License-Identifier: GPL-3.0-or-later
// The Standard MIDI File reader. The file is read into memory once; each track chunk is
// decoded up front by its own CSmfTrack into its messages, and again from memory at every
// rewind; CSmfFile hands the tracks out merged into one time-ordered stream. Bad input is
// logged and leaves what was read before the fault (an empty song when the header is bad).
// UI thread only.
#pragma once

#include "Log.h"
#include "MidiMessage.h"
#include "Queue.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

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

// The MIDI file, read whole into memory when it is opened, as a stream of bytes that can
// be positioned anywhere. Reading past the end reads as the end of the file.
class CSmfStream
{
public:
    CSmfStream() = default;
    CSmfStream(const CSmfStream &) = delete;
    CSmfStream &operator=(const CSmfStream &) = delete;

    // Reads the whole file at path in place of the previous one; false (with the reason
    // logged when it is not a plain failure to open) leaves no file.
    bool open(const QString &path);
    bool isOpen() const { return m_open; }
    void close();

    // The next byte 0..255, or -1 at the end of the file; the end does not move.
    int get() { return m_position >= 0 && m_position < m_size ? m_data[m_position++] : -1; }
    void seek(std::int64_t position) { m_position = position; }
    std::int64_t position() const { return m_position; }

    // The bytes from the position on, for decoding without a check per byte.
    std::int64_t bytesAhead() const
    {
        return m_position >= 0 && m_position < m_size ? m_size - m_position : 0;
    }
    const unsigned char *ahead() const { return m_data.get() + m_position; }
    void skip(int bytes) { m_position += bytes; }

private:
    std::unique_ptr<unsigned char[]> m_data;
    std::int64_t m_capacity = 0;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    bool m_open = false;
};

// A decoded message as a track keeps it until the merge hands it out: its time from the
// track's start, and the status (or the internal type's low byte) with its data.
struct CSmfEvent
{
    std::uint32_t time;
    std::uint32_t packed; // kind in bits 0..7, then data1 and data2, or a 24-bit value

    static CSmfEvent pack(std::uint32_t time, const CMidiMessage &message);
    CMidiMessage unpack(int delta) const;
};

// Decodes one track chunk of the file into its messages.
class CSmfTrack
{
public:
    CSmfTrack(CSmfStream &file, int trackNumber);
    CSmfTrack(const CSmfTrack &) = delete;
    CSmfTrack &operator=(const CSmfTrack &) = delete;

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
    int length() const { return static_cast<int>(m_messages.size()); }
    const CSmfEvent *messages() const { return m_messages.data(); }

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
    void store(CMidiMessage message);
    // A channel event decoded straight from memory when the whole of it is there and
    // nothing is to be logged; false leaves everything as it was for decodeEvent.
    bool decodeChannelEventInPlace();
    void decodeEvent();
    void decodeSystemEvent(int status, int argument);
    void decodeMetaEvent(int type);
    void trackLog(int level, const char *format, ...) KV_PRINTF_FORMAT(3, 4);

    CSmfStream &m_file;
    int m_trackNumber;
    std::int64_t m_chunkStart = 0;
    std::uint32_t m_bytesLeft = 0;
    std::vector<CSmfEvent> m_messages;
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

class CSmfFile
{
public:
    CSmfFile();
    ~CSmfFile();
    CSmfFile(const CSmfFile &) = delete;
    CSmfFile &operator=(const CSmfFile &) = delete;

    // Opens path and reads it; a file that cannot be opened leaves an empty song.
    void load(const QString &path);
    // Decodes the header and every track again from the file's bytes read at load.
    void rewind();
    // The next message of the merged stream, its delta counted from the previous one;
    // MSG_END_OF_SONG once every track is exhausted, and on every later call.
    CMidiMessage nextMessage();
    const QString &songTitle() const { return m_songTitle; }
    // The first key signature of the last file whose tracks were read, when it comes at
    // or before the song's first note.
    const CSmfKeySignature &keySignature() const { return m_keySignature; }
    // The name and the note channels of the track in slot (see CSmfTrack).
    QString trackName(int slot) const;
    unsigned trackNoteChannels(int slot) const;

    // Tracks read by the last rewind (0: empty song), and the error code of the track
    // that stopped the reading, if one did.
    int trackCount() const;
    int trackError() const;

    static void setTrackLogLevel(int level) { CSmfTrack::setTrackLogLevel(level); }
    // Ticks per quarter note; in a song timed in frames, ticks per second, under a tempo
    // of one quarter a second that the stream starts with.
    static int ppqn() { return s_ppqn; }
    // A duration in 96ths of a quarter note in song ticks, truncated toward zero.
    static int ticksFrom96(float value);

private:
    void clearSong();
    void findKeySignature();
    bool readHeader(int &tracks, int &division);
    // Sets ppqn from the header's division; false when no time can be made of it.
    bool takeDivision(int division);
    void startMerge();

    CSmfStream m_file;
    std::unique_ptr<CSmfTrack> m_tracks[MAX_SMF_TRACKS];
    int m_slotsInUse = 0;        // slots from this one on have no decoder
    bool m_framesTiming = false; // the division counts frames per second, not quarters

    // The merge: per track its next and its end message and the key of the next one,
    // (time, track number), or none left; a tree of losers over the keys holds at each
    // node the track that lost there, and at 0 the track of the smallest key.
    enum : int { MERGE_LEAVES = 64 };
    const CSmfEvent *m_next[MAX_SMF_TRACKS] = {};
    const CSmfEvent *m_end[MAX_SMF_TRACKS] = {};
    std::uint64_t m_keys[MERGE_LEAVES] = {};
    std::uint8_t m_losers[MERGE_LEAVES] = {};
    int m_leafCount = 0;     // 0: nothing to merge
    std::uint32_t m_now = 0; // the time of the last message handed out
    QString m_songTitle;
    CSmfKeySignature m_keySignature;
    int m_trackError = SMF_NO_ERROR;

    static int s_ppqn;
};
