pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The page that sets a fixed position by hand: the map with the pin (dragged with the pointer; the
// map holds still meanwhile), the zoom buttons and the tiles' credit, then the hint, the latitude, longitude and
// altitude fields and the error. "Сохранить" closes the page with the fields' fix through the
// router; back, Esc and a back swipe close it with nothing. FixedPositionPickerModel decides.
Page {
    id: root

    property AppRouter router
    // This page's key on its stack, for closing it with the fix.
    property int pageKey: 0
    // The start point and altitude: "latitude", "longitude", "altitude".
    property var arguments: ({})
    property bool canGoBack: true
    readonly property FixedPositionPickerModel model: pickerModel

    objectName: "fixedPositionPicker"
    background: Rectangle {
        color: Theme.pageBackground
    }

    FixedPositionPickerModel {
        id: pickerModel
        arguments: root.arguments
        map: map
        router: root.router
        pageKey: root.pageKey
    }

    header: PageAppBar {
        title: "Установить вручную"
        showBack: root.canGoBack
        router: root.router
        actions: [
            Button {
                objectName: "pickerSave"
                flat: true
                text: "Сохранить"
                onClicked: pickerModel.save()
            }
        ]
    }

    MapView {
        id: map
        objectName: "pickerMap"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: fields.top
        rotationEnabled: false
        interactive: !pickerModel.dragging

        OsmTiles {
            id: tiles
        }

        MapMarkerLayer {
            objectName: "pickerPinLayer"
            clustering: false
            // The box stands on the point.
            anchor: Qt.point(0.5, 1)
            model: [{ latitude: pickerModel.latitude, longitude: pickerModel.longitude }]
            delegate: Item {
                objectName: "pickerPin"
                width: 56
                height: 56

                // A soft shadow: the glyph in black, spread over a few offsets.
                Repeater {
                    model: [[0, 1], [-1.5, 1], [1.5, 1], [0, -0.5], [0, 2.5]]
                    delegate: Icon {
                        required property var modelData
                        x: modelData[0]
                        y: 56 * 2 / 24 + modelData[1]
                        name: "location_on"
                        size: 56
                        color: "black"
                        opacity: 0.54 / 3
                    }
                }
                // The glyph's tip is 2/24 above its box's bottom: moved down to sit on the point.
                Icon {
                    y: 56 * 2 / 24
                    name: "location_on"
                    size: 56
                    color: "#E53935"
                }
            }
        }

        // The tile servers' credit; compact, so that it fits below the zoom buttons.
        OsmAttribution {
            tiles: tiles
            compact: true
        }
    }

    // The pin is grabbed on raw presses over the map; any other press goes on to the map.
    MouseArea {
        objectName: "pinGrabArea"
        anchors.fill: map
        onPressed: mouse => mouse.accepted = pickerModel.press(mouse.x, mouse.y)
        onPositionChanged: mouse => pickerModel.move(mouse.x, mouse.y)
        onReleased: pickerModel.release()
        onCanceled: pickerModel.release()
    }

    Column {
        anchors.right: map.right
        anchors.bottom: map.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        spacing: 8

        Repeater {
            model: [
                { name: "zoomIn", icon: "add", tip: "Приблизить", step: 1 },
                { name: "zoomOut", icon: "remove", tip: "Отдалить", step: -1 }
            ]
            delegate: Rectangle {
                id: zoomButton
                required property var modelData
                width: 40
                height: 40
                radius: 12
                color: Theme.colors.surfaceContainerHigh

                IconButton {
                    objectName: zoomButton.modelData.name
                    anchors.centerIn: parent
                    iconName: zoomButton.modelData.icon
                    iconColor: Theme.colors.onSurface
                    tip: zoomButton.modelData.tip
                    onClicked: pickerModel.zoomBy(zoomButton.modelData.step)
                }
            }
        }
    }

    Rectangle {
        id: fields
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: fieldColumn.implicitHeight + 32
        color: Theme.pageBackground

        Column {
            id: fieldColumn
            x: PageLayout.contentX(parent.width)
            y: 16
            width: PageLayout.contentWidth(parent.width)
            spacing: 8

            Text {
                width: parent.width
                text: "Перетащите метку или введите координаты"
                textFormat: Text.PlainText
                font: Theme.bodyMedium
                color: Theme.secondaryText
                wrapMode: Text.Wrap
            }

            RowLayout {
                width: parent.width
                spacing: 8

                FormTextInput {
                    id: latitudeField
                    objectName: "latitudeField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Широта"
                    numeric: true
                    decimal: true
                    onEdited: text => pickerModel.latitudeText = text
                }
                FormTextInput {
                    id: longitudeField
                    objectName: "longitudeField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Долгота"
                    numeric: true
                    decimal: true
                    onEdited: text => pickerModel.longitudeText = text
                }
                FormTextInput {
                    id: altitudeField
                    objectName: "altitudeField"
                    Layout.fillWidth: false
                    Layout.preferredWidth: 96
                    label: "Высота, м"
                    numeric: true
                    decimal: true
                    onEdited: text => pickerModel.altitudeText = text
                }
            }

            Text {
                objectName: "pickerError"
                visible: pickerModel.error.length > 0
                width: parent.width
                text: pickerModel.error
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.colors.error
                wrapMode: Text.Wrap
            }
        }
    }

    // The fields show the model's texts (the pin rewrites two of them).
    function showFields() {
        latitudeField.show(pickerModel.latitudeText);
        longitudeField.show(pickerModel.longitudeText);
        altitudeField.show(pickerModel.altitudeText);
    }

    Connections {
        target: pickerModel
        function onFieldsChanged() {
            root.showFields();
        }
    }

    Connections {
        target: latitudeField.input
        function onEditingFinished() {
            pickerModel.typed();
        }
    }

    Connections {
        target: longitudeField.input
        function onEditingFinished() {
            pickerModel.typed();
        }
    }

    Component.onCompleted: showFields()
}
