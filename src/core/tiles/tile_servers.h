#pragma once

#include "core/tiles/tile_source.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace korvane {

// Where tiles come from: the addresses of the tile servers, the carto access key and the
// User-Agent every tile request carries. The configured set comes from the build settings; an
// empty or unusable address turns that server off, and carto also needs its key. The key goes
// only into request addresses: anything written to a log uses redactedTileUrl.
struct KORVANE_APP_EXPORT TileServers {
    // The maker's tile server, serving "/osm/..." and "/topo/...".
    QString makerUrl;
    // Fallbacks for a failed tile of the maker's server (the only servers when there is no maker's
    // server): tile address templates with "{z}", "{x}" and "{y}"; an address without "{z}" is a
    // base address that "/{z}/{x}/{y}.png" follows.
    QString osmUrl;
    QString topoUrl;
    // CARTO's basemap; "{s}" in it stands for one of the subdomains "a" to "d".
    QString cartoUrl;
    QString cartoKey;
    QString userAgent;

    // The servers this build was configured with.
    static const TileServers& configured();
    // The servers of a build without tile settings of its own: the public OpenStreetMap and
    // OpenTopoMap servers, no maker's server, no carto.
    static TileServers defaults();
    // "Korvane-Mesh/<version> (<bundle identifier>)".
    static QString defaultUserAgent();

    // Addresses to try for one tile, primary first; empty when the source is off or the tile is
    // outside the grid.
    QList<QUrl> tileUrls(TileSource source, TileCoord tile) const;
    bool isAvailable(TileSource source) const;
    // The source a map draws when its style asks for `wanted`: a source without a usable server
    // (carto without its key, say) is drawn with osm tiles instead of leaving the map empty.
    TileSource servedSource(TileSource wanted) const;
};

// The address with the value of its "key" query parameter replaced by "…": the only form of a
// tile address that may reach a log or a user-visible text.
KORVANE_APP_EXPORT QString redactedTileUrl(const QUrl& url);

} // namespace korvane
