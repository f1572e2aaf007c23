pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Korvane

// One traceroute: the target's name as the title; for an answered one the map of its route
// (tiles, the legs of both ways, node chips, chips of skipped hops, the credit line) in a box
// 42 % of the window's height; then the time with the summary and the hop lists of both ways.
// A traceroute that does not exist (or cannot be read) shows "Трассировка не найдена".
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    // The traceroute row id; -1 for none.
    property double tracerouteId: -1
    readonly property TraceroutePageModel model: TraceroutePageModel {
        tracerouteId: root.tracerouteId
    }

    objectName: "traceroutePage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    header: PageAppBar {
        title: root.model.title
        showBack: root.canGoBack
        router: root.router
    }

    EmptyState {
        objectName: "tracerouteNotFound"
        visible: !root.model.found
        anchors.fill: parent
        icon: "route"
        text: "Трассировка не найдена"
    }

    Item {
        id: mapBox
        objectName: "routeMapBox"
        visible: root.model.found && root.model.answered
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? Math.round(root.Window.height * 0.42) : 0

        EmptyState {
            objectName: "routeMapNoPoints"
            visible: !root.model.hasPoints
            anchors.fill: parent
            icon: "location_off"
            text: "Ни у одной ноды маршрута нет координат"
        }

        MapView {
            id: map
            objectName: "routeMap"
            visible: root.model.hasPoints
            anchors.fill: parent
            rotationEnabled: false

            property bool placed: false

            function place() {
                if (placed || !ready || !visible || root.model.chips.length === 0)
                    return;
                const first = root.model.chips[0];
                if (root.model.fitsAll)
                    placed = fitBounds(root.model.chips, 40);
                else {
                    jumpTo(first.latitude, first.longitude, 12);
                    placed = true;
                }
            }

            onReadyChanged: place()
            onVisibleChanged: place()
            Component.onCompleted: place()

            Connections {
                target: root.model
                function onChanged() {
                    map.place();
                }
            }

            OsmTiles {
                id: routeTiles
                objectName: "routeTiles"
            }

            Repeater {
                model: root.model.lines

                delegate: MapPolyline {
                    required property var modelData
                    required property int index

                    objectName: "routeLeg:" + index
                    path: modelData.path
                    color: modelData.color
                    lineWidth: 3
                    dashPattern: modelData.dashed ? [8, 6] : []
                    fitDashes: true
                    offset: modelData.offset
                }
            }

            MapMarkerLayer {
                objectName: "routeChips"
                keyRole: "num"
                clustering: false
                model: root.model.chips

                delegate: Rectangle {
                    id: chip

                    required property string label
                    required property bool highlighted

                    objectName: "routeChip"
                    width: 64
                    height: 22
                    radius: 10
                    border.width: 1
                    border.color: Theme.colors.primary
                    color: highlighted ? Theme.colors.primary : Theme.colors.surface

                    Text {
                        objectName: "routeChipText"
                        anchors.fill: parent
                        anchors.leftMargin: 4
                        anchors.rightMargin: 4
                        text: chip.label
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: chip.highlighted ? Theme.colors.onPrimary : Theme.colors.onSurface
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }

            MapMarkerLayer {
                objectName: "routeSkippedChips"
                keyRole: "key"
                clustering: false
                model: root.model.skippedChips

                delegate: Item {
                    id: skipped

                    required property string text

                    objectName: "routeSkippedChip"
                    width: 96
                    height: 18

                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        color: Theme.colors.surfaceContainerHighest
                        opacity: 0.9
                    }

                    Text {
                        objectName: "routeSkippedText"
                        anchors.centerIn: parent
                        text: skipped.text
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: Theme.colors.onSurface
                    }
                }
            }

            OsmAttribution {
                tiles: routeTiles
                compact: true
            }
        }
    }

    PageContent {
        id: body
        objectName: "tracerouteBody"
        visible: root.model.found
        anchors.top: mapBox.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 12

        Text {
            objectName: "tracerouteHeader"
            width: body.columnWidth
            text: root.model.headerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodySmall
            color: Theme.colors.onSurface
        }

        Text {
            objectName: "tracerouteUnanswered"
            visible: !root.model.answered
            width: body.columnWidth
            text: "Был отправлен запрос трассировки маршрута, ответа получено не было."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.colors.onSurface
        }

        TracerouteHopList {
            objectName: "forwardHops"
            visible: root.model.forwardHops.length > 0
            width: body.columnWidth
            header: root.model.forwardHeader
            lineColor: root.model.forwardColor
            hops: root.model.forwardHops
        }

        TracerouteHopList {
            objectName: "backHops"
            visible: root.model.backHops.length > 0
            width: body.columnWidth
            header: root.model.backHeader
            lineColor: root.model.backColor
            hops: root.model.backHops
        }
    }
}
