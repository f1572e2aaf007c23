#include "core/tiles/tile_servers.h"

#include "core/tiles/tile_build_settings.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString keyParameter = u"key"_s;

    // The address, or an invalid one when it is not an http(s) address with a host.
    QUrl checked(const QString& address)
    {
        QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"https"_s && scheme != u"http"_s))
            return {};
        return url;
    }

    // The base address with the tile path after it.
    QUrl joined(QString base, const QString& path)
    {
        while (base.endsWith(u'/'))
            base.chop(1);
        return checked(base + path);
    }

    QString tilePath(TileCoord tile)
    {
        return u"/%1/%2/%3.png"_s.arg(tile.z).arg(tile.x).arg(tile.y);
    }

    // A fallback server's address of the tile: its template filled in, or its base address
    // followed by the tile path.
    QUrl fallbackTileUrl(const QString& address, TileCoord tile)
    {
        if (!address.contains(u"{z}"_s))
            return joined(address, tilePath(tile));
        QString filled = address;
        filled.replace(u"{z}"_s, QString::number(tile.z))
            .replace(u"{x}"_s, QString::number(tile.x))
            .replace(u"{y}"_s, QString::number(tile.y));
        return checked(filled);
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

TileServers TileServers::defaults()
{
    return { {}, QString::fromUtf8(KORVANE_TILE_OSM_URL_DEFAULT),
        QString::fromUtf8(KORVANE_TILE_TOPO_URL_DEFAULT), {}, {}, defaultUserAgent() };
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
            add(fallbackTileUrl(osmUrl, tile));
        break;
    case TileSource::topo:
        if (!makerUrl.isEmpty())
            add(joined(makerUrl, u"/topo"_s + tilePath(tile)));
        if (!topoUrl.isEmpty())
            add(fallbackTileUrl(topoUrl, tile));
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

TileSource TileServers::servedSource(TileSource wanted) const
{
    if (wanted == TileSource::osm || isAvailable(wanted) || !isAvailable(TileSource::osm))
        return wanted;
    return TileSource::osm;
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
