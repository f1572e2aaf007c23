#pragma once

#include "core/tiles/tile_source.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace korvane {

// Where tiles come from: the base addresses of the tile servers, the carto access key and the
// User-Agent every tile request carries. The configured set comes from the build settings; an
// empty or unusable address turns that server off, and carto also needs its key. The key goes
// only into request addresses: anything written to a log uses redactedTileUrl.
struct KORVANE_APP_EXPORT TileServers {
    // The maker's tile server, serving "/osm/..." and "/topo/...".
    QString makerUrl;
    // Fallbacks for a failed tile of the maker's server.
    QString osmUrl;
    QString topoUrl;
    // CARTO's basemap; "{s}" in it stands for one of the subdomains "a" to "d".
    QString cartoUrl;
    QString cartoKey;
    QString userAgent;

    // The servers this build was configured with.
    static const TileServers& configured();
    // "Korvane-Mesh/<version> (<bundle identifier>)".
    static QString defaultUserAgent();

    // Addresses to try for one tile, primary first; empty when the source is off or the tile is
    // outside the grid.
    QList<QUrl> tileUrls(TileSource source, TileCoord tile) const;
    bool isAvailable(TileSource source) const;
};

// The address with the value of its "key" query parameter replaced by "…": the only form of a
// tile address that may reach a log or a user-visible text.
KORVANE_APP_EXPORT QString redactedTileUrl(const QUrl& url);

} // namespace korvane
