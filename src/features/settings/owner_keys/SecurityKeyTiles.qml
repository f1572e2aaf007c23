import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The security section's key card: the public key derived from the form's private key (with a
// copy button and the line on what it is for), and the row that makes a new private key after
// the user confirms. Only the form changes; the section's save bar writes it.
Column {
    id: root

    property SettingsForm form
    readonly property SecurityKeyTilesModel model: tilesModel
    // The question before a new key (a popup, outside the item tree).
    readonly property ConfirmDialog regenerateDialog: regenerateConfirm

    objectName: "securityKeyTiles"
    width: parent ? parent.width : implicitWidth

    SecurityKeyTilesModel {
        id: tilesModel
        form: root.form
    }

    SectionCard {
        width: root.width

        Column {
            objectName: "publicKeyRow"
            width: parent ? parent.width : 0
            leftPadding: Theme.tileHorizontalPadding
            rightPadding: Theme.tileHorizontalPadding
            topPadding: 8
            bottomPadding: 12

            RowLayout {
                width: parent.width - parent.leftPadding - parent.rightPadding
                spacing: 12

                Icon {
                    name: "key"
                    size: 18
                }
                Text {
                    Layout.fillWidth: true
                    text: "Публичный ключ"
                    textFormat: Text.PlainText
                    font: Theme.bodyLarge
                    color: Theme.colors.onSurface
                    elide: Text.ElideRight
                }
                Button {
                    id: copyButton
                    objectName: "publicKeyCopy"
                    flat: true
                    enabled: tilesModel.canCopy
                    text: "Копировать"
                    contentItem: Row {
                        spacing: 6

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "content_copy"
                            size: 16
                            color: copyButton.enabled ? Theme.colors.primary : Theme.hintText
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: copyButton.text
                            textFormat: Text.PlainText
                            font: copyButton.font
                            color: copyButton.enabled ? Theme.colors.primary : Theme.hintText
                        }
                    }
                    onClicked: tilesModel.copy()
                }
            }

            TextEdit {
                objectName: "publicKeyText"
                width: parent.width - parent.leftPadding - parent.rightPadding
                text: tilesModel.publicKeyText
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: Theme.bodySmall.pixelSize
                color: Theme.colors.onSurface
                selectionColor: Theme.colors.primary
                selectedTextColor: Theme.colors.onPrimary
            }

            Item {
                width: 1
                height: 4
            }

            Text {
                objectName: "publicKeyExplanation"
                width: parent.width - parent.leftPadding - parent.rightPadding
                text: "Generated from your private key and sent out to other nodes on the mesh to allow them to compute a shared secret key"
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }

        MeshTile {
            objectName: "regenerateKeyRow"
            title: "Создать заново закрытый ключ"
            subtitle: "Создать новый закрытый ключ для замены текущего. Открытый ключ будет автоматически создан из вашего закрытого ключа."
            subtitleLines: 0
            tappable: tilesModel.canRegenerate
            leading: Icon {
                name: "autorenew"
            }
            trailing: Item { }
            onTapped: regenerateConfirm.open()
        }
    }

    ConfirmDialog {
        id: regenerateConfirm
        objectName: "regenerateConfirm"
        title: "Вы уверены?"
        text: "Вы уверены, что хотите пересоздать свой приватный ключ?\n\nНоды, которые ранее обменивались ключами с этой нодой, должны будут удалить её и повторно обменяться ключами для того, чтобы возобновить защищённую связь."
        actionText: "Пересоздать"
        onFinished: result => {
            if (result === true)
                tilesModel.regenerate();
        }
    }
}
