/*
 * Turns the points of the filtered nodes into marker, search and overlap rows and moves the map's
 * camera for the page. attach subscribes to the providers, and new points go through setPoints,
 * which rebuilds the number index, then the marker rows, then the search rows, as each step reads
 * the result of the one before. Camera work that has to wait for a ready map or a known point is
 * gathered in afterFrame, which settleFirstView calls at once for the first view and
 * scheduleAfterFrame queues otherwise. Setters ignore an unchanged value.
 */
#include "features/map/map_page_model.h"

#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "core/proto/mesh.h"
#include "features/nodes/open_node.h"
#include "ui/theme/theme.h"

#include <QMarginsF>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QColor mapHighlightRing { 0xE5, 0x39, 0x35 };
    const QColor mapFavoriteRing { 0xFF, 0xC1, 0x07 };
    const QColor mapSpoofedRing { 0xFF, 0x57, 0x22 };
    const QColor mapCorrectedRing { 0x9C, 0x27, 0xB0 };

    // Screen projections carry rounding noise; a point exactly at the limit still counts.
    constexpr double mapOverlapSlack = 1e-6;

    // Falls back to the secondary colour when the theme's scheme has no valid tertiary one.
    QColor mapOwnRingColour()
    {
        const ColorScheme colours = Theme::instance()->colors();
        return colours.tertiary.isValid() ? colours.tertiary : colours.secondary;
    }

} // namespace

MapMarkerRow MapPageModel::markerRow(
    const MapPoint& point, bool highlighted, const QColor& own, const QColor& surface)
{
    MapMarkerRow row;
    row.num = point.num;
    row.latitude = point.lat;
    row.longitude = point.lon;
    row.shortLabel = point.shortLabel;
    row.longLabel = point.longLabel;
    row.idText = proto::nodeIdString(static_cast<quint32>(point.num));
    row.tooltip = tooltipText(point);
    // Several rules can hold for one point: an own node that is also a favourite gets the own
    // colour, while row.favorite below still reports the favourite.
    if (highlighted)
        row.ringColor = mapHighlightRing;
    else if (point.isMe)
        row.ringColor = own;
    else if (point.isFavorite)
        row.ringColor = mapFavoriteRing;
    else if (point.spoofed)
        row.ringColor = mapSpoofedRing;
    else if (point.corrected)
        row.ringColor = mapCorrectedRing;
    else
        row.ringColor = surface;
    const bool marked
        = highlighted || point.isMe || point.isFavorite || point.corrected || point.spoofed;
    // With the ring counted on both sides, 34 + 2 * 3 and 36 + 2 * 2 both make 40.
    row.ringWidth = marked ? 3 : 2;
    row.avatarSize = marked ? 34 : 36;
    row.markerOpacity = point.isStale && !highlighted ? 0.5 : 1;
    row.favorite = point.isFavorite;
    row.highlighted = highlighted;
    return row;
}

QString MapPageModel::tooltipText(const MapPoint& point)
{
    QStringList parts { point.longLabel };
    if (point.mirrorOnly)
        parts << u"(зеркало)"_s;
    if (point.corrected)
        parts << u"· скорректировано"_s;
    if (point.spoofed)
        parts << u"· вероятно, подменённая точка"_s;
    return parts.join(u' ');
}

QString MapPageModel::titleText(qsizetype points)
{
    return points > 0 ? u"Карта (%1)"_s.arg(points) : u"Карта"_s;
}

QString MapPageModel::emptyStateText(bool filtered)
{
    if (filtered)
        return u"Под фильтр не подходит ни одна нода с координатами."_s;
    return u"Нет нод с координатами.\nЭто нормально: начиная с прошивки 2.8 отправка позиции по "
           u"умолчанию выключена."_s;
}

MapPageModel::MapPageModel(QObject* parent)
    : QObject(parent)
{
}

MapPageModel::MapPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

MapPageModel::~MapPageModel() = default;

// A model built with a container is attached already and must not subscribe twice; one made by QML
// looks its container up here.
void MapPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void MapPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    // The cache compares points and highlights but not colours, so without the clear a theme
    // change would leave the old ring colours in the rows.
    connect(Theme::instance(), &Theme::changed, this, [this] {
        m_markerCache.clear();
        refreshMarkers();
    });
    m_filterSubscription = container.listen(
        nodeFilterProvider,
        [this](const NodeFilter& filter) {
            // Both values are taken before m_filter is replaced, because the getters read it. A
            // change from one active filter to another with the same search text emits nothing.
            const bool marked = filterMarked();
            const QString query = queryText();
            m_filter = filter;
            if (marked != filterMarked() || query != queryText()) {
                Q_EMIT filterChanged();
                Q_EMIT emptyTextChanged();
            }
        },
        true);
    m_areaSubscription = container.listen(
        nodeAreaProvider,
        [this](const std::optional<NodeArea>& area) {
            // Without an area the path stays empty, so dropping the area also removes the ring
            // drawn before.
            QVariantList path;
            if (area) {
                const QList<GeoPoint> ring
                    = circlePoints(area->center.latitude, area->center.longitude, area->km);
                path.reserve(ring.size());
                for (const GeoPoint& point : ring)
                    path.append(QVariantMap {
                        { u"latitude"_s, point.latitude }, { u"longitude"_s, point.longitude } });
            }
            if (path == m_areaPath)
                return;
            m_areaPath = path;
            Q_EMIT areaChanged();
        },
        true);
    m_clusterSubscription = container.listen(
        mapClusterProvider,
        [this](bool on) {
            if (on == m_clustering)
                return;
            m_clustering = on;
            Q_EMIT clusteringChanged();
        },
        true);
    m_rotateSubscription = container.listen(
        mapRotateProvider,
        [this](bool on) {
            if (on == m_rotationEnabled)
                return;
            m_rotationEnabled = on;
            Q_EMIT rotationEnabledChanged();
            // A map left turned when rotation goes off is brought back north by the queued pass.
            scheduleAfterFrame();
        },
        true);
    followPoints();
    m_focusSubscription = container.listen(
        mapFocusProvider,
        [this](const std::optional<quint32>& num) {
            // An empty value withdraws a request that is still waiting for its point or for the
            // page to be shown.
            m_focusRequest = num;
            if (num)
                scheduleAfterFrame();
        },
        true);
}

void MapPageModel::setMap(MapView* map)
{
    if (map == m_map)
        return;
    // A replaced map must no longer drive this model. A map that was destroyed reads as null here,
    // and Qt has dropped its connections itself.
    if (m_map) {
        disconnect(m_cameraConnection);
        disconnect(m_readyConnection);
    }
    m_map = map;
    if (m_map) {
        m_cameraConnection
            = connect(m_map, &MapView::cameraChanged, this, &MapPageModel::cameraMoved);
        m_readyConnection = connect(m_map, &MapView::readyChanged, this, [this] {
            Q_EMIT readyChanged();
            settleFirstView();
        });
        // The new map's rotation is read directly, as no cameraChanged signal has reported it to
        // this model yet.
        cameraMoved();
    }
    Q_EMIT mapChanged();
    Q_EMIT readyChanged();
    settleFirstView();
}

void MapPageModel::setRouter(AppRouter* router)
{
    if (router == m_router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void MapPageModel::setWindowWidth(double width)
{
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    Q_EMIT windowWidthChanged();
}

void MapPageModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    followPoints();
    Q_EMIT shownChanged();
    // A focus request that came while the page was hidden is still in m_focusRequest and gets its
    // chance now.
    scheduleAfterFrame();
}

void MapPageModel::followPoints()
{
    if (!m_shown || !m_container || m_container->isDisposed()) {
        m_pointsSubscription.reset();
        m_nodesSubscription.reset();
        // The next showing waits for the node list again, while m_nodesKnown stays true because
        // the first view is decided only once.
        m_nodesRead = false;
        return;
    }
    if (m_pointsSubscription.isActive())
        return;
    // The points are empty while the nodes load as well as when none has a position: only the
    // node list says which. Until it is read (at first, and again when the page shows after it
    // was hidden, when the markers it had stay meanwhile) the points wait for it.
    m_nodesSubscription = m_container->listen(
        filteredNodesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            // Only the first settled state counts for each showing. An error settles it too, so a
            // failed read does not keep the page waiting.
            if (m_nodesRead || (!nodes.hasValue() && !nodes.hasError()))
                return;
            m_nodesRead = true;
            // The flag is raised before setPoints, as settleFirstView tests it there. The signal
            // comes after, when the camera has had its chance to move.
            const bool known = std::exchange(m_nodesKnown, true);
            // The points of these nodes may reach this model after this call: they are taken
            // now, so that the first view is made from them before any tile is asked for.
            setPoints(m_container->read(mapPointsProvider));
            if (!known)
                Q_EMIT nodesKnownChanged();
        },
        true);
    m_pointsSubscription = m_container->listen(
        mapPointsProvider,
        [this](const QList<MapPoint>& points) {
            // Values that come before the node list is read are dropped; the listener above reads
            // the provider itself at that moment.
            if (m_nodesRead)
                setPoints(points);
        },
        true);
}

bool MapPageModel::filterMarked() const
{
    return m_filter.active() || !m_filter.query().trimmed().isEmpty();
}

QString MapPageModel::emptyText() const
{
    return m_points.isEmpty() ? emptyStateText(filterMarked()) : QString();
}

// Full turns count as north: 360 and 720 leave a remainder of 0, while 90 does not.
bool MapPageModel::isRotated() const { return std::fmod(m_rotation, 360.0) != 0; }

void MapPageModel::setPoints(const QList<MapPoint>& points)
{
    if (points == m_points)
        return;
    // The old state is noted before m_points is replaced, so that the signals below are sent only
    // for what differs.
    const bool wasEmpty = m_points.isEmpty();
    const qsizetype before = m_points.size();
    const bool hadOwn = hasOwnPoint();
    m_points = points;
    m_indexByNum.clear();
    m_indexByNum.reserve(m_points.size());
    m_ownIndex = -1;
    // Should a number occur twice, the index keeps its last position, whereas m_ownIndex keeps the
    // first own point.
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        m_indexByNum.insert(m_points.at(i).num, i);
        if (m_points.at(i).isMe && m_ownIndex < 0)
            m_ownIndex = i;
    }
    // The markers go first because refreshSearch picks finished rows out of them by index.
    refreshMarkers();
    refreshSearch();
    // Title, count and hasOwnPoint depend on nothing else; a node that merely moved reaches the
    // page through the marker rows.
    if (before != m_points.size() || hadOwn != hasOwnPoint())
        Q_EMIT pointsChanged();
    if (wasEmpty != m_points.isEmpty())
        Q_EMIT emptyTextChanged();
    settleFirstView();
}

void MapPageModel::refreshMarkers()
{
    const ColorScheme colours = Theme::instance()->colors();
    const QColor own = mapOwnRingColour();
    QList<MapMarkerRow> rows;
    rows.reserve(m_points.size());
    for (const MapPoint& point : std::as_const(m_points)) {
        const bool highlighted = m_highlighted == point.num;
        auto cached = m_markerCache.find(point.num);
        // A row is formatted again only when its point or its highlight differs. Moving the
        // highlight from one node to another rebuilds those two rows and reuses the rest.
        if (cached == m_markerCache.end() || !(cached->point == point)
            || cached->highlighted != highlighted) {
            cached = m_markerCache.insert(point.num,
                CachedMarker {
                    point, highlighted, markerRow(point, highlighted, own, colours.surface) });
        }
        rows.append(cached->row);
    }
    // Nodes that left the map are forgotten.
    if (m_markerCache.size() > m_points.size()) {
        // Each listed number has an entry by now, so a cache larger than the list holds leftovers:
        // 5 entries for 4 points means a node has gone. The test relies on m_indexByNum matching
        // m_points.
        m_markerCache.removeIf([this](const QHash<qint64, CachedMarker>::iterator it) {
            return !m_indexByNum.contains(it.key());
        });
    }
    m_markers.setRows(rows);
}

void MapPageModel::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    refreshSearch();
}

void MapPageModel::refreshSearch()
{
    const QList<MapPoint> found = searchPoints(m_points, m_searchQuery);
    // The markers' rows are in the order of the points and carry everything a result row shows.
    const QList<MapMarkerRow>& markerRows = m_markers.rows();
    QList<MapMarkerRow> rows;
    rows.reserve(found.size());
    for (const MapPoint& point : found) {
        // A marker row is reused only if it really carries this number at that index; otherwise a
        // row without highlight or ring colour is built.
        const qsizetype at = m_indexByNum.value(point.num, -1);
        rows.append(at >= 0 && at < markerRows.size() && markerRows.at(at).num == point.num
                ? markerRows.at(at)
                : markerRow(point, false, QColor(), QColor()));
    }
    m_searchResults.setRows(rows);
    Q_EMIT searchChanged();
}

bool MapPageModel::searchNoMatch() const
{
    return !m_searchQuery.trimmed().isEmpty() && m_searchResults.rowCount() == 0;
}

QString MapPageModel::overlapTitle() const
{
    return u"Ноды в этом месте: %1"_s.arg(m_overlapRows.rowCount());
}

// The pointer leads into m_points and is good only until setPoints replaces the list.
const MapPoint* MapPageModel::pointOf(qint64 num) const
{
    const auto found = m_indexByNum.constFind(num);
    return found == m_indexByNum.cend() ? nullptr : &m_points.at(*found);
}

void MapPageModel::tap(double num)
{
    // QML passes numbers as double. Converting NaN or infinity to an integer is undefined, so they
    // are turned away first; a 32-bit node number fits a double exactly.
    const MapPoint* tapped = std::isfinite(num) ? pointOf(qint64(num)) : nullptr;
    if (!tapped || !m_map)
        return;
    const MapView* map = m_map;
    // Distances are measured in screen positions, so two nodes that share a spot at a low zoom may
    // open separately at a higher one.
    const QList<MapPoint> hits = overlappingPoints(
        m_points, *tapped,
        [map](GeoPoint point) { return map->project(point.latitude, point.longitude); },
        overlapRadius + mapOverlapSlack);
    if (hits.size() <= 1) {
        openNode(num);
        return;
    }
    QList<MapMarkerRow> rows;
    rows.reserve(hits.size());
    for (const MapPoint& point : hits)
        rows.append(markerRow(point, false, QColor(), QColor()));
    // The rows are in place before the signals, as overlapTitle counts them and the page opens its
    // sheet on overlapFound.
    m_overlapRows.setRows(rows);
    Q_EMIT overlapChanged();
    Q_EMIT overlapFound();
}

void MapPageModel::openNode(double num) { OpenNode::open(m_router, qint64(num), m_windowWidth); }

void MapPageModel::focusNode(double num)
{
    const MapPoint* point = std::isfinite(num) ? pointOf(qint64(num)) : nullptr;
    if (!point || !m_map)
        return;
    m_map->jumpTo(point->lat, point->lon, focusZoom);
    // The earlier timer is dropped first, or it would end the new highlight too soon: with focuses
    // at 0 and 3 seconds, the second one lasts until 7, not 4.
    m_highlightTimer.reset();
    setHighlighted(point->num);
    Clock& clock = m_container ? *m_container->read(timeSourceProvider) : Clock::system();
    m_highlightTimer = clock.singleShot(std::chrono::milliseconds(highlightMs), [this] {
        setHighlighted(std::nullopt);
        m_highlightTimer.reset();
    });
}

void MapPageModel::setHighlighted(std::optional<qint64> num)
{
    if (num == m_highlighted)
        return;
    m_highlighted = num;
    refreshMarkers();
    Q_EMIT highlightChanged();
}

void MapPageModel::fitAll()
{
    if (!isReady() || m_points.isEmpty())
        return;
    // A single point has no extent to fit, so it is centred at a fixed zoom.
    if (m_points.size() == 1) {
        m_map->jumpTo(m_points.first().lat, m_points.first().lon, onePointZoom);
        return;
    }
    QList<GeoPoint> all;
    all.reserve(m_points.size());
    for (const MapPoint& point : std::as_const(m_points))
        all.append(GeoPoint { point.lat, point.lon });
    m_map->fitPoints(all, QMarginsF(fitPadding, fitPadding, fitPadding, fitPadding), fitMaxZoom);
}

void MapPageModel::zoomBy(double step)
{
    // A NaN step would slip through std::clamp, whose comparisons with it are all false. Finite
    // steps are cut at the limits: 18.5 + 1 gives 19.
    if (!m_map || !std::isfinite(step))
        return;
    m_map->setZoom(std::clamp(m_map->zoom() + step, minZoom, maxZoom));
}

void MapPageModel::showOwn()
{
    if (!m_map || m_ownIndex < 0)
        return;
    const MapPoint& own = m_points.at(m_ownIndex);
    m_map->jumpTo(own.lat, own.lon, ownZoom);
}

void MapPageModel::northUp()
{
    if (m_map)
        m_map->rotateTo(0);
}

void MapPageModel::clearQuery()
{
    if (!m_container || m_container->isDisposed())
        return;
    // The provider's current filter is copied with an empty query; the result comes back through
    // the filter subscription. The query is tested untrimmed, so one made of blanks is cleared
    // too.
    const NodeFilter current = m_container->read(nodeFilterProvider);
    if (current.query().isEmpty())
        return;
    m_container->set(nodeFilterProvider, current.copyWith({ .query = QString() }));
}

void MapPageModel::cameraMoved()
{
    if (!m_map)
        return;
    const double rotation = m_map->mapRotation();
    // Turns of up to half a degree are ignored unless they reach or leave exact north: 10 to 10.3
    // is skipped, 0 to 0.2 is taken. Differences are measured from the last taken value, so a slow
    // turn still gets through.
    const bool oneIsZero = (rotation == 0) != (m_rotation == 0);
    if (std::abs(rotation - m_rotation) <= 0.5 && !oneIsZero)
        return;
    m_rotation = rotation;
    Q_EMIT rotationChanged();
    scheduleAfterFrame();
}

void MapPageModel::settleFirstView()
{
    // The map's layers ask for the tiles of the view they find at the next frame: the first fit
    // (or focus) is made before that, so the start view, which it replaces at once, asks for
    // none. Without points yet, the start view is what the map shows until they come.
    if (!m_fitted && m_nodesKnown && isReady() && !m_points.isEmpty() && m_container
        && !m_container->isDisposed())
        afterFrame();
    else
        scheduleAfterFrame();
}

void MapPageModel::scheduleAfterFrame()
{
    // However many changes ask for the pass before it runs, one queued call serves them.
    if (m_afterFramePending)
        return;
    m_afterFramePending = true;
    QMetaObject::invokeMethod(this, &MapPageModel::afterFrame, Qt::QueuedConnection);
}

void MapPageModel::afterFrame()
{
    // Cleared first, so that a change made during the pass can queue another one.
    m_afterFramePending = false;
    if (!m_map || !m_container || m_container->isDisposed())
        return;
    const bool ready = m_map->isReady();
    if (ready && m_shown && m_focusRequest) {
        if (const MapPoint* point = pointOf(*m_focusRequest)) {
            // The number is copied because the calls below may run listeners that replace
            // m_points, and the pointer with it.
            const qint64 num = point->num;
            m_focusRequest.reset();
            m_container->set(mapFocusProvider, std::optional<quint32>());
            focusNode(double(num));
            // The request was what the user asked to see; a first fit would move away from it.
            m_fitted = true;
        }
    }
    if (ready && !m_rotationEnabled && m_rotation != 0)
        m_map->rotateTo(0);
    if (ready && !m_fitted && !m_points.isEmpty()) {
        // Set before fitting, so that a signal raised by the camera move cannot start a second
        // first fit.
        m_fitted = true;
        fitAll();
    }
}

} // namespace korvane
