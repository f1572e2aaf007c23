/*
 * Serves message rows to QML from inputs that arrive separately: the rows, the authors' names, the
 * current time and the filter marks. data() works out author, time, day label and meta text on
 * each read instead of storing them, so a setter whose input feeds such a text has to announce the
 * affected roles itself. setNodes(), setNow() and setMarks() store their input before they
 * announce it, because a view may read data() again during the signal.
 */
#include "features/chat/chat_message_model.h"

#include "core/common/local_time.h"
#include "core/proto/mesh.h"
#include "data/mesh/day_labels.h"
#include "data/mesh/reactions.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {
    // An absent value becomes an invalid QVariant, so a stored 0, such as an SNR of 0, stays
    // distinct from no value at all.
    template <class T> QVariant optionalValue(const std::optional<T>& value)
    {
        return value ? QVariant::fromValue(*value) : QVariant();
    }
} // namespace

ChatMessageModel::ChatMessageModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int ChatMessageModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid, foreign and out-of-range indexes, which keeps the at() below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message& row = m_rows.at(index.row());
    switch (role) {
    case MessageIdRole:
        return row.id();
    case PacketIdRole:
        return row.packetId();
    case FromNumRole:
        return row.fromNum();
    case ToNumRole:
        return row.toNum();
    case ChannelKeyRole:
        return row.channelKey();
    case Qt::DisplayRole:
    case BodyRole:
        return row.body();
    case RxTimeRole:
        return row.rxTime();
    case IsOutgoingRole:
        return row.isOutgoing();
    case ReplyIdRole:
        return optionalValue(row.replyId());
    case EmojiRole:
        return row.emoji();
    case IsReactionRole:
        return isReaction(row);
    case AckStateRole:
        return int(row.ackState());
    case AckErrorRole:
        return optionalValue(row.ackError());
    case RxSnrRole:
        return optionalValue(row.rxSnr());
    case RxRssiRole:
        return optionalValue(row.rxRssi());
    case HopStartRole:
        return optionalValue(row.hopStart());
    case HopLimitRole:
        return optionalValue(row.hopLimit());
    case ViaMqttRole:
        return row.viaMqtt();
    case PkiEncryptedRole:
        return row.pkiEncrypted();
    case HeardOnRadioRole:
        return row.heardOnRadio();
    case HeardOnMirrorRole:
        return row.heardOnMirror();
    case MirrorIdRole:
        return optionalValue(row.mirrorId());
    case RelayCountRole:
        return row.relayCount();
    case AuthorNameRole:
        return authorName(row);
    case TimeTextRole:
        return timeText(row);
    case DayLabelRole:
        // Until the owner sets a "now", the message's own time stands in, so the label is told as
        // if read at the moment of receipt.
        return dayLabel(row.rxTime(), m_now.isValid() ? m_now : row.rxTime());
    case MetaTextRole:
        return metaText(row);
    case IsFilteredRole:
        return m_filtered.contains(row.id());
    case IsCollapsedRole:
        return m_collapsed.contains(row.id());
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    // Delegates bind to these exact strings, and a role left out cannot be reached by name.
    // Qt::DisplayRole is such a one: QML reads the same text as "body".
    return { { MessageIdRole, "messageId" }, { PacketIdRole, "packetId" },
        { FromNumRole, "fromNum" }, { ToNumRole, "toNum" }, { ChannelKeyRole, "channelKey" },
        { BodyRole, "body" }, { RxTimeRole, "rxTime" }, { IsOutgoingRole, "isOutgoing" },
        { ReplyIdRole, "replyId" }, { EmojiRole, "emoji" }, { IsReactionRole, "isReaction" },
        { AckStateRole, "ackState" }, { AckErrorRole, "ackError" }, { RxSnrRole, "rxSnr" },
        { RxRssiRole, "rxRssi" }, { HopStartRole, "hopStart" }, { HopLimitRole, "hopLimit" },
        { ViaMqttRole, "viaMqtt" }, { PkiEncryptedRole, "pkiEncrypted" },
        { HeardOnRadioRole, "heardOnRadio" }, { HeardOnMirrorRole, "heardOnMirror" },
        { MirrorIdRole, "mirrorId" }, { RelayCountRole, "relayCount" },
        { AuthorNameRole, "authorName" }, { TimeTextRole, "timeText" },
        { DayLabelRole, "dayLabel" }, { MetaTextRole, "metaText" },
        { IsFilteredRole, "isFiltered" }, { IsCollapsedRole, "isCollapsed" } };
}

std::optional<Message> ChatMessageModel::find(qint64 messageId) const
{
    // Returns a copy, which stays usable after the rows change.
    for (const Message& row : m_rows)
        if (row.id() == messageId)
            return row;
    return std::nullopt;
}

int ChatMessageModel::indexOfPacket(qint64 packetId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).packetId() == packetId)
            return int(i);
    return -1;
}

void ChatMessageModel::setRows(const QList<Message>& rows)
{
    // Rows are matched by their stored id, not by packet id.
    applyRows(m_rows, rows, [](const Message& row) { return row.id(); });
}

void ChatMessageModel::setNodes(const QList<Node>& nodes)
{
    QHash<qint64, QString> names;
    // Nodes without a long name are left out, so authorName() falls back to the node id for them.
    for (const Node& node : nodes)
        if (!node.longName().isEmpty())
            names.insert(node.num(), node.longName());
    // Only the names are compared: node rows that differ in other fields alone cause no repaint.
    if (names == m_names)
        return;
    m_names = names;
    refreshDerived({ AuthorNameRole, MetaTextRole });
}

void ChatMessageModel::setNow(const QDateTime& now)
{
    if (now == m_now)
        return;
    // Labels depend on the local date, so a step from 10:00 to 10:01 announces nothing, while one
    // from 23:59 to 00:00 refreshes all rows. The first valid time also refreshes them, as the
    // labels were told against each message's own time before.
    const bool sameDay = m_now.isValid()
        && LocalTime::system().toLocal(m_now).date() == LocalTime::system().toLocal(now).date();
    m_now = now;
    if (!sameDay)
        refreshDerived({ DayLabelRole, MetaTextRole });
}

void ChatMessageModel::setMarks(const QSet<qint64>& filtered, const QSet<qint64>& collapsed)
{
    if (filtered == m_filtered && collapsed == m_collapsed)
        return;
    // Only rows whose marks differ are announced: a new message must not touch the others.
    QSet<qint64> changed = (filtered - m_filtered) + (m_filtered - filtered);
    // The two differences keep the ids found in one set alone: going from {1, 2} to {2, 3} gives
    // {1, 3}. Collapsed marks join the same set, so a row that changed in both is announced once.
    changed += (collapsed - m_collapsed) + (m_collapsed - collapsed);
    m_filtered = filtered;
    m_collapsed = collapsed;
    if (changed.isEmpty())
        return;
    // Marks may name rows that are not listed; these are stored without a signal and apply once
    // the row arrives.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (changed.contains(m_rows.at(i).id()))
            Q_EMIT dataChanged(index(int(i)), index(int(i)), { IsFilteredRole, IsCollapsedRole });
    }
}

void ChatMessageModel::refreshDerived(const QList<int>& roles)
{
    // An empty list has no last row, and the range would end at index -1.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
}

QString ChatMessageModel::authorName(const Message& message) const
{
    if (message.isOutgoing())
        return u"Вы"_s;
    const QString name = m_names.value(message.fromNum());
    return name.isEmpty() ? proto::nodeIdString(quint32(message.fromNum())) : name;
}

QString ChatMessageModel::timeText(const Message& message)
{
    return LocalTime::system().toLocal(message.rxTime()).toString(u"HH:mm"_s);
}

QString ChatMessageModel::metaText(const Message& message) const
{
    const QDateTime now = m_now.isValid() ? m_now : message.rxTime();
    return authorName(message) + u" · "_s + dayLabel(message.rxTime(), now) + u", "_s
        + timeText(message);
}

} // namespace korvane
