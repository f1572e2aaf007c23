#include "core/radio/journal_text.h"

#include "core/proto/config_payload_variant.h"
#include "core/proto/enum_values.h"
#include "core/proto/from_radio_payload_variant.h"
#include "core/proto/mesh.h"
#include "core/proto/module_config_payload_variant.h"
#include "core/proto/node_num.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString utf8(const std::string& bytes)
    {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    // The schema name of `value`, or its number should the schema not list it.
    template <class E> QString enumText(E value)
    {
        const QString name = proto::nameOf(value);
        return name.isEmpty() ? QString::number(static_cast<int>(value)) : name;
    }

    QString trimmedRight(const QString& text)
    {
        auto end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        return text.left(end);
    }

    // Hidden free text keeps only its size, so a report still shows that something was there.
    QString hiddenText(const std::string& bytes) { return u"(текст, %1 байт)"_s.arg(bytes.size()); }

    // Keys may carry a prefix ("pos_lat") or stand in JSON quotes ("latitude_i":5), values a sign
    // or quotes. White space is ASCII's and Unicode's horizontal and vertical kinds (a no-break
    // space, say): \s alone is ASCII only, and Unicode mode would also change what \b sees.
    const QRegularExpression& coordinates()
    {
        static const QRegularExpression pattern(
            uR"(\b((?:\w*_)?(?:lat|lon|lng|latitude|longitude|latI|lonI|latitude_i|longitude_i))("?[\s\h\v]*[=:][\s\h\v]*"?)[-+]?\d+(\.\d+)?)"_s,
            QRegularExpression::CaseInsensitiveOption);
        return pattern;
    }

    // The radio logs each text it receives after "msg="; all that follows is the message.
    const QRegularExpression& messageText()
    {
        static const QRegularExpression pattern(uR"(\b((?:\w*_)?msg[\s\h\v]*=[\s\h\v]*)(?s:.+))"_s,
            QRegularExpression::CaseInsensitiveOption);
        return pattern;
    }

} // namespace

QString describePacket(const meshtastic::MeshPacket& packet, bool hidePrivate)
{
    QString text = proto::nodeIdString(packet.from()) + u" → "_s
        + (packet.to() == proto::kBroadcastNum ? u"^all"_s : proto::nodeIdString(packet.to()));
    if (packet.has_decoded()) {
        const auto& data = packet.decoded();
        text += u' ' + enumText(data.portnum());
        if (data.portnum() == meshtastic::TEXT_MESSAGE_APP) {
            if (hidePrivate)
                text += u' ' + hiddenText(data.payload());
            else
                text += u": "_s + utf8(data.payload());
        }
    } else if (packet.has_encrypted()) {
        text += u" (зашифровано)"_s;
    }
    if (packet.rx_rssi() != 0)
        text += u" rssi "_s + QString::number(packet.rx_rssi());
    if (packet.via_mqtt())
        text += u" via MQTT"_s;
    return text;
}

QString describeLogRecord(const meshtastic::LogRecord& record)
{
    QString text;
    if (record.level() != meshtastic::LogRecord::UNSET)
        text += enumText(record.level()) + u' ';
    if (!record.source().empty())
        text += u'[' + utf8(record.source()) + u"] "_s;
    text += trimmedRight(utf8(record.message()));
    return text;
}

QString redactNodeLog(const QString& text)
{
    QString result = text;
    result.replace(messageText(), u"\\1…"_s);
    result.replace(coordinates(), u"\\1\\2…"_s);
    return result;
}

QString describeFromRadio(const meshtastic::FromRadio& message, bool hidePrivate)
{
    using Variant = proto::FromRadio_PayloadVariant;
    const Variant variant = proto::whichPayloadVariant(message);
    switch (variant) {
    case Variant::packet:
        return describePacket(message.packet(), hidePrivate);
    case Variant::myInfo:
        return u"моя нода "_s + proto::nodeIdString(message.my_info().my_node_num());
    case Variant::nodeInfo: {
        // Node names are free text their owners typed; the file keeps only the node id.
        const auto& node = message.node_info();
        if (hidePrivate)
            return proto::nodeIdString(node.num()) + u" (имя скрыто)"_s;
        return proto::nodeIdString(node.num()) + u' ' + utf8(node.user().long_name()) + u" ("_s
            + utf8(node.user().short_name()) + u')';
    }
    case Variant::config:
        return u"config "_s + proto::caseName(proto::whichPayloadVariant(message.config()));
    case Variant::logRecord: {
        const QString text = describeLogRecord(message.log_record());
        return hidePrivate ? redactNodeLog(text) : text;
    }
    case Variant::configCompleteId:
        return u"конфигурация получена (id %1)"_s.arg(message.config_complete_id());
    case Variant::rebooted:
        return u"нода перезагрузилась"_s;
    case Variant::moduleConfig:
        return u"module config "_s
            + proto::caseName(proto::whichPayloadVariant(message.module_config()));
    case Variant::channel: {
        const auto& channel = message.channel();
        QString text
            = u"канал "_s + QString::number(channel.index()) + u' ' + enumText(channel.role());
        if (!hidePrivate)
            text += u" «"_s + utf8(channel.settings().name()) + u'»';
        return text;
    }
    case Variant::queueStatus:
        return u"очередь: свободно %1/%2"_s.arg(message.queue_status().free())
            .arg(message.queue_status().maxlen());
    case Variant::metadata:
        return u"прошивка "_s + utf8(message.metadata().firmware_version());
    case Variant::mqttClientProxyMessage:
        // The topic names the channel ("msh/2/e/<channel>/..."), so the file copy leaves it out.
        return u"MQTT proxy "_s
            + (hidePrivate ? u"…"_s : utf8(message.mqtt_client_proxy_message().topic()));
    case Variant::fileInfo:
        // Joined, not filled in with arg(): a "%1" in the radio's file name must stay as it is.
        return u"файл "_s + utf8(message.file_info().file_name()) + u" ("_s
            + QString::number(message.file_info().size_bytes()) + u" байт)"_s;
    case Variant::clientNotification: {
        const auto& notice = message.client_notification().message();
        return hidePrivate ? u"уведомление "_s + hiddenText(notice)
                           : u"уведомление: "_s + utf8(notice);
    }
    case Variant::deviceuiConfig:
        return u"настройки экрана (deviceUIConfig)"_s;
    case Variant::xmodemPacket:
    case Variant::lockdownStatus:
    case Variant::regionPresets:
    case Variant::notSet:
        break;
    }
    return u"FromRadio "_s + proto::caseName(variant);
}

} // namespace korvane
