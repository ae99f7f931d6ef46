// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"

#include "AccuracyRating.h"
#include "Log.h"
#include "ScoreArea.h"
#include "ScoreLayout.h"
#include "Settings.h"
#include "Song.h"
#include "StartupOptions.h"
#include "StavePlacement.h"
#include "Window.h"

#include <QFontMetrics>
#include <QImage>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QTimerEvent>

#include <GL/gl.h>

namespace {

const int FRAME_INTERVAL_MS = 12;
const int MAX_VIEWPORT_WIDTH = 1024;
// Sixteen half line spacings above the upper stave, and as many below the lower one.
const int SCORE_MARGIN = 112;
// Every change has to reach both buffers before a part may be left alone.
const int REDRAW_FRAMES = 2;

QColor toQColor(const CColour &colour)
{
    return QColor::fromRgbF(colour.r, colour.g, colour.b);
}

} // namespace

CViewGeometry CViewGeometry::forSize(int width, int height, bool smallScreen)
{
    CViewGeometry g;
    g.staveGap = smallScreen ? 120 : 168;
    g.titleHeight = smallScreen ? 20 : 60;
    g.wantedHeight = SCORE_MARGIN + SCORE_MARGIN + g.staveGap + g.titleHeight;
    g.viewportWidth = qMin(width, MAX_VIEWPORT_WIDTH);
    g.viewportHeight = qMin(height, g.wantedHeight);
    g.viewportX = 0;
    g.viewportY = height - g.viewportHeight - 5;
    g.staveCentreY = static_cast<float>(g.viewportHeight - g.wantedHeight / 2 - g.titleHeight / 2);
    g.staveEndX = static_cast<float>(g.viewportWidth - 20);
    return g;
}

CGLView::CGLView(QWidget *parent, CSettings *settings)
    : QOpenGLWidget(parent), m_mainWindow(parent), m_settings(settings)
{
    m_song = new CSong();
    m_score = new CScoreArea(settings);
    // The picture is kept between frames: with the optimisation on, a frame redraws
    // only what changed.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

CGLView::~CGLView()
{
    makeCurrent();
    delete m_song;
    delete m_score;
    doneCurrent();
    m_timer.stop();
}

void CGLView::init()
{
    // Opaque: the view's picture is composed into the window, where a transparent clear
    // colour would let the window's own background show through the score.
    const CColour background = CScoreLayout::backgroundColour();
    m_clearColour = QColor::fromRgbF(background.r, background.g, background.b, 1.0f);
    m_initDone = true;
    // Before the window is shown there is no context yet; initializeGL applies it then.
    if (context()) {
        makeCurrent();
        applyInitState();
        doneCurrent();
    }
    m_timeSigFont = QFont("Arial", 22);
    m_messageFont = QFont("Arial", 12);
    CScoreLayout::setStaveEndX(400);
    m_song->chooseHand(HAND_BOTH);
    if (!startupOptions().quickStart) {
        // Lays out the glyphs of both fonts once, so the first frame is not slow.
        QImage scratch(32, 32, QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        QPainter painter(&scratch);
        painter.setFont(m_messageFont);
        painter.drawText(10, 10, "~");
        painter.setFont(m_timeSigFont);
        painter.drawText(10, 10, "~");
    }
    setFocusPolicy(Qt::ClickFocus);
    m_timer.start(FRAME_INTERVAL_MS, Qt::PreciseTimer, this);
    m_realtime.start();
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
    m_geometry = CViewGeometry::forSize(width, height, startupOptions().smallScreen);
    m_titleHeight = m_geometry.titleHeight;
    CScoreLayout::setStaveCentreY(m_geometry.staveCentreY);
    CScoreLayout::setViewport(m_geometry.viewportX, m_geometry.viewportY, m_geometry.viewportWidth,
                              m_geometry.viewportHeight);
    CScoreLayout::setStaveEndX(m_geometry.staveEndX);
    CScoreLayout::setStaveHalfGap(m_geometry.staveGap / 2);
    CScoreLayout::setForceCompileRedraw(2);
    applyProjection();
}

void CGLView::applyProjection()
{
    const qreal dpr = devicePixelRatio();
    glViewport(qRound(m_geometry.viewportX * dpr), qRound(m_geometry.viewportY * dpr),
               qRound(m_geometry.viewportWidth * dpr), qRound(m_geometry.viewportHeight * dpr));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, m_geometry.viewportWidth, 0, m_geometry.viewportHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
}

void CGLView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QOpenGLWidget::timerEvent(event);
        return;
    }
    advanceFrame();
}

void CGLView::advanceFrame()
{
    if (m_realtime.isValid())
        m_pendingMs += static_cast<int>(m_realtime.restart());
    const int eventBits = m_song->tick(m_pendingMs);
    m_pendingMs = 0;
    if (eventBits != 0) {
        if (eventBits & EVENT_LOOP_END)
            m_song->repeatLoop();
        if (eventBits & EVENT_REDRAW)
            m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;
        if (eventBits & EVENT_ACCURACY)
            m_forceRatingRedraw = REDRAW_FRAMES;
        if (eventBits & EVENT_NEW_BAR)
            m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;
        if (auto *window = qobject_cast<Window *>(m_mainWindow))
            window->songEventUpdate(eventBits);
    }
    m_fullRedrawFlag = !m_openGlOptimise;
    paintNow();
    m_fullRedrawFlag = true;
}

void CGLView::paintNow()
{
    // Qt paces a window's repaints by the display's update requests, so repaint() would
    // often draw later, outside the tick. The frame is drawn into the view's framebuffer
    // here; Qt's next paint only puts it on the screen.
    if (!isValid()) {
        update();
        return;
    }
    makeCurrent();
    drawFrame();
    m_framePending = true;
    update();
}

void CGLView::resizeGL(int width, int height)
{
    m_framePending = false; // the framebuffer is new: a frame drawn before is gone
    applyGeometry(width, height);
}

void CGLView::paintGL()
{
    if (m_framePending) {
        // Drawn in the tick already.
        m_framePending = false;
        return;
    }
    drawFrame();
}

void CGLView::drawFrame()
{
    if (m_fullRedrawFlag)
        m_forceFullRedraw = m_forceRatingRedraw = m_forceBarNumberRedraw = REDRAW_FRAMES;

    // Qt resets the viewport before every paint and its painter uses the matrices.
    applyProjection();
    glClearColor(m_clearColour.redF(), m_clearColour.greenF(), m_clearColour.blueF(), m_clearColour.alphaF());
    if (m_forceFullRedraw != 0)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    m_textCount = 0;

    drawDisplayText();
    drawAccuracyBar();
    drawBarNumber();
    m_score->drawScoreHeader();
    m_score->drawScrollArea(m_forceFullRedraw != 0);
    drawTimeSignature();
    paintQueuedTexts();

    if (m_realtime.isValid())
        m_pendingMs += static_cast<int>(m_realtime.restart());
    if (m_forceFullRedraw > 0)
        --m_forceFullRedraw;
}

void CGLView::drawDisplayText()
{
    if (!m_rating) {
        m_rating = &m_song->rating();
        return;
    }
    if (startupOptions().quickStart || m_forceFullRedraw == 0)
        return;
    const int y = m_geometry.viewportHeight - 14;
    if (pianistPart().playMode() != MODE_LISTEN)
        queueText(30, y - 4, tr("Accuracy:"), m_messageFont, Qt::white);
    if (m_titleHeight > 44)
        queueText(30, m_geometry.viewportHeight - m_titleHeight + 6, tr("Song: ") + m_song->songTitle(),
                  m_messageFont, Qt::white);
}

void CGLView::drawAccuracyBar()
{
    if (pianistPart().playMode() == MODE_LISTEN || m_forceRatingRedraw == 0 || !m_rating)
        return;
    --m_forceRatingRedraw;
    const float y = m_geometry.viewportHeight - 14;
    m_rating->calculate();
    const float accuracy = m_rating->accuracy();
    const CColour colour = m_rating->colour();
    const float x = 120 + 360 * accuracy;

    glColor3f(colour.r, colour.g, colour.b);
    glRectf(120, y - 4, x, y + 4);
    const CColour background = CScoreLayout::backgroundColour();
    glColor3f(background.r, background.g, background.b);
    glRectf(x, y - 4, 480, y + 4);

    glLineWidth(1);
    glColor3f(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2f(120, y + 4);
    glVertex2f(480, y + 4);
    glVertex2f(480, y - 4);
    glVertex2f(120, y - 4);
    glEnd();
}

void CGLView::drawBarNumber()
{
    if (m_forceBarNumberRedraw == 0 || startupOptions().quickStart)
        return;
    --m_forceBarNumberRedraw;
    queueText(30, m_geometry.viewportHeight - m_titleHeight - 34,
              tr("Bar: ") + QString::number(m_song->barNumber()), m_messageFont, Qt::white);
}

void CGLView::drawTimeSignature()
{
    if (startupOptions().quickStart || !m_song)
        return;
    int numerator = 0;
    int denominator = 0;
    m_song->timeSignature(&numerator, &denominator);
    if (numerator == 0)
        return;
    const QString top = QString::asprintf("%d", numerator);
    const QString bottom = QString::asprintf("%d", denominator);
    const float x = CScoreLayout::timeSignatureX();
    const int displayHand = CScoreLayout::displayHand();

    struct Stave
    {
        int hand;
        int dimWhen;
    };
    const Stave staves[] = {{HAND_RIGHT, HAND_LEFT}, {HAND_LEFT, HAND_RIGHT}};
    for (const Stave &stave : staves) {
        const CColour colour =
            displayHand == stave.dimWhen ? CScoreLayout::noteColourDim() : CScoreLayout::noteColour();
        const float middle = CStavePlacement(stave.hand, 0, 0).getPosY();
        const float lower = CStavePlacement(stave.hand, -3, 0).getPosY();
        queueText(x, middle + 5, top, m_timeSigFont, toQColor(colour));
        queueText(x, lower - 2, bottom, m_timeSigFont, toQColor(colour));
    }
}

void CGLView::queueText(float x, float y, const QString &text, const QFont &font, const QColor &colour)
{
    if (m_textCount >= MAX_TEXTS)
        return;
    QueuedText &entry = m_texts[m_textCount++];
    // Score units have y upwards from the viewport's bottom; the painter's y runs down
    // from the widget's top, where the viewport hangs 5 pixels below the edge.
    const qreal top = height() - (m_geometry.viewportY + m_geometry.viewportHeight);
    entry.pos = QPointF(x, top + m_geometry.viewportHeight - y);
    entry.text = text;
    entry.font = &font;
    entry.colour = colour;
}

void CGLView::paintQueuedTexts()
{
    if (m_textCount == 0)
        return;
    // A paint device on the widget's own framebuffer: a painter on the widget itself
    // would be redirected while the window is rendered into an image (QWidget::grab).
    const qreal dpr = devicePixelRatio();
    QOpenGLPaintDevice device(size() * dpr);
    device.setDevicePixelRatio(dpr);
    QPainter painter(&device);
    for (int i = 0; i < m_textCount; ++i) {
        const QueuedText &entry = m_texts[i];
        painter.setFont(*entry.font);
        painter.setPen(entry.colour);
        painter.drawText(entry.pos, entry.text);
    }
    painter.end();
}
