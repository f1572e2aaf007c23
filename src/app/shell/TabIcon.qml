import QtQuick
import Korvane

// A tab's icon with its badge: a number ("99+" at most) or a small dot; the same on the plain
// and the selected icon.
Item {
    id: root

    property string icon
    property color color: Theme.colors.onSurfaceVariant
    property string badge
    property bool dot: false

    implicitWidth: 24
    implicitHeight: 24

    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: 24
        color: root.color
    }

    Rectangle {
        objectName: "tabBadge"
        visible: root.badge.length > 0
        x: parent.width - 8
        y: -4
        height: 16
        width: Math.max(16, badgeText.implicitWidth + 8)
        radius: 8
        color: Theme.colors.error

        Text {
            id: badgeText
            objectName: "tabBadgeText"
            anchors.centerIn: parent
            text: root.badge
            textFormat: Text.PlainText
            font: Theme.labelSmall
            color: Theme.colors.onError
        }
    }

    Rectangle {
        objectName: "tabDot"
        visible: root.dot
        x: parent.width - 4
        y: -2
        width: 8
        height: 8
        radius: 4
        color: Theme.colors.error
    }
}
