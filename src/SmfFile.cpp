// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfFile.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

int s_trackLogGate = 0;

// The largest value the four bytes of a standard variable-length quantity hold.
constexpr std::uint32_t MAX_VAR_LENGTH = 0x0FFFFFFF;
// 2^7: a beat of a 128th note. Beyond it a beat is shorter than a tick at usual resolutions.
constexpr int MAX_TIME_SIGNATURE_POWER = 7;

// The number of leading bytes of text that form whole UTF-8 sequences, for text cut
// at a buffer's end.
int wholeUtf8Prefix(const char *text, int length)
{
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

QString decodeText(const char *text, int length, bool truncated)
{
    const char *nul = static_cast<const char *>(std::memchr(text, 0, static_cast<size_t>(length)));
    if (nul)
        length = static_cast<int>(nul - text);
    else if (truncated)
        length = wholeUtf8Prefix(text, length);
    const QByteArray bytes(text, length);
    QStringDecoder toUtf16(QStringDecoder::Utf8);
    QString result = toUtf16(bytes);
    // Older files are written in an 8-bit code page; Latin-1 keeps them readable.
    if (toUtf16.hasError())
        result = QString::fromLatin1(bytes);
    return result;
}

} // namespace

int CSmfFile::s_ppqn = 96;

// ---- CSmfStream

namespace {
// Songs are a few hundred kilobytes; a file this large is not one, and is not read into memory.
constexpr std::int64_t MAX_SMF_FILE_BYTES = 64 * 1024 * 1024;
} // namespace

void CSmfStream::close()
{
    m_open = false;
    m_size = 0;
    m_position = 0;
}

bool CSmfStream::open(const QString &path)
{
    close();
    // The C library's stream: a file object of Qt's would cost more memory than a small
    // song takes.
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    std::int64_t declared = 0;
    if (std::fseek(file, 0, SEEK_END) == 0)
        declared = std::ftell(file);
    std::rewind(file);
    if (declared > MAX_SMF_FILE_BYTES) {
        // A folder opens too, and tells the largest size there is; it reads nothing.
        unsigned char probe = 0;
        if (std::fread(&probe, 1, 1, file) == 1)
            logError("File of %lld bytes is too large", static_cast<long long>(declared));
        std::fclose(file);
        return false;
    }
    // Keep the storage of the previous song unless it is far larger than this one needs.
    const std::int64_t wanted = declared > 0 ? declared : 64 * 1024;
    if (m_capacity < wanted || m_capacity > 4 * wanted + 1024 * 1024) {
        m_data.reset(new unsigned char[static_cast<size_t>(wanted)]);
        m_capacity = wanted;
    }
    // A file may grow as it is read, and some (pipes) declare no size at all.
    for (;;) {
        if (m_size == m_capacity) {
            if (m_capacity >= MAX_SMF_FILE_BYTES) {
                logError("File of more than %lld bytes is too large",
                         static_cast<long long>(MAX_SMF_FILE_BYTES));
                std::fclose(file);
                close();
                return false;
            }
            const std::int64_t grown = std::min<std::int64_t>(2 * m_capacity, MAX_SMF_FILE_BYTES);
            std::unique_ptr<unsigned char[]> bigger(new unsigned char[static_cast<size_t>(grown)]);
            std::memcpy(bigger.get(), m_data.get(), static_cast<size_t>(m_size));
            m_data = std::move(bigger);
            m_capacity = grown;
        }
        const size_t read =
            std::fread(m_data.get() + m_size, 1, static_cast<size_t>(m_capacity - m_size), file);
        if (read == 0)
            break;
        m_size += static_cast<std::int64_t>(read);
    }
    std::fclose(file);
    m_open = true;
    return true;
}

// ---- CSmfTrack

CSmfTrack::CSmfTrack(CSmfStream &file, int trackNumber) : m_file(file), m_trackNumber(trackNumber) {}

void CSmfTrack::reset()
{
    m_chunkStart = 0;
    m_bytesLeft = 0;
    m_messages.clear();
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

void CSmfTrack::setTrackLogLevel(int level)
{
    s_trackLogGate = level;
}

void CSmfTrack::trackLog(int level, const char *format, ...)
{
    if (level < s_trackLogGate)
        return;
    std::FILE *out = logOutput();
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
    if (code == SMF_NO_ERROR && m_error == SMF_NO_ERROR)
        return;
    m_error = code;
    if (code != SMF_NO_ERROR)
        logError("Error Fail %d", code);
}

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
        m_bytesLeft = 0;
        return 0;
    }
    return c;
}

std::uint32_t CSmfTrack::readVarLength()
{
    return continueVarLength(readByte());
}

std::uint32_t CSmfTrack::continueVarLength(int firstByte)
{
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
    m_textLength = 0;
    m_text[0] = '\0';
    if (m_error != SMF_NO_ERROR)
        return;
    if (length > m_bytesLeft) {
        logError("Event length %lu past the end of the track", static_cast<unsigned long>(length));
        setError(SMF_READ_FAILURE);
        return;
    }
    const int kept = static_cast<int>(std::min<std::uint32_t>(length, sizeof(m_text) - 1));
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

std::int64_t CSmfTrack::readChunkHeader()
{
    std::int64_t skipped = 0;
    for (;;) {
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
            reserveFor(std::min<std::int64_t>(length, m_file.bytesAhead()));
            return skipped + 8 + length;
        }
        // Chunks of other types may stand between the tracks; they are not ours to read.
        logWarn("Skipping chunk \"%s\" of %lu bytes", id, static_cast<unsigned long>(length));
        m_file.seek(m_file.position() + length);
        skipped += 8 + static_cast<std::int64_t>(length);
    }
}

void CSmfTrack::reserveFor(std::int64_t chunkBytes)
{
    // Every message but the chunk's last takes two bytes at least (a delta and a data
    // byte under running status); one more for a message stored ahead of the chunk.
    const std::int64_t most = std::min<std::int64_t>(MAX_TRACK_MESSAGES, chunkBytes / 2 + 2);
    const size_t wanted = static_cast<size_t>(most);
    if (m_messages.capacity() > 4 * wanted + 4096)
        std::vector<CSmfEvent>().swap(m_messages); // storage of a far larger song before
    m_messages.reserve(wanted);
}

void CSmfTrack::storeFirst(const CMidiMessage &message)
{
    m_messages.insert(m_messages.begin(), CSmfEvent::pack(0, message));
}

void CSmfTrack::decodeChunk()
{
    m_file.seek(m_chunkStart);
    // The same limit as a queue of MAX_TRACK_MESSAGES that keeps one slot free.
    const size_t room = MAX_TRACK_MESSAGES - 1;
    while (m_bytesLeft != 0) {
        if (m_messages.size() >= room) {
            logError("Out of Space");
            break;
        }
        if (decodeChannelEventInPlace())
            continue;
        decodeEvent();
        if (m_error != SMF_NO_ERROR)
            break;
    }
    m_chunkStart = m_file.position();
}

void CSmfTrack::store(CMidiMessage message)
{
    if (m_error != SMF_NO_ERROR)
        return;
    m_messages.push_back(CSmfEvent::pack(static_cast<std::uint32_t>(m_time), message));
    m_pendingDelta = 0;
}

bool CSmfTrack::decodeChannelEventInPlace()
{
    // The longest channel event: a delta of four bytes, a status and two data bytes.
    constexpr int LONGEST = 7;
    if (s_trackLogGate <= 2 || m_bytesLeft < LONGEST || m_file.bytesAhead() < LONGEST)
        return false;
    const unsigned char *p = m_file.ahead();
    int used = 0;
    std::uint32_t delta = p[used++];
    if (delta & 0x80) {
        delta &= 0x7F;
        for (;;) {
            if (used == 4)
                return false; // a fifth byte: too large, reported by decodeEvent
            const unsigned c = p[used++];
            delta = (delta << 7) | (c & 0x7F);
            if (!(c & 0x80))
                break;
        }
    }
    if (m_time + delta > MAX_SONG_TICKS)
        return false;
    int status = p[used];
    int data1;
    if (status & 0x80) {
        if (status >= 0xF0)
            return false;
        data1 = p[used + 1];
        used += 2;
    } else {
        status = m_runningStatus;
        if (status == 0)
            return false;
        data1 = p[used++];
    }
    data1 &= 0x7F;
    m_runningStatus = status;
    int data2 = 0;
    switch (status & 0xF0) {
    case 0x90:
        data2 = p[used++] & 0x7F;
        if (data2 == 0)
            status -= 0x10; // a note off, velocity 0
        break;
    case 0xC0:
    case 0xD0:
        break;
    default:
        data2 = p[used++] & 0x7F;
        break;
    }
    m_file.skip(used);
    m_bytesLeft -= static_cast<std::uint32_t>(used);
    m_time += delta;
    m_pendingDelta = 0;
    if ((status & 0xF0) == 0x90) {
        m_noteChannels |= 1u << (status & 0x0F);
        if (m_firstNoteTime < 0)
            m_firstNoteTime = m_time;
    }
    m_messages.push_back({static_cast<std::uint32_t>(m_time), static_cast<std::uint32_t>(status) |
                                                                  static_cast<std::uint32_t>(data1) << 8 |
                                                                  static_cast<std::uint32_t>(data2) << 16});
    return true;
}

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

void CSmfTrack::decodeMetaEvent(int type)
{
    if (m_error != SMF_NO_ERROR)
        return;
    switch (type) {
    case 0x00: {
        // Files in the wild write it without its number too, which the format allows.
        const unsigned long number = readFixedValue(2, true);
        trackLog(3, "Sequence Number %lu", number);
        break;
    }
    case 0x01:
        readText();
        trackLog(2, "Text %s", m_text);
        break;
    case 0x02:
        readText();
        trackLog(3, "Copyright %s", m_text);
        break;
    case 0x03: {
        const std::uint32_t length = readVarLength();
        readBody(length);
        if (m_error == SMF_NO_ERROR)
            m_trackName = decodeText(m_text, m_textLength, length > static_cast<std::uint32_t>(m_textLength));
        trackLog(3, "Seq/Track Name %s", m_text);
        break;
    }
    case 0x04:
        readText();
        trackLog(2, "Instrument %s", m_text);
        break;
    case 0x05:
        readText();
        trackLog(2, "Lyric %s", m_text);
        break;
    case 0x06:
        readText();
        trackLog(2, "METAMARKER %s", m_text);
        break;
    case 0x07:
        readText();
        trackLog(2, "METACUEPT %s", m_text);
        break;
    case 0x20: {
        const unsigned long channel = readFixedValue(1);
        trackLog(2, "MIDI Channel Prefix %lu", channel);
        break;
    }
    case 0x21: {
        const unsigned long port = readFixedValue(1);
        trackLog(2, "MIDI Port %lu", port);
        break;
    }
    case 0x2F:
        readBody(readVarLength()); // empty in a well-formed file
        trackLog(2, "End of Track");
        break;
    case 0x51: {
        const int tempo = static_cast<int>(readFixedValue(3));
        if (m_error != SMF_NO_ERROR)
            break;
        if (tempo == 0) {
            // No time would pass in the song at all.
            logWarn("Tempo 0 skipped");
            break;
        }
        if (!m_tempoApplies) {
            trackLog(2, "Set Tempo %d passed over in a song timed in frames", tempo);
            break;
        }
        CMidiMessage message;
        message.metaEvent(m_pendingDelta, MSG_TEMPO, tempo, 0);
        store(message);
        trackLog(2, "Set Tempo %d", tempo);
        break;
    }
    case 0x54:
        readText();
        trackLog(2, "SMPTE Offset %s", m_text);
        break;
    case 0x58: {
        const std::uint32_t value = readFixedValue(4);
        if (m_error != SMF_NO_ERROR)
            break;
        const int numerator = static_cast<int>(value >> 24);
        const int power = static_cast<int>((value >> 16) & 0xFF);
        const int metronome = static_cast<int>((value >> 8) & 0xFF);
        const int quarter = static_cast<int>(value & 0xFF);
        if (numerator == 0 || power > MAX_TIME_SIGNATURE_POWER) {
            logWarn("Time signature %d/2^%d skipped", numerator, power);
            break;
        }
        CMidiMessage message;
        message.metaEvent(m_pendingDelta, MSG_TIME_SIGNATURE, numerator, 1 << power);
        store(message);
        trackLog(4, "Time Signature %d/%d metronome %d quarter %d", numerator, 1 << power, metronome,
                 quarter);
        break;
    }
    case 0x59: {
        const std::uint32_t value = readFixedValue(2);
        const int sharps = static_cast<signed char>(value >> 8);
        trackLog(4, "Key Signature %d %s", sharps, (value & 0xFF) ? "Minor" : "Major");
        if (m_error == SMF_NO_ERROR && m_keyTime < 0 && sharps >= -7 && sharps <= 7) {
            m_keyTime = m_time;
            m_key.known = true;
            m_key.sharps = sharps;
            m_key.minor = (value & 0xFF) != 0;
        }
        break;
    }
    case 0x7F:
        readText();
        trackLog(2, "sequencer Specific %s", m_text);
        break;
    default:
        // Meta events we do not know are valid; their length says where the next event is.
        readText();
        trackLog(99, "UNKNOWN meta event 0x%02x %s", type, m_text);
        break;
    }
}

// ---- CSmfFile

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
    m_leafCount = 0;
    m_now = 0;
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
    m_leafCount = 0;
    m_now = 0;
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
        const std::int64_t chunkBytes = track.readChunkHeader();
        if (track.error() == SMF_NO_ERROR) {
            if (i == 0 && m_framesTiming) {
                CMidiMessage tempo;
                tempo.metaEvent(0, MSG_TEMPO, FRAMES_TEMPO, 0);
                track.storeFirst(tempo);
            }
            track.decodeChunk();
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

// ---- CSmfEvent

namespace {
constexpr std::uint32_t KIND_MASK = 0xFF;
} // namespace

CSmfEvent CSmfEvent::pack(std::uint32_t time, const CMidiMessage &message)
{
    const std::uint32_t kind = message.type() < 0xF0
                                   ? static_cast<std::uint32_t>(message.type() | message.channel())
                                   : static_cast<std::uint32_t>(message.type()) & KIND_MASK;
    std::uint32_t data;
    if (message.type() == MSG_TEMPO)
        data = static_cast<std::uint32_t>(message.data1()) & 0xFFFFFF;
    else
        data = (static_cast<std::uint32_t>(message.data1()) & 0xFF) |
               (static_cast<std::uint32_t>(message.data2()) & 0xFF) << 8;
    return {time, kind | data << 8};
}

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

// ---- The merge

namespace {
// Merge keys: the time of a track's next message above its track number, so that equal
// times come out in track order; no message left is the largest key of all.
constexpr int SLOT_BITS = 6;
constexpr std::uint64_t NO_MESSAGE = ~std::uint64_t(0);
static_assert(MAX_SMF_TRACKS <= 1 << SLOT_BITS, "a track number fits below the time");

std::uint64_t mergeKey(const CSmfEvent &event, int slot)
{
    return (static_cast<std::uint64_t>(event.time) << SLOT_BITS) | static_cast<std::uint64_t>(slot);
}
} // namespace

void CSmfFile::startMerge()
{
    m_now = 0;
    m_leafCount = 0;
    for (int i = 0; i < MAX_SMF_TRACKS; ++i) {
        m_next[i] = m_end[i] = nullptr;
        if (m_tracks[i] && m_tracks[i]->length() > 0) {
            m_next[i] = m_tracks[i]->messages();
            m_end[i] = m_next[i] + m_tracks[i]->length();
        }
    }
    if (m_slotsInUse == 0)
        return;
    m_leafCount = 1;
    while (m_leafCount < m_slotsInUse)
        m_leafCount *= 2;
    // Play every match once from the leaves up: each node keeps its match's loser, and
    // the winner goes on up.
    std::uint8_t winners[2 * MERGE_LEAVES];
    for (int slot = 0; slot < m_leafCount; ++slot) {
        m_keys[slot] = slot < MAX_SMF_TRACKS && m_next[slot] ? mergeKey(*m_next[slot], slot) : NO_MESSAGE;
        winners[m_leafCount + slot] = static_cast<std::uint8_t>(slot);
    }
    for (int node = m_leafCount - 1; node >= 1; --node) {
        const std::uint8_t left = winners[2 * node];
        const std::uint8_t right = winners[2 * node + 1];
        const bool rightWins = m_keys[right] < m_keys[left];
        winners[node] = rightWins ? right : left;
        m_losers[node] = rightWins ? left : right;
    }
    m_losers[0] = winners[1];
    if (m_leafCount == 1)
        m_losers[0] = 0;
}

CMidiMessage CSmfFile::nextMessage()
{
    const int slot = m_losers[0];
    if (m_leafCount == 0 || m_keys[slot] == NO_MESSAGE) {
        CMidiMessage end;
        end.metaEvent(0, MSG_END_OF_SONG, 0, 0);
        return end;
    }
    const CSmfEvent event = *m_next[slot]++;
    const CMidiMessage result = event.unpack(static_cast<int>(event.time - m_now));
    m_now = event.time;
    std::uint64_t key = m_next[slot] != m_end[slot] ? mergeKey(*m_next[slot], slot) : NO_MESSAGE;
    m_keys[slot] = key;
    // The track's new key plays the losers on its way up; no branch on who wins, which is
    // as good as random to the processor.
    int winner = slot;
    for (int node = (m_leafCount + slot) / 2; node >= 1; node /= 2) {
        const int loser = m_losers[node];
        const std::uint64_t loserKey = m_keys[loser];
        const bool swap = loserKey < key;
        m_losers[node] = static_cast<std::uint8_t>(swap ? winner : loser);
        winner = swap ? loser : winner;
        key = swap ? loserKey : key;
    }
    m_losers[0] = static_cast<std::uint8_t>(winner);
    return result;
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
