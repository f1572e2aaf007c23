#include "core/tiles/tile_fetcher.h"

#include "core/async/run_on.h"
#include "core/async/when_finished.h"
#include "core/tiles/tile_cache_files.h"
#include "core/tiles/tile_disk_cache.h"
#include "core/tiles/tile_image.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStandardPaths>

#include <optional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTiles, "korvane.tiles", QtWarningMsg)

namespace korvane {
namespace {

    constexpr int maxRedirects = 5;

    // The formats a map can draw; an HTML error page sent with 200 is none of them.
    bool looksLikeImage(QByteArrayView body)
    {
        return body.startsWith("\x89PNG\r\n\x1a\n") || body.startsWith("\xff\xd8\xff")
            || body.startsWith("GIF87a") || body.startsWith("GIF89a")
            || (body.size() >= 12 && body.startsWith("RIFF") && body.sliced(8, 4) == "WEBP");
    }

    QString canceledText() { return u"Загрузка тайла отменена"_s; }

} // namespace

struct TileFetcher::Job {
    QPromise<TileResult> promise;
    QList<QUrl> urls;
    qsizetype next = 0;
    // The address being tried and what the cache holds for it.
    QUrl url;
    std::shared_ptr<TileDiskCache> cache;
    std::optional<TileCacheEntry> cached;
    QString error;
    QNetworkReply* reply = nullptr;
    bool tooLarge = false;
    bool done = false;
};

TileFetcher::TileFetcher(QString cacheRoot, TileServers servers, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_cacheRoot(std::move(cacheRoot))
    , m_servers(std::move(servers))
    , m_clock(clock)
    , m_network(new QNetworkAccessManager(this))
{
    m_disk.setMaxThreadCount(1);
    m_check.setMaxThreadCount(2);
}

TileFetcher::~TileFetcher()
{
    m_closing = true;
    m_queue.clear();
    const std::unordered_set<JobPtr> jobs = m_jobs;
    for (const JobPtr& job : jobs) {
        if (job->reply)
            job->reply->abort();
        finish(job, { {}, TileOrigin::none, canceledText() });
    }
    // The continuations of both pools are queued to this object: they must not outlive it.
    m_disk.waitForDone();
    m_check.waitForDone();
}

QString TileFetcher::defaultCacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tiles"_s;
}

void TileFetcher::setMaxInFlight(int count)
{
    m_maxInFlight = std::max(1, count);
    pump();
}

void TileFetcher::setMaxTileBytes(qint64 bytes) { m_maxTileBytes = bytes; }

void TileFetcher::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_transferTimeout = timeout;
}

QFuture<TileResult> TileFetcher::fetch(TileSource source, TileCoord tile)
{
    auto job = std::make_shared<Job>();
    job->promise.start();
    m_jobs.insert(job);
    QFuture<TileResult> future = job->promise.future();
    if (!tile.isValid()) {
        finish(job, { {}, TileOrigin::none, u"Неверный номер тайла"_s });
        return future;
    }
    job->urls = m_servers.tileUrls(source, tile);
    if (job->urls.isEmpty()) {
        finish(job, { {}, TileOrigin::none, u"Сервер тайлов не настроен"_s });
        return future;
    }
    openCaches();
    job->cache = usesCartoCache(source) ? m_carto : m_common;
    tryNextUrl(job);
    return future;
}

QFuture<qint64> TileFetcher::cacheSize()
{
    return runOn(m_disk, [root = m_cacheRoot] { return tileCacheSize(root); });
}

QFuture<bool> TileFetcher::clearCache()
{
    // The next fetch opens fresh caches, whose clean-ups queue behind this deletion.
    m_common.reset();
    m_carto.reset();
    return runOn(m_disk, [root = m_cacheRoot] { return clearTileCache(root); });
}

void TileFetcher::openCaches()
{
    const QDateTime now = m_clock.now();
    if (!m_common) {
        m_common = std::make_shared<TileDiskCache>(m_cacheRoot + u"/common"_s, commonTileMaxAge);
        // Both parts count towards the limit, so the trim covers the whole folder.
        runOn(m_disk, [root = m_cacheRoot, cache = m_common, now] {
            trimTileCache(root);
            cache->dropExpired(now);
        });
    }
    if (!m_carto) {
        m_carto = std::make_shared<TileDiskCache>(m_cacheRoot + u"/carto"_s, cartoTileMaxAge);
        runOn(m_disk, [cache = m_carto, now] { cache->dropExpired(now); });
    }
}

void TileFetcher::tryNextUrl(const JobPtr& job)
{
    if (job->next >= job->urls.size()) {
        finish(job, { {}, TileOrigin::none, job->error });
        return;
    }
    if (job->promise.isCanceled()) {
        finish(job, { {}, TileOrigin::none, canceledText() });
        return;
    }
    job->url = job->urls[job->next++];
    job->cached.reset();
    const QFuture<std::optional<TileCacheEntry>> lookup
        = runOn(m_disk, [cache = job->cache, url = job->url, now = m_clock.now()] {
              return cache->find(url, now);
          });
    // A lookup that failed reads as a tile the cache does not have.
    whenFinished(lookup, this, [this, job](const QFuture<std::optional<TileCacheEntry>>& done) {
        job->cached = done.resultCount() > 0 ? done.result() : std::nullopt;
        onCacheLookup(job);
    });
}

void TileFetcher::onCacheLookup(const JobPtr& job)
{
    if (job->cached && job->cached->policy.isFresh(m_clock.now())) {
        finish(job, { job->cached->body, TileOrigin::cache, {} });
        return;
    }
    enqueue(job);
}

void TileFetcher::enqueue(const JobPtr& job)
{
    m_queue.append(job);
    pump();
}

void TileFetcher::pump()
{
    while (!m_closing && m_inFlight < m_maxInFlight && !m_queue.isEmpty()) {
        const JobPtr job = m_queue.takeFirst();
        if (job->promise.isCanceled())
            finish(job, { {}, TileOrigin::none, canceledText() });
        else
            startRequest(job);
    }
}

void TileFetcher::startRequest(const JobPtr& job)
{
    QNetworkRequest request(job->url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_servers.userAgent);
    request.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    request.setMaximumRedirectsAllowed(maxRedirects);
    if (job->cached) {
        if (!job->cached->policy.etag.isEmpty())
            request.setRawHeader("If-None-Match", job->cached->policy.etag);
        if (!job->cached->policy.lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", job->cached->policy.lastModified);
    }
    QNetworkReply* reply = m_network->get(request);
    job->reply = reply;
    job->tooLarge = false;
    m_running.append(job);
    ++m_inFlight;

    // A body past the cap is cut off as soon as it shows, not after it has filled memory.
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this, job, reply](qint64 received, qint64 total) {
            if (received > m_maxTileBytes || total > m_maxTileBytes) {
                job->tooLarge = true;
                reply->abort();
            }
        });
    connect(
        reply, &QNetworkReply::finished, this, [this, job, reply] { onReplyFinished(job, reply); });
    auto* watcher = new QFutureWatcher<TileResult>(reply);
    connect(watcher, &QFutureWatcherBase::canceled, reply, &QNetworkReply::abort);
    watcher->setFuture(job->promise.future());
}

void TileFetcher::onReplyFinished(const JobPtr& job, QNetworkReply* reply)
{
    reply->deleteLater();
    job->reply = nullptr;
    m_running.removeOne(job);
    --m_inFlight;
    if (m_closing)
        return;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QDateTime now = m_clock.now();
    // A tile that arrived whole is kept even when nobody waits for it any more: the map that
    // asked for it moved on, but the next one to show that place wants it.
    const bool canceled = job->promise.isCanceled();
    if (job->tooLarge) {
        if (canceled)
            finish(job, { {}, TileOrigin::none, canceledText() });
        else
            onFailure(job, u"Тайл больше %1"_s.arg(formatBytes(m_maxTileBytes)), false);
    } else if (status == 304 && job->cached) {
        const TileCachePolicy policy
            = job->cached->policy.revalidated(reply->rawHeaderPairs(), now);
        runOn(m_disk, [cache = job->cache, url = job->url, body = job->cached->body, policy, now] {
            cache->store(url, body, policy, now);
        });
        if (canceled)
            finish(job, { {}, TileOrigin::none, canceledText() });
        else
            finish(job, { job->cached->body, TileOrigin::cache, {} });
    } else if (error == QNetworkReply::NoError && status == 200) {
        QByteArray body = reply->readAll();
        if (canceled && (body.size() > m_maxTileBytes || !looksLikeImage(body))) {
            finish(job, { {}, TileOrigin::none, canceledText() });
        } else if (body.size() > m_maxTileBytes) {
            onFailure(job, u"Тайл больше %1"_s.arg(formatBytes(m_maxTileBytes)), false);
        } else if (!looksLikeImage(body)) {
            onFailure(job, u"Сервер тайлов прислал не изображение"_s, false);
        } else {
            // Starting like an image is not enough: a body cut short or broken inside would stay
            // in the cache as a hole in the map for a year.
            const TileCachePolicy policy
                = TileCachePolicy::fromHeaders(reply->rawHeaderPairs(), now);
            const QFuture<QString> check
                = runOn(m_check, [body] { return decodeTile(body).error; });
            whenFinished(check, this, [this, job, body, policy, now](const QFuture<QString>& done) {
                const QString problem = done.resultCount() > 0
                    ? done.result()
                    : u"Сервер тайлов прислал не изображение"_s;
                onBodyChecked(job, body, problem, policy, now);
            });
        }
    } else if (canceled) {
        finish(job, { {}, TileOrigin::none, canceledText() });
    } else if (status == 404) {
        onFailure(job, u"Тайла нет на сервере"_s, true);
    } else if (status != 0) {
        onFailure(job, u"Сервер тайлов ответил %1"_s.arg(status), false);
    } else if (error == QNetworkReply::OperationCanceledError
        || error == QNetworkReply::TimeoutError) {
        // Our own aborts are handled above, so this is the transfer timeout.
        onFailure(job, u"Сервер тайлов не ответил вовремя"_s, false);
    } else {
        onFailure(job, u"Сервер тайлов недоступен"_s, false);
    }
    pump();
}

void TileFetcher::onBodyChecked(const JobPtr& job, QByteArray body, const QString& problem,
    const TileCachePolicy& policy, const QDateTime& received)
{
    if (m_closing || job->done)
        return;
    if (problem.isEmpty() && policy.storable) {
        runOn(m_disk, [cache = job->cache, url = job->url, body, policy, received] {
            cache->store(url, body, policy, received);
        });
    }
    if (job->promise.isCanceled())
        finish(job, { {}, TileOrigin::none, canceledText() });
    else if (!problem.isEmpty())
        onFailure(job, problem, false);
    else
        finish(job, { std::move(body), TileOrigin::network, {} });
}

void TileFetcher::onFailure(const JobPtr& job, const QString& error, bool notFound)
{
    qCDebug(lcTiles) << "tile" << redactedTileUrl(job->url) << "failed:" << error;
    job->error = error;
    if (!notFound && job->cached) {
        finish(job, { job->cached->body, TileOrigin::staleCache, {} });
        return;
    }
    tryNextUrl(job);
}

void TileFetcher::finish(const JobPtr& job, TileResult result)
{
    if (std::exchange(job->done, true))
        return;
    m_jobs.erase(job);
    job->promise.addResult(std::move(result));
    job->promise.finish();
}

} // namespace korvane
