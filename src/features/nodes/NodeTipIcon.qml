import QtQuick
import Korvane

// A small icon of a node row with a tooltip, built only while the pointer rests on it. Its own
// file without bound components: Qt 6.4 refuses to load a component of a bound file where the
// icon sits inside another component (an inline one or a row's delegate), so the tooltip never
// appeared. The tooltip reaches the icon only through onLoaded.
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
        sourceComponent: HoverTip { }
        onLoaded: {
            const shown = item as HoverTip;
            shown.text = Qt.binding(() => tipIcon.tip);
            shown.visible = true;
        }
    }
}
