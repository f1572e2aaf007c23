import QtQuick
import QtQuick.Controls
import Korvane

// The outlined "Удалить" of another node's page, shown while the radio can send and the node is
// on it. The removal is sent only when the question is answered "Удалить" and the button is
// still shown; its toast says whether the radio confirmed it.
Item {
    id: root

    required property NodeDetailModel model

    objectName: "deleteNodeButton"
    visible: model.deleteShown
    implicitHeight: visible ? button.implicitHeight + 32 : 0

    Button {
        id: button
        objectName: "deleteButton"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        flat: true
        Accessible.name: "Удалить"
        onClicked: confirm.open()

        contentItem: Row {
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "delete"
                size: 18
                color: Theme.colors.error
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Удалить"
                textFormat: Text.PlainText
                font: Theme.labelMedium
                color: Theme.colors.error
            }
        }

        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.error
        }
    }

    ConfirmDialog {
        id: confirm
        title: "Удалить ноду?"
        text: "Нода будет удалена из базы своей ноды. Она снова появится, когда её услышат."
        actionText: "Удалить"
        destructive: true
        onFinished: result => {
            if (result === true && root.visible)
                root.model.remove();
        }
    }
}
