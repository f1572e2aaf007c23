pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The hops of one way of a traceroute: a bar in the way's colour with the header ("Маршрут ·
// 2 хопа"), then one row per hop: a dot, the name on one line, a location-off icon when the map
// cannot place the node, and the signal in decibels when the answer gave one.
Column {
    id: root

    property string header
    property color lineColor
    // { num, name, snrText, unplaced } per hop.
    property var hops: []

    spacing: 6

    Row {
        spacing: 8

        Rectangle {
            objectName: "hopBar"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 4
            color: root.lineColor
        }

        Text {
            objectName: "hopHeader"
            text: root.header
            textFormat: Text.PlainText
            font: Theme.titleMedium
            color: Theme.colors.onSurface
        }
    }

    Repeater {
        model: root.hops

        delegate: Item {
            id: hop

            required property var modelData

            objectName: "hopRow"
            width: root.width
            height: 24

            Rectangle {
                id: dot
                anchors.verticalCenter: parent.verticalCenter
                x: 4
                width: 8
                height: 8
                radius: 4
                color: root.lineColor
            }

            Text {
                objectName: "hopName"
                anchors.left: dot.right
                anchors.leftMargin: 12
                anchors.right: tail.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: hop.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.bodyMedium
                color: Theme.colors.onSurface
            }

            Row {
                id: tail
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                Icon {
                    objectName: "hopUnplaced"
                    visible: hop.modelData.unplaced
                    anchors.verticalCenter: parent.verticalCenter
                    name: "location_off"
                    size: 14
                    color: Theme.hintText
                }

                Text {
                    objectName: "hopSnr"
                    visible: text.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: hop.modelData.snrText
                    textFormat: Text.PlainText
                    font: Theme.bodySmall
                    color: Theme.secondaryText
                }
            }
        }
    }
}
