#include "test_tiles.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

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

QByteArray TestTiles::labelledPng(TileCoord tile)
{
    // Pale, so that what is drawn over the map stands out as it does on real tiles.
    const QColor pale = QColor::fromHsv(colour(tile).hsvHue(), 40, 238);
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

} // namespace korvane::test
