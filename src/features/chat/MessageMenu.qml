pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The menu of one message in a bottom sheet: the quick reactions in rows of six cells with
// "Другие эмодзи", "Ответить", "Копировать текст", the identifier rows and "Отправить ещё раз".
// What it offers is read once, when it opens (MessageMenuModel); every choice closes the sheet
// before it acts.
BottomSheet {
    id: root

    required property ChatFeedModel feed
    readonly property MessageMenuModel menu: MessageMenuModel {
        feed: root.feed
    }

    // "Другие эмодзи" was chosen for the message with row id `messageId`.
    signal otherEmojiRequested(double messageId)

    // Opens the menu for the listed message with row id `messageId`.
    function openFor(messageId) {
        if (menu.open(messageId))
            open();
    }

    objectName: "messageMenu"

    ColumnLayout {
        spacing: 0

        GridLayout {
            objectName: "quickReactions"
            visible: root.menu.reactionsOn
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            columns: 6
            columnSpacing: 0
            rowSpacing: 0

            Repeater {
                model: root.menu.quickReactions

                delegate: ToolButton {
                    id: reaction

                    required property string modelData

                    objectName: "quickReaction"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 48
                    Accessible.name: modelData
                    contentItem: Text {
                        text: reaction.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.colors.onSurface
                    }
                    onClicked: {
                        const emoji = reaction.modelData;
                        root.close();
                        root.menu.react(emoji);
                    }
                }
            }
            IconButton {
                objectName: "otherEmojiButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 48
                iconName: "add_reaction"
                tip: "Другие эмодзи"
                onClicked: {
                    const messageId = root.menu.messageId;
                    root.close();
                    root.otherEmojiRequested(messageId);
                }
            }
        }

        MessageMenuRow {
            objectName: "replyItem"
            visible: root.menu.canReply
            iconName: "reply"
            title: "Ответить"
            onClicked: {
                root.close();
                root.menu.reply();
            }
        }
        MessageMenuRow {
            objectName: "copyTextItem"
            iconName: "content_copy"
            title: "Копировать текст"
            onClicked: {
                root.close();
                root.menu.copyText();
            }
        }
        Rectangle {
            objectName: "menuDivider"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.divider
        }
        Repeater {
            model: root.menu.ids

            delegate: MessageMenuRow {
                id: idRow

                required property int index
                required property var modelData

                objectName: "idItem"
                dense: true
                iconName: "sell"
                title: idRow.modelData.label
                subtitle: idRow.modelData.value
                onClicked: {
                    const row = idRow.index;
                    root.close();
                    root.menu.copyId(row);
                }
            }
        }
        MessageMenuRow {
            objectName: "retryItem"
            visible: root.menu.canRetry
            iconName: "refresh"
            title: "Отправить ещё раз"
            onClicked: {
                root.close();
                root.menu.retry();
            }
        }
    }
}
