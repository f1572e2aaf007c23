#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/channel_import_plan.h"
#include "korvane_app_export.h"

#include "meshtastic/apponly.pb.h"
#include "meshtastic/config.pb.h"

#include <QList>

#include <QCoroTask>

#include <optional>

namespace korvane {

class AppDatabase;
class MeshChannel;

// Channels between radios: the channel set a share link carries, the plan for importing a set
// into the radio (replace the whole channel table with the LoRa settings, or add the channels to
// free slots), and the plan's write in one edit-settings transaction. Names and keys go to the
// radio exactly as the link gives them.
//
// Static operations only; share and plan are pure, apply runs on the UI thread.
class KORVANE_APP_EXPORT ChannelImport {
public:
    // The settings of the enabled rows whose index is selected, by ascending index (each as
    // ChannelEdit::settingsOf reads it), with `lora` when given.
    static meshtastic::ChannelSet share(const QList<MeshChannel>& rows,
        const QList<qint64>& selected, const std::optional<meshtastic::Config_LoRaConfig>& lora);

    // What importing `set` into a radio with channel rows `rows` writes. Replacing puts the
    // link's channels into slots 0, 1, ... (the first primary), disables every other slot and
    // takes the link's LoRa settings with the radio's own transmit power and MQTT consent
    // (`currentLora`, when known). Adding puts the link's channels into the free slots 1..7 as
    // secondaries and leaves the LoRa settings alone. Never fails: what stands in the way is the
    // plan's error.
    static ChannelImportPlan plan(const meshtastic::ChannelSet& set, const QList<MeshChannel>& rows,
        const std::optional<meshtastic::Config_LoRaConfig>& currentLora, bool add);

    // Sends the plan inside one edit-settings transaction and, only when the radio took every
    // message and the commit, stores the channels and the LoRa settings in one database
    // transaction. False for a plan with an error (nothing sent) or when a step was not
    // acknowledged (nothing stored); SaveError passes through.
    static QCoro::Task<bool> apply(
        AdminSettings settings, AppDatabase& database, ChannelImportPlan plan);
};

} // namespace korvane
