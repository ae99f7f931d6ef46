// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLTestContext.h"

#include "ScoreLayout.h"
#include "StartupOptions.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The view's layout figures: stave gap and title band, normal and small screen.
constexpr int STAVE_GAP = 168;
constexpr int TITLE_HEIGHT = 60;
constexpr int SMALL_STAVE_GAP = 120;
constexpr int SMALL_TITLE_HEIGHT = 20;
constexpr int MAX_VIEW_WIDTH = 1024;

bool ensureGuiApplication(QString *why)
{
    // Qt allows one application object at a time. One that exists already serves if it is a
    // QGuiApplication or derived from it; a plain QCoreApplication does not.
    if (QCoreApplication::instance() != nullptr)
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    // QGuiApplication ends the whole process when it cannot reach a display, so this is checked
    // first and reported as a reason. A platform chosen through the variable skips the check.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        *why = QStringLiteral("no display: run the drawing tests under xvfb-run (scripts/test.sh)");
        return false;
    }
    // The application keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "keyvane-test";
    static char *argv[] = {name, nullptr};
    // Lives to the end of the process, like the program's own application object.
    new QGuiApplication(argc, argv);
    return true;
}

// 112 + 112 + 168 + 60 = 452 on a normal screen, 112 + 112 + 120 + 20 = 364 on a small one.
int wantedHeight(bool small)
{
    return 112 + 112 + (small ? SMALL_STAVE_GAP : STAVE_GAP) + (small ? SMALL_TITLE_HEIGHT : TITLE_HEIGHT);
}

} // namespace

// Each step needs the one before it. A failing step returns early, leaving m_valid unset and the
// later objects unmade, which the destructor and makeCurrent() allow for.
CGLTestContext::CGLTestContext(int widgetWidth, int widgetHeight) : m_widgetHeight(widgetHeight)
{
    if (!ensureGuiApplication(&m_why))
        return;
    const bool small = startupOptions().smallScreen;
    // The view never grows past its layout: a 1024 by 457 widget on a normal screen gives 1024 by
    // 452.
    m_width = std::min(widgetWidth, MAX_VIEW_WIDTH);
    m_height = std::min(widgetHeight, wantedHeight(small));

    m_context = new QOpenGLContext;
    m_context->setFormat(QSurfaceFormat::defaultFormat());
    if (!m_context->create()) {
        m_why = QStringLiteral("no OpenGL context");
        return;
    }
    m_surface = new QOffscreenSurface;
    m_surface->setFormat(m_context->format());
    m_surface->create();
    if (!m_context->makeCurrent(m_surface)) {
        m_why = QStringLiteral("the OpenGL context cannot be made current");
        return;
    }
    // The matrix calls in applyViewLayout() are missing from a core profile too.
    if (m_context->format().profile() == QSurfaceFormat::CoreProfile) {
        m_why = QStringLiteral("a core profile has no display lists");
        return;
    }
    m_fbo = new QOpenGLFramebufferObject(m_width, m_height);
    if (!m_fbo->isValid() || !m_fbo->bind()) {
        m_why = QStringLiteral("no framebuffer object");
        return;
    }
    m_valid = true;
    applyViewLayout();
}

CGLTestContext::~CGLTestContext()
{
    // The framebuffer object belongs to the context and needs it current to free its GL resources.
    // The context is then released and deleted before the surface it was current on.
    if (m_context != nullptr && m_surface != nullptr)
        m_context->makeCurrent(m_surface);
    delete m_fbo;
    if (m_context != nullptr)
        m_context->doneCurrent();
    delete m_context;
    delete m_surface;
}

void CGLTestContext::makeCurrent()
{
    if (m_context == nullptr || m_surface == nullptr)
        return;
    m_context->makeCurrent(m_surface);
    // Drawing and readBack() work on the bound framebuffer, which has to be this one and not the
    // surface's own.
    if (m_fbo != nullptr)
        m_fbo->bind();
}

void CGLTestContext::doneCurrent()
{
    if (m_context != nullptr)
        m_context->doneCurrent();
}

// Needs the context current. It sets both the GL state and the static values of CScoreLayout, so
// it has to be repeated after anything that changes either, and it wipes the picture.
void CGLTestContext::applyViewLayout()
{
    const bool small = startupOptions().smallScreen;
    const int gap = small ? SMALL_STAVE_GAP : STAVE_GAP;
    const int title = small ? SMALL_TITLE_HEIGHT : TITLE_HEIGHT;
    const int wanted = wantedHeight(small);
    // Only CScoreLayout is told this origin. For a widget height of 457 and a view of 452 it is
    // 457 - 452 - 5 = 0.
    const int originY = m_widgetHeight - m_height - 5;

    // The framebuffer holds the viewport itself, so it is drawn at the origin.
    glViewport(0, 0, m_width, m_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, with y growing upwards from the bottom edge.
    glOrtho(0, m_width, 0, m_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_FLAT);
    // Uploaded pixel rows are taken as tightly packed, without padding to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // With a height of 452 on a normal screen this is 452 - 226 - 30 = 196. A view lower than the
    // wanted height moves the centre down by the whole difference.
    CScoreLayout::setStaveCentreY(static_cast<float>(m_height - wanted / 2 - title / 2));
    CScoreLayout::setViewport(0, originY, m_width, m_height);
    CScoreLayout::setStaveEndX(static_cast<float>(m_width - 20));
    CScoreLayout::setStaveHalfGap(static_cast<float>(gap / 2));
    CScoreLayout::setForceCompileRedraw(2);
    clear();
}

void CGLTestContext::clear()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Resets whichever matrix is current; applyViewLayout() leaves that as the modelview matrix,
    // so shifts left by earlier drawing are dropped.
    glLoadIdentity();
}

void CGLTestContext::finish()
{
    glFinish();
}

// Takes a copy that pixel() then reads; anything drawn later shows there only after another call.
// The context must be current and the framebuffer bound.
void CGLTestContext::readBack()
{
    m_pixels.assign(static_cast<size_t>(m_width) * m_height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
}

// Row 0 is the bottom one, as glReadPixels delivers it. In a view 1024 wide, pixel (2, 1) starts
// at byte (1024 + 2) * 4 = 4104. Outside the view, or before readBack(), the result is a default
// CPixel.
CPixel CGLTestContext::pixel(int x, int y) const
{
    CPixel result;
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_pixels.empty())
        return result;
    const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
    result.r = m_pixels[at];
    result.g = m_pixels[at + 1];
    result.b = m_pixels[at + 2];
    return result;
}

// Read from the framebuffer itself, not from the copy of readBack(), and with the top row first,
// so y runs the other way than in pixel().
QImage CGLTestContext::image() const
{
    return m_fbo != nullptr ? m_fbo->toImage() : QImage();
}

bool pixelIs(const CPixel &pixel, float r, float g, float b)
{
    // The tolerance covers rounding to eight bits: 0.5 means 127.5, so 126 to 129 pass.
    auto near = [](int actual, float wanted) { return std::abs(actual - wanted * 255.0f) <= 1.5f; };
    return near(pixel.r, r) && near(pixel.g, g) && near(pixel.b, b);
}
