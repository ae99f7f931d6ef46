// SPDX-License-Identifier: GPL-3.0-or-later
// The Standard MIDI File reader. Each track chunk is decoded up front by its own
// CSmfTrack into a queue of messages; CSmfFile hands the tracks out merged into one
// time-ordered stream. The file stays open, so the song can be read again from its
// start at every rewind. Bad input is logged and leaves what was read before the fault
// (an empty song when the header is bad). UI thread only.
#pragma once

#include "Log.h"
#include "MidiMessage.h"
#include "Queue.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

enum : int {
    MAX_SMF_TRACKS = 40,
    MAX_TRACK_MESSAGES = 100000,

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

// The open MIDI file as a buffered stream of bytes that can be positioned anywhere.
// Read failures read as the end of the file; nothing throws.
class CSmfStream
{
public:
    CSmfStream();
    CSmfStream(const CSmfStream &) = delete;
    CSmfStream &operator=(const CSmfStream &) = delete;

    bool open(const QString &path); // closes the previous file first
    bool isOpen() const { return m_file.isOpen(); }

    // The next byte 0..255, or -1 at the end of the file or on a read failure.
    int get() { return m_next < m_filled ? m_buffer[m_next++] : refill(); }
    void seek(std::int64_t position);
    std::int64_t position() const { return m_bufferStart + m_next; }

private:
    int refill();

    QFile m_file;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::int64_t m_bufferStart = 0; // file position of m_buffer[0]
    int m_next = 0;
    int m_filled = 0;
};

// Decodes one track chunk of the file into its message queue.
class CSmfTrack
{
public:
    CSmfTrack(CSmfStream &file, int trackNumber);
    CSmfTrack(const CSmfTrack &) = delete;
    CSmfTrack &operator=(const CSmfTrack &) = delete;

    // Reads the chunk header at the file's current position, skipping chunks of other
    // types. Returns the bytes from that position to the end of this track's chunk
    // (its length + 8 when no other chunk came first), or 0 on failure.
    std::int64_t readChunkHeader();
    // Back to the state of a new decoder, keeping the queue's storage.
    void reset();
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
    int length() const { return m_messages.length(); }
    CMidiMessage pop() { return m_messages.pop(); }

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
    void store(const CMidiMessage &message);
    void decodeEvent();
    void decodeSystemEvent(int status, int argument);
    void decodeMetaEvent(int type);
    void trackLog(int level, const char *format, ...) KV_PRINTF_FORMAT(3, 4);

    CSmfStream &m_file;
    int m_trackNumber;
    std::int64_t m_chunkStart = 0;
    std::uint32_t m_bytesLeft = 0;
    CQueue<CMidiMessage> m_messages;
    int m_runningStatus = 0;
    int m_pendingDelta = 0;
    int m_error = SMF_NO_ERROR;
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
    // Reads the header and every track again from the start of the open file.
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
    static int ppqn() { return s_ppqn; }
    // A duration in 96ths of a quarter note in song ticks, truncated toward zero.
    static int ticksFrom96(float value);

private:
    void clearSong();
    void findKeySignature();
    bool readHeader(int &tracks, int &division);

    CSmfStream m_file;
    std::unique_ptr<CSmfTrack> m_tracks[MAX_SMF_TRACKS];
    CMidiMessage m_heads[MAX_SMF_TRACKS];
    int m_slotsInUse = 0; // slots from this one on have no decoder
    QString m_songTitle;
    CSmfKeySignature m_keySignature;
    int m_trackError = SMF_NO_ERROR;

    static int s_ppqn;
};
