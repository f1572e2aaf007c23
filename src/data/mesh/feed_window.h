#pragma once

#include "data/database/feed_filter.h"
#include "data/database/feed_range.h"
#include "data/database/messages_table.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvane {

class AppDatabase;

// Which rows of one chat a screen has loaded, around what, and what its reader has seen.
//
// A feed either follows the chat's newest messages (the newest `limit` rows, the oldest going as
// new ones come) or holds a range of keys (FeedRange) that new messages stay out of: the range a
// chat is entered at when its unread messages do not fit a first load (from a few rows above the
// first unread message down), the rows a reader away from the newest message keeps on screen, a
// jump far back. A range grows by steps at either end as the reader scrolls there; the newest
// end of the chat is read again only when the reader comes down to it. The coroutines here work
// out the ranges from the database; the screen keeps the range in its provider and hands each
// read of it back (setPage()).
//
// What the reader has seen moves the read marker only in order: over the received messages that
// were on screen, from the marker on, up to the first one that was not. Rows the reader jumped
// over, and rows of a range that does not reach back to the marker, keep it where it is. A page
// read from another database, or another selection of its rows, starts everything afresh. Not
// thread-safe; a screen uses it on the UI thread.
class KORVANE_APP_EXPORT FeedWindow {
public:
    // Rows a load of older or newer messages adds.
    static constexpr int stepRows = 100;
    // Rows above the first unread message when a chat is entered at it.
    static constexpr int entryContext = 50;
    // Rows from the first unread message down when a chat is entered at it.
    static constexpr int entryRows = 100;

    // --- what is loaded

    // A read of the feed. True when it comes from another source than the page before it (another
    // database, another selection of rows): its rows are other rows, whatever their ids, and
    // nothing seen so far holds.
    bool setPage(const FeedPage& page);
    const QList<Message>& rows() const { return m_page.rows; }
    const FeedPage& page() const { return m_page; }
    // The rows loaded end at the chat's newest message.
    bool reachesNewest() const { return !m_page.newerExist; }

    // The range that holds exactly the rows of `page`, closed at its newest row (and at its
    // oldest, unless the page holds the chat's first message); none for an empty page.
    static std::optional<FeedRange> holding(const FeedPage& page);
    // Where a chat read up to `marker` is entered: its first unread message, and the range from
    // entryContext rows above it to entryRows rows from it down; none when nothing is unread.
    struct Entry {
        FeedKey firstUnread;
        FeedRange range;
    };
    static QCoro::Task<std::optional<Entry>> atFirstUnread(
        AppDatabase& db, FeedFilter feed, QDateTime marker);
    // The range of up to `older` rows above `key`, the row itself and up to `newer` rows below
    // it; without older rows beyond those it starts at the chat's first message.
    static QCoro::Task<FeedRange> around(
        AppDatabase& db, FeedFilter feed, FeedKey key, int older, int newer);
    // `range` with up to `rows` more rows at its old end (starting at the chat's first message
    // once there are no more), or at its new end; `reachedEnd` when no row lay beyond them at
    // that end when the step was taken.
    struct Extension {
        FeedRange range;
        bool reachedEnd = false;
    };
    static QCoro::Task<Extension> extended(
        AppDatabase& db, FeedFilter feed, FeedRange range, bool older, int rows);

    // --- what is seen

    // A visit starts with the stored marker as it stands: nothing is seen yet.
    void startVisit(const std::optional<QDateTime>& marker);
    // The stored marker moved (or was read again). What the visit saw of `bubbles` beyond it may
    // now follow it in order: a look reported while the marker's last write was on its way was
    // measured against the marker before it. The time the marker may move on to at once, as
    // see() gives it; none otherwise.
    std::optional<QDateTime> setMarker(
        const std::optional<QDateTime>& marker, const QList<Message>& bubbles = {});
    // The reader sees the bubbles `newest` to `oldest` of `bubbles` (the rows without their
    // reactions, newest first; 0 is the newest). The time the marker may move to: over every
    // bubble from the oldest up whose message is read or was on screen during the visit, up to
    // the first unread one that never was (with the newest bubble on screen and everything below
    // it seen, up to the newest received row loaded, reactions included). The marker is a time
    // and rows may share one (the mirror's rows, texts of one second stored before the packet
    // router kept them a millisecond apart): it stops short of the time of an unread bubble that
    // was not on screen (or of rows beyond those loaded), whatever else of that time was seen. None
    // when the marker may not move: nothing new was seen in order, or the rows loaded do not reach
    // back to it.
    std::optional<QDateTime> see(const QList<Message>& bubbles, int newest, int oldest);
    // The oldest unread bubble among the newest `count` of `bubbles` (all of them when -1) that
    // was not on screen during the visit: the marker cannot pass it until it shows. -1 for none,
    // and without a marker, which the first look sets from what is on screen.
    int firstUnseen(const QList<Message>& bubbles, int count = -1) const;
    // How many received bubbles after the marker were on screen; for tests.
    qsizetype seenCount() const { return m_seen.size(); }

private:
    bool unread(const Message& message) const;
    // Where the marker may go once every bubble from `reach` down counts as seen.
    std::optional<QDateTime> readFrom(const QList<Message>& bubbles, int reach) const;
    // The marker's move over what the visit saw in order, with what it saw so far.
    std::optional<QDateTime> advance(const QList<Message>& bubbles) const;

    FeedPage m_page;
    bool m_hasPage = false;
    std::optional<QDateTime> m_marker;
    // Row ids of received bubbles after the marker that were on screen during the visit.
    QSet<qint64> m_seen;
    // The newest bubble was on screen at the last look: its row id.
    std::optional<qint64> m_newestShown;
};

} // namespace korvane
