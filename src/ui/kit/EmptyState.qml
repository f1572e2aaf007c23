import QtQuick
import Korvane

// The panel a page shows instead of an empty list: a large icon and a centred text, both in the
// secondary text colour, with 24 pixels around them.
Item {
    id: root

    property string icon
    property string text

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, root.width - 48)
        spacing: 12

        Icon {
            objectName: "emptyIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 48
        }

        Text {
            objectName: "emptyText"
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
