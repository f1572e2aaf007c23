import QtQuick
import QtQuick.Controls
import Korvane

// How many mirror gateways relayed a message: an antenna and the count on a faint stadium
// chip, with the tooltip its owner gives; a tap asks for the relay map.
Rectangle {
    id: root

    property int count: 0
    property string tooltip

    signal tapped()

    objectName: "relayChip"
    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b,
                   0.08)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "settings_input_antenna"
            size: 13
            color: Theme.colors.outline
        }
        Text {
            objectName: "relayCount"
            anchors.verticalCenter: parent.verticalCenter
            text: String(root.count)
            textFormat: Text.PlainText
            font: Theme.labelSmall
            color: Theme.colors.outline
        }
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: root.tapped()
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: root.tooltip
}
