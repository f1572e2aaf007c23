#pragma once

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QString>
#include <QStringView>

// Names of channels that have none of their own: an unnamed primary channel is called after the
// modem preset of the radio's LoRa configuration, and its chat key and MQTT topic follow that name.
namespace korvane::proto {

// The display name of the configuration's modem preset ("LongFast", "VLongSlow"); "Custom" when
// the configuration does not use a preset.
KORVANE_APP_EXPORT QString modemPresetName(const meshtastic::Config_LoRaConfig& lora);

// An upper-case enum name with underscores in PascalCase: "MEDIUM_TURBO" gives "MediumTurbo";
// empty pieces contribute nothing ("A__B" gives "AB").
KORVANE_APP_EXPORT QString pascalCase(QStringView enumName);

} // namespace korvane::proto
