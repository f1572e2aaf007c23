pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The "Телеметрия" card of a node's page: a row per telemetry kind with samples (how old the
// newest one is; a tap opens the kind's page), then the request row with its menu of kinds.
// TelemetrySectionModel decides what shows and whether the node can be asked.
SectionCard {
    id: root

    property AppRouter router
    // The node the card is about (0..4294967295); -1 for none.
    property double nodeNum: -1
    // Whether the card's page is on screen.
    property bool shown: true
    readonly property TelemetrySectionModel model: sectionModel

    objectName: "telemetrySection"
    title: "Телеметрия"

    TelemetrySectionModel {
        id: sectionModel
        nodeNum: root.nodeNum
        shown: root.shown
    }

    Repeater {
        model: sectionModel.rows

        MeshTile {
            required property string kind
            required property string location
            required title
            required subtitle

            objectName: "telemetryKindRow:" + kind
            width: root.width
            tappable: true
            trailing: Icon {
                name: "show_chart"
            }
            onTapped: if (root.router) root.router.push(location)
        }
    }

    MeshTile {
        objectName: "telemetryRequestRow"
        width: root.width
        title: "Запросить телеметрию"
        subtitle: sectionModel.requestSubtitle
        trailing: IconButton {
            id: requestButton
            objectName: "telemetryRequestButton"
            iconName: "refresh"
            tip: "Запросить телеметрию"
            enabled: sectionModel.canRequest
            onClicked: requestMenu.open()

            Menu {
                id: requestMenu
                objectName: "telemetryRequestMenu"
                y: requestButton.height

                // Made apart and put in by index: a Repeater inside a menu stacks each new
                // item beside the one after it, which the menu has already moved into its own
                // list when the items come out of order (built between frames), and Qt warns.
                Instantiator {
                    model: sectionModel.menuLabels
                    onObjectAdded: (index, object) => requestMenu.insertItem(index,
                                                                             object as MenuItem)
                    onObjectRemoved: (index, object) => requestMenu.removeItem(object as MenuItem)

                    MenuItem {
                        required property int index
                        required property string modelData

                        objectName: "telemetryRequestItem" + index
                        height: 48
                        text: modelData
                        onTriggered: sectionModel.request(index)
                    }
                }
            }
        }
    }
}
