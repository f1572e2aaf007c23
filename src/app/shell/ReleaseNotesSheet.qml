import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// A release's notes in a bottom sheet over the whole window: the title, every block in order and
// the download button.
Popup {
    id: root

    required property UpdateBannerModel model

    objectName: "releaseNotesSheet"
    parent: Overlay.overlay
    modal: true
    // Takes the keyboard while open, so Esc closes the sheet before it goes back a page.
    focus: true
    width: parent ? parent.width : 0
    height: parent ? Math.min(parent.height * 0.9, Math.max(parent.height * 0.6, 0)) : 0
    x: 0
    y: parent ? parent.height - height : 0
    padding: 0

    CloseOnBack {
        popup: root
    }

    background: Rectangle {
        color: Theme.colors.surfaceContainerLow
        radius: 16
    }

    contentItem: ColumnLayout {
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            width: 32
            height: 4
            radius: 2
            color: Theme.colors.onSurfaceVariant
        }

        Text {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: "Версия " + root.model.tag
            textFormat: Text.PlainText
            font: Theme.titleLarge
            color: Theme.colors.onSurface
        }

        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            clip: true
            spacing: 8
            model: root.model.notes

            delegate: Text {
                required property var modelData
                width: ListView.view.width
                text: modelData.kind === "bullet" ? "•  " + modelData.text : modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: modelData.kind === "heading" ? Theme.titleMedium : Theme.bodyMedium
                color: Theme.colors.onSurface
            }
        }

        Button {
            Layout.alignment: Qt.AlignRight
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            highlighted: true
            enabled: root.model.canDownload
            text: "Скачать"
            onClicked: root.model.download()
        }
    }
}
