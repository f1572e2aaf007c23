#include "data/mesh/feed_window.h"

#include "data/mesh/read_mark.h"

#include "data/database/app_database.h"
#include "data/database/database_fixture.h"
#include "data/database/live_query_waits.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;

    constexpr qint64 broadcast = 0xFFFFFFFF;
    constexpr qint64 own = 1000;
    const QString channelKey = u"longfast"_s;

    // Message n is received n seconds after 2025-05-01 12:00 UTC; every third one is stored
    // under an offset of +03:00 and every fifth under -05:00, so that their stored texts do not
    // sort as their instants do.
    QDateTime timeOf(qint64 n)
    {
        const qint64 ms = 1746100800000 + n * 1000;
        const int offset = n % 3 == 0 ? 3 * 3600 : n % 5 == 0 ? -5 * 3600 : 0;
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(offset));
    }

    // A row as the window sees it (not stored): packet id n, received at timeOf(n).
    Message row(qint64 n, bool outgoing = false, std::optional<qint64> replyTo = std::nullopt)
    {
        return Message(Message::Fields { .id = n,
            .packetId = n,
            .fromNum = outgoing ? own : 5,
            .toNum = broadcast,
            .channelKey = channelKey,
            .body = outgoing ? u"моё"_s : u"сообщение %1"_s.arg(n),
            .rxTime = timeOf(n),
            .isOutgoing = outgoing,
            .replyId = replyTo });
    }

    QList<qint64> packetIds(const QList<Message>& rows)
    {
        QList<qint64> ids;
        for (const Message& message : rows)
            ids.append(message.packetId());
        return ids;
    }

    QList<qint64> span(qint64 newest, qint64 oldest)
    {
        QList<qint64> ids;
        for (qint64 n = newest; n >= oldest; --n)
            ids.append(n);
        return ids;
    }

    // The cases below drive the fixture's helpers from their own functions.
    class FeedWindowTest : public ::testing::Test {
    public:
        void SetUp() override
        {
            ASSERT_TRUE(m_dir.isValid());
            m_app = AppDatabase::openApp(m_dir.path());
            m_db = AppDatabase::forNode(quint32(own), *m_app);
        }

        // Messages 1..count of the channel, received ones from node 5.
        void store(qint64 first, qint64 last, bool heardOnRadio = true)
        {
            await(m_db->database().transaction([first, last, heardOnRadio](Connection& c) {
                for (qint64 n = first; n <= last; ++n)
                    c.insert(MessagesTable(),
                        MessagesCompanion::insert(n, 5, broadcast, u"сообщение %1"_s.arg(n),
                            timeOf(n),
                            { .channelKey = channelKey,
                                .heardOnRadio = heardOnRadio,
                                .heardOnMirror = !heardOnRadio }));
            }));
        }

        FeedFilter feed(bool includeMirror = false) const
        {
            return { .channelKey = channelKey, .includeMirror = includeMirror };
        }

        // The stored row of packet n.
        FeedKey keyOf(qint64 n)
        {
            for (const Message& message : await(m_db->messagesAfter(0, 100000)))
                if (message.packetId() == n)
                    return FeedKey::of(message);
            ADD_FAILURE() << "no message " << n;
            return {};
        }

        FeedPage read(const FeedRange& range, bool includeMirror = false)
        {
            auto live = m_db->watchFeedRange(feed(includeMirror), range);
            return test::waitForResult(*live);
        }

        template <class T> T run(QCoro::Task<T> task)
        {
            T result {};
            EXPECT_TRUE(test::runTask(test::storeResult(std::move(task), &result)).finished);
            return result;
        }

        QTemporaryDir m_dir;
        std::unique_ptr<AppDatabase> m_app;
        std::unique_ptr<AppDatabase> m_db;
    };

    // A range reaches from its oldest key to its newest, whatever offsets the rows were stored
    // under, and tells whether rows lie beyond either end; steps from a key pass exactly the
    // rows next to it.
    TEST_F(FeedWindowTest, RangesAndStepsFollowTheInstantOrder)
    {
        store(1, 600);
        struct Case {
            const char* name;
            qint64 key;
            int older;
            int newer;
            qint64 newest;
            std::optional<qint64> oldest;
            bool olderExist;
            bool newerExist;
        };
        const Case cases[] = {
            { "in the middle", 300, 50, 99, 399, 250, true, true },
            { "near the first message", 20, 50, 99, 119, std::nullopt, false, true },
            { "near the newest message", 560, 50, 99, 600, 510, true, false },
            { "nothing either side", 300, 0, 0, 300, 300, true, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const FeedRange range
                = run(FeedWindow::around(*m_db, feed(), keyOf(c.key), c.older, c.newer));
            EXPECT_EQ(range.newest, keyOf(c.newest));
            EXPECT_EQ(range.oldest.has_value(), c.oldest.has_value());
            if (c.oldest && range.oldest)
                EXPECT_EQ(*range.oldest, keyOf(*c.oldest));
            const FeedPage page = read(range);
            EXPECT_EQ(packetIds(page.rows), span(c.newest, c.oldest.value_or(1)));
            EXPECT_EQ(page.olderExist, c.olderExist);
            EXPECT_EQ(page.newerExist, c.newerExist);
        }

        // Steps at either end: a hundred rows at a time, the chat's start ending the range's
        // oldest bound.
        FeedRange range { .oldest = keyOf(200), .newest = keyOf(300) };
        range = run(FeedWindow::extended(*m_db, feed(), range, false, 100)).range;
        EXPECT_EQ(range.newest, keyOf(400));
        range = run(FeedWindow::extended(*m_db, feed(), range, true, 100)).range;
        EXPECT_EQ(range.oldest, std::optional<FeedKey>(keyOf(100)));
        range = run(FeedWindow::extended(*m_db, feed(), range, true, 100)).range;
        EXPECT_FALSE(range.oldest);
        range = run(FeedWindow::extended(*m_db, feed(), range, false, 1000)).range;
        EXPECT_EQ(range.newest, keyOf(600));
        EXPECT_EQ(read(range).rows.size(), 600);
    }

    // The ways a reader meets a chat, each through the database: where its rows are, what
    // arrives, and what the window then holds.
    TEST_F(FeedWindowTest, WhatAWindowHoldsAsTheChatChanges)
    {
        struct Case {
            const char* name;
            std::function<void(FeedWindowTest&)> run;
        };
        const Case cases[] = {
            { "entry beyond the first load",
                [](FeedWindowTest& t) {
                    // Read up to 1,000 of 6,000: the range starts 50 rows above the first
                    // unread message and holds 100 from it down, whatever follows.
                    t.store(1, 6000);
                    const std::optional<FeedWindow::Entry> entry
                        = t.run(FeedWindow::atFirstUnread(*t.m_db, t.feed(), timeOf(1000)));
                    ASSERT_TRUE(entry);
                    EXPECT_EQ(entry->firstUnread, t.keyOf(1001));
                    const FeedPage page = t.read(entry->range);
                    EXPECT_EQ(packetIds(page.rows), span(1100, 951));
                    EXPECT_TRUE(page.olderExist);
                    EXPECT_TRUE(page.newerExist);
                    // Read up to the newest: nothing to enter at.
                    EXPECT_FALSE(t.run(FeedWindow::atFirstUnread(*t.m_db, t.feed(), timeOf(6000))));
                } },
            { "a reader far from the newest end",
                [](FeedWindowTest& t) {
                    // The newest hundred held: an hour of texts later the rows are the same, and
                    // only the flag says that more came.
                    t.store(1, 300);
                    FeedPage newest;
                    newest.rows = t.read({ .oldest = t.keyOf(201), .newest = t.keyOf(300) }).rows;
                    newest.olderExist = true;
                    const std::optional<FeedRange> held = FeedWindow::holding(newest);
                    ASSERT_TRUE(held);
                    EXPECT_EQ(held->oldest, std::optional<FeedKey>(t.keyOf(201)));
                    EXPECT_EQ(held->newest, t.keyOf(300));
                    t.store(301, 7500);
                    const FeedPage page = t.read(*held);
                    EXPECT_EQ(page.rows, newest.rows);
                    EXPECT_TRUE(page.newerExist);
                    // Scrolled down to their end, the next hundred come in below.
                    const FeedRange further
                        = t.run(FeedWindow::extended(*t.m_db, t.feed(), *held, false, 100)).range;
                    EXPECT_EQ(packetIds(t.read(further).rows), span(400, 201));
                } },
            { "a switch of database",
                [](FeedWindowTest& t) {
                    // Another radio's database: the same row ids, other rows.
                    t.store(1, 150);
                    const FeedPage mine
                        = t.read({ .oldest = std::nullopt, .newest = t.keyOf(150) });
                    FeedWindow window;
                    window.setPage({ mine.rows, true, false, u"node_1000"_s });
                    window.startVisit(timeOf(100));
                    (void)window.see(mine.rows, 0, 10);
                    EXPECT_GT(window.seenCount(), 0);
                    const std::unique_ptr<AppDatabase> other = AppDatabase::forNode(7, *t.m_app);
                    await(other->database().transaction([](Connection& c) {
                        for (qint64 n = 1; n <= 20; ++n)
                            c.insert(MessagesTable(),
                                MessagesCompanion::insert(9000 + n, 6, broadcast, u"другое"_s,
                                    timeOf(n), { .channelKey = channelKey, .heardOnRadio = true }));
                    }));
                    auto live = other->watchChannelMessages(channelKey, false, 100);
                    const QList<Message> theirs = test::waitForResult(*live);
                    ASSERT_EQ(theirs.size(), 20);
                    EXPECT_EQ(theirs.constLast().id(), mine.rows.constLast().id());
                    EXPECT_TRUE(window.setPage({ theirs, false, false, u"node_7"_s }));
                    EXPECT_EQ(window.seenCount(), 0);
                    EXPECT_EQ(window.rows(), theirs);
                    EXPECT_FALSE(window.setPage({ theirs, false, false, u"node_7"_s }));
                    await(other->close());
                } },
            { "rows of one instant under two offsets",
                [](FeedWindowTest& t) {
                    // The zone changed between two texts of the same second: the older row's
                    // stored text sorts after the newer one's. The newest rows read as a page and
                    // then held as a range are the same rows, in the same order.
                    t.store(1, 100);
                    const QDateTime instant = timeOf(101).toUTC();
                    await(t.m_db->database().transaction([&](Connection& c) {
                        c.insert(MessagesTable(),
                            MessagesCompanion::insert(101, 5, broadcast, u"сообщение 101"_s,
                                instant.toOffsetFromUtc(3 * 3600),
                                { .channelKey = channelKey, .heardOnRadio = true }));
                        c.insert(MessagesTable(),
                            MessagesCompanion::insert(102, 5, broadcast, u"сообщение 102"_s,
                                instant.toOffsetFromUtc(-5 * 3600),
                                { .channelKey = channelKey, .heardOnRadio = true }));
                    }));
                    auto live = t.m_db->watchChannelMessages(channelKey, false, 30);
                    FeedPage newest { .rows = test::waitForResult(*live), .olderExist = true };
                    EXPECT_EQ(packetIds(newest.rows).mid(0, 3), (QList<qint64> { 102, 101, 100 }));
                    const std::optional<FeedRange> held = FeedWindow::holding(newest);
                    ASSERT_TRUE(held);
                    const FeedPage page = t.read(*held);
                    EXPECT_EQ(page.rows, newest.rows);
                    EXPECT_FALSE(page.newerExist);
                } },
            { "the mirror turned off",
                [](FeedWindowTest& t) {
                    // Rows only the mirror heard are in a range read with them, and gone from
                    // the same range read without them.
                    t.store(1, 100);
                    t.store(101, 120, false);
                    t.store(121, 140);
                    const FeedRange range { .oldest = t.keyOf(91), .newest = t.keyOf(130) };
                    EXPECT_EQ(packetIds(t.read(range, true).rows), span(130, 91));
                    QList<qint64> radioOnly = span(130, 121);
                    radioOnly.append(span(100, 91));
                    EXPECT_EQ(packetIds(t.read(range, false).rows), radioOnly);
                    FeedWindow window;
                    EXPECT_FALSE(
                        window.setPage({ t.read(range, true).rows, true, true, u"db|mirror"_s }));
                    EXPECT_TRUE(window.setPage({ t.read(range, false).rows, true, true, u"db"_s }));
                } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case on a database of its own.
            m_db.reset();
            m_app.reset();
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            m_app = AppDatabase::openApp(dir.path());
            m_db = AppDatabase::forNode(quint32(own), *m_app);
            c.run(*this);
            await(m_db->close());
            m_db.reset();
            await(m_app->close());
            m_app.reset();
        }
    }

    // What the reader saw, as ranges of the bubbles on screen one after another, and where the
    // read marker goes: only over the received bubbles that were shown, from the marker on.
    TEST(FeedWindowSeen, TheMarkerMovesOnlyOverWhatWasShown)
    {
        // Bubbles 100 (newest, index 0) down to 61 (index 39); read up to 70, so 71..100 are
        // unread (indices 0..29); 85 is the user's own. A reaction (101) to 100 is the newest row.
        struct Case {
            const char* name;
            QList<std::pair<int, int>> looks;
            qint64 markedUpTo;
            // The rows loaded start at 72, above the marker, with older ones in the chat.
            bool short_ = false;
            bool neverRead = false;
            // After the looks the marker is stored up to this message by another move (the
            // jump button counts everything as read) while the looks' own writes were on their
            // way.
            std::optional<qint64> movedTo = std::nullopt;
        };
        const Case cases[] = {
            { "the first unread bubble on screen", { { 25, 35 } }, 75 },
            { "scrolled down screen by screen", { { 25, 35 }, { 15, 25 }, { 5, 15 } }, 95 },
            { "down to the newest, its reaction too", { { 20, 35 }, { 0, 20 } }, 101 },
            { "jumped down past unread bubbles", { { 0, 10 } }, 70 },
            { "then read up from the marker", { { 0, 10 }, { 22, 35 }, { 11, 22 } }, 100 },
            { "a gap stops the marker below it", { { 25, 35 }, { 5, 15 } }, 75 },
            { "the own bubble is no gap", { { 16, 35 }, { 5, 14 } }, 95 },
            { "rows that do not reach the marker", { { 20, 27 } }, 70, true },
            { "never read: what is on screen", { { 5, 15 } }, 95, false, true },
            // The newest bubble was on screen but counted against the old marker; once the
            // marker passes the bubbles jumped over, it follows over what was seen.
            { "seen while another move was stored", { { 0, 10 } }, 101, false, false, 89 },
            { "seen, with a gap left after the move", { { 0, 5 } }, 80, false, false, 80 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QList<Message> rows { row(101, false, 100) };
            QList<Message> bubbles;
            for (qint64 n = 100; n >= (c.short_ ? 72 : 61); --n) {
                rows.append(row(n, n == 85));
                bubbles.append(rows.constLast());
            }
            std::optional<QDateTime> stored;
            if (!c.neverRead)
                stored = timeOf(70);
            FeedWindow window;
            window.setPage({ rows, c.short_, false, u"db"_s });
            window.startVisit(stored);
            // As the screen stores it: the later time, and the window hears of it and may move
            // it on at once.
            const auto store = [&](const std::optional<QDateTime>& time) {
                stored = advanceMark(stored, time);
                while (const std::optional<QDateTime> next = window.setMarker(stored, bubbles))
                    stored = advanceMark(stored, next);
            };
            for (const auto& [newest, oldest] : c.looks) {
                const std::optional<QDateTime> seen = window.see(bubbles, newest, oldest);
                if (!c.movedTo)
                    store(seen);
            }
            if (c.movedTo)
                store(timeOf(*c.movedTo));
            EXPECT_EQ(stored, std::optional<QDateTime>(timeOf(c.markedUpTo)));
        }
    }

    // Rows carry the radio's whole seconds, and a marker counts everything of its second as
    // read: it stops short of a second that holds an unread text never on screen.
    TEST(FeedWindowSeen, TheMarkerStopsShortOfASecondNotAllSeen)
    {
        // Bubbles 20 (newest, index 0) down to 1, message n received at second n, but for 11 and
        // 12, heard in the same second (11's).
        const auto bubbleRows = [] {
            QList<Message> rows;
            for (qint64 n = 20; n >= 1; --n) {
                Message message = row(n);
                if (n == 12)
                    message = Message(Message::Fields { .id = n,
                        .packetId = n,
                        .fromNum = 5,
                        .toNum = broadcast,
                        .channelKey = channelKey,
                        .body = u"сообщение 12"_s,
                        .rxTime = timeOf(11) });
                rows.append(message);
            }
            return rows;
        };
        struct Case {
            const char* name;
            std::pair<int, int> look;
            std::optional<qint64> marker;
            // The rows loaded end short of the chat's newest message.
            bool newerExist;
            // The second the marker ends at.
            std::optional<qint64> markedUpTo;
        };
        const Case cases[] = {
            // 11 is the lowest bubble on screen, 12 just below the view.
            { "the newer of the second below the view", { 9, 19 }, 5, false, 10 },
            { "a chat never read", { 9, 19 }, std::nullopt, false, 10 },
            { "both of the second on screen", { 8, 19 }, 5, false, 11 },
            // With nothing older of another second seen after the marker, it stays.
            { "nothing of another second seen", { 9, 9 }, 10, false, std::nullopt },
            // The newest row loaded is on screen, and rows beyond it may share its second.
            { "the end of rows short of the newest", { 0, 19 }, 5, true, 19 },
            { "the end of rows at the newest", { 0, 19 }, 5, false, 20 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QList<Message> bubbles = bubbleRows();
            const std::optional<QDateTime> marker
                = c.marker ? std::optional<QDateTime>(timeOf(*c.marker)) : std::nullopt;
            FeedWindow window;
            window.setPage({ bubbles, false, c.newerExist, u"db"_s });
            window.startVisit(marker);
            const std::optional<QDateTime> moved
                = advanceMark(marker, window.see(bubbles, c.look.first, c.look.second));
            const std::optional<QDateTime> expected
                = c.markedUpTo ? std::optional<QDateTime>(timeOf(*c.markedUpTo)) : marker;
            EXPECT_EQ(moved, expected);
        }
    }

} // namespace
} // namespace korvane
