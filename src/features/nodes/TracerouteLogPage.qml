pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// Every stored traceroute to one node, newest first: "time · name" over the summary; answered
// ones carry a chevron and open their traceroute, the others do not react.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    // The node (0..4294967295); -1 for none.
    property double nodeNum: -1
    // Held by a property: the page's default property takes no list model.
    readonly property TracerouteLogModel model: TracerouteLogModel {
        nodeNum: root.nodeNum
    }

    objectName: "tracerouteLogPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    header: PageAppBar {
        title: "Журнал трассировки маршрута"
        showBack: root.canGoBack
        router: root.router
    }

    EmptyState {
        objectName: "tracerouteLogEmpty"
        visible: root.model.empty
        anchors.fill: parent
        icon: "route"
        text: "Трассировок нет"
    }

    ListView {
        id: list
        objectName: "tracerouteLogList"
        visible: !root.model.empty
        anchors.fill: parent
        clip: true
        model: root.model
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        delegate: Item {
            id: row

            required property int index
            required property double traceId
            required property string traceTitle
            required property string traceSubtitle
            required property bool answered
            required property string location

            width: list.width
            height: tile.height + (index > 0 ? 1 : 0)

            Rectangle {
                objectName: "tracerouteLogDivider"
                visible: row.index > 0
                x: tile.x
                width: tile.width
                height: 1
                color: Theme.divider
            }

            MeshTile {
                id: tile
                objectName: "tracerouteLogRow:" + row.traceId
                y: row.index > 0 ? 1 : 0
                width: PageLayout.contentWidth(list.width)
                x: PageLayout.contentX(list.width)
                title: row.traceTitle
                subtitle: row.traceSubtitle
                tappable: row.answered
                onTapped: {
                    if (root.router && row.location.length > 0)
                        root.router.push(row.location);
                }
            }
        }
    }
}
