#pragma once

#include "app/async_value.h"
#include "app/provider_subscription.h"
#include "core/async/clock.h"
#include "data/database/messages_table.h"
#include "features/chat/chat_message_model.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of one chat's feed (ChatFeedModel { chatId: "dm:42" }): the chat's messages,
// newest first, as a keyed list (by row id), with the loading and failure states of the feed
// query, the feed limit and whether older messages can be loaded, the stored read marker, the
// unread count, the mirror flag (channel chats only), the title, the draft of the chat (kept for
// the run, also across a node database switch) and the pending jump target.
//
// Everything keyed by the chat is dropped and subscribed again when the chat id changes, so a
// result of the previous chat never reaches the new one. Made by QML (the container is found
// through the engine when the component is complete) or by C++ with a container. Lives on the UI
// thread.
class KORVANE_APP_EXPORT ChatFeedModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(bool isDirect READ isDirect NOTIFY chatIdChanged)
    // The channel's title, or the peer's long name or node id.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(korvane::ChatMessageModel* messages READ messages CONSTANT)
    // The feed has not arrived yet.
    Q_PROPERTY(bool loading READ isLoading NOTIFY feedChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY feedChanged)
    Q_PROPERTY(int feedLimit READ feedLimit NOTIFY feedChanged)
    // The feed is full up to its limit, so older stored messages may exist.
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY feedChanged)
    Q_PROPERTY(bool hasReadMarker READ hasReadMarker NOTIFY readMarkerChanged)
    // Invalid while there is none.
    Q_PROPERTY(QDateTime readMarker READ readMarker NOTIFY readMarkerChanged)
    // 0 while the count is not known.
    Q_PROPERTY(qint64 unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(bool mirrorActive READ isMirrorActive NOTIFY mirrorActiveChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    // The packet id the list should scroll to, -1 for none; jumpIndex is its row once loaded.
    Q_PROPERTY(qint64 jumpPacketId READ jumpPacketId NOTIFY jumpChanged)
    Q_PROPERTY(int jumpIndex READ jumpIndex NOTIFY jumpChanged)
    // The entry work is done: the feed holds the unread messages (up to 500), and
    // visitReadMark is the read marker as it stood on entry (invalid for none). The marker of the
    // visit stays while the stored one advances, so a "new messages" divider keeps its place.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(QDateTime visitReadMark READ visitReadMark NOTIFY readyChanged)
    // Why the last jump failed; empty otherwise.
    Q_PROPERTY(QString actionError READ actionError NOTIFY actionErrorChanged)

public:
    // How many more messages loadOlder() asks for.
    static constexpr int olderStep = 100;
    // How long entry waits for the unread count before it goes on without it.
    static constexpr std::chrono::seconds unreadWait { 3 };

    explicit ChatFeedModel(QObject* parent = nullptr);
    ChatFeedModel(ProviderContainer& container, const QString& chatId, QObject* parent = nullptr);
    ~ChatFeedModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString chatId() const { return m_chatId; }
    void setChatId(const QString& chatId);
    bool isDirect() const;
    QString title() const { return m_title; }
    ChatMessageModel* messages() { return &m_messages; }
    bool isLoading() const;
    QString errorText() const { return m_feed.errorText(); }
    int feedLimit() const { return m_limit; }
    bool canLoadMore() const;
    bool hasReadMarker() const { return m_readMarker.has_value(); }
    QDateTime readMarker() const { return m_readMarker.value_or(QDateTime()); }
    qint64 unreadCount() const { return m_unread; }
    bool isMirrorActive() const { return m_mirrorActive; }
    QString draft() const;
    void setDraft(const QString& text);
    qint64 jumpPacketId() const { return m_jump.value_or(-1); }
    int jumpIndex() const;
    QString actionError() const { return m_actionError; }
    bool isReady() const { return m_entry == Entry::done; }
    QDateTime visitReadMark() const { return m_visitMark.value_or(QDateTime()); }

    // Raises the feed limit by olderStep when the feed is full; does nothing otherwise.
    Q_INVOKABLE void loadOlder();
    // Loads the feed far enough back to hold the message with row id `messageId` and makes it
    // the jump target; a message of another chat or one that is not stored does nothing.
    Q_INVOKABLE void jumpTo(qint64 messageId);
    // The list reached the jump target: forget it.
    Q_INVOKABLE void consumeJump();
    // The user has seen the received messages up to `time`: the stored read marker moves there
    // when that is later; it never moves back.
    Q_INVOKABLE void markSeen(const QDateTime& time);
    // The same for the newest message on screen at row `index` of `messages` (0 = the newest):
    // up to the newest received message at that row or older.
    Q_INVOKABLE void markSeenFrom(int index);

    // jumpTo(), completing when the limit and target are set.
    QCoro::Task<void> jumpToTask(qint64 messageId);

Q_SIGNALS:
    void chatIdChanged();
    void titleChanged();
    void feedChanged();
    void readMarkerChanged();
    void unreadCountChanged();
    void mirrorActiveChanged();
    void draftChanged();
    void jumpChanged();
    void actionErrorChanged();
    void readyChanged();

private:
    void attach(ProviderContainer& container);
    void subscribe();
    void updateTitle();
    void setActionError(const QString& text);
    // One step of the entry work, run whenever what it waits for may have arrived.
    void advanceEntry();

    enum class Entry { marker, unread, feed, done };

    QPointer<ProviderContainer> m_container;
    QString m_chatId;
    ProviderSubscription m_feedSubscription;
    ProviderSubscription m_limitSubscription;
    ProviderSubscription m_readSubscription;
    ProviderSubscription m_unreadSubscription;
    ProviderSubscription m_jumpSubscription;
    ProviderSubscription m_mirrorSubscription;
    ProviderSubscription m_channelsSubscription;
    ProviderSubscription m_nodesSubscription;

    AsyncValue<QList<Message>> m_feed;
    int m_limit = 0;
    std::optional<QDateTime> m_readMarker;
    qint64 m_unread = 0;
    bool m_mirrorActive = false;
    std::optional<qint64> m_jump;
    QString m_title;
    QString m_actionError;
    Entry m_entry = Entry::marker;
    std::optional<QDateTime> m_entryMark;
    std::optional<QDateTime> m_visitMark;
    TimerPtr m_unreadTimer;
    bool m_unreadTimedOut = false;
    ChatMessageModel m_messages;
};

} // namespace korvane
