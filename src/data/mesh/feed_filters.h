#pragma once

#include "data/database/messages_table.h"
#include "data/mesh/message_filter.h"
#include "korvane_app_export.h"

#include <QList>
#include <QSet>

#include <optional>

// The two passes that take messages out of a chat feed before it is drawn: messages of ignored
// nodes, then messages the word filter hides. Feeds are newest first; order is always kept.
// Messages are named by row id in the returned sets. Pure functions, safe on any thread.
namespace korvane {

struct FilteredFeed {
    // Received messages the word filter hides.
    QSet<qint64> hiddenIds;
    // The feed to draw: without the hidden messages, unless they are to be shown collapsed.
    QList<Message> shown;
};

struct IgnoredFeed {
    // Messages of ignored nodes that are drawn collapsed.
    QSet<qint64> collapsedIds;
    QList<Message> shown;
};

// Applies the word filter (none, off, or off for this chat: nothing hidden). Own messages are
// never hidden. With `showHidden` the feed stays whole and the screen collapses the hidden ones.
KORVANE_APP_EXPORT FilteredFeed filterFeed(const QList<Message>& feed,
    const std::optional<MessageFilter>& filter, bool disabledHere, bool showHidden);

// Takes out messages of the ignored nodes. With `showIgnored` their messages stay, collapsed,
// except their reactions, which always go; own messages always stay.
KORVANE_APP_EXPORT IgnoredFeed hideIgnored(
    const QList<Message>& feed, const QSet<qint64>& ignoredNodes, bool showIgnored);

} // namespace korvane
