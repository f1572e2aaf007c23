pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The extra view elements of one place of a section page, in order, each drawn by SectionExtra.
Column {
    id: root

    property SectionExtrasModel model
    property bool saving: false
    // The section's form, for the elements that work on it (the key cards).
    property SettingsForm form

    // An element's row was tapped: the page runs `action`.
    signal acted(string action)

    width: parent ? parent.width : implicitWidth
    spacing: 8

    Repeater {
        model: root.model
        delegate: SectionExtra {
            saving: root.saving
            form: root.form
            onActed: action => root.acted(action)
        }
    }
}
