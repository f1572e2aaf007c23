#pragma once

#include "app/app_paths.h"

#include "korvane_app_export.h"

#include <memory>

class QQmlApplicationEngine;

namespace korvane {

class AppInstance;
class PlatformServices;

// The library's entry point, called by the host once it has created the application object,
// its native services and the QML engine: starts the run (its container, the journal's start
// line, the error hooks, the node database), attaches the container to the engine and loads the
// main window, whose first page is "/connection". Null when the window could not be created.
// `services` outlives the run; the engine must be destroyed before the run it returns, whose
// destruction writes the journal out and closes the databases.
KORVANE_APP_EXPORT std::unique_ptr<AppInstance> appMain(QQmlApplicationEngine& engine,
    PlatformServices& services, AppPaths paths = AppPaths::standard());

} // namespace korvane
