/*
 * Decides which neighbouring messages share a bubble group and where each sits in its run. Only
 * adjacent messages are compared, so a run may span more than the gap limit: messages at 0, 200
 * and 400 s form one group.
 */
#include "data/mesh/bubble_groups.h"

#include <cstdlib>

namespace korvane {

bool sameBubbleGroup(const Message& a, const Message& b, const LocalTime& localTime)
{
    const bool sameAuthor
        = a.isOutgoing() == b.isOutgoing() && (a.isOutgoing() || a.fromNum() == b.fromNum());
    if (!sameAuthor || !a.rxTime().isValid() || !b.rxTime().isValid())
        return false;
    const qint64 aMs = a.rxTime().toMSecsSinceEpoch();
    const qint64 bMs = b.rxTime().toMSecsSinceEpoch();
    if (std::llabs(aMs - bMs) > bubbleGroupGapMs)
        return false;
    // Needed besides the gap: 23:59 and 00:01 are two minutes apart but fall on different days.
    return localTime.localDate(aMs) == localTime.localDate(bMs);
}

QList<BubblePos> bubblePositions(const QList<Message>& feed, const LocalTime& localTime)
{
    QList<BubblePos> positions;
    positions.reserve(feed.size());
    // groupsWithNext[i]: message i and the next older one (i + 1) belong to one group.
    QList<bool> groupsWithNext(feed.size(), false);
    for (qsizetype i = 0; i + 1 < feed.size(); ++i)
        groupsWithNext[i] = sameBubbleGroup(feed[i], feed[i + 1], localTime);
    for (qsizetype i = 0; i < feed.size(); ++i) {
        const bool older = groupsWithNext[i];
        // The feed is newest first, so i - 1 is the newer neighbour; a run of three yields last,
        // middle, first.
        const bool newer = i >= 1 && groupsWithNext[i - 1];
        if (older && newer)
            positions.append(BubblePos::middle);
        else if (older)
            positions.append(BubblePos::last);
        else if (newer)
            positions.append(BubblePos::first);
        else
            positions.append(BubblePos::single);
    }
    return positions;
}

} // namespace korvane
