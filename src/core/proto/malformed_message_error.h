#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// Raised when bytes are not a valid encoding of the protocol message they were decoded as
// (truncated field, length past the end, tag 0, undecodable wire type). Callers decide what it
// means: the radio session skips the frame, the configuration cache drops the entry.
class KORVANE_APP_EXPORT MalformedMessageError : public Error {
public:
    // typeName is the full protocol name of the message, such as "meshtastic.Config".
    explicit MalformedMessageError(const QString& typeName);
    ~MalformedMessageError() override;

    const QString& typeName() const noexcept { return m_typeName; }

private:
    QString m_typeName;
};

} // namespace korvane
