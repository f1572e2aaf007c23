#pragma once

#include "core/common/local_time.h"
#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include <QList>

// Runs of consecutive messages drawn as one bubble group: same author (the user, or one sender),
// same local day, at most 300 seconds apart. Times are the rows' `rx_time`, which carry
// milliseconds: 300.000 s apart still groups, 300.001 s does not. Pure functions, safe on any
// thread.
namespace korvane {

// Where a message sits in its run, in time order: `first` is the oldest of the run.
enum class BubblePos {
    first,
    middle,
    last,
    single,
};

// Longest gap between two messages of one group, in milliseconds.
inline constexpr qint64 bubbleGroupGapMs = 300'000;

// Whether two messages belong to one group: both outgoing, or both received from the same
// node; on the same local calendar day; at most 300 s apart (in either order).
KORVANE_APP_EXPORT bool sameBubbleGroup(
    const Message& a, const Message& b, const LocalTime& localTime = LocalTime::system());

// One position per message of the feed (newest first), in the feed's order.
KORVANE_APP_EXPORT QList<BubblePos> bubblePositions(
    const QList<Message>& feed, const LocalTime& localTime = LocalTime::system());

} // namespace korvane
