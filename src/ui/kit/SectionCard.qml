pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// A card of rows with an optional upper-cased title above it and an optional footer below it.
// Rows are the card's children, laid out top to bottom; from the second row on, a 1-pixel
// divider indented 16 pixels at the start separates each from the one before. Rows created by
// a Repeater work too: every child with a size counts as a row.
Column {
    id: root

    property string title
    property string footer
    // The colour behind the card; its rounded corners are cut out with it.
    property color backdrop: Theme.pageBackground
    default property alias rows: rowColumn.data

    // The rows as laid out, for the dividers (a Repeater and hidden rows are not rows).
    property var _laidOut: []

    width: parent ? parent.width : implicitWidth

    function _refresh() {
        const rows = [];
        for (let i = 0; i < rowColumn.children.length; ++i) {
            const child = rowColumn.children[i];
            if (child.visible && child.width > 0 && child.height > 0)
                rows.push(child);
        }
        _laidOut = rows;
    }

    Text {
        objectName: "sectionTitle"
        visible: root.title.length > 0
        width: root.width
        leftPadding: 16
        rightPadding: 16
        bottomPadding: 8
        text: root.title.toUpperCase()
        textFormat: Text.PlainText
        font: Theme.labelSmall
        color: Theme.secondaryText
        elide: Text.ElideRight
    }

    Item {
        objectName: "sectionCard"
        width: root.width
        height: rowColumn.height

        Rectangle {
            anchors.fill: parent
            radius: Theme.cardRadius
            color: Theme.cardColor
        }

        Column {
            id: rowColumn
            width: parent.width
            // The gap the dividers are drawn in.
            spacing: 1
            onPositioningComplete: root._refresh()
        }

        // A divider removed with its row leaves its parent before it goes, and its bindings
        // still run once: they read the card's column, never `parent`, and take a row that is no
        // longer laid out for none.
        Repeater {
            model: Math.max(0, root._laidOut.length - 1)
            delegate: Rectangle {
                id: divider
                required property int index
                readonly property Item below: root._laidOut[divider.index + 1] ?? null
                objectName: "sectionDivider"
                x: 16
                width: Math.max(0, rowColumn.width - 16)
                y: divider.below ? divider.below.y - 1 : 0
                height: 1
                color: Theme.divider
            }
        }

        // Cuts the rounded corners out of rows that paint their own background (pressed or
        // selected rows): a ring in the backdrop colour whose inner edge is the card's outline.
        Rectangle {
            readonly property real ring: 8
            anchors.fill: parent
            anchors.margins: -ring
            radius: Theme.cardRadius + ring
            color: "transparent"
            border.width: ring
            border.color: root.backdrop
        }
    }

    Text {
        objectName: "sectionFooter"
        visible: root.footer.length > 0
        width: root.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        text: root.footer
        textFormat: Text.PlainText
        font: Theme.bodySmall
        color: Theme.secondaryText
        wrapMode: Text.Wrap
    }
}
