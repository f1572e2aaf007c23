#include "features/chat/chat_feed_model.h"

#include "app/app_setting_keys.h"
#include "app/chat_channel.h"
#include "app/chat_providers.h"
#include "app/chat_target.h"
#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "app/settings_access.h"
#include "app/shell_providers.h"
#include "core/async/when_finished.h"
#include "core/proto/mesh.h"
#include "core/proto/node_num.h"
#include "data/database/app_database.h"
#include "data/mesh/direct_block.h"
#include "data/mesh/feed_filters.h"
#include "data/mesh/message_sender.h"
#include "data/mesh/open_chats.h"
#include "data/mesh/ping_guard.h"
#include "data/mesh/read_mark.h"
#include "data/mesh/string_list.h"
#include "features/chat/chat_page.h"
#include "mirror/mirror_api.h"
#include "mirror/mirror_config.h"
#include "mirror/mirror_ingest.h"
#include "ui/kit/toasts.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // How long the entry's lookups took ("korvane.chat.feed" at info level).
    Q_LOGGING_CATEGORY(lcChatFeed, "korvane.chat.feed", QtWarningMsg)

    // The key of the channel that bots answer pings in.
    const QString servicesKey = u"services"_s;

    // Whether `message` is shown in the feed of `target` (mirror visibility aside).
    bool belongsTo(const ChatTarget& target, const Message& message)
    {
        if (target.isDirect()) {
            const qint64 peer = target.nodeNum();
            return message.toNum() != proto::kBroadcastNum
                && (message.fromNum() == peer || message.toNum() == peer);
        }
        return message.toNum() == proto::kBroadcastNum
            && message.channelKey() == target.channelKey();
    }

    // The packet id a reply carries, none for a message the radio never numbered (a message
    // known only from the mirror has none that fits 32 bits).
    std::optional<quint32> replyPacketId(const Message& message)
    {
        return canAnswer(message) ? std::optional<quint32>(quint32(message.packetId()))
                                  : std::nullopt;
    }

} // namespace

ChatFeedModel::ChatFeedModel(QObject* parent)
    : QObject(parent)
{
}

ChatFeedModel::ChatFeedModel(ProviderContainer& container, const QString& chatId, QObject* parent)
    : QObject(parent)
    , m_chatId(chatId)
{
    attach(container);
}

ChatFeedModel::~ChatFeedModel()
{
    // A question nobody can answer any more is cancelled, quietly: the page is going too. The
    // send waiting for it finds this model gone and stops.
    endPing(PingCancel, false);
    if (m_openChats && !m_openedChatId.isEmpty())
        m_openChats->close(m_openedChatId);
    m_shown = false;
    m_inWindow = false;
    updateOnScreen();
}

void ChatFeedModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChatFeedModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_entry = std::make_unique<FeedEntry>(*container.read(timeSourceProvider),
        FeedEntry::Screen {
            .raiseLimit = [this](int limit) { raiseFeedLimit(*m_container, m_chatId, limit); },
            .setRange = [this](const std::optional<FeedRange>& range) { setRange(range); },
            .findFirstUnread
            = [this](const QDateTime& marker, quint64 lookup) { findFirstUnread(marker, lookup); },
            .wake = [this] { advanceEntry(); },
            .entered = [this] { entered(); },
            .late = [this] { Q_EMIT entryLate(); },
        });
    subscribe();
}

bool ChatFeedModel::usable() const
{
    return m_container && !m_container->isDisposed() && !m_chatId.isEmpty();
}

void ChatFeedModel::setChatId(const QString& chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
    if (m_container)
        subscribe();
}

void ChatFeedModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    updateOpenChat();
    updateOnScreen();
}

void ChatFeedModel::setInWindow(bool inWindow)
{
    if (inWindow == m_inWindow)
        return;
    m_inWindow = inWindow;
    Q_EMIT inWindowChanged();
    updateOnScreen();
}

void ChatFeedModel::setRange(const std::optional<FeedRange>& range)
{
    if (usable() && range != m_range)
        m_container->set(feedRangeProvider(m_chatId), range);
}

void ChatFeedModel::holdRows()
{
    // Rows on their way (a larger limit) are held once they are there.
    if (!usable() || m_range || !m_feed.hasValue() || m_feed.isLoading())
        return;
    if (const std::optional<FeedRange> range = FeedWindow::holding(m_feed.value()))
        setRange(range);
}

void ChatFeedModel::followNewest()
{
    if (!usable() || !m_range || !m_feed.hasValue() || m_feed.isLoading())
        return;
    // Rows newer than the range are taken in by a step first; once one reaches the newest
    // message the range lets go (texts that come faster than a step is read would keep it
    // short of them otherwise).
    if (!m_window.reachesNewest()) {
        extendRange(false, true);
        return;
    }
    // What the reader loaded stays loaded, as a raised limit does.
    raiseFeedLimit(*m_container, m_chatId, int(m_window.rows().size()));
    setRange(std::nullopt);
}

void ChatFeedModel::showNewest() { setRange(std::nullopt); }

void ChatFeedModel::loadNewer() { loadNewerTask(); }

QCoro::Task<void> ChatFeedModel::loadNewerTask()
{
    if (!m_feed.hasValue() || m_window.reachesNewest())
        co_return;
    auto extending = extendRange(false);
    co_await std::move(extending);
}

QCoro::Task<void> ChatFeedModel::extendRange(bool older, bool follow)
{
    if (!usable() || !m_range || m_extending)
        co_return;
    const QPointer<ChatFeedModel> guard(this);
    const QPointer<ProviderContainer> container(m_container);
    const QString chatId = m_chatId;
    const FeedRange range = *m_range;
    const ChatTarget target = ChatTarget::parse(chatId);
    const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
    const bool includeMirror = !target.isDirect() && container->read(chatMirrorActiveProvider);
    m_extending = true;
    QString failure;
    try {
        const int held = guard ? int(m_window.rows().size()) : 0;
        auto stepping = FeedWindow::extended(
            *db, feedFilterOf(target, includeMirror), range, older, FeedWindow::stepRows);
        const FeedWindow::Extension next = co_await std::move(stepping);
        // A range of another chat, database or selection of rows is no longer this one to grow.
        if (container && !container->isDisposed() && container->read(databaseProvider) == db
            && container->read(feedRangeProvider(chatId)) == std::optional<FeedRange>(range)) {
            if (follow && next.reachedEnd) {
                // The newest messages, as many as hold the rows loaded and those the step
                // passed.
                raiseFeedLimit(*container, chatId, held + FeedWindow::stepRows);
                container->set(feedRangeProvider(chatId), std::optional<FeedRange>());
            } else {
                container->set(feedRangeProvider(chatId), std::optional<FeedRange>(next.range));
            }
        }
    } catch (...) {
        failure = u"История не загружена: "_s + errorMessage(std::current_exception());
    }
    if (!guard)
        co_return;
    m_extending = false;
    if (!failure.isEmpty() && chatId == m_chatId)
        Toasts::instance()->error(failure);
}

void ChatFeedModel::restartVisit()
{
    // Rows of the other source share ids with the ones shown: the list takes them as new rows.
    m_messages.setRows({});
    m_bubbles.setFeed({}, {}, {});
    setReplyTarget(std::nullopt);
    m_jump.reset();
    m_mirrorExhausted = false;
    const bool wasReady = isReady();
    resetEntry();
    m_visitMark.reset();
    m_bubbles.setVisitMark(std::nullopt);
    if (wasReady)
        Q_EMIT readyChanged();
    updateOnScreen();
    Q_EMIT restarted();
}

void ChatFeedModel::resetEntry()
{
    if (!m_entry)
        return;
    m_entry->restart();
    m_entryDatabase.reset();
    if (usable())
        m_entryDatabase = m_container->read(databaseProvider);
}

void ChatFeedModel::updateOnScreen()
{
    std::optional<ChatOnScreen> screen;
    const std::shared_ptr<AppDatabase> db
        = usable() ? m_container->read(databaseProvider) : nullptr;
    // Also while the user is away from the window the page stays in: what comes is on its way
    // to the list there, which the badges agree with.
    if (db && (m_shown || m_inWindow)) {
        screen = ChatOnScreen {};
        // While the feed follows the newest messages, a text stored after its newest row is on
        // its way here: it counts as read once it shows, or as unread if it comes in below what
        // shows. Counted before it arrived, it lit the badges for the moment between.
        if (isReady() && !m_range && m_feed.hasValue() && !m_feed.hasError()
            && isFeedSourceIn(m_window.page().source, db->path()))
            screen->followedUpTo = m_window.rows().isEmpty()
                ? QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)
                : m_window.rows().first().rxTime();
    }
    const bool container = m_container && !m_container->isDisposed();
    if (!m_screenChatId.isEmpty() && (m_screenChatId != m_chatId || !screen)) {
        // Only what this model said: another screen of the chat may have said more since.
        if (container && m_container->read(chatOnScreenProvider(m_screenChatId)) == m_screen)
            m_container->set(chatOnScreenProvider(m_screenChatId), std::nullopt);
        m_screenChatId.clear();
        m_screen.reset();
    }
    if (!screen || !container || m_container->read(chatOnScreenProvider(m_chatId)) == screen)
        return;
    m_screenChatId = m_chatId;
    m_screen = screen;
    m_container->set(chatOnScreenProvider(m_chatId), screen);
}

void ChatFeedModel::updateOpenChat()
{
    const QString open = usable() && m_shown ? m_chatId : QString();
    if (open == m_openedChatId)
        return;
    if (m_openChats && !m_openedChatId.isEmpty())
        m_openChats->close(m_openedChatId);
    m_openedChatId.clear();
    if (open.isEmpty())
        return;
    if (!m_openChats)
        m_openChats = m_container->read(openChatsProvider);
    m_openChats->open(open);
    m_openedChatId = open;
}

bool ChatFeedModel::isDirect() const { return ChatTarget::parse(m_chatId).isDirect(); }

qint64 ChatFeedModel::peerNum() const
{
    const ChatTarget target = ChatTarget::parse(m_chatId);
    return target.isDirect() ? qint64(target.nodeNum()) : -1;
}

void ChatFeedModel::subscribe()
{
    // The previous chat's state goes first, so none of it is shown for the new one. The
    // show-filtered choice and a mirror load under way stay: they belong to the screen.
    m_feedSubscription.reset();
    m_limitSubscription.reset();
    m_rangeSubscription.reset();
    m_readSubscription.reset();
    m_unreadSubscription.reset();
    m_jumpSubscription.reset();
    m_mirrorSubscription.reset();
    m_channelsSubscription.reset();
    m_nodesSubscription.reset();
    m_filterSubscription.reset();
    m_offChatsSubscription.reset();
    m_showIgnoredSubscription.reset();
    m_ownNumSubscription.reset();
    m_mentionSubscription.reset();
    endPing(PingCancel);
    m_feed = {};
    m_window = {};
    m_range.reset();
    m_extending = false;
    m_readMarker.reset();
    m_unread = 0;
    m_mirrorActive = false;
    m_mirrorExhausted = false;
    m_jump.reset();
    m_filteredIds.clear();
    m_messages.setMarks({}, {});
    m_messages.setRows({});
    m_bubbles.setFeed({}, {}, {});
    m_bubbles.setVisitMark(std::nullopt);
    setReplyTarget(std::nullopt);
    setActionError({});
    const bool wasReady = isReady();
    resetEntry();
    m_visitMark.reset();
    if (wasReady)
        Q_EMIT readyChanged();

    // The registry of open chats learns about the switch before the new chat's entry runs.
    updateOpenChat();
    updateOnScreen();

    if (!usable()) {
        m_title.clear();
        Q_EMIT titleChanged();
        Q_EMIT feedChanged();
        Q_EMIT readMarkerChanged();
        Q_EMIT unreadCountChanged();
        Q_EMIT mirrorActiveChanged();
        Q_EMIT jumpChanged();
        Q_EMIT draftChanged();
        Q_EMIT filterChanged();
        updateWriteState();
        return;
    }
    ProviderContainer& container = *m_container;
    const QString chatId = m_chatId;
    const bool direct = isDirect();

    m_bubbles.setClock(*container.read(timeSourceProvider));

    // What the bubbles read beside the rows: the own node (mentions) and the mention colour.
    m_ownNumSubscription = container.listen(
        ownNodeNumProvider,
        [this](const quint32& num) {
            m_bubbles.setOwnNum(num == 0 ? std::nullopt : std::optional<quint32>(num));
        },
        true);
    m_mentionSubscription = container.listen(
        mentionColorProvider,
        [this](const std::optional<Accent>& accent) {
            m_bubbles.setMentionAccent(
                accent ? std::optional<QColor>(accent->color) : std::nullopt);
        },
        true);

    m_filterSubscription = container.listen(
        messageFilterProvider,
        [this](const MessageFilter& filter) {
            m_filter = filter;
            rebuildFeed();
        },
        true);
    m_offChatsSubscription = container.listen(
        messageFilterOffChatsProvider,
        [this](const QSet<QString>& chats) {
            m_offChats = chats;
            rebuildFeed();
        },
        true);
    m_showIgnoredSubscription = container.listen(
        showIgnoredMessagesProvider,
        [this](const bool& show) {
            m_showIgnored = show;
            rebuildFeed();
        },
        true);
    // Only what the chat shows of the nodes: the texts of a busy mesh change their heard times,
    // and the whole node table read again with each of them, every bubble built again after it.
    m_nodesSubscription = container.listen(
        nodeNamesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            // The node rows being read again keep the ones shown: dropping them for that moment
            // would turn names into ids and hide the composer of a direct chat.
            if (nodes.isLoading() && !nodes.hasValue() && !m_nodes.isEmpty())
                return;
            // Until the rows are read a missing peer row means nothing: no notice, no open lock.
            m_nodesRead = nodes.hasValue() || nodes.hasError();
            const QList<Node> list = nodes.valueOr({});
            m_nodes.clear();
            QSet<qint64> ignored;
            for (const Node& node : list) {
                m_nodes.insert(node.num(), node);
                if (node.isIgnored())
                    ignored.insert(node.num());
            }
            m_messages.setNodes(list);
            m_bubbles.setNodes(m_nodes);
            const bool ignoredChanged = ignored != m_ignored;
            m_ignored = ignored;
            updateTitle();
            updateWriteState();
            if (ignoredChanged)
                rebuildFeed();
            // The reply banner names the author from the node rows.
            if (m_reply)
                Q_EMIT replyTargetChanged();
        },
        true);
    m_limitSubscription = container.listen(
        feedLimitProvider(chatId),
        [this](const int& limit) {
            m_limit = limit;
            Q_EMIT feedChanged();
        },
        true);
    m_rangeSubscription = container.listen(
        feedRangeProvider(chatId),
        [this](const std::optional<FeedRange>& range) {
            m_range = range;
            Q_EMIT feedChanged();
            updateOnScreen();
        },
        true);
    m_feedSubscription = container.listen(
        feedPageProvider(chatId),
        [this](const AsyncValue<FeedPage>& feed) {
            // A failed re-run keeps the rows it had. A run again with another limit or range
            // keeps them too, as the feed's value: the list stays on screen instead of giving
            // way to the busy ring until the result comes.
            m_feed = feed.hasValue() || feed.hasError() || !m_feed.hasValue() ? feed
                                                                              : m_feed.reloading();
            if (feed.hasValue()) {
                const QDateTime now = m_container->read(timeSourceProvider)->now();
                m_messages.setNow(now);
                m_bubbles.setNow(now);
                if (m_window.setPage(feed.value()))
                    restartVisit();
                rebuildFeed();
            }
            Q_EMIT feedChanged();
            Q_EMIT jumpChanged();
            advanceEntry();
            updateOnScreen();
        },
        true);
    m_readSubscription = container.listen(
        feedReadProvider(chatId),
        [this](const AsyncValue<std::optional<QDateTime>>& marker) {
            m_readMarker = marker.valueOr(std::nullopt);
            // Texts seen while the marker's write was on its way may follow it now.
            const std::optional<QDateTime> next = m_window.setMarker(m_readMarker, bubbleRows());
            Q_EMIT readMarkerChanged();
            if (next)
                markSeen(*next);
            advanceEntry();
        },
        true);
    m_unreadSubscription = container.listen(
        unreadCountProvider(chatId),
        [this](const AsyncValue<qint64>& count) {
            const qint64 value = count.valueOr(0);
            if (value != m_unread) {
                m_unread = value;
                Q_EMIT unreadCountChanged();
            }
            advanceEntry();
        },
        true);
    m_jumpSubscription = container.listen(
        chatJumpProvider(chatId),
        [this](const std::optional<qint64>& target) {
            m_jump = target;
            Q_EMIT jumpChanged();
        },
        true);
    // The bubbles show what the mirror heard in every chat; only a channel loads its history.
    m_mirrorSubscription = container.listen(
        chatMirrorActiveProvider,
        [this, direct](const bool& active) {
            m_bubbles.setMirrorActive(active);
            if (direct || active == m_mirrorActive)
                return;
            m_mirrorActive = active;
            Q_EMIT mirrorActiveChanged();
            Q_EMIT feedChanged();
        },
        true);
    if (!direct) {
        m_channelsSubscription = container.listen(
            chatChannelsProvider,
            [this](const AsyncValue<QList<ChatChannel>>&) {
                updateTitle();
                updateWriteState();
            },
            true);
    }
    Q_EMIT mirrorActiveChanged();
    Q_EMIT draftChanged();
    Q_EMIT filterChanged();
    updateWriteState();
    advanceEntry();
}

void ChatFeedModel::advanceEntry()
{
    if (!m_entry || !usable())
        return;
    ProviderContainer& container = *m_container;
    // An entry under way when the node database changed was the previous radio's: its marker,
    // its count and a lookup on its way are dropped, and it starts again on the new database.
    // (The feed's page of the new database need not say so: the previous one may have sent none
    // before the switch.)
    const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
    if (!m_entry->isDone() && db != m_entryDatabase.lock()) {
        m_entry->restart();
        m_entryDatabase = db;
    }
    // A marker or a count that cannot be read counts as none rather than keeping the feed
    // unready.
    const AsyncValue<std::optional<QDateTime>>& marker = container.read(feedReadProvider(m_chatId));
    const AsyncValue<qint64>& unread = container.read(unreadCountProvider(m_chatId));
    m_entry->advance({
        .markerKnown = marker.hasValue() || marker.hasError(),
        .marker = marker.valueOr(std::nullopt),
        .unreadKnown = unread.hasValue() || unread.hasError(),
        .unread = unread.valueOr(0),
        .rows = m_window.rows(),
        .feedLoading = m_feed.isLoading(),
        .limit = m_limit,
        .range = m_range,
    });
}

void ChatFeedModel::entered()
{
    m_visitMark = m_entry->entryMark();
    m_window.startVisit(m_readMarker);
    m_bubbles.setVisitMark(m_visitMark);
    Q_EMIT readyChanged();
    updateOnScreen();
}

QCoro::Task<void> ChatFeedModel::findFirstUnread(QDateTime marker, quint64 lookup)
{
    const QPointer<ChatFeedModel> guard(this);
    const QPointer<ProviderContainer> container(m_container);
    const QString chatId = m_chatId;
    const ChatTarget target = ChatTarget::parse(chatId);
    const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
    const FeedFilter feed
        = feedFilterOf(target, !target.isDirect() && container->read(chatMirrorActiveProvider));
    std::optional<FeedWindow::Entry> entry;
    QElapsedTimer took;
    took.start();
    qCInfo(lcChatFeed, "entry of %s: looking up the first unread message", qUtf8Printable(chatId));
    try {
        auto placing = FeedWindow::atFirstUnread(*db, feed, marker);
        entry = co_await std::move(placing);
    } catch (...) {
        // The feed then shows the newest messages, as for a chat without unread ones.
        entry.reset();
    }
    qCInfo(lcChatFeed, "entry of %s: first unread message looked up in %lld ms",
        qUtf8Printable(chatId), qint64(took.elapsed()));
    // Another chat or database has its own entry; an entry started again its own lookup.
    if (!guard || chatId != m_chatId || !usable() || m_container->read(databaseProvider) != db)
        co_return;
    m_entry->anchorFound(lookup, entry);
}

void ChatFeedModel::enterAgain()
{
    if (!usable() || !isReady())
        return;
    resetEntry();
    Q_EMIT readyChanged();
    updateOnScreen();
    advanceEntry();
}

void ChatFeedModel::rebuildFeed()
{
    const IgnoredFeed kept = hideIgnored(m_window.rows(), m_ignored, m_showIgnored);
    FilteredFeed filtered = filterFeed(kept.shown, m_filter, isFilterOffHere(), m_showFiltered);
    m_filteredIds = std::move(filtered.hiddenIds);
    // Marks first, so that a row arrives with its own.
    m_messages.setMarks(m_filteredIds, kept.collapsedIds);
    m_messages.setRows(filtered.shown);
    m_bubbles.setFeed(filtered.shown, m_filteredIds, kept.collapsedIds);
    Q_EMIT filterChanged();
}

void ChatFeedModel::updateTitle()
{
    QString title;
    if (usable()) {
        const ChatTarget target = ChatTarget::parse(m_chatId);
        if (target.isDirect()) {
            // Before the node rows are read, the id would stand where the name comes a moment
            // later: the chat list's name or nothing.
            title = m_nodesRead ? nameOf(target.nodeNum()) : listedName(target.nodeNum());
        } else {
            const std::optional<ChatChannel> entry = channelEntry(target.channelKey());
            title = entry ? entry->title : target.channelKey();
        }
    }
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void ChatFeedModel::updateWriteState()
{
    QString block;
    if (usable() && isWriteStateKnown()) {
        const ChatTarget target = ChatTarget::parse(m_chatId);
        if (target.isDirect()) {
            const auto found = m_nodes.constFind(target.nodeNum());
            const std::optional<Node> peer
                = found == m_nodes.constEnd() ? std::nullopt : std::optional<Node>(*found);
            if (const std::optional<DirectBlock> reason = directBlock(peer)) {
                block = *reason == DirectBlock::noKey
                    ? u"Нет публичного ключа ноды — писать можно будет, когда придёт её NodeInfo."_s
                    : u"Нода не принимает личные сообщения."_s;
            }
        } else {
            const std::optional<ChatChannel> entry = channelEntry(target.channelKey());
            if (!entry || !entry->index)
                block = u"Канал есть только в зеркале — писать в него нельзя."_s;
        }
    }
    // The mismatch flag follows the node rows as well; announce every time, it is cheap.
    m_writeBlock = block;
    Q_EMIT writeStateChanged();
}

bool ChatFeedModel::isWriteStateKnown() const
{
    if (!usable())
        return false;
    if (isDirect())
        return m_nodesRead;
    const AsyncValue<QList<ChatChannel>>& channels = m_container->read(chatChannelsProvider);
    return channels.hasValue() || channels.hasError();
}

bool ChatFeedModel::hasKeyMismatch() const
{
    if (!usable() || !isDirect())
        return false;
    const auto found = m_nodes.constFind(peerNum());
    return found != m_nodes.constEnd() && found->newPublicKey().has_value()
        && !found->newPublicKey()->isEmpty();
}

std::optional<ChatChannel> ChatFeedModel::channelEntry(const QString& key) const
{
    if (!m_container || m_container->isDisposed())
        return std::nullopt;
    for (const ChatChannel& channel : m_container->read(chatChannelsProvider).valueOr({}))
        if (channel.key == key)
            return channel;
    return std::nullopt;
}

QString ChatFeedModel::nameOf(qint64 nodeNum) const
{
    const auto found = m_nodes.constFind(nodeNum);
    if (found != m_nodes.constEnd() && !found->longName().isEmpty())
        return found->longName();
    return proto::nodeIdString(quint32(nodeNum));
}

QString ChatFeedModel::listedName(qint64 nodeNum) const
{
    // Built only by the chat list: a feed opened from elsewhere does not start that query.
    if (!m_container || m_container->isDisposed()
        || !m_container->isBuilt(conversationPeersProvider))
        return {};
    const std::optional<QList<Node>>& peers
        = m_container->read(conversationPeersProvider).maybeValue();
    if (!peers)
        return {};
    for (const Node& node : *peers)
        if (node.num() == nodeNum)
            return node.longName();
    return {};
}

bool ChatFeedModel::isLoading() const
{
    return !m_chatId.isEmpty() && !m_feed.hasValue() && !m_feed.hasError();
}

bool ChatFeedModel::canLoadMore() const
{
    if (!m_feed.hasValue())
        return false;
    if (m_window.page().olderExist)
        return true;
    return !isDirect() && m_mirrorActive && !m_mirrorExhausted;
}

QString ChatFeedModel::draft() const
{
    if (!usable())
        return {};
    return m_container->read(chatDraftsProvider)->value(m_chatId);
}

void ChatFeedModel::setDraft(const QString& text)
{
    if (!usable() || text == draft())
        return;
    const std::shared_ptr<ChatDrafts> drafts = m_container->read(chatDraftsProvider);
    if (text.isEmpty())
        drafts->remove(m_chatId);
    else
        drafts->insert(m_chatId, text);
    Q_EMIT draftChanged();
}

int ChatFeedModel::jumpIndex() const { return m_jump ? m_messages.indexOfPacket(*m_jump) : -1; }

void ChatFeedModel::setShowFiltered(bool show)
{
    if (show == m_showFiltered)
        return;
    m_showFiltered = show;
    rebuildFeed();
}

bool ChatFeedModel::isFilterBadgeVisible() const
{
    return isFilterAvailable() && filteredCount() >= 1 && !m_showFiltered && !isFilterOffHere();
}

QString ChatFeedModel::showFilteredText() const
{
    if (!isFilterAvailable() || filteredCount() == 0 || isFilterOffHere())
        return {};
    return (m_showFiltered ? u"Скрыть "_s : u"Показать "_s) + QString::number(filteredCount())
        + u" отфильтрованных"_s;
}

QString ChatFeedModel::filterHereText() const
{
    return isFilterOffHere() ? u"Включить фильтрацию"_s : u"Отключить фильтрацию"_s;
}

void ChatFeedModel::toggleFilterHere() { toggleFilterHereTask(); }

QCoro::Task<void> ChatFeedModel::toggleFilterHereTask()
{
    if (!usable())
        co_return;
    const QPointer<ChatFeedModel> guard(this);
    const QString chatId = m_chatId;
    const bool onHere = !isFilterOffHere();
    const std::shared_ptr<AppDatabase> db = m_container->read(databaseProvider);
    const QString key = AppSettingKeys::messagesFilterOffChats();
    QString failure;
    try {
        auto reading = db->getSetting(key);
        QStringList chats = decodeStringList(co_await reading);
        chats.removeAll(chatId);
        if (onHere)
            chats.append(chatId);
        auto writing = db->setSetting(key, encodeStringList(chats));
        co_await writing;
    } catch (...) {
        failure = u"Фильтр не переключён: "_s + errorMessage(std::current_exception());
    }
    // The setting's provider redraws the screen; only a failure is this model's to show.
    if (guard && !failure.isEmpty())
        Toasts::instance()->error(failure);
}

void ChatFeedModel::loadOlder() { loadMore(feedRowCount()); }

void ChatFeedModel::loadMore(int count) { loadMoreTask(count); }

QCoro::Task<void> ChatFeedModel::loadMoreTask(int count)
{
    if (m_loadingOlder || !usable())
        co_return;
    ProviderContainer& container = *m_container;
    const QString chatId = m_chatId;
    const int limit = container.read(feedLimitProvider(chatId));
    if (m_range && m_window.page().olderExist) {
        auto extending = extendRange(true);
        co_await std::move(extending);
        co_return;
    }
    if (!m_range && count >= limit) {
        raiseFeedLimit(container, chatId, limit + olderStep);
        co_return;
    }
    const std::shared_ptr<MirrorApi> api = container.read(mirrorApiProvider);
    if (!api || m_mirrorExhausted || ChatTarget::parse(chatId).isDirect())
        co_return;

    const QPointer<ChatFeedModel> guard(this);
    const QPointer<ProviderContainer> owner(&container);
    setLoadingOlder(true);
    QString failure;
    try {
        // The page belongs to the database it was asked for, whatever is in use when it comes.
        const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
        auto finding = db->oldestMirrorId();
        const std::optional<qint64> oldest = co_await finding;
        QList<MirrorMessage> page;
        if (oldest) {
            auto fetching = api->chatHistory(*oldest);
            page = co_await std::move(fetching);
        }
        if (page.isEmpty()) {
            if (guard && chatId == m_chatId && !m_mirrorExhausted) {
                m_mirrorExhausted = true;
                Q_EMIT feedChanged();
            }
        } else {
            MirrorIngest ingest(*db);
            auto storing = ingest.messages(std::move(page));
            co_await std::move(storing);
            // Only the chat that asked grows, even when the screen has moved on meanwhile. A
            // range takes in what came below its old end.
            if (owner && !owner->isDisposed() && !owner->read(feedRangeProvider(chatId))) {
                raiseFeedLimit(*owner, chatId, limit + olderStep);
            } else if (guard && chatId == m_chatId) {
                auto extending = extendRange(true);
                co_await std::move(extending);
            }
        }
    } catch (...) {
        failure = u"История не загружена: "_s + errorMessage(std::current_exception());
    }
    if (!guard)
        co_return;
    if (!failure.isEmpty())
        Toasts::instance()->error(failure);
    setLoadingOlder(false);
}

void ChatFeedModel::setLoadingOlder(bool loading)
{
    if (loading == m_loadingOlder)
        return;
    m_loadingOlder = loading;
    Q_EMIT feedChanged();
}

void ChatFeedModel::consumeJump()
{
    if (!usable())
        return;
    m_container->set(chatJumpProvider(m_chatId), std::nullopt);
}

void ChatFeedModel::markSeen(const QDateTime& time)
{
    if (!usable() || !time.isValid())
        return;
    const AsyncValue<std::optional<QDateTime>>& stored
        = m_container->read(feedReadProvider(m_chatId));
    if (!stored.hasValue())
        return;
    const std::optional<QDateTime> mark = advanceMark(stored.value(), time);
    if (!mark || mark == stored.value())
        return;
    // The marker goes to the radio whose rows were seen: just after a switch of node database the
    // list still shows the other radio's rows until the new ones come.
    const std::shared_ptr<AppDatabase> db = m_container->read(databaseProvider);
    if (!db || !isFeedSourceIn(m_window.page().source, db->path()))
        return;
    // The counts follow the marker at once; the write follows. A marker that could not be stored
    // is taken back, so what the screens count agrees with what the radio's database keeps.
    ProviderContainer& container = *m_container;
    const QString chatId = m_chatId;
    const QDateTime saved = *mark;
    container.set(savedReadMarkProvider(chatId), saved);
    whenFinished(saveReadMark(container, chatId, saved), &container,
        [&container, chatId, saved, db](QFuture<bool> written) {
            try {
                written.waitForFinished();
                if (written.resultCount() > 0)
                    return;
            } catch (...) {
            }
            if (container.isDisposed() || container.read(databaseProvider) != db
                || container.read(savedReadMarkProvider(chatId)) != saved)
                return;
            container.set(savedReadMarkProvider(chatId), std::nullopt);
        });
}

QList<Message> ChatFeedModel::bubbleRows() const
{
    QList<Message> rows;
    rows.reserve(m_bubbles.bubbles().size());
    for (const ChatBubble& bubble : m_bubbles.bubbles())
        rows.append(bubble.message);
    return rows;
}

void ChatFeedModel::markSeenRange(int newest, int oldest)
{
    const QList<Message> bubbles = bubbleRows();
    noteSeenRows(bubbles, newest, oldest);
    if (const std::optional<QDateTime> time = m_window.see(bubbles, newest, oldest))
        markSeen(*time);
}

void ChatFeedModel::noteSeenRows(const QList<Message>& bubbles, int newest, int oldest)
{
    // Only a screen in front of the user sees; the alerts skip what it saw.
    if (!usable() || !m_shown || m_openedChatId != m_chatId || !m_openChats)
        return;
    // Row ids repeat between radios: rows of the radio before a switch, still on screen, are
    // not the new radio's rows of the same ids.
    const std::shared_ptr<AppDatabase> db = m_container->read(databaseProvider);
    if (!db || !isFeedSourceIn(m_window.page().source, db->path()))
        return;
    const int from = std::max(0, newest);
    const int to = std::min(int(bubbles.size()) - 1, oldest);
    for (int i = from; i <= to; ++i)
        m_openChats->noteSeen(db->path(), m_chatId, bubbles.at(i).id());
}

void ChatFeedModel::markSeenFrom(int index)
{
    // The newest bubble on screen shows the reactions under it too; an older one does not show
    // the reactions that came after it.
    const QList<Message> seen = index <= 0 ? m_messages.rows() : bubbleRows();
    if (const std::optional<QDateTime> time = readUpTo(seen, index))
        markSeen(*time);
}

QString ChatFeedModel::relayMapUrl(qint64 messageId) const
{
    if (!usable())
        return {};
    const std::optional<Message> message = m_messages.find(messageId);
    const AsyncValue<MirrorConfig>& config = m_container->read(mirrorConfigProvider);
    if (!message || !message->mirrorId() || !config.hasValue())
        return {};
    const std::optional<QUrl> url = korvane::relayMapUrl(config.value(), *message->mirrorId());
    return url ? url->toString() : QString();
}

QString ChatFeedModel::badgeText(qint64 count)
{
    return count < 1000 ? QString::number(count) : u"999+"_s;
}

void ChatFeedModel::jumpTo(qint64 messageId) { jumpToTask(messageId); }

QCoro::Task<void> ChatFeedModel::jumpToTask(qint64 messageId)
{
    if (!usable())
        co_return;
    const QPointer<ChatFeedModel> guard(this);
    const QPointer<ProviderContainer> container(m_container);
    const QString chatId = m_chatId;
    QString failure;
    try {
        std::optional<Message> message = m_messages.find(messageId);
        if (!message) {
            const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
            auto reading = db->messagesAfter(messageId - 1, 1);
            const QList<Message> rows = co_await reading;
            if (!rows.isEmpty() && rows.first().id() == messageId)
                message = rows.first();
        }
        if (!guard || !container || container->isDisposed() || chatId != m_chatId || !message
            || !belongsTo(ChatTarget::parse(chatId), *message))
            co_return;
        auto jumping = jumpToMessage(*container, chatId, *message);
        co_await jumping;
    } catch (...) {
        failure = u"Не удалось перейти к сообщению: "_s + errorMessage(std::current_exception());
    }
    if (guard && chatId == m_chatId)
        setActionError(failure);
}

void ChatFeedModel::setActionError(const QString& text)
{
    if (text == m_actionError)
        return;
    m_actionError = text;
    Q_EMIT actionErrorChanged();
}

// --- replies, reactions and sending

void ChatFeedModel::setReplyTarget(std::optional<Message> target)
{
    if (!target && !m_reply)
        return;
    m_reply = std::move(target);
    Q_EMIT replyTargetChanged();
}

QString ChatFeedModel::replyAuthor() const
{
    return m_reply ? nameOf(m_reply->fromNum()) : QString();
}

void ChatFeedModel::replyTo(qint64 messageId)
{
    const std::optional<Message> message = m_messages.find(messageId);
    if (message && canAnswer(*message))
        setReplyTarget(message);
}

void ChatFeedModel::cancelReply() { setReplyTarget(std::nullopt); }

void ChatFeedModel::react(qint64 messageId, const QString& emoji)
{
    const std::optional<Message> message = m_messages.find(messageId);
    if (!usable() || !message || !canAnswer(*message) || emoji.isEmpty())
        return;
    // The recent list is a convenience; failing to store it must not stop the reaction.
    [](QPointer<ProviderContainer> container, QString reaction) -> QCoro::Task<void> {
        if (!container || container->isDisposed())
            co_return;
        try {
            auto remembering = rememberReaction(*container, reaction);
            co_await std::move(remembering);
        } catch (...) {
        }
    }(m_container, emoji);
    startSend(emoji, message, true);
}

void ChatFeedModel::submit(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    submitTask(trimmed);
}

QCoro::Task<void> ChatFeedModel::submitTask(QString text)
{
    const QPointer<ChatFeedModel> guard(this);
    auto sending = sendPart(std::move(text), true);
    const bool handedOver = co_await std::move(sending);
    if (guard)
        Q_EMIT submitted(handedOver);
}

QCoro::Task<bool> ChatFeedModel::sendPart(QString text, bool first)
{
    if (!usable())
        co_return false;
    if (!first)
        co_return startSend(text, std::nullopt, false);
    const QPointer<ChatFeedModel> guard(this);
    const QString chatId = m_chatId;
    auto asking = pingChoice(text);
    const PingChoice choice = co_await std::move(asking);
    // An answer given for another chat, or after the screen went, sends nothing.
    if (!guard || chatId != m_chatId || !usable())
        co_return false;
    switch (choice) {
    case PingCancel:
        co_return false;
    case PingToServices:
        co_return sendToServices(text);
    case PingSend:
        break;
    }
    const std::optional<Message> target = m_reply;
    setReplyTarget(std::nullopt);
    co_return startSend(text, target, false);
}

QCoro::Task<ChatFeedModel::PingChoice> ChatFeedModel::pingChoice(QString text)
{
    const std::optional<ChatChannel> entry
        = isDirect() ? std::nullopt : channelEntry(ChatTarget::parse(m_chatId).channelKey());
    if (!PingGuard::shouldAsk(text, entry && entry->primary))
        co_return PingSend;
    const std::optional<ChatChannel> services = channelEntry(servicesKey);
    endPing(PingCancel);
    m_pingServices = services && services->index.has_value();
    m_pingText = u"Пинги принято отправлять в сервисный канал, там отвечают боты."_s;
    if (!m_pingServices)
        m_pingText += u"\n\nКанала Services на ноде нет — добавьте его в настройках каналов."_s;
    auto promise = std::make_shared<QPromise<PingChoice>>();
    promise->start();
    QFuture<PingChoice> answer = promise->future();
    m_ping = promise;
    Q_EMIT pingChanged();
    const PingChoice choice = co_await answer;
    co_return choice;
}

void ChatFeedModel::answerPing(PingChoice choice)
{
    // "Отправить в Services" exists only with that channel; anything else counts as cancel.
    if (choice == PingToServices && !m_pingServices)
        choice = PingCancel;
    endPing(choice);
}

void ChatFeedModel::endPing(PingChoice choice, bool announce)
{
    if (!m_ping)
        return;
    const std::shared_ptr<QPromise<PingChoice>> promise = std::move(m_ping);
    m_ping.reset();
    promise->addResult(choice);
    promise->finish();
    if (announce)
        Q_EMIT pingChanged();
}

bool ChatFeedModel::sendToServices(const QString& text)
{
    const std::optional<ChatChannel> services = channelEntry(servicesKey);
    if (!services || !services->index)
        return false;
    setReplyTarget(std::nullopt);
    const std::shared_ptr<MessageSender> sender = m_container->read(messageSenderProvider);
    finishSend(this, sender->sendToChannel(quint32(*services->index), services->key, text));
    Q_EMIT openLocation(ChatPage::location(services->key));
    return true;
}

bool ChatFeedModel::startSend(
    const QString& text, const std::optional<Message>& replyTo, bool emoji)
{
    if (!usable())
        return false;
    MessageSendOptions options { .emoji = emoji };
    if (replyTo) {
        // Answering a message that has no radio packet id would go out as a plain text.
        options.replyId = replyPacketId(*replyTo);
        if (!options.replyId)
            return false;
    }
    const ChatTarget target = ChatTarget::parse(m_chatId);
    try {
        const std::shared_ptr<MessageSender> sender = m_container->read(messageSenderProvider);
        if (target.isDirect()) {
            finishSend(this, sender->sendDirect(target.nodeNum(), text, options));
            return true;
        }
        const std::optional<ChatChannel> entry = channelEntry(target.channelKey());
        if (!entry || !entry->index)
            return false;
        finishSend(this, sender->sendToChannel(quint32(*entry->index), entry->key, text, options));
        return true;
    } catch (...) {
        sendFailed(std::current_exception());
        return false;
    }
}

QCoro::Task<void> ChatFeedModel::finishSend(
    QPointer<ChatFeedModel> guard, QCoro::Task<void> sending)
{
    try {
        co_await std::move(sending);
    } catch (...) {
        if (guard)
            guard->sendFailed(std::current_exception());
    }
}

void ChatFeedModel::sendFailed(const std::exception_ptr& error)
{
    Toasts::instance()->error(u"Не отправлено: "_s + errorMessage(error));
}

} // namespace korvane
