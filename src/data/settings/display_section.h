#pragma once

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

namespace korvane {

class AppDatabase;

// The radio's screen settings (Config.display) as a form: compass orientation, clock format,
// units, screen-on time, carousel, wake on motion, flipping, display mode and OLED type. The
// values map has 10 keys, each the json name of the field it edits, every value as stored (enum
// fields as the number the radio sent).
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT DisplaySection {
public:
    using Message = meshtastic::Config_DisplayConfig;
    using Envelope = meshtastic::Config;

    // The screen-on time that means "always on" (365 days).
    static constexpr qint64 alwaysOnSecs = 31536000;

    static QString key();
    static QStringList editedFields();
    // gpsFormat, compassNorthTop, useLongNodeName and enableMessageBubbles: not in the form.
    static QStringList keptFields();

    static FieldList fields();
    static QVariantMap read(const Message& display);
    // Raises SectionValueError for an enum number the schema does not list.
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    static QList<ChoiceOption> compassOrientations();
    static QList<ChoiceOption> units();
    static QList<ChoiceOption> displayModes();
    // The OLED types offered (0 to 3); see oledLabel for the others.
    static QList<ChoiceOption> oledTypes();
    // The label of an OLED type the options lack: the two SH 1107 variants by name, else the
    // number.
    static QString oledLabel(qint64 value);
    static QList<qint64> screenOnTimes();
    static QList<qint64> carouselIntervals();
    // "Всегда включен" for the always-on time, else the interval's label.
    static QString _screenOnLabel(qint64 seconds);
    // "Выключено" for 0, else the interval's label.
    static QString _carouselLabel(qint64 seconds);
};

} // namespace korvane
