#pragma once

#include "app/own_device.h"
#include "data/database/channels_table.h"
#include "data/database/nodes_table.h"
#include "data/settings/device_caps.h"

#include "korvane_app_export.h"

#include <QList>

#include <optional>

namespace korvane {

// The capabilities record a section editor builds from what it watches: the firmware text and
// device metadata of the own radio, the own node's row and the stored channels.
class KORVANE_APP_EXPORT SectionCaps {
public:
    SectionCaps() = delete;

    // Firmware from the device record; Wi-Fi and Ethernet from its metadata (false without);
    // hardware model and role from the own node's row (0 without); primaryPublic when the first
    // channel row of slot 0 has a key shorter than 2 bytes, no key, or there is no such row (an
    // empty list while the channels load); xeddsa from the metadata, none without metadata.
    static DeviceCaps from(const OwnDevice& device, const std::optional<Node>& ownNode,
        const QList<MeshChannel>& channels);
    // The key length in bytes of the first channel row of slot 0 (0 when it has no key); none
    // when there is no such row.
    static std::optional<qsizetype> primaryKeyBytes(const QList<MeshChannel>& channels);
};

} // namespace korvane
