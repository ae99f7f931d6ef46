// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone on a private JACK server: a peer plays a rendered recording of the test
// bed into "Keyvane Microphone:in" while the test, as the engine would, says which notes
// it waits for and takes the notes heard from the input; and the server going away while
// the microphone listens.
#include "MicrophoneInput.h"

#include "JackAudioPlayer.h"
#include "JackSuite.h"
#include "PianoTestBed.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <string>
#include <vector>

namespace {

const int TIMEOUT_MS = 10000;

class MicrophoneJack : public JackSuite
{
protected:
    void SetUp() override
    {
        JackSuite::SetUp();
        ensureCoreApplication();
    }
};

TEST_F(MicrophoneJack, HearsARecordingPlayedIntoItsPort)
{
    QString missing;
    if (!PianoTestBed::available(&missing))
        FAIL() << "the test bed needs " << missing.toStdString() << " (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    PianoTestBed bed(dir.path());
    const PianoTestBed::Song song = bed.makeSong(PianoTestBed::MELODY, 41, 24);
    const QString wav = bed.render(song, PianoTestBed::Room{false, true});
    ASSERT_FALSE(wav.isEmpty()) << bed.lastError().toStdString();
    CWavFile recording;
    std::string error;
    ASSERT_TRUE(recording.read(wav.toStdString(), &error)) << error;

    CMicrophoneInput microphone;
    microphone.setBackends({AUDIO_JACK});
    ASSERT_TRUE(microphone.openPortByName(MIDI_DIRECTION_INPUT, "Microphone (acoustic piano)"));
    ASSERT_EQ(microphone.sampleRate(), recording.sampleRate());
    CJackAudioPlayer player("Test piano", recording.samples());
    ASSERT_TRUE(player.isReady());
    ASSERT_TRUE(player.hasPort("Keyvane Microphone:in"));
    ASSERT_TRUE(player.connectTo("Keyvane Microphone:in"));
    player.start();

    std::vector<PianoTestBed::Detected> heard;
    const double rate = recording.sampleRate();
    int offs = 0;
    for (const QDeadlineTimer deadline(int(1000 * (song.seconds + 10))); !deadline.hasExpired();) {
        const double now = player.position() / rate;
        // The chords due about now, as the engine would say.
        std::vector<int> wanted;
        for (const PianoTestBed::Note &note : song.written)
            if (note.seconds >= now - 0.35 && note.seconds <= now + 0.05)
                wanted.push_back(note.pitch);
        microphone.listenFor(wanted.data(), int(wanted.size()));
        while (microphone.pollInput() > 0) {
            const CMidiMessage message = microphone.readInput();
            if (message.type() == MSG_NOTE_ON)
                heard.push_back(PianoTestBed::Detected{now - 0.11, message.note(), message.velocity(), 0.0});
            else
                offs += message.type() == MSG_NOTE_OFF ? 1 : 0;
        }
        if (player.finished() && now > song.seconds + 0.5)
            break;
        QThread::msleep(5);
    }
    const PianoTestBed::Score score = PianoTestBed::score(song.played, heard);
    std::printf("played %d heard %d right %d, %d note offs\n", score.played, score.detected, score.matched,
                offs);
    EXPECT_GE(score.precision(), 0.8);
    EXPECT_GE(score.recall(), 0.8);
    EXPECT_GT(offs, 0);
    EXPECT_TRUE(microphone.isOpen());
}

// Last: it stops the suite's server, and starts it again.
TEST_F(MicrophoneJack, ClosesItsInputWhenTheServerGoesAway)
{
    CMicrophoneInput microphone;
    microphone.setBackends({AUDIO_JACK});
    ASSERT_TRUE(microphone.open());
    EXPECT_STREQ(microphone.backendName(), "JACK");
    s_server->stop();
    const QDeadlineTimer deadline(TIMEOUT_MS);
    while (microphone.isOpen() && !deadline.hasExpired()) {
        EXPECT_EQ(microphone.pollInput(), 0);
        QThread::msleep(20);
    }
    EXPECT_FALSE(microphone.isOpen());
    EXPECT_TRUE(microphone.takeVanished());
    EXPECT_FALSE(microphone.takeVanished());
    EXPECT_EQ(microphone.pollInput(), 0);
    EXPECT_TRUE(s_server->start()) << s_server->error();
}

} // namespace
