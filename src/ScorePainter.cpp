// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScorePainter.h"

#include "Chord.h"
#include "Log.h"
#include "Notation.h"
#include "Settings.h"
#include "StavePlacement.h"

#include <QOpenGLContext>
#include <QtGui/qopengl.h>

namespace {

// A point of a glyph, relative to the symbol's anchor, in viewport pixels with y upwards. Drawing
// adds the anchor's x and y and applies no scale, so these numbers are the size on the score.
struct CVertex
{
    float x;
    float y;
};

// clang-format off
constexpr CVertex NOTE_HEAD[] = {
    {-7, 2}, {-5, 4}, {-1, 6}, {4, 6}, {7, 4}, {7, 1}, {6, -2}, {4, -4}, {0, -6}, {-4, -6}, {-8, -3}, {-8, 0},
};
// clang-format on

// clang-format off
constexpr CVertex TREBLE_CLEF[] = {
    {-0.01f, -16.11f}, {-3.76f, -12.49f}, {-4.86f, -8.85f}, {-4.78f, -5.43f}, {-0.61f, -1.11f},
    {5.36f, 0.49f}, {10.64f, -1.65f}, {14.29f, -6.18f}, {14.68f, -11.43f}, {12.55f, -17.30f},
    {7.91f, -20.94f}, {3.05f, -21.66f}, {-1.71f, -21.37f}, {-6.28f, -19.67f}, {-10.12f, -16.79f},
    {-13.36f, -12.28f}, {-14.68f, -5.80f}, {-13.67f, 0.20f}, {-10.39f, 6.28f}, {5.54f, 20.33f},
    {10.43f, 28.21f}, {11.00f, 34.72f}, {9.20f, 39.63f}, {7.85f, 42.08f}, {5.48f, 42.67f},
    {3.58f, 41.41f}, {1.51f, 37.36f}, {-0.38f, 31.14f}, {-0.66f, 25.51f}, {8.30f, -32.23f},
    {8.05f, -36.67f}, {6.50f, -39.53f}, {3.37f, -41.80f}, {0.25f, -42.67f}, {-3.60f, -42.24f},
    {-8.10f, -39.47f}, {-9.46f, -35.50f}, {-7.08f, -31.37f}, {-3.34f, -31.14f}, {-1.36f, -34.08f},
    {-1.61f, -37.12f}, {-5.73f, -39.25f}, {-7.48f, -36.21f}, {-6.83f, -33.37f}, {-4.07f, -32.92f},
    {-3.04f, -34.43f}, {-3.74f, -36.39f}, {-5.50f, -36.98f}, {-5.30f, -34.02f},
};
// clang-format on
// clang-format off
constexpr CVertex BASS_CLEF[] = {
    {-15.37f, -17.42f}, {-7.17f, -13.75f}, {-2.87f, -10.67f}, {0.93f, -7.03f}, {4.25f, -0.66f},
    {4.76f, 7.78f}, {2.69f, 13.92f}, {-1.21f, 16.80f}, {-5.53f, 17.42f}, {-10.23f, 15.66f},
    {-13.45f, 10.71f}, {-13.13f, 5.44f}, {-9.48f, 3.01f}, {-5.85f, 4.72f}, {-5.40f, 9.73f},
    {-8.85f, 11.64f}, {-11.52f, 10.36f}, {-11.71f, 6.87f}, {-9.46f, 5.01f}, {-7.17f, 5.82f},
    {-7.19f, 8.63f}, {-9.18f, 9.82f}, {-10.70f, 8.08f}, {-8.84f, 6.67f}, {-9.00f, 8.71f},
};
// clang-format on

// Pairs of points: separate line segments.
constexpr CVertex DRUM_CROSS[] = {{5, -5}, {-5, 5}, {-5, -5}, {5, 5}};
// Point pairs as in DRUM_CROSS: two uprights, then two slanting bars. The number of points must
// stay even, as GL_LINES drops a point without a partner.
constexpr CVertex SHARP_SIGN[] = {{-2, -14}, {-2, 14}, {2, -13}, {2, 15}, {-5, 4}, {5, 7}, {-5, -6}, {5, -3}};
constexpr CVertex NATURAL_SIGN[] = {{3, -15}, {3, 8}, {-3, -8}, {-3, 15}, {3, 8}, {-3, 2}, {3, -2}, {-3, -8}};
// The small cross that drawSymbol() puts beside or on a note to show the pianist's timing.
constexpr CVertex TIMING_MARK[] = {{4, 4}, {-5, -5}, {4, -4}, {-5, 5}};

// clang-format off
constexpr CVertex FLAT_SIGN[] = {
    {-4, 17}, {-4, -6}, {2, -2}, {5, 2}, {5, 4}, {3, 5}, {0, 5}, {-4, 2},
};
// clang-format on

// Glyphs of note names, centred on their anchor: about 9 wide and 10.6 high.
// clang-format off
constexpr CVertex NAME_SHARP[] = {
    {-1.58f, 6.95f}, {-1.52f, -7.79f}, {1.50f, 7.79f}, {1.59f, -6.51f},
    {-3.17f, 2.36f}, {3.18f, 4.35f}, {-3.18f, -3.97f}, {3.12f, -2.01f},
};
// clang-format on
// clang-format off
constexpr CVertex NAME_FLAT[] = {
    {-3.04f, 7.50f}, {-3.00f, -7.50f}, {0.92f, -4.36f}, {2.50f, -2.00f}, {3.04f, 0.30f},
    {1.71f, 1.29f}, {-0.65f, 1.09f}, {-2.96f, -1.22f}, {-3.00f, -2.00f},
};
// clang-format on

// clang-format off
constexpr CVertex LETTER_C[] = {
    {4.5f, 3.6f}, {2.8f, 5.3f}, {-1.8f, 5.3f}, {-4.0f, 3.6f}, {-4.5f, 0.0f},
    {-4.0f, -3.6f}, {-1.8f, -5.3f}, {2.8f, -5.3f}, {4.5f, -3.6f},
};
// clang-format on
// clang-format off
constexpr CVertex LETTER_D[] = {
    {-4.5f, -5.3f}, {-4.5f, 5.3f}, {0.5f, 5.3f}, {3.5f, 4.0f}, {4.5f, 1.5f},
    {4.5f, -1.5f}, {3.5f, -4.0f}, {0.5f, -5.3f}, {-4.5f, -5.3f},
};
// clang-format on
// clang-format off
constexpr CVertex LETTER_E[] = {
    {4.5f, 5.3f}, {-4.5f, 5.3f}, {-4.5f, -5.3f}, {4.5f, -5.3f},
};
// clang-format on
// clang-format off
constexpr CVertex LETTER_F[] = {
    {4.5f, 5.3f}, {-4.5f, 5.3f}, {-4.5f, -5.3f},
};
// clang-format on
// clang-format off
constexpr CVertex LETTER_G[] = {
    {4.5f, 3.6f}, {2.8f, 5.3f}, {-1.8f, 5.3f}, {-4.0f, 3.6f}, {-4.5f, 0.0f}, {-4.0f, -3.6f},
    {-1.8f, -5.3f}, {2.8f, -5.3f}, {4.5f, -3.6f}, {4.5f, -0.5f}, {0.5f, -0.5f},
};
// clang-format on
// clang-format off
constexpr CVertex LETTER_A[] = {
    {-4.5f, -5.3f}, {0.0f, 5.3f}, {4.5f, -5.3f},
};
// clang-format on
// clang-format off
constexpr CVertex LETTER_B[] = {
    {-4.5f, -5.3f}, {-4.5f, 5.3f}, {2.0f, 5.3f}, {3.8f, 4.3f}, {3.8f, 1.2f}, {2.0f, 0.0f},
    {-4.5f, 0.0f}, {2.5f, 0.0f}, {4.5f, -1.3f}, {4.5f, -4.0f}, {2.5f, -5.3f}, {-4.5f, -5.3f},
};
// clang-format on

struct CLetterGlyph
{
    const CVertex *strip;
    // The number of points in strip, which the pointer alone does not carry; it must be changed
    // together with the array. The entry for letter 0 has a count of 0 and so draws nothing.
    int count;
    // Set for E, F and A, which have a bar apart from their continuous stroke. barFrom and barTo
    // are read only when this is set.
    bool crossBar;
    CVertex barFrom;
    CVertex barTo;
};

// Indexed by letter 1 ... 7 = C ... B.
// clang-format off
const CLetterGlyph LETTERS[8] = {
    {LETTER_C, 0, false, {0, 0}, {0, 0}},
    {LETTER_C, 9, false, {0, 0}, {0, 0}},
    {LETTER_D, 9, false, {0, 0}, {0, 0}},
    {LETTER_E, 4, true, {-4.5f, 0.0f}, {2.5f, 0.0f}},
    {LETTER_F, 3, true, {-4.5f, 0.0f}, {2.5f, 0.0f}},
    {LETTER_G, 11, false, {0, 0}, {0, 0}},
    {LETTER_A, 3, true, {-2.6f, -0.8f}, {2.6f, -0.8f}},
    {LETTER_B, 12, false, {0, 0}, {0, 0}},
};
// clang-format on

// Stave offsets of the key-signature signs, in order of appearance.
constexpr int SHARP_OFFSETS_UPPER[7] = {4, 1, 5, 2, -1, 3, 0};
// Each lower-stave entry is two steps below its upper-stave partner, because the same letter sits
// two steps lower in the bass clef. A change to one table needs the same change in the other.
constexpr int SHARP_OFFSETS_LOWER[7] = {2, -1, 3, 0, -3, 1, -2};
constexpr int FLAT_OFFSETS_UPPER[7] = {0, 3, -1, 2, -2, 1, -3};
constexpr int FLAT_OFFSETS_LOWER[7] = {-2, 1, -3, 0, -4, -1, -5};

// Sets the length of the ledger lines, not the size of the head: with 4 pixels added at each end
// they run from x - 12 to x + 12, while NOTE_HEAD spans x - 8 to x + 7.
constexpr float NOTE_HEAD_WIDTH = 16.0f;
// Distance from the note's anchor to that of its sign. The signs reach at most 5 to the right of
// their anchor, so they end at x - 11, clear of the head's left edge at x - 8.
constexpr float ACCIDENTAL_GAP = 16.0f;

// May also be called between glBegin() and glEnd(), which the bar line uses to colour its two
// halves within one primitive.
void setColour(const CColour &colour)
{
    glColor3f(colour.r, colour.g, colour.b);
}

// Takes the array by reference so that N, and with it the whole glyph, is known. It opens a
// primitive of its own and so must not be called inside another glBegin(); the emit functions
// below are for that.
template <int N> void drawVertices(GLenum mode, const CVertex (&vertices)[N], float x, float y)
{
    glBegin(mode);
    for (const CVertex &v : vertices)
        glVertex2f(x + v.x, y + v.y);
    glEnd();
}

// Inside glBegin(GL_LINES): a strip as separate segments, so that several glyphs share
// one primitive (every glBegin is a draw of its own when the list is replayed).
void emitStrip(const CVertex *vertices, int count, float x, float y)
{
    // n points give n - 1 segments: the 9 points of LETTER_C become 8 segments, or 16 vertices. A
    // count of 0 or 1 emits nothing.
    for (int i = 1; i < count; ++i) {
        glVertex2f(x + vertices[i - 1].x, y + vertices[i - 1].y);
        glVertex2f(x + vertices[i].x, y + vertices[i].y);
    }
}

// Also for use inside glBegin(GL_LINES), with points that are already in pairs. An odd number
// would shift the pairing of whatever is emitted after it.
template <int N> void emitSegments(const CVertex (&vertices)[N], float x, float y)
{
    for (const CVertex &v : vertices)
        glVertex2f(x + v.x, y + v.y);
}

// Needs an open glBegin(GL_LINES); drawLine() is the form that opens and closes its own.
void emitLine(float x1, float y1, float x2, float y2)
{
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
}

// The corners follow the edge round, as GL_QUADS requires; in another order the sides would cross.
void drawRectangle(float left, float bottom, float right, float top)
{
    glBegin(GL_QUADS);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glVertex2f(left, top);
    glEnd();
}

// The y of a stave offset relative to the centre line between the staves.
float relativeY(int hand, int offset)
{
    return CStavePlacement(hand, offset, 0).getPosYRelative();
}

// For the staves, which have no symbol anchor to measure from.
float absoluteY(int hand, int offset)
{
    return CStavePlacement(hand, offset, 0).getPosY();
}

// With both hands shown nothing is dimmed. With one hand shown everything else is, including a
// symbol placed as HAND_BOTH; the play zone and bar lines choose their own colours and are not
// affected by this.
bool isDimmedHand(int hand)
{
    const int shown = CScoreLayout::displayHand();
    return shown != HAND_BOTH && hand != shown;
}

} // namespace

// The layout is shared by the whole process, so making a painter puts the shown hand back to both
// and asks for a rebuild for painters that already exist, too.
CScorePainter::CScorePainter(CSettings *settings) : m_settings(settings)
{
    CScoreLayout::setDisplayHand(HAND_BOTH);
    CScoreLayout::setForceCompileRedraw(2);
}

bool CScorePainter::glContextCurrent()
{
    return QOpenGLContext::currentContext() != nullptr;
}

// A painter made without settings shows no note names.
bool CScorePainter::noteNamesShown() const
{
    return m_settings != nullptr && m_settings->noteNamesShown();
}

void CScorePainter::drawLine(float x1, float y1, float x2, float y2)
{
    glBegin(GL_LINES);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
}

void CScorePainter::drawSymbol(CScoreSymbol symbol, float x)
{
    drawSymbol(symbol, x, symbol.getStavePos().getPosY());
}

// Settles the dimming first, then draws the glyph by type, and goes on to ledger lines, timing
// mark and name for notes alone. It calls itself through drawAccidental(), one level deep: a sign
// is neither note nor drum and so asks for no further sign.
void CScorePainter::drawSymbol(CScoreSymbol symbol, float x, float y)
{
    CColour colour = symbol.getColour();
    bool nameAllowed = true;
    if (isDimmedHand(symbol.getHand())) {
        // Only the two standard colours have a dim form. A note recoloured as correct or wrong
        // keeps its colour even in the dimmed hand.
        if (colour == CScoreLayout::noteColour())
            colour = CScoreLayout::noteColourDim();
        if (colour == CScoreLayout::staveColour())
            colour = CScoreLayout::staveColourDim();
        nameAllowed = false;
    }

    switch (symbol.getType()) {
    case SYMBOL_NOTE:
    case SYMBOL_DRUM:
        // Unlike the dimming by hand above, this replaces whatever colour the symbol had.
        if (!pianistPart().inNoteRange(symbol.getNote(), 0)) {
            colour = CScoreLayout::noteColourDim();
            nameAllowed = false;
        }
        setColour(colour);
        if (symbol.getType() == SYMBOL_NOTE) {
            // GL_POLYGON needs a convex outline; NOTE_HEAD must stay one if its points are
            // changed.
            drawVertices(GL_POLYGON, NOTE_HEAD, x, y);
        } else {
            glLineWidth(CScoreLayout::lineWidth(3.0f));
            drawVertices(GL_LINES, DRUM_CROSS, x, y);
        }
        drawAccidental(symbol, x, y);
        break;

    case SYMBOL_TREBLE_CLEF:
        setColour(colour);
        glLineWidth(CScoreLayout::lineWidth(3.0f));
        drawVertices(GL_LINE_STRIP, TREBLE_CLEF, x, y + 4);
        break;

    case SYMBOL_BASS_CLEF:
        setColour(colour);
        glLineWidth(CScoreLayout::lineWidth(3.0f));
        drawVertices(GL_LINE_STRIP, BASS_CLEF, x, y);
        // The two dots, centred 12 and 2 pixels above the anchor. With the clef at offset 1, 7
        // pixels above the middle line, they lie at 19 and 9, evenly either side of the F line at
        // 14.
        drawRectangle(x + 10, y + 10, x + 14, y + 14);
        drawRectangle(x + 10, y + 0, x + 14, y + 4);
        break;

    case SYMBOL_SHARP:
        setColour(colour);
        glLineWidth(CScoreLayout::lineWidth(2.0f));
        drawVertices(GL_LINES, SHARP_SIGN, x, y);
        break;

    case SYMBOL_FLAT:
        setColour(colour);
        glLineWidth(CScoreLayout::lineWidth(2.0f));
        drawVertices(GL_LINE_STRIP, FLAT_SIGN, x, y);
        break;

    case SYMBOL_NATURAL:
        setColour(colour);
        glLineWidth(CScoreLayout::lineWidth(2.0f));
        drawVertices(GL_LINES, NATURAL_SIGN, x, y);
        break;

    case SYMBOL_BAR_LINE: {
        // Positions are taken from the anchor, whose placement is the centre line.
        const float lineX = x + 15;
        // y already contains the symbol's own stave offset. Taking it off gives the centre line,
        // from which both staves are reached, so the line follows any y the caller passes.
        const float anchorY = y - symbol.getStavePos().getPosYRelative();
        if (CScoreLayout::isLoopBar(symbol.barNumber())) {
            // Where the repeated bars begin and end: one bold line through both staves.
            glLineWidth(CScoreLayout::lineWidth(5.0f));
            glBegin(GL_LINES);
            setColour(CScoreLayout::loopMarkColour());
            emitLine(lineX, anchorY + relativeY(HAND_RIGHT, 6), lineX, anchorY + relativeY(HAND_LEFT, -6));
            glEnd();
            break;
        }
        // The width has to be set before glBegin(), where it may not change; the colour may, so
        // each stave's half is dimmed on its own when only the other hand is shown.
        glLineWidth(CScoreLayout::lineWidth(3.0f));
        glBegin(GL_LINES);
        setColour(CScoreLayout::displayHand() == HAND_LEFT ? CScoreLayout::noteColourDim()
                                                           : CScoreLayout::noteColour());
        emitLine(lineX, anchorY + relativeY(HAND_RIGHT, -4), lineX, anchorY + relativeY(HAND_RIGHT, 4));
        setColour(CScoreLayout::displayHand() == HAND_RIGHT ? CScoreLayout::noteColourDim()
                                                            : CScoreLayout::noteColour());
        emitLine(lineX, anchorY + relativeY(HAND_LEFT, -4), lineX, anchorY + relativeY(HAND_LEFT, 4));
        glEnd();
        break;
    }

    case SYMBOL_BAR_MARKER:
    case SYMBOL_BEAT_MARKER: {
        const bool bar = symbol.getType() == SYMBOL_BAR_MARKER;
        const float lineX = x + 15;
        const float anchorY = y - symbol.getStavePos().getPosYRelative();
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xCCCC);
        glLineWidth(CScoreLayout::lineWidth(bar ? 5.0f : 4.0f));
        setColour(bar ? CScoreLayout::barMarkerColour() : CScoreLayout::beatMarkerColour());
        drawLine(lineX, anchorY + relativeY(HAND_RIGHT, 10), lineX, anchorY + relativeY(HAND_LEFT, -10));
        // Stippling is GL state that outlasts this symbol: left on, it would break up the lines
        // drawn next.
        glDisable(GL_LINE_STIPPLE);
        break;
    }

    case SYMBOL_PLAY_ZONE: {
        const float anchorY = y - symbol.getStavePos().getPosYRelative();
        const float top = anchorY + relativeY(HAND_RIGHT, 10);
        const float bottom = anchorY + relativeY(HAND_LEFT, -10);
        // The late side lies left of the centre and the early side right. Each is 25 * 0.75 =
        // 18.75 pixels wide, so the whole zone measures 37.5.
        const float left = x - CScoreLayout::playZoneLate() * CScoreLayout::unitsPerTick96();
        const float right = x + CScoreLayout::playZoneEarly() * CScoreLayout::unitsPerTick96();
        glColor3f(0.0f, 0.0f, 0.3f);
        // The fill comes first, as the centre line and the two edges lie on top of it.
        drawRectangle(left, bottom, right, top);
        glLineWidth(CScoreLayout::lineWidth(2.0f));
        glColor3f(0.0f, 0.0f, 0.8f);
        drawLine(x, top, x, bottom);
        glLineWidth(CScoreLayout::lineWidth(1.0f));
        glColor3f(0.0f, 0.0f, 0.6f);
        glBegin(GL_LINES);
        emitLine(left, top, left, bottom);
        emitLine(right, top, right, bottom);
        glEnd();
        break;
    }

    default:
        logDebug("ERROR drawSymbol unhandle symbol");
        return;
    }

    // Drums leave here as well: they get an accidental but no ledger lines, timing mark or name.
    if (symbol.getType() != SYMBOL_NOTE)
        return;

    drawNoteLedgerLines(symbol, x, y, NOTE_HEAD_WIDTH);
    if (symbol.getPianistTiming() != NO_PIANIST_TIMING) {
        // The timing is in ticks of 96 per quarter note: 8 puts the mark 6 pixels right of the
        // note, -8 puts it 6 pixels left.
        const float mark = x + symbol.getPianistTiming() * CScoreLayout::unitsPerTick96();
        setColour(CScoreLayout::noteNameColour());
        glLineWidth(CScoreLayout::lineWidth(2.0f));
        drawVertices(GL_LINES, TIMING_MARK, mark, y);
    }
    if (nameAllowed)
        drawChordNoteName(symbol, x, y);
}

void CScorePainter::drawAccidental(const CScoreSymbol &symbol, float x, float y)
{
    int type = SYMBOL_NONE;
    switch (symbol.getStavePos().getAccidental()) {
    case CStavePlacement::ACCIDENTAL_SHARP:
        type = SYMBOL_SHARP;
        break;
    case CStavePlacement::ACCIDENTAL_FLAT:
        type = SYMBOL_FLAT;
        break;
    case CStavePlacement::ACCIDENTAL_NATURAL_UP:
    case CStavePlacement::ACCIDENTAL_NATURAL_DOWN:
        type = SYMBOL_NATURAL;
        break;
    default:
        return;
    }
    // The sign takes over the note's placement, so it is dimmed with its hand, but it gets the
    // standard note colour even where the note itself has been recoloured.
    drawSymbol(CScoreSymbol(type, symbol.getStavePos(), CScoreLayout::noteColour()), x - ACCIDENTAL_GAP, y);
}

void CScorePainter::drawNoteLedgerLines(const CScoreSymbol &symbol, float x, float y, float headWidth)
{
    const int offset = symbol.getStavePos().getOffset();
    // Offsets -4 to 4 lie on the stave and 5 or -5 just outside it; the first ledger line is
    // needed at 6 or -6.
    if (offset >= -5 && offset <= 5)
        return;
    glLineWidth(CScoreLayout::lineWidth(1.0f));
    const float left = x - headWidth / 2 - 4;
    const float right = x + headWidth / 2 + 4;
    const int step = offset > 0 ? -2 : 2;
    glBegin(GL_LINES);
    // Rounded towards zero to an even offset: the ledger lines are on even offsets.
    for (int line = offset / 2 * 2; line > 5 || line < -5; line += step) {
        const float lineY = y + (line - offset) * CScoreLayout::halfLineSpacing();
        emitLine(left, lineY, right, lineY);
    }
    glEnd();
}

void CScorePainter::drawChordNoteName(const CScoreSymbol &symbol, float x, float y)
{
    // Lets through only the last note of a hand's chord, so there is one name per chord and hand:
    // of three notes, index 2 passes as 2 + 1 = 3, and 0 and 1 do not.
    if (symbol.getHandIndex() + 1 != symbol.getHandCount() || !noteNamesShown())
        return;
    // 17 pixels above the anchor. The letters reach 5.3 below their own centre, which leaves them
    // clear of the head's top at 6.
    drawNoteName(symbol.getNote(), x, y + 2 * CScoreLayout::halfLineSpacing() + 3);
}

// Letter, bar and sign share one GL_LINES primitive, so colour and width are set before it opens
// and only emit functions are called inside.
void CScorePainter::drawNoteName(int midiNote, float x, float y)
{
    const CNoteName name = CStavePlacement::getNoteName(midiNote);
    setColour(CScoreLayout::noteNameColour());
    glLineWidth(CScoreLayout::lineWidth(1.0f));
    float letterX = x;
    glBegin(GL_LINES);
    if (name.accidental > 0) {
        emitSegments(NAME_SHARP, x + 5, y);
        // The sign moves 5 pixels right and the letter 5 left, which keeps the pair centred on x.
        letterX = x - 5;
    } else if (name.accidental < 0) {
        // NAME_FLAT is a run of joined points, whereas NAME_SHARP holds separate pairs; hence the
        // different emit function.
        emitStrip(NAME_FLAT, sizeof NAME_FLAT / sizeof NAME_FLAT[0], x + 5, y);
        letterX = x - 5;
    }
    // Guards the index into LETTERS; any other value draws no letter.
    if (name.letter >= 1 && name.letter <= 7) {
        const CLetterGlyph &glyph = LETTERS[name.letter];
        emitStrip(glyph.strip, glyph.count, letterX, y);
        if (glyph.crossBar)
            emitLine(letterX + glyph.barFrom.x, y + glyph.barFrom.y, letterX + glyph.barTo.x,
                     y + glyph.barTo.y);
    }
    glEnd();
}

// CScoreArea calls this for two ranges that meet at scrollStartX(), one in each display list, so
// the lines run on from the header into the scroll area.
void CScorePainter::drawStaves(float startX, float endX)
{
    glLineWidth(CScoreLayout::lineWidth(CScoreLayout::staveLineWidth()));
    for (const int hand : {HAND_RIGHT, HAND_LEFT}) {
        // A stave is dimmed while only the other hand is shown.
        const int otherHand = hand == HAND_RIGHT ? HAND_LEFT : HAND_RIGHT;
        setColour(CScoreLayout::displayHand() == otherHand ? CScoreLayout::staveColourDim()
                                                           : CScoreLayout::staveColour());
        glBegin(GL_LINES);
        // Even offsets are lines and odd ones spaces, so this gives the five lines of a stave, 14
        // pixels apart.
        for (int offset = -4; offset <= 4; offset += 2) {
            const float y = absoluteY(hand, offset);
            emitLine(startX, y, endX, y);
        }
        glEnd();
    }
}

// The size of key is the number of signs and its sign the kind: 2 draws two sharps, -3 three flats
// and 0 nothing.
void CScorePainter::drawKeySignature(int key)
{
    const bool sharps = key > 0;
    const int type = sharps ? SYMBOL_SHARP : SYMBOL_FLAT;
    const int *upper = sharps ? SHARP_OFFSETS_UPPER : FLAT_OFFSETS_UPPER;
    const int *lower = sharps ? SHARP_OFFSETS_LOWER : FLAT_OFFSETS_LOWER;
    int remaining = key;
    // The limit of 7 keeps the index inside the offset tables, whatever key is passed.
    for (int i = 0; remaining != 0 && i < 7; ++i) {
        const float x = CScoreLayout::keySignatureX() + 11 * i;
        drawSymbol(CScoreSymbol(type, CStavePlacement(HAND_RIGHT, upper[i], 0), CScoreLayout::noteColour()),
                   x);
        drawSymbol(CScoreSymbol(type, CStavePlacement(HAND_LEFT, lower[i], 0), CScoreLayout::noteColour()),
                   x);
        // Counts towards zero from either side: 2, 1, 0 for sharps and -3, -2, -1, 0 for flats.
        remaining += sharps ? -1 : 1;
    }
}
