/*
 * Judges a broker message by its topic first and its body second, keeping no state between calls.
 * A status topic settles the verdict before the body is read, a JSON topic leads to the text
 * parser, and the rest is decoded as a protobuf envelope. Both formats come down to the same two
 * questions, whether the own node sent the message and whether its gateway published it, and
 * answers that disagree block it.
 */
#include "mqtt/mqtt_downlink_filter.h"

#include "core/proto/mesh.h"
#include "core/proto/mesh_packet_payload_variant.h"
#include "core/proto/message_codec.h"

#include "meshtastic/mqtt.pb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A JSON body names a sender twice: "from" (the node number) and "sender" (the id of the
    // gateway that published it).
    MqttDownlink decideJson(const QByteArray& payload, const std::optional<QString>& ownId)
    {
        if (!ownId)
            return MqttDownlink::forward;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return MqttDownlink::forward;
        const QJsonObject object = document.object();
        const QJsonValue from = object.value(u"from"_s);
        const QJsonValue sender = object.value(u"sender"_s);
        if (!from.isDouble() || !sender.isString())
            return MqttDownlink::forward;
        // JSON numbers arrive as doubles, which hold every 32-bit integer exactly. The range is
        // tested before the cast because converting 4294967296 or -1 to quint32 would be
        // undefined; a fraction such as 12.5 is forwarded.
        const double number = from.toDouble();
        if (std::trunc(number) != number)
            return MqttDownlink::forward;
        // An integer no node number can have is nobody's, the own node's least of all.
        const bool fromMe = number >= 0 && number <= 4294967295.0
            && proto::nodeIdString(static_cast<quint32>(number)) == *ownId;
        const bool senderMe = sender.toString() == *ownId;
        if (fromMe && !senderMe)
            return MqttDownlink::forgedSender;
        if (senderMe && !fromMe)
            return MqttDownlink::ownUplinkEcho;
        return MqttDownlink::forward;
    }

} // namespace

MqttDownlink MqttDownlinkFilter::decide(
    QStringView topic, const QByteArray& payload, std::optional<quint32> ownNum)
{
    if (topic.contains(u"/stat/"))
        return MqttDownlink::status;
    std::optional<QString> ownId;
    if (ownNum)
        ownId = proto::nodeIdString(*ownNum);
    if (topic.contains(u"/json/"))
        return decideJson(payload, ownId);

    const auto envelope = proto::tryFromBuffer<meshtastic::ServiceEnvelope>(payload);
    if (!envelope)
        return MqttDownlink::forward;
    const QString gatewayId = QString::fromStdString(envelope->gateway_id());
    if (ownId && envelope->has_packet()) {
        const bool fromMe = proto::nodeIdString(envelope->packet().from()) == *ownId;
        const bool gatewayMe = gatewayId == *ownId;
        if (fromMe && !gatewayMe)
            return MqttDownlink::forgedSender;
        if (gatewayMe && !fromMe)
            return MqttDownlink::ownUplinkEcho;
    }
    // From here on the order matters for packets with no payload set: one on channel "PKI", or one
    // that the own node both sent and published, is still forwarded. The same empty packet on
    // another channel from a foreign gateway gives noPayload.
    if (envelope->channel_id() == "PKI")
        return MqttDownlink::forward;
    if (ownId && gatewayId == *ownId)
        return MqttDownlink::forward;
    if (!envelope->has_packet())
        return MqttDownlink::forward;
    if (proto::whichPayloadVariant(envelope->packet()) == proto::MeshPacket_PayloadVariant::notSet)
        return MqttDownlink::noPayload;
    return MqttDownlink::forward;
}

} // namespace korvane
