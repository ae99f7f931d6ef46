// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScoreArea.h"

#include "Chord.h"
#include "Notation.h"
#include "PlayedNotes.h"
#include "Scroll.h"
#include "StavePlacement.h"

#include <QtGui/qopengl.h>

namespace {

// Draws the score and passes the song on to the scrolls. Messages, elapsed time, note values and
// transposition go to the scrolls of all channels alike, while recolouring and refreshing reach
// the active one alone. The parts that stand still live in two display lists, which are replayed
// until CScoreLayout's redraw counter rises above zero. That counter is shared by both drawing
// methods and counted down by the header, so the order of the two calls in a frame matters.
constexpr int MIDI_INPUT_SPACE = 1000;

// Gives 0 without a current context. OpenGL never hands out 0 as a list name, so the drawing
// methods take it as "not made yet" and generate the list themselves.
unsigned int reserveList()
{
    return CScorePainter::glContextCurrent() ? glGenLists(1) : 0;
}

} // namespace

CScoreArea::CScoreArea(CSettings *settings)
    : CScorePainter(settings), m_playedNotes(std::make_unique<CPlayedNotes>(settings)), m_activeScroll(-1),
      m_headerDisplayListId(0), m_scrollAreaDisplayListId(0)
{
    for (int channel = 0; channel < MAX_MIDI_CHANNELS; ++channel) {
        m_scrolls[channel] = std::make_unique<CScroll>(channel, settings);
        m_scrolls[channel]->setChannel(channel);
    }
    // Channel 0 is shown from the start, so m_activeScroll is a valid index for the methods that
    // use it unchecked.
    m_activeScroll = 0;
    m_scrolls[m_activeScroll]->showScroll(true);
    m_headerDisplayListId = 0;
    m_scrollAreaDisplayListId = reserveList();
}

CScoreArea::~CScoreArea()
{
    m_playedNotes.reset();
    for (auto &scroll : m_scrolls)
        scroll.reset();
    // Display lists belong to a GL context, so they can be deleted only while one is current.
    if (glContextCurrent()) {
        if (m_headerDisplayListId != 0)
            glDeleteLists(m_headerDisplayListId, 1);
        if (m_scrollAreaDisplayListId != 0)
            glDeleteLists(m_scrollAreaDisplayListId, 1);
    }
}

void CScoreArea::drawScoreHeader()
{
    if (!glContextCurrent())
        return;
    // The list holds the colours and key signature of the moment it was compiled. A change to
    // either shows only after the redraw counter has been raised.
    if (CScoreLayout::forceCompileRedraw() == 0 && m_headerDisplayListId != 0) {
        glCallList(m_headerDisplayListId);
        return;
    }
    if (m_headerDisplayListId == 0)
        m_headerDisplayListId = glGenLists(1);
    // Compiling and executing at once means the frame that rebuilds the list also shows it.
    glNewList(m_headerDisplayListId, GL_COMPILE_AND_EXECUTE);
    glColor3f(CScoreLayout::staveColour().r, CScoreLayout::staveColour().g, CScoreLayout::staveColour().b);
    drawSymbol(
        CScoreSymbol(SYMBOL_TREBLE_CLEF, CStavePlacement(HAND_RIGHT, -1, 0), CScoreLayout::noteColour()),
        CScoreLayout::clefX());
    drawSymbol(CScoreSymbol(SYMBOL_BASS_CLEF, CStavePlacement(HAND_LEFT, 1, 0), CScoreLayout::noteColour()),
               CScoreLayout::clefX());
    drawKeySignature(CStavePlacement::getKeySignature());
    // Runs from x 20 to 154, where the staves of the scroll area take over.
    drawStaves(CScoreLayout::staveStartX(), CScoreLayout::scrollStartX());
    glEndList();
    // With the counter at 2, the first frame compiles both lists and the second only this one, as
    // the counter is already 0 when the scroll area is drawn. A counter set to 1 would be used up
    // here and leave the scroll area's list as it was.
    if (CScoreLayout::forceCompileRedraw() > 0)
        CScoreLayout::setForceCompileRedraw(CScoreLayout::forceCompileRedraw() - 1);
}

void CScoreArea::drawScrollArea(bool fullRedraw)
{
    if (!glContextCurrent())
        return;
    // Blanking has to come before the list and the symbols, or it would paint them out. It starts
    // at the scroll's left edge, so the header stays untouched.
    if (!fullRedraw) {
        const CColour background = CScoreLayout::backgroundColour();
        glColor3f(background.r, background.g, background.b);
        const float top = CStavePlacement(HAND_RIGHT, 16, 0).getPosY();
        const float bottom = CStavePlacement(HAND_LEFT, -16, 0).getPosY();
        glRectf(CScoreLayout::scrollStartX(), top, CScoreLayout::viewportWidth(), bottom);
    }
    if (CScoreLayout::forceCompileRedraw() == 0 && m_scrollAreaDisplayListId != 0) {
        glCallList(m_scrollAreaDisplayListId);
    } else {
        if (m_scrollAreaDisplayListId == 0)
            m_scrollAreaDisplayListId = glGenLists(1);
        glNewList(m_scrollAreaDisplayListId, GL_COMPILE_AND_EXECUTE);
        drawSymbol(
            CScoreSymbol(SYMBOL_PLAY_ZONE, CStavePlacement(HAND_BOTH, 0, 0), CScoreLayout::noteColour()),
            CScoreLayout::playZoneX());
        drawStaves(CScoreLayout::scrollStartX(), CScoreLayout::staveEndX());
        glEndList();
    }
    for (auto &scroll : m_scrolls)
        scroll->drawScrollingSymbols(true);
    m_playedNotes->draw();
}

void CScoreArea::midiEventInsert(const CMidiMessage &message)
{
    // No choice by channel is made here: each scroll gets the whole stream.
    for (auto &scroll : m_scrolls)
        scroll->midiEventInsert(message);
}

int CScoreArea::midiEventSpace() const
{
    // An inserted message goes to all scrolls, so the fullest one sets the limit. If one has 120
    // free and the others 400, the answer is 120; it is never above MIDI_INPUT_SPACE.
    int space = MIDI_INPUT_SPACE;
    for (const auto &scroll : m_scrolls) {
        const int free = scroll->midiEventSpace();
        if (free < space)
            space = free;
    }
    return space;
}

void CScoreArea::scrollDeltaTime(int milliticks)
{
    // Hidden scrolls advance too, so they have been given the same song time when setActiveChannel
    // shows one of them.
    for (auto &scroll : m_scrolls)
        scroll->scrollDeltaTime(milliticks);
}

void CScoreArea::drawScrollingSymbols(bool show)
{
    for (auto &scroll : m_scrolls)
        scroll->drawScrollingSymbols(show);
}

void CScoreArea::setNotation(const CScoreNotation *notation)
{
    for (auto &scroll : m_scrolls)
        scroll->setNotation(notation);
}

void CScoreArea::reset()
{
    for (auto &scroll : m_scrolls)
        scroll->reset();
}

void CScoreArea::transpose(int semitones)
{
    for (auto &scroll : m_scrolls)
        scroll->transpose(semitones);
}

void CScoreArea::setDisplayHand(int hand)
{
    // The layout must hold the new hand before the scroll is refreshed. This call also raises the
    // redraw counter for the static lists.
    CScoreLayout::setDisplayHand(hand);
    refreshScroll();
}

void CScoreArea::refreshScroll()
{
    m_scrolls[m_activeScroll]->refreshScroll();
}

void CScoreArea::setActiveChannel(int channel)
{
    // An unknown channel is ignored and the present scroll stays; choosing the active channel
    // again does nothing.
    if (channel < 0 || channel >= MAX_MIDI_CHANNELS || channel == m_activeScroll)
        return;
    m_scrolls[m_activeScroll]->showScroll(false);
    m_activeScroll = channel;
    m_scrolls[m_activeScroll]->showScroll(true);
}

void CScoreArea::markPlayedNote(int note, CNoteMark mark, int chordClock, int pianistTiming)
{
    CColour colour = CScoreLayout::noteColour();
    switch (mark) {
    case CNoteMark::RIGHT:
        colour = CScoreLayout::correctNoteColour();
        break;
    case CNoteMark::LATE:
        colour = CScoreLayout::lateCorrectNoteColour();
        break;
    case CNoteMark::PENDING:
        colour = CScoreLayout::pendingNoteColour();
        break;
    // A plain mark puts the note back to the normal note colour set above.
    case CNoteMark::PLAIN:
        break;
    }
    setPlayedNoteColour(note, colour, chordClock, pianistTiming);
}

void CScoreArea::showHeldKeys(const CHeldKeys *keys)
{
    m_playedNotes->follow(keys);
}

void CScoreArea::setPlayedNoteColour(int note, CColour colour, int chordClock, int pianistTiming)
{
    m_scrolls[m_activeScroll]->setPlayedNoteColour(note, colour, chordClock, pianistTiming);
}
