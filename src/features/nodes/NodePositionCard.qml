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

            // The map exists only while the card shows a point, so no tiles are fetched for
            // a node without one.
            Loader {
                id: mapLoader
                objectName: "positionMapLoader"
                anchors.fill: parent
                active: root.visible
                sourceComponent: Component {
                    NodeMiniMap { }
                }
                onLoaded: {
                    const map = mapLoader.item as NodeMiniMap;
                    if (!map)
                        return;
                    map.latitude = Qt.binding(() => root.model.latitude);
                    map.longitude = Qt.binding(() => root.model.longitude);
                }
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
