#pragma once

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// What importing a channel set would write to the radio (ChannelImport::plan): the channel
// messages in sending order and the LoRa settings to send after them, or why it cannot be done.
// A plan with an error has no channels and is never applied.
struct ChannelImportPlan {
    QList<meshtastic::Channel> channels {};
    std::optional<meshtastic::Config_LoRaConfig> lora {};
    std::optional<QString> error {};
    // The channels the radio will have: the link's when replacing, the radio's enabled ones plus
    // the link's when adding.
    qint64 count = 0;
};

} // namespace korvane
