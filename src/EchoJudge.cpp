// SPDX-License-Identifier: GPL-3.0-or-later
#include "EchoJudge.h"

#include <chrono>

// Judges incoming MIDI messages against a snapshot and rewrites them as echoes. A note on goes
// through judgeKeyDown, which settles it by pitch and time and asks echoChannel where it sounds.
// The judge stores that channel and the wrong flag per note for the matching release, while leave
// marks a key whose release judge must refuse. Both change the same per-note state, so they have
// to see messages in arrival order.
std::int64_t echoClockNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int echoChannel(const CEchoSnapshot &snapshot, bool wrong)
{
    if ((wrong || snapshot.forceWrong) && snapshot.wrongChannel >= 0)
        return snapshot.wrongChannel;
    return snapshot.rightChannel;
}

CEchoVerdict judgeKeyDown(const CEchoSnapshot &snapshot, int note, std::int64_t now)
{
    CEchoVerdict verdict;
    verdict.generation = snapshot.generation;
    // With the default snapshot both bounds are NEVER, so no time is greater than acceptFrom and
    // no key is accepted.
    verdict.accepted = snapshot.isWanted(note) && now > snapshot.acceptFrom && now <= snapshot.acceptUntil;
    verdict.late = now > snapshot.lateFrom;
    // While nothing plays, an unaccepted key is not wrong, though forceWrong can still send it to
    // the wrong channel.
    verdict.wrong = !verdict.accepted && snapshot.playing;
    verdict.channel = static_cast<std::int8_t>(echoChannel(snapshot, verdict.wrong));
    return verdict;
}

CEchoJudge::CEchoJudge()
{
    for (int note = 0; note < 128; ++note) {
        m_channel[note] = -1;
        m_wrong[note] = false;
    }
}

bool CEchoJudge::judge(const CEchoSnapshot &snapshot, const unsigned char *bytes, int count, std::int64_t now,
                       CEchoVerdict *verdict, unsigned char *echo)
{
    if (count < 3)
        return false;
    // Dropping the input channel means the same pitch on two channels shares one slot.
    const int status = bytes[0] & 0xF0;
    const int note = bytes[1] & 0x7F;
    const bool on = status == 0x90 && bytes[2] != 0;
    // MIDI lets a note on with velocity 0 stand for a note off.
    const bool off = status == 0x80 || (status == 0x90 && bytes[2] == 0);
    if (on) {
        *verdict = judgeKeyDown(snapshot, note, now);
        m_channel[note] = verdict->channel;
        m_wrong[note] = verdict->wrong;
    } else if (off) {
        // The mark serves one release only; clearing it lets judge take the key's next press.
        if (m_channel[note] == NOT_OURS) {
            m_channel[note] = -1;
            return false;
        }
        *verdict = CEchoVerdict();
        verdict->generation = snapshot.generation;
        verdict->wrong = m_wrong[note];
        // Without a stored channel, the current snapshot chooses one.
        verdict->channel = static_cast<std::int8_t>(
            m_channel[note] >= 0 ? m_channel[note] : echoChannel(snapshot, m_wrong[note]));
        m_channel[note] = -1;
        m_wrong[note] = false;
    } else if (status == 0xB0) {
        *verdict = CEchoVerdict();
        verdict->generation = snapshot.generation;
        verdict->channel = static_cast<std::int8_t>(echoChannel(snapshot, false));
    } else {
        return false;
    }
    // A channel of -1 would set every status bit, so the bytes use 0 and the caller must check
    // verdict->channel before sending.
    const int channel = verdict->channel >= 0 ? verdict->channel : 0;
    // For example, 0x93 with velocity 0 and channel 2 becomes 0x82.
    echo[0] = static_cast<unsigned char>((off ? 0x80 : status) | channel);
    echo[1] = bytes[1];
    echo[2] = off && status == 0x90 ? 0 : bytes[2];
    return true;
}

void CEchoJudge::leave(const unsigned char *bytes, int count)
{
    if (count < 3)
        return;
    const int status = bytes[0] & 0xF0;
    const int note = bytes[1] & 0x7F;
    if (status == 0x90 && bytes[2] != 0)
        m_channel[note] = NOT_OURS;
    else if (status == 0x80 || status == 0x90)
        m_channel[note] = -1;
    m_wrong[note] = false;
}
