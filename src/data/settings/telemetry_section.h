#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/device_caps.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>

namespace korvane {

class AppDatabase;

// The telemetry module (ModuleConfig.telemetry) as a form: how often device, environment, air
// quality and power metrics go out, each interval shown only under its switch. The switch that
// keeps device metrics off the mesh exists from firmware 2.7.13 on; older radios get the form
// without it, and its stored value travels back unchanged. The health and air-quality screen
// fields are not in the form and keep their stored values.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT TelemetrySection {
public:
    using Message = meshtastic::ModuleConfig_TelemetryConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    // 11 fields from 2.7.13 on, 10 before (without "deviceTelemetryEnabled").
    static FieldList fields(const QString& firmware);
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& telemetry);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    static bool hasDeviceToggle(const QString& firmware);
    // The 15 intervals offered, in seconds: not set, 30 minutes to 72 hours, never.
    static QList<qint64> intervals();
    // One interval choice over intervals(), a stored value they lack shown by its interval label.
    static std::shared_ptr<ChoiceFieldSpec> _interval(const QString& key, const QString& label,
        const QString& group, const QString& help, FieldPredicate visibleIf);
};

} // namespace korvane
