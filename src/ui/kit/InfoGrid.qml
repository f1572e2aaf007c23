pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// Facts in two columns, in reading order: each item a small label above its value. Values are
// selectable; their colour is the item's own or the theme's primary colour. Items are objects
// { label, value, color } where color may be left out.
Grid {
    id: root

    property var items: []

    width: parent ? parent.width : implicitWidth
    columns: 2
    rowSpacing: 8
    columnSpacing: 0

    Repeater {
        model: root.items

        delegate: Column {
            id: fact
            required property var modelData
            objectName: "infoItem"
            width: Math.floor(root.width / 2)
            spacing: 2

            Text {
                objectName: "infoLabel"
                width: parent.width
                text: fact.modelData.label ?? ""
                textFormat: Text.PlainText
                font: Theme.labelSmall
                color: Theme.secondaryText
                elide: Text.ElideRight
            }

            TextEdit {
                objectName: "infoValue"
                width: parent.width
                readOnly: true
                selectByMouse: true
                text: fact.modelData.value ?? ""
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: Theme.bodyMedium.family
                font.pixelSize: Theme.bodyMedium.pixelSize
                font.weight: Font.DemiBold
                color: fact.modelData.color ? fact.modelData.color : Theme.colors.primary
                selectionColor: Theme.colors.primaryContainer
                selectedTextColor: Theme.colors.onPrimaryContainer
            }
        }
    }
}
