/*
 * Holds the tiles of one chat list section and offers two ways to update them: setRows() passes a
 * whole list through the keyed diff, while setUnread() changes a single count in place. The badge,
 * the mirror-only flag and the lock text are derived in data() on each read, so a change of the
 * count must announce the badge role too.
 */
#include "features/chat/chat_row_model.h"

using namespace Qt::StringLiterals;

namespace korvane {

ChatRowModel::ChatRowModel(QObject* parent)
    : KeyedListModel(parent)
{
}

int ChatRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatRowModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case ChatIdRole:
        return row.chatId;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case UnreadCountRole:
        return row.unread;
    case UnreadTextRole:
        return unreadText(row.unread);
    case IsDirectRole:
        return row.direct;
    case ChannelIndexRole:
        // Presence is tested, not the value: slot 0 reaches QML as 0, and only a missing slot as
        // undefined.
        return row.channelIndex ? QVariant(*row.channelIndex) : QVariant();
    case IsPrimaryRole:
        return row.primary;
    case IsMirrorOnlyRole:
        return row.isMirrorOnly();
    case PeerRole:
        return row.peer;
    case ShortNameRole:
        return row.shortName;
    case IsEncryptedRole:
        return row.encrypted;
    case LockTextRole:
        // Channel rows keep `encrypted` at its default of false, which would otherwise show them
        // as lacking a key.
        if (!row.direct)
            return QString();
        return row.encrypted ? u"Зашифровано"_s : u"Нет ключа — не зашифровано"_s;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatRowModel::roleNames() const
{
    return { { ChatIdRole, "chatId" }, { TitleRole, "title" }, { SubtitleRole, "subtitle" },
        { UnreadCountRole, "unreadCount" }, { UnreadTextRole, "unreadText" },
        { IsDirectRole, "isDirect" }, { ChannelIndexRole, "channelIndex" },
        { IsPrimaryRole, "isPrimary" }, { IsMirrorOnlyRole, "isMirrorOnly" }, { PeerRole, "peer" },
        { ShortNameRole, "shortName" }, { IsEncryptedRole, "isEncrypted" },
        { LockTextRole, "lockText" } };
}

std::optional<ChatRowModel::Row> ChatRowModel::find(const QString& chatId) const
{
    for (const Row& row : m_rows)
        if (row.chatId == chatId)
            return row;
    return std::nullopt;
}

void ChatRowModel::setRows(const QList<Row>& rows)
{
    applyRows(m_rows, rows, [](const Row& row) { return row.chatId; });
}

bool ChatRowModel::setUnread(const QString& chatId, qint64 count)
{
    // A count written into the shown rows now would be lost when the waiting rows take their
    // place.
    if (hasWaitingRows())
        return false;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).chatId != chatId)
            continue;
        // An equal count sends no signal but still returns true, since the result tells whether
        // the row is shown, not whether it changed.
        if (m_rows.at(i).unread != count) {
            m_rows[i].unread = count;
            Q_EMIT dataChanged(index(int(i)), index(int(i)), { UnreadCountRole, UnreadTextRole });
        }
        return true;
    }
    return false;
}

QString ChatRowModel::unreadText(qint64 count)
{
    // Negative counts read as none; 99 gives "99" and 100 gives "99+".
    if (count <= 0)
        return {};
    return count < 100 ? QString::number(count) : u"99+"_s;
}

} // namespace korvane
