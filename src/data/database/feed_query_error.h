#pragma once

#include "data/database/database_error.h"
#include "korvane_app_export.h"

namespace korvane {

// A message or feed query refused before any statement runs: it names no chat (neither a peer
// nor a channel key), or its time cannot be compared (invalid, or outside the years 0 to 9999).
class KORVANE_APP_EXPORT FeedQueryError : public DatabaseError {
public:
    enum class Reason { NoChat, InvalidTime };

    explicit FeedQueryError(Reason reason);
    ~FeedQueryError() override;

    Reason reason() const noexcept { return m_reason; }

private:
    Reason m_reason;
};

} // namespace korvane
