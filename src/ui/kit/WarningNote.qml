import QtQuick
import QtQuick.Layouts
import Korvane

// An orange warning line: icon and wrapping text.
Item {
    id: root

    property string text

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 8

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 8

        Icon {
            Layout.alignment: Qt.AlignTop
            name: "warning"
            size: 16
            color: Theme.warning
        }

        Text {
            objectName: "warningText"
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            font: Theme.bodySmall
            color: Theme.warning
            wrapMode: Text.Wrap
        }
    }
}
