// SPDX-License-Identifier: GPL-3.0-or-later
// The summary over the view at the end of a run: for each hand played, the notes right,
// wrong, late and missed, the share of right notes, the accuracy rating and the time
// taken, and the same figures of the previous and of the best run of this song, hand,
// mode and speed. Its texts are made once when it is shown; the view paints them over
// the score until a click, or a key once it has been up for a moment, closes it.
// UI thread only.
#pragma once

#include "SongHistory.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

class QPainter;
class QRectF;

class CRunSummary
{
    Q_DECLARE_TR_FUNCTIONS(CRunSummary)

public:
    // The best run of the kind may be this one; then it is marked as a new best when
    // there was an earlier run to beat.
    void show(const QString &songTitle, const CRunRecord &run, const CRunRecord *previous,
              const CRunRecord *best, bool thisRunIsBest = false);
    void hide() { m_shown = false; }
    bool isShown() const { return m_shown; }
    bool isNewBest() const { return m_newBest; }

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    // The table's rows, each of the same columns as header().
    const QVector<QStringList> &rows() const { return m_rows; }
    // Lines under the table: the notes of this run played for the pianist.
    const QStringList &notes() const { return m_notes; }
    static QStringList header();

    // Over the given area of the widget, in its own pixels.
    void paint(QPainter &painter, const QRectF &area) const;

    static QString timeText(int ms);
    // The share of right notes, or "-" where it is not known (runs kept before it was).
    static QString notesRightText(int notesRight);

private:
    void addRun(const QString &label, const CRunRecord &run);

    bool m_shown = false;
    bool m_newBest = false;
    QString m_title;
    QString m_subtitle;
    QVector<QStringList> m_rows;
    QStringList m_notes;
};
