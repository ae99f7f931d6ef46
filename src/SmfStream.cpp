// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfStream.h"

#include "Log.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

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
            // The usual end: the file as large as it said. Only a byte more makes it grow.
            const int more = std::fgetc(file);
            if (more == EOF)
                break;
            std::ungetc(more, file);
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

bool CSmfStream::openBytes(const unsigned char *data, std::int64_t size)
{
    close();
    if (size < 0 || size > MAX_SMF_FILE_BYTES) {
        logError("File of %lld bytes is too large", static_cast<long long>(size));
        return false;
    }
    if (m_capacity < size || m_capacity > 4 * size + 1024 * 1024) {
        m_data.reset(new unsigned char[static_cast<size_t>(std::max<std::int64_t>(size, 1))]);
        m_capacity = std::max<std::int64_t>(size, 1);
    }
    if (size > 0)
        std::memcpy(m_data.get(), data, static_cast<size_t>(size));
    m_size = size;
    m_open = true;
    return true;
}
