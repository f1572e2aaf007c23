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

#include <optional>

namespace korvane {

class AppDatabase;

// The neighbour info module (ModuleConfig.neighborInfo) as a form: its switch, the broadcast
// interval and whether the info also goes out over LoRa. An interval of 0 (the firmware's own
// default, 4 hours) shows as "4 часа" and is written back as 0 unless another interval is picked.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT NeighborInfoSection {
public:
    using Message = meshtastic::ModuleConfig_NeighborInfoConfig;
    using Envelope = meshtastic::ModuleConfig;

    // The interval the radio uses for a stored 0.
    static constexpr qint64 defaultInterval = 14400;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& neighborInfo);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The module is on: the rest of the form is shown.
    static bool _on(const QVariantMap& values);
    // The interval options: 4 to 72 hours, with 4 hours carrying 0 while the value is 0.
    static std::optional<QList<ChoiceOption>> _intervals(const QVariantMap& values);
    static QList<qint64> intervals();
};

} // namespace korvane
