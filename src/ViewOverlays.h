// SPDX-License-Identifier: GPL-3.0-or-later
// What the view draws around and over the score: the title band's texts, the accuracy
// label and bar with its number, the bar number, the time-signature digits and the run
// summary. The view decides when each is drawn; these only draw. UI thread, with the
// view's context current.
#pragma once

#include "ViewGeometry.h"
#include "ViewTexts.h"

#include <QFont>
#include <QImage>
#include <QString>

class CAccuracyRating;
class CRunSummary;

class CViewOverlays
{
public:
    // The fonts; unless quick, their glyphs are laid out once so the first frame is not slow.
    void init(bool quick);

    // Every frame: the texts of the frame before are forgotten.
    void beginFrame() { m_texts.clear(); }
    // "Accuracy:" (not while only listening) and the song's title in a tall enough band.
    void drawTitleTexts(const CViewGeometry &geometry, bool listening, const QString &songTitle);
    // The bar and, unless quick, its number in percent.
    void drawAccuracyBar(const CViewGeometry &geometry, CAccuracyRating &rating, bool quick);
    // The bar being played, by the number its score gives it.
    void drawBarNumber(const CViewGeometry &geometry, const QString &bar);
    // A short line beside the bar number, where it is seen while playing.
    void drawAnnouncement(const CViewGeometry &geometry, const QString &text);
    // The digits on both staves, dimmed on the stave of the hand not shown.
    void drawTimeSignature(int numerator, int denominator);
    // The queued texts, over everything drawn before.
    void drawTexts(qreal devicePixelRatio) { m_texts.draw(devicePixelRatio); }

    // The summary over the whole view of width x height; painted once, then copied.
    void drawRunSummary(const CRunSummary &summary, const CViewGeometry &geometry, int width, int height,
                        qreal devicePixelRatio);
    // The summary or the view's size changed: painted again at its next drawing.
    void dropSummaryImage() { m_summaryImage = QImage(); }

private:
    // Room after the accuracy bar for its number ("100 %").
    static constexpr float ACCURACY_NUMBER_WIDTH = 100;
    void drawAccuracyNumber(float right, float y, bool judged, float accuracy);

    QFont m_timeSigFont;
    QFont m_messageFont;
    CViewTexts m_texts;
    QImage m_summaryImage; // premultiplied RGBA of the whole view, the bottom row first
};
