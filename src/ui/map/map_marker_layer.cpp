#include "ui/map/map_marker_layer.h"

#include "ui/map/map_camera.h"
#include "ui/map/map_coordinates.h"
#include "ui/map/map_view.h"
#include "ui/map/web_mercator.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSet>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMapMarkers, "korvane.map.markers", QtWarningMsg)

namespace korvane {
namespace {

    // Making delegates stops for the frame after this long and goes on in the next one.
    constexpr qint64 creationBudgetMs = 8;
    // Delegates are made for what lies within the first margin of the view and dropped beyond
    // the second, so that small pans neither make nor drop any.
    constexpr double createMargin = 64;
    constexpr double keepMargin = 256;

    std::optional<double> numberOf(const QVariant& value)
    {
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }

    void setIfChanged(QObject* object, const QVariantMap& properties)
    {
        const QMetaObject* meta = object->metaObject();
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            const QByteArray name = it.key().toUtf8();
            if (meta->indexOfProperty(name.constData()) < 0)
                continue;
            if (object->property(name.constData()) != it.value())
                object->setProperty(name.constData(), it.value());
        }
    }

} // namespace

MapMarkerLayer::MapMarkerLayer(QQuickItem* parent)
    : MapLayer(parent)
    , m_content(new QQuickItem(this))
{
}

MapMarkerLayer::~MapMarkerLayer()
{
    for (const auto& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    destroyAll();
}

void MapMarkerLayer::setModel(const QVariant& model)
{
    for (const auto& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    m_itemModel = qobject_cast<QAbstractItemModel*>(model.value<QObject*>());
    if (QAbstractItemModel* items = m_itemModel) {
        const auto changed = [this] { modelWasChanged(); };
        m_modelConnections = {
            connect(items, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    rowsWereChanged(topLeft.row(), bottomRight.row());
                }),
            connect(items, &QAbstractItemModel::rowsInserted, this, changed),
            connect(items, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(items, &QAbstractItemModel::rowsMoved, this, changed),
            connect(items, &QAbstractItemModel::modelReset, this, changed),
            connect(items, &QAbstractItemModel::layoutChanged, this, changed),
        };
    }
    modelWasChanged();
    Q_EMIT modelChanged();
}

void MapMarkerLayer::modelWasChanged()
{
    m_entriesDirty = true;
    m_changedRows.clear();
    polish();
}

void MapMarkerLayer::rowsWereChanged(int first, int last)
{
    // A change of many rows costs as much as reading them all.
    constexpr int mostRowsReadAlone = 64;
    if (m_entriesDirty || first < 0 || last < first || last - first >= mostRowsReadAlone
        || m_changedRows.size() >= mostRowsReadAlone) {
        modelWasChanged();
        return;
    }
    for (int row = first; row <= last; ++row)
        m_changedRows.append(row);
    polish();
}

void MapMarkerLayer::setDelegate(QQmlComponent* delegate)
{
    if (delegate == m_delegate)
        return;
    m_delegate = delegate;
    destroyAll();
    polish();
    Q_EMIT delegateChanged();
}

void MapMarkerLayer::setClusterDelegate(QQmlComponent* delegate)
{
    if (delegate == m_clusterDelegate)
        return;
    m_clusterDelegate = delegate;
    destroyAll();
    polish();
    Q_EMIT delegateChanged();
}

void MapMarkerLayer::setLatitudeRole(const QString& role)
{
    if (role == m_latitudeRole)
        return;
    m_latitudeRole = role;
    modelWasChanged();
    Q_EMIT rolesChanged();
}

void MapMarkerLayer::setLongitudeRole(const QString& role)
{
    if (role == m_longitudeRole)
        return;
    m_longitudeRole = role;
    modelWasChanged();
    Q_EMIT rolesChanged();
}

void MapMarkerLayer::setKeyRole(const QString& role)
{
    if (role == m_keyRole)
        return;
    m_keyRole = role;
    destroyAll();
    modelWasChanged();
    Q_EMIT rolesChanged();
}

void MapMarkerLayer::setClustering(bool on)
{
    if (on == m_clustering)
        return;
    m_clustering = on;
    m_groupsDirty = true;
    polish();
    Q_EMIT clusteringChanged();
}

void MapMarkerLayer::setClusterRadius(double pixels)
{
    if (!std::isfinite(pixels) || pixels == m_clusterRadius)
        return;
    m_clusterRadius = std::max(0.0, pixels);
    m_groupsDirty = true;
    polish();
    Q_EMIT clusteringChanged();
}

void MapMarkerLayer::setClusterMaxZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom == m_clusterMaxZoom)
        return;
    m_clusterMaxZoom = zoom;
    m_groupsDirty = true;
    polish();
    Q_EMIT clusteringChanged();
}

void MapMarkerLayer::setClusterBadgeSize(double pixels)
{
    if (!std::isfinite(pixels) || pixels == m_clusterBadgeSize)
        return;
    m_clusterBadgeSize = std::max(0.0, pixels);
    m_groupsDirty = true;
    polish();
    Q_EMIT clusteringChanged();
}

void MapMarkerLayer::setSpreadSpacing(double pixels)
{
    if (!std::isfinite(pixels) || pixels == m_spreadSpacing)
        return;
    m_spreadSpacing = std::max(0.0, pixels);
    polish();
    Q_EMIT clusteringChanged();
}

void MapMarkerLayer::setAnchor(QPointF anchor)
{
    if (anchor == m_anchor || !std::isfinite(anchor.x()) || !std::isfinite(anchor.y()))
        return;
    m_anchor = anchor;
    polish();
    Q_EMIT anchorChanged();
}

int MapMarkerLayer::clusterCount() const
{
    int groups = 0;
    for (const MarkerCluster& cluster : m_clusters)
        groups += cluster.members.size() > 1 ? 1 : 0;
    return groups;
}

namespace {

    // One row of an item model as its delegate's initial properties, with its point's numbers.
    struct MarkerRowValues {
        QVariantMap properties;
        std::optional<double> latitude;
        std::optional<double> longitude;
    };

    MarkerRowValues readMarkerRow(const QAbstractItemModel& items,
        const QHash<int, QByteArray>& roles, int row, const QString& latitudeRole,
        const QString& longitudeRole)
    {
        MarkerRowValues values;
        const QModelIndex index = items.index(row, 0);
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            values.properties.insert(QString::fromUtf8(it.value()), items.data(index, it.key()));
        values.latitude = numberOf(values.properties.value(latitudeRole));
        values.longitude = numberOf(values.properties.value(longitudeRole));
        return values;
    }

} // namespace

bool MapMarkerLayer::updateChangedRows()
{
    QAbstractItemModel* items = m_itemModel;
    const QList<int> rows = std::exchange(m_changedRows, {});
    if (!items)
        return false;
    const QHash<int, QByteArray> roles = items->roleNames();
    for (const int row : rows) {
        // A row that had no place may have one now: only a full reading knows where it goes.
        if (row >= m_entryOfRow.size() || m_entryOfRow[row] < 0)
            return false;
        MarkerRowValues values = readMarkerRow(*items, roles, row, m_latitudeRole, m_longitudeRole);
        if (!values.latitude || !values.longitude)
            return false;
        const GeoPoint point { *values.latitude, *values.longitude };
        if (!WebMercator::isValid(point))
            return false;
        values.properties.insert(u"index"_s, row);
        Entry& entry = m_entries[m_entryOfRow[row]];
        const QString key = m_keyRole.isEmpty() ? QString::number(row)
                                                : values.properties.value(m_keyRole).toString();
        if (key != entry.key)
            return false;
        if (!(point == entry.point))
            m_groupsDirty = true;
        entry.point = point;
        entry.properties = std::move(values.properties);
        if (QQuickItem* item = m_markerItems.value(entry.key))
            setIfChanged(item, entry.properties);
    }
    return true;
}

void MapMarkerLayer::rebuildEntries()
{
    m_entriesDirty = false;
    m_changedRows.clear();
    m_entryOfRow.clear();
    const int before = count();
    QList<Entry> entries;
    QSet<QString> keys;
    const auto add = [&](int row, QVariantMap properties, std::optional<double> latitude,
                         std::optional<double> longitude) {
        if (!latitude || !longitude)
            return;
        const GeoPoint point { *latitude, *longitude };
        if (!WebMercator::isValid(point))
            return;
        if (row < m_entryOfRow.size())
            m_entryOfRow[row] = static_cast<int>(entries.size());
        properties.insert(u"index"_s, row);
        QString key
            = m_keyRole.isEmpty() ? QString::number(row) : properties.value(m_keyRole).toString();
        // Two entries never share a delegate, whatever the model says about their keys.
        if (keys.contains(key))
            key += u'\x1f' + QString::number(row);
        keys.insert(key);
        entries.append(Entry { key, point, std::move(properties) });
    };

    if (QAbstractItemModel* items = m_itemModel) {
        const QHash<int, QByteArray> roles = items->roleNames();
        const int rows = items->rowCount();
        entries.reserve(rows);
        m_entryOfRow.fill(-1, rows);
        for (int row = 0; row < rows; ++row) {
            MarkerRowValues values
                = readMarkerRow(*items, roles, row, m_latitudeRole, m_longitudeRole);
            add(row, std::move(values.properties), values.latitude, values.longitude);
        }
    } else {
        const QVariantList list = variantListFrom(m_model);
        entries.reserve(list.size());
        for (int row = 0; row < list.size(); ++row) {
            const QVariant& element = list[row];
            QVariantMap properties;
            std::optional<double> latitude;
            std::optional<double> longitude;
            if (QObject* object = element.value<QObject*>()) {
                latitude = numberOf(object->property(m_latitudeRole.toUtf8().constData()));
                longitude = numberOf(object->property(m_longitudeRole.toUtf8().constData()));
                if (!m_keyRole.isEmpty())
                    properties.insert(m_keyRole, object->property(m_keyRole.toUtf8().constData()));
            } else {
                properties = element.toMap();
                latitude = numberOf(properties.value(m_latitudeRole));
                longitude = numberOf(properties.value(m_longitudeRole));
            }
            properties.insert(u"modelData"_s, element);
            add(row, std::move(properties), latitude, longitude);
        }
    }

    // Delegates that stay take their entry's new values; the others go.
    QSet<QString> alive;
    for (const Entry& entry : std::as_const(entries)) {
        alive.insert(entry.key);
        if (QQuickItem* item = m_markerItems.value(entry.key))
            setIfChanged(item, entry.properties);
    }
    for (auto it = m_markerItems.begin(); it != m_markerItems.end();) {
        if (!alive.contains(it.key())) {
            delete it.value();
            it = m_markerItems.erase(it);
        } else {
            ++it;
        }
    }
    m_entries = std::move(entries);
    if (!m_spreadKey.isEmpty() && !alive.contains(m_spreadKey))
        m_spreadKey.clear();
    m_groupsDirty = true;
    if (before != count())
        Q_EMIT countChanged();
}

void MapMarkerLayer::regroup(const MapCamera& camera)
{
    const bool grouped = m_clustering && camera.zoom() <= m_clusterMaxZoom;
    if (!m_groupsDirty && grouped == m_grouped && camera.zoom() == m_groupedZoom)
        return;
    if (camera.zoom() != m_groupedZoom || grouped != m_grouped)
        m_spreadKey.clear();
    m_groupsDirty = false;
    m_grouped = grouped;
    m_groupedZoom = camera.zoom();
    m_clusters.clear();
    if (grouped) {
        const double size = camera.worldSize();
        QList<QPointF> positions;
        positions.reserve(m_entries.size());
        for (const Entry& entry : std::as_const(m_entries))
            positions.append(WebMercator::toWorld(entry.point) * size);
        // A pixel more than the badge: badges sit on whole pixels, which may bring two a pixel
        // closer than their centres are.
        m_clusters = MarkerClusterer::cluster(
            positions, m_clusterRadius, m_clusterBadgeSize > 0 ? m_clusterBadgeSize + 1 : 0);
        // Centres in world units, like the entries.
        for (MarkerCluster& cluster : m_clusters)
            cluster.centre /= size;
    } else {
        m_clusters.reserve(m_entries.size());
        for (int i = 0; i < m_entries.size(); ++i)
            m_clusters.append(MarkerCluster { { i }, WebMercator::toWorld(m_entries[i].point) });
    }
}

QString MapMarkerLayer::clusterKey(int clusterIndex) const
{
    if (clusterIndex < 0 || clusterIndex >= m_clusters.size())
        return {};
    return m_entries[m_clusters[clusterIndex].members.first()].key;
}

void MapMarkerLayer::updatePolish()
{
    if (!m_entriesDirty && !m_changedRows.isEmpty() && !updateChangedRows())
        m_entriesDirty = true;
    if (m_entriesDirty)
        rebuildEntries();
    MapView* view = map();
    if (!view || !view->isReady() || !m_delegate) {
        if (delegateCount() > 0) {
            destroyAll();
            Q_EMIT layoutChanged();
        }
        return;
    }
    const MapCamera& camera = view->camera();
    const int groupsBefore = clusterCount();
    const int delegatesBefore = delegateCount();
    const bool spreadBefore = isSpread();
    regroup(camera);

    // The delegates are laid out for one camera and a pan only moves the item holding them, so
    // that a frame of panning changes one item rather than every marker (the software scene
    // graph's cost grows with the items that move). A zoom, a turn, a resize or a pan of more
    // than a couple of screens lays them out again.
    QPointF offset;
    if (m_hasLayout && camera.sameFrame(m_layoutCamera)) {
        QPointF shift = m_layoutCamera.centreWorld() - camera.centreWorld();
        shift.rx() -= std::round(shift.x());
        offset = camera.rotate(shift * camera.worldSize());
    }
    const QSizeF viewport = camera.viewport();
    if (!m_hasLayout || !camera.sameFrame(m_layoutCamera)
        || std::abs(offset.x()) > 2 * viewport.width()
        || std::abs(offset.y()) > 2 * viewport.height()) {
        m_layoutCamera = camera;
        m_hasLayout = true;
        offset = QPointF();
    }
    // Whole pixels: the software scene graph draws items at fractional positions through its
    // slow filtered path.
    m_content->setPosition(QPointF(std::round(offset.x()), std::round(offset.y())));
    const MapCamera& layout = m_layoutCamera;

    const QRectF viewRect(QPointF(0, 0), viewport);
    const QRectF createArea
        = viewRect.adjusted(-createMargin, -createMargin, createMargin, createMargin);
    const QRectF keepArea = viewRect.adjusted(-keepMargin, -keepMargin, keepMargin, keepMargin);
    QElapsedTimer clock;
    clock.start();
    bool unfinished = false;
    QSet<QString> markersShown;
    QSet<QString> clustersShown;

    // Places one delegate, making it if need be; one far from the view is neither made nor kept.
    const auto place
        = [&](QHash<QString, QQuickItem*>& items, const QString& key, QQmlComponent* component,
              const QVariantMap& properties, QPointF at, qreal z) {
              QQuickItem* item = items.value(key);
              const QPointF onScreen = at + offset;
              if (!item) {
                  if (!createArea.contains(onScreen))
                      return;
                  if (clock.elapsed() >= creationBudgetMs) {
                      unfinished = true;
                      return;
                  }
                  item = create(component, properties);
                  if (!item)
                      return;
                  items.insert(key, item);
              } else if (!keepArea.contains(onScreen)) {
                  return;
              }
              item->setZ(z);
              const QPointF topLeft
                  = at - QPointF(item->width() * m_anchor.x(), item->height() * m_anchor.y());
              item->setPosition(QPointF(std::round(topLeft.x()), std::round(topLeft.y())));
              (&items == &m_markerItems ? markersShown : clustersShown).insert(key);
          };

    for (int c = 0; c < m_clusters.size(); ++c) {
        const MarkerCluster& cluster = m_clusters[c];
        const QPointF centre = layout.worldToScreen(layout.nearestCopy(cluster.centre));
        const QString key = m_entries[cluster.members.first()].key;
        if (cluster.members.size() == 1) {
            const Entry& entry = m_entries[cluster.members.first()];
            place(m_markerItems, entry.key, m_delegate, entry.properties,
                layout.project(entry.point), 0);
        } else if (key == m_spreadKey) {
            const QList<QPointF> offsets = MarkerClusterer::spreadOffsets(
                static_cast<int>(cluster.members.size()), m_spreadSpacing);
            for (int i = 0; i < cluster.members.size(); ++i) {
                const Entry& entry = m_entries[cluster.members[i]];
                place(
                    m_markerItems, entry.key, m_delegate, entry.properties, centre + offsets[i], 2);
            }
        } else if (m_clusterDelegate) {
            QVariantMap properties { { u"count"_s, static_cast<int>(cluster.members.size()) },
                { u"clusterIndex"_s, c },
                { u"markerLayer"_s, QVariant::fromValue<QObject*>(this) } };
            if (QQuickItem* item = m_clusterItems.value(key))
                setIfChanged(item, properties);
            place(m_clusterItems, key, m_clusterDelegate, properties, centre, 1);
        }
    }

    for (auto* items : { &m_markerItems, &m_clusterItems }) {
        const QSet<QString>& shown = items == &m_markerItems ? markersShown : clustersShown;
        for (auto it = items->begin(); it != items->end();) {
            if (!shown.contains(it.key())) {
                delete it.value();
                it = items->erase(it);
            } else {
                ++it;
            }
        }
    }
    // A polish asked for during the polish would run in the same frame; the rest waits for the
    // next one.
    if (unfinished)
        QMetaObject::invokeMethod(this, &QQuickItem::polish, Qt::QueuedConnection);
    if (groupsBefore != clusterCount() || delegatesBefore != delegateCount()
        || spreadBefore != isSpread())
        Q_EMIT layoutChanged();
}

QQuickItem* MapMarkerLayer::create(QQmlComponent* component, const QVariantMap& properties)
{
    QQmlContext* context = component->creationContext();
    if (!context)
        context = qmlContext(this);
    QObject* object = component->beginCreate(context);
    if (!object) {
        qCWarning(lcMapMarkers) << "marker delegate not created:" << component->errorString();
        return nullptr;
    }
    QVariantMap initial;
    const QMetaObject* meta = object->metaObject();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (meta->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            initial.insert(it.key(), it.value());
    }
    component->setInitialProperties(object, initial);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item) {
        item->setParentItem(m_content);
        item->setParent(this);
    }
    component->completeCreate();
    if (!item) {
        qCWarning(lcMapMarkers) << "marker delegate is not an item";
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

void MapMarkerLayer::destroyAll()
{
    qDeleteAll(m_markerItems);
    m_markerItems.clear();
    qDeleteAll(m_clusterItems);
    m_clusterItems.clear();
}

void MapMarkerLayer::openCluster(int clusterIndex)
{
    if (clusterIndex < 0 || clusterIndex >= m_clusters.size())
        return;
    const MarkerCluster& cluster = m_clusters[clusterIndex];
    MapView* view = map();
    if (!view || cluster.members.size() < 2)
        return;
    QList<GeoPoint> points;
    bool onePoint = true;
    for (const int member : cluster.members) {
        points.append(m_entries[member].point);
        onePoint = onePoint && points.last() == points.first();
    }
    if (!onePoint) {
        const MapCamera& camera = view->camera();
        const double deepest = std::min(view->maximumZoom(), m_clusterMaxZoom);
        const auto fit = MapCamera::fitting(points, camera.viewport(), QMarginsF(),
            camera.rotation(), view->minimumZoom(), deepest);
        if (fit && fit->zoom() > camera.zoom() + 1e-6) {
            closeSpread();
            view->flyTo(*fit);
            return;
        }
    }
    m_spreadKey = clusterKey(clusterIndex);
    polish();
    Q_EMIT layoutChanged();
}

void MapMarkerLayer::closeSpread()
{
    if (m_spreadKey.isEmpty())
        return;
    m_spreadKey.clear();
    polish();
    Q_EMIT layoutChanged();
}

QQuickItem* MapMarkerLayer::markerItem(const QString& key) const
{
    return m_markerItems.value(key);
}

QStringList MapMarkerLayer::clusterKeys(int clusterIndex) const
{
    QStringList keys;
    if (clusterIndex < 0 || clusterIndex >= m_clusters.size())
        return keys;
    for (const int member : m_clusters[clusterIndex].members)
        keys.append(m_entries[member].key);
    return keys;
}

} // namespace korvane
