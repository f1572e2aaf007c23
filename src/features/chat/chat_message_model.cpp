#include "features/chat/chat_message_model.h"

#include "data/mesh/reactions.h"

namespace korvane {

namespace {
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
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const
{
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
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    return { { MessageIdRole, "messageId" }, { PacketIdRole, "packetId" },
        { FromNumRole, "fromNum" }, { ToNumRole, "toNum" }, { ChannelKeyRole, "channelKey" },
        { BodyRole, "body" }, { RxTimeRole, "rxTime" }, { IsOutgoingRole, "isOutgoing" },
        { ReplyIdRole, "replyId" }, { EmojiRole, "emoji" }, { IsReactionRole, "isReaction" },
        { AckStateRole, "ackState" }, { AckErrorRole, "ackError" }, { RxSnrRole, "rxSnr" },
        { RxRssiRole, "rxRssi" }, { HopStartRole, "hopStart" }, { HopLimitRole, "hopLimit" },
        { ViaMqttRole, "viaMqtt" }, { PkiEncryptedRole, "pkiEncrypted" },
        { HeardOnRadioRole, "heardOnRadio" }, { HeardOnMirrorRole, "heardOnMirror" },
        { MirrorIdRole, "mirrorId" }, { RelayCountRole, "relayCount" } };
}

std::optional<Message> ChatMessageModel::find(qint64 messageId) const
{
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
    applyRows(m_rows, rows, [](const Message& row) { return row.id(); });
}

} // namespace korvane
