#include "features/chat/message_bubbles.h"

#include "core/proto/mesh.h"
#include "data/mesh/day_labels.h"
#include "data/mesh/message_alerts.h"
#include "data/mesh/message_meta.h"
#include "data/mesh/read_mark.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A tight corner towards a group mate, a round one elsewhere.
    constexpr int bubbleTightRadius = 4;
    constexpr int bubbleRoundRadius = 16;

    bool hasMateAbove(BubblePos position)
    {
        return position == BubblePos::middle || position == BubblePos::last;
    }

    bool hasMateBelow(BubblePos position)
    {
        return position == BubblePos::first || position == BubblePos::middle;
    }

} // namespace

bool showsAuthor(const Message& message, BubblePos position)
{
    return !message.isOutgoing()
        && (position == BubblePos::first || position == BubblePos::single);
}

bool showsAvatar(const Message& message, BubblePos position)
{
    return !message.isOutgoing() && (position == BubblePos::last || position == BubblePos::single);
}

BubbleCorners bubbleCorners(BubblePos position, bool own)
{
    BubbleCorners corners;
    const int top = hasMateAbove(position) ? bubbleTightRadius : bubbleRoundRadius;
    const int bottom = hasMateBelow(position) ? bubbleTightRadius : bubbleRoundRadius;
    if (own) {
        corners.topRight = top;
        corners.bottomRight = bottom;
    } else {
        corners.topLeft = top;
        corners.bottomLeft = bottom;
    }
    return corners;
}

int bubbleGapAbove(BubblePos position) { return hasMateAbove(position) ? 1 : 4; }

int bubbleGapBelow(BubblePos position) { return hasMateBelow(position) ? 1 : 4; }

bool mentionsMe(const Message& message, const QHash<qint64, Message>& byPacketId,
    std::optional<quint32> ownNum, const std::optional<QRegularExpression>& ownName)
{
    if (ownName && ownName->match(message.body()).hasMatch())
        return true;
    if (!message.replyId())
        return false;
    const auto replied = byPacketId.constFind(*message.replyId());
    if (replied == byPacketId.constEnd())
        return false;
    return replied->isOutgoing() || (ownNum && replied->fromNum() == qint64(*ownNum));
}

QList<BubbleSource> bubbleSources(const Message& message, bool mirrorActive)
{
    QList<BubbleSource> sources;
    if (!message.isOutgoing() && message.heardOnRadio()) {
        sources.append({ u"sensors"_s, u"RX"_s, u"Слышно в эфире"_s });
        if (message.hopStart() && message.hopLimit()) {
            const qint64 hops = *message.hopStart() - *message.hopLimit();
            if (hops >= 0) {
                const QString count = QString::number(hops);
                sources.append({ u"call_split"_s, count, u"Хопов: "_s + count });
            }
        }
        if (const std::optional<QString> signal = directSignal(message))
            sources.append({ QString(), *signal, QString() });
    } else if (mirrorActive && message.heardOnMirror()) {
        if (message.isOutgoing())
            sources.append({ u"sensors"_s, u"TX"_s, u"Отправлено в эфир"_s });
        else
            sources.append({ u"public"_s, u"NET"_s, u"Из зеркала"_s });
    }
    return sources;
}

bool showsRelayChip(const Message& message, bool mirrorActive)
{
    return mirrorActive && message.relayCount() >= 1 && message.mirrorId().has_value();
}

bool canAnswer(const Message& message)
{
    return message.packetId() >= 1 && message.packetId() <= std::numeric_limits<quint32>::max();
}

bool isRetryable(const Message& message)
{
    const AckState state = message.ackState();
    return message.isOutgoing()
        && (state == AckState::failed || state == AckState::timeout
            || state == AckState::notSent);
}

QString bubbleAuthorName(const Message& message, const QHash<qint64, Node>& nodes)
{
    if (message.isOutgoing())
        return u"Вы"_s;
    const auto node = nodes.constFind(message.fromNum());
    if (node != nodes.constEnd() && !node->longName().isEmpty())
        return node->longName();
    return proto::nodeIdString(quint32(message.fromNum()));
}

QList<ChatBubble> buildBubbles(
    const QList<Message>& feed, const BubbleContext& context, const LocalTime& localTime)
{
    // Reactions hang under the message they answer; the rest are bubbles, in feed order.
    QHash<qint64, Message> byPacketId;
    byPacketId.reserve(feed.size());
    QHash<qint64, QList<Message>> reactionsByReply;
    QList<Message> rows;
    rows.reserve(feed.size());
    for (const Message& message : feed) {
        // The newest of two rows sharing a packet id (two senders' random ids) is the one quoted.
        if (!byPacketId.contains(message.packetId()))
            byPacketId.insert(message.packetId(), message);
        if (isReaction(message))
            reactionsByReply[*message.replyId()].append(message);
        else
            rows.append(message);
    }

    QString ownShortName;
    if (context.ownNum) {
        const auto own = context.nodes.constFind(qint64(*context.ownNum));
        if (own != context.nodes.constEnd())
            ownShortName = own->shortName();
    }
    const std::optional<QRegularExpression> ownName = MessageAlerts::mentionPattern(ownShortName);
    const QList<BubblePos> positions = bubblePositions(rows, localTime);
    const std::optional<qsizetype> firstUnread = firstUnreadIndex(rows, context.visitMark);
    const QDateTime now = context.now.isValid() ? context.now : QDateTime::currentDateTimeUtc();

    QList<ChatBubble> bubbles;
    bubbles.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Message& message = rows.at(i);
        ChatBubble bubble;
        bubble.message = message;
        bubble.position = positions.at(i);
        bubble.authorName = bubbleAuthorName(message, context.nodes);
        const auto author = context.nodes.constFind(message.fromNum());
        if (author != context.nodes.constEnd())
            bubble.authorShortName = author->shortName();
        if (startsDay(rows, i, localTime))
            bubble.dayLabel = dayLabel(message.rxTime(), now, localTime);
        bubble.newDivider = firstUnread == i;
        if (message.replyId()) {
            const auto replied = byPacketId.constFind(*message.replyId());
            bubble.quoteLoaded = replied != byPacketId.constEnd();
            bubble.quoteText = bubble.quoteLoaded
                ? bubbleAuthorName(*replied, context.nodes) + u": "_s + replied->body()
                : u"Ответ на сообщение"_s;
        }
        bubble.mention = context.mentionsOn && !message.isOutgoing()
            && mentionsMe(message, byPacketId, context.ownNum, ownName);
        bubble.filtered = context.filtered.contains(message.id());
        bubble.collapsed = context.collapsed.contains(message.id());
        bubble.highlighted = context.highlightedPacket == message.packetId();
        if (message.packetId() >= 1) {
            const auto reactions = reactionsByReply.constFind(message.packetId());
            if (reactions != reactionsByReply.constEnd())
                bubble.reactions = groupReactions(*reactions);
        }
        bubble.mirrorActive = context.mirrorActive;
        bubbles.append(std::move(bubble));
    }
    return bubbles;
}

} // namespace korvane
