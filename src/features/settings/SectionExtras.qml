pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The extra view elements of one place of a section page, in order, each drawn by SectionExtra.
Column {
    id: root

    property SectionExtrasModel model
    property bool saving: false

    // An element's row was tapped: the page runs `action`.
    signal acted(string action)

    width: parent ? parent.width : implicitWidth
    spacing: 8

    Repeater {
        model: root.model
        delegate: SectionExtra {
            saving: root.saving
            onActed: action => root.acted(action)
        }
    }
}
