/*
 * Exercises the queries behind message feeds (channel and direct chats, unread counts, counts
 * since a time, search and deletion) on SQLite databases in a temporary directory. A test
 * describes its messages as Row values, which insert turns into companions and writes in one
 * transaction; it then waits for a live query's result or awaits a one-shot future. Feeds are
 * compared as lists of packet ids, so contents and order are checked together. Times are stored as
 * wall clock plus offset, yet the queries must compare and order by instant, and many cases set
 * the two against each other. The last tests check which indices SQLite picks.
 */
#include "database_fixture.h"
#include "live_query_waits.h"
#include "schema_fixtures.h"

#include "core/common/local_time.h"
#include "core/proto/node_num.h"
#include "data/database/app_database.h"
#include "data/database/feed_queries.h"
#include "data/database/feed_query_error.h"
#include "support/zone_override.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;
    using test::waitForResult;

    const qint64 feedBroadcast = proto::kBroadcastNum;
    // A direct message differs from a broadcast by its receiver: it goes from a peer to own, or
    // from own to a peer. The second peer is there to show that one chat does not pick up the rows
    // of another.
    const qint64 own = 1000;
    const quint32 peer = 77;
    const qint64 otherPeer = 88;
    const QString channelKey = u"longfast"_s;

    // 2025-05-01 12:00 UTC, plus `seconds`.
    qint64 utcMs(qint64 seconds = 0) { return 1746100800000 + seconds * 1000; }

    // The instant `ms` as a value with a fixed offset of `offsetMinutes`; it is stored as the
    // wall-clock time there followed by that offset.
    QDateTime at(qint64 ms, int offsetMinutes = 180)
    {
        // QTimeZone takes seconds, hence the factor of 60. With the default of 180 minutes,
        // at(utcMs()) has the wall time 15:00 and is stored as 2025-05-01T15:00:00.000 +03:00.
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(offsetMinutes * 60));
    }

    // The defaults make a broadcast from peer in the channelKey channel, heard on the radio at
    // 12:00 UTC, so a test names only what differs. A message sent by this node needs both .from =
    // own and .outgoing = true, as neither follows from the other. Rows that leave out the time
    // all share one instant.
    struct Row {
        qint64 packetId;
        qint64 from = peer;
        qint64 to = feedBroadcast;
        QString key = channelKey;
        QDateTime time = at(utcMs());
        bool outgoing = false;
        bool radio = true;
        qint64 emoji = 0;
        std::optional<qint64> mirrorId = std::nullopt;
    };

    // Radio and mirror are written as opposites, so no row made here is heard on both, and radio =
    // false is how a test gets a mirror-only message.
    MessagesCompanion companion(const Row& row)
    {
        return MessagesCompanion::insert(row.packetId, row.from, row.to,
            u"сообщение %1"_s.arg(row.packetId), row.time,
            { .channelKey = row.key,
                .isOutgoing = row.outgoing,
                .emoji = row.emoji,
                .heardOnRadio = row.radio,
                .heardOnMirror = !row.radio,
                .mirrorId = row.mirrorId });
    }

    // Keeps the order of the rows, so comparing the result checks a feed's sorting along with its
    // contents.
    QList<qint64> packetIds(const QList<Message>& rows)
    {
        QList<qint64> ids;
        for (const Message& row : rows)
            ids.append(row.packetId());
        return ids;
    }

    // Messages and feeds run on the node database they are called on; settings go elsewhere.
    class FeedQueriesTest : public ::testing::Test {
    protected:
        // The application database has to come first, because forNode takes it as an argument. If
        // the ASSERT fails, gtest does not run the test body, so no test goes on with null
        // databases.
        void SetUp() override
        {
            ASSERT_TRUE(m_dir.isValid());
            m_app = AppDatabase::openApp(m_dir.path());
            m_db = AppDatabase::forNode(quint32(own), *m_app);
        }

        void insert(const QList<Row>& rows)
        {
            // One transaction covers the whole list, which also suits the tests that store
            // thousands of rows, and await holds the test until it has ended. The list is captured
            // by value, so the closure owns its rows whenever it runs.
            await(m_db->database().transaction([rows](Connection& connection) {
                for (const Row& row : rows)
                    connection.insert(MessagesTable(), companion(row));
            }));
        }

        // The steps of SQLite's plan for `statement`.
        QStringList queryPlan(const QString& statement, const QList<SqlValue>& parameters)
        {
            // With this prefix SQLite reports how it would run the statement instead of running
            // it. The detail column holds the words of one step, such as a search with its index
            // and the columns that bound it.
            return await(m_db->database().select(u"EXPLAIN QUERY PLAN "_s + statement, parameters,
                [](const ResultRow& row) { return row.value(u"detail").text(); }));
        }

        // The live query exists only for this call: its result is awaited, then it is dropped, so
        // a test calls again after a write. The default limit exceeds the number of rows stored by
        // the tests that rely on it.
        QList<qint64> channelFeed(bool includeMirror, int limit = 100)
        {
            auto feed = m_db->watchChannelMessages(channelKey, includeMirror, limit);
            return packetIds(waitForResult(*feed));
        }

        qint64 unread(const std::optional<QDateTime>& marker, bool includeMirror = false)
        {
            // The last argument asks for the times of the texts as well, because countOf checks
            // them against the marker.
            auto count = m_db->watchUnreadCount(channelKey, marker, includeMirror, true);
            return countOf(waitForResult(*count), marker);
        }

        qint64 directUnread(const std::optional<QDateTime>& marker)
        {
            auto count = m_db->watchDirectUnread(peer, marker, true);
            return countOf(waitForResult(*count), marker);
        }

        // The count of `tally`, whose times (a few texts have them) are those of texts after
        // `marker`.
        static qint64 countOf(const UnreadTally& tally, const std::optional<QDateTime>& marker)
        {
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do
            // not compile in a function that returns one. A count equal to the limit must still be
            // listed.
            EXPECT_EQ(tally.isListed(), tally.count <= UnreadTally::listedLimit);
            // A marker is exclusive: a text received exactly at it is already read, so no listed
            // time may equal it.
            for (const qint64 time : tally.times) {
                if (marker)
                    EXPECT_GT(time, marker->toMSecsSinceEpoch());
            }
            return tally.count;
        }

        // The first column of each row of raw SQL on the node database.
        QStringList rows(const QString& sql, const QList<SqlValue>& parameters = {})
        {
            // toDebugString shows the type along with the value: a text comes in single quotes, as
            // in '2025-05-01T15:00:20.000 +03:00', and an integer bare, as in 4. Expected lists
            // have to be written that way.
            return await(m_db->database().select(sql, parameters,
                [](const ResultRow& row) { return row.value(0).toDebugString(); }));
        }

        // The order of these members matters, since they are destroyed in reverse: first the node
        // database, then the application database it was opened with, and last the directory,
        // which QTemporaryDir removes with the files in it.
        QTemporaryDir m_dir;
        std::unique_ptr<AppDatabase> m_app;
        std::unique_ptr<AppDatabase> m_db;
    };

    // --- channel chats

    TEST_F(FeedQueriesTest, MirrorOnlyChannelRowsShowOnlyWithTheMirrorFlag)
    {
        insert({
            { .packetId = 1, .time = at(utcMs(1)) },
            { .packetId = 2, .from = own, .time = at(utcMs(2)), .outgoing = true, .radio = false },
            { .packetId = 3, .time = at(utcMs(3)), .radio = false, .mirrorId = 900 },
            // A key known only from the mirror.
            { .packetId = 4, .key = u"зеркало"_s, .time = at(utcMs(4)), .radio = false },
            // Not part of the chat: another key, and a direct message that carries the key.
            { .packetId = 5, .key = u"другой"_s, .time = at(utcMs(5)) },
            { .packetId = 6, .to = own, .time = at(utcMs(6)) },
        });

        struct Case {
            bool includeMirror;
            QList<qint64> feed;
            qint64 unread;
            QStringList keys;
            qint64 countSince;
        };
        // Packet 2 was not heard on the radio but was sent by this node, so it shows with and
        // without the flag; the flag adds packet 3. Unread is one less than the feed because an
        // own message is never unread, while feedCountSince does count it.
        const Case cases[] = {
            { false, { 2, 1 }, 1, { u"longfast"_s, u"другой"_s }, 2 },
            { true, { 3, 2, 1 }, 2, { u"longfast"_s, u"другой"_s, u"зеркало"_s }, 3 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.includeMirror);
            EXPECT_EQ(channelFeed(c.includeMirror), c.feed);
            EXPECT_EQ(unread(std::nullopt, c.includeMirror), c.unread);
            auto keys = m_db->watchMessageChannelKeys(c.includeMirror);
            QStringList seen = waitForResult(*keys);
            // Sorting leaves the order of keys out of this test; ChannelKeysComeOnceAndNeverEmpty
            // checks it. Comparison by UTF-16 unit puts the Latin key before the Cyrillic ones.
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, c.keys);
            const FeedFilter feed { .channelKey = channelKey, .includeMirror = c.includeMirror };
            EXPECT_EQ(await(m_db->feedCountSince(at(utcMs()), feed)), c.countSince);
            EXPECT_EQ(packetIds(await(m_db->feedForSearch(feed))), c.feed);
        }
        // Nothing of the node database's messages reached the application database.
        EXPECT_EQ(
            packetIds(await(m_app->feedForSearch({ .channelKey = channelKey }))), QList<qint64> {});
    }

    TEST_F(FeedQueriesTest, ChannelKeysComeOnceAndNeverEmpty)
    {
        insert({
            { .packetId = 1, .key = u"b"_s },
            { .packetId = 2, .key = u"a"_s },
            { .packetId = 3, .key = u"b"_s },
            // A broadcast without a key and a direct message with one.
            { .packetId = 4, .key = u""_s },
            { .packetId = 5, .to = own, .key = u"c"_s },
        });
        auto keys = m_db->watchMessageChannelKeys(true);
        // Stored as b, a, b and expected as a, b: one entry for each key, in key order. A direct
        // message does not put its key on the list, even with the mirror included.
        EXPECT_EQ(waitForResult(*keys), (QStringList { u"a"_s, u"b"_s }));
    }

    // The two counts treat the boundary differently: unread takes messages strictly after the
    // marker, while feedCountSince takes the marker's instant too and includes own messages. At
    // utcMs(20) that gives 1 unread (packet 3) and 3 since then (packets 2, 3 and 4).
    TEST_F(FeedQueriesTest, ReadMarkersAndCountsSinceCompareInstants)
    {
        // Stored at +03:00; the markers come in other offsets.
        insert({
            { .packetId = 1, .time = at(utcMs(10)) },
            { .packetId = 2, .time = at(utcMs(20)) },
            { .packetId = 3, .time = at(utcMs(30)) },
            { .packetId = 4, .from = own, .time = at(utcMs(40)), .outgoing = true },
        });
        // Pins the stored form first: it is the wall clock at +03:00, which cannot be compared as
        // text with a marker from another offset.
        EXPECT_EQ(rows(u"SELECT rx_time FROM messages WHERE packet_id = 2"_s),
            QStringList { u"'2025-05-01T15:00:20.000 +03:00'"_s });

        struct Case {
            const char* name;
            std::optional<QDateTime> marker;
            qint64 unread;
            qint64 countSince;
        };
        // The last two cases set text against instant. at(utcMs(35), -720) reads 00:00:35 on May
        // 1, before each stored text, but lies after packet 3, so nothing is unread and only the
        // own message at 40 follows. at(utcMs(), 840) reads 02:00 on May 2, after each stored
        // text, yet precedes all four messages.
        const Case cases[] = {
            // Without a marker every received message is unread; the own one never is.
            { "no marker", std::nullopt, 3, 0 },
            // A message received at the marker is read, and counted since it.
            { "at a message, same offset", at(utcMs(20)), 1, 3 },
            { "at a message, UTC", QDateTime::fromMSecsSinceEpoch(utcMs(20), Qt::UTC), 1, 3 },
            { "at a message, -05:00", at(utcMs(20), -300), 1, 3 },
            { "at a message, Moscow local", LocalTime::system().toLocal(utcMs(20)), 1, 3 },
            { "a millisecond before", at(utcMs(20) - 1, 60), 2, 3 },
            { "a millisecond after", at(utcMs(20) + 1, 600), 1, 2 },
            // Earlier by wall clock, later by instant.
            { "later instant, earlier text", at(utcMs(35), -720), 0, 1 },
            { "before everything", at(utcMs(), 840), 3, 4 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(unread(c.marker), c.unread);
            // feedCountSince needs a time, so the 0 given in the case without a marker is not
            // compared.
            if (c.marker) {
                EXPECT_EQ(await(m_db->feedCountSince(*c.marker, { .channelKey = channelKey })),
                    c.countSince);
            }
        }

        // Across midnight: stored on the evening before by its wall clock, after the marker by
        // its instant.
        const qint64 nextDay = utcMs(12 * 3600 + 40 * 60);
        // nextDay is 00:40 UTC on May 2, which at -05:00 is 19:40 on May 1. The marker ten minutes
        // before it reads 03:30 on May 2 at +03:00, so even the dates compare the wrong way round
        // as text. The four earlier messages precede the marker and add nothing.
        insert({ { .packetId = 5, .time = at(nextDay, -300) } });
        EXPECT_EQ(rows(u"SELECT rx_time FROM messages WHERE packet_id = 5"_s),
            QStringList { u"'2025-05-01T19:40:00.000 -05:00'"_s });
        const QDateTime marker = at(nextDay - 600'000);
        EXPECT_EQ(unread(marker), 1);
        EXPECT_EQ(await(m_db->feedCountSince(marker, { .channelKey = channelKey })), 1);
    }

    // A few unread texts come with their instants when asked for, whatever offset they were
    // stored under, so that a marker moving on can be counted without another read; many come as
    // a count alone.
    TEST_F(FeedQueriesTest, FewUnreadTextsComeWithTheirInstants)
    {
        // As texts the received broadcasts sort 1, 4, 2 (07:00:10.999, 15:00:30.000,
        // 22:00:20.001), so the order 1, 2, 4 expected below needs a sort by instant. The odd
        // milliseconds check that times are kept in full: cut to seconds, packet 2 would fall on
        // the marker utcMs(20) and count as read.
        insert({
            { .packetId = 1, .time = at(utcMs(10) + 999, -300) },
            { .packetId = 2, .time = at(utcMs(20) + 1, 600) },
            { .packetId = 3, .from = own, .time = at(utcMs(25)), .outgoing = true },
            { .packetId = 4, .time = at(utcMs(30)) },
            { .packetId = 5, .to = own, .time = at(utcMs(35)) },
        });
        const QList<qint64> instants { utcMs(10) + 999, utcMs(20) + 1, utcMs(30) };
        // Only when asked for: every chat's count is read again after each text.
        auto countOnly = m_db->watchUnreadCount(channelKey, std::nullopt, false);
        EXPECT_EQ(waitForResult(*countOnly), (UnreadTally { .count = 3 }));
        auto all = m_db->watchUnreadCount(channelKey, std::nullopt, false, true);
        const UnreadTally tally = waitForResult(*all);
        EXPECT_EQ(tally.count, 3);
        EXPECT_EQ(tally.times, instants);
        auto since = m_db->watchUnreadCount(channelKey, at(utcMs(20), 0), false, true);
        EXPECT_EQ(waitForResult(*since).times, (QList<qint64> { utcMs(20) + 1, utcMs(30) }));
        auto direct = m_db->watchDirectUnread(peer, std::nullopt, true);
        EXPECT_EQ(waitForResult(*direct).times, QList<qint64> { utcMs(35) });

        // A later marker, and the texts on their way to a screen left out.
        struct Case {
            const char* name;
            std::optional<qint64> after;
            std::optional<qint64> upTo;
            qint64 count;
        };
        // The lower end is exclusive and the upper one inclusive: "at the first" leaves the first
        // text out, while "up to the second" counts the second. The range of "between" runs from
        // past 10.999 s to 29 s and holds only the text at 20.001 s.
        const Case cases[] = {
            { "everything", std::nullopt, std::nullopt, 3 },
            { "at the first", utcMs(10) + 999, std::nullopt, 2 },
            { "a millisecond before the second", utcMs(20), std::nullopt, 2 },
            { "past all", utcMs(30), std::nullopt, 0 },
            { "up to the second", std::nullopt, utcMs(20) + 1, 2 },
            { "between", utcMs(10) + 999, utcMs(29), 1 },
            { "up to before everything", std::nullopt, utcMs(), 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(tally.countBetween(c.after, c.upTo), std::optional<qint64>(c.count));
        }

        // Beyond the listed limit: the count alone, which cannot be counted again.
        QList<Row> many;
        // Adds exactly listedLimit texts to the three already unread, which takes the total over
        // the limit. With the marker at utcMs(30) those three drop out and the rest equals the
        // limit, so the times must come back.
        for (qint64 i = 0; i < UnreadTally::listedLimit; ++i)
            many.append({ .packetId = 100 + i, .time = at(utcMs(100 + i)) });
        insert(many);
        auto full = m_db->watchUnreadCount(channelKey, std::nullopt, false, true);
        const UnreadTally counted = waitForResult(*full);
        EXPECT_EQ(counted.count, UnreadTally::listedLimit + 3);
        EXPECT_TRUE(counted.times.isEmpty());
        EXPECT_FALSE(counted.isListed());
        // No value rather than 0, because a zero would look like a chat that has been read.
        EXPECT_EQ(counted.countBetween(utcMs(30), std::nullopt), std::nullopt);
        auto few = m_db->watchUnreadCount(channelKey, at(utcMs(30)), false, true);
        EXPECT_EQ(waitForResult(*few).times.size(), UnreadTally::listedLimit);
    }

    // --- direct chats

    TEST_F(FeedQueriesTest, DirectFeedHoldsBothDirectionsNewestFirst)
    {
        insert({
            { .packetId = 1, .to = own, .time = at(utcMs(1)) },
            { .packetId = 2, .from = own, .to = peer, .time = at(utcMs(2)), .outgoing = true },
            // Mirror-only rows are part of direct chats.
            { .packetId = 3, .to = own, .time = at(utcMs(3)), .radio = false },
            // A broadcast of the peer, and another peer's direct message.
            { .packetId = 4, .time = at(utcMs(4)) },
            { .packetId = 5, .from = otherPeer, .to = own, .time = at(utcMs(5)) },
            // Newest by instant, oldest by stored text.
            { .packetId = 6, .to = own, .time = at(utcMs(6), -600) },
        });
        auto feed = m_db->watchDirectMessages(peer, 100);
        // Packet 6 was stored as 02:00:06 at -10:00, the smallest text of all, and must still head
        // the list. Packet 4 stays out as a broadcast and packet 5 as part of another chat.
        EXPECT_EQ(packetIds(waitForResult(*feed)), (QList<qint64> { 6, 3, 2, 1 }));
        auto page = m_db->watchDirectMessages(peer, 2);
        EXPECT_EQ(packetIds(waitForResult(*page)), (QList<qint64> { 6, 3 }));
        auto all = m_db->watchAllDirect();
        // Over all peers packet 5 joins in, while the broadcast still does not.
        EXPECT_EQ(packetIds(waitForResult(*all)), (QList<qint64> { 6, 5, 3, 2, 1 }));
        // The instant of the marker counts, and so does the own message there: packets 2, 3 and 6.
        EXPECT_EQ(await(m_db->feedCountSince(at(utcMs(2)), { .peer = peer })), 3);
        // The peer decides; a channel key given beside it is ignored.
        EXPECT_EQ(packetIds(await(m_db->feedForSearch(
                      { .channelKey = channelKey, .includeMirror = false, .peer = peer }))),
            (QList<qint64> { 6, 3, 2, 1 }));
    }

    TEST_F(FeedQueriesTest, DirectUnreadCountsWhatThePeerSent)
    {
        insert({
            { .packetId = 1, .to = own, .time = at(utcMs(1)) },
            { .packetId = 2, .to = own, .time = at(utcMs(2)), .radio = false },
            { .packetId = 3, .from = own, .to = peer, .time = at(utcMs(3)), .outgoing = true },
            { .packetId = 4, .time = at(utcMs(4)) },
            { .packetId = 5, .from = otherPeer, .to = own, .time = at(utcMs(5)) },
        });
        struct Case {
            const char* name;
            std::optional<QDateTime> marker;
            qint64 unread;
        };
        // Packet 2 counts although only the mirror heard it, since direct chats take no mirror
        // flag. The markers are given at UTC and +02:00 against texts stored at +03:00, so these
        // cases too depend on comparing instants.
        const Case cases[] = {
            { "no marker", std::nullopt, 2 },
            { "at the first", at(utcMs(1), 0), 1 },
            { "at the second", at(utcMs(2), 120), 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(directUnread(c.marker), c.unread);
        }
    }

    TEST_F(FeedQueriesTest, DeletingADirectChatLeavesBroadcastsAndOtherChats)
    {
        insert({
            { .packetId = 1, .to = own, .time = at(utcMs(1)) },
            { .packetId = 2, .from = own, .to = peer, .time = at(utcMs(2)), .outgoing = true },
            { .packetId = 3, .to = own, .time = at(utcMs(3)), .radio = false },
            { .packetId = 4, .time = at(utcMs(4)) },
            { .packetId = 5, .from = own, .time = at(utcMs(5)), .outgoing = true },
            { .packetId = 6, .from = otherPeer, .to = own, .time = at(utcMs(6)) },
        });
        // Both live queries are opened and read before the deletion, so the checks after it show
        // what reaches a feed that is already open.
        auto direct = m_db->watchDirectMessages(peer, 100);
        auto channel = m_db->watchChannelMessages(channelKey, false, 100);
        EXPECT_EQ(waitForResult(*direct).size(), 3);
        EXPECT_EQ(packetIds(waitForResult(*channel)), (QList<qint64> { 5, 4 }));

        // The result is the number of deleted rows: packets 1 to 3, which covers both directions
        // and the mirror-only message.
        EXPECT_EQ(await(m_db->deleteDirectChat(peer)), 3);
        // The first result held the three rows, so the predicate keeps waiting until the empty
        // list comes.
        EXPECT_TRUE(waitForResult<QList<Message>>(*direct, [](const QList<Message>& list) {
            return list.isEmpty();
        }).isEmpty());
        EXPECT_EQ(rows(u"SELECT packet_id FROM messages ORDER BY packet_id"_s),
            (QStringList { u"4"_s, u"5"_s, u"6"_s }));
        // An unchanged feed gives no new value to wait for, so settle runs before the result is
        // read directly.
        test::settle(m_db->database(), *channel);
        EXPECT_EQ(packetIds(channel->result()), (QList<qint64> { 5, 4 }));
        // Deleting a chat that has no messages left is no error and reports 0.
        EXPECT_EQ(await(m_db->deleteDirectChat(peer)), 0);
    }

    // --- one-shot helpers

    TEST_F(FeedQueriesTest, OldestMirrorIdIsTheSmallestOrNone)
    {
        insert({ { .packetId = 1 }, { .packetId = 2, .to = own } });
        // Messages without a mirror id give no value rather than 0.
        EXPECT_EQ(await(m_db->oldestMirrorId()), std::nullopt);
        insert({
            { .packetId = 3, .radio = false, .mirrorId = 500 },
            { .packetId = 4, .to = own, .radio = false, .mirrorId = 40 },
            { .packetId = 5, .key = u"другой"_s, .radio = false, .mirrorId = 7000 },
        });
        // The smallest id was stored after a larger one and in a direct message, so neither the
        // order of insertion nor the kind of chat may decide.
        EXPECT_EQ(await(m_db->oldestMirrorId()), 40);
    }

    TEST_F(FeedQueriesTest, SearchReadsTheNewestRowsThatAreNotReactions)
    {
        struct Case {
            const char* name;
            FeedFilter feed;
            qint64 to;
        };
        const Case cases[] = {
            { "channel", { .channelKey = channelKey }, feedBroadcast },
            { "direct", { .peer = peer }, own },
        };
        // Three rows more than a search returns, so the limit has something to cut: packets 1 to 3
        // fall away and the last one found is total - searchLimit + 1 = 4.
        const qint64 total = FeedQueries::searchLimit + 3;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Both cases use the same packet ids, so each starts from an empty table.
            await(m_db->database().execute(u"DELETE FROM messages"_s));
            QList<Row> stored;
            for (qint64 i = 1; i <= total; ++i)
                stored.append({ .packetId = i, .to = c.to, .time = at(utcMs(i * 60)) });
            // Reactions, newer than everything else.
            for (qint64 i = 1; i <= 3; ++i) {
                // As these are the newest rows, a search that applied its limit before dropping
                // reactions would come back three rows short.
                stored.append({ .packetId = total + i,
                    .to = c.to,
                    .time = at(utcMs(total * 60 + i)),
                    .emoji = 1 });
            }
            insert(stored);

            const QList<Message> found = await(m_db->feedForSearch(c.feed));
            ASSERT_EQ(found.size(), FeedQueries::searchLimit);
            EXPECT_EQ(found.first().packetId(), total);
            EXPECT_EQ(found.last().packetId(), total - FeedQueries::searchLimit + 1);
            EXPECT_TRUE(std::none_of(
                found.begin(), found.end(), [](const Message& row) { return row.emoji() != 0; }));
        }
    }

    // --- bad input

    TEST_F(FeedQueriesTest, AFeedWithoutAChatIsRefusedBeforeAnyStatement)
    {
        // A database that has not run a statement yet has not even created its file.
        auto db = AppDatabase::forNode(5, *m_app);
        ASSERT_FALSE(QFile::exists(db->path()));

        // The mirror flag alone does not name a chat, and an empty channel key counts as no key.
        const FeedFilter feeds[] = {
            {},
            { .includeMirror = true },
            { .channelKey = u""_s },
        };
        for (const FeedFilter& feed : feeds) {
            SCOPED_TRACE(feed.includeMirror);
            QFuture<qint64> count = db->feedCountSince(at(utcMs()), feed);
            QFuture<QList<Message>> search = db->feedForSearch(feed);
            // The calls themselves do not throw. The error travels in a future that is already
            // finished when the call returns, and await below rethrows it.
            EXPECT_TRUE(count.isFinished());
            EXPECT_TRUE(search.isFinished());
            try {
                await(count);
                // Reached only when await returns normally. ADD_FAILURE records that without
                // leaving the loop, so the remaining filters are still tried.
                ADD_FAILURE() << "no error";
            } catch (const FeedQueryError& error) {
                EXPECT_EQ(error.reason(), FeedQueryError::Reason::NoChat);
                EXPECT_EQ(
                    error.message(), u"Не указан чат: нужен ключ канала или номер собеседника"_s);
            }
            EXPECT_THROW(await(search), FeedQueryError);
        }

        // Still no file after two calls for each of the three filters, so none of them ran a
        // statement.
        EXPECT_FALSE(QFile::exists(db->path()));

        // A time that cannot be compared is refused the same way, in one-shot and live queries.
        EXPECT_THROW(await(db->feedCountSince(QDateTime(), { .peer = peer })), FeedQueryError);
        // An invalid QDateTime is not the same as no marker: std::nullopt counts everything
        // received, while an invalid time is an error. A live query hands that error to the second
        // callback of subscribe, so there is nothing to catch here.
        auto count = db->watchUnreadCount(channelKey, QDateTime(), false);
        QString failure;
        count->subscribe(
            count.get(), [](const UnreadTally&) {}, [&](const QString& text) { failure = text; });
        EXPECT_TRUE(test::waitUntil([&] { return !failure.isEmpty(); }));
        EXPECT_EQ(failure, u"Недопустимое время для выборки сообщений"_s);
    }

    // --- live feeds

    TEST_F(FeedQueriesTest, LiveFeedsAndCountersFollowWrites)
    {
        insert(
            { { .packetId = 1, .time = at(utcMs(1)) }, { .packetId = 2, .time = at(utcMs(2)) } });
        // All three queries are opened and read once before the second insert, so the later
        // results have to come from updates. The limit of 2 is part of the test: when packet 3
        // arrives, packet 1 leaves the page.
        auto feed = m_db->watchChannelMessages(channelKey, false, 2);
        auto unreadCount = m_db->watchUnreadCount(channelKey, at(utcMs(1)), false, true);
        auto directCount = m_db->watchDirectUnread(peer, std::nullopt);
        EXPECT_EQ(packetIds(waitForResult(*feed)), (QList<qint64> { 2, 1 }));
        EXPECT_EQ(waitForResult(*unreadCount).count, 1);
        EXPECT_EQ(waitForResult(*directCount).count, 0);

        // Packet 3 raises the channel count from 1 to 2. Packet 4 is a direct message and raises
        // only the direct count, from 0 to 1.
        insert({ { .packetId = 3, .time = at(utcMs(3)) }, { .packetId = 4, .to = own } });
        // Waits for a page headed by packet 3, because the query already holds a result from
        // before the insert. value(0) gives a default Message for an empty list, where at(0) would
        // be out of range.
        EXPECT_EQ(packetIds(waitForResult<QList<Message>>(*feed,
                      [](const QList<Message>& list) { return list.value(0).packetId() == 3; })),
            (QList<qint64> { 3, 2 }));
        const auto counts
            = [](qint64 n) { return [n](const UnreadTally& t) { return t.count == n; }; };
        EXPECT_EQ(waitForResult<UnreadTally>(*unreadCount, counts(2)).times,
            (QList<qint64> { utcMs(2), utcMs(3) }));
        EXPECT_EQ(waitForResult<UnreadTally>(*directCount, counts(1)).count, 1);

        // A zero or negative limit is an empty page.
        for (int limit : { 0, -1 }) {
            auto empty = m_db->watchChannelMessages(channelKey, false, limit);
            EXPECT_TRUE(waitForResult(*empty).isEmpty());
        }
    }

    // --- order by instant

    // The order of stored texts is not the order of instants once the machine's offset changes.
    // Ordered by text, the hour before a move westwards sorts above everything after it and a
    // page of the newest rows can miss every new message; the feeds order by instant.
    TEST_F(FeedQueriesTest, FeedsOrderByInstantAcrossChangesOfTheMachinesZone)
    {
        // One message to store: the zone the machine was in when it came, and its time in seconds
        // from 12:00 UTC on May 1.
        struct Written {
            qint64 packetId;
            const char* zone;
            qint64 seconds;
        };
        // byText and feed name the top two packets under each order, so a case states how the two
        // disagree.
        struct Case {
            const char* name;
            QList<Written> rows;
            QList<qint64> byText;
            QList<qint64> feed;
        };
        // 2025-10-26 00:00 UTC; Berlin falls back from +02:00 to +01:00 at 01:00 UTC.
        const qint64 fallBack = 1761436800 - utcMs() / 1000 + 3600;
        // In the first case packets 2 and 3 are stored as 14:55 and 15:00 at +03:00, packets 4 and
        // 5 as 14:10 and 14:20 at +02:00. Text order puts 3 and 2 on top, although 4 and 5 came 10
        // and 20 minutes after 3. In the second case 02:40 and 02:50 at +02:00 outrank the later
        // 02:05 and 02:15 at +01:00 in the same way.
        const Case cases[] = {
            { "moved from Moscow to Berlin",
                { { 1, "Europe/Moscow", -600 }, { 2, "Europe/Moscow", -300 },
                    { 3, "Europe/Moscow", 0 }, { 4, "Europe/Berlin", 600 },
                    { 5, "Europe/Berlin", 1200 } },
                { 3, 2 }, { 5, 4 } },
            { "daylight saving ends in Berlin",
                { { 1, "Europe/Berlin", fallBack - 1200 }, { 2, "Europe/Berlin", fallBack - 600 },
                    { 3, "Europe/Berlin", fallBack + 300 },
                    { 4, "Europe/Berlin", fallBack + 900 } },
                { 2, 1 }, { 4, 3 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            await(m_db->database().execute(u"DELETE FROM messages"_s));
            // The override lives for one pass of the loop, so each row needs its own insert under
            // its own zone.
            for (const Written& written : c.rows) {
                // Written as the application writes a receive time: local time where it is.
                test::ZoneOverride zone(written.zone);
                insert({ { .packetId = written.packetId,
                    .time = LocalTime::system().toLocal(utcMs(written.seconds)) } });
            }
            // Proves that the rows do set the two orders apart; where text and instant agree, the
            // checks below would pass for a feed sorted by text as well.
            EXPECT_EQ(rows(u"SELECT packet_id FROM messages ORDER BY rx_time DESC LIMIT 2"_s),
                (QStringList { QString::number(c.byText[0]), QString::number(c.byText[1]) }));
            EXPECT_EQ(channelFeed(false, 2), c.feed);
            // The whole feed in order, and the counts agree with it.
            QList<qint64> all;
            // Packet ids rise with time in both cases, so the full feed is the ids counted down
            // from the number of rows.
            for (qsizetype i = c.rows.size(); i > 0; --i)
                all.append(i);
            EXPECT_EQ(channelFeed(false), all);
            const QDateTime newest = LocalTime::system().toLocal(utcMs(c.rows.last().seconds));
            // The marker is the third row from the end, which leaves exactly the two after it
            // unread. Counting since the newest row includes that row, hence the 1 below.
            EXPECT_EQ(
                unread(LocalTime::system().toLocal(utcMs(c.rows[c.rows.size() - 3].seconds))), 2);
            EXPECT_EQ(await(m_db->feedCountSince(newest, { .channelKey = channelKey })), 1);
        }
    }

    // Pages of every size agree with an exact sort by instant, over rows stored with offsets
    // from -12:00 to +14:00 and spread over weeks, so that pages end inside the bounded range.
    TEST_F(FeedQueriesTest, PagesAgreeWithAnExactSortByInstant)
    {
        // The fixed seed gives the same rows on each run, so a failure can be repeated. Changing
        // the seed, or the order of the draws below, changes the data.
        QRandomGenerator random(20250501);
        QList<Row> stored;
        for (qint64 i = 1; i <= 3000; ++i) {
            // bounded(105) gives 0 to 104, so the difference runs from -48 to 56, and steps of 15
            // minutes make that -720 to 840 minutes.
            const int offsetMinutes = (int(random.bounded(105)) - 48) * 15;
            const qint64 seconds = random.bounded(40 * 86400);
            // The divisors are coprime, so the properties also meet in one row: packet 35 is a
            // direct message only the mirror heard, and packet 77 is a mirror-only reaction in the
            // channel.
            stored.append({ .packetId = i,
                .to = i % 5 == 0 ? own : feedBroadcast,
                .time = at(utcMs(seconds), offsetMinutes),
                .radio = i % 7 != 0,
                .emoji = i % 11 == 0 ? 1 : 0 });
        }
        // Rows at one instant written under two offsets.
        stored.append({ .packetId = 3001, .time = at(utcMs(86400), 180) });
        // The same instant reads 15:00 at +03:00 in packet 3001 and 09:00 at -03:00 here, so only
        // the text and the id can order the two.
        stored.append({ .packetId = 3002, .time = at(utcMs(86400), -180) });
        insert(stored);

        // Reads the whole table with no condition, so that filtering and sorting in memory does
        // not lean on the queries under test.
        const QList<Message> all
            = await(m_db->database().select(MessagesTable::info().selectStatement(), {},
                [](const ResultRow& row) { return MessagesTable().map(row); }));
        // The model of a page: keep picks the rows of the chat, the sort puts the newest instant
        // first and breaks ties by the higher id, and mid cuts to the limit. A limit beyond the
        // end is fine, as mid then returns what there is.
        auto expected = [&](auto keep, qsizetype limit) {
            QList<Message> kept;
            std::copy_if(all.begin(), all.end(), std::back_inserter(kept), keep);
            std::sort(kept.begin(), kept.end(), [](const Message& a, const Message& b) {
                const qint64 x = a.rxTime().toMSecsSinceEpoch();
                const qint64 y = b.rxTime().toMSecsSinceEpoch();
                return x != y ? x > y : a.id() > b.id();
            });
            return packetIds(kept.mid(0, limit));
        };
        // The model breaks the tie by id alone and so can differ from the feed on this one pair.
        // Writing both ids as 3001 accepts either order, also where a page ends between the two,
        // while any other difference still fails.
        auto sameInstantsInOrder = [](const QList<qint64>& ids, const QList<qint64>& want) {
            // Rows 3001 and 3002 share an instant; the feed orders them by text, then id.
            QList<qint64> a = ids, b = want;
            for (QList<qint64>* list : { &a, &b })
                std::replace(list->begin(), list->end(), qint64(3002), qint64(3001));
            return a == b;
        };
        for (bool includeMirror : { false, true }) {
            // The channel has 2402 rows, of which 2059 were heard on the radio. A limit of 2400
            // therefore cuts two rows with the mirror included and, like 5000, goes past the end
            // without it; the small limits test pages that end near the newest rows.
            for (int limit : { 1, 2, 50, 100, 999, 2400, 5000 }) {
                SCOPED_TRACE(testing::Message() << includeMirror << " " << limit);
                // Reactions are kept here because channel pages contain them; the search further
                // down leaves them out.
                auto channel = [includeMirror](const Message& row) {
                    return row.toNum() == feedBroadcast && (includeMirror || row.heardOnRadio());
                };
                const QList<qint64> page = channelFeed(includeMirror, limit);
                EXPECT_TRUE(sameInstantsInOrder(page, expected(channel, limit)));
            }
        }
        const QList<qint64> search
            = packetIds(await(m_db->feedForSearch({ .channelKey = channelKey })));
        EXPECT_TRUE(sameInstantsInOrder(search,
            expected(
                [](const Message& row) {
                    return row.toNum() == feedBroadcast && row.heardOnRadio() && row.emoji() == 0;
                },
                5000)));
        auto direct = m_db->watchDirectMessages(peer, 100);
        // Compared exactly, since packets 3001 and 3002 are broadcasts and cannot appear here.
        // Each direct row in this data goes from peer to own, so the receiver alone picks the
        // chat.
        EXPECT_EQ(packetIds(waitForResult(*direct)),
            expected([](const Message& row) { return row.toNum() == own; }, 100));
    }

    TEST_F(FeedQueriesTest, ChannelKeysMatchADistinctReadOfEveryRow)
    {
        // Keys only direct messages carry, keys only the mirror reported, keys that share a
        // prefix or differ only in case.
        const QString keys[] = { u""_s, u"a"_s, u"ab"_s, u"B"_s, u"b"_s, u"longfast"_s,
            u"рыбалка"_s, u"зеркало"_s, u"только личные"_s };
        QRandomGenerator random(11);
        QList<Row> written;
        for (qint64 i = 1; i <= 600; ++i) {
            // The draw is an index into keys, and the two flags below stand for fixed places in
            // it: 7 is the key only the mirror reports, 8 the one only direct messages carry.
            // Reordering or extending keys means changing these numbers and the bound of 9.
            const qsizetype key = random.bounded(9);
            const bool directOnly = key == 8;
            const bool mirrorOnly = key == 7;
            // An own message shows without the mirror flag, so one outgoing row would bring the
            // mirror's key into the list that must not have it.
            const bool outgoing = !mirrorOnly && random.bounded(6) == 0;
            written.append({ .packetId = i,
                .from = outgoing ? own : qint64(peer),
                .to = directOnly || random.bounded(5) == 0 ? own : feedBroadcast,
                .key = keys[key],
                .time = at(utcMs(i)),
                .outgoing = outgoing,
                .radio = !mirrorOnly && random.bounded(3) != 0 });
        }
        insert(written);
        for (const bool includeMirror : { false, true }) {
            SCOPED_TRACE(includeMirror);
            // The expected list is a plain DISTINCT over all rows with the rules spelled out:
            // broadcasts only, no empty key and, without the mirror, only rows heard on the radio
            // or sent by this node. The literal 4294967295 has to equal feedBroadcast, the
            // receiver the rows were stored with.
            const QString distinct
                = u"SELECT DISTINCT channel_key FROM messages WHERE to_num = 4294967295 AND "
                  u"channel_key <> ''"_s
                + (includeMirror ? QString() : u" AND (heard_on_radio = 1 OR is_outgoing = 1)"_s)
                + u" ORDER BY channel_key"_s;
            const QStringList expected = await(m_db->database().select(
                distinct, {}, [](const ResultRow& row) { return row.value(0).text(); }));
            auto found = m_db->watchMessageChannelKeys(includeMirror);
            EXPECT_EQ(waitForResult(*found), expected);
            // Guards the test data: unless the mirror's key comes and goes with the flag, and the
            // key of the direct messages stays out, equal lists would prove little.
            EXPECT_EQ(expected.contains(u"зеркало"_s), includeMirror);
            EXPECT_FALSE(expected.contains(u"только личные"_s));
        }
    }

    // --- query plans

    TEST_F(FeedQueriesTest, ChannelQueriesWalkTheChannelTimeIndex)
    {
        const FeedQueries::Statements& sql = FeedQueries::statements();
        struct Case {
            const char* name;
            QString statement;
            QList<SqlValue> parameters;
        };
        const QString time = u"2025-05-01T12:00:00.000Z"_s;
        QList<Case> cases;
        // These statements come in two forms, chosen by this index. Both are checked, because a
        // different condition can lead SQLite to a different plan.
        for (int mirror = 0; mirror < 2; ++mirror) {
            cases.append({ "page", sql.channelPage[mirror], { channelKey, 100 } });
            cases.append({ "search", sql.channelSearch[mirror], { channelKey, 5000 } });
            cases.append({ "unread", sql.channelUnread[mirror], { channelKey } });
            cases.append({ "unread since", sql.channelUnreadSince[mirror], { channelKey, time } });
            cases.append({ "unread times", sql.channelUnreadTimes[mirror], { channelKey } });
            cases.append({ "unread times since", sql.channelUnreadTimesSince[mirror],
                { channelKey, time } });
            cases.append({ "count since", sql.channelCountSince[mirror], { channelKey, time } });
            cases.append({ "keys", sql.channelKeys[mirror], {} });
            // The range has a second index: at 1 the statement binds five values instead of three,
            // so the list of parameters has to grow with it.
            for (int withOldest = 0; withOldest < 2; ++withOldest)
                cases.append({ "range", sql.channelRange[mirror][withOldest],
                    withOldest ? QList<SqlValue> { channelKey, time, 5, time, 1 }
                               : QList<SqlValue> { channelKey, time, 5 } });
            cases.append({ "newer", sql.channelNewer[mirror], { channelKey, time, 5 } });
            cases.append({ "older", sql.channelOlder[mirror], { channelKey, time, 5 } });
            cases.append(
                { "step newer", sql.channelStepNewer[mirror], { channelKey, time, 5, 100 } });
            cases.append(
                { "step older", sql.channelStepOlder[mirror], { channelKey, time, 5, 100 } });
            cases.append({ "first unread", sql.channelFirstUnread[mirror], { channelKey, time } });
        }
        cases.append({ "latest stored", sql.channelLatestStored, { channelKey, time, time } });
        insert({ { .packetId = 1 } });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QStringList plan = queryPlan(c.statement, c.parameters);
            const QString text = plan.join(u" | "_s);
            // Every read of the table goes through the index, none scans it.
            for (const QString& step : plan) {
                // Steps that do not name the table or its indices, such as a temporary B-tree used
                // for sorting, are passed over.
                if (step.contains(u"messages"_s)) {
                    EXPECT_TRUE(step.contains(u"USING INDEX messages_channel_time"_s)
                        || step.contains(u"USING COVERING INDEX messages_channel_time"_s))
                        << text.toStdString();
                }
            }
            // Needed beside the loop, which checks nothing in a plan where no step names messages.
            EXPECT_TRUE(text.contains(u"messages_channel_time"_s)) << text.toStdString();
        }
        // The latest text of a second reads one index range.
        const QString latestPlan
            = queryPlan(sql.channelLatestStored, { channelKey, time, time }).join(u" | "_s);
        // The parentheses list the columns that limit the index search. Without the upper bound it
        // would run on through all later messages of the channel.
        EXPECT_TRUE(latestPlan.contains(u"(channel_key=? AND rx_time>? AND rx_time<?)"_s))
            << latestPlan.toStdString();
        // The outer read of a page is bounded in time as well as by the key.
        const QString pagePlan = queryPlan(sql.channelPage[0], { channelKey, 100 }).join(u" | "_s);
        // Index order is text order, so sorting by instant without a bound on the time would mean
        // reading the channel's whole history, however small the limit.
        EXPECT_TRUE(pagePlan.contains(u"(channel_key=? AND rx_time>?)"_s))
            << pagePlan.toStdString();
    }

    // Every read of a direct chat goes through the two direct-chat indices, none scans the table;
    // the pages and the counts against a time are bounded in time on them.
    TEST_F(FeedQueriesTest, DirectQueriesWalkTheDirectIndices)
    {
        const FeedQueries::Statements& sql = FeedQueries::statements();
        struct Case {
            const char* name;
            QString statement;
            QList<SqlValue> parameters;
            // Pieces of text the plan must contain; empty where only the choice of index is
            // checked.
            QStringList bounded;
        };
        const QString time = u"2025-05-01T12:00:00.000Z"_s;
        // The closing parenthesis makes the match exact: a search limited by from_num alone, or
        // one with an upper bound on the time too, does not contain this text.
        const QString fromBounded = u"messages_direct_from_time (from_num=? AND rx_time>?)"_s;
        const QString toBounded = u"messages_direct_to_time (to_num=? AND rx_time>?)"_s;
        // Unread counts need only what the peer sent, so the from index alone has to be bounded in
        // time. Pages and the count since a time cover both directions and need the bound on both
        // indices.
        const Case cases[] = {
            { "page", sql.directPage, { qint64(peer), 100 }, { fromBounded, toBounded } },
            { "search", sql.directSearch, { qint64(peer), 5000 }, { fromBounded, toBounded } },
            { "unread", sql.directUnread, { qint64(peer) }, {} },
            { "unread since", sql.directUnreadSince, { qint64(peer), time }, { fromBounded } },
            { "unread times", sql.directUnreadTimes, { qint64(peer) }, {} },
            { "unread times since", sql.directUnreadTimesSince, { qint64(peer), time },
                { fromBounded } },
            { "count since", sql.directCountSince, { qint64(peer), time },
                { fromBounded, toBounded } },
            { "has chat", sql.hasDirectChat, { qint64(peer) }, {} },
            { "range", sql.directRange[1], { qint64(peer), time, 5, time, 1 }, {} },
            { "range from the start", sql.directRange[0], { qint64(peer), time, 5 }, {} },
            { "newer", sql.directNewer, { qint64(peer), time, 5 }, { fromBounded, toBounded } },
            { "older", sql.directOlder, { qint64(peer), time, 5 }, {} },
            { "step newer", sql.directStepNewer, { qint64(peer), time, 5, 100 },
                { fromBounded, toBounded } },
            { "step older", sql.directStepOlder, { qint64(peer), time, 5, 100 }, {} },
            { "first unread", sql.directFirstUnread, { qint64(peer), time }, { fromBounded } },
            { "latest stored", sql.directLatestStored, { qint64(peer), time, time },
                { u"messages_direct_from_time (from_num=? AND rx_time>? AND rx_time<?)"_s } },
        };
        insert({ { .packetId = 1, .to = own, .key = QString() } });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QStringList plan = queryPlan(c.statement, c.parameters);
            const QString text = plan.join(u" | "_s);
            for (const QString& step : plan) {
                // Either index will do for a single step, since a chat is made of messages from
                // the peer and messages to the peer, each found through its own index.
                if (step.contains(u"messages"_s)) {
                    EXPECT_TRUE(step.contains(u"INDEX messages_direct_from_time"_s)
                        || step.contains(u"INDEX messages_direct_to_time"_s))
                        << text.toStdString();
                }
            }
            // Each of these statements looks at what the peer sent, so the from index must show up
            // even where bounded is empty.
            EXPECT_TRUE(text.contains(u"messages_direct_from_time"_s)) << text.toStdString();
            for (const QString& bounded : c.bounded)
                EXPECT_TRUE(text.contains(bounded)) << text.toStdString();
        }
    }

} // namespace
} // namespace korvane
