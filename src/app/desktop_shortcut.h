#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QString>

namespace korvane {

// The Linux desktop shortcut: an XDG desktop entry that starts the running executable, in the
// "applications" folder of the user's data folder, and the application's icon in the hicolor
// theme beside it. Each file is written only when it is missing or differs from what it should
// be, in one step (never half written). The entry's name is the window's desktop file name, so
// desktops group the windows under it. Blocking file work: callers run it off the UI thread.
class KORVANE_APP_EXPORT DesktopShortcut {
public:
    // The desktop file name (without ".desktop") and the icon name.
    static constexpr QStringView name = u"korvane-mesh";

    struct Result {
        bool entryWritten = false;
        bool iconWritten = false;
    };

    // Installs or refreshes both files under `dataHome` (what XDG_DATA_HOME names) for
    // `executable`. Raises Error with the Russian reason when a file cannot be written.
    static Result install(const QString& dataHome, const QString& executable);

    static QString entryPath(const QString& dataHome);
    static QString iconPath(const QString& dataHome);
    // The entry's text for `executable`; raises Error for a path no entry can hold (a line
    // break in it).
    static QByteArray entryText(const QString& executable);
    // The icon (SVG).
    static QByteArray iconData();
};

} // namespace korvane
