#pragma once

#include "core/common/local_time.h"
#include "data/database/messages_table.h"
#include "data/database/nodes_table.h"
#include "data/mesh/bubble_groups.h"
#include "data/mesh/delivery.h"
#include "data/mesh/reactions.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <optional>

// What the message list draws for a chat's feed: the feed's rows (newest first, reactions among
// them) turned into bubbles with everything each one shows beside its body: its place in a group
// of one sender's messages, the day chip and the "Новые сообщения" divider above it, the quote of
// the message it answers, whether it mentions the user, its reactions, how it was heard and its
// delivery. Pure functions, safe on any thread.
namespace korvane {

// One labelled icon of a bubble's footer: "RX" heard on the radio, the hop count, the direct
// signal, "TX" or "NET". An empty icon is a text without one.
struct BubbleSource {
    QString icon;
    QString text;
    QString tooltip;

    friend bool operator==(const BubbleSource&, const BubbleSource&) = default;
};

// The radii of a bubble's corners, in logical pixels.
struct BubbleCorners {
    int topLeft = 16;
    int topRight = 16;
    int bottomLeft = 16;
    int bottomRight = 16;

    friend bool operator==(const BubbleCorners&, const BubbleCorners&) = default;
};

// One bubble of the list with the values it shows. Two bubbles are equal when they would look
// the same, so a keyed diff of two builds announces exactly the bubbles a change touched (a new
// message also changes its neighbours' positions and the quotes of its answers).
struct ChatBubble {
    Message message;
    BubblePos position = BubblePos::single;
    // The sender's long name or node id; "Вы" for the user's own messages.
    QString authorName;
    // The sender's short name; empty when it has none.
    QString authorShortName;
    // The label of the day chip above the bubble; empty when no day starts here.
    QString dayLabel;
    // The "Новые сообщения" divider stands above the bubble.
    bool newDivider = false;
    // The replied message is among the loaded ones; its text for the quote.
    bool quoteLoaded = false;
    QString quoteText;
    // An incoming message that names the user or answers one of the user's messages, while the
    // mention colour is on.
    bool mention = false;
    bool filtered = false;
    bool collapsed = false;
    bool highlighted = false;
    QList<ReactionGroup> reactions;
    // The mirror is active: the footer's sources (bubbleSources) and relay chip
    // (showsRelayChip) follow from it and the message, when the bubble is drawn.
    bool mirrorActive = false;

    friend bool operator==(const ChatBubble&, const ChatBubble&) = default;
};

// What a build of the bubbles reads besides the rows.
struct BubbleContext {
    // Row ids marked by the word filter and of ignored nodes shown collapsed.
    QSet<qint64> filtered {};
    QSet<qint64> collapsed {};
    // Node rows by number (names, short names, the own short name).
    QHash<qint64, Node> nodes {};
    // The own node number; none while it is not known.
    std::optional<quint32> ownNum {};
    // Bubbles that mention the user take the mention colour; off with the setting "off".
    bool mentionsOn = true;
    bool mirrorActive = false;
    // The read marker as it stood when the chat was opened; none for a chat never read.
    std::optional<QDateTime> visitMark {};
    // The time day labels are told against.
    QDateTime now {};
    std::optional<qint64> highlightedPacket {};
};

// The bubble's author line: an incoming message that starts its group (or stands alone).
KORVANE_APP_EXPORT bool showsAuthor(const Message& message, BubblePos position);
// The avatar beside an incoming message that ends its group (or stands alone).
KORVANE_APP_EXPORT bool showsAvatar(const Message& message, BubblePos position);
// 16 everywhere, but 4 on the sender's side (right for own messages) where a group mate adjoins.
KORVANE_APP_EXPORT BubbleCorners bubbleCorners(BubblePos position, bool own);
// Space above and below a bubble: 1 towards a group mate, else 4.
KORVANE_APP_EXPORT int bubbleGapAbove(BubblePos position);
KORVANE_APP_EXPORT int bubbleGapBelow(BubblePos position);

// Whether an incoming message concerns the user: it names the own short name as a word of its
// own (`ownName`, MessageAlerts::mentionPattern of it), or it answers a loaded message that is
// the user's (outgoing, or from the own node). `byPacketId` holds the loaded messages,
// reactions included.
KORVANE_APP_EXPORT bool mentionsMe(const Message& message,
    const QHash<qint64, Message>& byPacketId, std::optional<quint32> ownNum,
    const std::optional<QRegularExpression>& ownName);

// The footer's labels of how a message reached this node: "RX" with its hop count and direct
// signal for one heard on the radio; else, with the mirror active and the message heard by it,
// "TX" for an own message or "NET"; else none.
KORVANE_APP_EXPORT QList<BubbleSource> bubbleSources(const Message& message, bool mirrorActive);

// The relay chip is shown: mirror active, relayed at least once and known to the mirror.
KORVANE_APP_EXPORT bool showsRelayChip(const Message& message, bool mirrorActive);

// The message can be answered (a reply or a reaction): it carries the radio's packet id, a
// number from 1 to 2^32 - 1. A message known only from the mirror has a stand-in below 1.
KORVANE_APP_EXPORT bool canAnswer(const Message& message);
// The user's own message whose send failed, timed out or never went out.
KORVANE_APP_EXPORT bool isRetryable(const Message& message);

// The name a bubble gives the sender: "Вы", the long name, or the node id.
KORVANE_APP_EXPORT QString bubbleAuthorName(const Message& message, const QHash<qint64, Node>& nodes);

// The bubbles of a feed (newest first, reactions among the rows), in feed order.
KORVANE_APP_EXPORT QList<ChatBubble> buildBubbles(const QList<Message>& feed,
    const BubbleContext& context, const LocalTime& localTime = LocalTime::system());

} // namespace korvane
