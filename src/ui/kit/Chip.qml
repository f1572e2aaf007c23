import QtQuick
import QtQuick.Controls
import Korvane

// A compact chip: a label, an optional leading icon and a selected state, outlined while off and
// filled with the secondary container colour while on. `clicked` comes from a tap, Space or
// Enter; the owner decides what the tap changes (the chip never flips its own state). The label
// is the accessible name unless `accessibleName` says otherwise. FilterChip and ChoiceChip are
// the two kinds screens use; group them in a Flow so that they wrap.
AbstractButton {
    id: control

    property string label
    property bool selected: false
    // An icon ligature before the label; none while empty.
    property string iconName
    // A check mark before the label while selected (filter chips).
    property bool showCheck: false
    property string accessibleName: label

    readonly property color contentColor: selected ? Theme.colors.onSecondaryContainer
                                                   : Theme.colors.onSurfaceVariant
    readonly property string shownIcon: showCheck && selected ? "check" : iconName

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 32
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: shownIcon.length > 0 ? 8 : 12
    rightPadding: 12
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: 8
        color: control.selected ? Theme.colors.secondaryContainer : "transparent"
        border.width: control.selected ? 0 : 1
        border.color: control.visualFocus ? Theme.colors.primary : Theme.colors.outline

        // Pressed and hover feedback.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.contentColor
            opacity: !control.enabled ? 0 : control.pressed ? 0.12 : control.hovered ? 0.08 : 0
        }
    }

    contentItem: Row {
        spacing: 8

        Icon {
            objectName: "chipIcon"
            visible: control.shownIcon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.shownIcon
            size: 18
            color: control.contentColor
        }
        Text {
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            textFormat: Text.PlainText
            font: Theme.labelMedium
            color: control.contentColor
            opacity: control.enabled ? 1 : 0.38
        }
    }
}
