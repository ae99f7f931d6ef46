// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenGLCheck.h"

#include "Log.h"
#include "StartupOptions.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Tests OpenGL by making a throwaway context current on an offscreen surface; a failure at any
// step means false, and nothing outlives the call.
bool openGLAvailable()
{
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return false;
    QOpenGLContext context;
    if (!context.create())
        return false;
    const bool current = context.makeCurrent(&surface);
    // Released while both the surface and the context still exist.
    if (current)
        context.doneCurrent();
    return current;
}

void applySwapIntervalOption()
{
    if (!startupOptions().experimental2)
        return;
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(100);
    logInfo("Open GL Swap Interval %d", format.swapInterval());
    // Without this call the change would stay in the local copy.
    QSurfaceFormat::setDefaultFormat(format);
}
