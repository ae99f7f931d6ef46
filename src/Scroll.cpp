// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scroll.h"

#include "Chord.h"
#include "EngineTypes.h"
#include "KvAssert.h"
#include "MidiMessage.h"
#include "SmfFile.h"

#include <QtGui/qopengl.h>

namespace {

// Slots are compiled once their notes are this far inside the right end of the staves...
constexpr float RIGHT_MARGIN = 14.0f;
// ...and deleted once they are this far right of the scrolling region's left edge.
constexpr float LEFT_MARGIN = 22.0f;
// Early timing marks expire within the first slots only.
constexpr int TIMING_MARK_SLOTS = 10;

// Falls back to 96 when the song file gives no positive resolution, because reset() and
// setPlayedNoteColour() both divide by this.
int songPpqn()
{
    const int ppqn = CSmfFile::ppqn();
    return ppqn > 0 ? ppqn : 96;
}

// How far an early timing mark reaches left of its notes, in units.
float earlyMarkExtent(const CSlot &slot)
{
    // Timings are stored at 96 ticks to the quarter note whatever the song's resolution, so
    // m_pxPerTick would be the wrong scale here. An early mark gives a negative extent.
    return slot.getMinPianistTiming() * CScoreLayout::unitsPerTick96();
}

} // namespace

// The store of released lists cannot overflow: compileSlot() empties it before generating a name,
// so the names waiting there never outnumber the slots the queue can hold.
CScroll::CScroll(int channel, CSettings *settings)
    : CScorePainter(settings), m_channel(channel), m_deltaHead(0), m_deltaTail(0), m_transpose(0),
      m_wantedSlotIndex(0), m_wantedSlotDelta(0), m_scrollQueue(SCROLL_QUEUE_SIZE), m_show(false),
      m_pxPerTick(1.0f), m_pendingCompiles(0), m_releasedLists(SCROLL_QUEUE_SIZE + 1)
{
    m_headSlot.clear();
    reset();
    m_show = false;
    m_pxPerTick = 1.0f;
    m_transpose = 0;
}

CScroll::~CScroll()
{
    for (int i = 0; i < m_scrollQueue.length(); ++i)
        releaseList(m_scrollQueue.at(i));
    // Names set aside while no context was current are deleted here, if one is current now.
    if (glContextCurrent())
        flushReleasedLists();
}

void CScroll::setChannel(int channel)
{
    m_channel = channel;
    m_notation.setChannel(channel);
}

void CScroll::setNotation(const CScoreNotation *notation)
{
    m_notation.setNotation(notation);
}

void CScroll::midiEventInsert(const CMidiMessage &message)
{
    m_notation.midiEventInsert(message);
}

int CScroll::midiEventSpace() const
{
    return m_notation.midiEventSpace();
}

void CScroll::scrollDeltaTime(int milliticks)
{
    // All three are distances from now, so they shrink together; changing one alone would part the
    // drawn notes from the wanted slot.
    m_deltaHead -= milliticks;
    m_deltaTail -= milliticks;
    m_wantedSlotDelta -= milliticks;
}

int CScroll::displayListCount() const
{
    int count = 0;
    for (int i = 0; i < m_scrollQueue.length(); ++i) {
        if (m_scrollQueue.index(i).m_displayListId != 0)
            ++count;
    }
    return count;
}

void CScroll::reset()
{
    m_wantedSlotIndex = 0;
    m_wantedSlotDelta = 0;
    m_deltaHead = 0;
    m_deltaTail = 0;
    m_notation.reset();
    m_headSlot.clear();
    // Before the clear, which would drop the list names while GL still holds the lists.
    for (int i = 0; i < m_scrollQueue.length(); ++i)
        releaseList(m_scrollQueue.at(i));
    m_scrollQueue.clear();
    m_pendingCompiles = 0;
    // Gives a quarter note the same width at any resolution: at 480 ticks per quarter, a tick is
    // 96 / 480 = 0.2 of the width it has at 96.
    m_pxPerTick = CScoreLayout::unitsPerTick96() * 96.0f / songPpqn();
}

// ---------------------------------------------------------------------------------------
// Display lists

void CScroll::compileSlot(int index)
{
    // A hidden scroll gets no lists; showScroll(true) compiles the whole queue later.
    if (!m_show)
        return;
    CSlotDisplayList &queued = m_scrollQueue.at(index);
    if (!glContextCurrent()) {
        // Counted once per slot, however often it is recompiled before a context is current, so
        // that m_pendingCompiles matches the flags.
        if (!queued.m_compilePending) {
            queued.m_compilePending = true;
            ++m_pendingCompiles;
        }
        return;
    }
    if (queued.m_compilePending) {
        queued.m_compilePending = false;
        --m_pendingCompiles;
    }
    flushReleasedLists();
    // A slot compiled before keeps its name; glNewList replaces the old contents.
    if (queued.m_displayListId == 0)
        queued.m_displayListId = glGenLists(1);
    if (queued.m_displayListId == 0)
        return; // the GL is out of list names; the frame draws up to this slot

    CSlot slot = queued; // drawn transposed; the queue keeps the written notes
    slot.transpose(m_transpose);
    glNewList(queued.m_displayListId, GL_COMPILE);
    // Recorded in the list and deliberately not undone, so the next slot's list starts from here.
    // With distances of 0, 96 and 48 ticks at 0.5 per tick, the slots land at 0, 48 and 72.
    glTranslatef(slot.getDeltaTime() * m_pxPerTick, 0.0f, 0.0f);
    for (int i = 0; i < slot.length(); ++i) {
        CScoreSymbol symbol = slot.getSymbol(i);
        symbol.placeOnStave();
        drawSymbol(symbol, 0.0f, symbol.getStavePos().getPosYRelative());
    }
    drawNoteValues(slot, m_pxPerTick);
    glEndList();
}

void CScroll::compilePendingSlots()
{
    for (int i = 0; i < m_scrollQueue.length() && m_pendingCompiles > 0; ++i) {
        if (m_scrollQueue.at(i).m_compilePending)
            compileSlot(i);
    }
    m_pendingCompiles = 0;
}

// Safe to repeat on the same slot, since the pending flag and the name are both cleared. Without a
// current context the name is kept for flushReleasedLists().
void CScroll::releaseList(CSlotDisplayList &slot)
{
    if (slot.m_compilePending) {
        slot.m_compilePending = false;
        --m_pendingCompiles;
    }
    if (slot.m_displayListId == 0)
        return;
    if (glContextCurrent())
        glDeleteLists(slot.m_displayListId, 1);
    else if (m_releasedLists.space() > 0)
        m_releasedLists.push(slot.m_displayListId);
    slot.m_displayListId = 0;
}

void CScroll::flushReleasedLists()
{
    while (m_releasedLists.length() > 0)
        glDeleteLists(m_releasedLists.pop(), 1);
}

void CScroll::showScroll(bool show)
{
    if (show) {
        m_show = true;
        for (int i = 0; i < m_scrollQueue.length(); ++i)
            compileSlot(i);
        return;
    }
    m_show = false;
    for (int i = 0; i < m_scrollQueue.length(); ++i)
        releaseList(m_scrollQueue.at(i));
    m_pendingCompiles = 0;
}

void CScroll::transpose(int semitones)
{
    if (semitones == m_transpose)
        return;
    m_transpose = semitones;
    // The queue holds written notes, so recompiling is enough. A hidden scroll picks up the new
    // value when it is shown.
    refreshScroll();
}

void CScroll::refreshScroll()
{
    if (!m_show)
        return;
    for (int i = 0; i < m_scrollQueue.length(); ++i)
        compileSlot(i);
}

// ---------------------------------------------------------------------------------------
// Per frame

void CScroll::insertSlots()
{
    if (m_headSlot.length() == 0)
        m_headSlot = m_notation.nextSlot();
    // The end-of-song symbol stays in m_headSlot, so nothing more is queued until reset().
    while (m_headSlot.length() > 0 && m_headSlot.getSymbolType(0) != SYMBOL_END_OF_SONG) {
        const long long ticks = m_deltaHead / UNITS_PER_TICK + m_headSlot.getDeltaTime();
        if (CScoreLayout::playZoneX() + ticks * m_pxPerTick + RIGHT_MARGIN > CScoreLayout::staveEndX())
            return; // not on the screen yet
        // With the queue full, the slot waits in m_headSlot for a later frame.
        if (m_scrollQueue.space() == 0)
            return;
        m_deltaHead += m_headSlot.getDeltaTime() * static_cast<long long>(UNITS_PER_TICK);
        m_scrollQueue.push(CSlotDisplayList(m_headSlot));
        compileSlot(m_scrollQueue.length() - 1);
        m_headSlot = m_notation.nextSlot();
    }
}

void CScroll::removeSlots()
{
    const float leftEdge = CScoreLayout::scrollStartX() + LEFT_MARGIN;
    while (m_scrollQueue.length() > 0) {
        const CSlotDisplayList &first = m_scrollQueue.at(0);
        const float x = CScoreLayout::playZoneX() + (m_deltaTail / UNITS_PER_TICK) * m_pxPerTick;
        // An early mark's extent is negative, so the slot goes when its mark, not its note,
        // reaches the edge.
        if (x + first.getDeltaTime() * m_pxPerTick + earlyMarkExtent(first) > leftEdge)
            return;
        // The popped copy carries the list name and the pending flag, so releasing it frees the
        // list and keeps the count right.
        CSlotDisplayList gone = m_scrollQueue.pop();
        // The next slot's distance is measured from the removed one, so the origin moves on by
        // that much and the remaining notes stay in place.
        m_deltaTail += gone.getDeltaTime() * static_cast<long long>(UNITS_PER_TICK);
        releaseList(gone);
        // If the wanted slot itself has gone, the new first slot takes over. Otherwise only the
        // index shifts; its distance from now is unchanged.
        if (m_wantedSlotIndex <= 0) {
            m_wantedSlotIndex = 0;
            m_wantedSlotDelta = m_deltaTail;
        } else {
            --m_wantedSlotIndex;
        }
    }
}

// removeSlots() looks only at the front of the queue, so a later slot's early mark can pass the
// edge while an earlier slot still holds its place. Such marks are cleared here.
void CScroll::clearOldTimingMarks()
{
    const float leftEdge = CScoreLayout::scrollStartX() + LEFT_MARGIN;
    long long ticks = m_deltaTail / UNITS_PER_TICK;
    for (int i = 0; i < m_scrollQueue.length() && i < TIMING_MARK_SLOTS; ++i) {
        CSlotDisplayList &slot = m_scrollQueue.at(i);
        const float x = CScoreLayout::playZoneX() + ticks * m_pxPerTick;
        if (slot.getMinPianistTiming() < 0 &&
            x + slot.getDeltaTime() * m_pxPerTick + earlyMarkExtent(slot) < leftEdge) {
            slot.clearPianistTiming();
            compileSlot(i);
        }
        ticks += slot.getDeltaTime();
    }
}

void CScroll::drawScrollingSymbols(bool show)
{
    // Done even when nothing is drawn, so that a hidden scroll keeps its queue in step with the
    // song.
    insertSlots();
    removeSlots();
    clearOldTimingMarks();
    if (!show || !m_show || m_scrollQueue.length() == 0 || !glContextCurrent())
        return;

    flushReleasedLists();
    if (m_pendingCompiles > 0)
        compilePendingSlots();
    // Each slot's list moves on by its own distance, so the queue in order is the chain.
    int count = 0;
    for (; count < m_scrollQueue.length(); ++count) {
        const unsigned int name = m_scrollQueue.at(count).m_displayListId;
        // Skipping a slot without a list would lose its distance and pull all later notes to the
        // left, so drawing ends here.
        if (name == 0)
            break;
        m_callNames[count] = name;
    }
    if (count == 0)
        return;
    // The lists leave their translations added up on the matrix; the pop removes them.
    glPushMatrix();
    glTranslatef(CScoreLayout::playZoneX() + (m_deltaTail / UNITS_PER_TICK) * m_pxPerTick,
                 CScoreLayout::staveCentreY(), 0.0f);
    glListBase(0);
    glCallLists(count, GL_UNSIGNED_INT, m_callNames);
    glPopMatrix();
}

// ---------------------------------------------------------------------------------------
// Colouring what the pianist played

bool CScroll::isNoteSlot(int index)
{
    const CSlotDisplayList *pSlot = &m_scrollQueue.at(index);
    KV_ASSERT(pSlot->length() != 0);
    if (pSlot->getSymbolType(0) != SYMBOL_NOTE)
        return false;
    const int hand = CScoreLayout::displayHand();
    if (hand == HAND_BOTH)
        return true;
    for (int i = 0; i < pSlot->length(); ++i) {
        if (pSlot->symbolAt(i).getHand() == hand)
            return true;
    }
    return false;
}

// Searches forward only, so chords must come in playing order. With the origin at -2000, distances
// of 1000 each and a chordClock of 500, the first slot lies at -1000, before -500, and is passed;
// the next lies at 0 and is taken if it is a note slot of the shown hand. The last queued slot is
// returned untested.
int CScroll::findWantedSlot(const CColour &colour, int chordClock)
{
    // A late note belongs to the chord already found, so the search does not move on.
    if (colour == CScoreLayout::lateCorrectNoteColour())
        return m_wantedSlotIndex;
    while (m_wantedSlotIndex + 1 < m_scrollQueue.length()) {
        const long long delta =
            m_scrollQueue.at(m_wantedSlotIndex).getDeltaTime() * static_cast<long long>(UNITS_PER_TICK);
        if (delta + m_wantedSlotDelta >= -static_cast<long long>(chordClock) && isNoteSlot(m_wantedSlotIndex))
            break;
        m_wantedSlotDelta += delta;
        ++m_wantedSlotIndex;
    }
    return m_wantedSlotIndex;
}

void CScroll::setPlayedNoteColour(int note, CColour colour, int chordClock, int pianistTiming)
{
    if (m_wantedSlotIndex >= m_scrollQueue.length())
        return;
    const int index = findWantedSlot(colour, chordClock);
    // The queue holds untransposed notes: with a transposition of 2, sounding note 62 is looked up
    // as 60.
    const int written = note - m_transpose;
    CSlotDisplayList &slot = m_scrollQueue.at(index);
    slot.setSymbolColour(written, colour);
    // Converted to whole ticks, then to 96 per quarter, dropping fractions: 48 ticks at 480 per
    // quarter become 9.
    if (pianistTiming != NO_PIANIST_TIMING)
        slot.setPianistTiming(written, (pianistTiming / UNITS_PER_TICK) * 96 / songPpqn());
    // The colour is part of the recorded list, so it shows only after recompiling.
    compileSlot(index);
}
