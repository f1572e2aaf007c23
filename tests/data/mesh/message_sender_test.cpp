/*
 * Runs message sending against a session on a fake radio and checks both ends of a send: the
 * packet that reached the radio and the row left in the messages table. A send is either refused,
 * or stores a pending row, hands the packet to the session and later writes the delivery outcome
 * to that row. Timeouts are reached by waiting until the queue awaits the acknowledgement and then
 * advancing the virtual clock. A separate table covers the rule that decides whether a node can
 * take direct messages.
 */
#include "data/mesh/message_sender.h"

#include "core/async/virtual_clock.h"
#include "core/common/local_time.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "core/radio/send_queue.h"
#include "data/database/app_database.h"
#include "data/mesh/delivery.h"
#include "data/mesh/direct_block.h"
#include "data/mesh/message_send_error.h"
#include "data/mesh/message_split.h"
#include "data/mesh/packet_router.h"

#include "support/fake_radio.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/portnums.pb.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    constexpr quint32 ownNum = 0x1234abcd;
    constexpr quint32 broadcastNum = 0xffffffff;

    // Blocks until the future is done and hands back its result. The thread runs no event loop
    // meanwhile, so a future that needs this very thread to finish would hang. The branch at
    // compile time is there because a void future has no result().
    template <class T> T await(QFuture<T> future)
    {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }

    QByteArray keyOf(int size, char fill = '\x42') { return QByteArray(size, fill); }

    // The sender end to end: a radio session on a fake radio over loopback TCP, the sender bound
    // to it the way its provider binds it, and the own node's database file beside an
    // application database.
    class MessageSenderTest : public ::testing::Test {
    protected:
        // The application database has to be open first, since the node database is opened against
        // it. Automatic reconnecting is off so that a link a test drops stays down.
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            appDb = AppDatabase::openApp(dir.path(), clock);
            db = AppDatabase::forNode(ownNum, *appDb);
            session.setAutoReconnect(false);
        }

        // Disposes of the session while the radio, clock and journal still exist; the fixture's
        // members are destroyed after this.
        void TearDown() override { session.dispose(); }

        // Waits for both the ready state and the end of the connect task, so nothing of the
        // connecting is left running when a test starts to send. A failed ASSERT in here returns
        // from this helper only; the calling test goes on.
        void connectReady()
        {
            const auto outcome = test::startTask(session.connect(radio.target(clock)));
            ASSERT_TRUE(test::waitUntil([&] { return session.state() == RadioState::ready; }));
            ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        }

        // Gives the own number only while the session is ready. The sender takes an empty answer
        // as having no connection and refuses to send.
        std::optional<quint32> readyOwnNum() const
        {
            if (session.state() != RadioState::ready)
                return std::nullopt;
            return session.myNodeNum();
        }

        // Binds a sender to the fixture's database and session. Ids come from the session's queue
        // unless a test passes its own function, which makes the packet bytes predictable. The
        // callbacks capture the fixture, so the sender must not outlive it.
        MessageSender sender(MessageSender::NextId nextId = {})
        {
            if (!nextId)
                nextId = [this] { return session.queue().nextId(); };
            return MessageSender(
                *db, [this](meshtastic::MeshPacket& packet) { return session.sendPacket(packet); },
                [this] { return readyOwnNum(); }, std::move(nextId));
        }

        // Runs the task to its end and gives its error as text. Success gives a text of its own
        // too, so an empty string can't pass for it.
        QString run(QCoro::Task<void> task)
        {
            return test::errorText(test::runTask(std::move(task)));
        }

        // Ordered by id, so index 0 is the oldest row and last() the newest, also after a retry,
        // which keeps the row's id.
        QList<Message> rows()
        {
            return await(db->database().select(u"SELECT * FROM messages ORDER BY id"_s, {},
                [](const ResultRow& row) { return MessagesTable().map(row); }));
        }

        // Packets on other ports are left out so that they can't shift the indexes and counts the
        // tests rely on.
        QList<meshtastic::MeshPacket> texts() const
        {
            QList<meshtastic::MeshPacket> packets;
            for (const meshtastic::MeshPacket& packet : radio.packets()) {
                if (packet.decoded().portnum() == meshtastic::TEXT_MESSAGE_APP)
                    packets << packet;
            }
            return packets;
        }

        // A key of nullopt stores NULL. The number is widened to qint64, which keeps numbers above
        // 0x7fffffff positive.
        void seedNode(quint32 num, std::optional<QByteArray> key, bool unmessagable = false)
        {
            await(db->database().insert(NodesTable(),
                NodesCompanion::insert({ .num = qint64(num),
                    .publicKey = std::move(key),
                    .isUnmessagable = unmessagable })));
        }

        void setKey(quint32 num, std::optional<QByteArray> key)
        {
            await(
                db->database().update(NodesTable(), NodesCompanion { .publicKey = std::move(key) },
                    SqlExpression::equal(SqlExpression::column(NodesTable::num),
                        SqlExpression::value(qint64(num)))));
        }

        // Members are built in this order and destroyed in reverse: the session is made from the
        // clock and the journal above it, and the node database goes before the application
        // database it was opened against. The fixed start lets tests compare stored times with
        // clock.now() exactly.
        VirtualClock clock { QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC) };
        Journal journal { clock };
        FakeRadio radio;
        RadioSession session { journal, clock };
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> appDb;
        std::unique_ptr<AppDatabase> db;
    };

    TEST(DirectBlock, KeyBeforeFlag)
    {
        const auto node = [](std::optional<QByteArray> key, bool unmessagable) {
            Node::Fields fields;
            fields.num = 7;
            fields.publicKey = std::move(key);
            fields.isUnmessagable = unmessagable;
            return std::optional<Node>(Node(fields));
        };
        struct Case {
            const char* name;
            std::optional<Node> row;
            std::optional<DirectBlock> block;
        };
        // Only a key of exactly 32 bytes counts: none, an empty one, 16 and 33 bytes all give
        // noKey. The sixth case has both obstacles, no key and the flag set, and must still report
        // noKey, which fixes the order of the two checks.
        const std::array cases = {
            Case { "no row", std::nullopt, DirectBlock::noKey },
            Case { "NULL key", node(std::nullopt, false), DirectBlock::noKey },
            Case { "empty key", node(QByteArray(), false), DirectBlock::noKey },
            Case { "key of 16 bytes", node(keyOf(16), false), DirectBlock::noKey },
            Case { "key of 33 bytes", node(keyOf(33), false), DirectBlock::noKey },
            Case { "NULL key and unmessagable", node(std::nullopt, true), DirectBlock::noKey },
            Case { "key and unmessagable", node(keyOf(32), true), DirectBlock::unmessagable },
            Case { "usable key", node(keyOf(32), false), std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(directBlock(c.row), c.block);
        }
    }

    // Refusals come in a fixed order, and none of them stores a row or sends a packet.
    TEST_F(MessageSenderTest, RefusalsComeInOrderAndLeaveNothingBehind)
    {
        // One byte over the limit: 201 ASCII letters are 201 bytes.
        const QString tooLong = QString(201, u'a');
        // The target's node row, when there is one.
        struct Seed {
            std::optional<QByteArray> key;
            bool unmessagable = false;
        };
        struct Case {
            const char* name;
            // The loop connects once and never disconnects, so the cases without a connection have
            // to come first.
            bool connected;
            std::optional<quint32> direct; // none: to the channel
            QString text;
            std::optional<Seed> seed;
            QString error;
        };
        const QString noKey = u"нет публичного ключа ноды — дождитесь её NodeInfo"_s;
        // Cases with several obstacles show which check comes first: link, then length, then key,
        // then the flag. The limit counts UTF-8 bytes, not characters: 100 Cyrillic letters of 2
        // bytes and one Latin letter make 201 bytes in 101 characters. Seeded cases use different
        // node numbers because their rows stay in the database for the rest of the loop.
        const std::array cases = {
            Case { "not connected beats length and key", false, 0x11, tooLong, {},
                u"нет соединения с нодой"_s },
            Case { "not connected, channel", false, std::nullopt, u"hi"_s, {},
                u"нет соединения с нодой"_s },
            Case { "length beats the key", true, 0x11, tooLong, {}, u"длиннее 200 байт"_s },
            Case { "201 bytes to the channel", true, std::nullopt, tooLong, {},
                u"длиннее 200 байт"_s },
            Case { "201 bytes of Cyrillic", true, std::nullopt, QString(100, u'ж') + u"a"_s, {},
                u"длиннее 200 байт"_s },
            Case { "no node row", true, 0x12, u"hi"_s, {}, noKey },
            Case { "NULL key of an unmessagable node: the key first", true, 0x13, u"hi"_s,
                Seed { std::nullopt, true }, noKey },
            Case { "empty key", true, 0x14, u"hi"_s, Seed { QByteArray() }, noKey },
            Case { "key of the wrong length", true, 0x15, u"hi"_s, Seed { keyOf(16) }, noKey },
            Case { "unmessagable", true, 0x16, u"hi"_s, Seed { keyOf(32), true },
                u"нода не принимает личные сообщения"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.connected && session.state() != RadioState::ready)
                connectReady();
            if (c.seed)
                seedNode(*c.direct, c.seed->key, c.seed->unmessagable);
            const MessageSender s = sender();
            EXPECT_EQ(run(c.direct ? s.sendDirect(*c.direct, c.text)
                                   : s.sendToChannel(0, u"longfast"_s, c.text)),
                c.error);
            EXPECT_TRUE(rows().isEmpty());
            EXPECT_TRUE(texts().isEmpty());
        }
    }

    // In the expected bytes 22 10 opens a decoded part of 16 bytes: 08 01 for the port, 12 0c, and
    // 12 bytes of payload, six Cyrillic letters of 2 bytes each. The id 0x11223344 appears as 44
    // 33 22 11, because a fixed32 is written lowest byte first.
    TEST_F(MessageSenderTest, ChannelTextIsStoredPendingAndSentAsIs)
    {
        connectReady();
        // The radio takes the packet but sends no acknowledgement, which holds the row in its
        // pending state long enough to look at it.
        radio.setPacketAnswer(FakeRadio::PacketAnswer::queueStatusOnly);
        // The sender is a temporary that is gone after this statement, so the running task must
        // not depend on it.
        const auto outcome = test::startTask(
            sender([] { return quint32(0x11223344); }).sendToChannel(1, u"дача"_s, u"Привет"_s));
        ASSERT_TRUE(test::waitUntil([&] { return texts().size() == 1; }));

        // to (fixed32), channel 1, decoded {portnum 1, payload}, id (fixed32), wantAck: no from,
        // hop limit, priority or key.
        EXPECT_EQ(test::hexText(proto::toBuffer(texts().at(0))),
            u"15 ff ff ff ff 18 01 22 10 08 01 12 0c d0 9f d1 80 d0 b8 d0 b2 d0 b5 d1 82 "
            u"35 44 33 22 11 50 01"_s);

        const QList<Message> stored = rows();
        ASSERT_EQ(stored.size(), 1);
        // The id is assigned by the database and copied from the row. Fields not named here keep
        // their defaults, so a value stored by mistake would show as a difference.
        const Message::Fields expected {
            .id = stored.at(0).id(),
            .packetId = 0x11223344,
            .fromNum = ownNum,
            .toNum = broadcastNum,
            .channel = 1,
            .channelKey = u"дача"_s,
            .body = u"Привет"_s,
            .rxTime = clock.now(),
            .isOutgoing = true,
            .ackState = AckState::pending,
        };
        EXPECT_EQ(stored.at(0).fields(), Message(expected).fields());
        // QDateTime compares moments, so equal times may still differ in offset; the stored local
        // offset needs its own check.
        EXPECT_EQ(stored.at(0).rxTime().offsetFromUtc(),
            LocalTime::system().offsetFromUtc(clock.now().toMSecsSinceEpoch()));
        EXPECT_FALSE(outcome->finished);

        // No acknowledgement in time.
        ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
        // Advancing helps only once the queue awaits the acknowledgement, hence the wait above: a
        // wait that began after the jump would not be over.
        clock.advance(SendQueue::acknowledgementWait);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"<no error>"_s);
        EXPECT_EQ(rows().at(0).ackState(), AckState::timeout);
        EXPECT_EQ(deliveryHint(rows().at(0)), u"Нет подтверждения"_s);
    }

    // Every delivery result lands on the row, and the bubble reads it back.
    TEST_F(MessageSenderTest, DeliveryResultsMapOntoTheRow)
    {
        enum class Then { nothing, proofReply, dropLink };
        struct Case {
            const char* name;
            FakeRadio::PacketAnswer answer;
            // Passed along with the answer. For a routing error it is the reason that ends up in
            // the row; the number of a rejection is not stored.
            int number;
            Then then;
            AckState state;
            std::optional<qint64> error;
            std::optional<qint64> proof;
            QString hint;
        };
        // The proof column has three states here: 1 for a valid proof, 0 for another routing
        // answer, including an error, and NULL when no such answer came. A reason without a known
        // name, such as 77, is shown as its number.
        const std::array cases = {
            Case { "acknowledged", FakeRadio::PacketAnswer::acknowledge, 0, Then::nothing,
                AckState::acked, std::nullopt, 0, u"Доставлено"_s },
            Case { "acknowledged with a valid proof", FakeRadio::PacketAnswer::queueStatusOnly, 0,
                Then::proofReply, AckState::acked, std::nullopt, 1,
                u"Доставлено, подтверждено получателем"_s },
            Case { "routing error", FakeRadio::PacketAnswer::routingError, 5, Then::nothing,
                AckState::failed, 5, 0, u"Ошибка: MAX_RETRANSMIT"_s },
            Case { "routing error a newer firmware added", FakeRadio::PacketAnswer::routingError,
                77, Then::nothing, AckState::failed, 77, 0, u"Ошибка: 77"_s },
            Case { "refused by the radio's queue", FakeRadio::PacketAnswer::reject, 1,
                Then::nothing, AckState::notSent, std::nullopt, std::nullopt, u"Не отправлено"_s },
            // The radio had taken it (sent is true), and still nobody knows it went out.
            Case { "link dropped while awaiting the acknowledgement",
                FakeRadio::PacketAnswer::queueStatusOnly, 0, Then::dropLink, AckState::notSent,
                std::nullopt, std::nullopt, u"Не отправлено"_s },
        };
        // Connected once for the whole table. The case that drops the link must stay last, since
        // the loop doesn't connect again.
        connectReady();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            radio.setPacketAnswer(c.answer, c.number);
            const qsizetype before = texts().size();
            const auto outcome = test::startTask(sender().sendToChannel(0, u"longfast"_s, u"hi"_s));
            ASSERT_TRUE(test::waitUntil([&] { return texts().size() == before + 1; }));
            const quint32 packetId = texts().last().id();
            if (c.then == Then::proofReply) {
                // The reply is matched to a send that waits for it, so it must not go out before
                // the queue is waiting.
                ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
                meshtastic::FromRadio reply;
                meshtastic::MeshPacket* packet = reply.mutable_packet();
                packet->set_from(0x0badcafe);
                packet->set_to(ownNum);
                packet->set_id(0x5151);
                packet->set_ack_proof_status(meshtastic::MeshPacket::ACK_PROOF_VALID);
                packet->mutable_decoded()->set_portnum(meshtastic::ROUTING_APP);
                packet->mutable_decoded()->set_request_id(packetId);
                // An empty Routing message carries no error reason, which reads as an
                // acknowledgement.
                packet->mutable_decoded()->set_payload(
                    proto::toBuffer(meshtastic::Routing()).toStdString());
                radio.send(reply);
            } else if (c.then == Then::dropLink) {
                ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
                radio.closeConnections();
            }
            ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
            EXPECT_EQ(test::errorText(*outcome), u"<no error>"_s);
            const Message row = rows().last();
            EXPECT_EQ(row.packetId(), packetId);
            EXPECT_EQ(row.ackState(), c.state);
            EXPECT_EQ(row.ackError(), c.error);
            EXPECT_EQ(row.ackProof(), c.proof);
            EXPECT_EQ(deliveryHint(row), c.hint);
        }

        // With the link down and no own number any more, a new send is refused; a sender whose
        // own-number function still answers hands the packet to a session without a link, which
        // settles it as not sent at once.
        ASSERT_TRUE(test::waitUntil([&] { return session.state() != RadioState::ready; }));
        EXPECT_EQ(
            run(sender().sendToChannel(0, u"longfast"_s, u"hi"_s)), u"нет соединения с нодой"_s);
        const MessageSender stale(
            *db, [this](meshtastic::MeshPacket& packet) { return session.sendPacket(packet); },
            [] { return std::optional<quint32>(ownNum); }, [] { return quint32(0x777); });
        EXPECT_EQ(run(stale.sendToChannel(0, u"longfast"_s, u"hi"_s)), u"<no error>"_s);
        EXPECT_EQ(rows().last().packetId(), 0x777);
        EXPECT_EQ(rows().last().ackState(), AckState::notSent);
    }

    TEST_F(MessageSenderTest, DirectTextGoesEncryptedToTheStoredKeyOnSlotZero)
    {
        constexpr quint32 peer = 0x0badcafe;
        const QByteArray key = keyOf(32, '\x5a');
        seedNode(peer, key);
        connectReady();
        EXPECT_EQ(run(sender([] { return quint32(0x01020304); }).sendDirect(peer, u"секрет"_s)),
            u"<no error>"_s);

        ASSERT_EQ(texts().size(), 1);
        const meshtastic::MeshPacket packet = texts().at(0);
        EXPECT_EQ(packet.to(), peer);
        // Slot 0 is the default and is left off the packet, while the row stores it as 0.
        EXPECT_FALSE(packet.has_channel());
        EXPECT_FALSE(packet.has_from());
        EXPECT_TRUE(packet.want_ack());
        EXPECT_TRUE(packet.pki_encrypted());
        EXPECT_EQ(QByteArray::fromStdString(packet.public_key()), key);
        EXPECT_EQ(QByteArray::fromStdString(packet.decoded().payload()), u"секрет"_s.toUtf8());

        const Message row = rows().at(0);
        EXPECT_EQ(row.toNum(), peer);
        EXPECT_EQ(row.channel(), 0);
        EXPECT_EQ(row.channelKey(), QString());
        EXPECT_TRUE(row.pkiEncrypted());
        EXPECT_EQ(row.ackState(), AckState::acked);
    }

    TEST_F(MessageSenderTest, ReactionCarriesItsReplyAndEmojiFlag)
    {
        connectReady();
        const QString thumbsUp = u"\U0001F44D"_s;
        EXPECT_EQ(run(sender().sendToChannel(
                      0, u"longfast"_s, thumbsUp, { .emoji = true, .replyId = 0xdeadbeef })),
            u"<no error>"_s);
        // A reply id of 0 means no reply: it is left off the packet and stored as NULL.
        EXPECT_EQ(run(sender().sendToChannel(0, u"longfast"_s, u"ok"_s, { .replyId = 0 })),
            u"<no error>"_s);

        ASSERT_EQ(texts().size(), 2);
        EXPECT_EQ(texts().at(0).decoded().reply_id(), 0xdeadbeef);
        EXPECT_EQ(texts().at(0).decoded().emoji(), 1u);
        EXPECT_FALSE(texts().at(0).has_channel());
        EXPECT_FALSE(texts().at(1).decoded().has_reply_id());
        EXPECT_FALSE(texts().at(1).decoded().has_emoji());

        const QList<Message> stored = rows();
        EXPECT_EQ(stored.at(0).replyId(), 0xdeadbeef);
        EXPECT_EQ(stored.at(0).emoji(), 1);
        EXPECT_EQ(stored.at(0).body(), thumbsUp);
        EXPECT_EQ(stored.at(1).replyId(), std::nullopt);
        EXPECT_EQ(stored.at(1).emoji(), 0);
    }

    TEST_F(MessageSenderTest, RetryKeepsTheRowTakesANewIdAndIgnoresTheOldOne)
    {
        constexpr quint32 peer = 0x0badcafe;
        seedNode(peer, keyOf(32));
        connectReady();
        // The first message fails so that it can be retried; the second succeeds and shows later
        // that a retry touches no other row.
        radio.setPacketAnswer(FakeRadio::PacketAnswer::routingError, 1);
        EXPECT_EQ(run(sender().sendDirect(peer, u"первое"_s, { .emoji = true, .replyId = 99 })),
            u"<no error>"_s);
        radio.setPacketAnswer(FakeRadio::PacketAnswer::acknowledge);
        EXPECT_EQ(run(sender().sendToChannel(2, u"дача"_s, u"второе"_s)), u"<no error>"_s);
        const QList<Message> before = rows();
        ASSERT_EQ(before.size(), 2);
        ASSERT_EQ(before.at(0).ackState(), AckState::failed);
        ASSERT_EQ(before.at(0).ackError(), 1);

        // Moves the time to 09:02, so a row that kept its first time would be noticed.
        clock.advance(std::chrono::minutes(2));
        EXPECT_EQ(run(sender().retry(before.at(0))), u"<no error>"_s);

        const QList<Message> after = rows();
        ASSERT_EQ(after.size(), 2);
        const Message& retried = after.at(0);
        EXPECT_EQ(retried.id(), before.at(0).id());
        // The new id is what keeps late answers to the first attempt from reaching the row, as the
        // end of this test shows.
        EXPECT_NE(retried.packetId(), before.at(0).packetId());
        EXPECT_EQ(retried.rxTime(), clock.now());
        EXPECT_EQ(retried.ackState(), AckState::acked);
        EXPECT_EQ(retried.ackError(), std::nullopt);
        EXPECT_EQ(retried.body(), u"первое"_s);
        EXPECT_EQ(after.at(1), before.at(1));

        ASSERT_EQ(texts().size(), 3);
        // Index 2 is the resend, after the first attempt and the channel text. Recipient, reply id
        // and emoji flag are rebuilt from the row.
        const meshtastic::MeshPacket resent = texts().at(2);
        EXPECT_EQ(resent.id(), retried.packetId());
        EXPECT_EQ(resent.to(), peer);
        EXPECT_TRUE(resent.pki_encrypted());
        EXPECT_EQ(resent.decoded().reply_id(), 99u);
        EXPECT_EQ(resent.decoded().emoji(), 1u);

        // A late routing failure for the old id reaches nobody.
        meshtastic::FromRadio late;
        meshtastic::MeshPacket* packet = late.mutable_packet();
        packet->set_from(peer);
        packet->set_to(ownNum);
        packet->set_id(0x4242);
        packet->mutable_decoded()->set_portnum(meshtastic::ROUTING_APP);
        packet->mutable_decoded()->set_request_id(quint32(before.at(0).packetId()));
        meshtastic::Routing routing;
        routing.set_error_reason(meshtastic::Routing::NO_ROUTE);
        packet->mutable_decoded()->set_payload(proto::toBuffer(routing).toStdString());
        test::FakeSecureStore store;
        // The failure goes straight to the router. It names the old packet id, which no row holds
        // any more, so it changes nothing and raises nothing.
        PacketRouter router(*db, store);
        EXPECT_EQ(test::errorText(test::runTask(router.handle(late))), u"<no error>"_s);
        EXPECT_EQ(rows().at(0).ackState(), AckState::acked);
        EXPECT_EQ(rows().at(0).ackError(), std::nullopt);
    }

    TEST_F(MessageSenderTest, RetryLeavesRowsItCannotSendAlone)
    {
        constexpr quint32 peer = 0x0badcafe;
        seedNode(peer, keyOf(32));
        connectReady();
        // A rejected send leaves a row in the notSent state, which gives a stored message to
        // retry.
        radio.setPacketAnswer(FakeRadio::PacketAnswer::reject, 1);
        EXPECT_EQ(run(sender().sendDirect(peer, u"личное"_s)), u"<no error>"_s);
        const Message direct = rows().at(0);
        ASSERT_EQ(direct.ackState(), AckState::notSent);

        // Neither of these two messages is stored. The first is not outgoing and the second has no
        // channel, so retry has nothing to send and ends without an error.
        const Message received = Message(
            { .packetId = 5, .fromNum = peer, .toNum = ownNum, .channel = 0, .body = u"x"_s });
        const Message noSlot = Message({ .packetId = 6,
            .fromNum = ownNum,
            .toNum = broadcastNum,
            .body = u"y"_s,
            .isOutgoing = true,
            .ackState = AckState::failed });
        // The peer's key went away since: the retry is refused and the row stays as it was.
        setKey(peer, std::nullopt);
        // Counts the rejected attempt too, which did reach the radio, so that only later packets
        // would change the number.
        const qsizetype sent = texts().size();
        EXPECT_EQ(run(sender().retry(received)), u"<no error>"_s);
        EXPECT_EQ(run(sender().retry(noSlot)), u"<no error>"_s);
        EXPECT_EQ(
            run(sender().retry(direct)), u"нет публичного ключа ноды — дождитесь её NodeInfo"_s);
        EXPECT_EQ(rows(), QList<Message> { direct });

        // A row deleted meanwhile is not sent again.
        setKey(peer, keyOf(32));
        await(db->database().execute(u"DELETE FROM messages"_s));
        // The message passed in is an old copy; the retry finds no row for it and ends quietly
        // without sending.
        EXPECT_EQ(run(sender().retry(direct)), u"<no error>"_s);
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_EQ(texts().size(), sent);
    }

    TEST_F(MessageSenderTest, UnusualChannelsAndTextsStillMakeSoundRowsAndPayloads)
    {
        connectReady();
        // A slot without a channel row and a chat without a key.
        EXPECT_EQ(run(sender().sendToChannel(5, QString(), u"без имени"_s)), u"<no error>"_s);
        EXPECT_EQ(rows().at(0).channel(), 5);
        EXPECT_EQ(rows().at(0).channelKey(), QString());
        EXPECT_EQ(rows().at(0).ackState(), AckState::acked);

        // A surrogate without its pair goes out as valid UTF-8, the same text that is stored.
        const QString broken = u"a"_s + QChar(0xD83D) + u"b"_s;
        EXPECT_EQ(run(sender().sendToChannel(0, u"longfast"_s, broken)), u"<no error>"_s);
        const QByteArray payload = QByteArray::fromStdString(texts().last().decoded().payload());
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(payload);
        EXPECT_FALSE(decoder.hasError());
        EXPECT_EQ(rows().last().body(), decoded);

        // Every part of a long text fits one packet.
        const QStringList parts = MessageSplit::split(QString(500, u'a'));
        // The numbering of each part takes 6 of the 200 bytes with its space, leaving 194: 194 +
        // 194 + 112 = 500.
        ASSERT_EQ(parts.size(), 3);
        for (const QString& part : parts)
            EXPECT_EQ(run(sender().sendToChannel(0, u"longfast"_s, part)), u"<no error>"_s);
        EXPECT_EQ(rows().size(), 5);
        EXPECT_EQ(rows().last().body(), parts.last());
    }

    // A send that outlives its node database (the user switched radios) fails its outcome write
    // instead of touching the freed database.
    TEST_F(MessageSenderTest, OutcomeAfterTheDatabaseIsGoneFails)
    {
        connectReady();
        radio.setPacketAnswer(FakeRadio::PacketAnswer::queueStatusOnly);
        const auto outcome = test::startTask(sender().sendToChannel(0, u"longfast"_s, u"hi"_s));
        ASSERT_TRUE(test::waitUntil([&] { return texts().size() == 1; }));
        ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
        // The task is now past its send and has only the outcome left to write, so the database
        // disappears exactly between the two.
        db.reset();
        clock.advance(SendQueue::acknowledgementWait);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"Ошибка базы данных: database is closed"_s);
    }

} // namespace
} // namespace korvane
