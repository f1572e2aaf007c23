pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The journal screen: the application's journal as one selectable monospace text (JournalPageModel
// writes its lines into the text's document), the chips "Только лог ноды" and "Следить", and the
// copy, report and clear actions. While following, the view jumps to the end after each change;
// the user's own scrolling decides whether it follows.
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
        document: journalText.textDocument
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

    Flickable {
        id: flick

        // The last non-zero vertical velocity of the user's scroll, to notice a reversal.
        property real lastVelocity: 0

        function toEnd() {
            flick.contentY = Math.max(0, flick.contentHeight - flick.height);
        }
        function reportScroll() {
            pageModel.userScrolled(flick.contentY, flick.contentHeight - flick.height);
        }
        function followIfOn() {
            if (pageModel.follow && !flick.moving && !scrollBar.pressed)
                flick.toEnd();
        }

        objectName: "journalFlick"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: chipRow.top
        contentWidth: width
        contentHeight: journalText.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "journalScrollBar"
            onPressedChanged: flick.reportScroll()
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
        onContentHeightChanged: followIfOn()
        onHeightChanged: followIfOn()

        TextEdit {
            id: journalText
            objectName: "journalText"
            width: flick.width
            padding: 8
            rightPadding: 16
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            persistentSelection: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: 12
            color: Theme.colors.onSurface
            selectionColor: Theme.colors.primaryContainer
            selectedTextColor: Theme.colors.onPrimaryContainer

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: lineMenu.popup()
            }
        }
    }

    Connections {
        target: pageModel
        function onLinesChanged() {
            flick.followIfOn();
        }
        function onFollowChanged() {
            flick.followIfOn();
        }
        // The lines that stay keep their place on screen while the oldest ones go.
        function onFrontDropped(height) {
            if (!pageModel.follow)
                flick.contentY = Math.max(0, flick.contentY - height);
        }
    }

    Menu {
        id: lineMenu
        objectName: "journalMenu"

        MenuItem {
            objectName: "journalMenuCopy"
            text: "Копировать"
            enabled: journalText.selectedText.length > 0
            onTriggered: journalText.copy()
        }
        MenuItem {
            objectName: "journalMenuSelectAll"
            text: "Выделить всё"
            onTriggered: journalText.selectAll()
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
