#pragma once

#include "core/common/local_time.h"

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace korvane::test {

// Moves the process to another time zone for the lifetime of the object (as if the machine
// travelled), and back afterwards. LocalTime is told at once, as the platform's zone-change notice
// would tell it, so that no test waits for its periodic check.
class ZoneOverride {
public:
    explicit ZoneOverride(const char* zone)
        : m_previous(qgetenv("TZ"))
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
        LocalTime::system().reloadZone();
    }
    ~ZoneOverride()
    {
        ::setenv("TZ", m_previous.constData(), 1);
        ::tzset();
        LocalTime::system().reloadZone();
    }
    ZoneOverride(const ZoneOverride&) = delete;
    ZoneOverride& operator=(const ZoneOverride&) = delete;

private:
    QByteArray m_previous;
};

} // namespace korvane::test
