// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a RIFF WAVE file into mono samples: integer PCM of 8, 16, 24 or 32 bits and
// floating point of 32 or 64 bits, plain or in the extensible form, any number of
// channels (mixed down). Any thread.
#pragma once

#include <string>
#include <vector>

class CWavFile
{
public:
    // False, with the reason in `error`, for a file that cannot be read or is no WAVE
    // file of those kinds; the samples are then empty.
    bool read(const std::string &path, std::string *error);
    // The same from bytes in memory.
    bool parse(const std::vector<unsigned char> &bytes, std::string *error);

    const std::vector<float> &samples() const { return m_samples; }
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    double seconds() const { return m_rate > 0 ? double(m_samples.size()) / m_rate : 0.0; }

private:
    std::vector<float> m_samples;
    int m_rate = 0;
    int m_channels = 0;
};
