#pragma once

#include "korvane_app_export.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// The stored text form of date-times. A UTC value is written as "2025-05-01T11:05:09.250Z"; any
// other value as its own wall time, a blank and its offset: "2025-05-01T14:05:09.250 +03:00".
// Reading gives a UTC QDateTime for text ending in "Z" or carrying no zone, and a local one (the
// same instant in the machine's current zone, as LocalTime makes it) for text with an offset.
// QDateTime holds milliseconds, so fractions finer than that are cut when read and never written.
class KORVANE_APP_EXPORT DateTimeCodec {
public:
    // The stored text, or none when the value cannot be stored: invalid, outside the years 0 to
    // 9999, or with a zone offset that is not a whole number of minutes.
    static std::optional<QString> encode(const QDateTime& value);
    // The value of a stored text, or none when the text is not an ISO-8601 date-time.
    static std::optional<QDateTime> decode(QStringView text);
};

} // namespace korvane
