pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// Which facts a node row shows, as a bottom sheet: the preview row of the first listed node (none
// while the list is empty) and one switch per fact. A switch stores the layout at once; the list,
// the preview and the switches follow the stored setting. No buttons: a drag down or a tap outside
// closes it. Open it with open().
BottomSheet {
    id: root

    readonly property NodeLayoutSheetModel model: sheetModel

    objectName: "nodeLayoutSheet"
    maxHeightRatio: 0.85

    NodeLayoutSheetModel {
        id: sheetModel
        // Follows the nodes only while it is on screen.
        open: root.visible
    }

    Column {
        objectName: "nodeLayoutContent"
        bottomPadding: 16

        Text {
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            bottomPadding: 8
            text: "Вид строки ноды"
            textFormat: Text.PlainText
            font: Theme.titleMedium
            color: Theme.colors.onSurface
        }

        Item {
            objectName: "layoutPreviewCard"
            visible: sheetModel.hasPreview
            width: parent.width
            height: visible ? previewTile.implicitHeight + 32 : 0

            Rectangle {
                anchors.fill: parent
                anchors.margins: 16
                radius: Theme.cardRadius
                color: Theme.cardColor

                NodeTile {
                    id: previewTile
                    objectName: "layoutPreview"
                    width: parent.width
                    facts: sheetModel.preview
                }
            }
        }

        // Counted, so that a stored change updates the rows in place.
        Repeater {
            model: sheetModel.fields.length

            delegate: MeshTile {
                id: fieldRow

                required property int index
                readonly property var fieldData: sheetModel.fields[index] ?? {}

                objectName: "layoutField:" + fieldData.name
                title: fieldData.label ?? ""
                // Each stored layout sets the switch again, whatever the user flipped.
                onFieldDataChanged: fieldSwitch.checked = Qt.binding(() => fieldRow.fieldData.shown ?? false)
                trailing: Switch {
                    id: fieldSwitch
                    objectName: "switchControl"
                    checked: fieldRow.fieldData.shown ?? false
                    Accessible.name: fieldRow.title
                    onToggled: sheetModel.setShown(fieldRow.fieldData.name, checked)
                }
            }
        }
    }
}
