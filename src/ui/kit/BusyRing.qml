import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// The kit's busy ring: the style's spinning ring, shown while `running`, without the style's fade.
// That fade is a render-thread animator, which starts only once its item is in a window: a ring
// whose `running` changes while out of one (a page in a hidden tab, a closed sheet) left a fade
// that never started nor ended, and the window drew frames without end to drive it. Here the ring
// appears and goes at once, wherever it is; it spins only while running and on screen.
BusyIndicator {
    id: control

    contentItem: BusyIndicatorImpl {
        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget
        color: control.Material.accentColor
        running: control.running
        opacity: control.running ? 1 : 0
    }
}
