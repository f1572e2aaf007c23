#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// Repairs a port text that was read byte for byte although its bytes are Windows-1251 (what some
// USB-serial drivers report): a text whose characters all lie in 0-255 and that has any above 127
// is mapped through the Windows-1251 table; anything else is returned unchanged.
KORVANE_APP_EXPORT QString fixAnsiText(const QString& text);

} // namespace korvane
