/*
 * Defines the transport exceptions; a TimeoutError is also caught by handlers for TransportError,
 * so catch it first.
 */
#include "core/transport/transport_error.h"

namespace korvane {

TransportError::TransportError(QString message)
    : Error(std::move(message))
{
}

TransportError::~TransportError() = default;

TimeoutError::TimeoutError(QString message)
    : TransportError(std::move(message))
{
}

TimeoutError::~TimeoutError() = default;

} // namespace korvane
