import QtQuick
import Korvane

// The credit line of the map's tile source at the map's bottom right corner: "© " and the
// source's text, in small, nearly black type on a faint white band (compact) or in body type on
// a box in the card colour (normal).
Item {
    id: root

    // The tile layer whose source is credited.
    required property MapTileLayer tiles
    property bool compact: false

    readonly property string text: tiles ? tiles.attribution : ""

    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    width: band.width
    height: band.height
    z: 10

    Rectangle {
        id: band
        width: label.implicitWidth + 2 * (root.compact ? 4 : 6)
        height: label.implicitHeight + 2 * (root.compact ? 1 : 3)
        color: root.compact ? Qt.rgba(1, 1, 1, 0.7) : Theme.cardColor
        opacity: root.compact ? 1 : 0.9

        Text {
            id: label
            objectName: "attributionText"
            anchors.centerIn: parent
            text: "© " + root.text
            textFormat: Text.PlainText
            font.pixelSize: root.compact ? 9 : 12
            color: root.compact ? "#212121" : Theme.colors.onSurface
        }
    }
}
