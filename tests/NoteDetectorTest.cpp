// SPDX-License-Identifier: GPL-3.0-or-later
// The WAVE reader's formats, and the detector on piano-like tones made in code.
#include "NoteDetector.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Builds WAVE files in memory to check the reader's sample conversion, and synthesizes struck
// notes to check which pitches the detector reports and when. The detector tests run a tone
// through a fresh detector that has been told which pitches to expect, then collect its on and off
// events. Tones begin after a short silence, so the time of an onset can be checked too.
std::vector<unsigned char> wave(int format, int channels, int rate, int bits,
                                const std::vector<unsigned char> &data, bool extensible = false)
{
    // WAVE numbers are little-endian, so the lowest byte goes first: 48000, or 0xBB80, becomes 80
    // BB 00 00.
    auto put32 = [](std::vector<unsigned char> &out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto put16 = [](std::vector<unsigned char> &out, int v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    std::vector<unsigned char> fmt;
    // The extensible form puts a marker in the format field and moves the real code to the start
    // of the 16-byte subformat further down.
    put16(fmt, extensible ? 0xFFFE : format);
    put16(fmt, channels);
    put32(fmt, std::uint32_t(rate));
    put32(fmt, std::uint32_t(rate * channels * bits / 8));
    put16(fmt, channels * bits / 8);
    put16(fmt, bits);
    if (extensible) {
        // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
        // subformat. The subformat's last 14 bytes are left at zero, so the reader has to go by
        // its first two.
        put16(fmt, 22);
        put16(fmt, bits);
        put32(fmt, 0);
        put16(fmt, format);
        for (int i = 0; i < 14; ++i)
            fmt.push_back(0);
    }
    std::vector<unsigned char> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows it: the WAVE tag, two chunk headers of 8 bytes and both
    // chunk bodies. Four bytes of plain 16-bit data give 4 + 8 + 16 + 8 + 4 = 40.
    put32(out, std::uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, std::uint32_t(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<unsigned char> floatBytes(const std::vector<float> &values)
{
    std::vector<unsigned char> bytes(values.size() * 4);
    // Copies the floats in the machine's own byte order, which matches the file format on a
    // little-endian machine.
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

struct FormatCase
{
    const char *name;
    std::vector<unsigned char> file;
    int channels;
    std::vector<float> samples;
};

TEST(WavFileTest, ReadsEachCodingAsMonoSamples)
{
    // 8-bit samples are unsigned around 128, so 192 gives 64 / 128 = 0.5. Wider integers are
    // signed: 0x4000 / 32768 = 0.5, and the 24-bit 0xC00000 is -0.5. Stereo frames are averaged,
    // (1 + 0) / 2 = 0.5, while channels() still reports the file's 2.
    const FormatCase cases[] = {
        {"8 bit", wave(1, 1, 8000, 8, {128, 192, 0}), 1, {0.0f, 0.5f, -1.0f}},
        {"16 bit", wave(1, 1, 48000, 16, {0x00, 0x40, 0x00, 0x80}), 1, {0.5f, -1.0f}},
        {"24 bit", wave(1, 1, 48000, 24, {0x00, 0x00, 0xC0}), 1, {-0.5f}},
        {"32 bit", wave(1, 1, 48000, 32, {0, 0, 0, 0x40}), 1, {0.5f}},
        {"float", wave(3, 1, 44100, 32, floatBytes({0.25f, -0.75f})), 1, {0.25f, -0.75f}},
        {"stereo mixed down",
         wave(3, 2, 48000, 32, floatBytes({1.0f, 0.0f, -0.5f, -0.5f})),
         2,
         {0.5f, -0.5f}},
        {"extensible", wave(1, 1, 96000, 16, {0x00, 0x40}, true), 1, {0.5f}},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        CWavFile wav;
        std::string error;
        ASSERT_TRUE(wav.parse(c.file, &error)) << error;
        EXPECT_EQ(wav.channels(), c.channels);
        ASSERT_EQ(wav.samples().size(), c.samples.size());
        for (size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_NEAR(wav.samples()[i], c.samples[i], 1e-4);
    }
}

TEST(WavFileTest, KeepsWhatThereIsOfACutRecording)
{
    std::vector<unsigned char> file = wave(1, 1, 48000, 16, {0x00, 0x40, 0x00, 0x40, 0x00, 0x40});
    // The data header still promises 6 bytes but 3 remain: one whole sample is kept and the odd
    // byte is ignored.
    file.resize(file.size() - 3); // the last sample and a half are gone
    CWavFile wav;
    std::string error;
    ASSERT_TRUE(wav.parse(file, &error)) << error;
    EXPECT_EQ(wav.samples().size(), 1u);
    EXPECT_EQ(wav.sampleRate(), 48000);
}

// A struck string: partials slightly stretched, the higher ones dying faster.
std::vector<float> tone(int rate, const std::vector<int> &pitches, double seconds, double start = 0.2)
{
    std::vector<float> samples(size_t(rate * (start + seconds)), 0.0f);
    for (int pitch : pitches) {
        const double f0 = CNoteDetector::frequencyOf(pitch);
        // Stops below half the sample rate, where a partial would fold back as a false lower
        // pitch. The margin leaves room for the stretch, about 1 percent at the tenth partial.
        for (int k = 1; k <= 10 && k * f0 < 0.45 * rate; ++k) {
            const double f = k * f0 * std::sqrt(1 + 2e-4 * k * k);
            for (size_t i = size_t(start * rate); i < samples.size(); ++i) {
                const double t = double(i) / rate - start;
                // Partial k starts at 0.1 / k and fades at 2 + k per second, 3 for the fundamental
                // and 12 for the tenth. Ten partials add up to at most 0.29, so even a triad stays
                // within full scale.
                samples[i] += float(0.1 / k * std::exp(-t * (2.0 + k)) * std::sin(2 * M_PI * f * t));
            }
        }
    }
    return samples;
}

std::vector<CDetectedNote> detect(int rate, const std::vector<float> &samples,
                                  const std::vector<int> &expected)
{
    CNoteDetector detector(rate);
    detector.setExpected(expected.data(), int(expected.size()));
    std::vector<float> padded = samples;
    // A second of silence after the tone gives the detector time to finish: its verdict on a note
    // comes later than the onset, and a note's end can follow later still.
    padded.resize(samples.size() + size_t(rate), 0.0f);
    detector.process(padded.data(), int(padded.size()));
    std::vector<CDetectedNote> notes;
    CDetectedNote note;
    while (detector.takeEvent(&note))
        notes.push_back(note);
    return notes;
}

std::vector<int> pitchesOn(const std::vector<CDetectedNote> &notes)
{
    std::vector<int> pitches;
    for (const CDetectedNote &note : notes)
        if (note.on)
            pitches.push_back(note.pitch);
    return pitches;
}

TEST(NoteDetectorTest, HearsTheStruckNotesAmongTheExpectedAndTheirNeighbours)
{
    struct Case
    {
        const char *name;
        std::vector<int> played, expected, heard;
    };
    // The octave is the hard case: the fundamental of 72 is also the second partial of 60, so its
    // sound alone must not pass for the expected note. An empty list of expected pitches must give
    // no notes at all.
    const Case cases[] = {
        {"the wanted note", {60}, {60}, {60}},
        {"a semitone too high", {61}, {60}, {61}},
        {"a triad", {60, 64, 67}, {60, 64, 67}, {60, 64, 67}},
        {"an octave above the wanted note, not expected", {72}, {60}, {}},
        {"a note nobody waits for", {60}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CDetectedNote> notes = detect(48000, tone(48000, c.played, 1.0), c.expected);
        EXPECT_EQ(pitchesOn(notes), c.heard);
        for (const CDetectedNote &note : notes) {
            if (!note.on)
                continue;
            // The tone starts at 0.2 s, and 0.03 s allows 1440 frames either way. The event's
            // frame is the onset, while verdictFrame is the later moment of decision.
            EXPECT_NEAR(note.frame / 48000.0, 0.2, 0.03);
            EXPECT_GT(note.verdictFrame, note.frame);
        }
    }
}

TEST(NoteDetectorTest, EndsANoteThatHasDiedAway)
{
    // After 2 seconds the slowest partial has fallen to e^-6, about 0.25 percent, and silence
    // follows. Exactly one on and one off are expected, so a fading note must not be struck again.
    const std::vector<CDetectedNote> notes = detect(44100, tone(44100, {57}, 2.0), {57});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_TRUE(notes[0].on);
    EXPECT_FALSE(notes[1].on);
    EXPECT_EQ(notes[1].pitch, 57);
    EXPECT_GT(notes[1].frame, notes[0].frame);
}

TEST(NoteDetectorTest, TakesBadSamplesAsSilence)
{
    std::vector<float> samples = tone(48000, {60}, 0.5);
    // The bad samples fill the first 42 ms, well before the tone at 200 ms. A single NaN kept in a
    // running sum would spoil everything after it, so hearing 60 afterwards shows that none got
    // through.
    for (size_t i = 0; i < 2000; ++i)
        samples[i] = i % 2 ? NAN : INFINITY;
    EXPECT_EQ(pitchesOn(detect(48000, samples, {60})), std::vector<int>{60});
}

} // namespace
