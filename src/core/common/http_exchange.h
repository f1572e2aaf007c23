#pragma once

#include "core/async/clock.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

class QNetworkReply;

namespace korvane {

// What came back from a server: its HTTP status and the whole body.
struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// Waits for `reply` (a request already sent through a QNetworkAccessManager) to end and returns
// the server's answer, whatever its status. `timeLimit` on `clock` covers the whole exchange up to
// the last byte of the body, so a server that keeps trickling bytes still runs out of time; it
// then fails with TimeoutError carrying `timeoutMessage`. A body longer than `maxBodyBytes` (by
// its announced length or by what arrived) aborts the exchange, so a hostile server cannot fill
// the memory. Connection failures, a body cut short, an answer too large and a reply destroyed
// underneath (its manager went away) fail with HttpClientError, whose texts never name the
// address. Takes ownership of `reply` and deletes it later. Runs on the reply's thread.
KORVANE_APP_EXPORT QCoro::Task<HttpResponse> runHttpExchange(QNetworkReply* reply, Clock& clock,
    std::chrono::milliseconds timeLimit, qint64 maxBodyBytes, QString timeoutMessage);

} // namespace korvane
