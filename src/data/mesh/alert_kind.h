#pragma once

namespace korvane {

// Why a received message deserves a notification. Each kind has its own switch in the settings.
enum class AlertKind {
    // A message sent to the own node alone.
    direct,
    // A reaction to one of the user's messages.
    reaction,
    // A reply to one of the user's messages.
    reply,
    // A channel message that names the own node's short name.
    mention,
};

} // namespace korvane
