#include "ui/map/map_layer.h"

#include "ui/map/map_view.h"

namespace korvane {

MapLayer::MapLayer(QQuickItem* parent)
    : QQuickItem(parent)
{
}

MapLayer::~MapLayer() = default;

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
    if (found == m_map)
        return;
    disconnect(m_cameraConnection);
    m_map = found;
    if (m_map) {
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
