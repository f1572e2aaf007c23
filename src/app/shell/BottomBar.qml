pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The narrow layout's tab bar along the bottom edge.
Rectangle {
    id: root

    required property AppRouter router
    required property ShellModel shell

    implicitHeight: 64
    color: Theme.navigationBarColor

    Row {
        anchors.fill: parent

        Repeater {
            model: root.shell.tabs

            delegate: Item {
                id: tab

                required property var modelData
                required property int index
                readonly property bool selected: root.router.currentIndex === index

                objectName: "barTab" + index
                width: root.width / 5
                height: root.height

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: 56
                    height: 30
                    radius: 15
                    color: tab.selected ? Theme.colors.secondaryContainer : "transparent"
                }

                TabIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 11
                    icon: tab.selected ? tab.modelData.selectedIcon : tab.modelData.icon
                    color: tab.selected ? Theme.colors.onSecondaryContainer
                                        : Theme.colors.onSurfaceVariant
                    badge: tab.index === 0 ? root.shell.chatBadge : ""
                    dot: tab.index === 4 && root.shell.updateAvailable
                }

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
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
