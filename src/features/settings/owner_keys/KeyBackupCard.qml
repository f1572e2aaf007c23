pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The security section's key backup card: five rows that store the key in this computer's secure
// store, bring a stored one back into the form, save it to a file, load one from a file and
// delete a stored one. KeyBackupCardModel runs them and reports in toasts; when an action asks
// which backup to take, the pick list opens here.
Column {
    id: root

    property SettingsForm form
    readonly property KeyBackupCardModel model: cardModel
    // The pick list (a popup, outside the item tree).
    readonly property KeyBackupPickDialog pickList: pickDialog

    objectName: "keyBackupCard"
    width: parent ? parent.width : implicitWidth

    KeyBackupCardModel {
        id: cardModel
        form: root.form
        onPickChanged: {
            if (cardModel.picking)
                pickDialog.open();
            else if (pickDialog.opened)
                pickDialog.close();
        }
    }

    SectionCard {
        width: root.width
        title: "Резервная копия ключа"

        MeshTile {
            objectName: "keyBackupStore"
            title: "Резервная копия"
            subtitle: "Сохранить публичные и приватные ключи в безопасном зашифрованном хранилище на этом устройстве."
            subtitleLines: 0
            tappable: cardModel.enabled && cardModel.keyValid
            leading: Icon {
                name: "backup"
            }
            trailing: Item { }
            onTapped: cardModel.store()
        }
        MeshTile {
            objectName: "keyBackupRestore"
            title: "Восстановить"
            tappable: cardModel.enabled
            leading: Icon {
                name: "restore"
            }
            trailing: Item { }
            onTapped: cardModel.restore()
        }
        MeshTile {
            objectName: "keyBackupSaveFile"
            title: "Сохранить в файл"
            tappable: cardModel.enabled && cardModel.keyValid
            leading: Icon {
                name: "download"
            }
            trailing: Item { }
            onTapped: cardModel.saveToFile()
        }
        MeshTile {
            objectName: "keyBackupLoadFile"
            title: "Загрузить из файла"
            tappable: cardModel.enabled
            leading: Icon {
                name: "upload"
            }
            trailing: Item { }
            onTapped: cardModel.loadFromFile()
        }
        MeshTile {
            objectName: "keyBackupDelete"
            title: "Удалить резервную копию ключа"
            tappable: cardModel.enabled
            leading: Icon {
                name: "delete"
            }
            trailing: Item { }
            onTapped: cardModel.remove()
        }
    }

    KeyBackupPickDialog {
        id: pickDialog
        prompt: cardModel.pickPrompt
        options: cardModel.pickOptions
        onPicked: index => cardModel.choose(index)
    }
}
