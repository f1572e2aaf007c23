#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// How the configuration forms read numbers typed into their inputs and how they write them back.
// QML's own parsing is not used: parseInt reads "12abc" as 12 and parseFloat gives NaN and
// infinities, while a form must ignore a text that is not a number and never hold a non-finite
// value. Pure functions; any thread.
class KORVANE_APP_EXPORT NumberEntry {
public:
    NumberEntry() = delete;

    // A decimal integer: an optional sign and at least one ASCII digit, nothing else (no spaces,
    // no exponent, no point). A number beyond the 64-bit range saturates at its end, so that the
    // field's clamp turns it into the maximum or minimum. None for anything else.
    static std::optional<qint64> parseInteger(QStringView text);

    // A real number with every comma read as a point: an optional sign, digits with at most one
    // point (at least one digit on either side of it) and an optional exponent. None for anything
    // else, and for a text whose value a double cannot hold ("1e309", "1e-400").
    static std::optional<double> parseReal(QStringView text);

    // The text a real number is shown with: no decimals when it is whole (3 for 3.0), otherwise the
    // shortest text that reads back as the same number (868.5).
    static QString realText(double value);

    // Whether an input that shows `shown` may keep its text now that the form's value reads as
    // `current`: the texts are equal, or (for a numeric input) both read, commas as points, as the
    // same number. Otherwise the input is to show `current`.
    static bool keepsText(QStringView shown, QStringView current, bool numeric);
};

} // namespace korvane
