#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Where the application keeps its files: the data folder that holds the application database,
// the node databases and the export/import scratch files, the journal folder, and the user's data
// folder where the desktop shortcut goes. The standard places are the application's data folder,
// "logs" in it and the user's data folder (XDG_DATA_HOME); tests put the first two under a
// temporary folder and leave the shortcut out.
struct KORVANE_APP_EXPORT AppPaths {
    QString dataDir;
    QString logsDir;
    // Empty: no desktop shortcut is made.
    QString desktopDataHome;

    // The data folder of QStandardPaths::AppDataLocation, its "logs", and the writable folder of
    // QStandardPaths::GenericDataLocation.
    static AppPaths standard();
    // `root` and "logs" in it; no shortcut.
    static AppPaths under(const QString& root);

    bool operator==(const AppPaths&) const = default;
};

} // namespace korvane
