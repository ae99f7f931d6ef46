// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenGL view in the middle of the main window. It owns the song and the score
// area and holds the program's one frame timer: every 12 ms the song is told how much
// real time has passed, then the view draws at once, so this widget is the main loop.
// MIDI input that arrives between two frames runs the same song step at once, without
// drawing. Around the score it draws the title band, the accuracy label and bar, the bar
// number and the time-signature digits. UI thread only.
//
// The picture is drawn straight into an OpenGL window of its own, embedded in this
// widget, and swapped to the screen: Qt composes nothing of it. A frame in which nothing
// on the view can have changed (stopped, no held note, no overlay change, no user input)
// is not drawn at all.
#pragma once

#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QSurfaceFormat>
#include <QWidget>

#include <memory>

class CAccuracyRating;
class CGLViewSurface;
class CPianoStrip;
class CRunSummary;
struct CRunRecord;
class CScoreArea;
class CSettings;
class CSong;
class QSocketNotifier;

#include "ViewGeometry.h"
#include "ViewOverlays.h"

class CGLView : public QWidget
{
    Q_OBJECT

public:
    CGLView(QWidget *parent, CSettings *settings);
    ~CGLView() override;

    CSong *getSongObject() const { return m_song.get(); }
    CScoreArea *getScoreObject() const { return m_score.get(); }

    // Called once by the main window after the song is set up: fonts, hand, timer.
    void init();

    // True: frames driven by the timer redraw only the parts that changed.
    bool m_openGlOptimise = false;

    // The piano keyboard under the staves; the small-screen layout never shows it.
    void setPianoStripShown(bool shown);
    CPianoStrip *pianoStrip() const { return m_strip.get(); }

    // A short line on the score (the speed-up's new speed), shown for ms milliseconds.
    void announce(const QString &text, int ms = ANNOUNCEMENT_MS);
    // The line shown now; empty once its time is over.
    QString announcement() const { return m_announcement; }
    static const int ANNOUNCEMENT_MS = 2500;

    // The summary at the end of a run, over the score until closeRunSummary().
    void showRunSummary(const CRunRecord &run, const CRunRecord *previous, const CRunRecord *best,
                        bool thisRunIsBest);
    // False when no summary was shown.
    bool closeRunSummary();
    // A key or a note: closes the summary only once it has been shown SUMMARY_GUARD_MS;
    // true when a summary was shown (the key is taken either way).
    bool closeRunSummaryByKey();
    enum : int { SUMMARY_GUARD_MS = 1500 };
    const CRunSummary *runSummary() const { return m_summary.get(); }

    // The whole picture drawn afresh and read back; null before the view was shown.
    QImage grabFramebuffer();
    QSurfaceFormat format() const;
    // Whether the view's OpenGL context exists (it does once the view was shown).
    bool isValid() const;
    // Frames drawn so far, by the timer or for the window system.
    int framesDrawn() const { return m_framesDrawn; }

    // KEYVANE_FRAME_STALL_MS=N makes the view wait N ms after each frame's swap, as a
    // swap that waits for the display's refresh does on a real GPU; nothing when unset.
    // The milliseconds a value asks for, 0 .. MAX_FRAME_STALL_MS; 0 for anything else.
    static int frameStallFrom(const QByteArray &value);
    enum : int { MAX_FRAME_STALL_MS = 1000 };
    int frameStallMs() const { return m_frameStallMs; }

signals:
    // The song's event bits of a step, when there were any (EVENT_STOPPED ...).
    void songEvents(int eventBits);

protected:
    void timerEvent(QTimerEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void mousePressEvent(QMouseEvent *) override { closeRunSummary(); }
    void mouseMoveEvent(QMouseEvent *) override {}
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Called with the view's context current.
    virtual void initializeGL();
    virtual void resizeGL(int width, int height);
    // A frame the window system asked for: always drawn in full.
    virtual void paintGL();

    // One frame: the song's tick with the time since the last one, then a frame drawn
    // when something on the view may have changed.
    void advanceFrame();

private:
    friend class CGLViewSurface;

    // The song's tick with the milliseconds elapsed so far, and what its event bits ask.
    void songStep();
    void readInputNow();
    bool frameWanted();
    void drawNow();
    void drawFrame();
    void applyGeometry(int width, int height);
    void applyProjection();
    void applyInitState();
    void drawOverlays();

    QColor m_backgroundColour{0, 0, 0, 255};
    CSettings *m_settings;
    std::unique_ptr<CSong> m_song;
    std::unique_ptr<CScoreArea> m_score;
    CGLViewSurface *m_surface;
    QWidget *m_container;
    std::unique_ptr<QSocketNotifier> m_inputNotifier;
    QBasicTimer m_timer;
    // Runs from init() on; m_songNs is the point of it the song's time has reached.
    QElapsedTimer m_realtime;
    qint64 m_songNs = 0;
    static const qint64 NS_PER_MS = 1000000;
    CAccuracyRating *m_rating = nullptr;
    CViewOverlays m_overlays;
    bool m_fullRedrawFlag = true;
    int m_forceFullRedraw = 0;
    int m_forceRatingRedraw = 0;
    int m_forceBarNumberRedraw = 0;

    CViewGeometry m_geometry;
    QColor m_clearColour{0, 0, 0, 255};
    bool m_initDone = false;
    int m_framesWanted = 2; // frames still to draw for a change seen earlier
    int m_heldNotes = 0;    // held notes at the last frame
    int m_framesDrawn = 0;
    int m_frameStallMs = 0;
    QString m_announcement;
    QDeadlineTimer m_announcementEnd;

    std::unique_ptr<CPianoStrip> m_strip;
    bool m_stripWanted = false;     // the main window switches it on from the settings
    bool m_geometryChanged = false; // the strip was switched: lay the view out again
    std::unique_ptr<CRunSummary> m_summary;
    int m_summaryHeld = 0; // notes held since the summary was shown, at most
    QElapsedTimer m_summaryShown;
};
