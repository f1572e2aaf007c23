pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// The extra view elements of one place of a section page, in order, each drawn by SectionExtra.
Column {
    id: root

    property SectionExtrasModel model
    property ConfigSectionPageModel pageModel

    width: parent ? parent.width : implicitWidth
    spacing: 8

    Repeater {
        model: root.model
        delegate: SectionExtra {
            pageModel: root.pageModel
        }
    }
}
