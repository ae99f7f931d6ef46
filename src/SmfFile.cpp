// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfFile.h"

#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>

int CSmfFile::s_ppqn = 96;

CSmfFile::CSmfFile() = default;
CSmfFile::~CSmfFile() = default;

int CSmfFile::ticksFrom96(float value)
{
    return static_cast<int>(static_cast<double>(s_ppqn) * static_cast<double>(value) / 96.0);
}

void CSmfFile::clearSong()
{
    for (auto &track : m_tracks)
        track.reset();
    m_slotsInUse = 0;
    startMerge();
    m_songTitle.clear();
    m_keySignature = CSmfKeySignature();
}

void CSmfFile::load(const QString &path)
{
    if (!m_file.open(path)) {
        logError("Cannot open \"%s\"", qPrintable(path));
        // Nothing of the previous song may play on as if it were this one.
        s_ppqn = 96;
        m_trackError = SMF_NO_ERROR;
        clearSong();
        return;
    }
    rewind();
}

void CSmfFile::loadBytes(const QByteArray &bytes, const QString &name)
{
    if (!m_file.openBytes(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size())) {
        logError("Cannot open \"%s\"", qPrintable(name));
        s_ppqn = 96;
        m_trackError = SMF_NO_ERROR;
        clearSong();
        return;
    }
    rewind();
}

bool CSmfFile::readHeader(int &tracks, int &division)
{
    int bytes[14];
    for (int &byte : bytes) {
        byte = m_file.get();
        if (byte < 0)
            return false;
    }
    if (bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' || bytes[3] != 'd')
        return false;
    if (bytes[4] != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 6)
        return false;
    tracks = (bytes[10] << 8) | bytes[11];
    division = (bytes[12] << 8) | bytes[13];
    return true;
}

namespace {
// A quarter note of one second: a song timed in frames keeps this tempo throughout.
constexpr int FRAMES_TEMPO = 1000000;
} // namespace

bool CSmfFile::takeDivision(int division)
{
    m_framesTiming = false;
    if (division == 0) {
        // Every tick length of the engine would be a division by zero.
        logError("Invalid PPQN %d in SMF file", division);
        return false;
    }
    if (!(division & 0x8000)) {
        s_ppqn = division;
        return true;
    }
    // Frames per second as a negative number in the top byte, ticks per frame below;
    // -29 stands for 30 frames with frames dropped, 29.97 frames per second.
    const int frames = -static_cast<signed char>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    if ((frames != 24 && frames != 25 && frames != 29 && frames != 30) || ticksPerFrame == 0) {
        logError("SMPTE time division 0x%04x is not valid", division);
        return false;
    }
    // With a quarter note of one second, the ticks per quarter are the ticks per second.
    s_ppqn = (frames == 29 ? 30 : frames) * ticksPerFrame;
    m_framesTiming = true;
    logInfo("SMPTE time division %d frames per second x %d ticks per frame", frames, ticksPerFrame);
    return true;
}

void CSmfFile::rewind()
{
    s_ppqn = 96;
    m_trackError = SMF_NO_ERROR;
    m_slotsInUse = 0;
    startMerge();
    m_file.seek(0);

    int tracks = 0;
    int division = 0;
    if (readHeader(tracks, division)) {
        if (!takeDivision(division)) {
            s_ppqn = 96;
            clearSong();
            return;
        }
        logInfo("Tracks %d PPQN %d", tracks, s_ppqn);
    } else {
        tracks = 0;
    }
    if (tracks == 0) {
        logError("Zero tracks in SMF file");
        clearSong();
        return;
    }
    if (tracks > MAX_SMF_TRACKS) {
        logError("Too many tracks in SMF file");
        clearSong();
        return;
    }

    m_songTitle.clear();
    reserveStorage(tracks);
    CSmfEvent *lent = m_storage.get();
    std::int64_t lentRoom = m_storageCapacity;
    // Decoders of the previous read are reused with their storage.
    int used = 0;
    std::int64_t chunkPosition = 14;
    for (int i = 0; i < tracks; ++i) {
        if (m_tracks[i])
            m_tracks[i]->reset();
        else
            m_tracks[i] = std::make_unique<CSmfTrack>(m_file, i);
        used = i + 1;
        CSmfTrack &track = *m_tracks[i];
        track.setTempoEventsApply(!m_framesTiming);
        track.lendStorage(lent, static_cast<int>(std::min<std::int64_t>(lentRoom, MAX_TRACK_MESSAGES)));
        const std::int64_t chunkBytes = track.readChunkHeader();
        if (track.error() == SMF_NO_ERROR) {
            if (i == 0 && m_framesTiming) {
                CMidiMessage tempo;
                tempo.metaEvent(0, MSG_TEMPO, FRAMES_TEMPO, 0);
                track.storeFirst(tempo);
            }
            track.decodeChunk();
            if (track.usesLentStorage()) {
                lent += track.length();
                lentRoom -= track.length();
            }
        }
        if (track.error() != SMF_NO_ERROR) {
            m_trackError = track.error();
            break;
        }
        chunkPosition += chunkBytes;
        m_file.seek(chunkPosition);
    }
    for (int i = used; i < MAX_SMF_TRACKS; ++i)
        m_tracks[i].reset();
    m_slotsInUse = used;

    if (m_tracks[0])
        m_songTitle = m_tracks[0]->trackName();
    findKeySignature();
    startMerge();
}

void CSmfFile::reserveStorage(int tracks)
{
    // What all the tracks can reserve together (see CSmfTrack::reserveFor): every chunk is
    // in the file.
    const std::int64_t wanted =
        std::min<std::int64_t>(static_cast<std::int64_t>(tracks) * MAX_TRACK_MESSAGES,
                               m_file.size() / 3 + 16 * static_cast<std::int64_t>(tracks));
    // Storage of a far larger song before is given back; pages never written cost nothing.
    if (m_storageCapacity >= wanted && m_storageCapacity <= 4 * wanted + 4096)
        return;
    m_storage.reset(new CSmfEvent[static_cast<size_t>(wanted)]);
    m_storageCapacity = wanted;
}

// ---- The merge

void CSmfFile::startMerge()
{
    m_now = 0;
    m_stepTime = 0;
    m_stepTracks = 0;
    m_stepTrack = -1;
    m_cursor = m_cursorEnd = nullptr;
    static_assert(MAX_SMF_TRACKS <= 64, "a track is one bit of the step's tracks");
    for (int i = 0; i < MERGE_SLOTS; ++i)
        m_nextTime[i] = mergeOrder(NO_TIME);
    for (int i = 0; i < MAX_SMF_TRACKS; ++i) {
        m_next[i] = m_end[i] = nullptr;
        if (i < m_slotsInUse && m_tracks[i] && m_tracks[i]->length() > 0) {
            m_next[i] = m_tracks[i]->messages();
            m_end[i] = m_next[i] + m_tracks[i]->length();
            m_nextTime[i] = mergeOrder(m_next[i]->time);
        }
    }
    // A few tracks one by one; more in whole blocks of the padding's NO_TIME, which the
    // compiler takes several at a time.
    m_slotsSearched = (m_slotsInUse + 3) / 4 * 4;
}

bool CSmfFile::startStep()
{
    constexpr std::int32_t NONE = INT32_MAX; // mergeOrder(NO_TIME)
    std::int32_t least = NONE;
    std::uint64_t tracks = 0;
#if defined(__SSE2__)
    if (m_slotsInUse > 4) {
        // Four tracks at a time, without a branch per track.
        const auto lesser = [](__m128i a, __m128i b) {
            const __m128i less = _mm_cmplt_epi32(a, b);
            return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
        };
        __m128i least4 = _mm_set1_epi32(NONE);
        for (int i = 0; i < m_slotsSearched; i += 4)
            least4 = lesser(_mm_load_si128(reinterpret_cast<const __m128i *>(m_nextTime + i)), least4);
        least4 = lesser(_mm_shuffle_epi32(least4, _MM_SHUFFLE(1, 0, 3, 2)), least4);
        least4 = lesser(_mm_shuffle_epi32(least4, _MM_SHUFFLE(2, 3, 0, 1)), least4); // in every lane
        least = _mm_cvtsi128_si32(least4);
        if (least == NONE)
            return false;
        for (int i = 0; i < m_slotsSearched; i += 4) {
            const __m128i times = _mm_load_si128(reinterpret_cast<const __m128i *>(m_nextTime + i));
            const int at = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(times, least4)));
            tracks |= static_cast<std::uint64_t>(at) << i;
        }
        m_stepTime = static_cast<std::uint32_t>(least) ^ 0x80000000u;
        m_stepTracks = tracks;
        return true;
    }
#endif
    // Without a branch per track, which would be as good as random to the processor.
    for (int i = 0; i < m_slotsInUse; ++i)
        least = m_nextTime[i] < least ? m_nextTime[i] : least;
    if (least == NONE)
        return false;
    for (int i = 0; i < m_slotsInUse; ++i)
        tracks |= static_cast<std::uint64_t>(m_nextTime[i] == least) << i;
    m_stepTime = static_cast<std::uint32_t>(least) ^ 0x80000000u;
    m_stepTracks = tracks;
    return true;
}

CMidiMessage CSmfFile::nextStepMessage()
{
    if (m_stepTrack >= 0) {
        // Done at this time: the track waits for its next one.
        m_next[m_stepTrack] = m_cursor;
        m_nextTime[m_stepTrack] = mergeOrder(m_cursor != m_cursorEnd ? m_cursor->time : NO_TIME);
    }
    if (!startStep()) {
        m_stepTrack = -1;
        m_cursor = m_cursorEnd = nullptr;
        CMidiMessage end;
        end.metaEvent(0, MSG_END_OF_SONG, 0, 0);
        return end;
    }
    // The first track of the new time.
    const int slot = __builtin_ctzll(m_stepTracks);
    m_stepTracks &= m_stepTracks - 1;
    const CSmfEvent *event = m_next[slot];
    m_stepTrack = slot;
    m_cursor = event + 1;
    m_cursorEnd = m_end[slot];
    const int delta = static_cast<int>(m_stepTime - m_now);
    m_now = m_stepTime;
    return event->unpack(delta);
}

void CSmfFile::findKeySignature()
{
    std::int64_t firstNote = -1;
    const CSmfTrack *first = nullptr; // track of the earliest key signature; ties: the lower slot
    for (int i = 0; i < m_slotsInUse; ++i) {
        const CSmfTrack *track = m_tracks[i].get();
        if (!track)
            continue;
        if (track->firstNoteTime() >= 0 && (firstNote < 0 || track->firstNoteTime() < firstNote))
            firstNote = track->firstNoteTime();
        if (track->keyTime() >= 0 && (!first || track->keyTime() < first->keyTime()))
            first = track;
    }
    m_keySignature = CSmfKeySignature();
    // A key that changes after the music has begun says nothing about its opening.
    if (first && (firstNote < 0 || first->keyTime() <= firstNote))
        m_keySignature = first->key();
}

QString CSmfFile::trackName(int slot) const
{
    if (slot < 0 || slot >= MAX_SMF_TRACKS || !m_tracks[slot])
        return QString();
    return m_tracks[slot]->trackName();
}

unsigned CSmfFile::trackNoteChannels(int slot) const
{
    if (slot < 0 || slot >= MAX_SMF_TRACKS || !m_tracks[slot])
        return 0;
    return m_tracks[slot]->noteChannels();
}

int CSmfFile::trackCount() const
{
    int count = 0;
    for (const auto &track : m_tracks)
        if (track)
            ++count;
    return count;
}

int CSmfFile::trackError() const
{
    return m_trackError;
}
