#pragma once

#include "core/async/clock.h"
#include "data/database/feed_range.h"
#include "data/database/messages_table.h"
#include "data/mesh/feed_window.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

// How a chat's screen enters the chat: it waits for the stored read marker, then for the chat's
// unread count, and brings the unread messages into the feed before the screen places its list.
// A few unread messages are among the newest ones: the feed's page limit grows to hold them
// (unread + 50, up to 500) and a range an earlier visit left is given up. More than a first load
// holds: the screen looks up the first unread message and the feed holds a range from a few rows
// above it down (FeedWindow::atFirstUnread); the entry waits for that range however long the
// database takes, so that the list is never placed on other rows first.
//
// The count is waited for up to unreadWait (a database busy with a handshake may take longer): the
// entry then goes on as for a chat with nothing unread, and once the count comes and shows that
// the feed does not hold the unread messages, it asks the screen to enter again (late()), which
// the screen does unless the reader has moved meanwhile; a count that comes before the rows the
// entry went on to wait for decides what they are to be, as if it had come in time. The newest rows
// are waited for as long as the count was, since the count may know of messages the feed's last
// read did not have yet.
//
// The screen feeds it what it knows at every change (advance()) and carries out what it asks
// through Screen: a larger limit, another range, the lookup of the first unread message (answered
// with anchorFound()), and the end of the entry. Not thread-safe; a screen uses it on the UI
// thread. The waits run on the given clock.
class KORVANE_APP_EXPORT FeedEntry {
public:
    // How long the entry waits for the unread count, and then for the feed's newest rows.
    static constexpr std::chrono::seconds unreadWait { 3 };

    // What the screen knows now.
    struct Facts {
        // The read marker has been read (none: there is none, or it could not be read).
        bool markerKnown = false;
        std::optional<QDateTime> marker;
        // The chat's unread count has been read (a failed read counts as known, with 0).
        bool unreadKnown = false;
        qint64 unread = 0;
        // The feed's rows as read last, and whether a read of them is on its way.
        QList<Message> rows;
        bool feedLoading = true;
        // The feed's page limit, and the range it holds (none: it follows the newest messages).
        int limit = 0;
        std::optional<FeedRange> range;
    };

    // What the entry asks of its screen.
    struct Screen {
        // The feed's page limit is to grow to `limit`.
        std::function<void(int limit)> raiseLimit;
        // The feed is to hold `range`, or (none) to follow the newest messages.
        std::function<void(const std::optional<FeedRange>& range)> setRange;
        // Where the first unread message after `marker` is, and the range to enter at: answered
        // with anchorFound() and the same `lookup`.
        std::function<void(const QDateTime& marker, quint64 lookup)> findFirstUnread;
        // A wait ran out: the screen calls advance() with what it knows.
        std::function<void()> wake;
        // The entry is done: the feed holds the unread messages (as many as fit).
        std::function<void()> entered;
        // The count came after the entry went on without it, and the feed does not hold the
        // unread messages it counts: the screen enters again unless the reader has moved.
        std::function<void()> late;
    };

    enum class Stage { marker, unread, anchor, feed, done };

    FeedEntry(Clock& clock, Screen screen);

    // Starts over from the marker: a chat switch, a visit started again, an entry again.
    void restart();
    // One step, with what the screen knows now; the screen calls it at every change of it.
    void advance(const Facts& facts);
    // The answer to findFirstUnread() number `lookup` (none: nothing unread, or the lookup
    // failed, and the feed shows the newest messages instead). An answer to an older lookup, or
    // one that comes after a restart, changes nothing.
    void anchorFound(quint64 lookup, const std::optional<FeedWindow::Entry>& entry);

    Stage stage() const { return m_stage; }
    bool isDone() const { return m_stage == Stage::done; }
    // The marker as it stood when the entry began (none for a chat never read); the visit's
    // divider stays above the first message after it, however the stored marker moves.
    std::optional<QDateTime> entryMark() const { return m_mark; }
    // The first unread message the feed was placed at, when it needed a range.
    std::optional<FeedKey> anchor() const { return m_anchor; }

private:
    // Starts a wait of unreadWait, after which the screen is woken.
    void startWait();
    void finish();
    // The feed's rows hold the unread messages the entry counted (as many as fit).
    bool holdsUnread(const Facts& facts, qint64 unread) const;

    Clock& m_clock;
    Screen m_screen;
    Stage m_stage = Stage::marker;
    std::optional<QDateTime> m_mark;
    qint64 m_unread = 0;
    // The count's wait ran out and the entry went on without it; late() is still to be asked.
    bool m_countLate = false;
    TimerPtr m_wait;
    bool m_waitedOut = false;
    quint64 m_lookup = 0;
    std::optional<FeedKey> m_anchor;
    // The range or the limit the feed is to read its rows with before the entry ends.
    std::optional<FeedRange> m_range;
    int m_limit = 0;
};

} // namespace korvane
