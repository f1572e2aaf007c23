/*
 * Sorts a feed object by its "type" string and hands the payload to the readers of messages,
 * relays and nodes. A payload they cannot read becomes MirrorOther, while an exception from them
 * passes through to the caller.
 */
#include "mirror/mirror_event.h"

#include "mirror/mirror_json.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString MirrorEvent::kindName() const
{
    // std::visit needs a call operator for each alternative, so a kind added to Value does not
    // compile until it is named here.
    struct Names {
        QString operator()(const MirrorOther&) const { return u"MirrorOther"_s; }
        QString operator()(const MirrorInit&) const { return u"MirrorInit"_s; }
        QString operator()(const MirrorNewMessage&) const { return u"MirrorNewMessage"_s; }
        QString operator()(const MirrorRelayUpdate&) const { return u"MirrorRelayUpdate"_s; }
        QString operator()(const MirrorNodeUpdate&) const { return u"MirrorNodeUpdate"_s; }
    };
    return std::visit(Names {}, m_value);
}

MirrorEvent MirrorEvent::parse(const QJsonObject& object, const LocalTime& localTime)
{
    const QJsonValue type = object.value(u"type");
    if (!type.isString())
        return MirrorOther {};
    const QString kind = type.toString();
    // The value goes to the list reader unchecked, so an "init" without messages is still a
    // MirrorInit, not MirrorOther.
    if (kind == u"init")
        return MirrorInit { MirrorMessage::listFromJson(object.value(u"messages"), localTime) };
    if (kind == u"new_message") {
        if (std::optional<MirrorMessage> message
            = MirrorMessage::tryParse(object.value(u"message"), localTime))
            return MirrorNewMessage { std::move(*message) };
        return MirrorOther {};
    }
    if (kind == u"relay_update") {
        // The id must be a whole JSON number: 12.5 or the text "12" gives MirrorOther instead of
        // being credited to message 12.
        const std::optional<qint64> messageId = MirrorJson::integer(object.value(u"message_id"));
        const QJsonValue relay = object.value(u"relay");
        if (!messageId || !relay.isObject())
            return MirrorOther {};
        return MirrorRelayUpdate { *messageId, MirrorRelay::fromJson(relay.toObject()) };
    }
    if (kind == u"node_update") {
        if (std::optional<MirrorNode> node = MirrorNode::tryParse(object.value(u"node"), localTime))
            return MirrorNodeUpdate { std::move(*node) };
        return MirrorOther {};
    }
    return MirrorOther {};
}

} // namespace korvane
