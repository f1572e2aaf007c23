#pragma once

#include "data/database/messages_table.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ChatFeedModel;

// The menu of one message of a chat's feed (a long press or a right click on its bubble): what
// it offers is decided once, when it opens, and stays while it is open even if the link drops.
// Quick reactions need a chat that can be written to, a ready radio and a message with the
// radio's packet id (one known only from the mirror cannot be answered); "Ответить" needs the
// chat and the packet id; "Отправить ещё раз" an own failed message, the chat and the radio.
// Copies go to the system clipboard with the toast "Скопировано". Sends go through the feed and
// the message sender without being waited for. UI thread.
class KORVANE_APP_EXPORT MessageMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(korvane::ChatFeedModel* feed READ feed WRITE setFeed NOTIFY feedChanged)
    // The row id of the message the menu is open for; -1 before open().
    Q_PROPERTY(double messageId READ messageIdValue NOTIFY openedChanged)
    Q_PROPERTY(bool reactionsOn READ reactionsOn NOTIFY openedChanged)
    // The emoji of the quick reactions: the recent ones, then the defaults, 11 in all.
    Q_PROPERTY(QStringList quickReactions READ quickReactions NOTIFY openedChanged)
    Q_PROPERTY(bool canReply READ canReply NOTIFY openedChanged)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY openedChanged)
    // The identifier rows: {label, value} maps ("ID пакета", "ID пакета (hex)", "ID в зеркале",
    // "Отправитель").
    Q_PROPERTY(QVariantList ids READ ids NOTIFY openedChanged)

public:
    explicit MessageMenuModel(QObject* parent = nullptr);

    ChatFeedModel* feed() const { return m_feed; }
    void setFeed(ChatFeedModel* feed);

    qint64 messageId() const { return m_message ? m_message->id() : -1; }
    double messageIdValue() const { return double(messageId()); }
    bool reactionsOn() const { return m_reactionsOn; }
    QStringList quickReactions() const { return m_quickReactions; }
    bool canReply() const { return m_canReply; }
    bool canRetry() const { return m_canRetry; }
    QVariantList ids() const { return m_ids; }

    // Takes what the menu offers for the listed message with row id `messageId`; false when the
    // feed does not list it (the menu then offers nothing).
    Q_INVOKABLE bool open(qint64 messageId);
    // The actions; each does nothing when the menu does not offer it.
    Q_INVOKABLE void react(const QString& emoji);
    Q_INVOKABLE void reply();
    Q_INVOKABLE void copyText();
    Q_INVOKABLE void copyId(int index);
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void feedChanged();
    void openedChanged();

private:
    void clear();
    static void copy(const QString& text);

    QPointer<ChatFeedModel> m_feed;
    std::optional<Message> m_message;
    bool m_reactionsOn = false;
    bool m_canReply = false;
    bool m_canRetry = false;
    QStringList m_quickReactions;
    QVariantList m_ids;
};

} // namespace korvane
