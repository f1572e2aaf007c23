#pragma once

#include "core/common/local_time.h"
#include "mirror/mirror_message.h"
#include "mirror/mirror_node.h"
#include "mirror/mirror_relay.h"

#include "korvane_app_export.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <type_traits>
#include <variant>

namespace korvane {

// The kinds of feed event; each is one alternative of MirrorEvent.

// The recent history the mirror sends right after connecting.
struct MirrorInit {
    QList<MirrorMessage> messages {};
    bool operator==(const MirrorInit&) const = default;
};
struct MirrorNewMessage {
    MirrorMessage message {};
    bool operator==(const MirrorNewMessage&) const = default;
};
// One more node relayed the message with the mirror id `messageId`.
struct MirrorRelayUpdate {
    qint64 messageId = 0;
    MirrorRelay relay {};
    bool operator==(const MirrorRelayUpdate&) const = default;
};
struct MirrorNodeUpdate {
    MirrorNode node {};
    bool operator==(const MirrorNodeUpdate&) const = default;
};
// Anything the client does not handle; ignored.
struct MirrorOther {
    bool operator==(const MirrorOther&) const = default;
};

// One event of the mirror's WebSocket feed, read from one JSON object by its "type".
class KORVANE_APP_EXPORT MirrorEvent {
public:
    using Value = std::variant<MirrorOther, MirrorInit, MirrorNewMessage, MirrorRelayUpdate,
        MirrorNodeUpdate>;

    MirrorEvent() = default;
    // From any one kind: `MirrorEvent event = MirrorInit { messages };`.
    template <class Kind>
    requires std::is_constructible_v<Value, Kind&&> &&(
        !std::is_same_v<std::remove_cvref_t<Kind>, MirrorEvent>)MirrorEvent(Kind&& kind)
        : m_value(std::forward<Kind>(kind))
    {
    }

    const Value& value() const { return m_value; }
    bool isOther() const { return std::holds_alternative<MirrorOther>(m_value); }
    // The alternative held, or null.
    template <class T> const T* as() const { return std::get_if<T>(&m_value); }
    // "MirrorInit", "MirrorNewMessage", "MirrorRelayUpdate", "MirrorNodeUpdate" or "MirrorOther".
    QString kindName() const;

    bool operator==(const MirrorEvent&) const = default;

    // The event of a feed object; MirrorOther for unknown types and unreadable payloads. Fails
    // with MirrorFormatError when a message or node carries a text key of the wrong type.
    static MirrorEvent parse(
        const QJsonObject& object, const LocalTime& localTime = LocalTime::system());

private:
    Value m_value;
};

} // namespace korvane
