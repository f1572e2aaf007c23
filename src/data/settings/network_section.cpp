/*
 * Converts the radio's network settings to form values and back. Seven keys are copied as they
 * are, while the four IPv4 addresses change between dotted text and packed numbers, and UDP
 * broadcast is a single bit of a larger field. The address mode steers the rest: only in static
 * mode are the addresses shown, checked and written. check refuses missing addresses with a
 * message, and apply on its own still throws on malformed ones.
 */
#include "data/settings/network_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"
#include "data/settings/section_keys.h"
#include "data/settings/section_value_error.h"
#include "data/settings/text_field_spec.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_keys::KeyField;

    // The keys that edit their field unchanged, in the order read writes them and apply sets
    // them; the address texts and "udpBroadcast" follow.
    constexpr std::array<KeyField, 7> networkPlainKeys { {
        { u"wifiEnabled", u"wifiEnabled", u"Wi-Fi включен" },
        { u"wifiSsid", u"wifiSsid", u"SSID" },
        { u"wifiPsk", u"wifiPsk", u"Пароль" },
        { u"ethEnabled", u"ethEnabled", u"Ethernet включен" },
        { u"ntpServer", u"ntpServer", u"NTP-сервер" },
        { u"rsyslogServer", u"rsyslogServer", u"Сервер rsyslog" },
        { u"addressMode", u"addressMode", u"Режим IPv4" },
    } };

    // One address of ipv4Config: its key (the field's own name) and label.
    struct Address {
        // The getter and setter are held as member pointers so that one loop in read and one in
        // apply handle all the addresses. Both pointers in a row must belong to the field its key
        // names.
        const char16_t* key;
        const char16_t* label;
        quint32 (meshtastic::Config_NetworkConfig_IpV4Config::*get)() const;
        void (meshtastic::Config_NetworkConfig_IpV4Config::*set)(quint32);
    };

    using IpV4 = meshtastic::Config_NetworkConfig_IpV4Config;
    // The order is also the order of the inputs in the form.
    const std::array<Address, 4> addresses { {
        { u"ip", u"IP-адрес", &IpV4::ip, &IpV4::set_ip },
        { u"gateway", u"Шлюз", &IpV4::gateway, &IpV4::set_gateway },
        { u"subnet", u"Подсеть", &IpV4::subnet, &IpV4::set_subnet },
        { u"dns", u"Служба доменных имен (DNS)", &IpV4::dns, &IpV4::set_dns },
    } };

    const QString udpBroadcastKey = u"udpBroadcast"_s;
    // A mask, not a position: it selects the lowest bit of the protocols field, and the other bits
    // are left for the radio.
    constexpr quint32 udpBroadcastBit = 1;
    // Must equal the number of the "Static" option in fields, since _static compares the chosen
    // value with it.
    constexpr qint64 staticMode = 1;

    const QString staticError = u"Address, gateway and subnet are required and must be valid "
                                u"IPv4 addresses. DNS may be left blank."_s;

    // Every part of a dotted address: one to three ASCII digits (no signs, blanks or other
    // scripts' digits), below 256.
    std::optional<QList<quint32>> ipv4Parts(QStringView text)
    {
        // Empty pieces are kept by split, so "1..2.3" has four parts and is turned down by the
        // length test below, while "1.2.3" fails on the count.
        const QList<QStringView> parts = text.split(u'.');
        if (parts.size() != 4)
            return std::nullopt;
        QList<quint32> numbers;
        for (const QStringView part : parts) {
            // The limit of three digits also bounds the sum at 999, so it cannot overflow before
            // the test against 255. Leading zeros are allowed and read as decimal: "010" is 10.
            if (part.isEmpty() || part.size() > 3)
                return std::nullopt;
            quint32 number = 0;
            for (const QChar c : part) {
                if (c < u'0' || c > u'9')
                    return std::nullopt;
                number = number * 10 + quint32(c.unicode() - u'0');
            }
            if (number > 255)
                return std::nullopt;
            numbers << number;
        }
        return numbers;
    }

} // namespace

QString NetworkSection::key() { return u"network"_s; }

QStringList NetworkSection::editedFields()
{
    return section_keys::fieldNames(networkPlainKeys)
        + QStringList { u"ipv4Config"_s, u"enabledProtocols"_s };
}

QStringList NetworkSection::keptFields() { return { u"ipv6Enabled"_s }; }

bool NetworkSection::_static(const QVariantMap& values)
{
    return section_keys::integer(values, u"addressMode"_s) == staticMode;
}

bool NetworkSection::isValidIpv4(QStringView text)
{
    // Empty text counts as valid because it stands for an address that is not set. Code that needs
    // an address has to test for that separately, as check does.
    return text.isEmpty() || ipv4Parts(text).has_value();
}

quint32 NetworkSection::ipv4ToInt(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const std::optional<QList<quint32>> parts = ipv4Parts(text);
    if (!parts)
        return 0;
    return parts->at(0) | (parts->at(1) << 8) | (parts->at(2) << 16) | (parts->at(3) << 24);
}

QString NetworkSection::ipv4ToString(quint32 packed)
{
    if (packed == 0)
        return {};
    return u"%1.%2.%3.%4"_s.arg(packed & 0xff)
        .arg((packed >> 8) & 0xff)
        .arg((packed >> 16) & 0xff)
        .arg((packed >> 24) & 0xff);
}

FieldList NetworkSection::fields(const DeviceCaps& caps)
{
    // Both parameters are bool, Ethernet first, so swapped arguments would still compile.
    return fields(caps.hasEthernet, caps.hasWifi);
}

FieldList NetworkSection::fields(bool hasEthernet, bool hasWifi)
{
    FieldList list;
    if (hasWifi) {
        const QString wifi = u"Параметры WiFi"_s;
        list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"wifiEnabled"_s,
            .label = u"Wi-Fi включен"_s,
            .help = u"При включении WiFi отключится bluetooth подключение к телефону"_s,
            .group = wifi });
        list << std::make_shared<TextFieldSpec>(FieldBase { .key = u"wifiSsid"_s,
                                                    .label = u"SSID"_s,
                                                    .help = u"WiFi network name to connect to"_s,
                                                    .group = wifi },
            32);
        list << std::make_shared<TextFieldSpec>(FieldBase { .key = u"wifiPsk"_s,
                                                    .label = u"Пароль"_s,
                                                    .help = u"WiFi password for authentication"_s,
                                                    .group = wifi },
            63, true);
    }
    if (hasEthernet) {
        list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"ethEnabled"_s,
            .label = u"Ethernet включен"_s,
            .help = u"Включение Ethernet отключит соединение Bluetooth с приложением."_s,
            .group = u"Параметры Ethernet"_s });
    }
    // Without either interface the form is empty: server, address and UDP fields are left out too.
    if (!hasWifi && !hasEthernet)
        return list;

    const QString servers = u"Network Servers"_s;
    list << std::make_shared<TextFieldSpec>(
        FieldBase { .key = u"ntpServer"_s,
            .label = u"NTP-сервер"_s,
            .help = u"NTP server address. Defaults to "_s + QString::fromUtf16(defaultNtpServer),
            .group = servers },
        32);
    list << std::make_shared<TextFieldSpec>(
        FieldBase { .key = u"rsyslogServer"_s, .label = u"Сервер rsyslog"_s, .group = servers },
        32);
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"addressMode"_s, .label = u"Режим IPv4"_s, .group = u"Address Mode"_s },
        ChoiceFieldSpec::Options { .options = { { u"DHCP"_s, 0 }, { u"Static"_s, 1 } } });
    // Judges one input by itself, so it accepts empty text. Whether an address may be left empty
    // depends on the mode and the field, which check decides.
    const TextFieldSpec::Validator address = [](const QString& text) -> std::optional<QString> {
        if (isValidIpv4(text))
            return std::nullopt;
        return u"Неверный адрес IPv4"_s;
    };
    for (const Address& entry : addresses) {
        const QString key = QString::fromUtf16(entry.key);
        list << std::make_shared<TextFieldSpec>(
            FieldBase { .key = key,
                .label = QString::fromUtf16(entry.label),
                .help = key == u"dns"_s ? std::optional<QString>(staticError) : std::nullopt,
                .group = u"Static IPv4 Configuration"_s,
                .visibleIf = [](const QVariantMap& values) { return _static(values); } },
            15, false, address);
    }
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = udpBroadcastKey,
        .label = u"UDP-трансляция"_s,
        .help = u"Включить трансляцию пакетов через UDP по локальной сети."_s,
        .group = u"UDP-трансляция"_s });
    return list;
}

QVariantMap NetworkSection::read(const Message& network)
{
    QVariantMap values;
    section_keys::readInto(values, network, networkPlainKeys);
    for (const Address& entry : addresses) {
        // If the radio sent no address block, protobuf supplies a default one whose addresses are
        // 0, and the texts come out empty.
        values.insert(
            QString::fromUtf16(entry.key), ipv4ToString((network.ipv4_config().*entry.get)()));
    }
    values.insert(udpBroadcastKey, (network.enabled_protocols() & udpBroadcastBit) != 0);
    return values;
}

NetworkSection::Message NetworkSection::apply(const Message& stored, const QVariantMap& values)
{
    Message edited = stored;
    section_keys::writeFrom(edited, values, networkPlainKeys);
    // Starts from the stored bits so that other protocols survive. A stored 6 becomes 7 when the
    // switch is on, and a stored 7 becomes 6 when it is off.
    quint32 protocols = stored.enabled_protocols();
    if (section_fields::take(values, udpBroadcastKey).toBool())
        protocols |= udpBroadcastBit;
    else
        protocols &= ~udpBroadcastBit;
    edited.set_enabled_protocols(protocols);
    // In DHCP mode the address block is not touched: addresses stored earlier stay in the message,
    // and changed texts in the map are ignored.
    if (_static(values)) {
        // Whatever newer firmware keeps beside the four addresses stays.
        IpV4* config = edited.mutable_ipv4_config();
        for (const Address& entry : addresses) {
            const QString text
                = section_fields::take(values, QString::fromUtf16(entry.key)).toString();
            // Must come before the conversion, which would turn a malformed address into 0 and so
            // erase the stored one. The throw leaves only the local copy half edited. Empty text
            // passes and is written as 0.
            if (!isValidIpv4(text)) {
                throw SectionValueError(u"Неверный адрес IPv4 в поле «%1». Исправьте его перед "
                                        u"сохранением."_s.arg(QString::fromUtf16(entry.label)));
            }
            (config->*entry.set)(ipv4ToInt(text));
        }
    }
    return edited;
}

QCoro::Task<bool> NetworkSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<NetworkSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

std::optional<QString> NetworkSection::check(const QVariantMap& values)
{
    // Leftover address texts do not block saving in DHCP mode, where apply does not use them.
    if (!_static(values))
        return std::nullopt;
    for (const QString& key : { u"ip"_s, u"gateway"_s, u"subnet"_s }) {
        const QString text = section_keys::text(values, key);
        if (!isValidIpv4(text) || ipv4ToInt(text) == 0)
            return staticError;
    }
    // DNS is tested for form only, so it may be empty.
    if (!isValidIpv4(section_keys::text(values, u"dns"_s)))
        return staticError;
    return std::nullopt;
}

} // namespace korvane
