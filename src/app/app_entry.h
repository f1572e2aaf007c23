#pragma once

#include "korvane_app_export.h"

class QQmlApplicationEngine;

namespace korvane {

// The library's entry point, called by the host once it has created the application object and
// the QML engine. Loads the main window into the engine; false when the window could not be
// created.
KORVANE_APP_EXPORT bool appMain(QQmlApplicationEngine& engine);

} // namespace korvane
