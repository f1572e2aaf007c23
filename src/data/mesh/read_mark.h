#pragma once

#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>

#include <optional>

// The read marker of a chat: the time up to which the user has seen its received messages, and
// what follows from it for a feed (newest first): how many messages to load on entry, where the
// first unread message is and how far a look at the feed moves the marker. Times compare as
// instants, to the millisecond the rows carry. Pure functions, safe on any thread.
namespace korvane {

// Feed pages never grow past this many messages to bring unread ones into view.
inline constexpr int unreadFeedLimitCap = 500;
// Messages loaded beyond the unread ones on entry, for context.
inline constexpr int unreadFeedContext = 50;

// The page limit that shows every unread message on entry: unread + 50, within 0 to 500, and
// never less than the current limit.
KORVANE_APP_EXPORT int feedLimitForUnread(int currentLimit, qint64 unreadCount);

// The marker after seeing up to `candidate`: it only moves forward (an equal or older candidate,
// or none, keeps the stored marker).
KORVANE_APP_EXPORT std::optional<QDateTime> advanceMark(
    const std::optional<QDateTime>& stored, const std::optional<QDateTime>& candidate);

// Index of the oldest unread received message: among the newest messages after the marker, the
// highest index of one that is not outgoing. None without a marker or without such a message.
KORVANE_APP_EXPORT std::optional<qsizetype> firstUnreadIndex(
    const QList<Message>& feed, const std::optional<QDateTime>& mark);

// The marker candidate when the feed is seen from `index` (the newest bubble on screen) onwards:
// the time of the first received message at that index or older; none when there is none.
KORVANE_APP_EXPORT std::optional<QDateTime> readUpTo(const QList<Message>& feed, qsizetype index);

} // namespace korvane
