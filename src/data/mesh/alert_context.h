#pragma once

#include <QString>

namespace korvane {

// What the classification of one received message needs to know beyond the message itself,
// gathered from the node rows, the replied message, the channel and the settings.
struct AlertContext {
    quint32 ownNodeNum = 0;
    // Empty while the own node's row is not known.
    QString ownShortName {};
    // The message answers or reacts to a message the user sent.
    bool replyToMine = false;
    bool senderIgnored = false;
    bool channelMuted = false;
    bool nodeMuted = false;
};

} // namespace korvane
