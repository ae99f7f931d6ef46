// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewOverlays.h"

#include "AccuracyRating.h"
#include "EngineTypes.h"
#include "RunSummary.h"
#include "ScoreLayout.h"
#include "StavePlacement.h"

#include <QCoreApplication>
#include <QPainter>

#include <GL/gl.h>

namespace {

// The channels go in as fractions from 0 to 1, as fromRgbF expects them, and the alpha stays at
// its default, fully opaque.
QColor toQColor(const CColour &colour)
{
    return QColor::fromRgbF(colour.r, colour.g, colour.b);
}

} // namespace

// The texts are the view's own, translated in its context.
void CViewOverlays::init(bool quick)
{
    m_timeSigFont = QFont("Arial", 22);
    m_messageFont = QFont("Arial", 12);
    if (quick)
        return;
    // The image is thrown away. The text only has to pass through a painter once in each of the
    // two fonts.
    QImage scratch(32, 32, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    painter.setFont(m_messageFont);
    painter.drawText(10, 10, "~");
    painter.setFont(m_timeSigFont);
    painter.drawText(10, 10, "~");
}

// Heights are counted down from the top of the viewport, since y grows upwards. With unitsHeight()
// 400 and a title band of 60, the accuracy label has its baseline at 382 and the song's title at
// 346, 6 units above the band's lower edge.
void CViewOverlays::drawTitleTexts(const CViewGeometry &geometry, bool listening, const QString &songTitle)
{
    // drawAccuracyBar computes its centre line in the same way. Change both together, or the label
    // no longer stands level with the bar.
    const int y = qRound(geometry.unitsHeight()) - 14;
    if (!listening)
        m_texts.queue(30, y - 4, QCoreApplication::translate("CGLView", "Accuracy:"), m_messageFont,
                      Qt::white);
    if (geometry.titleHeight > 44)
        m_texts.queue(30, qRound(geometry.unitsHeight()) - geometry.titleHeight + 6,
                      QCoreApplication::translate("CGLView", "Song: ") + songTitle, m_messageFont, Qt::white);
}

void CViewOverlays::drawAnnouncement(const CViewGeometry &geometry, const QString &text)
{
    m_texts.queue(150, geometry.viewportHeight - geometry.titleHeight - 34, text, m_messageFont,
                  QColor(255, 220, 90));
}

// The bar starts at 120 and ends at `right`, which is 480 in a view at least 580 units wide, 400
// in one of 500 and never less than 240.
void CViewOverlays::drawAccuracyBar(const CViewGeometry &geometry, CAccuracyRating &rating, bool quick)
{
    const float y = qRound(geometry.unitsHeight()) - 14;
    rating.calculate();
    // The rating starts half-way; before the first chord is judged that says nothing.
    const bool judged = rating.judged();
    const float accuracy = rating.accuracy();
    const CColour colour = rating.colour();
    // A narrow view shortens the bar so that the number after it stays in sight.
    const float right = qBound(240.0f, geometry.unitsWidth() - ACCURACY_NUMBER_WIDTH, 480.0f);
    // With `right` at 480 and an accuracy of 0.75 the fill ends at 120 + 360 * 0.75 = 390. Before
    // anything is judged it has no width.
    const float x = judged ? 120 + (right - 120) * accuracy : 120;

    glColor3f(colour.r, colour.g, colour.b);
    glRectf(120, y - 4, x, y + 4);
    const CColour background = CScoreLayout::backgroundColour();
    glColor3f(background.r, background.g, background.b);
    // The unfilled rest is painted too, so a fill that has become shorter leaves none of its old
    // colour behind when the frame was not cleared.
    glRectf(x, y - 4, right, y + 4);

    // The outline comes last, because the two rectangles share its edges and would paint over it.
    glLineWidth(CScoreLayout::lineWidth(1));
    glColor3f(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2f(120, y + 4);
    glVertex2f(right, y + 4);
    glVertex2f(right, y - 4);
    glVertex2f(120, y - 4);
    glEnd();
    if (!quick)
        drawAccuracyNumber(right, y, judged, accuracy);
}

// The old number is wiped even when nothing is judged, so it also disappears when a new run
// begins. An accuracy of 0.876 is shown as "88 %".
void CViewOverlays::drawAccuracyNumber(float right, float y, bool judged, float accuracy)
{
    // The number of the frame before goes with the bar's, also when nothing is cleared.
    const CColour background = CScoreLayout::backgroundColour();
    glColor3f(background.r, background.g, background.b);
    glRectf(right + 4, y - 9, right + ACCURACY_NUMBER_WIDTH, y + 12);
    if (judged)
        m_texts.queue(qRound(right) + 10, y - 4,
                      QCoreApplication::translate("CGLView", "%1 %").arg(qRound(accuracy * 100)),
                      m_messageFont, Qt::white);
}

// The baseline lies 34 units below the title band: at 306 for a height of 400 and a band of 60.
void CViewOverlays::drawBarNumber(const CViewGeometry &geometry, const QString &bar)
{
    m_texts.queue(30, qRound(geometry.unitsHeight()) - geometry.titleHeight - 34,
                  QCoreApplication::translate("CGLView", "Bar: ") + bar, m_messageFont, Qt::white);
}

void CViewOverlays::drawTimeSignature(int numerator, int denominator)
{
    const QString top = QString::asprintf("%d", numerator);
    const QString bottom = QString::asprintf("%d", denominator);
    const float x = CScoreLayout::timeSignatureX(CStavePlacement::getKeySignature());
    const int displayHand = CScoreLayout::displayHand();

    struct Stave
    {
        int hand;
        // The value of displayHand that dims this stave, which is the opposite hand. Any value
        // other than the two hands leaves both staves in the normal colour.
        int dimWhen;
    };
    const Stave staves[] = {{HAND_RIGHT, HAND_LEFT}, {HAND_LEFT, HAND_RIGHT}};
    for (const Stave &stave : staves) {
        const CColour colour =
            displayHand == stave.dimWhen ? CScoreLayout::noteColourDim() : CScoreLayout::noteColour();
        const float middle = CStavePlacement(stave.hand, 0, 0).getPosY();
        const float lower = CStavePlacement(stave.hand, -3, 0).getPosY();
        // The queue keeps only the font's address until drawTexts, so the font has to be a member
        // and not a local. Both staves together take four of the MAX_TEXTS places.
        m_texts.queue(x, middle + 5, top, m_timeSigFont, toQColor(colour));
        m_texts.queue(x, lower - 2, bottom, m_timeSigFont, toQColor(colour));
    }
}

// The summary, the width and the height are read only while there is no image. Later calls copy
// the image as it is, so a change in any of them, or in dpr, shows only after dropSummaryImage.
void CViewOverlays::drawRunSummary(const CRunSummary &summary, const CViewGeometry &geometry, int width,
                                   int height, qreal dpr)
{
    if (m_summaryImage.isNull()) {
        // Painted once on the processor; the frames only copy it.
        QImage image(QSize(width, height) * dpr, QImage::Format_RGBA8888_Premultiplied);
        // With the ratio set, the painter works in widget units: a view 800 wide at a ratio of 2
        // gets 1600 pixels, while the summary is still laid out in 800.
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        summary.paint(painter, QRectF(0, 0, width, height));
        painter.end();
        // QImage stores the top row first and glDrawPixels starts with the bottom one, so the
        // image is turned over once here.
        m_summaryImage = image.mirrored();
    }
    beginImageDrawing();
    // From a raster position inside the viewport to the window's corner.
    glRasterPos2f(0.5f, 0.5f);
    // The empty bitmap draws nothing and only moves the raster position. With viewportX 0, a scale
    // of 2 and a dpr of 1.5, half a unit is 1.5 window pixels, which are taken back here.
    glBitmap(0, 0, 0, 0, static_cast<float>(-(geometry.viewportX + 0.5f * geometry.scale) * dpr),
             static_cast<float>(-(geometry.viewportY + 0.5f * geometry.scale) * dpr), nullptr);
    glDrawPixels(m_summaryImage.width(), m_summaryImage.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                 m_summaryImage.constBits());
    // Pairs with the glPushAttrib in beginImageDrawing. The matrix that it reset is not restored.
    glPopAttrib();
}
