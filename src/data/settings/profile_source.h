#pragma once

#include "meshtastic/config.pb.h"
#include "meshtastic/mesh.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QMap>
#include <QString>

#include <optional>

namespace korvane {

// What a profile export takes from the node database: the own node's names and flag, the cached
// configuration and module sections by section name ("lora", "externalNotification"), the channel
// link of the stored channels, the own node's position and the two cached texts. A plain value.
struct ProfileSource {
    std::optional<QString> longName {};
    std::optional<QString> shortName {};
    bool isUnmessagable = false;
    QMap<QString, meshtastic::Config> configs {};
    QMap<QString, meshtastic::ModuleConfig> moduleConfigs {};
    // A replace link of every enabled channel with the LoRa settings; none without a channel or
    // without a stored LoRa section.
    std::optional<QString> channelUrl {};
    // latitudeI, longitudeI and altitude of the own node's row, when it has both coordinates.
    std::optional<meshtastic::Position> fixedPosition {};
    QString ringtone {};
    QString cannedMessages {};
};

} // namespace korvane
