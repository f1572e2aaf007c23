#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QtGlobal>

// Texts of mesh values that the whole application shows and keys on.
namespace korvane::proto {

// The id text of a node: "!" and the number as 8 lower-case hexadecimal digits ("!000000ab").
KORVANE_APP_EXPORT QString nodeIdString(quint32 nodeNum);

// A coordinate in degrees as the protocol carries it, in units of 1e-7 degree: rounded to the
// nearest integer (halves away from zero). Held to the 32-bit range, and NaN gives 0, so that no
// value can overflow the field; every real coordinate lies well inside it.
KORVANE_APP_EXPORT qint32 degreesE7(double degrees);

} // namespace korvane::proto
