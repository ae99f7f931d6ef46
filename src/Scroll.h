// SPDX-License-Identifier: GPL-3.0-or-later
// The notes of one MIDI channel moving from right to left across the score in step with
// the conductor's clock, so that each note reaches the play zone when it is due. Slots
// from the channel's notation builder are compiled into display lists just before they
// enter on the right, kept in a queue, and deleted after they leave on the left; a frame
// replays the whole queue with one translation and one list call, so scrolling costs no
// recompilation. Only the scroll of the shown channel holds display lists; all of them
// keep time. GL work waits for a current context (until the next drawing if need be).
// User-interface thread only.
#pragma once

#include "Notation.h"
#include "Queue.h"
#include "ScorePainter.h"

class CMidiMessage;
class CScoreNotation;

// A queued slot and the display list compiled for it (0 = none yet).
class CSlotDisplayList : public CSlot
{
public:
    CSlotDisplayList() = default;
    explicit CSlotDisplayList(const CSlot &slot) : CSlot(slot) {}

    unsigned int m_displayListId = 0;
    bool m_compilePending = false; // to be compiled once a GL context is current
};

class CScroll : public CScorePainter
{
public:
    enum : int { SCROLL_QUEUE_SIZE = 1000 };

    CScroll(int channel, CSettings *settings);
    ~CScroll();
    CScroll(const CScroll &) = delete;
    CScroll &operator=(const CScroll &) = delete;

    void setChannel(int channel);
    // The song's note values for the notation builder; not owned.
    void setNotation(const CScoreNotation *notation);
    void midiEventInsert(const CMidiMessage &message);
    int midiEventSpace() const;

    // Song time has advanced by this many milliticks (thousandths of a tick).
    void scrollDeltaTime(int milliticks);
    // The per-frame work: take in slots that now fit, drop those gone on the left; with
    // show, also draw.
    void drawScrollingSymbols(bool show);
    void showScroll(bool show);
    void transpose(int semitones);
    // Recompiles the queued slots of the shown scroll (after a hand or key change).
    void refreshScroll();
    // Colours the note at the wanted slot; the note is the sounding one, the timing in
    // milliticks relative to the note (NO_PIANIST_TIMING for none).
    void setPlayedNoteColour(int note, CColour colour, int chordClock, int pianistTiming);
    void reset();

    bool isShown() const { return m_show; }
    int slotCount() const { return m_scrollQueue.length(); }
    CSlotDisplayList slotAt(int index) const { return m_scrollQueue.index(index); }
    int displayListCount() const;
    int wantedSlotIndex() const { return m_wantedSlotIndex; }
    long long deltaHead() const { return m_deltaHead; }
    long long deltaTail() const { return m_deltaTail; }
    float pxPerTick() const { return m_pxPerTick; }

private:
    void insertSlots();
    void removeSlots();
    void clearOldTimingMarks();
    void compileSlot(int index);
    void compilePendingSlots();
    void releaseList(CSlotDisplayList &slot);
    void flushReleasedLists();
    bool isNoteSlot(int index);
    int findWantedSlot(const CColour &colour, int chordClock);

    int m_channel;
    CNotationBuilder m_notation;
    long long m_deltaHead; // milliticks from now to the notes of the last queued slot
    long long m_deltaTail; // milliticks from now to the origin of the first queued slot
    CSlot m_headSlot;      // the next slot, waiting to fit on the screen
    int m_transpose;
    int m_wantedSlotIndex;       // where the conductor's colour changes go
    long long m_wantedSlotDelta; // milliticks from now to the origin of that slot
    CQueue<CSlotDisplayList> m_scrollQueue;
    bool m_show;
    float m_pxPerTick;

    int m_pendingCompiles;
    CQueue<unsigned int> m_releasedLists;        // deleted while no context was current
    unsigned int m_callNames[SCROLL_QUEUE_SIZE]; // the queue's lists in order, for one call
};
