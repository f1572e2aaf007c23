import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The new-release card of the settings home. Without a release it takes no space.
Rectangle {
    id: root

    readonly property UpdateBannerModel model: bannerModel

    UpdateBannerModel {
        id: bannerModel
    }

    objectName: "updateBanner"
    visible: bannerModel.shown
    implicitHeight: visible ? content.implicitHeight + 32 : 0
    radius: 16
    color: Theme.colors.primaryContainer

    ColumnLayout {
        id: content
        objectName: "bannerContent"
        x: 16
        y: 16
        width: root.width - 32
        spacing: 8

        RowLayout {
            spacing: 12

            Icon {
                name: "system_update"
                color: Theme.colors.onPrimaryContainer
            }

            Text {
                objectName: "bannerTitle"
                Layout.fillWidth: true
                text: bannerModel.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.titleMedium
                color: Theme.colors.onPrimaryContainer
            }
        }

        Text {
            objectName: "bannerSummary"
            Layout.fillWidth: true
            visible: bannerModel.hasNotes && text.length > 0
            text: bannerModel.summary
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font: Theme.bodyMedium
            color: Theme.colors.onPrimaryContainer
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "bannerDetails"
                visible: bannerModel.hasNotes
                flat: true
                text: "Подробнее"
                onClicked: notesSheet.open()
            }

            Button {
                objectName: "bannerDismiss"
                flat: true
                text: "Не напоминать"
                onClicked: bannerModel.dismiss()
            }

            Button {
                objectName: "bannerDownload"
                highlighted: true
                enabled: bannerModel.canDownload
                text: "Скачать"
                onClicked: bannerModel.download()
            }
        }
    }

    ReleaseNotesSheet {
        id: notesSheet
        model: bannerModel
    }
}
