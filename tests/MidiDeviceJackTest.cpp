// SPDX-License-Identifier: GPL-3.0-or-later
// The RtMidi device on real ports: a private JACK server and a peer process that plays the
// MIDI keyboard and records as the sound generator. A few smoke tests per behaviour; the
// conversions themselves are tested without a server in MidiDeviceRtTest.
#include "MidiDeviceRt.h"

#include "AllocationCounter.h"
#include "EchoJudge.h"
#include "JackSuite.h"
#include "MidiDevice.h"
#include "MidiDeviceSynth.h"
#include "MidiPeer.h"
#include "TestMessages.h"

#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <cstdlib>

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const int TIMEOUT_MS = 10000; // a round trip takes milliseconds; this only catches a hang

// Waits until a port of that direction begins with `prefix`. On a loaded machine the server
// may turn a new client away; the device then looks again when a listing begins.
template <typename Device> void waitForPort(Device &device, int direction, const std::string &prefix)
{
    const QDeadlineTimer deadline(TIMEOUT_MS);
    for (;;) {
        std::string name;
        for (int i = 0; !(name = device.portNameAt(direction, i)).empty(); ++i)
            if (name.compare(0, prefix.size(), prefix) == 0)
                return;
        if (deadline.hasExpired())
            return;
        QThread::msleep(100);
    }
}

// Watches the ports about as the song does, until all of `bits` have been seen or the
// time is up; returns the bits seen.
int watchUntil(CMidiDeviceRt &device, int bits, int timeoutMs = TIMEOUT_MS)
{
    int seen = 0;
    for (const QDeadlineTimer deadline(timeoutMs); (seen & bits) != bits && !deadline.hasExpired();) {
        seen |= device.watchPorts();
        QThread::msleep(50);
    }
    return seen;
}

class MidiDeviceJack : public JackSuite
{
protected:
    // The peer first, then our device: each client process is ready before the next starts.
    void startPeer(const std::vector<std::string> &keys, const std::vector<std::string> &sounds)
    {
        ASSERT_TRUE(m_peer.start(keys, sounds)) << m_peer.error();
        if (!m_device)
            m_device = std::make_unique<CMidiDeviceRt>();
        if (!sounds.empty())
            waitForPort(*m_device, 1, sounds.front());
        else if (!keys.empty())
            waitForPort(*m_device, 0, keys.front());
    }

    // A keyboard and a sound generator in processes of their own, each with a single
    // client, both opened by our device and settled.
    void openKeyboardAndSound(CMidiPeer &keyboard, const std::vector<std::string> &keys,
                              const std::vector<std::string> &sounds)
    {
        ASSERT_TRUE(keyboard.start(keys, {})) << keyboard.error();
        startPeer({}, sounds);
        ASSERT_TRUE(m_device->openPortByName(0, "kvpeer-keys"));
        ASSERT_TRUE(m_device->openPortByName(1, "kvpeer-sound"));
        settleInput(keyboard);
        settleOutput();
    }

    void TearDown() override
    {
        m_device.reset();
        m_peer.quit();
    }

    std::vector<std::string> portNames(int direction)
    {
        std::vector<std::string> names;
        for (std::string name;
             !(name = m_device->portNameAt(direction, static_cast<int>(names.size()))).empty();)
            names.push_back(name);
        return names;
    }

    // The index of the first port whose name begins with `prefix`, -1 for none.
    int firstPortWithPrefix(int direction, const std::string &prefix)
    {
        const std::vector<std::string> names = portNames(direction);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].compare(0, prefix.size(), prefix) == 0)
                return static_cast<int>(i);
        return -1;
    }

    // Plays a note and returns the peer's sound port it reached, -1 for none. JACK makes a
    // new connection live only at a later period, and a message sent before is lost, so
    // the note is played again until one arrives.
    int soundPortOfNextNote(int note)
    {
        // On a loaded machine a copy of the previous probe may still be on its way: only
        // this note's own bytes count.
        char expected[16];
        std::snprintf(expected, sizeof expected, "90 %02x 64", note);
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_peer.clearReceived();
            m_device->playMessage(msg(MSG_NOTE_ON, 0, note, 100));
            const QDeadlineTimer deadline(200);
            for (size_t seen = 0; !deadline.hasExpired();) {
                const std::vector<CPeerMessage> received = m_peer.waitForReceived(seen + 1, 20);
                for (; seen < received.size(); ++seen) {
                    if (received[seen].hex == expected) {
                        settle(m_peer);
                        return received[seen].port;
                    }
                }
            }
        }
        return -1;
    }

    // The sound port that the note reaches once a reopened output has settled. The JACK
    // server may carry the old connection for a moment after a switch, so the probe is
    // repeated for up to two seconds until it reaches `wanted`.
    int soundPortAfterSwitch(int note, int wanted)
    {
        int port = -1;
        for (const QDeadlineTimer deadline(2000); !deadline.hasExpired() && port != wanted;)
            port = soundPortOfNextNote(note);
        return port;
    }

    // Waits until a newly opened output reaches the peer.
    void settleOutput() { EXPECT_GE(soundPortOfNextNote(0), 0) << "the output reaches no peer"; }

    // Waits until what `keyboard` plays reaches the newly opened input.
    void settleInput(CMidiPeer &keyboard)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            keyboard.send(0, "b0 66 00");
            if (pollWithin(200) > 0) {
                QThread::msleep(50);
                while (m_device->pollInput() > 0)
                    m_device->readInput();
                return;
            }
        }
        ADD_FAILURE() << "the input hears nothing";
    }

    // Lets late copies of a repeated message arrive, then forgets them.
    static void settle(CMidiPeer &peer)
    {
        QThread::msleep(50);
        peer.waitForReceived(1000000, 0);
        peer.clearReceived();
    }

    // Polls until a message is pending or the time is up; returns pollInput's last result.
    int pollWithin(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        int length;
        while ((length = m_device->pollInput()) == 0 && !deadline.hasExpired())
            QThread::usleep(200);
        return length;
    }

    CMidiPeer m_peer;
    std::unique_ptr<CMidiDeviceRt> m_device;
};

} // namespace

TEST_F(MidiDeviceJack, ListsPortsInIndexOrderAndOpensTheFirstThatBeginsWithTheName)
{
    startPeer({"kvpeer-keys:out"}, {"kvpeer-one:in", "kvpeer-two:in", "kvpeer-flügel:in"});
    ASSERT_TRUE(m_device->hasMidiSystem());

    const std::vector<std::string> outputs = portNames(1);
    ASSERT_GE(outputs.size(), 3u);
    for (const char *name : {"kvpeer-one:in", "kvpeer-two:in", "kvpeer-flügel:in"})
        EXPECT_NE(std::find(outputs.begin(), outputs.end(), name), outputs.end()) << name;
    EXPECT_EQ(m_device->portNameAt(1, static_cast<int>(outputs.size())), "");
    EXPECT_EQ(m_device->portNameAt(2, 0), "");
    const std::vector<std::string> inputs = portNames(0);
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), "kvpeer-keys:out"), inputs.end());

    // All three sound ports begin with "kvpeer-"; the lowest index wins.
    const int first = firstPortWithPrefix(1, "kvpeer-");
    ASSERT_GE(first, 0);
    const int firstPeerPort = outputs[first] == "kvpeer-one:in"   ? 0
                              : outputs[first] == "kvpeer-two:in" ? 1
                                                                  : 2;
    ASSERT_TRUE(m_device->openPortByName(1, "kvpeer-"));
    EXPECT_EQ(soundPortOfNextNote(60), firstPeerPort);

    // Names that match nothing leave the open port open.
    EXPECT_FALSE(m_device->openPortByName(1, "kvpeer-two:in "));
    EXPECT_FALSE(m_device->openPortByName(1, "KVPEER-two"));
    EXPECT_FALSE(m_device->openPortByName(1, "None"));
    EXPECT_FALSE(m_device->openPortByName(1, ""));
    EXPECT_FALSE(m_device->openPortByName(3, "kvpeer-two"));
    EXPECT_EQ(soundPortOfNextNote(61), firstPeerPort);

    ASSERT_TRUE(m_device->openPortByName(1, "kvpeer-two"));
    EXPECT_EQ(soundPortAfterSwitch(62, 1), 1);
    // Reopening the same port closes and opens it again; it keeps playing.
    ASSERT_TRUE(m_device->openPortByName(1, "kvpeer-two:in"));
    ASSERT_TRUE(m_device->openPortByName(1, "kvpeer-two:in"));
    EXPECT_EQ(soundPortOfNextNote(63), 1);

    // A name with a non-ASCII letter survives the way list -> settings text -> open.
    const std::string listed = outputs[static_cast<size_t>(firstPortWithPrefix(1, "kvpeer-fl"))];
    const QString stored = QString::fromStdString(listed);
    EXPECT_EQ(stored, QStringLiteral(u"kvpeer-flügel:in"));
    ASSERT_TRUE(m_device->openPortByName(1, stored.toStdString()));
    EXPECT_EQ(soundPortAfterSwitch(64, 2), 2);
}

TEST_F(MidiDeviceJack, EveryMessageTypeReachesThePeerAsItsBytes)
{
    startPeer({}, {"kvpeer-sound:in"});
    m_device->playMessage(msg(MSG_NOTE_ON, 0, 1, 100)); // no output open yet: dropped
    ASSERT_TRUE(m_device->openPortByName(1, "kvpeer-sound"));
    settleOutput();

    struct Case
    {
        CMidiMessage message;
        const char *bytes; // nullptr: sends nothing
    };
    // clang-format off
    const Case cases[] = {
        {msg(MSG_NOTE_ON, 0, 60, 100), "90 3c 64"},
        {msg(MSG_NOTE_ON, 17, 62, 0), "91 3e 00"},
        {msg(MSG_NOTE_OFF, 2, 60, 64), "82 3c 40"},
        {msg(MSG_KEY_PRESSURE, 3, 60, 20), "a3 3c 14"},
        {msg(MSG_CONTROL_CHANGE, 15, 64, 127), "bf 40 7f"},
        {msg(MSG_PROGRAM_CHANGE, 9, 40, 0), "c9 28"},
        {msg(MSG_CHANNEL_PRESSURE, 4, 90, 0), "d4 5a"},
        {msg(MSG_PITCH_BEND, 5, 0x01, 0x40), "e5 01 40"},
        {msg(MSG_TEMPO, 0, 120, 0), nullptr},
        {msg(MSG_TIME_SIGNATURE, 0, 4, 4), nullptr},
        {msg(MSG_NONE, 0, 0, 0), nullptr},
        {msg(MSG_SYSEX_END, 0, 0, 0), nullptr},
        {msg(MSG_SYSEX_BYTE, 0, 0xF0, 0), nullptr},
        {msg(MSG_SYSEX_BYTE, 0, 0x7E, 0), nullptr},
        {msg(MSG_SYSEX_BYTE, 0, 0x7F, 0), nullptr},
        {msg(MSG_SYSEX_BYTE, 0, 0x09, 0), nullptr},
        {msg(MSG_SYSEX_BYTE, 0, 0x01, 0), nullptr},
        {msg(MSG_SYSEX_BYTE, 0, 0xF7, 0), nullptr},
        {msg(MSG_SYSEX_END, 0, 0, 0), "f0 7e 7f 09 01 f7"},
        {msg(MSG_END_OF_SONG, 0, 0, 0), nullptr},
        {msg(MSG_NOTE_OFF, 0, 60, 0), "80 3c 00"}, // the last, so nothing can come after it
    };
    // clang-format on
    std::vector<CPeerMessage> expected;
    for (const Case &c : cases) {
        m_device->playMessage(c.message);
        if (c.bytes)
            expected.push_back({0, c.bytes});
    }
    EXPECT_EQ(m_peer.waitForReceived(expected.size(), TIMEOUT_MS), expected);
}

TEST_F(MidiDeviceJack, ReadsWhatThePeerPlays)
{
    startPeer({"kvpeer-keys:out"}, {});
    m_peer.send(0, "90 3c 40");
    QThread::msleep(50);
    EXPECT_EQ(m_device->pollInput(), 0) << "no input open";
    ASSERT_TRUE(m_device->openPortByName(0, "kvpeer-keys"));
    settleInput(m_peer);

    // System exclusive, timing clock and active sensing are not delivered.
    for (const char *bytes : {"93 3c 40", "f0 7e 7f 09 01 f7", "93 3c 00", "f8", "83 3d 22", "fe", "b0 40 7f",
                              "e0 00 40", "c0 05", "a0 3c 10", "d0 30", "90 3e 01"})
        m_peer.send(0, bytes);

    struct Expected
    {
        int length, type, channel, data1, data2;
    };
    // clang-format off
    const Expected expected[] = {
        {3, MSG_NOTE_ON, 3, 60, 64},  {3, MSG_NOTE_OFF, 3, 60, 0},
        {3, MSG_NOTE_OFF, 3, 61, 34}, {3, MSG_CONTROL_CHANGE, 0, 64, 127},
        {3, MSG_NONE, 0, 0, 0},       {2, MSG_NONE, 0, 0, 0},
        {3, MSG_NONE, 0, 0, 0},       {2, MSG_NONE, 0, 0, 0},
        {3, MSG_NOTE_ON, 0, 62, 1},
    };
    // clang-format on
    for (const Expected &e : expected) {
        ASSERT_EQ(pollWithin(TIMEOUT_MS), e.length) << "message " << (&e - expected);
        const CMidiMessage message = m_device->readInput();
        EXPECT_EQ(message.type(), e.type) << "message " << (&e - expected);
        EXPECT_EQ(message.channel(), e.channel);
        EXPECT_EQ(message.data1(), e.data1);
        EXPECT_EQ(message.data2(), e.data2);
        EXPECT_EQ(message.deltaTime(), 0);
    }
    QThread::msleep(50);
    EXPECT_EQ(m_device->pollInput(), 0);
}

// With the engine reading and playing through the device, a key is judged and echoed on
// the input callback's thread: its echo reaches the sound generator though nothing reads
// the input, the verdict waits for the engine beside the message, and the callback's
// work allocates nothing.
TEST_F(MidiDeviceJack, EchoesAKeyAsItArrivesWithoutAllocating)
{
    const std::vector<std::string> keys = {"kvpeer-keys:out"}, sounds = {"kvpeer-sound:in"};
    CMidiPeer keyboard;
    openKeyboardAndSound(keyboard, keys, sounds);
    if (HasFatalFailure())
        return;
    CEchoSnapshot snapshot;
    snapshot.generation = 3;
    snapshot.addWanted(60);
    snapshot.acceptFrom = CEchoSnapshot::ALWAYS;
    snapshot.playing = true;
    snapshot.rightChannel = 1;
    snapshot.wrongChannel = 2;
    m_device->publishEchoSnapshot(snapshot);
    m_device->setEchoRoute(true);
    m_peer.clearReceived();

    keyboard.send(0, "90 3c 50"); // right
    keyboard.send(0, "90 3d 50"); // wrong
    keyboard.send(0, "80 3d 00");
    const std::vector<CPeerMessage> echoes = m_peer.waitForReceived(3, TIMEOUT_MS);
    ASSERT_EQ(echoes.size(), 3u);
    EXPECT_EQ(echoes[0].hex, "91 3c 50");
    EXPECT_EQ(echoes[1].hex, "92 3d 50");
    EXPECT_EQ(echoes[2].hex, "82 3d 00") << "where its note on went";

    ASSERT_EQ(pollWithin(TIMEOUT_MS), 3);
    CEchoVerdict verdict;
    ASSERT_TRUE(m_device->takeInputVerdict(&verdict));
    EXPECT_TRUE(verdict.accepted);
    EXPECT_EQ(verdict.generation, 3u);
    EXPECT_EQ(verdict.channel, 1);
    ASSERT_EQ(pollWithin(TIMEOUT_MS), 3);
    ASSERT_TRUE(m_device->takeInputVerdict(&verdict));
    EXPECT_TRUE(verdict.wrong);
    while (m_device->pollInput() > 0)
        m_device->readInput();

    m_peer.clearReceived();
    const unsigned char on[] = {0x90, 0x40, 0x30};
    const unsigned char off[] = {0x80, 0x40, 0x00};
    allocations = 0;
    countAllocations = true;
    for (int i = 0; i < 100; ++i) {
        m_device->receive(on, sizeof on, echoClockNow());
        m_device->receive(off, sizeof off, echoClockNow());
    }
    QThread::msleep(100); // the output thread sends them meanwhile
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(m_peer.waitForReceived(200, TIMEOUT_MS).size(), 200u);

    // Away from the engine's route the callback judges nothing: the engine does.
    m_device->setEchoRoute(false);
    while (m_device->pollInput() > 0)
        m_device->readInput();
    m_peer.clearReceived();
    keyboard.send(0, "90 3c 50");
    ASSERT_EQ(pollWithin(TIMEOUT_MS), 3);
    EXPECT_FALSE(m_device->takeInputVerdict(&verdict));
    QThread::msleep(100);
    EXPECT_TRUE(m_peer.waitForReceived(1, 0).empty()) << "no echo of its own";
}

TEST_F(MidiDeviceJack, PeerKilledMidChordLeavesTheDeviceHarmless)
{
    const std::vector<std::string> keys = {"kvpeer-keys:out"}, sounds = {"kvpeer-sound:in"};
    CMidiPeer keyboard;
    openKeyboardAndSound(keyboard, keys, sounds);
    if (HasFatalFailure())
        return;

    // Half a chord each way, then both peers die.
    m_device->playMessage(msg(MSG_NOTE_ON, 0, 60, 90));
    m_device->playMessage(msg(MSG_NOTE_ON, 0, 64, 90));
    keyboard.send(0, "90 30 50");
    ASSERT_EQ(m_peer.waitForReceived(2, TIMEOUT_MS).size(), 2u);
    ASSERT_EQ(pollWithin(TIMEOUT_MS), 3);
    EXPECT_EQ(m_device->readInput().note(), 48);
    m_peer.kill();
    keyboard.kill();

    // Their ports vanish from the lists; the rest of the chord and the polls do no harm.
    const QDeadlineTimer deadline(TIMEOUT_MS);
    while ((firstPortWithPrefix(1, "kvpeer-") >= 0 || firstPortWithPrefix(0, "kvpeer-") >= 0) &&
           !deadline.hasExpired()) {
        m_device->playMessage(msg(MSG_NOTE_ON, 0, 67, 90));
        m_device->playMessage(msg(MSG_NOTE_OFF, 0, 60, 0));
        while (m_device->pollInput() > 0)
            m_device->readInput();
        QThread::msleep(5);
    }
    EXPECT_EQ(firstPortWithPrefix(1, "kvpeer-"), -1);
    EXPECT_EQ(firstPortWithPrefix(0, "kvpeer-"), -1);
    for (int i = 0; i < 100; ++i) {
        m_device->playMessage(msg(MSG_CONTROL_CHANGE, 0, 123, 0));
        EXPECT_EQ(m_device->pollInput(), 0);
    }
    // The stored names no longer open anything.
    EXPECT_FALSE(m_device->openPortByName(1, "kvpeer-sound"));
    EXPECT_FALSE(m_device->openPortByName(0, "kvpeer-keys"));

    // The pianist plugs them in again: the same names open them once more.
    ASSERT_TRUE(keyboard.start(keys, {})) << keyboard.error();
    ASSERT_TRUE(m_peer.start({}, sounds)) << m_peer.error();
    ASSERT_TRUE(m_device->openPortByName(1, "kvpeer-sound"));
    ASSERT_TRUE(m_device->openPortByName(0, "kvpeer-keys"));
    EXPECT_EQ(soundPortOfNextNote(72), 0);
    settleInput(keyboard);
    keyboard.send(0, "80 30 00");
    ASSERT_EQ(pollWithin(TIMEOUT_MS), 3);
    EXPECT_EQ(m_device->readInput().type(), MSG_NOTE_OFF);
    m_device.reset(); // our clients end before the peers
}

// A keyboard and a sound generator unplugged and plugged in again: each port is closed
// when it goes, with a line in the log, and opened again when it is back, without the
// device being asked to.
TEST_F(MidiDeviceJack, PortsThatGoAreClosedAndOpenedAgainWhenTheyComeBack)
{
    const std::vector<std::string> keys = {"kvpeer-keys:out"}, sounds = {"kvpeer-sound:in"};
    CMidiPeer keyboard;
    openKeyboardAndSound(keyboard, keys, sounds);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(m_device->watchPorts(), 0);

    testing::internal::CaptureStdout();
    keyboard.kill();
    m_peer.kill();
    EXPECT_EQ(watchUntil(*m_device, PORT_INPUT_GONE | PORT_OUTPUT_GONE), PORT_INPUT_GONE | PORT_OUTPUT_GONE);
    for (int i = 0; i < 20; ++i) {
        m_device->playMessage(msg(MSG_NOTE_ON, 0, 60, 90)); // nowhere, silently
        EXPECT_EQ(m_device->pollInput(), 0);
        EXPECT_EQ(m_device->watchPorts(), 0);
    }

    ASSERT_TRUE(keyboard.start(keys, {})) << keyboard.error();
    ASSERT_TRUE(m_peer.start({}, sounds)) << m_peer.error();
    EXPECT_EQ(watchUntil(*m_device, PORT_INPUT_BACK | PORT_OUTPUT_BACK), PORT_INPUT_BACK | PORT_OUTPUT_BACK);
    const std::string log = testing::internal::GetCapturedStdout();
    for (const char *line : {"Info: The MIDI input port \"kvpeer-keys:out\" is gone\n",
                             "Info: The MIDI output port \"kvpeer-sound:in\" is gone\n",
                             "Info: The MIDI input port \"kvpeer-keys:out\" is back\n",
                             "Info: The MIDI output port \"kvpeer-sound:in\" is back\n"}) {
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "once: " << line << log;
    }
    EXPECT_EQ(soundPortOfNextNote(72), 0);
    settleInput(keyboard);
    keyboard.send(0, "90 30 50");
    ASSERT_EQ(pollWithin(TIMEOUT_MS), 3);
    EXPECT_EQ(m_device->readInput().note(), 48);
    EXPECT_EQ(m_device->watchPorts(), 0);
    m_device.reset(); // our clients end before the peers
    keyboard.quit();
}

// The JACK server itself going away is a test of its own: the server is gone afterwards.
TEST(MidiDeviceJackServer, StoppedWhilePlayingLeavesTheDeviceHarmless)
{
    CJackServer server("test", 256);
    ASSERT_TRUE(server.start()) << server.error();
    CMidiPeer peer;
    ASSERT_TRUE(peer.start({}, {"kvpeer-sound:in"})) << peer.error();
    {
        CMidiDeviceRt device;
        waitForPort(device, 1, "kvpeer-sound");
        ASSERT_TRUE(device.openPortByName(1, "kvpeer-sound"));
        bool arrived = false; // a new connection goes live at a later period
        for (int attempt = 0; attempt < 50 && !arrived; ++attempt) {
            device.playMessage(msg(MSG_NOTE_ON, 0, 60, 90));
            arrived = !peer.waitForReceived(1, 200).empty();
        }
        ASSERT_TRUE(arrived);

        server.stop();
        testing::internal::CaptureStdout();
        // Far more than RtMidi's JACK buffer holds, which nothing empties any more.
        for (int i = 0; i < 5000; ++i) {
            device.playMessage(msg(MSG_NOTE_ON, 0, 60 + i % 12, 90));
            EXPECT_EQ(device.pollInput(), 0);
        }
        device.portNameAt(1, 0);
        EXPECT_FALSE(device.openPortByName(1, "kvpeer-sound"));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Error: The MIDI output takes no more messages; they are dropped"),
                  std::string::npos)
            << log;
    }
    peer.kill();
}

// After the JACK server stopped, or crashed, and started again, the clients are made anew
// and the ports of the names asked for open again. The dead server's clients take about a
// second each to close: that happens away from the calling (user-interface) thread.
TEST(MidiDeviceJackServer, RestartedTheClientsAreMadeAnewAndThePortsOpenAgain)
{
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "stopped");
        CJackServer server("test", 256);
        ASSERT_TRUE(server.start()) << server.error();
        CMidiPeer keyboard, sound;
        ASSERT_TRUE(keyboard.start({"kvpeer-keys:out"}, {})) << keyboard.error();
        ASSERT_TRUE(sound.start({}, {"kvpeer-sound:in"})) << sound.error();
        CMidiDeviceRt device;
        waitForPort(device, 1, "kvpeer-sound");
        ASSERT_TRUE(device.openPortByName(0, "kvpeer-keys"));
        ASSERT_TRUE(device.openPortByName(1, "kvpeer-sound"));

        if (crash)
            server.kill();
        else
            server.stop();
        keyboard.kill();
        sound.kill();
        EXPECT_EQ(watchUntil(device, PORT_INPUT_GONE | PORT_OUTPUT_GONE), PORT_INPUT_GONE | PORT_OUTPUT_GONE);
        EXPECT_FALSE(device.hasMidiSystem());
        EXPECT_TRUE(device.closingOldClients()) << "the dead clients are closed on another thread";
        for (const QDeadlineTimer deadline(TIMEOUT_MS); device.closingOldClients() && !deadline.hasExpired();)
            QThread::msleep(50);
        EXPECT_FALSE(device.closingOldClients()) << "and they are closed in the end";

        ASSERT_TRUE(server.start()) << server.error();
        ASSERT_TRUE(keyboard.start({"kvpeer-keys:out"}, {})) << keyboard.error();
        ASSERT_TRUE(sound.start({}, {"kvpeer-sound:in"})) << sound.error();
        EXPECT_EQ(watchUntil(device, PORT_INPUT_BACK | PORT_OUTPUT_BACK, 20000),
                  PORT_INPUT_BACK | PORT_OUTPUT_BACK);
        EXPECT_TRUE(device.hasMidiSystem());

        bool arrived = false; // a new connection goes live at a later period
        for (int attempt = 0; attempt < 50 && !arrived; ++attempt) {
            device.playMessage(msg(MSG_NOTE_ON, 0, 60, 90));
            arrived = !sound.waitForReceived(1, 200).empty();
        }
        EXPECT_TRUE(arrived);
        bool heard = false;
        for (int attempt = 0; attempt < 50 && !heard; ++attempt) {
            keyboard.send(0, "90 30 50");
            for (const QDeadlineTimer deadline(200); !heard && !deadline.hasExpired(); QThread::msleep(5))
                heard = device.pollInput() > 0;
        }
        EXPECT_TRUE(heard);
    }
}

TEST(MidiDeviceJackServer, StartedLaterIsFoundWhenAListingBegins)
{
    CJackServer server("test", 256);
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    CMidiDeviceRt device;
    EXPECT_FALSE(device.hasMidiSystem());
    EXPECT_EQ(device.portNameAt(1, 0), "");

    ASSERT_TRUE(server.start()) << server.error();
    CMidiPeer peer;
    ASSERT_TRUE(peer.start({}, {"kvpeer-sound:in"})) << peer.error();
    const QDeadlineTimer deadline(TIMEOUT_MS);
    while (device.portNameAt(1, 0).empty() && !deadline.hasExpired())
        QThread::msleep(50); // the device looks again at most twice a second
    EXPECT_EQ(device.portNameAt(1, 0), "kvpeer-sound:in");
    EXPECT_TRUE(device.hasMidiSystem());
    EXPECT_TRUE(device.openPortByName(1, "kvpeer-sound"));
}

TEST_F(MidiDeviceJack, TheSynthesizerFollowsTheRtMidiPortsAndGivesWayToThem)
{
    ASSERT_TRUE(m_peer.start({}, {"kvpeer-sound:in"})) << m_peer.error();
    CMidiDevice device;
    waitForPort(device, 1, "kvpeer-sound");
    std::vector<std::string> outputs;
    for (std::string name; !(name = device.portNameAt(1, static_cast<int>(outputs.size()))).empty();)
        outputs.push_back(name);
    ASSERT_GE(outputs.size(), 2u);
    EXPECT_EQ(outputs.back(), CMidiDeviceSynth::PORT_NAME);
    EXPECT_NE(std::find(outputs.begin(), outputs.end() - 1, "kvpeer-sound:in"), outputs.end() - 1);

    CMidiDeviceSynth &synth = *device.synthDevice();
    synth.setAudioDrivers({}); // rendered here: no sound hardware
    ASSERT_TRUE(device.openPortByName(1, "Keyvane Synth"));
    ASSERT_TRUE(synth.waitUntilReady(TIMEOUT_MS));
    device.playMessage(msg(MSG_NOTE_ON, 0, 60, 100));
    std::vector<float> left(4800), right(4800);
    synth.render(left.data(), right.data(), 4800);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.001f);
    QThread::msleep(100);
    EXPECT_TRUE(m_peer.waitForReceived(1, 0).empty()) << "nothing goes to the port";

    // Choosing the port again stops the synthesizer; the port plays.
    ASSERT_TRUE(device.openPortByName(1, "kvpeer-sound"));
    EXPECT_FALSE(synth.isOpen());
    bool arrived = false;
    for (int attempt = 0; attempt < 50 && !arrived; ++attempt) {
        device.playMessage(msg(MSG_NOTE_ON, 0, 62, 100));
        arrived = !m_peer.waitForReceived(1, 200).empty();
    }
    EXPECT_TRUE(arrived);
}

// A pianist with a JACK setup: the server holds the sound card, so JACK's audio is tried
// before the desktop's outputs, and the synthesizer sounds through it.
TEST_F(MidiDeviceJack, WithAJackServerTheSynthesizerTriesJacksAudioFirst)
{
    CMidiDeviceSynth synth;
    ASSERT_TRUE(CMidiDeviceSynth::jackServerRuns());
    EXPECT_EQ(synth.audioDriversToTry(),
              (std::vector<std::string>{"jack", "pipewire", "pulseaudio", "alsa"}));
    EXPECT_EQ(synth.checkSound(), SYNTH_SOUNDS);
    EXPECT_FALSE(synth.isOpen()) << "the check opens nothing";
    ASSERT_TRUE(synth.open());
    EXPECT_EQ(synth.audioDriver(), "jack");
    EXPECT_TRUE(synth.waitUntilReady(TIMEOUT_MS));
    synth.close();
}

TEST_F(MidiDeviceJack, TheSynthesizerPlaysThroughALiveAudioDriver)
{
    // JACK's audio driver is the one FluidSynth driver that works without sound hardware.
    CMidiDeviceSynth synth;
    synth.setAudioDrivers({"no-such-driver", "jack"});
    ASSERT_TRUE(synth.open());
    EXPECT_EQ(synth.audioDriver(), "jack");
    for (int note = 60; note < 72; ++note)
        synth.playMessage(msg(MSG_NOTE_ON, 0, note, 100)); // while the SoundFont loads
    ASSERT_TRUE(synth.waitUntilReady(TIMEOUT_MS));
    QThread::msleep(200);
    for (int note = 60; note < 72; ++note)
        synth.playMessage(msg(MSG_NOTE_OFF, 0, note, 0));
    synth.close(); // the audio thread ends before the synthesizer goes
    EXPECT_FALSE(synth.isOpen());
}

namespace {

// What a key's echo is: a wanted note on the right channel (1), any other on the wrong
// one (2), and its note off where its note on went.
std::string expectedEcho(const std::string &key)
{
    const unsigned status = std::stoul(key.substr(0, 2), nullptr, 16);
    const unsigned note = std::stoul(key.substr(3, 2), nullptr, 16);
    const int channel = note % 2 == 0 ? 1 : 2;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x%x %s", status >> 4, channel, key.substr(3).c_str());
    return hex;
}

// The xrun frames within a few periods of `frame`, for a failure's message.
std::string xrunsNear(const std::vector<long long> &xruns, long long frame, int period)
{
    std::string text;
    for (long long xrun : xruns)
        if (xrun > frame - 8 * period && xrun < frame + 8 * period)
            text += " xrun at " + std::to_string(xrun - frame);
    return text;
}

} // namespace

// A fast passage: up to eight keys in a period at -p 64, while the user-interface thread
// plays the song's own notes to the same output, and the sound generator now and then
// late for its period. Every key is echoed once, in order, on the channel its verdict
// gave, and reaches the input queue judged.
TEST(MidiDeviceJackServer, EchoesEveryKeyOfAFastPassageOnceAndInOrder)
{
    const int period = 64;
    // Synchronous: a late client holds the period up. An asynchronous server would go on
    // without it and lose the messages of the period it missed, which no program can mend.
    CJackServer server("echo passage", period);
    server.setSynchronous(true);
    ASSERT_TRUE(server.start()) << server.error();
    CMidiPeer peer;
    ASSERT_TRUE(peer.start({"kvpassage:keys"}, {"kvpassage:sound"}, true)) << peer.error();
    {
        CMidiDeviceRt device;
        waitForPort(device, 1, "kvpassage:sound");
        ASSERT_TRUE(device.openPortByName(0, "kvpassage:keys"));
        ASSERT_TRUE(device.openPortByName(1, "kvpassage:sound"));
        // New connections go live at a later period: probe both ways until they answer.
        bool in = false, out = false;
        for (int attempt = 0; attempt < 100 && !(in && out); ++attempt) {
            peer.send(0, "b0 66 00");
            device.playMessage(msg(MSG_CONTROL_CHANGE, 0, 102, 0));
            QThread::msleep(20);
            in = in || device.pollInput() > 0;
            out = out || !peer.waitForReceived(1, 20).empty();
        }
        ASSERT_TRUE(in) << "the input hears nothing";
        ASSERT_TRUE(out) << "the output reaches no peer";
        QThread::msleep(100);
        while (device.pollInput() > 0)
            device.readInput();

        CEchoSnapshot snapshot;
        snapshot.generation = 1;
        for (int note = 0; note < 128; note += 2)
            snapshot.addWanted(note);
        snapshot.acceptFrom = CEchoSnapshot::ALWAYS;
        snapshot.playing = true;
        snapshot.rightChannel = 1;
        snapshot.wrongChannel = 2;
        device.publishEchoSnapshot(snapshot);
        device.setEchoRoute(true);
        peer.waitForReceived(1000000, 100);
        peer.clearReceived();
        peer.clearSent();

        const int keys = 3000;
        int judged = 0, songNotes = 0;
        auto drainInput = [&] {
            CEchoVerdict verdict;
            while (device.pollInput() > 0) {
                judged += device.takeInputVerdict(&verdict) ? 1 : 0;
                device.readInput();
            }
        };
        for (int i = 0; i < keys;) {
            // A burst of 1-8 messages, most of them in one period, then a period or two apart.
            const int burst = 1 + (i * 7) % 8;
            for (int k = 0; k < burst && i < keys; ++k, ++i) {
                // Each key's bytes are its own: note and velocity together number it.
                const int note = 30 + (i / 2) % 60;
                const int velocity = 1 + (i / 120) % 127;
                char hex[16];
                std::snprintf(hex, sizeof hex, "%s %02x %02x", i % 2 ? "80" : "90", note,
                              i % 2 ? 0 : velocity);
                peer.send(0, hex);
            }
            device.playMessage(msg(MSG_NOTE_ON, 0, 100 + songNotes % 20, 64));
            ++songNotes;
            // Now and then the sound generator is late for a period that brings it echoes.
            if (songNotes % 40 == 0)
                peer.stallNextArrival(5);
            drainInput();
            QThread::usleep(static_cast<unsigned long>(1000 + (i * 13) % 2000));
        }
        ASSERT_TRUE(peer.waitForSent(keys, TIMEOUT_MS));
        for (const QDeadlineTimer deadline(TIMEOUT_MS); judged < keys && !deadline.hasExpired();) {
            QThread::msleep(10);
            drainInput();
        }
        peer.waitForReceived(static_cast<size_t>(keys + songNotes), TIMEOUT_MS);
        const std::vector<CPeerMessage> all = peer.waitForReceived(1000000, 200); // and any extra

        std::vector<CPeerMessage> echoes;
        int songArrived = 0;
        for (const CPeerMessage &message : all) {
            if (message.hex[1] == '0')
                ++songArrived;
            else
                echoes.push_back(message);
        }
        const std::vector<CPeerMessage> &sent = peer.sent();
        ASSERT_EQ(sent.size(), static_cast<size_t>(keys));
        // Walks both lists: a key whose echo is not next is missing, an echo no key asked
        // for is extra.
        int missing = 0, extra = 0;
        std::string report;
        size_t e = 0;
        for (size_t k = 0; k < sent.size(); ++k) {
            const std::string wanted = expectedEcho(sent[k].hex);
            size_t look = e;
            while (look < echoes.size() && look < e + 16 && echoes[look].hex != wanted)
                ++look;
            if (look < echoes.size() && echoes[look].hex == wanted) {
                extra += static_cast<int>(look - e);
                for (size_t x = e; x < look && report.size() < 4000; ++x)
                    report += "extra " + echoes[x].hex + " at " + std::to_string(echoes[x].frame) +
                              xrunsNear(peer.xruns(), echoes[x].frame, period) + "\n";
                e = look + 1;
            } else {
                ++missing;
                if (report.size() < 4000)
                    report += "missing " + wanted + " of the key at " + std::to_string(sent[k].frame) +
                              xrunsNear(peer.xruns(), sent[k].frame, period) + "\n";
            }
        }
        extra += static_cast<int>(echoes.size() - e);
        EXPECT_EQ(missing, 0) << report;
        EXPECT_EQ(extra, 0) << report;
        EXPECT_EQ(judged, keys) << "keys that reached the input queue judged";
        EXPECT_EQ(songArrived, songNotes) << "the song's own notes";
    }
    peer.quit();
}
