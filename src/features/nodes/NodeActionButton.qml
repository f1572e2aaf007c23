import QtQuick
import Korvane

// One action of a node card's action row: the icon above its label, both centred; in the primary
// colour while enabled, in the disabled colour and deaf to taps otherwise.
Item {
    id: root

    property string iconName
    property string label
    property bool active: true

    signal activated()

    implicitHeight: content.implicitHeight + 16
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 8
        color: Theme.colors.primary
        opacity: tap.pressed ? 0.12 : hover.hovered && root.active ? 0.06 : 0
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        y: 8
        spacing: 4

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.iconName
            color: root.active ? Theme.colors.primary : Theme.colors.onSurface
            opacity: root.active ? 1 : 0.38
        }

        Text {
            objectName: "actionLabel"
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.labelSmall
            color: Theme.colors.onSurface
            opacity: root.active ? 1 : 0.38
        }
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        id: tap
        enabled: root.active
        onTapped: root.activated()
    }
}
