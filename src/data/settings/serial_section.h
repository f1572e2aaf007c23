#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

namespace korvane {

class AppDatabase;

// The radio's serial module (ModuleConfig.serial) as a form: the switches, speed, time-out, mode
// and pins. The speed and the mode are carried as the numbers the radio sent; a number this
// schema does not list is shown by its digits (the mode by its name where it has one) and written
// back as stored.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT SerialSection {
public:
    using Message = meshtastic::ModuleConfig_SerialConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& serial);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);
};

} // namespace korvane
