import QtQuick
import QtQuick.Window
import Korvane

// List and detail side by side in a wide window (SplitLayout), the list alone in a narrow one,
// where screens open details as pages of their own. In the wide layout the detail pane shows the
// detail, or the placeholder while there is none. Import Korvane after QtQuick.Controls so that
// this SplitView is the one meant.
Item {
    id: root

    property Item listPane: null
    property Item detail: null
    property Item placeholder: null
    // The width the layout rule looks at: the window's, as the rule is about the window.
    property real windowWidth: Window.width > 0 ? Window.width : width

    readonly property bool wide: SplitLayout.isWide(windowWidth)
    readonly property real listPaneWidth: wide ? SplitLayout.listPaneWidth(windowWidth) : width

    property Item _shown: null

    function _fill(item, slot) {
        item.parent = slot;
        item.anchors.fill = slot;
    }

    function _update() {
        if (listPane)
            _fill(listPane, listSlot);
        const shown = wide ? (detail ?? placeholder) : null;
        if (_shown && _shown !== shown)
            _shown.visible = false;
        for (const item of [detail, placeholder]) {
            if (!item)
                continue;
            _fill(item, detailSlot);
            item.visible = item === shown;
        }
        _shown = shown;
    }

    onListPaneChanged: _update()
    onDetailChanged: _update()
    onPlaceholderChanged: _update()
    onWideChanged: _update()
    Component.onCompleted: _update()

    Item {
        id: listSlot
        objectName: "splitListPane"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.listPaneWidth
    }

    Rectangle {
        objectName: "splitDivider"
        visible: root.wide
        anchors.left: listSlot.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.divider
    }

    Item {
        id: detailSlot
        objectName: "splitDetailPane"
        visible: root.wide
        anchors.left: listSlot.right
        anchors.leftMargin: 1
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
}
