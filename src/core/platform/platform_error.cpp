/*
 * Passes the ready-made message on to Error, adding no state of its own.
 */
#include "core/platform/platform_error.h"

namespace korvane {

PlatformError::PlatformError(QString message)
    : Error(std::move(message))
{
}

// As the class's only declared virtual, it also anchors the type information that catch clauses
// match on many platforms.
PlatformError::~PlatformError() = default;

} // namespace korvane
