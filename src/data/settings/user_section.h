#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace korvane {

class AppDatabase;
class Node;

// The owner form: the node's long and short name, the unmessagable flag and, where the firmware
// has it, the public status message. Shaped like a configuration section but not one of them: it
// reads the own node's row (and the status text) and writes with an owner message and a status
// module message. The names are limited in UTF-8 bytes; the long name's limit depends on the
// firmware.
//
// Static operations only.
class KORVANE_APP_EXPORT UserSection {
public:
    // The long name holds 24 bytes from firmware 2.8 on, 39 before.
    static int longNameBytes(QStringView firmware);
    // The status message can be edited: firmware 2.7.20 or later, the radio reported its status
    // message configuration (`statusConfigStored`), and the radio's metadata (when known) does
    // not exclude the module.
    static bool supportsStatusMessage(QStringView firmware,
        const std::optional<meshtastic::DeviceMetadata>& metadata, bool statusConfigStored);

    static FieldList fields(const QString& firmware, bool statusMessage);
    // "longName", "shortName" and "isUnmessagable" from the own node's row, and "statusMessage"
    // when a status text is given.
    static QVariantMap read(const Node& own, const std::optional<QString>& statusMessage);
    // Writes what changed between `initial` and `values`: first a changed status message (a
    // refusal ends the save there with false), then the owner unless only the status changed.
    // The own node's row takes the names only once the radio acknowledged the owner, and the
    // cached "module.statusmessage" row takes an acknowledged status text (its other fields kept,
    // a row written meanwhile left alone), so an untouched form shows what was saved. Every key
    // is read before anything is sent; a missing one raises Error and nothing goes out.
    static QCoro::Task<bool> save(AdminSettings settings, AppDatabase& database, quint32 ownNum,
        QVariantMap values, QVariantMap initial);
};

} // namespace korvane
