#pragma once

#include "data/mesh/telemetry_kind.h"
#include "korvane_app_export.h"

#include "meshtastic/telemetry.pb.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace korvane {

// The readings of one stored telemetry message of one kind: the plausible values by metric key,
// the implausible ones apart (screens show them separately, never in charts), and whether the
// battery level said the node runs on external power. An immutable value.
class KORVANE_APP_EXPORT TelemetrySample {
public:
    TelemetrySample() = default;
    TelemetrySample(QDateTime takenAt, QHash<QString, double> values,
        QHash<QString, double> rejected, bool powered);

    const QDateTime& takenAt() const { return m_takenAt; }
    const QHash<QString, double>& values() const { return m_values; }
    const QHash<QString, double>& rejected() const { return m_rejected; }
    bool powered() const { return m_powered; }
    // No value, nothing rejected and not powered: the message told nothing of this kind.
    bool isEmpty() const { return m_values.isEmpty() && m_rejected.isEmpty() && !m_powered; }

    bool operator==(const TelemetrySample&) const = default;

private:
    QDateTime m_takenAt;
    QHash<QString, double> m_values;
    QHash<QString, double> m_rejected;
    bool m_powered = false;
};

// Reads every metric of `kind` from `message`, in table order. A battery level above 100 is the
// radio's sign of external power: it sets `powered` and is kept as no level. Values that are not
// finite or lie outside the metric's range go to `rejected`. For the environment kind, a dew
// point is added from a plausible temperature and a humidity above 0 % (Magnus formula). A
// message of another variant gives an empty sample. Never raises.
KORVANE_APP_EXPORT TelemetrySample parseSample(
    TelemetryKind kind, const QDateTime& time, const meshtastic::Telemetry& message);
// The same for the stored bytes of a telemetry message; none when they do not decode.
KORVANE_APP_EXPORT std::optional<TelemetrySample> parseSample(
    TelemetryKind kind, const QDateTime& time, QByteArrayView bytes);

} // namespace korvane
