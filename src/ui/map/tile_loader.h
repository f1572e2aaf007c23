#pragma once

#include "core/async/clock.h"
#include "core/tiles/tile_image.h"
#include "core/tiles/tile_result.h"
#include "core/tiles/tile_source.h"
#include "ui/map/tile_image_cache.h"

#include "korvane_app_export.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <chrono>

namespace korvane {

class TileFetcher;

// The tiles of one map layer: asks the tile fetcher (network and disk cache, which do their own
// work off the GUI thread) for the tiles the layer wants, decodes the bodies on a pool of worker
// threads, and keeps the decoded images in a memory cache with a byte cap. Tiles the layer no
// longer wants are cancelled; a tile that failed is not asked for again for a while. Changing the
// source or the fetcher drops every image and request, so tiles of two sources never mix.
// Lives on the GUI thread.
class KORVANE_APP_EXPORT TileLoader : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 defaultMaxBytes = 64LL * 1024 * 1024;
    static constexpr int maxImageSide = maxTileImageSide;
    static constexpr std::chrono::milliseconds retryAfter { 30000 };

    explicit TileLoader(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~TileLoader() override;

    TileFetcher* fetcher() const;
    void setFetcher(TileFetcher* fetcher);
    TileSource source() const { return m_source; }
    void setSource(TileSource source);
    void setMaxBytes(qint64 bytes) { m_images.setMaxBytes(bytes); }
    qint64 maxBytes() const { return m_images.maxBytes(); }

    // The tiles wanted now, most important first: asks for those neither held nor on their way
    // (nor failed lately) and cancels those on their way that are no longer wanted.
    void request(const QList<TileCoord>& wanted);

    // A decoded image, marked as used; null when not held.
    QImage image(const TileCoord& tile) { return m_images.take(tile); }
    QImage peek(const TileCoord& tile) const { return m_images.peek(tile); }
    const TileImageCache& images() const { return m_images; }
    int pendingCount() const { return static_cast<int>(m_pending.size()); }
    bool isPending(const TileCoord& tile) const { return m_pending.contains(tile); }
    // Raised whenever the images are dropped (source or fetcher changed).
    quint64 generation() const { return m_generation; }

    using Decoded = DecodedTile;
    // decodeTile: safe on any thread.
    static Decoded decode(const QByteArray& bytes) { return decodeTile(bytes); }

Q_SIGNALS:
    void tileLoaded(const korvane::TileCoord& tile);
    void tileFailed(const korvane::TileCoord& tile, const QString& error);

private:
    struct Pending {
        QFuture<TileResult> fetch;
        bool decoding = false;
    };

    void start(const TileCoord& tile);
    void onFetched(const TileCoord& tile, quint64 generation, const TileResult& result);
    void onDecoded(const TileCoord& tile, quint64 generation, const Decoded& decoded);
    void fail(const TileCoord& tile, const QString& error);
    void reset();

    Clock& m_clock;
    QPointer<TileFetcher> m_fetcher;
    TileSource m_source = TileSource::osm;
    TileImageCache m_images { defaultMaxBytes };
    QHash<TileCoord, Pending> m_pending;
    // When each failed tile failed (monotonic milliseconds).
    QHash<TileCoord, qint64> m_failedAt;
    quint64 m_generation = 0;
};

} // namespace korvane
