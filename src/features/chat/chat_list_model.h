#pragma once

#include "app/async_value.h"
#include "app/chat_channel.h"
#include "app/conversation.h"
#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "features/chat/chat_row_model.h"

#include "korvane_app_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>

#include <QCoroTask>

#include <map>

namespace korvane {

class ProviderContainer;

// The view model of the chat list, one per open list page: the channel chats (radio channels,
// then channel keys known only from stored messages) and the direct conversations (the most
// recently active first) as two keyed lists, each row with its unread count; the total unread
// count; the loading and failure states of the channel list; and the two destructive actions,
// hiding a mirror-only channel and deleting a direct conversation (the page confirms first),
// whose failures become an error toast and a journal line. Direct rows are named from the node
// rows of the listed peers alone.
//
// Made by QML (the container is found through the engine when the component is complete) or by
// C++ with a container. Holds one subscription per listed chat's unread count, dropped when the
// chat leaves the list; a count that changes updates its own row alone. Lives on the UI thread.
class KORVANE_APP_EXPORT ChatListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(korvane::ChatRowModel* channels READ channels CONSTANT)
    Q_PROPERTY(korvane::ChatRowModel* conversations READ conversations CONSTANT)
    // The channel list has not arrived yet.
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // The failure text of the channel list; empty when it did not fail.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // The channel list arrived and there is neither a channel nor a conversation.
    Q_PROPERTY(bool empty READ isEmpty NOTIFY stateChanged)
    Q_PROPERTY(qint64 totalUnread READ totalUnread NOTIFY totalUnreadChanged)
    // Why the last hide or delete failed; empty after one that worked.
    Q_PROPERTY(QString actionError READ actionError NOTIFY actionErrorChanged)

public:
    explicit ChatListModel(QObject* parent = nullptr);
    ChatListModel(ProviderContainer& container, QObject* parent = nullptr);
    ~ChatListModel() override;

    void classBegin() override { }
    void componentComplete() override;

    ChatRowModel* channels() { return &m_channels; }
    ChatRowModel* conversations() { return &m_conversations; }
    bool isLoading() const;
    QString errorText() const { return m_channelList.errorText(); }
    bool isEmpty() const;
    qint64 totalUnread() const { return m_totalUnread; }
    QString actionError() const { return m_actionError; }

    // Hides a channel that only the mirror knows (its mirror messages are deleted); other
    // channels and unknown keys are left alone.
    Q_INVOKABLE void hideChannel(const QString& chatId);
    // Deletes every message of a listed direct conversation, both directions.
    Q_INVOKABLE void deleteDirect(const QString& chatId);
    // The route of a chat (ChatPage::location).
    Q_INVOKABLE static QString location(const QString& chatId);

    // The same actions, completing when the database write is done.
    QCoro::Task<void> hideChannelTask(QString chatId);
    QCoro::Task<void> deleteDirectTask(QString chatId);

    // The tile texts of one channel: "только из зеркала", "основной" or "канал " and its slot.
    static QString channelSubtitle(const ChatChannel& channel);
    // The tile texts of a conversation: the newest body, after "Вы: " when the user sent it.
    static QString conversationSubtitle(const Conversation& conversation);

Q_SIGNALS:
    void stateChanged();
    void totalUnreadChanged();
    void actionErrorChanged();

private:
    void attach(ProviderContainer& container);
    void refresh();
    void followUnread(const QStringList& chatIds);
    void setActionError(const QString& text);

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_channelsSubscription;
    ProviderSubscription m_conversationsSubscription;
    ProviderSubscription m_nodesSubscription;
    ProviderSubscription m_totalSubscription;
    std::map<QString, ProviderSubscription> m_unreadSubscriptions;

    AsyncValue<QList<ChatChannel>> m_channelList;
    QList<Conversation> m_conversationList;
    QHash<quint32, Node> m_nodes;
    QHash<QString, qint64> m_unread;
    qint64 m_totalUnread = 0;
    QString m_actionError;
    ChatRowModel m_channels;
    ChatRowModel m_conversations;
};

} // namespace korvane
