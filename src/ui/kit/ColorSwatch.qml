import QtQuick
import QtQuick.Controls
import Korvane

// One colour to pick: a 36-pixel circle filled with `swatchColor`, or an empty circle with a
// no-entry sign when `none` (the choice of no colour). The selected swatch has a 2-pixel ring in
// the on-surface colour and, when it is a colour, a white check mark; the unselected no-colour
// swatch keeps a thin outline so that it can be seen. `title` is the tooltip and the accessible
// name. The whole circle is the tap target; `clicked` comes from a tap, Space or Enter.
AbstractButton {
    id: control

    property color swatchColor: "transparent"
    property bool none: false
    property bool selected: false
    property string title

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    // Hit only inside the circle.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const dx = point.x - control.width / 2;
            const dy = point.y - control.height / 2;
            return dx * dx + dy * dy <= (control.width / 2) * (control.width / 2);
        }
    }

    background: Rectangle {
        objectName: "swatchCircle"
        radius: width / 2
        color: control.none ? "transparent" : control.swatchColor
        border.width: control.selected ? 2 : control.none ? 1 : 0
        border.color: control.selected ? Theme.colors.onSurface : Theme.colors.outline

        // Pressed, hover and keyboard focus feedback.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.colors.onSurface
            opacity: control.pressed ? 0.16 : control.hovered || control.visualFocus ? 0.08 : 0
        }
    }

    contentItem: Item {
        Icon {
            objectName: "swatchMark"
            anchors.centerIn: parent
            visible: control.none || control.selected
            name: control.none ? "block" : "check"
            size: 20
            color: control.none ? Theme.colors.onSurfaceVariant : "white"
        }
    }

    HoverTip {
        text: control.title
        visible: control.hovered && control.title.length > 0
    }
}
