import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane

// The main window. Its first frame is the page background alone, painted as soon as the window
// is shown; the shell (toasts, tabs, pages) is made right after, in slices between frames, so
// the window is never a black rectangle while the pages are being built.
ApplicationWindow {
    id: window
    width: 1100
    height: 760
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Korvane Mesh"
    color: Theme.pageBackground

    // The stock controls follow the seeded scheme.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.colors.primary
    Material.primary: Theme.appBarColor
    Material.background: Theme.pageBackground
    Material.foreground: Theme.colors.onSurface

    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        asynchronous: true
        focus: true
        sourceComponent: Component {
            ToastsHost {
                AdaptiveShell {
                    anchors.fill: parent
                    router: AppNavigation.router
                }
            }
        }
    }
}
