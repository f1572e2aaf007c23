pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The picture thumbnails under a message's text: one per picture link ChatLinks found (at most
// three), in a wrapping row 4 pixels apart, 4 pixels below the text. `backdrop` is the colour
// around them (the bubble's), for their round corners.
Flow {
    id: root

    property var links: []
    property color backdrop: Theme.colors.surface

    objectName: "messageImages"
    spacing: 4
    topPadding: 4

    Repeater {
        model: root.links

        delegate: ImageThumb {
            required property string modelData
            required property int index

            objectName: "imageThumb" + index
            link: modelData
            backdrop: root.backdrop
        }
    }
}
