import QtQuick
import Korvane

// Placeholder until the card is built: takes no room on the node's page.
Item {
    id: root

    property AppRouter router
    // The node the card is about (0..4294967295); -1 for none.
    property double nodeNum: -1

    implicitHeight: 0
    visible: false
}
