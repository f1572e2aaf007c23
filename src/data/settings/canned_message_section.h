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

namespace korvane {

class AppDatabase;

// The canned message module's input settings (ModuleConfig.cannedMessage) as a form: the bell,
// rotary encoder or up/down keys, the three input pins and the key events. The form-only key
// "preset" offers two known input boards; picking one fills in its pins and events and locks
// them until "Manual Configuration" is picked again. It always reads as 0 and is never written.
// The module switch and the allowed input source are not in the form and keep their stored
// values; the texts of the messages are a node text of their own.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT CannedMessageSection {
public:
    using Message = meshtastic::ModuleConfig_CannedMessageConfig;
    using Envelope = meshtastic::ModuleConfig;
    using InputEvent = meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& canned);
    // An event number the schema does not list is written as NONE.
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);
    // Fills in the chosen preset's switches, pins and events; preset 0 and unknown numbers change
    // nothing.
    static void adjust(QVariantMap& values);

    // The key event options: None, Select, Up, Down, Left, Right, Cancel, Back.
    static QList<ChoiceOption> events();
    // The input pins and events are the user's to set: "preset" is 0.
    static bool _manual(const QVariantMap& values);
    static std::shared_ptr<const FieldSpec> _pin(const QString& key, const QString& label);
    static std::shared_ptr<const FieldSpec> _event(const QString& key, const QString& label);
    // The event numbered `value`; NONE when the schema lists none.
    static InputEvent _ev(qint64 value);
};

} // namespace korvane
