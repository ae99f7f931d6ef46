// SPDX-License-Identifier: GPL-3.0-or-later
#include "PianoStrip.h"

#include "HeldKeys.h"

#include "Chord.h"
#include "PcKeyboard.h"
#include "PlayedNotes.h"
#include "ScorePainter.h"

#include <QtGui/qopengl.h>

#include <cmath>

namespace {

// The keys get the strip's height less this row. The band fills only part of it, from 2 above the
// keys to 1 below the strip's top.
const int BAND_ROW = 8; // above the keys: the computer keyboard's band
const int MIDDLE_C = 60;
const float BLACK_WIDTH = 0.6f;   // of a white key
// Black keys hang from the top edge, so with keys 80 high their lower end is at 80 * 0.38 = 30.4.
const float BLACK_LENGTH = 0.62f; // of the keys' height
const float FRONT_EDGE = 3.0f;    // the lower edge of a key that is up

const CColour WHITE_KEY(0.95f, 0.95f, 0.95f);
const CColour BLACK_KEY(0.12f, 0.12f, 0.12f);
const CColour KEY_OUTLINE(0.35f, 0.35f, 0.35f);
const CColour KEY_FRONT(0.7f, 0.7f, 0.7f);
const CColour MIDDLE_C_MARK(0.45f, 0.45f, 0.45f);
const CColour BAND(0.3f, 0.5f, 0.9f);
const CColour LETTER(0.0f, 0.0f, 0.0f);
// The left hand's wanted keys: the score's wanted-note yellow, deepened to orange.
const CColour LEFT_HAND(1.0f, 0.5f, 0.1f);

// Colour is per-vertex state, so this may be called between quads inside one glBegin/glEnd without
// breaking the batch.
void setColour(const CColour &colour)
{
    glColor3f(colour.r, colour.g, colour.b);
}

// The computer keys' characters as strokes on a grid 4 wide, the x-height 4, ascenders
// to 6 and descenders to -2; a point of x = 9 breaks the polyline.
struct Glyph
{
    char character;
    // Points at one of the static arrays below; the glyph does not own it.
    const float *points; // x, y pairs
    int count;           // pairs
};

// clang-format off
const float Z_[] = {0,4, 4,4, 0,0, 4,0};
// Two strokes: (0,4) to (4,0), then the 9 lifts the pen, then (0,0) to (4,4). The y beside a 9 is
// ignored.
const float X_[] = {0,4, 4,0, 9,0, 0,0, 4,4};
const float C_[] = {4,4, 1,4, 0,3, 0,1, 1,0, 4,0};
const float V_[] = {0,4, 2,0, 4,4};
const float B_[] = {0,6, 0,0, 3,0, 4,1, 4,3, 3,4, 0,4};
const float N_[] = {0,4, 0,0, 9,0, 0,3, 1,4, 3,4, 4,3, 4,0};
const float M_[] = {0,4, 0,0, 9,0, 0,3, 1,4, 2,3, 2,0, 9,0, 2,3, 3,4, 4,3, 4,0};
const float COMMA_[] = {2,1, 2,0, 1,-1.5f};
const float DOT_[] = {1.5f,0, 2.5f,0, 2.5f,1, 1.5f,1, 1.5f,0};
const float SLASH_[] = {0,-1, 4,6};
const float A_[] = {0.5f,4, 3,4, 4,3, 4,0, 9,0, 4,2, 1,2, 0,1, 1,0, 4,0};
const float D_[] = {4,6, 4,0, 1,0, 0,1, 0,3, 1,4, 4,4};
const float F_[] = {4,6, 3,6, 2,5, 2,0, 9,0, 0,4, 4,4};
const float H_[] = {0,6, 0,0, 9,0, 0,3, 1,4, 3,4, 4,3, 4,0};
const float J_[] = {3,4, 3,-1, 2,-2, 0,-2, 9,0, 3,5.5f, 3,6.5f};
const float K_[] = {0,6, 0,0, 9,0, 4,4, 0,1.5f, 9,0, 1.5f,2.5f, 4,0};
const float SEMICOLON_[] = {2,3, 2,4, 9,0, 2,1, 2,0, 1,-1.5f};
const float QUOTE_[] = {2,6, 2,4};
const float ONE_[] = {1,5, 2.5f,6, 2.5f,0};
const float TWO_[] = {0,5, 1,6, 3,6, 4,5, 4,4, 0,0, 4,0};
const float THREE_[] = {0,6, 4,6, 2,3.5f, 4,2.5f, 4,1, 3,0, 0,0};
const float FOUR_[] = {3,0, 3,6, 0,2, 4,2};
const float FIVE_[] = {4,6, 0,6, 0,3.5f, 3,3.5f, 4,2.5f, 4,1, 3,0, 0,0};
// clang-format on

#define G(c, a)                                                                                              \
    {                                                                                                        \
        c, a, sizeof a / (2 * sizeof(float))                                                                 \
    }
// G takes the pair count from the array's own size: Z_ has 8 floats, so 4 pairs. It needs the
// array itself; the size of a pointer would give a wrong count. The digits 1 to 5 also serve as
// finger numbers.
const Glyph GLYPHS[] = {
    G('z', Z_),   G('x', X_),     G('c', C_),     G('v', V_),     G('b', B_),         G('n', N_),
    G('m', M_),   G(',', COMMA_), G('.', DOT_),   G('/', SLASH_), G('a', A_),         G('d', D_),
    G('f', F_),   G('h', H_),     G('j', J_),     G('k', K_),     G(';', SEMICOLON_), G('\'', QUOTE_),
    G('1', ONE_), G('2', TWO_),   G('3', THREE_), G('4', FOUR_),  G('5', FIVE_),
};
#undef G

} // namespace

CPianoStrip::~CPianoStrip()
{
    // Deleting a texture needs a current GL context, so without one the call is left out.
    if (m_textureId != 0 && CScorePainter::glContextCurrent())
        glDeleteTextures(1, &m_textureId);
}

void CPianoStrip::setShown(bool shown)
{
    // The comparison must come before the assignment; setting the same value again costs no
    // repaint.
    if (shown != m_shown)
        m_dirty = true;
    m_shown = shown;
}

// For a widget 600 high and a score of 500 the room is 600 - 5 - 500 - 6 - 5 = 84, and 90 is
// returned with the gap. With a score of 550 the room is 34, raised to 56, so 62 is returned: the
// strip then takes more than the score leaves.
int CPianoStrip::reservedHeight(int widgetHeight, int scoreHeight)
{
    const int room = widgetHeight - 5 - scoreHeight - GAP - 5;
    const int height = room < MIN_HEIGHT ? MIN_HEIGHT : (room > MAX_HEIGHT ? MAX_HEIGHT : room);
    return height + GAP;
}

void CPianoStrip::setArea(int x, int y, int width, int height)
{
    // The view can call this as often as it likes: the same area again leaves the kept picture
    // valid.
    if (x == m_x && y == m_y && width == m_width && height == m_height)
        return;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    // A move without a new size counts too. draw does not compare positions, so otherwise it could
    // take the strip as already placed and leave the new spot empty.
    m_dirty = true;
}

bool CPianoStrip::isBlack(int note)
{
    // In C++ the remainder of a negative number is negative, hence the second step: -1 gives -1,
    // then 11, a white key. 61 gives 1, a black one.
    const int step = ((note % 12) + 12) % 12;
    return step == 1 || step == 3 || step == 6 || step == 8 || step == 10;
}

CColour CPianoStrip::wantedColour(int hand)
{
    // Any hand other than the left gets the score's colour for pending notes.
    return hand == HAND_LEFT ? LEFT_HAND : CScoreLayout::pendingNoteColour();
}

// Builds the new picture in local arrays, compares it with the one kept and takes it over only if
// something differs. It makes no GL calls; the painting waits for draw, which sees m_dirty.
bool CPianoStrip::refresh(const CNoteChord &wanted, int transposition, const CHeldKeys *held)
{
    // The computer keyboard's keys are the pianist's range while it is the input; then
    // the whole keyboard is shown, with its keys marked.
    const CPianistPart &part = pianistPart();
    // The input is recognised by the range alone: both ends must equal the computer keyboard's.
    const bool computer =
        part.lowestNote() == CPcKeyboard::LOWEST_NOTE && part.highestNote() == CPcKeyboard::HIGHEST_NOTE;
    int lowest = LOWEST_KEY;
    int highest = HIGHEST_KEY;
    if (!computer) {
        lowest = part.lowestNote() > LOWEST_KEY ? part.lowestNote() : LOWEST_KEY;
        highest = part.highestNote() < HIGHEST_KEY ? part.highestNote() : HIGHEST_KEY;
        // Fewer than 12 keys are too few to show, so the whole piano appears instead: 60 to 70 is
        // widened, 60 to 71 stays. A range whose ends are swapped gives a negative difference and
        // is caught here as well.
        if (highest - lowest < 11) {
            lowest = LOWEST_KEY;
            highest = HIGHEST_KEY;
        }
        // The ends are white keys.
        if (isBlack(lowest))
            lowest--;
        // Stepping outwards cannot leave the piano, because 21 and 108 are white themselves. 61 to
        // 78 becomes 60 to 79. A black key at the end would be centred on the strip's edge and
        // lose half its width.
        if (isBlack(highest))
            highest++;
    }

    // Zero means KEY_PLAIN here and no finger in the array below, so keys that nothing touches
    // need no further step.
    unsigned char state[128] = {};
    unsigned char finger[128] = {};
    const bool fingering = CScoreLayout::fingeringShown();
    for (int i = 0; i < wanted.length(); i++) {
        const CChordNote note = wanted.noteAt(i);
        // A wanted 60 with a transposition of -2 lights key 58. Pitches moved outside 0 to 127 are
        // dropped, which also protects the arrays.
        const int pitch = note.pitch + transposition;
        if (pitch >= 0 && pitch < 128) {
            state[pitch] = note.hand == HAND_LEFT ? KEY_WANTED_LEFT : KEY_WANTED_RIGHT;
            // If the chord holds a pitch twice, the later entry decides the hand, while an earlier
            // finger stays unless the later one brings its own.
            if (fingering && note.finger >= 1 && note.finger <= 5)
                finger[pitch] = static_cast<unsigned char>(note.finger);
        }
    }
    // Held keys come after the wanted ones so that their verdict replaces the wanted colour. The
    // finger is left as it was. KEYS must not exceed the 128 entries of the local arrays.
    if (held) {
        for (int note = 0; note < CHeldKeys::KEYS; note++) {
            if (held->verdict(note) == CHeldKeys::RIGHT)
                state[note] = KEY_HELD_RIGHT;
            else if (held->verdict(note) == CHeldKeys::WRONG)
                state[note] = KEY_HELD_WRONG;
        }
    }

    bool changed = computer != m_computerKeyboard || lowest != m_lowest || highest != m_highest;
    // Stops at the first difference.
    for (int note = 0; note < 128 && !changed; note++)
        changed = state[note] != m_state[note] || finger[note] != m_finger[note];
    if (!changed)
        return false;
    m_computerKeyboard = computer;
    m_lowest = lowest;
    m_highest = highest;
    for (int note = 0; note < 128; note++) {
        m_state[note] = state[note];
        m_finger[note] = finger[note];
    }
    // The return value reports the change once; the flag lasts until the strip is really painted,
    // even if it is hidden for many ticks.
    m_dirty = true;
    return true;
}

// Counts the white keys from m_lowest up to, but not including, the note. With m_lowest at 60, key
// 64 gives 2. For a black key the result is the number of the line it sits on: 61 gives 1, the
// line between the first two white keys.
int CPianoStrip::whiteIndex(int note) const
{
    int index = 0;
    for (int key = m_lowest; key < note; key++) {
        if (!isBlack(key))
            index++;
    }
    return index;
}

float CPianoStrip::whiteKeyWidth() const
{
    // One past the last key, so that the last one is counted too. The full piano has 52 white
    // keys, so a strip 1040 wide gives each of them 20.
    const int whites = whiteIndex(m_highest + 1);
    return whites > 0 ? static_cast<float>(m_width) / whites : 0.0f;
}

// With m_lowest at 60 and keys 20 wide, 60 is centred at 10, 61 at 20 and 62 at 30.
float CPianoStrip::keyCentreX(int note) const
{
    const float width = whiteKeyWidth();
    if (isBlack(note))
        return whiteIndex(note) * width; // on the line between its two white keys
    return (whiteIndex(note) + 0.5f) * width;
}

// Takes one of three ways: paint the keys anew and keep them, place the kept texture, or do
// nothing because the buffers already hold the picture.
void CPianoStrip::draw(double devicePixelRatio, bool frameCleared)
{
    if (!m_shown || m_width <= 0 || m_height <= 0 || !CScorePainter::glContextCurrent())
        return;
    // The area is in widget pixels, the viewport and the texture in framebuffer pixels: a width of
    // 801 at a ratio of 1.5 becomes 1202.
    const int pixelX = qRound(m_x * devicePixelRatio);
    const int pixelY = qRound(m_y * devicePixelRatio);
    const int pixelWidth = qRound(m_width * devicePixelRatio);
    const int pixelHeight = qRound(m_height * devicePixelRatio);
    // Besides a change in the picture, a new pixel size forces a repaint, as when the window moves
    // to a screen with another pixel ratio.
    const bool fresh =
        m_dirty || m_textureId == 0 || pixelWidth != m_textureWidth || pixelHeight != m_textureHeight;
    // The software renderer pays for every pixel placed: what the buffers hold stays.
    if (!fresh && !frameCleared && m_placedFrames >= PLACED_FRAMES)
        return;
    // The projection maps 0 .. m_width and 0 .. m_height onto the viewport, so everything below
    // draws in strip coordinates and need not know the pixel ratio.
    glViewport(pixelX, pixelY, pixelWidth, pixelHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, m_width, 0, m_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (fresh) {
        paintAndKeep(pixelX, pixelY, pixelWidth, pixelHeight);
        // A new picture has reached only the buffer being drawn, so the count starts over. With
        // frames that clear nothing, the next one places the texture and raises the count to 2,
        // and the one after that returns early.
        m_placedFrames = 1;
    } else {
        place();
        // Counting stops at the limit, so a long run of cleared frames does not make the number
        // grow.
        if (m_placedFrames < PLACED_FRAMES)
            ++m_placedFrames;
    }
}

// Paints straight into the frame and then copies the pixels back into the texture. draw must have
// set the viewport first, and nothing may be drawn over the strip before the copy, or it would be
// kept too.
void CPianoStrip::paintAndKeep(int pixelX, int pixelY, int pixelWidth, int pixelHeight)
{
    drawKeys(static_cast<float>(m_height - BAND_ROW));
    if (m_textureId == 0)
        glGenTextures(1, &m_textureId);
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    // Storage is allocated only when the pixel size changes; the null data pointer reserves it
    // without uploading anything.
    if (pixelWidth != m_textureWidth || pixelHeight != m_textureHeight) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixelWidth, pixelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        // GL's default minifying filter wants mipmaps. This texture has none and would count as
        // incomplete without this setting.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_textureWidth = pixelWidth;
        m_textureHeight = pixelHeight;
    }
    // What was just drawn, from the frame being drawn (whatever buffer it reads from).
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixelX, pixelY, pixelWidth, pixelHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Cleared only here, after a paint, so a change made while the strip is hidden or no context
    // is current is not lost.
    m_dirty = false;
}

void CPianoStrip::place()
{
    // One texel to a pixel: the viewport is the texture's size.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    // Takes the texels as they are. With the default mode the last colour set by other drawing
    // would tint the strip.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(static_cast<float>(m_width), 0);
    glTexCoord2f(1, 1);
    glVertex2f(static_cast<float>(m_width), static_cast<float>(m_height));
    glTexCoord2f(0, 1);
    glVertex2f(0, static_cast<float>(m_height));
    glEnd();
    // Back to GL's default mode, for whatever is textured next.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

namespace {

// Inside glBegin(GL_QUADS): one rectangle. The strip is drawn as a few long primitives,
// not one per rectangle: the software renderer pays for every primitive.
void quad(float left, float bottom, float right, float top)
{
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glVertex2f(left, top);
}

} // namespace

// Later shapes cover earlier ones, so the order matters: background row, white keys, their lines,
// middle C, black keys, band, then the characters. Shapes are batched between glBegin and glEnd; a
// batch has to end before glLineWidth, which is not allowed inside one.
void CPianoStrip::drawKeys(float keyHeight)
{
    const float width = whiteKeyWidth();
    const float blackWidth = width * BLACK_WIDTH;
    const float blackBottom = keyHeight * (1.0f - BLACK_LENGTH);

    // A key has a single state, so a held key shows its verdict and no longer the hand that wanted
    // it.
    auto keyColour = [this](int note, const CColour &plain) {
        switch (m_state[note]) {
        case KEY_WANTED_RIGHT:
            return wantedColour(HAND_RIGHT);
        case KEY_WANTED_LEFT:
            return wantedColour(HAND_LEFT);
        case KEY_HELD_RIGHT:
            return CScoreLayout::correctNoteColour();
        case KEY_HELD_WRONG:
            return CScoreLayout::wrongNoteColour();
        default:
            return plain;
        }
    };
    // A wanted key that is not held is lit but still up.
    auto pressed = [this](int note) {
        return m_state[note] == KEY_HELD_RIGHT || m_state[note] == KEY_HELD_WRONG;
    };

    glBegin(GL_QUADS);
    // The keys cover the rest; a frame that clears nothing keeps no band it had before.
    setColour(CScoreLayout::backgroundColour());
    quad(0, keyHeight, static_cast<float>(m_width), static_cast<float>(m_height));
    // White keys, and their lower edges while they are up.
    for (int note = m_lowest; note <= m_highest; note++) {
        if (isBlack(note))
            continue;
        const float left = whiteIndex(note) * width;
        setColour(keyColour(note, WHITE_KEY));
        quad(left, 0, left + width, keyHeight);
        if (!pressed(note)) {
            setColour(m_state[note] == KEY_PLAIN ? KEY_FRONT : KEY_OUTLINE);
            quad(left, 0, left + width, FRONT_EDGE);
        }
    }
    glEnd();

    // The lines between the white keys.
    setColour(KEY_OUTLINE);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    // Runs to and including the count of white keys, since n keys have n + 1 borders.
    for (int i = 0; i <= whiteIndex(m_highest + 1); i++) {
        // The first line would lie exactly on the viewport's edge; half a unit to the right brings
        // it inside.
        const float x = i * width + (i == 0 ? 0.5f : 0.0f);
        glVertex2f(x, 0);
        glVertex2f(x, keyHeight);
    }
    glVertex2f(0, keyHeight);
    glVertex2f(static_cast<float>(m_width), keyHeight);
    glEnd();

    glBegin(GL_QUADS);
    // Middle C: a mark low on the key, clear of the black keys and of a letter.
    if (MIDDLE_C >= m_lowest && MIDDLE_C <= m_highest) {
        const float x = keyCentreX(MIDDLE_C);
        // Keys 88 high put the mark at 26.4; keys 48 high would give 14.4, so it is raised to 22.
        const float y = keyHeight * 0.3f > 22.0f ? keyHeight * 0.3f : 22.0f;
        // On white keys at least 12.5 wide the mark ends at 0.7 of the key, just where the next
        // black key begins (1 - 0.6 / 2). Narrower keys get the fixed minimum of 2.5.
        const float half = width * 0.2f < 2.5f ? 2.5f : width * 0.2f;
        setColour(MIDDLE_C_MARK);
        quad(x - half, y - half, x + half, y + half);
    }
    // Black keys over them; a pressed one is a little shorter.
    for (int note = m_lowest; note <= m_highest; note++) {
        if (!isBlack(note))
            continue;
        const float centre = keyCentreX(note);
        setColour(keyColour(note, BLACK_KEY));
        // While the key is up its colour stops FRONT_EDGE above the lower end and the edge below
        // fills the rest; when pressed the colour runs all the way down.
        quad(centre - blackWidth / 2, blackBottom + (pressed(note) ? 0.0f : FRONT_EDGE),
             centre + blackWidth / 2, keyHeight);
        if (!pressed(note)) {
            setColour(m_state[note] == KEY_PLAIN ? KEY_OUTLINE : BLACK_KEY);
            quad(centre - blackWidth / 2, blackBottom, centre + blackWidth / 2, blackBottom + FRONT_EDGE);
        }
    }
    // The band over the computer keyboard's keys.
    if (m_computerKeyboard) {
        // In this mode refresh shows the whole piano, so both ends of the band have a key under
        // them.
        const float bandLeft = keyCentreX(CPcKeyboard::LOWEST_NOTE) - blackWidth / 2;
        const float bandRight = keyCentreX(CPcKeyboard::HIGHEST_NOTE) + blackWidth / 2;
        setColour(BAND);
        quad(bandLeft, keyHeight + 2, bandRight, keyHeight + BAND_ROW - 1);
    }
    glEnd();

    // Small letters about 9 pixels high on a 14 pixel key at 1x (6 before), never below 6.
    float scale = width * 0.16f;
    // A white key 14 wide gives 2.24, so an x-height of 4 grid units is about 9 high. The upper
    // limit takes hold from a width of 18.75, the lower one below 9.375, where the x-height stays
    // at 6.
    if (scale > 3.0f)
        scale = 3.0f;
    if (scale < 1.5f)
        scale = 1.5f;
    glLineWidth(scale > 1.5f ? 2.0f : 1.0f);
    setColour(LETTER);
    // The fingers of the wanted keys, high on the key: clear of the letters and middle C's mark.
    const float fingerScale = scale * 0.6f < 1.2f ? 1.2f : scale * 0.6f;
    glBegin(GL_LINES);
    for (int note = m_lowest; note <= m_highest; note++) {
        // A held key keeps its finger, because refresh replaces only the state.
        if (m_finger[note] == 0 || m_state[note] == KEY_PLAIN)
            continue;
        const float base = keyHeight * (isBlack(note) ? 0.68f : 0.62f);
        // Fingers are 1 to 5, so the character is always one of the digits in GLYPHS.
        drawLetter('0' + m_finger[note], keyCentreX(note), base, fingerScale);
    }
    glEnd();

    if (!m_computerKeyboard) {
        // Both ways out restore GL's default line width.
        glLineWidth(1.0f);
        return;
    }
    // The letters of the lit keys.
    glBegin(GL_LINES);
    for (int note = CPcKeyboard::LOWEST_NOTE; note <= CPcKeyboard::HIGHEST_NOTE; note++) {
        if (m_state[note] == KEY_PLAIN)
            continue;
        const float base = isBlack(note) ? blackBottom + FRONT_EDGE + 5 : FRONT_EDGE + 6;
        // Descenders reach 2 grid units below the baseline, so raising it by 2 * scale puts the
        // lowest possible stroke exactly at base.
        drawLetter(CPcKeyboard::characterOf(note), keyCentreX(note), base + 2 * scale, scale);
    }
    glEnd();
    glLineWidth(1.0f);
}

// Turns the glyph's polyline into separate pairs of vertices, as GL_LINES needs. A character
// without a glyph draws nothing.
void CPianoStrip::drawLetter(int character, float centreX, float baseY, float scale)
{
    for (const Glyph &glyph : GLYPHS) {
        if (glyph.character != character)
            continue;
        for (int i = 1; i < glyph.count; i++) {
            const float *from = glyph.points + 2 * (i - 1);
            const float *to = glyph.points + 2 * i;
            // A break point belongs to two segments, the one that leads to it and the one that
            // leaves it; both are skipped.
            if (from[0] == 9 || to[0] == 9)
                continue;
            // The grid is 4 wide, so taking 2 off centres the glyph on centreX.
            glVertex2f(centreX + (from[0] - 2) * scale, baseY + from[1] * scale);
            glVertex2f(centreX + (to[0] - 2) * scale, baseY + to[1] * scale);
        }
        return;
    }
}
