#pragma once

#include <QColor>

class QWindow;

namespace korvane {

// Gives the native X11 window of `window` a background that the X server paints by itself: when
// the window is mapped, and wherever it grows, it shows `color` at once instead of staying black
// until the renderer's first frame. Creates the native window if it does not exist yet. False
// (and nothing done) on other platforms.
bool setX11WindowBackground(QWindow* window, const QColor& color);

} // namespace korvane
