import QtQuick
import QtQuick.Controls
import Korvane

// The kit's tooltip: a short plain text in the theme's tooltip colours, placed above the item it
// describes, or below it when the window has no room above (a header at the top edge), so it
// never covers that item. Make it a child of the item and bind `visible`, or open() it.
ToolTip {
    id: control

    // Space between the item and the tip.
    property real gap: 6
    // Where the tip went when it last opened.
    property bool above: true

    delay: 400
    margins: 8
    padding: 6
    horizontalPadding: 10
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: above ? -height - gap : (parent ? parent.height + gap : 0)

    onAboutToShow: {
        const top = parent ? parent.mapToItem(null, 0, 0).y : 0;
        above = top - height - gap >= margins;
    }

    contentItem: Text {
        objectName: "hoverTipText"
        text: control.text
        textFormat: Text.PlainText
        font: Theme.bodySmall
        color: Theme.tooltipText
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        objectName: "hoverTipBackground"
        radius: 4
        color: Theme.tooltipBackground
    }
}
