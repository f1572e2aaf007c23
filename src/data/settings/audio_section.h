#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;

// The audio module (ModuleConfig.audio) as a form: the Codec2 switch, its bitrate and the PTT and
// I2S pins, all hidden until Codec2 is on. The bitrates 700 and 700B are not offered but a radio
// that holds one shows it by its number and gets it back; a bitrate number the schema does not
// list keeps the stored one.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT AudioSection {
public:
    using Message = meshtastic::ModuleConfig_AudioConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& audio);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // Codec2 is on: the rest of the form is shown.
    static bool _codec(const QVariantMap& values);
    // One GPIO number field, 0 to 255, shown while Codec2 is on.
    static std::shared_ptr<const FieldSpec> _pin(
        const QString& key, const QString& label, std::optional<QString> help = {});
};

} // namespace korvane
