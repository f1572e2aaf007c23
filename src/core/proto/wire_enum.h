#pragma once

#include "korvane_app_export.h"

#include <google/protobuf/message.h>

// Enum fields as they travel, listed values or not.
namespace korvane::proto {

// The number the singular enum field `fieldNumber` of `message` carries. A closed enum reads a
// number the schema does not list as its default and keeps the number among the unknown data;
// this returns that number (the last one, as for a listed value), so a value that a newer
// firmware added is stored as sent instead of as the default. The field's default when it is not
// present at all. The field must exist and be a singular enum (a programmer error otherwise).
KORVANE_APP_EXPORT int wireEnumNumber(const google::protobuf::Message& message, int fieldNumber);

} // namespace korvane::proto
