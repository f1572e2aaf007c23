pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// One node row: the avatar, the title with the key badge, the " · " line of facts, the fact
// chips and the trailing badges (mirror only, ignored, favourite). Everything it shows, colours
// included, comes worked out in `facts` (a node row of NodeListModel or the preview of the layout
// sheet); the row only draws it. The trailing row is always there, so no chevron shows.
MeshTile {
    id: root

    // num, title, shortName, subtitle, keyIcon, keyTip, keyColor, chips, mirrorOnly, ignored,
    // favorite.
    property var facts: ({})
    readonly property var chips: facts.chips ?? []
    readonly property string line: facts.subtitle ?? ""
    readonly property bool hasSubtitle: line.length > 0 || chips.length > 0

    objectName: "nodeTile"
    title: facts.title ?? ""
    hint: (facts.keyIcon ?? "").length > 0 ? keyBadge : null
    subtitleItem: hasSubtitle ? facts_ : null
    leading: NodeAvatar {
        num: root.facts.num ?? 0
        shortName: root.facts.shortName ?? ""
        size: 40
    }
    trailing: trailingRow

    NodeTipIcon {
        id: keyBadge
        objectName: "keyBadge"
        visible: root.hint === keyBadge
        name: root.facts.keyIcon ?? ""
        tip: root.facts.keyTip ?? ""
        size: 14
        color: root.facts.keyColor ?? Theme.secondaryText
    }

    Column {
        id: facts_
        objectName: "nodeFacts"
        visible: root.hasSubtitle
        width: Math.max(0, root.width - 2 * Theme.tileHorizontalPadding - 56
                        - (trailingRow.width > 0 ? trailingRow.width + 16 : 0))
        spacing: 2

        Text {
            objectName: "nodeLine"
            visible: root.line.length > 0
            width: parent.width
            text: root.line
            textFormat: Text.PlainText
            font: Theme.bodySmall
            color: Theme.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Flow {
            objectName: "nodeChips"
            visible: root.chips.length > 0
            width: parent.width
            spacing: 8

            // Counted, not handed the chips: a row's facts change at every text its node sends,
            // and the chips then take their new values in place; a Repeater handed a new list
            // makes every chip anew and deletes the old ones after the frame that showed the
            // new ones, which took another frame to free them.
            Repeater {
                model: root.chips.length

                delegate: Row {
                    id: chip

                    required property int index
                    readonly property var chipData: root.chips[index] ?? ({})
                    readonly property string text: chipData.text ?? ""
                    readonly property color tint: chipData.tinted ? chipData.color
                                                                  : Theme.secondaryText

                    objectName: "factChip"
                    spacing: 2
                    bottomPadding: 2

                    NodeTipIcon {
                        objectName: "factChipIcon"
                        visible: (chip.chipData.icon ?? "").length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        name: chip.chipData.icon ?? ""
                        tip: chip.chipData.tip ?? ""
                        size: 14
                        color: chip.tint
                    }
                    Text {
                        objectName: "factChipText"
                        visible: chip.text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.text
                        textFormat: Text.PlainText
                        font: Theme.bodySmall
                        color: chip.tint
                    }
                }
            }
        }
    }

    Row {
        id: trailingRow
        objectName: "nodeBadges"
        spacing: 4

        NodeTipIcon {
            objectName: "mirrorOnlyBadge"
            visible: root.facts.mirrorOnly ?? false
            name: "cloud_queue"
            tip: "Только из зеркала"
            size: 18
        }
        NodeTipIcon {
            objectName: "ignoredBadge"
            visible: root.facts.ignored ?? false
            name: "block"
            tip: "Игнорируется"
            size: 18
        }
        NodeTipIcon {
            objectName: "favoriteBadge"
            visible: root.facts.favorite ?? false
            name: "star"
            size: 18
            color: "#FFA000"
        }
    }
}
