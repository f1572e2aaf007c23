#pragma once

#include "core/common/public_broker.h"
#include "data/settings/admin_settings.h"
#include "data/settings/device_caps.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <QCoroTask>

namespace korvane {

class AppDatabase;

// The radio's MQTT module (ModuleConfig.mqtt with its map report settings) as a form. One outside
// party is known by name: the public broker (PublicBroker, the same build setting the MQTT proxy
// reads). While the address names it, the form fills in its shared account and hides the user
// name and password, and the written message carries that account and the TLS setting the
// firmware demands there, whatever the form showed. Map reporting's interval and precision are
// shown only once the user has consented to sending the position unencrypted.
//
// The values map has 13 keys, each the json name of the field it edits (the map report ones of
// the nested message). Reading pulls an unset or out-of-range interval, precision and root to
// their defaults, so saving the form writes those defaults.
//
// Static operations only, with the shape every configuration section has (see SectionEntry). The
// operations that depend on the public broker take it as their last argument, the build's broker
// by default.
class KORVANE_APP_EXPORT MqttSection {
public:
    using Message = meshtastic::ModuleConfig_MQTTConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    // The firmware only decides whether the disabled TLS switch is shown on the public broker.
    static FieldList fields(
        const QString& firmware, const PublicBroker& broker = PublicBroker::fromBuild());
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& mqtt);
    // The edited copy; on the public broker its account and the TLS setting that `firmware`
    // demands. Without a firmware text (the section table's apply) TLS counts as not demanded;
    // every save passes the radio's firmware.
    static Message apply(const Message& stored, const QVariantMap& values,
        const QString& firmware = {}, const PublicBroker& broker = PublicBroker::fromBuild());
    static QCoro::Task<bool> save(AdminSettings settings, AppDatabase& database, Message stored,
        QVariantMap values, QString firmware, PublicBroker broker = PublicBroker::fromBuild());
    static QCoro::Task<bool> save(AdminSettings settings, AppDatabase& database, Message stored,
        QVariantMap values, DeviceCaps caps);
    // Fills the public broker's account in as soon as the address names it; leaves it in place
    // when the address moves away again.
    static void adjust(QVariantMap& values, const PublicBroker& broker = PublicBroker::fromBuild());

    // The address names the public broker: the text before the first ":", trimmed, equals its
    // host without regard to case. A scheme in front ("mqtt://...") is therefore another address.
    static bool usesPublicServer(
        QStringView address, const PublicBroker& broker = PublicBroker::fromBuild());
    // usesPublicServer of the "address" value.
    static bool _public(
        const QVariantMap& values, const PublicBroker& broker = PublicBroker::fromBuild());
    // Map reporting is on and the user consented to it.
    static bool _consented(const QVariantMap& values);
    // The firmware takes the public broker only over TLS: 2.7.4 and later.
    static bool tlsRequired(QStringView firmware);
    // "В пределах 5,8 км" for 12 bits down to "В пределах 730 м" for 15; the bare number above.
    static QString precisionLabel(qint64 bits);
};

} // namespace korvane
