#pragma once

// Frames of the window benchmarks: draw one and wait for its swap, and name the scene graph the
// figures came from.

#include "bench_wait.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <string>

namespace korvane::bench {

// Draws one frame of `window` and waits until `swapped` (its frameSwapped count) moves on; false
// when no frame came within five seconds.
inline bool drawFrame(QQuickWindow& window, const int& swapped)
{
    const int before = swapped;
    window.update();
    return trySpinUntil([&] { return swapped > before; }, std::chrono::seconds(5));
}

// The platform and the kind of scene graph, for the benchmark's label.
inline std::string sceneGraphLabel(QQuickWindow& window)
{
    const bool software
        = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    return QGuiApplication::platformName().toStdString()
        + (software ? ", software scene graph" : ", hardware scene graph");
}

} // namespace korvane::bench
