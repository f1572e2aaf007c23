#include "ui/map/map_tile_layer.h"

#include "core/tiles/map_style.h"
#include "core/tiles/tile_fetcher.h"
#include "ui/map/map_tile_grid.h"
#include "ui/map/map_view.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <cmath>

namespace korvane {
namespace {

    // How many levels up a missing tile looks for a stand-in it can show enlarged.
    constexpr int ancestorLevels = 6;

    QPointer<TileFetcher>& sharedFetcher()
    {
        static QPointer<TileFetcher> fetcher;
        return fetcher;
    }

    // Whole-pixel edges, so that neighbouring tiles meet without a hairline between them.
    QRectF snapped(const QRectF& rect)
    {
        return QRectF(QPointF(std::round(rect.left()), std::round(rect.top())),
            QPointF(std::round(rect.right()), std::round(rect.bottom())));
    }

    // The scene graph side: the rotation of the view, and the textures of the tiles on screen
    // by tile, made once per tile and freed when the tile leaves the screen.
    class TileRootNode : public QSGTransformNode {
    public:
        ~TileRootNode() override { qDeleteAll(textures); }

        QHash<TileCoord, QSGTexture*> textures;
        quint64 generation = 0;
    };

} // namespace

MapTileLayer::MapTileLayer(QQuickItem* parent)
    : MapLayer(parent)
{
    setFlag(ItemHasContents);
    connect(&m_loader, &TileLoader::tileLoaded, this, [this] { polish(); });
    connect(&m_loader, &TileLoader::tileFailed, this,
        [this](const TileCoord& tile, const QString& error) {
            polish();
            Q_EMIT tileFailed(tile.z, tile.x, tile.y, error);
        });
}

MapTileLayer::~MapTileLayer() = default;

TileFetcher* MapTileLayer::defaultFetcher()
{
    QPointer<TileFetcher>& fetcher = sharedFetcher();
    if (!fetcher) {
        fetcher = new TileFetcher(TileFetcher::defaultCacheRoot());
        if (QCoreApplication* app = QCoreApplication::instance()) {
            fetcher->moveToThread(app->thread());
            fetcher->setParent(app);
            // Gone once the event loop has quit, not among the application object's children:
            // its network manager's thread sets up the TLS backend as it ends, and that connects
            // to the application, which by then is only a QObject being taken apart (Qt warns of
            // an invalid nullptr parameter).
            QObject::connect(
                app, &QCoreApplication::aboutToQuit, fetcher.data(), &QObject::deleteLater);
        }
    }
    return fetcher;
}

void MapTileLayer::setDefaultFetcher(TileFetcher* fetcher) { sharedFetcher() = fetcher; }

void MapTileLayer::setStyle(const QString& style)
{
    if (style == m_style)
        return;
    m_style = style;
    Q_EMIT styleChanged();
    updateSource();
}

void MapTileLayer::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    updateSource();
}

const TileServers& MapTileLayer::servers() const
{
    if (const TileFetcher* fetcher = m_loader.fetcher())
        return fetcher->servers();
    if (const TileFetcher* shared = sharedFetcher())
        return shared->servers();
    return TileServers::configured();
}

void MapTileLayer::updateSource()
{
    const TileSource source = servers().servedSource(tileSource(parseMapStyle(m_style), m_dark));
    if (source == m_source)
        return;
    m_source = source;
    m_loader.setSource(source);
    polish();
    Q_EMIT sourceChanged();
}

TileFetcher* MapTileLayer::fetcher() const { return m_loader.fetcher(); }

void MapTileLayer::setFetcher(TileFetcher* fetcher)
{
    if (fetcher == m_fetcher)
        return;
    m_fetcher = fetcher;
    // The process-wide fetcher is only made when a layer without one of its own draws.
    m_loader.setFetcher(fetcher);
    updateSource();
    polish();
    Q_EMIT fetcherChanged();
}

QObject* MapTileLayer::fetcherObject() const { return m_fetcher; }

void MapTileLayer::setFetcherObject(QObject* fetcher)
{
    setFetcher(qobject_cast<TileFetcher*>(fetcher));
}

void MapTileLayer::setMaxTileMemory(qint64 bytes)
{
    if (bytes == m_loader.maxBytes())
        return;
    m_loader.setMaxBytes(bytes);
    polish();
    Q_EMIT maxTileMemoryChanged();
}

void MapTileLayer::itemChange(ItemChange change, const ItemChangeData& data)
{
    MapLayer::itemChange(change, data);
    if (change == ItemVisibleHasChanged)
        polish();
}

void MapTileLayer::updatePolish()
{
    const int shownBefore = m_shownTiles;
    const int missingBefore = m_missingTiles;
    const int levelBefore = m_tileZoom;
    const int pendingBefore = m_loader.pendingCount();
    QList<Draw> fallbacks;
    QList<Draw> exact;
    m_shownTiles = 0;
    m_missingTiles = 0;

    MapView* view = map();
    if (view && view->isReady() && isComponentComplete() && isVisible()) {
        if (!m_fetcher && !m_loader.fetcher()) {
            m_loader.setFetcher(defaultFetcher());
            updateSource();
        }
        const MapCamera& camera = view->camera();
        const int native = korvane::maxNativeZoom(m_source);
        const int level = MapTileGrid::tileZoom(camera.zoom(), native);
        m_tileZoom = level;
        m_rotation = camera.rotation();
        m_rotationCentre = camera.viewCentre();
        const QList<PlacedTile> placed = MapTileGrid::coveringTiles(camera, level);

        QList<TileCoord> wanted;
        wanted.reserve(placed.size());
        for (const PlacedTile& tile : placed) {
            if (!wanted.contains(tile.coord))
                wanted.append(tile.coord);
        }
        m_loader.request(wanted);

        for (const PlacedTile& tile : placed) {
            const QRectF target = snapped(tile.rect);
            const QImage own = m_loader.image(tile.coord);
            if (!own.isNull()) {
                exact.append(Draw { tile.coord, own, QRectF(own.rect()), target });
                ++m_shownTiles;
                continue;
            }
            ++m_missingTiles;
            bool covered = false;
            for (int up = 1; up <= ancestorLevels && level - up >= 0 && !covered; ++up) {
                const TileCoord ancestor { level - up, tile.coord.x >> up, tile.coord.y >> up };
                const QImage image = m_loader.image(ancestor);
                if (image.isNull())
                    continue;
                const QRectF part = MapTileGrid::ancestorPart(tile.coord, up);
                const QRectF source(part.x() * image.width(), part.y() * image.height(),
                    part.width() * image.width(), part.height() * image.height());
                fallbacks.append(Draw { ancestor, image, source, target });
                covered = true;
            }
            if (covered || level + 1 > native)
                continue;
            // Zooming out: the four tiles of the level below may still be held.
            for (int i = 0; i < 4; ++i) {
                const TileCoord child { level + 1, tile.coord.x * 2 + (i & 1),
                    tile.coord.y * 2 + (i >> 1) };
                const QImage image = m_loader.image(child);
                if (image.isNull())
                    continue;
                const double half = tile.rect.width() / 2;
                const QRectF quarter(tile.rect.left() + (i & 1) * half,
                    tile.rect.top() + (i >> 1) * half, half, half);
                fallbacks.append(Draw { child, image, QRectF(image.rect()), snapped(quarter) });
            }
        }
    } else {
        m_loader.request({});
    }
    m_draws = fallbacks + exact;
    update();
    if (shownBefore != m_shownTiles || missingBefore != m_missingTiles || levelBefore != m_tileZoom
        || pendingBefore != m_loader.pendingCount())
        Q_EMIT tilesChanged();
}

QSGNode* MapTileLayer::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    auto* root = static_cast<TileRootNode*>(node);
    if (!root)
        root = new TileRootNode;
    if (root->generation != m_loader.generation()) {
        // A new source: no texture of the old one may be drawn again. The nodes go first, as
        // they still point at the textures.
        while (QSGNode* old = root->firstChild()) {
            root->removeChildNode(old);
            delete old;
        }
        qDeleteAll(root->textures);
        root->textures.clear();
        root->generation = m_loader.generation();
    }

    QMatrix4x4 matrix;
    if (m_rotation != 0) {
        matrix.translate(float(m_rotationCentre.x()), float(m_rotationCentre.y()));
        matrix.rotate(float(m_rotation), 0, 0, 1);
        matrix.translate(float(-m_rotationCentre.x()), float(-m_rotationCentre.y()));
    }
    root->setMatrix(matrix);

    QHash<TileCoord, QSGTexture*> used;
    QSGNode* child = root->firstChild();
    for (const Draw& draw : std::as_const(m_draws)) {
        QSGTexture* texture = used.value(draw.image);
        if (!texture)
            texture = root->textures.take(draw.image);
        if (!texture)
            texture = window()->createTextureFromImage(draw.pixels);
        used.insert(draw.image, texture);

        QSGImageNode* image = static_cast<QSGImageNode*>(child);
        const bool fresh = !image;
        if (fresh) {
            image = window()->createImageNode();
            image->setOwnsTexture(false);
            image->setFiltering(QSGTexture::Linear);
        }
        image->setTexture(texture);
        image->setSourceRect(draw.source);
        image->setRect(draw.target);
        // Only a node with its texture may join the tree: the software renderer looks at it
        // at once.
        if (fresh)
            root->appendChildNode(image);
        child = image->nextSibling();
    }
    while (child) {
        QSGNode* next = child->nextSibling();
        root->removeChildNode(child);
        delete child;
        child = next;
    }
    qDeleteAll(root->textures);
    root->textures = std::move(used);
    return root;
}

} // namespace korvane
