// SPDX-License-Identifier: GPL-3.0-or-later
// The Standard MIDI File reader. The file is read into memory once; each track chunk is
// decoded up front by its own CSmfTrack into its messages, and again from memory at every
// rewind; CSmfFile hands the tracks out merged into one time-ordered stream. Bad input is
// logged and leaves what was read before the fault (an empty song when the header is bad).
// UI thread only.
#pragma once

#include "MidiMessage.h"
#include "SmfTrack.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class CSmfFile
{
public:
    CSmfFile();
    ~CSmfFile();
    CSmfFile(const CSmfFile &) = delete;
    CSmfFile &operator=(const CSmfFile &) = delete;

    // Opens path and reads it; a file that cannot be opened leaves an empty song.
    void load(const QString &path);
    // The same for a file made in memory; name is what the log calls it.
    void loadBytes(const QByteArray &bytes, const QString &name);
    // Decodes the header and every track again from the file's bytes read at load.
    void rewind();
    // The next message of the merged stream, its delta counted from the previous one;
    // MSG_END_OF_SONG once every track is exhausted, and on every later call.
    CMidiMessage nextMessage();
    // The slot of the track whose message nextMessage returned last (-1 for the end).
    int lastTrack() const { return m_stepTrack; }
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
    // Takes the next time at which some track has a message, and those tracks; false at the end.
    bool startStep();
    static std::int32_t mergeOrder(std::uint32_t time)
    {
        return static_cast<std::int32_t>(time ^ 0x80000000u);
    }
    // nextMessage past the messages of the last track of a time.
    CMidiMessage nextStepMessage();

    // Makes room for every message the file can hold, lent to the tracks one after the other.
    void reserveStorage(int tracks);

    CSmfStream m_file;
    std::unique_ptr<CSmfTrack> m_tracks[MAX_SMF_TRACKS];
    // One block for the messages of all tracks: one allocation per song, not one per track.
    std::unique_ptr<CSmfEvent[]> m_storage;
    std::int64_t m_storageCapacity = 0;
    int m_slotsInUse = 0;        // slots from this one on have no decoder
    bool m_framesTiming = false; // the division counts frames per second, not quarters

    // The merge, one time after the other: at each time the tracks that have messages then
    // hand them out in track order, each all of its own at once (a chord, a controller
    // with its note). Per track its next and its end message and the time of the next
    // one, NO_TIME past its end and in the slots past the last track.
    enum : int { MERGE_SLOTS = (MAX_SMF_TRACKS + 7) / 8 * 8 };
    static constexpr std::uint32_t NO_TIME = 0xFFFFFFFF;
    static_assert(MAX_SONG_TICKS < NO_TIME, "no message is at the time of no message");
    static_assert(MERGE_SLOTS <= 64, "a track is one bit of the step's tracks");
    const CSmfEvent *m_next[MAX_SMF_TRACKS] = {};
    const CSmfEvent *m_end[MAX_SMF_TRACKS] = {};
    // Stored as signed numbers with the top bit flipped, in the order of the times, which
    // the processor compares four at a time.
    alignas(16) std::int32_t m_nextTime[MERGE_SLOTS] = {};
    int m_slotsSearched = 0;        // the slots the search for the next time runs over
    std::uint32_t m_stepTime = 0;   // the time being handed out
    std::uint64_t m_stepTracks = 0; // the tracks still to hand out at it, one bit each
    int m_stepTrack = -1;           // the track handing out now, or none (at the end)
    // Its next and its end message while it hands out (m_next keeps them meanwhile).
    const CSmfEvent *m_cursor = nullptr;
    const CSmfEvent *m_cursorEnd = nullptr;
    std::uint32_t m_now = 0; // the time of the last message handed out
    QString m_songTitle;
    CSmfKeySignature m_keySignature;
    int m_trackError = SMF_NO_ERROR;

    static int s_ppqn;
};

// Inline: the song takes every message of the file through it, and most come from the
// track that handed out the one before.
inline CMidiMessage CSmfFile::nextMessage()
{
    const CSmfEvent *event = m_cursor;
    if (event != m_cursorEnd && event->time == m_stepTime) {
        m_cursor = event + 1;
        return event->unpack(0); // at the time of the message before
    }
    if (m_stepTracks == 0)
        return nextStepMessage();
    // The track is done at this time and waits for its next; the next track of the
    // time hands out its first message.
    m_next[m_stepTrack] = event;
    m_nextTime[m_stepTrack] = mergeOrder(event != m_cursorEnd ? event->time : NO_TIME);
    const int slot = __builtin_ctzll(m_stepTracks);
    m_stepTracks &= m_stepTracks - 1;
    const CSmfEvent *first = m_next[slot];
    m_stepTrack = slot;
    m_cursor = first + 1;
    m_cursorEnd = m_end[slot];
    return first->unpack(0);
}
