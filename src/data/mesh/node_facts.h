#pragma once

#include "korvane_app_export.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The small derived facts about a node that the node list, the node details and the connection
// screen show in the same words: signal quality for the modem preset in use, device role names,
// whether the node was heard recently, and the uptime, compass and firmware texts. Pure functions
// that never raise, safe on any thread.
namespace korvane {

// How usable a received signal is; the screens colour it.
enum class SignalQuality { good, fair, bad, none };

// The lowest usable SNR in dB of the modem preset with this display name ("LongFast",
// "ShortTurbo", ...); −17.5 for any other name or none.
KORVANE_APP_EXPORT double presetSnrLimit(const std::optional<QString>& presetName);
// The quality of `snr` (dB) by its margin over the preset's limit: above 0 good, above −5.5 fair,
// from −7.5 bad, lower (or not a number) none.
KORVANE_APP_EXPORT SignalQuality snrQuality(const std::optional<QString>& presetName, double snr);

// The device role's name in words, "Lost And Found" for LOST_AND_FOUND; an unknown number as
// decimal text.
KORVANE_APP_EXPORT QString roleTitle(qint64 role);
// The same without blanks, "LostAndFound"; an unknown number as decimal text.
KORVANE_APP_EXPORT QString roleName(qint64 role);

// Heard less than two whole hours before `now` (a time after `now` counts as recent); false
// without a time.
KORVANE_APP_EXPORT bool heardRecently(
    const std::optional<QDateTime>& lastHeard, const QDateTime& now);

// "2 д 5 ч" from a day on, "3 ч 12 мин" from an hour on, else "12 мин"; seconds are never shown.
// A negative count reads as 0.
KORVANE_APP_EXPORT QString uptimeText(qint64 seconds);

// The compass sector and the whole degrees: "СЗ 315°", "С -10°"; empty for NaN or infinity.
KORVANE_APP_EXPORT QString bearingText(double degrees);

// The first three dot-separated parts of a firmware version: "2.6.11" of "2.6.11.60ec05e".
KORVANE_APP_EXPORT QString shortFirmware(const QString& version);

} // namespace korvane
