pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// A row of segments of equal width for one exclusive choice, filling its width: `segments` is a
// list of {value, label}; the segment whose value equals `currentValue` is filled with the
// secondary container colour (no check mark). `activated` comes from a tap, Space or Enter on a
// segment, also the selected one; the owner stores the choice and sets `currentValue`.
Item {
    id: control

    property var segments: []
    property string currentValue
    // Prefix of each segment's objectName, followed by its value.
    property string segmentNamePrefix: "segment:"

    signal activated(string value)

    implicitWidth: 320
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.colors.outline
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: control.segments
            delegate: AbstractButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === control.currentValue
                readonly property bool first: index === 0
                readonly property bool last: index === control.segments.length - 1

                objectName: control.segmentNamePrefix + modelData.value
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: control.activated(modelData.value)

                background: Item {
                    clip: true

                    // Rounded only at the row's two ends: a wider rounded box, cut by the clip.
                    Rectangle {
                        x: segment.first ? 0 : -height
                        width: parent.width + (segment.first ? 0 : height)
                            + (segment.last ? 0 : height)
                        height: parent.height
                        radius: height / 2
                        color: segment.selected ? Theme.colors.secondaryContainer : "transparent"
                        border.width: 1
                        border.color: segment.visualFocus ? Theme.colors.primary
                                                          : Theme.colors.outline
                    }
                    // Pressed and hover feedback.
                    Rectangle {
                        anchors.fill: parent
                        color: Theme.colors.onSurface
                        opacity: segment.pressed ? 0.12 : segment.hovered ? 0.08 : 0
                    }
                }

                contentItem: Text {
                    text: segment.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.labelMedium
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: segment.selected ? Theme.colors.onSecondaryContainer
                                            : Theme.colors.onSurface
                }
            }
        }
    }
}
