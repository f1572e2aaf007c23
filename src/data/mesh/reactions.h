#pragma once

#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>

#include <optional>

// Reactions: on the mesh a reaction is a text message that answers another one and carries an
// emoji. These functions tell reactions apart, group those of one message by emoji for the chips
// under its bubble, and name where each came from for the who-reacted sheet. Pure functions, safe
// on any thread.
namespace korvane {

// The reactions of one message with the same emoji: at most one per sender, oldest first.
struct ReactionGroup {
    // The trimmed body the group's messages share.
    QString emoji;
    QList<Message> messages;

    friend bool operator==(const ReactionGroup&, const ReactionGroup&) = default;
};

// A reaction answers a message (`reply_id` set) and is flagged as emoji or has an emoji-only
// body.
KORVANE_APP_EXPORT bool isReaction(const Message& message);

// Groups by trimmed body (empty ones skipped), in the time order of each group's first
// reaction; only the earliest reaction of each sender per emoji counts.
KORVANE_APP_EXPORT QList<ReactionGroup> groupReactions(const QList<Message>& reactions);

// Every message of the groups, oldest first.
KORVANE_APP_EXPORT QList<Message> allReactions(const QList<ReactionGroup>& groups);

// Where a reaction came from: "TX" for the user's own, "NET" for one known only from the mirror,
// "RX" for one heard on the radio, followed by " · " and its direct signal or its hop count when
// known; none for a message from neither source.
KORVANE_APP_EXPORT std::optional<QString> reactionSource(const Message& message);

} // namespace korvane
