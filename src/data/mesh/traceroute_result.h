#pragma once

#include "data/database/traceroutes_table.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace korvane {

// One node on a traceroute's way, with the signal-to-noise ratio at which it heard the node
// before it (none at the start of the way and where the answer gave no value).
struct TracerouteHop {
    quint32 num = 0;
    std::optional<double> snr {};

    friend bool operator==(const TracerouteHop&, const TracerouteHop&) = default;
};

// Where a traceroute stands.
enum class TraceStatus { pending, noAnswer, answered };

// A request with no answer for this long reads as unanswered.
inline constexpr std::chrono::seconds traceAnswerWait { 120 };

// A stored traceroute as the screens and the traceroute alert read it: the request's row, and
// once answered the way there (own node first, target last) and, when the answer carried return
// values, the way back (target first, own node last). An immutable value.
struct KORVANE_APP_EXPORT TracerouteResult {
    // The row id (not the packet id).
    qint64 id = 0;
    quint32 target = 0;
    // When the request was stored, or when an answer nobody here asked for arrived.
    QDateTime time {};
    bool answered = false;
    QList<TracerouteHop> forward {};
    QList<TracerouteHop> back {};

    // The result of `row`, with `ownNum` (0 when unknown) at the own end of both ways. A signal
    // value is quarter decibels, −128 meaning unknown; a way back is read only when the answer
    // carries signal values for it. Raises MalformedMessageError when an answered row's data is
    // not a route.
    static TracerouteResult parse(const TracerouteRecord& row, quint32 ownNum);

    friend bool operator==(const TracerouteResult&, const TracerouteResult&) = default;
};

// Answered; else no answer once traceAnswerWait has passed since the request (to the
// millisecond); else pending.
KORVANE_APP_EXPORT TraceStatus traceStatus(const TracerouteResult& result, const QDateTime& now);

// "ждём ответ", "нет ответа", or "туда " and the hops there, then " · обратно " and the hops
// back when the way back is known.
KORVANE_APP_EXPORT QString traceSummary(const TracerouteResult& result, const QDateTime& now);

// "напрямую" for a way of two nodes or fewer; else the number of nodes between the ends with the
// Russian plural of "хоп".
KORVANE_APP_EXPORT QString hopsText(const QList<TracerouteHop>& hops);

} // namespace korvane
