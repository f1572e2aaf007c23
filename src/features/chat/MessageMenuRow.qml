import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// One row of the message menu: an icon and the title; the dense identifier rows show their value
// in a monospace font below the title.
ItemDelegate {
    id: root

    property string iconName
    property string title
    property string subtitle
    property bool dense: false

    Layout.fillWidth: true
    implicitHeight: dense ? 48 : 56
    leftPadding: 16
    rightPadding: 16
    Accessible.name: subtitle.length > 0 ? title + ": " + subtitle : title

    contentItem: RowLayout {
        spacing: 16

        Icon {
            name: root.iconName
            size: 24
            color: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            Text {
                objectName: "menuRowTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: root.dense ? Theme.bodyMedium : Theme.bodyLarge
                color: Theme.colors.onSurface
            }
            Text {
                objectName: "menuRowValue"
                visible: root.subtitle.length > 0
                Layout.fillWidth: true
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "monospace"
                font.pixelSize: Theme.bodySmall.pixelSize
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
}
