// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiBarRuler.h"

#include "GuiTopBar.h"
#include "Song.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Draws a strip of numbered bars and turns mouse and key input into a start bar and a number of
// repeated bars. Painting works from copies of the song's values that refresh() takes, so a change
// made elsewhere shows only after another refresh(). Input goes the other way: the handlers find a
// bar with barAt() and pass it to chooseStart() or chooseLoop(), which change the song and then
// refresh the copies. Bars count from 0 inside and are shown from 1.
const int RULER_HEIGHT = 22;
const int MARGIN = 4; // left and right of the bars

const QColor BACKGROUND(24, 24, 24);
const QColor BAR_LINE(90, 90, 90);
const QColor NUMBER(200, 200, 200);
const QColor LOOP(255, 140, 0, 110); // the score's loop colour, see through
const QColor LOOP_EDGE(255, 140, 0);
const QColor PLAYING(25, 230, 25); // the score's note colour
const QColor CURSOR(255, 255, 255, 60);

} // namespace

GuiBarRuler::GuiBarRuler(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barRuler"));
    // Without tracking, move events come only while a button is held, and the bar under a hovering
    // mouse would not be marked.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tr("Bars of the song: click to start from a bar, drag over bars to repeat them.\n"
                  "Right-click or Escape to stop repeating. Left and Right move the start bar;\n"
                  "with Shift they change the repeated bars."));
}

void GuiBarRuler::attach(CSong *song, GuiTopBar *topBar)
{
    m_song = song;
    m_topBar = topBar;
    refresh();
}

QSize GuiBarRuler::sizeHint() const
{
    return QSize(400, RULER_HEIGHT);
}

QSize GuiBarRuler::minimumSizeHint() const
{
    return QSize(50, RULER_HEIGHT);
}

void GuiBarRuler::refresh()
{
    if (!m_song)
        return;
    const int count = m_song->barCount();
    const double start = m_song->startBar();
    const double repeat = m_song->repeatBars();
    const int playing = m_song->barNumber();
    // The doubles are compared exactly because the members are plain copies of earlier readings,
    // not results of arithmetic.
    if (count == m_barCount && start == m_startBar && repeat == m_repeatBars && playing == m_playingBar)
        return;
    m_barCount = count;
    m_startBar = start;
    m_repeatBars = repeat;
    m_playingBar = playing;
    // A shorter song may no longer have the marked bar.
    if (m_cursorBar >= m_barCount)
        m_cursorBar = -1;
    update();
}

int GuiBarRuler::barAt(int x) const
{
    if (m_barCount <= 0)
        return -1;
    const int inner = width() - 2 * MARGIN;
    if (inner <= 0 || x < MARGIN || x >= MARGIN + inner)
        return -1;
    // Scales the offset inside the margins to a bar, rounding down: with a width of 408 and 10
    // bars, inner is 400, so x 43 gives 39 * 10 / 400 = 0 and x 44 gives bar 1. The product is
    // taken in long long so that it cannot overflow an int.
    const int bar = static_cast<int>(static_cast<long long>(x - MARGIN) * m_barCount / inner);
    return bar < m_barCount ? bar : m_barCount - 1;
}

int GuiBarRuler::barX(int bar) const
{
    const int inner = width() - 2 * MARGIN;
    if (m_barCount <= 0 || inner <= 0)
        return MARGIN;
    // A bar equal to m_barCount is allowed and gives the right edge of the last bar, which the
    // painting code uses to close bars and bands.
    return MARGIN + static_cast<int>(static_cast<long long>(bar) * inner / m_barCount);
}

void GuiBarRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    if (m_barCount <= 0)
        return;
    const int h = height();

    // The repeated bars, or the bar being dragged over.
    int loopFirst = -1;
    int loopLast = -1;
    // A running drag hides the stored repetition, so the user sees what a release would choose.
    if (m_dragFrom >= 0) {
        loopFirst = qMin(m_dragFrom, m_dragTo);
        loopLast = qMax(m_dragFrom, m_dragTo);
    } else if (m_repeatBars > 0) {
        loopFirst = static_cast<int>(std::lround(m_startBar));
        // The end is rounded as a sum, then made inclusive: start 4 with 2 bars repeated gives
        // bars 4 to 5. A start of 2 with 0.25 bars gives a last bar of 1, before the first, and
        // the test below then draws no band.
        loopLast = static_cast<int>(std::lround(m_startBar + m_repeatBars)) - 1;
    }
    if (loopFirst >= 0 && loopLast >= loopFirst) {
        const int left = barX(loopFirst);
        const int right = barX(qMin(loopLast + 1, m_barCount));
        painter.fillRect(QRect(left, 0, right - left, h), LOOP);
        painter.fillRect(QRect(left, 0, 2, h), LOOP_EDGE);
        painter.fillRect(QRect(right - 2, 0, 2, h), LOOP_EDGE);
    }

    if (m_cursorBar >= 0)
        painter.fillRect(QRect(barX(m_cursorBar), 0, barX(m_cursorBar + 1) - barX(m_cursorBar), h), CURSOR);

    // Bar lines, and as many numbers as fit side by side.
    const QFontMetrics metrics(font());
    // The highest number is taken as the widest label, so one width does for the spacing of all of
    // them.
    const int labelWidth = metrics.horizontalAdvance(QString::number(m_barCount)) + 6;
    const double barWidth = static_cast<double>(width() - 2 * MARGIN) / m_barCount;
    int every = 1;
    // With labels 24 pixels wide and bars of 4 pixels, steps 1, 2 and 5 take 4, 8 and 20 pixels
    // and are too narrow; 10 takes 40 and is used. The test against m_barCount ends the loop when
    // the widget has no room at all.
    while (every * barWidth < labelWidth && every < m_barCount)
        every = every < 5 ? every + (every == 1 ? 1 : 3) : every * 2; // 1, 2, 5, 10, 20 ...
    painter.setPen(BAR_LINE);
    for (int bar = 0; bar <= m_barCount; bar++) {
        const int x = barX(bar);
        const bool numbered = bar < m_barCount && bar % every == 0;
        // Numbered bars get a full-height line, others the lower half. The line after the last bar
        // has no number and is a short one.
        painter.drawLine(x, numbered ? 0 : h / 2, x, h - 1);
    }
    painter.setPen(NUMBER);
    for (int bar = 0; bar < m_barCount; bar += every)
        painter.drawText(QRect(barX(bar) + 3, 0, labelWidth, h - 4), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(bar + 1));

    // The start bar, and the bar playing now along the bottom edge.
    const int startX = barX(0) + static_cast<int>(std::lround(m_startBar * barWidth));
    painter.setPen(QPen(LOOP_EDGE, 2));
    painter.drawLine(startX, 0, startX, h);
    if (m_playingBar >= 0 && m_playingBar < m_barCount)
        painter.fillRect(
            QRect(barX(m_playingBar), h - 4, qMax(2, barX(m_playingBar + 1) - barX(m_playingBar)), 4),
            PLAYING);

    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight().color(), 1));
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
        // height, so it is shrunk to stay visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void GuiBarRuler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int bar = barAt(static_cast<int>(event->position().x()));
    if (bar < 0)
        return;
    // A press changes nothing in the song yet. A click is a drag that ends on the bar it began on,
    // and the release tells the two apart.
    m_dragFrom = m_dragTo = bar;
    update();
}

void GuiBarRuler::mouseMoveEvent(QMouseEvent *event)
{
    const int x = static_cast<int>(event->position().x());
    int bar = barAt(x);
    if (m_dragFrom >= 0 && bar < 0 && m_barCount > 0)
        bar = x < MARGIN ? 0 : m_barCount - 1; // a drag past either end stops there
    if (bar != m_cursorBar) {
        m_cursorBar = bar;
        update();
    }
    if (m_dragFrom >= 0 && bar >= 0 && bar != m_dragTo) {
        m_dragTo = bar;
        update();
    }
}

void GuiBarRuler::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_dragFrom < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int from = qMin(m_dragFrom, m_dragTo);
    const int to = qMax(m_dragFrom, m_dragTo);
    // The drag ends before the song is changed, so that a repaint shows the song's own loop again.
    m_dragFrom = m_dragTo = -1;
    if (from != to) {
        chooseLoop(from, to);
    } else if (!inLoop(from)) {
        // Outside the repeated bars: start there, plainly, rather than move the repetition.
        if (m_song && m_song->repeatBars() > 0)
            setRepeatBars(0);
        chooseStart(from);
    }
    update();
}

bool GuiBarRuler::inLoop(int bar) const
{
    if (!m_song || m_song->repeatBars() <= 0)
        return false;
    // Rounds as paintEvent() does, so that the bars that count as inside are the ones drawn as
    // repeated.
    const int first = static_cast<int>(std::lround(m_song->startBar()));
    const int last = static_cast<int>(std::lround(m_song->startBar() + m_song->repeatBars())) - 1;
    return bar >= first && bar <= last;
}

bool GuiBarRuler::clearLoop()
{
    if (!m_song || m_song->repeatBars() <= 0)
        return false;
    setRepeatBars(0);
    update();
    return true;
}

void GuiBarRuler::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_song)
        return;
    const int bar = barAt(event->pos().x());
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("barRulerMenu"));
    QAction *start = menu.addAction(tr("Start From This Bar"));
    start->setEnabled(bar >= 0);
    // The entry is disabled when bar is -1, so chooseStart() gets a real bar. The repetition is
    // ended first, or it would go on from the new start.
    connect(start, &QAction::triggered, this, [this, bar] {
        setRepeatBars(0);
        chooseStart(bar);
    });
    QAction *clear = menu.addAction(tr("Stop Repeating Bars"));
    clear->setShortcut(QKeySequence(Qt::Key_Escape));
    clear->setEnabled(m_song->repeatBars() > 0);
    connect(clear, &QAction::triggered, this, &GuiBarRuler::clearLoop);
    menu.exec(event->globalPos());
    update();
}

void GuiBarRuler::leaveEvent(QEvent *event)
{
    // During a drag the mark stays, because Qt keeps sending moves to the widget that got the
    // press.
    if (m_dragFrom < 0 && m_cursorBar >= 0) {
        m_cursorBar = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

void GuiBarRuler::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Escape is taken only if it ended a repetition; otherwise it goes on to the base class and so
    // to the parent.
    if (key == Qt::Key_Escape && clearLoop()) {
        event->accept();
        return;
    }
    if ((key != Qt::Key_Left && key != Qt::Key_Right) || !m_song || m_barCount <= 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int step = key == Qt::Key_Left ? -1 : 1;
    if (event->modifiers() & Qt::ShiftModifier) {
        const int bars = static_cast<int>(std::lround(m_song->repeatBars())) + step;
        // The length stays between 0, which ends the repetition, and the bars left from the start:
        // with 16 bars and start 12, a length of 4 cannot grow to 5.
        setRepeatBars(qMax(0, qMin(bars, m_barCount - static_cast<int>(std::lround(m_song->startBar())))));
    } else {
        // A marked bar goes before the song's start bar: with the mouse over bar 7, Right chooses
        // 8. The mark then moves along, so the next key press continues from there.
        const int from = m_cursorBar >= 0 ? m_cursorBar : static_cast<int>(std::lround(m_song->startBar()));
        const int bar = qMax(0, qMin(from + step, m_barCount - 1));
        m_cursorBar = bar;
        chooseStart(bar);
    }
    event->accept();
    update();
}

void GuiBarRuler::chooseStart(int bar)
{
    if (!m_song || !m_topBar)
        return;
    m_topBar->setStartBar(bar);
    refresh();
}

void GuiBarRuler::chooseLoop(int first, int last)
{
    if (!m_song || !m_topBar)
        return;
    // The start is set before the length, which counts from it: bars 4 to 7 give start 4 and
    // length 4. setRepeatBars() does the refresh for both.
    m_topBar->setStartBar(first);
    setRepeatBars(last - first + 1);
}

// Uses the song without a null test, so each caller has to make one first.
void GuiBarRuler::setRepeatBars(int bars)
{
    m_song->setRepeatBars(bars);
    refresh();
}
