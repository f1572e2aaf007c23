pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The own radio's device commands: reboot, shutdown, node database reset and the factory resets.
// Each is asked first; the rows react only while the radio can take a command and none runs.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property AdministrationPageModel model: pageModel

    objectName: "administrationPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    AdministrationPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: "Администрирование"
        showBack: root.canGoBack
        router: root.router
    }

    // The rows' icons are drawn in the error colour while the commands can run.
    readonly property color commandColor: pageModel.enabled ? Theme.colors.error
                                                            : Theme.secondaryText

    PageContent {
        id: body
        anchors.fill: parent

        WarningNote {
            objectName: "adminConnectNote"
            width: body.columnWidth
            visible: !pageModel.connected
            text: "Подключитесь к своей ноде"
        }

        SectionCard {
            width: body.columnWidth

            MeshTile {
                objectName: "adminReboot"
                title: "Перезагрузка"
                tappable: pageModel.enabled
                leading: Icon {
                    name: "restart_alt"
                    color: root.commandColor
                }
                trailing: Item { }
                onTapped: rebootDialog.open()
            }
            MeshTile {
                objectName: "adminShutdown"
                title: "Выключение"
                tappable: pageModel.enabled
                leading: Icon {
                    name: "power_settings_new"
                    color: root.commandColor
                }
                trailing: Item { }
                onTapped: {
                    if (pageModel.shutdownWanted())
                        shutdownDialog.open();
                }
            }
            MeshTile {
                objectName: "adminNodeDbReset"
                title: "Сброс NodeDB"
                tappable: pageModel.enabled
                leading: Icon {
                    name: "storage"
                    color: root.commandColor
                }
                trailing: Item { }
                onTapped: {
                    pageModel.prepareNodeDbReset();
                    nodeDbDialog.open();
                }
            }
            MeshTile {
                objectName: "adminFactoryReset"
                title: "Сброс настроек"
                tappable: pageModel.enabled
                leading: Icon {
                    name: "settings_backup_restore"
                    color: root.commandColor
                }
                trailing: Item { }
                onTapped: factoryDialog.open()
            }
        }

        ProgressBar {
            objectName: "adminBusy"
            width: body.columnWidth
            visible: pageModel.busy
            indeterminate: true
        }
    }

    ConfirmDialog {
        id: rebootDialog
        objectName: "rebootConfirm"
        title: "Вы уверены?"
        actionText: "Перезагрузка"
        destructive: true
        onFinished: result => {
            if (result === true)
                pageModel.reboot();
        }
    }

    ConfirmDialog {
        id: shutdownDialog
        objectName: "shutdownConfirm"
        title: "Выключить ноду?"
        text: "⚠️ Эта нода будет ВЫКЛЮЧЕНА. Для её включения потребуется физическое взаимодействие."
        actionText: "Выключение"
        destructive: true
        onFinished: result => {
            if (result === true)
                pageModel.shutdown();
        }
    }

    ConfirmDialog {
        id: nodeDbDialog
        objectName: "nodeDbResetConfirm"
        title: "Вы уверены?"
        actionText: "Сброс NodeDB"
        destructive: true
        contentItem: Column {
            spacing: 4

            CheckBox {
                objectName: "keepFavoritesBox"
                text: "Сохранить избранное?"
                checked: pageModel.keepFavorites
                enabled: !pageModel.keepFavoritesForced
                onToggled: pageModel.keepFavorites = checked
            }
            Text {
                objectName: "keepFavoritesNote"
                width: parent.width
                visible: pageModel.keepFavoritesForced
                text: "При этой роли прошивка всегда сохраняет избранное."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: Theme.secondaryText
            }
        }
        onFinished: result => {
            if (result === true)
                pageModel.resetNodeDb();
        }
    }

    ConfirmDialog {
        id: factoryDialog
        objectName: "factoryResetChooser"
        title: "Сброс настроек"
        text: "Сброс к заводским настройкам удалит данные устройства и приложения."
        actionText: "Удалить все настройки?"
        actionFilled: false
        destructive: true
        extraText: "Удалить все настройки, ключи и BLE-соединения?"
        extraFilled: false
        extraResult: "device"
        onFinished: result => {
            if (result === true)
                pageModel.resetConfig();
            else if (result === "device")
                pageModel.resetDevice();
        }
    }
}
