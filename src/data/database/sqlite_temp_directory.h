#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Where SQLite puts its temporary files (sorts, temporary tables, VACUUM INTO), which may hold
// copies of stored rows. SQLite's default is the shared system folder; this points it once per
// process at a folder of the application's own that only its user can enter. SQLite reads the
// setting without a lock, so it is set before the first connection opens (AppDatabase does that
// on the UI thread) and never changed afterwards.
class KORVANE_APP_EXPORT SqliteTempDirectory {
public:
    // "korvane-mesh-" and the user id, in the system's temporary folder.
    static QString defaultFolder();

    // Makes `folder` (created when missing, mode 0700) SQLite's temporary directory, the first
    // time only; returns the folder in use. A folder that is not a plain directory owned by this
    // user, or whose mode cannot be made 0700, is not used: a fresh private folder beside it is
    // made instead. When no folder can be made, SQLite keeps its default and the result is empty.
    static QString ensure(const QString& folder = defaultFolder());

    // The folder set by ensure(), or empty before it ran.
    static QString current();

    // The private folder ensure() would use for `folder`: `folder` itself once it exists as a
    // plain directory of this user with mode 0700, else a new unique folder beside it; empty
    // when neither can be made. Sets nothing.
    static QString preparePrivateFolder(const QString& folder);
};

} // namespace korvane
