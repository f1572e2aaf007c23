/*
 * Runs MqttDownlinkFilter::decide over a table of broker messages and compares each verdict with
 * the expected one. A row holds a topic, a body and an optional own node number; envelope() builds
 * the protobuf bodies, while the JSON ones are written out as text. JSON gives node numbers in
 * decimal, so 287454020 there is kOwn and 2864434397 is kOther. Rows share no state, so their
 * order is free and a new case needs just a new row.
 */
#include "mqtt/mqtt_downlink_filter.h"

#include "core/proto/message_codec.h"

#include "meshtastic/mqtt.pb.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in korvane
// itself: inside the unnamed namespace it would not be found, and a failed row would print a raw
// value instead of the verdict's name.
void PrintTo(MqttDownlink verdict, std::ostream* out)
{
    *out << mqttDownlinkName(verdict).toStdString();
}

namespace {

    constexpr quint32 kOwn = 0x11223344;
    constexpr quint32 kOther = 0xaabbccdd;
    // The ids are the same two node numbers in the form topics and gateways use: an exclamation
    // mark and eight hex digits. Change a number and its id together.
    constexpr const char* kOwnId = "!11223344";
    constexpr const char* kOtherId = "!aabbccdd";

    enum class Body { decoded, encrypted, none };

    // An empty `from` leaves the packet out of the envelope, and `body` is then ignored. That
    // differs from Body::none, where the packet exists with sender and receiver but has neither a
    // decoded nor an encrypted part.
    QByteArray envelope(std::optional<quint32> from, const char* gateway, const char* channel,
        Body body = Body::decoded)
    {
        meshtastic::ServiceEnvelope message;
        message.set_gateway_id(gateway);
        message.set_channel_id(channel);
        if (from) {
            meshtastic::MeshPacket& packet = *message.mutable_packet();
            packet.set_from(*from);
            packet.set_to(0xffffffff);
            if (body == Body::decoded)
                packet.mutable_decoded()->set_payload("hi");
            else if (body == Body::encrypted)
                packet.set_encrypted("\x01\x02");
        }
        return proto::toBuffer(message);
    }

    struct Case {
        const char* name;
        const char* topic;
        QByteArray payload;
        // Empty while the own node number is unknown; no row then expects forgedSender or
        // ownUplinkEcho, since both depend on comparing with it.
        std::optional<quint32> own;
        MqttDownlink verdict;
    };

    TEST(MqttDownlinkFilterTest, JudgesBrokerMessages)
    {
        // The packet claims to come from the own node, yet another gateway delivered it. echoJson
        // is the mirror image: another node's packet that came through the own gateway.
        const QByteArray forgedJson = R"({"from":287454020,"sender":"!aabbccdd","type":"text"})";
        const QByteArray echoJson = R"({"from":2864434397,"sender":"!11223344"})";
        // A body that cannot be parsed is forwarded, not dropped, and so is a `from` that is text
        // or a fraction. 4582421316 is 4294967296 + 287454020: cut to 32 bits it would equal kOwn
        // and be judged forged, so the range has to be checked first. A packet without payload
        // gets noPayload on channel Main, but is forwarded on PKI or when it is the own node's
        // through the own gateway.
        const Case cases[] = {
            { "status topic", "msh/2/stat/!aabbccdd", "online", kOwn, MqttDownlink::status },
            { "status topic without own number", "msh/2/stat/!aabbccdd", {}, std::nullopt,
                MqttDownlink::status },
            // JSON bodies
            { "forged JSON", "msh/2/json/Main/!aabbccdd", forgedJson, kOwn,
                MqttDownlink::forgedSender },
            { "echoed JSON", "msh/2/json/Main/!11223344", echoJson, kOwn,
                MqttDownlink::ownUplinkEcho },
            { "own JSON from own gateway", "msh/2/json/Main/!11223344",
                R"({"from":287454020,"sender":"!11223344"})", kOwn, MqttDownlink::forward },
            { "foreign JSON", "msh/2/json/Main/!aabbccdd",
                R"({"from":2864434397,"sender":"!aabbccdd"})", kOwn, MqttDownlink::forward },
            { "forged-looking JSON without own number", "msh/2/json/Main/!aabbccdd", forgedJson,
                std::nullopt, MqttDownlink::forward },
            { "JSON with a text from", "msh/2/json/Main/x", R"({"from":"!11223344","sender":"x"})",
                kOwn, MqttDownlink::forward },
            { "JSON with a fractional from", "msh/2/json/Main/x",
                R"({"from":287454020.5,"sender":"!aabbccdd"})", kOwn, MqttDownlink::forward },
            { "JSON with a number sender", "msh/2/json/Main/x", R"({"from":287454020,"sender":5})",
                kOwn, MqttDownlink::forward },
            { "JSON array", "msh/2/json/Main/x", "[1,2]", kOwn, MqttDownlink::forward },
            { "JSON topic with broken body", "msh/2/json/Main/x", "{\"from\":", kOwn,
                MqttDownlink::forward },
            { "JSON from beyond node numbers is not the own node", "msh/2/json/Main/x",
                R"({"from":4582421316,"sender":"!aabbccdd"})", kOwn, MqttDownlink::forward },
            // protobuf envelopes
            { "forged envelope", "msh/2/e/Main/!aabbccdd", envelope(kOwn, kOtherId, "Main"), kOwn,
                MqttDownlink::forgedSender },
            { "echoed envelope", "msh/2/e/Main/!11223344", envelope(kOther, kOwnId, "Main"), kOwn,
                MqttDownlink::ownUplinkEcho },
            { "own packet through own gateway", "msh/2/e/Main/!11223344",
                envelope(kOwn, kOwnId, "Main"), kOwn, MqttDownlink::forward },
            { "own packet without payload through own gateway", "msh/2/e/Main/!11223344",
                envelope(kOwn, kOwnId, "Main", Body::none), kOwn, MqttDownlink::forward },
            { "foreign envelope", "msh/2/e/Main/!aabbccdd", envelope(kOther, kOtherId, "Main"),
                kOwn, MqttDownlink::forward },
            { "forged-looking envelope without own number", "msh/2/e/Main/!aabbccdd",
                envelope(kOwn, kOtherId, "Main"), std::nullopt, MqttDownlink::forward },
            { "encrypted packet", "msh/2/e/Main/!aabbccdd",
                envelope(kOther, kOtherId, "Main", Body::encrypted), kOwn, MqttDownlink::forward },
            { "PKI packet without payload", "msh/2/e/PKI/!aabbccdd",
                envelope(kOther, kOtherId, "PKI", Body::none), kOwn, MqttDownlink::forward },
            { "channel packet without payload", "msh/2/e/Main/!aabbccdd",
                envelope(kOther, kOtherId, "Main", Body::none), kOwn, MqttDownlink::noPayload },
            { "envelope without packet", "msh/2/e/Main/!aabbccdd",
                envelope(std::nullopt, kOtherId, "Main"), kOwn, MqttDownlink::forward },
            { "empty body", "msh/2/e/Main/!aabbccdd", {}, kOwn, MqttDownlink::forward },
            { "undecodable body forwarded", "msh/2/e/Main/!aabbccdd", QByteArray("\xff\xff", 2),
                kOwn, MqttDownlink::forward },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(MqttDownlinkFilter::decide(QString::fromUtf8(c.topic), c.payload, c.own),
                c.verdict);
        }
    }

} // namespace
} // namespace korvane
