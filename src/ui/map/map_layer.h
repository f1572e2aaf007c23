#pragma once

#include "korvane_app_export.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("ui/map/map_view.h")

namespace korvane {

class MapCamera;
class MapView;

// Base of the map's layers: an item that covers the map it is placed in (its nearest MapView
// ancestor) and is polished again whenever that map's camera or size changes. Without a map it
// draws nothing. The map lets go of its layers as its destruction begins, so that no layer looks
// at a map that is no longer whole (its QQuickItem part takes the children out afterwards).
// Subclasses name it with its namespace ("public korvane::MapLayer"): Qt 6.4's type registrar finds
// a base class only by that name, and without it QML tools do not know that a layer is an item.
class KORVANE_APP_EXPORT MapLayer : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(korvane::MapView* map READ map NOTIFY mapChanged)

public:
    explicit MapLayer(QQuickItem* parent = nullptr);
    ~MapLayer() override;

    MapView* map() const;

Q_SIGNALS:
    void mapChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void componentComplete() override;
    // The map's camera moved or the map was resized; the default polishes the layer.
    virtual void onCameraChanged();
    // The layer was placed in another map, or taken out of one.
    virtual void onMapChanged();

private:
    friend class MapView;

    void findMap();
    // Takes `map` (null: none) as the layer's map, with the map's list of layers kept in step.
    void setMap(MapView* map);
    void fitToMap();

    // Not a QPointer: the map clears it before it stops being a MapView (see ~MapView).
    MapView* m_map = nullptr;
    QMetaObject::Connection m_cameraConnection;
};

} // namespace korvane
