#pragma once

#include "korvane_app_export.h"

#include <QtGlobal>

#include <memory>

namespace korvane {

// Where the rules of the local time zone come from: normally the process's own zone setting,
// in tests a zone they choose and change at will. LocalTime calls it under its lock, so an
// implementation needs no locking of its own.
class KORVANE_APP_EXPORT LocalZoneSource {
public:
    virtual ~LocalZoneSource();

    // Takes up the zone as it is set now; the setting may have changed since the last call.
    // LocalTime calls this at most once a second, so one file check is affordable here.
    virtual void refresh() = 0;
    // Offset from UTC, in seconds, that the zone's rules give at that instant.
    virtual int offsetFromUtc(qint64 secondsSinceEpoch) const = 0;

    // The process's zone through the C library (the TZ variable, else the machine's zone file):
    // the same rules Qt applies to its own local times. refresh() re-reads the setting (for the
    // zone file that is one stat); offsetFromUtc() uses what was read last, without file access.
    static std::unique_ptr<LocalZoneSource> machine();
};

} // namespace korvane
