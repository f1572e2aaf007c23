#include "ui/map/map_layer.h"

#include "ui/map/map_view.h"

namespace korvane {

MapLayer::MapLayer(QQuickItem* parent)
    : QQuickItem(parent)
{
}

MapLayer::~MapLayer()
{
    if (m_map)
        m_map->m_layers.removeOne(this);
}

MapView* MapLayer::map() const { return m_map; }

void MapLayer::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged)
        findMap();
}

void MapLayer::componentComplete()
{
    QQuickItem::componentComplete();
    findMap();
}

void MapLayer::findMap()
{
    MapView* found = nullptr;
    for (QQuickItem* item = parentItem(); item; item = item->parentItem()) {
        if (auto* view = qobject_cast<MapView*>(item)) {
            found = view;
            break;
        }
    }
    setMap(found);
}

void MapLayer::setMap(MapView* map)
{
    if (map == m_map)
        return;
    disconnect(m_cameraConnection);
    if (m_map)
        m_map->m_layers.removeOne(this);
    m_map = map;
    if (m_map) {
        m_map->m_layers.append(this);
        m_cameraConnection = connect(m_map, &MapView::cameraChanged, this, [this] {
            fitToMap();
            onCameraChanged();
        });
    }
    fitToMap();
    Q_EMIT mapChanged();
    onMapChanged();
    onCameraChanged();
}

void MapLayer::fitToMap()
{
    if (!m_map)
        return;
    // The layer may sit in another item inside the map; it covers the map all the same.
    setPosition(parentItem() ? parentItem()->mapFromItem(m_map, QPointF(0, 0)) : QPointF());
    setSize(m_map->size());
}

void MapLayer::onCameraChanged() { polish(); }

void MapLayer::onMapChanged() { }

} // namespace korvane
