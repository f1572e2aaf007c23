import QtQuick
import QtQuick.Layouts
import Korvane

// One toast of the overlay: a flat card tinted in its kind's colour with the kind's icon, the
// text (at most four lines) and an always visible close button. A tap closes it and runs its
// action; dragging it sideways past a third of its width throws it away; while the pointer
// rests on it, its time stands still.
Item {
    id: root

    required property int toastId
    required property string text
    required property int kind

    readonly property color accent: Theme.toastColor(kind)

    implicitWidth: 400
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        objectName: "toastCard"
        width: root.width
        implicitHeight: Math.max(56, row.implicitHeight + 24)
        radius: 12
        color: Theme.toastBackground(root.kind)
        border.color: root.accent
        border.width: 1
        opacity: 1 - Math.min(0.7, Math.abs(x) / Math.max(1, width))

        Behavior on x {
            enabled: !body.drag.active
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        MouseArea {
            id: body
            objectName: "toastBody"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            drag.target: card
            drag.axis: Drag.XAxis
            onContainsMouseChanged: Toasts.setHovered(root.toastId, containsMouse)
            onClicked: Toasts.activate(root.toastId)
            onReleased: {
                if (Math.abs(card.x) > card.width / 3)
                    Toasts.dismiss(root.toastId);
                else
                    card.x = 0;
            }
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 12

            Icon {
                Layout.alignment: Qt.AlignTop
                name: root.kind === ToastKind.Success ? "check_circle"
                    : root.kind === ToastKind.Error ? "error" : "info"
                color: Theme.legibleMark(root.accent, card.color)
            }

            Text {
                objectName: "toastText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: root.text
                textFormat: Text.PlainText
                font: Theme.titleMedium
                color: Theme.colors.onSurface
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 4
            }

            IconButton {
                objectName: "toastClose"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 32
                implicitHeight: 32
                padding: 0
                iconName: "close"
                iconSize: 20
                iconColor: Theme.secondaryText
                tip: "Закрыть"
                // The card's own hover keeps the toast's time still; the button must not take it.
                hoverEnabled: false
                onClicked: Toasts.dismiss(root.toastId)
            }
        }
    }
}
