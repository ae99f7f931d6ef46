// SPDX-License-Identifier: GPL-3.0-or-later
// The piano keyboard under the staves: 88 keys (A0 to C8), or the pianist's keyboard
// range when one is set, with middle C marked. The keys of the wanted chord are lit in
// the colour of their hand, the keys the pianist holds are drawn pressed in the colours
// of the played-notes display, and with the computer keyboard as the input its 18 keys
// are marked by a band and each lit one carries its letter. A wanted key carries the
// finger the score writes for it, unless fingering is switched off. The picture is drawn only
// when what it shows changes, and kept as a texture of the strip's size: a frame in
// which nothing on it changed only places that texture, and a frame that does not clear
// the window leaves a strip placed in both of its buffers as it stands. The view places
// it, refreshes it after every tick and draws it after the score. UI thread only;
// drawing with the view's GL context current.
#pragma once

#include "ScoreLayout.h"

class CNoteChord;
class CHeldKeys;

class CPianoStrip
{
public:
    enum : int {
        LOWEST_KEY = 21,   // A0
        HIGHEST_KEY = 108, // C8
        MIN_HEIGHT = 56,
        MAX_HEIGHT = 96,
        GAP = 6, // between the score and the strip
        // Frames in a row that put the same picture in place before the window's buffers
        // all hold it (a front and a back buffer, as the view's other overlays count).
        PLACED_FRAMES = 2,
    };

    CPianoStrip() = default;
    ~CPianoStrip();
    CPianoStrip(const CPianoStrip &) = delete;
    CPianoStrip &operator=(const CPianoStrip &) = delete;

    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    // Height the strip and its gap take from the bottom of a widget of that height,
    // under a score of scoreHeight that hangs 5 pixels below the widget's top edge: the
    // room left under the score, within MIN_HEIGHT .. MAX_HEIGHT.
    static int reservedHeight(int widgetHeight, int scoreHeight);
    // Where the strip is, in widget pixels, y upwards from the widget's bottom.
    void setArea(int x, int y, int width, int height);
    int areaX() const { return m_x; }
    int areaY() const { return m_y; }
    int areaWidth() const { return m_width; }
    int areaHeight() const { return m_height; }

    // Takes the wanted chord (with the transposition), the held notes and the keyboard
    // range; true when the picture changed since the last refresh.
    bool refresh(const CNoteChord &wanted, int transposition, const CHeldKeys *held);
    // Draws the strip into its area of the framebuffer; leaves the viewport and the
    // projection changed (the view sets its own for every frame). `frameCleared` false:
    // the frame keeps what the buffer held, so a still strip already placed in each of
    // the last PLACED_FRAMES frames is not drawn again.
    void draw(double devicePixelRatio, bool frameCleared = true);

    // The keys shown and where a key is, in strip coordinates (0 at the strip's left).
    int lowestKey() const { return m_lowest; }
    int highestKey() const { return m_highest; }
    float keyCentreX(int note) const;
    bool computerKeyboard() const { return m_computerKeyboard; }

    // What a key shows.
    enum : unsigned char {
        KEY_PLAIN,
        KEY_WANTED_RIGHT,
        KEY_WANTED_LEFT,
        KEY_HELD_RIGHT,
        KEY_HELD_WRONG,
    };
    unsigned char keyState(int note) const
    {
        return note >= 0 && note < 128 ? m_state[note] : static_cast<unsigned char>(KEY_PLAIN);
    }
    // The finger shown on a wanted key, 0 for none.
    int keyFinger(int note) const { return note >= 0 && note < 128 ? m_finger[note] : 0; }

    static CColour wantedColour(int hand);
    static bool isBlack(int note);

private:
    // Draws the keys into the frame and keeps the pixels in the texture.
    void paintAndKeep(int pixelX, int pixelY, int pixelWidth, int pixelHeight);
    void place();
    void drawKeys(float keyHeight);
    // Inside glBegin(GL_LINES); baseY is the letters' baseline.
    void drawLetter(int character, float centreX, float baseY, float scale);
    float whiteKeyWidth() const;
    int whiteIndex(int note) const;

    bool m_shown = false;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    int m_lowest = LOWEST_KEY;
    int m_highest = HIGHEST_KEY;
    bool m_computerKeyboard = false;
    unsigned char m_state[128] = {};
    unsigned char m_finger[128] = {};
    bool m_dirty = true;
    int m_placedFrames = 0; // frames in a row that put the picture now kept in place
    unsigned int m_textureId = 0;
    int m_textureWidth = 0; // in pixels
    int m_textureHeight = 0;
};
