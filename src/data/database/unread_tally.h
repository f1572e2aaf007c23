#pragma once

#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace korvane {

// The received texts of a chat after a read marker, as one read of the database found them: how
// many, and, while they are few, when each came. With the times, a marker that moves on, or a
// screen that leaves out the texts on their way to it, is counted at once from the read it has,
// instead of a count that is unknown until the database is read again.
struct UnreadTally {
    // Up to this many texts the times are listed.
    static constexpr qint64 listedLimit = 100;

    qint64 count = 0;
    // When each text came, in milliseconds since the epoch, oldest first: all of them while
    // `count` is at most listedLimit, none beyond.
    QList<qint64> times;

    // Every text's time is listed.
    bool isListed() const { return times.size() == count; }

    // How many of the texts came after `after` (all without it) and, with `upTo`, not after
    // that; none when the times are not listed.
    std::optional<qint64> countBetween(
        std::optional<qint64> after, std::optional<qint64> upTo = std::nullopt) const
    {
        if (!isListed())
            return std::nullopt;
        const auto from = after ? std::upper_bound(times.cbegin(), times.cend(), *after)
                                : times.cbegin();
        const auto to
            = upTo ? std::upper_bound(from, times.cend(), *upTo) : times.cend();
        return qint64(std::distance(from, to));
    }

    friend bool operator==(const UnreadTally&, const UnreadTally&) = default;
};

} // namespace korvane
