import QtQuick
import QtQuick.Window
import Korvane

// The five-tab shell. From 840 px: the navigation rail, a 1 px divider and the current tab's
// pages; narrower: the pages above a bottom tab bar. Each tab's stack is built when the tab is
// first shown and kept from then on, so switching tabs or resizing loses no page. Pages of the
// root stack cover the shell and its tabs.
Item {
    id: root

    required property AppRouter router
    property ShellModel shell: ShellModel { }
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool wide: SplitLayout.isWide(windowWidth)

    NavigationRail {
        id: rail
        objectName: "navigationRail"
        visible: root.wide
        router: root.router
        shell: root.shell
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: visible ? implicitWidth : 0
    }

    Rectangle {
        id: railDivider
        objectName: "railDivider"
        visible: root.wide
        anchors.left: rail.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: visible ? 1 : 0
        color: Theme.divider
    }

    Item {
        id: branches
        anchors.left: railDivider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top

        Repeater {
            model: 5

            delegate: Loader {
                id: branch

                required property int index
                property bool kept: false

                objectName: "branch" + index
                anchors.fill: parent
                visible: root.router.currentIndex === index
                active: visible || kept
                onLoaded: kept = true

                sourceComponent: RouteStackView {
                    router: root.router
                    stack: root.router.branchStack(branch.index)
                    windowWidth: root.windowWidth
                }
            }
        }
    }

    BottomBar {
        id: bar
        objectName: "bottomBar"
        visible: !root.wide
        router: root.router
        shell: root.shell
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? implicitHeight : 0
    }

    RouteStackView {
        objectName: "rootStack"
        anchors.fill: parent
        visible: root.router.rootStack.count > 0
        router: root.router
        stack: root.router.rootStack
        aboveShell: true
        windowWidth: root.windowWidth
    }
}
