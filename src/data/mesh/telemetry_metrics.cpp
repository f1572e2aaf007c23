/*
 * Builds the table that describes every telemetry metric: its key, texts, unit, precision, axis
 * group, valid range and the way to read it from a protobuf message. Each kind has a builder that
 * lists its rows, and the readers in those rows are made from pointers to the generated accessors,
 * so a new metric needs a row and no parsing code. The builders run once, when the table is first
 * asked for, and the lookups then hand out references into that one constant table. Row order
 * matters, because the table is walked in order.
 */
#include "data/mesh/telemetry_metrics.h"

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using meshtastic::AirQualityMetrics;
    using meshtastic::DeviceMetrics;
    using meshtastic::EnvironmentMetrics;
    using meshtastic::PowerMetrics;
    using meshtastic::Telemetry;

    // Used as a range bound where a metric has no limit on that side, as with uptime or weight.
    constexpr double infinity = std::numeric_limits<double>::infinity();

    // A reader of one field of the variant `M`. The getter of a variant that the message does not
    // carry gives the empty default message, whose fields are all absent.
    template <class M, class V>
    Metric::Extract fieldReader(
        const M& (Telemetry::*variant)() const, bool (M::*has)() const, V (M::*get)() const)
    {
        // The member pointers are captured by value, so the reader stays usable after this
        // function returns and depends only on the message it is given.
        return [variant, has, get](const Telemetry& message) -> std::optional<double> {
            const M& metrics = (message.*variant)();
            // Presence is asked before the value because the getter of an absent field returns the
            // default. Without the check a node that sent no temperature would seem to report 0
            // °C, whereas a temperature really sent as 0 must come through as 0.
            if (!(metrics.*has)())
                return std::nullopt;
            // The fields are floats or integers depending on the metric; all become double so that
            // one reader type serves them all.
            return static_cast<double>((metrics.*get)());
        };
    }

    // The three wrappers below fix the variant, so a table row names only the field's two
    // accessors. `V` is deduced from the getter, which lets integer and float fields share a
    // wrapper. The has and get accessors must belong to the same field; the compiler cannot catch
    // a mismatched pair.
    template <class V>
    Metric::Extract device(bool (DeviceMetrics::*has)() const, V (DeviceMetrics::*get)() const)
    {
        return fieldReader(&Telemetry::device_metrics, has, get);
    }

    template <class V>
    Metric::Extract environment(
        bool (EnvironmentMetrics::*has)() const, V (EnvironmentMetrics::*get)() const)
    {
        return fieldReader(&Telemetry::environment_metrics, has, get);
    }

    template <class V>
    Metric::Extract airQuality(
        bool (AirQualityMetrics::*has)() const, V (AirQualityMetrics::*get)() const)
    {
        return fieldReader(&Telemetry::air_quality_metrics, has, get);
    }

    // Takes its arguments by position to keep the rows compact: key, title, short title, unit,
    // decimals, axis group, lowest and highest valid value, reader. Neighbouring arguments often
    // share a type, so swapped texts or swapped bounds would still compile.
    Metric metric(QString key, QString title, QString shortTitle, QString unit, int decimals,
        std::optional<QString> axisGroup, double validMin, double validMax, Metric::Extract extract)
    {
        return Metric({ .key = std::move(key),
            .title = std::move(title),
            .shortTitle = std::move(shortTitle),
            .unit = std::move(unit),
            .extract = std::move(extract),
            .decimals = decimals,
            .axisGroup = std::move(axisGroup),
            .validMin = validMin,
            .validMax = validMax });
    }

    // Channel utilisation and air time carry the same axis group and so share one chart, while
    // uptime has no group and therefore gets no chart. The battery range ends at 100, and parsing
    // deals with higher levels before it checks the range.
    QList<Metric> deviceMetrics()
    {
        using M = DeviceMetrics;
        return {
            metric(u"battery"_s, u"Уровень заряда"_s, u"Заряд"_s, u"%"_s, 0, u"Уровень заряда"_s, 0,
                100, device(&M::has_battery_level, &M::battery_level)),
            metric(u"voltage"_s, u"Напряжение"_s, u"Напр."_s, u"В"_s, 2, u"Напряжение"_s, 0, 30,
                device(&M::has_voltage, &M::voltage)),
            metric(u"chUtil"_s, u"Использование канала"_s, u"ChUtil"_s, u"%"_s, 1,
                u"Загрузка эфира"_s, 0, 100,
                device(&M::has_channel_utilization, &M::channel_utilization)),
            metric(u"airUtil"_s, u"Эфирное время"_s, u"AirUtil"_s, u"%"_s, 1, u"Загрузка эфира"_s,
                0, 100, device(&M::has_air_util_tx, &M::air_util_tx)),
            metric(u"uptime"_s, u"Время работы"_s, u"Время работы"_s, u"с"_s, 0, std::nullopt, 0,
                infinity, device(&M::has_uptime_seconds, &M::uptime_seconds)),
        };
    }

    // Temperature and dew point share an axis group, as do the two rainfall totals; soil
    // temperature has a group of its own. The keys of voltage and current start with "env", which
    // keeps this voltage distinct from the device metric "voltage".
    QList<Metric> environmentMetrics()
    {
        using M = EnvironmentMetrics;
        return {
            metric(u"temperature"_s, u"Температура"_s, u"Темп"_s, u"°C"_s, 1, u"Температура"_s, -60,
                85, environment(&M::has_temperature, &M::temperature)),
            // Computed from temperature and humidity while parsing; no field of its own.
            metric(u"dewPoint"_s, u"Точка росы"_s, u"Т. росы"_s, u"°C"_s, 1, u"Температура"_s, -80,
                85, {}),
            metric(u"humidity"_s, u"Влажность"_s, u"Влажн"_s, u"%"_s, 0, u"Влажность"_s, 0, 100,
                environment(&M::has_relative_humidity, &M::relative_humidity)),
            metric(u"pressure"_s, u"Давление"_s, u"Давл"_s, u"гПа"_s, 0, u"Давление"_s, 300, 1100,
                environment(&M::has_barometric_pressure, &M::barometric_pressure)),
            metric(u"gas"_s, u"Сопротивление газа"_s, u"Газ"_s, u"МОм"_s, 2,
                u"Сопротивление газа"_s, 0, 10000,
                environment(&M::has_gas_resistance, &M::gas_resistance)),
            metric(u"iaq"_s, u"IAQ"_s, u"IAQ"_s, QString(), 0, u"IAQ"_s, 0, 500,
                environment(&M::has_iaq, &M::iaq)),
            metric(u"lux"_s, u"Освещённость"_s, u"Свет"_s, u"лк"_s, 0, u"Освещённость"_s, 0, 200000,
                environment(&M::has_lux, &M::lux)),
            metric(u"wind"_s, u"Ветер"_s, u"Ветер"_s, u"м/с"_s, 1, u"Ветер"_s, 0, 100,
                environment(&M::has_wind_speed, &M::wind_speed)),
            metric(u"radiation"_s, u"Излучение"_s, u"Излучение"_s, u"мкР/ч"_s, 1, u"Излучение"_s, 0,
                100000, environment(&M::has_radiation, &M::radiation)),
            metric(u"rain1h"_s, u"Дождь (1ч)"_s, u"Дождь 1ч"_s, u"мм"_s, 1, u"Дождь"_s, 0, 500,
                environment(&M::has_rainfall1h, &M::rainfall1h)),
            metric(u"rain24h"_s, u"Дождь (24ч)"_s, u"Дождь 24ч"_s, u"мм"_s, 1, u"Дождь"_s, 0, 2000,
                environment(&M::has_rainfall24h, &M::rainfall24h)),
            metric(u"soilMoisture"_s, u"Влажность почвы"_s, u"Влажн почвы"_s, u"%"_s, 0,
                u"Влажность почвы"_s, 0, 100,
                environment(&M::has_soil_moisture, &M::soil_moisture)),
            metric(u"soilTemp"_s, u"Температура почвы"_s, u"Темп почвы"_s, u"°C"_s, 1,
                u"Температура почвы"_s, -60, 85,
                environment(&M::has_soil_temperature, &M::soil_temperature)),
            metric(u"weight"_s, u"Вес"_s, u"Вес"_s, u"кг"_s, 2, u"Вес"_s, 0, infinity,
                environment(&M::has_weight, &M::weight)),
            metric(u"envVoltage"_s, u"Напряжение"_s, u"Напряжение"_s, u"В"_s, 2, u"Напряжение"_s, 0,
                100, environment(&M::has_voltage, &M::voltage)),
            metric(u"envCurrent"_s, u"Ток"_s, u"Ток"_s, u"мА"_s, 0, u"Ток"_s, -infinity, infinity,
                environment(&M::has_current, &M::current)),
        };
    }

    // The keys follow the real particle size, not the field name: key "pm1" reads `pm10_standard`
    // and key "pm10" reads `pm100_standard`. The three particle sizes share one axis group; CO₂
    // has its own.
    QList<Metric> airQualityMetrics()
    {
        using M = AirQualityMetrics;
        // The schema names the sizes in tenths of a micrometre: pm10 is PM1.0, pm100 is PM10.
        return {
            metric(u"pm1"_s, u"PM1.0"_s, u"PM1.0"_s, u"мкг/м³"_s, 0, u"Частицы"_s, 0, 2000,
                airQuality(&M::has_pm10_standard, &M::pm10_standard)),
            metric(u"pm25"_s, u"PM2.5"_s, u"PM2.5"_s, u"мкг/м³"_s, 0, u"Частицы"_s, 0, 2000,
                airQuality(&M::has_pm25_standard, &M::pm25_standard)),
            metric(u"pm10"_s, u"PM10"_s, u"PM10"_s, u"мкг/м³"_s, 0, u"Частицы"_s, 0, 2000,
                airQuality(&M::has_pm100_standard, &M::pm100_standard)),
            metric(u"co2"_s, u"CO₂"_s, u"CO₂"_s, u"ppm"_s, 0, u"CO₂"_s, 0, 40000,
                airQuality(&M::has_co2, &M::co2)),
        };
    }

    QList<Metric> powerMetrics()
    {
        using M = PowerMetrics;
        using Has = bool (M::*)() const;
        using Get = float (M::*)() const;
        // The four accessors of one power channel. The schema has separately named fields per
        // channel instead of a repeated field, so a loop over channels needs them collected in a
        // table.
        struct Channel {
            Has hasVoltage;
            Get voltage;
            Has hasCurrent;
            Get current;
        };
        // Position in the array decides the channel number used in keys and titles, so the entries
        // must stay in channel order.
        const std::array<Channel, 8> channels { {
            { &M::has_ch1_voltage, &M::ch1_voltage, &M::has_ch1_current, &M::ch1_current },
            { &M::has_ch2_voltage, &M::ch2_voltage, &M::has_ch2_current, &M::ch2_current },
            { &M::has_ch3_voltage, &M::ch3_voltage, &M::has_ch3_current, &M::ch3_current },
            { &M::has_ch4_voltage, &M::ch4_voltage, &M::has_ch4_current, &M::ch4_current },
            { &M::has_ch5_voltage, &M::ch5_voltage, &M::has_ch5_current, &M::ch5_current },
            { &M::has_ch6_voltage, &M::ch6_voltage, &M::has_ch6_current, &M::ch6_current },
            { &M::has_ch7_voltage, &M::ch7_voltage, &M::has_ch7_current, &M::ch7_current },
            { &M::has_ch8_voltage, &M::ch8_voltage, &M::has_ch8_current, &M::ch8_current },
        } };
        QList<Metric> metrics;
        int n = 1;
        for (const Channel& channel : channels) {
            // Counts from 1 and advances once per channel, so the first entry gives the keys
            // "ch1V" and "ch1I" and the last gives "ch8V" and "ch8I".
            const QString number = QString::number(n++);
            const QString title = u"Канал "_s + number;
            // Voltage and current of a channel have the same title; the axis group sets them
            // apart, with all voltages in one chart and all currents in another.
            metrics.append(
                metric(u"ch"_s + number + u"V"_s, title, title, u"В"_s, 2, u"Напряжение"_s, 0, 100,
                    fieldReader(&Telemetry::power_metrics, channel.hasVoltage, channel.voltage)));
            // Current is unbounded on both sides, so a negative reading is not out of range.
            metrics.append(metric(u"ch"_s + number + u"I"_s, title, title, u"мА"_s, 0, u"Ток"_s,
                -infinity, infinity,
                fieldReader(&Telemetry::power_metrics, channel.hasCurrent, channel.current)));
        }
        return metrics;
    }

} // namespace

const QMap<TelemetryKind, QList<Metric>>& telemetryMetrics()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together. The returned reference stays valid for as long as the program's statics do.
    static const QMap<TelemetryKind, QList<Metric>> table {
        { TelemetryKind::device, deviceMetrics() },
        { TelemetryKind::environment, environmentMetrics() },
        { TelemetryKind::airQuality, airQualityMetrics() },
        { TelemetryKind::power, powerMetrics() },
    };
    return table;
}

const QList<Metric>& metricsOf(TelemetryKind kind)
{
    // Static because the function returns a reference: a local empty list would be gone by the
    // time the caller read it.
    static const QList<Metric> none;
    const auto& table = telemetryMetrics();
    const auto found = table.constFind(kind);
    // A kind without an entry, possible only for a value outside the enum, gives the empty list,
    // so callers can loop over the result without a check.
    return found == table.cend() ? none : *found;
}

} // namespace korvane
