// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenGL view in the middle of the main window. It owns the song and the score
// area and holds the program's one frame timer: every 12 ms the song is told how much
// real time has passed, then the view repaints at once, so this widget is the main
// loop. Around the score it draws the title band, the accuracy label and bar, the bar
// number and the time-signature digits. UI thread only.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QOpenGLWidget>

class CAccuracyRating;
class CScoreArea;
class CSettings;
class CSong;

// Where the score goes in a widget of a given size: the viewport hangs from the top
// of the widget, capped at 1024 wide and at the score's own height.
struct CViewGeometry
{
    int staveGap = 0;     // between the centre lines of the two staves
    int titleHeight = 0;  // title band above the score
    int wantedHeight = 0; // the whole score with its title band
    int viewportX = 0;    // in GL window coordinates, y from the bottom
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    float staveCentreY = 0;
    float staveEndX = 0;

    static CViewGeometry forSize(int width, int height, bool smallScreen);
};

class CGLView : public QOpenGLWidget
{
    Q_OBJECT

public:
    CGLView(QWidget *parent, CSettings *settings);
    ~CGLView() override;

    CSong *getSongObject() const { return m_song; }
    CScoreArea *getScoreObject() const { return m_score; }

    // Called once by the main window after the song is set up: fonts, hand, timer.
    void init();

    // True: frames driven by the timer redraw only the parts that changed.
    bool m_openGlOptimise = false;

protected:
    void timerEvent(QTimerEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void mousePressEvent(QMouseEvent *) override {}
    void mouseMoveEvent(QMouseEvent *) override {}
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

    // One frame: the song's tick with the time since the last one, then a paint.
    void advanceFrame();

private:
    void paintNow();
    void drawFrame();
    void applyGeometry(int width, int height);
    void applyProjection();
    void applyInitState();
    void drawDisplayText();
    void drawAccuracyBar();
    void drawBarNumber();
    void drawTimeSignature();
    // Texts are painted after the GL drawing; positions are in score units (y up).
    void queueText(float x, float y, const QString &text, const QFont &font, const QColor &colour);
    void paintQueuedTexts();

    QColor m_backgroundColour{0, 0, 0, 255};
    QWidget *m_mainWindow;
    CSettings *m_settings;
    CSong *m_song;
    CScoreArea *m_score;
    QBasicTimer m_timer;
    QElapsedTimer m_realtime;
    int m_pendingMs = 0;
    CAccuracyRating *m_rating = nullptr;
    QFont m_timeSigFont;
    QFont m_messageFont;
    bool m_fullRedrawFlag = true;
    int m_forceFullRedraw = 0;
    int m_forceRatingRedraw = 0;
    int m_forceBarNumberRedraw = 0;
    int m_titleHeight = 0;

    CViewGeometry m_geometry;
    QColor m_clearColour{0, 0, 0, 255};
    bool m_initDone = false;
    bool m_framePending = false; // the framebuffer holds a frame that Qt has not shown yet

    struct QueuedText
    {
        QPointF pos;
        QString text;
        const QFont *font;
        QColor colour;
    };
    static const int MAX_TEXTS = 8;
    QueuedText m_texts[MAX_TEXTS];
    int m_textCount = 0;
};
