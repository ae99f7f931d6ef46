// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program with an acoustic piano: the keyvane executable with the microphone as
// its input on a private JACK server (support/ProgramRig.h), and a player that plays a
// rendered recording of the song's part into "Keyvane Microphone:in" while the program
// runs the song in "Follow you". The run kept in the book's kv.cfg counts what was played.
#include "JackAudioPlayer.h"
#include "PianoTestBed.h"
#include "ProgramRig.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ProgramMicrophoneJackTest, FollowYouHearsThePianoToTheEndOfTheSong)
{
    ensureCoreApplication();
    QString missing;
    if (!PianoTestBed::available(&missing))
        FAIL() << "the test bed needs " << missing.toStdString() << " (scripts/install-deps.sh installs it)";
    // A slow melody, every note played as written: the music waits at each note until
    // it is heard, and a verdict a tenth of a second late is still in time.
    QTemporaryDir dir;
    PianoTestBed bed(dir.path());
    bed.setTempo(1000000);
    const PianoTestBed::Song song = bed.makeSong(PianoTestBed::MELODY, 51, 16, false);
    const QString wav = bed.render(song, PianoTestBed::Room{false, true});
    ASSERT_FALSE(wav.isEmpty()) << bed.lastError().toStdString();
    CWavFile recording;
    std::string error;
    ASSERT_TRUE(recording.read(wav.toStdString(), &error)) << error;

    CProgramRig rig;
    ASSERT_TRUE(QFile::copy(song.file, rig.songPath()));
    ASSERT_TRUE(rig.start({{"midi/input", "Microphone (acoustic piano)"}})) << rig.error();
    CJackAudioPlayer player("Test piano", recording.samples());
    ASSERT_TRUE(player.connectTo("Keyvane Microphone:in"));
    ASSERT_TRUE(rig.key("space"));
    player.start();
    for (const QDeadlineTimer deadline(int(1000 * song.seconds) + 10000);
         !player.finished() && !deadline.hasExpired();)
        QThread::msleep(50);
    QThread::msleep(3000); // the song ends, and its run is kept
    ASSERT_TRUE(rig.key("ctrl+q"));
    ASSERT_TRUE(rig.waitForExit()) << rig.output().toStdString();

    QFile file(QFileInfo(rig.songPath()).absolutePath() + "/kv.cfg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << rig.output().toStdString();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    const std::string text = doc.toString().toStdString();
    const QDomNodeList runs = doc.elementsByTagName("run");
    ASSERT_EQ(runs.size(), 1) << text << rig.output().toStdString();
    const QDomElement run = runs.at(0).toElement();
    EXPECT_EQ(run.attribute("mode"), "follow") << text;
    int right = 0, wrong = 0, missed = 0;
    for (QDomElement counts = run.firstChildElement("counts"); !counts.isNull();
         counts = counts.nextSiblingElement("counts")) {
        right += counts.attribute("right").toInt();
        wrong += counts.attribute("wrong").toInt();
        missed += counts.attribute("missed").toInt();
    }
    const int played = int(song.played.size());
    std::printf("played %d: right %d, wrong %d, missed %d\n", played, right, wrong, missed);
    EXPECT_GE(right, played - 2) << text;
    EXPECT_LE(wrong, 2) << text;
    EXPECT_LE(missed, 2) << text;
}

} // namespace
