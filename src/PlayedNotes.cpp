// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayedNotes.h"

#include "StavePlacement.h"

#include <QtGui/qopengl.h>

namespace {

// Held notes further than this from their stave's middle line are not shown.
constexpr int MAX_SHOWN_OFFSET = 15;
constexpr float BAR_LENGTH = 64.0f;
// The shorter bar makes room for the names, whose x is 48 + 14 = 62 units left of the "now" line.
constexpr float BAR_LENGTH_WITH_NAMES = 48.0f;

} // namespace

CPlayedNotes::CPlayedNotes(CSettings *settings) : CScorePainter(settings), m_noteNameCount(0)
{
    m_goodChord.clear();
    m_badChord.clear();
}

// The keys are only pointed at, so they must outlive this object or be replaced by another call,
// with null if need be.
void CPlayedNotes::follow(const CHeldKeys *keys)
{
    m_keys = keys;
    clear();
    // Any version other than the current one forces a full comparison. The member is unsigned, so
    // version 0 wraps round to the largest value, which differs as well.
    if (m_keys)
        m_keysVersion = m_keys->version() - 1; // caught up with at the next drawing
}

// Compares the verdict of each key with the chord the note is in now and changes only what
// differs, so an unchanged version costs one comparison.
void CPlayedNotes::catchUp()
{
    if (!m_keys || m_keys->version() == m_keysVersion)
        return;
    m_keysVersion = m_keys->version();
    for (int note = 0; note < CHeldKeys::KEYS; ++note) {
        const CHeldKeys::Verdict wanted = m_keys->verdict(note);
        const CHeldKeys::Verdict shown = m_goodChord.containsNote(note)  ? CHeldKeys::RIGHT
                                         : m_badChord.containsNote(note) ? CHeldKeys::WRONG
                                                                         : CHeldKeys::NONE;
        if (wanted == shown)
            continue;
        // A verdict that turned from right to wrong takes both steps. Without the removal the note
        // would sit in both chords.
        if (shown != CHeldKeys::NONE)
            removeNote(note);
        // addNote may refuse a note too far from its stave. It then still counts as not shown and
        // is tried again at the next new version.
        if (wanted != CHeldKeys::NONE)
            addNote(m_keys->hand(note), note, wanted == CHeldKeys::RIGHT);
    }
}

void CPlayedNotes::addNote(int hand, int note, bool correct)
{
    CStavePlacement placement;
    placement.setNote(hand, note);
    // An offset of 15 is still shown, 16 is not. Such a note gets neither bar nor name and is
    // missing from count().
    if (placement.getOffset() < -MAX_SHOWN_OFFSET || placement.getOffset() > MAX_SHOWN_OFFSET)
        return;
    if (correct)
        m_goodChord.addNote(hand, note);
    else
        m_badChord.addNote(hand, note);
    insertName(note, placement.getPosYAccidental());
}

// Takes the note out of both chords, so the caller need not know which one held it; a note that is
// in neither does no harm.
bool CPlayedNotes::removeNote(int note)
{
    removeName(note);
    m_goodChord.removeNote(note);
    return m_badChord.removeNote(note);
}

void CPlayedNotes::clear()
{
    m_goodChord.clear();
    m_badChord.clear();
    m_noteNameCount = 0;
}

// Keeps the names in rising order of note, which respread relies on when it compares neighbours.
void CPlayedNotes::insertName(int note, float y)
{
    // With the list full only the name is left out; the note is already in its chord and keeps its
    // bar.
    if (m_noteNameCount >= MAX_NAMES)
        return;
    int place = 0;
    while (place < m_noteNameCount && m_noteNames[place].m_note < note)
        ++place;
    if (place < m_noteNameCount && m_noteNames[place].m_note == note)
        return;
    // Moves the entries up from the end, so that none is overwritten before it has been copied.
    for (int i = m_noteNameCount; i > place; --i)
        m_noteNames[i] = m_noteNames[i - 1];
    m_noteNames[place].m_note = note;
    // The note's own y stays untouched from here on; respread works out the drawn y from it anew
    // each time.
    m_noteNames[place].m_noteY = y;
    m_noteNames[place].m_posY = y;
    ++m_noteNameCount;
    respread();
}

void CPlayedNotes::removeName(int note)
{
    int place = 0;
    while (place < m_noteNameCount && m_noteNames[place].m_note != note)
        ++place;
    // Normal for a note that was never shown or found the list full.
    if (place == m_noteNameCount)
        return;
    for (int i = place; i + 1 < m_noteNameCount; ++i)
        m_noteNames[i] = m_noteNames[i + 1];
    --m_noteNameCount;
    respread();
}

// Starts again from the notes' own positions, so names drift back when a neighbour is released.
// Each run of names that are too close is spread on its own first, then the whole list once more,
// since a spread run may have come too close to its neighbours.
void CPlayedNotes::respread()
{
    const int n = m_noteNameCount;
    if (n == 0)
        return;
    m_noteNames[0].m_posY = m_noteNames[0].m_noteY;
    // First entry of the run now open, -1 while there is none.
    int clusterStart = -1;
    for (int i = 1; i < n; ++i) {
        m_noteNames[i].m_posY = m_noteNames[i].m_noteY;
        if (m_noteNames[i].m_posY - m_noteNames[i - 1].m_posY < MIN_NAME_GAP) {
            if (clusterStart < 0)
                clusterStart = i - 1;
        } else if (clusterStart >= 0) {
            // Entry i is not part of the run and keeps its own y for the next comparison. Names at
            // 0, 10 and 50 give a run of the first two, spread to -2 and 12.
            spread(clusterStart, i);
            clusterStart = -1;
        }
    }
    // A run that reaches the end of the list has no later entry to close it.
    if (clusterStart >= 0)
        spread(clusterStart, n);
    spread(0, n);
}

// Spreads the entries from..to-1 apart from their middle; the entries below the middle
// are pushed down as far as the bottom of the list.
void CPlayedNotes::spread(int from, int to)
{
    const int count = to - from;
    if (count < 2)
        return;
    // With an odd count the middle entry stays where it is: 0, 5, 10 becomes -9, 5, 19. With an
    // even count the two middle entries share the missing distance equally.
    const int middle = from + count / 2;
    if (count % 2 == 0) {
        const float gap = m_noteNames[middle].m_posY - m_noteNames[middle - 1].m_posY;
        if (gap < MIN_NAME_GAP) {
            const float half = (MIN_NAME_GAP - gap) / 2;
            m_noteNames[middle - 1].m_posY -= half;
            m_noteNames[middle].m_posY += half;
        }
    }
    // Works outwards from the middle, because each entry is measured against a neighbour already
    // in its final place.
    for (int j = middle + 1; j < to; ++j) {
        if (m_noteNames[j].m_posY - m_noteNames[j - 1].m_posY < MIN_NAME_GAP)
            m_noteNames[j].m_posY = m_noteNames[j - 1].m_posY + MIN_NAME_GAP;
    }
    for (int j = middle - 1; j >= 0; --j) {
        if (m_noteNames[j + 1].m_posY - m_noteNames[j].m_posY < MIN_NAME_GAP)
            m_noteNames[j].m_posY = m_noteNames[j + 1].m_posY - MIN_NAME_GAP;
    }
}

void CPlayedNotes::drawChord(const CNoteChord &chord, const CColour &colour, float barLength)
{
    glColor3f(colour.r, colour.g, colour.b);
    const float right = CScoreLayout::playZoneX();
    for (int i = 0; i < chord.length(); ++i) {
        const CChordNote entry = chord.noteAt(i);
        CStavePlacement placement;
        placement.setNote(entry.hand, entry.pitch);
        glLineWidth(CScoreLayout::lineWidth(3.0f));
        // Notes with an accidental get a dashed bar, four pixels on and four off, to tell them
        // from the plain note at the same height.
        const bool stippled = placement.getAccidental() != 0;
        if (stippled) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, 0x0F0F);
        }
        const float y = placement.getPosYAccidental();
        drawLine(right - barLength, y, right, y);
        if (stippled)
            glDisable(GL_LINE_STIPPLE);
    }
}

void CPlayedNotes::draw()
{
    // Done before the context check, so the chords and counts are up to date even when nothing can
    // be drawn.
    catchUp();
    if (!glContextCurrent())
        return;
    const bool names = noteNamesShown();
    const float barLength = names ? BAR_LENGTH_WITH_NAMES : BAR_LENGTH;
    if (m_goodChord.length() > 0)
        drawChord(m_goodChord, CScoreLayout::correctNoteColour(), barLength);
    if (m_badChord.length() > 0)
        drawChord(m_badChord, CScoreLayout::wrongNoteColour(), barLength);
    // With more than MAX_NAMED_NOTES names none is drawn; the bars stay.
    if (!names || m_noteNameCount > MAX_NAMED_NOTES)
        return;
    const float x = CScoreLayout::playZoneX() - BAR_LENGTH_WITH_NAMES - MIN_NAME_GAP;
    for (int i = 0; i < m_noteNameCount; ++i)
        drawNoteName(m_noteNames[i].m_note, x, m_noteNames[i].m_posY);
}
