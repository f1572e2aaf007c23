/*
 * Builds the admin message for a device command, sends it and, once the radio has taken a reset,
 * brings the local database in line with it. Reboot and shutdown end with the radio's answer,
 * while the resets go on to the node rows and the factory resets then clear the cached
 * configuration too. The work is one coroutine that can outlive the database it was given, so it
 * holds that database through a guarded pointer.
 */
#include "data/settings/device_actions.h"

#include "data/database/app_database.h"
#include "data/database/database_error.h"

#include "meshtastic/config.pb.h"

#include <QCoroFuture>
#include <QPointer>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace korvane {

meshtastic::AdminMessage DeviceActions::message(DeviceAction action, bool preserveFavorites)
{
    meshtastic::AdminMessage message;
    switch (action) {
    case DeviceAction::reboot:
        message.set_reboot_seconds(delaySeconds);
        break;
    case DeviceAction::shutdown:
        message.set_shutdown_seconds(delaySeconds);
        break;
    case DeviceAction::nodeDbReset:
        // The value here is the favourites flag and not a delay. Setting it to false still selects
        // the command, because the payload is a oneof member.
        message.set_nodedb_reset(preserveFavorites);
        break;
    case DeviceAction::factoryResetConfig:
        message.set_factory_reset_config(delaySeconds);
        break;
    case DeviceAction::factoryResetDevice:
        message.set_factory_reset_device(delaySeconds);
        break;
    }
    return message;
}

bool DeviceActions::roleKeepsFavorites(int role)
{
    return role == meshtastic::Config_DeviceConfig_Role_ROUTER
        || role == meshtastic::Config_DeviceConfig_Role_ROUTER_LATE
        || role == meshtastic::Config_DeviceConfig_Role_CLIENT_BASE;
}

QCoro::Task<bool> DeviceActions::run(AdminSettings settings, AppDatabase& database,
    quint32 ownNodeNum, DeviceAction action, bool preserveFavorites, int role)
{
    // Turns null if the database is destroyed during a co_await, where the plain reference would
    // dangle.
    const QPointer<AppDatabase> target(&database);
    const bool taken = co_await settings.send(message(action, preserveFavorites));
    if (action == DeviceAction::reboot || action == DeviceAction::shutdown)
        co_return taken;
    // A radio that did not take the reset still holds its nodes and settings; wiping them here
    // would show the user a state the radio does not have.
    if (!taken)
        co_return false;
    if (!target)
        throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);

    // A database reset with preserveFavorites false on role 2 still gives true; a factory reset
    // gives false whatever the flag says.
    const bool keepFavorites
        = action == DeviceAction::nodeDbReset && (preserveFavorites || roleKeepsFavorites(role));
    co_await target->resetRadioNodes(ownNodeNum, keepFavorites);
    if (action != DeviceAction::nodeDbReset) {
        // The database may also have gone away while the node rows were being reset.
        if (!target)
            throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
        co_await target->clearDeviceConfig();
    }
    co_return true;
}

} // namespace korvane
