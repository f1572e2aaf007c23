#pragma once

#include "data/settings/admin_settings.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"

#include <QCoroTask>

namespace korvane {

class AppDatabase;

// The device commands of the administration screen.
enum class DeviceAction {
    reboot,
    shutdown,
    nodeDbReset,
    factoryResetConfig,
    factoryResetDevice,
};

// Sends a device command to the own radio and, after a reset the radio took, makes the node
// database match what the radio now holds. No state.
class KORVANE_APP_EXPORT DeviceActions {
public:
    // Seconds the radio waits before it reboots, shuts down or resets.
    static constexpr int delaySeconds = 5;

    // The admin message of `action`; `preserveFavorites` only matters for nodeDbReset.
    static meshtastic::AdminMessage message(DeviceAction action, bool preserveFavorites);

    // Sends the command. For the three resets that the radio took (true), the node rows only the
    // radio knew are deleted and the radio and favourite marks of the others are cleared (sparing
    // the own node and, for a node database reset with preserveFavorites or on a radio whose role
    // always keeps them, the favourites); the factory resets also delete every channel and every
    // cached section. A reset the radio did not acknowledge changes nothing here and gives false.
    // `role` is the own node's device role number (0 when unknown). SaveError and database
    // failures reach the caller.
    static QCoro::Task<bool> run(AdminSettings settings, AppDatabase& database, quint32 ownNodeNum,
        DeviceAction action, bool preserveFavorites, int role);

    // Whether the radio keeps its favourites through a node database reset whatever it is asked:
    // the roles ROUTER (2), ROUTER_LATE (11) and CLIENT_BASE (12).
    static bool roleKeepsFavorites(int role);
};

} // namespace korvane
