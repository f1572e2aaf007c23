import QtQuick
import Korvane

// The node's shown point: a still mini map centred on it at zoom 13 with a red pin standing on
// it, the coordinates with the point's note (or the radio point's altitude), the hand-off to the
// desktop's map program and the copy button, and the distance and bearing from the own node when
// the own node has a point.
SectionCard {
    id: root

    required property NodeDetailModel model

    objectName: "positionCard"
    title: "Позиция"

    Item {
        width: root.width
        height: 160 + 16

        Rectangle {
            id: frame
            x: 16
            y: 8
            width: parent.width - 32
            height: 160
            radius: 8
            color: "#E0E0E0"
            clip: true

            MapView {
                id: miniMap
                objectName: "positionMap"
                anchors.fill: parent
                interactive: false
                rotationEnabled: false
                color: "#E0E0E0"
                latitude: root.model.latitude
                longitude: root.model.longitude
                zoom: 13

                OsmTiles {
                    id: tiles
                }

                MapMarkerLayer {
                    objectName: "positionPinLayer"
                    clustering: false
                    // The pin's foot stands on the point.
                    anchor: Qt.point(0.5, 1)
                    model: [{ latitude: root.model.latitude, longitude: root.model.longitude }]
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
    }

    MeshTile {
        objectName: "positionTile"
        title: root.model.positionTitle
        subtitle: root.model.positionSubtitle
        trailing: Row {
            IconButton {
                objectName: "openInMaps"
                iconName: "map"
                tip: "Открыть в Картах"
                onClicked: root.model.openInMaps()
            }
            IconButton {
                objectName: "copyCoordinates"
                iconName: "content_copy"
                tip: "Скопировать"
                onClicked: root.model.copyCoordinates()
            }
        }
    }

    MeshTile {
        objectName: "ownDistanceTile"
        visible: root.model.ownDistanceText.length > 0
        title: "От своей ноды"
        trailing: Text {
            objectName: "ownDistanceText"
            text: root.model.ownDistanceText
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.secondaryText
        }
    }
}
