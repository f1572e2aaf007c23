import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The input under a chat's feed: the reply banner, one line of text and "Отправить". The text is
// handed to the feed as one part; it is cleared once the feed took it.
Rectangle {
    id: root

    required property ChatFeedModel model

    objectName: "composer"
    implicitHeight: column.implicitHeight + 16
    color: Theme.pageBackground

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.divider
    }

    Connections {
        target: root.model
        function onSubmitted(handedOver) {
            if (handedOver) {
                field.clear();
                root.model.draft = "";
            }
            field.forceActiveFocus();
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 4

        RowLayout {
            objectName: "replyBanner"
            visible: root.model.hasReplyTarget
            Layout.fillWidth: true
            spacing: 8

            Icon {
                name: "reply"
                size: 18
            }
            Text {
                objectName: "replyText"
                Layout.fillWidth: true
                text: root.model.replyAuthor + ": " + root.model.replyBody
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.bodySmall
                color: Theme.secondaryText
            }
            ToolButton {
                objectName: "cancelReplyButton"
                contentItem: Icon {
                    name: "close"
                    size: 18
                }
                ToolTip.visible: hovered
                ToolTip.text: "Отменить ответ"
                onClicked: root.model.cancelReply()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            TextField {
                id: field
                objectName: "composerField"
                Layout.fillWidth: true
                placeholderText: "Сообщение"
                text: root.model.draft
                onTextEdited: root.model.draft = text
                onAccepted: root.model.submit(text)
            }
            Button {
                objectName: "sendButton"
                text: "Отправить"
                enabled: field.text.trim().length > 0
                onClicked: root.model.submit(field.text)
            }
        }
    }
}
