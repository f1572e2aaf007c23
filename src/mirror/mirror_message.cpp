#include "mirror/mirror_message.h"

#include "mirror/mirror_json.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace korvane {

std::optional<MirrorMessage> MirrorMessage::tryParse(
    const QJsonValue& value, const LocalTime& localTime)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<qint64> id = MirrorJson::integer(object.value(u"id"));
    const QJsonValue fromId = object.value(u"from_id");
    if (!id || !fromId.isString())
        return std::nullopt;
    MirrorMessage message;
    message.id = *id;
    message.fromId = fromId.toString();
    message.packetId = MirrorJson::truncatedInteger(object.value(u"packet_id"));
    message.toId = MirrorJson::strictText(object, u"to_id");
    message.text = MirrorJson::strictText(object, u"text");
    message.replyToPacketId = MirrorJson::truncatedInteger(object.value(u"reply_to_packet_id"));
    message.emoji = MirrorJson::truncatedInteger(object.value(u"emoji"));
    message.snr = MirrorJson::number(object.value(u"snr"));
    message.rssi = MirrorJson::truncatedInteger(object.value(u"rssi"));
    message.channel = MirrorJson::strictText(object, u"channel");
    message.receivedAt = MirrorJson::date(object, u"received_at", localTime);
    message.sentAt = MirrorJson::date(object, u"sent_at", localTime);
    message.shortName = MirrorJson::strictText(object, u"short_name");
    message.longName = MirrorJson::strictText(object, u"long_name");
    message.isBot = MirrorJson::isTrue(object.value(u"is_bot"));
    message.relays = MirrorRelay::listFromJson(object.value(u"relays"));
    return message;
}

QList<MirrorMessage> MirrorMessage::listFromJson(
    const QJsonValue& value, const LocalTime& localTime)
{
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    QList<MirrorMessage> messages;
    messages.reserve(array.size());
    for (const auto& element : array) {
        if (std::optional<MirrorMessage> message = tryParse(element, localTime))
            messages.append(std::move(*message));
    }
    return messages;
}

} // namespace korvane
