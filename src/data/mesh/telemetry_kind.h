#pragma once

#include "korvane_app_export.h"

#include "meshtastic/telemetry.pb.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// The four kinds of telemetry that have chart pages, in display order. Each names the variant of
// the telemetry message it covers; the telemetry log stores that variant name as a row's kind.
enum class TelemetryKind { device, environment, airQuality, power };

// Every kind in declaration order.
KORVANE_APP_EXPORT QList<TelemetryKind> telemetryKinds();

// The enum value's name ("airQuality"), as the telemetry page's route spells it.
KORVANE_APP_EXPORT QString telemetryKindName(TelemetryKind kind);
// The kind named `name` (exact, as telemetryKindName writes it); none for any other text.
KORVANE_APP_EXPORT std::optional<TelemetryKind> telemetryKindFromName(QStringView name);

// The variant name, which is the telemetry log's kind ("environmentMetrics").
KORVANE_APP_EXPORT QString telemetryKindVariantName(TelemetryKind kind);
// The Russian heading of the kind ("Метрики окружения").
KORVANE_APP_EXPORT QString telemetryKindLabel(TelemetryKind kind);

// The request payload asking a node for this kind: a telemetry message with only an empty
// metrics message of the kind (no time, nothing else).
KORVANE_APP_EXPORT meshtastic::Telemetry telemetryKindRequest(TelemetryKind kind);

} // namespace korvane
