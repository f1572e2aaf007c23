import QtQuick
import Korvane

// One label of a bubble's footer telling how the message came: an icon of 13 and a short text
// 3 apart, both in the outline colour; no icon when `icon` is empty.
Row {
    id: root

    property string icon
    property string text
    readonly property alias hovered: hover.hovered

    objectName: "sourceLabel"
    spacing: 3

    Icon {
        visible: root.icon.length > 0
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 13
        color: Theme.colors.outline
    }
    Text {
        objectName: "sourceText"
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font: Theme.labelSmall
        color: Theme.colors.onSurfaceVariant
    }
    HoverHandler {
        id: hover
    }
}
