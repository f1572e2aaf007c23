import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The input under a chat's feed: the reply banner, the counter of bytes and parts, the text of
// one to five lines (Enter sends, Shift+Enter breaks the line; the keys the text has no use for
// scroll the messages through listKeys), the picture button, the GlyphZip chip and "Отправить" or
// the progress of a run. What it shows and does goes through its ComposerModel; the focus follows
// the model's requests, and a downward drag over the composer (outside the text) puts the
// keyboard away.
Rectangle {
    id: root

    required property ChatFeedModel model
    // The keys of the message list above: those the text has no use for scroll it.
    property MessageListKeys listKeys
    readonly property ComposerModel composer: composerModel

    objectName: "composer"
    implicitHeight: column.implicitHeight + column.anchors.topMargin + column.anchors.bottomMargin
    color: Theme.pageBackground

    ComposerModel {
        id: composerModel
        feed: root.model
    }

    Connections {
        target: composerModel
        function onTextReplaced() {
            if (field.text !== composerModel.text)
                field.text = composerModel.text;
            field.cursorPosition = field.length;
        }
        function onFocusRequested() {
            if (root.visible)
                field.forceActiveFocus();
        }
        function onFocusReleased() {
            if (field.activeFocus)
                field.focus = false;
        }
    }

    Rectangle {
        objectName: "composerBorder"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.colors.outlineVariant
    }

    DragHandler {
        objectName: "composerDrag"
        target: null
        xAxis.enabled: false
        dragThreshold: 4
        // The text keeps its own drags (selecting with the mouse).
        grabPermissions: PointerHandler.CanTakeOverFromHandlersOfDifferentType
                         | PointerHandler.ApprovesTakeOverByAnything
        onTranslationChanged: {
            if (translation.y > 4 && field.activeFocus)
                field.focus = false;
        }
    }

    FontMetrics {
        id: lineMetrics
        font: field.font
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.topMargin: 4
        anchors.rightMargin: 4
        anchors.bottomMargin: 4
        spacing: 0

        RowLayout {
            objectName: "replyBanner"
            visible: composerModel.replyText.length > 0
            Layout.fillWidth: true
            spacing: 0

            Icon {
                name: "reply"
                size: 16
                color: Theme.colors.primary
            }
            Text {
                objectName: "replyText"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: composerModel.replyText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                font: Theme.bodySmall
                color: Theme.colors.onSurfaceVariant
            }
            IconButton {
                objectName: "cancelReplyButton"
                iconName: "close"
                iconSize: 18
                tip: "Отменить ответ"
                onClicked: root.model.cancelReply()
            }
        }

        Text {
            objectName: "composerCounter"
            visible: composerModel.counterText.length > 0
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            Layout.rightMargin: 8
            text: composerModel.counterText
            textFormat: Text.PlainText
            font: Theme.labelSmall
            color: composerModel.counterError ? Theme.colors.error : Theme.colors.onSurfaceVariant
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            ScrollView {
                id: scroller
                objectName: "composerScroll"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                // One to five lines; more scroll.
                Layout.preferredHeight: Math.min(field.implicitHeight,
                                                 5 * lineMetrics.height + field.topPadding + field.bottomPadding)
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                TextArea {
                    id: field
                    objectName: "composerField"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    placeholderText: composerModel.hint
                    placeholderTextColor: Theme.hintText
                    color: Theme.colors.onSurface
                    selectByMouse: true
                    leftPadding: 0
                    rightPadding: 8
                    topPadding: 14
                    bottomPadding: 14
                    background: Item { }
                    Accessible.name: composerModel.hint

                    Component.onCompleted: text = composerModel.text
                    onTextChanged: composerModel.text = text

                    Keys.onPressed: event => {
                        if (root.listKeys && root.listKeys.press(event.key, event.modifiers,
                                                                 field.length > 0)) {
                            event.accepted = true;
                            return;
                        }
                        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                            return;
                        const modifiers = event.modifiers & ~Qt.KeypadModifier;
                        if (modifiers === Qt.NoModifier) {
                            event.accepted = true;
                            composerModel.submit();
                        } else if (modifiers === Qt.ShiftModifier) {
                            // A plain line break, never the editor's own line separator.
                            event.accepted = true;
                            field.remove(field.selectionStart, field.selectionEnd);
                            field.insert(field.cursorPosition, "\n");
                        }
                    }
                }
            }

            Item {
                objectName: "attachBox"
                visible: composerModel.canAttach
                Layout.alignment: Qt.AlignBottom
                implicitWidth: 48
                implicitHeight: 48

                BusyRing {
                    objectName: "uploadRing"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    padding: 0
                    visible: composerModel.uploading
                    running: visible
                }
                IconButton {
                    objectName: "attachButton"
                    anchors.centerIn: parent
                    visible: !composerModel.uploading
                    enabled: composerModel.linkReady
                    iconName: "image"
                    tip: "Картинка"
                    onClicked: composerModel.attachImage()
                }
            }

            Item {
                Layout.alignment: Qt.AlignBottom
                implicitWidth: zipChip.implicitWidth + 8
                implicitHeight: 48

                ZipChip {
                    id: zipChip
                    objectName: "zipChip"
                    anchors.centerIn: parent
                    levelColor: composerModel.zipColor
                    tip: composerModel.zipTip
                    onClicked: composerModel.cycleZip()
                }
            }

            Item {
                Layout.alignment: Qt.AlignBottom
                implicitWidth: 48
                implicitHeight: 48

                Text {
                    objectName: "sendProgress"
                    anchors.centerIn: parent
                    visible: composerModel.sending
                    text: composerModel.progressText
                    textFormat: Text.PlainText
                    font: Theme.labelMedium
                    color: Theme.colors.onSurfaceVariant
                }
                IconButton {
                    objectName: "sendButton"
                    anchors.centerIn: parent
                    visible: !composerModel.sending
                    enabled: composerModel.canSubmit
                    iconName: "send"
                    tip: "Отправить"
                    onClicked: composerModel.submit()
                }
            }
        }
    }
}
