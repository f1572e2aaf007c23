#pragma once

#include "core/tiles/tile_source.h"

#include "korvane_app_export.h"

#include <QList>
#include <QRectF>

namespace korvane {

class MapCamera;

// One tile as a map draws it: its address (the column wrapped into the grid) and where it goes,
// in view pixels before the camera's rotation is applied around the view's centre.
struct PlacedTile {
    TileCoord coord;
    QRectF rect;

    friend bool operator==(const PlacedTile&, const PlacedTile&) = default;
};

// Which tiles cover a view. Tiles come from the zoom level nearest the camera's, no deeper than
// the source's native maximum; beyond it the deepest tiles are drawn enlarged. The world repeats
// east and west, so a wide view holds the same tile more than once. Pure functions.
struct KORVANE_APP_EXPORT MapTileGrid {
    // The tile level drawn at a camera zoom.
    static int tileZoom(double zoom, int maxNativeZoom);
    // The tiles of `level` that cover the view, rotation included, grown by `margin` pixels on
    // every side, nearest the view's centre first.
    static QList<PlacedTile> coveringTiles(const MapCamera& camera, int level, double margin = 0);
    // Where tile `coord`'s image is inside the image of its ancestor `levels` zoom levels up, as
    // fractions of that image (a square within 0..1).
    static QRectF ancestorPart(TileCoord coord, int levels);
};

} // namespace korvane
