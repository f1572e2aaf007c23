pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Korvane

// A release's notes in a bottom sheet over the whole window: it opens at 60 % of the window's
// height and its handle drags it up to 90 %. The title, every block in order and the download
// button scroll together; the sheet stays open after "Скачать".
BottomSheet {
    id: root

    required property UpdateBannerModel model

    objectName: "releaseNotesSheet"
    heightRatio: 0.6
    growRatio: 0.9

    Column {
        id: notes
        objectName: "releaseNotesBody"
        bottomPadding: 16

        Text {
            id: title
            objectName: "releaseNotesTitle"
            x: 24
            width: notes.width - 48
            text: root.model ? "Версия " + root.model.tag : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.titleLarge
            color: Theme.colors.onSurface
        }

        Column {
            id: blocks
            x: 24
            width: notes.width - 48

            Repeater {
                model: root.model ? root.model.notes : []

                delegate: Item {
                    id: block

                    required property var modelData

                    readonly property bool heading: block.modelData.kind === "heading"
                    readonly property bool bullet: block.modelData.kind === "bullet"

                    objectName: "releaseNotesBlock"
                    width: blocks.width
                    implicitHeight: (block.heading ? 16 : 8) + line.implicitHeight
                    height: implicitHeight

                    RowLayout {
                        id: line
                        y: block.heading ? 16 : 8
                        width: block.width
                        spacing: 0

                        Text {
                            Layout.alignment: Qt.AlignTop
                            visible: block.bullet
                            text: "•  "
                            textFormat: Text.PlainText
                            font: Theme.bodyMedium
                            color: Theme.colors.onSurface
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            text: block.modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: block.heading ? Theme.titleMedium : Theme.bodyMedium
                            color: Theme.colors.onSurface
                        }
                    }
                }
            }
        }

        Item {
            width: notes.width
            height: 16
        }

        FilledButton {
            objectName: "releaseNotesDownload"
            x: notes.width - width - 24
            enabled: root.model ? root.model.canDownload : false
            text: "Скачать"
            onClicked: {
                if (root.model)
                    root.model.download();
            }
        }
    }
}
