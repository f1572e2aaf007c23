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

namespace korvane {

class AppDatabase;

// The ambient lighting module (ModuleConfig.ambientLighting) as a form: the LED switch, its drive
// current and the red, green and blue levels, with the resulting colour for the screen's sample.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT AmbientLightingSection {
public:
    using Message = meshtastic::ModuleConfig_AmbientLightingConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& ambientLighting);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The opaque colour of "red", "green" and "blue" as 0xAARRGGBB with alpha 255; a level
    // outside 0 to 255 (a stored value the form has not clamped) counts as its nearest end.
    static quint32 argb(const QVariantMap& values);
    // One colour level field, 0 to 255, in the group "Цвет".
    static std::shared_ptr<const FieldSpec> _channel(
        const QString& key, const QString& label, const QString& help);
};

} // namespace korvane
