#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/choice_option.h"
#include "data/settings/field_spec.h"
#include "data/settings/remote_pins.h"
#include "korvane_app_export.h"

#include "meshtastic/module_config.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

namespace korvane {

class AppDatabase;

// The remote hardware module (ModuleConfig.remoteHardware) as a form: its switch, whether pins
// outside the list may be touched, and the list of available pins (at most 4, names of at most
// 14 UTF-8 bytes) as one RemotePins value. A pin type the schema does not list is shown by its
// number and written as UNKNOWN.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT RemoteHardwareSection {
public:
    using Message = meshtastic::ModuleConfig_RemoteHardwareConfig;
    using Envelope = meshtastic::ModuleConfig;

    static constexpr int maxPins = 4;
    static constexpr int maxNameBytes = 14;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& remoteHardware);
    // The pins are written anew, in list order.
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // One option per pin type of the schema, in its order, labelled with the type's name.
    static QList<ChoiceOption> types();
    // The pins of the message, in message order.
    static RemotePins pinsOf(const Message& remoteHardware);
};

} // namespace korvane
