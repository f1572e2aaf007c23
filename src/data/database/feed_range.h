#pragma once

#include "data/database/messages_table.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace korvane {

// The place of one message in a feed's order: its receive instant, then its row id for messages
// received at the same instant. Ranges of a feed are bounded by keys, so that a bound stays where
// it is whatever comes before or after it.
struct FeedKey {
    QDateTime time;
    qint64 id = 0;

    static FeedKey of(const Message& message) { return { message.rxTime(), message.id() }; }
    bool operator==(const FeedKey& other) const
    {
        return id == other.id && time.toMSecsSinceEpoch() == other.time.toMSecsSinceEpoch();
    }
};

// The messages of a feed between two keys, both included. Without `oldest` the range starts at
// the chat's first message; it always ends at `newest`, so messages that arrive later stay out of
// it.
struct FeedRange {
    std::optional<FeedKey> oldest;
    FeedKey newest;

    bool operator==(const FeedRange&) const = default;
};

// One read of a feed: its rows, newest first, whether the chat has messages beyond either end of
// them, and what they were read from (the reader's own label: rows of another database or of
// another selection are other rows, whatever their ids).
struct FeedPage {
    QList<Message> rows;
    bool olderExist = false;
    bool newerExist = false;
    QString source;

    bool operator==(const FeedPage&) const = default;
};

// Where a step from a key along a feed ends: the key of the last message it passed (none when it
// passed none) and whether it passed every message there was in that direction.
struct FeedStep {
    std::optional<FeedKey> last;
    bool reachedEnd = true;
};

} // namespace korvane
