// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunSummary.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace {

// Builds the table shown after a run and draws it as a centred box. show() turns the records into
// finished text once, through addRun() and the label helpers, and paint() only lays out those
// stored rows and notes. The two agree on the shape of a row: a single cell is a heading, while a
// longer row holds a hand's label followed by cells in the order of header(). Until show() has set
// m_shown, paint() draws nothing.
QString handLabel(int hand)
{
    return hand == HAND_LEFT ? CRunSummary::tr("Left hand") : CRunSummary::tr("Right hand");
}

QString modeLabel(int mode)
{
    return mode == MODE_PLAY_ALONG ? CRunSummary::tr("Play Along") : CRunSummary::tr("Follow you");
}

QString handsLabel(int hand)
{
    if (hand == HAND_RIGHT)
        return CRunSummary::tr("right hand");
    if (hand == HAND_LEFT)
        return CRunSummary::tr("left hand");
    return CRunSummary::tr("both hands");
}

} // namespace

QString CRunSummary::timeText(int ms)
{
    // Rounds to the nearest second: 59499 ms reads 0:59 and 59500 ms reads 1:00. Minutes are not
    // carried into hours.
    const int seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The order must match the cells addRun() appends; the empty first cell stands over the hand
// labels.
QStringList CRunSummary::header()
{
    return {QString(),      tr("Right", "notes played right"),
            tr("Wrong"),    tr("Late"),
            tr("Missed"),   tr("Notes right"),
            tr("Accuracy"), tr("Time")};
}

QString CRunSummary::notesRightText(int notesRight)
{
    // A negative share means there was nothing to judge, as in CRunStats::notesRight().
    return notesRight < 0 ? QStringLiteral("-") : QStringLiteral("%1 %").arg(notesRight);
}

void CRunSummary::show(const QString &songTitle, const CRunRecord &run, const CRunRecord *previous,
                       const CRunRecord *best, bool thisRunIsBest)
{
    m_shown = true;
    // A first run has nothing to beat, so it keeps the plain heading even when it is the best.
    m_newBest = thisRunIsBest && previous;
    m_title = songTitle;
    m_subtitle = tr("%1, %2, speed %3 %").arg(modeLabel(run.mode), handsLabel(run.hand)).arg(run.speed);
    m_rows.clear();
    addRun(m_newBest ? tr("This run: a new best!") : tr("This run"), run);
    const QString dateFormat = QStringLiteral("d MMM yyyy hh:mm");
    if (previous)
        addRun(tr("Previous (%1)").arg(QLocale().toString(previous->when, dateFormat)), *previous);
    else
        m_rows.append({tr("Previous: none yet")});
    // When this run is the best, best is not read; otherwise a null best simply leaves the section
    // out.
    if (thisRunIsBest)
        m_rows.append({tr("Best: this run")});
    else if (best)
        addRun(tr("Best (%1)").arg(QLocale().toString(best->when, dateFormat)), *best);

    // Notes beyond the keyboard are in none of the figures: said, so they are not lost.
    m_notes.clear();
    const int low = run.counts.lowPlayedForYou();
    // One and many are separate sentences for the translators; zero adds no note.
    if (low == 1)
        m_notes << tr("1 low note was played for you: it is below your keyboard's range.");
    else if (low > 1)
        m_notes << tr("%1 low notes were played for you: they are below your keyboard's range.").arg(low);
    const int high = run.counts.highPlayedForYou();
    if (high == 1)
        m_notes << tr("1 high note was played for you: it is above your keyboard's range.");
    else if (high > 1)
        m_notes << tr("%1 high notes were played for you: they are above your keyboard's range.").arg(high);
}

void CRunSummary::addRun(const QString &label, const CRunRecord &run)
{
    // The single cell is what makes paint() draw this row as a heading.
    m_rows.append({label});
    bool first = true;
    const int hands[] = {HAND_RIGHT, HAND_LEFT};
    for (int hand : hands) {
        if (!run.handPlayed(hand))
            continue;
        const CHandCounts &counts = run.counts.hand(hand);
        QStringList row{handLabel(hand), QString::number(counts.right), QString::number(counts.wrong),
                        QString::number(counts.late), QString::number(counts.missed)};
        // These figures belong to the whole run, so they stand only beside the first hand played;
        // a second hand's row ends after five cells.
        if (first)
            row << notesRightText(run.notesRight) << QStringLiteral("%1 %").arg(run.accuracy)
                << timeText(run.ms);
        first = false;
        m_rows.append(row);
    }
}

void CRunSummary::paint(QPainter &painter, const QRectF &area) const
{
    if (!m_shown)
        return;
    QFont font(QStringLiteral("Arial"), 11);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF metrics(font);
    const qreal line = metrics.height() * 1.25;
    // Run headings have a row of their own; the label column holds the hands only.
    const qreal labelWidth =
        qMax(metrics.horizontalAdvance(tr("Right hand")), metrics.horizontalAdvance(tr("Left hand"))) + 28;
    const QStringList head = header();
    qreal column = 0;
    for (const QString &text : head)
        column = qMax(column, metrics.horizontalAdvance(text) + 14);
    const int columns = head.size() - 1;
    // Takes off the 10 pixel margin and the 20 pixel padding on both sides.
    const qreal room = area.width() - 20 - 40 - labelWidth;
    // Narrow areas squeeze the columns: with room for 490, seven columns of 80 shrink to 70 each.
    // The floor of 1 keeps the width positive.
    if (columns * column > room)
        column = qMax<qreal>(room / columns, 1);
    const qreal width = labelWidth + columns * column + 40;
    // The 5 extra lines cover title, subtitle and closing hint, whose steps below add up to 1 + 1
    // + 1.4 + 1.4 = 4.8 lines.
    const qreal height = line * (m_rows.size() + m_notes.size() + 5) + 20;
    QRectF box(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
    box = box.intersected(area.adjusted(10, 10, -10, -10));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(200, 200, 200));
    painter.setBrush(QColor(20, 20, 40, 230));
    painter.drawRect(box);

    // Text is placed by its baseline, hence one line down from the padding.
    qreal y = box.top() + 10 + line;
    const qreal left = box.left() + 20;
    painter.setPen(Qt::white);
    painter.setFont(bold);
    painter.drawText(QPointF(left, y), m_title);
    y += line;
    painter.setFont(font);
    painter.drawText(QPointF(left, y), m_subtitle);
    y += line * 1.4;

    painter.setPen(QColor(170, 170, 170));
    for (int c = 1; c < head.size(); c++)
        painter.drawText(QPointF(left + labelWidth + (c - 1) * column, y), head[c]);
    for (const QStringList &row : m_rows) {
        y += line;
        const bool heading = row.size() == 1;
        painter.setFont(heading ? bold : font);
        painter.setPen(heading ? QColor(255, 204, 0) : Qt::white);
        painter.drawText(QPointF(left + (heading ? 0 : 12), y), row[0]);
        for (int c = 1; c < row.size(); c++)
            painter.drawText(QPointF(left + labelWidth + (c - 1) * column, y), row[c]);
    }
    // The last row may have been a bold heading, so the plain font is set again.
    painter.setFont(font);
    for (const QString &note : m_notes) {
        y += line;
        painter.setPen(QColor(170, 200, 255));
        painter.drawText(QPointF(left, y), note);
    }
    y += line * 1.4;
    painter.setPen(QColor(170, 170, 170));
    painter.drawText(QPointF(left, y), tr("Press any key or click to close"));
    painter.restore();
}
