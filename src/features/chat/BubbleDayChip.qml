import QtQuick
import Korvane

// The chip over the first bubble of a day in a chat's message list: the day's label, centred,
// on a stadium of the highest surface-container colour, 8 above and below.
Item {
    id: root

    property string label

    objectName: "dayChip"
    implicitHeight: chip.height + 16

    Rectangle {
        id: chip
        anchors.centerIn: parent
        width: dayText.implicitWidth + 24
        height: dayText.implicitHeight + 8
        radius: height / 2
        color: Theme.colors.surfaceContainerHighest

        Text {
            id: dayText
            objectName: "dayChipText"
            anchors.centerIn: parent
            text: root.label
            textFormat: Text.PlainText
            font: Theme.labelMedium
            color: Theme.colors.onSurfaceVariant
        }
    }
}
