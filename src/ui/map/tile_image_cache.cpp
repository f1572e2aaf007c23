#include "ui/map/tile_image_cache.h"

#include <algorithm>

namespace korvane {

TileImageCache::TileImageCache(qint64 maxBytes)
    : m_maxBytes(std::max<qint64>(0, maxBytes))
{
}

void TileImageCache::setMaxBytes(qint64 bytes)
{
    m_maxBytes = std::max<qint64>(0, bytes);
    evict();
}

QImage TileImageCache::take(const TileCoord& tile)
{
    const auto found = m_index.constFind(tile);
    if (found == m_index.constEnd())
        return {};
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().image;
}

QImage TileImageCache::peek(const TileCoord& tile) const
{
    const auto found = m_index.constFind(tile);
    return found == m_index.constEnd() ? QImage() : (*found)->image;
}

void TileImageCache::insert(const TileCoord& tile, const QImage& image)
{
    if (image.isNull())
        return;
    if (const auto found = m_index.constFind(tile); found != m_index.constEnd()) {
        m_bytes -= (*found)->image.sizeInBytes();
        m_entries.erase(*found);
        m_index.remove(tile);
    }
    m_entries.push_front(Entry { tile, image });
    m_index.insert(tile, m_entries.begin());
    m_bytes += image.sizeInBytes();
    evict();
}

void TileImageCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

void TileImageCache::evict()
{
    while (m_bytes > m_maxBytes && !m_entries.empty()) {
        const Entry& last = m_entries.back();
        m_bytes -= last.image.sizeInBytes();
        m_index.remove(last.tile);
        m_entries.pop_back();
    }
}

} // namespace korvane
