#pragma once

#include "app/async_value.h"
#include "app/chat_channel.h"
#include "app/chat_providers.h"
#include "app/provider_subscription.h"
#include "core/async/clock.h"
#include "data/database/messages_table.h"
#include "data/database/nodes_table.h"
#include "data/mesh/feed_entry.h"
#include "data/mesh/feed_window.h"
#include "data/mesh/message_filter.h"
#include "features/chat/chat_bubble_model.h"
#include "features/chat/chat_message_model.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;
class OpenChats;
class ProviderContainer;

// The view model of one chat's screen (ChatFeedModel { chatId: "dm:42" }): the chat's messages,
// newest first, as a keyed list (by row id) after two passes (messages of ignored nodes, then the
// word filter, each marking the rows it keeps specially), with the loading and failure states of
// the feed query, the feed limit and whether older messages can be loaded (from the database, or
// for a channel page by page from the mirror), the stored read marker, the unread count, the
// title, the draft of the chat (kept for the run, also across a node database switch), the
// pending jump target, the word-filter menu, the notice that replaces the composer when the chat
// cannot be written to, the key-mismatch warning and the reply target.
//
// Texts go to the message sender without being awaited; a later failure becomes the toast
// "Не отправлено: " and its text. A bare ping word in the primary channel is first put to the
// user: the model raises pingPending and the page answers with answerPing().
//
// While it has a chat and its page is on screen (shown: the top page of the current tab, not
// covered by another page), the model counts as a screen showing the chat (OpenChats), so that
// the chat raises no alerts while the user reads it, and notes there the rows it showed, so that
// none of them alerts once the user has left; a chat kept open on a hidden tab alerts as any
// other. It tells the chat's unread count so (chatOnScreenProvider), also while the page stays in
// a window the user is away from (inWindow), and while its feed follows the newest messages
// there, up to which row it has taken them in: a text stored after it is on its way to the list,
// not yet unread beside it. Everything keyed by the chat is dropped and
// subscribed again when the chat id changes, so a result of the previous chat never reaches the new
// one; work that waited (a mirror page, a send, the ping question) checks that the model and its
// chat are still there before it touches the model. Made by QML (the container is found through the
// engine when the component is complete) or by C++ with a container. Lives on the UI thread.
//
// Which rows are loaded and what the reader has seen is the business of a FeedWindow, which the
// model wires to the feed's providers and its list: a feed follows the newest messages (up to its
// limit) while the list is at the newest message, and holds a range of keys that new messages stay
// out of while the list is away from it (holdRows(), followNewest()), growing at either end as the
// reader scrolls there (loadOlder(), loadNewer()). How the chat is entered (the waits for the
// marker and the count, a larger limit or a range from the first unread message down) is a
// FeedEntry's business, which the model feeds with what the providers say and whose requests it
// carries out; the model is ready once the entry is done. What the list reports on screen
// (markSeenRange()) moves the stored read marker only over what was shown, in order. A page of the
// feed read from another node database or another selection of rows (the mirror's) starts the visit
// afresh. A run of the query again (another limit, another range) keeps the rows shown until its
// result comes.
class KORVANE_APP_EXPORT ChatFeedModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    // The page is the one on screen, in front of the user; true until the page says otherwise.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    // The page is the one its window shows (its tab current, no page above it), whether the user
    // is in front of the window or not; true until the page says otherwise. Shown but for the
    // window (another window in front, the window minimised), the page keeps what came meanwhile
    // on screen for the user's return.
    Q_PROPERTY(bool inWindow READ isInWindow WRITE setInWindow NOTIFY inWindowChanged)
    // The feed holds a range of rows that new messages stay out of (it does not follow them).
    Q_PROPERTY(bool holdingRows READ isHoldingRows NOTIFY feedChanged)
    // The rows loaded end at the chat's newest message.
    Q_PROPERTY(bool reachesNewest READ reachesNewest NOTIFY feedChanged)
    Q_PROPERTY(bool isDirect READ isDirect NOTIFY chatIdChanged)
    // The peer of a direct chat; -1 for a channel.
    // a double for QML, whose tools know no 64-bit integer; node numbers fit it exactly
    Q_PROPERTY(double peerNum READ peerNum NOTIFY chatIdChanged)
    // The channel's title, or the peer's long name or node id.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The rows shown, reactions included, with their filtered and collapsed marks.
    Q_PROPERTY(korvane::ChatMessageModel* messages READ messages CONSTANT)
    // The same rows as the message list draws them: bubbles with their reactions attached.
    Q_PROPERTY(korvane::ChatBubbleModel* bubbles READ bubbles CONSTANT)
    // The feed has not arrived yet.
    Q_PROPERTY(bool loading READ isLoading NOTIFY feedChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY feedChanged)
    Q_PROPERTY(int feedLimit READ feedLimit NOTIFY feedChanged)
    // How many rows the feed query returned, before any pass took rows out.
    Q_PROPERTY(int feedRowCount READ feedRowCount NOTIFY feedChanged)
    // Older messages may exist: the feed is full up to its limit, or (a channel with the mirror
    // active) the mirror has not run out of history during this visit.
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY feedChanged)
    // A page of mirror history is being fetched and stored.
    Q_PROPERTY(bool loadingOlder READ isLoadingOlder NOTIFY feedChanged)
    Q_PROPERTY(bool mirrorExhausted READ isMirrorExhausted NOTIFY feedChanged)
    Q_PROPERTY(bool hasReadMarker READ hasReadMarker NOTIFY readMarkerChanged)
    // Invalid while there is none.
    Q_PROPERTY(QDateTime readMarker READ readMarker NOTIFY readMarkerChanged)
    // 0 while the count is not known.
    Q_PROPERTY(qint64 unreadCount READ unreadCount NOTIFY unreadCountChanged)
    // The count on the jump-to-bottom button: up to "999", then "999+".
    Q_PROPERTY(QString unreadBadgeText READ unreadBadgeText NOTIFY unreadCountChanged)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY unreadCountChanged)
    Q_PROPERTY(bool mirrorActive READ isMirrorActive NOTIFY mirrorActiveChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    // The packet id the list should scroll to, -1 for none; jumpIndex is its row once loaded.
    Q_PROPERTY(qint64 jumpPacketId READ jumpPacketId NOTIFY jumpChanged)
    Q_PROPERTY(int jumpIndex READ jumpIndex NOTIFY jumpChanged)
    // The entry work is done: the feed holds the unread messages (up to 500), and
    // visitReadMark is the read marker as it stood on entry, or on entering again (invalid for
    // none). The marker of the visit stays while the stored one advances, so a "new messages"
    // divider keeps its place.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(QDateTime visitReadMark READ visitReadMark NOTIFY readyChanged)
    // Why the last jump failed; empty otherwise.
    Q_PROPERTY(QString actionError READ actionError NOTIFY actionErrorChanged)

    // --- the word filter
    // The filter is on, so the page offers its menu.
    Q_PROPERTY(bool filterAvailable READ isFilterAvailable NOTIFY filterChanged)
    // The received messages the filter marks in the rows fetched.
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY filterChanged)
    // Marked messages are shown (collapsed by the list) instead of left out.
    Q_PROPERTY(bool showFiltered READ showFiltered WRITE setShowFiltered NOTIFY filterChanged)
    // The user switched the filter off for this chat ("messages.filter.offChats").
    Q_PROPERTY(bool filterOffHere READ isFilterOffHere NOTIFY filterChanged)
    Q_PROPERTY(bool filterBadgeVisible READ isFilterBadgeVisible NOTIFY filterChanged)
    // The menu's first row, "Показать 2 отфильтрованных" or "Скрыть ..."; empty when not offered.
    Q_PROPERTY(QString showFilteredText READ showFilteredText NOTIFY filterChanged)
    // "Отключить фильтрацию" or "Включить фильтрацию".
    Q_PROPERTY(QString filterHereText READ filterHereText NOTIFY filterChanged)

    // --- writing
    // The rows that decide whether the chat can be written to have been read: the node rows
    // (the peer's, or its absence) for a direct chat, the channel list for a channel. Until then
    // nothing is blocked, encrypted or writable, and a direct chat's title is only the name the
    // chat list already showed.
    Q_PROPERTY(bool writeStateKnown READ isWriteStateKnown NOTIFY writeStateChanged)
    // Why the chat cannot be written to, shown instead of the composer; empty when it can, and
    // while the write state is not known.
    Q_PROPERTY(QString writeBlock READ writeBlock NOTIFY writeStateChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY writeStateChanged)
    // A direct chat whose messages are encrypted with the peer's key (nothing blocks writing).
    Q_PROPERTY(bool encrypted READ isEncrypted NOTIFY writeStateChanged)
    // A direct chat whose peer announced a key that differs from the stored one.
    Q_PROPERTY(bool keyMismatch READ hasKeyMismatch NOTIFY writeStateChanged)
    Q_PROPERTY(bool hasReplyTarget READ hasReplyTarget NOTIFY replyTargetChanged)
    // Row id of the message the next text answers; -1 for none.
    Q_PROPERTY(qint64 replyMessageId READ replyMessageId NOTIFY replyTargetChanged)
    Q_PROPERTY(QString replyAuthor READ replyAuthor NOTIFY replyTargetChanged)
    Q_PROPERTY(QString replyBody READ replyBody NOTIFY replyTargetChanged)
    // A ping question waits for answerPing(): its text, and whether the "services" channel is
    // there to send to.
    Q_PROPERTY(bool pingPending READ isPingPending NOTIFY pingChanged)
    Q_PROPERTY(QString pingText READ pingText NOTIFY pingChanged)
    Q_PROPERTY(bool pingServicesAvailable READ pingServicesAvailable NOTIFY pingChanged)

public:
    // The answers to the ping question.
    enum PingChoice { PingToServices, PingSend, PingCancel };
    Q_ENUM(PingChoice)

    // How many more messages a load of older messages asks for.
    static constexpr int olderStep = 100;

    explicit ChatFeedModel(QObject* parent = nullptr);
    ChatFeedModel(ProviderContainer& container, const QString& chatId, QObject* parent = nullptr);
    ~ChatFeedModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString chatId() const { return m_chatId; }
    void setChatId(const QString& chatId);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    bool isInWindow() const { return m_inWindow; }
    void setInWindow(bool inWindow);
    bool isHoldingRows() const { return m_range.has_value(); }
    bool reachesNewest() const { return !m_feed.hasValue() || m_window.reachesNewest(); }
    bool isDirect() const;
    qint64 peerNum() const;
    QString title() const { return m_title; }
    ChatMessageModel* messages() { return &m_messages; }
    ChatBubbleModel* bubbles() { return &m_bubbles; }
    // The container the model works in; null before it has one.
    ProviderContainer* container() const { return m_container; }
    bool isLoading() const;
    QString errorText() const { return m_feed.errorText(); }
    int feedLimit() const { return m_limit; }
    int feedRowCount() const { return int(m_window.rows().size()); }
    bool canLoadMore() const;
    bool isLoadingOlder() const { return m_loadingOlder; }
    bool isMirrorExhausted() const { return m_mirrorExhausted; }
    bool hasReadMarker() const { return m_readMarker.has_value(); }
    QDateTime readMarker() const { return m_readMarker.value_or(QDateTime()); }
    qint64 unreadCount() const { return m_unread; }
    QString unreadBadgeText() const { return badgeText(m_unread); }
    bool hasUnread() const { return m_unread > 0; }
    // `count` as an unread badge says it: the number below 1000, else "999+".
    static QString badgeText(qint64 count);
    bool isMirrorActive() const { return m_mirrorActive; }
    QString draft() const;
    void setDraft(const QString& text);
    qint64 jumpPacketId() const { return m_jump.value_or(-1); }
    int jumpIndex() const;
    QString actionError() const { return m_actionError; }
    bool isReady() const { return m_entry && m_entry->isDone(); }
    QDateTime visitReadMark() const { return m_visitMark.value_or(QDateTime()); }

    bool isFilterAvailable() const { return m_filter.isEnabled(); }
    int filteredCount() const { return int(m_filteredIds.size()); }
    bool showFiltered() const { return m_showFiltered; }
    void setShowFiltered(bool show);
    bool isFilterOffHere() const { return m_offChats.contains(m_chatId); }
    bool isFilterBadgeVisible() const;
    QString showFilteredText() const;
    QString filterHereText() const;

    QString writeBlock() const { return m_writeBlock; }
    bool isWriteStateKnown() const;
    bool canWrite() const { return isWriteStateKnown() && m_writeBlock.isEmpty(); }
    bool isEncrypted() const { return isDirect() && canWrite(); }
    bool hasKeyMismatch() const;
    bool hasReplyTarget() const { return m_reply.has_value(); }
    qint64 replyMessageId() const { return m_reply ? m_reply->id() : -1; }
    QString replyAuthor() const;
    QString replyBody() const { return m_reply ? m_reply->body() : QString(); }
    bool isPingPending() const { return m_ping != nullptr; }
    QString pingText() const { return m_pingText; }
    bool pingServicesAvailable() const { return m_pingServices; }

    // Loads older history, given how many rows the feed query returned: a held range takes in
    // older rows, a full feed gets a larger limit; otherwise a channel with a mirror asks the
    // mirror for the page before the oldest stored mirror message. Does nothing while a mirror
    // page or a range's step is loading.
    Q_INVOKABLE void loadMore(int count);
    // loadMore() with the rows the feed query returned.
    Q_INVOKABLE void loadOlder();
    // A held range that does not reach the newest message takes in newer rows.
    Q_INVOKABLE void loadNewer();
    // The list is away from the newest message (or on its way to the entry's place): the feed
    // holds the rows it has, and new messages stay out of it.
    Q_INVOKABLE void holdRows();
    // The list is at the end of its rows: a held range follows the newest messages again,
    // once it has taken in the rows that came below it.
    Q_INVOKABLE void followNewest();
    // The feed goes to the chat's newest messages, whatever it holds (the jump-to-bottom button).
    Q_INVOKABLE void showNewest();
    // Loads the feed far enough back to hold the message with row id `messageId` and makes it
    // the jump target; a message of another chat or one that is not stored does nothing.
    Q_INVOKABLE void jumpTo(qint64 messageId);
    // The list reached the jump target: forget it.
    Q_INVOKABLE void consumeJump();
    // The reader is back at the chat, which was left at its newest message: a visit starts again
    // as on entry (ready goes false until it is done), with the read mark as it stands now (the
    // divider goes above the first message that came meanwhile) and the unread messages loaded.
    // Nothing happens before the first entry is done.
    Q_INVOKABLE void enterAgain();
    // The user has seen the received messages up to `time`: the stored read marker moves there
    // when that is later; it never moves back.
    Q_INVOKABLE void markSeen(const QDateTime& time);
    // The same for the newest bubble on screen at row `index` of `bubbles` (0 = the newest):
    // up to the newest received bubble at that row or older, or with the newest bubble on
    // screen, up to the newest received message of the feed (its reactions included). Counts
    // everything older as read, seen or not: for the jump-to-bottom button.
    Q_INVOKABLE void markSeenFrom(int index);
    // The bubbles `newest` to `oldest` of `bubbles` are on screen: the stored marker moves over
    // what was shown, in order (FeedWindow::see()).
    Q_INVOKABLE void markSeenRange(int newest, int oldest);
    // The oldest unread bubble among the newest `count` bubbles (all when -1) that was not on
    // screen during the visit; -1 for none (FeedWindow::firstUnseen()).
    int firstUnseenRow(int count = -1) const { return m_window.firstUnseen(bubbleRows(), count); }
    // The mirror's page of the relays of the listed message with row id `messageId`; empty
    // without a usable mirror address or when the mirror does not know the message.
    Q_INVOKABLE QString relayMapUrl(qint64 messageId) const;

    Q_INVOKABLE void toggleShowFiltered() { setShowFiltered(!m_showFiltered); }
    // Switches the word filter off for this chat, or on again when it was off.
    Q_INVOKABLE void toggleFilterHere();

    // The next text answers the listed message with row id `messageId`. A message without the
    // radio's packet id (known only from the mirror) cannot be answered: nothing happens.
    Q_INVOKABLE void replyTo(qint64 messageId);
    Q_INVOKABLE void cancelReply();
    // Answers the listed message with row id `messageId` with an emoji, which also becomes the
    // first recent reaction. No ping question. Like replyTo(), only for a message with a packet
    // id.
    Q_INVOKABLE void react(qint64 messageId, const QString& emoji);
    // The page's answer to the ping question.
    Q_INVOKABLE void answerPing(korvane::ChatFeedModel::PingChoice choice);
    // The composer's text as one part (trimmed; a blank text does nothing); `submitted` tells
    // whether it was handed to the sender.
    Q_INVOKABLE void submit(const QString& text);

    // Hands one part of a composed text to the sender, not waiting for its delivery. The first
    // part of a composition answers the reply target and may raise the ping question (its
    // "services" answer sends to that channel instead and opens it); later parts go as they
    // are. True when the part was handed over, false when it was refused or cancelled.
    QCoro::Task<bool> sendPart(QString text, bool first);
    // loadMore(), loadNewer() and jumpTo(), completing when their work is done.
    QCoro::Task<void> loadMoreTask(int count);
    QCoro::Task<void> loadNewerTask();
    QCoro::Task<void> jumpToTask(qint64 messageId);
    // toggleFilterHere(), completing when the setting is stored.
    QCoro::Task<void> toggleFilterHereTask();

Q_SIGNALS:
    void chatIdChanged();
    void shownChanged();
    void inWindowChanged();
    // The rows shown so far belonged to another node database or selection: the list starts
    // again as for another chat.
    void restarted();
    // The entry went on without the unread count, which came later and shows that the feed does
    // not hold the unread messages: the list enters again (enterAgain()) unless the reader has
    // moved meanwhile.
    void entryLate();
    void titleChanged();
    void feedChanged();
    void readMarkerChanged();
    void unreadCountChanged();
    void mirrorActiveChanged();
    void draftChanged();
    void jumpChanged();
    void actionErrorChanged();
    void readyChanged();
    void filterChanged();
    void writeStateChanged();
    void replyTargetChanged();
    void pingChanged();
    // The page should replace the location with `location` (after a ping went to "services").
    void openLocation(const QString& location);
    // The result of submit().
    void submitted(bool handedOver);

private:
    void attach(ProviderContainer& container);
    void subscribe();
    void updateTitle();
    void updateWriteState();
    // Runs the passes over the fetched rows and updates the shown list and the filter state.
    void rebuildFeed();
    // The entry starts again from the read marker (its waits and lookup dropped).
    void resetEntry();
    // The feed's rows came from another source: the visit starts again with them.
    void restartVisit();
    void setRange(const std::optional<FeedRange>& range);
    // Takes in `FeedWindow::stepRows` more rows at one end of the held range; with `follow`,
    // a step at the new end that reaches the newest message lets the range go instead, the
    // feed following the newest messages.
    QCoro::Task<void> extendRange(bool older, bool follow = false);
    // Looks up the entry's range from the first unread message down, for the entry's lookup
    // number `lookup`.
    QCoro::Task<void> findFirstUnread(QDateTime marker, quint64 lookup);
    void setActionError(const QString& text);
    // One step of the entry work, run whenever what it waits for may have arrived.
    void advanceEntry();
    // The entry is done: the visit starts with the marker as it stands.
    void entered();
    bool usable() const;
    // Brings the registry of open chats in line with the chat and whether it is on screen.
    void updateOpenChat();
    // Tells the chat's unread count that this screen shows the chat (in front of the user, or in
    // a window the user is away from), and which rows it has taken in while it follows the newest
    // messages (chatOnScreenProvider); lets go of it otherwise.
    void updateOnScreen();
    // The messages of the bubbles as the list draws them (reactions attached, so left out).
    QList<Message> bubbleRows() const;
    // Tells OpenChats which rows were on screen, for the alerts.
    void noteSeenRows(const QList<Message>& bubbles, int newest, int oldest);
    void setReplyTarget(std::optional<Message> target);
    void setLoadingOlder(bool loading);
    // The chat list's entry for a channel key, as the provider holds it now.
    std::optional<ChatChannel> channelEntry(const QString& key) const;
    QString nameOf(qint64 nodeNum) const;
    // The peer's long name as the chat list holds it, when that list is already there; empty
    // otherwise. Reads nothing new.
    QString listedName(qint64 nodeNum) const;
    // Asks the ping question when the text is a ping for the primary channel.
    QCoro::Task<PingChoice> pingChoice(QString text);
    // Ends a pending ping question with `choice`, telling the page unless it is going.
    void endPing(PingChoice choice, bool announce = true);
    // Starts a send to this chat; false when it was refused before anything was sent.
    bool startSend(const QString& text, const std::optional<Message>& replyTo, bool emoji);
    bool sendToServices(const QString& text);
    void sendFailed(const std::exception_ptr& error);
    static QCoro::Task<void> finishSend(QPointer<ChatFeedModel> guard, QCoro::Task<void> sending);
    QCoro::Task<void> submitTask(QString text);

    QPointer<ProviderContainer> m_container;
    QString m_chatId;
    ProviderSubscription m_feedSubscription;
    ProviderSubscription m_limitSubscription;
    ProviderSubscription m_rangeSubscription;
    ProviderSubscription m_readSubscription;
    ProviderSubscription m_unreadSubscription;
    ProviderSubscription m_jumpSubscription;
    ProviderSubscription m_mirrorSubscription;
    ProviderSubscription m_channelsSubscription;
    ProviderSubscription m_nodesSubscription;
    ProviderSubscription m_filterSubscription;
    ProviderSubscription m_offChatsSubscription;
    ProviderSubscription m_showIgnoredSubscription;
    ProviderSubscription m_ownNumSubscription;
    ProviderSubscription m_mentionSubscription;

    // The chats on screen, and the chat id this model counts as shown there.
    std::shared_ptr<OpenChats> m_openChats;
    QString m_openedChatId;
    bool m_shown = true;
    bool m_inWindow = true;
    // What this model last told chatOnScreenProvider, and for which chat.
    QString m_screenChatId;
    std::optional<ChatOnScreen> m_screen;

    AsyncValue<FeedPage> m_feed;
    // The rows the feed query returned last (before the passes) and what the reader saw.
    FeedWindow m_window;
    int m_limit = 0;
    std::optional<FeedRange> m_range;
    // A step of the range is on its way.
    bool m_extending = false;
    std::optional<QDateTime> m_readMarker;
    qint64 m_unread = 0;
    bool m_mirrorActive = false;
    bool m_loadingOlder = false;
    bool m_mirrorExhausted = false;
    std::optional<qint64> m_jump;
    QString m_title;
    QString m_actionError;
    // How the chat is entered; made with the container, whose clock it waits on.
    std::unique_ptr<FeedEntry> m_entry;
    // The node database the entry works on.
    std::weak_ptr<AppDatabase> m_entryDatabase;
    std::optional<QDateTime> m_visitMark;

    QHash<qint64, Node> m_nodes;
    // m_nodes holds the node rows as read (possibly none), not merely nothing yet.
    bool m_nodesRead = false;
    QSet<qint64> m_ignored;
    bool m_showIgnored = false;
    MessageFilter m_filter;
    QSet<QString> m_offChats;
    bool m_showFiltered = false;
    QSet<qint64> m_filteredIds;

    QString m_writeBlock;
    std::optional<Message> m_reply;
    std::shared_ptr<QPromise<PingChoice>> m_ping;
    QString m_pingText;
    bool m_pingServices = false;

    ChatMessageModel m_messages;
    ChatBubbleModel m_bubbles;
};

} // namespace korvane
