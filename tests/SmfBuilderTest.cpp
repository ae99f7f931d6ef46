// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfBuilder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// These tests compare SmfBuilder's output byte for byte with hand-written MIDI data: first number
// encoding, then a whole file in memory and on disk, then deliberate deviations from the format.
// The later tests use the builder to make their input, so its bytes are pinned here without the
// reader taking part.
TEST(SmfBuilder, VariableLengthQuantities)
{
    const struct
    {
        std::uint32_t value;
        SmfBytes bytes;
    } cases[] = {
        {0, {0x00}},
        {0x40, {0x40}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x2000, {0xC0, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SmfBuilder::varLength(c.value), c.bytes) << "value " << c.value;
}

TEST(SmfBuilder, WritesHeaderAndTrackChunks)
{
    // 480 is 0x01E0 in the header. The four events take 6, 5, 4 and 4 bytes, hence the chunk
    // length of 19.
    SmfBuilder smf(480, 0);
    smf.addTrack().trackName(0, "Hi").noteOn(0x80, 2, 60, 100).noteOff(0, 2, 60, 0).endOfTrack();
    // clang-format off
    const SmfBytes expected = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,       // format 0, 1 track, 480
        'M', 'T', 'r', 'k', 0, 0, 0, 19,                              //
        0x00, 0xFF, 0x03, 0x02, 'H', 'i',                             // track name
        0x81, 0x00, 0x92, 60, 100,                                    // note on, delta 128
        0x00, 0x82, 60, 0,                                            // note off
        0x00, 0xFF, 0x2F, 0x00,                                       // end of track
    };
    // clang-format on
    EXPECT_EQ(smf.bytes(), expected);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("one.mid");
    ASSERT_TRUE(smf.writeTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // QByteArray holds plain char, so the bytes are converted to SmfBytes' own element type before
    // comparing; 0xE0 could otherwise be negative.
    EXPECT_EQ(SmfBytes(written.begin(), written.end()), expected);
}

TEST(SmfBuilder, RunningStatusModesAndOverrides)
{
    SmfBuilder smf;
    // Overrides change only what is declared: the header says 7 tracks although two are added.
    smf.setDeclaredTrackCount(7).setHeaderLength(5).setHeaderId("RIFF").setDivision(0xE728);
    // With On, the second note omits 0x90, but the tempo event ends running status, so the third
    // note writes it again.
    smf.addTrack()
        .setRunningStatus(SmfTrackBuilder::RunningStatus::On)
        .noteOn(0, 0, 60, 1)
        .noteOn(0, 0, 62, 1)
        .tempo(0, 500000)
        .noteOn(0, 0, 64, 1);
    // With AcrossMeta the note after the sysex event still omits its status byte.
    smf.addTrack()
        .setRunningStatus(SmfTrackBuilder::RunningStatus::AcrossMeta)
        .noteOn(0, 0, 60, 1)
        .sysex(0, {0x7E, 0xF7})
        .noteOn(0, 0, 62, 1)
        .setDeclaredLength(1000)
        .setChunkId("XY");
    const SmfBytes bytes = smf.bytes();
    const SmfBytes header = {'R', 'I', 'F', 'F', 0, 0, 0, 5, 0, 1, 0, 7, 0xE7, 0x28};
    EXPECT_EQ(SmfBytes(bytes.begin(), bytes.begin() + 14), header);

    const SmfBytes first = {0x00, 0x90, 60,   1,    0x00, 62,   1,    0x00, 0xFF,
                            0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 64,   1};
    EXPECT_EQ(smf.track(0).body(), first);
    const SmfBytes second = {0x00, 0x90, 60, 1, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 62, 1};
    EXPECT_EQ(smf.track(1).body(), second);
    const SmfBytes chunkHeader = {'X', 'Y', ' ', ' ', 0, 0, 0x03, 0xE8};
    // 1000 is 0x03E8, and the short id is padded with spaces to four bytes.
    const SmfBytes chunk = smf.track(1).chunk();
    EXPECT_EQ(SmfBytes(chunk.begin(), chunk.begin() + 8), chunkHeader);
}
