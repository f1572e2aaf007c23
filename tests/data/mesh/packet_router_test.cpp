/*
 * Feeds hand-built radio messages to the packet router and checks which database rows come out. A
 * test seeds rows, routes messages one at a time or as a batch, and compares rows printed as text,
 * or snapshots of the tables taken before and after. Order matters: the own node's record must be
 * routed before admin answers or metadata have an effect, and channel and LoRa rows must exist
 * before a text whose chat key depends on them. Messages of one test share the database, so later
 * cases often start from what earlier ones left.
 */
#include "router_fixture.h"

#include "core/common/error.h"
#include "core/proto/channel_names.h"
#include "core/proto/message_codec.h"
#include "data/database/date_time_codec.h"
#include "data/mesh/jammer_zones.h"
#include "data/settings/private_key_vault.h"

#include "data/database/live_query_waits.h"

#include "meshtastic/telemetry.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <set>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using namespace test;

    // --- dispatch

    class PacketRouterTest : public RouterFixture { };

    // Which tables each FromRadio member writes. Every member of the choice is covered: the ones
    // the router stores, and the rest (taken by the session or the MQTT proxy), which write
    // nothing.
    TEST_F(PacketRouterTest, EachFromRadioMemberWritesItsTables)
    {
        // The own node's record comes first because metadata changes nothing without it. The cases
        // run in the order of their names, and "metadata" sorts before "myInfo", so the case list
        // cannot supply that record in time.
        routeOk(myInfo(ownNum));
        std::map<std::string, meshtastic::FromRadio> cases;
        {
            meshtastic::FromRadio m;
            *m.mutable_packet() = textPacket(0x42, u"привет"_s);
            cases["packet"] = m;
        }
        cases["myInfo"] = myInfo(ownNum, 9);
        {
            meshtastic::FromRadio m;
            m.mutable_node_info()->set_num(0x77);
            m.mutable_node_info()->mutable_user()->set_long_name("Семь");
            cases["nodeInfo"] = m;
        }
        {
            meshtastic::FromRadio m;
            m.mutable_config()->mutable_lora()->set_hop_limit(5);
            cases["config"] = m;
        }
        {
            meshtastic::FromRadio m;
            m.mutable_module_config()->mutable_mqtt()->set_enabled(true);
            cases["moduleConfig"] = m;
        }
        {
            meshtastic::FromRadio m;
            m.mutable_channel()->set_index(2);
            m.mutable_channel()->mutable_settings()->set_name("Ops");
            cases["channel"] = m;
        }
        {
            meshtastic::FromRadio m;
            m.mutable_metadata()->set_firmware_version("2.6.1");
            cases["metadata"] = m;
        }
        const std::map<std::string, std::set<QString>> writes {
            { "packet", { u"nodes"_s, u"messages"_s } },
            { "myInfo", { u"my_node"_s } },
            { "nodeInfo", { u"nodes"_s } },
            { "config", { u"config_blobs"_s } },
            { "moduleConfig", { u"config_blobs"_s } },
            { "channel", { u"channels"_s } },
            { "metadata", { u"my_node"_s } },
        };
        // Every other member, set through reflection to a value of its type.
        const auto* oneof = meshtastic::FromRadio::descriptor()->FindOneofByName("payload_variant");
        // Walking the descriptor rather than a written list means that a member added to the
        // protobuf definition is tested too: it must write nothing, or the test fails until it is
        // given a case above.
        for (int i = 0; i < oneof->field_count(); ++i) {
            const auto* field = oneof->field(i);
            // Members filled by hand above are skipped. Their keys must match json_name exactly,
            // since a misspelt one would let the member be added a second time and break the count
            // below.
            if (cases.count(field->json_name()))
                continue;
            meshtastic::FromRadio m;
            const auto* reflection = m.GetReflection();
            switch (field->cpp_type()) {
            case google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE:
                // Taking the mutable submessage is enough to select this member of the oneof, even
                // though the submessage stays empty.
                reflection->MutableMessage(&m, field);
                break;
            case google::protobuf::FieldDescriptor::CPPTYPE_UINT32:
                reflection->SetUInt32(&m, field, 69420);
                break;
            case google::protobuf::FieldDescriptor::CPPTYPE_BOOL:
                reflection->SetBool(&m, field, true);
                break;
            default:
                // FAIL returns from the test body, so a member of a type not handled here stops
                // the test instead of going unchecked.
                FAIL() << "unexpected member type " << field->json_name();
            }
            cases[field->json_name()] = m;
        }
        cases["none"] = meshtastic::FromRadio();
        EXPECT_EQ(cases.size(), std::size_t(oneof->field_count() + 1));

        for (const auto& [name, message] : cases) {
            SCOPED_TRACE(name);
            const auto before = snapshot();
            routeOk(message);
            const auto expected = writes.count(name) ? writes.at(name) : std::set<QString>();
            EXPECT_EQ(changedTables(before, snapshot()), expected);
        }
    }

    // One packet by port: its payload, the request id it answers (0 for none) and the full set of
    // tables it must change, the sender's `nodes` included.
    struct PortCase {
        const char* name;
        meshtastic::PortNum port;
        QByteArray payload;
        quint32 requestId;
        std::set<QString> writes;
    };

    // Which tables each port writes besides the sender's node row; ports that need a request id
    // stop without one, and unknown ports and encrypted packets only touch the sender.
    TEST_F(PacketRouterTest, EachPortWritesItsTables)
    {
        routeOk(myInfo(ownNum));
        // The routing reply below carries request id 77 and needs this outgoing message to settle;
        // without the row there would be nothing in `messages` to change.
        insertOutgoing(77);
        meshtastic::Position position;
        // Coordinates are integers in units of 1e-7 degree: 557500000 is 55.75 and 376100000 is
        // 37.61.
        position.set_latitude_i(557500000);
        position.set_longitude_i(376100000);
        meshtastic::User user;
        user.set_long_name("Владелец");
        meshtastic::Routing routing;
        routing.set_error_reason(meshtastic::Routing::NONE);
        meshtastic::AdminMessage admin;
        // An admin answer counts when it comes from the own node, which is why the packets of the
        // table are sent from ownNum.
        admin.mutable_get_config_response()->mutable_device()->set_serial_enabled(true);
        meshtastic::Telemetry telemetry;
        telemetry.mutable_device_metrics()->set_battery_level(80);
        meshtastic::RouteDiscovery route;
        route.add_route(0x42);
        meshtastic::NeighborInfo neighbours;
        neighbours.set_node_id(ownNum);
        neighbours.add_neighbors()->set_node_id(0x42);
        const QString nodes = u"nodes"_s;

        const PortCase cases[] = {
            { "text", meshtastic::TEXT_MESSAGE_APP, "привет"_ba, 0, { nodes, u"messages"_s } },
            { "position", meshtastic::POSITION_APP, proto::toBuffer(position), 0,
                { nodes, u"positions"_s } },
            { "node info", meshtastic::NODEINFO_APP, proto::toBuffer(user), 0, { nodes } },
            { "routing", meshtastic::ROUTING_APP, proto::toBuffer(routing), 77,
                { nodes, u"messages"_s } },
            { "routing without request", meshtastic::ROUTING_APP, proto::toBuffer(routing), 0,
                { nodes } },
            { "admin", meshtastic::ADMIN_APP, proto::toBuffer(admin), 0,
                { nodes, u"config_blobs"_s } },
            { "telemetry", meshtastic::TELEMETRY_APP, proto::toBuffer(telemetry), 0,
                { nodes, u"telemetry_log"_s } },
            { "traceroute", meshtastic::TRACEROUTE_APP, proto::toBuffer(route), 5,
                { nodes, u"traceroutes"_s } },
            { "traceroute without request", meshtastic::TRACEROUTE_APP, proto::toBuffer(route), 0,
                { nodes } },
            { "neighbour info", meshtastic::NEIGHBORINFO_APP, proto::toBuffer(neighbours), 0,
                { nodes, u"neighbors"_s } },
            { "another port", meshtastic::WAYPOINT_APP, "\x08\x01"_ba, 0, { nodes } },
        };
        quint32 rx = rxSeconds;
        for (const PortCase& c : cases) {
            SCOPED_TRACE(c.name);
            meshtastic::MeshPacket p = packet(ownNum, c.port, c.payload);
            p.mutable_decoded()->set_request_id(c.requestId);
            // A new reception time, so that the sender's row always changes.
            p.set_rx_time(++rx);
            const auto before = snapshot();
            routeOk(p);
            EXPECT_EQ(changedTables(before, snapshot()), c.writes);
        }

        SCOPED_TRACE("encrypted");
        meshtastic::MeshPacket encrypted = packet(0x42, meshtastic::TEXT_MESSAGE_APP, "x"_ba);
        // `decoded` and `encrypted` share a oneof, so setting the encrypted bytes drops the
        // decoded text; the packet has no readable payload left and `messages` must stay as it is.
        encrypted.set_encrypted("\x01\x02\x03");
        const auto before = snapshot();
        routeOk(encrypted);
        EXPECT_EQ(changedTables(before, snapshot()), std::set<QString> { nodes });
    }

    // --- the node touch

    struct TouchCase {
        const char* name;
        float snr;
        qint32 rssi;
        bool viaMqtt;
        quint32 rxTime;
        // The expected columns after the packet: nullopt means NULL, and the time is in the text
        // form the database keeps.
        std::optional<double> storedSnr;
        std::optional<qint64> storedRssi;
        QString storedHeard;
    };

    // Every received packet writes exactly five columns of its sender's row; the radio's zero
    // means "not reported" and clears the stored value.
    TEST_F(PacketRouterTest, TouchWritesExactlyItsFiveColumns)
    {
        // The row is seeded once and carried from case to case, so "no SNR" has to clear the 6.5
        // left by "signal", and "no RSSI" the -101 left by "no SNR".
        const Node::Fields seeded = fullNode(0x42);
        seedNode(seeded);
        const QString rx = storedTime(rxSeconds);
        const TouchCase cases[] = {
            { "signal", 6.5f, -90, false, rxSeconds, 6.5, -90, rx },
            { "no SNR", 0.0f, -101, false, rxSeconds, std::nullopt, -101, rx },
            { "no RSSI", -3.25f, 0, false, rxSeconds, -3.25, std::nullopt, rx },
            { "neither, via MQTT", 0.0f, 0, true, rxSeconds, std::nullopt, std::nullopt, rx },
            // Without the radio's stamp the packet counts as heard now, in whole seconds.
            { "no reception time", 1.0f, -50, false, 0, 1.0, -50, storedTime(nowSeconds()) },
        };
        for (const TouchCase& c : cases) {
            SCOPED_TRACE(c.name);
            meshtastic::MeshPacket p = packet(0x42, meshtastic::TEXT_MESSAGE_APP, "x"_ba);
            // Without a decoded payload there is no port to handle, so a difference in the row can
            // come only from the touch.
            p.clear_decoded();
            p.set_rx_snr(c.snr);
            p.set_rx_rssi(c.rssi);
            p.set_via_mqtt(c.viaMqtt);
            p.set_rx_time(c.rxTime);
            routeOk(p);
            // Starting from the seeded fields and changing the ones named here makes the
            // comparison cover the whole row: a column written by mistake would differ from the
            // seed.
            Node::Fields expected = seeded;
            expected.snr = c.storedSnr;
            expected.rssi = c.storedRssi;
            expected.viaMqtt = c.viaMqtt;
            expected.onRadio = true;
            const std::optional<Node> node = nodeRow(0x42);
            ASSERT_TRUE(node);
            // The time is copied from the row to take it out of this comparison; the stored text
            // is checked on its own below, which also fixes the format it is written in.
            expected.lastHeard = node->lastHeard();
            EXPECT_EQ(node->fields(), expected);
            EXPECT_EQ(text(u"SELECT last_heard FROM nodes WHERE num = 66"_s), c.storedHeard);
        }
    }

    // A sender 0 gets no node row, but its text is still stored.
    TEST_F(PacketRouterTest, SenderZeroSkipsTheTouchButKeepsTheText)
    {
        // Zero is also what an unset sender field reads as, so it names no node to create a row
        // for; the text is kept with from_num 0.
        routeOk(textPacket(0, u"от нуля"_s));
        EXPECT_EQ(text(u"SELECT count(*) FROM nodes"_s), u"0"_s);
        EXPECT_EQ(rows(u"SELECT from_num, body FROM messages"_s), QStringList { u"0|от нуля"_s });
    }

    // --- texts

    TEST_F(PacketRouterTest, TextIsStoredWithEveryColumn)
    {
        // The channel must be stored before the text: the message takes its key from this row, the
        // name "Ops" in lower case.
        seedChannel(0, u"Ops"_s, meshtastic::Channel::PRIMARY);
        meshtastic::MeshPacket p = textPacket(0x42, u"Привет, мир"_s);
        p.set_id(4001);
        p.set_channel(0);
        p.mutable_decoded()->set_reply_id(3999);
        p.mutable_decoded()->set_emoji(1);
        p.set_pki_encrypted(true);
        p.set_xeddsa_signed(true);
        routeOk(p);
        // value(0) returns a default Message when the list is empty, so a text that was not stored
        // shows as failed comparisons rather than an out-of-range access.
        const Message message = messageRows().value(0);
        EXPECT_EQ(message.packetId(), 4001);
        EXPECT_EQ(message.fromNum(), 0x42);
        EXPECT_EQ(message.toNum(), broadcastNum);
        EXPECT_EQ(message.channel(), std::optional<qint64>(0));
        EXPECT_EQ(message.channelKey(), u"ops"_s);
        EXPECT_EQ(message.body(), u"Привет, мир"_s);
        EXPECT_EQ(text(u"SELECT rx_time FROM messages"_s), storedTime(rxSeconds));
        EXPECT_FALSE(message.isOutgoing());
        EXPECT_EQ(message.replyId(), std::optional<qint64>(3999));
        EXPECT_EQ(message.emoji(), 1);
        EXPECT_EQ(message.rxSnr(), std::optional<double>(6.5));
        EXPECT_EQ(message.rxRssi(), std::optional<qint64>(-90));
        EXPECT_EQ(message.hopStart(), std::optional<qint64>(3));
        EXPECT_EQ(message.hopLimit(), std::optional<qint64>(2));
        EXPECT_FALSE(message.viaMqtt());
        EXPECT_TRUE(message.pkiEncrypted());
        EXPECT_TRUE(message.xeddsaSigned());
        EXPECT_EQ(message.ackState(), AckState::none);
        EXPECT_EQ(message.ackError(), std::nullopt);
        EXPECT_TRUE(message.heardOnRadio());
        EXPECT_FALSE(message.heardOnMirror());
        // A signed text raises the sender's flag.
        EXPECT_TRUE(nodeRow(0x42)->hasXeddsaSigned());

        // The radio's zeros are NULL where the table says so; the hop limit is kept as is.
        meshtastic::MeshPacket bare = textPacket(0x43, u"тихо"_s);
        // Another packet id makes this a message of its own, and its sender 0x43, who has sent
        // nothing signed, must end up without the signed flag.
        bare.set_id(4002);
        bare.set_rx_snr(0);
        bare.set_rx_rssi(0);
        bare.set_hop_start(0);
        bare.set_hop_limit(0);
        routeOk(bare);
        // Zero is a meaningful hop limit, that of a packet with no hops left, and means no emoji
        // in its column, so both are stored as 0 while the other four become NULL.
        EXPECT_EQ(rows(u"SELECT reply_id, rx_snr, rx_rssi, hop_start, hop_limit, emoji FROM "
                       "messages WHERE packet_id = 4002"_s),
            QStringList { u"NULL|NULL|NULL|NULL|0|0"_s });
        EXPECT_FALSE(nodeRow(0x43)->hasXeddsaSigned());
    }

    // The radio stamps whole seconds: texts of one chat heard in one second are stored a
    // millisecond apart in the order they came, so that a read mark that passed the first ones
    // does not pass a later one. Other chats, and another copy of a stored text, keep the second.
    TEST_F(PacketRouterTest, TextsOfAChatInOneSecondComeInTheOrderHeard)
    {
        // Chats are kept apart by channel for broadcasts and by the other node for direct texts:
        // messages 1, 2 and 5 share "Ops", 3 is in the second channel, 4 and 6 are the direct chat
        // with 0x42, and 7 is the one with 0x43.
        seedChannel(0, u"Ops"_s, meshtastic::Channel::PRIMARY);
        seedChannel(1, u"Дача"_s, meshtastic::Channel::SECONDARY);
        const auto heard = [](quint32 id, quint32 from, quint32 to, quint32 channel) {
            meshtastic::MeshPacket p = textPacket(from, u"текст %1"_s.arg(id));
            p.set_id(id);
            p.set_to(to);
            p.set_channel(channel);
            return p;
        };
        // The radio's seconds are widened to 64 bits before they become milliseconds; in 32 bits
        // the product would overflow.
        const QDateTime second = LocalTime::system().toLocal(qint64(rxSeconds) * 1000);
        const QString at0 = storedText(second);
        const QString at1 = storedText(second.addMSecs(1));
        const QString at2 = storedText(second.addMSecs(2));
        // Message 5 finds .000 and .001 taken in its chat and gets .002; message 6 finds .000
        // taken by message 4 and gets .001.
        const struct {
            meshtastic::MeshPacket packet;
            QString stored;
        } cases[] = {
            { heard(1, 0x42, broadcastNum, 0), at0 },
            { heard(2, 0x43, broadcastNum, 0), at1 },
            { heard(3, 0x44, broadcastNum, 1), at0 },
            { heard(4, 0x42, ownNum, 0), at0 },
            { heard(5, 0x42, broadcastNum, 0), at2 },
            { heard(6, 0x42, ownNum, 0), at1 },
            { heard(7, 0x43, ownNum, 0), at0 },
            // Heard again over another path: stored once, at its first time.
            { heard(2, 0x43, broadcastNum, 0), at1 },
        };
        // All are routed before the first check, so the repeat of message 2 has had its chance to
        // move the stored time or to add a second row.
        for (const auto& c : cases)
            routeOk(c.packet);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.packet.id());
            EXPECT_EQ(rows(u"SELECT rx_time FROM messages WHERE packet_id = ?1"_s,
                          { qint64(c.packet.id()) }),
                QStringList { c.stored });
        }
        // A text of the next second starts it afresh.
        meshtastic::MeshPacket next = heard(8, 0x42, broadcastNum, 0);
        // At rxSeconds + 1 the plain second is already later than .002 of the one before, so no
        // millisecond is added.
        next.set_rx_time(rxSeconds + 1);
        routeOk(next);
        EXPECT_EQ(text(u"SELECT rx_time FROM messages WHERE packet_id = 8"_s),
            storedText(second.addSecs(1)));
    }

    // A text stamped by this computer's clock (an own text, one the mirror heard live) may stand
    // at the last milliseconds of the radio's second: the texts of that second heard after it go
    // on past the second, and a text of the next second after them, all in the order heard.
    TEST_F(PacketRouterTest, TextsAfterTheEndOfTheirSecondKeepTheOrderHeard)
    {
        seedChannel(0, u"Ops"_s, meshtastic::Channel::PRIMARY);
        seedChannel(1, u"Дача"_s, meshtastic::Channel::SECONDARY);
        const QDateTime second = LocalTime::system().toLocal(qint64(rxSeconds) * 1000);
        const struct {
            const char* name;
            // The text already stored near the end of the second; its channel key or its other
            // party puts it in the same chat as the texts routed after it.
            MessagesCompanion standing;
            quint32 from;
            quint32 to;
            quint32 channel;
            // Where the three texts of the second and the one of the next are stored, in
            // milliseconds from the second.
            QList<qint64> storedAt;
        } cases[] = {
            { "own text at .999",
                MessagesCompanion::insert(101, ownNum, broadcastNum, u"своё"_s,
                    second.addMSecs(999), { .channelKey = u"ops"_s, .isOutgoing = true }),
                0x42, broadcastNum, 0, { 1000, 1001, 1002, 1003 } },
            { "mirror text at .998",
                MessagesCompanion::insert(102, 0x43, broadcastNum, u"с зеркала"_s,
                    second.addMSecs(998),
                    { .channelKey = u"дача"_s,
                        .heardOnMirror = true,
                        .mirrorId = std::optional<qint64>(1) }),
                0x44, broadcastNum, 1, { 999, 1000, 1001, 1002 } },
            { "mirror text of a direct chat at .999",
                MessagesCompanion::insert(103, 0x45, ownNum, u"с зеркала"_s, second.addMSecs(999),
                    { .heardOnMirror = true, .mirrorId = std::optional<qint64>(2) }),
                0x45, ownNum, 0, { 1000, 1001, 1002, 1003 } },
        };
        // Ids count on from case to case and stay clear of 101 to 103, the standing texts. The
        // three cases use different chats, so the rows of one do not move the times of the next.
        quint32 id = 200;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            await(m_db->database().insert(MessagesTable(), c.standing));
            QStringList stored;
            for (qsizetype i = 0; i < c.storedAt.size(); ++i) {
                meshtastic::MeshPacket p = textPacket(c.from, u"текст %1"_s.arg(i));
                p.set_id(++id);
                p.set_to(c.to);
                p.set_channel(c.channel);
                // The last text carries the next second. In the first case it would belong at
                // 1000, but the three before it took 1000 to 1002, so it is stored at 1003.
                p.set_rx_time(rxSeconds + (i == c.storedAt.size() - 1 ? 1 : 0));
                routeOk(p);
                stored << text(u"SELECT rx_time FROM messages WHERE packet_id = %1"_s.arg(id));
            }
            QStringList expected;
            for (const qint64 at : c.storedAt)
                expected << storedText(second.addMSecs(at));
            EXPECT_EQ(stored, expected);
        }
    }

    // A second copy of a stored message (here first known from the mirror) refreshes only how it
    // was heard; what the message says and the mirror's columns stay.
    TEST_F(PacketRouterTest, DuplicateTextUpdatesOnlyHowItWasHeard)
    {
        // The stored values are picked to differ from those of the packet below, so a column
        // overwritten by mistake, such as the body, reply id 17 or emoji 0, shows in the
        // comparison. The same id and sender make the packet a copy of this row.
        await(m_db->database().insert(MessagesTable(),
            MessagesCompanion::insert(4001, 0x42, broadcastNum, u"с зеркала"_s, mirrorTime(),
                { .channel = std::optional<qint64>(3),
                    .channelKey = u"зеркало"_s,
                    .replyId = std::optional<qint64>(17),
                    .emoji = 0,
                    .rxSnr = std::optional<double>(1.0),
                    .hopStart = std::optional<qint64>(7),
                    .hopLimit = std::optional<qint64>(7),
                    .pkiEncrypted = true,
                    .heardOnMirror = true,
                    .mirrorId = std::optional<qint64>(555),
                    .relayCount = 4,
                    .isBot = true })));
        const Message stored = messageRows().value(0);
        meshtastic::MeshPacket p = textPacket(0x42, u"по радио"_s);
        p.set_id(4001);
        p.set_channel(1);
        p.set_via_mqtt(true);
        p.set_xeddsa_signed(true);
        p.mutable_decoded()->set_reply_id(99);
        p.mutable_decoded()->set_emoji(1);
        // Routed twice: the first copy marks the row as heard on the radio, the second meets a row
        // already in that state and must change nothing further.
        routeOk(p);
        routeOk(p);

        const QList<Message> messages = messageRows();
        ASSERT_EQ(messages.size(), 1);
        Message::Fields expected = stored.fields();
        // The channel number moves from 3 to 1 with the reception data, but the chat key stays, so
        // the message does not jump to another chat.
        expected.channel = 1;
        expected.rxSnr = 6.5;
        expected.rxRssi = -90;
        expected.hopStart = 3;
        expected.hopLimit = 2;
        expected.viaMqtt = true;
        expected.xeddsaSigned = true;
        expected.heardOnRadio = true;
        EXPECT_EQ(messages[0].fields(), expected);
    }

    // A slot, an optional cached LoRa configuration and a recipient, with the chat key they must
    // give together.
    struct ChannelCase {
        const char* name;
        std::optional<meshtastic::Channel::Role> slotRole; // none: no row for the slot
        QString slotName;
        std::optional<meshtastic::Config> lora;
        quint32 to;
        QString key;
    };

    // GoogleTest finds this printer through the namespace of ChannelCase; without one it would
    // print the parameter as raw bytes.
    void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.name; }

    // Builds a Config with the LoRa section chosen. A preset can be given with usePreset false, to
    // show that it then has no say in the channel's name.
    meshtastic::Config loraConfig(
        bool usePreset, meshtastic::Config::LoRaConfig::ModemPreset preset)
    {
        meshtastic::Config config;
        config.mutable_lora()->set_use_preset(usePreset);
        config.mutable_lora()->set_modem_preset(preset);
        return config;
    }

    class ChannelKeyTest : public RouterFixture,
                           public ::testing::WithParamInterface<ChannelCase> { };

    // The chat key of a text: the slot's name in lower case, an unnamed primary slot named after
    // the cached modem preset, nothing for other slots and for direct messages.
    TEST_P(ChannelKeyTest, TextTakesTheKeyOfItsSlot)
    {
        const ChannelCase& c = GetParam();
        // Slot 3 serves for every role, the primary one too, so the key has to follow the stored
        // role and not the slot's number.
        if (c.slotRole)
            seedChannel(3, c.slotName, *c.slotRole);
        // The LoRa row must be cached before the text arrives, as the key is worked out when the
        // text is stored.
        if (c.lora)
            routeOk(configMessage(*c.lora));
        meshtastic::MeshPacket p = textPacket(0x42, u"текст"_s);
        p.set_channel(3);
        p.set_to(c.to);
        routeOk(p);
        // An empty QString stands for empty text in the column; a NULL would be printed as "NULL"
        // and fail.
        EXPECT_EQ(text(u"SELECT channel_key FROM messages"_s), c.key);
    }

    // "Ops" gives "ops"; an unnamed primary slot gives "longfast" with no LoRa row, "mediumfast"
    // with that preset and "custom" when presets are off, although SHORT_FAST is set. The lambda
    // turns the case names into test names, so they must be unique and made of letters, digits or
    // underscores.
    INSTANTIATE_TEST_SUITE_P(Cases, ChannelKeyTest,
        ::testing::Values(ChannelCase { "Named", meshtastic::Channel::SECONDARY, u"Ops"_s,
                              std::nullopt, broadcastNum, u"ops"_s },
            ChannelCase { "UnnamedPrimaryWithoutLora", meshtastic::Channel::PRIMARY, QString(),
                std::nullopt, broadcastNum, u"longfast"_s },
            ChannelCase { "UnnamedPrimaryWithPreset", meshtastic::Channel::PRIMARY, QString(),
                loraConfig(true, meshtastic::Config::LoRaConfig::MEDIUM_FAST), broadcastNum,
                u"mediumfast"_s },
            ChannelCase { "UnnamedPrimaryWithCustomPreset", meshtastic::Channel::PRIMARY, QString(),
                loraConfig(false, meshtastic::Config::LoRaConfig::SHORT_FAST), broadcastNum,
                u"custom"_s },
            ChannelCase { "UnnamedSecondary", meshtastic::Channel::SECONDARY, QString(),
                std::nullopt, broadcastNum, QString() },
            ChannelCase { "UnnamedDisabled", meshtastic::Channel::DISABLED, QString(), std::nullopt,
                broadcastNum, QString() },
            ChannelCase { "NoRow", std::nullopt, QString(), std::nullopt, broadcastNum, QString() },
            ChannelCase { "DirectOnNamedSlot", meshtastic::Channel::SECONDARY, u"Ops"_s,
                std::nullopt, 0x1234, QString() }),
        [](const auto& info) { return std::string(info.param.name); });

    // --- node information

    // A record of the radio's node database writes every column it names and clears what it
    // lacks; names are written only when there is a name, and ignoring is only ever switched on.
    TEST_F(PacketRouterTest, NodeInfoReplacesTheRadioColumns)
    {
        // The seeded row carries metrics and the ignored mark, so clearing the first and keeping
        // the second can both be seen.
        const Node::Fields seeded = fullNode(0x42);
        seedNode(seeded);

        meshtastic::FromRadio m;
        // A reference into `m`: the second and third records are the same message changed in
        // place, so fields set once stay set in them.
        meshtastic::NodeInfo& info = *m.mutable_node_info();
        info.set_num(0x42);
        // A user without names: the stored owner columns stay.
        info.mutable_user()->set_id("!stale");
        // The model is in the message but there is no name, so it must not reach the row; the
        // expectation below leaves hwModel as seeded.
        info.mutable_user()->set_hw_model(meshtastic::RAK4631);
        // False does not undo an ignore mark: the seeded one is still there at the end of the
        // test.
        info.set_is_ignored(false);
        info.set_is_favorite(false);
        routeOk(m);
        Node::Fields expected = seeded;
        expected.lastHeard = std::nullopt;
        expected.snr = std::nullopt;
        // An unset hops_away is stored as NULL, whereas the explicit 0 of the next record is
        // stored as 0, a node heard directly.
        expected.hopsAway = std::nullopt;
        expected.viaMqtt = false;
        expected.isFavorite = false;
        expected.hasXeddsaSigned = false;
        expected.latitude = std::nullopt;
        expected.longitude = std::nullopt;
        expected.altitude = std::nullopt;
        expected.batteryLevel = std::nullopt;
        expected.voltage = std::nullopt;
        expected.onRadio = true;
        EXPECT_EQ(nodeRow(0x42)->fields(), expected);

        // A full record.
        info.mutable_user()->set_long_name("Долгое имя");
        // One name is enough for the owner columns to be written, the empty short name included,
        // and with them the id and model that the first record could not store.
        info.mutable_user()->set_short_name("");
        info.mutable_user()->set_role(meshtastic::Config::DeviceConfig::ROUTER);
        info.mutable_user()->set_is_unmessagable(true);
        info.set_last_heard(rxSeconds);
        info.set_snr(-7.5f);
        info.set_hops_away(0);
        info.set_via_mqtt(true);
        info.set_is_favorite(true);
        info.set_has_xeddsa_signed(true);
        info.mutable_position()->set_latitude_i(557500000);
        info.mutable_position()->set_longitude_i(376100000);
        info.mutable_position()->set_altitude(150);
        info.mutable_device_metrics()->set_battery_level(101);
        info.mutable_device_metrics()->set_voltage(4.25f);
        info.mutable_device_metrics()->set_channel_utilization(12.5f);
        routeOk(m);
        expected.userId = u"!stale"_s;
        expected.longName = u"Долгое имя"_s;
        expected.shortName = QString();
        expected.hwModel = meshtastic::RAK4631;
        expected.role = meshtastic::Config::DeviceConfig::ROUTER;
        expected.isUnmessagable = true;
        expected.lastHeard = nodeRow(0x42)->lastHeard();
        expected.snr = -7.5;
        expected.hopsAway = 0;
        expected.viaMqtt = true;
        expected.isFavorite = true;
        expected.hasXeddsaSigned = true;
        expected.latitude = 55.75;
        expected.longitude = 37.61;
        expected.altitude = 150;
        expected.batteryLevel = 101;
        // The expected value goes from float to double as the stored one does; 4.25 is exact in
        // both.
        expected.voltage = double(4.25f);
        EXPECT_EQ(nodeRow(0x42)->fields(), expected);
        EXPECT_EQ(text(u"SELECT last_heard FROM nodes"_s), storedTime(rxSeconds));

        // One zero coordinate: no position at all.
        info.mutable_position()->set_longitude_i(0);
        // Latitude 55.75 with longitude 0 is dropped here, unlike in a position packet, where one
        // zero coordinate is still a place. The record also clears the position stored just before
        // instead of leaving it.
        routeOk(m);
        EXPECT_EQ(rows(u"SELECT latitude, longitude, altitude FROM nodes"_s),
            QStringList { u"NULL|NULL|NULL"_s });
        EXPECT_EQ(text(u"SELECT count(*) FROM positions"_s), u"0"_s);
        EXPECT_TRUE(nodeRow(0x42)->isIgnored());
    }

    // A node the radio lists for the first time; an ignored one is marked so.
    TEST_F(PacketRouterTest, NodeInfoInsertsANewNode)
    {
        meshtastic::FromRadio m;
        m.mutable_node_info()->set_num(0x99);
        m.mutable_node_info()->set_is_ignored(true);
        m.mutable_node_info()->mutable_user()->set_short_name("N99");
        routeOk(m);
        // Reading the row 153||N99|1|1|NULL: the missing long name is stored as empty text, the
        // node is ignored and on the radio, and no time of hearing was given.
        EXPECT_EQ(rows(u"SELECT num, long_name, short_name, is_ignored, on_radio, last_heard "
                       "FROM nodes"_s),
            QStringList { u"153||N99|1|1|NULL"_s });
    }

    // An owner heard on the mesh replaces every owner column, empty names included, and marks
    // the node as heard then.
    TEST_F(PacketRouterTest, UserHeardOnTheMeshReplacesTheOwnerColumns)
    {
        const Node::Fields seeded = fullNode(0x42);
        seedNode(seeded);
        meshtastic::User user;
        user.set_id("!00000042");
        user.set_short_name("42");
        user.set_hw_model(meshtastic::TBEAM);
        routeOk(packet(0x42, meshtastic::NODEINFO_APP, proto::toBuffer(user)));
        // The long name, role and unmessagable flag are absent from the message and so read as
        // empty, 0 and false; they still replace the seeded values. The signal columns come from
        // the touch made for the same packet.
        Node::Fields expected = seeded;
        expected.userId = u"!00000042"_s;
        expected.longName = QString();
        expected.shortName = u"42"_s;
        expected.hwModel = meshtastic::TBEAM;
        expected.role = 0;
        expected.isUnmessagable = false;
        expected.snr = 6.5;
        expected.rssi = -90;
        expected.viaMqtt = false;
        expected.onRadio = true;
        const Node node = *nodeRow(0x42);
        expected.lastHeard = node.lastHeard();
        EXPECT_EQ(node.fields(), expected);
        EXPECT_EQ(text(u"SELECT last_heard FROM nodes"_s), storedTime(rxSeconds));
    }

    // Hardware models and roles a newer firmware added are stored by their number.
    TEST_F(PacketRouterTest, UnlistedHardwareAndRoleNumbersAreKept)
    {
        // User: hw_model (5) = 9999, role (7) = 77, long name "N".
        const QByteArray user = test::fromHex("28 8f 4e 38 4d 12 01 4e");
        // Checked first, so that a mistake in the bytes is told apart from a failure of the
        // router. 8f 4e is a varint: 0x0f + 0x4e * 128 = 15 + 9984 = 9999.
        ASSERT_TRUE(proto::tryFromBuffer<meshtastic::User>(user));
        routeOk(packet(0x42, meshtastic::NODEINFO_APP, user));
        EXPECT_EQ(
            rows(u"SELECT hw_model, role, long_name FROM nodes"_s), QStringList { u"9999|77|N"_s });
    }

    // --- keys

    struct KeyRuleCase {
        const char* name;
        std::optional<QByteArray> stored;
        QByteArray heard;
        bool own;
        PacketRouter::KeyUpdate update;
    };

    // The rule is a static function of the stored key, the heard key and whether the node is the
    // own one, so it is tested without a database. An empty heard key is ignored for either kind
    // of node. The own node takes a 32-byte key even over a different one, but ignores 16 bytes.
    // For another node a missing or empty stored key is filled, and a stored one is compared,
    // giving match or mismatch.
    TEST(PacketRouterKeyRule, DecidesByNodeAndStoredKey)
    {
        using K = PacketRouter::KeyUpdate;
        const QByteArray a(32, 'a');
        const QByteArray b(32, 'b');
        // a.left(16) equals the start of `a`, so a comparison limited to the shorter length would
        // call it a match.
        const KeyRuleCase cases[] = {
            { "empty heard key", a, QByteArray(), false, K::ignore },
            { "empty heard key, own node", std::nullopt, QByteArray(), true, K::ignore },
            { "own node, 32 bytes", a, b, true, K::store },
            { "own node, 16 bytes", std::nullopt, QByteArray(16, 'c'), true, K::ignore },
            { "nothing stored", std::nullopt, a, false, K::store },
            { "empty key stored", QByteArray(), a, false, K::store },
            { "same key", a, a, false, K::match },
            { "other key", a, b, false, K::mismatch },
            { "shorter key with the same start", a, a.left(16), false, K::mismatch },
            { "16-byte key of another node", std::nullopt, QByteArray(16, 'c'), false, K::store },
        };
        for (const KeyRuleCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(PacketRouter::keyUpdate(c.stored, c.heard, c.own), c.update);
        }
    }

    // A stored row with its key and a pending one, the key then heard, and both key columns as
    // they must be afterwards.
    struct AppliedKeyCase {
        const char* name;
        quint32 num;
        std::optional<QByteArray> stored;
        std::optional<QByteArray> pending;
        QByteArray heard;
        std::optional<QByteArray> publicKey;
        std::optional<QByteArray> newPublicKey;
    };

    // The key rule on stored rows, through owner records heard on the mesh.
    TEST_F(PacketRouterTest, HeardKeysFollowTheKeyRule)
    {
        // Without the own node's record the router could not tell that ownNum is the own node, and
        // the first two cases would follow the rule for others.
        routeOk(myInfo(ownNum));
        const QByteArray a(32, 'a');
        const QByteArray b(32, 'b');
        const QByteArray shortKey(16, 'c');
        const AppliedKeyCase cases[] = {
            { "own node, 32 bytes, clears the pending key", ownNum, a, b, b, b, std::nullopt },
            { "own node, 16 bytes, ignored", ownNum, a, std::nullopt, shortKey, a, std::nullopt },
            { "first key of a node", 0x42, std::nullopt, std::nullopt, a, a, std::nullopt },
            { "same key again", 0x42, a, std::nullopt, a, a, std::nullopt },
            { "another key: pending only", 0x42, a, std::nullopt, b, a, b },
            { "empty key: nothing", 0x42, a, b, QByteArray(), a, b },
            { "an empty stored key counts as none", 0x42, QByteArray(""), b, a, a, std::nullopt },
        };
        for (const AppliedKeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            await(m_db->database().execute(u"DELETE FROM nodes"_s));
            seedNode({ .num = c.num, .publicKey = c.stored, .newPublicKey = c.pending });
            meshtastic::User user;
            user.set_long_name("Имя");
            user.set_public_key(c.heard.toStdString());
            routeOk(packet(c.num, meshtastic::NODEINFO_APP, proto::toBuffer(user)));
            const std::optional<Node> node = nodeRow(c.num);
            ASSERT_TRUE(node);
            // For example, `a` stored and `b` heard leaves publicKey at `a` and puts `b` in
            // newPublicKey, while for the own node `b` goes into publicKey and the pending column
            // is emptied.
            EXPECT_EQ(node->publicKey(), c.publicKey);
            EXPECT_EQ(node->newPublicKey(), c.newPublicKey);
        }
    }

    // The radio's node database applies the same rule; an empty key changes nothing.
    TEST_F(PacketRouterTest, NodeInfoKeysFollowTheKeyRule)
    {
        const QByteArray a(32, 'a');
        meshtastic::FromRadio m;
        m.mutable_node_info()->set_num(0x42);
        m.mutable_node_info()->mutable_user()->set_long_name("Имя");
        m.mutable_node_info()->mutable_user()->set_public_key(a.toStdString());
        // The node has no row yet, so the first key is stored at once; `b` in the next record then
        // goes to the pending column and `a` stays in use.
        routeOk(m);
        EXPECT_EQ(nodeRow(0x42)->publicKey(), std::optional<QByteArray>(a));
        m.mutable_node_info()->mutable_user()->set_public_key(std::string(32, 'b'));
        routeOk(m);
        EXPECT_EQ(nodeRow(0x42)->publicKey(), std::optional<QByteArray>(a));
        EXPECT_EQ(nodeRow(0x42)->newPublicKey(), std::optional<QByteArray>(QByteArray(32, 'b')));
        m.mutable_node_info()->mutable_user()->clear_public_key();
        routeOk(m);
        EXPECT_EQ(nodeRow(0x42)->publicKey(), std::optional<QByteArray>(a));
        EXPECT_EQ(nodeRow(0x42)->newPublicKey(), std::optional<QByteArray>(QByteArray(32, 'b')));
    }

    // --- positions

    TEST_F(PacketRouterTest, PositionIsLoggedAndShownOnTheNode)
    {
        seedNode(fullNode(0x42));
        meshtastic::Position position;
        // Latitude 0 with longitude 300000000, which is 30 degrees, is a point on the equator and
        // is accepted.
        position.set_latitude_i(0);
        position.set_longitude_i(300000000);
        routeOk(packet(0x42, meshtastic::POSITION_APP, proto::toBuffer(position)));
        // Only both zero count as no position; the reception time stands in for a missing one.
        EXPECT_EQ(rows(u"SELECT node_num, time, latitude, longitude, altitude FROM positions"_s),
            QStringList { u"66|%1|0|30|NULL"_s.arg(storedTime(rxSeconds)) });
        // The altitude the message lacks becomes NULL on the node too, so an old height is not
        // shown with a new point.
        EXPECT_EQ(rows(u"SELECT latitude, longitude, altitude FROM nodes"_s),
            QStringList { u"0|30|NULL"_s });

        position.set_latitude_i(-337500000);
        position.set_altitude(-12);
        // Now the fix has a time of its own, a minute before the reception, and the log entry must
        // carry that one.
        position.set_time(rxSeconds - 60);
        routeOk(packet(0x42, meshtastic::POSITION_APP, proto::toBuffer(position)));
        EXPECT_EQ(rows(u"SELECT time, latitude, longitude, altitude FROM positions WHERE id = 2"_s),
            QStringList { u"%1|-33.75|30|-12"_s.arg(storedTime(rxSeconds - 60)) });
        EXPECT_EQ(rows(u"SELECT latitude, longitude, altitude FROM nodes"_s),
            QStringList { u"-33.75|30|-12"_s });

        // Both zero: neither a third log entry nor a change on the node, which keeps -33.75 and
        // 30.
        position.set_latitude_i(0);
        position.set_longitude_i(0);
        routeOk(packet(0x42, meshtastic::POSITION_APP, proto::toBuffer(position)));
        EXPECT_EQ(text(u"SELECT count(*) FROM positions"_s), u"2"_s);
        EXPECT_EQ(rows(u"SELECT latitude, longitude FROM nodes"_s), QStringList { u"-33.75|30"_s });
    }

    // One fix of a sequence: the cases run against the same row, and `good` is what must be stored
    // after this one.
    struct GoodPointCase {
        const char* name;
        qint32 latitudeI;
        qint64 timeOffset; // seconds after the reception time; 0 leaves Position.time unset
        QString good; // radio_good_lat|lon|at after the fix
    };

    // The last good radio point: jammed fixes are skipped, a fix from the future counts as now,
    // and an older fix never replaces a newer one. The node's shown position follows every fix.
    TEST_F(PacketRouterTest, LastGoodPointSkipsZonesAndOlderFixes)
    {
        seedNode({ .num = 0x42 });
        // Jammed: latitudes 59 to 61.
        const JammerZones zones({ { 59, 61, 0, 180 } }, std::nullopt, std::nullopt, true);
        // The zones are stored before the first fix, because the router reads them from the
        // settings. Longitude 37 of the fixes lies within the zone's 0 to 180, so the latitude
        // decides.
        await(m_app->setSetting(u"mirror.jammerZones"_s, zones.encode()));
        const QString at = storedTime(rxSeconds);
        const QString earlier = storedTime(rxSeconds - 600);
        const QString now = storedTime(nowSeconds());
        // A fix is measured against the stored time: 55 at -600 gives way to 56 at 0; -1200 is
        // older and an equal time is not newer, so 56 stays. A stamp a day ahead is cut to the
        // clock's time before it is stored, so it cannot hold back the fixes of the coming day.
        const GoodPointCase cases[] = {
            { "first fix", 550000000, -600, u"55|37|"_s + earlier },
            { "jammed fix", 600000000, 0, u"55|37|"_s + earlier },
            { "newer fix", 560000000, 0, u"56|37|"_s + at },
            { "older fix", 570000000, -1200, u"56|37|"_s + at },
            { "same time", 575000000, 0, u"56|37|"_s + at },
            { "fix from the future", 580000000, 86400, u"58|37|"_s + now },
            { "jammed fix from the future", 600000000, 86400, u"58|37|"_s + now },
        };
        for (const GoodPointCase& c : cases) {
            SCOPED_TRACE(c.name);
            meshtastic::Position position;
            position.set_latitude_i(c.latitudeI);
            position.set_longitude_i(370000000);
            // The sum is made in 64 bits because the offset may be negative, and converted to the
            // field's unsigned type afterwards.
            if (c.timeOffset != 0)
                position.set_time(quint32(qint64(rxSeconds) + c.timeOffset));
            routeOk(packet(0x42, meshtastic::POSITION_APP, proto::toBuffer(position)));
            // The shown latitude is compared with the fix of this very case, jammed and older ones
            // included; 575000000 / 1e7 prints as "57.5".
            EXPECT_EQ(text(u"SELECT latitude FROM nodes"_s), QString::number(c.latitudeI / 1e7));
            EXPECT_EQ(
                text(u"SELECT radio_good_lat, radio_good_lon, radio_good_at FROM nodes"_s), c.good);
        }
    }

    // The radio's node database remembers good points only with a time of the fix; unreadable
    // zones mark nothing as jammed.
    TEST_F(PacketRouterTest, NodeInfoRemembersGoodPointsWithATime)
    {
        // The text is not valid JSON; reading it must neither fail the message nor stop the point
        // below from being remembered.
        await(m_app->setSetting(u"mirror.jammerZones"_s, u"{не json"_s));
        meshtastic::FromRadio m;
        m.mutable_node_info()->set_num(0x42);
        m.mutable_node_info()->mutable_position()->set_latitude_i(550000000);
        m.mutable_node_info()->mutable_position()->set_longitude_i(370000000);
        routeOk(m);
        // The position carries no time, and unlike a packet a node record has no reception time to
        // stand in for it.
        EXPECT_EQ(text(u"SELECT radio_good_at FROM nodes"_s), u"NULL"_s);
        const QString first = storedTime(rxSeconds - 1200);
        m.mutable_node_info()->mutable_position()->set_time(rxSeconds - 1200);
        routeOk(m);
        EXPECT_EQ(rows(u"SELECT radio_good_lat, radio_good_lon, radio_good_at FROM nodes"_s),
            QStringList { u"55|37|"_s + first });

        // Records of a node already stored: an older fix, one at the same time and a record
        // without a fix keep the stored point; a newer fix replaces it.
        const struct {
            const char* name;
            qint32 latitudeI;
            qint64 timeOffset; // seconds after rxSeconds; no position at all when latitudeI is 0
            QString good;
        } cases[] = {
            { "older fix", 560000000, -1800, u"55|37|"_s + first },
            { "same time", 565000000, -1200, u"55|37|"_s + first },
            { "no fix", 0, 0, u"55|37|"_s + first },
            { "newer fix", 570000000, -600, u"57|37|"_s + storedTime(rxSeconds - 600) },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Latitude 0 removes the position left in `m` by the case before, so the record truly
            // has none.
            if (c.latitudeI == 0) {
                m.mutable_node_info()->clear_position();
            } else {
                m.mutable_node_info()->mutable_position()->set_latitude_i(c.latitudeI);
                m.mutable_node_info()->mutable_position()->set_longitude_i(370000000);
                m.mutable_node_info()->mutable_position()->set_time(
                    quint32(qint64(rxSeconds) + c.timeOffset));
            }
            routeOk(m);
            EXPECT_EQ(
                text(u"SELECT radio_good_lat, radio_good_lon, radio_good_at FROM nodes"_s), c.good);
        }
    }

    // --- routing replies, telemetry, traceroutes, neighbours

    // A failure, then a late success for the same request; an unlisted error number is a failure
    // with that number. Only outgoing messages are settled.
    TEST_F(PacketRouterTest, RoutingRepliesSettleOutgoingMessages)
    {
        // The message starts as timed out, and a reply must still settle it. The incoming row has
        // the same packet id 77, so a match by id alone would change it too.
        insertOutgoing(77, AckState::timeout);
        await(m_db->database().insert(MessagesTable(),
            MessagesCompanion::insert(77, 0x42, broadcastNum, u"входящее"_s, mirrorTime())));
        // In the bytes, 18 is the tag of error_reason (field 3, varint) and the next byte its
        // value: 63 hex is 99. In the outcomes, state 3 stands for a failure and 2 for success,
        // whose error is NULL. An empty payload chooses no variant and counts as success.
        const struct {
            const char* name;
            QByteArray routing;
            QString outcome; // ack_state|ack_error of the outgoing row
        } cases[] = {
            { "NO_ROUTE", test::fromHex("18 01"), u"3|1"_s },
            { "NONE", test::fromHex("18 00"), u"2|NULL"_s },
            { "unlisted 99", test::fromHex("18 63"), u"3|99"_s },
            { "no error given", QByteArray(), u"2|NULL"_s },
        };
        // The outgoing row is not reset between cases, so "NONE" must also clear the error 1 left
        // by "NO_ROUTE", and "no error given" the 99.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            meshtastic::MeshPacket p = packet(ownNum, meshtastic::ROUTING_APP, c.routing);
            p.mutable_decoded()->set_request_id(77);
            routeOk(p);
            EXPECT_EQ(rows(u"SELECT ack_state, ack_error FROM messages WHERE is_outgoing = 1"_s),
                QStringList { c.outcome });
            EXPECT_EQ(rows(u"SELECT ack_state, ack_error FROM messages WHERE is_outgoing = 0"_s),
                QStringList { u"0|NULL"_s });
        }
        EXPECT_EQ(text(u"SELECT ack_proof FROM messages WHERE is_outgoing = 1"_s), u"NULL"_s);
    }

    // Samples add up on the node but stay separate in the log: the first sets battery and air time
    // over the seeded row, the second fills in the rest, and a sample without a time is logged at
    // its reception.
    TEST_F(PacketRouterTest, TelemetryIsLoggedAndDeviceMetricsShownOnTheNode)
    {
        seedNode(fullNode(0x42));
        meshtastic::Telemetry telemetry;
        telemetry.mutable_device_metrics()->set_battery_level(55);
        telemetry.mutable_device_metrics()->set_air_util_tx(1.5f);
        routeOk(packet(0x42, meshtastic::TELEMETRY_APP, proto::toBuffer(telemetry)));
        // Fields the sample lacks keep their stored value.
        EXPECT_EQ(rows(u"SELECT battery_level, voltage, channel_utilization, air_util_tx, "
                       "uptime_seconds FROM nodes"_s),
            QStringList { u"55|4.12|12.5|1.5|86400"_s });
        telemetry.mutable_device_metrics()->set_voltage(4.5f);
        telemetry.mutable_device_metrics()->set_channel_utilization(2.5f);
        telemetry.mutable_device_metrics()->set_uptime_seconds(7200);
        telemetry.set_time(rxSeconds - 30);
        routeOk(packet(0x42, meshtastic::TELEMETRY_APP, proto::toBuffer(telemetry)));
        EXPECT_EQ(rows(u"SELECT battery_level, voltage, channel_utilization, air_util_tx, "
                       "uptime_seconds FROM nodes"_s),
            QStringList { u"55|4.5|2.5|1.5|7200"_s });

        // Environment values go to the log alone; the battery level read at the end is still 55.
        meshtastic::Telemetry environment;
        environment.mutable_environment_metrics()->set_temperature(21.5f);
        routeOk(packet(0x42, meshtastic::TELEMETRY_APP, proto::toBuffer(environment)));
        // No variant: nothing.
        routeOk(packet(0x42, meshtastic::TELEMETRY_APP, proto::toBuffer(meshtastic::Telemetry())));

        // Four packets, three rows: the sample without a variant is not logged. The kind is the
        // name of the variant that was set.
        EXPECT_EQ(rows(u"SELECT node_num, time, kind FROM telemetry_log ORDER BY id"_s),
            (QStringList { u"66|%1|deviceMetrics"_s.arg(storedTime(rxSeconds)),
                u"66|%1|deviceMetrics"_s.arg(storedTime(rxSeconds - 30)),
                u"66|%1|environmentMetrics"_s.arg(storedTime(rxSeconds)) }));
        // The logged bytes are parsed back, which shows that the reading itself is kept and not
        // just its kind and time.
        const QByteArray data = blob(u"SELECT data FROM telemetry_log WHERE id = 3"_s);
        EXPECT_EQ(
            proto::fromBuffer<meshtastic::Telemetry>(data).environment_metrics().temperature(),
            21.5f);
        EXPECT_EQ(text(u"SELECT battery_level FROM nodes"_s), u"55"_s);
    }

    // An answer updates the request made here, else gets a row of its own.
    TEST_F(PacketRouterTest, TracerouteAnswerUpdatesOrInsertsItsRow)
    {
        await(m_db->database().insert(TraceroutesTable(),
            TraceroutesCompanion::insert(
                5, 0x42, mirrorTime(), QByteArray(), { .answered = false })));
        meshtastic::RouteDiscovery route;
        route.add_route(0x43);
        route.add_snr_towards(24);
        const QByteArray answer = proto::toBuffer(route);
        meshtastic::MeshPacket p = packet(0x42, meshtastic::TRACEROUTE_APP, answer);
        p.mutable_decoded()->set_request_id(5);
        routeOk(p);
        // The same request id aimed at another node is another request.
        p.set_from(0x44);
        routeOk(p);
        // Row 1 keeps the time of the request and gets the data and the answered flag. Row 2 is
        // new: target 68 is the sender 0x44, and its time is that of the reception.
        EXPECT_EQ(rows(u"SELECT id, request_id, target_num, time, hex(data), answered FROM "
                       "traceroutes ORDER BY id"_s),
            (QStringList {
                u"1|5|66|%1|%2|1"_s.arg(test::storedText(mirrorTime()), hex(answer)),
                u"2|5|68|%1|%2|1"_s.arg(storedTime(rxSeconds), hex(answer)),
            }));
    }

    // The reporting node's list replaces its previous one; the node named in the message, not
    // the packet's sender, is the reporter.
    TEST_F(PacketRouterTest, NeighbourListsReplaceEachOther)
    {
        // The list of another node, 0x50, must come through all three replacements below.
        await(m_db->database().insert(NeighborsTable(),
            NeighborsCompanion {
                .nodeNum = 0x50, .neighborNum = 1, .snr = 1, .time = mirrorTime() }));
        meshtastic::NeighborInfo info;
        info.set_node_id(0x42);
        const struct {
            quint32 neighbour;
            float snr;
        } list[] = { { 0x43, 5.5f }, { 0x44, -2.0f }, { 0x43, 7.0f } };
        for (const auto& entry : list) {
            meshtastic::Neighbor* neighbour = info.add_neighbors();
            neighbour->set_node_id(entry.neighbour);
            neighbour->set_snr(entry.snr);
        }
        // The packet comes from 0x99 while the message names 0x42, so rows under node_num 66 show
        // that the message decides.
        routeOk(packet(0x99, meshtastic::NEIGHBORINFO_APP, proto::toBuffer(info)));
        const QString at = storedTime(rxSeconds);
        // A neighbour listed twice keeps its last entry.
        EXPECT_EQ(rows(u"SELECT node_num, neighbor_num, snr, time FROM neighbors "
                       "WHERE node_num = 66 ORDER BY neighbor_num"_s),
            (QStringList { u"66|67|7|"_s + at, u"66|68|-2|"_s + at }));

        info.clear_neighbors();
        info.add_neighbors()->set_node_id(0x45);
        routeOk(packet(0x99, meshtastic::NEIGHBORINFO_APP, proto::toBuffer(info)));
        EXPECT_EQ(rows(u"SELECT neighbor_num FROM neighbors WHERE node_num = 66"_s),
            QStringList { u"69"_s });

        // An empty list is a report as well: it removes the reporter's rows and leaves the seeded
        // 80|1.
        info.clear_neighbors();
        routeOk(packet(0x99, meshtastic::NEIGHBORINFO_APP, proto::toBuffer(info)));
        EXPECT_EQ(
            rows(u"SELECT node_num, neighbor_num FROM neighbors"_s), QStringList { u"80|1"_s });
    }

    // --- configuration cache, channels and the own node

    // Every section of both configuration messages lands under its key, with the message's bytes;
    // a message without a section under "notSet".
    TEST_F(PacketRouterTest, EverySectionIsCachedUnderItsKey)
    {
        routeOk(myInfo(ownNum));
        // Walks the sections of a configuration type, routes a message with each one and returns
        // the keys in the order of declaration. Taking the sections from the descriptor keeps the
        // walk complete when the protobuf definition grows.
        const auto sections = [&](const google::protobuf::Descriptor* type, const QString& prefix,
                                  const std::function<meshtastic::FromRadio(
                                      const google::protobuf::FieldDescriptor*)>& make) {
            const auto* oneof = type->FindOneofByName("payload_variant");
            QStringList keys;
            for (int i = 0; i < oneof->field_count(); ++i) {
                const auto* field = oneof->field(i);
                SCOPED_TRACE(field->json_name());
                const meshtastic::FromRadio message = make(field);
                routeOk(message);
                const QString key = prefix + QString::fromStdString(field->json_name());
                keys << key;
                const std::optional<ConfigBlob> row = await(m_db->configBlob(key));
                if (!row) {
                    // ADD_FAILURE and continue are used because ASSERT macros return without a
                    // value, which a lambda returning a QStringList does not allow.
                    ADD_FAILURE() << "no row " << key.toStdString();
                    continue;
                }
                const QByteArray expected = message.has_config()
                    ? proto::toBuffer(message.config())
                    : proto::toBuffer(message.module_config());
                EXPECT_EQ(row->data(), expected);
                // The time of the update comes from the fixture's clock, so it can be compared
                // exactly.
                EXPECT_EQ(row->updated(), m_clock.now());
            }
            return keys;
        };
        const QStringList configKeys
            = sections(meshtastic::Config::descriptor(), u"config."_s, [](const auto* field) {
                  meshtastic::FromRadio m;
                  auto* section = m.mutable_config()->GetReflection()->MutableMessage(
                      m.mutable_config(), field);
                  // A field of the section set, so that the bytes say something.
                  if (section->GetDescriptor()->field_count() > 0) {
                      const auto* first = section->GetDescriptor()->field(0);
                      // The type is checked because SetBool on a field of another type is a fatal
                      // error in protobuf reflection.
                      if (first->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_BOOL)
                          section->GetReflection()->SetBool(section, first, true);
                  }
                  return m;
              });
        // The full list is fixed here, so a new section fails this comparison even if the walk
        // above stores it without trouble; whoever adds one has to name its key.
        EXPECT_EQ(configKeys,
            (QStringList { u"config.device"_s, u"config.position"_s, u"config.power"_s,
                u"config.network"_s, u"config.display"_s, u"config.lora"_s, u"config.bluetooth"_s,
                u"config.security"_s, u"config.sessionkey"_s, u"config.deviceUi"_s }));
        const QStringList moduleKeys
            = sections(meshtastic::ModuleConfig::descriptor(), u"module."_s, [](const auto* field) {
                  meshtastic::FromRadio m;
                  m.mutable_module_config()->GetReflection()->MutableMessage(
                      m.mutable_module_config(), field);
                  return m;
              });
        EXPECT_EQ(moduleKeys.size(), 17);
        EXPECT_EQ(moduleKeys.first(), u"module.mqtt"_s);
        EXPECT_EQ(moduleKeys.last(), u"module.meshBeacon"_s);

        // mutable_config() alone selects the member but no section inside it, which is a different
        // message from one where no member is selected.
        meshtastic::FromRadio empty;
        empty.mutable_config();
        routeOk(empty);
        meshtastic::FromRadio emptyModule;
        emptyModule.mutable_module_config();
        routeOk(emptyModule);
        EXPECT_EQ(column(u"SELECT key FROM config_blobs WHERE key LIKE '%notSet'"_s),
            (QStringList { u"config.notSet"_s, u"module.notSet"_s }));

        // A second report replaces the row.
        meshtastic::FromRadio lora
            = configMessage(loraConfig(true, meshtastic::Config::LoRaConfig::LONG_SLOW));
        routeOk(lora);
        EXPECT_EQ(
            await(m_db->configBlob(u"config.lora"_s))->data(), proto::toBuffer(lora.config()));
    }

    // A channel is keyed by its slot: the second message for slot 1 overwrites the first, so one
    // row remains with the new name. Role 2 is SECONDARY, and the key that was cleared is stored
    // as NULL instead of keeping its old value.
    TEST_F(PacketRouterTest, ChannelsAreStoredBySlot)
    {
        meshtastic::FromRadio m;
        m.mutable_channel()->set_index(1);
        m.mutable_channel()->set_role(meshtastic::Channel::SECONDARY);
        m.mutable_channel()->mutable_settings()->set_name("Дача");
        m.mutable_channel()->mutable_settings()->set_psk("\x01");
        routeOk(m);
        m.mutable_channel()->mutable_settings()->set_name("Дом");
        m.mutable_channel()->mutable_settings()->clear_psk();
        routeOk(m);
        EXPECT_EQ(rows(u"SELECT \"index\", name, role, psk FROM channels"_s),
            QStringList { u"1|Дом|2|NULL"_s });
    }

    // The own node's record: stray rows go, the firmware facts stay when the radio reports
    // itself again; metadata before any MyNodeInfo changes nothing.
    TEST_F(PacketRouterTest, MyNodeRowAndMetadata)
    {
        // The own node needs a row in `nodes`, or the firmware version could not be seen to arrive
        // there, or to stay away.
        seedNode({ .num = ownNum });
        meshtastic::FromRadio metadata;
        metadata.mutable_metadata()->set_firmware_version("2.6.1.abc");
        metadata.mutable_metadata()->set_has_wifi(true);
        routeOk(metadata);
        EXPECT_EQ(text(u"SELECT count(*) FROM my_node"_s), u"0"_s);
        EXPECT_EQ(text(u"SELECT firmware_version FROM nodes"_s), u"NULL"_s);

        await(m_db->database().execute(
            u"INSERT INTO my_node (id, my_node_num, reboot_count) VALUES (5, 1, 1)"_s));
        // One row is left, with id 0; the stray row 5 is gone. The firmware version is empty text
        // and the metadata NULL until the radio reports them.
        routeOk(myInfo(ownNum, 3));
        EXPECT_EQ(rows(u"SELECT id, my_node_num, reboot_count, firmware_version, metadata FROM "
                       "my_node"_s),
            QStringList { u"0|305441741|3||NULL"_s });

        // The same message that changed nothing before now fills the record, and copies the
        // version onto the own node's row.
        routeOk(metadata);
        const std::optional<MyNodeRecord> me = await(m_db->myNode());
        ASSERT_TRUE(me);
        EXPECT_EQ(me->firmwareVersion(), u"2.6.1.abc"_s);
        EXPECT_EQ(me->metadata(), std::optional<QByteArray>(proto::toBuffer(metadata.metadata())));
        EXPECT_EQ(text(u"SELECT firmware_version FROM nodes"_s), u"2.6.1.abc"_s);

        // The reboot count goes from 3 to 4 and the version stays. Replacing the whole row would
        // lose it until the next metadata.
        routeOk(myInfo(ownNum, 4));
        EXPECT_EQ(rows(u"SELECT my_node_num, reboot_count, firmware_version FROM my_node"_s),
            QStringList { u"305441741|4|2.6.1.abc"_s });

        // An empty version is stored but never copied onto the node.
        metadata.mutable_metadata()->set_firmware_version("");
        routeOk(metadata);
        // The record follows the report, even an empty one, while the node keeps the last version
        // that had a value.
        EXPECT_EQ(text(u"SELECT firmware_version FROM my_node"_s), QString());
        EXPECT_EQ(text(u"SELECT firmware_version FROM nodes"_s), u"2.6.1.abc"_s);
    }

    // Every node a packet or a node record writes has first_heard from its first last-heard time;
    // a row the router did not write (the mirror's, an older version's) is filled by the first
    // batch written into the database.
    TEST_F(PacketRouterTest, FirstHeardIsFilledAfterPacketsAndNodeRecords)
    {
        seedNode(
            { .num = 0x50, .lastHeard = std::optional<QDateTime>(mirrorTime()), .onMirror = true });
        routeOk(textPacket(0x42, u"первый"_s));
        // Rows 66 and 80 are both filled by one routed text: 66 from the packet's own time, 80
        // from the last_heard it was seeded with.
        EXPECT_EQ(rows(u"SELECT num, first_heard FROM nodes ORDER BY num"_s),
            (QStringList {
                u"66|"_s + storedTime(rxSeconds), u"80|"_s + test::storedText(mirrorTime()) }));
        meshtastic::MeshPacket later = textPacket(0x42, u"второй"_s);
        later.set_id(2);
        // Heard 100 seconds later, yet first_heard must stay at the first time.
        later.set_rx_time(rxSeconds + 100);
        routeOk(later);
        EXPECT_EQ(text(u"SELECT first_heard FROM nodes WHERE num = 66"_s), storedTime(rxSeconds));

        meshtastic::FromRadio m;
        m.mutable_node_info()->set_num(0x77);
        m.mutable_node_info()->set_last_heard(rxSeconds - 5);
        routeOk(m);
        EXPECT_EQ(
            text(u"SELECT first_heard FROM nodes WHERE num = 119"_s), storedTime(rxSeconds - 5));
        // A record without a last-heard time leaves first_heard empty.
        m.mutable_node_info()->set_num(0x78);
        m.mutable_node_info()->set_last_heard(0);
        routeOk(m);
        EXPECT_EQ(text(u"SELECT first_heard FROM nodes WHERE num = 120"_s), u"NULL"_s);
    }

    // --- admin replies

    // Answers of the own radio are cached; the same answers from any other node change nothing,
    // and so do answers the configuration screens never ask for.
    TEST_F(PacketRouterTest, AdminRepliesAreTakenOnlyFromTheOwnNode)
    {
        meshtastic::AdminMessage config;
        config.mutable_get_config_response()->mutable_lora()->set_hop_limit(6);
        // This answer holds a private key, the part that must end up in the secure store and not
        // in the database.
        meshtastic::AdminMessage security;
        security.mutable_get_config_response()->mutable_security()->set_private_key(
            std::string(32, 'k'));
        meshtastic::AdminMessage module;
        module.mutable_get_module_config_response()
            ->mutable_telemetry()
            ->set_device_update_interval(900);
        meshtastic::AdminMessage channel;
        channel.mutable_get_channel_response()->set_index(4);
        channel.mutable_get_channel_response()->mutable_settings()->set_name("Админ");
        meshtastic::AdminMessage canned;
        // The \xff byte is not valid UTF-8, so the comparison of the stored hex shows that the
        // bytes are cached without a detour through text.
        canned.set_get_canned_message_module_messages_response("Да|Нет|\xff");
        meshtastic::AdminMessage ringtone;
        ringtone.set_get_ringtone_response("d=4,o=5:c");
        // The owner and metadata answers are the two that leave no trace in the cache, even when
        // they come from the own node.
        meshtastic::AdminMessage owner;
        owner.mutable_get_owner_response()->set_long_name("Владелец");
        meshtastic::AdminMessage device;
        device.mutable_get_device_metadata_response()->set_firmware_version("9.9");
        const QList<meshtastic::AdminMessage> replies { config, security, module, channel, canned,
            ringtone, owner, device };
        auto adminPacket = [](quint32 from, const meshtastic::AdminMessage& admin) {
            return packet(from, meshtastic::ADMIN_APP, proto::toBuffer(admin));
        };
        // Covers the cached answers and the channels but not `nodes`, as a packet still touches
        // the row of its sender when its answer is not taken.
        auto cachedState = [&] {
            return rows(u"SELECT key, hex(data) FROM config_blobs ORDER BY key"_s)
                + rows(u"SELECT \"index\", name FROM channels"_s);
        };

        // Before the radio reported itself there is no own node to trust.
        for (const auto& reply : replies)
            routeOk(adminPacket(ownNum, reply));
        EXPECT_EQ(cachedState(), QStringList());

        routeOk(myInfo(ownNum));
        for (const auto& reply : replies)
            routeOk(adminPacket(0x42, reply));
        EXPECT_EQ(cachedState(), QStringList());
        // Checked once for both rounds: neither the answers before the own node was known nor
        // those from 0x42 may put a key in the store.
        EXPECT_TRUE(m_store.entries.isEmpty());

        for (const auto& reply : replies)
            routeOk(adminPacket(ownNum, reply));
        // The expected bytes are the answer with the private key cleared. The section itself stays
        // present, so the row holds a Config with an empty security section and not an empty
        // message.
        meshtastic::Config protectedSecurity = security.get_config_response();
        protectedSecurity.mutable_security()->clear_private_key();
        EXPECT_EQ(rows(u"SELECT key, hex(data) FROM config_blobs ORDER BY key"_s),
            (QStringList {
                u"cannedMessages|"_s + hex("Да|Нет|\xff"_ba),
                u"config.lora|"_s + hex(proto::toBuffer(config.get_config_response())),
                u"config.security|"_s + hex(proto::toBuffer(protectedSecurity)),
                u"module.telemetry|"_s + hex(proto::toBuffer(module.get_module_config_response())),
                u"ringtone|"_s + hex("d=4,o=5:c"_ba),
            }));
        EXPECT_EQ(rows(u"SELECT \"index\", name FROM channels"_s), QStringList { u"4|Админ"_s });
        EXPECT_EQ(m_store.entries.value(PrivateKeyVault::entryName(ownNum)), QByteArray(32, 'k'));

        // A forged reply from another node neither overwrites the cache nor touches the key.
        const QStringList before = cachedState();
        meshtastic::AdminMessage forged;
        forged.mutable_get_config_response()->mutable_security();
        routeOk(adminPacket(0x42, forged));
        EXPECT_EQ(cachedState(), before);
        EXPECT_EQ(m_store.entries.value(PrivateKeyVault::entryName(ownNum)), QByteArray(32, 'k'));
    }

    // --- bad input

    // A payload that is not the message its port names fails the step; the node touch before it
    // stays, nothing after it is written.
    TEST_F(PacketRouterTest, UndecodablePayloadFailsAfterTheTouch)
    {
        routeOk(myInfo(ownNum));
        const struct {
            meshtastic::PortNum port;
            const char* type;
        } ports[] = {
            { meshtastic::POSITION_APP, "meshtastic.Position" },
            { meshtastic::NODEINFO_APP, "meshtastic.User" },
            { meshtastic::ROUTING_APP, "meshtastic.Routing" },
            { meshtastic::ADMIN_APP, "meshtastic.AdminMessage" },
            { meshtastic::TELEMETRY_APP, "meshtastic.Telemetry" },
            { meshtastic::TRACEROUTE_APP, "meshtastic.RouteDiscovery" },
            { meshtastic::NEIGHBORINFO_APP, "meshtastic.NeighborInfo" },
        };
        // A length-delimited field 1 that runs past the end.
        const QByteArray broken = test::fromHex("0a 05 01");
        quint32 rx = rxSeconds;
        for (const auto& c : ports) {
            SCOPED_TRACE(c.type);
            meshtastic::MeshPacket p = packet(ownNum, c.port, broken);
            // The own node as sender and a request id let every handler get as far as decoding:
            // admin answers from other nodes are not taken, and routing and traceroute stop
            // without a request id.
            p.mutable_decoded()->set_request_id(77);
            p.set_rx_time(++rx);
            const auto before = snapshot();
            // route returns the error text, empty on success; it must name the protobuf type that
            // the port calls for.
            EXPECT_EQ(route(p), u"не удалось разобрать сообщение "_s + QString::fromLatin1(c.type));
            EXPECT_EQ(changedTables(before, snapshot()), std::set<QString> { u"nodes"_s });
            // The sender is the same throughout, so `nodes` has one row: last_heard follows each
            // packet while first_heard stays at the first, rxSeconds + 1.
            EXPECT_EQ(text(u"SELECT last_heard FROM nodes"_s), storedTime(rx));
            // The touch gives first_heard with last_heard: the node was heard.
            EXPECT_EQ(text(u"SELECT first_heard FROM nodes"_s), storedTime(rxSeconds + 1));
        }
        // A cached LoRa row that does not decode fails the channel name of a text the same way.
        seedChannel(0, QString(), meshtastic::Channel::PRIMARY);
        await(m_db->database().insert(ConfigBlobsTable(),
            ConfigBlobsCompanion::insert(u"config.lora"_s, broken, mirrorTime())));
        // The unnamed primary slot takes its name from the LoRa preset, so storing the text needs
        // the broken row; the error is that of Config, and no message is written.
        EXPECT_EQ(route(textPacket(0x42, u"текст"_s)),
            u"не удалось разобрать сообщение meshtastic.Config"_s);
        EXPECT_EQ(text(u"SELECT count(*) FROM messages"_s), u"0"_s);
    }

    // A statement that fails ends the message the same way: the steps before it stay, the
    // failing step leaves nothing behind, and a neighbour list is replaced whole or not at all.
    TEST_F(PacketRouterTest, FailingWriteKeepsTheStepsBeforeIt)
    {
        await(m_db->database().insert(NeighborsTable(),
            NeighborsCompanion {
                .nodeNum = 0x42, .neighborNum = 1, .snr = 1, .time = mirrorTime() }));
        // The triggers make SQLite refuse a chosen insert, so a write fails in the middle of
        // otherwise good work. The second one refuses neighbour 3 and lets the others in.
        await(m_db->database().execute(u"CREATE TRIGGER refuse_texts BEFORE INSERT ON messages "
                                       "BEGIN SELECT RAISE(ABORT, 'texts refused'); END"_s));
        await(m_db->database().execute(u"CREATE TRIGGER refuse_neighbours BEFORE INSERT ON "
                                       u"neighbors WHEN NEW.neighbor_num = 3 "
                                       "BEGIN SELECT RAISE(ABORT, 'neighbour refused'); END"_s));

        EXPECT_NE(route(textPacket(0x42, u"текст"_s)), QString());
        EXPECT_EQ(text(u"SELECT count(*) FROM messages"_s), u"0"_s);
        EXPECT_EQ(rows(u"SELECT last_heard, first_heard FROM nodes"_s),
            QStringList { storedTime(rxSeconds) + u"|"_s + storedTime(rxSeconds) });

        // Neighbour 2 would be accepted and 3 is refused, so keeping the old row 66|1 takes more
        // than a failed insert: whatever was already changed for the new list has to be undone as
        // well.
        meshtastic::NeighborInfo info;
        info.set_node_id(0x42);
        info.add_neighbors()->set_node_id(2);
        info.add_neighbors()->set_node_id(3);
        meshtastic::MeshPacket p
            = packet(0x43, meshtastic::NEIGHBORINFO_APP, proto::toBuffer(info));
        EXPECT_NE(route(p), QString());
        EXPECT_EQ(
            rows(u"SELECT node_num, neighbor_num FROM neighbors"_s), QStringList { u"66|1"_s });
        EXPECT_EQ(text(u"SELECT count(*) FROM nodes WHERE num = 67"_s), u"1"_s);

        // The database takes the next message as usual.
        await(m_db->database().execute(u"DROP TRIGGER refuse_texts"_s));
        routeOk(textPacket(0x42, u"снова"_s));
        EXPECT_EQ(column(u"SELECT body FROM messages"_s), QStringList { u"снова"_s });
    }

    // --- batches

    // Five texts in one batch, the second of which fails: the other four are stored and the
    // second is the only failure, whether its statement failed alone or SQLite ended the whole
    // transaction; live queries hear of the batch once.
    TEST_F(PacketRouterTest, BatchKeepsEveryMessageButTheFailingOne)
    {
        struct Case {
            const char* name;
            // The action of SQLite's RAISE: ABORT undoes the failing statement and leaves the
            // transaction open, ROLLBACK undoes and ends the whole transaction.
            QString raise;
            // The touch of the failing text's sender, written before its text, stays.
            bool touchStays;
        };
        const Case cases[] = {
            { "the statement fails", u"ABORT"_s, true },
            { "SQLite ends the transaction", u"ROLLBACK"_s, false },
        };
        const QStringList bodies
            = { u"первое"_s, u"второе"_s, u"третье"_s, u"четвёртое"_s, u"пятое"_s };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Both rounds start from empty tables. The old trigger has to be dropped because the
            // new one has the same name but another RAISE action.
            await(m_db->database().execute(u"DELETE FROM messages WHERE 1"_s));
            await(m_db->database().execute(u"DELETE FROM nodes WHERE 1"_s));
            await(m_db->database().execute(u"DROP TRIGGER IF EXISTS refuse_second"_s));
            await(m_db->database().execute(u"CREATE TRIGGER refuse_second BEFORE INSERT ON "
                                           u"messages WHEN NEW.body = 'второе' BEGIN SELECT "
                                           u"RAISE("_s
                + c.raise + u", 'второе не принято'); END"_s));

            std::vector<meshtastic::FromRadio> batch;
            for (int i = 0; i < bodies.size(); ++i) {
                // Senders 0x41 to 0x45, or 65 to 69, one per text, so a node row tells which
                // message wrote it; 66 belongs to the text that fails.
                meshtastic::MeshPacket p = textPacket(0x41 + quint32(i), bodies[i]);
                p.set_id(quint32(2001 + i));
                meshtastic::FromRadio message;
                *message.mutable_packet() = p;
                batch.push_back(message);
            }
            // The clearing above is announced before the batch is counted.
            settleAnnouncements(m_db->database());
            int notices = 0;
            // The handler changes a local variable through a reference, so it is disconnected at
            // the end of the round, before `notices` goes away.
            const QMetaObject::Connection counting = QObject::connect(&m_db->database(),
                &Database::tablesChanged, [&notices](const QSet<QString>&) { ++notices; });

            PacketRouter router(*m_db, m_store);
            PacketRouter::Outcomes outcomes;
            // The batch as a whole finishes although one message in it fails; failures are
            // reported through the outcomes, one entry per message in the order given.
            ASSERT_TRUE(runTask(storeResult(router.handleAll(batch), &outcomes)).finished);
            ASSERT_EQ(outcomes.size(), 5u);
            for (std::size_t i = 0; i < outcomes.size(); ++i)
                EXPECT_EQ(bool(outcomes[i]), i == 1) << "message " << i + 1;
            EXPECT_EQ(errorMessage(outcomes[1]).contains(u"второе не принято"_s), true)
                << errorMessage(outcomes[1]).toStdString();

            EXPECT_EQ(column(u"SELECT body FROM messages ORDER BY id"_s),
                (QStringList { u"первое"_s, u"третье"_s, u"четвёртое"_s, u"пятое"_s }));
            // With ABORT the touch of sender 66 stays; with ROLLBACK it goes with the transaction,
            // while the rows of 65 and of the later senders must be there in both rounds.
            QStringList senders { u"65"_s, u"67"_s, u"68"_s, u"69"_s };
            if (c.touchStays)
                senders.insert(1, u"66"_s);
            EXPECT_EQ(column(u"SELECT num FROM nodes ORDER BY num"_s), senders);
            // Every node written has first_heard.
            EXPECT_EQ(text(u"SELECT count(*) FROM nodes WHERE first_heard IS NULL"_s), u"0"_s);
            // The condition is false throughout, so this waits out the 50 ms and gives a second
            // notice time to arrive before the count is checked.
            test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_EQ(notices, 1);
            QObject::disconnect(counting);
        }
    }

    // Messages of every kind in one batch keep their order: the own node's record written by
    // the batch decides whether its admin answer later in the same batch is trusted, and a
    // security section (whose key goes to the secure store first) lands in its place.
    TEST_F(PacketRouterTest, BatchOfEveryKindKeepsTheOrder)
    {
        meshtastic::AdminMessage lora;
        lora.mutable_get_config_response()->mutable_lora()->set_hop_limit(5);
        meshtastic::Config security;
        security.mutable_security()->set_private_key(std::string(32, 's'));
        meshtastic::Channel channel;
        channel.set_index(0);
        channel.set_role(meshtastic::Channel::PRIMARY);
        channel.mutable_settings()->set_name("Общий");

        std::vector<meshtastic::FromRadio> batch;
        // Two messages rely on earlier ones: the admin answer on this record of the own node, and
        // the text at the end on the channel before it.
        batch.push_back(myInfo(ownNum));
        meshtastic::FromRadio m;
        *m.mutable_packet() = packet(ownNum, meshtastic::ADMIN_APP, proto::toBuffer(lora));
        batch.push_back(m);
        batch.push_back(configMessage(security));
        // `m` is reused, so it is cleared before the next member is filled in; push_back has
        // copied the earlier contents.
        m.Clear();
        *m.mutable_channel() = channel;
        batch.push_back(m);
        m.Clear();
        *m.mutable_packet() = textPacket(0x42, u"после канала"_s);
        batch.push_back(m);

        PacketRouter router(*m_db, m_store);
        PacketRouter::Outcomes outcomes;
        ASSERT_TRUE(runTask(storeResult(router.handleAll(batch), &outcomes)).finished);
        ASSERT_EQ(outcomes.size(), batch.size());
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            EXPECT_FALSE(outcomes[i])
                << "message " << i << ": " << errorMessage(outcomes[i]).toStdString();

        // The LoRa answer is cached, so the own node's record was already in force when the answer
        // was handled, within the same batch.
        EXPECT_EQ(column(u"SELECT key FROM config_blobs ORDER BY key"_s),
            (QStringList { u"config.lora"_s, u"config.security"_s }));
        EXPECT_EQ(m_store.entries.value(PrivateKeyVault::entryName(ownNum)), QByteArray(32, 's'));
        // The text after the channel took the channel's name as its key.
        EXPECT_EQ(text(u"SELECT channel_key FROM messages"_s), u"общий"_s);
    }

    // Texts and names that are not UTF-8 read with replacement characters.
    TEST_F(PacketRouterTest, InvalidUtf8ReadsWithReplacementCharacters)
    {
        // The literal is split so that the `b` is not read as a further digit of the \xfe escape.
        // Three bytes are invalid: ff, fe, and the c3 at the end, which starts a sequence that is
        // not continued; each becomes one U+FFFD.
        routeOk(packet(0x42, meshtastic::TEXT_MESSAGE_APP,
            "a\xff\xfe"
            "b\xc3"_ba));
        EXPECT_EQ(text(u"SELECT body FROM messages"_s), u"a\ufffd\ufffdb\ufffd"_s);
        meshtastic::User user;
        user.set_long_name("Имя\xff");
        user.set_short_name("\xc3");
        user.set_id("!\x80");
        routeOk(packet(0x43, meshtastic::NODEINFO_APP, proto::toBuffer(user)));
        EXPECT_EQ(rows(u"SELECT user_id, long_name, short_name FROM nodes WHERE num = 67"_s),
            QStringList { u"!\ufffd|Имя\ufffd|\ufffd"_s });
        meshtastic::FromRadio m;
        m.mutable_node_info()->set_num(0x44);
        *m.mutable_node_info()->mutable_user() = user;
        routeOk(m);
        EXPECT_EQ(text(u"SELECT long_name FROM nodes WHERE num = 68"_s), u"Имя\ufffd"_s);
    }

} // namespace
} // namespace korvane
