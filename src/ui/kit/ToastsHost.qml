pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// Wraps the application view once, so that toasts can be shown from anywhere: the content
// fills the host, and the toasts of the Toasts singleton stack at its top end corner above it.
Item {
    id: root

    default property alias content: contentArea.data

    Item {
        id: contentArea
        anchors.fill: parent
    }

    ListView {
        id: list
        objectName: "toastList"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: Math.min(400, root.width - 32)
        height: Math.min(contentHeight, root.height - 32)
        interactive: false
        spacing: 8
        model: Toasts

        delegate: ToastCard {
            width: list.width
        }

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 600; easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.9; to: 1; duration: 600; easing.type: Easing.OutCubic }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 600; easing.type: Easing.OutCubic }
        }
        displaced: Transition {
            NumberAnimation { property: "y"; duration: 600; easing.type: Easing.OutCubic }
        }
    }
}
