pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// One node on the map page: its round badge in a coloured ring, with a soft shadow, a red glow
// while highlighted and an amber star for a favourite; faded when the model says so. The look
// comes worked out from MapPageModel's marker rows; shadows are stacked translucent circles (no
// shader per marker). A tap reports the node number.
Item {
    id: root

    required property double num
    required property string shortLabel
    required property string tooltip
    required property color ringColor
    required property int ringWidth
    required property int avatarSize
    required property double markerOpacity
    required property bool favorite
    required property bool highlighted

    signal tapped(double num)

    objectName: "mapMarker:" + num
    width: 40
    height: 40
    opacity: markerOpacity
    z: highlighted ? 2 : 0

    // The red glow of a highlighted marker: rings fading outwards.
    Repeater {
        model: root.highlighted ? 5 : 0
        delegate: Rectangle {
            required property int index
            readonly property real grow: 6 + index * 3
            x: -grow
            y: -grow
            width: root.width + 2 * grow
            height: width
            radius: width / 2
            color: "#E53935"
            opacity: 0.6 / (index + 2)
        }
    }

    // The soft shadow: two black circles a little lower and wider than the badge.
    Rectangle {
        x: -1.5
        y: 0
        width: root.width + 3
        height: width
        radius: width / 2
        color: "black"
        opacity: 1 / 6
    }
    Rectangle {
        x: -0.5
        y: 1
        width: root.width + 1
        height: width
        radius: width / 2
        color: "black"
        opacity: 1 / 6
    }

    Rectangle {
        objectName: "markerRing"
        anchors.fill: parent
        radius: width / 2
        color: root.ringColor

        NodeAvatar {
            objectName: "markerAvatar"
            anchors.centerIn: parent
            num: root.num
            shortName: root.shortLabel
            size: root.avatarSize
        }
    }

    Icon {
        objectName: "markerStar"
        visible: root.favorite
        x: root.width - 16 + 4
        y: -4
        name: "star"
        size: 16
        color: "#FFC107"
    }

    HoverHandler {
        id: hover
    }

    HoverTip {
        objectName: "markerTip"
        text: root.tooltip
        visible: hover.hovered
    }

    TapHandler {
        onTapped: root.tapped(root.num)
    }
}
