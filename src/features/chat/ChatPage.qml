import QtQuick
import QtQuick.Window
import Korvane

// The chat tab at "/chat" and "/chat/<id>". In a wide window the list of chats sits beside the
// open chat's feed (or the invitation to choose one); in a narrow one the list alone, or with a
// chat id the feed alone with its back button. The open chat is chosen by the route only. Nothing
// is built before the page has its router. The open chat's feed holds the page's keyboard focus.
FocusScope {
    id: root

    property AppRouter router
    // The open chat's id; empty on "/chat".
    property string chatId
    // The page is the one on screen (its tab is current and no page covers it).
    property bool shown: true
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool wide: SplitLayout.isWide(windowWidth)
    readonly property bool feedAlone: !wide && chatId.length > 0

    objectName: "chatPage"
    focus: true

    // Loaded panes follow the page's router, chat and width.
    function follow(loaded) {
        const feed = loaded as ChatFeed;
        if (feed) {
            feed.router = Qt.binding(() => root.router);
            feed.chatId = Qt.binding(() => root.chatId);
            feed.shown = Qt.binding(() => root.shown);
            feed.windowWidth = Qt.binding(() => root.windowWidth);
        }
        const list = loaded as ChatListPane;
        if (list) {
            list.router = Qt.binding(() => root.router);
            list.chatId = Qt.binding(() => root.chatId);
            list.wide = Qt.binding(() => root.wide);
        }
    }

    Loader {
        objectName: "feedAlone"
        anchors.fill: parent
        active: root.router !== null && root.feedAlone
        focus: root.feedAlone
        sourceComponent: ChatFeed {
            showBack: true
            focus: true
        }
        onLoaded: root.follow(item)
    }

    SplitView {
        objectName: "chatSplit"
        anchors.fill: parent
        visible: !root.feedAlone
        windowWidth: root.windowWidth
        // Nothing of the list is built while the feed is shown alone.
        listPane: Loader {
            objectName: "listPane"
            active: root.router !== null && !root.feedAlone
            sourceComponent: ChatListPane { }
            onLoaded: root.follow(item)
        }
        detail: feedBeside.active ? feedBeside : null
        placeholder: EmptyState {
            objectName: "chatPlaceholder"
            icon: "forum"
            text: "Выберите канал или диалог"
        }
    }

    Loader {
        id: feedBeside
        objectName: "feedBeside"
        active: root.router !== null && root.wide && root.chatId.length > 0
        focus: !root.feedAlone
        sourceComponent: ChatFeed {
            showBack: false
            focus: true
        }
        onLoaded: root.follow(item)
    }
}
