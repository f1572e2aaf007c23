#pragma once

#include <QString>

namespace korvane {

// A finished notification about one answered traceroute; `id` is the traceroute row id, and a
// tap carries tracePayload(id).
struct TraceAlert {
    QString body {};
    qint64 id = 0;
    QString title {};

    friend bool operator==(const TraceAlert&, const TraceAlert&) = default;
};

} // namespace korvane
