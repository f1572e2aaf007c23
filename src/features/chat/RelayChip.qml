import QtQuick
import Korvane

// How many mirror gateways relayed a message: an antenna and the count on a faint stadium chip,
// with the tooltip "Шлюзы: N. Показать на карте"; a tap asks for the relay map.
Rectangle {
    id: root

    property int count: 0
    readonly property string tipText: "Шлюзы: " + count + ". Показать на карте"

    signal tapped()

    objectName: "relayChip"
    implicitWidth: chipRow.implicitWidth + 12
    implicitHeight: chipRow.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b,
                   0.08)
    Accessible.role: Accessible.Button
    Accessible.name: tipText

    Row {
        id: chipRow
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
            color: Theme.colors.onSurfaceVariant
        }
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: root.tapped()
    }
    // Built only while the pointer rests on the chip: lists hold many chips.
    Loader {
        objectName: "relayTipLoader"
        active: hover.hovered
        sourceComponent: HoverTip {
            objectName: "relayTip"
        }
        onLoaded: {
            const tip = item as HoverTip;
            tip.text = Qt.binding(() => root.tipText);
            tip.visible = true;
        }
    }
}
