// SPDX-License-Identifier: GPL-3.0-or-later
#include "Notation.h"


// ---------------------------------------------------------------------------------------
// CScoreSymbol

CScoreSymbol::CScoreSymbol(int type, int hand, int midiNote)
{
    clear();
    m_type = type;
    m_hand = hand;
    m_note = static_cast<uint8_t>(midiNote);
    m_stavePos.setNote(hand, m_note);
}

CScoreSymbol::CScoreSymbol(int type, const CStavePlacement &placement, const CColour &colour)
{
    clear();
    m_type = type;
    m_stavePos = placement;
    m_colour = colour;
    m_hand = placement.getHand();
}

void CScoreSymbol::clear()
{
    m_stavePos = CStavePlacement();
    m_type = SYMBOL_NONE;
    m_note = 0;
    m_hand = HAND_NONE;
    m_colour = CColour(0.0f, 0.0f, 0.0f);
    m_pianistTiming = NO_PIANIST_TIMING;
    m_handIndex = 0;
    m_handCount = 0;
}

void CScoreSymbol::transpose(int semitones)
{
    if (m_type == SYMBOL_NOTE)
        m_note = static_cast<uint8_t>(m_note + semitones);
    m_stavePos.setNote(m_hand, m_note);
}

// ---------------------------------------------------------------------------------------
// CSlot

void CSlot::clear()
{
    m_deltaTime = 0;
    m_length = 0;
    m_minPianistTiming = 0;
    for (CScoreSymbol &symbol : m_symbols)
        symbol.clear();
}

bool CSlot::addSymbol(const CScoreSymbol &symbol)
{
    if (m_length >= MAX_SLOT_SYMBOLS)
        return false;
    int place = m_length;
    while (place > 0 && m_symbols[place - 1].getNote() > symbol.getNote())
        --place;
    if (place > 0) {
        const CScoreSymbol &before = m_symbols[place - 1];
        if (before.getNote() == symbol.getNote() && before.getType() == symbol.getType() &&
            before.getHand() == symbol.getHand())
            return true;
    }
    for (int i = m_length; i > place; --i)
        m_symbols[i] = m_symbols[i - 1];
    m_symbols[place] = symbol;
    ++m_length;
    return true;
}

void CSlot::assignHandIndexes()
{
    int rightCount = 0;
    int leftCount = 0;
    for (int i = 0; i < m_length; ++i) {
        if (m_symbols[i].getType() != SYMBOL_NOTE)
            continue;
        if (m_symbols[i].getHand() == HAND_RIGHT)
            ++rightCount;
        else if (m_symbols[i].getHand() == HAND_LEFT)
            ++leftCount;
    }
    int rightIndex = 0;
    int leftIndex = 0;
    for (int i = 0; i < m_length; ++i) {
        if (m_symbols[i].getType() != SYMBOL_NOTE)
            continue;
        if (m_symbols[i].getHand() == HAND_RIGHT)
            m_symbols[i].setHandIndex(rightIndex++, rightCount);
        else if (m_symbols[i].getHand() == HAND_LEFT)
            m_symbols[i].setHandIndex(leftIndex++, leftCount);
    }
}

void CSlot::transpose(int semitones)
{
    for (int i = 0; i < m_length; ++i)
        m_symbols[i].transpose(semitones);
}

void CSlot::setSymbolColour(int note, const CColour &colour)
{
    for (int i = 0; i < m_length; ++i) {
        if (note == 0 || m_symbols[i].getNote() == note)
            m_symbols[i].setColour(colour);
    }
}

void CSlot::setPianistTiming(int note, int timing)
{
    for (int i = 0; i < m_length; ++i) {
        if (note == 0 || m_symbols[i].getNote() == note)
            m_symbols[i].setPianistTiming(timing);
    }
    if (timing < m_minPianistTiming)
        m_minPianistTiming = timing;
}

void CSlot::clearPianistTiming()
{
    for (int i = 0; i < m_length; ++i)
        m_symbols[i].setPianistTiming(NO_PIANIST_TIMING);
    m_minPianistTiming = 0;
}

