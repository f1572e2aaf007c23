import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Korvane

// The screen of one chat: the title bar (back when asked, the encryption lock of a direct chat,
// the title, search, the word-filter menu and the link badge), the messages, the warning about a
// peer's changed key, and the composer or the notice why the chat cannot be written to. What it
// shows and does goes through its ChatFeedModel.
Page {
    id: root

    property AppRouter router
    property string chatId
    // A back button to the chat list (the feed shown alone in a narrow window).
    property bool showBack: false
    // The page holding the feed is the one on screen: the current tab's top page, not covered
    // by a page above the shell. Only then does the chat count as read, raising no alerts.
    property bool shown: true
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property ChatFeedModel model: feedModel
    // The search page and the relay sheet while one is open.
    property ChatSearchPage searchPage: null
    property RelayMapSheet relaySheet: null

    objectName: "chatFeed"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChatFeedModel {
        id: feedModel
        chatId: root.chatId
        // The user is in front of the chat: its page on screen, in a window that is shown,
        // active and not covered by a full-window page (the search, the picture viewer).
        shown: root.shown && root.visible && root.WindowPresence.inFront
        // The page on screen whatever the window's state: the list keeps what comes while the
        // user works in another window where the user will find it.
        inWindow: root.shown && root.visible && !root.WindowPresence.covered
        onOpenLocation: location => {
            if (root.router)
                root.router.go(location);
        }
        onPingPendingChanged: {
            if (pingPending)
                pingDialog.open();
            else if (pingDialog.opened)
                pingDialog.close();
        }
    }

    // The search inside this chat, over the whole window; a chosen message comes back through
    // the feed's jump target.
    function openSearch() {
        const page = searchComponent.createObject(root, { chatId: root.chatId }) as ChatSearchPage;
        if (!page)
            return;
        root.searchPage = page;
        page.open();
    }

    // The mirror's relay map of a message, in a sheet (or the browser).
    function openRelays(url: string) {
        const sheet = relaySheetComponent.createObject(root, { url: url }) as RelayMapSheet;
        if (!sheet)
            return;
        root.relaySheet = sheet;
        sheet.show();
    }

    Component {
        id: searchComponent

        ChatSearchPage { }
    }

    Component {
        id: relaySheetComponent

        RelayMapSheet { }
    }

    ConfirmDialog {
        id: pingDialog
        objectName: "pingDialog"
        title: "Отправить пинг в Services?"
        text: feedModel.pingText
        actionText: "Всё равно отправить"
        actionFilled: false
        extraText: feedModel.pingServicesAvailable ? "Отправить в Services" : ""
        extraResult: "services"
        onFinished: result => feedModel.answerPing(result === true ? ChatFeedModel.PingSend
            : result === "services" ? ChatFeedModel.PingToServices : ChatFeedModel.PingCancel)
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: root.showBack ? 4 : 16
            anchors.rightMargin: 8
            spacing: 0

            ToolButton {
                objectName: "feedBackButton"
                visible: root.showBack
                contentItem: Icon {
                    name: "arrow_back"
                    color: Theme.colors.onSurface
                }
                onClicked: {
                    if (root.router)
                        root.router.go("/chat");
                }
            }
            PkiIcon {
                objectName: "feedLock"
                // No lock at all until the peer's row is read: a missing row is no open lock.
                visible: feedModel.isDirect && feedModel.writeStateKnown
                Layout.leftMargin: root.showBack ? 4 : 0
                Layout.rightMargin: 8
                encrypted: feedModel.encrypted
                size: 18
            }
            Label {
                objectName: "feedTitle"
                Layout.fillWidth: true
                text: feedModel.title
                textFormat: Text.PlainText
                font: Theme.titleLarge
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ToolButton {
                id: searchButton
                objectName: "searchButton"
                contentItem: Icon {
                    name: "search"
                    color: Theme.colors.onSurface
                    opacity: searchButton.enabled ? 1 : 0.38
                }
                ToolTip.visible: hovered
                ToolTip.text: "Поиск"
                onClicked: root.openSearch()
            }
            ToolButton {
                id: filterButton
                objectName: "filterButton"
                visible: feedModel.filterAvailable
                contentItem: Icon {
                    name: feedModel.filterOffHere ? "filter_alt_off" : "filter_alt"
                    color: Theme.colors.onSurface
                }
                ToolTip.visible: hovered
                ToolTip.text: "Фильтр сообщений"
                onClicked: filterMenu.open()

                Rectangle {
                    objectName: "filterBadge"
                    visible: feedModel.filterBadgeVisible
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 4
                    width: Math.max(16, filterBadgeText.implicitWidth + 8)
                    height: 16
                    radius: 8
                    color: Theme.colors.error

                    Text {
                        id: filterBadgeText
                        objectName: "filterBadgeText"
                        anchors.centerIn: parent
                        text: String(feedModel.filteredCount)
                        textFormat: Text.PlainText
                        font: Theme.labelSmall
                        color: Theme.colors.onError
                    }
                }

                Menu {
                    id: filterMenu
                    objectName: "filterMenu"
                    y: filterButton.height

                    MenuItem {
                        objectName: "showFilteredItem"
                        visible: feedModel.showFilteredText.length > 0
                        height: visible ? 48 : 0
                        text: feedModel.showFilteredText
                        onTriggered: feedModel.toggleShowFiltered()
                    }
                    MenuItem {
                        objectName: "filterHereItem"
                        height: 48
                        text: feedModel.filterHereText
                        onTriggered: feedModel.toggleFilterHere()
                    }
                }
            }
            LinkBadge {
                router: root.router
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The feed part: loading, failed, or the messages.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Also while the list is on its way to the place the entry gives it: no rows are
            // drawn anywhere else first.
            BusyRing {
                objectName: "feedLoading"
                anchors.centerIn: parent
                visible: feedModel.loading
                         || (messageList.visible && !messageList.controller.positioned)
                running: visible
            }

            EmptyState {
                objectName: "feedError"
                anchors.fill: parent
                visible: !feedModel.loading && feedModel.errorText.length > 0
                icon: "error"
                text: feedModel.errorText
            }

            MessageList {
                id: messageList
                anchors.fill: parent
                visible: !feedModel.loading && feedModel.errorText.length === 0
                feed: feedModel
                router: root.router
                windowWidth: root.windowWidth
                onRelaysRequested: url => root.openRelays(url)
            }

            MessageListKeyArea {
                id: listKeys
                anchors.fill: parent
                focus: true
                controller: messageList.controller
            }
        }

        // The peer announced a key that differs from the stored one.
        RowLayout {
            objectName: "keyMismatchBar"
            visible: feedModel.keyMismatch
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 4

            Icon {
                name: "key_off"
                size: 14
                color: Theme.colors.error
            }
            Text {
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: "Возникла проблема с открытым ключом этого контакта."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.colors.onSurface
            }
            Button {
                objectName: "keyDetailsButton"
                flat: true
                text: "Подробности..."
                onClicked: OpenNode.open(root.router, feedModel.peerNum, root.windowWidth)
            }
        }

        // While the write state is read the composer keeps its place, disabled, so that the
        // page lays out once for a chat that can be written to.
        Composer {
            objectName: "composer"
            visible: feedModel.canWrite || !feedModel.writeStateKnown
            enabled: feedModel.canWrite
            Layout.fillWidth: true
            model: feedModel
            listKeys: listKeys.keys
        }

        Text {
            objectName: "writeBlockNotice"
            visible: feedModel.writeBlock.length > 0
            Layout.fillWidth: true
            padding: 12
            text: feedModel.writeBlock
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.bodyMedium
            color: Theme.colors.outline
        }
    }
}
