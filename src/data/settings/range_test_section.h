#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/device_caps.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

namespace korvane {

class AppDatabase;

// The radio's range test module (ModuleConfig.rangeTest) as a form: the module switch, the send
// interval and saving the results. A range test floods the primary channel, so on a public
// primary channel (no key or the one-byte default key) the switches are locked and the module is
// always written off; saving results needs the radio's Wi-Fi web server. clearOnReboot is not in
// the form and keeps its stored value.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT RangeTestSection {
public:
    using Message = meshtastic::ModuleConfig_RangeTestConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields(bool hasWifi, bool primaryPublic);
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& rangeTest);
    // The edited copy; "enabled" is written off on a public primary channel whatever the values
    // hold. Without the channel's state (the section table's apply) it counts as not public;
    // every save passes it.
    static Message apply(
        const Message& stored, const QVariantMap& values, bool primaryPublic = false);
    static QCoro::Task<bool> save(AdminSettings settings, AppDatabase& database, Message stored,
        QVariantMap values, bool primaryPublic);
    static QCoro::Task<bool> save(AdminSettings settings, AppDatabase& database, Message stored,
        QVariantMap values, DeviceCaps caps);
};

} // namespace korvane
