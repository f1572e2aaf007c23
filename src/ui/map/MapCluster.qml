import QtQuick
import Korvane

// A group of markers: a circle in the theme's primary colour with the number of its markers.
// A tap opens the group: the map zooms to its markers, or spreads them when it cannot.
Rectangle {
    id: root

    required property int count
    required property int clusterIndex
    required property MapMarkerLayer markerLayer

    width: 40
    height: 40
    radius: width / 2
    color: Theme.colors.primary
    border.width: 2
    border.color: Theme.colors.onPrimary

    Text {
        objectName: "clusterCount"
        anchors.centerIn: parent
        text: root.count
        textFormat: Text.PlainText
        color: Theme.colors.onPrimary
        font.weight: Font.Bold
        font.pixelSize: root.count >= 1000 ? 11 : 14
    }

    TapHandler {
        onTapped: root.markerLayer.openCluster(root.clusterIndex)
    }
}
