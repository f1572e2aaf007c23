#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <optional>

// The tap payload of a notification: a message alert carries its chat id, a traceroute alert
// "trace:" and the traceroute row id.
namespace korvane {

// "trace:" followed by `id` in decimal.
KORVANE_APP_EXPORT QString tracePayload(qint64 id);

// The traceroute id of a payload made by tracePayload; none when the text after "trace:" is not a
// decimal number that fits, and none for any other payload (which is then a chat id).
KORVANE_APP_EXPORT std::optional<qint64> traceIdFromPayload(const QString& payload);

} // namespace korvane
