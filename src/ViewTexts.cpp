// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewTexts.h"

#include <QFontMetrics>
#include <QPainter>

#include <GL/gl.h>

namespace {
// Room left of a text's image for glyphs that reach left of their origin.
const int TEXT_PAD = 2;
} // namespace

// The caller must end with one glPopAttrib. That brings back blending, the enable flags, the
// current colour and the raster position, but not the matrix replaced by glLoadIdentity.
void beginImageDrawing()
{
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The colours already carry their alpha, so the source factor is one. Multiplying by alpha
    // again would darken the soft edges of the glyphs.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glLoadIdentity();
}

void CViewTexts::queue(float x, float y, const QString &text, const QFont &font, const QColor &colour)
{
    if (m_textCount >= MAX_TEXTS)
        return;
    QueuedText &entry = m_texts[m_textCount++];
    entry.x = x;
    entry.y = y;
    entry.text = text;
    entry.font = &font;
    entry.colour = colour.rgba();
}

// Looks the text up in the cache and otherwise renders it into the entry unused for longest. The
// reference is good only until a later call reuses that entry, so draw() finishes with each image
// before asking for the next.
const CViewTexts::TextImage &CViewTexts::textImage(const QString &text, const QFont &font, QRgb colour,
                                                   qreal dpr)
{
    ++m_use;
    TextImage *oldest = &m_cache[0];
    for (TextImage &entry : m_cache) {
        // A font is recognised by its address alone, so changing a font object in place does not
        // renew images already made with it.
        if (entry.font == &font && entry.colour == colour && entry.dpr == dpr && entry.text == text) {
            entry.lastUse = m_use;
            return entry;
        }
        // Entries never filled have lastUse 0 and are therefore taken first.
        if (entry.lastUse < oldest->lastUse)
            oldest = &entry;
    }
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 2 * TEXT_PAD, metrics.height());
    QImage image(size * dpr, QImage::Format_RGBA8888_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(colour));
    painter.drawText(QPointF(TEXT_PAD, metrics.ascent()), text);
    painter.end();
    oldest->text = text;
    oldest->font = &font;
    oldest->colour = colour;
    oldest->dpr = dpr;
    oldest->image = image.mirrored();
    // Kept in image pixels, so that draw() can subtract it directly: a descent of 4 at a ratio of
    // 1.5 gives 6.
    oldest->descent = qRound(metrics.descent() * dpr);
    oldest->lastUse = m_use;
    return *oldest;
}

void CViewTexts::draw(qreal dpr)
{
    if (m_textCount == 0)
        return;
    beginImageDrawing();
    for (int i = 0; i < m_textCount; ++i) {
        const QueuedText &entry = m_texts[i];
        const TextImage &text = textImage(entry.text, *entry.font, entry.colour, dpr);
        // A raster position inside the viewport, then moved in window pixels: one that
        // starts outside would drop the whole image.
        glRasterPos2f(0.5f, 0.5f);
        const float x = static_cast<float>((entry.x - 0.5f - TEXT_PAD) * dpr);
        // The image's lower edge goes below the baseline by the descent, which puts the baseline
        // itself at entry.y.
        const float y = static_cast<float>((entry.y - 0.5f) * dpr) - text.descent;
        glBitmap(0, 0, 0, 0, x, y, nullptr);
        glDrawPixels(text.image.width(), text.image.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                     text.image.constBits());
    }
    glPopAttrib();
}
