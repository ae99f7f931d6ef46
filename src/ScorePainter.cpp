// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScorePainter.h"

#include "Chord.h"
#include "Log.h"
#include "Notation.h"
#include "Settings.h"
#include "StavePlacement.h"

#include <QOpenGLContext>
#include <QtGui/qopengl.h>

#include <algorithm>
#include <cmath>

namespace {

// Draws the score with immediate-mode OpenGL: clefs, heads, rests, accidentals, bar lines, note
// names, and the stems, beams and ties of note values. Glyphs are vertex tables around an anchor
// point; small helpers add the anchor and emit them, either as a primitive of their own or inside
// one already open. drawSymbol picks a shape by symbol type and adds accidentals, ledger lines,
// timing marks and names, while drawNoteValues takes a whole slot at once because a stem or beam
// depends on several heads. Display hand, colours and distances are shared through CScoreLayout,
// and a GL context must be current while drawing.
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
// Two uprights, then two slanted bars. GL_LINES takes the points two at a time, so an odd point
// would be dropped and a point inserted in the middle would re-pair those after it.
constexpr CVertex SHARP_SIGN[] = {{-2, -14}, {-2, 14}, {2, -13}, {2, 15}, {-5, 4}, {5, 7}, {-5, -6}, {5, -3}};
constexpr CVertex NATURAL_SIGN[] = {{3, -15}, {3, 8}, {-3, -8}, {-3, 15}, {3, 8}, {-3, 2}, {3, -2}, {-3, -8}};
constexpr CVertex TIMING_MARK[] = {{4, 4}, {-5, -5}, {4, -4}, {-5, 5}};

// clang-format off
constexpr CVertex FLAT_SIGN[] = {
    {-4, 17}, {-4, -6}, {2, -2}, {5, 2}, {5, 4}, {3, 5}, {0, 5}, {-4, 2},
};
// clang-format on

constexpr CVertex BASS_CLEF_DOTS[] = {{10, 10}, {14, 10}, {14, 14}, {10, 14},
                                      {10, 0},  {14, 0},  {14, 4},  {10, 4}};

// Rests, anchored on the middle line of their stave: the whole rest hangs from the line
// above it, the half rest sits on it.
constexpr CVertex WHOLE_REST[] = {{-6, 9}, {6, 9}, {6, 14}, {-6, 14}};
constexpr CVertex HALF_REST[] = {{-6, 0}, {6, 0}, {6, 5}, {-6, 5}};
constexpr CVertex QUARTER_REST[] = {{-3, 18}, {3, 10}, {-2, 3}, {4, -5}, {-2, -5}, {1, -12}};
// The stroke of a flagged rest, and one hook with its dot per flag.
constexpr CVertex FLAG_REST_STROKE[] = {{4, 8}, {-2, -12}};
// The hook ends at (4, 8), the upper end of FLAG_REST_STROKE, so the first hook joins the stroke
// without a gap. Change both points together.
constexpr CVertex FLAG_REST_HOOK[] = {{-5, 7}, {-1, 5}, {4, 8}};
constexpr CVertex FLAG_REST_DOT[] = {{-6, 6}, {-3, 6}, {-3, 9}, {-6, 9}};
// Serves as finger 3, as the digit 3 of larger tuplet numbers, and on its own as the triplet sign.
constexpr CVertex DIGIT_THREE[] = {{-3, 5}, {3, 5}, {0, 1}, {3, -1}, {3, -4}, {0, -5}, {-3, -4}};

// The fingers 1 ... 5 as strips, 6 wide and 10 high about their centre.
constexpr CVertex FINGER_ONE[] = {{-2, 3}, {1, 5}, {1, -5}};
constexpr CVertex FINGER_TWO[] = {{-3, 3}, {-1, 5}, {2, 5}, {3, 3}, {3, 1}, {-3, -5}, {3, -5}};
constexpr CVertex FINGER_FOUR[] = {{1, -5}, {1, 5}, {-3, -2}, {3, -2}};
constexpr CVertex FINGER_FIVE[] = {{3, 5}, {-3, 5}, {-3, 0}, {2, 0}, {3, -1}, {3, -4}, {2, -5}, {-3, -5}};
struct CFingerGlyph
{
    const CVertex *strip;
    // Has to equal the length of the strip's array: the pointer carries no size, and emitStrip
    // reads exactly this many points.
    int count;
};
// Indexed directly by finger number. Entry 0 is a filler with count 0, for which emitStrip emits
// nothing.
const CFingerGlyph FINGERS[6] = {
    {FINGER_ONE, 0}, {FINGER_ONE, 3}, {FINGER_TWO, 7}, {DIGIT_THREE, 7}, {FINGER_FOUR, 4}, {FINGER_FIVE, 8},
};
// The other digits of a tuplet's number, the same size.
constexpr CVertex DIGIT_ZERO[] = {{-3, 5}, {3, 5}, {3, -5}, {-3, -5}, {-3, 5}};
constexpr CVertex DIGIT_SIX[] = {{3, 5}, {-3, 5}, {-3, -5}, {3, -5}, {3, 0}, {-3, 0}};
constexpr CVertex DIGIT_SEVEN[] = {{-3, 5}, {3, 5}, {-1, -5}};
constexpr CVertex DIGIT_EIGHT[] = {{-3, 0}, {-3, 5}, {3, 5}, {3, -5}, {-3, -5}, {-3, 0}, {3, 0}};
constexpr CVertex DIGIT_NINE[] = {{3, 0}, {-3, 0}, {-3, 5}, {3, 5}, {3, -5}, {-3, -5}};
// Indexed by the digit itself, so the order 0 to 9 matters. Shapes are shared with the fingers
// where they exist.
const CFingerGlyph DIGITS[10] = {
    {DIGIT_ZERO, 5},  {FINGER_ONE, 3}, {FINGER_TWO, 7},  {DIGIT_THREE, 7}, {FINGER_FOUR, 4},
    {FINGER_FIVE, 8}, {DIGIT_SIX, 6},  {DIGIT_SEVEN, 3}, {DIGIT_EIGHT, 7}, {DIGIT_NINE, 6},
};
// Digits are 6 wide, so this advance leaves 3 units between two of them.
constexpr float DIGIT_ADVANCE = 9.0f;
// Matches the strips, which run from -5 to 5; changing the glyphs' height means changing this, or
// stacked fingers overlap.
constexpr float FINGER_HEIGHT = 10.0f;
constexpr float FINGER_GAP = 3.0f;

// The fixed glyphs: per part a primitive, its vertices and the line width it is drawn
// with (0 for filled primitives).
struct CGlyphPart
{
    GLenum mode;
    const CVertex *vertices;
    int count;
    float lineWidth;
};

// Takes the array by reference so that N is deduced from it; the count therefore cannot drift from
// the table when points are added.
template <int N> constexpr CGlyphPart part(GLenum mode, const CVertex (&vertices)[N], float lineWidth)
{
    return {mode, vertices, N, lineWidth};
}

struct CGlyph
{
    int symbolType;
    float raise; // the anchor moves up by this much first
    // Room for two parts, as the bass clef needs: an outline strip and its filled dots. partCount
    // says how many are in use; the rest stay zeroed.
    CGlyphPart parts[2];
    int partCount;
};

// clang-format off
const CGlyph GLYPHS[] = {
    {SYMBOL_DRUM, 0, {part(GL_LINES, DRUM_CROSS, 3)}, 1},
    {SYMBOL_TREBLE_CLEF, 4, {part(GL_LINE_STRIP, TREBLE_CLEF, 3)}, 1},
    {SYMBOL_BASS_CLEF, 0, {part(GL_LINE_STRIP, BASS_CLEF, 3), part(GL_QUADS, BASS_CLEF_DOTS, 0)}, 2},
    {SYMBOL_SHARP, 0, {part(GL_LINES, SHARP_SIGN, 2)}, 1},
    {SYMBOL_FLAT, 0, {part(GL_LINE_STRIP, FLAT_SIGN, 2)}, 1},
    {SYMBOL_NATURAL, 0, {part(GL_LINES, NATURAL_SIGN, 2)}, 1},
};
// clang-format on

const CGlyph *glyphOf(int symbolType)
{
    for (const CGlyph &glyph : GLYPHS) {
        if (glyph.symbolType == symbolType)
            return &glyph;
    }
    // Callers in drawSymbol dereference the result at once, so a type routed to drawGlyph there
    // needs an entry in GLYPHS.
    return nullptr;
}

void drawPart(const CGlyphPart &part, float x, float y)
{
    // The width must be set before glBegin, as glLineWidth is not allowed inside a primitive.
    // Filled parts leave the current width as it was.
    if (part.lineWidth > 0)
        glLineWidth(CScoreLayout::lineWidth(part.lineWidth));
    glBegin(part.mode);
    for (int i = 0; i < part.count; ++i)
        glVertex2f(x + part.vertices[i].x, y + part.vertices[i].y);
    glEnd();
}

void drawGlyph(const CGlyph &glyph, float x, float y)
{
    for (int i = 0; i < glyph.partCount; ++i)
        drawPart(glyph.parts[i], x, y + glyph.raise);
}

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
    int count;
    // For letters that one strip cannot trace without going back: E, F and A get their middle bar
    // as an extra segment from barFrom to barTo.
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
// Offsets count half line spacings from the middle line, with the stave lines at -4, -2, 0, 2 and
// 4. The lower tables are the upper ones minus 2, because the same note name sits two steps lower
// in the bass clef: the first sharp is at 4 above and at 2 below.
constexpr int SHARP_OFFSETS_LOWER[7] = {2, -1, 3, 0, -3, 1, -2};
constexpr int FLAT_OFFSETS_UPPER[7] = {0, 3, -1, 2, -2, 1, -3};
constexpr int FLAT_OFFSETS_LOWER[7] = {-2, 1, -3, 0, -4, -1, -5};

// The head outline runs from -8 to 7; ledger lines take half of this width on either side plus an
// overhang.
constexpr float NOTE_HEAD_WIDTH = 16.0f;
constexpr float ACCIDENTAL_GAP = 16.0f;
// A head moved clear of another voice's stands this far right: the stems of an upper
// voice and a lower one a second apart meet in one line.
constexpr float VOICE_COLUMN_WIDTH = 14.0f;

void setColour(const CColour &colour)
{
    glColor3f(colour.r, colour.g, colour.b);
}

// Opens and closes its own primitive, so it must not be called between glBegin and glEnd;
// emitSegments is the counterpart for that place.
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
    // Inner points are emitted twice, as the end of one segment and the start of the next: a strip
    // of 4 points gives 3 segments, or 6 vertices. A count of 0 or 1 emits nothing.
    for (int i = 1; i < count; ++i) {
        glVertex2f(x + vertices[i - 1].x, y + vertices[i - 1].y);
        glVertex2f(x + vertices[i].x, y + vertices[i].y);
    }
}

// For tables that are already pairs of points. The caller must have GL_LINES open and the table
// needs an even length, or the following segments are paired wrongly.
template <int N> void emitSegments(const CVertex (&vertices)[N], float x, float y)
{
    for (const CVertex &v : vertices)
        glVertex2f(x + v.x, y + v.y);
}

void emitLine(float x1, float y1, float x2, float y2)
{
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
}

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

// Unlike relativeY this includes the stave's position in the score, so it suits drawing that has
// no symbol anchor to start from.
float absoluteY(int hand, int offset)
{
    return CStavePlacement(hand, offset, 0).getPosY();
}

bool isDimmedHand(int hand)
{
    const int shown = CScoreLayout::displayHand();
    // With both hands shown nothing is dimmed; otherwise a symbol is dimmed when its hand differs
    // from the shown one.
    return shown != HAND_BOTH && hand != shown;
}

// The head of a note: filled, or an outline for half and whole notes.
void drawNoteHead(const CScoreSymbol &symbol, float x, float y)
{
    const int base = symbol.valueBase();
    if (base == 0 || base == 1) {
        glLineWidth(CScoreLayout::lineWidth(2.0f));
        drawVertices(GL_LINE_LOOP, NOTE_HEAD, x, y);
    } else {
        // GL_POLYGON is defined for convex outlines only, so NOTE_HEAD has to stay convex if its
        // points are edited.
        drawVertices(GL_POLYGON, NOTE_HEAD, x, y);
    }
}

void drawRest(const CScoreSymbol &symbol, float x, float y)
{
    // A rest for a whole bar takes the whole-rest shape whatever its value says, so this test
    // comes before the value is looked at.
    const int base = symbol.wholeBarRest() ? 0 : symbol.valueBase();
    switch (base) {
    case 0:
        drawVertices(GL_QUADS, WHOLE_REST, x, y);
        return;
    case 1:
        drawVertices(GL_QUADS, HALF_REST, x, y);
        return;
    case 2:
        glLineWidth(CScoreLayout::lineWidth(2.5f));
        drawVertices(GL_LINE_STRIP, QUARTER_REST, x, y);
        return;
    default:
        break;
    }
    // Bases 0 to 2 have returned above, so this catches negative values, which would otherwise
    // give a hook count below one.
    if (base < 3)
        return;
    // An eighth rest has one hook, a 16th two, a 32nd three, each a line lower.
    glLineWidth(CScoreLayout::lineWidth(2.0f));
    const int hooks = base - 2;
    // The stroke grows by 4 at both ends per extra hook, which keeps the rest centred on y. For a
    // 16th, base 4 gives 2 hooks and top = y + 4: the stroke runs from (x + 4, y + 12) to (x - 6,
    // y - 16), and the hooks end at heights y + 12 and y + 4.
    const float top = y + 4.0f * (hooks - 1);
    glBegin(GL_LINES);
    emitLine(x + FLAG_REST_STROKE[0].x, top + FLAG_REST_STROKE[0].y, x + FLAG_REST_STROKE[1].x - 2.0f * hooks,
             y + FLAG_REST_STROKE[1].y - 4.0f * (hooks - 1));
    glEnd();
    for (int hook = 0; hook < hooks; ++hook) {
        // Shifting 2 left per 8 down roughly follows the slant of the stroke.
        const float hookX = x - 2.0f * hook;
        const float hookY = top - 8.0f * hook;
        drawVertices(GL_LINE_STRIP, FLAG_REST_HOOK, hookX, hookY);
        drawVertices(GL_QUADS, FLAG_REST_DOT, hookX, hookY);
    }
}

} // namespace

// The display hand and the redraw request are static state of CScoreLayout, so creating a painter
// resets them for everything that reads the layout. The settings pointer may be null;
// noteNamesShown then answers false.
CScorePainter::CScorePainter(CSettings *settings) : m_settings(settings)
{
    CScoreLayout::setDisplayHand(HAND_BOTH);
    CScoreLayout::setForceCompileRedraw(2);
}

// Lets a caller ask first whether GL calls can work at all: without a current context they have no
// defined effect.
bool CScorePainter::glContextCurrent()
{
    return QOpenGLContext::currentContext() != nullptr;
}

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

// Uses the stave position's own height; the overload below takes y separately, for symbols drawn
// relative to another origin.
void CScorePainter::drawSymbol(CScoreSymbol symbol, float x)
{
    drawSymbol(symbol, x, symbol.getStavePos().getPosY());
}

// The switch draws the shape itself. Cases that return are finished; those that break reach the
// code after it, where plain notes gain ledger lines, the timing mark and the name. The symbol is
// a copy, and x is reassigned towards the end.
void CScorePainter::drawSymbol(CScoreSymbol symbol, float x, float y)
{
    CColour colour = symbol.getColour();
    bool nameAllowed = true;
    if (isDimmedHand(symbol.getHand())) {
        // Just the two standard colours are replaced by their dim versions. A symbol that carries
        // some other colour keeps it even on the dimmed hand.
        if (colour == CScoreLayout::noteColour())
            colour = CScoreLayout::noteColourDim();
        if (colour == CScoreLayout::staveColour())
            colour = CScoreLayout::staveColourDim();
        nameAllowed = false;
    }

    // The accidental stays left of the moment's heads when its own head moves right.
    const float headX = x + symbol.column() * VOICE_COLUMN_WIDTH;
    switch (symbol.getType()) {
    case SYMBOL_NOTE:
    case SYMBOL_DRUM:
        // A note outside the pianist's range is dimmed and loses its name, whichever hand is shown
        // and whatever colour it had.
        if (!pianistPart().inNoteRange(symbol.getNote(), 0)) {
            colour = CScoreLayout::noteColourDim();
            nameAllowed = false;
        }
        setColour(colour);
        if (symbol.getType() == SYMBOL_NOTE)
            drawNoteHead(symbol, headX, y);
        else
            drawGlyph(*glyphOf(SYMBOL_DRUM), x, y);
        // Gets x rather than headX, so accidentals stay in line even when voices are in separate
        // columns.
        drawAccidental(symbol, x, y);
        break;

    // A continuation of a sounding note: it returns here and so has no accidental, timing mark or
    // name, but needs its own ledger lines because the common code below is skipped.
    case SYMBOL_TIED_NOTE:
        if (!pianistPart().inNoteRange(symbol.getNote(), 0))
            colour = CScoreLayout::noteColourDim();
        setColour(colour);
        drawNoteHead(symbol, headX, y);
        drawNoteLedgerLines(symbol, headX, y, NOTE_HEAD_WIDTH);
        return;

    case SYMBOL_REST:
        setColour(colour);
        drawRest(symbol, x, y);
        return;

    case SYMBOL_TREBLE_CLEF:
    case SYMBOL_BASS_CLEF:
    case SYMBOL_SHARP:
    case SYMBOL_FLAT:
    case SYMBOL_NATURAL:
        setColour(colour);
        drawGlyph(*glyphOf(symbol.getType()), x, y);
        break;

    case SYMBOL_BAR_LINE: {
        // Positions are taken from the anchor, whose placement is the centre line.
        const float lineX = x + 15;
        // Subtracting the symbol's offset from the centre line gives the height of that line
        // itself, whatever stave position the symbol carries. The relativeY values are then added
        // to it.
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
        glLineWidth(CScoreLayout::lineWidth(3.0f));
        // Both halves share one primitive: glColor is allowed between vertices, so each stave's
        // segment can take its own colour. The segments span offsets -4 to 4, the outer stave
        // lines, and leave the space between the staves open.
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
        // Stippling is global GL state; left on, it would dash the lines drawn afterwards.
        glDisable(GL_LINE_STIPPLE);
        break;
    }

    case SYMBOL_PLAY_ZONE: {
        const float anchorY = y - symbol.getStavePos().getPosYRelative();
        const float top = anchorY + relativeY(HAND_RIGHT, 10);
        const float bottom = anchorY + relativeY(HAND_LEFT, -10);
        // The zone is asymmetric: the late allowance extends to the left of x and the early one to
        // the right. Ticks are scaled by unitsPerTick96; with a late limit of 10 and 2 units per
        // tick, the left edge would be x - 20.
        const float left = x - CScoreLayout::playZoneLate() * CScoreLayout::unitsPerTick96();
        const float right = x + CScoreLayout::playZoneEarly() * CScoreLayout::unitsPerTick96();
        glColor3f(0.0f, 0.0f, 0.3f);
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

    // Drums, clefs, signs and bar lines end here. This also ends the nested call made by
    // drawAccidental, which passes a sign and not a note.
    if (symbol.getType() != SYMBOL_NOTE)
        return;

    // From here on everything belongs to the head, so x moves to the head's column. The accidental
    // has already been drawn at the old x.
    x = headX;
    drawNoteLedgerLines(symbol, x, y, NOTE_HEAD_WIDTH);
    if (symbol.getPianistTiming() != NO_PIANIST_TIMING) {
        // The timing is a signed distance in ticks: a negative value puts the cross left of the
        // head, a positive one right of it.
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
    // The two natural variants differ in the placement but are drawn with the same sign.
    case CStavePlacement::ACCIDENTAL_NATURAL_UP:
    case CStavePlacement::ACCIDENTAL_NATURAL_DOWN:
        type = SYMBOL_NATURAL;
        break;
    default:
        return;
    }
    // Goes back through drawSymbol so that the sign is subject to the same dimming by hand as
    // other symbols. It starts from the standard note colour, not from the colour of the note.
    drawSymbol(CScoreSymbol(type, symbol.getStavePos(), CScoreLayout::noteColour()), x - ACCIDENTAL_GAP, y);
}

void CScorePainter::drawNoteLedgerLines(const CScoreSymbol &symbol, float x, float y, float headWidth)
{
    const int offset = symbol.getStavePos().getOffset();
    // Offsets up to 5 either way lie on the stave or in the space next to it and need no ledger
    // line; the first one is at 6 or -6.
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
    // A name is drawn for the last note of a hand's chord, the one whose index is count - 1, so a
    // chord does not stack names on top of each other.
    if (symbol.getHandIndex() + 1 != symbol.getHandCount() || !noteNamesShown())
        return;
    drawNoteName(symbol.getNote(), x, y + 2 * CScoreLayout::halfLineSpacing() + 3);
}

void CScorePainter::drawNoteName(int midiNote, float x, float y)
{
    // The glyphs are centred on their anchor, so a lone letter stands at x; with an accidental the
    // pair is spread, letter at x - 5 and sign at x + 5, and remains centred on the note.
    const CNoteName name = CStavePlacement::getNoteName(midiNote);
    setColour(CScoreLayout::noteNameColour());
    glLineWidth(CScoreLayout::lineWidth(1.0f));
    float letterX = x;
    glBegin(GL_LINES);
    if (name.accidental > 0) {
        emitSegments(NAME_SHARP, x + 5, y);
        letterX = x - 5;
    } else if (name.accidental < 0) {
        emitStrip(NAME_FLAT, sizeof NAME_FLAT / sizeof NAME_FLAT[0], x + 5, y);
        letterX = x - 5;
    }
    // Guards the index into LETTERS. A letter outside 1 to 7 leaves out the letter but still draws
    // an accidental.
    if (name.letter >= 1 && name.letter <= 7) {
        const CLetterGlyph &glyph = LETTERS[name.letter];
        emitStrip(glyph.strip, glyph.count, letterX, y);
        if (glyph.crossBar)
            emitLine(letterX + glyph.barFrom.x, y + glyph.barFrom.y, letterX + glyph.barTo.x,
                     y + glyph.barTo.y);
    }
    glEnd();
}

void CScorePainter::drawStaves(float startX, float endX)
{
    glLineWidth(CScoreLayout::lineWidth(CScoreLayout::staveLineWidth()));
    for (const int hand : {HAND_RIGHT, HAND_LEFT}) {
        // A stave is dimmed while only the other hand is shown.
        const int otherHand = hand == HAND_RIGHT ? HAND_LEFT : HAND_RIGHT;
        setColour(CScoreLayout::displayHand() == otherHand ? CScoreLayout::staveColourDim()
                                                           : CScoreLayout::staveColour());
        glBegin(GL_LINES);
        // Even offsets from -4 to 4 give the five lines.
        for (int offset = -4; offset <= 4; offset += 2) {
            const float y = absoluteY(hand, offset);
            emitLine(startX, y, endX, y);
        }
        glEnd();
    }
}

// The sign of key selects sharps or flats and its size the number of signs. For key = -2 the loop
// draws flats at upper offsets 0 and 3 and lower offsets -2 and 1, then remaining reaches 0. A key
// of 0 draws nothing, and beyond seven signs the loop stops at the end of the tables.
void CScorePainter::drawKeySignature(int key)
{
    const bool sharps = key > 0;
    const int type = sharps ? SYMBOL_SHARP : SYMBOL_FLAT;
    const int *upper = sharps ? SHARP_OFFSETS_UPPER : FLAT_OFFSETS_UPPER;
    const int *lower = sharps ? SHARP_OFFSETS_LOWER : FLAT_OFFSETS_LOWER;
    int remaining = key;
    for (int i = 0; remaining != 0 && i < 7; ++i) {
        const float x = CScoreLayout::keySignatureX() + 11 * i;
        drawSymbol(CScoreSymbol(type, CStavePlacement(HAND_RIGHT, upper[i], 0), CScoreLayout::noteColour()),
                   x);
        drawSymbol(CScoreSymbol(type, CStavePlacement(HAND_LEFT, lower[i], 0), CScoreLayout::noteColour()),
                   x);
        remaining += sharps ? -1 : 1;
    }
}

// Draws what hangs on a voice's heads as a group: dots, stem, beams or flags, ties, fingers and
// tuplet number. Nothing here adds the slot's own position: x starts at 0 for the moment and y is
// relative to the centre line, so the current GL transform has to supply the rest. pxPerTick turns
// distances to later notes into x.
void CScorePainter::drawNoteValues(const CSlot &slot, float pxPerTick)
{
    const float step = CScoreLayout::halfLineSpacing();
    for (int v = 0; v < slot.valueCount(); ++v) {
        const CStaveValue &value = slot.valueAt(v);
        if (!value.set)
            continue;
        const int hand = value.stave == 0 ? HAND_RIGHT : HAND_LEFT;
        // Stems, dots, ties and fingers get the same column shift that drawSymbol gives the heads;
        // the two have to agree or the parts separate.
        const float shift = value.column * VOICE_COLUMN_WIDTH;
        // The stave's heads, lowest first, and the colour of the lowest.
        float low = 0;
        float high = 0;
        int heads = 0;
        // The inner loop adds at most one entry per symbol of the slot, so these arrays are large
        // enough as long as a slot holds no more than MAX_SLOT_SYMBOLS.
        float headY[MAX_SLOT_SYMBOLS];
        bool onLine[MAX_SLOT_SYMBOLS];
        CColour colour = CScoreLayout::noteColour();
        for (int i = 0; i < slot.length(); ++i) {
            const CScoreSymbol &symbol = slot.symbolAt(i);
            if (symbol.getHand() != hand || symbol.voice() != value.voice)
                continue;
            const int type = symbol.getType();
            if (type != SYMBOL_NOTE && type != SYMBOL_TIED_NOTE && type != SYMBOL_REST)
                continue;
            // Works on a copy, because placeOnStave changes the symbol and the slot is const.
            CScoreSymbol placed = symbol;
            placed.placeOnStave();
            const CStavePlacement &placement = placed.getStavePos();
            const float y = placement.getPosYRelative();
            if (heads == 0) {
                // The first match initialises both ends; starting from 0 would stretch the range
                // to the centre line.
                low = high = y;
                colour = symbol.getColour();
            }
            low = std::min(low, y);
            high = std::max(high, y);
            headY[heads] = y;
            // Even offsets are lines, odd ones spaces; the test also holds for negative offsets,
            // since -4 % 2 is 0. Rests are excluded as they get their own dot shift below.
            onLine[heads] = type != SYMBOL_REST && placement.getOffset() % 2 == 0;
            ++heads;
        }
        if (heads == 0)
            continue;
        if (isDimmedHand(hand) && colour == CScoreLayout::noteColour())
            colour = CScoreLayout::noteColourDim();
        setColour(colour);

        // Dots, in the space above a head that sits on a line.
        if (value.value.dots > 0) {
            glBegin(GL_QUADS);
            for (int h = 0; h < heads; ++h) {
                // Half a step lifts the dots off the line a head sits on, a rest's dots rise by a
                // whole step, and a head in a space keeps its height. Further dots follow 5 units
                // apart.
                const float y = headY[h] + (onLine[h] ? step / 2 : 0) + (value.rest ? step : 0);
                for (int d = 0; d < value.value.dots; ++d) {
                    const float dotX = shift + 11.0f + 5.0f * d;
                    glVertex2f(dotX, y - 1.5f);
                    glVertex2f(dotX + 3, y - 1.5f);
                    glVertex2f(dotX + 3, y + 1.5f);
                    glVertex2f(dotX, y + 1.5f);
                }
            }
            glEnd();
        }

        // Used as a factor below, not just as a flag: 1 is a stem up, -1 a stem down and 0 no
        // stem.
        const int up = value.stem;
        // Measured from the head nearest the tip, so the stem clears the chord by the full length.
        float stemEnd = up > 0 ? high + value.stemSteps * step : low - value.stemSteps * step;
        // Half a unit inside the head's edges at 7 and -8, so that stem and head overlap without a
        // gap.
        const float stemX = shift + (up > 0 ? 6.5f : -7.5f);
        if (up != 0) {
            glLineWidth(CScoreLayout::lineWidth(1.5f));
            // Starts at the head farthest from the tip and so passes all heads of the chord.
            drawLine(stemX, up > 0 ? low : high, stemX, stemEnd);
        }

        // Beams: full beams towards the next stem, partial beams where only this note has more.
        if (up != 0 && value.beams > 0) {
            const float thickness = 4.0f;
            const float gap = 7.0f;
            // Beams stack from the tip back towards the heads. With stemEnd 40 and the stem up,
            // level 0 covers 36 to 40 and level 1 covers 29 to 33. min and max keep bottom below
            // top for stems in either direction.
            auto beam = [&](int level, float fromX, float toX) {
                const float outer = stemEnd - up * gap * level;
                const float inner = outer - up * thickness;
                drawRectangle(fromX, std::min(outer, inner), toX, std::max(outer, inner));
            };
            // A negative count means no beamed neighbour on that side. Without neighbours on both
            // sides the note gets flags instead.
            const bool beamed = value.nextBeams >= 0 || value.previousBeams >= 0;
            if (beamed) {
                // The next stem's x: this stem plus the distance in time, corrected by the
                // difference of the columns, since stemX already contains this note's shift.
                const float nextX = value.beamTicks * pxPerTick + stemX +
                                    (value.nextColumn - value.column) * VOICE_COLUMN_WIDTH;
                const float partial = 8.0f;
                // Full beams are drawn from the left note, so a level shared with the previous
                // note draws nothing here. A 16th that ends a group after a dotted eighth has
                // beams 2, previousBeams 1 and nextBeams -1: level 0 is skipped, and level 1
                // becomes a stub to the left. At the start of a group, with nextBeams 1, level 1
                // is a stub to the right.
                for (int level = 0; level < value.beams; ++level) {
                    if (value.nextBeams > level)
                        beam(level, stemX, nextX);
                    else if (value.previousBeams <= level && value.nextBeams >= 0)
                        beam(level, stemX, stemX + std::min(partial, (nextX - stemX) / 3));
                    else if (value.previousBeams >= 0 && value.previousBeams <= level)
                        beam(level, stemX - partial, stemX);
                }
            } else {
                glLineWidth(CScoreLayout::lineWidth(2.0f));
                for (int flag = 0; flag < value.beams; ++flag) {
                    // Flags start at the tip and step towards the heads by the same gap as beams;
                    // the factor up mirrors their curve for stems down.
                    const float y = stemEnd - up * gap * flag;
                    glBegin(GL_LINE_STRIP);
                    glVertex2f(stemX, y);
                    glVertex2f(stemX + 5, y - up * 6);
                    glVertex2f(stemX + 8, y - up * 14);
                    glEnd();
                }
            }
        }

        // Ties, on the side away from the stem, to the continuation's heads.
        if (value.tieTicks > 0 && !value.rest) {
            const float toX = value.tieTicks * pxPerTick;
            const float side = up > 0 ? -1.0f : 1.0f;
            // Long ties bulge more, up to 7: a length of 100 gives a rise of 5, and from 180 on
            // the limit holds.
            const float rise = std::min(7.0f, 2.5f + toX / 40.0f);
            glLineWidth(CScoreLayout::lineWidth(1.5f));
            for (int h = 0; h < heads; ++h) {
                glBegin(GL_LINE_STRIP);
                for (int i = 0; i <= 8; ++i) {
                    const float t = i / 8.0f;
                    // Half a sine wave in 8 segments, flat at both ends. It begins 6 right of this
                    // head and ends 6 short of the point toX away, leaving room for the heads.
                    glVertex2f(shift + 6 + (toX - 12) * t,
                               headY[h] + side * (6 + rise * std::sin(t * 3.14159265f)));
                }
                glEnd();
            }
        }

        // The fingers of the chord in a column, above the right hand's highest head (the
        // top finger for the top note) and below the left hand's lowest, beyond a stem
        // that points that way; of two voices on a stave, the upper's above, the lower's
        // below.
        if (CScoreLayout::fingeringShown() && !value.rest) {
            int fingers[MAX_SLOT_SYMBOLS];
            int count = 0;
            for (int i = 0; i < slot.length(); ++i) {
                const CScoreSymbol &symbol = slot.symbolAt(i);
                // Tied continuations are left out because they are not struck again, and the range
                // 1 to 5 keeps the index inside FINGERS.
                if (symbol.getHand() == hand && symbol.voice() == value.voice &&
                    symbol.getType() == SYMBOL_NOTE && symbol.fingering() >= 1 && symbol.fingering() <= 5)
                    fingers[count++] = symbol.fingering();
            }
            if (count > 0) {
                const float above = up > 0 ? std::max(high, stemEnd) : high;
                const float below = up < 0 ? std::min(low, stemEnd) : low;
                glLineWidth(CScoreLayout::lineWidth(1.5f));
                glBegin(GL_LINES);
                for (int f = 0; f < count; ++f) {
                    const CFingerGlyph &glyph = FINGERS[fingers[f]];
                    // The side of the voice decides when it is set; with side 0 the hand does.
                    const bool over = value.side != 0 ? value.side > 0 : hand == HAND_RIGHT;
                    // The first finger in slot order is lowest in both cases. Above, it is nearest
                    // the head and the others go up by 13; below, the last one is nearest and the
                    // first farthest away. The column matches the chord provided that the slot
                    // lists its notes from low to high.
                    const float y = over ? above + step + FINGER_GAP + FINGER_HEIGHT / 2 +
                                               f * (FINGER_HEIGHT + FINGER_GAP)
                                         : below - step - FINGER_GAP - FINGER_HEIGHT / 2 -
                                               (count - 1 - f) * (FINGER_HEIGHT + FINGER_GAP);
                    emitStrip(glyph.strip, glyph.count, shift, y);
                }
                glEnd();
            }
        }

        // A tuplet's number above (or below) the middle of its notes.
        if (value.tupletTicks >= 0 && value.value.tuplet >= 2) {
            // Half of the tuplet's length in ticks, so the number stands midway between its first
            // and last note.
            const float midX = shift + value.tupletTicks * pxPerTick / 2;
            float y;
            if (up > 0)
                y = stemEnd + 10;
            else if (up < 0)
                y = stemEnd - 10;
            else
                y = high + 4 * step;
            glLineWidth(CScoreLayout::lineWidth(1.5f));
            if (value.value.tuplet == 3) {
                drawVertices(GL_LINE_STRIP, DIGIT_THREE, midX, y);
            } else {
                const int number = std::min(value.value.tuplet, 99);
                const int digits = number >= 10 ? 2 : 1;
                // Centres the number: two digits start 4.5 left of the middle and one digit starts
                // on it.
                float digitX = midX - (digits - 1) * DIGIT_ADVANCE / 2;
                glBegin(GL_LINES);
                for (const int digit : {number / 10, number % 10}) {
                    // Drops the leading zero of a one-digit number: 5 gives the digits 0 and 5,
                    // and the 0 is skipped. The units digit cannot be caught by this, since a
                    // one-digit tuplet here is at least 2.
                    if (digit == number / 10 && digits == 1)
                        continue;
                    emitStrip(DIGITS[digit].strip, DIGITS[digit].count, digitX, y);
                    digitX += DIGIT_ADVANCE;
                }
                glEnd();
            }
        }
    }
}
