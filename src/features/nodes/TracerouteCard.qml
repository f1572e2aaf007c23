import QtQuick
import Korvane

// The node page's traceroute card: the newest traceroute to the node (time, summary, a status
// icon; it opens the traceroute only once answered) and, with more than one, the row that opens
// all of them. Without any traceroute the card takes no room at all.
SectionCard {
    id: root

    property AppRouter router
    // The node the card is about (0..4294967295); -1 for none.
    property double nodeNum: -1

    readonly property TracerouteCardModel model: TracerouteCardModel {
        nodeNum: root.nodeNum
    }

    function open(location) {
        if (root.router && location.length > 0)
            root.router.push(location);
    }

    objectName: "tracerouteCard"
    title: "Трассировка маршрута"
    visible: root.model.shown
    height: visible ? implicitHeight : 0

    MeshTile {
        objectName: "tracerouteNewest"
        width: root.width
        title: root.model.title
        subtitle: root.model.subtitle
        tappable: root.model.openLocation.length > 0
        trailing: Icon {
            objectName: "tracerouteStatusIcon"
            name: root.model.noAnswer ? "signal_cellular_off" : "route"
            size: 22
            color: root.model.noAnswer ? Theme.hintText : Theme.colors.onSurface
        }
        onTapped: root.open(root.model.openLocation)
    }

    MeshTile {
        objectName: "tracerouteLogRow"
        visible: root.model.logShown
        width: root.width
        title: "Журнал трассировки маршрута"
        subtitle: String(root.model.count)
        tappable: true
        onTapped: root.open(root.model.logLocation)
    }
}
