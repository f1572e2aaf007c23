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
    required property var sources
    required property bool relayChip
    required property int relayCount
    required property string timeText
    required property bool pkiEncrypted
    required property bool xeddsaSigned
    required property int delivery
    required property string deliveryHint

    // The colour of a bubble that concerns the user.
    property color mentionColor: Theme.colors.surfaceContainerHigh

    signal menuRequested()
    signal avatarTapped()
    signal quoteTapped()
    signal relaysTapped()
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

        Item {
            objectName: "dayChipRow"
            visible: root.dayLabel.length > 0
            width: parent.width
            height: visible ? dayChip.height + 16 : 0

            Rectangle {
                id: dayChip
                objectName: "dayChip"
                anchors.centerIn: parent
                width: dayText.implicitWidth + 24
                height: dayText.implicitHeight + 8
                radius: height / 2
                color: Theme.colors.surfaceContainerHighest

                Text {
                    id: dayText
                    objectName: "dayChipText"
                    anchors.centerIn: parent
                    text: root.dayLabel
                    textFormat: Text.PlainText
                    font: Theme.labelMedium
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }

        Item {
            objectName: "newDivider"
            visible: root.newDivider
            width: parent.width
            height: visible ? dividerText.implicitHeight + 16 : 0

            Rectangle {
                anchors.left: parent.left
                anchors.right: dividerText.left
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: Theme.colors.primary
            }
            Text {
                id: dividerText
                objectName: "newDividerText"
                anchors.centerIn: parent
                text: "Новые сообщения"
                textFormat: Text.PlainText
                font: Theme.labelMedium
                color: Theme.colors.primary
            }
            Rectangle {
                anchors.left: dividerText.right
                anchors.right: parent.right
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: Theme.colors.primary
            }
        }

        Item {
            objectName: "bubbleRow"
            width: parent.width
            height: root.gapAbove + box.height + root.gapBelow

            NodeAvatar {
                objectName: "bubbleAvatar"
                visible: root.showAvatar
                x: 8
                y: root.gapAbove + box.height - height
                num: root.fromNum
                shortName: root.authorShortName
                size: 36

                TapHandler {
                    onTapped: root.avatarTapped()
                }
            }

            Rectangle {
                id: box
                objectName: "bubbleBox"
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
                // the round corner.
                Rectangle {
                    objectName: "cornerTopLeft"
                    visible: root.topLeftRadius < box.radius
                    width: box.radius
                    height: box.radius
                    radius: root.topLeftRadius
                    color: box.color
                }
                Rectangle {
                    objectName: "cornerTopRight"
                    visible: root.topRightRadius < box.radius
                    x: box.width - width
                    width: box.radius
                    height: box.radius
                    radius: root.topRightRadius
                    color: box.color
                }
                Rectangle {
                    objectName: "cornerBottomLeft"
                    visible: root.bottomLeftRadius < box.radius
                    y: box.height - height
                    width: box.radius
                    height: box.radius
                    radius: root.bottomLeftRadius
                    color: box.color
                }
                Rectangle {
                    objectName: "cornerBottomRight"
                    visible: root.bottomRightRadius < box.radius
                    x: box.width - width
                    y: box.height - height
                    width: box.radius
                    height: box.radius
                    radius: root.bottomRightRadius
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
                        text: root.authorName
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
                        text: "Отфильтрованные"
                        textFormat: Text.PlainText
                        font: Theme.labelSmall
                        color: Theme.colors.onSurfaceVariant
                    }

                    Text {
                        id: hiddenBody
                        objectName: "hiddenBody"
                        visible: root.collapsed && !root.revealed
                        width: parent.width
                        text: "Сообщение от игнорируемой ноды — показать"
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

                    Text {
                        id: bodyText
                        objectName: "bubbleBody"
                        visible: !hiddenBody.visible
                        width: parent.width
                        text: root.body
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.bodyMedium
                        color: root.textColor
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
                            + (root.relayChip ? relayChipItem.implicitWidth + 16 : 12)
                            + timeLabel.implicitWidth + (root.isOutgoing ? 18 : 0)
                        readonly property real freeWidth: Math.max(0, width - fixedWidth)

                        width: parent.width
                        spacing: 0

                        PkiIcon {
                            objectName: "bubbleLock"
                            visible: root.pkiEncrypted
                            anchors.verticalCenter: parent.verticalCenter
                            encrypted: true
                            size: 12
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
                            name: "draw"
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

                            Repeater {
                                model: root.sources

                                delegate: Row {
                                    id: source

                                    required property var modelData

                                    objectName: "sourceLabel"
                                    spacing: 3

                                    Icon {
                                        visible: source.modelData.icon.length > 0
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: source.modelData.icon
                                        size: 13
                                        color: Theme.colors.outline
                                    }
                                    Text {
                                        objectName: "sourceText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: source.modelData.text
                                        textFormat: Text.PlainText
                                        font: Theme.labelSmall
                                        color: Theme.colors.outline
                                    }
                                    HoverHandler {
                                        enabled: source.modelData.tooltip.length > 0
                                        onHoveredChanged: hovered
                                                          ? root.tipRequested(source,
                                                                              source.modelData.tooltip)
                                                          : root.tipDismissed(source)
                                    }
                                }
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
                        RelayChip {
                            id: relayChipItem
                            objectName: "bubbleRelayChip"
                            visible: root.relayChip
                            anchors.verticalCenter: parent.verticalCenter
                            count: root.relayCount
                            onTapped: root.relaysTapped()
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
                            name: root.delivery === ChatBubbleModel.Delivered ? "done_all"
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
