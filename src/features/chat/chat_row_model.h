#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

// One section of the chat list (the channels, or the direct conversations) as rows keyed by chat
// id, with what a tile shows: title, subtitle, unread count and badge text, the channel slot or
// the peer with its avatar letters and whether direct messages to it are encrypted. Kept up to
// date by keyed diffs (KeyedListModel). Lives on the UI thread.
// The base is named in full so that QML's type registration finds it (and with it `count`).
class KORVANE_APP_EXPORT ChatRowModel : public korvane::KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    struct Row {
        QString chatId; // the key: a channel key, or "dm:" and the peer's number
        QString title;
        QString subtitle;
        qint64 unread = 0;
        bool direct = false;
        // Channels: the slot on the radio, none for a channel only the mirror knows.
        std::optional<qint64> channelIndex;
        bool primary = false;
        // Direct chats: the peer, its short name (empty without a node row) and whether its
        // stored key lets direct messages be encrypted.
        quint32 peer = 0;
        QString shortName;
        bool encrypted = false;

        bool isMirrorOnly() const { return !direct && !channelIndex; }
        friend bool operator==(const Row&, const Row&) = default;
    };

    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        UnreadCountRole,
        UnreadTextRole,
        IsDirectRole,
        ChannelIndexRole,
        IsPrimaryRole,
        IsMirrorOnlyRole,
        PeerRole,
        ShortNameRole,
        IsEncryptedRole,
        LockTextRole,
    };
    Q_ENUM(Role)

    explicit ChatRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    std::optional<Row> find(const QString& chatId) const;
    void setRows(const QList<Row>& rows);
    // Gives the row of `chatId` the unread count `count` in place (only its count and badge
    // change); false when no such row is shown, or when rows handed in while the order was held
    // still wait (they carry the older count, so the caller hands in all rows again).
    bool setUnread(const QString& chatId, qint64 count);

    // The badge of an unread count: empty for none, the number up to 99, else "99+".
    static QString unreadText(qint64 count);

private:
    QList<Row> m_rows;
};

} // namespace korvane
