/*
 * Derives from the read marker how much of a chat to load, where its unread part begins and how
 * far the marker may move.
 */
#include "data/mesh/read_mark.h"

#include <algorithm>

namespace korvane {

int feedLimitForUnread(int currentLimit, qint64 unreadCount)
{
    // Capped before adding, so that no count can overflow.
    const qint64 wanted
        = std::clamp<qint64>(std::min<qint64>(unreadCount, unreadFeedLimitCap) + unreadFeedContext,
            0, unreadFeedLimitCap);
    // With a current limit of 50, 120 unread give 170 and 480 give 500. A current limit already
    // above 500 is kept.
    return std::max(currentLimit, int(wanted));
}

std::optional<QDateTime> advanceMark(
    const std::optional<QDateTime>& stored, const std::optional<QDateTime>& candidate)
{
    if (!candidate)
        return stored;
    if (!stored)
        return candidate;
    return *candidate > *stored ? candidate : stored;
}

std::optional<qsizetype> firstUnreadIndex(
    const QList<Message>& feed, const std::optional<QDateTime>& mark)
{
    if (!mark)
        return std::nullopt;
    std::optional<qsizetype> oldest;
    // The scan stops at the first message not after the marker, so it needs the newest-first
    // order. Outgoing messages are passed over without ending it.
    for (qsizetype i = 0; i < feed.size() && feed[i].rxTime() > *mark; ++i) {
        if (!feed[i].isOutgoing())
            oldest = i;
    }
    return oldest;
}

std::optional<QDateTime> readUpTo(const QList<Message>& feed, qsizetype index)
{
    // A negative index starts at the newest message; one past the end gives none.
    for (qsizetype i = std::clamp<qsizetype>(index, 0, feed.size()); i < feed.size(); ++i) {
        if (!feed[i].isOutgoing())
            return feed[i].rxTime();
    }
    return std::nullopt;
}

} // namespace korvane
