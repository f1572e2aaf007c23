pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The data page: the node databases kept on this computer with their sizes and a menu each
// (export, delete), the import of a node database file, and the export and import of the
// application settings. NodeDatabasesPageModel runs every action; its questions come here as
// dialogs.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property NodeDatabasesPageModel model: pageModel

    objectName: "dataSettingsPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    NodeDatabasesPageModel {
        id: pageModel
        onConfirmAsked: (title, text, actionText, destructive) => {
            confirm.title = title;
            confirm.text = text;
            confirm.actionText = actionText;
            confirm.destructive = destructive;
            confirm.open();
        }
    }

    header: PageAppBar {
        title: "Данные"
        showBack: root.canGoBack
        router: root.router
    }

    ConfirmDialog {
        id: confirm
        objectName: "dataConfirm"
        onFinished: result => pageModel.answer(result === true)
    }

    BottomSheet {
        id: menu
        objectName: "dataMenu"

        property real entryNum: -1
        property bool entryActive: false
        // What the sheet closed with: "export", "delete" or "" for nothing.
        property string choice

        onAboutToShow: choice = ""
        onClosed: {
            if (choice === "export")
                pageModel.exportDb(entryNum);
            else if (choice === "delete")
                pageModel.deleteDb(entryNum);
        }

        Column {
            MeshTile {
                objectName: "dataMenuExport"
                width: parent.width
                title: "Экспорт в файл"
                tappable: true
                leading: Icon {
                    name: "save"
                }
                onTapped: {
                    menu.choice = "export";
                    menu.close();
                }
            }
            MeshTile {
                objectName: "dataMenuDelete"
                width: parent.width
                visible: !menu.entryActive
                title: "Удалить"
                tappable: true
                leading: Icon {
                    name: "delete"
                }
                onTapped: {
                    menu.choice = "delete";
                    menu.close();
                }
            }
        }
    }

    PageContent {
        id: body
        objectName: "dataScroller"
        anchors.fill: parent

        SectionCard {
            objectName: "dataNodeDbs"
            width: body.columnWidth
            title: "Базы нод"
            footer: "У каждой ноды своя база: ноды, каналы, сообщения и копия зеркала. Хранится до 5 баз, самая давно не использованная удаляется. Открытую базу удалить нельзя."

            ProgressBar {
                objectName: "dataLoading"
                visible: pageModel.loading
                width: parent ? parent.width : 0
                height: visible ? implicitHeight : 0
                indeterminate: true
            }

            MeshTile {
                objectName: "dataFailure"
                visible: pageModel.failureText.length > 0
                width: parent ? parent.width : 0
                title: pageModel.failureText
            }

            Repeater {
                model: pageModel.rows
                delegate: MeshTile {
                    id: row

                    required property real num
                    required property string name
                    required property string sizeText
                    required property bool active

                    objectName: "dataDb:" + num
                    width: parent ? parent.width : 0
                    title: name
                    subtitle: sizeText
                    tappable: true
                    leading: Icon {
                        objectName: "dataDbIcon"
                        // The icon font has no outlined glyphs: the open database stands out
                        // in the primary colour.
                        property bool filled: row.active
                        name: "storage"
                        color: filled ? Theme.colors.primary : Theme.secondaryText
                    }
                    trailing: Icon {
                        name: "more_vert"
                    }
                    onTapped: {
                        menu.entryNum = row.num;
                        menu.entryActive = row.active;
                        menu.open();
                    }
                }
            }
        }

        SectionCard {
            width: body.columnWidth

            MeshTile {
                objectName: "dataImportDb"
                width: parent ? parent.width : 0
                title: "Импорт базы ноды из файла"
                tappable: true
                leading: Icon {
                    name: "file_open"
                }
                onTapped: pageModel.importDb()
            }
        }

        SectionCard {
            width: body.columnWidth
            title: "База приложения"
            footer: "Настройки приложения и недавние подключения — например, чтобы вернуть их после переустановки. В файле адреса ваших нод и зеркала: никому его не передавайте."

            MeshTile {
                objectName: "dataExportApp"
                width: parent ? parent.width : 0
                title: "Экспорт в файл"
                tappable: true
                leading: Icon {
                    name: "save"
                }
                onTapped: pageModel.exportApp()
            }
            MeshTile {
                objectName: "dataImportApp"
                width: parent ? parent.width : 0
                title: "Импорт из файла"
                tappable: true
                leading: Icon {
                    name: "file_open"
                }
                onTapped: pageModel.importApp()
            }
        }
    }
}
