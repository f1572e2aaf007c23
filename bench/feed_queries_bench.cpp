// Message feeds on a node database of 200,000 messages over 50 chats (45 channels of 4,200
// messages, 5 direct chats of 2,200), received over half a year and stored as local times the
// application's way; a tenth of them known only from the mirror, one in twenty a reaction. Each
// figure runs through AppDatabase as a screen does: a live query from start() to its delivered
// result, or a one-shot future until it is finished.
//
// The chat list figures run on a second database of 200,000 messages: 80,000 direct ones in 60
// chats and 120,000 in 40 channels, over the same half year.

#include "app/conversation.h"
#include "bench_wait.h"
#include "core/common/local_time.h"
#include "core/proto/node_num.h"
#include "data/database/app_database.h"
#include "data/database/feed_queries.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr int channelChats = 45;
    constexpr int directChats = 5;
    constexpr int perChannel = 4200;
    constexpr int perDirect = 2200;
    constexpr qint64 ownNum = 1;
    // How many messages of each chat lie after its read marker.
    constexpr int unreadPerChat = 20;

    QString keyOf(int chat) { return u"канал-%1"_s.arg(chat); }
    quint32 peerOf(int chat) { return quint32(1000 + chat); }

    using bench::awaitFuture;
    using bench::runUntil;

    struct Fixture {
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> app;
        std::unique_ptr<AppDatabase> db;
        // The read marker of each chat: channels first, then direct chats.
        QList<QDateTime> markers;

        Fixture()
        {
            app = AppDatabase::openApp(dir.path());
            db = AppDatabase::forNode(quint32(ownNum), *app);
            QRandomGenerator random(42);
            const qint64 end = QDateTime::currentMSecsSinceEpoch();
            const qint64 span = 180LL * 86'400'000;
            QList<MessagesCompanion> rows;
            rows.reserve(channelChats * perChannel + directChats * perDirect);
            auto addChat = [&](int count, auto row) {
                std::vector<qint64> times;
                for (int i = 0; i < count; ++i) {
                    const qint64 ms = end - qint64(random.bounded(double(span)));
                    times.push_back(ms);
                    rows.append(row(i, LocalTime::system().toLocal(ms)));
                }
                std::sort(times.begin(), times.end(), std::greater<>());
                markers.append(LocalTime::system().toLocal(times[unreadPerChat]));
            };
            qint64 packetId = 0;
            auto others = [&](int i, const QString& key) {
                const bool mirrorOnly = i % 10 == 0;
                return MessagesCompanion { .channelKey = key,
                    .isOutgoing = i % 7 == 0 && !mirrorOnly,
                    .replyId = i % 20 == 0 ? std::optional<qint64>(packetId - 1) : std::nullopt,
                    .emoji = qint64(i % 20 == 0 ? 1 : 0),
                    .rxSnr = std::optional<double>(5.5),
                    .rxRssi = std::optional<qint64>(-90),
                    .hopStart = std::optional<qint64>(3),
                    .hopLimit = std::optional<qint64>(2),
                    .heardOnRadio = !mirrorOnly,
                    .heardOnMirror = mirrorOnly,
                    .mirrorId = mirrorOnly ? std::optional<qint64>(packetId) : std::nullopt,
                    .relayCount = qint64(mirrorOnly ? 2 : 0) };
            };
            for (int chat = 0; chat < channelChats; ++chat) {
                addChat(perChannel, [&](int i, const QDateTime& time) {
                    ++packetId;
                    return MessagesCompanion::insert(packetId, 2000 + i % 30, proto::kBroadcastNum,
                        u"Сообщение номер %1 в общем канале"_s.arg(i), time,
                        others(i, keyOf(chat)));
                });
            }
            for (int chat = 0; chat < directChats; ++chat) {
                addChat(perDirect, [&](int i, const QDateTime& time) {
                    ++packetId;
                    const bool fromPeer = i % 3 != 0;
                    return MessagesCompanion::insert(packetId, fromPeer ? peerOf(chat) : ownNum,
                        fromPeer ? ownNum : peerOf(chat), u"Личное сообщение номер %1"_s.arg(i),
                        time, others(i, QString()));
                });
            }
            db->database()
                .transaction([rows](Connection& connection) {
                    for (const MessagesCompanion& row : rows)
                        connection.insert(MessagesTable(), row);
                })
                .waitForFinished();
        }
    };

    Fixture& fixture()
    {
        static Fixture instance;
        return instance;
    }

    double smallest(const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    }

    template <class T> void waitFor(LiveQuery<T>& query)
    {
        query.start();
        runUntil([&] { return query.hasResult() && !query.isBusy(); });
    }

    // The newest 100 messages of one chat, as the feed opens; arg 0 a channel, 1 a direct chat.
    void BM_NewestPage(benchmark::State& state)
    {
        AppDatabase& db = *fixture().db;
        const bool direct = state.range(0) == 1;
        qsizetype rows = 0;
        for (auto _ : state) {
            auto feed = direct ? db.watchDirectMessages(peerOf(2), 100)
                               : db.watchChannelMessages(keyOf(7), false, 100);
            waitFor(*feed);
            rows = feed->result().size();
        }
        state.counters["rows"] = double(rows);
    }
    BENCHMARK(BM_NewestPage)
        ->ArgName("direct")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // The same channel page ordered by the stored text alone, for comparison: what the
    // ordering by instant costs on top.
    void BM_NewestPageByStoredText(benchmark::State& state)
    {
        AppDatabase& db = *fixture().db;
        const QString sql = MessagesTable::info().selectStatement()
            + u" WHERE channel_key = ? AND to_num = 4294967295 AND (heard_on_radio = 1 OR "
              u"is_outgoing = 1) ORDER BY rx_time DESC LIMIT 100"_s;
        for (auto _ : state) {
            auto feed = db.watch<QList<Message>>({ u"messages"_s }, [sql](Connection& connection) {
                const MessagesTable table;
                return connection.select(
                    sql, { keyOf(7) }, [&](const ResultRow& row) { return table.map(row); });
            });
            waitFor(*feed);
        }
    }
    BENCHMARK(BM_NewestPageByStoredText)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // The unread counters of the chat list, started together as the list starts them, until
    // every one has delivered. "markers" 1: each chat read up to its 20 newest messages, 0: no
    // marker. "chats" 0: all 50, 1: the 45 channels, 2: the 5 direct chats (each a table scan).
    void BM_UnreadCounts(benchmark::State& state)
    {
        Fixture& f = fixture();
        const bool withMarkers = state.range(0) == 1;
        const bool channels = state.range(1) != 2;
        const bool direct = state.range(1) != 1;
        qint64 total = 0;
        for (auto _ : state) {
            std::vector<std::unique_ptr<LiveQuery<UnreadTally>>> counts;
            for (int chat = 0; channels && chat < channelChats; ++chat) {
                counts.push_back(f.db->watchUnreadCount(keyOf(chat),
                    withMarkers ? std::optional(f.markers[chat]) : std::nullopt, false));
            }
            for (int chat = 0; direct && chat < directChats; ++chat) {
                counts.push_back(f.db->watchDirectUnread(peerOf(chat),
                    withMarkers ? std::optional(f.markers[channelChats + chat]) : std::nullopt));
            }
            for (auto& count : counts)
                count->start();
            runUntil([&] {
                return std::all_of(counts.begin(), counts.end(),
                    [](const auto& count) { return count->hasResult() && !count->isBusy(); });
            });
            total = 0;
            for (const auto& count : counts)
                total += count->result().count;
        }
        state.counters["unread"] = double(total);
    }
    BENCHMARK(BM_UnreadCounts)
        ->ArgNames({ "markers", "chats" })
        ->ArgsProduct({ { 1, 0 }, { 0, 1, 2 } })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // The rows the feed search reads (all 4,200 of a channel or 2,200 of a direct chat, less
    // reactions and, for the channel, mirror-only rows); arg 0 a channel, 1 a direct chat.
    void BM_SearchFeed(benchmark::State& state)
    {
        AppDatabase& db = *fixture().db;
        const bool direct = state.range(0) == 1;
        qsizetype rows = 0;
        for (auto _ : state) {
            const FeedFilter feed
                = direct ? FeedFilter { .peer = peerOf(2) } : FeedFilter { .channelKey = keyOf(7) };
            rows = awaitFuture(db.feedForSearch(feed)).size();
        }
        state.counters["rows"] = double(rows);
    }
    BENCHMARK(BM_SearchFeed)
        ->ArgName("direct")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // Jumping to a found message: the count of a channel feed since one of its older messages.
    void BM_FeedCountSince(benchmark::State& state)
    {
        Fixture& f = fixture();
        qint64 count = 0;
        for (auto _ : state)
            count = awaitFuture(f.db->feedCountSince(f.markers[7], { .channelKey = keyOf(7) }));
        state.counters["count"] = double(count);
    }
    BENCHMARK(BM_FeedCountSince)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // The database behind the chat list: many direct chats, most of the history direct.
    struct ChatListFixture {
        static constexpr int directChats = 60;
        static constexpr int direct = 80'000;
        static constexpr int channels = 40;
        static constexpr int broadcasts = 120'000;

        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> app;
        std::unique_ptr<AppDatabase> db;

        ChatListFixture()
        {
            app = AppDatabase::openApp(dir.path());
            db = AppDatabase::forNode(quint32(ownNum), *app);
            QRandomGenerator random(43);
            const qint64 end = QDateTime::currentMSecsSinceEpoch();
            const double span = 180.0 * 86'400'000;
            QList<MessagesCompanion> rows;
            rows.reserve(direct + broadcasts);
            for (int i = 0; i < direct + broadcasts; ++i) {
                const QDateTime time
                    = LocalTime::system().toLocal(end - qint64(random.bounded(span)));
                const bool isDirect = i < direct;
                const bool mirrorOnly = i % 10 == 0;
                const bool outgoing = i % 3 == 0 && !mirrorOnly;
                const qint64 other = isDirect ? peerOf(i % directChats) : 2000 + i % 30;
                const qint64 to = isDirect ? (outgoing ? other : ownNum) : proto::kBroadcastNum;
                rows.append(MessagesCompanion::insert(i + 1, outgoing ? ownNum : other, to,
                    u"Сообщение номер %1 в истории чатов"_s.arg(i), time,
                    { .channelKey = isDirect ? QString() : keyOf(i % channels),
                        .isOutgoing = outgoing,
                        .rxSnr = std::optional<double>(5.5),
                        .rxRssi = std::optional<qint64>(-90),
                        .hopStart = std::optional<qint64>(3),
                        .hopLimit = std::optional<qint64>(2),
                        .heardOnRadio = !mirrorOnly,
                        .heardOnMirror = mirrorOnly,
                        .mirrorId = mirrorOnly ? std::optional<qint64>(i) : std::nullopt }));
            }
            db->database()
                .transaction([rows](Connection& connection) {
                    for (const MessagesCompanion& row : rows)
                        connection.insert(MessagesTable(), row);
                })
                .waitForFinished();
        }
    };

    ChatListFixture& chatList()
    {
        static ChatListFixture instance;
        return instance;
    }

    // A direct chat's newest page on the chat list database (200,000 messages, 80,000 of them
    // direct, about 1,300 in the chat), as its feed opens.
    void BM_DirectPage(benchmark::State& state)
    {
        AppDatabase& db = *chatList().db;
        qsizetype rows = 0;
        for (auto _ : state) {
            auto feed = db.watchDirectMessages(peerOf(7), 100);
            waitFor(*feed);
            rows = feed->result().size();
        }
        state.counters["rows"] = double(rows);
    }
    BENCHMARK(BM_DirectPage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // The unread counts of 50 direct chats of the chat list database, started together as the
    // chat list starts them, until every one has delivered. "markers" 1: each chat read up to
    // five days ago; 0: no marker, every message from the peer unread.
    void BM_DirectUnreadCounts(benchmark::State& state)
    {
        AppDatabase& db = *chatList().db;
        const bool withMarkers = state.range(0) == 1;
        const QDateTime marker = QDateTime::currentDateTimeUtc().addDays(-5);
        qint64 total = 0;
        for (auto _ : state) {
            std::vector<std::unique_ptr<LiveQuery<UnreadTally>>> counts;
            for (int chat = 0; chat < 50; ++chat)
                counts.push_back(db.watchDirectUnread(
                    peerOf(chat), withMarkers ? std::optional(marker) : std::nullopt));
            for (auto& count : counts)
                count->start();
            runUntil([&] {
                return std::all_of(counts.begin(), counts.end(),
                    [](const auto& count) { return count->hasResult() && !count->isBusy(); });
            });
            total = 0;
            for (const auto& count : counts)
                total += count->result().count;
        }
        state.counters["unread"] = double(total);
    }
    BENCHMARK(BM_DirectUnreadCounts)
        ->ArgName("markers")
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // The list of direct chats as conversationsProvider builds it, from the start of the live
    // query to the conversations on this thread. "new" 0: every direct message read as a full
    // row and walked here; 1: the newest row of each peer picked on the database thread.
    void BM_Conversations(benchmark::State& state)
    {
        AppDatabase& db = *chatList().db;
        const bool picked = state.range(0) == 1;
        qsizetype conversations = 0;
        for (auto _ : state) {
            auto query = picked ? db.watchConversations() : db.watchAllDirect();
            waitFor(*query);
            conversations = Conversation::fromDirect(query->result()).size();
        }
        state.counters["conversations"] = double(conversations);
    }
    BENCHMARK(BM_Conversations)
        ->ArgName("new")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

    // The keys of the channels that have messages, on the chat list database. "new" 0: the
    // former DISTINCT over every channel message; 1: the step along the channel index.
    void BM_ChannelKeys(benchmark::State& state)
    {
        AppDatabase& db = *chatList().db;
        const bool stepped = state.range(0) == 1;
        const bool includeMirror = state.range(1) == 1;
        const QString distinct
            = u"SELECT DISTINCT channel_key FROM messages WHERE to_num = 4294967295 AND "
              u"channel_key <> ''"_s
            + (includeMirror ? QString() : u" AND (heard_on_radio = 1 OR is_outgoing = 1)"_s)
            + u" ORDER BY channel_key"_s;
        qsizetype keys = 0;
        for (auto _ : state) {
            auto query = stepped
                ? db.watchMessageChannelKeys(includeMirror)
                : db.watch<QStringList>({ u"messages"_s }, [distinct](Connection& connection) {
                      QStringList found;
                      connection.query(distinct, {},
                          [&](const ResultRow& row) { found.append(row.value(0).text()); });
                      return found;
                  });
            waitFor(*query);
            keys = query->result().size();
        }
        state.counters["keys"] = double(keys);
    }
    BENCHMARK(BM_ChannelKeys)
        ->ArgNames({ "new", "mirror" })
        ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ComputeStatistics("min", smallest)
        ->ReportAggregatesOnly(true);

} // namespace
} // namespace korvane
