import QtQuick
import Korvane

// The line over the oldest unread bubble of a visit: "Новые сообщения" between two divider
// lines, all in the primary colour, 8 above and below.
Item {
    objectName: "newDivider"
    implicitHeight: dividerText.implicitHeight + 16

    Rectangle {
        anchors.left: parent.left
        anchors.right: dividerText.left
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.colors.primary
    }
    Text {
        id: dividerText
        objectName: "newDividerText"
        anchors.centerIn: parent
        text: "Новые сообщения"
        textFormat: Text.PlainText
        font: Theme.labelMedium
        color: Theme.colors.primary
    }
    Rectangle {
        anchors.left: dividerText.right
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.colors.primary
    }
}
