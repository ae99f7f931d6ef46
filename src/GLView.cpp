// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"

#include "AccuracyRating.h"
#include "Log.h"
#include "PianoStrip.h"
#include "PlayedNotes.h"
#include "RunSummary.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "Settings.h"
#include "Song.h"
#include "StartupOptions.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <climits>

#include <GL/gl.h>

namespace {

const int FRAME_INTERVAL_MS = 12;
// Sixteen half line spacings above the upper stave, and as many below the lower one.
const int SCORE_MARGIN = 112;
// Every change has to reach both buffers before a part may be left alone.
const int REDRAW_FRAMES = 2;
// Frames drawn after the pianist used the mouse or the keyboard: a change made through
// a control reaches the song within a few frames.
const int USER_INPUT_FRAMES = 25;
// Below this the piano strip gives its room back to the score.
const int MIN_SCORE_HEIGHT = 200;

} // namespace

CViewGeometry CViewGeometry::forSize(int width, int height, bool smallScreen)
{
    CViewGeometry g;
    g.staveGap = smallScreen ? 120 : 168;
    g.titleHeight = smallScreen ? 20 : 60;
    g.wantedHeight = SCORE_MARGIN + SCORE_MARGIN + g.staveGap + g.titleHeight;
    if (!smallScreen) {
        const float byHeight = static_cast<float>(height - 5) / g.wantedHeight;
        const float byWidth = static_cast<float>(width) / MIN_UNITS_WIDTH;
        g.scale = qBound(1.0f, qMin(qMin(byHeight, byWidth), MAX_SCALE), MAX_SCALE);
    }
    g.viewportWidth = width;
    g.viewportHeight = qMin(height, qRound(g.wantedHeight * g.scale));
    g.viewportX = 0;
    g.viewportY = height - g.viewportHeight - 5;
    g.staveCentreY = g.unitsHeight() - g.wantedHeight / 2 - g.titleHeight / 2;
    g.staveEndX = g.unitsWidth() - 20;
    return g;
}

// The view's own OpenGL window: hands its events to the view.
class CGLViewSurface : public QOpenGLWindow
{
public:
    explicit CGLViewSurface(CGLView *view) : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate), m_view(view)
    {
        // The keyboard stays with the widgets: the window never takes the focus.
        setFlag(Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void initializeGL() override { m_view->initializeGL(); }
    void resizeGL(int width, int height) override { m_view->resizeGL(width, height); }
    void paintGL() override
    {
        m_view->m_fullRedrawFlag = true;
        m_view->paintGL();
        ++m_view->m_framesDrawn;
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_view->closeRunSummary();
        if (m_view->focusPolicy() & Qt::ClickFocus)
            m_view->setFocus(Qt::MouseFocusReason);
        event->ignore();
    }
    void keyPressEvent(QKeyEvent *event) override { QCoreApplication::sendEvent(m_view, event); }
    void keyReleaseEvent(QKeyEvent *event) override { QCoreApplication::sendEvent(m_view, event); }

private:
    CGLView *m_view;
};

CGLView::CGLView(QWidget *parent, CSettings *settings) : QWidget(parent), m_settings(settings)
{
    m_song = std::make_unique<CSong>();
    m_score = std::make_unique<CScoreArea>(settings);
    m_strip = std::make_unique<CPianoStrip>();
    m_summary = std::make_unique<CRunSummary>();
    m_surface = new CGLViewSurface(this);
    m_container = QWidget::createWindowContainer(m_surface, this);
    m_container->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    const QByteArray stall = qgetenv("KEYVANE_FRAME_STALL_MS");
    m_frameStallMs = frameStallFrom(stall);
    if (!stall.isEmpty() && m_frameStallMs == 0 && stall.trimmed() != "0")
        logError("KEYVANE_FRAME_STALL_MS=\"%s\" is no number of milliseconds (0 .. %d): frames do not stall",
                 stall.constData(), int(MAX_FRAME_STALL_MS));
    else if (m_frameStallMs > 0)
        logInfo("Each frame stalls %d ms after its swap (KEYVANE_FRAME_STALL_MS)", m_frameStallMs);
}

int CGLView::frameStallFrom(const QByteArray &value)
{
    bool ok = false;
    const int ms = value.trimmed().toInt(&ok);
    return ok && ms >= 0 && ms <= MAX_FRAME_STALL_MS ? ms : 0;
}

CGLView::~CGLView()
{
    m_timer.stop();
    m_inputNotifier.reset(); // before the song closes the descriptor it watches
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    const bool current = m_surface->context() != nullptr;
    if (current)
        m_surface->makeCurrent();
    m_song.reset();
    m_score.reset();
    m_strip.reset();
    m_summary.reset();
    if (current)
        m_surface->doneCurrent();
}

void CGLView::init()
{
    // Opaque: the view's picture is composed into the window, where a transparent clear
    // colour would let the window's own background show through the score.
    const CColour background = CScoreLayout::backgroundColour();
    m_clearColour = QColor::fromRgbF(background.r, background.g, background.b, 1.0f);
    m_initDone = true;
    // Before the window is shown there is no context yet; initializeGL applies it then.
    if (m_surface->context()) {
        m_surface->makeCurrent();
        applyInitState();
        m_surface->doneCurrent();
    }
    m_overlays.init(startupOptions().quickStart);
    CScoreLayout::setStaveEndX(400);
    m_song->chooseHand(HAND_BOTH);
    setFocusPolicy(Qt::ClickFocus);
    const int wake = m_song->inputWakeDescriptor();
    if (wake >= 0) {
        m_inputNotifier = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read, this);
        connect(m_inputNotifier.get(), &QSocketNotifier::activated, this, &CGLView::readInputNow);
    }
    // Whatever the pianist does at the computer may change the picture.
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start(FRAME_INTERVAL_MS, Qt::PreciseTimer, this);
    m_realtime.start();
    m_songNs = 0;
}

QSurfaceFormat CGLView::format() const
{
    return m_surface->format();
}

bool CGLView::isValid() const
{
    return m_surface->context() != nullptr && m_surface->context()->isValid();
}

bool CGLView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Close:
    case QEvent::Show:
    case QEvent::Hide:
        // A change made through the window reaches the song within a few frames.
        m_framesWanted = qMax(m_framesWanted, USER_INPUT_FRAMES);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QSize CGLView::sizeHint() const
{
    return QSize(200, 400);
}

QSize CGLView::minimumSizeHint() const
{
    return QSize(50, 50);
}

void CGLView::initializeGL()
{
    if (!m_initDone)
        m_clearColour = m_backgroundColour.darker(200);
    else
        applyInitState();
    glClearColor(m_clearColour.redF(), m_clearColour.greenF(), m_clearColour.blueF(), m_clearColour.alphaF());
}

void CGLView::applyInitState()
{
    // The unpack alignment stays at its default of 4: nothing of ours uploads pixels,
    // and Qt's glyph cache, which draws the texts, expects it.
    glShadeModel(GL_FLAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

void CGLView::applyGeometry(int width, int height)
{
    // The score is laid out in the widget's own pixels; only the viewport is in the
    // framebuffer's, so at a device pixel ratio of 2 everything is drawn twice as large.
    const bool smallScreen = startupOptions().smallScreen;
    // The strip takes the room under the score, and some of the score's lower margin
    // when there is too little; in a view too low for both, the score keeps it all.
    const int wanted = CViewGeometry::forSize(width, height, smallScreen).wantedHeight;
    int reserved = m_stripWanted && !smallScreen ? CPianoStrip::reservedHeight(height, wanted) : 0;
    if (height - reserved - 5 < MIN_SCORE_HEIGHT)
        reserved = 0;
    m_strip->setShown(reserved > 0);
    const int scoreHeight = reserved > 0 ? height - reserved - 5 : height;
    m_geometry = CViewGeometry::forSize(width, scoreHeight, smallScreen);
    // The viewport still hangs from the widget's top edge.
    m_geometry.viewportY += height - scoreHeight;
    if (reserved > 0)
        m_strip->setArea(0, m_geometry.viewportY - reserved, m_geometry.viewportWidth,
                         reserved - CPianoStrip::GAP);
    m_geometryChanged = false;
    m_overlays.dropSummaryImage();
    CScoreLayout::setStaveCentreY(m_geometry.staveCentreY);
    CScoreLayout::setViewport(m_geometry.viewportX, m_geometry.viewportY, qRound(m_geometry.unitsWidth()),
                              qRound(m_geometry.unitsHeight()));
    CScoreLayout::setStaveEndX(m_geometry.staveEndX);
    CScoreLayout::setStaveHalfGap(m_geometry.staveGap / 2);
    CScoreLayout::setLineScale(static_cast<float>(m_surface->devicePixelRatio()) * m_geometry.scale);
    CScoreLayout::setForceCompileRedraw(2);
    applyProjection();
}

void CGLView::applyProjection()
{
    const qreal dpr = m_surface->devicePixelRatio();
    glViewport(qRound(m_geometry.viewportX * dpr), qRound(m_geometry.viewportY * dpr),
               qRound(m_geometry.viewportWidth * dpr), qRound(m_geometry.viewportHeight * dpr));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, m_geometry.unitsWidth(), 0, m_geometry.unitsHeight(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
}

void CGLView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    advanceFrame();
}

void CGLView::songStep()
{
    // The song gets whole milliseconds; the fraction left over stays on the clock for the
    // next step, so that the song's time never falls behind however often it is woken.
    int ms = 0;
    if (m_realtime.isValid()) {
        const qint64 now = m_realtime.nsecsElapsed();
        const qint64 whole = (now - m_songNs) / NS_PER_MS;
        m_songNs += whole * NS_PER_MS;
        ms = whole > INT_MAX ? INT_MAX : static_cast<int>(whole);
    }
    const int eventBits = m_song->tick(ms);
    // A key struck on the MIDI keyboard closes the summary too; keys still held from the
    // end of the song do not.
    if (m_summary->isShown()) {
        const int held = m_song->heldKeys().count();
        if (held > m_summaryHeld)
            closeRunSummaryByKey();
        m_summaryHeld = held;
    }
    // A change of the strip is a change of the picture.
    if (m_strip->isShown() &&
        m_strip->refresh(m_song->wantedChord(), m_song->transposition(), &m_song->heldKeys()))
        m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
    if (eventBits != 0) {
        m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
        if (eventBits & EVENT_LOOP_END)
            m_song->repeatLoop();
        if (eventBits & EVENT_REDRAW)
            m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;
        if (eventBits & EVENT_ACCURACY)
            m_forceRatingRedraw = REDRAW_FRAMES;
        if (eventBits & EVENT_NEW_BAR)
            m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;
        emit songEvents(eventBits);
    }
}

void CGLView::readInputNow()
{
    // The messages themselves wait in the device's queue, which the song's step drains.
    m_song->acknowledgeInputWake();
    songStep();
    m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
}

void CGLView::announce(const QString &text, int ms)
{
    m_announcement = text;
    m_announcementEnd = QDeadlineTimer(ms);
    m_forceFullRedraw = REDRAW_FRAMES;
    m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
}

void CGLView::advanceFrame()
{
    if (!m_announcement.isEmpty() && m_announcementEnd.hasExpired()) {
        m_announcement.clear();
        m_forceFullRedraw = REDRAW_FRAMES;
        m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
    }
    songStep();
    if (!frameWanted())
        return;
    m_fullRedrawFlag = !m_openGlOptimise;
    drawNow();
    m_fullRedrawFlag = true;
}

bool CGLView::frameWanted()
{
    const int held = m_song->heldKeys().count();
    if (held != m_heldNotes) {
        m_heldNotes = held;
        m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
    }
    if (m_framesWanted > 0) {
        --m_framesWanted;
        return true;
    }
    return m_song->isPlaying() || held > 0 || CScoreLayout::forceCompileRedraw() != 0;
}

void CGLView::drawNow()
{
    // Straight into the back buffer and onto the screen, inside the tick.
    if (!m_surface->isExposed() || !isValid())
        return;
    m_surface->makeCurrent();
    drawFrame();
    m_surface->context()->swapBuffers(m_surface);
    ++m_framesDrawn;
    if (m_frameStallMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_frameStallMs));
}

QImage CGLView::grabFramebuffer()
{
    if (!isValid())
        return QImage();
    m_surface->makeCurrent();
    m_fullRedrawFlag = true;
    drawFrame();
    const qreal dpr = m_surface->devicePixelRatio();
    const int w = qRound(m_surface->width() * dpr);
    const int h = qRound(m_surface->height() * dpr);
    QImage image(w, h, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored().convertToFormat(QImage::Format_RGB32);
}

void CGLView::resizeGL(int width, int height)
{
    applyGeometry(width, height);
    m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
}

void CGLView::paintGL()
{
    drawFrame();
}

void CGLView::drawFrame()
{
    if (m_fullRedrawFlag)
        m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;

    if (m_geometryChanged) {
        applyGeometry(m_surface->width(), m_surface->height());
        m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;
    }
    // Qt resets the viewport before every paint and its painter uses the matrices.
    applyProjection();
    glClearColor(m_clearColour.redF(), m_clearColour.greenF(), m_clearColour.blueF(), m_clearColour.alphaF());
    if (m_forceFullRedraw != 0)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    m_overlays.beginFrame();

    drawOverlays();
    m_score->drawScoreHeader();
    m_score->drawScrollArea(m_forceFullRedraw != 0);
    if (!startupOptions().quickStart) {
        int numerator = 0;
        int denominator = 0;
        m_song->timeSignature(&numerator, &denominator);
        if (numerator != 0)
            m_overlays.drawTimeSignature(numerator, denominator);
    }
    m_strip->draw(m_surface->devicePixelRatio(), m_forceFullRedraw != 0);
    applyProjection();
    // Texts grow with the staves: drawn as at a device pixel ratio that much larger.
    m_overlays.drawTexts(m_surface->devicePixelRatio() * m_geometry.scale);
    if (m_summary->isShown())
        m_overlays.drawRunSummary(*m_summary, m_geometry, m_surface->width(), m_surface->height(),
                                  m_surface->devicePixelRatio());

    if (m_forceFullRedraw > 0)
        --m_forceFullRedraw;
}

void CGLView::drawOverlays()
{
    if (!m_rating) {
        m_rating = &m_song->rating();
    } else if (!startupOptions().quickStart && m_forceFullRedraw != 0) {
        m_overlays.drawTitleTexts(m_geometry, pianistPart().playMode() == MODE_LISTEN, m_song->songTitle());
    }
    if (!m_announcement.isEmpty() && m_forceFullRedraw != 0)
        m_overlays.drawAnnouncement(m_geometry, m_announcement);
    if (pianistPart().playMode() != MODE_LISTEN && m_forceRatingRedraw != 0 && m_rating) {
        --m_forceRatingRedraw;
        m_overlays.drawAccuracyBar(m_geometry, *m_rating, startupOptions().quickStart);
    }
    if (m_forceBarNumberRedraw != 0 && !startupOptions().quickStart) {
        --m_forceBarNumberRedraw;
        m_overlays.drawBarNumber(m_geometry, m_song->barLabel(m_song->barNumber()));
    }
}

void CGLView::setPianoStripShown(bool shown)
{
    if (shown == m_stripWanted)
        return;
    m_stripWanted = shown;
    m_geometryChanged = true;
    m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
}

void CGLView::showRunSummary(const CRunRecord &run, const CRunRecord *previous, const CRunRecord *best,
                             bool thisRunIsBest)
{
    m_summary->show(m_song->songTitle(), run, previous, best, thisRunIsBest);
    m_summaryShown.start();
    m_summaryHeld = m_song->heldKeys().count();
    m_overlays.dropSummaryImage();
    m_forceFullRedraw = REDRAW_FRAMES;
    m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
}

bool CGLView::closeRunSummaryByKey()
{
    if (!m_summary->isShown())
        return false;
    // The last chord played again, or a key struck a moment too late, is not a wish to
    // close what has only just appeared.
    if (m_summaryShown.isValid() && m_summaryShown.elapsed() >= SUMMARY_GUARD_MS)
        closeRunSummary();
    return true;
}

bool CGLView::closeRunSummary()
{
    if (!m_summary->isShown())
        return false;
    m_summary->hide();
    m_overlays.dropSummaryImage();
    m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;
    CScoreLayout::setForceCompileRedraw(REDRAW_FRAMES);
    m_framesWanted = qMax(m_framesWanted, REDRAW_FRAMES);
    return true;
}
