#pragma once

#include "core/async/clock.h"
#include "core/tiles/tile_cache_policy.h"
#include "core/tiles/tile_result.h"
#include "core/tiles/tile_servers.h"
#include "core/tiles/tile_source.h"

#include "korvane_app_export.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <unordered_set>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvane {

class TileDiskCache;

// Fetches map tiles over HTTP through the two disk caches under the tile cache folder: "common"
// for osm and topo tiles (stale copies served for up to 365 days) and "carto" (30 days). A fresh
// cached tile is served without the network; a stale one is revalidated with the server's
// validators; when a request fails for any reason but a 404, a cached copy within the stale limit
// is served instead; a tile that still has none is asked of the source's fallback server. Bodies
// that are not whole images (an error page, a picture cut short) or are larger than the size cap
// count as failed requests and are never cached, so the tile is asked for again next time. A whole
// tile that arrives after its future was cancelled is cached all the same.
//
// Lives on the UI thread. The network work runs inside QNetworkAccessManager, at most
// maxInFlight requests at a time (the rest queue in request order); every disk access runs on one
// disk thread of its own, in order; a received body is read whole on a checking thread before it
// is handed on or stored. Both caches open on the first fetch: before the common one,
// the whole folder is trimmed to 300 MiB, before the carto one its old tiles are dropped. A
// cancelled future drops its queued request or aborts its running one. Tile addresses reach the
// log only through redactedTileUrl; error texts never hold an address.
class KORVANE_APP_EXPORT TileFetcher : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultMaxInFlight = 6;
    static constexpr qint64 defaultMaxTileBytes = 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultTransferTimeout { 20000 };

    // Caches below `cacheRoot` (created on first use), tiles from `servers`, times from `clock`.
    explicit TileFetcher(QString cacheRoot, TileServers servers = TileServers::configured(),
        Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Cancels what is queued or running and waits for the disk thread.
    ~TileFetcher() override;

    // The folder "tiles" in the application's cache directory.
    static QString defaultCacheRoot();

    const QString& cacheRoot() const { return m_cacheRoot; }
    const TileServers& servers() const { return m_servers; }

    void setMaxInFlight(int count);
    void setMaxTileBytes(qint64 bytes);
    void setTransferTimeout(std::chrono::milliseconds timeout);

    // The tile's image or the reason there is none. The future always ends with a result, also
    // when the fetcher is destroyed first; only a future cancelled by its holder may have none.
    QFuture<TileResult> fetch(TileSource source, TileCoord tile);
    // Total bytes in the tile cache folder, measured on the disk thread.
    QFuture<qint64> cacheSize();
    // Deletes the tile cache folder; the caches open (and trim) again on the next fetch. True
    // when nothing was left behind.
    QFuture<bool> clearCache();

    // Requests on the network now, and waiting for a free slot.
    int inFlight() const { return m_inFlight; }
    int queued() const { return static_cast<int>(m_queue.size()); }

private:
    struct Job;
    using JobPtr = std::shared_ptr<Job>;

    void openCaches();
    void tryNextUrl(const JobPtr& job);
    void onCacheLookup(const JobPtr& job);
    void enqueue(const JobPtr& job);
    void pump();
    void startRequest(const JobPtr& job);
    void onReplyFinished(const JobPtr& job, QNetworkReply* reply);
    void onBodyChecked(const JobPtr& job, QByteArray body, const QString& problem,
        const TileCachePolicy& policy, const QDateTime& received);
    void onFailure(const JobPtr& job, const QString& error, bool notFound);
    void finish(const JobPtr& job, TileResult result);

    QString m_cacheRoot;
    TileServers m_servers;
    Clock& m_clock;
    int m_maxInFlight = defaultMaxInFlight;
    qint64 m_maxTileBytes = defaultMaxTileBytes;
    std::chrono::milliseconds m_transferTimeout = defaultTransferTimeout;

    QNetworkAccessManager* m_network = nullptr;
    QThreadPool m_disk;
    QThreadPool m_check;
    std::shared_ptr<TileDiskCache> m_common;
    std::shared_ptr<TileDiskCache> m_carto;
    // Every job whose future has not finished, so that destruction can finish them all.
    std::unordered_set<JobPtr> m_jobs;
    QList<JobPtr> m_queue;
    QList<JobPtr> m_running;
    int m_inFlight = 0;
    bool m_closing = false;
};

} // namespace korvane
