pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import Korvane

// The pages of one navigator's stack, bottom first; only the top page shows, the ones below keep
// their items (and their state) until they are closed. A page opened above another comes in with
// the page transition unless the router says its kind shows without one at this width.
Item {
    id: root

    // Set before the stack: its pages need the router as they are made.
    property AppRouter router: null
    property RouteStack stack: null
    // The root stack: even its first page has a back button, which returns to the shell.
    property bool aboveShell: false
    property real windowWidth: Window.width > 0 ? Window.width : width

    Repeater {
        model: root.stack

        delegate: RoutePage {
            id: page

            required property int index
            required property int pageKey
            required property string location
            required property string view
            required property int pageKind
            required property var params

            router: root.router
            windowWidth: root.windowWidth
            width: root.width
            height: root.height
            visible: index === root.stack.count - 1
            canGoBack: root.aboveShell || index > 0
            pageLocation: location
            pageView: view
            pageArguments: params
            kind: pageKind
            key: pageKey

            NumberAnimation on x {
                id: enter
                running: false
                from: root.width
                to: 0
                duration: 250
                easing.type: Easing.OutCubic
            }

            Component.onCompleted: {
                if ((index > 0 || root.aboveShell) && root.router.animatesIn(pageKind, root.windowWidth))
                    enter.start();
            }
        }
    }
}
