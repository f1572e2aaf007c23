#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"
#include "meshtastic/mesh.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace korvane {

class AppDatabase;

// The radio's position settings (Config.position) as a form: the broadcast interval and its smart
// mode, the GPS mode and update interval, the optional fields of a position report and the GPS
// pins. The values map has 19 keys: the json name of each edited field, except positionFlags,
// which is one switch per known bit under "flag" and the bit's value ("flag256"); bits the form
// does not know keep their stored state. Also sets or removes the radio's fixed position.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT PositionSection {
public:
    using Message = meshtastic::Config_PositionConfig;
    using Envelope = meshtastic::Config;

    // One optional field of a position report: its bit in positionFlags and its switch.
    struct Flag {
        quint32 bit = 0;
        QString label;
        std::optional<QString> help;
        // The switch is shown only while the parent bit's switch is on.
        std::optional<quint32> parent;
    };

    static QString key();
    static QStringList editedFields();
    // fixedPosition (see setFixed), gpsEnabled and gpsAttemptTime: not in the form.
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& position);
    // Raises SectionValueError for a GPS mode the schema does not list.
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The flag table, in form order (bits 1, 2, 4, 32, 64, 128, 512, 256, 8, 16).
    static QList<Flag> flags();
    // "flag" and the bit in decimal.
    static QString flagKey(quint32 bit);
    // The smart broadcast switch is on.
    static bool _smart(const QVariantMap& values);
    // The GPS is enabled (gpsMode 1).
    static bool _gpsOn(const QVariantMap& values);

    // Sets the radio's fixed position to `position`, or removes it without one. Once the radio
    // acknowledges, `stored` with fixedPosition set accordingly is kept in the configuration cache
    // (no read-back request: the radio reports the position itself). True when acknowledged; a
    // SaveError reaches the caller, and then, as on false, nothing is stored.
    static QCoro::Task<bool> setFixed(AdminSettings settings, AppDatabase& database, Message stored,
        std::optional<meshtastic::Position> position);
};

} // namespace korvane
