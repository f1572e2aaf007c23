pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The reaction chips under a bubble's text: one pill per emoji in a wrapping row, the count
// beside the emoji when more than one node gave it. A tap asks to show who reacted.
Flow {
    id: root

    // [{emoji, count}], in the order the emoji first came.
    property var reactions: []
    property bool outgoing: false
    // The width of all chips in one line, for the bubble to grow to.
    readonly property real naturalWidth: {
        let total = 0;
        for (let i = 0; i < chipRepeater.count; ++i) {
            const chip = chipRepeater.itemAt(i);
            if (chip)
                total += chip.width + (i > 0 ? spacing : 0);
        }
        return total + 0 * chipRepeater.version;
    }
    readonly property color chipColor: outgoing
        ? Qt.rgba(Theme.colors.onPrimaryContainer.r, Theme.colors.onPrimaryContainer.g,
                  Theme.colors.onPrimaryContainer.b, 0.1)
        : Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b,
                  0.08)

    signal chipTapped(string emoji)

    objectName: "reactionChips"
    spacing: 4
    topPadding: 4

    Repeater {
        id: chipRepeater

        // Bumped when a chip comes, goes or changes size, so naturalWidth is worked out again.
        property int version: 0

        model: root.reactions
        onItemAdded: ++version
        onItemRemoved: ++version

        delegate: Rectangle {
            id: chip

            required property var modelData
            required property int index
            readonly property string emoji: modelData.emoji
            readonly property int count: modelData.count

            objectName: "reactionChip" + index
            width: chipContent.implicitWidth + 16
            height: chipContent.implicitHeight + 4
            radius: height / 2
            color: root.chipColor
            onWidthChanged: ++chipRepeater.version
            Accessible.role: Accessible.Button
            Accessible.name: emoji + ": " + count + ". Показать, кто поставил"

            Row {
                id: chipContent
                x: 8
                y: 2
                spacing: 3

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.emoji
                    textFormat: Text.PlainText
                    font.family: Theme.emojiFont
                    font.pixelSize: 15
                }
                Text {
                    objectName: "reactionCount"
                    visible: chip.count > 1
                    anchors.verticalCenter: parent.verticalCenter
                    text: visible ? String(chip.count) : ""
                    textFormat: Text.PlainText
                    font: Theme.labelSmall
                    color: Theme.secondaryText
                }
            }

            TapHandler {
                onTapped: root.chipTapped(chip.emoji)
            }
        }
    }
}
