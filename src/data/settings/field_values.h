#pragma once

#include "korvane_app_export.h"

#include <QVariant>

#include <optional>

// Reading numbers out of form values. The screens hand every number over as a double, the
// sections as integers of any width; the field kinds bring both to one canonical form.
namespace korvane::field_values {

// The largest magnitude a screen can hand over exactly (a double's integer range).
inline constexpr qint64 exactIntegerLimit = qint64(1) << 53;

// The number held by `value`: any integer or floating-point type; none for everything else
// (texts, bools, empty values), so that a text never turns into 0 by accident. Not checked for
// being finite.
KORVANE_APP_EXPORT std::optional<double> number(const QVariant& value);

// The integer held by `value`, clamped into [min, max]; a floating-point value is rounded to the
// nearest integer (halves away from zero). None for what number() refuses and for NaN and
// infinities, which stand for no number at all.
KORVANE_APP_EXPORT std::optional<qint64> integer(const QVariant& value, qint64 min, qint64 max);

} // namespace korvane::field_values
