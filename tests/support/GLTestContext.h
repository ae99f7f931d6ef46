// SPDX-License-Identifier: GPL-3.0-or-later
// An OpenGL context of its own for drawing tests and benchmarks: an offscreen surface,
// a compatibility context (display lists, glBegin, line stipple) and a framebuffer the
// size of the score's viewport, set up as the view sets itself up on a resize. Needs a
// display (Xvfb in CI); without one isValid() is false and why() says so.
#pragma once

#include "ScoreLayout.h"

#include <QImage>
#include <QString>
#include <QtGui/qopengl.h>

#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

struct CPixel
{
    int r = 0;
    int g = 0;
    int b = 0;
};

class CGLTestContext
{
public:
    // The viewport of a view widget this size (the score caps it at 1024 x 452).
    CGLTestContext(int widgetWidth = 1024, int widgetHeight = 457);
    ~CGLTestContext();
    CGLTestContext(const CGLTestContext &) = delete;
    CGLTestContext &operator=(const CGLTestContext &) = delete;

    bool isValid() const { return m_valid; }
    QString why() const { return m_why; }

    void makeCurrent();
    void doneCurrent();

    // The projection and the score layout as the view's resize makes them, then a
    // black frame.
    void applyViewLayout();
    void clear();
    void finish();

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Reads the whole frame back; pixel() then answers in score coordinates (y up).
    void readBack();
    CPixel pixel(int x, int y) const;
    QImage image() const;

private:
    bool m_valid = false;
    QString m_why;
    int m_widgetHeight;
    int m_width = 0;
    int m_height = 0;
    QOffscreenSurface *m_surface = nullptr;
    QOpenGLContext *m_context = nullptr;
    QOpenGLFramebufferObject *m_fbo = nullptr;
    std::vector<unsigned char> m_pixels;
};

// Close to a palette colour, allowing for the conversion to 8-bit channels.
bool pixelIs(const CPixel &pixel, float r, float g, float b);
inline bool pixelIs(const CPixel &pixel, const CColour &colour)
{
    return pixelIs(pixel, colour.r, colour.g, colour.b);
}
