#include "core/tiles/tile_source.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString tileSourceName(TileSource source)
{
    switch (source) {
    case TileSource::osm:
        return u"osm"_s;
    case TileSource::carto:
        return u"carto"_s;
    case TileSource::topo:
        return u"topo"_s;
    }
    return u"osm"_s;
}

TileSource tileSource(MapStyle style, bool darkTheme)
{
    switch (style) {
    case MapStyle::topo:
        return TileSource::topo;
    case MapStyle::dark:
        return TileSource::carto;
    case MapStyle::auto_:
        return darkTheme ? TileSource::carto : TileSource::osm;
    case MapStyle::light:
        break;
    }
    return TileSource::osm;
}

int maxNativeZoom(TileSource source) { return source == TileSource::topo ? 17 : 19; }

QString tileAttribution(TileSource source)
{
    switch (source) {
    case TileSource::osm:
        break;
    case TileSource::carto:
        return u"OpenStreetMap contributors © CARTO"_s;
    case TileSource::topo:
        // Two credits, the data's and the map style's, as OpenTopoMap asks them to be shown.
        return u"OpenStreetMap contributors, SRTM | © OpenTopoMap (CC-BY-SA)"_s;
    }
    return u"OpenStreetMap contributors"_s;
}

bool usesCartoCache(TileSource source) { return source == TileSource::carto; }

} // namespace korvane
