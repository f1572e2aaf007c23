import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane

// The list of chats: the app bar "Чат" with the link badge, then the channels and the direct
// conversations under their headers, each with its unread badge; the open chat is highlighted in
// a wide window. A tap replaces the location with the chat's; a long press hides a channel known
// only from the mirror or deletes a direct conversation, after asking.
Page {
    id: root

    property AppRouter router
    // The open chat's id; empty for none.
    property string chatId
    property bool wide: false
    readonly property ChatListModel model: listModel

    objectName: "chatListPane"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChatListModel {
        id: listModel
    }

    function open(id) {
        if (root.router)
            root.router.go(listModel.location(id));
    }

    // Asks before `action` runs; nothing happens unless the dialog answers true.
    property var _pending: null

    function confirm(title, text, actionText, destructive, action) {
        confirmDialog.title = title;
        confirmDialog.text = text;
        confirmDialog.actionText = actionText;
        confirmDialog.destructive = destructive;
        root._pending = action;
        confirmDialog.open();
    }

    // A tile made by a repeater: its width, its highlight and its taps follow this page. A tap
    // opens the chat; a long press asks to hide a channel known only from the mirror, or to
    // delete a direct conversation; a radio channel offers nothing.
    function wire(tile) {
        if (!tile)
            return;
        tile.width = Qt.binding(() => rows.width);
        tile.selected = Qt.binding(() => root.wide && root.chatId === tile.chatId);
        tile.tappable = true;
        tile.longPressable = true;
        tile.tapped.connect(() => root.open(tile.chatId));
        if (tile.objectName === "directTile") {
            tile.longPressed.connect(() => root.askDelete(tile.chatId, tile.title));
        } else {
            tile.longPressed.connect(() => {
                if (tile.isMirrorOnly)
                    root.askHide(tile.chatId, tile.title);
            });
        }
    }

    function askHide(key, title) {
        confirm("Скрыть канал «" + title + "»?",
                "Его сообщения из зеркала удалятся и больше не будут загружаться. "
                + "Вернуть канал можно в настройках зеркала.",
                "Скрыть", false, () => listModel.hideChannel(key));
    }

    function askDelete(id, title) {
        confirm("Удалить переписку с «" + title + "»?",
                "Все сообщения этого чата удалятся с этого устройства. У собеседника они останутся.",
                "Удалить", true, () => listModel.deleteDirect(id));
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "chatListDialog"
        onFinished: result => {
            const action = root._pending;
            root._pending = null;
            if (result === true && action)
                action();
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8

            Label {
                objectName: "chatListTitle"
                Layout.fillWidth: true
                text: "Чат"
                font: Theme.titleLarge
                elide: Text.ElideRight
            }
            LinkBadge {
                router: root.router
            }
        }
    }

    component SectionHeader: Text {
        width: parent ? parent.width : implicitWidth
        leftPadding: 16
        rightPadding: 16
        topPadding: 16
        bottomPadding: 4
        textFormat: Text.PlainText
        font: Theme.titleMedium
        color: Theme.colors.primary
    }

    // The unread count of a chat: nothing for none, the number up to 99, else "99+".
    component UnreadBadge: Rectangle {
        property string label
        objectName: "unreadBadge"
        visible: label.length > 0
        width: visible ? Math.max(20, badgeText.implicitWidth + 12) : 0
        height: visible ? 20 : 0
        radius: 10
        color: Theme.colors.primary

        Text {
            id: badgeText
            objectName: "unreadBadgeText"
            anchors.centerIn: parent
            text: parent.label
            textFormat: Text.PlainText
            font: Theme.labelSmall
            color: Theme.colors.onPrimary
        }
    }

    BusyRing {
        objectName: "chatListLoading"
        anchors.centerIn: parent
        visible: listModel.loading
        running: visible
    }

    EmptyState {
        objectName: "chatListError"
        anchors.fill: parent
        visible: !listModel.loading && listModel.errorText.length > 0
        icon: "error"
        text: listModel.errorText
    }

    EmptyState {
        objectName: "chatListEmpty"
        anchors.fill: parent
        visible: listModel.empty && listModel.errorText.length === 0
        icon: "forum"
        text: "Каналы появятся после подключения к ноде."
    }

    Flickable {
        id: flick
        objectName: "chatListFlick"
        anchors.fill: parent
        visible: !listModel.loading && listModel.errorText.length === 0 && !listModel.empty
        contentWidth: width
        contentHeight: rows.implicitHeight + 8
        clip: true
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: rows
            width: flick.width

            SectionHeader {
                objectName: "channelsHeader"
                visible: listModel.channels.count > 0
                text: "Каналы"
            }

            Repeater {
                model: listModel.channels
                onItemAdded: (index, item) => root.wire(item as MeshTile)

                delegate: MeshTile {
                    id: channelTile

                    required property string chatId
                    required title
                    required subtitle
                    required property string unreadText
                    required property var channelIndex
                    required property bool isMirrorOnly

                    objectName: "channelTile"
                    leading: Rectangle {
                        objectName: "channelAvatar"
                        width: 40
                        height: 40
                        radius: 20
                        color: Theme.colors.secondaryContainer

                        Text {
                            objectName: "channelAvatarText"
                            anchors.centerIn: parent
                            visible: !channelTile.isMirrorOnly
                            text: channelTile.isMirrorOnly ? "" : String(channelTile.channelIndex)
                            textFormat: Text.PlainText
                            font: Theme.titleMedium
                            color: Theme.colors.onSecondaryContainer
                        }
                        Icon {
                            objectName: "channelCloud"
                            anchors.centerIn: parent
                            visible: channelTile.isMirrorOnly
                            name: "cloud"
                            size: 18
                            color: Theme.colors.onSecondaryContainer
                        }
                    }
                    trailing: UnreadBadge {
                        label: channelTile.unreadText
                    }
                }
            }

            SectionHeader {
                objectName: "directHeader"
                visible: listModel.conversations.count > 0
                text: "Личные"
            }

            Repeater {
                model: listModel.conversations
                onItemAdded: (index, item) => root.wire(item as MeshTile)

                delegate: MeshTile {
                    id: directTile

                    required property string chatId
                    required title
                    required subtitle
                    required property string unreadText
                    required property double peer
                    required property string shortName
                    required property bool isEncrypted
                    required property string lockText

                    objectName: "directTile"
                    leading: NodeAvatar {
                        num: directTile.peer
                        shortName: directTile.shortName
                        size: 40
                    }
                    trailing: Row {
                        spacing: 8

                        PkiIcon {
                            objectName: "directLock"
                            anchors.verticalCenter: parent.verticalCenter
                            encrypted: directTile.isEncrypted
                            tooltip: directTile.lockText
                            size: 16
                        }
                        UnreadBadge {
                            anchors.verticalCenter: parent.verticalCenter
                            label: directTile.unreadText
                        }
                    }
                }
            }
        }
    }
}
