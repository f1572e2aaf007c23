import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane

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

    ToastsHost {
        anchors.fill: parent

        AdaptiveShell {
            anchors.fill: parent
            router: AppNavigation.router
        }
    }
}
