/*
 * Checks the telemetry metric table against a separate copy written out here, kind by kind and
 * metric by metric. kindTables() builds that copy on first use, and the first two tests walk it,
 * pairing row i with metric i, so the order of rows is itself part of what is checked. The second
 * test also uses the copy's field names to fill messages, which ties a metric to the field it
 * reads. The last test formats numbers and addresses metrics by position, so a metric inserted
 * into a kind shifts the ones it means.
 */
#include "data/mesh/telemetry_metrics.h"

#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Stands for an open end of a range. Infinity equals itself, so the exact comparison of range
    // ends works for open ranges too.
    constexpr double inf = std::numeric_limits<double>::infinity();

    // One row of the metric table: key, titles, unit, decimals, chart, range and the schema field
    // (json name) it reads; an empty field marks a computed metric.
    struct MetricRow {
        const char* key;
        const char* title;
        const char* shortTitle;
        const char* unit;
        int decimals;
        const char* axisGroup; // nullptr: never charted
        double validMin;
        double validMax;
        // Must not be null: the extraction test dereferences it to tell a computed metric from one
        // that reads a field.
        const char* field;
    };

    // What is expected of one telemetry kind: its names, its request and its metrics in table
    // order.
    struct KindTable {
        TelemetryKind kind;
        const char* name;
        // Used in two ways: compared with telemetryKindVariantName(), and passed to
        // mutableMessageField() to pick the submessage that the extraction test fills.
        const char* variant;
        const char* label;
        const char* request; // encoded request payload
        std::vector<MetricRow> rows;
    };

    // Builds two rows for each of the eight channels, voltage before current. For n = 3 they have
    // the keys ch3V and ch3I, the shared title "Канал 3" and the fields ch3Voltage and ch3Current.
    std::vector<MetricRow> powerRows()
    {
        // Kept alive for the whole run: the rows point into them.
        static std::deque<std::string> texts;
        std::vector<MetricRow> rows;
        for (int n = 1; n <= 8; ++n) {
            const std::string number = std::to_string(n);
            // push_back on a deque leaves the existing elements in place, so pointers taken from
            // c_str() earlier stay valid. A vector would move its strings when it grows, and a
            // short string keeps its characters inside the object, so those pointers would dangle.
            texts.push_back("ch" + number + "V");
            const char* voltageKey = texts.back().c_str();
            texts.push_back("ch" + number + "I");
            const char* currentKey = texts.back().c_str();
            texts.push_back("Канал " + number);
            const char* title = texts.back().c_str();
            texts.push_back("ch" + number + "Voltage");
            const char* voltageField = texts.back().c_str();
            texts.push_back("ch" + number + "Current");
            const char* currentField = texts.back().c_str();
            rows.push_back(
                { voltageKey, title, title, "В", 2, "Напряжение", 0, 100, voltageField });
            // Current is open at both ends because it can be negative, while voltage runs from 0
            // to 100. The two rows of a channel share a title, so key, unit and axis group tell
            // them apart.
            rows.push_back({ currentKey, title, title, "мА", 0, "Ток", -inf, inf, currentField });
        }
        return rows;
    }

    const std::vector<KindTable>& kindTables()
    {
        static const std::vector<KindTable> tables {
            { TelemetryKind::device, "device", "deviceMetrics", "Метрики устройства", "12 00",
                {
                    { "battery", "Уровень заряда", "Заряд", "%", 0, "Уровень заряда", 0, 100,
                        "batteryLevel" },
                    { "voltage", "Напряжение", "Напр.", "В", 2, "Напряжение", 0, 30, "voltage" },
                    { "chUtil", "Использование канала", "ChUtil", "%", 1, "Загрузка эфира", 0, 100,
                        "channelUtilization" },
                    { "airUtil", "Эфирное время", "AirUtil", "%", 1, "Загрузка эфира", 0, 100,
                        "airUtilTx" },
                    { "uptime", "Время работы", "Время работы", "с", 0, nullptr, 0, inf,
                        "uptimeSeconds" },
                } },
            { TelemetryKind::environment, "environment", "environmentMetrics", "Метрики окружения",
                "1a 00",
                {
                    { "temperature", "Температура", "Темп", "°C", 1, "Температура", -60, 85,
                        "temperature" },
                    { "dewPoint", "Точка росы", "Т. росы", "°C", 1, "Температура", -80, 85, "" },
                    { "humidity", "Влажность", "Влажн", "%", 0, "Влажность", 0, 100,
                        "relativeHumidity" },
                    { "pressure", "Давление", "Давл", "гПа", 0, "Давление", 300, 1100,
                        "barometricPressure" },
                    { "gas", "Сопротивление газа", "Газ", "МОм", 2, "Сопротивление газа", 0, 10000,
                        "gasResistance" },
                    { "iaq", "IAQ", "IAQ", "", 0, "IAQ", 0, 500, "iaq" },
                    { "lux", "Освещённость", "Свет", "лк", 0, "Освещённость", 0, 200000, "lux" },
                    { "wind", "Ветер", "Ветер", "м/с", 1, "Ветер", 0, 100, "windSpeed" },
                    { "radiation", "Излучение", "Излучение", "мкР/ч", 1, "Излучение", 0, 100000,
                        "radiation" },
                    { "rain1h", "Дождь (1ч)", "Дождь 1ч", "мм", 1, "Дождь", 0, 500, "rainfall1h" },
                    { "rain24h", "Дождь (24ч)", "Дождь 24ч", "мм", 1, "Дождь", 0, 2000,
                        "rainfall24h" },
                    { "soilMoisture", "Влажность почвы", "Влажн почвы", "%", 0, "Влажность почвы",
                        0, 100, "soilMoisture" },
                    { "soilTemp", "Температура почвы", "Темп почвы", "°C", 1, "Температура почвы",
                        -60, 85, "soilTemperature" },
                    { "weight", "Вес", "Вес", "кг", 2, "Вес", 0, inf, "weight" },
                    { "envVoltage", "Напряжение", "Напряжение", "В", 2, "Напряжение", 0, 100,
                        "voltage" },
                    { "envCurrent", "Ток", "Ток", "мА", 0, "Ток", -inf, inf, "current" },
                } },
            { TelemetryKind::airQuality, "airQuality", "airQualityMetrics",
                "Метрики качества воздуха", "22 00",
                {
                    // The schema counts sizes in tenths of a micrometre.
                    { "pm1", "PM1.0", "PM1.0", "мкг/м³", 0, "Частицы", 0, 2000, "pm10Standard" },
                    { "pm25", "PM2.5", "PM2.5", "мкг/м³", 0, "Частицы", 0, 2000, "pm25Standard" },
                    { "pm10", "PM10", "PM10", "мкг/м³", 0, "Частицы", 0, 2000, "pm100Standard" },
                    { "co2", "CO₂", "CO₂", "ppm", 0, "CO₂", 0, 40000, "co2" },
                } },
            { TelemetryKind::power, "power", "powerMetrics", "Метрики питания", "2a 00",
                powerRows() },
        };
        return tables;
    }

    // Decodes the narrow literals as UTF-8, which the Cyrillic titles and the units need. A null
    // axisGroup is handled by the caller and does not get here.
    QString text(const char* utf8) { return QString::fromUtf8(utf8); }

    TEST(TelemetryMetrics, TableListsEveryMetricOfEveryKindInOrder)
    {
        // A kind added to the program without a table here fails on this count, since the loop
        // below visits just the kinds listed in this copy.
        EXPECT_EQ(telemetryKinds().size(), qsizetype(kindTables().size()));
        EXPECT_EQ(telemetryMetrics().keys(), telemetryKinds());
        for (const KindTable& table : kindTables()) {
            SCOPED_TRACE(table.name);
            EXPECT_EQ(telemetryKindName(table.kind), text(table.name));
            // Together with the line above this checks the round trip from kind to name and back.
            EXPECT_EQ(telemetryKindFromName(text(table.name)), table.kind);
            EXPECT_EQ(telemetryKindVariantName(table.kind), text(table.variant));
            EXPECT_EQ(telemetryKindLabel(table.kind), text(table.label));
            EXPECT_EQ(test::hexText(proto::toBuffer(telemetryKindRequest(table.kind))),
                text(table.request));

            const QList<Metric>& metrics = metricsOf(table.kind);
            // Compares addresses, not contents: metricsOf() must hand out the list inside the
            // shared table and not a copy of it.
            EXPECT_EQ(&metrics, &*telemetryMetrics().constFind(table.kind));
            // Has to stop the test on a mismatch, because the loop indexes table.rows by the
            // position in metrics and would run past its end.
            ASSERT_EQ(metrics.size(), qsizetype(table.rows.size()));
            for (qsizetype i = 0; i < metrics.size(); ++i) {
                const Metric& metric = metrics[i];
                const MetricRow& row = table.rows[std::size_t(i)];
                SCOPED_TRACE(row.key);
                EXPECT_EQ(metric.key(), text(row.key));
                EXPECT_EQ(metric.title(), text(row.title));
                EXPECT_EQ(metric.shortTitle(), text(row.shortTitle));
                EXPECT_EQ(metric.unit(), text(row.unit));
                EXPECT_EQ(metric.decimals(), row.decimals);
                // A metric that is never charted must report an empty optional, which differs from
                // a group with an empty title.
                EXPECT_EQ(metric.axisGroup(),
                    row.axisGroup ? std::optional(text(row.axisGroup)) : std::nullopt);
                EXPECT_EQ(metric.validMin(), row.validMin);
                EXPECT_EQ(metric.validMax(), row.validMax);
            }
        }
        // Lookup by name is case-sensitive and does not accept the variant name in place of the
        // kind name.
        EXPECT_EQ(telemetryKindFromName(u"Device"_s), std::nullopt);
        EXPECT_EQ(telemetryKindFromName(u"deviceMetrics"_s), std::nullopt);
    }

    // Each metric reads its own field only, by presence: a present 0 is a value, an absent field
    // or a message of another variant is none.
    TEST(TelemetryMetrics, ExtractReadsItsOwnFieldByPresence)
    {
        for (const KindTable& table : kindTables()) {
            const QList<Metric>& metrics = metricsOf(table.kind);
            // The request for a kind doubles as a message in which no metric has a value.
            const meshtastic::Telemetry empty = telemetryKindRequest(table.kind);
            for (qsizetype i = 0; i < metrics.size(); ++i) {
                const MetricRow& row = table.rows[std::size_t(i)];
                SCOPED_TRACE(row.key);
                EXPECT_EQ(metrics[i].extract(empty), std::nullopt);
                // The dew point has no field to write, so for it the check on the empty message is
                // the whole test here.
                if (*row.field == '\0')
                    continue;
                // 0 tells a present field from an absent one, which a test for non-zero would
                // confuse; 7 shows that the number itself comes through. Both are exact as float,
                // so equality is fair.
                for (const int value : { 0, 7 }) {
                    meshtastic::Telemetry message;
                    proto::writeField(proto::mutableMessageField(message, text(table.variant)),
                        text(row.field), value);
                    // Runs the kind's other metrics over the same message, so two metrics reading
                    // one field would be caught. The dew point must stay empty too, since a single
                    // field gives it just one of its two inputs.
                    for (qsizetype j = 0; j < metrics.size(); ++j) {
                        SCOPED_TRACE(metrics[j].key().toStdString());
                        EXPECT_EQ(metrics[j].extract(message),
                            i == j ? std::optional<double>(value) : std::nullopt);
                    }
                }
            }
        }
        meshtastic::Telemetry environment;
        environment.mutable_environment_metrics()->set_voltage(3.5f);
        // The device and environment variants both have a voltage field. Position 1 is the device
        // voltage and 14 is envVoltage, so the two must not be mixed up by field name.
        EXPECT_EQ(metricsOf(TelemetryKind::device)[1].extract(environment), std::nullopt);
        EXPECT_EQ(metricsOf(TelemetryKind::environment)[14].extract(environment), 3.5);
    }

    TEST(TelemetryMetrics, FormatWritesTheMetricsDecimalsAndUnit)
    {
        const auto& device = metricsOf(TelemetryKind::device);
        const auto& environment = metricsOf(TelemetryKind::environment);
        const auto& air = metricsOf(TelemetryKind::airQuality);
        EXPECT_EQ(device[0].format(87), u"87 %"_s);
        // 4.125 is exact in binary, so this is a true tie: it rounds away from zero to 4.13, where
        // rounding to even would give 4.12. The ties 6.25 and -0.25 below go the same way, to 6.3
        // and -0.3.
        EXPECT_EQ(device[1].format(4.125), u"4.13 В"_s);
        EXPECT_EQ(device[1].format(3.7), u"3.70 В"_s);
        EXPECT_EQ(device[2].format(6.25), u"6.3 %"_s);
        EXPECT_EQ(environment[0].format(-0.25), u"-0.3 °C"_s);
        // A negative value that rounds to zero loses its minus sign.
        EXPECT_EQ(environment[0].format(-0.04), u"0.0 °C"_s);
        EXPECT_EQ(environment[5].format(57.5), u"58"_s); // IAQ has no unit
        EXPECT_EQ(air[3].format(412), u"412 ppm"_s);
        EXPECT_EQ(device[1].format(std::numeric_limits<double>::quiet_NaN()), u"NaN В"_s);
    }

} // namespace
} // namespace korvane
