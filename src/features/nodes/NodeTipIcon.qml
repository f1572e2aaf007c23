import QtQuick
import Korvane

// A small icon of a node row with a tooltip, built only while the pointer rests on it. Its own
// file: Qt 6.4 cannot load a component declared inside an inline component of a file with bound
// components, so the tooltip never appeared there.
Icon {
    id: tipIcon

    property string tip

    HoverHandler {
        id: tipHover
    }
    Loader {
        objectName: "tipLoader"
        anchors.fill: parent
        active: tipHover.hovered && tipIcon.tip.length > 0
        sourceComponent: HoverTip {
            text: tipIcon.tip
            visible: true
        }
    }
}
