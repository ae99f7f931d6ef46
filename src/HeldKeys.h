// SPDX-License-Identifier: GPL-3.0-or-later
// The keys the pianist holds down, as the pianist judge knows them: per key whether it is
// down, the output channel its echo sounds on, and the verdict it was shown with (right
// or wrong) with the hand of the stave it shows on. The judge alone changes it; the
// played-notes display, the piano strip and the view read it. A plain value: a copy is a
// snapshot. User-interface thread, like the judge.
#pragma once

#include <cstdint>

class CHeldKeys
{
public:
    enum : int { KEYS = 128 };
    enum Verdict : std::uint8_t {
        NONE = 0, // not held, or held from before the last clearVerdicts
        RIGHT = 1,
        WRONG = 2,
    };

    CHeldKeys() { clear(); }

    static bool isKey(int note) { return note >= 0 && note < KEYS; }

    bool isDown(int note) const { return isKey(note) && m_down[note]; }
    // The channel the key's echo sounds on, -1 for none.
    int channel(int note) const { return isKey(note) ? m_channel[note] : -1; }
    Verdict verdict(int note) const { return isKey(note) ? static_cast<Verdict>(m_verdict[note]) : NONE; }
    // HAND_RIGHT or HAND_LEFT while the key has a verdict.
    int hand(int note) const { return isKey(note) ? m_hand[note] : 0; }
    // Keys with a verdict, and those among them judged wrong.
    int count() const { return m_rightCount + m_wrongCount; }
    int wrongCount() const { return m_wrongCount; }
    // Changes with every change of a verdict, so a painter can tell it has nothing new.
    std::uint32_t version() const { return m_version; }

    // ---- For the judge

    void press(int note, int hand, Verdict verdict)
    {
        if (!isKey(note))
            return;
        setVerdict(note, verdict);
        m_down[note] = true;
        m_hand[note] = static_cast<std::uint8_t>(verdict == NONE ? 0 : hand);
    }
    // The key's verdict before it went up.
    Verdict release(int note)
    {
        if (!isKey(note))
            return NONE;
        const Verdict before = verdict(note);
        setVerdict(note, NONE);
        m_down[note] = false;
        m_channel[note] = -1;
        return before;
    }
    void setChannel(int note, int channel)
    {
        if (isKey(note))
            m_channel[note] = static_cast<std::int8_t>(channel);
    }
    // Held keys are shown and judged no more, but stay down with their channels: their
    // note offs still reach the channels they sound on.
    void clearVerdicts()
    {
        for (int note = 0; note < KEYS; ++note)
            setVerdict(note, NONE);
    }
    void clear()
    {
        for (int note = 0; note < KEYS; ++note) {
            m_down[note] = false;
            m_channel[note] = -1;
            m_verdict[note] = NONE;
            m_hand[note] = 0;
        }
        m_rightCount = m_wrongCount = 0;
        ++m_version;
    }

private:
    void setVerdict(int note, Verdict verdict)
    {
        const Verdict before = static_cast<Verdict>(m_verdict[note]);
        if (before == verdict)
            return;
        m_rightCount -= before == RIGHT;
        m_wrongCount -= before == WRONG;
        m_rightCount += verdict == RIGHT;
        m_wrongCount += verdict == WRONG;
        m_verdict[note] = verdict;
        if (verdict == NONE)
            m_hand[note] = 0;
        ++m_version;
    }

    bool m_down[KEYS];
    std::int8_t m_channel[KEYS];
    std::uint8_t m_verdict[KEYS];
    std::uint8_t m_hand[KEYS];
    int m_rightCount = 0;
    int m_wrongCount = 0;
    std::uint32_t m_version = 0;
};
