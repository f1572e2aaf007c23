/*
 * Maps each telemetry kind to the texts that identify it and to the protobuf message that requests
 * it. The short name and the variant name are separate spellings ("power" and "powerMetrics"), and
 * only the short one can be turned back into a kind. That lookup walks the kind list and compares
 * against the name function, so the names are written down once.
 */
#include "data/mesh/telemetry_kind.h"

using namespace Qt::StringLiterals;

namespace korvane {

QList<TelemetryKind> telemetryKinds()
{
    // Name lookup searches this list, so a kind missing here could not be found by its name.
    return { TelemetryKind::device, TelemetryKind::environment, TelemetryKind::airQuality,
        TelemetryKind::power };
}

QString telemetryKindName(TelemetryKind kind)
{
    switch (kind) {
    case TelemetryKind::device:
        return u"device"_s;
    case TelemetryKind::environment:
        return u"environment"_s;
    case TelemetryKind::airQuality:
        return u"airQuality"_s;
    case TelemetryKind::power:
        return u"power"_s;
    }
    // Reached only for a number cast to the enum that is none of its values.
    return {};
}

std::optional<TelemetryKind> telemetryKindFromName(QStringView name)
{
    for (const TelemetryKind kind : telemetryKinds()) {
        if (telemetryKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString telemetryKindVariantName(TelemetryKind kind)
{
    switch (kind) {
    case TelemetryKind::device:
        return u"deviceMetrics"_s;
    case TelemetryKind::environment:
        return u"environmentMetrics"_s;
    case TelemetryKind::airQuality:
        return u"airQualityMetrics"_s;
    case TelemetryKind::power:
        return u"powerMetrics"_s;
    }
    return {};
}

QString telemetryKindLabel(TelemetryKind kind)
{
    switch (kind) {
    case TelemetryKind::device:
        return u"Метрики устройства"_s;
    case TelemetryKind::environment:
        return u"Метрики окружения"_s;
    case TelemetryKind::airQuality:
        return u"Метрики качества воздуха"_s;
    case TelemetryKind::power:
        return u"Метрики питания"_s;
    }
    return {};
}

meshtastic::Telemetry telemetryKindRequest(TelemetryKind kind)
{
    // Calling a `mutable_` accessor selects that member of the message's oneof even though no
    // field in it is set. The empty submessage is still serialised, and its presence is what tells
    // the kinds apart. A value outside the enum leaves no variant selected.
    meshtastic::Telemetry request;
    switch (kind) {
    case TelemetryKind::device:
        request.mutable_device_metrics();
        break;
    case TelemetryKind::environment:
        request.mutable_environment_metrics();
        break;
    case TelemetryKind::airQuality:
        request.mutable_air_quality_metrics();
        break;
    case TelemetryKind::power:
        request.mutable_power_metrics();
        break;
    }
    return request;
}

} // namespace korvane
