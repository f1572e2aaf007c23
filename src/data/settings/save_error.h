#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

namespace korvane {

// An admin write to the own radio failed in a way the user has to hear about. The message is the
// Russian text shown in the save bar or the toast.
class KORVANE_APP_EXPORT SaveError : public Error {
public:
    explicit SaveError(QString message);
    ~SaveError() override;

    // No own node number: not connected, or the session is not ready.
    static SaveError notConnected();
    // The link dropped before the radio took the packet.
    static SaveError linkLost();
    // The radio answered with a routing error: "Ошибка ноды: " and the error's name (its number
    // when the schema does not list it).
    static SaveError nodeError(meshtastic::Routing_Error error);
    // A security section would go out with the node's public key but without its private key
    // (the key could not be restored from the key storage): the radio would lose its identity.
    static SaveError privateKeyMissing();
};

} // namespace korvane
