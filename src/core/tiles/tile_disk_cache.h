#pragma once

#include "core/tiles/tile_cache_policy.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace korvane {

// A tile as kept on disk: its image bytes, the caching rules it came with, and when it was last
// fetched or confirmed by the server (the file's modification time).
struct TileCacheEntry {
    QByteArray body;
    TileCachePolicy policy;
    QDateTime storedAt;
};

// One part of the tile cache ("common" or "carto"): one file per tile address, named by a hash
// of the address without its access key, in 256 subfolders. A file holds a short header with the
// caching rules and then the image. Entries older than the stale limit are never returned and
// are deleted when met. Every call blocks on the disk; the fetcher calls it from its one disk
// thread, never from two threads at once.
class KORVANE_APP_EXPORT TileDiskCache {
public:
    TileDiskCache(QString folder, std::chrono::seconds staleLimit);

    const QString& folder() const { return m_folder; }
    std::chrono::seconds staleLimit() const { return m_staleLimit; }

    // The entry of the address when it is readable and younger than the stale limit at `now`;
    // an unreadable or too old one is deleted.
    std::optional<TileCacheEntry> find(const QUrl& url, const QDateTime& now) const;
    // Writes the entry atomically, stamped with `now`; false when the disk refused it.
    bool store(const QUrl& url, const QByteArray& body, const TileCachePolicy& policy,
        const QDateTime& now) const;
    void remove(const QUrl& url) const;
    // Deletes the entries older than the stale limit; returns the bytes freed.
    qint64 dropExpired(const QDateTime& now) const;

    // Where the entry of an address lives.
    QString entryPath(const QUrl& url) const;

private:
    QString m_folder;
    std::chrono::seconds m_staleLimit;
};

} // namespace korvane
