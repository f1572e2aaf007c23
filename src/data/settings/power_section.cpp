/*
 * Turns the radio's power message into a flat map of form values and back, and builds the list of
 * form fields that suits a board. read fills the map, fields describes controls over the same
 * keys, and apply writes the map onto a copy of the stored message; save hands the whole exchange
 * to saveSection. Two numeric settings use zero for off, so each is split into a switch and a
 * value on reading and merged again on writing. The hardware model only decides which controls are
 * offered: read and apply handle the same keys whatever the board.
 */
#include "data/settings/power_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/double_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"
#include "data/settings/section_keys.h"

#include <QHash>

#include <array>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_keys::KeyField;

    // Keys that edit their field unchanged.
    constexpr std::array<KeyField, 1> powerSavingKey { {
        { u"isPowerSaving", u"isPowerSaving", u"Энергосбережение" },
    } };
    // A row here reaches editedFields, read and apply together, but not fields, which builds each
    // control by hand and must use the same key.
    constexpr std::array<KeyField, 4> powerPlainKeys { {
        { u"waitBluetoothSecs", u"waitBluetoothSecs", u"Длительность ожидания Bluetooth" },
        { u"sdsSecs", u"sdsSecs", u"Длительность супер-глубокого сна" },
        { u"minWakeSecs", u"minWakeSecs", u"Минимальное время бодрствования" },
        { u"deviceBatteryInaAddress", u"deviceBatteryInaAddress", u"I2C-адрес INA_2XX батареи" },
    } };

    // The two switch keys exist only in the values map. The key that follows each of them is also
    // the name of the message field.
    const QString shutdownOnKey = u"shutdownOn"_s;
    const QString shutdownKey = u"onBatteryShutdownAfterSecs"_s;
    const QString adcOnKey = u"adcOn"_s;
    const QString adcKey = u"adcMultiplierOverride"_s;
    const QString shutdownLabel = u"Отключение при потере питания"_s;
    const QString adcLabel = u"Переопределение АЦП"_s;

    // Compared with the device role in fields, where they matter only for nRF52840 boards.
    constexpr qint64 roleTracker = 5;
    constexpr qint64 roleSensor = 6;

    // The table is built on the first call and shared by later ones.
    const QHash<qint64, QString>& families()
    {
        static const QHash<qint64, QString> table = [] {
            QHash<qint64, QString> byModel;
            const auto add
                = [&byModel](const QString& family, std::initializer_list<qint64> models) {
                      // insert replaces an earlier entry, so a model listed under two families
                      // would end up in the later one without any notice. Keep the lists disjoint.
                      for (const qint64 model : models)
                          byModel.insert(model, family);
                  };
            add(u"esp32"_s, { 1, 2, 3, 4, 5, 6, 8, 10, 11, 13, 14, 15, 17, 25, 39, 41, 42, 64 });
            add(u"esp32-s3"_s,
                { 12, 16, 31, 43, 44, 48, 49, 50, 51, 52, 57, 58, 59, 61, 66, 67, 68, 70, 81, 90,
                    97, 102, 103, 106, 107, 110, 112, 113, 114, 116, 122, 123, 124, 125, 129, 131,
                    134, 140, 141, 145 });
            add(u"esp32-c3"_s, { 53 });
            add(u"esp32-c6"_s, { 83, 111, 143 });
            add(u"nrf52840"_s,
                { 7, 9, 18, 21, 22, 29, 33, 63, 69, 71, 84, 88, 89, 93, 94, 95, 96, 99, 100, 101,
                    105, 108, 109, 115, 117, 119, 120, 127, 128, 130, 133, 136, 139, 142, 144 });
            add(u"rp2040"_s, { 26, 30, 47 });
            add(u"portduino"_s, { 118, 121 });
            return byModel;
        }();
        return table;
    }

    std::optional<QString> powerIntervalLabel(qint64 value) { return Intervals::label(value); }

    // Builds a choice of durations in the power group. Left out, visibleIf sets no condition, as
    // for the sleep and wake times; the shutdown delay passes one tied to its switch.
    std::shared_ptr<ChoiceFieldSpec> intervalField(const QString& key, const QString& label,
        const QList<qint64>& seconds, FieldPredicate visibleIf = {})
    {
        return std::make_shared<ChoiceFieldSpec>(FieldBase { .key = key,
                                                     .label = label,
                                                     .group = u"Питание"_s,
                                                     .visibleIf = std::move(visibleIf) },
            ChoiceFieldSpec::Options {
                .options = Intervals::choices(seconds), .labelOf = powerIntervalLabel });
    }

} // namespace

QString PowerSection::key() { return u"power"_s; }

QStringList PowerSection::editedFields()
{
    // These are names of message fields, not keys of the map: the two switches are left out, so
    // seven names stand against nine keys.
    return section_keys::fieldNames(powerSavingKey) + QStringList { shutdownKey, adcKey }
    + section_keys::fieldNames(powerPlainKeys);
}

QStringList PowerSection::keptFields() { return { u"lsSecs"_s, u"powermonEnables"_s }; }

std::optional<QString> PowerSection::processorFamily(qint64 hwModel)
{
    // Searching instead of calling value keeps an unlisted model apart from a listed one.
    const auto found = families().constFind(hwModel);
    if (found == families().cend())
        return std::nullopt;
    return *found;
}

QList<qint64> PowerSection::sleepIntervals()
{
    // shutdownIntervals filters this list, so a duration of 30 seconds or more added here is
    // offered there as well.
    return { 0, 1, 2, 3, 4, 5, 8, 10, 15, 20, 30, 40, 45, 60, 80, 90, 120, 300, 600, 900, 1800,
        3600, 7200, 10800, 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800, 259200,
        Intervals::never };
}

QList<qint64> PowerSection::shutdownIntervals()
{
    // Shutting down at once, or never, is what the switch being off already says.
    QList<qint64> seconds;
    for (const qint64 value : sleepIntervals()) {
        // Drops 0 to 20 seconds and the never entry, leaving 30 to 259200. defaultShutdownSecs
        // (1800) must stay among them, because read offers it while the switch is off.
        if (value >= 30 && value != Intervals::never)
            seconds << value;
    }
    return seconds;
}

QList<qint64> PowerSection::bluetoothWaitIntervals()
{
    return { 0, 15, 30, 60, 120, 300, 600, 900 };
}

QList<qint64> PowerSection::minWakeIntervals() { return { 0, 1, 5, 10, 15, 30, 60 }; }

FieldList PowerSection::fields(const DeviceCaps& caps) { return fields(caps.hwModel, caps.role); }

FieldList PowerSection::fields(qint64 hwModel, qint64 role)
{
    // An unlisted model matches none of the family tests below and keeps only the shutdown pair,
    // the two sleep and wake times and the battery monitor address.
    const QString family = processorFamily(hwModel).value_or(QString());
    // ESP32-C3 and C6 do not count here: they get the Bluetooth wait, but neither power saving nor
    // the ADC override.
    const bool esp32Class = family == u"esp32"_s || family == u"esp32-s3"_s;
    const QString power = u"Питание"_s;
    const QString battery = u"Батарея"_s;

    FieldList list;
    // Model 9 is an nRF52840 board: with role 5 it gets this switch, with role 0 it does not.
    if (esp32Class || (family == u"nrf52840"_s && (role == roleTracker || role == roleSensor))) {
        list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"isPowerSaving"_s,
            .label = u"Энергосбережение"_s,
            .help = u"Все устройства будут работать в режиме ожидания, насколько это возможно, в "
                    u"качестве трекера и датчика также будет использоваться радиоприемник lora. "
                    u"Не используйте эту настройку, если вы хотите использовать свое устройство с "
                    u"приложениями для телефона или устройство без пользовательской кнопки."_s,
            .group = power });
    }
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = shutdownOnKey,
        .label = shutdownLabel,
        .help = u"How long after external power is removed before the device powers off. Zero to "
                u"disable."_s,
        .group = power });
    // The condition reads the switch from the current values, so the delay shows once the switch
    // is on, with the value read has already put there.
    list << intervalField(shutdownKey, shutdownLabel, shutdownIntervals(),
        [](const QVariantMap& values) { return section_keys::boolean(values, shutdownOnKey); });
    if (esp32Class || family == u"esp32-c3"_s || family == u"esp32-c6"_s) {
        list << intervalField(
            u"waitBluetoothSecs"_s, u"Длительность ожидания Bluetooth"_s, bluetoothWaitIntervals());
    }
    list << intervalField(u"sdsSecs"_s, u"Длительность супер-глубокого сна"_s, sleepIntervals());
    list << intervalField(
        u"minWakeSecs"_s, u"Минимальное время бодрствования"_s, minWakeIntervals());
    // The bounds are the range of a 7-bit I2C address.
    list << std::make_shared<IntFieldSpec>(FieldBase { .key = u"deviceBatteryInaAddress"_s,
                                               .label = u"I2C-адрес INA_2XX батареи"_s,
                                               .group = power },
        0, 127);
    if (esp32Class) {
        list << std::make_shared<BoolFieldSpec>(
            FieldBase { .key = adcOnKey, .label = adcLabel, .group = battery });
        // Zero lies outside the range, so only the switch can express off. The lower bound equals
        // defaultAdcMultiplier, which keeps the value offered by read valid.
        list << std::make_shared<DoubleFieldSpec>(FieldBase { .key = adcKey,
                                                      .label = adcLabel,
                                                      .group = battery,
                                                      .visibleIf =
                                                          [](const QVariantMap& values) {
                                                              return section_keys::boolean(
                                                                  values, adcOnKey);
                                                          } },
            2.0, 6.0);
    }
    return list;
}

QVariantMap PowerSection::read(const Message& power)
{
    QVariantMap values;
    section_keys::readInto(values, power, powerSavingKey);
    const QVariant shutdown = section_fields::read(power, shutdownKey);
    // A stored 3600 gives a switch that is on and a delay of 3600; a stored 0 gives a switch that
    // is off and a delay of 1800.
    const bool shutdownOn = shutdown.toLongLong() != 0;
    values.insert(shutdownOnKey, shutdownOn);
    // Zero is not in the list of shutdown delays, so passing it on would leave the choice without
    // a matching entry.
    values.insert(shutdownKey, shutdownOn ? shutdown : QVariant(defaultShutdownSecs));
    section_keys::readInto(values, power, powerPlainKeys);
    const QVariant adc = section_fields::read(power, adcKey);
    // Compared exactly, since zero alone stands for off. Another multiplier turns the switch on
    // even if it lies outside the range the form accepts.
    const bool adcOn = adc.toDouble() != 0.0;
    values.insert(adcOnKey, adcOn);
    values.insert(adcKey, adcOn ? adc : QVariant(defaultAdcMultiplier));
    return values;
}

PowerSection::Message PowerSection::apply(const Message& stored, const QVariantMap& values)
{
    // Starting from the stored message carries over the fields the form does not edit, such as
    // lsSecs.
    Message edited = stored;
    section_keys::writeFrom(edited, values, powerSavingKey);
    const bool shutdownOn = section_fields::take(values, shutdownOnKey).toBool();
    const QVariant shutdown = section_fields::take(values, shutdownKey);
    // The switch wins over the value. With 3600 stored and the switch turned off, 0 is written, so
    // the next read offers 1800 and not the earlier 3600.
    section_fields::write(
        edited, shutdownKey, shutdownOn ? shutdown : QVariant(qint64(0)), shutdownLabel);
    section_keys::writeFrom(edited, values, powerPlainKeys);
    const bool adcOn = section_fields::take(values, adcOnKey).toBool();
    const QVariant adc = section_fields::take(values, adcKey);
    // Same rule as for the shutdown delay, with a zero of type double to suit the multiplier.
    section_fields::write(edited, adcKey, adcOn ? adc : QVariant(0.0), adcLabel);
    return edited;
}

// Binds the shared saving routine to this section's types and functions. The database is passed by
// reference, so it has to live until the task is done.
QCoro::Task<bool> PowerSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<PowerSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
