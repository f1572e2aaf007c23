/*
 * Builds the telemetry form for a given firmware and moves its values between the form's map and
 * the radio's message. One table of field names drives editedFields(), read() and apply(), while
 * fields() spells out the same keys with their labels, groups and visibility. The firmware version
 * changes what fields() shows, not what is read or written. On saving, the stored message and the
 * edited map go to saveSection().
 */
#include "data/settings/telemetry_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/firmware_version.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // A message field added here is read, written and listed as edited at once, but appears in the
    // form only when fields() gets an entry with the same key. The size is part of the type: a
    // twelfth entry without raising 11 does not compile, and a removed one without lowering it
    // leaves a blank record at the end for the loops to stumble on.
    constexpr std::array<Mirrored, 11> telemetryKeyFields { {
        { u"deviceTelemetryEnabled", u"Показатели широковещательного устройства" },
        { u"deviceUpdateInterval", u"Интервал обновления метрик устройства" },
        { u"environmentMeasurementEnabled", u"Метрики окружения включены" },
        { u"environmentUpdateInterval", u"Интервал обновления метрик среды" },
        { u"environmentScreenEnabled", u"Показать на экране устройства" },
        { u"environmentDisplayFahrenheit", u"Отображение по Фаренгейту" },
        { u"airQualityEnabled", u"Модуль измерения качества воздуха включен" },
        { u"airQualityInterval", u"Интервал обновления данных качества воздуха" },
        { u"powerMeasurementEnabled", u"Модуль метрик питания включен" },
        { u"powerUpdateInterval", u"Интервал обновления метрик электропитания" },
        { u"powerScreenEnabled", u"Питание экрана" },
    } };

    // The key is captured by value because the predicate outlives this call: it is kept in a
    // field's visibleIf and run later on the form's values.
    FieldPredicate switchOn(const QString& key)
    {
        return [key](const QVariantMap& values) { return section_fields::isOn(values, key); };
    }

} // namespace

QString TelemetrySection::key() { return u"telemetry"_s; }

QStringList TelemetrySection::editedFields() { return section_fields::namesOf(telemetryKeyFields); }

QStringList TelemetrySection::keptFields()
{
    // apply() does not consult this list. These four survive a save because they are missing from
    // telemetryKeyFields and apply() starts from a copy of the stored message.
    return { u"healthMeasurementEnabled"_s, u"healthUpdateInterval"_s, u"healthScreenEnabled"_s,
        u"airQualityScreenEnabled"_s };
}

bool TelemetrySection::hasDeviceToggle(const QString& firmware)
{
    // The arguments are the second and third parts of the version: 2.7.13 has the switch, 2.7.12
    // does not.
    return firmwareAtLeast(firmware, 7, 13);
}

QList<qint64> TelemetrySection::intervals()
{
    // From 3600 on the steps are whole hours: 129600 is 36 hours and 259200 is 72 (72 × 3600). All
    // four interval fields share this list, so a change here reaches each of them.
    return { 0, 1800, 3600, 7200, 10800, 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800,
        259200, Intervals::never };
}

std::shared_ptr<ChoiceFieldSpec> TelemetrySection::_interval(const QString& key,
    const QString& label, const QString& group, const QString& help, FieldPredicate visibleIf)
{
    return std::make_shared<ChoiceFieldSpec>(FieldBase { .key = key,
                                                 .label = label,
                                                 .help = help,
                                                 .group = group,
                                                 .visibleIf = std::move(visibleIf) },
        ChoiceFieldSpec::Options { .options = Intervals::choices(intervals()),
            .labelOf
            = [](qint64 seconds) -> std::optional<QString> { return Intervals::label(seconds); } });
}

FieldList TelemetrySection::fields(const DeviceCaps& caps) { return fields(caps.firmware); }

FieldList TelemetrySection::fields(const QString& firmware)
{
    const QString device = u"Параметры устройства"_s;
    const QString environment = u"Параметры датчика окружения"_s;
    const QString airQuality = u"Air Quality Sensor Options"_s;
    const QString power = u"Параметры питания сенсоров"_s;
    // Built once and copied into every field that depends on the switch, three for environment and
    // two for power. The device and air quality switches govern one interval each, so their
    // predicates are made in place.
    const FieldPredicate environmentOn = switchOn(u"environmentMeasurementEnabled"_s);
    const FieldPredicate powerOn = switchOn(u"powerMeasurementEnabled"_s);
    const bool deviceToggle = hasDeviceToggle(firmware);

    FieldList list;
    if (deviceToggle) {
        list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"deviceTelemetryEnabled"_s,
            .label = u"Показатели широковещательного устройства"_s,
            .help = u"Включить передачу метрик устройства в ячеистую сеть. При отключении "
                    u"метрики отправляются только подключенным клиентам."_s,
            .group = device });
    }
    // Without the device switch in the form the interval has nothing to depend on and gets an
    // empty predicate. Tying it to the missing switch would hide the interval whenever the stored
    // value is off, with no control to bring it back.
    list << _interval(u"deviceUpdateInterval"_s, u"Интервал обновления метрик устройства"_s, device,
        u"How often device metrics are sent over the mesh."_s,
        deviceToggle ? switchOn(u"deviceTelemetryEnabled"_s) : FieldPredicate {});
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"environmentMeasurementEnabled"_s,
        .label = u"Метрики окружения включены"_s,
        .help = u"Collect environment measurements"_s,
        .group = environment });
    list << _interval(u"environmentUpdateInterval"_s, u"Интервал обновления метрик среды"_s,
        environment, u"How often environment metrics are sent over the mesh."_s, environmentOn);
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"environmentScreenEnabled"_s,
        .label = u"Показать на экране устройства"_s,
        .group = environment,
        .visibleIf = environmentOn });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"environmentDisplayFahrenheit"_s,
        .label = u"Отображение по Фаренгейту"_s,
        .group = environment,
        .visibleIf = environmentOn });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"airQualityEnabled"_s,
        .label = u"Модуль измерения качества воздуха включен"_s,
        .help = u"Collect air quality metrics"_s,
        .group = airQuality });
    list << _interval(u"airQualityInterval"_s, u"Интервал обновления данных качества воздуха"_s,
        airQuality, u"How often air quality metrics are sent over the mesh."_s,
        switchOn(u"airQualityEnabled"_s));
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"powerMeasurementEnabled"_s,
        .label = u"Модуль метрик питания включен"_s,
        .help = u"Collect power metrics"_s,
        .group = power });
    list << _interval(u"powerUpdateInterval"_s, u"Интервал обновления метрик электропитания"_s,
        power, u"How often power metrics are sent over the mesh."_s, powerOn);
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"powerScreenEnabled"_s,
        .label = u"Питание экрана"_s,
        .help = u"Display power metrics on device"_s,
        .group = power,
        .visibleIf = powerOn });
    return list;
}

QVariantMap TelemetrySection::read(const Message& telemetry)
{
    QVariantMap values;
    // The map gets every key of the table whatever the firmware, including the device switch that
    // fields() may leave out. apply() writes from the same table, so a map passed to it should
    // start from this one.
    section_fields::readMirrored(values, telemetry, telemetryKeyFields);
    return values;
}

TelemetrySection::Message TelemetrySection::apply(const Message& stored, const QVariantMap& values)
{
    // The device switch is written also when the form has no such field: it then carries the
    // value read() gave, so older firmware gets back what it sent.
    Message edited = stored;
    section_fields::writeMirrored(edited, values, telemetryKeyFields);
    return edited;
}

QCoro::Task<bool> TelemetrySection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<TelemetrySection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
