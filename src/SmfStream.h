// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI file's bytes, read whole into memory, for the track decoders. UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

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
    // Takes a copy of a file made in memory (a score converted at load) in its place.
    bool openBytes(const unsigned char *data, std::int64_t size);
    bool isOpen() const { return m_open; }
    void close();

    // The next byte 0..255, or -1 at the end of the file; the end does not move.
    int get() { return m_position >= 0 && m_position < m_size ? m_data[m_position++] : -1; }
    void seek(std::int64_t position) { m_position = position; }
    std::int64_t position() const { return m_position; }
    std::int64_t size() const { return m_size; }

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
