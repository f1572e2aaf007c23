#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// Failure of an HTTP exchange other than its time limit: no connection, an answer cut short or
// too large, a status the caller does not accept, or a body it cannot read. The message is the
// Russian text for the user; it never holds the request's address or headers, which may be
// settings of the build that must stay out of logs.
class KORVANE_APP_EXPORT HttpClientError : public Error {
public:
    // `status` is the HTTP status that caused the failure, 0 when there was no usable answer.
    explicit HttpClientError(QString message, int status = 0);
    ~HttpClientError() override;

    int status() const noexcept { return m_status; }

private:
    int m_status;
};

} // namespace korvane
