#include "ui/map/tile_loader.h"

#include "core/async/run_on.h"
#include "core/tiles/tile_fetcher.h"

#include <QFutureWatcher>
#include <QSet>
#include <QThreadPool>

namespace korvane {
namespace {

    // Shared by every map: decoding is short, and two threads keep a screenful coming while
    // leaving the rest of the machine alone.
    QThreadPool& decodePool()
    {
        static QThreadPool pool;
        static const bool configured = [] {
            pool.setMaxThreadCount(2);
            return true;
        }();
        Q_UNUSED(configured);
        return pool;
    }

} // namespace

TileLoader::TileLoader(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

TileLoader::~TileLoader()
{
    for (auto& pending : m_pending)
        pending.fetch.cancel();
}

TileFetcher* TileLoader::fetcher() const { return m_fetcher; }

void TileLoader::setFetcher(TileFetcher* fetcher)
{
    if (fetcher == m_fetcher)
        return;
    m_fetcher = fetcher;
    reset();
}

void TileLoader::setSource(TileSource source)
{
    if (source == m_source)
        return;
    m_source = source;
    reset();
}

void TileLoader::reset()
{
    ++m_generation;
    for (auto& pending : m_pending)
        pending.fetch.cancel();
    m_pending.clear();
    m_failedAt.clear();
    m_images.clear();
}

void TileLoader::request(const QList<TileCoord>& wanted)
{
    const QSet<TileCoord> wantedSet(wanted.cbegin(), wanted.cend());
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!wantedSet.contains(it.key()) && !it->decoding) {
            it->fetch.cancel();
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_fetcher)
        return;
    const qint64 now = m_clock.monotonicMs();
    for (const TileCoord& tile : wanted) {
        if (m_pending.contains(tile) || m_images.contains(tile))
            continue;
        if (const auto failed = m_failedAt.constFind(tile); failed != m_failedAt.constEnd()) {
            if (now - *failed < retryAfter.count())
                continue;
            m_failedAt.erase(failed);
        }
        start(tile);
    }
}

void TileLoader::start(const TileCoord& tile)
{
    QFuture<TileResult> fetch = m_fetcher->fetch(m_source, tile);
    m_pending.insert(tile, Pending { fetch, false });
    const quint64 generation = m_generation;
    // A watcher rather than a continuation: it dies with the loader, where a continuation whose
    // context has gone would still be called.
    auto* watcher = new QFutureWatcher<TileResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, tile, generation] {
        watcher->deleteLater();
        if (!watcher->isCanceled() && watcher->future().resultCount() > 0)
            onFetched(tile, generation, watcher->result());
    });
    watcher->setFuture(fetch);
}

void TileLoader::onFetched(const TileCoord& tile, quint64 generation, const TileResult& result)
{
    if (generation != m_generation)
        return;
    const auto pending = m_pending.find(tile);
    if (pending == m_pending.end())
        return;
    if (!result.hasImage()) {
        m_pending.erase(pending);
        fail(tile, result.error);
        return;
    }
    pending->decoding = true;
    auto* watcher = new QFutureWatcher<Decoded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, tile, generation] {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            onDecoded(tile, generation, watcher->result());
    });
    watcher->setFuture(runOn(decodePool(), [bytes = result.image] { return decode(bytes); }));
}

void TileLoader::onDecoded(const TileCoord& tile, quint64 generation, const Decoded& decoded)
{
    if (generation != m_generation)
        return;
    m_pending.remove(tile);
    if (decoded.image.isNull()) {
        fail(tile, decoded.error);
        return;
    }
    m_images.insert(tile, decoded.image);
    Q_EMIT tileLoaded(tile);
}

void TileLoader::fail(const TileCoord& tile, const QString& error)
{
    m_failedAt.insert(tile, m_clock.monotonicMs());
    Q_EMIT tileFailed(tile, error);
}

} // namespace korvane
