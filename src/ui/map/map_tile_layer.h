#pragma once

#include "core/tiles/tile_servers.h"
#include "core/tiles/tile_source.h"
#include "ui/map/map_layer.h"
#include "ui/map/tile_loader.h"

#include <QImage>
#include <QList>
#include <QRectF>

namespace korvane {

class TileFetcher;

// The raster base layer of a map: picks the tile source from the map style and the theme's
// brightness ("topo" → topo; "dark", or "auto" under a dark theme → carto; otherwise osm), drawing
// osm tiles instead of a source the fetcher has no server for (carto without its key), and
// covers the view with tiles of the level nearest the camera's zoom (beyond the source's native
// maximum, the deepest tiles enlarged), and while a tile is on its way shows the part of an
// ancestor (or the children) it already holds. Tiles come through a TileLoader from the tile
// fetcher: the process-wide one unless another is set. A change of source drops every tile of
// the old one. The images are handed to the scene graph as textures of tiles on screen only. A
// hidden layer asks for no tiles (and cancels those on their way).
class KORVANE_APP_EXPORT MapTileLayer : public korvane::MapLayer {
    Q_OBJECT
    QML_ELEMENT

    // The map style by name: "auto", "light", "dark" or "topo"; anything else reads as "auto".
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    // Whether the application shows its dark theme.
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QString source READ sourceName NOTIFY sourceChanged)
    Q_PROPERTY(QString attribution READ attribution NOTIFY sourceChanged)
    Q_PROPERTY(int maxNativeZoom READ maxNativeZoom NOTIFY sourceChanged)
    // The TileFetcher tiles come from; null means the process-wide one.
    Q_PROPERTY(QObject* fetcher READ fetcherObject WRITE setFetcherObject NOTIFY fetcherChanged)
    // Cap of the decoded tiles held in memory, in bytes.
    Q_PROPERTY(
        qint64 maxTileMemory READ maxTileMemory WRITE setMaxTileMemory NOTIFY maxTileMemoryChanged)
    // The tile level drawn now, and how many of the view's tiles are drawn from their own
    // image, still missing, and on their way.
    Q_PROPERTY(int tileZoom READ tileZoom NOTIFY tilesChanged)
    Q_PROPERTY(int shownTiles READ shownTiles NOTIFY tilesChanged)
    Q_PROPERTY(int missingTiles READ missingTiles NOTIFY tilesChanged)
    Q_PROPERTY(int pendingTiles READ pendingTiles NOTIFY tilesChanged)

public:
    explicit MapTileLayer(QQuickItem* parent = nullptr);
    ~MapTileLayer() override;

    // The fetcher of every layer without one of its own: made on first use with the configured
    // servers and the cache folder in the application's cache directory, owned by the
    // application object and deleted once its event loop has quit.
    static TileFetcher* defaultFetcher();
    // Replaces it (a container or a test); null goes back to making one on demand. Layers made
    // afterwards use it.
    static void setDefaultFetcher(TileFetcher* fetcher);

    QString style() const { return m_style; }
    void setStyle(const QString& style);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    TileSource source() const { return m_source; }
    QString sourceName() const { return tileSourceName(m_source); }
    QString attribution() const { return tileAttribution(m_source); }
    int maxNativeZoom() const { return korvane::maxNativeZoom(m_source); }
    TileFetcher* fetcher() const;
    void setFetcher(TileFetcher* fetcher);
    QObject* fetcherObject() const;
    void setFetcherObject(QObject* fetcher);
    qint64 maxTileMemory() const { return m_loader.maxBytes(); }
    void setMaxTileMemory(qint64 bytes);
    int tileZoom() const { return m_tileZoom; }
    int shownTiles() const { return m_shownTiles; }
    int missingTiles() const { return m_missingTiles; }
    int pendingTiles() const { return m_loader.pendingCount(); }
    const TileLoader& loader() const { return m_loader; }

Q_SIGNALS:
    void styleChanged();
    void darkChanged();
    void sourceChanged();
    void fetcherChanged();
    void maxTileMemoryChanged();
    void tilesChanged();
    // A tile of the view could not be had; `error` is the Russian reason.
    void tileFailed(int z, int x, int y, const QString& error);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    // One image drawn: which tile's image, the part of it, and where in the unrotated view.
    struct Draw {
        TileCoord image;
        QImage pixels;
        QRectF source;
        QRectF target;
    };

    void updateSource();
    // The servers of the fetcher tiles come from, or will come from once the layer draws.
    const TileServers& servers() const;

    QString m_style = QStringLiteral("auto");
    bool m_dark = false;
    TileSource m_source = TileSource::osm;
    QPointer<TileFetcher> m_fetcher;
    TileLoader m_loader;
    QList<Draw> m_draws;
    QPointF m_rotationCentre;
    double m_rotation = 0;
    int m_tileZoom = 0;
    int m_shownTiles = 0;
    int m_missingTiles = 0;
};

} // namespace korvane
