pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Korvane

// The nodes tab at "/nodes" and "/nodes/<num>": the searchable, filtered list of the nodes with
// its counts (only the counts when the pane is too narrow for the whole title), the filter and
// row layout sheets, and in a wide window the chosen node beside the list (or the invitation to
// choose one), whose row keeps its place on screen while the list re-sorts. A tap selects a node beside the list in a wide window
// and opens its page in a narrow one. The router makes a new page for every selection, so the
// list's reading position (and the order it holds while the user is at it) is kept on the router
// and taken up again by the next page; the search text lives in the shared filter. Nothing is
// built before the page has its router.
Item {
    id: root

    property AppRouter router
    // The chosen node's number from the route; -1 on "/nodes".
    property double nodeNum: -1
    property bool canGoBack: false
    // Whether the page is on screen: kept by a tab that is not shown, or under another page, it
    // follows nothing that changes with the traffic.
    property bool shown: true
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool wide: SplitLayout.isWide(windowWidth)
    readonly property double selectedNum: nodeNum
    readonly property NodeListModel model: listModel

    objectName: "nodesPage"

    onRouterChanged: {
        listModel.takeOrder(root.router);
        list.restore();
    }

    NodeListModel {
        id: listModel
        shown: root.shown
        // The rows stay where the user sees them while he is at the list.
        hold.hovered: listHover.hovered
        hold.pointer: listHover.point.scenePosition
        // Also read while the page is taken apart, when the body may be gone already.
        hold.area: body !== null && body.visible && root.Window.active
                   ? body.mapToItem(null, 0, 0, body.width, body.height) : Qt.rect(0, 0, 0, 0)
        hold.pressed: listPress.active
        hold.moving: list.moving
    }

    NodeFilterSheet {
        id: filterSheet
    }

    NodeLayoutSheet {
        id: layoutSheet
    }

    function openFilter() {
        filterSheet.open();
    }

    function openLayout() {
        layoutSheet.open();
    }

    SplitView {
        objectName: "nodesSplit"
        anchors.fill: parent
        windowWidth: root.windowWidth
        listPane: Page {
            id: listPage
            objectName: "nodeListPane"
            background: Rectangle {
                color: Theme.pageBackground
            }

            header: PageAppBar {
                title: listModel.title
                shortTitle: listModel.shortTitle
                router: root.router
                showBack: !root.wide && root.canGoBack
                actions: [
                    IconButton {
                        objectName: "filterButton"
                        iconName: "filter_list"
                        tip: "Фильтры и сортировка"
                        onClicked: root.openFilter()

                        Rectangle {
                            objectName: "filterDot"
                            visible: listModel.filterActive
                            width: 8
                            height: 8
                            radius: 4
                            x: parent.width - width - 8
                            y: 8
                            color: Theme.colors.error
                        }
                    },
                    IconButton {
                        objectName: "layoutButton"
                        iconName: "settings"
                        tip: "Вид строки ноды"
                        onClicked: root.openLayout()
                    }
                ]
            }

            Item {
                id: searchStrip
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 64

                InputField {
                    id: searchField
                    objectName: "nodeSearch"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    height: 56
                    leftPadding: 44
                    rightPadding: clearButton.visible ? 48 : 12
                    placeholderText: "Имя или !id"
                    verticalAlignment: TextInput.AlignVCenter
                    // Made with the shared search text; afterwards every edit writes the whole
                    // text, and a change made elsewhere replaces it only when it differs.
                    Component.onCompleted: text = listModel.query
                    onTextEdited: listModel.setQuery(text)

                    Icon {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                    }

                    IconButton {
                        id: clearButton
                        objectName: "clearSearch"
                        visible: listModel.query.length > 0
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "close"
                        tip: "Очистить"
                        onClicked: listModel.setQuery("")
                    }

                    Connections {
                        target: listModel
                        function onQueryChanged() {
                            if (searchField.text !== listModel.query)
                                searchField.text = listModel.query;
                        }
                    }
                }
            }

            Item {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: searchStrip.bottom
                anchors.bottom: parent.bottom

                BusyRing {
                    objectName: "nodesLoading"
                    anchors.centerIn: parent
                    visible: listModel.loading
                    running: visible
                }

                EmptyState {
                    objectName: "nodesError"
                    anchors.fill: parent
                    visible: listModel.errorText.length > 0
                    icon: "error"
                    text: listModel.errorText
                }

                EmptyState {
                    objectName: "nodesEmpty"
                    anchors.fill: parent
                    visible: listModel.noNodes
                    icon: "hub"
                    text: "Нод пока нет.\nПодключитесь к своей ноде."
                }

                HoverHandler {
                    id: listHover
                }

                // Sees every press on the list without taking it from the rows.
                PointHandler {
                    id: listPress
                    acceptedButtons: Qt.AllButtons
                }

                EmptyState {
                    objectName: "nodesNoMatch"
                    anchors.fill: parent
                    visible: listModel.noMatch
                    icon: "filter_alt_off"
                    text: "Под фильтр ничего не подходит"
                }

                ListView {
                    id: list
                    objectName: "nodeList"
                    anchors.fill: parent
                    visible: !listModel.loading && listModel.errorText.length === 0
                             && !listModel.noNodes && !listModel.noMatch
                    clip: true
                    model: listModel.rows
                    reuseItems: true
                    ScrollBar.vertical: ScrollBar { }

                    // The reading position goes to the router once the one remembered there
                    // has been taken up (or there was none).
                    property bool restored: false

                    function restore() {
                        if (restored || count === 0 || height <= 0 || !root.router)
                            return;
                        restored = true;
                        const num = listModel.rememberedNum(root.router);
                        if (num < 0)
                            return;
                        const index = listModel.rows.indexOf(num);
                        if (index < 0)
                            return;
                        positionViewAtIndex(index, ListView.Beginning);
                        const item = itemAtIndex(index);
                        if (item)
                            contentY = Math.max(originY, Math.min(item.y + listModel.rememberedOffset(root.router),
                                originY + contentHeight - height));
                    }

                    function remember() {
                        if (!restored || !root.router)
                            return;
                        const index = indexAt(0, contentY);
                        const item = index < 0 ? null : itemAtIndex(index);
                        if (item)
                            listModel.rememberScroll(root.router, listModel.rows.numAt(index),
                                                         contentY - item.y);
                    }

                    onCountChanged: restore()
                    onHeightChanged: restore()
                    onContentYChanged: remember()
                    Component.onCompleted: restore()

                    // The chosen node's row stays where the user sees it while texts re-sort
                    // the list.
                    KeepInView {
                        view: list
                        model: listModel.rows
                        keyRole: "num"
                        key: root.wide && root.selectedNum >= 0 ? root.selectedNum : undefined
                    }

                    delegate: NodeTile {
                        id: tile

                        required property double num
                        required facts

                        width: list.width
                        selected: root.wide && tile.num === root.selectedNum
                        tappable: true
                        // Rows that slide under a pointer left on the list do not take its hover
                        // tint in turn: each change of it asked Qt Quick for one more frame.
                        hoverable: listModel.hold.held
                        onTapped: listModel.open(root.router, tile.num, root.windowWidth)
                    }
                }
            }
        }
        detail: root.wide && root.selectedNum >= 0 ? detailPane : null
        placeholder: EmptyState {
            objectName: "nodesPlaceholder"
            icon: "touch_app"
            text: "Выберите ноду"
        }
    }

    // The chosen node's details beside the list.
    NodeDetailPage {
        id: detailPane
        objectName: "nodeDetailPane"
        visible: false
        router: root.router
        nodeNum: root.nodeNum
        ownPage: false
        shown: root.shown && root.wide && root.selectedNum >= 0
    }
}
