#pragma once

#include "core/tiles/map_style.h"

#include "korvane_app_export.h"

#include <QHashFunctions>
#include <QString>

namespace korvane {

// The tile server family a map draws from.
enum class TileSource {
    osm,
    carto, // dark tiles
    topo,
};

inline constexpr int tileSourceCount = 3;

// One slippy-map tile: zoom level and column and row at that zoom (256-pixel tiles).
struct TileCoord {
    int z = 0;
    int x = 0;
    int y = 0;

    // Deepest zoom any source serves; deeper levels are drawn by enlarging.
    static constexpr int maxZoom = 19;

    // Within 0..maxZoom and inside the 2^z by 2^z grid.
    bool isValid() const
    {
        if (z < 0 || z > maxZoom)
            return false;
        const int side = 1 << z;
        return x >= 0 && y >= 0 && x < side && y < side;
    }
    friend bool operator==(const TileCoord&, const TileCoord&) = default;
    friend size_t qHash(const TileCoord& tile, size_t seed = 0)
    {
        return qHashMulti(seed, tile.z, tile.x, tile.y);
    }
};

// "osm", "carto", "topo": also the map layer's identity, so that tiles of two sources never mix.
KORVANE_APP_EXPORT QString tileSourceName(TileSource source);
// topo style → topo; dark style, or auto under the dark theme → carto; otherwise osm.
KORVANE_APP_EXPORT TileSource tileSource(MapStyle style, bool darkTheme);
// Deepest zoom with tiles of their own; the map enlarges these tiles beyond it.
KORVANE_APP_EXPORT int maxNativeZoom(TileSource source);
// The credit line the source's licence asks for, without the leading "© " of the compact form.
KORVANE_APP_EXPORT QString tileAttribution(TileSource source);
// Whether the source's tiles live in the carto part of the cache rather than the common part.
KORVANE_APP_EXPORT bool usesCartoCache(TileSource source);

} // namespace korvane
