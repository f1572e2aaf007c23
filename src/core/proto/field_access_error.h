#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// Raised by the by-name access to protocol messages: a field or oneof the message type does not
// have, a value that the field's type cannot hold exactly (out of range, wrong kind, an enum
// number the enum does not list), or messages of different types. The message is left unchanged.
class KORVANE_APP_EXPORT FieldAccessError : public Error {
public:
    explicit FieldAccessError(QString message);
    ~FieldAccessError() override;
};

} // namespace korvane
