#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// A node command refused before anything was sent. The message is the Russian text the node
// screens show; reason() tells the cases apart.
class KORVANE_APP_EXPORT NodeActionError : public Error {
public:
    enum class Reason {
        notConnected, // no own node number: not connected, or the session is not ready
        noOwnPosition, // the own node's row is missing or has no point
        ownNodeMissing, // the own node's row is not in the database yet
    };

    ~NodeActionError() override;

    Reason reason() const noexcept { return m_reason; }

    static NodeActionError notConnected();
    static NodeActionError noOwnPosition();
    static NodeActionError ownNodeMissing();

private:
    NodeActionError(Reason reason, QString message);

    Reason m_reason;
};

} // namespace korvane
