import QtQuick
import QtQuick.Controls
import Korvane

// The scrolling body of a page: its items top to bottom, `spacing` apart, inside the page margins
// and no wider than PageLayout allows, centred in a wider page. Pages put their content here, so
// that no screen stretches a card, a row or a field across a wide window.
Flickable {
    id: root

    default property alias content: column.data
    property alias spacing: column.spacing
    // The width the items get; give it to items that do not take their parent's width.
    readonly property real columnWidth: column.width

    contentWidth: width
    contentHeight: column.height + 2 * PageLayout.margin
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    Column {
        id: column
        objectName: "pageColumn"
        x: PageLayout.contentX(root.width)
        y: PageLayout.margin
        width: PageLayout.contentWidth(root.width)
        spacing: 16
    }
}
