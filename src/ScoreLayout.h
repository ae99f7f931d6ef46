// SPDX-License-Identifier: GPL-3.0-or-later
// Where the score goes: the fixed x positions of its left part, the stave geometry that
// the view sets on every resize, the colour palette, the hand whose stave is shown
// bright and the counter that tells the score to rebuild its static display lists.
// One process-wide set of values, owned here; every score object reads the same ones.
// User-interface thread only.
#pragma once

// A colour of the score; compared component by component for exact equality.
struct CColour
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    CColour() = default;
    constexpr CColour(float red, float green, float blue) : r(red), g(green), b(blue) {}

    bool operator==(const CColour &other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const CColour &other) const { return !(*this == other); }
};

class CScoreLayout
{
public:
    // Units are viewport pixels, y upwards.
    static constexpr float staveStartX() { return 20.0f; }
    static constexpr float clefX() { return staveStartX() + 20.0f; }
    // Clef, then key signature, then time signature, as a score is read.
    static constexpr float keySignatureX() { return clefX() + 25.0f; }
    // The time signature follows the key's signs (at most seven, 11 apart).
    static constexpr float timeSignatureX(int key)
    {
        return keySignatureX() + (key == 0 ? 0.0f
                                           : 11.0f * (key < -7 || key > 7 ? 7
                                                      : key < 0           ? -key
                                                                          : key) +
                                                 2.0f);
    }
    static constexpr float scrollStartX() { return clefX() + 114.0f; }

    static float staveEndX() { return s_staveEndX; }
    static void setStaveEndX(float x) { s_staveEndX = x; }
    static float playZoneX() { return scrollStartX() + (s_staveEndX - scrollStartX()) * 0.4f; }
    // The centre line between the two staves.
    static float staveCentreY() { return s_staveCentreY; }
    static void setStaveCentreY(float y) { s_staveCentreY = y; }
    // Distance from the centre line to the middle line of either stave.
    static float staveHalfGap() { return s_staveHalfGap; }
    static void setStaveHalfGap(float gap) { s_staveHalfGap = gap; }

    static void setViewport(int x, int y, int width, int height);
    static int viewportX() { return s_viewportX; }
    static int viewportY() { return s_viewportY; }
    static int viewportWidth() { return s_viewportWidth; }
    static int viewportHeight() { return s_viewportHeight; }

    // Whether the fingers a score writes are drawn. Also asks for the score to be rebuilt.
    static bool fingeringShown() { return s_fingeringShown; }
    static void setFingeringShown(bool shown);

    static int displayHand() { return s_displayHand; }
    // Also asks for the static score to be rebuilt.
    static void setDisplayHand(int hand);

    // Frames on which the static display lists are still to be rebuilt: 2 after any
    // change, since the view is double-buffered.
    static int forceCompileRedraw() { return s_forceCompileRedraw; }
    static void setForceCompileRedraw(int frames) { s_forceCompileRedraw = frames; }

    static constexpr int halfLineSpacing() { return 7; }
    static constexpr int staveHeight() { return 8 * halfLineSpacing(); }
    static constexpr float staveLineWidth() { return 1.0f; }
    // A line width in framebuffer pixels: lines keep their weight at any device pixel ratio.
    static float lineWidth(float width) { return width * s_lineScale; }
    static void setLineScale(float scale) { s_lineScale = scale; }
    // Timing windows around the play zone, in ticks at 96 per quarter note.
    static constexpr int playZoneEarly() { return 25; }
    static constexpr int playZoneLate() { return 25; }
    // Width of one such tick on the screen.
    static constexpr float unitsPerTick96() { return 0.75f; }

    static CColour noteColour() { return CColour(0.1f, 0.9f, 0.1f); }
    static CColour noteColourDim() { return CColour(0.25f, 0.45f, 0.25f); }
    static CColour staveColour() { return CColour(0.1f, 0.7f, 0.1f); }
    static CColour staveColourDim() { return CColour(0.15f, 0.4f, 0.15f); }
    static CColour backgroundColour() { return CColour(0.0f, 0.0f, 0.0f); }
    static CColour noteNameColour() { return CColour(1.0f, 1.0f, 1.0f); }
    static CColour correctNoteColour() { return CColour(0.5f, 0.6f, 1.0f); }
    static CColour wrongNoteColour() { return CColour(1.0f, 0.0f, 0.0f); }
    static CColour lateCorrectNoteColour() { return CColour(0.8f, 0.3f, 0.8f); }
    static CColour pendingNoteColour() { return CColour(1.0f, 0.8f, 0.0f); }
    static CColour barMarkerColour() { return CColour(0.5f, 0.5f, 0.5f); }
    static CColour beatMarkerColour() { return CColour(0.3f, 0.3f, 0.3f); }

    // The bar lines where the repeated bars begin and end (bar line n begins bar n),
    // drawn in the loop colour; -1 for none.
    static void setLoopBars(int first, int last)
    {
        s_loopStartBar = first;
        s_loopEndBar = last;
    }
    static int loopStartBar() { return s_loopStartBar; }
    static int loopEndBar() { return s_loopEndBar; }
    static bool isLoopBar(int bar) { return bar >= 0 && (bar == s_loopStartBar || bar == s_loopEndBar); }
    static CColour loopMarkColour() { return CColour(1.0f, 0.55f, 0.0f); }

    // Puts every value back to its process-start value (tests use it between cases).
    static void resetToStartValues();

private:
    static float s_staveEndX;
    static float s_staveCentreY;
    static float s_staveHalfGap;
    static int s_viewportX;
    static int s_viewportY;
    static int s_viewportWidth;
    static int s_viewportHeight;
    static float s_lineScale;
    static int s_displayHand;
    static bool s_fingeringShown;
    static int s_forceCompileRedraw;
    static int s_loopStartBar;
    static int s_loopEndBar;
};
