#pragma once

#include "data/database/nodes_table.h"
#include "korvane_app_export.h"

#include <optional>

namespace korvane {

// Why a direct message to a node cannot be sent.
enum class DirectBlock {
    noKey, // no usable public key of the node is stored yet
    unmessagable, // the node's owner accepts no direct messages
};

// Bytes of a node's public key (X25519).
inline constexpr qsizetype nodePublicKeyBytes = 32;

// The reason a direct message to `node` is impossible, or none when its stored key can be used.
// No row, no key, or a key that is not 32 bytes long is `noKey` (a key of another length cannot
// be an X25519 key, and the radio could not encrypt with it); the missing key is told before the
// unmessagable flag.
KORVANE_APP_EXPORT std::optional<DirectBlock> directBlock(const std::optional<Node>& node);

} // namespace korvane
