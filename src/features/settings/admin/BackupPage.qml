pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// Saves the own radio's configuration to a profile file and writes such a file back, section by
// section as the user picks them in the review dialog, with the progress while it writes.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property DeviceProfilePageModel model: pageModel

    objectName: "backupPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    DeviceProfilePageModel {
        id: pageModel
        onReviewRequested: {
            if (pageModel.review) {
                reviewDialog.review = pageModel.review;
                reviewDialog.open();
            }
        }
    }

    header: PageAppBar {
        title: "Резервная копия и восстановление"
        showBack: root.canGoBack
        router: root.router
    }

    PageContent {
        id: body
        anchors.fill: parent

        WarningNote {
            objectName: "backupConnectNote"
            width: body.columnWidth
            visible: !pageModel.connected
            text: "Подключитесь к своей ноде"
        }

        SectionCard {
            width: body.columnWidth

            MeshTile {
                objectName: "backupExport"
                title: "Экспорт настроек"
                subtitle: "Файл .cfg, как в официальных приложениях"
                tappable: pageModel.exportEnabled
                leading: Icon {
                    name: "upload_file"
                }
                trailing: Item { }
                onTapped: exportDialog.open()
            }
            MeshTile {
                objectName: "backupImport"
                title: "Импорт настроек"
                subtitle: "Записать конфигурацию из файла в ноду"
                tappable: pageModel.importEnabled
                leading: Icon {
                    name: "download"
                }
                trailing: Item { }
                onTapped: pageModel.importProfile()
            }
        }

        Column {
            width: body.columnWidth
            visible: pageModel.busy
            spacing: 8

            ProgressBar {
                objectName: "backupBusy"
                width: parent.width
                indeterminate: true
            }
            Text {
                objectName: "backupProgress"
                width: parent.width
                visible: pageModel.progressText.length > 0
                text: pageModel.progressText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: Theme.colors.onSurface
            }
        }
    }

    ConfirmDialog {
        id: exportDialog
        objectName: "exportConfirm"
        title: "Экспорт настроек"
        text: "В файле будут ключи ноды, ключи каналов и пароли Wi-Fi/MQTT. Не передавайте его посторонним."
        actionText: "Сохранить"
        onFinished: result => {
            if (result === true)
                pageModel.exportProfile();
        }
    }

    DeviceProfileReviewDialog {
        id: reviewDialog
        onAccepted: pageModel.writeReviewed()
        onClosed: pageModel.closeReview()
    }
}
