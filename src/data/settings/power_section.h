#pragma once

#include "data/settings/admin_settings.h"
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

// The radio's power settings (Config.power) as a form: power saving, shutdown on power loss, sleep
// and wake times, the battery monitor's address and the ADC multiplier. Which of them apply
// depends on the board's processor family, worked out from the hardware model. The values map has
// 9 keys: the json name of each edited field, plus "shutdownOn" and "adcOn", the switches that
// stand for onBatteryShutdownAfterSecs and adcMultiplierOverride being other than zero (off, the
// field is written as zero, while the form keeps a usable value for when it is switched on).
//
// Static operations only, with the shape every configuration section has (see SectionEntry).
class KORVANE_APP_EXPORT PowerSection {
public:
    using Message = meshtastic::Config_PowerConfig;
    using Envelope = meshtastic::Config;

    // What the form offers for a switch that is off.
    static constexpr qint64 defaultShutdownSecs = 1800;
    static constexpr double defaultAdcMultiplier = 2.0;

    static QString key();
    static QStringList editedFields();
    // lsSecs and powermonEnables: not in the form.
    static QStringList keptFields();

    // The form's fields for the hardware model and device role: power saving on ESP32-class
    // boards and on nRF52840 trackers and sensors, the Bluetooth wait on ESP32 boards of every
    // kind, the ADC override on ESP32-class boards.
    static FieldList fields(qint64 hwModel, qint64 role);
    static FieldList fields(const DeviceCaps& caps);
    static QVariantMap read(const Message& power);
    static Message apply(const Message& stored, const QVariantMap& values);
    static QCoro::Task<bool> save(
        AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values);

    // The processor family of a hardware model ("esp32", "esp32-s3", "esp32-c3", "esp32-c6",
    // "nrf52840", "rp2040", "portduino"); none for a model the table does not list.
    static std::optional<QString> processorFamily(qint64 hwModel);

    // The interval lists, in seconds.
    static QList<qint64> sleepIntervals();
    static QList<qint64> shutdownIntervals();
    static QList<qint64> bluetoothWaitIntervals();
    static QList<qint64> minWakeIntervals();
};

} // namespace korvane
