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

// The radio's store-and-forward module (ModuleConfig.storeForward) as a form: a master switch
// that shows the rest (heartbeat, record counts, history window, server role). Hidden values are
// written back as they are.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT StoreForwardSection {
public:
    using Message = meshtastic::ModuleConfig_StoreForwardConfig;
    using Envelope = meshtastic::ModuleConfig;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& storeForward);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The module and the server role are both on: the screen then notes what a server needs.
    static bool showServerNote(const QVariantMap& values);
    // The module switch "enabled" is on; the other fields show only then. Also the visibility
    // rule of other modules' fields behind their master switch.
    static bool _on(const QVariantMap& values);
};

} // namespace korvane
