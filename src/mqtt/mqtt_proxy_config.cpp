#include "mqtt/mqtt_proxy_config.h"

#include "core/proto/channel_names.h"
#include "core/proto/message_codec.h"

#include "meshtastic/channel.pb.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr qint64 disabledRole = 0;
    constexpr qint64 primaryRole = 1;

    // Host and port of an address without scheme and path.
    struct HostPort {
        QString host;
        std::optional<int> port;
    };

    std::optional<int> parsePort(QStringView text)
    {
        if (text.isEmpty() || text.size() > 5)
            return std::nullopt;
        int value = 0;
        for (const QChar c : text) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value < 1 || value > 65535)
            return std::nullopt;
        return value;
    }

    // The port follows the last ":". An IPv6 literal holds colons of its own: in brackets it may
    // have a port after the "]"; bare, it has none and gets its brackets here, so that the address
    // stays readable as "[host]:port".
    HostPort splitPort(const QString& text)
    {
        if (text.startsWith(u'[')) {
            const qsizetype close = text.indexOf(u']');
            if (close > 0) {
                const QStringView after = QStringView(text).mid(close + 1);
                return { text.left(close + 1),
                    after.startsWith(u':') ? parsePort(after.mid(1)) : std::nullopt };
            }
            return { text, std::nullopt };
        }
        if (text.count(u':') > 1)
            return { u'[' + text + u']', std::nullopt };
        const qsizetype colon = text.lastIndexOf(u':');
        if (colon < 0)
            return { text, std::nullopt };
        return { text.left(colon), parsePort(QStringView(text).mid(colon + 1)) };
    }

    // A topic level taken from a channel name must stay one level and match only itself.
    bool isPlainLevel(const QString& name)
    {
        return !name.contains(u'+') && !name.contains(u'#') && !name.contains(u'/');
    }

    // A root may span levels ("msh/EU_868"), but a wildcard in it would widen every filter.
    bool isPlainRoot(const QString& root) { return !root.contains(u'+') && !root.contains(u'#'); }

} // namespace

QString MqttProxyConfig::description() const
{
    QString text = m_fields.host + u':' + QString::number(m_fields.port);
    if (m_fields.tls)
        text += u" TLS"_s;
    return text;
}

bool MqttProxyConfig::wanted(const meshtastic::ModuleConfig_MQTTConfig& mqtt)
{
    return mqtt.enabled() && mqtt.proxy_to_client_enabled();
}

MqttProxyConfig MqttProxyConfig::from(const meshtastic::ModuleConfig_MQTTConfig& mqtt,
    const QList<MeshChannel>& channels, const std::optional<meshtastic::Config_LoRaConfig>& lora,
    const PublicBroker& publicBroker)
{
    const QString address = QString::fromStdString(mqtt.address()).trimmed();
    const bool usesPublicBroker = address.isEmpty();
    QString rest = usesPublicBroker ? publicBroker.host() : address;

    QString scheme;
    if (const qsizetype separator = rest.indexOf(u"://"); separator >= 0) {
        scheme = rest.left(separator).toLower();
        rest = rest.mid(separator + 3);
    }
    QString path;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        path = rest.mid(slash);
        rest = rest.left(slash);
    }
    const HostPort hostPort = splitPort(rest);

    Fields fields;
    fields.webSocket = scheme == u"ws" || scheme == u"wss";
    fields.tls = publicBroker.isHost(hostPort.host) || scheme == u"ssl" || scheme == u"mqtts"
        || scheme == u"wss" || scheme == u"tls"
        || (scheme != u"tcp" && scheme != u"mqtt" && scheme != u"ws" && mqtt.tls_enabled());
    if (hostPort.port)
        fields.port = *hostPort.port;
    else if (fields.webSocket)
        fields.port = fields.tls ? 443 : 80;
    else
        fields.port = fields.tls ? 8883 : 1883;

    const QString root = mqtt.root().empty() ? u"msh"_s : QString::fromStdString(mqtt.root());
    const QString preset = lora ? proto::modemPresetName(*lora) : u"LongFast"_s;
    if (isPlainRoot(root)) {
        for (const MeshChannel& channel : channels) {
            if (channel.role() == disabledRole || !channel.settings())
                continue;
            const auto settings
                = proto::tryFromBuffer<meshtastic::ChannelSettings>(*channel.settings());
            if (!settings || !settings->downlink_enabled())
                continue;
            QString name = channel.name();
            if (name.isEmpty() && channel.role() == primaryRole)
                name = preset;
            if (name.isEmpty() || !isPlainLevel(name))
                continue;
            fields.topics << root + u"/2/e/"_s + name + u"/+"_s;
            if (mqtt.json_enabled())
                fields.topics << root + u"/2/json/"_s + name + u"/+"_s;
        }
        fields.topics << root + u"/2/e/PKI/+"_s;
    }

    fields.host = fields.webSocket
        ? (fields.tls ? u"wss"_s : u"ws"_s) + u"://"_s + hostPort.host + path
        : hostPort.host;
    if (usesPublicBroker) {
        fields.username = PublicBroker::user();
        fields.password = publicBroker.password();
    } else {
        fields.username = QString::fromStdString(mqtt.username());
        fields.password = QString::fromStdString(mqtt.password());
    }
    return MqttProxyConfig(std::move(fields));
}

size_t qHash(const MqttProxyConfig& config, size_t seed)
{
    return qHashMulti(seed, config.host(), config.port(), config.tls(), config.webSocket(),
        config.username(), config.password(), config.topics().join(u'\n'));
}

} // namespace korvane
