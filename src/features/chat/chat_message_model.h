#pragma once

#include "data/database/messages_table.h"
#include "data/database/nodes_table.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvane {

// Stored message rows in the order given (feeds and search results: newest first), keyed by row
// id and kept up to date by keyed diffs (KeyedListModel), so a bubble that stays keeps its
// delegate and the list its scroll position when rows arrive or older ones load. Optional
// fields read as undefined in QML. Besides the stored fields a row shows its author ("Вы", the
// sender's long name from the names the owner hands in, or its node id), its local time
// ("HH:mm"), its day label against the owner's "now", and the search's line of all three.
// Lives on the UI thread.
class KORVANE_APP_EXPORT ChatMessageModel final : public KeyedListModel {
    Q_OBJECT

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        PacketIdRole,
        FromNumRole,
        ToNumRole,
        ChannelKeyRole,
        BodyRole,
        RxTimeRole,
        IsOutgoingRole,
        ReplyIdRole,
        EmojiRole,
        IsReactionRole,
        AckStateRole,
        AckErrorRole,
        RxSnrRole,
        RxRssiRole,
        HopStartRole,
        HopLimitRole,
        ViaMqttRole,
        PkiEncryptedRole,
        HeardOnRadioRole,
        HeardOnMirrorRole,
        MirrorIdRole,
        RelayCountRole,
        AuthorNameRole,
        TimeTextRole,
        DayLabelRole,
        MetaTextRole,
        IsFilteredRole,
        IsCollapsedRole,
    };
    Q_ENUM(Role)

    explicit ChatMessageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Message>& rows() const { return m_rows; }
    // The row with this id, none when it is not listed.
    std::optional<Message> find(qint64 messageId) const;
    // The position of the first row carrying `packetId`, -1 when none does.
    Q_INVOKABLE int indexOfPacket(qint64 packetId) const;
    void setRows(const QList<Message>& rows);
    // The node rows that name the authors; rows already shown follow at once.
    void setNodes(const QList<Node>& nodes);
    // The time day labels are told against; rows already shown follow at once.
    void setNow(const QDateTime& now);
    // The row ids marked as filtered and as collapsed. Set them before the rows they name, so a
    // row arrives with its marks; rows already shown whose marks change are announced.
    void setMarks(const QSet<qint64>& filtered, const QSet<qint64>& collapsed);

    QString authorName(const Message& message) const;
    // The receive time in local hours and minutes, "09:05".
    static QString timeText(const Message& message);
    // "author · day label, HH:mm", as a search result shows it.
    QString metaText(const Message& message) const;

private:
    void refreshDerived(const QList<int>& roles);

    QList<Message> m_rows;
    QHash<qint64, QString> m_names;
    QDateTime m_now;
    QSet<qint64> m_filtered;
    QSet<qint64> m_collapsed;
};

} // namespace korvane
