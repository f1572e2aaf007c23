#include "core/tiles/tile_servers.h"

#include "core/tiles/tile_build_settings.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString keyParameter = u"key"_s;

    // The base address with the tile path after it, or an invalid address when the base is not
    // an http(s) address with a host.
    QUrl joined(QString base, const QString& path)
    {
        while (base.endsWith(u'/'))
            base.chop(1);
        QUrl url(base + path, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"https"_s && scheme != u"http"_s))
            return {};
        return url;
    }

    QString tilePath(TileCoord tile)
    {
        return u"/%1/%2/%3.png"_s.arg(tile.z).arg(tile.x).arg(tile.y);
    }

    QUrl cartoTileUrl(const TileServers& servers, TileCoord tile)
    {
        if (servers.cartoKey.isEmpty())
            return {};
        // A tile always comes from the same subdomain, so its cache entry is found again.
        static constexpr char16_t subdomains[] = u"abcd";
        QString base = servers.cartoUrl;
        base.replace(u"{s}"_s, QString(QChar(subdomains[(tile.x + tile.y) % 4])));
        QUrl url = joined(base, u"/dark_all"_s + tilePath(tile));
        if (!url.isValid())
            return {};
        QUrlQuery query;
        query.addQueryItem(keyParameter, servers.cartoKey);
        url.setQuery(query);
        return url;
    }

} // namespace

const TileServers& TileServers::configured()
{
    static const TileServers servers { QString::fromUtf8(KORVANE_TILE_MAKER_URL),
        QString::fromUtf8(KORVANE_TILE_OSM_URL), QString::fromUtf8(KORVANE_TILE_TOPO_URL),
        QString::fromUtf8(KORVANE_TILE_CARTO_URL), QString::fromUtf8(KORVANE_TILE_CARTO_KEY),
        defaultUserAgent() };
    return servers;
}

QString TileServers::defaultUserAgent()
{
    return u"Korvane-Mesh/%1 (%2)"_s.arg(
        QString::fromUtf8(KORVANE_APP_VERSION), QString::fromUtf8(KORVANE_BUNDLE_ID));
}

QList<QUrl> TileServers::tileUrls(TileSource source, TileCoord tile) const
{
    QList<QUrl> urls;
    if (!tile.isValid())
        return urls;
    auto add = [&urls](const QUrl& url) {
        if (url.isValid())
            urls.append(url);
    };
    switch (source) {
    case TileSource::osm:
        if (!makerUrl.isEmpty())
            add(joined(makerUrl, u"/osm"_s + tilePath(tile)));
        if (!osmUrl.isEmpty())
            add(joined(osmUrl, tilePath(tile)));
        break;
    case TileSource::topo:
        if (!makerUrl.isEmpty())
            add(joined(makerUrl, u"/topo"_s + tilePath(tile)));
        if (!topoUrl.isEmpty())
            add(joined(topoUrl, tilePath(tile)));
        break;
    case TileSource::carto:
        if (!cartoUrl.isEmpty())
            add(cartoTileUrl(*this, tile));
        break;
    }
    return urls;
}

bool TileServers::isAvailable(TileSource source) const
{
    return !tileUrls(source, TileCoord {}).isEmpty();
}

QString redactedTileUrl(const QUrl& url)
{
    QUrl copy = url;
    QUrlQuery query(copy);
    if (query.hasQueryItem(keyParameter)) {
        const auto items = query.queryItems(QUrl::FullyEncoded);
        QUrlQuery redacted;
        for (const auto& [name, value] : items)
            redacted.addQueryItem(name, name == keyParameter ? u"…"_s : value);
        copy.setQuery(redacted);
    }
    // No user info either: a password would ride along otherwise.
    return copy.toString(QUrl::RemoveUserInfo);
}

} // namespace korvane
