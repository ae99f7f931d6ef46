// SPDX-License-Identifier: GPL-3.0-or-later
// The song on real ports: a keyboard and a sound generator, each a peer process on a
// private JACK server, unplugged and plugged in again while keys are held, and the
// program closed while keys are held. The sound generator must hold no note afterwards.
#include "Song.h"

#include "Chord.h"
#include "DialogTestSupport.h"
#include "MidiPeer.h"
#include "SmfBuilder.h"
#include "SongTestRig.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const int TIMEOUT_MS = 10000; // only catches a hang
const std::vector<std::string> KEYS = {"kvpeer-keys:out"}, SOUNDS = {"kvpeer-sound:in"};

// The notes ("channel:note") still sounding on a sound generator after these messages.
std::set<std::string> stillSounding(const std::vector<CPeerMessage> &received)
{
    std::set<std::string> sounding;
    for (const CPeerMessage &message : received) {
        unsigned status = 0, note = 0, velocity = 0;
        if (std::sscanf(message.hex.c_str(), "%x %x %x", &status, &note, &velocity) != 3)
            continue;
        const std::string key = std::to_string(status & 0x0F) + ":" + std::to_string(note);
        if ((status & 0xF0) == 0x90 && velocity > 0)
            sounding.insert(key);
        else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90)
            sounding.erase(key);
    }
    return sounding;
}

bool hasNoteOn(const std::vector<CPeerMessage> &received, int note)
{
    for (const CPeerMessage &message : received) {
        unsigned status = 0, number = 0, velocity = 0;
        if (std::sscanf(message.hex.c_str(), "%x %x %x", &status, &number, &velocity) == 3 &&
            (status & 0xF0) == 0x90 && static_cast<int>(number) == note && velocity > 0)
            return true;
    }
    return false;
}

class SongJack : public SongJackSuite
{
protected:
    // Each client process is ready before the next starts; the song's clients come last.
    void SetUp() override
    {
        SongJackSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_keyboard.start(KEYS, {})) << m_keyboard.error();
        ASSERT_TRUE(m_sound.start({}, SOUNDS)) << m_sound.error();
        m_rig = std::make_unique<SongTestRig>();
        SmfBuilder smf(96);
        smf.addTrack().tempo(0, 500000).noteOn(0, 0, 60, 80).noteOff(960, 0, 60).endOfTrack();
        m_rig->open(smf);
        song().setOutputDevice(nullptr);
        song().setInputDevice(nullptr);
        const QDeadlineTimer deadline(TIMEOUT_MS);
        while (!(song().openPortByName(0, "kvpeer-keys") && song().openPortByName(1, "kvpeer-sound")) &&
               !deadline.hasExpired())
            QThread::msleep(100);
        ASSERT_TRUE(echoOfNextKey(0x24)) << "the keyboard's keys are not echoed";
    }

    void TearDown() override
    {
        m_rig.reset();
        m_keyboard.quit();
        m_sound.quit();
        pianistPart().reset();
    }

    CSong &song() { return m_rig->song(); }
    // Everything that reached the sound generator so far.
    std::vector<CPeerMessage> received() { return m_sound.waitForReceived(1000000, 5); }

    // Ticks the song in real time until done() holds; false when the time ran out.
    template <typename F> bool playUntil(F done, int timeoutMs = TIMEOUT_MS)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QThread::msleep(12);
            const qint64 now = clock.elapsed();
            m_rig->tick(static_cast<int>(now - last));
            last = now;
        }
        return true;
    }

    // Plays a key until its echo reaches the sound generator (a new connection goes live
    // only at a later period), then lets it go and forgets what arrived.
    bool echoOfNextKey(int note)
    {
        char on[16], off[16];
        std::snprintf(on, sizeof on, "90 %02x 50", note);
        std::snprintf(off, sizeof off, "80 %02x 00", note);
        m_sound.clearReceived();
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_keyboard.send(0, on);
            if (playUntil([&] { return hasNoteOn(received(), note); }, 200)) {
                m_keyboard.send(0, off);
                playUntil([&] { return stillSounding(received()).empty(); }, 2000);
                QThread::msleep(50);
                received();
                m_sound.clearReceived();
                return true;
            }
            m_keyboard.send(0, off);
        }
        return false;
    }

    // Holds a chord and waits until every note of it is echoed.
    void holdChord()
    {
        m_keyboard.send(0, "90 30 50");
        m_keyboard.send(0, "90 34 50");
        m_keyboard.send(0, "90 37 50");
        ASSERT_TRUE(playUntil([&] { return stillSounding(received()).size() == 3; }));
    }

    CMidiPeer m_keyboard;
    CMidiPeer m_sound;
    std::unique_ptr<SongTestRig> m_rig;
};

TEST_F(SongJack, KeysHeldWhenTheKeyboardGoesEndAndItPlaysAgainWhenBack)
{
    holdChord();
    m_keyboard.kill();
    QElapsedTimer ended;
    ended.start();
    EXPECT_TRUE(playUntil([&] { return stillSounding(received()).empty(); }))
        << "still sounding after the keyboard went away";
    // Measured, not asserted: the port watch looks once a second.
    std::printf("The echoes ended %lld ms after the keyboard went away\n",
                static_cast<long long>(ended.elapsed()));

    ASSERT_TRUE(m_keyboard.start(KEYS, {})) << m_keyboard.error();
    EXPECT_TRUE(echoOfNextKey(0x3c)) << "the keyboard plugged in again is not heard";
}

TEST_F(SongJack, KeysHeldWhenTheProgramClosesEndWithIt)
{
    holdChord();
    m_rig.reset(); // the window closed: the song and its ports go
    QThread::msleep(200);
    EXPECT_TRUE(stillSounding(received()).empty());
}

} // namespace
