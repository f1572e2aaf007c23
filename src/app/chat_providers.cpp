#include "app/chat_providers.h"

#include "app/app_setting_keys.h"
#include "app/async_provider_values.h"
#include "app/chat_target.h"
#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/proto/channel_names.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/config_blobs_table.h"
#include "data/mesh/chat_search.h"
#include "data/mesh/feed_window.h"
#include "data/mesh/message_sender.h"
#include "data/mesh/read_mark.h"
#include "data/mesh/recent_reactions.h"
#include "data/mesh/string_list.h"

#include "meshtastic/config.pb.h"

#include <QCoroFuture>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString loraConfigKey = u"config.lora"_s;

    // The preset name of a cached "config.lora" row; the default without one, and for a row that
    // cannot be read (a damaged cache must not empty the channel list).
    QString presetNameOf(const std::optional<ConfigBlob>& lora)
    {
        if (!lora)
            return defaultPresetName();
        const std::optional<meshtastic::Config> config
            = proto::tryFromBuffer<meshtastic::Config>(lora->data());
        return config ? proto::modemPresetName(config->lora()) : defaultPresetName();
    }

    // A stored read marker; anything that is not a valid time is no marker.
    std::optional<QDateTime> parseReadMarker(const std::optional<QString>& stored)
    {
        if (!stored)
            return std::nullopt;
        const QDateTime time = QDateTime::fromString(*stored, Qt::ISODateWithMs);
        return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
    }

    using ReadMark = AsyncValue<std::optional<QDateTime>>;

    // The read marker a chat's radio stored in its own node database (saveReadMark); rebuilt,
    // loading, at a switch of node database.
    const ProviderFamily<QString, ReadMark> _ownReadMarkProvider(
        "ownReadMark", [](ProviderRef<ReadMark>& ref, const QString& chatId) {
            return liveValue(ref,
                ref.watch(databaseProvider)->watchReadMark(readSettingKey(chatId)),
                parseReadMarker);
        });

    // The chat's marker from before each radio kept its own: one time in the application
    // database for every radio, no longer written.
    const ProviderFamily<QString, ReadMark> _sharedReadMarkProvider(
        "sharedReadMark", [](ProviderRef<ReadMark>& ref, const QString& chatId) {
            return liveValue(ref,
                ref.watch(appDatabaseProvider)->watchSetting(readSettingKey(chatId)),
                parseReadMarker);
        });

    // The later of the two stored markers, and of the one just saved. Loading until both stored
    // ones are known: a count against one of them alone would show texts as unread that the
    // other marks read. Failed when either read failed.
    ReadMark laterMark(
        const ReadMark& own, const ReadMark& shared, const std::optional<QDateTime>& saved)
    {
        std::optional<std::optional<QDateTime>> mark;
        if (own.hasValue() && shared.hasValue())
            mark = advanceMark(advanceMark(shared.value(), own.value()), saved);
        if (own.hasError() || shared.hasError()) {
            const ReadMark& failed = own.hasError() ? own : shared;
            return ReadMark::failure(failed.errorText(), failed.exception(), mark);
        }
        return mark ? ReadMark::data(*mark) : ReadMark::loading();
    }

    // The peers of the conversations, ascending; a list equal to the last one changes nothing.
    const Provider<QList<quint32>> _conversationPeerNumsProvider(
        "conversationPeerNums", [](ProviderRef<QList<quint32>>& ref) {
            QList<quint32> peers;
            for (const Conversation& conversation : ref.watch(conversationsProvider).valueOr({}))
                peers.append(conversation.peer);
            std::sort(peers.begin(), peers.end());
            peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
            return peers;
        });

    const Provider<QStringList> _messageFilterWordsProvider(
        "messageFilterWords", [](ProviderRef<QStringList>& ref) {
            return settingValue(ref, AppSettingKeys::messagesFilterWords(), decodeStringList);
        });

} // namespace

QString defaultPresetName() { return u"LongFast"_s; }

FeedFilter feedFilterOf(const ChatTarget& target, bool includeMirror)
{
    if (target.isDirect())
        return { .peer = target.nodeNum() };
    return { .channelKey = target.channelKey(), .includeMirror = includeMirror };
}

const Provider<bool> chatMirrorActiveProvider(
    "chatMirrorActive", [](ProviderRef<bool>& ref) { return ref.watch(mirrorActiveProvider); });

const Provider<AsyncValue<QList<MeshChannel>>> channelsProvider(
    "channels", [](ProviderRef<AsyncValue<QList<MeshChannel>>>& ref) {
        return liveValue(ref, ref.watch(databaseProvider)->watchChannels());
    });

const Provider<AsyncValue<QString>> presetNameProvider(
    "presetName", [](ProviderRef<AsyncValue<QString>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        auto query
            = db->watch<QString>({ ConfigBlobsTable::info().name() }, [](Connection& connection) {
                  return presetNameOf(AppDatabase::readConfigBlob(connection, loraConfigKey));
              });
        return liveValue(ref, std::move(query));
    });

const Provider<AsyncValue<QStringList>> _messageChannelKeysProvider(
    "messageChannelKeys", [](ProviderRef<AsyncValue<QStringList>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const bool includeMirror = ref.watch(chatMirrorActiveProvider);
        return liveValue(ref, db->watchMessageChannelKeys(includeMirror));
    });

const Provider<AsyncValue<QSet<QString>>> hiddenChannelsProvider(
    "hiddenChannels", [](ProviderRef<AsyncValue<QSet<QString>>>& ref) {
        return liveValue(ref, ref.watch(databaseProvider)->watchHiddenChannels(),
            [](const QStringList& keys) { return QSet<QString>(keys.begin(), keys.end()); });
    });

const Provider<AsyncValue<QList<ChatChannel>>> chatChannelsProvider(
    "chatChannels", [](ProviderRef<AsyncValue<QList<ChatChannel>>>& ref) {
        const AsyncValue<QList<MeshChannel>>& channels = ref.watch(channelsProvider);
        const QString preset = ref.watch(presetNameProvider).valueOr(defaultPresetName());
        const QStringList keys = ref.watch(_messageChannelKeysProvider).valueOr({});
        const QSet<QString> hidden = ref.watch(hiddenChannelsProvider).valueOr({});
        std::optional<QList<ChatChannel>> list;
        if (channels.hasValue())
            list = ChatChannel::list(channels.value(), preset, keys, hidden);
        if (channels.hasError())
            return AsyncValue<QList<ChatChannel>>::failure(channels.errorText(), {}, list);
        if (!list)
            return AsyncValue<QList<ChatChannel>>::loading();
        return AsyncValue<QList<ChatChannel>>::data(*list);
    });

const Provider<AsyncValue<QList<Conversation>>> conversationsProvider(
    "conversations", [](ProviderRef<AsyncValue<QList<Conversation>>>& ref) {
        return liveValue(
            ref, ref.watch(databaseProvider)->watchConversations(), &Conversation::fromDirect);
    });

const Provider<AsyncValue<QList<Node>>> conversationPeersProvider(
    "conversationPeers", [](ProviderRef<AsyncValue<QList<Node>>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const bool withMirror = ref.watch(mirrorActiveProvider);
        const QList<quint32> peers = ref.watch(_conversationPeerNumsProvider);
        return liveValue(ref, db->watchNodeNamesIn(peers, withMirror));
    });

const Provider<AsyncValue<QList<Node>>> nodeNamesProvider(
    "nodeNames",
    [](ProviderRef<AsyncValue<QList<Node>>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const bool withMirror = ref.watch(mirrorActiveProvider);
        return liveValue(ref, db->watchNodeNames(withMirror));
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<QString, int> feedLimitProvider(
    "feedLimit", [](ProviderRef<int>&, const QString&) { return initialFeedLimit; });

const ProviderFamily<QString, std::optional<FeedRange>> feedRangeProvider("feedRange",
    [](ProviderRef<std::optional<FeedRange>>& ref,
        const QString& chatId) -> std::optional<FeedRange> {
        // Watched only to start again: the keys belong to the rows of one database and one
        // selection of them.
        ref.watch(databaseProvider);
        if (!ChatTarget::parse(chatId).isDirect())
            ref.watch(chatMirrorActiveProvider);
        return std::nullopt;
    });

namespace {
    const QString withMirrorRows = u"|mirror"_s;
} // namespace

QString feedSourceOf(const QString& databasePath, const ChatTarget& target, bool includeMirror)
{
    return databasePath + (!target.isDirect() && includeMirror ? withMirrorRows : QString());
}

bool isFeedSourceIn(const QString& source, const QString& databasePath)
{
    return source == databasePath || source == databasePath + withMirrorRows;
}

const ProviderFamily<QString, AsyncValue<FeedPage>> feedPageProvider(
    "feedPage", [](ProviderRef<AsyncValue<FeedPage>>& ref, const QString& chatId) {
        const ChatTarget target = ChatTarget::parse(chatId);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const bool includeMirror = !target.isDirect() && ref.watch(chatMirrorActiveProvider);
        const QString source = feedSourceOf(db->path(), target, includeMirror);
        if (const std::optional<FeedRange> range = ref.watch(feedRangeProvider(chatId))) {
            return liveValue(ref, db->watchFeedRange(feedFilterOf(target, includeMirror), *range),
                [source](FeedPage page) {
                    page.source = source;
                    return page;
                });
        }
        const int limit = ref.watch(feedLimitProvider(chatId));
        const auto newest = [limit, source](const QList<Message>& rows) {
            return FeedPage { .rows = rows, .olderExist = rows.size() >= limit, .source = source };
        };
        if (target.isDirect())
            return liveValue(ref, db->watchDirectMessages(target.nodeNum(), limit), newest);
        return liveValue(
            ref, db->watchChannelMessages(target.channelKey(), includeMirror, limit), newest);
    });

const ProviderFamily<QString, AsyncValue<QList<Message>>> feedMessagesProvider(
    "feedMessages", [](ProviderRef<AsyncValue<QList<Message>>>& ref, const QString& chatId) {
        const AsyncValue<FeedPage>& page = ref.watch(feedPageProvider(chatId));
        std::optional<QList<Message>> rows;
        if (page.hasValue())
            rows = page.value().rows;
        if (page.hasError())
            return AsyncValue<QList<Message>>::failure(page.errorText(), page.exception(), rows);
        if (page.isLoading())
            return rows ? AsyncValue<QList<Message>>::data(*rows).reloading()
                        : AsyncValue<QList<Message>>::loading();
        return AsyncValue<QList<Message>>::data(*rows);
    });

const ProviderFamily<QString, std::optional<QDateTime>> savedReadMarkProvider("savedReadMark",
    [](ProviderRef<std::optional<QDateTime>>& ref, const QString&) -> std::optional<QDateTime> {
        // Watched only to start again: a marker belongs to the radio it was saved on.
        ref.watch(databaseProvider);
        return std::nullopt;
    });

const ProviderFamily<QString, AsyncValue<std::optional<QDateTime>>> feedReadProvider(
    "feedRead", [](ProviderRef<AsyncValue<std::optional<QDateTime>>>& ref, const QString& chatId) {
        // Built again, loading, at a switch of node database, as the stored markers are.
        ref.watch(databaseProvider);
        // The markers are listened to rather than watched, and the later one is set, which a
        // value equal to the last one does not change: the stored marker that catches up with
        // the one just saved builds no count against the marker again.
        ProviderContainer& container = ref.container();
        const auto later = [&container, chatId] {
            // Copied: a reference is valid only until its provider changes.
            const ReadMark own = container.read(_ownReadMarkProvider(chatId));
            const ReadMark shared = container.read(_sharedReadMarkProvider(chatId));
            // The feed stores an own marker only past the one shown here, so it is never older
            // than the shared one, which is no longer written. An older own one is the copy of
            // the settings that the split of the earlier single database left in the node file,
            // from before the shared marker moved on.
            return laterMark(own, shared, container.read(savedReadMarkProvider(chatId)));
        };
        auto subscriptions = std::make_shared<std::vector<ProviderSubscription>>();
        const std::function<void(ReadMark)> set = ref.setter();
        const auto update = [set, later] { set(later()); };
        subscriptions->push_back(container.listen(
            _ownReadMarkProvider(chatId), [update](const ReadMark&) { update(); }));
        subscriptions->push_back(container.listen(
            _sharedReadMarkProvider(chatId), [update](const ReadMark&) { update(); }));
        subscriptions->push_back(container.listen(savedReadMarkProvider(chatId),
            [update](const std::optional<QDateTime>&) { update(); }));
        ref.onDispose([subscriptions] { subscriptions->clear(); });
        return later();
    });

const ProviderFamily<QString, std::optional<ChatOnScreen>> chatOnScreenProvider("chatOnScreen",
    [](ProviderRef<std::optional<ChatOnScreen>>& ref,
        const QString&) -> std::optional<ChatOnScreen> {
        // Watched only to start again: a row belongs to the radio it was read from.
        ref.watch(databaseProvider);
        return std::nullopt;
    });

namespace {

    std::optional<qint64> msOf(const std::optional<QDateTime>& time)
    {
        return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
    }

    // One chat's unread count: a live count of the texts after the marker it was started for,
    // started again when the marker moves (and with or without the texts' times as a screen
    // comes to show the chat or leaves it), and what the last read says meanwhile of the marker
    // as it stands and of the rows on their way to the screen that follows the chat.
    class UnreadCounter {
    public:
        using Query = std::function<std::unique_ptr<LiveQuery<UnreadTally>>(
            const std::optional<QDateTime>& marker, bool withTimes)>;

        UnreadCounter(Query query, std::function<void(AsyncValue<qint64>)> set)
            : m_query(std::move(query))
            , m_set(std::move(set))
        {
        }

        // The value the provider starts with.
        AsyncValue<qint64> start(const AsyncValue<std::optional<QDateTime>>& marker,
            const std::optional<ChatOnScreen>& screen)
        {
            m_onScreen = screen.has_value();
            m_upTo = msOf(screen ? screen->followedUpTo : std::nullopt);
            if (!marker.hasValue())
                return marker.hasError() ? AsyncValue<qint64>::failure(marker.errorText())
                                         : AsyncValue<qint64>::loading();
            m_marker = marker.value();
            m_markerKnown = true;
            listen();
            return AsyncValue<qint64>::loading();
        }

        void setMarker(const AsyncValue<std::optional<QDateTime>>& marker)
        {
            if (!marker.hasValue()) {
                // Counting before the marker is known would flash every message as unread.
                m_markerKnown = false;
                m_live.reset();
                m_tally.reset();
                m_set(marker.hasError() ? AsyncValue<qint64>::failure(marker.errorText())
                                        : AsyncValue<qint64>::loading());
                return;
            }
            const bool moved = !m_markerKnown || marker.value() != m_marker;
            m_marker = marker.value();
            m_markerKnown = true;
            if (!moved)
                return;
            recount();
            listen();
        }

        void setScreen(const std::optional<ChatOnScreen>& screen)
        {
            const bool shown = screen.has_value();
            m_upTo = msOf(screen ? screen->followedUpTo : std::nullopt);
            recount();
            if (shown != std::exchange(m_onScreen, shown) && m_markerKnown)
                listen();
        }

        void close() { m_live.reset(); }

    private:
        void listen()
        {
            m_live = m_query(m_marker, m_onScreen);
            m_liveMarker = m_marker;
            m_live->subscribe(
                m_live.get(),
                [this](const UnreadTally& tally) {
                    m_tally = tally;
                    m_tallyMarker = m_liveMarker;
                    recount();
                },
                [this](const QString& message) {
                    m_set(AsyncValue<qint64>::failure(message, {}, m_count));
                });
        }

        void recount()
        {
            if (!m_tally || !m_markerKnown)
                return;
            const std::optional<qint64> marker = msOf(m_marker);
            const std::optional<qint64> read = msOf(m_tallyMarker);
            // A read made after a later marker (one taken back) does not hold the texts between:
            // the count for this one is on its way.
            if (read && (!marker || *marker < *read))
                return;
            // Without the times, what the marker passed since the read is not known: the count
            // stays until the database says it.
            const std::optional<qint64> count
                = m_tally->isListed() ? m_tally->countBetween(marker, m_upTo) : m_tally->count;
            m_count = count;
            m_set(AsyncValue<qint64>::data(*count));
        }

        Query m_query;
        std::function<void(AsyncValue<qint64>)> m_set;
        std::optional<QDateTime> m_marker;
        bool m_markerKnown = false;
        // A screen shows the chat: the texts' times are read with the count.
        bool m_onScreen = false;
        std::optional<qint64> m_upTo;
        std::unique_ptr<LiveQuery<UnreadTally>> m_live;
        std::optional<QDateTime> m_liveMarker;
        std::optional<UnreadTally> m_tally;
        std::optional<QDateTime> m_tallyMarker;
        std::optional<qint64> m_count;
    };

} // namespace

const ProviderFamily<QString, AsyncValue<qint64>> unreadCountProvider(
    "unreadCount", [](ProviderRef<AsyncValue<qint64>>& ref, const QString& chatId) {
        const ChatTarget target = ChatTarget::parse(chatId);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        const bool includeMirror = !target.isDirect() && ref.watch(chatMirrorActiveProvider);
        auto query
            = [db, target, includeMirror](const std::optional<QDateTime>& marker, bool withTimes) {
                  return target.isDirect()
                      ? db->watchDirectUnread(target.nodeNum(), marker, withTimes)
                      : db->watchUnreadCount(target.channelKey(), marker, includeMirror, withTimes);
              };
        auto counter = std::make_shared<UnreadCounter>(std::move(query), ref.setter());
        // The marker and the rows on their way are listened to, not watched: built again at
        // each move, the count was unknown (and read 0) until the database had been read again.
        ProviderContainer& container = ref.container();
        const std::weak_ptr<UnreadCounter> weak = counter;
        auto subscriptions = std::make_shared<std::vector<ProviderSubscription>>();
        subscriptions->push_back(container.listen(
            feedReadProvider(chatId), [weak](const AsyncValue<std::optional<QDateTime>>& marker) {
                if (const std::shared_ptr<UnreadCounter> live = weak.lock())
                    live->setMarker(marker);
            }));
        subscriptions->push_back(container.listen(
            chatOnScreenProvider(chatId), [weak](const std::optional<ChatOnScreen>& screen) {
                if (const std::shared_ptr<UnreadCounter> live = weak.lock())
                    live->setScreen(screen);
            }));
        ref.onDispose([counter, subscriptions] {
            subscriptions->clear();
            counter->close();
        });
        // Copied: a reference is valid only until its provider changes.
        const AsyncValue<std::optional<QDateTime>> marker
            = container.read(feedReadProvider(chatId));
        return counter->start(marker, container.read(chatOnScreenProvider(chatId)));
    });

const Provider<qint64> totalUnreadProvider("totalUnread", [](ProviderRef<qint64>& ref) {
    QStringList chatIds;
    for (const ChatChannel& channel : ref.watch(chatChannelsProvider).valueOr({}))
        chatIds << channel.key;
    for (const Conversation& conversation : ref.watch(conversationsProvider).valueOr({}))
        chatIds << ChatTarget::direct(conversation.peer).chatId();
    chatIds.removeDuplicates();
    // The counts are listened to, not watched: one that changes moves the sum by its difference.
    // Watched, each change built the sum over every chat again, and after a node database switch
    // the counts of all chats arrive one by one (the square of the chats, on the UI thread).
    struct Counts {
        QHash<QString, qint64> byChat;
        qint64 total = 0;
        std::vector<ProviderSubscription> subscriptions;
    };
    auto counts = std::make_shared<Counts>();
    ProviderContainer& container = ref.container();
    const std::function<void(qint64)> set = ref.setter();
    counts->subscriptions.reserve(std::size_t(chatIds.size()));
    for (const QString& chatId : std::as_const(chatIds)) {
        const std::weak_ptr<Counts> weak = counts;
        counts->subscriptions.push_back(container.listen(
            unreadCountProvider(chatId), [weak, set, chatId](const AsyncValue<qint64>& count) {
                const std::shared_ptr<Counts> state = weak.lock();
                if (!state)
                    return;
                qint64& known = state->byChat[chatId];
                state->total += count.valueOr(0) - known;
                known = count.valueOr(0);
                set(state->total);
            }));
        const qint64 now = container.read(unreadCountProvider(chatId)).valueOr(0);
        counts->byChat.insert(chatId, now);
        counts->total += now;
    }
    ref.onDispose([counts] { counts->subscriptions.clear(); });
    return counts->total;
});

const ProviderFamily<quint32, AsyncValue<bool>> hasDirectChatProvider(
    "hasDirectChat", [](ProviderRef<AsyncValue<bool>>& ref, const quint32& nodeNum) {
        return liveValue(ref, ref.watch(databaseProvider)->watchHasDirectChat(nodeNum));
    });

const ProviderFamily<QString, std::optional<qint64>> chatJumpProvider(
    "chatJump", [](ProviderRef<std::optional<qint64>>&, const QString&) -> std::optional<qint64> {
        return std::nullopt;
    });

const Provider<std::shared_ptr<ChatDrafts>> chatDraftsProvider("chatDrafts",
    [](ProviderRef<std::shared_ptr<ChatDrafts>>&) { return std::make_shared<ChatDrafts>(); });

const Provider<std::shared_ptr<ScrollOffsets>> scrollOffsetsProvider("scrollOffsets",
    [](ProviderRef<std::shared_ptr<ScrollOffsets>>&) { return std::make_shared<ScrollOffsets>(); });

const Provider<ChatSearchActions> chatSearchProvider("chatSearch",
    [](ProviderRef<ChatSearchActions>& ref) { return ChatSearchActions(&ref.container()); });

const Provider<MessageFilter> messageFilterProvider(
    "messageFilter", [](ProviderRef<MessageFilter>& ref) {
        return MessageFilter({ .enabled = ref.watch(_messageFilterOnProvider),
            .words = ref.watch(_messageFilterWordsProvider) });
    });

const Provider<std::shared_ptr<MessageSender>> messageSenderProvider(
    "messageSender", [](ProviderRef<std::shared_ptr<MessageSender>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        // The session outlives every node database; a weak tie still keeps a late send from
        // touching it after the container's end.
        const std::weak_ptr<RadioSession> radio = ref.read(radioProvider);
        auto sendPacket = [radio](meshtastic::MeshPacket& packet) -> QFuture<DeliveryResult> {
            const std::shared_ptr<RadioSession> session = radio.lock();
            if (!session)
                return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::disconnected));
            return session->sendPacket(packet);
        };
        auto ownNum = [radio]() -> std::optional<quint32> {
            const std::shared_ptr<RadioSession> session = radio.lock();
            if (!session || session->state() != RadioState::ready)
                return std::nullopt;
            return session->myNodeNum();
        };
        auto nextId = [radio]() -> quint32 {
            const std::shared_ptr<RadioSession> session = radio.lock();
            return session ? session->queue().nextId() : 0;
        };
        return std::make_shared<MessageSender>(*db, sendPacket, ownNum, nextId);
    });

void raiseFeedLimit(ProviderContainer& container, const QString& chatId, int limit)
{
    if (container.read(feedLimitProvider(chatId)) < limit)
        container.set(feedLimitProvider(chatId), limit);
}

QCoro::Task<void> jumpToMessage(ProviderContainer& container, QString chatId, Message message)
{
    QPointer<ProviderContainer> guard(&container);
    const ChatTarget target = ChatTarget::parse(chatId);
    const bool includeMirror = !target.isDirect() && container.read(chatMirrorActiveProvider);
    const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
    const FeedFilter feed = feedFilterOf(target, includeMirror);
    auto counting = db->feedCountSince(message.rxTime(), feed);
    const qint64 count = co_await counting;
    if (!guard || guard->isDisposed())
        co_return;
    if (count + jumpFeedContext <= unreadFeedLimitCap) {
        raiseFeedLimit(*guard, chatId, int(count + jumpFeedContext));
        // A range that does not reach down to it gives way to the newest messages.
        guard->set(feedRangeProvider(chatId), std::nullopt);
    } else {
        // So far back, the newest messages down to it would be thousands of rows: the feed
        // holds the messages around it instead, and grows from there as the reader scrolls.
        auto placing
            = FeedWindow::around(*db, feed, FeedKey::of(message), jumpFeedContext, jumpFeedContext);
        const FeedRange range = co_await std::move(placing);
        if (!guard || guard->isDisposed() || guard->read(databaseProvider) != db)
            co_return;
        guard->set(feedRangeProvider(chatId), std::optional<FeedRange>(range));
    }
    guard->set(chatJumpProvider(chatId), std::optional<qint64>(message.packetId()));
}

QCoro::Task<QList<Message>> searchFeed(ProviderContainer& container, QString chatId, QString text)
{
    const ChatTarget target = ChatTarget::parse(chatId);
    const bool includeMirror = container.read(chatMirrorActiveProvider);
    const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
    auto reading = db->feedForSearch(feedFilterOf(target, includeMirror));
    const QList<Message> corpus = co_await reading;
    co_return ChatSearch::filter(corpus, text);
}

QCoro::Task<void> rememberReaction(ProviderContainer& container, QString reaction)
{
    const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
    const QString key = AppSettingKeys::chatRecentReactions();
    auto reading = db->getSetting(key);
    const std::optional<QString> stored = co_await reading;
    const QStringList recent = useReaction(parseRecentReactions(stored), reaction);
    auto writing = db->setSetting(key, encodeStringList(recent));
    co_await writing;
}

} // namespace korvane
