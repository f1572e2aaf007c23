pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The wide layout's tab column: the radio state dot on top, then the five tabs with their
// labels always shown.
Rectangle {
    id: root

    required property AppRouter router
    required property ShellModel shell

    implicitWidth: 80
    color: Theme.navigationRailColor

    Column {
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        Rectangle {
            id: stateDot
            objectName: "radioStateDot"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 12
            height: 12
            radius: 6
            color: Theme.legibleMark(root.shell.radioStateColor, root.color)

            HoverHandler { id: dotHover }
            HoverTip {
                objectName: "radioStateTip"
                text: root.shell.radioStateText
                visible: dotHover.hovered
            }
        }

        Repeater {
            model: root.shell.tabs

            delegate: Item {
                id: tab

                required property var modelData
                required property int index
                readonly property bool selected: root.router.currentIndex === index

                objectName: "railTab" + index
                width: 80
                height: 56

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 2
                    width: 56
                    height: 30
                    radius: 15
                    color: tab.selected ? Theme.colors.secondaryContainer : "transparent"
                }

                TabIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 5
                    icon: tab.selected ? tab.modelData.selectedIcon : tab.modelData.icon
                    color: tab.selected ? Theme.colors.onSecondaryContainer
                                        : Theme.colors.onSurfaceVariant
                    badge: tab.index === 0 ? root.shell.chatBadge : ""
                    dot: tab.index === 4 && root.shell.updateAvailable
                }

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    text: tab.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.labelMedium
                    color: tab.selected ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                }

                TapHandler {
                    onTapped: root.router.selectTab(tab.index)
                }
            }
        }
    }
}
