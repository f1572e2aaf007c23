/*
 * Works out which tiles to draw for a camera, by plain arithmetic with no state kept between
 * calls. A fractional zoom is rounded to a tile level; the view, turned back into the unrotated
 * frame, then gives a range of columns and rows at that level, listed with the central tiles
 * first. Columns repeat round the world, while rows stop at its top and bottom. A separate helper
 * finds the part of an ancestor's image that can stand in for a tile.
 */
#include "ui/map/map_tile_grid.h"

#include "ui/map/map_camera.h"

#include <algorithm>
#include <cmath>

namespace korvane {

int MapTileGrid::tileZoom(double zoom, int maxNativeZoom)
{
    if (!std::isfinite(zoom))
        return 0;
    // Halves round away from zero, so zoom 3.5 gives level 4 and 3.4 gives 3. The inner max keeps
    // the upper bound from dropping below 0, which std::clamp does not allow.
    return std::clamp(static_cast<int>(std::lround(zoom)), 0, std::max(0, maxNativeZoom));
}

QList<PlacedTile> MapTileGrid::coveringTiles(const MapCamera& camera, int level, double margin)
{
    QList<PlacedTile> tiles;
    const QSizeF view = camera.viewport();
    if (view.isEmpty() || level < 0 || level > TileCoord::maxZoom)
        return tiles;

    // The view's corners in the unrotated frame around its centre.
    const QPointF centre = camera.viewCentre();
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    const QPointF corners[] = { { -margin, -margin }, { view.width() + margin, -margin },
        { -margin, view.height() + margin }, { view.width() + margin, view.height() + margin } };
    for (const QPointF& corner : corners) {
        const QPointF p = centre + camera.unrotate(corner - centre);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }

    const double worldSize = camera.worldSize();
    const int side = 1 << level;
    const double tileSize = worldSize / side;
    // The unrotated frame maps world units w to centre + (w - camera centre) * worldSize.
    const QPointF origin = centre - camera.centreWorld() * worldSize;
    // floor rather than a bare cast, which would round -0.3 to column 0 instead of -1.
    const auto firstColumn = static_cast<qint64>(std::floor((left - origin.x()) / tileSize));
    const auto lastColumn = static_cast<qint64>(std::floor((right - origin.x()) / tileSize));
    const auto firstRow
        = std::max<qint64>(0, static_cast<qint64>(std::floor((top - origin.y()) / tileSize)));
    const auto lastRow = std::min<qint64>(
        side - 1, static_cast<qint64>(std::floor((bottom - origin.y()) / tileSize)));
    // A view far wider than the world (a tiny zoom on a huge screen) is capped, not looped.
    if (lastColumn - firstColumn > 4096 || lastRow < firstRow)
        return tiles;

    for (qint64 row = firstRow; row <= lastRow; ++row) {
        for (qint64 column = firstColumn; column <= lastColumn; ++column) {
            // The remainder keeps the sign of column: with side 4, column -1 gives -1, then 3. The
            // rectangle below uses the unwrapped column, so repeated worlds lie side by side.
            const int wrapped = static_cast<int>(((column % side) + side) % side);
            const QRectF rect(
                origin.x() + column * tileSize, origin.y() + row * tileSize, tileSize, tileSize);
            tiles.append(PlacedTile { TileCoord { level, wrapped, static_cast<int>(row) }, rect });
        }
    }
    std::stable_sort(
        tiles.begin(), tiles.end(), [centre](const PlacedTile& a, const PlacedTile& b) {
            const QPointF da = a.rect.center() - centre;
            const QPointF db = b.rect.center() - centre;
            return da.x() * da.x() + da.y() * da.y() < db.x() * db.x() + db.y() * db.y();
        });
    return tiles;
}

QRectF MapTileGrid::ancestorPart(TileCoord coord, int levels)
{
    if (levels <= 0)
        return { 0, 0, 1, 1 };
    const int span = 1 << levels;
    const double size = 1.0 / span;
    // For x = 5 two levels up, span is 4 and 5 % 4 = 1, so the part starts at 0.25 and is 0.25
    // wide.
    return { (coord.x % span) * size, (coord.y % span) * size, size, size };
}

} // namespace korvane
