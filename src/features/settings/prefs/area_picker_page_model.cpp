#include "features/settings/prefs/area_picker_page_model.h"

#include "app/app_setting_keys.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/async/when_finished.h"
#include "core/geo/geodesy.h"
#include "data/database/app_database.h"
#include "data/mesh/map_point.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

AreaPickerPageModel::AreaPickerPageModel(QObject* parent)
    : QObject(parent)
{
}

AreaPickerPageModel::~AreaPickerPageModel() { QObject::disconnect(m_cameraConnection); }

void AreaPickerPageModel::componentComplete()
{
    ProviderContainer* container = ProviderContainer::attachedToEngineOf(this);
    if (!container || container->isDisposed()) {
        start(std::nullopt);
        return;
    }
    m_container = container;
    m_radiusSubscription = container->listen(
        areaRadiusProvider,
        [this](const double& km) {
            m_radiusKm = km;
            Q_EMIT radiusChanged();
            Q_EMIT cardChanged();
        },
        true);
    // The stored text itself, not the preference: that one holds its default until first read.
    // A failed read starts where no centre was stored.
    whenFinished(container->read(databaseProvider)->getSetting(AppSettingKeys::nodesAreaCenter()),
        this, [this](const QFuture<std::optional<QString>>& done) {
            start(done.resultCount() > 0 ? parseLatLon(done.result()) : std::nullopt);
        });
}

void AreaPickerPageModel::start(const std::optional<GeoPoint>& stored)
{
    if (m_ready)
        return;
    if (stored) {
        m_centre = *stored;
    } else if (m_container && !m_container->isDisposed()) {
        // The points are empty while the nodes are read, as when none has a position: only the
        // node list says which.
        m_nodesSubscription = m_container->listen(
            filteredNodesProvider, [this](const AsyncValue<QList<Node>>& nodes) {
                if (nodes.hasValue() || nodes.hasError())
                    startAtOwnNode();
            });
        const AsyncValue<QList<Node>>& nodes = m_container->read(filteredNodesProvider);
        if (nodes.hasValue() || nodes.hasError())
            startAtOwnNode();
        return;
    }
    m_ready = true;
    placeMap();
    Q_EMIT centreChanged();
    Q_EMIT cardChanged();
    Q_EMIT readyChanged();
}

void AreaPickerPageModel::startAtOwnNode()
{
    if (m_ready || !m_container || m_container->isDisposed())
        return;
    for (const MapPoint& point : m_container->read(mapPointsProvider)) {
        if (point.isMe) {
            m_centre = { point.lat, point.lon };
            break;
        }
    }
    m_ready = true;
    placeMap();
    Q_EMIT centreChanged();
    Q_EMIT cardChanged();
    Q_EMIT readyChanged();
    // Later changes of the own position do not move the map.
    m_nodesSubscription.reset();
}

void AreaPickerPageModel::setMap(MapView* map)
{
    if (map == m_map)
        return;
    QObject::disconnect(m_cameraConnection);
    m_map = map;
    if (m_map) {
        m_cameraConnection
            = connect(m_map, &MapView::cameraChanged, this, &AreaPickerPageModel::followCamera);
    }
    Q_EMIT mapChanged();
    placeMap();
}

void AreaPickerPageModel::placeMap()
{
    if (!m_map || !m_ready)
        return;
    m_map->setMapRotation(0);
    m_map->jumpTo(m_centre.latitude, m_centre.longitude, startZoom);
}

void AreaPickerPageModel::followCamera()
{
    // Before the start point is known the map stands anywhere; it is not the user's choice.
    if (!m_map || !m_ready)
        return;
    const GeoPoint centre { m_map->latitude(), m_map->longitude() };
    if (centre.latitude == m_centre.latitude && centre.longitude == m_centre.longitude)
        return;
    m_centre = centre;
    Q_EMIT centreChanged();
    Q_EMIT cardChanged();
}

void AreaPickerPageModel::setRouter(AppRouter* router)
{
    if (router == m_router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void AreaPickerPageModel::setPageKey(int key)
{
    if (key == m_pageKey)
        return;
    m_pageKey = key;
    Q_EMIT routerChanged();
}

QString AreaPickerPageModel::cardText() const
{
    return formatLatLon(m_centre) + u" · радиус "_s + distanceText(m_radiusKm);
}

void AreaPickerPageModel::done()
{
    if (m_saving || !m_ready || !m_container || m_container->isDisposed())
        return;
    m_saving = true;
    Q_EMIT savingChanged();
    whenFinished(
        saveSetting(*m_container, AppSettingKeys::nodesAreaCenter(), formatLatLon(m_centre)), this,
        [this](const QFuture<qint64>& done) {
            if (done.resultCount() == 0) {
                m_saving = false;
                Q_EMIT savingChanged();
                return;
            }
            Q_EMIT saved();
            // Only this page closes: when another is on screen by now, nothing does.
            if (m_router && m_pageKey != 0 && m_router->shownPageKey() == m_pageKey)
                m_router->back();
        });
}

} // namespace korvane
