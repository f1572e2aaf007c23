import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The panel of one free text the radio keeps (textKey "ringtone" or "cannedMessages"): a card
// titled with the text's label holding the multi-line field, its help, the length error and the
// counter, and its own "Сохранить". NodeTextTileModel decides what shows and when it can save.
Column {
    id: root

    property string textKey
    readonly property NodeTextTileModel model: tileModel

    objectName: "nodeTextTile"
    width: parent ? parent.width : implicitWidth

    NodeTextTileModel {
        id: tileModel
        textKey: root.textKey
        onTextReplaced: {
            if (field.text !== tileModel.text)
                field.text = tileModel.text;
        }
    }

    SectionCard {
        width: root.width
        title: tileModel.label

        Column {
            width: parent ? parent.width : 0
            leftPadding: 16
            rightPadding: 16
            topPadding: 12
            bottomPadding: 12
            spacing: 4

            Text {
                width: parent.width - parent.leftPadding - parent.rightPadding
                text: tileModel.label
                textFormat: Text.PlainText
                font: Theme.labelSmall
                color: field.activeFocus ? Theme.colors.primary : Theme.secondaryText
                elide: Text.ElideRight
            }

            TextArea {
                id: field
                objectName: "nodeTextField"
                width: parent.width - parent.leftPadding - parent.rightPadding
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: Theme.colors.onSurface
                selectByMouse: true
                enabled: !tileModel.saving
                Accessible.name: tileModel.label

                Component.onCompleted: text = tileModel.text
                onTextChanged: tileModel.text = text
            }

            Text {
                objectName: "nodeTextHelp"
                width: parent.width - parent.leftPadding - parent.rightPadding
                text: tileModel.help
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 4
            }

            RowLayout {
                width: parent.width - parent.leftPadding - parent.rightPadding
                spacing: 8

                Text {
                    objectName: "nodeTextError"
                    Layout.fillWidth: true
                    text: tileModel.error
                    textFormat: Text.PlainText
                    font: Theme.bodySmall
                    color: Theme.colors.error
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "nodeTextCounter"
                    text: tileModel.counter
                    textFormat: Text.PlainText
                    font: Theme.bodySmall
                    color: tileModel.error.length > 0 ? Theme.colors.error : Theme.secondaryText
                }
            }

            Item {
                width: parent.width - parent.leftPadding - parent.rightPadding
                height: saveButton.implicitHeight + 8

                FilledButton {
                    id: saveButton
                    objectName: "nodeTextSave"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: "Сохранить"
                    enabled: tileModel.canSave
                    onClicked: tileModel.save()
                }
            }
        }
    }
}
