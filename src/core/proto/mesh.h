#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QtGlobal>

// Texts of mesh values that the whole application shows and keys on.
namespace korvane::proto {

// The id text of a node: "!" and the number as 8 lower-case hexadecimal digits ("!000000ab").
KORVANE_APP_EXPORT QString nodeIdString(quint32 nodeNum);

} // namespace korvane::proto
