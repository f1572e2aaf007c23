#include "test_tiles.h"

#include "ui/map/map_view.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane::test {

QColor TestTiles::colour(TileCoord tile)
{
    return QColor::fromHsv((tile.x * 67 + tile.y * 131 + tile.z * 17) % 360,
        90 + (tile.z * 9) % 120, 200 + (tile.x + tile.y) % 50);
}

QByteArray TestTiles::png(const QColor& colour, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor TestTiles::labelledColour(TileCoord tile)
{
    // Pale, so that what is drawn over the map stands out as it does on real tiles.
    return QColor::fromHsv(colour(tile).hsvHue(), 40, 238);
}

QByteArray TestTiles::labelledPng(TileCoord tile)
{
    const QColor pale = labelledColour(tile);
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(pale);
    {
        QPainter painter(&image);
        painter.setPen(pale.darker(125));
        painter.drawRect(0, 0, 255, 255);
        painter.drawText(QRect(6, 4, 200, 20), Qt::AlignLeft | Qt::AlignTop,
            u"%1/%2/%3"_s.arg(tile.z).arg(tile.x).arg(tile.y));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<TileCoord> TestTiles::parse(const QString& path, const QString& prefix)
{
    const QRegularExpression pattern(
        u"^"_s + prefix + u"/(?<z>\\d+)/(?<x>\\d+)/(?<y>\\d+)\\.png$"_s);
    const auto match = pattern.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    return TileCoord { match.captured(u"z"_s).toInt(), match.captured(u"x"_s).toInt(),
        match.captured(u"y"_s).toInt() };
}

HttpTestServer::Handler TestTiles::handler(
    const QString& prefix, QByteArray cacheControl, std::function<QColor(TileCoord)> paint)
{
    if (!paint)
        paint = [](TileCoord tile) { return colour(tile); };
    return [prefix, cacheControl, paint](const HttpRequestRecord& request) {
        const auto tile = parse(request.path(), prefix);
        if (!tile || !tile->isValid())
            return HttpResponse::withStatus(404, "no such tile");
        return HttpResponse::ok(png(paint(*tile)),
            { { "Content-Type", "image/png" }, { "Cache-Control", cacheControl } });
    };
}

int TestTiles::tilesShown(const QImage& shot, const MapView& view, int level, const QRectF& area,
    const std::function<QColor(TileCoord)>& paint)
{
    const MapCamera& camera = view.camera();
    const int side = 1 << level;
    QSet<TileCoord> seen;
    int shown = 0;
    for (double y = area.top(); y < area.bottom(); y += 16) {
        for (double x = area.left(); x < area.right(); x += 16) {
            const QPointF world = camera.screenToWorld(view.mapFromScene(QPointF(x, y))) * side;
            TileCoord tile { level, int(std::floor(world.x())), int(std::floor(world.y())) };
            tile.x = ((tile.x % side) + side) % side;
            if (!tile.isValid() || seen.contains(tile))
                continue;
            seen.insert(tile);
            const QPointF middleWorld(
                (std::floor(world.x()) + 0.5) / side, (std::floor(world.y()) + 0.5) / side);
            const QPointF middle = view.mapToScene(camera.worldToScreen(middleWorld));
            if (!area.contains(middle))
                continue;
            const QColor pixel = shot.pixelColor((middle * shot.devicePixelRatio()).toPoint());
            const QColor wanted = paint(tile);
            if (std::abs(pixel.red() - wanted.red()) <= 4
                && std::abs(pixel.green() - wanted.green()) <= 4
                && std::abs(pixel.blue() - wanted.blue()) <= 4)
                ++shown;
        }
    }
    return shown;
}

TileServers TestTiles::defaultServersOn(const QString& osmBase, const QString& topoBase)
{
    const auto moved = [](const QString& address, const QString& base) {
        const qsizetype path = address.indexOf(u'/', address.indexOf(u"://"_s) + 3);
        return base + address.mid(path);
    };
    TileServers servers = TileServers::defaults();
    servers.osmUrl = moved(servers.osmUrl, osmBase);
    servers.topoUrl = moved(servers.topoUrl, topoBase);
    return servers;
}

} // namespace korvane::test
