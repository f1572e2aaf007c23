#pragma once

#include <QtGlobal>

namespace korvane::proto {

// The destination number that addresses every node (MeshPacket.to of a channel message): all 32
// bits set. Stored messages, the journal and the chat filters compare against it.
inline constexpr quint32 kBroadcastNum = 0xFFFFFFFFu;

} // namespace korvane::proto
