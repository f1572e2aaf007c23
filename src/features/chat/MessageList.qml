pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The messages of one chat, newest at the bottom: a lazily built bottom-to-top list of bubbles
// (ChatFeedModel.bubbles) with "Загрузить ещё" (or a ring while older history loads) at the old
// end, the jump-to-bottom button with the unread count, and the message menu. Where the list
// stands and what it reports as seen is MessageListController's business. "Сообщений пока нет"
// stands alone when there is nothing, and nothing more to load.
Item {
    id: root

    required property ChatFeedModel feed
    property AppRouter router
    property real windowWidth: width
    readonly property MessageListController controller: listController
    readonly property ListView view: list
    readonly property MessageMenu menu: messageMenu
    readonly property ReactionsSheet reactionsSheet: reactionsSheet
    readonly property EmojiPicker emojiPicker: emojiPicker
    // The colour of bubbles that concern the user, worked out once for all of them.
    readonly property color mentionColor: Theme.mentionBubble(feed.bubbles.mentionAccent)

    // A relay chip asked for the mirror's relay map at `url`.
    signal relaysRequested(string url)
    // The message menu's "Другие эмодзи" for the message with row id `messageId`; the list's own
    // picker answers it, a picked emoji going out as a reaction.
    signal otherEmojiRequested(double messageId)

    objectName: "messageListPane"

    EmptyState {
        id: emptyState
        objectName: "feedEmpty"
        anchors.fill: parent
        visible: root.feed.bubbles.count === 0 && !root.feed.canLoadMore
        icon: "chat_bubble_outline"
        text: "Сообщений пока нет"
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        visible: !emptyState.visible
        // Drawn from the place the entry gives it on: its first frame with bubbles is the one at
        // the divider, not the newest rows nor the end of the entry's range on the way there.
        // Laid out meanwhile, as the entry's move needs.
        opacity: listController.positioned ? 1 : 0
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        // No current row: the view would give it a highlight that follows it with an animation,
        // and a row that moves with every new message keeps that animation, and the window's
        // frames, going.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        topMargin: 8
        bottomMargin: 8
        model: root.feed.bubbles
        ScrollBar.vertical: ScrollBar { }

        // The old end. A footer declared in this file would never be built (Qt 6.4 cannot
        // create a list's header or footer from a component of a file with bound components),
        // so it comes from its own file and gets its values once built. The list owns the
        // component: one owned by the script engine alone is collected, and a list still being
        // built would then make its footer from a deleted component.
        footer: Qt.createComponent("MessageListEnd.qml", Component.PreferSynchronous, list)
        onFooterItemChanged: {
            const end = footerItem as MessageListEnd;
            if (end) {
                end.width = Qt.binding(() => list.width);
                end.feed = root.feed;
            }
        }

        delegate: MessageBubble {
            id: bubble
            width: list.width
            mentionColor: root.mentionColor
            replyEnabled: root.feed.canWrite && bubble.canAnswer
            onReplyRequested: root.feed.replyTo(bubble.messageId)
            onMenuRequested: messageMenu.openFor(bubble.messageId)
            onAvatarTapped: OpenNode.open(root.router, bubble.fromNum, root.windowWidth)
            onQuoteTapped: listController.jumpTo(bubble.replyId)
            onTipRequested: (target, text) => {
                bubbleTip.parent = target;
                bubbleTip.text = text;
                bubbleTip.visible = true;
            }
            onTipDismissed: target => {
                if (bubbleTip.parent === target)
                    bubbleTip.visible = false;
            }
            onRelaysTapped: root.openRelays(bubble.messageId)
            onReactionTapped: emoji => reactionsSheet.openFor(root.feed.bubbles, bubble.messageId,
                                                              emoji)
        }
    }

    // The one tooltip of all bubbles, shown at the item the pointer rests on.
    HoverTip {
        id: bubbleTip
        objectName: "bubbleTip"
    }

    MessageListController {
        id: listController
        view: list
        feed: root.feed
    }

    // A page's items are laid out once more while their destructors take them apart (an item
    // below the list leaves the page's column as it goes, and the list grows): a list still
    // holding its rows would then build bubbles for the room it got, from this file after its
    // ids are gone (and the window could crash). As the page's destruction begins, while all is
    // still there, the controller stops following the list, so the chat's kept place stays where
    // the reader left it, and the list lets its rows go.
    Component.onDestruction: {
        listController.view = null;
        list.model = null;
    }

    RoundButton {
        id: toBottomButton
        objectName: "toBottomButton"
        visible: list.visible && !listController.nearBottom
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        width: 40
        height: 40
        hoverEnabled: true
        // For the pointer (End does the same from the keyboard): a click leaves the keys with the
        // list rather than on a button that hides as the list gets there.
        focusPolicy: Qt.NoFocus
        Accessible.name: toBottomTip.text
        contentItem: Icon {
            name: "arrow_downward"
            color: Theme.colors.onSurface
        }
        onClicked: listController.toBottom()

        HoverTip {
            id: toBottomTip
            objectName: "toBottomTip"
            text: "Вниз, всё прочитано"
            visible: toBottomButton.hovered
        }

        Rectangle {
            objectName: "unreadBadge"
            visible: root.feed.hasUnread
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: -4
            anchors.topMargin: -4
            width: Math.max(18, badgeText.implicitWidth + 8)
            height: 18
            radius: 9
            color: Theme.colors.error

            Text {
                id: badgeText
                objectName: "unreadBadgeText"
                anchors.centerIn: parent
                text: root.feed.unreadBadgeText
                textFormat: Text.PlainText
                font: Theme.labelSmall
                color: Theme.colors.onError
            }
        }
    }

    function openRelays(messageId: double) {
        const url = root.feed.relayMapUrl(messageId);
        if (url.length > 0)
            root.relaysRequested(url);
    }

    MessageMenu {
        id: messageMenu
        feed: root.feed
        onOtherEmojiRequested: messageId => {
            emojiPicker.messageId = messageId;
            emojiPicker.pick();
            root.otherEmojiRequested(messageId);
        }
    }

    ReactionsSheet {
        id: reactionsSheet
        router: root.router
        windowWidth: root.windowWidth
        onRelaysRequested: messageId => root.openRelays(messageId)
    }

    EmojiPicker {
        id: emojiPicker

        // The message the picked emoji answers.
        property double messageId: -1

        onPicked: emoji => root.feed.react(emojiPicker.messageId, emoji)
    }
}
