import QtQuick
import QtQuick.Window
import Korvane

// The five-tab shell. From 840 px: the navigation rail, a 1 px divider and the current tab's
// pages; narrower: the pages above a bottom tab bar. Each tab's stack is built when the tab is
// first shown and kept from then on (out of the scene while another tab shows), so switching
// tabs or resizing loses no page. Pages of the
// root stack cover the shell and its tabs.
//
// Back works as on the desktop everywhere in the shell: Esc, Alt+Left, the Back key and the
// mouse's back button do what the back button of the page on screen does. An open dialog, sheet
// or menu closes first: window shortcuts wait while a modal popup is open, the popup takes Esc
// itself (dialogs and sheets set `focus: true` so that the keyboard reaches them), Alt+Left and
// Back through the kit's CloseOnBack inside it, and a click outside it closes it.
FocusScope {
    id: root

    required property AppRouter router
    property ShellModel shell: ShellModel { }
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool wide: SplitLayout.isWide(windowWidth)

    // One tab's pages: built when the tab is first shown, kept from then on. A tab that is not
    // shown leaves the window's scene, keeping its items and their state: an item that changes
    // in a window makes it draw a frame even when the item is hidden, and with live traffic the
    // other tabs' counters, lists and markers change all the time.
    component Branch: Loader {
        id: branch

        required property int branchIndex
        required property AppRouter router
        required property Item area
        property real windowWidth
        property bool kept: false
        readonly property bool current: router.currentIndex === branchIndex

        objectName: "branch" + branchIndex
        parent: current ? area : null
        width: area.width
        height: area.height
        visible: current
        active: current || kept

        // The view takes its stack once made: a loaded component sees nothing of this file.
        sourceComponent: Component {
            RouteStackView { }
        }
        onLoaded: {
            branch.kept = true;
            const view = branch.item as RouteStackView;
            view.router = branch.router;
            view.stack = branch.router.branchStack(branch.branchIndex);
            view.windowWidth = Qt.binding(() => branch.windowWidth);
        }
    }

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

        Branch { branchIndex: 0; router: root.router; area: branches; windowWidth: root.windowWidth }
        Branch { branchIndex: 1; router: root.router; area: branches; windowWidth: root.windowWidth }
        Branch { branchIndex: 2; router: root.router; area: branches; windowWidth: root.windowWidth }
        Branch { branchIndex: 3; router: root.router; area: branches; windowWidth: root.windowWidth }
        Branch { branchIndex: 4; router: root.router; area: branches; windowWidth: root.windowWidth }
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

    Shortcut {
        objectName: "backShortcut"
        sequences: ["Esc", "Alt+Left", "Back"]
        onActivated: root.router.back()
    }

    // Above everything, but only the back button: every other press, hover and wheel goes on to
    // the items below.
    MouseArea {
        objectName: "mouseBackArea"
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: root.router.back()
    }
}
