/*
 * Turns a chat's feed rows into display bubbles and serves them to the view by role. Each setter
 * stores its input in the feed or the shared context and then calls rebuild(), which computes the
 * whole list again and hands it to the keyed diff. Apart from the feed, an input that leaves the
 * bubbles as they were skips that work. data() only reads the stored bubbles, deriving corners,
 * gaps, sources and delivery from them on request.
 */
#include "features/chat/chat_bubble_model.h"

#include "features/chat/chat_message_model.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Maps the delivery derived from the message onto the enum exposed to QML. The switch has no
    // default, so a compiler that checks enum switches can point out an enumerator added later; a
    // value matching no case falls through to Sending.
    ChatBubbleModel::DeliveryState bubbleDeliveryState(const Message& message)
    {
        switch (deliveryOf(message)) {
        case Delivery::sending:
            return ChatBubbleModel::Sending;
        case Delivery::failed:
            return ChatBubbleModel::Failed;
        case Delivery::delivered:
            return ChatBubbleModel::Delivered;
        case Delivery::proven:
            return ChatBubbleModel::Proven;
        case Delivery::forged:
            return ChatBubbleModel::Forged;
        }
        return ChatBubbleModel::Sending;
    }

    // Flattens the groups into maps, which a delegate can read by key. The count is the number of
    // messages in the group, so three messages under one emoji give a single entry with count 3.
    QVariantList bubbleReactionList(const QList<ReactionGroup>& groups)
    {
        QVariantList list;
        list.reserve(groups.size());
        for (const ReactionGroup& group : groups)
            list.append(QVariantMap {
                { u"emoji"_s, group.emoji }, { u"count"_s, int(group.messages.size()) } });
        return list;
    }

    QVariantList bubbleSourceList(const QList<BubbleSource>& sources)
    {
        QVariantList list;
        list.reserve(sources.size());
        for (const BubbleSource& source : sources)
            list.append(QVariantMap { { u"icon"_s, source.icon }, { u"text"_s, source.text },
                { u"tooltip"_s, source.tooltip } });
        return list;
    }

} // namespace

ChatBubbleModel::ChatBubbleModel(QObject* parent)
    : KeyedListModel(parent)
{
    // Gives the first setNow() a valid time to compare with; an invalid one would make that call
    // rebuild even on the same day.
    m_context.now = QDateTime::currentDateTimeUtc();
}

int ChatBubbleModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_bubbles.size());
}

QVariant ChatBubbleModel::data(const QModelIndex& index, int role) const
{
    // Rejects an invalid index, one of another model and a row past rowCount(), so the at() below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatBubble& bubble = m_bubbles.at(index.row());
    const Message& message = bubble.message;
    const bool own = message.isOutgoing();
    switch (role) {
    case MessageIdRole:
        return message.id();
    case PacketIdRole:
        return message.packetId();
    case FromNumRole:
        return message.fromNum();
    case Qt::DisplayRole:
    case BodyRole:
        return message.body();
    case IsOutgoingRole:
        return own;
    case PositionRole:
        return int(bubble.position);
    case TopLeftRadiusRole:
        return bubbleCorners(bubble.position, own).topLeft;
    case TopRightRadiusRole:
        return bubbleCorners(bubble.position, own).topRight;
    case BottomLeftRadiusRole:
        return bubbleCorners(bubble.position, own).bottomLeft;
    case BottomRightRadiusRole:
        return bubbleCorners(bubble.position, own).bottomRight;
    case GapAboveRole:
        return bubbleGapAbove(bubble.position);
    case GapBelowRole:
        return bubbleGapBelow(bubble.position);
    case ShowAuthorRole:
        return showsAuthor(message, bubble.position);
    case ShowAvatarRole:
        return showsAvatar(message, bubble.position);
    case AuthorNameRole:
        return bubble.authorName;
    case AuthorShortNameRole:
        return bubble.authorShortName;
    case DayLabelRole:
        return bubble.dayLabel;
    case NewDividerRole:
        return bubble.newDivider;
    case HasQuoteRole:
        // True for every reply, even when the quoted message was not found; QuoteLoadedRole tells
        // the two apart.
        return message.replyId().has_value();
    case QuoteLoadedRole:
        return bubble.quoteLoaded;
    case QuoteTextRole:
        return bubble.quoteText;
    case ReplyIdRole:
        return message.replyId().value_or(-1);
    case MentionRole:
        return bubble.mention;
    case FilteredRole:
        return bubble.filtered;
    case CollapsedRole:
        return bubble.collapsed;
    case HighlightedRole:
        return bubble.highlighted;
    case ReactionsRole:
        return bubbleReactionList(bubble.reactions);
    case SourcesRole:
        // The mirror flag comes from the bubble, not from m_context, so the answer fits the row as
        // it was built even while a newer context is being applied.
        return bubbleSourceList(bubbleSources(message, bubble.mirrorActive));
    case RelayChipRole:
        return showsRelayChip(message, bubble.mirrorActive);
    case RelayCountRole:
        return message.relayCount();
    case TimeTextRole:
        return ChatMessageModel::timeText(message);
    case PkiEncryptedRole:
        return message.pkiEncrypted();
    case XeddsaSignedRole:
        return message.xeddsaSigned();
    case DeliveryRole:
        return int(bubbleDeliveryState(message));
    case DeliveryHintRole:
        return deliveryHint(message);
    case CanAnswerRole:
        return canAnswer(message);
    case RetryableRole:
        return isRetryable(message);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatBubbleModel::roleNames() const
{
    // Delegates reach a role by the name given here. A new role needs its enumerator, its case in
    // data() and an entry in this table.
    return { { MessageIdRole, "messageId" }, { PacketIdRole, "packetId" },
        { FromNumRole, "fromNum" }, { BodyRole, "body" }, { IsOutgoingRole, "isOutgoing" },
        { PositionRole, "position" }, { TopLeftRadiusRole, "topLeftRadius" },
        { TopRightRadiusRole, "topRightRadius" }, { BottomLeftRadiusRole, "bottomLeftRadius" },
        { BottomRightRadiusRole, "bottomRightRadius" }, { GapAboveRole, "gapAbove" },
        { GapBelowRole, "gapBelow" }, { ShowAuthorRole, "showAuthor" },
        { ShowAvatarRole, "showAvatar" }, { AuthorNameRole, "authorName" },
        { AuthorShortNameRole, "authorShortName" }, { DayLabelRole, "dayLabel" },
        { NewDividerRole, "newDivider" }, { HasQuoteRole, "hasQuote" },
        { QuoteLoadedRole, "quoteLoaded" }, { QuoteTextRole, "quoteText" },
        { ReplyIdRole, "replyId" }, { MentionRole, "mention" }, { FilteredRole, "filtered" },
        { CollapsedRole, "collapsed" }, { HighlightedRole, "highlighted" },
        { ReactionsRole, "reactions" }, { SourcesRole, "sources" },
        { RelayChipRole, "relayChip" }, { RelayCountRole, "relayCount" },
{ TimeTextRole, "timeText" },
        { PkiEncryptedRole, "pkiEncrypted" }, { XeddsaSignedRole, "xeddsaSigned" },
        { DeliveryRole, "delivery" }, { DeliveryHintRole, "deliveryHint" },
        { CanAnswerRole, "canAnswer" }, { RetryableRole, "retryable" } };
}

// Scans from the newest row, so if two bubbles carried the same packet id the newer one would be
// found.
int ChatBubbleModel::indexOfPacket(qint64 packetId) const
{
    for (qsizetype i = 0; i < m_bubbles.size(); ++i)
        if (m_bubbles.at(i).message.packetId() == packetId)
            return int(i);
    return -1;
}

// Takes rows and marks in one call so that a single rebuild sees them together; set separately,
// new rows would show briefly with old marks. Both sets hold row ids, not packet ids.
void ChatBubbleModel::setFeed(
    const QList<Message>& feed, const QSet<qint64>& filtered, const QSet<qint64>& collapsed)
{
    m_feed = feed;
    m_context.filtered = filtered;
    m_context.collapsed = collapsed;
    rebuild();
}

void ChatBubbleModel::setNodes(const QHash<qint64, Node>& nodes)
{
    if (nodes == m_context.nodes)
        return;
    m_context.nodes = nodes;
    rebuild();
}

void ChatBubbleModel::setOwnNum(std::optional<quint32> ownNum)
{
    if (ownNum == m_context.ownNum)
        return;
    m_context.ownNum = ownNum;
    rebuild();
}

void ChatBubbleModel::setMentionAccent(std::optional<QColor> accent)
{
    if (accent == m_mentionAccent)
        return;
    m_mentionAccent = accent;
    m_context.mentionsOn = accent.has_value();
    // Announced before the rebuild, so a bubble that gains its tint there already finds the new
    // accent.
    Q_EMIT mentionAccentChanged();
    rebuild();
}

void ChatBubbleModel::setMirrorActive(bool active)
{
    if (active == m_context.mirrorActive)
        return;
    m_context.mirrorActive = active;
    rebuild();
}

void ChatBubbleModel::setVisitMark(std::optional<QDateTime> mark)
{
    if (mark == m_context.visitMark)
        return;
    m_context.visitMark = mark;
    rebuild();
}

// Dates are compared in local time, as the labels show them: 23:59 to 00:01 rebuilds, 10:00 to
// 10:05 does not. If either time is invalid the dates count as different.
void ChatBubbleModel::setNow(const QDateTime& now)
{
    // Only a new local day changes a label; the time itself moves on every feed update.
    const bool sameDate = m_context.now.isValid() && now.isValid()
        && LocalTime::system().toLocal(m_context.now).date()
            == LocalTime::system().toLocal(now).date();
    // Stored even without a rebuild, so the next call compares with the latest time and later
    // rebuilds use it.
    m_context.now = now;
    if (!sameDate)
        rebuild();
}

void ChatBubbleModel::highlight(qint64 packetId)
{
    setHighlighted(packetId);
    // Started even when the same packet is already highlighted: a second call 800 ms after the
    // first moves the end from 1200 ms to 2000 ms.
    m_highlightTimer = m_clock->singleShot(highlightTime, [this] {
        m_highlightTimer.reset();
        setHighlighted(std::nullopt);
    });
}

void ChatBubbleModel::setHighlighted(std::optional<qint64> packetId)
{
    if (packetId == m_context.highlightedPacket)
        return;
    m_context.highlightedPacket = packetId;
    rebuild();
    // Sent after the rebuild, so a listener finds the rows already carrying the new highlight.
    Q_EMIT highlightChanged();
}

void ChatBubbleModel::rebuild()
{
    const QList<ChatBubble> next = buildBubbles(m_feed, m_context);
    // The key is the row id, which is unique only within one node database. The feed model
    // therefore empties this model before showing rows of another one; otherwise different
    // messages with equal ids would be taken for the same bubble.
    applyRows(m_bubbles, next, [](const ChatBubble& bubble) { return bubble.message.id(); });
    Q_EMIT rebuilt();
}

} // namespace korvane
