/*
 * Keeps the HTTP status beside the message held by the Error base.
 */
#include "core/common/http_client_error.h"

namespace korvane {

HttpClientError::HttpClientError(QString message, int status)
    : Error(std::move(message))
    , m_status(status)
{
}

HttpClientError::~HttpClientError() = default;

} // namespace korvane
