#pragma once

#include "meshtastic/mesh.pb.h"

#include <QString>

#include <optional>

namespace korvane {

// What the own radio last told about itself: its firmware version text (empty when unknown) and
// its device metadata (none when it sent none).
struct OwnDevice {
    QString firmware;
    std::optional<meshtastic::DeviceMetadata> metadata;
};

} // namespace korvane
