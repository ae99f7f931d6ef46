// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

const int FORMAT_PCM = 1;
const int FORMAT_FLOAT = 3;
const int FORMAT_EXTENSIBLE = 0xFFFE;
// The largest size that the 32-bit length fields of the format can express.
const std::uint32_t MAX_FILE_BYTES = 0xFFFFFFFFu;

// Put together byte by byte, so the result depends neither on the machine's byte order nor on
// alignment. The bytes 44 AC 00 00 give 44100.
std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

int le16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

// Expects one of the combinations that parse() lets through, and bits / 8 readable bytes at p.
// Integer samples come out from -1 up to just below 1; floating-point ones are passed on unscaled.
float sampleAt(const unsigned char *p, int format, int bits)
{
    if (format == FORMAT_FLOAT) {
        if (bits == 32) {
            float value;
            // Copied rather than read through a cast pointer, because p may have any alignment.
            std::memcpy(&value, p, 4);
            return value;
        }
        double value;
        std::memcpy(&value, p, 8);
        return float(value);
    }
    switch (bits) {
    case 8:
        // 8-bit samples are unsigned with silence at 128: 0 becomes -1 and 255 becomes about
        // 0.992.
        return (p[0] - 128) / 128.0f;
    case 16:
        // The cast restores the sign: FF FF is read as 65535 and becomes -1.
        return std::int16_t(le16(p)) / 32768.0f;
    case 24: {
        // The three bytes fill the upper end of the 32-bit value, so the sign bit falls into place
        // and the divisor for 32 bits fits here too: 00 00 80 gives -1.
        std::int32_t value =
            std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
        return float(value / 2147483648.0);
    }
    default:
        return float(std::int32_t(le32(p)) / 2147483648.0);
    }
}

} // namespace

// `error` must not be null; it is written only on failure.
bool CWavFile::read(const std::string &path, std::string *error)
{
    m_samples.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || std::uint64_t(size) > MAX_FILE_BYTES) {
        *error = "cannot read " + path;
        return false;
    }
    file.seekg(0);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    // An empty file skips the reading and is turned down by parse() as no WAVE file.
    if (size > 0 && !file.read(reinterpret_cast<char *>(bytes.data()), size)) {
        *error = "cannot read " + path;
        return false;
    }
    return parse(bytes, error);
}

// Walks the chunks after the 12-byte header, passing over unknown ones, and returns at the first
// "data" chunk. The format must come before it, since the samples are decoded on the spot.
bool CWavFile::parse(const std::vector<unsigned char> &bytes, std::string *error)
{
    m_samples.clear();
    m_rate = m_channels = 0;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = "not a WAVE file";
        return false;
    }
    int format = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char *chunk = bytes.data() + at;
        // Taken from the file and not yet checked; each branch compares it with `available` before
        // relying on it.
        const std::uint64_t length = le32(chunk + 4);
        const size_t body = at + 8;
        const size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available) {
                *error = "a broken format chunk";
                return false;
            }
            const unsigned char *f = bytes.data() + body;
            format = le16(f);
            channels = le16(f + 2);
            rate = le32(f + 4);
            blockAlign = le16(f + 12);
            bits = le16(f + 14);
            // The sub-format starts at byte 24 of the chunk, so at least 26 bytes are needed to
            // read its first two.
            if (format == FORMAT_EXTENSIBLE && length >= 26)
                format = le16(f + 24); // the sub-format's first two bytes name the coding
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                *error = "sample data before the format";
                return false;
            }
            const bool pcm = format == FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floating = format == FORMAT_FLOAT && (bits == 32 || bits == 64);
            if (!pcm && !floating) {
                *error = "an unsupported sample format (" + std::to_string(format) + ", " +
                         std::to_string(bits) + " bits)";
                return false;
            }
            // For 16-bit stereo blockAlign must be 2 * 16 / 8 = 4. The check also keeps the
            // division below from dividing by zero, and every channel's sample inside its frame.
            if (channels < 1 || rate < 1 || rate > 1000000 || blockAlign != channels * bits / 8) {
                *error = "an inconsistent format chunk";
                return false;
            }
            // A length past the end (a recording cut short) keeps what is there.
            const size_t dataBytes = size_t(std::min<std::uint64_t>(length, available));
            // An incomplete last frame is dropped: 10 bytes in frames of 4 make 2 frames.
            const size_t frames = dataBytes / size_t(blockAlign);
            m_samples.resize(frames);
            const int step = bits / 8;
            for (size_t i = 0; i < frames; ++i) {
                const unsigned char *frame = bytes.data() + body + i * size_t(blockAlign);
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += sampleAt(frame + c * step, format, bits);
                // The mean and not the sum, so that mixing channels does not raise the level
                // beyond their own range.
                m_samples[i] = sum / float(channels);
            }
            m_rate = int(rate);
            m_channels = channels;
            return true;
        }
        // Chunks start at even offsets, so an odd length is followed by a padding byte: a length
        // of 5 moves on by 6.
        at = body + size_t(length) + (length & 1);
        // A chunk that runs past the end is the last one, and `at` is not used again.
        if (length > available)
            break;
    }
    *error = haveFormat ? "no sample data" : "no format chunk";
    return false;
}
