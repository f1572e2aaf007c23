/*
 * Passes the message to Error; throwers word the failure themselves.
 */
#include "core/proto/field_access_error.h"

namespace korvane {

FieldAccessError::FieldAccessError(QString message)
    : Error(std::move(message))
{
}

FieldAccessError::~FieldAccessError() = default;

} // namespace korvane
