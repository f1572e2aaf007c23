#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/choice_option.h"
#include "data/settings/device_caps.h"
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

// The radio's LoRa settings (Config.lora) as a form: region, modem preset or manual modem
// parameters, hop limit, frequency slot, power and the MQTT switches. Knows the region and preset
// tables and which regions, presets, bandwidths and coding rates a radio with a given firmware
// takes. The values map has 16 keys, each the json name of the field it edits, except "okToMqtt"
// (configOkToMqtt) and "rxBoostedGain" (sx126xRxBoostedGain); enum fields are carried as the
// number the radio sent, listed or not, so a region of a newer firmware is shown and never
// silently replaced.
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT LoraSection {
public:
    using Message = meshtastic::Config_LoRaConfig;
    using Envelope = meshtastic::Config;

    static QString key();
    static QStringList editedFields();
    // frequencyOffset, ignoreIncoming, femLnaMode and serialHalOnly: not in the form.
    static QStringList keptFields();

    // The form's fields for the firmware version text and the hardware model number; the PA fan
    // switch only on hardware that has the fan.
    static FieldList fields(const QString& firmware, qint64 hwModel);
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& lora);
    // Raises SectionValueError for a region or preset number the schema does not list.
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);
    // Keeps the coding rate one the preset choice allows: 0 (the preset's own) when a preset is in
    // use, 5 for manual parameters.
    static void adjust(QVariantMap& values);
    // Refuses a region without a table row and, with manual parameters, a bandwidth the region's
    // table lacks.
    static std::optional<QString> check(const QVariantMap& values);

    // 10 (per cent) in regions with a duty-cycle limit, none elsewhere.
    static std::optional<int> dutyCycle(qint64 region);
    static bool knownRegion(qint64 region);
    // The region table: 37 rows in offer order (UA_868 has none).
    static QList<ChoiceOption> regions();
    // The preset table: 16 rows in offer order (VERY_LONG_SLOW has none).
    static QList<ChoiceOption> presets();
    static QList<ChoiceOption> regionChoices(bool newFirmware);
    static QList<ChoiceOption> presetChoices(qint64 region, bool newFirmware);
    // The bandwidths of the 2.4 GHz table for region 13, of the other table elsewhere.
    static QList<ChoiceOption> bandwidthChoices(qint64 region);
    // With a preset: its own rate (0) and, when `allowHigher`, the higher ones; manual: 4/5 to
    // 4/8.
    static QList<ChoiceOption> codingRateChoices(bool usePreset, qint64 preset, bool allowHigher);
    // The N of 4/N that `preset` uses by itself.
    static int presetCodingRate(qint64 preset);
    // The radio accepts a coding rate above the preset's own: firmware 2.8, or 2.7.18 and later.
    static bool _codingOverride(const QString& firmware);
    // Manual modem parameters: "usePreset" is false.
    static bool _custom(const QVariantMap& values);
};

} // namespace korvane
