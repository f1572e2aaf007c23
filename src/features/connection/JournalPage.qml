pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The journal screen: the application's journal as a lazily built list of monospace rows with one
// selection across them (press and drag, Ctrl+C, Ctrl+A, the context menu), the chips "Только лог
// ноды" and "Следить", and the copy, report and clear actions. While following, the view jumps to
// the end after each change; the user's own scrolling decides whether it follows.
// JournalPageModel holds the rows, the flags and the selection.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property JournalPageModel model: pageModel

    objectName: "journalPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    JournalPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: "Журнал"
        showBack: root.canGoBack
        router: root.router
        actions: [
            IconButton {
                objectName: "journalCopy"
                iconName: "content_copy"
                tip: "Копировать"
                onClicked: pageModel.copyAll()
            },
            IconButton {
                objectName: "journalReport"
                iconName: "bug_report"
                tip: "Отправить отчёт"
                onClicked: pageModel.openReport(root.router)
            },
            IconButton {
                objectName: "journalClear"
                iconName: "delete"
                tip: "Очистить"
                onClicked: pageModel.clear()
            }
        ]
    }

    ListView {
        id: list

        // The last non-zero vertical velocity of the user's scroll, to notice a reversal.
        property real lastVelocity: 0

        function toEnd() {
            list.positionViewAtEnd();
        }
        function reportScroll() {
            pageModel.userScrolled(list.contentY - list.originY,
                                   list.contentHeight - list.height);
        }
        function followIfOn() {
            if (pageModel.follow && !list.moving && !scrollBar.pressed && !pointer.pressed)
                list.toEnd();
        }
        // The row and the character under a point of the list.
        function textPointAt(x, y) {
            const row = list.indexAt(x, list.contentY + y);
            if (row < 0)
                return null;
            const item = list.itemAtIndex(row) as JournalRow;
            if (!item)
                return null;
            const local = list.mapToItem(item, x, y);
            return { row: row, position: item.positionAt(local.x, local.y) };
        }

        objectName: "journalList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: chipRow.top
        clip: true
        focus: true
        // No current row: the keys are the list's (copy, select all), not a row's.
        currentIndex: -1
        keyNavigationEnabled: false
        model: pageModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "journalScrollBar"
            onPressedChanged: list.reportScroll()
        }

        delegate: JournalRow {
            width: list.width
        }

        onMovementStarted: {
            lastVelocity = 0;
            reportScroll();
        }
        onMovementEnded: {
            reportScroll();
            followIfOn();
        }
        onVerticalVelocityChanged: {
            if (!moving || verticalVelocity === 0)
                return;
            if (lastVelocity !== 0 && (lastVelocity > 0) !== (verticalVelocity > 0))
                reportScroll();
            lastVelocity = verticalVelocity;
        }
        onHeightChanged: followIfOn()
        onContentHeightChanged: followIfOn()
        Component.onCompleted: followIfOn()

        Keys.onPressed: event => {
            if (event.matches(StandardKey.Copy)) {
                pageModel.copySelection();
                event.accepted = true;
            } else if (event.matches(StandardKey.SelectAll)) {
                pageModel.selectAll();
                event.accepted = true;
            }
        }
    }

    // One selection across the rows: press, drag and release select from row to row.
    MouseArea {
        id: pointer
        objectName: "journalPointer"
        anchors.fill: list
        anchors.rightMargin: scrollBar.width
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.IBeamCursor
        preventStealing: true
        onPressed: mouse => {
            list.forceActiveFocus();
            if (mouse.button === Qt.RightButton) {
                lineMenu.popup();
                return;
            }
            const at = list.textPointAt(mouse.x, mouse.y);
            if (at)
                pageModel.selectFrom(at.row, at.position);
            else
                pageModel.clearSelection();
        }
        onPositionChanged: mouse => {
            if (!(mouse.buttons & Qt.LeftButton))
                return;
            const y = Math.max(0, Math.min(list.height - 1, mouse.y));
            const at = list.textPointAt(mouse.x, y);
            if (at)
                pageModel.selectTo(at.row, at.position);
        }
        onWheel: wheel => wheel.accepted = false
    }

    Connections {
        target: pageModel
        function onLinesChanged() {
            list.followIfOn();
        }
        function onFollowChanged() {
            list.followIfOn();
        }
    }

    Menu {
        id: lineMenu
        objectName: "journalMenu"

        MenuItem {
            objectName: "journalMenuCopy"
            text: "Копировать"
            enabled: pageModel.hasSelection
            onTriggered: pageModel.copySelection()
        }
        MenuItem {
            objectName: "journalMenuSelectAll"
            text: "Выделить всё"
            onTriggered: pageModel.selectAll()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: chipRow.top
        height: 1
        color: Theme.divider
    }

    Flow {
        id: chipRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        padding: 8
        spacing: 8

        FilterChip {
            objectName: "nodeOnlyChip"
            label: "Только лог ноды"
            selected: pageModel.nodeOnly
            onClicked: pageModel.nodeOnly = !pageModel.nodeOnly
        }
        FilterChip {
            objectName: "followChip"
            label: "Следить"
            selected: pageModel.follow
            onClicked: pageModel.follow = !pageModel.follow
        }
    }
}
