#pragma once

#include "korvane_app_export.h"

#include <QChar>
#include <QString>

#include <optional>

// The one way this application rounds and writes a number for people to read: every figure on
// screen (metrics, signal, distances, axis labels) goes through here, so the same value never
// shows as 4,12 in one place and 4,13 in another.
//
// Rounding is half away from zero, decided on the exact binary value: 4.125 to two decimals is
// 4.13, −0.25 to one decimal is −0.3, 6.25 to one decimal is 6.3. A value that only looks like a
// tie in decimal but lies below it in binary (1.005 is 1.00499999999999989…) rounds down, as its
// true value says. printf and QString::number round exact ties to even instead (4.125 → "4.12"),
// and printf also follows the C locale's decimal separator; neither is used for shown numbers.
// Pure functions, safe on any thread, independent of the locale.
namespace korvane {

// `value` rounded half away from zero to `decimals` fraction digits (negative counts as 0), as the
// nearest double to that decimal. NaN and infinities come back unchanged.
KORVANE_APP_EXPORT double roundHalfAwayFromZero(double value, int decimals);

// `value` rounded as above and written with exactly `decimals` fraction digits after
// `separator` (no separator for 0 decimals), a leading "-" for negative results, no grouping and
// no exponent. A result that rounds to zero is written without a sign ("0,0", never "-0,0").
// NaN is written "NaN", infinities "∞" and "-∞". `decimals` is clamped to 0…340.
KORVANE_APP_EXPORT QString formatDecimal(double value, int decimals, QChar separator);

// The number in a text that people typed or formatDecimal wrote with a point: blanks around it
// are ignored, an exponent is read. None for anything else, and for "nan", "inf" and values too
// large for a double, which no measured quantity can be and which would poison every figure
// computed from them.
KORVANE_APP_EXPORT std::optional<double> parseFiniteDecimal(const QString& text);

} // namespace korvane
