#pragma once

#include "core/tiles/tile_source.h"

#include "korvane_app_export.h"

#include <QHash>
#include <QImage>

#include <list>

namespace korvane {

// Decoded tile images of one tile source kept in memory, least recently used first out once
// their bytes pass the cap. Images drawn on screen are touched every frame, so the cap takes
// tiles that went out of view first. GUI thread only.
class KORVANE_APP_EXPORT TileImageCache {
public:
    explicit TileImageCache(qint64 maxBytes);

    qint64 maxBytes() const { return m_maxBytes; }
    void setMaxBytes(qint64 bytes);

    // The image and marks it as just used; null when absent.
    QImage take(const TileCoord& tile);
    // The image without marking it; null when absent.
    QImage peek(const TileCoord& tile) const;
    bool contains(const TileCoord& tile) const { return m_index.contains(tile); }
    void insert(const TileCoord& tile, const QImage& image);
    void clear();

    qint64 bytes() const { return m_bytes; }
    int count() const { return static_cast<int>(m_index.size()); }

private:
    struct Entry {
        TileCoord tile;
        QImage image;
    };
    using List = std::list<Entry>;

    void evict();

    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    // Most recently used first.
    List m_entries;
    QHash<TileCoord, List::iterator> m_index;
};

} // namespace korvane
