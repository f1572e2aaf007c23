#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/choice_option.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <QCoroTask>

namespace korvane {

class AppDatabase;

// The radio's Bluetooth settings (Config.bluetooth) as a form: the switch, the pairing mode and
// the fixed PIN. The values map has 3 keys, each the json name of the field it edits; "fixedPin"
// is the PIN's decimal text (empty for none) and is written only in fixed-PIN mode, so another
// mode keeps the radio's stored PIN.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT BluetoothSection {
public:
    using Message = meshtastic::Config_BluetoothConfig;
    using Envelope = meshtastic::Config;

    static QString key();
    static QStringList editedFields();
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& bluetooth);
    // Raises SectionValueError for a pairing mode the schema does not list and, in fixed-PIN mode,
    // for a PIN text that is no decimal number (which the radio could not take).
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    static QList<ChoiceOption> pairingModes();
    // Fixed-PIN pairing: "mode" is 1.
    static bool _fixed(const QVariantMap& values);
    // Exactly six ASCII digits, the first not 0.
    static bool isValidPin(QStringView text);
};

} // namespace korvane
