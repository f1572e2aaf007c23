import QtQuick
import QtQuick.Controls
import Korvane

// The centre of the far-node area, chosen on a map: the map moves under a fixed crosshair, the
// circle shows the stored radius around the map's centre, the card names both, and "Готово"
// stores the centre and goes back. The map pans and zooms but never rotates.
// AreaPickerPageModel decides.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: true
    // This page's key on its stack: only this page is closed by "Готово".
    property int pageKey: 0
    readonly property AreaPickerPageModel model: pickerModel

    objectName: "areaPickerPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    AreaPickerPageModel {
        id: pickerModel
        map: map
        router: root.router
        pageKey: root.pageKey
    }

    header: PageAppBar {
        title: "Центр области"
        showBack: root.canGoBack
        router: root.router
        actions: [
            Button {
                objectName: "areaDone"
                flat: true
                text: "Готово"
                onClicked: pickerModel.done()
            }
        ]
    }

    MapView {
        id: map
        objectName: "areaMap"
        anchors.fill: parent
        rotationEnabled: false

        OsmTiles {
            id: tiles
        }

        MapCircle {
            objectName: "areaCircle"
            latitude: pickerModel.latitude
            longitude: pickerModel.longitude
            radius: pickerModel.radiusMetres
            color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
            borderColor: Theme.colors.primary
            borderWidth: 2
        }

        OsmAttribution {
            tiles: tiles
        }
    }

    Icon {
        objectName: "areaCrosshair"
        anchors.centerIn: map
        name: "add"
        size: 36
        color: Theme.colors.primary
    }

    Rectangle {
        objectName: "areaCard"
        anchors.horizontalCenter: map.horizontalCenter
        anchors.bottom: map.bottom
        anchors.bottomMargin: 32
        width: Math.min(cardText.implicitWidth + 32, map.width - 32)
        height: cardText.implicitHeight + 20
        radius: 12
        color: Theme.cardColor

        Text {
            id: cardText
            objectName: "areaCardText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            text: pickerModel.cardText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.bodyMedium
            color: Theme.colors.onSurface
        }
    }
}
