#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/device_caps.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace korvane {

class AppDatabase;

// The radio's security settings (Config.security) as a form: the packet signature policy, the
// node's private key, three administrator keys, the serial console and debug log switches and
// managed mode. Keys are carried as Base64 texts ("privateKey", "adminKey0" to "adminKey2"); the
// public key is not in the form, apply derives it from the private key.
//
// The stored message it is given must carry the private key as the key storage gave it back (the
// cache row never holds it). A stored public key without a private key therefore means the key
// could not be restored, and such a section is never written with an empty private key: apply
// refuses it (SaveError::privateKeyMissing) until the user enters or restores the key. A private
// key the user clears on purpose goes out without the public key as well.
//
// Static operations only, with the shape every configuration section has (see SectionEntry);
// apply completes later.
class KORVANE_APP_EXPORT SecuritySection {
public:
    using Message = meshtastic::Config_SecurityConfig;
    using Envelope = meshtastic::Config;

    static QString key();
    static QStringList editedFields();
    // adminChannelEnabled: not in the form.
    static QStringList keptFields();

    // The policy field is open only when the radio verifies signatures (`xeddsa` true).
    static FieldList fields(std::optional<bool> xeddsa);
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& security);
    // The edited copy: the private key from its text and the public key derived from it, exactly
    // three administrator key entries (empty ones included), a policy the schema lacks left as
    // stored. Raises SectionValueError for a key text that is neither empty nor a key, and
    // SaveError::privateKeyMissing for an empty private key beside a public key that the stored
    // message has without its private key.
    static QCoro::Task<Message> apply(Message stored, QVariantMap values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);
    // Managed mode needs an administrator key: it goes off when no valid one is left.
    static void adjust(QVariantMap& values);

    // At least one of the three administrator key texts is a valid, non-empty key.
    static bool hasAdminKey(const QVariantMap& values);
};

} // namespace korvane
