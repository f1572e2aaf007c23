#pragma once

#include "core/tiles/tile_servers.h"
#include "core/tiles/tile_source.h"

#include "support/http_test_server.h"

#include <QByteArray>
#include <QColor>
#include <QRegularExpression>

#include <functional>

class QImage;
class QRectF;

namespace korvane {
class MapView;
}

namespace korvane::test {

// Map tiles for tests: plain PNG squares whose colour says which tile they are, and a handler
// that serves them for "<prefix>/{z}/{x}/{y}.png" from an HttpTestServer.
struct TestTiles {
    // A colour of its own for each tile of the first levels (wrapping beyond).
    static QColor colour(TileCoord tile);
    static QByteArray png(const QColor& colour, int side = 256);
    static QByteArray png(TileCoord tile) { return png(colour(tile)); }
    // The tile in a pale shade of its colour with a thin darker edge and its numbers in a corner,
    // for screenshots.
    static QByteArray labelledPng(TileCoord tile);
    // The colour of a labelled tile away from its edge and numbers.
    static QColor labelledColour(TileCoord tile);
    // How many tiles of `level` whose middles lie inside `area` (window coordinates) show there,
    // in `shot` of the window, the colour `paint` gives them (within a small tolerance): tiles
    // drawn from their own images. The map must not be turned.
    static int tilesShown(const QImage& shot, const MapView& view, int level, const QRectF& area,
        const std::function<QColor(TileCoord)>& paint);
    // The tile a request path names below `prefix` (a regular expression, "/carto/[a-d]/dark_all"),
    // if it names one.
    static std::optional<TileCoord> parse(const QString& path, const QString& prefix);
    // Answers every tile request below `prefix` with its tile (cacheable for an hour) in the
    // colour `paint` gives it (colour() by default), anything else with 404.
    static HttpTestServer::Handler handler(const QString& prefix,
        QByteArray cacheControl = "max-age=3600", std::function<QColor(TileCoord)> paint = {});
    // The servers of a build without tile settings, moved onto loopback servers: the same tile
    // paths and User-Agent, with the address before the path replaced by the servers' bases
    // ("http://127.0.0.1:<port>").
    static TileServers defaultServersOn(const QString& osmBase, const QString& topoBase);
};

} // namespace korvane::test
