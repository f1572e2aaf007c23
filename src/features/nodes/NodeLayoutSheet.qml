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

        Repeater {
            model: sheetModel.fields

            delegate: MeshTile {
                id: fieldRow

                required property var modelData

                objectName: "layoutField:" + modelData.name
                title: modelData.label
                trailing: Switch {
                    objectName: "switchControl"
                    checked: fieldRow.modelData.shown
                    Accessible.name: fieldRow.modelData.label
                    onToggled: sheetModel.setShown(fieldRow.modelData.name, checked)
                }
            }
        }
    }
}
