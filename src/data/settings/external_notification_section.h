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

// The radio's external notification module (ModuleConfig.externalNotification) as a form: what
// raises an alert and on which GPIO outputs (LED, buzzer, vibration motor). The PWM switch shows
// only with a buzzer pin, the active-high switch only with an output pin; hidden values are
// written back as they are. The buzzer's tune is the ringtone node text, not part of this form.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT ExternalNotificationSection {
public:
    using Message = meshtastic::ModuleConfig_ExternalNotificationConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& notification);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);
};

} // namespace korvane
