#pragma once

#include "core/async/clock.h"
#include "data/settings/admin_settings.h"
#include "data/settings/choice_option.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace korvane {

class AppDatabase;

// The radio's device settings (Config.device) as a form: role, rebroadcast mode, node information
// interval, button and LED behaviour, the POSIX time zone and two GPIO numbers. The values map has
// 9 keys, each the json name of the field it edits, except "ledHeartbeat", the inverse of
// ledHeartbeatDisabled. Reading moves two values the radio no longer takes onto ones it does: the
// deprecated role ROUTER_CLIENT reads as CLIENT_MUTE, a node information interval below three
// hours as three hours, so an unchanged save writes what the radio accepts.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT DeviceSection {
public:
    using Message = meshtastic::Config_DeviceConfig;
    using Envelope = meshtastic::Config;

    // The shortest node information interval the radio takes, in seconds.
    static constexpr qint64 minNodeInfoSecs = 10800;
    static constexpr int tzdefMaxBytes = 63;

    static QString key();
    static QStringList editedFields();
    // serialEnabled, isManaged and buzzerMode: not in the form.
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& device);
    // Raises SectionValueError for a role or rebroadcast mode the schema does not list.
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The roles offered, in offer order; the deprecated ones (3, 4) are not among them.
    static QList<ChoiceOption> roles();
    // The labels of the deprecated roles: 3 "Router Client", 4 "Repeater".
    static QList<ChoiceOption> deprecatedRoles();
    // The note shown under the role field: the role's own note and, for a deprecated role, the
    // deprecation text, an empty line apart; none when there is neither.
    static std::optional<QString> roleNote(qint64 role);
    // The question asked before the role is set to `role`; none for most roles.
    static std::optional<QString> roleConfirmation(qint64 role);
    static QList<ChoiceOption> rebroadcastModes();
    static std::optional<QString> rebroadcastNote(qint64 mode);
    // The node information intervals offered, in seconds.
    static QList<qint64> nodeInfoIntervals();

    // The POSIX TZ text of the machine's UTC offset at the clock's current time, for the one-tap
    // setting of "tzdef": "<+03>-3", "<-0330>3:30".
    static QString phoneTz(const Clock& clock = Clock::system());
    // The POSIX TZ text of a fixed offset east of UTC, in seconds; seconds beyond whole minutes are
    // dropped.
    static QString posixZone(int offsetSeconds);
};

} // namespace korvane
