pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// Who reacted to a message, in a bottom sheet: one tab per emoji ("Все" first when there are
// two or more), each a list of the nodes that gave it with the time and how the reaction came.
// Worked out once when it opens (ReactionSheetModel). A row opens its node, a relay chip the
// relay map; either closes the sheet first.
BottomSheet {
    id: root

    property AppRouter router
    property real windowWidth: parent ? parent.width : 0
    readonly property ReactionSheetModel model: sheetModel
    readonly property bool tabbed: sheetModel.tabs.length > 1

    // A relay chip of the listed message with row id `messageId` was tapped.
    signal relaysRequested(double messageId)

    // Opens on the reactions of the bubble of message `messageId` in `bubbles`, on the tab of
    // `emoji`; does nothing when that message has no reactions.
    function openFor(bubbles: ChatBubbleModel, messageId: double, emoji: string) {
        if (!sheetModel.open(bubbles, messageId, emoji))
            return;
        tabBar.currentIndex = sheetModel.initialTab;
        pages.currentIndex = sheetModel.initialTab;
        open();
    }

    objectName: "reactionsSheet"
    scrollable: false
    maxHeightRatio: 0.9

    ReactionSheetModel {
        id: sheetModel
        windowHeight: root.windowHeight
    }

    Item {
        implicitHeight: header.height + sheetBox.height

        Item {
            id: header
            width: parent.width
            height: root.tabbed ? tabBar.height : titleText.implicitHeight + 8

            Text {
                id: titleText
                objectName: "reactionsTitle"
                visible: !root.tabbed
                x: 24
                width: parent.width - 48
                text: visible && sheetModel.tabs.length === 1 ? sheetModel.tabs[0].text : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.titleMedium
                color: Theme.colors.onSurface
            }

            TabBar {
                id: tabBar
                objectName: "reactionsTabBar"
                visible: root.tabbed
                width: parent.width
                currentIndex: pages.currentIndex

                Repeater {
                    model: root.tabbed ? sheetModel.tabs : []

                    TabButton {
                        required property var modelData
                        required property int index
                        objectName: "reactionsTab" + index
                        width: implicitWidth
                        text: modelData.text
                    }
                }
            }
        }

        SwipeView {
            id: pages
            objectName: "reactionsPages"
            anchors.top: header.bottom
            width: parent.width
            height: sheetBox.height
            clip: true
            interactive: root.tabbed
            currentIndex: tabBar.currentIndex

            Repeater {
                model: sheetModel.tabs

                ListView {
                    id: tabList

                    required property int index
                    readonly property var rows: sheetModel.rowsOf(index)

                    objectName: "reactionsList" + index
                    clip: true
                    bottomMargin: 16
                    boundsBehavior: Flickable.StopAtBounds
                    model: rows
                    ScrollBar.vertical: ScrollBar { }

                    delegate: ItemDelegate {
                        id: reactionRow

                        required property var modelData
                        required property int index

                        objectName: "reactionRow" + index
                        width: tabList.width
                        height: 72
                        leftPadding: 16
                        rightPadding: 16
                        Accessible.name: modelData.title
                        onClicked: {
                            const num = reactionRow.modelData.fromNum;
                            root.close();
                            OpenNode.open(root.router, num, root.windowWidth);
                        }

                        contentItem: RowLayout {
                            spacing: 0

                            NodeAvatar {
                                objectName: "reactionAvatar"
                                Layout.rightMargin: 16
                                size: 40
                                num: reactionRow.modelData.fromNum
                                shortName: reactionRow.modelData.shortName
                            }

                            Column {
                                Layout.fillWidth: true
                                Layout.rightMargin: 8

                                Text {
                                    objectName: "reactionTitle"
                                    width: parent.width
                                    text: reactionRow.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font: Theme.bodyLarge
                                    color: Theme.colors.onSurface
                                }
                                Text {
                                    objectName: "reactionSubtitle"
                                    width: parent.width
                                    text: reactionRow.modelData.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Theme.bodySmall
                                    color: Theme.secondaryText
                                }
                            }

                            RelayChip {
                                objectName: "reactionRelayChip"
                                visible: reactionRow.modelData.relayChip
                                Layout.rightMargin: 8
                                count: reactionRow.modelData.relayCount
                                onTapped: {
                                    const messageId = reactionRow.modelData.messageId;
                                    root.close();
                                    root.relaysRequested(messageId);
                                }
                            }
                            Text {
                                objectName: "reactionEmoji"
                                visible: sheetModel.showEmoji
                                text: visible ? reactionRow.modelData.emoji : ""
                                textFormat: Text.PlainText
                                font.family: Theme.emojiFont
                                font.pixelSize: 22
                            }
                            Icon {
                                objectName: "reactionChevron"
                                visible: !sheetModel.showEmoji
                                name: "chevron_right"
                            }
                        }
                    }
                }
            }
        }

        // The box all tabs' lists share: as tall as the longest needs, at most 60 % of the window.
        Item {
            id: sheetBox
            objectName: "reactionsBox"
            anchors.top: header.bottom
            width: parent.width
            height: sheetModel.listHeight
        }
    }
}
