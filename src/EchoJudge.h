// SPDX-License-Identifier: GPL-3.0-or-later
// The verdict on a key of the pianist, made the moment it arrives, and the channel its
// echo sounds on. The engine publishes, at every step, what a key is judged against
// (CEchoSnapshot: the wanted chord's sounding pitches and the steady-clock times between
// which a note counts for it); the MIDI input's thread judges each key with judgeKeyDown
// and sends the echo at once, without waiting for the user-interface thread, which may be
// drawing. The engine then takes the same verdicts, in order, for its counts, colours
// and waiting, so that what is heard and what is counted agree. Keys judged on the
// user-interface thread (the computer keyboard, tests) go through the same function.
#pragma once

#include <cstdint>
#include <limits>

// Steady-clock nanoseconds, the clock of every time in a snapshot.
std::int64_t echoClockNow();

struct CEchoSnapshot
{
    static constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t ALWAYS = std::numeric_limits<std::int64_t>::min();

    // Of the wanted chord: changes whenever the chord does. 0: nothing published yet.
    std::uint32_t generation = 0;
    // The wanted chord's notes as they sound (transposed), one bit per MIDI note.
    std::uint64_t wanted[2] = {0, 0};
    // A wanted note counts for the chord when it comes after acceptFrom and no later than
    // acceptUntil; it counts as late after lateFrom. ALWAYS and NEVER for a clock that
    // stands still (nothing playing, waiting for the pianist).
    std::int64_t acceptFrom = NEVER;
    std::int64_t acceptUntil = NEVER;
    std::int64_t lateFrom = NEVER;
    // The music plays: a key that is not accepted is a wrong note.
    bool playing = false;
    // Every key sounds as a wrong one.
    bool forceWrong = false;
    // The echo's channels, -1 where that sound has no program (no echo).
    std::int8_t rightChannel = -1;
    std::int8_t wrongChannel = -1;

    void addWanted(int pitch)
    {
        if (pitch >= 0 && pitch < 128)
            wanted[pitch >> 6] |= std::uint64_t(1) << (pitch & 63);
    }
    bool isWanted(int pitch) const
    {
        return pitch >= 0 && pitch < 128 && ((wanted[pitch >> 6] >> (pitch & 63)) & 1) != 0;
    }
};

struct CEchoVerdict
{
    std::uint32_t generation = 0; // of the snapshot it was judged against
    bool accepted = false;        // a note of the wanted chord, in its time
    bool late = false;            // accepted after the chord's time
    bool wrong = false;           // held and counted as a wrong note
    std::int8_t channel = -1;     // where its echo sounds, -1 for none
};

// The channel a key's echo sounds on: the wrong sound's for a wrong note (or every note
// while forced) when it has a program, else the right sound's; -1 for none.
int echoChannel(const CEchoSnapshot &snapshot, bool wrong);

// A key that went down at `now` (echoClockNow's clock), judged against the snapshot.
CEchoVerdict judgeKeyDown(const CEchoSnapshot &snapshot, int note, std::int64_t now);

// The input thread's side: judges each message as it arrives and gives its echo's bytes.
// It keeps the channel each held key's echo went to, so that the note off follows it
// whatever changed since. One thread only (the MIDI input's).
class CEchoJudge
{
public:
    CEchoJudge();

    // Judges note on, note off and control change (3 bytes at least), writes the echo's
    // three bytes into `echo` and returns true; false for any other message, which is
    // left to the user-interface thread. verdict->channel < 0: no echo.
    bool judge(const CEchoSnapshot &snapshot, const unsigned char *bytes, int count, std::int64_t now,
               CEchoVerdict *verdict, unsigned char *echo);
    // A message left unjudged (no snapshot, no echo output, its echo not queued): the
    // user-interface thread judges and echoes it, and so also its key's note off.
    void leave(const unsigned char *bytes, int count);

private:
    enum : std::int8_t { NOT_OURS = -2 };
    std::int8_t m_channel[128]; // -1: not held, or held without echo; NOT_OURS
    bool m_wrong[128];
};
