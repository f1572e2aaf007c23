import QtQuick
import Korvane

// A small icon of a node row with a tooltip, built only while a pointer the user brought onto it
// rests there: an icon that comes under a pointer left on the row (its facts changed, the row
// moved) shows none. Its own file without bound components: Qt 6.4 refuses to load a component
// of a bound file where the icon sits inside another component (an inline one or a row's
// delegate), so the tooltip never appeared. The tooltip reaches the icon only through onLoaded.
Icon {
    id: tipIcon

    property string tip

    HoverArea {
        id: tipHover
        objectName: "tipHover"
        anchors.fill: parent
    }
    Loader {
        objectName: "tipLoader"
        anchors.fill: parent
        active: tipHover.aimed && tipIcon.tip.length > 0
        sourceComponent: HoverTip { }
        onLoaded: {
            const shown = item as HoverTip;
            shown.text = Qt.binding(() => tipIcon.tip);
            shown.visible = true;
        }
    }
}
