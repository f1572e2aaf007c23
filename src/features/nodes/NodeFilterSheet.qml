pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The node filter and sort order as a bottom sheet, shared by the node list and the map: chips
// for the sort order, how recently nodes were heard, the hop limit, the roles and (while the
// mirror is active) the source, then five switches, the reset and "Готово". Every change applies
// at once; the sheet only edits the shared filter. Open it with open().
BottomSheet {
    id: root

    readonly property NodeFilterSheetModel model: sheetModel

    objectName: "nodeFilterSheet"
    maxHeightRatio: 0.85

    NodeFilterSheetModel {
        id: sheetModel
        // Follows the nodes only while it is on screen.
        open: root.visible
    }

    component SectionTitle: Text {
        width: parent ? parent.width : implicitWidth
        topPadding: 16
        bottomPadding: 8
        textFormat: Text.PlainText
        font: Theme.titleMedium
        color: Theme.colors.onSurface
    }

    // One row of single-choice chips; `chosen(value)` on a tap. Repeaters count the chips, so a
    // change of the filter updates the chips in place instead of making them again.
    component ChoiceRow: Flow {
        id: choiceRow

        property var chips: []
        property string prefix
        signal chosen(int value)

        width: parent ? parent.width : implicitWidth
        spacing: 8

        Repeater {
            model: choiceRow.chips.length

            delegate: ChoiceChip {
                required property int index
                readonly property var chipData: choiceRow.chips[index] ?? {}

                objectName: choiceRow.prefix + index
                label: chipData.label ?? ""
                selected: chipData.selected ?? false
                onClicked: choiceRow.chosen(chipData.value)
            }
        }
    }

    Item {
        objectName: "nodeFilterContent"
        implicitHeight: content.implicitHeight + lower.implicitHeight + 16

        Column {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16

            SectionTitle {
                text: "Сортировка"
            }
            ChoiceRow {
                objectName: "sortChips"
                prefix: "sortChip"
                chips: sheetModel.sortChips
                onChosen: value => sheetModel.chooseSort(value)
            }

            SectionTitle {
                text: "Слышали"
            }
            ChoiceRow {
                objectName: "heardChips"
                prefix: "heardChip"
                chips: sheetModel.heardChips
                onChosen: value => sheetModel.chooseHeard(value)
            }

            SectionTitle {
                text: "Хопов не больше"
            }
            ChoiceRow {
                objectName: "hopsChips"
                prefix: "hopsChip"
                chips: sheetModel.hopsChips
                onChosen: value => sheetModel.chooseHops(value)
            }

            SectionTitle {
                text: "Роли"
            }
            Flow {
                objectName: "roleChips"
                width: parent.width
                spacing: 8

                ChoiceChip {
                    objectName: "allRolesChip"
                    label: "все"
                    selected: sheetModel.allRoles
                    onClicked: sheetModel.chooseAllRoles()
                }
                Repeater {
                    model: sheetModel.roleChips.length

                    delegate: FilterChip {
                        required property int index
                        readonly property var chipData: sheetModel.roleChips[index] ?? {}

                        objectName: "roleChip" + chipData.value
                        label: chipData.label ?? ""
                        selected: chipData.selected ?? false
                        onClicked: sheetModel.setRole(chipData.value, !selected)
                    }
                }
            }

            SectionTitle {
                objectName: "sourceTitle"
                visible: sheetModel.showSource
                text: "Источник"
            }
            ChoiceRow {
                objectName: "sourceChips"
                visible: sheetModel.showSource
                prefix: "sourceChip"
                chips: sheetModel.sourceChips
                onChosen: value => sheetModel.chooseSource(value)
            }

            Item {
                width: 1
                height: 8
            }
        }

        Column {
            id: lower
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: content.bottom

            Repeater {
                model: sheetModel.switches.length

                delegate: MeshTile {
                    id: switchRow

                    required property int index
                    readonly property var rowData: sheetModel.switches[index] ?? {}

                    objectName: "switch:" + rowData.key
                    title: rowData.title ?? ""
                    subtitle: rowData.subtitle ?? ""
                    trailing: Switch {
                        objectName: "switchControl"
                        checked: switchRow.rowData.on ?? false
                        Accessible.name: switchRow.title
                        onToggled: {
                            sheetModel.setSwitch(switchRow.rowData.key, checked);
                            // The switch shows the filter again, not its own flip.
                            checked = Qt.binding(() => switchRow.rowData.on ?? false);
                        }
                    }
                }
            }

            Item {
                width: 1
                height: 8
            }

            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16

                Button {
                    objectName: "resetFilters"
                    visible: sheetModel.active
                    flat: true
                    text: "Сбросить фильтры"
                    onClicked: sheetModel.reset()
                }
                Item {
                    Layout.fillWidth: true
                }
                FilledButton {
                    objectName: "filterDone"
                    text: "Готово"
                    onClicked: root.close()
                }
            }
        }
    }
}
