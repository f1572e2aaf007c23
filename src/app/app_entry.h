#pragma once

#include "korvane_app_export.h"

class QQmlApplicationEngine;

namespace korvane {

class PlatformServices;

// The library's entry point, called by the host once it has created the application object,
// its native services and the QML engine. Loads the main window into the engine; false when the
// window could not be created. `services` outlives the engine.
KORVANE_APP_EXPORT bool appMain(QQmlApplicationEngine& engine, PlatformServices& services);

} // namespace korvane
