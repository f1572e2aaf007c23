/*
 * Turns a telemetry message into a sample by running each metric of the kind over it and sorting
 * the readings into plausible and rejected ones. The bytes overload only decodes and then hands
 * over to the message overload, so both follow the same rules. The dew point is derived after the
 * loop, since it needs two finished readings.
 */
#include "data/mesh/telemetry_sample.h"

#include "core/proto/message_codec.h"
#include "data/mesh/telemetry_metrics.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Magnus formula constants for water over a flat surface (Sonntag's fit), in °C.
    constexpr double magnusB = 17.62;
    constexpr double magnusC = 243.12;

    // Humidity must be above 0, as its logarithm is taken. At 20 °C and 50 %, gamma is about 0.646
    // and the result about 9.3 °C; at 100 % the logarithm is 0 and the result equals the
    // temperature.
    double dewPoint(double temperature, double humidity)
    {
        const double gamma
            = std::log(humidity / 100.0) + magnusB * temperature / (magnusC + temperature);
        return magnusC * gamma / (magnusB - gamma);
    }

} // namespace

TelemetrySample::TelemetrySample(
    QDateTime takenAt, QHash<QString, double> values, QHash<QString, double> rejected, bool powered)
    : m_takenAt(std::move(takenAt))
    , m_values(std::move(values))
    , m_rejected(std::move(rejected))
    , m_powered(powered)
{
}

TelemetrySample parseSample(
    TelemetryKind kind, const QDateTime& time, const meshtastic::Telemetry& message)
{
    QHash<QString, double> values;
    QHash<QString, double> rejected;
    bool powered = false;
    for (const Metric& metric : metricsOf(kind)) {
        const std::optional<double> value = metric.extract(message);
        if (!value)
            continue;
        // Has to come before the range check: the battery range ends at 100, so a level of 101
        // would otherwise land in `rejected`.
        if (metric.key() == u"battery" && *value > 100) {
            powered = true;
            continue;
        }
        (metric.isPlausible(*value) ? values : rejected).insert(metric.key(), *value);
    }
    if (kind == TelemetryKind::environment) {
        // Looks only in `values`, so a rejected temperature or humidity yields no dew point.
        const auto temperature = values.constFind(u"temperature"_s);
        const auto humidity = values.constFind(u"humidity"_s);
        if (temperature != values.cend() && humidity != values.cend() && *humidity > 0
            && *humidity <= 100) {
            values.insert(u"dewPoint"_s, dewPoint(*temperature, *humidity));
        }
    }
    return { time, std::move(values), std::move(rejected), powered };
}

std::optional<TelemetrySample> parseSample(
    TelemetryKind kind, const QDateTime& time, QByteArrayView bytes)
{
    const auto message = proto::tryFromBuffer<meshtastic::Telemetry>(bytes);
    if (!message)
        return std::nullopt;
    return parseSample(kind, time, *message);
}

} // namespace korvane
