/*
 * Compares two database queries for direct chats: one watches every direct message, the other is
 * the cheaper read, and Conversation::fromDirect turns the result of each into a list. Tests build
 * rows, the fixture inserts them as messages into a temporary node database, and compare() expects
 * equal lists and hands back the peers for a check against known values. Insertion order matters,
 * because packet numbers rise with it and the later row wins when two share an instant. Much of
 * the data makes the instant and the local wall-clock time disagree.
 */
#include "app/conversation.h"

#include "core/common/local_time.h"
#include "core/proto/node_num.h"
#include "data/database/app_database.h"
#include "data/database/database_fixture.h"
#include "data/database/live_query_waits.h"
#include "support/zone_override.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;
    using test::waitForResult;

    const qint64 broadcast = proto::kBroadcastNum;
    const qint64 own = 1000;

    // 2025-05-01 12:00 UTC, plus `seconds`.
    qint64 utcMs(qint64 seconds = 0) { return 1746100800000 + seconds * 1000; }

    // The instant as stored under a fixed offset of `offsetMinutes`.
    QDateTime at(qint64 seconds, int offsetMinutes = 180)
    {
        // The offset moves only the wall clock. at(10, 840) and at(10, -600) are the same instant,
        // yet they read 02:00:10 on 2 May and 02:00:10 on 1 May.
        return QDateTime::fromMSecsSinceEpoch(utcMs(seconds), QTimeZone(offsetMinutes * 60));
    }

    struct Row {
        qint64 from;
        qint64 to;
        QDateTime time;
        bool outgoing = false;
        bool radio = true;
    };

    Row received(qint64 peer, const QDateTime& time, bool radio = true)
    {
        return { peer, own, time, false, radio };
    }
    Row sent(qint64 peer, const QDateTime& time) { return { own, peer, time, true }; }

    // The list of direct chats read the cheap way must equal the walk over every direct message,
    // row for row and in the same order.
    class ConversationsTest : public ::testing::Test {
    protected:
        void SetUp() override { reopen(); }

        // A fresh, empty pair of databases.
        void reopen()
        {
            // The node database was opened through the application one, so it is released first.
            // The folder is replaced last, because QTemporaryDir deletes its contents when
            // destroyed.
            m_db.reset();
            m_app.reset();
            m_dir = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(m_dir->isValid());
            m_app = AppDatabase::openApp(m_dir->path());
            m_db = AppDatabase::forNode(quint32(own), *m_app);
        }

        void insert(const QList<Row>& rows)
        {
            // The whole range of packet numbers is claimed up front and reopen() does not reset
            // it, so numbers stay unique within a test. The lambda works on its own copies.
            const qint64 first = m_nextPacket;
            m_nextPacket += rows.size();
            await(m_db->database().transaction([rows, first](Connection& connection) {
                qint64 packetId = first;
                for (const Row& row : rows) {
                    connection.insert(MessagesTable(),
                        MessagesCompanion::insert(packetId, row.from, row.to,
                            u"сообщение %1"_s.arg(packetId), row.time,
                            { .isOutgoing = row.outgoing,
                                .heardOnRadio = row.radio,
                                .heardOnMirror = !row.radio }));
                    ++packetId;
                }
            }));
        }

        // Both ways, compared; the peers in order for the caller to check.
        QList<quint32> compare()
        {
            auto all = m_db->watchAllDirect();
            auto newest = m_db->watchConversations();
            const QList<Conversation> expected = Conversation::fromDirect(waitForResult(*all));
            const QList<Conversation> actual = Conversation::fromDirect(waitForResult(*newest));
            // Not fatal, so the peers are still returned and the caller's check runs too. That
            // second check matters because both lists pass through fromDirect and could share a
            // mistake.
            EXPECT_EQ(actual, expected);
            QList<quint32> peers;
            for (const Conversation& conversation : actual)
                peers.append(conversation.peer);
            return peers;
        }

        // Members are destroyed in reverse order: node database, application database, then the
        // folder that holds their files.
        std::unique_ptr<QTemporaryDir> m_dir;
        std::unique_ptr<AppDatabase> m_app;
        std::unique_ptr<AppDatabase> m_db;
        qint64 m_nextPacket = 1;
    };

    TEST_F(ConversationsTest, NewestMessageOfEachPeerAsTheFullWalkFindsIt)
    {
        struct Case {
            const char* name;
            QList<Row> rows;
            QList<quint32> peers;
        };
        // Peers run from newest chat to oldest. In the stored-text case the newest seconds are 30
        // for peer 8, 20 for 6, 15 for 7 and 10 for 5, giving 8, 6, 7, 5.
        const QList<Case> cases {
            { "nothing", {}, {} },
            { "sent and received mixed",
                { received(5, at(1)), sent(5, at(2)), sent(6, at(3)), received(7, at(4)),
                    // A broadcast is no conversation; an own message to everyone neither.
                    { 8, broadcast, at(5) }, { own, broadcast, at(6), true }, received(6, at(0)) },
                { 7, 6, 5 } },
            { "same second, stored alike: the later row wins",
                { received(5, at(1)), sent(6, at(1)), received(6, at(1)), received(5, at(1)),
                    sent(7, at(1)) },
                { 7, 5, 6 } },
            { "same instant under other offsets: the later row wins",
                { received(5, at(1, 0)), received(6, at(1, 180)), received(7, at(1, -300)),
                    sent(5, at(1, 60)) },
                { 5, 7, 6 } },
            { "newest by instant, oldest by stored text",
                { received(5, at(10, 840)), received(6, at(20, -600)), sent(7, at(15, 0)),
                    // Within one chat as well.
                    sent(8, at(30, -600)), received(8, at(25, 840)) },
                { 8, 6, 7, 5 } },
            { "rows known only from the mirror count",
                { received(5, at(1)), received(6, at(2), false), received(5, at(3), false) },
                { 5, 6 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // SetUp() runs once per test, not per case, so without this the rows of earlier cases
            // would add chats.
            reopen();
            insert(c.rows);
            EXPECT_EQ(compare(), c.peers);
        }
    }

    TEST_F(ConversationsTest, DaylightSavingFallBackOrdersByInstant)
    {
        // 2025-10-26 in Berlin: the hour from 02:00 to 03:00 happens twice, first at +02:00 and
        // then at +01:00; each row is stored as the local time of the moment it arrived.
        test::ZoneOverride zone("Europe/Berlin");
        const qint64 firstPass = 1761438600000; // 02:30 +02:00
        const qint64 secondPass = firstPass + 3'600'000; // 02:30 +01:00
        auto local = [](qint64 ms) { return LocalTime::system().toLocal(ms); };
        // Peer 7 is newest at 02:30 +01:00, then peer 5 at 02:29 +01:00, then peer 6 at 02:00
        // +01:00. By wall clock alone, peer 5's earlier 02:40 +02:00 would wrongly come first.
        insert({ received(5, local(secondPass - 60'000)), received(6, local(firstPass)),
            sent(7, local(secondPass)), received(6, local(firstPass + 1'800'000)),
            sent(5, local(firstPass + 600'000)) });
        EXPECT_EQ(compare(), (QList<quint32> { 7, 5, 6 }));
    }

    TEST_F(ConversationsTest, ManyRowsOverZonesAndSharedSecondsMatchTheWalk)
    {
        // A fixed seed keeps the rows the same from run to run.
        QRandomGenerator random(7);
        const int offsets[] = { -600, -300, 0, 60, 120, 180, 330, 840 };
        QList<Row> rows;
        for (int i = 0; i < 3000; ++i) {
            const qint64 peer = 2000 + random.bounded(40);
            // Few distinct seconds, so that many rows share an instant or a stored text.
            const QDateTime time = at(random.bounded(400), offsets[random.bounded(8)]);
            // About one row in five is sent, one is a broadcast that must not count, and three are
            // received.
            switch (random.bounded(5)) {
            case 0:
                rows.append(sent(peer, time));
                break;
            case 1:
                rows.append({ peer, broadcast, time });
                break;
            default:
                rows.append(received(peer, time, random.bounded(4) != 0));
            }
        }
        insert(rows);
        // Some 2400 direct rows spread over 40 peers, so each peer is expected to have a chat.
        EXPECT_EQ(compare().size(), 40);
    }

} // namespace
} // namespace korvane
