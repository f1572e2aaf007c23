/*
 * Two independent passes over a feed, each returning the rows to draw together with the ids the
 * screen needs to treat specially. Both copy rows front to back, which keeps their order, and
 * return the feed unchanged when there is nothing to filter by.
 */
#include "data/mesh/feed_filters.h"

#include "data/mesh/reactions.h"

namespace korvane {

FilteredFeed filterFeed(const QList<Message>& feed, const std::optional<MessageFilter>& filter,
    bool disabledHere, bool showHidden)
{
    if (!filter || !filter->isEnabled() || disabledHere)
        return { {}, feed };
    FilteredFeed result;
    for (const Message& message : feed) {
        if (!message.isOutgoing() && filter->hides(message.body()))
            result.hiddenIds.insert(message.id());
    }
    // hiddenIds stays filled with showHidden, since the screen needs it to know which rows of the
    // whole feed to collapse.
    if (showHidden || result.hiddenIds.isEmpty()) {
        result.shown = feed;
        return result;
    }
    result.shown.reserve(feed.size() - result.hiddenIds.size());
    for (const Message& message : feed) {
        if (!result.hiddenIds.contains(message.id()))
            result.shown.append(message);
    }
    return result;
}

IgnoredFeed hideIgnored(
    const QList<Message>& feed, const QSet<qint64>& ignoredNodes, bool showIgnored)
{
    if (ignoredNodes.isEmpty())
        return { {}, feed };
    IgnoredFeed result;
    result.shown.reserve(feed.size());
    for (const Message& message : feed) {
        if (message.isOutgoing() || !ignoredNodes.contains(message.fromNum())) {
            result.shown.append(message);
            continue;
        }
        // A dropped reaction gets no entry in collapsedIds, so each id there belongs to a row in
        // shown.
        if (!showIgnored || isReaction(message))
            continue;
        result.shown.append(message);
        result.collapsedIds.insert(message.id());
    }
    return result;
}

} // namespace korvane
