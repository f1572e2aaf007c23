#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace korvane {

// One PUBLISH the broker delivered: its own copy of the payload, the retain flag of its fixed
// header and its topic.
struct MqttInboundMessage {
    QByteArray payload;
    bool retained = false;
    QString topic;

    bool operator==(const MqttInboundMessage&) const = default;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::MqttInboundMessage)
