#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <optional>

namespace korvane {

// Where Linux publishes the machine's model: the DMI product name the firmware reports.
inline constexpr char dmiProductNamePath[] = "/sys/class/dmi/id/product_name";

// The machine's model identifier for diagnostic reports ("ThinkPad X1 Carbon Gen 9"), read from
// `path` (the DMI product name by default); none when the file is missing or unreadable, empty,
// or longer than 255 bytes. Bytes are taken as Latin-1 up to the first zero byte, the line end
// removed. Reads one small kernel file, so it does not block the caller noticeably.
KORVANE_APP_EXPORT std::optional<QString> deviceModel(
    const QString& path = QString::fromLatin1(dmiProductNamePath));

// The platform's name in diagnostic reports.
KORVANE_APP_EXPORT QString reportPlatformName();

} // namespace korvane
