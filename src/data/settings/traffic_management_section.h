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

#include <optional>

namespace korvane {

class AppDatabase;

// The traffic management module (ModuleConfig.trafficManagement, firmware 2.8 and later) as a
// form. The radio's message holds five numbers and takes a part as on when its number is not 0;
// the form adds a main switch ("on") and one switch per part ("positionDedup", "nodeinfoDirect",
// "rateLimit", "dropUnknown"), derived from the numbers by read(), kept in step with them by
// adjust() (switching a part on fills in its default, off zeroes its number) and never written.
// apply() runs adjust() on its own copy of the values, so a map straight from read() is written
// consistent too: a packet count without a window goes out as 0.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT TrafficManagementSection {
public:
    using Message = meshtastic::ModuleConfig_TrafficManagementConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    // The ten fields.
    static FieldList fields();
    // The ten fields when the firmware has the module (supported()), none otherwise.
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& trafficManagement);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);
    static void adjust(QVariantMap& values);
    // A rate limit needs a packet count as well as its window.
    static std::optional<QString> check(const QVariantMap& values);

    // Firmware 2.8.0 and later.
    static bool supported(const QString& firmware);
    static bool _main(const QVariantMap& values);
    // For the part switch `part`: the main switch and that switch are both on.
    static FieldPredicate _shown(const QString& part);
};

} // namespace korvane
