#pragma once

#include <QString>

#include <optional>

namespace korvane {

// What the own radio can do, as far as the configuration sections' field lists (and a few module
// saves) depend on it. The section editor builds it from the radio's device metadata, the own
// node's row and the channel list; each section reads only the members it names.
struct DeviceCaps {
    // The firmware version text as the radio reports it; empty while it has not.
    QString firmware;
    // From the device metadata; false without metadata.
    bool hasEthernet = false;
    bool hasWifi = false;
    // The own node's hardware model number; 0 when unknown.
    qint64 hwModel = 0;
    // The primary channel's key is shorter than 2 bytes (none, or the one-byte default key).
    bool primaryPublic = false;
    // The own node's device role number; 0 when unknown.
    qint64 role = 0;
    // Whether the radio verifies packet signatures; none without device metadata.
    std::optional<bool> xeddsa;

    friend bool operator==(const DeviceCaps&, const DeviceCaps&) = default;
};

} // namespace korvane
