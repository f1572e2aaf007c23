#pragma once

#include "data/settings/admin_settings.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/config.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// The save road of every configuration and module section: write the section to the radio, keep
// what was written in the node database's configuration cache once the radio took it, then ask the
// radio for the values it applied (its answer is stored again when it arrives).
namespace korvane {

class AppDatabase;

// Writes `config` (exactly one section set) with setConfig. When that gives true, stores it as
// "config." + `sectionKey` and then, without waiting and ignoring any failure, asks the radio for
// that section. Completes with the write's result; a SaveError reaches the caller and then nothing
// is stored. A security section's private key goes to the writer's key vault and never into the
// cache; without a vault such a section is refused before anything is sent, and so is one that
// carries a public key without its private key (SaveError::privateKeyMissing). A failure while
// storing reaches the caller although the radio took the change.
KORVANE_APP_EXPORT QCoro::Task<bool> saveConfig(
    AdminSettings settings, AppDatabase& database, QString sectionKey, meshtastic::Config config);

// saveConfig for a module section: setModuleConfig, the row "module." + `sectionKey` and
// getModuleConfigRequest.
KORVANE_APP_EXPORT QCoro::Task<bool> saveModuleConfig(AdminSettings settings, AppDatabase& database,
    QString sectionKey, meshtastic::ModuleConfig moduleConfig);

// Stores "config." + `sectionKey` alone. A private key in a security section is dropped from the
// row (it belongs in the key vault, see saveConfig).
KORVANE_APP_EXPORT QCoro::Task<void> storeConfig(
    AppDatabase& database, QString sectionKey, meshtastic::Config config);

// The request type that asks the radio for the section `config` carries; none without a section.
KORVANE_APP_EXPORT std::optional<meshtastic::AdminMessage_ConfigType> configTypeOf(
    const meshtastic::Config& config);
KORVANE_APP_EXPORT std::optional<meshtastic::AdminMessage_ModuleConfigType> moduleTypeOf(
    const meshtastic::ModuleConfig& moduleConfig);

} // namespace korvane
