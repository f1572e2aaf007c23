#pragma once

// Stored telemetry and traceroutes of the node database in use, parsed for the charts and the
// traceroute views. Each follows its rows live and starts again at a node database switch.

#include "app/async_value.h"
#include "app/provider_family.h"
#include "data/mesh/telemetry_kind.h"
#include "data/mesh/telemetry_sample.h"
#include "data/mesh/traceroute_result.h"

#include "korvane_app_export.h"

#include <QList>

#include <optional>
#include <utility>

namespace korvane {

// How many traceroutes to one node the history lists at most.
inline constexpr int tracerouteHistoryLimit = 200;

// The samples of one node and kind from its newest telemetryRowLimit rows, oldest first; rows
// that do not decode and samples without any reading are left out. Parsed on the database's
// thread after every change of the telemetry log.
extern KORVANE_APP_EXPORT const
    ProviderFamily<std::pair<quint32, TelemetryKind>, AsyncValue<QList<TelemetrySample>>>
        telemetryProvider;
// One stored traceroute, or none when its row does not exist; a row whose answer is not a route
// is the failure. The own end of the route is ownNodeNumProvider's number.
extern KORVANE_APP_EXPORT const ProviderFamily<qint64, AsyncValue<std::optional<TracerouteResult>>>
    tracerouteProvider;
// The newest tracerouteHistoryLimit traceroutes to one node, newest first; rows whose answer is
// not a route are left out, so one damaged row does not hide the others.
extern KORVANE_APP_EXPORT const ProviderFamily<quint32, AsyncValue<QList<TracerouteResult>>>
    tracerouteHistoryProvider;

} // namespace korvane
