import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The fixed position card of the position settings: the switch row (a spinner in place of its pin
// while a command runs) and, while on, the two sources of the position. Switching off a fixed
// position asks first. Everything is decided by FixedPositionTileModel.
Column {
    id: root

    readonly property FixedPositionTileModel model: tileModel

    objectName: "fixedPositionTile"
    width: parent ? parent.width : implicitWidth

    FixedPositionTileModel {
        id: tileModel
        onRemovalAsked: removeDialog.open()
    }

    ConfirmDialog {
        id: removeDialog
        objectName: "removeFixedConfirm"
        title: "Remove Fixed Position"
        text: "Это отключит фиксированную позицию и удалит текущую установленную позицию."
        actionText: "Удалить"
        destructive: true
        onFinished: result => {
            if (result === true)
                tileModel.remove();
        }
    }

    SectionCard {
        width: root.width
        title: "Фиксированная позиция"

        MeshTile {
            objectName: "fixedPositionRow"
            title: "Фиксированная позиция"
            subtitle: tileModel.subtitle
            subtitleLines: 0
            leading: Item {
                width: 24
                height: 24

                Icon {
                    anchors.centerIn: parent
                    visible: !tileModel.busy
                    name: "push_pin"
                }
                BusyRing {
                    objectName: "fixedPositionBusy"
                    anchors.fill: parent
                    padding: 0
                    visible: tileModel.busy
                    running: visible
                }
            }
            trailing: Switch {
                objectName: "fixedPositionSwitch"
                checked: tileModel.checked
                enabled: tileModel.controlsEnabled
                Accessible.name: "Фиксированная позиция"
                onToggled: {
                    // The model decides; the switch shows what it says.
                    tileModel.toggle(checked);
                    checked = Qt.binding(() => tileModel.checked);
                }
            }
        }

        Item {
            visible: tileModel.checked
            width: parent ? parent.width : 0
            height: visible ? sources.implicitHeight + 16 : 0

            RowLayout {
                id: sources
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 560)
                spacing: 8

                TonalButton {
                    objectName: "fromPhoneButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    iconName: "my_location"
                    text: "Установить с телефона"
                    enabled: tileModel.controlsEnabled
                    onClicked: tileModel.fromPhone()
                }
                TonalButton {
                    objectName: "manualButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    iconName: "edit_location"
                    text: "Установить вручную"
                    enabled: tileModel.controlsEnabled
                    onClicked: tileModel.manual()
                }
            }
        }
    }
}
