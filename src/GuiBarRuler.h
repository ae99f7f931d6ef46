// SPDX-License-Identifier: GPL-3.0-or-later
// The bar ruler above the score: the song's bars numbered as the view counts them, the
// bar playing now, the start bar and the repeated bars. A click chooses the start bar,
// a drag over bars the start bar and the bars repeated from it. While bars are repeated, a
// click inside them changes nothing and a click outside starts there without repeating;
// the right-click menu and Escape end the repetition. With the focus, Left and Right move
// the start bar and Shift with them lengthens or shortens the repetition.
// The start bar goes through the top bar, so its spin box shows it. UI thread only.
#pragma once

#include <QWidget>

class CSong;
class GuiTopBar;

class GuiBarRuler : public QWidget
{
    Q_OBJECT

public:
    explicit GuiBarRuler(QWidget *parent = nullptr);

    void attach(CSong *song, GuiTopBar *topBar);
    // Takes the song's length, loop and bar again; repaints only when one changed.
    void refresh();

    // The bar under x, -1 where there is none; the left edge of a bar.
    int barAt(int x) const;
    int barX(int bar) const;
    int barCount() const { return m_barCount; }
    // The bar under the mouse, or the one the arrow keys moved to; -1 for none.
    int cursorBar() const { return m_cursorBar; }

    // Ends the repetition; false when no bars were repeated.
    bool clearLoop();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void chooseStart(int bar);
    void chooseLoop(int first, int last);
    void setRepeatBars(int bars);
    bool inLoop(int bar) const;

    CSong *m_song = nullptr;
    GuiTopBar *m_topBar = nullptr;
    int m_barCount = 0;
    double m_startBar = 0;
    double m_repeatBars = 0;
    int m_playingBar = 0;
    int m_cursorBar = -1;
    int m_dragFrom = -1; // the bar a drag began on, -1 when none runs
    int m_dragTo = -1;
};
