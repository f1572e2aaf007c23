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

namespace korvane {

class AppDatabase;

// The detection sensor module (ModuleConfig.detectionSensor) as a form: its switch, then the
// sensor's name, bell, watched pin, trigger type, pull-up and the two broadcast intervals, shown
// only while the module is on (hidden values are written back as read). A trigger type number the
// schema does not list keeps the stored one.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT DetectionSensorSection {
public:
    using Message = meshtastic::ModuleConfig_DetectionSensorConfig;
    using Envelope = meshtastic::ModuleConfig;

    // The sensor name's limit in UTF-8 bytes.
    static constexpr int maxNameBytes = 19;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& detectionSensor);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The module is on: the rest of the form is shown.
    static bool _on(const QVariantMap& values);
    // Low, High, Falling Edge, Rising Edge, Either Edge Low, Either Edge High.
    static QList<ChoiceOption> triggerTypes();
};

} // namespace korvane
