import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane

// The shell on the settings tab with a chat badge, the update dot and an update banner.
ApplicationWindow {
    width: 1000
    height: 640
    visible: true
    color: Theme.pageBackground
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.colors.primary

    AdaptiveShell {
        objectName: "shell"
        anchors.fill: parent
        router: AppRouter { }
        shell: ShellModel {
            unreadCount: 7
            updateAvailable: true
        }
        Component.onCompleted: router.go("/settings")
    }
}
