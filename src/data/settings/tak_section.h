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

// The TAK settings (ModuleConfig.tak) as a form: the team colour and member role that go into TAK
// position reports. A number either enum does not list is shown by its number and keeps the
// stored value on save.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT TakSection {
public:
    using Message = meshtastic::ModuleConfig_TAKConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    // The two choices, "team" and "role", in the group "Identity".
    static FieldList fields();
    static QVariantMap read(const Message& tak);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The team colours 0 to 14 and the member roles 0 to 8, 0 being the firmware's choice.
    static QList<ChoiceOption> teams();
    static QList<ChoiceOption> roles();
};

} // namespace korvane
