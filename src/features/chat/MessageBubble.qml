pragma ComponentBehavior: Bound

import QtQuick
import Korvane

// One item of a chat's message list (ChatBubbleModel's roles): the day chip and the
// "Новые сообщения" divider when they stand above it, then the bubble of one message. Own bubbles
// stand at the right, others at the left after the sender's avatar column. Inside: the author
// line, the quote, the filter mark, the body (an ignored node's collapsed until tapped) and the
// footer with the lock, the signature pen, how the message was heard, the relay chip, the time
// and, for own messages, the delivery icon. The signals ask the list to act.
Item {
    id: root

    required property int index
    required property double messageId
    required property double packetId
    required property double fromNum
    required property string body
    required property bool isOutgoing
    required property int topLeftRadius
    required property int topRightRadius
    required property int bottomLeftRadius
    required property int bottomRightRadius
    required property int gapAbove
    required property int gapBelow
    required property bool showAuthor
    required property bool showAvatar
    required property string authorName
    required property string authorShortName
    required property string dayLabel
    required property bool newDivider
    required property bool hasQuote
    required property bool quoteLoaded
    required property string quoteText
    required property double replyId
    required property bool mention
    required property bool filtered
    required property bool collapsed
    required property bool highlighted
    // The reaction groups under the message, [{emoji, count}], for its chips.
    required property var reactions
    // How the message came, [{icon, text, tooltip}]: at most three labels.
    required property var sources
    required property bool relayChip
    required property int relayCount
    required property string timeText
    required property bool pkiEncrypted
    required property bool xeddsaSigned
    required property int delivery
    required property string deliveryHint
    required property bool canAnswer

    // The colour of a bubble that concerns the user.
    property color mentionColor: Theme.colors.surfaceContainerHigh
    // The message can be answered by swiping the bubble to the left.
    property bool replyEnabled: false
    // The picture links that get thumbnails: none for an ignored node's message or while the
    // setting is off.
    readonly property var imageLinks: !collapsed && AppSettings.showImages
                                      ? ChatLinks.imageLinks(body) : []

    signal menuRequested()
    signal avatarTapped()
    signal quoteTapped()
    signal relaysTapped()
    // The bubble was swiped to the left far enough to answer it.
    signal replyRequested()
    // The reaction chip of `emoji` was tapped.
    signal reactionTapped(string emoji)
    // The pointer rests on `target`, whose tooltip is `text`, or has left it. The list shows one
    // tooltip for all its bubbles: a tooltip of every bubble's own would make building a bubble
    // many times dearer.
    signal tipRequested(Item target, string text)
    signal tipDismissed(Item target)

    // The avatar column and the gap after it, before incoming bubbles.
    readonly property real avatarSpace: isOutgoing ? 0 : 44
    readonly property real maxBoxWidth: Math.max(48, Math.min(520, width - 16 - avatarSpace))
    // As wide as the widest line, every line stretched to that.
    readonly property real contentWidth: Math.min(maxBoxWidth - 24, Math.max(
        authorLine.visible ? authorLine.implicitWidth : 0,
        quote.visible ? quoteLabel.implicitWidth + 11 : 0,
        filterMark.visible ? filterMark.implicitWidth : 0,
        hiddenBody.visible ? hiddenBody.implicitWidth : 0,
        bodyText.visible ? bodyText.implicitWidth : 0,
        imagesLoader.active ? imageLinks.length * 244 - 4 : 0,
        reactionChipsLoader.item ? (reactionChipsLoader.item as ReactionChips).naturalWidth : 0,
        footer.fixedWidth))
    readonly property color boxColor: highlighted ? Theme.colors.tertiaryContainer
                                    : isOutgoing ? Theme.colors.primaryContainer
                                    : mention ? mentionColor
                                    : Theme.colors.surfaceContainerHigh
    readonly property color textColor: highlighted ? Theme.colors.onTertiaryContainer
                                     : isOutgoing ? Theme.colors.onPrimaryContainer
                                     : Theme.colors.onSurface
    // The ignored node's message was tapped open; forgotten when the bubble is built again.
    property bool revealed: false

    objectName: "messageItem"
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width

        // The rarely shown parts are built only where they show: most bubbles have none. A
        // Loader keeps the height of the part it unloaded (a bubble that is no longer the oldest
        // loaded one loses its day chip, the divider moves on): hidden, the column leaves it out.
        Loader {
            objectName: "dayChipLoader"
            active: root.dayLabel.length > 0
            visible: active
            width: parent.width
            source: "BubbleDayChip.qml"
            onLoaded: (item as BubbleDayChip).label = Qt.binding(() => root.dayLabel)
        }

        Loader {
            objectName: "newDividerLoader"
            active: root.newDivider
            visible: active
            width: parent.width
            source: "NewMessagesDivider.qml"
        }

        SwipeToReply {
            id: swipe
            objectName: "bubbleRow"
            width: parent.width
            height: root.gapAbove + box.height + root.gapBelow
            active: root.replyEnabled
            onReplied: root.replyRequested()

            Loader {
                objectName: "swipeBadgeLoader"
                active: swipe.offset > 0
                anchors.right: parent.right
                anchors.rightMargin: 12
                y: root.gapAbove + (box.height - 32) / 2
                source: "SwipeReplyBadge.qml"
                onLoaded: (item as SwipeReplyBadge).progress = Qt.binding(() => swipe.progress)
            }

            Loader {
                objectName: "avatarLoader"
                active: root.showAvatar
                transform: Translate { x: -swipe.offset }
                x: 8
                y: root.gapAbove + box.height - 36
                source: "../../ui/kit/NodeAvatar.qml"
                onLoaded: {
                    const avatar = item as NodeAvatar;
                    avatar.objectName = "bubbleAvatar";
                    avatar.size = 36;
                    avatar.num = Qt.binding(() => root.fromNum);
                    avatar.shortName = Qt.binding(() => root.authorShortName);
                }

                TapHandler {
                    onTapped: root.avatarTapped()
                }
            }

            Rectangle {
                id: box
                objectName: "bubbleBox"
                transform: Translate { x: -swipe.offset }
                x: root.isOutgoing ? root.width - 8 - width : 8 + root.avatarSpace
                y: root.gapAbove
                width: root.contentWidth + 24
                height: content.implicitHeight + 16
                radius: 16
                color: root.boxColor

                Behavior on color {
                    ColorAnimation {
                        duration: 250
                    }
                }

                // A tight corner: a square of the bubble's colour with the small radius laid over
                // the round corner. Only the sender's side has them.
                Rectangle {
                    objectName: root.isOutgoing ? "cornerTopRight" : "cornerTopLeft"
                    readonly property int tight: root.isOutgoing ? root.topRightRadius
                                                                 : root.topLeftRadius
                    visible: tight < box.radius
                    x: root.isOutgoing ? box.width - width : 0
                    width: box.radius
                    height: box.radius
                    radius: tight
                    color: box.color
                }
                Rectangle {
                    objectName: root.isOutgoing ? "cornerBottomRight" : "cornerBottomLeft"
                    readonly property int tight: root.isOutgoing ? root.bottomRightRadius
                                                                 : root.bottomLeftRadius
                    visible: tight < box.radius
                    x: root.isOutgoing ? box.width - width : 0
                    y: box.height - height
                    width: box.radius
                    height: box.radius
                    radius: tight
                    color: box.color
                }

                // The menu: a secondary click, or a long press.
                TapHandler {
                    objectName: "bubbleSecondaryClick"
                    acceptedButtons: Qt.RightButton
                    onTapped: root.menuRequested()
                }
                TapHandler {
                    objectName: "bubbleLongPress"
                    onLongPressed: root.menuRequested()
                }

                Column {
                    id: content
                    x: 12
                    y: 8
                    width: root.contentWidth

                    Text {
                        id: authorLine
                        objectName: "authorLine"
                        visible: root.showAuthor
                        width: parent.width
                        // Empty while hidden: a hidden text is still laid out.
                        text: root.showAuthor ? root.authorName : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.labelMedium
                        color: Theme.colors.primary
                    }

                    Item {
                        id: quote
                        objectName: "quote"
                        visible: root.hasQuote
                        width: parent.width
                        height: visible ? quoteLabel.height + 8 : 0

                        Rectangle {
                            y: 4
                            width: 3
                            height: quoteLabel.height
                            color: Theme.colors.primary
                        }
                        Text {
                            id: quoteLabel
                            objectName: "quoteText"
                            x: 11
                            y: 4
                            width: parent.width - 11
                            text: root.quoteText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font: Theme.bodySmall
                            color: Theme.colors.onSurfaceVariant
                        }
                        TapHandler {
                            objectName: "quoteTap"
                            enabled: root.quoteLoaded
                            onTapped: root.quoteTapped()
                        }
                    }

                    Text {
                        id: filterMark
                        objectName: "filteredMark"
                        visible: root.filtered
                        text: root.filtered ? "Отфильтрованные" : ""
                        textFormat: Text.PlainText
                        font: Theme.labelSmall
                        color: Theme.colors.onSurfaceVariant
                    }

                    Text {
                        id: hiddenBody
                        objectName: "hiddenBody"
                        visible: root.collapsed && !root.revealed
                        width: parent.width
                        text: visible ? "Сообщение от игнорируемой ноды — показать" : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Theme.bodySmall.family
                        font.pixelSize: Theme.bodySmall.pixelSize
                        font.italic: true
                        color: Theme.colors.onSurfaceVariant

                        TapHandler {
                            onTapped: root.revealed = true
                        }
                    }

                    LinkText {
                        id: bodyText
                        objectName: "bubbleBody"
                        visible: !hiddenBody.visible
                        width: parent.width
                        body: root.body
                        font: Theme.bodyMedium
                        color: root.textColor
                    }

                    Loader {
                        id: imagesLoader
                        objectName: "imagesLoader"
                        active: root.imageLinks.length > 0
                        width: parent.width
                        source: "MessageImages.qml"
                        onLoaded: {
                            const images = item as MessageImages;
                            images.width = Qt.binding(() => imagesLoader.width);
                            images.links = Qt.binding(() => root.imageLinks);
                            images.backdrop = Qt.binding(() => root.boxColor);
                        }
                    }

                    Loader {
                        id: reactionChipsLoader
                        objectName: "reactionChipsLoader"
                        active: root.reactions.length > 0
                        width: parent.width
                        source: "ReactionChips.qml"
                        onLoaded: {
                            const chips = item as ReactionChips;
                            chips.reactions = Qt.binding(() => root.reactions);
                            chips.outgoing = Qt.binding(() => root.isOutgoing);
                            chips.chipTapped.connect(root.reactionTapped);
                        }
                    }

                    Item {
                        width: 1
                        height: 4
                    }

                    // lock · pen · sources · space · [8 chip 8 space | 12] · time · [4 delivery]
                    Row {
                        id: footer
                        objectName: "bubbleFooter"

                        // Everything but the flexible space.
                        readonly property real fixedWidth: (root.pkiEncrypted ? 16 : 0)
                            + (root.xeddsaSigned ? 16 : 0) + sourceRow.implicitWidth
                            + (root.relayChip ? relayChipLoader.implicitWidth + 16 : 12)
                            + timeLabel.implicitWidth + (root.isOutgoing ? 18 : 0)
                        readonly property real freeWidth: Math.max(0, width - fixedWidth)

                        width: parent.width
                        spacing: 0

                        Loader {
                            active: root.pkiEncrypted
                            anchors.verticalCenter: parent.verticalCenter
                            source: "PkiIcon.qml"
                            onLoaded: {
                                const lock = item as PkiIcon;
                                lock.objectName = "bubbleLock";
                                lock.encrypted = true;
                                lock.size = 12;
                            }
                        }
                        Item {
                            visible: root.pkiEncrypted
                            width: 4
                            height: 1
                        }
                        Icon {
                            id: signedPen
                            objectName: "signedPen"
                            visible: root.xeddsaSigned
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.xeddsaSigned ? "draw" : ""
                            size: 12
                            color: Theme.colors.outline

                            HoverHandler {
                                onHoveredChanged: hovered
                                                  ? root.tipRequested(signedPen,
                                                                      "Подпись отправителя проверена")
                                                  : root.tipDismissed(signedPen)
                            }
                        }
                        Item {
                            visible: root.xeddsaSigned
                            width: 4
                            height: 1
                        }
                        Row {
                            id: sourceRow
                            objectName: "sourceIcons"
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8

                            BubbleSource {
                                id: source0
                                visible: root.sources.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                icon: visible ? root.sources[0].icon : ""
                                text: visible ? root.sources[0].text : ""
                                onHoveredChanged: hovered && root.sources[0].tooltip.length > 0
                                                  ? root.tipRequested(source0, root.sources[0].tooltip)
                                                  : root.tipDismissed(source0)
                            }
                            BubbleSource {
                                id: source1
                                visible: root.sources.length > 1
                                anchors.verticalCenter: parent.verticalCenter
                                icon: visible ? root.sources[1].icon : ""
                                text: visible ? root.sources[1].text : ""
                                onHoveredChanged: hovered && root.sources[1].tooltip.length > 0
                                                  ? root.tipRequested(source1, root.sources[1].tooltip)
                                                  : root.tipDismissed(source1)
                            }
                            BubbleSource {
                                id: source2
                                visible: root.sources.length > 2
                                anchors.verticalCenter: parent.verticalCenter
                                icon: visible ? root.sources[2].icon : ""
                                text: visible ? root.sources[2].text : ""
                                onHoveredChanged: hovered && root.sources[2].tooltip.length > 0
                                                  ? root.tipRequested(source2, root.sources[2].tooltip)
                                                  : root.tipDismissed(source2)
                            }
                        }
                        Item {
                            width: root.relayChip ? footer.freeWidth / 2 : footer.freeWidth
                            height: 1
                        }
                        Item {
                            width: root.relayChip ? 8 : 12
                            height: 1
                        }
                        Loader {
                            id: relayChipLoader
                            active: root.relayChip
                            anchors.verticalCenter: parent.verticalCenter
                            source: "RelayChip.qml"
                            onLoaded: {
                                const chip = item as RelayChip;
                                chip.objectName = "bubbleRelayChip";
                                chip.count = Qt.binding(() => root.relayCount);
                                chip.tapped.connect(root.relaysTapped);
                            }
                        }
                        Item {
                            visible: root.relayChip
                            width: 8 + footer.freeWidth / 2
                            height: 1
                        }
                        Text {
                            id: timeLabel
                            objectName: "bubbleTime"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.timeText
                            textFormat: Text.PlainText
                            font: Theme.labelSmall
                            color: Theme.colors.onSurfaceVariant
                        }
                        Item {
                            visible: root.isOutgoing
                            width: 4
                            height: 1
                        }
                        Icon {
                            id: ackIcon
                            objectName: "ackIcon"
                            visible: root.isOutgoing
                            anchors.verticalCenter: parent.verticalCenter
                            size: 14
                            name: !root.isOutgoing ? ""
                                : root.delivery === ChatBubbleModel.Delivered ? "done_all"
                                : root.delivery === ChatBubbleModel.Proven ? "verified"
                                : root.delivery === ChatBubbleModel.Forged ? "gpp_bad"
                                : root.delivery === ChatBubbleModel.Failed ? "error" : "schedule"
                            color: root.delivery === ChatBubbleModel.Delivered ? Theme.colors.primary
                                 : root.delivery === ChatBubbleModel.Proven ? "#34a853"
                                 : root.delivery === ChatBubbleModel.Forged
                                   || root.delivery === ChatBubbleModel.Failed ? Theme.colors.error
                                 : Theme.colors.outline

                            HoverHandler {
                                onHoveredChanged: hovered
                                                  ? root.tipRequested(ackIcon, root.deliveryHint)
                                                  : root.tipDismissed(ackIcon)
                            }
                        }
                    }
                }
            }
        }
    }
}
