import QtQuick

// Stands in for the host's web page in the relay sheet: keeps the address it was given, counts
// the drags that start on it, and finishes its page when the test says so.
Item {
    id: root

    property url url
    property int drags: 0

    signal pageFinished()

    objectName: "relayViewStandIn"

    DragHandler {
        target: null
        onActiveChanged: {
            if (!active)
                root.drags += 1;
        }
    }
}
