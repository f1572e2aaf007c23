#pragma once

#include "core/common/error.h"
#include "data/mesh/direct_block.h"
#include "korvane_app_export.h"

namespace korvane {

// A text the sender refused before storing or sending anything. The message is the Russian text
// the chat shows; reason() tells the cases apart for callers that react differently.
class KORVANE_APP_EXPORT MessageSendError : public Error {
public:
    enum class Reason {
        notConnected, // no own node number: not connected, or the session is not ready
        tooLong, // more than one packet's bytes
        noKey, // a direct target without a usable public key
        unmessagable, // a direct target that accepts no direct messages
    };

    ~MessageSendError() override;

    Reason reason() const noexcept { return m_reason; }

    static MessageSendError notConnected();
    static MessageSendError tooLong();
    static MessageSendError blocked(DirectBlock block);

private:
    MessageSendError(Reason reason, QString message);

    Reason m_reason;
};

} // namespace korvane
