// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of one frame of the view: queued while the frame is drawn, then drawn over it
// as images with premultiplied alpha. Each text's image is rendered on the processor once
// and kept while the text, its font, its colour and the pixel ratio stay the same; the
// texts change a few times a minute at most. UI thread, with the view's context current.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

// State for images with premultiplied alpha drawn straight into the framebuffer; ended by
// glPopAttrib.
void beginImageDrawing();

class CViewTexts
{
public:
    // Forgets the texts queued for the frame before.
    void clear() { m_textCount = 0; }
    // Positions are in score units (y up); the font must outlive the frame. Texts past
    // MAX_TEXTS in a frame are not drawn.
    void queue(float x, float y, const QString &text, const QFont &font, const QColor &colour);
    // Draws the queued texts; the projection must be the score's.
    void draw(qreal devicePixelRatio);

    static const int MAX_TEXTS = 12;
    static const int CACHE_SIZE = 12;

private:
    struct TextImage
    {
        QString text;
        const QFont *font = nullptr;
        QRgb colour = 0;
        qreal dpr = 0;
        QImage image; // premultiplied RGBA, the bottom row first
        int descent = 0;
        int lastUse = 0;
    };
    const TextImage &textImage(const QString &text, const QFont &font, QRgb colour, qreal dpr);

    struct QueuedText
    {
        float x;
        float y;
        QString text;
        const QFont *font;
        QRgb colour;
    };

    TextImage m_cache[CACHE_SIZE];
    int m_use = 0;
    QueuedText m_texts[MAX_TEXTS];
    int m_textCount = 0;
};
