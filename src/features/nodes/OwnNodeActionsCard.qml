import QtQuick
import QtQuick.Layouts
import Korvane

// The actions of the own node's page: sending the own NodeInfo and position to everybody while
// the radio can send (the position only while the own node has one) and the own contact's QR
// code. Takes no space when the radio cannot send and there is no contact link.
SectionCard {
    id: root

    required property NodeDetailModel model

    signal contactRequested()

    objectName: "ownNodeActionsCard"
    title: "Действия"
    visible: model.ownCardShown

    RowLayout {
        objectName: "ownActionRow"
        visible: root.model.canSend
        width: root.width
        spacing: 0

        NodeActionButton {
            objectName: "actionBroadcastNodeInfo"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            iconName: "badge"
            label: "Отправить Nodeinfo"
            onActivated: root.model.broadcastNodeInfo()
        }
        NodeActionButton {
            objectName: "actionBroadcastPosition"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            iconName: "my_location"
            label: "Отправить позицию"
            active: root.model.ownHasPosition
            onActivated: root.model.broadcastPosition()
        }
    }

    MeshTile {
        objectName: "ownShareContact"
        visible: root.model.contactLink.length > 0
        title: "Поделиться QR контакта"
        tappable: true
        leading: Icon {
            name: "qr_code"
            color: Theme.colors.onSurfaceVariant
        }
        onTapped: root.contactRequested()
    }
}
