import QtQuick
import QtQuick.Controls
import Korvane

// A node in one of the map page's sheets: its badge, long name and "!" id.
ItemDelegate {
    id: root

    required property double num
    required property string shortLabel
    required property string longLabel
    required property string idText

    objectName: "mapNodeRow:" + num
    height: 64
    leftPadding: 16
    rightPadding: 16

    contentItem: Row {
        spacing: 16

        NodeAvatar {
            anchors.verticalCenter: parent.verticalCenter
            num: root.num
            shortName: root.shortLabel
            size: 40
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 40 - 16

            Text {
                objectName: "mapNodeRowName"
                width: parent.width
                text: root.longLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.bodyLarge
                color: Theme.colors.onSurface
            }
            Text {
                objectName: "mapNodeRowId"
                width: parent.width
                text: root.idText
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.secondaryText
            }
        }
    }
}
