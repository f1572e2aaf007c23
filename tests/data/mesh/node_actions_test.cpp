/*
 * Sends commands about nodes through a session on a fake radio and checks the exact packets, the
 * stored rows and the reported results. A command that uses the radio asks for the own number,
 * draws a packet id and sends, and the fixture writes these calls down so that their order can be
 * compared. A refusal ends the command with an error, while a delivery that fails is an ordinary
 * result. The tests also pin when rows change: favourite and removal after the acknowledgement,
 * the ignored mark and the traceroute row before the send.
 */
#include "data/mesh/node_actions.h"

#include "core/async/virtual_clock.h"
#include "core/common/error.h"
#include "core/common/local_time.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "core/radio/send_queue.h"
#include "data/database/app_database.h"
#include "data/mesh/node_action_error.h"
#include "data/mesh/packet_router.h"
#include "data/mesh/traceroute_result.h"

#include "support/fake_radio.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/portnums.pb.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    // The database is opened for this number. Marks and removals are sent to it rather than to the
    // peer, so it shows up in their bytes as cd ab 34 12.
    constexpr quint32 ownNum = 0x1234abcd;
    constexpr quint32 peer = 0x0badcafe;
    const QString notConnected = u"нет соединения с нодой"_s;
    const QString noPoint = u"у своей ноды нет координат"_s;
    const QString noOwnRow = u"своя нода ещё не загружена"_s;

    // A void future has no result() to return, hence the branch at compile time. The wait blocks
    // this thread without an event loop, so the future must be completed elsewhere.
    template <class T> T await(QFuture<T> future)
    {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }

    // Names each call the tests make as a plain value, so that tables can list commands whose
    // results have different types.
    enum class Command {
        telemetryDevice,
        telemetryEnvironment,
        telemetryAirQuality,
        telemetryPower,
        localStats,
        exchangePosition,
        exchangeNodeInfo,
        broadcastPosition,
        broadcastNodeInfo,
        traceroute,
        favorite,
        unfavorite,
        ignore,
        unignore,
        ignoreHere, // ignored in the row only, the radio not told
        remove,
    };

    QString words(const DeliveryResult& result) { return result.toString(); }
    QString words(bool result) { return result ? u"true"_s : u"false"_s; }
    // A traceroute returns a pair; the tests look at its second half, the delivery.
    QString words(const TracerouteSent& sent) { return words(sent.second); }

    // Turns a task of any printable result type into one without a result, whose outcome is
    // written as text. The coroutine holds the shared pointer itself, so the text stays valid for
    // as long as the task runs.
    template <class T>
    QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<QString> outcome)
    {
        // If the command raises, the next line is never reached and the outcome stays empty; the
        // error leaves through the task.
        const T result = co_await std::move(task);
        *outcome = words(result);
    }

    // One command about `peer`, its outcome in words: the delivery ("acked", "failed(NO_ROUTE)")
    // or the boolean.
    QCoro::Task<void> perform(
        NodeActions actions, Command command, std::shared_ptr<QString> outcome)
    {
        // Not a coroutine: it calls the command and passes on the task from settle(). Its copy of
        // the actions is gone once it has returned, so the tasks must run on without that object.
        switch (command) {
        case Command::telemetryDevice:
            return settle(actions.requestTelemetry(peer, TelemetryKind::device), outcome);
        case Command::telemetryEnvironment:
            return settle(actions.requestTelemetry(peer, TelemetryKind::environment), outcome);
        case Command::telemetryAirQuality:
            return settle(actions.requestTelemetry(peer, TelemetryKind::airQuality), outcome);
        case Command::telemetryPower:
            return settle(actions.requestTelemetry(peer, TelemetryKind::power), outcome);
        case Command::localStats:
            return settle(actions.requestLocalStats(peer), outcome);
        case Command::exchangePosition:
            return settle(actions.exchangePosition(peer), outcome);
        case Command::exchangeNodeInfo:
            return settle(actions.exchangeNodeInfo(peer), outcome);
        case Command::broadcastPosition:
            return settle(actions.broadcastPosition(), outcome);
        case Command::broadcastNodeInfo:
            return settle(actions.broadcastNodeInfo(), outcome);
        case Command::traceroute:
            return settle(actions.traceroute(peer), outcome);
        case Command::favorite:
            return settle(actions.setFavorite(peer, true), outcome);
        case Command::unfavorite:
            return settle(actions.setFavorite(peer, false), outcome);
        case Command::ignore:
            return settle(actions.setIgnored(peer, true, true), outcome);
        case Command::unignore:
            return settle(actions.setIgnored(peer, false, true), outcome);
        case Command::ignoreHere:
            return settle(actions.setIgnored(peer, true, false), outcome);
        case Command::remove:
            return settle(actions.remove(peer), outcome);
        }
        // The cases above cover the whole enumeration; this gives the function a return value on
        // its last path too.
        return settle(actions.remove(peer), outcome);
    }

    // The node commands end to end: a radio session on a fake radio over loopback TCP, the
    // commands bound to it the way their provider binds them (with every call of the three
    // functions written down), and the own node's database file beside an application database.
    class NodeActionsTest : public ::testing::Test {
    protected:
        // The node database is opened against the application database, so that one comes first.
        // Without automatic reconnecting a dropped link stays down until connectReady() is called
        // again.
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            appDb = AppDatabase::openApp(dir.path(), clock);
            db = AppDatabase::forNode(ownNum, *appDb);
            session.setAutoReconnect(false);
        }

        void TearDown() override { session.dispose(); }

        // Besides the ready state it waits for the connect task, so that no part of the connecting
        // overlaps the test. An ASSERT that fails here leaves only this helper, not the test.
        void connectReady()
        {
            const auto outcome = test::startTask(session.connect(radio.target(clock)));
            ASSERT_TRUE(test::waitUntil([&] { return session.state() == RadioState::ready; }));
            ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        }

        // Bound to the session, or to `send` in its place; the packet ids come from `nextIds`
        // while it holds any.
        NodeActions actions(NodeActions::SendPacket send = {})
        {
            if (!send) {
                send
                    = [this](meshtastic::MeshPacket& packet) { return session.sendPacket(packet); };
            }
            return NodeActions(
                *db,
                [this, send](meshtastic::MeshPacket& packet) {
                    // Written down before the call, so an attempt that throws is recorded as well.
                    steps << u"send"_s;
                    return send(packet);
                },
                [this]() -> std::optional<quint32> {
                    steps << u"own"_s;
                    // The override wins over the session's state. A test uses it to act as if
                    // connected while the link is down.
                    if (ownOverride)
                        return *ownOverride;
                    if (session.state() != RadioState::ready)
                        return std::nullopt;
                    return session.myNodeNum();
                },
                [this] {
                    steps << u"id"_s;
                    // Fixed ids are used up from the front; once they are gone, the session's
                    // queue supplies the rest.
                    return nextIds.isEmpty() ? session.queue().nextId() : nextIds.takeFirst();
                });
        }

        struct Outcome {
            QString error;
            QString result;
        };

        Outcome run(NodeActions a, Command command)
        {
            auto result = std::make_shared<QString>();
            // The task has to run to its end before the text is read, which is why these are
            // separate statements. On an error the result stays empty.
            const QString error = test::errorText(test::runTask(perform(a, command, result)));
            return { error, *result };
        }

        void seedNode(const NodesCompanion& row)
        {
            await(db->database().insert(NodesTable(), NodesCompanion::insert(row)));
        }

        // These values reappear in the expected packet bytes: coordinates, altitude, names, model
        // 43 as 2b and the key of 32 times 0x11.
        void seedOwn()
        {
            seedNode({ .num = qint64(ownNum),
                .userId = u"!1234abcd"_s,
                .longName = u"Base"_s,
                .shortName = u"BASE"_s,
                .hwModel = 43,
                .role = 0,
                .publicKey = std::optional(QByteArray(32, '\x11')),
                .latitude = std::optional(59.94),
                .longitude = std::optional(30.3),
                .altitude = std::optional<qint64>(12) });
        }

        // No key, position or marks: a favourite or ignored mark found later was put there by a
        // command.
        void seedPeer() { seedNode({ .num = qint64(peer), .longName = u"Катя"_s }); }

        std::optional<Node> node(quint32 num) { return await(db->node(num)); }

        QList<TracerouteRecord> traceroutes()
        {
            return await(db->database().select(u"SELECT * FROM traceroutes ORDER BY id"_s, {},
                [](const ResultRow& row) { return TraceroutesTable().map(row); }));
        }

        // The answer the target sends back, through the packet router as the radio provider
        // hands it over.
        void answerTraceroute(quint32 requestId, const meshtastic::RouteDiscovery& route)
        {
            meshtastic::FromRadio message;
            meshtastic::MeshPacket* packet = message.mutable_packet();
            packet->set_from(peer);
            packet->set_to(ownNum);
            packet->set_id(0x5252);
            packet->mutable_decoded()->set_portnum(meshtastic::TRACEROUTE_APP);
            // The answer reaches the stored traceroute through this request id; the packet's own
            // id plays no part.
            packet->mutable_decoded()->set_request_id(requestId);
            packet->mutable_decoded()->set_payload(proto::toBuffer(route).toStdString());
            test::FakeSecureStore store;
            PacketRouter router(*db, store);
            ASSERT_EQ(test::errorText(test::runTask(router.handle(message))), u"<no error>"_s);
        }

        // The session is built from the clock and the journal, and the node database against the
        // application database. This order puts each before what needs it and destroys them the
        // other way round.
        VirtualClock clock { QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC) };
        Journal journal { clock };
        FakeRadio radio;
        RadioSession session { journal, clock };
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> appDb;
        std::unique_ptr<AppDatabase> db;
        // The calls of the send, own number and id functions in the order they happened, under the
        // names send, own and id. A test that compares them clears the list first.
        QStringList steps;
        QList<quint32> nextIds;
        std::optional<quint32> ownOverride;
    };

    // A send in place of the session's: it writes "send" down and reports `status` at once.
    NodeActions::SendPacket answering(DeliveryStatus status)
    {
        // The future is ready when it is returned, so no link, queue or clock takes part in the
        // outcome.
        return [status](meshtastic::MeshPacket&) {
            return QtFuture::makeReadyFuture(DeliveryResult(status));
        };
    }

    TEST_F(NodeActionsTest, EveryCommandSendsOnePacketWithExactlyItsFields)
    {
        seedOwn();
        seedPeer();
        connectReady();
        // to (fixed32), decoded {portnum, payload, want_response}, id (fixed32), want_ack,
        // priority: never a channel, hop limit or sender. The own position carries the clock's
        // seconds (1772355600 = 10 00 a4 69), the own user its stored fields.
        struct Case {
            const char* name;
            Command command;
            // Fixed per case, so it can be found in the bytes, lowest byte first: 0x0a000001 ends
            // up as 01 00 00 0a.
            quint32 id;
            QString hex;
            QString result;
        };
        // Degrees times 10000000: 59.94 gives 599400000, or 0x23ba1e40, written 40 1e ba 23, and
        // 30.3 gives 303000000 in the same way. 18 0c is the altitude 12. Together with the time
        // this makes 17 bytes, the 11 in the packets below.
        const QString position = u"0d 40 1e ba 23 15 c0 69 0f 12 18 0c 25 10 00 a4 69"_s;
        // 63 bytes, the 3f in the packets below: the id takes 11, the two names 6 each, the model
        // and the role 2 each, the key 34 and a final field of value 0 another 2.
        const QString user = u"0a 09 21 31 32 33 34 61 62 63 64 12 04 42 61 73 65 1a 04 42 41 53 "
                             u"45 28 2b 38 00 42 20 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 "
                             u"11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 48 00"_s;
        // In a telemetry request the payload is an empty submessage whose tag names the kind, such
        // as 12 00 for device and 1a 00 for environment. Broadcasts carry neither want_response
        // (18 01) nor want_ack (50 01). Marks and removal go to the own node, name the peer as the
        // varint fe 95 b7 5d and add a priority (58 46). The removal comes last because it deletes
        // the row the marks before it work on.
        const Case cases[] = {
            { "device telemetry", Command::telemetryDevice, 0x0a000001,
                u"15 fe ca ad 0b 22 08 08 43 12 02 12 00 18 01 35 01 00 00 0a 50 01"_s,
                u"acked"_s },
            { "environment telemetry", Command::telemetryEnvironment, 0x0a000002,
                u"15 fe ca ad 0b 22 08 08 43 12 02 1a 00 18 01 35 02 00 00 0a 50 01"_s,
                u"acked"_s },
            { "air quality telemetry", Command::telemetryAirQuality, 0x0a000003,
                u"15 fe ca ad 0b 22 08 08 43 12 02 22 00 18 01 35 03 00 00 0a 50 01"_s,
                u"acked"_s },
            { "power telemetry", Command::telemetryPower, 0x0a000004,
                u"15 fe ca ad 0b 22 08 08 43 12 02 2a 00 18 01 35 04 00 00 0a 50 01"_s,
                u"acked"_s },
            { "local statistics", Command::localStats, 0x0a000005,
                u"15 fe ca ad 0b 22 08 08 43 12 02 32 00 18 01 35 05 00 00 0a 50 01"_s,
                u"acked"_s },
            { "position exchange", Command::exchangePosition, 0x0a000006,
                u"15 fe ca ad 0b 22 17 08 03 12 11 "_s + position
                    + u" 18 01 35 06 00 00 0a 50 01"_s,
                u"acked"_s },
            { "node info exchange", Command::exchangeNodeInfo, 0x0a000007,
                u"15 fe ca ad 0b 22 45 08 04 12 3f "_s + user + u" 18 01 35 07 00 00 0a 50 01"_s,
                u"acked"_s },
            { "position to everybody", Command::broadcastPosition, 0x0a000008,
                u"15 ff ff ff ff 22 15 08 03 12 11 "_s + position + u" 35 08 00 00 0a"_s,
                u"acked"_s },
            { "node info to everybody", Command::broadcastNodeInfo, 0x0a000009,
                u"15 ff ff ff ff 22 43 08 04 12 3f "_s + user + u" 35 09 00 00 0a"_s, u"acked"_s },
            { "traceroute", Command::traceroute, 0x0a00000a,
                u"15 fe ca ad 0b 22 06 08 46 12 00 18 01 35 0a 00 00 0a 50 01"_s, u"acked"_s },
            { "favourite", Command::favorite, 0x0a00000b,
                u"15 cd ab 34 12 22 0c 08 06 12 06 b8 02 fe 95 b7 5d 18 01 35 0b 00 00 0a 50 01 "
                u"58 46"_s,
                u"true"_s },
            { "no longer favourite", Command::unfavorite, 0x0a00000c,
                u"15 cd ab 34 12 22 0c 08 06 12 06 c0 02 fe 95 b7 5d 18 01 35 0c 00 00 0a 50 01 "
                u"58 46"_s,
                u"true"_s },
            { "ignored", Command::ignore, 0x0a00000d,
                u"15 cd ab 34 12 22 0c 08 06 12 06 f8 02 fe 95 b7 5d 18 01 35 0d 00 00 0a 50 01 "
                u"58 46"_s,
                u"true"_s },
            { "no longer ignored", Command::unignore, 0x0a00000e,
                u"15 cd ab 34 12 22 0c 08 06 12 06 80 03 fe 95 b7 5d 18 01 35 0e 00 00 0a 50 01 "
                u"58 46"_s,
                u"true"_s },
            { "removed", Command::remove, 0x0a00000f,
                u"15 cd ab 34 12 22 0c 08 06 12 06 b0 02 fe 95 b7 5d 18 01 35 0f 00 00 0a 50 01 "
                u"58 46"_s,
                u"true"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const qsizetype before = radio.packets().size();
            nextIds = { c.id };
            const Outcome outcome = run(actions(), c.command);
            EXPECT_EQ(outcome.error, u"<no error>"_s);
            EXPECT_EQ(outcome.result, c.result);
            ASSERT_EQ(radio.packets().size(), before + 1);
            EXPECT_EQ(test::hexText(proto::toBuffer(radio.packets().last())), c.hex);
        }
        // The row of the removed node is gone; the own row stays.
        EXPECT_EQ(node(peer), std::nullopt);
        EXPECT_TRUE(node(ownNum).has_value());
    }

    // The own check, the id draw and the send come in the order each command gives them, and a
    // refusal stops there.
    TEST_F(NodeActionsTest, StepsComeInTheirOrder)
    {
        seedOwn();
        seedPeer();
        // The usual order: an own number must be known before an id is spent.
        const QStringList ownIdSend { u"own"_s, u"id"_s, u"send"_s };
        struct Case {
            const char* name;
            Command command;
            bool connected;
            QStringList steps;
            QString error;
        };
        // Position commands differ: they draw the id before the own check, so a refusal has
        // already used one. Marking as ignored here only makes none of the three calls and needs
        // no connection. An empty error stands for success.
        const Case cases[] = {
            { "telemetry", Command::telemetryDevice, true, ownIdSend, {} },
            { "telemetry, not connected", Command::telemetryDevice, false, { u"own"_s },
                notConnected },
            { "local statistics, not connected", Command::localStats, false, { u"own"_s },
                notConnected },
            { "position: the id before the own check", Command::exchangePosition, true,
                { u"id"_s, u"own"_s, u"send"_s }, {} },
            { "position, not connected", Command::exchangePosition, false, { u"id"_s, u"own"_s },
                notConnected },
            { "position to everybody, not connected", Command::broadcastPosition, false,
                { u"id"_s, u"own"_s }, notConnected },
            { "node info: the own user before the id", Command::exchangeNodeInfo, true, ownIdSend,
                {} },
            { "node info, not connected", Command::broadcastNodeInfo, false, { u"own"_s },
                notConnected },
            { "traceroute", Command::traceroute, true, ownIdSend, {} },
            { "traceroute, not connected", Command::traceroute, false, { u"own"_s }, notConnected },
            { "favourite", Command::favorite, true, ownIdSend, {} },
            { "favourite, not connected", Command::favorite, false, { u"own"_s }, notConnected },
            { "removal, not connected", Command::remove, false, { u"own"_s }, notConnected },
            { "ignored, not connected", Command::ignore, false, { u"own"_s }, notConnected },
            { "ignored here only, not connected", Command::ignoreHere, false, {}, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            steps.clear();
            const auto send = answering(DeliveryStatus::acked);
            // Connected cases don't use a session at all: the own number and the id are fixed.
            // Cases without a connection use the fixture's functions, where the session was never
            // connected and so gives no own number.
            NodeActions a = c.connected ? NodeActions(
                                *db,
                                [&](meshtastic::MeshPacket& packet) {
                                    steps << u"send"_s;
                                    return send(packet);
                                },
                                [&]() -> std::optional<quint32> {
                                    steps << u"own"_s;
                                    return ownNum;
                                },
                                [&] {
                                    steps << u"id"_s;
                                    return quint32(0x77);
                                })
                                        : actions(send);
            const Outcome outcome = run(a, c.command);
            EXPECT_EQ(steps, c.steps);
            EXPECT_EQ(outcome.error, c.error.isEmpty() ? u"<no error>"_s : c.error);
        }
        // Refused commands stored nothing: the only traceroute row is the connected one's, and
        // the marks of the peer are those of the commands that went through.
        EXPECT_EQ(traceroutes().size(), 1);
        // The row can be read without a check, because the one removal in the table was refused.
        EXPECT_TRUE(node(peer)->isFavorite());
        EXPECT_TRUE(node(peer)->isIgnored());
    }

    TEST_F(NodeActionsTest, OwnNodeWithoutRowOrPointIsRefusedBeforeSending)
    {
        struct Case {
            const char* name;
            std::optional<NodesCompanion> own;
            QString positionError;
            QString userError;
        };
        // A position needs both coordinates, and latitude 0 with longitude 0 counts as having no
        // point. The node info needs just the row, so the last three cases send it even without a
        // point.
        const Case cases[] = {
            { "no own row", std::nullopt, noPoint, noOwnRow },
            { "own row without a point", NodesCompanion { .num = qint64(ownNum) }, noPoint, {} },
            { "own row without a longitude",
                NodesCompanion { .num = qint64(ownNum), .latitude = std::optional(59.94) }, noPoint,
                {} },
            { "own row at the zero point",
                NodesCompanion { .num = qint64(ownNum),
                    .latitude = std::optional(0.0),
                    .longitude = std::optional(0.0) },
                noPoint, {} },
        };
        connectReady();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Starts each case without an own row, as the one seeded for the case before would
            // still be there.
            await(db->deleteNode(ownNum));
            if (c.own)
                seedNode(*c.own);
            const qsizetype before = radio.packets().size();
            for (const Command command : { Command::exchangePosition, Command::broadcastPosition })
                EXPECT_EQ(run(actions(), command).error, c.positionError);
            // Looked at before the node info commands run, since some of those do send.
            EXPECT_EQ(radio.packets().size(), before);
            for (const Command command :
                { Command::exchangeNodeInfo, Command::broadcastNodeInfo }) {
                EXPECT_EQ(run(actions(), command).error,
                    c.userError.isEmpty() ? u"<no error>"_s : c.userError);
            }
        }
    }

    TEST_F(NodeActionsTest, OwnUserWithoutStoredIdUsesTheNodeIdAndAnAltitudeOnlyWhenStored)
    {
        // Stored without a user id, names, key or altitude. The model 9999 is expected to be left
        // off the user instead of being sent as a number.
        seedNode({ .num = qint64(ownNum),
            .hwModel = 9999,
            .latitude = std::optional(-33.8688197),
            .longitude = std::optional(151.2092955) });
        connectReady();
        ASSERT_EQ(run(actions(), Command::broadcastNodeInfo).error, u"<no error>"_s);
        const auto user = proto::fromBuffer<meshtastic::User>(
            QByteArray::fromStdString(radio.packets().last().decoded().payload()));
        // Built from the node number: an exclamation mark and its eight hex digits.
        EXPECT_EQ(user.id(), "!1234abcd");
        EXPECT_FALSE(user.has_hw_model());
        EXPECT_FALSE(user.has_public_key());

        ASSERT_EQ(run(actions(), Command::broadcastPosition).error, u"<no error>"_s);
        const auto position = proto::fromBuffer<meshtastic::Position>(
            QByteArray::fromStdString(radio.packets().last().decoded().payload()));
        // All seven decimals must survive: -33.8688197 times 10000000 is -338688197, with no unit
        // lost in the conversion.
        EXPECT_EQ(position.latitude_i(), -338688197);
        EXPECT_EQ(position.longitude_i(), 1512092955);
        EXPECT_FALSE(position.has_altitude());
        EXPECT_EQ(position.time(), quint32(clock.now().toSecsSinceEpoch()));
        EXPECT_FALSE(position.has_location_source());
        EXPECT_FALSE(position.has_timestamp());
    }

    // What the radio answers about a favourite mark or a removal decides whether the row
    // follows.
    TEST_F(NodeActionsTest, FavouriteAndRemovalFollowOnlyTheAcknowledgement)
    {
        // What happens after the radio has taken the packet: nothing more, waiting until the time
        // is up, or cutting the link. The last two leave the delivery unconfirmed.
        enum class Then { nothing, waitOut, dropLink };
        struct Case {
            const char* name;
            FakeRadio::PacketAnswer answer;
            int number;
            Then then;
            bool acked;
        };
        const Case cases[] = {
            { "routing error", FakeRadio::PacketAnswer::routingError, 1, Then::nothing, false },
            { "refused by the radio's queue", FakeRadio::PacketAnswer::reject, 1, Then::nothing,
                false },
            { "no acknowledgement in time", FakeRadio::PacketAnswer::queueStatusOnly, 0,
                Then::waitOut, false },
            { "link dropped after the radio took it", FakeRadio::PacketAnswer::queueStatusOnly, 0,
                Then::dropLink, false },
            { "acknowledged", FakeRadio::PacketAnswer::acknowledge, 0, Then::nothing, true },
        };
        seedOwn();
        // Both commands go through the same five answers, and only the acknowledged one may change
        // the row.
        for (const Command command : { Command::favorite, Command::remove }) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(command == Command::favorite ? "favourite: " : "remove: ")
                    + c.name);
                // Brings back a fresh row without a mark, whether the last round kept, marked or
                // removed it.
                await(db->deleteNode(peer));
                seedPeer();
                // Only the very first round and the one after a dropped link have to connect.
                if (session.state() != RadioState::ready)
                    connectReady();
                radio.setPacketAnswer(c.answer, c.number);
                const qsizetype before = radio.packets().size();
                auto result = std::make_shared<QString>();
                const auto outcome = test::startTask(perform(actions(), command, result));
                ASSERT_TRUE(test::waitUntil([&] { return radio.packets().size() == before + 1; }));
                if (c.then != Then::nothing) {
                    // The clock may move and the link may drop only when the queue already awaits
                    // the acknowledgement. Earlier, the wait could start after the jump, or the
                    // packet might meet a different end.
                    ASSERT_TRUE(
                        test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
                    if (c.then == Then::waitOut)
                        clock.advance(SendQueue::acknowledgementWait);
                    else
                        radio.closeConnections();
                }
                ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
                EXPECT_EQ(test::errorText(*outcome), u"<no error>"_s);
                EXPECT_EQ(*result, c.acked ? u"true"_s : u"false"_s);
                const std::optional<Node> row = node(peer);
                if (command == Command::favorite) {
                    ASSERT_TRUE(row.has_value());
                    EXPECT_EQ(row->isFavorite(), c.acked);
                } else {
                    // A removal without an acknowledgement must keep the row, since the radio may
                    // still have the node.
                    EXPECT_EQ(row.has_value(), !c.acked);
                }
            }
        }

        // A stale own number hands the packet to a session without a link, which reports it
        // undeliverable at once: false, and the row stays.
        radio.closeConnections();
        ASSERT_TRUE(test::waitUntil([&] { return session.state() != RadioState::ready; }));
        // The last round above removed the peer, so the row has to be put back.
        seedPeer();
        ownOverride = ownNum;
        EXPECT_EQ(run(actions(), Command::remove).result, u"false"_s);
        EXPECT_TRUE(node(peer).has_value());
        // A command that returns the delivery names this end as disconnected, where the boolean
        // one just gives false.
        EXPECT_EQ(run(actions(), Command::telemetryDevice).result, u"disconnected"_s);
    }

    TEST_F(NodeActionsTest, IgnoredMarkIsStoredFirstWhateverTheRadioSays)
    {
        seedOwn();
        seedPeer();

        // Without the radio part no link is needed.
        EXPECT_EQ(run(actions(), Command::ignoreHere).result, u"true"_s);
        EXPECT_TRUE(node(peer)->isIgnored());
        EXPECT_TRUE(radio.packets().isEmpty());

        // The radio part without a link: the mark stays, the command raises.
        await(db->setNodeIgnored(peer, false));
        // The mark was cleared first, so finding it set afterwards shows that it is stored before
        // the connection is checked.
        EXPECT_EQ(run(actions(), Command::ignore).error, notConnected);
        EXPECT_TRUE(node(peer)->isIgnored());

        // Refused by the radio: false, the mark stays.
        connectReady();
        radio.setPacketAnswer(FakeRadio::PacketAnswer::reject, 1);
        const Outcome refused = run(actions(), Command::unignore);
        EXPECT_EQ(refused.error, u"<no error>"_s);
        EXPECT_EQ(refused.result, u"false"_s);
        EXPECT_FALSE(node(peer)->isIgnored());

        radio.setPacketAnswer(FakeRadio::PacketAnswer::acknowledge);
        EXPECT_EQ(run(actions(), Command::ignore).result, u"true"_s);
        EXPECT_TRUE(node(peer)->isIgnored());
        // The two sent while connected, the refused one included; the attempts without a link sent
        // nothing.
        EXPECT_EQ(radio.packets().size(), 2);
    }

    TEST_F(NodeActionsTest, TracerouteRowIsStoredBeforeSendingAndTakesTheAnswer)
    {
        connectReady();
        nextIds = { 0x0a00000a };
        // Starts at -1 so that a send that never happened is told apart from one that found no
        // row.
        qsizetype rowsAtSend = -1;
        const Outcome outcome = run(actions([&](meshtastic::MeshPacket& packet) {
            rowsAtSend = traceroutes().size();
            return session.sendPacket(packet);
        }),
            Command::traceroute);
        EXPECT_EQ(outcome.result, u"acked"_s);
        EXPECT_EQ(rowsAtSend, 1);

        const QList<TracerouteRecord> rows = traceroutes();
        ASSERT_EQ(rows.size(), 1);
        const TracerouteRecord& row = rows.at(0);
        EXPECT_EQ(row.requestId(), 0x0a00000a);
        EXPECT_EQ(row.targetNum(), peer);
        EXPECT_EQ(row.time(), clock.now());
        // Equal moments can have different offsets, so the local offset is compared on its own.
        EXPECT_EQ(row.time().offsetFromUtc(),
            LocalTime::system().offsetFromUtc(clock.now().toMSecsSinceEpoch()));
        EXPECT_TRUE(row.data().isEmpty());
        EXPECT_FALSE(row.answered());
        EXPECT_EQ(traceSummary(TracerouteResult::parse(row, ownNum), clock.now()), u"ждём ответ"_s);

        // One node on the way out, none on the way back. The signal values are in quarters: 24,
        // -20 and 12 become 6.0, -5.0 and 3.0. Each belongs to the node that received, so the way
        // out has two values for one node in between, and the starting node has none.
        meshtastic::RouteDiscovery route;
        route.add_route(0xa1);
        route.add_snr_towards(24);
        route.add_snr_towards(-20);
        route.add_snr_back(12);
        answerTraceroute(0x0a00000a, route);
        const std::optional<TracerouteRecord> answered = await(db->traceroute(row.id()));
        ASSERT_TRUE(answered.has_value());
        EXPECT_TRUE(answered->answered());
        const TracerouteResult result = TracerouteResult::parse(*answered, ownNum);
        EXPECT_EQ(result.forward,
            (QList<TracerouteHop> { { ownNum, {} }, { 0xa1, 6.0 }, { peer, -5.0 } }));
        EXPECT_EQ(result.back, (QList<TracerouteHop> { { peer, {} }, { ownNum, 3.0 } }));
        // Ten minutes later the summary still shows the route: waiting runs out for unanswered
        // requests only.
        EXPECT_EQ(
            traceSummary(result, clock.now().addSecs(600)), u"туда 1 хоп · обратно напрямую"_s);
    }

    // The link drops while the request waits for its acknowledgement: the row stays and reads
    // as waiting for two minutes, then as unanswered.
    TEST_F(NodeActionsTest, TracerouteThatTheLinkLostReadsNoAnswerAfterTwoMinutes)
    {
        connectReady();
        radio.setPacketAnswer(FakeRadio::PacketAnswer::queueStatusOnly);
        auto result = std::make_shared<QString>();
        const auto outcome = test::startTask(perform(actions(), Command::traceroute, result));
        ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
        // The clock has not moved since the request was stored, so this is the row's time.
        const QDateTime asked = clock.now();
        radio.closeConnections();
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"<no error>"_s);
        EXPECT_EQ(*result, u"disconnected"_s);

        ASSERT_EQ(traceroutes().size(), 1);
        const auto read = [&] { return TracerouteResult::parse(traceroutes().at(0), ownNum); };
        EXPECT_EQ(read().time, asked);
        // Two minutes are 120000 ms: at 119999 the request still counts as pending, and the next
        // millisecond makes it unanswered. The test writes nothing to the row in between; the
        // status follows from the stored time and the current one.
        clock.advance(std::chrono::milliseconds(119999));
        EXPECT_EQ(traceStatus(read(), clock.now()), TraceStatus::pending);
        EXPECT_EQ(traceSummary(read(), clock.now()), u"ждём ответ"_s);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(traceStatus(read(), clock.now()), TraceStatus::noAnswer);
        EXPECT_EQ(traceSummary(read(), clock.now()), u"нет ответа"_s);
    }

    TEST_F(NodeActionsTest, TracerouteWhoseSendRaisesLeavesNoRow)
    {
        // The test never connects, so the own number has to come from the override.
        ownOverride = ownNum;
        // Two ways for a send to fail: throwing at the call itself, and returning a future that
        // holds the exception. Both must take the stored row back out.
        const NodeActions::SendPacket throwing
            = [](meshtastic::MeshPacket&) -> QFuture<DeliveryResult> {
            throw Error(u"сбой передачи"_s);
        };
        const NodeActions::SendPacket failing = [](meshtastic::MeshPacket&) {
            return QtFuture::makeExceptionalFuture<DeliveryResult>(
                std::make_exception_ptr(Error(u"сбой очереди"_s)));
        };
        EXPECT_EQ(run(actions(throwing), Command::traceroute).error, u"сбой передачи"_s);
        EXPECT_EQ(run(actions(failing), Command::traceroute).error, u"сбой очереди"_s);
        EXPECT_TRUE(traceroutes().isEmpty());
        // A delivery that merely failed keeps its row.
        EXPECT_EQ(run(actions(answering(DeliveryStatus::rejected)), Command::traceroute).result,
            u"rejected"_s);
        // Just the rejected request's row: the two that raised left none.
        EXPECT_EQ(traceroutes().size(), 1);
    }

} // namespace
} // namespace korvane
