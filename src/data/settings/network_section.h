#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/device_caps.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace korvane {

class AppDatabase;

// The radio's network settings (Config.network) as a form: Wi-Fi, Ethernet, the NTP and syslog
// servers, DHCP or a static IPv4 configuration, and UDP broadcast. The values map has 12 keys: the
// json name of each edited field, the dotted texts "ip", "gateway", "subnet" and "dns" of the
// packed addresses of ipv4Config, and "udpBroadcast", bit 0 of enabledProtocols (the other bits
// keep their stored state). The static addresses are written only in static mode; with DHCP the
// radio's stored ones stay as they are, ready for when static mode comes back.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT NetworkSection {
public:
    using Message = meshtastic::Config_NetworkConfig;
    using Envelope = meshtastic::Config;

    // The radio's own NTP server, named in the help of "ntpServer".
    static constexpr const char16_t* defaultNtpServer = u"meshtastic.pool.ntp.org";

    static QString key();
    static QStringList editedFields();
    // ipv6Enabled: not in the form.
    static QStringList keptFields();

    // The form's fields for what the radio has: the Wi-Fi fields with Wi-Fi, the Ethernet switch
    // with Ethernet, the rest with either; nothing without both.
    static FieldList fields(bool hasEthernet, bool hasWifi);
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& network);
    // Raises SectionValueError for an address mode the schema does not list and, in static mode,
    // for an address text that is not a dotted IPv4 address (which would otherwise travel as "no
    // address").
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);
    // In static mode: address, gateway and subnet present and valid, the DNS valid or empty.
    static std::optional<QString> check(const QVariantMap& values);

    // Static addressing: "addressMode" is 1.
    static bool _static(const QVariantMap& values);

    // Empty, or four dot-separated parts of one to three ASCII digits, each below 256.
    static bool isValidIpv4(QStringView text);
    // The address packed with its first part in the lowest byte; 0 for an empty or invalid text.
    static quint32 ipv4ToInt(QStringView text);
    // The dotted text of a packed address, lowest byte first; empty for 0.
    static QString ipv4ToString(quint32 packed);
};

} // namespace korvane
