#pragma once

#include "korvane_app_export.h"

#include <QDateTime>
#include <QString>

#include <chrono>

// Upkeep of the tile cache folder as plain files: its size, the size text of the settings screen,
// the age clean-up of the carto part, the trim of the whole folder to its limit, and clearing.
// Only regular files count. Symbolic links below the folder are never followed, so nothing
// outside it is measured or deleted (the folder itself may be a link the user set up). All of it
// blocks on the disk: run it off the UI thread.
namespace korvane {

// The limit of the whole tile cache folder, both parts together (300 MiB).
inline constexpr qint64 tileCacheLimit = 314572800;
// Carto tiles may be kept this long; common tiles may be served stale this long.
inline constexpr std::chrono::seconds cartoTileMaxAge { 30LL * 24 * 3600 };
inline constexpr std::chrono::seconds commonTileMaxAge { 365LL * 24 * 3600 };

// Total bytes of the regular files below the folder: 0 for a missing folder, and what could be
// listed when part of it cannot be read.
KORVANE_APP_EXPORT qint64 tileCacheSize(const QString& folder);
// "300,0 МБ" above 1048575 bytes (one decimal, decimal comma), otherwise whole "КБ".
KORVANE_APP_EXPORT QString formatBytes(qint64 bytes);
// Deletes the files last modified more than `maxAge` before `now`; returns the bytes deleted.
// A file that cannot be deleted is skipped; when the folder cannot be listed, nothing is deleted.
KORVANE_APP_EXPORT qint64 dropOlderThan(const QString& folder, std::chrono::seconds maxAge,
    const QDateTime& now = QDateTime::currentDateTimeUtc());
// The carto clean-up: files older than 30 days.
KORVANE_APP_EXPORT qint64 dropOlderThan(const QString& folder);
// Deletes files, oldest modification first, until the total is at most `limit`; returns the bytes
// deleted. A file that cannot be deleted is skipped and still counts; when the folder cannot be
// listed, nothing is deleted.
KORVANE_APP_EXPORT qint64 trimTileCache(const QString& folder, qint64 limit = tileCacheLimit);
// Deletes the folder with everything in it (only the contents when the folder is a link to a
// folder); true when nothing is left.
KORVANE_APP_EXPORT bool clearTileCache(const QString& folder);

} // namespace korvane
