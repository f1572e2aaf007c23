#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/choice_option.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;

// The pax counter module (ModuleConfig.paxcounter) as a form: its switch, the report interval and
// the Wi-Fi and BLE signal thresholds. An interval of 0 (the firmware's default, 1 hour) shows as
// "1 час" and is written back as 0 unless another one is picked; a threshold of 0 (not set) reads
// as the firmware's default of -80 dBm, which is then what a save writes.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT PaxCounterSection {
public:
    using Message = meshtastic::ModuleConfig_PaxcounterConfig;
    using Envelope = meshtastic::ModuleConfig;

    // The interval the radio uses for a stored 0.
    static constexpr qint64 defaultInterval = 3600;
    // What an unset threshold reads as.
    static constexpr qint64 defaultThreshold = -80;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& paxcounter);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The module is on: the rest of the form is shown.
    static bool _on(const QVariantMap& values);
    // The interval options: 15 minutes to 72 hours, with 1 hour carrying 0 while the value is 0.
    static std::optional<QList<ChoiceOption>> _intervals(const QVariantMap& values);
    static QList<qint64> intervals();
    // One signal threshold field, -120 to -1 dBm, shown while the module is on.
    static std::shared_ptr<const FieldSpec> _threshold(
        const QString& key, const QString& label, const QString& help);
};

} // namespace korvane
