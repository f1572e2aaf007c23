#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Where the application keeps its files: the data folder that holds the application database,
// the node databases and the export/import scratch files, and the journal folder. The standard
// places are the application's data folder and "logs" in it; tests put both under a temporary
// folder.
struct KORVANE_APP_EXPORT AppPaths {
    QString dataDir;
    QString logsDir;

    // The data folder of QStandardPaths::AppDataLocation and its "logs".
    static AppPaths standard();
    // `root` and "logs" in it.
    static AppPaths under(const QString& root);

    bool operator==(const AppPaths&) const = default;
};

} // namespace korvane
