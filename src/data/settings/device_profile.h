#pragma once

#include "core/async/clock.h"
#include "data/settings/profile_item.h"
#include "data/settings/profile_plan.h"
#include "data/settings/profile_result.h"
#include "data/settings/profile_source.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/clientonly.pb.h"
#include "meshtastic/config.pb.h"
#include "meshtastic/mesh.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Device profiles: a radio's whole configuration as one file (the protocol encoding of a
// DeviceProfile and nothing else), exported from the node database's configuration cache and
// imported back as a plan of admin writes the user picks from, written one message at a time
// inside the radio's edit-settings transaction.
namespace korvane {

class AppDatabase;

// The largest profile file read, in bytes.
inline constexpr qsizetype maxProfileBytes = 262144;
// The pause after every acknowledged message of an import, so that the radio keeps up.
inline constexpr std::chrono::milliseconds profilePacing { 150 };

// What an export of node `ownNum`'s database holds: the cache rows, the own node's row and the
// stored channels. Raises DatabaseError when the database cannot be read.
KORVANE_APP_EXPORT QCoro::Task<ProfileSource> loadProfileSource(
    AppDatabase& database, quint32 ownNum);

// The profile file's message for `source`.
KORVANE_APP_EXPORT meshtastic::DeviceProfile buildProfile(const ProfileSource& source);

// "Meshtastic_", `name` reduced to letters, digits, "_" and "-" ("Node" when nothing is left),
// "_", the local date of `time` as yyyymmdd and "_nodeConfig.cfg".
KORVANE_APP_EXPORT QString profileFileName(
    const std::optional<QString>& name, const QDateTime& time);

// The profile in a file's bytes. Raises ProfileFileError for no bytes, more than maxProfileBytes
// or bytes that are no protocol encoding.
KORVANE_APP_EXPORT meshtastic::DeviceProfile parseProfile(QByteArrayView bytes);

// parseProfile of the file at `path`, whose size is checked before anything is read, so that a
// huge file costs no memory. Raises ProfileFileError, also with the system's text when the file
// cannot be read.
KORVANE_APP_EXPORT meshtastic::DeviceProfile readProfileFile(const QString& path);

// The import plan of `profile` for a radio with module sections `currentModules`, firmware text
// `firmware` (empty when unknown), owner `baseUser` and security section `currentSecurity` (with
// its private key; none when not known). A broken channel link only costs the channel item.
KORVANE_APP_EXPORT ProfilePlan planProfile(const meshtastic::DeviceProfile& profile,
    const QMap<QString, meshtastic::ModuleConfig>& currentModules, const QString& firmware,
    const meshtastic::User& baseUser,
    const std::optional<meshtastic::Config_SecurityConfig>& currentSecurity);

// The security settings an import writes: the file's, with the radio's key pair when the file has
// no private key and the radio's admin keys when the file has none that is not empty. A public
// key never goes out without its private key.
KORVANE_APP_EXPORT meshtastic::Config_SecurityConfig mergeSecurity(
    const meshtastic::Config_SecurityConfig& fileSecurity,
    const std::optional<meshtastic::Config_SecurityConfig>& currentSecurity);

// Called with (items done, items in total, label of the current step).
using ProfileProgress = std::function<void(int done, int total, const QString& label)>;
// AdminSettings::send without a response wanted.
using ProfileSend = std::function<QCoro::Task<bool>(meshtastic::AdminMessage message)>;

// Writes `items` (from one plan, in plan order): begin the edit-settings transaction twice, the
// items before the commit, the commit, the items after it, with a pause of profilePacing on
// `clock` after each acknowledged message and each begin. Never fails; the outcome says where it
// stopped. UI thread only; the event loop keeps running through every pause.
KORVANE_APP_EXPORT QCoro::Task<ProfileResult> applyProfile(QList<ProfileItem> items,
    ProfileProgress progress, ProfileSend send, Clock& clock = Clock::system());

} // namespace korvane
