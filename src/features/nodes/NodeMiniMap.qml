import QtQuick
import Korvane

// A still map of one point: centred on it at zoom 13, no gestures, a red pin standing on the
// point and the compact credit line of the tiles.
Item {
    id: root

    property double latitude: 0
    property double longitude: 0

    MapView {
        objectName: "positionMap"
        anchors.fill: parent
        interactive: false
        rotationEnabled: false
        color: "#E0E0E0"
        latitude: root.latitude
        longitude: root.longitude
        zoom: 13

        OsmTiles {
            id: tiles
        }

        MapMarkerLayer {
            objectName: "positionPinLayer"
            clustering: false
            // The pin's foot stands on the point.
            anchor: Qt.point(0.5, 1)
            model: [{ latitude: root.latitude, longitude: root.longitude }]
            delegate: Item {
                objectName: "positionPin"
                width: 32
                height: 32

                // The glyph's tip is 2/24 above its box's bottom: moved down onto the point.
                Icon {
                    y: 32 * 2 / 24
                    name: "location_on"
                    size: 32
                    color: "#E53935"
                }
            }
        }
    }

    OsmAttribution {
        tiles: tiles
        compact: true
    }
}
