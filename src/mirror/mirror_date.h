#pragma once

#include "core/common/local_time.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace korvane {

// A time as the mirror writes it: ISO 8601 date and time, "T" or a blank between them, seconds
// and fractions optional, ending in "Z" or an offset (+03:00 or +0300). A time without a zone is
// UTC. The result is the same instant in local time (LocalTime's form); none for empty or
// unreadable text. Fractions finer than milliseconds are cut.
KORVANE_APP_EXPORT std::optional<QDateTime> parseMirrorDate(
    QStringView text, const LocalTime& localTime = LocalTime::system());

} // namespace korvane
